// What the devices read of a pattern (raster) paint. The rendering driver's
// pattern paint provides it; the devices see it only through this view.
#pragma once

#include <cstdint>

class GBitmap;

class GRasterPaintSource {
 public:
  virtual ~GRasterPaintSource() = default;
  // The pattern's pixels; none when the paint has no bitmap.
  virtual const GBitmap* GetPatternBitmap() const = 0;
  // The first value (non-zero asks for resolution scaling) and the second
  // (the paint's own flag: non-zero kind 1, zero kind 2).
  virtual uint32_t GetFirstValue() const = 0;
  virtual uint32_t GetSecondValue() const = 0;
};
