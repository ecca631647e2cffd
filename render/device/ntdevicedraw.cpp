// The device's drawing objects: the engine's clip, brush and line
// attributes as graphics-state attributes, source surfaces as bitmaps, and
// the recorded blits.
#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <vector>

#include "framework/pipeline/graphics/rastergraphic.h"
#include "framework/pipeline/graphics/shapes.h"
#include "framework/pipeline/gstate/brushpen.h"
#include "framework/pipeline/gstate/clip.h"
#include "framework/pipeline/gstate/color.h"
#include "framework/pipeline/gstate/graphicbundle.h"
#include "framework/pipeline/gstate/rasterop.h"
#include "framework/pipeline/gstate/stateattr.h"
#include "framework/pipeline/raster/bitmap.h"
#include "framework/pipeline/raster/rasterbridge.h"
#include "platform/ddi/gdi/engobj.h"
#include "render/device/ntdevice.h"

namespace {

// Binary raster operations 1 (black) to 16 (white) as ROP3 bytes.
constexpr uint8_t kRop3OfBinary[16] = {0x00, 0x05, 0x0A, 0x0F, 0x50, 0x55, 0x5A, 0x5F,
                                       0xA0, 0xA5, 0xAA, 0xAF, 0xF0, 0xF5, 0xFA, 0xFF};
constexpr uint8_t kPatternCopy = 0xF0;
constexpr ULONG kNoSolidColour = 0xFFFFFFFF;
constexpr LONG kMaxSourceSide = 32767;
constexpr ULONG kClipBatch = 8;
constexpr ULONG kRectangleLimit = 100;

int16_t Short(LONG v) { return static_cast<int16_t>(std::clamp<LONG>(v, SHRT_MIN, SHRT_MAX)); }

ShortRect Ordered(const RECTL& r) {
  return ShortRect{Short(std::min(r.left, r.right)), Short(std::min(r.top, r.bottom)),
                   Short(std::max(r.left, r.right)), Short(std::max(r.top, r.bottom))};
}

// A colour word red 16-23, green 8-15, blue 0-7.
GRGBColor* ColourOf(ULONG word) {
  return new GRGBColor(static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 8),
                       static_cast<uint8_t>(word), 255);
}

ULONG SwapRedBlue(ULONG c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

int32_t BitsPerPixel(ULONG format) {
  switch (format) {
    case BMF_1BPP:
      return 1;
    case BMF_4BPP:
      return 4;
    case BMF_8BPP:
      return 8;
    case BMF_16BPP:
      return 16;
    case BMF_24BPP:
      return 24;
    case BMF_32BPP:
      return 32;
    default:
      return 0;
  }
}

// Entry colours of a colour translation by its palette types.
std::vector<ULONG> TranslationColours(XLATEOBJ* translation) {
  std::vector<ULONG> colours;
  if (!translation || translation->cEntries == 0) return colours;
  ULONG* vector = translation->pulXlate;
  if (!vector && translation->iSrcType == PAL_INDEXED) vector = XLATEOBJ_piVector(translation);
  if (!vector) return colours;
  const USHORT src = translation->iSrcType, dst = translation->iDstType;
  const bool translate = src == PAL_INDEXED || src == PAL_BITFIELDS;
  bool swap = false;
  if (dst == 0 || dst == PAL_RGB)
    swap = src == PAL_BGR;
  else if (dst == PAL_BGR)
    swap = src != PAL_BGR;
  else
    return colours;
  colours.reserve(translation->cEntries);
  for (ULONG i = 0; i < translation->cEntries; ++i) {
    ULONG c = translate ? XLATEOBJ_iXlate(translation, i) : vector[i];
    colours.push_back(swap ? SwapRedBlue(c) : c);
  }
  return colours;
}

}  // namespace

uint16_t GNTDevice::RasterOperationFromMix(MIX mix) {
  auto rop3 = [](ULONG binary) -> uint16_t {
    return binary >= 1 && binary <= 16 ? kRop3OfBinary[binary - 1] : kPatternCopy;
  };
  const uint16_t foreground = rop3(mix & 0xFF);
  const uint16_t background = rop3((mix >> 8) & 0xFF);
  return static_cast<uint16_t>((background << 8) | foreground);
}

uint32_t GNTDevice::BinaryOperationOf(uint8_t rop3) {
  for (uint32_t i = 0; i < 16; ++i)
    if (kRop3OfBinary[i] == rop3) return i + 1;
  return 0;
}

// --- Attributes -----------------------------------------------------------

GAttribute* GNTDevice::MakeClipAttribute(CLIPOBJ* clip) {
  if (!clip || clip->iDComplexity == DC_TRIVIAL) return new GClipToPage(nullptr);
  if (clip->iDComplexity == DC_RECT)
    return new GClipToRectangle(Ordered(clip->rclBounds), 0, 0, nullptr);
  if (clip->iDComplexity != DC_COMPLEX) return nullptr;
  if (clip->iMode == TC_RECTANGLES) {
    ULONG count = CLIPOBJ_cEnumStart(clip, FALSE, CT_RECTANGLES, CD_ANY, kRectangleLimit);
    if (count != 0xFFFFFFFF) {
      std::vector<ShortRect> rectangles;
      rectangles.reserve(64);
      struct {
        ULONG c;
        RECTL rectangles[kClipBatch];
      } batch;
      bool more = true;
      while (more) {
        more = CLIPOBJ_bEnum(clip, sizeof batch, reinterpret_cast<ULONG*>(&batch)) != 0;
        for (ULONG i = 0; i < std::min(batch.c, kClipBatch); ++i)
          rectangles.push_back(Ordered(batch.rectangles[i]));
      }
      return new GClipToRectangle(rectangles, 0, 0, nullptr);
    }
  } else if (clip->iMode != TC_PATHOBJ) {
    return nullptr;
  }
  PathRecord record;
  record.path = CLIPOBJ_ppoGetPath(clip);
  if (!record.path) return nullptr;
  record.flags = record.path->fl;
  record.owned = 1;
  GGraphic* graphic = BuildPathGraphic(record, 0, nullptr);
  EngDeletePath(record.path);
  auto* path = dynamic_cast<GPathGraphic*>(graphic);
  if (!path) {
    if (graphic) delete graphic;
    return nullptr;
  }
  return new GClipToPath(path, 0, 0, nullptr);
}

GPaint* GNTDevice::PaintFromBrushObject(BRUSHOBJ* brush) {
  if (!brush) return nullptr;
  if (brush->iSolidColor != kNoSolidColour) return new GColorPaint(ColourOf(brush->iSolidColor));
  // Pattern brushes become raster paints with the raster paint classes.
  return nullptr;
}

GAttribute* GNTDevice::MakeBrushAttribute(BRUSHOBJ* brush, POINTL*, MIX) {
  if (GPaint* paint = PaintFromBrushObject(brush)) return new GBrush(paint, nullptr);
  return new GNoBrush(nullptr);
}

GAttribute* GNTDevice::MakePenAttribute(BRUSHOBJ* brush, POINTL*, MIX, LINEATTRS* line) {
  GPaint* paint = PaintFromBrushObject(brush);
  if (!paint) return new GNoPen(nullptr);
  const bool geometric = line && (line->fl & LA_GEOMETRIC);
  uint32_t width = 1;
  if (line) {
    if (geometric) {
      const float w = line->elWidth.e;
      width = std::isfinite(w) && w > 0 ? static_cast<uint32_t>(std::min(w, 32767.0f)) : 0;
    } else {
      width = static_cast<uint32_t>(line->elWidth.l) & 0xFFFF;
    }
    if (width == 0) width = 1;
  }
  const bool styled = line && line->pstyle && line->cstyle > 0;
  if (!line || (!styled && !(line->fl & LA_ALTERNATE))) return new GPen(width, paint, nullptr);

  std::vector<int16_t> dashes;
  int16_t offset = 0;
  if (geometric && styled) {
    for (ULONG i = 0; i < line->cstyle; ++i) {
      float v = line->pstyle[i].e;
      dashes.push_back(static_cast<int16_t>(std::isfinite(v) ? std::clamp(v, 0.0f, 32767.0f) : 0));
    }
  } else if (line->fl & LA_ALTERNATE) {
    dashes = {1};
    width = line->elWidth.l > 0 ? static_cast<uint32_t>(line->elWidth.l) : 1;
  } else {
    const int32_t x = TreeValueOf(323), y = TreeValueOf(324);
    const int32_t factor = ((x + y) / 2) / 50;
    width = 1;
    std::vector<int32_t> style(line->cstyle);
    for (ULONG i = 0; i < line->cstyle; ++i) style[i] = line->pstyle[i].l;
    if (line->fl & LA_STARTGAP) {
      std::rotate(style.rbegin(), style.rbegin() + 1, style.rend());
      offset = static_cast<int16_t>(std::clamp(factor * style.front(), 0, 32767));
    }
    for (int32_t s : style)
      dashes.push_back(static_cast<int16_t>(std::clamp(factor * s, 0, 32767)));
  }
  auto* array = new int16_t[dashes.size()];
  std::copy(dashes.begin(), dashes.end(), array);
  return new GDashedPen(array, static_cast<uint32_t>(dashes.size()), width, paint, offset, nullptr);
}

GAttribute* GNTDevice::MakeJointAttribute(LINEATTRS* line) {
  if (!line) return nullptr;
  switch (line->iJoin) {
    case JOIN_ROUND:
      return new GJoint(1, nullptr);
    case JOIN_BEVEL:
      return new GJoint(2, nullptr);
    case JOIN_MITER:
      return new GMiterJoint(line->eMiterLimit, nullptr);
    default:
      return new GJoint(3, nullptr);
  }
}

GAttribute* GNTDevice::MakeCapAttribute(LINEATTRS* line) {
  if (!line) return nullptr;
  switch (line->iEndCap) {
    case ENDCAP_ROUND:
      return new GCap(0, nullptr);
    case ENDCAP_SQUARE:
      return new GCap(1, nullptr);
    default:
      return new GCap(2, nullptr);
  }
}

GGraphicBundle* GNTDevice::BuildGraphicBundle(CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin,
                                              MIX mix, BRUSHOBJ* stroke, LINEATTRS* line,
                                              bool withPen) {
  auto* bundle = new GGraphicBundle();
  if (GAttribute* a = MakeClipAttribute(clip)) bundle->StoreClip(a);
  bundle->StoreBrush(MakeBrushAttribute(brush, brushOrigin, mix));
  bundle->StorePen(withPen ? MakePenAttribute(stroke, brushOrigin, mix, line)
                           : new GNoPen(nullptr));
  if (withPen) {
    if (GAttribute* joint = MakeJointAttribute(line)) bundle->StoreJoint(joint);
    if (GAttribute* cap = MakeCapAttribute(line)) bundle->StoreCap(cap);
  }
  if (mix != 0xFFFF)
    bundle->StoreRasterOperation(new GRasterOperation(RasterOperationFromMix(mix), 1, nullptr));
  return bundle;
}

// --- Source surfaces ------------------------------------------------------

GCountedPtr GNTDevice::ConvertSurfaceToBitmap(SURFOBJ* source, XLATEOBJ* translation,
                                              const RECTL* rect, int32_t flip, int32_t mirror) {
  if (!source || !source->pvBits) return GCountedPtr();
  if (fCachedBitmap && source->iUniq != 0 && source->iUniq == fCachedUniq) {
    auto* cached = static_cast<GBitmap*>(fCachedBitmap.Get());
    const GRasterRect b = cached->GetBounds();
    if (b.Width() == source->sizlBitmap.cx && b.Height() == source->sizlBitmap.cy &&
        cached->GetDataSize() == source->cjBits && cached->GetBits() == source->pvBits)
      return fCachedBitmap;
  }
  ReleaseRasterCache();
  const int32_t bits = BitsPerPixel(source->iBitmapFormat);
  if (bits == 0) return GCountedPtr();
  const uint64_t rowBytes = ((uint64_t(source->sizlBitmap.cx) * bits + 31) / 32) * 4;
  if (source->sizlBitmap.cx <= 0 || source->sizlBitmap.cy <= 0 ||
      rowBytes * uint64_t(source->sizlBitmap.cy) > source->cjBits)
    return GCountedPtr();

  GBitmapDescription d;
  d.data = static_cast<const uint8_t*>(source->pvBits);
  d.dataSize = source->cjBits;
  d.rowUnit = 4;
  const ShortRect r =
      rect ? Ordered(*rect)
           : ShortRect{0, 0, Short(source->sizlBitmap.cx), Short(source->sizlBitmap.cy)};
  d.left = r.left, d.top = r.top, d.right = r.right, d.bottom = r.bottom;
  d.bitsPerComponent = static_cast<uint32_t>(bits);
  d.planes = 1;
  const bool bottomUp = !(source->fjBitmap & BMF_TOPDOWN);
  d.bottomUp = (bottomUp != (flip != 0)) ? 1 : 0;
  d.mirrored = mirror;
  if (bits < 16) {
    std::vector<ULONG> colours = TranslationColours(translation);
    if (!colours.empty()) {
      std::vector<uint8_t> rgb;
      rgb.reserve(colours.size() * 3);
      for (ULONG c : colours) {
        rgb.push_back(static_cast<uint8_t>(c >> 16));
        rgb.push_back(static_cast<uint8_t>(c >> 8));
        rgb.push_back(static_cast<uint8_t>(c));
      }
      d.palette = MakePalette(rgb.data(), static_cast<uint32_t>(colours.size())).release();
    }
  }
  GCountedPtr bitmap(new GBitmap(d));
  if (source->iUniq != 0) {
    fCachedBitmap = bitmap;
    fCachedUniq = source->iUniq;
  }
  return bitmap;
}

// --- Recorded blits -------------------------------------------------------

BOOL GNTDevice::BitBlt(SURFOBJ* source, SURFOBJ*, CLIPOBJ* clip, XLATEOBJ* translation,
                       RECTL* target, POINTL* sourcePoint, POINTL*, BRUSHOBJ* brush,
                       POINTL* brushOrigin, ROP4 rop4) {
  if (Validate(kDrawing) != 0 || fIgnoreOutput || !target) return 1;
  GCountedPtr bundle(BuildGraphicBundle(clip, brush, brushOrigin, 0xFFFF, nullptr, nullptr, false));
  auto* b = static_cast<GGraphicBundle*>(bundle.Get());
  b->StoreRasterOperation(new GRasterOperation(static_cast<uint16_t>(rop4), 1, nullptr));
  const ShortRect dest = Ordered(*target);
  GGraphic* graphic = nullptr;
  if (source) {
    if (source->sizlBitmap.cx > kMaxSourceSide || source->sizlBitmap.cy > kMaxSourceSide) return 1;
    GCountedPtr bitmap = ConvertSurfaceToBitmap(source, translation, nullptr, 0, 0);
    if (!bitmap) return 1;
    const LONG x = sourcePoint ? sourcePoint->x : 0, y = sourcePoint ? sourcePoint->y : 0;
    const RECTL from{x, y, x + (target->right - target->left), y + (target->bottom - target->top)};
    const GBitmap& image = *static_cast<GBitmap*>(bitmap.Get());
    if (fPreScaled || RendersAsRaster(false))
      graphic = new GPreScaledRasterGraphic(image, Ordered(from), dest, GBitmap(), b);
    else
      graphic = new GRasterGraphic(image, Ordered(from), dest, GBitmap(), b);
  } else {
    if (rop4 == 0 && !brush) {
      b->StoreBrush(new GBrush(new GColorPaint(new GRGBColor(0, 0, 0, 255)), nullptr));
    }
    graphic = new GRectangleGraphic(dest, b, nullptr);
  }
  return SubmitGraphic(graphic) == 1 ? 1 : 0;
}

BOOL GNTDevice::StretchBlt(SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* translation,
                           COLORADJUSTMENT*, POINTL*, RECTL* target, RECTL* sourceRect, POINTL*,
                           ULONG) {
  if (Validate(kDrawing) != 0 || fIgnoreOutput || !target || !source) return 1;
  if (source->sizlBitmap.cx > kMaxSourceSide || source->sizlBitmap.cy > kMaxSourceSide) return 1;
  GCountedPtr bundle(BuildGraphicBundle(clip, nullptr, nullptr, 0xFFFF, nullptr, nullptr, false));
  auto* b = static_cast<GGraphicBundle*>(bundle.Get());
  b->StoreRasterOperation(new GRasterOperation(mask ? 0xAACC : 0xCCCC, 1, nullptr));
  const int32_t mirror = target->right < target->left ? 1 : 0;
  const int32_t flip = target->bottom < target->top ? 1 : 0;
  GCountedPtr bitmap = ConvertSurfaceToBitmap(source, translation, nullptr, flip, mirror);
  if (!bitmap) return 1;
  const RECTL whole{0, 0, source->sizlBitmap.cx, source->sizlBitmap.cy};
  const ShortRect from = Ordered(sourceRect ? *sourceRect : whole);
  const GBitmap& image = *static_cast<GBitmap*>(bitmap.Get());
  GGraphic* graphic = fPreScaled
                          ? new GPreScaledRasterGraphic(image, from, Ordered(*target), GBitmap(), b)
                          : new GRasterGraphic(image, from, Ordered(*target), GBitmap(), b);
  return SubmitGraphic(graphic) == 1 ? 1 : 0;
}

BOOL GNTDevice::CopyBits(SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* translation, RECTL* target,
                         POINTL* sourcePoint) {
  if (Validate(kDrawing) != 0 || fIgnoreOutput || !target || !source) return 1;
  if (source->sizlBitmap.cx > kMaxSourceSide || source->sizlBitmap.cy > kMaxSourceSide) return 1;
  GCountedPtr bundle(BuildGraphicBundle(clip, nullptr, nullptr, 0xFFFF, nullptr, nullptr, false));
  auto* b = static_cast<GGraphicBundle*>(bundle.Get());
  b->StoreRasterOperation(new GRasterOperation(0xCCCC, 1, nullptr));
  GCountedPtr bitmap = ConvertSurfaceToBitmap(source, translation, nullptr, 0, 0);
  if (!bitmap) return 1;
  const ShortRect dest = Ordered(*target);
  const LONG x = sourcePoint ? sourcePoint->x : 0, y = sourcePoint ? sourcePoint->y : 0;
  const RECTL from{x, y, x + (dest.right - dest.left), y + (dest.bottom - dest.top)};
  auto* graphic =
      new GRasterGraphic(*static_cast<GBitmap*>(bitmap.Get()), Ordered(from), dest, GBitmap(), b);
  return SubmitGraphic(graphic) == 1 ? 1 : 0;
}

// --- Brush realisation ----------------------------------------------------

namespace {
constexpr uint32_t kRealizedBrushSignature = 0x4B56524Bu;  // "KRVK"
}  // namespace

BOOL GNTDevice::RealizeBrush(BRUSHOBJ* brush, SURFOBJ* pattern, SURFOBJ*, XLATEOBJ* translation,
                             ULONG hatch) {
  if (Validate(kRealizeBrush) != 0 || !brush) return 0;
  const ULONG entries = translation ? translation->cEntries : 0;
  const bool isPattern = hatch >= 6;
  const uint32_t pixels = isPattern && pattern ? (pattern->cjBits & 0xFFFF) : 0;
  const uint64_t size = uint64_t{pixels} + 4 * uint64_t{entries} + 31;
  if (entries > 0xFFFF || size > 0xFFFFFF) return 0;
  auto* record = static_cast<uint8_t*>(BRUSHOBJ_pvAllocRbrush(brush, static_cast<ULONG>(size)));
  if (!record) return 0;
  auto put32 = [record](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) record[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  auto put16 = [record](size_t at, uint32_t v) {
    record[at] = static_cast<uint8_t>(v);
    record[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  put32(0, kRealizedBrushSignature);
  put32(4, static_cast<uint32_t>(size));
  put16(8, entries);
  for (ULONG i = 0; i < entries && translation->pulXlate; ++i)
    put32(24 + 4 * size_t{i}, translation->pulXlate[i]);
  if (isPattern && pattern) {
    put16(10, 6);
    put16(12, static_cast<uint32_t>(BitsPerPixel(pattern->iBitmapFormat) == 32
                                        ? 0
                                        : BitsPerPixel(pattern->iBitmapFormat)));
    put16(14, static_cast<uint32_t>(pattern->sizlBitmap.cy));
    put16(16, static_cast<uint32_t>(pattern->sizlBitmap.cx));
    put16(18, pixels);
    put32(20, (pattern->fjBitmap & BMF_TOPDOWN) ? 0 : 1);
    if (pattern->pvBits && pixels)
      std::copy_n(static_cast<const uint8_t*>(pattern->pvBits), pixels,
                  record + 24 + 4 * size_t{entries});
  } else {
    put16(10, hatch);
    put16(12, 1);
  }
  put32(static_cast<size_t>(size) - 4, kRealizedBrushSignature);
  return 1;
}
