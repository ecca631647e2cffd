// The filters that change the order of a job's pages, holding every page on
// disk until it is known. GManualDuplexFilter prints two-sided documents on
// a printer without a duplex unit: one side's pages leave at the manual-
// duplex mark, in the order the paper path needs, the other side's at the
// document end, fed from the right tray. GReverseFilter sends the pages last
// first, adding blank pages for letterhead so that each letterhead page
// keeps its side of the sheet.
//
// Stored parts, after the GPeripheral part (file and virtual stream alike):
//   GManualDuplexFilter  version:u32 (1) stored-source:i16 (read only at 1)
//   GReverseFilter       version:u32 (1, read and not tested)
#pragma once

#include <cstdint>

#include "framework/pipeline/filters/spoolingfilter.h"
#include "platform/rw/cstring.h"

class GManualDuplexFilter : public GSpoolingFilter {
  KV_DECLARE_PERSISTENT(GManualDuplexFilter)

 public:
  static constexpr uint32_t kVersion = 1;

  GManualDuplexFilter();
  // The tray that replaces the first page's for the pages the filter feeds
  // itself; 0 keeps the first page's.
  explicit GManualDuplexFilter(int16_t storedSource, const uint32_t* key = nullptr);
  GManualDuplexFilter(const GManualDuplexFilter& other);  // holds nothing; keeps the source

  KV_DECLARE_STORED_PART;                      // + 6
  bool IsKindOf(RWClassID id) const override;  // 1110, 760, 753, 751

  GCountedPtr Process(const GCountedPtr& command) override;
  uint32_t GetProcessingFlags() override { return fRunning ? 4 : 0; }
  KV_DECLARE_HOLDING_HANDLERS;

  int16_t GetStoredSource() const { return fStoredSource; }
  uint32_t GetFirstHalfOrder() const { return fFirstOrder; }
  uint32_t GetSecondHalfOrder() const { return fSecondOrder; }
  int32_t GetTrayCapacity() const { return fTrayCapacity; }
  int32_t IsRunning() const { return fRunning; }

 protected:
  void Clear() override;

 private:
  template <class In>
  void RestoreOwn(In& in);
  // The mark's work; the command (none at a document end that met no
  // mark) joins the output.
  uint16_t Mark(const GCountedPtr& command);
  void PaperPath();
  void PageStartBookkeeping(GState* state);
  // The held entries in an order code's sequence, each with its sequence
  // number, through the source rules into the output.
  void Emit(uint32_t order);
  void ApplySourceRules(const GCountedPtr& entry, uint32_t k, uint32_t order);
  void SetEntrySource(const GCountedPtr& entry);
  GCountedPtr Walk(const GCountedPtr& command) override;

  int16_t fStoredSource = 0;
  GCountedPtr fSheetState;
  uint32_t fPages = 0;
  uint32_t fFirstHalfCount = 0;
  int16_t fOutputBin = 0;
  int16_t fCurrentSource = 0, fInitialSource = 0, fFirstPageSource = 0, fThirdPageSource = 0;
  int16_t fDuplexEdge = 0;
  int32_t fBinRule = 0;
  uint32_t fFirstOrder = 0, fSecondOrder = 0;
  int32_t fRunning = 0;
  int32_t fTrayCapacity = -1;
  int32_t fSecondHalf = 0;
  int32_t fCopies = 1;
};

class GReverseFilter : public GSpoolingFilter {
  KV_DECLARE_PERSISTENT(GReverseFilter)

 public:
  static constexpr uint32_t kVersion = 1;

  GReverseFilter();
  explicit GReverseFilter(const uint32_t* key);
  GReverseFilter(const GReverseFilter& other);  // holds nothing

  KV_DECLARE_STORED_PART;                      // + 4
  bool IsKindOf(RWClassID id) const override;  // 1109, 760, 753, 751

  GCountedPtr Process(const GCountedPtr& command) override;
  uint32_t GetProcessingFlags() override { return fRunning ? 4 : 0; }
  KV_DECLARE_HOLDING_HANDLERS;

  int32_t IsLetterheadMode() const { return fLetterhead; }
  int32_t IsRunning() const { return fRunning; }

 protected:
  void Clear() override;

 private:
  uint16_t Finish(const GCountedPtr& last);
  GCountedPtr Walk(const GCountedPtr& command) override;

  uint32_t fPages = 0;
  int32_t fLetterhead = 0;
  GCountedPtr fFirstPageState;
  int16_t fLastSource = 0;
  int32_t fNewSheet = 0;
  RWCString fLastMedium;
  int32_t fRunning = 0;
};
