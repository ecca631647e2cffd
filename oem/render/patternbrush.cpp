/*
 * Turns an engine pattern into an indexed bitmap kept in the brush's record, and turns brushes
 * into the paints that lines and fills use. OemRealizeBrush builds the record. MakeLinePaint and
 * MakeFillPaint fetch it later through PatternPaint, which sends the palette as pens and then the
 * pixels as numbers of those pens. A pixel's palette index is therefore also its pen number, and
 * both must keep the same order. Pattern pens are numbered from 0 and share the pens of solid
 * paints, so each palette load also restarts the pen caches.
 */
#include "oem/render/patternbrush.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "oem/render/glcontext.h"
#include "oem/render/hookdevice.h"
#include "oem/render/oempdev.h"
#include "oem/render/passhooks.h"
#include "platform/ddi/gdi/engdraw.h"

namespace {

// Value of iSolidColor in a brush that has no single colour and must be realised.
constexpr ULONG kNoSolidColour = 0xFFFFFFFF;
constexpr int32_t kColorFormatRgb = 4, kColorFormatBgr = 8;
constexpr int32_t kFillPattern = 4, kLinePattern = 3;           // raster-fill numbers
constexpr int32_t kRasterFillType = 11, kRasterScreenType = 2;  // FT11 and SV2
// A realised brush stays far below what the engine allocates.
constexpr uint64_t kMaxRecordBytes = 1u << 23;

// 0 means the format is not indexed, which sends IndexPattern to its 24-bit branch.
int IndexBits(ULONG format) {
  switch (format) {
    case BMF_1BPP:
      return 1;
    case BMF_4BPP:
      return 4;
    case BMF_8BPP:
      return 8;
    default:
      return 0;
  }
}

// The leftmost pixel takes the highest bits: at 4 bits, x = 3 lands in the low half of byte 1; at
// 1 bit, x = 5 sets 0x04 in byte 0. Below 8 bits the value is ORed in, so the row must be zero
// beforehand and each pixel stored once.
void StoreIndex(BYTE* row, ULONG bits, LONG x, uint32_t v) {
  if (bits == 8) {
    row[x] = BYTE(v);
  } else if (bits == 4) {
    row[x / 2] = BYTE(row[x / 2] | ((v & 0xF) << ((x & 1) ? 0 : 4)));
  } else if (v & 1) {
    row[x / 8] = BYTE(row[x / 8] | (0x80 >> (x & 7)));
  }
}

// The pattern as palette indexes and the palette's colours: an indexed
// pattern as it stands with its translation's table, a 24-bit one by its
// distinct colours, translated. False for other patterns and for more
// colours than an index holds.
bool IndexPattern(SURFOBJ* pattern, XLATEOBJ* translation, int* bits,
                  std::vector<uint32_t>* indexes, std::vector<ULONG>* palette) {
  const LONG w = pattern->sizlBitmap.cx, h = pattern->sizlBitmap.cy;
  const int indexBits = IndexBits(pattern->iBitmapFormat);
  const ULONG* table = XLATEOBJ_piVector(translation);
  indexes->resize(size_t(w) * size_t(h));
  if (indexBits && table && translation->cEntries > 0) {
    // Only the entries an index of the pattern can reach become pens.
    const ULONG count = std::min<ULONG>(translation->cEntries, 1u << indexBits);
    palette->assign(table, table + count);
    for (LONG y = 0; y < h; ++y)
      for (LONG x = 0; x < w; ++x)
        (*indexes)[size_t(y) * size_t(w) + size_t(x)] = kvgdi::ReadPixel(pattern, x, y);
    *bits = indexBits;
    return true;
  }
  // An indexed pattern whose translation has no table ends here too.
  if (pattern->iBitmapFormat != BMF_24BPP) return false;
  std::vector<ULONG> colours;
  for (LONG y = 0; y < h; ++y)
    for (LONG x = 0; x < w; ++x) {
      const ULONG c = kvgdi::ReadPixel(pattern, x, y) & 0xFFFFFF;
      auto found = std::find(colours.begin(), colours.end(), c);
      if (found == colours.end()) {
        // Indexes are written with 8 bits, so the 257th distinct colour fails the whole pattern.
        if (colours.size() == kMaxPatternColours) return false;
        // The vector may move its storage as it grows; taking the iterator that insert returns
        // keeps the subtraction below valid.
        found = colours.insert(colours.end(), c);
      }
      (*indexes)[size_t(y) * size_t(w) + size_t(x)] = uint32_t(found - colours.begin());
    }
  palette->clear();
  // Translated once per distinct colour, in order of first appearance, so that entry i matches
  // index i. Colours that translate alike keep separate entries.
  for (ULONG c : colours) palette->push_back(XLATEOBJ_iXlate(translation, c));
  *bits = 8;
  return true;
}

bool PatternPaint(PDEVOBJ device, VectorPaint* paint, const POINTL* origin, BRUSHOBJ* brush,
                  int32_t index, int32_t type) {
  // An existing record is reused; otherwise the engine is asked, which calls the realisation hook.
  auto* record =
      static_cast<RealizedBrush*>(brush->pvRbrush ? brush->pvRbrush : BRUSHOBJ_pvGetRbrush(brush));
  if (!record) return false;
  const POINTL anchor = origin ? *origin : POINTL{0, 0};
  record->originX = anchor.x;
  record->originY = anchor.y;
  const RealizedPattern* bitmap = record->bitmap;
  if (!bitmap ||
      (bitmap->bitsPerPixel != 1 && bitmap->bitsPerPixel != 4 && bitmap->bitsPerPixel != 8))
    return false;
  // The pens are loaded before the pixels that refer to them. The paint is filled in only after
  // both succeed, so on failure the caller can still choose another.
  if (!LoadPatternPalette(device, *bitmap) || !DownloadRasterFill(device, *bitmap, index))
    return false;
  paint->kind = kPaintPattern;
  paint->index = index;
  paint->type = type;
  paint->anchorX = anchor.x;
  paint->anchorY = anchor.y;
  return true;
}

bool Realised(BRUSHOBJ* brush) { return brush->pvRbrush || BRUSHOBJ_pvGetRbrush(brush); }

}  // namespace

BOOL OemRealizeBrush(BRUSHOBJ* brush, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ* mask,
                     XLATEOBJ* translation, ULONG hatch) {
  HookDevice c(target);
  if (c.HasDevmode() && c.colorMode == kColorModeMonochrome) {
    // The hook that was saved for the driver does the work; without one the brush stays
    // unrealised.
    RealizeBrushFn* unidrv = c.Saved<RealizeBrushFn>(kHookRealizeBrush);
    return unidrv ? unidrv(brush, target, pattern, mask, translation, hatch) : FALSE;
  }
  if (!brush || !target || !pattern || !translation || !pattern->pvScan0 ||
      pattern->sizlBitmap.cx <= 0 || pattern->sizlBitmap.cy <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int bits = 0;
  std::vector<uint32_t> indexes;
  std::vector<ULONG> palette;
  if (!IndexPattern(pattern, translation, &bits, &indexes, &palette)) return FALSE;

  // An 8 x 8 hatch becomes 16 x 16 at 600 dpi and stays 8 x 8 at 300 dpi or without a device.
  const LONG scale = c.device && GetDeviceResolution(c.device) >= 600 ? 2 : 1;
  const LONG w = pattern->sizlBitmap.cx, h = pattern->sizlBitmap.cy;
  const uint64_t width = uint64_t(w) * scale, height = uint64_t(h) * scale;
  // Rows are padded to whole 4-byte units: 16 pixels of 1 bit take 4 bytes, 20 pixels of 8 bits
  // take 20.
  const uint64_t step = ((width * uint64_t(bits) + 31) / 32) * 4;
  const uint64_t total = sizeof(RealizedBrush) + step * height + 3 * palette.size();
  // Checked in 64 bits before the casts below narrow the sizes to ULONG and LONG.
  if (total > kMaxRecordBytes) return FALSE;
  auto* memory = static_cast<BYTE*>(BRUSHOBJ_pvAllocRbrush(brush, ULONG(total)));
  if (!memory) return FALSE;
  // Constructed in place for the default field values; the memory belongs to the engine, so
  // nothing here frees it.
  auto* record = new (memory) RealizedBrush;
  record->uniq = pattern->iUniq;
  record->hatch = hatch;
  // Points into the record itself, so a bytewise copy of the record would still refer to this one.
  record->bitmap = &record->pattern;
  RealizedPattern& p = record->pattern;
  p.bits = p.bitsAgain = memory + sizeof(RealizedBrush);
  p.size = ULONG(step * height);
  p.width = LONG(width);
  p.height = LONG(height);
  p.step = LONG(step);
  p.bitsPerPixel = ULONG(bits);
  p.hasPalette = palette.empty() ? 0 : 1;
  p.paletteCount = ULONG(palette.size());
  p.palette = p.bits + p.size;
  // Red is the low byte: 0x2020C0 is stored as 192, 32, 32.
  for (size_t i = 0; i < palette.size(); ++i) {
    p.palette[3 * i] = BYTE(palette[i]);
    p.palette[3 * i + 1] = BYTE(palette[i] >> 8);
    p.palette[3 * i + 2] = BYTE(palette[i] >> 16);
  }
  // StoreIndex only sets bits, so the rows must start at zero; this also clears their padding.
  std::memset(p.bits, 0, p.size);
  // Dividing by the scale repeats source pixels: at scale 2, columns 6 and 7 both read source
  // column 3.
  for (LONG y = 0; y < p.height; ++y)
    for (LONG x = 0; x < p.width; ++x)
      StoreIndex(p.bits + size_t(y) * size_t(step), p.bitsPerPixel, x,
                 indexes[size_t(y / scale) * size_t(w) + size_t(x / scale)]);
  return TRUE;
}

// The inverse of StoreIndex, with the same bit order. The 0 given outside the bitmap is also a
// valid index.
uint32_t RealizedPixel(const RealizedPattern& bitmap, LONG x, LONG y) {
  if (!bitmap.bits || x < 0 || y < 0 || x >= bitmap.width || y >= bitmap.height) return 0;
  const BYTE* row = bitmap.bits + size_t(y) * size_t(bitmap.step);
  switch (bitmap.bitsPerPixel) {
    case 8:
      return row[x];
    case 4:
      return (row[x / 2] >> ((x & 1) ? 0 : 4)) & 0xF;
    case 1:
      return (row[x / 8] >> (7 - (x & 7))) & 1;
    default:
      return 0;
  }
}

bool ProgramPatternPens(PDEVOBJ device, const RealizedPattern& bitmap) {
  const int32_t count = int32_t(bitmap.hasPalette ? bitmap.paletteCount : 0);
  // A palette of 2 asks for 12 pens, one of 20 asks for 20.
  if (!SetPenCount(device, std::max(count, 12), false)) return false;
  for (int32_t i = 0; i < count; ++i) {
    const BYTE* e = bitmap.palette + 3 * size_t(i);
    if (!SetPenColor(device, i, uint32_t(e[0]) | (uint32_t(e[1]) << 8) | (uint32_t(e[2]) << 16)))
      return false;
  }
  return true;
}

bool DownloadRasterFill(PDEVOBJ device, const RealizedPattern& bitmap, int32_t index) {
  if (!BeginRasterFill(device, index, bitmap.width, bitmap.height)) return false;
  for (LONG y = 0; y < bitmap.height; ++y)
    for (LONG x = 0; x < bitmap.width; ++x)
      if (!AddRasterFillPixel(device, int32_t(RealizedPixel(bitmap, x, y)))) return false;
  return EndRasterFill(device);
}

bool LoadPatternPalette(PDEVOBJ device, const RealizedPattern& bitmap) {
  OemPdev* pdev = DeviceState(device);
  if (!pdev || !ProgramPatternPens(device, bitmap)) return false;
  // The pens just programmed may have replaced colours the caches remember. Starting again makes
  // the next solid paint send its colour anew.
  ResetPenCache(pdev->linePens, 2);
  ResetPenCache(pdev->fillPens, 7);
  return true;
}

// In the BGR format red and blue change places: 0x2020C0 becomes 0xC02020. An unknown format or a
// missing device state gives black.
uint32_t BrushColor(PDEVOBJ device, const BRUSHOBJ& brush) {
  const OemPdev* pdev = DeviceState(device);
  const uint32_t c = brush.iSolidColor & 0xFFFFFF;
  if (!pdev) return 0;
  if (pdev->colorFormat == kColorFormatRgb) return c;
  if (pdev->colorFormat == kColorFormatBgr)
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
  return 0;
}

bool MakeLinePaint(PDEVOBJ device, VectorPaint* paint, const POINTL* brushOrigin, BRUSHOBJ* brush) {
  if (!paint || !RunPendingSetup(device)) return false;
  if (!brush) return MakeNoPaint(paint);
  if (brush->iSolidColor != kNoSolidColour)
    return MakeSolidLinePaint(device, paint, BrushColor(device, *brush));
  // A brush without a record is drawn in black, whereas one whose record cannot be used or
  // downloaded paints nothing.
  if (!Realised(brush)) return MakeSolidLinePaint(device, paint, 0);
  return PatternPaint(device, paint, brushOrigin, brush, kLinePattern, kRasterScreenType) ||
         MakeNoPaint(paint);
}

bool MakeFillPaint(PDEVOBJ device, VectorPaint* paint, const POINTL* brushOrigin, BRUSHOBJ* brush,
                   FLONG fillOptions) {
  if (!paint) return false;
  const int32_t fillMode = (fillOptions & FP_WINDINGMODE) ? 1 : 0;
  if (!RunPendingSetup(device)) return false;
  bool made;
  if (!brush)
    made = MakeNoPaint(paint);
  else if (brush->iSolidColor != kNoSolidColour)
    made = MakeSolidFillPaint(device, paint, BrushColor(device, *brush));
  else if (!Realised(brush))
    made = MakeSolidFillPaint(device, paint, 0);
  else
    made = PatternPaint(device, paint, brushOrigin, brush, kFillPattern, kRasterFillType) ||
           MakeNoPaint(paint);
  // Set for every kind of paint, even when making it failed: 1 for winding, 0 for alternate.
  paint->fillMode = fillMode;
  return made;
}
