// Small value types shared by the bitmap and the raster row filters.
#pragma once

#include <cstdint>

// A pixel rectangle of 16-bit coordinates; x1 and y1 are exclusive.
struct GRasterRect {
  int16_t x0 = 0;
  int16_t y0 = 0;
  int16_t x1 = 0;
  int16_t y1 = 0;

  int32_t Width() const { return int32_t(x1) - x0; }
  int32_t Height() const { return int32_t(y1) - y0; }
  bool IsEmpty() const { return x1 <= x0 || y1 <= y0; }
  bool operator==(const GRasterRect&) const = default;
};

// The intersection of two rectangles; all zero when they do not overlap.
GRasterRect IntersectRasterRects(const GRasterRect& a, const GRasterRect& b);

// A colour-to-gray converter: red, green and blue bytes to one gray byte.
using GGrayConverter = uint8_t (*)(uint8_t red, uint8_t green, uint8_t blue);
