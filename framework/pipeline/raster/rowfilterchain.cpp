/*
 * Builds the raster chain of one image and pulls its rows. The constructor weighs source against
 * clipped area to decide which filters join, then links them source first, each new one in front
 * of the last. A read on the chain goes to the filter linked last, and the request travels back to
 * the bitmap source, which fetches one scan line per call. Filters are started while being linked,
 * so each can question those already behind it.
 */
#include "framework/pipeline/raster/rowfilterchain.h"

#include <algorithm>
#include <cstring>

#include "framework/pipeline/raster/rowclipper.h"
#include "framework/pipeline/raster/rowhalftoner.h"
#include "framework/pipeline/raster/rowscaler.h"

namespace {

// Works on eight bytes at a time; memcpy lets p have any alignment. The second loop takes the
// rest, so 11 bytes make one 8-byte step and three single ones.
void ComplementBytes(uint8_t* p, uint32_t n) {
  uint32_t k = 0;
  for (; k + 8 <= n; k += 8) {
    uint64_t v;
    std::memcpy(&v, p + k, 8);
    v = ~v;
    std::memcpy(p + k, &v, 8);
  }
  for (; k < n; ++k) p[k] = uint8_t(~p[k]);
}

}  // namespace

// ---- source ----

GBitmapRowSource::GBitmapRowSource(int32_t mode, const GRasterRect& source, const GBitmap& bitmap)
    : fBitmap(bitmap),
      fSource(source),
      fCurrentRow(source.y0),
      fBitsPerPixel(bitmap.GetBitsPerPixel()),
      fMode(mode) {
  if ((mode == 0 || mode == 1 || mode == 4) && fBitsPerPixel == 24) {
    fGray = 1;
    fBitsPerPixel = 8;
  }
  fMaxRowBytes = fBitmap.GetRowBytes(source.x0, source.x1);
  const GPaletteTable* palette = fBitmap.GetPalette();
  // A palette image is inverted through a complemented copy of its colours. ReadRow then leaves
  // the palette indices as they are; complementing both would undo the effect.
  if (mode == 1 && palette && !fGray) {
    uint32_t n = PaletteCount(*palette);
    std::vector<uint8_t> rgb(size_t(n) * 3);
    for (uint32_t i = 0; i < n; ++i) {
      PaletteColour(*palette, i, rgb.data() + 3 * i);
      for (int c = 0; c < 3; ++c) rgb[3 * i + c] = uint8_t(~rgb[3 * i + c]);
    }
    fInvertedPalette = MakePalette(rgb.data(), n);
  }
}

GBitmapRowSource::~GBitmapRowSource() = default;

int32_t GBitmapRowSource::Start() {
  fStarted = 1;
  return 1;
}

const GPaletteTable* GBitmapRowSource::GetPalette() {
  // Gray rows hold luminance, not indices, so no palette may go with them.
  if (fGray) return nullptr;
  if (fInvertedPalette) return fInvertedPalette.get();
  return fBitmap.GetPalette();
}

int32_t GBitmapRowSource::ReadRow(uint8_t* buffer, uint16_t& rowNumber, uint32_t& length,
                                  uint8_t& repeatCount, uint8_t& rowCount) {
  repeatCount = 1;
  rowCount = 1;
  // Row numbers count from 0 at the top of the source rectangle, while fCurrentRow starts at its
  // y0.
  rowNumber = fOutputRow++;
  if (fCurrentRow >= fSource.y1) {
    length = 0;
    return 0;
  }
  uint32_t n = fBitmap.GetScanLine(buffer, fSource.x0, fSource.x1, fCurrentRow, fMode);
  ++fCurrentRow;
  if (fMode == 4 || (fMode == 1 && fGray)) ComplementBytes(buffer, n);
  if (n != 0) length = n;
  return 0;
}

void GBitmapRowSource::SkipRows(uint16_t count) {
  fOutputRow = uint16_t(fOutputRow + count);
  // The sum is made in 32 bits and capped at y1, so it fits back into 16 bits. With y1 = 100,
  // skipping 20 rows from row 90 stops at 100, and the next ReadRow reports length 0.
  fCurrentRow = int16_t(std::min<int32_t>(int32_t(fCurrentRow) + count, fSource.y1));
}

// ---- chain ----

GRowFilterChain::GRowFilterChain(const GRasterRect& source, GRasterRect* destination,
                                 const GClip* clip, const GBitmap& bitmap, int32_t sourceMode,
                                 int32_t halftoneMode, GDitherMatrix* matrix,
                                 std::unique_ptr<GRowEncoder> encoder, int32_t force,
                                 GGrayConverter converter) {
  // The parameter is const, so the converter is set on a copy, which the source then takes.
  GBitmap image(bitmap);
  image.SetLuminanceFunction(converter);
  uint32_t bits = image.GetBitsPerPixel();
  // The source turns 24-bit pixels into 8-bit gray in these modes, and the mode 2 test below must
  // weigh the depth that arrives.
  if ((sourceMode == 0 || sourceMode == 1 || sourceMode == 4) && bits > 8) bits = 8;

  Link(std::make_unique<GBitmapRowSource>(sourceMode, source, image));

  const GRasterRect dest = destination ? *destination : source;
  GRasterRect clipRect = dest;
  GRasterRect c;
  if (clip && ClipBounds(*clip, c)) clipRect = IntersectRasterRects(dest, c);
  // 64 bits, because the product of two 16-bit extents can exceed 32 signed bits.
  const int64_t sourceArea = int64_t(source.Width()) * source.Height();
  const int64_t clipArea = int64_t(clipRect.Width()) * clipRect.Height();

  bool geometry = false, clipper = false, halftoner = false;
  switch (halftoneMode) {
    case 0:
      // A 100 x 100 image drawn 50 x 50 gives 10000 > 2500 and is scaled. Drawn 200 x 200 it
      // passes through unscaled unless forced.
      geometry = sourceArea > clipArea || force == 1;
      clipper = geometry && clip;
      break;
    case 1:
      geometry = halftoner = true;
      clipper = clip != nullptr;
      break;
    case 2:
      geometry = halftoner = int64_t(bits) * sourceArea > clipArea;
      clipper = geometry && clip;
      break;
    default:
      break;
  }
  if (geometry) {
    bool same = dest.Width() == source.Width() && dest.Height() == source.Height();
    // With a clip the scaler is linked even at equal size.
    if (same && !clip)
      Link(std::make_unique<GRowPlacer>(dest));
    else
      Link(std::make_unique<GRowScaler>(dest));
  }
  if (clipper) {
    // Must come before the halftoner is made, which takes its dither origin from this rectangle.
    if (destination) *destination = clipRect;
    Link(std::make_unique<GRowClipper>(clip));
  }
  if (halftoner)
    Link(std::make_unique<GRowHalftoner>(destination ? *destination : dest, matrix, converter));
  if (encoder) Link(std::move(encoder));
  fStarted = 1;
}

// SetNext comes before Start, since Start may ask the next filter for its bounds or depth. fNext
// moves on after a successful start, so a rejected filter is destroyed on return and the following
// one connects to its predecessor.
void GRowFilterChain::Link(std::unique_ptr<GRowFilter> filter) {
  filter->SetNext(fNext);
  // A filter that cannot start is left out; the chain goes on without it.
  if (!filter->Start()) return;
  fNext = filter.get();
  fOrder.push_back(fNext);
  fOwned.push_back(std::move(filter));
}

// Each filter holds a plain pointer to the one before it, so the last linked must go first. The
// vector's own destructor promises no such order.
GRowFilterChain::~GRowFilterChain() {
  // From the encoder back to the source.
  while (!fOwned.empty()) fOwned.pop_back();
}

int32_t GRowFilterChain::ReadRow(uint8_t* buffer, uint16_t& rowNumber, uint32_t& length,
                                 uint8_t& repeatCount, uint8_t& rowCount) {
  return fNext ? fNext->ReadRow(buffer, rowNumber, length, repeatCount, rowCount) : 0;
}

void GRowFilterChain::SkipRows(uint16_t count) {
  if (fNext) fNext->SkipRows(count);
}

std::unique_ptr<GRowFilterChain> BuildRowFilterChain(const GRasterRect& source,
                                                     GRasterRect* destination, const GClip* clip,
                                                     const GBitmap& bitmap, int32_t sourceMode,
                                                     int32_t halftoneMode, GDitherMatrix* matrix,
                                                     std::unique_ptr<GRowEncoder> encoder,
                                                     int32_t force, GGrayConverter converter) {
  return std::make_unique<GRowFilterChain>(source, destination, clip, bitmap, sourceMode,
                                           halftoneMode, matrix, std::move(encoder), force,
                                           converter);
}
