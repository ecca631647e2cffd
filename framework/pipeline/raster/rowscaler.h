// Geometry filters of the raster chain: a placer that only relabels rows with
// their destination, and a nearest-neighbour scaler in 16.16 fixed point.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/pipeline/raster/rowfilter.h"

// A filter whose rows are placed at a destination rectangle.
class GRectRowFilter : public GRowFilter {
 public:
  explicit GRectRowFilter(const GRasterRect& destination) : fDestination(destination) {}
  GRasterRect GetBounds() override { return fDestination; }

 protected:
  GRasterRect fDestination;
};

class GRowPlacer : public GRectRowFilter {
 public:
  using GRectRowFilter::GRectRowFilter;
  int32_t ReadRow(uint8_t* buffer, uint16_t& rowNumber, uint32_t& length, uint8_t& repeatCount,
                  uint8_t& rowCount) override;
  void SkipRows(uint16_t) override {}
};

class GRowScaler : public GRectRowFilter {
 public:
  using GRectRowFilter::GRectRowFilter;
  int32_t ReadRow(uint8_t* buffer, uint16_t& rowNumber, uint32_t& length, uint8_t& repeatCount,
                  uint8_t& rowCount) override;
  void SkipRows(uint16_t count) override;
  int32_t Start() override;
  uint32_t GetMaxRowBytes() override { return fMaxRowBytes; }

 private:
  // Source rows for the next destination row: skips k - 1 source rows
  // (reduction) and answers how many destination rows the row stands for.
  uint32_t VerticalStep();
  uint32_t ScaleRow(const uint8_t* source, uint8_t* out) const;

  GRasterRect fSource;
  uint16_t fSourceWidth = 0;
  uint16_t fDestinationWidth = 0;
  uint16_t fHorizontalAccumulator = 0;
  uint16_t fSourceHeight = 0;
  uint16_t fDestinationHeight = 0;
  uint16_t fVerticalCarry = 0;
  uint8_t fBitsPerPixel = 0;
  uint32_t fNextMaxRow = 0;
  uint16_t fOutputRow = 0;
  std::vector<uint8_t> fSourceRow;  // only when scaling horizontally
  std::vector<uint8_t> fHeldRow;    // a row whose repeats pass 255
  uint32_t fHeldLength = 0;
  uint32_t fHeldRepeats = 0;
  bool fScaleX = false;
  bool fScaleY = false;
  bool fReduceX = false;
  bool fReduceY = false;
};
