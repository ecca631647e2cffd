// The PCL XL device's raster images and patterns: the page and clip box of
// a raster graphic, the row-filter chain around the chosen row encoder, the
// colour space and the ReadImage blocks.
#include <algorithm>
#include <vector>

#include "framework/object/paper/mediapool.h"
#include "framework/object/settings/settingkeys.h"
#include "framework/pdl/compressedbitmap.h"
#include "framework/pdl/pclxl/saltor.h"
#include "framework/pdl/pclxl/xlcolor.h"
#include "framework/pdl/pclxl/xlencoders.h"
#include "framework/pdl/pclxl/xlimage.h"
#include "framework/pdl/rasterpaintsource.h"
#include "framework/pipeline/chain/state.h"
#include "framework/pipeline/graphics/rastergraphic.h"
#include "framework/pipeline/gstate/clip.h"
#include "framework/pipeline/job/jobstate.h"
#include "framework/pipeline/raster/bitmap.h"
#include "framework/pipeline/raster/dithermatrix.h"
#include "framework/pipeline/raster/jpegrowencoder.h"
#include "framework/pipeline/raster/rasterbridge.h"
#include "framework/pipeline/raster/rowencoders.h"
#include "framework/pipeline/raster/rowfilterchain.h"

using namespace kvkeys;

namespace {

constexpr uint16_t kRowUnit = 4;

GRasterRect RasterOf(const ShortRect& r) { return GRasterRect{r.left, r.top, r.right, r.bottom}; }
bool Empty(const ShortRect& r) { return r.left >= r.right || r.top >= r.bottom; }

uint8_t Identity(uint8_t red, uint8_t, uint8_t) { return red; }

// One edge of a source span cut to [low, high), and the destination edge at
// the same fraction of the span.
int16_t MapEdge(int32_t cut, int32_t from, int32_t span, int32_t destFrom, int32_t destSpan) {
  return static_cast<int16_t>(destFrom + int64_t(cut - from) * destSpan / span);
}

// The chain delivers only rows and columns inside the bitmap, and the image
// head announces the source's size: a source reaching outside the bitmap is
// cut to it, and the destination with it, so that the image ends whole.
// False when nothing of the source is inside.
bool FitSourceToBitmap(const GRasterRect& bounds, GRasterRect& source, GRasterRect& destination) {
  GRasterRect cut = IntersectRasterRects(source, bounds);
  if (cut.Width() <= 0 || cut.Height() <= 0) return false;
  const int32_t sw = source.Width(), sh = source.Height();
  const int32_t dw = destination.Width(), dh = destination.Height();
  GRasterRect placed{MapEdge(cut.x0, source.x0, sw, destination.x0, dw),
                     MapEdge(cut.y0, source.y0, sh, destination.y0, dh),
                     MapEdge(cut.x1, source.x0, sw, destination.x0, dw),
                     MapEdge(cut.y1, source.y0, sh, destination.y0, dh)};
  if (placed.Width() <= 0 || placed.Height() <= 0) return false;
  source = cut;
  destination = placed;
  return true;
}

}  // namespace

uint16_t GSaltor::DrawRaster(GRasterGraphic* graphic) {
  if (!graphic) return Done();
  float sx = 1.0f, sy = 1.0f;
  GetCurrentScale(&sx, &sy);
  // A page without media has no imageable size: only the 16-bit range bounds it.
  ShortRect box{0, 0, 32767, 32767};
  if (fCurrentMedia) {
    box.right = PageExtent(fCurrentMedia->GetImageableSize().cx, sx);
    box.bottom = PageExtent(fCurrentMedia->GetImageableSize().cy, sy);
  }
  RWClassID clipId = kGClipID;
  GState* graphics = FindAttributeGroup(kGraphicsGroupKey);
  if (!NarrowToClip(graphics ? dynamic_cast<GClip*>(graphics->FindKindOf(&clipId)) : nullptr, &box))
    return Done();
  uint32_t key = kClip;
  GClipToSingleRectangle clip(box, 0, 2, &key);
  ShortRect source = graphic->GetSourceRect(), destination = graphic->GetDestinationRect();
  graphic->ClipRects(&clip, &source, &destination);
  if (Empty(source) || Empty(destination)) return Done();
  GBitmap bitmap(graphic->PeekBitmap());
  WriteImage(bitmap, &clip, RasterOf(source), RasterOf(destination), 0, 0);
  return Done();
}

int32_t GSaltor::DownloadPattern(GPaint* paint, int16_t patternId) {
  auto* source = dynamic_cast<GRasterPaintSource*>(paint);
  const GBitmap* bitmap = source ? source->GetPatternBitmap() : nullptr;
  if (!bitmap || bitmap->IsNull()) return 0;
  GRasterRect bounds = bitmap->GetBounds();
  if (bounds.Width() <= 0 || bounds.Height() <= 0) return 0;
  uint8_t scale = XLPatternScale(fYResolution, source->GetFirstValue(), fPatternScaling != 0,
                                 source->GetSecondValue());
  int32_t side = XLPatternSide(scale, bounds.Width(), bounds.Height());
  side = std::min(side, 32767);
  WriteImage(*bitmap, nullptr, bounds,
             GRasterRect{0, 0, static_cast<int16_t>(side), static_cast<int16_t>(side)}, 1,
             patternId);
  return 1;
}

int32_t GSaltor::UseJpeg(const GBitmap& bitmap, const GRasterRect& source) {
  XLJpegProbe probe;
  probe.sourceWidth = source.Width();
  probe.sourceHeight = source.Height();
  GRasterRect b = bitmap.GetBounds();
  probe.bitmapWidth = b.Width();
  probe.bitmapHeight = b.Height();
  probe.bitsPerPixel = bitmap.GetBitsPerPixel();
  probe.rasterMethodSetting = fRasterMethodSetting;
  probe.readRow = [&bitmap, b](int32_t y, std::vector<uint8_t>& row) {
    row.resize(static_cast<size_t>(b.Width()) * 3);
    // Mode 2 delivers the pixels as stored.
    uint32_t n = bitmap.GetScanLine(row.data(), b.x0, b.x1, y, 2);
    return n == row.size();
  };
  return XLUseJpeg(probe) ? 1 : 0;
}

void GSaltor::WriteImage(const GBitmap& given, const GClip* clip, const GRasterRect& wanted,
                         const GRasterRect& destination, int32_t pattern, int16_t patternId) {
  if (given.IsNull() || !fStream || fStream->fStatus != kXLNoError) return;
  GBitmap bitmap = given;
  if (bitmap.IsCompressed()) {
    // Compressed bytes drawn as pixels would be noise: a broken stream
    // leaves the image out.
    bitmap = ExpandCompressedBitmap(given);
    if (bitmap.IsNull()) return;
  }
  GRasterRect source = wanted, placed = destination;
  if (source.Width() <= 0 || source.Height() <= 0) return;
  if (!FitSourceToBitmap(bitmap.GetBounds(), source, placed)) return;
  XLRasterColour colour =
      XLChooseRasterColour(fColorOutput != 0, fNoDeviceHalftoning != 0, fXResolution, fYResolution);
  // Halftoning needs a matrix; without one the rows go out as gray levels.
  GDitherMatrix* matrix = colour.halftoneMode != 0 ? fDitherMatrix : nullptr;
  if (!matrix) colour.halftoneMode = 0;
  bool passesJpeg = !pattern && fRasterMethod == 512 && fColorOutput && UseJpeg(bitmap, source);
  XLRasterEncoding encoding = XLChooseRasterEncoding(fRasterMethod, SupportsProtocol(2, 1) != 0,
                                                     fColorOutput != 0, passesJpeg, pattern != 0);
  std::unique_ptr<GRowEncoder> encoder;
  GJpegRowEncoder* jpeg = nullptr;
  GAdaptiveRowEncoder* adaptive = nullptr;
  switch (encoding.encoder) {
    case XLRowEncoderKind::kDeltaRow:
      encoder = std::make_unique<GDeltaRowEncoder>(kRowUnit, 0, 1);
      break;
    case XLRowEncoderKind::kRunLength:
      encoder = std::make_unique<GRunLengthRowEncoder>(kRowUnit, 0);
      break;
    case XLRowEncoderKind::kAdaptive: {
      auto a = std::make_unique<GAdaptiveRowEncoder>(kRowUnit, 0);
      adaptive = a.get();
      encoder = std::move(a);
      break;
    }
    case XLRowEncoderKind::kJpeg: {
      auto j = std::make_unique<GJpegRowEncoder>(kRowUnit, 0);
      jpeg = j.get();
      encoder = std::move(j);
      break;
    }
    case XLRowEncoderKind::kPlain:
      encoder = std::make_unique<GPlainRowEncoder>(kRowUnit, 0);
      break;
  }
  std::unique_ptr<GRowFilterChain> chain = BuildRowFilterChain(
      source, &placed, clip, bitmap, static_cast<int32_t>(colour.components),
      static_cast<int32_t>(colour.halftoneMode), matrix, std::move(encoder), 0, GrayConverter());
  if (!chain) return;
  if (adaptive) adaptive->ResetSeedRow();

  uint32_t bits = chain->GetBitsPerPixel();
  std::vector<XLRgb> palette;
  if (const GPaletteTable* table = chain->GetPalette()) {
    palette.resize(PaletteCount(*table));
    for (uint32_t i = 0; i < palette.size(); ++i) {
      uint8_t rgb[3];
      PaletteColour(*table, i, rgb);
      uint8_t gray = fColorOutput ? 0 : ToGray(rgb[0], rgb[1], rgb[2]);
      palette[i] = fColorOutput ? XLRgb{rgb[0], rgb[1], rgb[2]} : XLRgb{gray, gray, gray};
    }
  }
  // Pixels of fewer than 24 bits without a palette are gray levels: announced
  // as RGB they would claim three bytes a pixel that the rows do not hold.
  const bool rgb = fColorOutput && (bits == 24 || !palette.empty());
  uint8_t mapping = XLSetImageColorSpace(*fStream, rgb, palette.empty() ? nullptr : palette.data(),
                                         static_cast<uint32_t>(palette.size()), bits, &Identity);
  GRasterRect out = chain->GetBounds();
  XLRasterHead head;
  head.pattern = pattern != 0;
  head.patternId = patternId;
  head.colorMapping = mapping;
  head.colorDepth = XLColorDepthFor(bits);
  head.sourceWidth = static_cast<uint32_t>(std::max(out.Width(), 0));
  head.sourceHeight = static_cast<uint32_t>(std::max(out.Height(), 0));
  head.destWidth = static_cast<uint32_t>(std::max(placed.Width(), 0));
  head.destHeight = static_cast<uint32_t>(std::max(placed.Height(), 0));
  head.destLeft = placed.x0;
  head.destTop = placed.y0;
  if (!XLBeginRaster(*fStream, head)) return;

  uint16_t rowNumber = 0;
  uint32_t length = 0;
  uint8_t repeat = 1, rows = 1;
  if (jpeg) {
    // The compressed bytes as they come: a buffer of the whole image's
    // uncompressed size would be cleared and faulted in for each band.
    std::vector<uint8_t> compressed;
    jpeg->SetJpegOutput(&compressed);
    uint8_t none = 0;
    chain->ReadRow(&none, rowNumber, length, repeat, rows);
    XLWriteJpegImage(*fStream, head.sourceHeight, compressed.data(), jpeg->GetJpegOutputSize());
    return;
  }
  uint32_t largest = chain->GetMaxRowBytes();
  XLRasterBlockWriter writer(*fStream, pattern != 0, encoding.compressMode, largest);
  std::vector<uint8_t> row(std::max<uint32_t>(largest, 1));
  // The chain's scaler never ends an image: the block holds the rows the
  // head announced, no more.
  uint32_t rowsIn = 0;
  while (fStream->fStatus == kXLNoError && rowsIn < head.sourceHeight) {
    int32_t rc = chain->ReadRow(row.data(), rowNumber, length, repeat, rows);
    if (rc == kRowTooLong) {
      uint32_t grown = chain->GetMaxRowBytes();
      // A chain that cannot say how long its row is would ask forever.
      if (grown <= row.size()) break;
      row.resize(grown);
      continue;
    }
    if (rc != 0 || length == 0) break;
    const uint32_t per = std::max<uint8_t>(rows, 1);
    for (uint8_t i = 0; i < std::max<uint8_t>(repeat, 1) && rowsIn < head.sourceHeight; ++i) {
      writer.AddRow(row.data(), length, rows);
      rowsIn += per;
    }
  }
  writer.Finish();
}
