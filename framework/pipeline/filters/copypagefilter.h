// The copy-page filter prints a document's copies itself when the printer's
// memory is low: it holds every page on disk and sends the document at its
// end, each page as many times as copies are wanted. The back-cover filter
// adds a back cover from the back-cover tray, after a blank page when the
// cover would otherwise land on the back of the last sheet.
//
// Stored part of each, after the GPeripheral part (file and virtual stream
// alike): version:u32 (1, read and not tested).
#pragma once

#include <cstdint>

#include "framework/pipeline/filters/spoolingfilter.h"
#include "platform/rw/cstring.h"

class GCopyPageFilter : public GSpoolingFilter {
  KV_DECLARE_PERSISTENT(GCopyPageFilter)

 public:
  static constexpr uint32_t kVersion = 1;

  GCopyPageFilter();
  explicit GCopyPageFilter(const uint32_t* key);
  GCopyPageFilter(const GCopyPageFilter& other);  // holds nothing

  KV_DECLARE_STORED_PART;                      // + 4
  bool IsKindOf(RWClassID id) const override;  // 1113, 760, 753, 751

  GCountedPtr Process(const GCountedPtr& command) override;
  uint32_t GetProcessingFlags() override { return fRunning ? 4 : 0; }
  KV_DECLARE_HOLDING_HANDLERS;

  int16_t GetCopies() const { return fCopies; }
  uint32_t GetPageCount() const { return fPageCount; }
  uint32_t GetExtraEntries() const { return fExtra; }
  int32_t IsRunning() const { return fRunning; }

 protected:
  void Clear() override;

 private:
  // The page's copy count from a page frame's 257 (set to 1 when above 1).
  int16_t CopiesOf(GState* state, int16_t current) const;
  void EmitHeld();
  GCountedPtr Walk(const GCountedPtr& command) override;

  uint32_t fPageCount = 0;
  int32_t fRunning = 0;
  int32_t fFirstHalfSeen = 0;
  uint32_t fExtra = 0;
  int32_t fSplit = 0;
  int16_t fCopies = 1;
};

class GBackCoverFilter : public GPeripheral {
  KV_DECLARE_PERSISTENT(GBackCoverFilter)

 public:
  static constexpr uint32_t kVersion = 1;

  GBackCoverFilter() = default;
  explicit GBackCoverFilter(const uint32_t* key);
  GBackCoverFilter(const GBackCoverFilter& other);  // holds nothing

  KV_DECLARE_STORED_PART;                      // + 4
  bool IsKindOf(RWClassID id) const override;  // 1111, 760, 753, 751

  GCountedPtr Handle(const GCountedPtr& command) override;
  void SetAttribute(GState*) override {}
  void FlushAttributeGroup(uint32_t) override {}
  uint32_t GetProcessingFlags() override { return 0; }
  uint16_t StartDocument(GDocumentStart* command) override;

  uint32_t GetSideCount() const { return fSideCount; }
  int16_t GetMode() const { return fMode; }

 private:
  void PageStart(GCommand* command);
  GCountedPtr DocumentEnd(const GCountedPtr& command);

  GCountedPtr fLastPageState;
  uint32_t fSideCount = 0;
  int16_t fMode = 0;
  int16_t fDuplex = 0;
  int16_t fCoverTray = 0;
  RWCString fCoverMedium;
  int16_t fLastPaperId = 0;
  int16_t fLastSource = 0;
  RWCString fLastMedium;
  int32_t fPrinterPads = 0;
};
