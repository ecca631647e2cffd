/*
 * Turns a bitmap into PCL raster graphics, building each output row pixel by pixel and passing it
 * to a row compressor between the start and end of the raster. SendBitmap places the cursor, sets
 * palette and brush colour, and then either stretches the source itself or, for a complex clip,
 * has SendBitmapRect send each visible rectangle at its own size. SendBitmapRect sets no palette
 * or brush, so whoever calls it must have done so. Both announce a row count and must then send
 * exactly that many rows.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include "oem/render/glemitter.h"
#include "oem/render/hookdevice.h"
#include "oem/render/oempdev.h"
#include "oem/render/pclpalette.h"
#include "oem/render/pclwriters.h"
#include "oem/render/rasterhooks.h"
#include "oem/render/rowcompress.h"
#include "oem/shared/oemdevmode.h"
#include "platform/ddi/gdi/engdraw.h"

namespace {

constexpr ULONG kWhite = 0xFFFFFF;

// What Describe finds out once per bitmap, so that reading a pixel needs no second look at the
// format. The pointers are borrowed and must outlive it.
struct Bitmap {
  const SURFOBJ* so = nullptr;
  int bits = 0;          // the source's
  int outBits = 0;       // the rows'
  bool indexed = false;  // pixels are palette indexes
  XLATEOBJ* translation = nullptr;
  uint32_t translationClass = 0;
};

// The middle byte stays, so 0x102030 becomes 0x302010, and a second call restores it.
uint32_t SwapRedBlue(uint32_t c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

bool Describe(const SURFOBJ* source, XLATEOBJ* translation, Bitmap* b) {
  // A surface without scan lines in memory has no pixels to read here, so it's refused before a
  // field is set.
  if (!source || !source->pvScan0) return false;
  b->so = source;
  switch (source->iBitmapFormat) {
    case BMF_1BPP:
      b->bits = 1, b->indexed = true;
      break;
    case BMF_4BPP:
      b->bits = 4, b->indexed = true;
      break;
    case BMF_8BPP:
      b->bits = 8, b->indexed = true;
      break;
    case BMF_16BPP:
      b->bits = 16;
      break;
    case BMF_24BPP:
      b->bits = 24;
      break;
    case BMF_32BPP:
      b->bits = 32;
      break;
    default:
      return false;  // run-length and other formats have no rows to read
  }
  // Indexed pixels keep their depth because the palette sent to the printer gives them their
  // colours; direct ones all become 24-bit.
  b->outBits = b->indexed ? b->bits : 24;
  b->translation = translation;
  b->translationClass = ClassifyTranslation(translation, b->bits);
  return true;
}

// A pixel of the output row's format (a colour as 0x00RRGGBB); outside the
// source an index reads as 0 and a colour as white. A 24- or 32-bit pixel's
// bytes are exchanged, copied or translated by the engine by the
// translation's class; a 16-bit pixel is decoded by its format.
ULONG SourcePixel(const Bitmap& b, LONG x, LONG y) {
  const SIZEL size = b.so->sizlBitmap;
  if (x < 0 || y < 0 || x >= size.cx || y >= size.cy) return b.indexed ? 0 : kWhite;
  const ULONG pixel = kvgdi::ReadPixel(b.so, x, y);
  if (b.indexed) return pixel;
  if (b.bits == 16) return kvgdi::ColourOfPixel(b.so->iBitmapFormat, pixel);
  const uint32_t raw = pixel & 0xFFFFFF;  // its bytes in memory order, the first lowest
  // StorePixel writes the high byte first. A pixel stored blue first already has red on top, so
  // the exchange in memory order comes from leaving the value alone: 0x102030 goes out as 10 20
  // 30.
  if (b.translationClass & kTranslationSwapsRedBlue) return raw;
  // Here the bytes must keep their memory order, lowest first, so the value is turned round:
  // 0x102030 goes out as 30 20 10.
  if (b.translationClass & kTranslationKeepsBytes) return SwapRedBlue(raw);
  return SwapRedBlue(XLATEOBJ_iXlate(b.translation, pixel) & 0xFFFFFF);
}

// The 4-bit and 1-bit cases only OR bits in, so the row must be zero beforehand. The first pixel
// takes the high end of its byte: 4-bit pixel 3 is the low half of byte 1, and 1-bit pixel 10 is
// 0x20 in byte 1.
void StorePixel(uint8_t* row, int bits, LONG i, ULONG v) {
  if (bits == 24) {
    row[3 * i] = uint8_t(v >> 16), row[3 * i + 1] = uint8_t(v >> 8), row[3 * i + 2] = uint8_t(v);
  } else if (bits == 8) {
    row[i] = uint8_t(v);
  } else if (bits == 4) {
    row[i / 2] = uint8_t(row[i / 2] | ((v & 0xF) << ((i & 1) ? 0 : 4)));
  } else if (v & 1) {
    row[i / 8] = uint8_t(row[i / 8] | (0x80 >> (i & 7)));
  }
}

// Output row of `width` pixels from source row y: column i reads source
// column x0 + i * span / width.
void MakeRow(const Bitmap& b, LONG x0, LONG y, LONG span, LONG width, std::vector<uint8_t>& row) {
  // Clears the bits StorePixel ORs into and also the padding at the end, which no pixel writes.
  std::fill(row.begin(), row.end(), uint8_t{0});
  // With a span of 20 and a width of 40, columns 0 to 3 read source columns 0, 0, 1, 1. The
  // product is 64-bit so that wide rows can't overflow it.
  for (LONG i = 0; i < width; ++i)
    StorePixel(row.data(), b.outBits, i, SourcePixel(b, x0 + LONG(int64_t{i} * span / width), y));
}

int Resolution(PDEVOBJ device) {
  const int q = device->pPublicDM ? device->pPublicDM->dmPrintQuality : 0;
  // The negative quality codes a device mode may hold, such as DMRES_HIGH, also fall back to 300.
  return q == 150 || q == 600 || q == 1200 ? q : 300;
}

}  // namespace

uint32_t ClassifyTranslation(XLATEOBJ* translation, int bits) {
  if (bits <= 15) return kTranslationNone;
  if (bits == 24 || bits == 32) {
    const ULONG r = XLATEOBJ_iXlate(translation, 0xFF), g = XLATEOBJ_iXlate(translation, 0xFF00),
                b = XLATEOBJ_iXlate(translation, 0xFF0000),
                a = XLATEOBJ_iXlate(translation, 0xFF000000);
    // A copy also needs the fourth byte to translate to 0. A plain identity returns it unchanged
    // and is therefore classed as kTranslationEngine.
    if (r == 0xFF && g == 0xFF00 && b == 0xFF0000 && a == 0) return kTranslationCopy;
    if (r == 0xFF0000 && g == 0xFF00 && b == 0xFF) return kTranslationSwap;
  }
  return kTranslationEngine;
}

size_t RasterRowBytes(LONG width, int bits) {
  // First up to whole bytes, then up to a multiple of 4: 9 pixels of 1 bit take 2 bytes and become
  // 4, and 20 pixels of 24 bits stay at 60.
  return (((size_t(width) * size_t(bits) + 7) / 8) + 3) & ~size_t{3};
}

SIZEL DestinationDecipoints(PDEVOBJ device, LONG width, LONG height) {
  const int res = Resolution(device);
  // There are 720 decipoints to the inch, so 200 dots at 600 dpi are 240.
  SIZEL d{LONG(std::lround(width * 720.0 / res)), LONG(std::lround(height * 720.0 / res))};
  const auto* dm = static_cast<const OemPrivateDevmode*>(device->pOEMDM);
  // At 1200 dpi a height of 4 dots is 2.4 decipoints and rounds to 2, which reads back as only 3
  // dots; adding 2 covers it.
  if (dm && dm->printerCode == 1) {
    // This printer rounds the size down: make sure it covers every dot.
    if (std::lround(d.cy * double(res) / 720.0) < height)
      d.cy += 2;
    else if (std::lround(d.cx * double(res) / 720.0) < width)
      d.cx += 2;
  }
  return d;
}

bool SendBitmap(PDEVOBJ device, SURFOBJ* source, BRUSHOBJ* brush, POINTL destination,
                SIZEL sourceExtent, POINTL sourcePoint, LONG destWidth, LONG destHeight,
                CLIPOBJ* clip, XLATEOBJ* translation, POINTL* brushOrigin) {
  OemPdev* pdev = DeviceState(device);
  if (!pdev || !source || !source->pvScan0) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  // Nothing to print is a success. The later divisions by the source height and the row count also
  // rely on this test.
  if (destWidth <= 0 || destHeight <= 0 || sourceExtent.cx <= 0 || sourceExtent.cy <= 0)
    return true;
  Bitmap b;
  if (!Describe(source, translation, &b)) return false;
  // An iSolidColor of 0xFFFFFFFF marks a brush that isn't one solid colour. The origin must be off
  // zero on both axes.
  const bool patternAnchor = brush && brush->iSolidColor == 0xFFFFFFFF && brushOrigin &&
                             brushOrigin->x != 0 && brushOrigin->y != 0;
  if (patternAnchor) {
    if (!WritePcl(device, "\x1b*p0R", 5)) return false;
  } else {
    MoveCursorX(device, destination.x, kMoveXFlags);
    MoveCursorY(device, destination.y, kMoveYFlags);
  }
  // This comes before the complex clip's branch because SendBitmapRect relies on it.
  LoadBitmapPalette(device, translation, pdev->rasterColor, source->iBitmapFormat, brush);
  SelectBrushColor(device, brush, brushOrigin, pdev->rasterColor, source->iBitmapFormat);
  const RECTL whole{destination.x, destination.y, destination.x + destWidth,
                    destination.y + destHeight};
  if (clip && clip->iDComplexity == DC_COMPLEX) {
    return ForEachComplexClipRect(clip, [&](const RECTL& c) {
      const RECTL r{std::max(c.left, whole.left), std::max(c.top, whole.top),
                    std::min(c.right, whole.right), std::min(c.bottom, whole.bottom)};
      if (r.right <= r.left || r.bottom <= r.top) return true;
      // The source point moves dot for dot with the rectangle, which fits because the hooks pass a
      // complex clip only with equal source and destination sizes.
      return SendBitmapRect(
          device, source, r,
          POINTL{sourcePoint.x + (r.left - whole.left), sourcePoint.y + (r.top - whole.top)},
          translation);
    });
  }
  RECTL sized = whole;
  if (clip && clip->iDComplexity == DC_RECT)
    sized =
        RECTL{std::max(whole.left, clip->rclBounds.left), std::max(whole.top, clip->rclBounds.top),
              std::min(whole.right, clip->rclBounds.right),
              std::min(whole.bottom, clip->rclBounds.bottom)};
  if (sized.right <= sized.left || sized.bottom <= sized.top) return true;
  const SIZEL deci =
      DestinationDecipoints(device, sized.right - sized.left, sized.bottom - sized.top);
  // A whole vertical multiple of the source is left to the printer to
  // scale; otherwise the rows are sent at the destination's size.
  const bool printerScales = destHeight > sourceExtent.cy && destHeight % sourceExtent.cy == 0;
  // For 50 source rows, a height of 100 sends 50 rows at the source's width, while 75 makes the
  // loop below build 75.
  const LONG rowsWide = printerScales ? sourceExtent.cx : destWidth;
  const LONG rows = printerScales ? sourceExtent.cy : destHeight;
  if (!SendDestinationDecipoints(device, deci.cx, deci.cy) ||
      !SendSourceSize(device, rowsWide, rows) || !StartRaster(device, kRasterAtCursorScaled))
    return false;
  std::vector<uint8_t> row(RasterRowBytes(rowsWide, b.outBits));
  RasterRowEncoder encoder(row.size());
  for (LONG y = 0; y < rows; ++y) {
    // The result stays below the source height: row 74 of 75 from 50 source rows reads row 49.
    const LONG sy = sourcePoint.y + LONG(int64_t{y} * sourceExtent.cy / rows);
    MakeRow(b, sourcePoint.x, sy, sourceExtent.cx, rowsWide, row);
    if (!encoder.SendRow(device, row.data())) return false;
  }
  return EndRaster(device);
}

bool SendBitmapRect(PDEVOBJ device, SURFOBJ* source, const RECTL& rect, POINTL sourcePoint,
                    XLATEOBJ* translation) {
  Bitmap b;
  if (!Describe(source, translation, &b)) return false;
  const LONG width = rect.right - rect.left, height = rect.bottom - rect.top;
  if (width <= 0 || height <= 0) return true;
  // The cursor still stands where SendBitmap or the previous rectangle left it, so each rectangle
  // places it afresh.
  ResetCursorX(device);
  ResetCursorY(device);
  MoveCursorX(device, rect.left, kMoveXFlags);
  MoveCursorY(device, rect.top, kMoveYFlags);
  if (!SendSourceSize(device, width, height) || !StartRaster(device, kRasterAtCursor)) return false;
  std::vector<uint8_t> row(RasterRowBytes(width, b.outBits));
  SmallestRowChooser chooser(row.size());
  for (LONG y = 0; y < height; ++y) {
    // Span and width are equal, so each column reads exactly one source column and nothing is
    // stretched.
    MakeRow(b, sourcePoint.x, sourcePoint.y + y, width, width, row);
    if (!chooser.SendRow(device, row.data())) return false;
  }
  return EndRaster(device);
}
