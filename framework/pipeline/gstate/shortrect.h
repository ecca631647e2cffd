// The 16-bit rectangle that clips, shapes and rasters share: left, top,
// right, bottom; right and bottom exclusive; all zero is empty.
#pragma once

#include <cstdint>

struct ShortRect {
  int16_t left = 0;
  int16_t top = 0;
  int16_t right = 0;
  int16_t bottom = 0;

  bool operator==(const ShortRect&) const = default;
};

// The overlap of two rectangles, or the empty rectangle when they do not
// overlap (touching edges do not).
ShortRect IntersectShortRects(const ShortRect& a, const ShortRect& b);
// The smallest rectangle that holds both (no emptiness test).
ShortRect UnionShortRects(const ShortRect& a, const ShortRect& b);
