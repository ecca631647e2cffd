// The n-up filter: prints several logical pages on one sheet. It lays a
// grid of cells on the sheet, gives each page a transform into its cell,
// turns the page frames inside a sheet into null commands, frames the
// cells when asked and adjusts the sheet's orientation, medium and duplex
// edge to the layout. The booklet filter drives a private one for its
// two-up imposition (constructor with a job state, Process, GetScaleFactors).
//
// Stored part, after the GPeripheral part (file and virtual stream alike):
//   version:u32 (3)
//   left:i16 right:i16 top:i16 bottom:i16          margins
//   vertical-gap:i32 horizontal-gap:i32
//   pages-per-sheet:i16 page-order:i16
//   document-orientation:i16 page-orientation:i16  low halves
//   borders:i32
//   page-medium sheet-medium                       object references (GMedia)
// Another version ends the part after the version word.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/object/paper/mediapool.h"
#include "framework/pipeline/chain/peripheral.h"
#include "framework/pipeline/filters/filterstate.h"
#include "framework/pipeline/filters/nupplacement.h"
#include "framework/pipeline/gstate/transform.h"

class GJobState;

class GNupFilter : public GPeripheral {
  KV_DECLARE_PERSISTENT(GNupFilter)

 public:
  static constexpr uint32_t kVersion = 3;

  GNupFilter();
  // The peripheral's construction values 0, 6 and 2; the job state is kept.
  GNupFilter(const RWWString& name, GState* state, GConfiguration* configuration,
             const uint32_t* key, GJobState* jobState);
  GNupFilter(const GNupFilter& other);

  RWspace BinaryStoreSize() const override;
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 1101, 760, 753, 751

  void ResetState() override;  // the base's, then ResetSettings
  GCountedPtr Handle(const GCountedPtr& command) override;
  void SetAttribute(GState*) override {}
  void FlushAttributeGroup(uint32_t) override {}
  // (0, 0) for mode 3; (1, 1) with one page a sheet; else the scale the
  // page of that number gets in its cell.
  float* GetScaleFactors(float* result, GState* documentState, GState* pageState,
                         uint32_t pageNumber, uint32_t* mode) override;
  uint32_t GetProcessingFlags() override;  // 42 while laying out, else 0

  // The filter's own operations, in slot order.
  virtual void ResetSettings();
  virtual void ReadLayoutSettings(GState* state);
  virtual void ReadMedium(GState* state);
  virtual void Configure(GState* state);

  void SetMargins(int16_t all) { fLeft = fRight = fTop = fBottom = all; }
  void SetMargins(int16_t left, int16_t right, int16_t top, int16_t bottom) {
    fLeft = left, fRight = right, fTop = top, fBottom = bottom;
  }
  void SetHorizontalGap(int16_t gap) { fHorizontalGap = gap; }
  void SetVerticalGap(int16_t gap) { fVerticalGap = gap; }

  // Left, top, right, bottom.
  GRect16 GetMargins() const { return {fLeft, fTop, fRight, fBottom}; }
  int32_t GetHorizontalGap() const { return fHorizontalGap; }
  int32_t GetVerticalGap() const { return fVerticalGap; }
  int32_t IsConfigured() const { return fConfigured; }
  int16_t GetPagesPerSheet() const { return fPagesPerSheet; }
  int16_t GetPageOrder() const { return fPageOrder; }
  int16_t GetRows() const { return fRows; }
  int16_t GetColumns() const { return fColumns; }
  int32_t GetSheetRotation() const { return fSheetRotation; }
  int16_t GetPageIndex() const { return fPageIndex; }
  const std::vector<GNupPlacement>& GetCells() const { return fCells; }
  const GMedia& GetSheetMedium() const { return fSheetMedium; }
  const GTransformAttribute& GetCellTransform() const { return fCellTransform; }

 private:
  void RestoreOwn(kvfilters::PartIn in);
  void SaveOwn(kvfilters::PartOut out) const;
  void TakeMarginsFromSheet();
  // Disables the filter for the document: one page a sheet.
  void OnePagePerSheet();
  bool SearchGrid();
  void BuildCells();
  GTransformAttribute PlacePage(const GMedia& page, int32_t orientation, uint32_t index) const;
  void ExchangeDuplexEdge(GState* state) const;
  void RewriteState(GState* state) const;
  GCountedPtr HandlePageStart(const GCountedPtr& command);
  GCountedPtr HandlePageEnd(const GCountedPtr& command);
  GCountedPtr CellFrame(uint32_t index) const;

  int32_t fConfigured = 0;
  int16_t fLeft = 120, fRight = 120, fTop = 120, fBottom = 120;
  int32_t fVerticalGap = 30;
  int32_t fHorizontalGap = 30;
  int16_t fPagesPerSheet = 2;
  int16_t fPageOrder = 0;
  float fXScale = 0, fYScale = 0;
  int16_t fPageIndex = 0;
  int16_t fRows = 0, fColumns = 0;
  int32_t fSheetRotation = 0;
  GTransformAttribute fCellTransform;
  int32_t fDocumentOrientation = 0;
  int32_t fPageOrientation = 0;
  int32_t fBorders = 0;
  GMedia fPageMedium;
  GMedia fSheetMedium;
  GMedia fDocumentMedium;
  std::vector<GNupPlacement> fCells;
  GJobState* fJobState = nullptr;  // not owned
};
