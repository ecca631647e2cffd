// Cuts the rows of the raster chain to a clip rectangle.
#pragma once

#include <cstdint>

#include "framework/pipeline/raster/rowfilter.h"

class GClip;

class GRowClipper : public GRowFilter {
 public:
  // The clip is not owned; it outlives the chain.
  explicit GRowClipper(const GClip* clip) : fClip(clip) {}
  int32_t ReadRow(uint8_t* buffer, uint16_t& rowNumber, uint32_t& length, uint8_t& repeatCount,
                  uint8_t& rowCount) override;
  // Left out (0) without next or clip, for a clip that keeps the outside or
  // has no rectangle, and when the cut would leave nothing or everything.
  int32_t Start() override;
  uint32_t GetMaxRowBytes() override { return fMaxRowBytes; }
  GRasterRect GetBounds() override { return fClipped; }

 private:
  const GClip* fClip;
  GRasterRect fClipped;
  int32_t fFirstRead = 1;
  uint16_t fTopOffset = 0;
  uint16_t fLeftOffset = 0;
  uint32_t fOutputRowBytes = 0;
  uint8_t fBitsPerPixel = 0;
  uint8_t fShift = 0;
  uint8_t fLastMask = 0;
};
