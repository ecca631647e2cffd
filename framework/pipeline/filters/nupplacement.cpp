// The n-up placement and its fit of a page into a cell.
#include "framework/pipeline/filters/nupplacement.h"

#include <algorithm>
#include <cmath>

namespace {
// Places a page in an n-up cell: a placement holds an origin, a size and a turn, and from them
// works out the corner and extent of the turned rectangle. Fitting one placement into another adds
// the two turns, picks the largest scale that keeps the page inside the cell, and returns turn,
// offset and scale as one transform. Coordinates are summed in 32 bits and cut back to 16 at the
// end.
int16_t S16(int32_t v) { return static_cast<int16_t>(v); }
int32_t Trunc(float v) { return static_cast<int32_t>(std::trunc(v)); }
}  // namespace

GNupPlacement::GNupPlacement(int32_t angle, GPoint16 origin, GSize16 size, int32_t turn)
    : fAngle(NormalizeAngle(angle)), fOrigin(origin), fSize(size), fTurn(NormalizeAngle(turn)) {
  switch (fTurn) {
    case 0:
      fCorner = origin, fExtent = size;
      break;
    case 90:
      fCorner = {origin.x, S16(origin.y + size.cy)}, fExtent = {size.cy, size.cx};
      break;
    case 180:
      fCorner = {S16(origin.x + size.cx), S16(origin.y + size.cy)}, fExtent = size;
      break;
    case 270:
      fCorner = {S16(origin.x + size.cx), origin.y}, fExtent = {size.cy, size.cx};
      break;
    default:
      break;
  }
}

bool GNupPlacement::IsEqual(const GNupPlacement& other) const {
  return fAngle == other.fAngle && fOrigin == other.fOrigin && fSize == other.fSize;
}

GTransformAttribute GNupPlacement::FitInto(const GNupPlacement& page) const {
  const int32_t rot = NormalizeAngle(fTurn + page.fTurn);
  // A quarter turn swaps the page's width and height before the scale is chosen.
  const bool across = rot == 90 || rot == 270;
  const float ew = across ? page.fSize.cy : page.fSize.cx;
  const float eh = across ? page.fSize.cx : page.fSize.cy;
  const float w = fSize.cx, h = fSize.cy;
  int32_t x = fOrigin.x, y = fOrigin.y;
  if (rot == 90) y += fSize.cy;
  if (rot == 180) x += fSize.cx, y += fSize.cy;
  if (rot == 270) x += fSize.cx;
  // A page without a size cannot be fitted; it keeps its own scale.
  const float s = ew > 0 && eh > 0 ? std::min(w / ew, h / eh) : 1.0f;
  // Half the space left over centres the page. A cell of 300 by 400 at 0,0 and a page of 800 by
  // 300 at 0,0 with rot 90 give scale 0.5, dx 75 and dy 0, so the offset is 75,400.
  const float dx = (w - ew * s) * 0.5f, dy = (h - eh * s) * 0.5f;
  const float px = page.fOrigin.x, py = page.fOrigin.y;
  switch (rot) {
    case 0:
      x += Trunc(dx + px * s), y += Trunc(dy + py * s);
      break;
    case 90:
      x += Trunc(dx + py * s), y += Trunc(-dy - px * s);
      break;
    case 180:
      x -= Trunc(dx + px * s), y += Trunc(-dy - py * s);
      break;
    case 270:
      x -= Trunc(dx + py * s), y += Trunc(dy + px * s);
      break;
    default:
      break;
  }
  return GTransformAttribute(S16(rot), GShortPair{S16(x), S16(y)}, GFloatPair{s, s});
}
