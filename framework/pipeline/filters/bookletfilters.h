// The letterhead filter prepares two-sided jobs on letterhead: it asks for
// reverse page order (which the reverse-order filter then makes) and turns
// every page by 180 degrees. The booklet filter holds every page on disk,
// pads the document to a multiple of four pages, puts the pages into sheet
// order, harmonises the trays and media of the outer sheets and lets a
// private n-up filter place two pages on each side of a booklet sheet.
//
// Stored part of each, after the GPeripheral part (file and virtual stream
// alike): version:u32 (1, read and not tested).
#pragma once

#include <cstdint>
#include <memory>

#include "framework/pipeline/filters/spoolingfilter.h"
#include "platform/rw/cstring.h"

class GJobState;
class GNupFilter;

class GLetterheadFilter : public GPeripheral {
  KV_DECLARE_PERSISTENT(GLetterheadFilter)

 public:
  static constexpr uint32_t kVersion = 1;

  GLetterheadFilter() = default;
  explicit GLetterheadFilter(const uint32_t* key);
  GLetterheadFilter(const GLetterheadFilter& other) = default;

  KV_DECLARE_STORED_PART;                      // + 4
  bool IsKindOf(RWClassID id) const override;  // 1114, 760, 753, 751

  GCountedPtr Handle(const GCountedPtr& command) override;
  void SetAttribute(GState*) override {}
  void FlushAttributeGroup(uint32_t) override {}
  uint32_t GetProcessingFlags() override { return 0; }

  int32_t IsActive() const { return fActive; }

 private:
  GJobState* fJobState = nullptr;  // not owned
  int32_t fActive = 0;
};

class GBookletFilter : public GSpoolingFilter {
  KV_DECLARE_PERSISTENT(GBookletFilter)

 public:
  static constexpr uint32_t kVersion = 1;
  static constexpr uint32_t kInnerNupKey = 1101;

  GBookletFilter();
  explicit GBookletFilter(const uint32_t* key);
  GBookletFilter(const GBookletFilter& other);  // holds nothing
  ~GBookletFilter() override;

  KV_DECLARE_STORED_PART;                      // + 4
  bool IsKindOf(RWClassID id) const override;  // 1105, 760, 753, 751

  GCountedPtr Handle(const GCountedPtr& command) override;
  void ResetState() override;  // the base's; the inner n-up filter goes
  int32_t AllowsPageScaling() override { return 1; }
  float* GetScaleFactors(float* result, GState* documentState, GState* pageState,
                         uint32_t pageNumber, uint32_t* mode) override;
  uint32_t GetProcessingFlags() override { return fFlags; }
  KV_DECLARE_HOLDING_HANDLERS;

  int16_t GetBinding() const { return fBinding; }
  int16_t GetSheetOrder() const { return fSheetOrder; }
  uint32_t GetPages() const { return fPages; }

  // The order of n held pages (numbered from 1) for a sheet order and a
  // binding: two pages a sheet side, left then right.
  static std::vector<uint32_t> SheetOrder(uint32_t n, int16_t sheetOrder, int16_t binding);

 protected:
  bool IsSpooled(const GCommand& command) const override;  // graphics, pass-through
  void Clear() override;

 private:
  uint16_t Finish(const GCountedPtr& last);
  void MakeNup();
  // The tray rule r for the pair (p, q); see the sheet order.
  bool TrayRule(int r, const GCountedPtr& p, const GCountedPtr& q);

  GCountedPtr fFirstPageState;
  uint32_t fPages = 0;
  int32_t fFirstHalfSeen = 0;
  int16_t fBinding = 0;
  int16_t fSheetOrder = 0;
  int16_t fOutputBin = 0;
  std::unique_ptr<GNupFilter> fNup;
  GCountedPtr fScaleState;
  uint32_t fFlags = 0;
  int16_t fCoverSource = 0, fInnerSource = 0;
  RWCString fCoverMedium, fInnerMedium;
};
