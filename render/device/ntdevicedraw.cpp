// The device's drawing objects: the engine's clip, brush and line
// attributes as graphics-state attributes, source surfaces as bitmaps, and
// the recorded blits.
#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/object/codec/glzwcodec.h"
#include "framework/pdl/pdldevice.h"
#include "framework/pipeline/filters/watermarkfilter.h"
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
#include "framework/pipeline/raster/rowencoders.h"
#include "framework/pipeline/raster/rowfilterchain.h"
#include "platform/ddi/gdi/engdraw.h"
#include "platform/ddi/gdi/engobj.h"
#include "render/device/ntdevice.h"
#include "render/graphics/rasterpaint.h"

namespace {

// Binary raster operations 1 (black) to 16 (white) as ROP3 bytes.
constexpr uint8_t kRop3OfBinary[16] = {0x00, 0x05, 0x0A, 0x0F, 0x50, 0x55, 0x5A, 0x5F,
                                       0xA0, 0xA5, 0xAA, 0xAF, 0xF0, 0xF5, 0xFA, 0xFF};
// The fallback for a binary operation outside 1 to 16, and the same value the table holds for
// operation 13, copy pen.
constexpr uint8_t kPatternCopy = 0xF0;
// The engine puts this value in iSolidColor when a brush has no single colour, so its realisation
// has to be consulted instead.
constexpr ULONG kNoSolidColour = 0xFFFFFFFF;
// Sides up to this length survive the narrowing to the 16-bit coordinates that ShortRect and the
// bitmap description use.
constexpr LONG kMaxSourceSide = 32767;
constexpr ULONG kClipBatch = 8;
// Applies only when path clipping is allowed: a region with more rectangles than this is cheaper
// to describe as a path, so enumeration is given up and the path is asked for.
constexpr ULONG kRectangleLimit = 100;
// Past this many rectangles a clip is given as its path, whatever the job
// asks, so that a hostile region cannot take unbounded memory.
constexpr ULONG kMaxClipRectangles = 65536;
// The realisation record: its signature (at its start and in its last
// four bytes), and the bytes it takes beyond its pixels and entries.
constexpr uint32_t kRealizedBrushSignature = 0x4B56524Bu;
// Made up of the 24-byte header, the 4-byte trailing signature and 3 bytes between the pixels and
// that trailer. RealizeBrush and PaintFromRealizedBrush must both use this figure, as the reader
// recomputes the size and refuses a record that differs.
constexpr uint32_t kRecordOverhead = 31;
// The header stores the pixel byte count in 16 bits, at offset 18.
constexpr uint32_t kMaxPatternBytes = 0xFFFF;
constexpr ULONG kBadParameter = ERROR_INVALID_PARAMETER;

// Clamps instead of wrapping: 40000 becomes 32767, where a plain cast would give -25536.
int16_t Short(LONG v) { return static_cast<int16_t>(std::clamp<LONG>(v, SHRT_MIN, SHRT_MAX)); }

// Sorts the edges as well as narrowing them, so left 300, right 100 comes back as 100 to 300. The
// direction is lost here; a caller that needs mirroring or flipping must work it out from the raw
// rectangle first.
ShortRect Ordered(const RECTL& r) {
  return ShortRect{Short(std::min(r.left, r.right)), Short(std::min(r.top, r.bottom)),
                   Short(std::max(r.left, r.right)), Short(std::max(r.top, r.bottom))};
}

// A colour word red 16-23, green 8-15, blue 0-7.
GRGBColor* ColourOf(ULONG word) {
  return new GRGBColor(static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 8),
                       static_cast<uint8_t>(word), 255);
}

// Exchanges bits 0-7 with bits 16-23 and clears the top byte: 0x00112233 becomes 0x00332211.
ULONG SwapRedBlue(ULONG c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

// Entry colours of a colour translation by its palette types.
std::vector<ULONG> TranslationColours(XLATEOBJ* translation) {
  // An empty result means that no palette could be derived, and ConvertSurfaceToBitmap then leaves
  // the description's palette unset. It reads red from bits 16 to 23 of each word returned.
  std::vector<ULONG> colours;
  if (!translation || translation->cEntries == 0) return colours;
  ULONG* vector = translation->pulXlate;
  // An indexed translation may come without its vector, in which case the engine is asked to
  // supply it. Other source types with no vector yield no colours.
  if (!vector && translation->iSrcType == PAL_INDEXED) vector = XLATEOBJ_piVector(translation);
  if (!vector) return colours;
  const USHORT src = translation->iSrcType, dst = translation->iDstType;
  // For these two source types each index goes through the engine's translation; for the others
  // the vector's words are taken as they stand.
  const bool translate = src == PAL_INDEXED || src == PAL_BITFIELDS;
  bool swap = false;
  // Words are swapped when exactly one side is PAL_BGR, a destination type of 0 counting as
  // PAL_RGB. Any other destination type gives an empty list.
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

// Packs two ROP3 bytes, foreground low and background high. A mix of 0x0D0D has 13 in both halves,
// table index 12, and gives 0xF0F0.
uint16_t GNTDevice::RasterOperationFromMix(MIX mix) {
  auto rop3 = [](ULONG binary) -> uint16_t {
    return binary >= 1 && binary <= 16 ? kRop3OfBinary[binary - 1] : kPatternCopy;
  };
  const uint16_t foreground = rop3(mix & 0xFF);
  const uint16_t background = rop3((mix >> 8) & 0xFF);
  return static_cast<uint16_t>((background << 8) | foreground);
}

// The inverse of the table lookup: 0xF0 gives 13, while a ROP3 with no binary equivalent, such as
// 0xCC, gives 0, which is not a valid binary operation.
uint32_t GNTDevice::BinaryOperationOf(uint8_t rop3) {
  for (uint32_t i = 0; i < 16; ++i)
    if (kRop3OfBinary[i] == rop3) return i + 1;
  return 0;
}

// --- Attributes -----------------------------------------------------------

GAttribute* GNTDevice::MakeClipAttribute(CLIPOBJ* clip) {
  // A current clip of the device takes precedence over the engine's clip object. A copy is
  // returned because the caller stores the result in a bundle of its own.
  if (GClip* current = GetCurrentClip()) return static_cast<GAttribute*>(current->Copy());
  // A null return from this method means failure, so the unclipped case needs a real attribute,
  // the clip to the page.
  if (!clip || clip->iDComplexity == DC_TRIVIAL) return new GClipToPage(nullptr);
  if (clip->iDComplexity == DC_RECT)
    return new GClipToRectangle(Ordered(clip->rclBounds), 0, 0, nullptr);
  if (clip->iDComplexity != DC_COMPLEX) return nullptr;
  // Rectangles are tried when the job does not allow path clips or the region is already made of
  // rectangles. If there are too many, control falls through to the path code below; a complex
  // clip in any other mode than these and TC_PATHOBJ is refused.
  if (!fClipToPath || clip->iMode == TC_RECTANGLES) {
    const ULONG limit = fClipToPath ? kRectangleLimit : kMaxClipRectangles;
    // The engine returns 0xFFFFFFFF when the region holds more rectangles than the limit, which is
    // the signal to use the path instead.
    ULONG count = CLIPOBJ_cEnumStart(clip, FALSE, CT_RECTANGLES, CD_ANY, limit);
    if (count != 0xFFFFFFFF) {
      std::vector<ShortRect> rectangles;
      rectangles.reserve(64);
      struct {
        ULONG c;
        RECTL rectangles[kClipBatch];
      } batch;
      bool more = true;
      // The engine's answer says whether more rectangles remain after this batch, so the batch
      // just filled is stored before the answer is tested. Twenty rectangles arrive as 8, 8 and 4,
      // the last batch together with a false result.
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
  // The engine allocates this path for the caller. It has to live until BuildPathGraphic has
  // returned and is then deleted before the result is examined, so that both outcomes release it.
  record.path = CLIPOBJ_ppoGetPath(clip);
  if (!record.path) return nullptr;
  record.flags = record.path->fl;
  record.owned = 1;
  GGraphic* graphic = BuildPathGraphic(record, 0, nullptr);
  EngDeletePath(record.path);
  // Only a path graphic can serve as a clip. Any other kind of graphic is deleted and the clip
  // fails.
  auto* path = dynamic_cast<GPathGraphic*>(graphic);
  if (!path) {
    if (graphic) delete graphic;
    return nullptr;
  }
  return new GClipToPath(path, 0, 0, nullptr);
}

// Null means that there is nothing to paint with; the attribute makers turn it into GNoBrush or
// GNoPen. A solid colour needs no realisation and is therefore tested first.
GPaint* GNTDevice::PaintFromBrushObject(BRUSHOBJ* brush) {
  if (!brush) return nullptr;
  if (brush->iSolidColor != kNoSolidColour) return new GColorPaint(ColourOf(brush->iSolidColor));
  // An existing realisation is reused. Otherwise the engine is asked for one, which makes it call
  // the driver's brush realisation.
  const void* record = brush->pvRbrush ? brush->pvRbrush : BRUSHOBJ_pvGetRbrush(brush);
  return record ? PaintFromRealizedBrush(record) : nullptr;
}

GPaint* GNTDevice::TextPaintFromBrushObject(BRUSHOBJ* brush) {
  // On a monochrome device solid text of any colour but white is painted black rather than
  // dithered to a shade. White is kept, so that light text on a dark ground still shows; the top
  // byte is masked off before the comparison.
  if (brush && brush->iSolidColor != kNoSolidColour && fMonochrome &&
      (brush->iSolidColor & 0xFFFFFF) != 0xFFFFFF)
    return new GColorPaint(new GRGBColor(0, 0, 0, 255));
  return PaintFromBrushObject(brush);
}

namespace {

// Assembles the word byte by byte, low byte first, so the result depends on neither the alignment
// of the record nor the byte order of the machine.
uint32_t Load32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
uint16_t Load16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// The palette of colour words as read (red in bits 16 to 23).
GPaletteTable* PaletteOfWords(const uint8_t* words, uint32_t count) {
  std::vector<uint8_t> rgb;
  rgb.reserve(size_t{count} * 3);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t c = Load32(words + 4 * size_t{i});
    rgb.push_back(static_cast<uint8_t>(c >> 16));
    rgb.push_back(static_cast<uint8_t>(c >> 8));
    rgb.push_back(static_cast<uint8_t>(c));
  }
  // The table is released to the caller, which places it in a bitmap description.
  return MakePalette(rgb.data(), count).release();
}

// The watermark bracket's pattern: the watermark filter's 16 x 16 dither
// of the bracket's colour (red in bits 0 to 7).
GBitmap WatermarkPattern(ULONG value) {
  GBitmap pattern;
  GWatermarkFilter::MakePatternBrush(
      pattern, GRGBColor(static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                         static_cast<uint8_t>(value >> 16), 255));
  return pattern;
}

}  // namespace

// Reads what RealizeBrush wrote. The header holds the signature at 0, size at 4, entry count at 8,
// kind at 10, bits at 12, height at 14, width at 16, pixel bytes at 18 and a bottom-up flag at 20;
// entries start at 24 and pixels follow them. An 8 x 8 one-bit pattern with two entries has 32
// pixel bytes and a size of 32 + 8 + 31 = 71, with the trailer at 67.
GPaint* GNTDevice::PaintFromRealizedBrush(const void* realisation) {
  const auto* record = static_cast<const uint8_t*>(realisation);
  if (!record || Load32(record) != kRealizedBrushSignature) return nullptr;
  const uint32_t size = Load32(record + 4);
  const uint16_t entries = Load16(record + 8), kind = Load16(record + 10);
  // The record must describe itself consistently before anything past its
  // header is read: its size from its counts, then the trailer.
  const uint32_t pixels = kind == 6 ? Load16(record + 18) : 0;
  // The largest possible sum is 65535 + 262140 + 31, so 32 bits cannot overflow. Testing the size
  // first also guarantees that the trailer's offset is derived from a size that agrees with the
  // counts.
  if (size != pixels + 4u * entries + kRecordOverhead ||
      Load32(record + size - 4) != kRealizedBrushSignature)
    return nullptr;
  const uint8_t* colours = record + 24;
  if (kind == 6) {
    const uint16_t bits = Load16(record + 12), height = Load16(record + 14),
                   width = Load16(record + 16);
    const uint32_t bottomUp = Load32(record + 20);
    // Rows are padded to 32 bits: 10 pixels of 4 bits are 40 bits and take 8 bytes. The 64-bit
    // type keeps the later product with the height from overflowing.
    const uint64_t stride = ((uint64_t{width} * bits + 31) / 32) * 4;
    // The sides must fit the signed 16-bit bounds of the description, and all the padded rows must
    // lie within the pixel bytes the record declares.
    if (bits == 0 || width == 0 || height == 0 || width > 32767 || height > 32767 ||
        stride * height > pixels)
      return nullptr;
    GBitmapDescription d;
    d.data = record + 24 + 4 * size_t{entries};
    d.dataSize = pixels;
    d.rowUnit = 4;
    d.right = static_cast<int16_t>(width);
    d.bottom = static_cast<int16_t>(height);
    d.bitsPerComponent = bits;
    d.planes = 1;
    d.bottomUp = bottomUp ? 1 : 0;
    if (entries > 0) d.palette = PaletteOfWords(colours, entries);
    GBitmap bitmap(d);
    // The description points into the record, whose memory belongs to the brush. With its own copy
    // the paint can outlive the realisation.
    bitmap.MakeOwnCopy();
    return new GRasterPaint(bitmap, 0, 0);
  }
  uint32_t style = 0;
  // Kinds 1 to 3 keep their number, 4 and 5 trade places, and the rest, 0 included, become style
  // 0.
  switch (kind) {
    case 1:
    case 2:
    case 3:
      style = kind;
      break;
    case 4:
      style = 5;
      break;
    case 5:
      style = 4;
      break;
    default:
      style = 0;
      break;
  }
  // Entries absent from the record fall back to the given word, so a hatch without colours is
  // drawn in black and white.
  auto colour = [&](uint32_t i, uint32_t fallback) {
    const uint32_t c = i < entries ? Load32(colours + 4 * size_t{i}) : fallback;
    return GRGBColor(static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8),
                     static_cast<uint8_t>(c), 255);
  };
  return new GRasterPaint(GHatchPattern(style, colour(0, 0), colour(1, 0xFFFFFF)), 1, 0);
}

// Returns an attribute in every case, so the bundle has a brush even when nothing is to be filled.
// Inside a watermark bracket the engine's brush is ignored in favour of the pattern.
GAttribute* GNTDevice::MakeBrushAttribute(BRUSHOBJ* brush, POINTL*, MIX) {
  if (fWatermarkBracket)
    return new GBrush(new GRasterPaint(WatermarkPattern(fWatermarkValue), 0, 1), nullptr);
  if (GPaint* paint = PaintFromBrushObject(brush)) return new GBrush(paint, nullptr);
  return new GNoBrush(nullptr);
}

// Differs from MakeBrushAttribute only in taking its paint from TextPaintFromBrushObject, which
// applies the monochrome rule.
GAttribute* GNTDevice::MakeTextBrushAttribute(BRUSHOBJ* brush) {
  if (fWatermarkBracket)
    return new GBrush(new GRasterPaint(WatermarkPattern(fWatermarkValue), 0, 1), nullptr);
  if (GPaint* paint = TextPaintFromBrushObject(brush)) return new GBrush(paint, nullptr);
  return new GNoBrush(nullptr);
}

// Yields no pen without a paint, a plain pen for a solid line, and otherwise a dashed pen whose
// dash lengths depend on the kind of line. The watermark bracket has no effect here.
GAttribute* GNTDevice::MakePenAttribute(BRUSHOBJ* brush, POINTL*, MIX, LINEATTRS* line) {
  GPaint* paint = PaintFromBrushObject(brush);
  if (!paint) return new GNoPen(nullptr);
  // The width and the style entries are unions: geometric lines hold floats in them, cosmetic ones
  // integers. This flag decides which member may be read.
  const bool geometric = line && (line->fl & LA_GEOMETRIC);
  uint32_t width = 1;
  if (line) {
    if (geometric) {
      const float w = line->elWidth.e;
      // The finite test must precede the cast, since converting a NaN or an out-of-range float to
      // an integer is undefined. 2.7 becomes 2 and 50000 becomes 32767; 0.4 truncates to 0 and is
      // raised to 1 below.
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
  // The order of the tests matters: a geometric style wins over LA_ALTERNATE, which in turn wins
  // over a cosmetic style.
  if (geometric && styled) {
    for (ULONG i = 0; i < line->cstyle; ++i) {
      float v = line->pstyle[i].e;
      // Negative and non-finite lengths become 0, and fractions are cut, so 12.9 gives 12.
      dashes.push_back(static_cast<int16_t>(std::isfinite(v) ? std::clamp(v, 0.0f, 32767.0f) : 0));
    }
  } else if (line->fl & LA_ALTERNATE) {
    dashes = {1};
    width = line->elWidth.l > 0 ? static_cast<uint32_t>(line->elWidth.l) : 1;
  } else {
    const int32_t x = TreeValueOf(323), y = TreeValueOf(324);
    // Cosmetic style entries are scaled by the mean of the two values over 50, in integer steps.
    // With 600 and 600 the factor is 12, and an entry of 3 becomes a dash of 36.
    const int64_t factor = ((x + y) / 2) / 50;
    width = 1;
    std::vector<int64_t> style(line->cstyle);
    for (ULONG i = 0; i < line->cstyle; ++i) style[i] = line->pstyle[i].l;
    // Cosmetic dashes clamp at 32,767 as geometric ones do.
    auto dash = [factor](int64_t entry) {
      return static_cast<int16_t>(std::clamp<int64_t>(factor * entry, 0, 32767));
    };
    if (line->fl & LA_STARTGAP) {
      // Moves the last entry to the front, so that the original first entry falls on a gap
      // position. {5, 2, 3} becomes {3, 5, 2}, and the offset is the scaled length of the 3, which
      // starts the line just past it.
      std::rotate(style.rbegin(), style.rbegin() + 1, style.rend());
      offset = dash(style.front());
    }
    for (int64_t s : style) dashes.push_back(dash(s));
  }
  // The pen takes a raw array with its length, so the values are copied out of the vector, which
  // ends with this call.
  auto* array = new int16_t[dashes.size()];
  std::copy(dashes.begin(), dashes.end(), array);
  return new GDashedPen(array, static_cast<uint32_t>(dashes.size()), width, paint, offset, nullptr);
}

// Null means that there are no line attributes, and the bundle then stores no joint. An unknown
// join still gets an attribute, with the value 3.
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

// Follows the same rule as the joint: null only without line attributes, while butt ends and
// unknown values share the default case.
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

// Collects the attributes for one graphic. A mix of 0xFFFF means that no raster operation is
// stored; the blits pass it and then store the operation they were called with.
GGraphicBundle* GNTDevice::BuildGraphicBundle(CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin,
                                              MIX mix, BRUSHOBJ* stroke, LINEATTRS* line,
                                              bool withPen) {
  // Made first because it is the one attribute whose failure abandons the graphic, and at this
  // point nothing else has been allocated.
  GAttribute* clipAttribute = MakeClipAttribute(clip);
  if (!clipAttribute) {
    // An unclipped graphic would draw outside the caller's region.
    RecordError(3);
    return nullptr;
  }
  auto* bundle = new GGraphicBundle();
  bundle->StoreClip(clipAttribute);
  bundle->StoreBrush(MakeBrushAttribute(brush, brushOrigin, mix));
  bundle->StorePen(withPen ? MakePenAttribute(stroke, brushOrigin, mix, line)
                           : new GNoPen(nullptr));
  // Joints and caps matter only to a stroked graphic, and either may be null when there are no
  // line attributes.
  if (withPen) {
    if (GAttribute* joint = MakeJointAttribute(line)) bundle->StoreJoint(joint);
    if (GAttribute* cap = MakeCapAttribute(line)) bundle->StoreCap(cap);
  }
  if (fWatermarkBracket)
    bundle->StoreRasterOperation(new GRasterOperation(WatermarkRasterOperation(), 1, nullptr));
  else if (mix != 0xFFFF)
    bundle->StoreRasterOperation(new GRasterOperation(RasterOperationFromMix(mix), 1, nullptr));
  return bundle;
}

uint16_t GNTDevice::WatermarkRasterOperation() {
  auto* pdl = dynamic_cast<GPdlDevice*>(GetPDLNode());
  // Operation 13 is copy pen; a PDL device may map it to a value of its own.
  const uint16_t copyPen = pdl ? pdl->MapBinaryRasterOperation(13) : kPatternCopy;
  // Adds 0xA0 to the high byte, where the background operation sits. With the fallback 0xF0 the
  // result is 0xA0F0.
  return static_cast<uint16_t>(copyPen | 0xA000);
}

// --- Source surfaces ------------------------------------------------------

namespace {

// The job's colour converter for the grey rows of one conversion.
thread_local const GColorConverter* tGreyConverter = nullptr;
// The filter chain takes a bare function with no context argument, so the converter reaches it
// through the thread-local pointer that GreyBitmap sets around its reading loop.
uint8_t ConvertToGrey(uint8_t red, uint8_t green, uint8_t blue) {
  return tGreyConverter ? static_cast<uint8_t>(tGreyConverter->Convert(red, green, blue))
                        : static_cast<uint8_t>(DefaultColorConverter(red, green, blue));
}

// An RLE surface copied into an 8-bit engine bitmap (index values as they
// are), locked; none when it cannot be made.
struct ExpandedSource {
  HSURF handle = nullptr;
  SURFOBJ* surface = nullptr;
  // Unlocks before deleting, as a surface must not be deleted while it is locked. Partly built
  // sources are handled too, since each member is tested separately.
  ~ExpandedSource() {
    if (surface) EngUnlockSurface(surface);
    if (handle) EngDeleteSurface(handle);
  }
};

bool ExpandRunLength(SURFOBJ* source, ExpandedSource* out) {
  const LONG w = source->sizlBitmap.cx, h = source->sizlBitmap.cy;
  if (w <= 0 || h <= 0 || w > kMaxSourceSide || h > kMaxSourceSide) return false;
  // At 8 bits a pixel the row length is the width rounded up to four bytes, so a width of 10 gives
  // 12.
  HBITMAP bitmap = EngCreateBitmap(SIZEL{w, h}, (w + 3) & ~3, BMF_8BPP, BMF_TOPDOWN, nullptr);
  if (!bitmap) return false;
  // Stored before the lock is tried, so that the destructor deletes the surface if locking fails.
  out->handle = reinterpret_cast<HSURF>(bitmap);
  out->surface = EngLockSurface(out->handle);
  if (!out->surface) return false;
  RECTL whole{0, 0, w, h};
  POINTL origin{0, 0};
  // Letting the engine do the copy decodes the run lengths; without a translation object the
  // indices are not remapped.
  return EngCopyBits(out->surface, source, nullptr, nullptr, &whole, &origin) != 0;
}

}  // namespace

// Surfaces of 8 bits or fewer are never converted. For deeper ones the setting 279 or 710 alone is
// enough, while 253 and 245 count only together; a setting that is absent reads as 0.
bool GNTDevice::ConvertsToGrey(int32_t bits) {
  if (bits <= 8 || fColorMode == 1) return false;
  auto value = [this](uint32_t key) { return TreeValueOr(key, 0); };
  return value(279) != 0 || (value(253) != 0 && value(245) != 0) || value(710) != 0;
}

// Zero stands for a format without a fixed pixel size here, the run-length ones among them, which
// is why ConvertSurfaceToBitmap expands those before asking.
int32_t GNTDevice::BitsPerPixel(ULONG format) {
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

GCountedPtr GNTDevice::ConvertSurfaceToBitmap(SURFOBJ* source, XLATEOBJ* translation,
                                              const RECTL* rect, int32_t flip, int32_t mirror) {
  // Surfaces without directly readable bits give an empty pointer. The blits answer that with 1,
  // so the engine sees the call as handled although nothing is recorded.
  if (!source || !source->pvBits) return GCountedPtr();
  // An iUniq of 0 marks a surface that must not be cached. Since the number alone might not
  // identify the pixels, the size, byte count and address have to agree as well.
  if (fCachedBitmap && source->iUniq != 0 && source->iUniq == fCachedUniq) {
    auto* cached = static_cast<GBitmap*>(fCachedBitmap.Get());
    const GRasterRect b = cached->GetBounds();
    if (b.Width() == source->sizlBitmap.cx && b.Height() == source->sizlBitmap.cy &&
        fCachedBytes == source->cjBits && fCachedBits == source->pvBits)
      return fCachedBitmap;
  }
  ReleaseRasterCache();
  // The identity of the caller's surface is noted before source may be redirected to the expanded
  // copy, whose own address is gone when this method returns.
  const ULONG uniq = source->iUniq;
  const void* address = source->pvBits;
  const ULONG byteCount = source->cjBits;
  ExpandedSource expanded;
  if (source->iBitmapFormat == BMF_4RLE || source->iBitmapFormat == BMF_8RLE) {
    if (!ExpandRunLength(source, &expanded)) return GCountedPtr();
    source = expanded.surface;
  }
  const int32_t bits = BitsPerPixel(source->iBitmapFormat);
  if (bits == 0) return GCountedPtr();
  // A negative width merely wraps in unsigned arithmetic here and is rejected by the next test.
  // Ten pixels of 24 bits are 240 bits and take 32 bytes.
  const uint64_t rowBytes = ((uint64_t(source->sizlBitmap.cx) * bits + 31) / 32) * 4;
  if (source->sizlBitmap.cx <= 0 || source->sizlBitmap.cy <= 0 ||
      source->sizlBitmap.cx > kMaxSourceSide || source->sizlBitmap.cy > kMaxSourceSide ||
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
  // A surface is bottom-up unless flagged otherwise, and a requested flip inverts that. A
  // bottom-up source with flip set is therefore described as top-down, and no pixel has to be
  // moved.
  const bool bottomUp = !(source->fjBitmap & BMF_TOPDOWN);
  d.bottomUp = (bottomUp != (flip != 0)) ? 1 : 0;
  d.mirrored = mirror;
  // Only sources of up to 8 bits hold indices that need a palette.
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
  GCountedPtr bitmap;
  // 24-bit sources reduce to grey; 16- and 32-bit ones are kept as they are
  // (the row source reduces only 24-bit rows).
  if (bits == 24 && ConvertsToGrey(bits))
    bitmap = GCountedPtr(new GBitmap(GreyBitmap(d)));
  else
    bitmap = GCountedPtr(new GBitmap(d));
  // A copy of an RLE source dies with this call: the bitmap keeps its own.
  if (expanded.surface) static_cast<GBitmap*>(bitmap.Get())->MakeOwnCopy();
  if (uniq != 0) {
    fCachedBitmap = bitmap;
    fCachedUniq = uniq;
    fCachedBytes = byteCount;
    fCachedBits = address;
  }
  return bitmap;
}

// Runs the colour image through the row filter chain into padded 8-bit rows, then returns them as
// a bitmap with a grey palette, compressed when that is shorter.
GBitmap GNTDevice::GreyBitmap(const GBitmapDescription& colour) {
  GBitmapDescription source = colour;
  const GBitmap image(source);
  const GRasterRect bounds = image.GetBounds();
  const uint32_t width = static_cast<uint32_t>(std::max(bounds.Width(), 0));
  const uint32_t height = static_cast<uint32_t>(std::max(bounds.Height(), 0));
  const uint32_t stride = (width + 3) & ~3u;
  // Filled with zeros, so rows the chain does not deliver stay at index 0, which the palette below
  // makes black.
  std::string rows(size_t{stride} * height, '\0');
  tGreyConverter = &GetColorConverter();
  {
    auto chain = BuildRowFilterChain(bounds, nullptr, nullptr, image, 0, -1, nullptr,
                                     std::make_unique<GPlainRowEncoder>(4, 0), 0, &ConvertToGrey);
    // Sized for the larger of the chain's longest row and the padded output row, because the copy
    // below may take up to a full stride from it.
    std::vector<uint8_t> row(std::max<uint32_t>(chain ? chain->GetMaxRowBytes() : 0, stride) + 8);
    uint16_t number = 0;
    uint32_t length = 0;
    uint8_t repeat = 0, count = 0;
    for (uint32_t y = 0; chain && y < height; ++y) {
      if (chain->ReadRow(row.data(), number, length, repeat, count) != 0 || length == 0) break;
      // Rows are placed by the number the chain reports, not by the loop counter, and a number
      // beyond the image is dropped.
      if (number < height)
        std::copy_n(row.data(), std::min(length, stride), rows.begin() + size_t{number} * stride);
    }
  }
  // Cleared so that a later conversion on this thread cannot reach the converter through a stale
  // pointer.
  tGreyConverter = nullptr;

  GBitmapDescription d;
  // Both buffers created below are handed to the bitmap, which owns them from then on.
  d.ownsData = 1;
  d.rowUnit = 4;
  d.left = colour.left, d.top = colour.top, d.right = colour.right, d.bottom = colour.bottom;
  d.bitsPerComponent = 8;
  d.planes = 1;
  d.bottomUp = 0;  // the rows were collected top first
  d.mirrored = 0;  // the rows were read mirrored already
  // Entry i is the grey (i, i, i), so the converted values serve directly as indices.
  std::vector<uint8_t> greys(256 * 3);
  for (uint32_t i = 0; i < 256; ++i)
    greys[3 * i] = greys[3 * i + 1] = greys[3 * i + 2] = uint8_t(i);
  d.palette = MakePalette(greys.data(), 256).release();
  const uint32_t plain = static_cast<uint32_t>(rows.size());
  if (plain > 12) {
    // LZW when it saves at least one byte: the codes must fit in the
    // uncompressed length less the 4-byte length word and one byte.
    std::istringstream in(rows);
    std::ostringstream out;
    GLzwCodec codec;
    if (codec.Compress(in, out)) {
      const std::string codes = std::move(out).str();
      // For 4000 plain bytes the codes may take 3995; with the length word that makes 3999, one
      // byte saved. The earlier test for more than 12 bytes keeps the subtraction from wrapping.
      if (codes.size() <= plain - 5) {
        auto* data = new uint8_t[codes.size() + 4];
        // The plain length goes in front of the codes, low byte first: 4000 is written as A0 0F 00
        // 00.
        for (int i = 0; i < 4; ++i) data[i] = static_cast<uint8_t>(plain >> (8 * i));
        std::copy(codes.begin(), codes.end(), data + 4);
        d.data = data;
        d.dataSize = static_cast<uint32_t>(codes.size() + 4);
        d.compression = 3;
        return GBitmap(d);
      }
    }
  }
  // At least one byte is allocated for an empty image, while dataSize still says 0.
  auto* data = new uint8_t[std::max<uint32_t>(plain, 1)];
  std::copy(rows.begin(), rows.end(), data);
  d.data = data;
  d.dataSize = plain;
  return GBitmap(d);
}

// --- Recorded blits -------------------------------------------------------

namespace {

// A source or a rectangle the 16-bit bitmap cannot hold: nothing is
// recorded and the call fails rather than wrap.
BOOL TooLarge() {
  EngSetLastError(kBadParameter);
  return 0;
}

// Has to be asked before Ordered, which would clamp a large coordinate and so silently change the
// area drawn.
bool Fits16(const RECTL& r) {
  auto in = [](LONG v) { return v >= SHRT_MIN && v <= SHRT_MAX; };
  return in(r.left) && in(r.top) && in(r.right) && in(r.bottom);
}

}  // namespace

BOOL GNTDevice::BitBlt(SURFOBJ* source, SURFOBJ*, CLIPOBJ* clip, XLATEOBJ* translation,
                       RECTL* target, POINTL* sourcePoint, POINTL*, BRUSHOBJ* brush,
                       POINTL* brushOrigin, ROP4 rop4) {
  // Returning 1 tells the engine that the call was handled. Suppressed output is thus not reported
  // as an error, unlike the 0 from TooLarge or a failed clip.
  if (Validate(kDrawing) != 0 || fIgnoreOutput || !target) return 1;
  RECTL from{0, 0, 0, 0};
  if (source) {
    if (source->sizlBitmap.cx > kMaxSourceSide || source->sizlBitmap.cy > kMaxSourceSide)
      return TooLarge();
    // The sums are formed in 64 bits, since a source point near the limit of LONG plus the
    // target's extent would overflow it. The source area has the target's size: a target from 100
    // to 300 with x at 50 reads 50 to 250.
    const int64_t x = sourcePoint ? sourcePoint->x : 0, y = sourcePoint ? sourcePoint->y : 0;
    const int64_t right = x + (int64_t{target->right} - target->left);
    const int64_t bottom = y + (int64_t{target->bottom} - target->top);
    if (right < SHRT_MIN || right > SHRT_MAX || bottom < SHRT_MIN || bottom > SHRT_MAX)
      return TooLarge();
    from = RECTL{LONG(x), LONG(y), LONG(right), LONG(bottom)};
    if (!Fits16(from)) return TooLarge();
  }
  GCountedPtr bundle(BuildGraphicBundle(clip, brush, brushOrigin, 0xFFFF, nullptr, nullptr, false));
  if (!bundle) return 0;
  auto* b = static_cast<GGraphicBundle*>(bundle.Get());
  // The low byte of the ROP4 is the foreground operation and the next one the background
  // operation, the same layout as RasterOperationFromMix produces.
  b->StoreRasterOperation(new GRasterOperation(static_cast<uint16_t>(rop4), 1, nullptr));
  const ShortRect dest = Ordered(*target);
  GGraphic* graphic = nullptr;
  if (source) {
    GCountedPtr bitmap = ConvertSurfaceToBitmap(source, translation, nullptr, 0, 0);
    if (!bitmap) return 1;
    const GBitmap& image = *static_cast<GBitmap*>(bitmap.Get());
    if (fPreScaled || RendersAsRaster(false))
      graphic = new GPreScaledRasterGraphic(image, Ordered(from), dest, GBitmap(), b);
    else
      graphic = new GRasterGraphic(image, Ordered(from), dest, GBitmap(), b);
  } else {
    // Operation 0 is blackness and needs no brush from the caller. The bundle then holds GNoBrush,
    // which would leave the rectangle unpainted, so a black one replaces it.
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
  if (source->sizlBitmap.cx > kMaxSourceSide || source->sizlBitmap.cy > kMaxSourceSide)
    return TooLarge();
  const RECTL whole{0, 0, source->sizlBitmap.cx, source->sizlBitmap.cy};
  // Without a source rectangle the whole surface is stretched over the target.
  const RECTL fromRect = sourceRect ? *sourceRect : whole;
  if (!Fits16(fromRect) || !Fits16(*target)) return TooLarge();
  GCountedPtr bundle(BuildGraphicBundle(clip, nullptr, nullptr, 0xFFFF, nullptr, nullptr, false));
  if (!bundle) return 0;
  auto* b = static_cast<GGraphicBundle*>(bundle.Get());
  // 0xCC copies the source and 0xAA leaves the destination alone, so with a mask the background
  // part of the operation keeps what is already there.
  b->StoreRasterOperation(new GRasterOperation(mask ? 0xAACC : 0xCCCC, 1, nullptr));
  // Reversed target edges ask for a mirrored or upside-down image. This must be read from the raw
  // target, because Ordered sorts the edges afterwards: 300 to 100 sets mirror and is drawn at 100
  // to 300.
  const int32_t mirror = target->right < target->left ? 1 : 0;
  const int32_t flip = target->bottom < target->top ? 1 : 0;
  GCountedPtr bitmap = ConvertSurfaceToBitmap(source, translation, nullptr, flip, mirror);
  if (!bitmap) return 1;
  const ShortRect from = Ordered(fromRect);
  const GBitmap& image = *static_cast<GBitmap*>(bitmap.Get());
  GGraphic* graphic = fPreScaled
                          ? new GPreScaledRasterGraphic(image, from, Ordered(*target), GBitmap(), b)
                          : new GRasterGraphic(image, from, Ordered(*target), GBitmap(), b);
  return SubmitGraphic(graphic) == 1 ? 1 : 0;
}

BOOL GNTDevice::CopyBits(SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* translation, RECTL* target,
                         POINTL* sourcePoint) {
  if (Validate(kDrawing) != 0 || fIgnoreOutput || !target || !source) return 1;
  if (source->sizlBitmap.cx > kMaxSourceSide || source->sizlBitmap.cy > kMaxSourceSide ||
      !Fits16(*target))
    return TooLarge();
  const ShortRect dest = Ordered(*target);
  const int64_t x = sourcePoint ? sourcePoint->x : 0, y = sourcePoint ? sourcePoint->y : 0;
  // Clamping to 32 bits makes the narrowing well defined, and a clamped value still lies outside
  // the 16-bit range, so the next test refuses it.
  const RECTL from{LONG(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX)),
                   LONG(std::clamp<int64_t>(y, INT32_MIN, INT32_MAX)),
                   LONG(std::clamp<int64_t>(x + (dest.right - dest.left), INT32_MIN, INT32_MAX)),
                   LONG(std::clamp<int64_t>(y + (dest.bottom - dest.top), INT32_MIN, INT32_MAX))};
  if (!Fits16(from)) return TooLarge();
  GCountedPtr bundle(BuildGraphicBundle(clip, nullptr, nullptr, 0xFFFF, nullptr, nullptr, false));
  if (!bundle) return 0;
  auto* b = static_cast<GGraphicBundle*>(bundle.Get());
  // Both halves are 0xCC, a plain copy of the source.
  b->StoreRasterOperation(new GRasterOperation(0xCCCC, 1, nullptr));
  GCountedPtr bitmap = ConvertSurfaceToBitmap(source, translation, nullptr, 0, 0);
  if (!bitmap) return 1;
  auto* graphic =
      new GRasterGraphic(*static_cast<GBitmap*>(bitmap.Get()), Ordered(from), dest, GBitmap(), b);
  return SubmitGraphic(graphic) == 1 ? 1 : 0;
}

// --- Brush realisation ----------------------------------------------------

BOOL GNTDevice::RealizeBrush(BRUSHOBJ* brush, SURFOBJ* pattern, SURFOBJ*, XLATEOBJ* translation,
                             ULONG hatch) {
  if (Validate(kRealizeBrush) != 0 || !brush) return 0;
  const ULONG entries = translation ? translation->cEntries : 0;
  // Numbers below 6 name the engine's hatch styles; from 6 on the brush is described by the
  // pattern surface.
  const bool isPattern = hatch >= 6;
  if (isPattern && (!pattern || !pattern->pvBits)) return 0;
  // The record keeps the pixel count in 16 bits: a larger pattern is refused
  // rather than cut.
  if (isPattern && pattern->cjBits > kMaxPatternBytes) {
    EngSetLastError(kBadParameter);
    return 0;
  }
  // The entry count is stored in 16 bits, and the entries are read straight from the vector, so a
  // translation that has entries but no vector cannot be recorded.
  if (entries > 0xFFFF || (entries > 0 && !translation->pulXlate)) return 0;
  const uint32_t pixels = isPattern ? pattern->cjBits : 0;
  const uint32_t size = pixels + 4 * entries + kRecordOverhead;
  // The memory is allocated by the engine and belongs to the brush, so nothing here frees it.
  auto* record = static_cast<uint8_t*>(BRUSHOBJ_pvAllocRbrush(brush, size));
  if (!record) return 0;
  // Writes the low byte first, to match Load32 in the reader.
  auto put32 = [record](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) record[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  auto put16 = [record](size_t at, uint32_t v) {
    record[at] = static_cast<uint8_t>(v);
    record[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  put32(0, kRealizedBrushSignature);
  put32(4, size);
  put16(8, entries);
  for (ULONG i = 0; i < entries; ++i) put32(24 + 4 * size_t{i}, translation->pulXlate[i]);
  if (isPattern) {
    const int32_t bits = BitsPerPixel(pattern->iBitmapFormat);
    put16(10, 6);
    put16(12, static_cast<uint32_t>(bits == 32 ? 0 : bits));
    put16(14, static_cast<uint32_t>(pattern->sizlBitmap.cy));
    put16(16, static_cast<uint32_t>(pattern->sizlBitmap.cx));
    put16(18, pixels);
    put32(20, (pattern->fjBitmap & BMF_TOPDOWN) ? 0 : 1);
    // Pixels start after the last entry, at an offset the reader recomputes from the entry count:
    // 24 + 8 = 32 with two entries.
    std::copy_n(static_cast<const uint8_t*>(pattern->pvBits), pixels,
                record + 24 + 4 * size_t{entries});
  } else {
    // A hatch number is at most 5 here, so it cannot be mistaken for kind 6. The size, pixel count
    // and direction fields stay unwritten, and the reader looks at them only for kind 6.
    put16(10, hatch);
    put16(12, 1);
  }
  // The closing signature completes the record; PaintFromRealizedBrush rejects one whose two
  // signatures are not both in place.
  put32(size - 4, kRealizedBrushSignature);
  return 1;
}
