/*
 * Supplies the fallback behaviour of a pull filter: questions about row size, bounds, depth and
 * palette pass on to the next filter, and a filter with none answers zero, an empty value or null.
 */
#include "framework/pipeline/raster/rowfilter.h"

#include <algorithm>

GRasterRect IntersectRasterRects(const GRasterRect& a, const GRasterRect& b) {
  GRasterRect r{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1),
                std::min(a.y1, b.y1)};
  if (r.IsEmpty()) return GRasterRect{};
  return r;
}

GRowFilter::~GRowFilter() = default;

void GRowFilter::SkipRows(uint16_t) {}

int32_t GRowFilter::Start() {
  fStarted = 1;
  return 1;
}

uint32_t GRowFilter::GetMaxRowBytes() { return fNext ? fNext->GetMaxRowBytes() : 0; }

GRasterRect GRowFilter::GetBounds() { return fNext ? fNext->GetBounds() : GRasterRect{}; }

uint8_t GRowFilter::GetBitsPerPixel() { return fNext ? fNext->GetBitsPerPixel() : 0; }

const GPaletteTable* GRowFilter::GetPalette() { return fNext ? fNext->GetPalette() : nullptr; }

uint32_t GRowEncoder::ComputeRowBytes() {
  if (!fNext) return 0;
  GRasterRect b = fNext->GetBounds();
  int32_t width = std::max<int32_t>(0, b.Width());
  // Rounds up to whole bytes: 10 pixels of 1 bit take (10 + 7) / 8 = 2.
  return (uint32_t(fNext->GetBitsPerPixel()) * uint32_t(width) + 7) / 8;
}
