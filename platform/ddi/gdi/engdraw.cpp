// The engine's drawing on bitmap surfaces: pixels in every format, raster
// operations over pattern, source and destination, brushes, clips, and
// path coverage (cairo, without antialiasing, gives which pixels a fill or
// a stroke covers; everything else is done here).
#include "platform/ddi/gdi/engdraw.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <type_traits>
#include <unordered_map>

#include "platform/ddi/ddistate.h"

namespace {

// Renders onto bitmap surfaces in memory. Blits reduce their arguments to a target rectangle, a
// source reader, a brush sampler and an optional mask; Combine then walks the clip and applies the
// raster operation pixel by pixel, while plain copies take shorter row loops. Fills and strokes
// have cairo draw a map of covered pixels, which PaintCoverage turns into target pixels. Colours
// pass between formats as 0x00RRGGBB, and indexed pixels stand for greys unless a table says
// otherwise. Style units and clipped-line enumerations live in mutex-guarded maps keyed by device
// and by path.
constexpr ULONG kNoSolidColour = 0xFFFFFFFF;
// Binary raster operations 1 (black) to 16 (white) as ROP3 bytes.
constexpr uint8_t kRop3OfBinary[16] = {0x00, 0x05, 0x0A, 0x0F, 0x50, 0x55, 0x5A, 0x5F,
                                       0xA0, 0xA5, 0xAA, 0xAF, 0xF0, 0xF5, 0xFA, 0xFF};
// Rectangles fetched per enumeration call; the batch sits on the stack, so this also sets its
// size.
constexpr ULONG kClipBatch = 32;

// Mixes count from 1, hence the minus one: 13 gives 0xF0, the plain brush. A value outside 1 to 16
// is treated as that same brush copy.
uint8_t Rop3OfMix(ULONG binary) {
  return binary >= 1 && binary <= 16 ? kRop3OfBinary[binary - 1] : 0xF0;
}

// 0 marks a format without directly addressable pixels, run-length ones included; Drawable relies
// on it to turn such surfaces away.
ULONG BitsOf(ULONG format) {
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
bool Indexed(ULONG format) {
  return format == BMF_1BPP || format == BMF_4BPP || format == BMF_8BPP;
}
// The bits of a pixel that hold colour (the fourth byte of a 32-bit pixel
// is unused and stays 0).
ULONG PixelMask(ULONG format) {
  // A 16-bit pixel gives 0xFFFF and a 4-bit one 0xF. 24 and 32 bits share 0xFFFFFF, so the shift
  // is never asked for 32 places.
  const ULONG bits = BitsOf(format);
  return bits >= 24 ? 0xFFFFFFu : (1u << bits) - 1;
}

// A pixel of a row of the format, without a bounds check: for rows and
// columns already clipped to the surface.
template <ULONG Format>
inline ULONG LoadPixel(const uint8_t* row, LONG x) {
  if constexpr (Format == BMF_1BPP) {
    // The leftmost pixel is the highest bit of its byte: x = 10 is byte 1, shifted right by 5.
    return (row[x >> 3] >> (7 - (x & 7))) & 1;
  } else if constexpr (Format == BMF_4BPP) {
    // Even columns sit in the high half of the byte, odd ones in the low half.
    return (x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4;
  } else if constexpr (Format == BMF_8BPP) {
    return row[x];
  } else if constexpr (Format == BMF_16BPP) {
    // Built from bytes, low one first, so the result does not depend on the row's alignment.
    return row[2 * x] | (ULONG{row[2 * x + 1]} << 8);
  } else if constexpr (Format == BMF_24BPP) {
    const uint8_t* p = row + 3 * size_t(x);
    return p[0] | (ULONG{p[1]} << 8) | (ULONG{p[2]} << 16);
  } else {
    ULONG v;
    // memcpy because a row pointer need not be aligned for a 32-bit load.
    std::memcpy(&v, row + 4 * size_t(x), 4);
    return v;
  }
}

template <ULONG Format>
inline void StorePixel(uint8_t* row, LONG x, ULONG v) {
  if constexpr (Format == BMF_1BPP) {
    const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
    // The byte is shared by eight pixels, so the other seven bits are read back and kept.
    row[x >> 3] = static_cast<uint8_t>((v & 1) ? row[x >> 3] | bit : row[x >> 3] & ~bit);
  } else if constexpr (Format == BMF_4BPP) {
    // Replaces one half of the byte and keeps the neighbouring pixel in the other half.
    row[x >> 1] = static_cast<uint8_t>((x & 1) ? (row[x >> 1] & 0xF0) | (v & 0x0F)
                                               : (row[x >> 1] & 0x0F) | ((v & 0x0F) << 4));
  } else if constexpr (Format == BMF_8BPP) {
    row[x] = static_cast<uint8_t>(v);
  } else if constexpr (Format == BMF_16BPP) {
    row[2 * x] = static_cast<uint8_t>(v);
    row[2 * x + 1] = static_cast<uint8_t>(v >> 8);
  } else if constexpr (Format == BMF_24BPP) {
    uint8_t* p = row + 3 * size_t(x);
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
  } else {
    std::memcpy(row + 4 * size_t(x), &v, 4);
  }
}

// Calls fn with the format as a compile-time constant; false for a format
// without pixels of its own.
template <class Fn>
bool WithFormat(ULONG format, Fn&& fn) {
  // The switch runs once outside the pixel loops, so the load and store inside them are chosen at
  // compile time. When it answers false, fn was not called.
  switch (format) {
    case BMF_1BPP:
      fn(std::integral_constant<ULONG, BMF_1BPP>{});
      return true;
    case BMF_4BPP:
      fn(std::integral_constant<ULONG, BMF_4BPP>{});
      return true;
    case BMF_8BPP:
      fn(std::integral_constant<ULONG, BMF_8BPP>{});
      return true;
    case BMF_16BPP:
      fn(std::integral_constant<ULONG, BMF_16BPP>{});
      return true;
    case BMF_24BPP:
      fn(std::integral_constant<ULONG, BMF_24BPP>{});
      return true;
    case BMF_32BPP:
      fn(std::integral_constant<ULONG, BMF_32BPP>{});
      return true;
    default:
      return false;
  }
}

// Chooses the format per pixel, for reads whose format is known only at run time, such as those
// from a source or mask.
inline ULONG LoadPixelOf(ULONG format, const uint8_t* row, LONG x) {
  switch (format) {
    case BMF_1BPP:
      return LoadPixel<BMF_1BPP>(row, x);
    case BMF_4BPP:
      return LoadPixel<BMF_4BPP>(row, x);
    case BMF_8BPP:
      return LoadPixel<BMF_8BPP>(row, x);
    case BMF_16BPP:
      return LoadPixel<BMF_16BPP>(row, x);
    case BMF_24BPP:
      return LoadPixel<BMF_24BPP>(row, x);
    case BMF_32BPP:
      return LoadPixel<BMF_32BPP>(row, x);
    default:
      return 0;
  }
}

inline bool Inside(const SURFOBJ* s, LONG x, LONG y) {
  return x >= 0 && y >= 0 && x < s->sizlBitmap.cx && y < s->sizlBitmap.cy;
}

inline const uint8_t* RowOf(const SURFOBJ* s, LONG y) {
  // lDelta is signed: a bottom-up bitmap has its top row last in memory and steps backwards. The
  // 64-bit product keeps large offsets from overflowing.
  return static_cast<const uint8_t*>(s->pvScan0) + int64_t{y} * s->lDelta;
}

// A pixel of the surface, 0 outside it (kvgdi::ReadPixel, inlined).
inline ULONG PixelAt(const SURFOBJ* s, LONG x, LONG y) {
  return Inside(s, x, y) ? LoadPixelOf(s->iBitmapFormat, RowOf(s, y), x) : 0;
}

// The test the public drawing calls make before touching rows; the helpers below assume it has
// passed.
bool Drawable(const SURFOBJ* s) { return s && s->pvScan0 && BitsOf(s->iBitmapFormat) != 0; }

RECTL Ordered(const RECTL& r) {
  return RECTL{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
               std::max(r.top, r.bottom)};
}
// Rectangles that do not meet give an inverted result, which Empty recognises; callers test it
// before use.
RECTL Intersect(const RECTL& a, const RECTL& b) {
  return RECTL{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
               std::min(a.bottom, b.bottom)};
}
bool Empty(const RECTL& r) { return r.left >= r.right || r.top >= r.bottom; }
RECTL WholeOf(const SURFOBJ* s) { return RECTL{0, 0, s->sizlBitmap.cx, s->sizlBitmap.cy}; }

// Calls fn for every rectangle of the clip inside `within` (the whole
// `within` without a clip or for a trivial one), without holding the
// region: complex clips are enumerated in batches.
void ForEachClipRect(CLIPOBJ* clip, const RECTL& within,
                     const std::function<void(const RECTL&)>& fn) {
  if (Empty(within)) return;
  if (!clip || clip->iDComplexity == DC_TRIVIAL) {
    fn(within);
    return;
  }
  if (clip->iDComplexity == DC_RECT) {
    // Bounds are ordered first because an inverted rectangle would otherwise count as empty.
    RECTL r = Intersect(Ordered(clip->rclBounds), within);
    if (!Empty(r)) fn(r);
    return;
  }
  const RECTL bounds = Intersect(Ordered(clip->rclBounds), within);
  if (Empty(bounds)) return;
  // This rewinds the cursor kept inside the clip, so fn must not enumerate the same clip.
  CLIPOBJ_cEnumStart(clip, FALSE, CT_RECTANGLES, CD_ANY, 0);
  // Laid out as the enumeration writes it: a count followed by rectangles. With 32 slots, a clip
  // of 33 rectangles takes two calls.
  struct {
    ULONG c;
    RECTL r[kClipBatch];
  } batch;
  bool more = true;
  while (more) {
    batch.c = 0;
    // The result says whether another batch follows, not whether this one is filled, so the
    // rectangles are handled before the loop tests it.
    more = CLIPOBJ_bEnum(clip, sizeof batch, reinterpret_cast<ULONG*>(&batch)) != 0;
    for (ULONG i = 0; i < std::min<ULONG>(batch.c, kClipBatch); ++i) {
      RECTL r = Intersect(Ordered(batch.r[i]), bounds);
      if (!Empty(r)) fn(r);
    }
  }
}

// The brush as pixels of the target's format.
class BrushSampler {
 public:
  // Brush colours are converted to target pixels once here, so At does no colour arithmetic. A
  // null brush samples as pixel 0.
  BrushSampler(BRUSHOBJ* brush, ULONG format, const POINTL* origin) {
    if (origin) fOrigin = *origin;
    if (!brush) return;
    if (brush->iSolidColor != kNoSolidColour) {
      // SolidColourOf undoes the red and blue exchange of a brush made for an RGB palette, giving
      // 0x00RRGGBB before the pixel conversion.
      fSolid = kvgdi::PixelOfColour(format, kvgdi::SolidColourOf(brush));
      return;
    }
    const kvgdi::Brush* engine = kvgdi::EngineBrushOf(brush);
    // A brush without a solid colour that the engine did not make, or that has no pattern size,
    // leaves fWidth at 0 and samples as solid 0.
    if (!engine || engine->patternWidth <= 0 || engine->patternHeight <= 0) return;
    fWidth = engine->patternWidth;
    fHeight = engine->patternHeight;
    fPixels.reserve(engine->patternColours.size());
    for (ULONG c : engine->patternColours) fPixels.push_back(kvgdi::PixelOfColour(format, c));
    fForeground = engine->patternForeground;
  }
  bool Patterned() const { return fWidth > 0; }
  // The pixel at (x, y) and whether it is foreground.
  ULONG At(LONG x, LONG y, bool* foreground) const {
    if (fWidth == 0) {
      *foreground = true;
      return fSolid;
    }
    // The pattern repeats from the brush origin. The remainder takes the sign of the dividend, so
    // columns left of the origin need the width added: with origin 0 and width 8, x = -3 gives -3,
    // then 5.
    LONG px = (x - fOrigin.x) % fWidth, py = (y - fOrigin.y) % fHeight;
    if (px < 0) px += fWidth;
    if (py < 0) py += fHeight;
    // Pattern pixels are stored row by row: in an 8 x 8 pattern, (5,2) is entry 21.
    const size_t i = size_t(py) * size_t(fWidth) + size_t(px);
    *foreground = i < fForeground.size() ? fForeground[i] != 0 : true;
    return fPixels[i];
  }

 private:
  POINTL fOrigin{0, 0};
  ULONG fSolid = 0;
  LONG fWidth = 0, fHeight = 0;
  std::vector<ULONG> fPixels;
  std::vector<BYTE> fForeground;
};

// The source's pixels as pixels of the target's format.
class SourceReader {
 public:
  // Picks one of three routes in advance: pixels taken as they are, a lookup table for indexed
  // sources, or a conversion through 0x00RRGGBB for direct ones. The reader keeps a pointer to the
  // source, which has to outlive it.
  SourceReader(const SURFOBJ* source, XLATEOBJ* translation, ULONG targetFormat)
      : fSource(source), fTarget(targetFormat) {
    const ULONG sf = source->iBitmapFormat;
    const bool trivial = !translation || (translation->flXlate & XO_TRIVIAL) ||
                         (!translation->pulXlate && translation->cEntries == 0);
    // Without a translation, indexed values pass between indexed formats unconverted, cut to the
    // target's width: 8-bit value 0x1F becomes 0xF in a 4-bit target.
    fRaw = trivial && (sf == targetFormat || (Indexed(sf) && Indexed(targetFormat)));
    if (fRaw) {
      fMask = PixelMask(targetFormat);
      return;
    }
    if (Indexed(sf)) {
      // One entry per possible pixel value, so 2, 16 or 256.
      const ULONG count = 1u << BitsOf(sf);
      fTable.resize(count);
      const ULONG* vector = trivial ? nullptr : translation->pulXlate;
      const bool swap = !trivial && translation->iDstType == PAL_BGR;
      for (ULONG i = 0; i < count; ++i) {
        // Without a table the index is read as a grey level: 4-bit value 8 becomes 0x888888.
        ULONG colour = kvgdi::ColourOfPixel(sf, i);
        if (vector) {
          // Indexes past the end of a short translation table become black instead of reading
          // beyond it.
          colour = i < translation->cEntries ? vector[i] : 0;
          // Table entries for a BGR target hold red in the low byte; the exchange brings them to
          // 0x00RRGGBB, which PixelOfColour expects.
          if (swap) colour = ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
        }
        fTable[i] = kvgdi::PixelOfColour(targetFormat, colour & 0xFFFFFF);
      }
    }
  }
  // Whether the source's bytes are the target's pixels as they stand.
  bool CopiesBytes() const {
    // 32-bit surfaces are left out because their fourth byte has to be cleared, and 1- and 4-bit
    // ones because a pixel there is not a whole byte.
    return fRaw && fFormat == fTarget &&
           (fFormat == BMF_8BPP || fFormat == BMF_16BPP || fFormat == BMF_24BPP);
  }
  ULONG At(LONG x, LONG y) const {
    // Outside the source a pixel reads as 0.
    const ULONG v = Inside(fSource, x, y) ? LoadPixelOf(fFormat, RowOf(fSource, y), x) : 0;
    if (fRaw) return v & fMask;
    // The table size is a power of two, so the mask keeps the index inside it.
    if (!fTable.empty()) return fTable[v & (fTable.size() - 1)];
    return kvgdi::PixelOfColour(fTarget, kvgdi::ColourOfPixel(fSource->iBitmapFormat, v));
  }

 private:
  const SURFOBJ* fSource;
  ULONG fTarget;
  // Initialised from fSource, so it has to stay declared after it: members are initialised in
  // declaration order.
  ULONG fFormat = fSource->iBitmapFormat;
  bool fRaw = false;
  ULONG fMask = 0;
  std::vector<ULONG> fTable;
};

// A decoded run-length bitmap: an 8- or 4-bit surface of its own memory.
struct DecodedSurface {
  // Points into bits, so the object has to outlive each use of so, and bits must not be resized
  // once so is set up.
  SURFOBJ so{};
  std::vector<uint8_t> bits;
};

// Decodes BMF_8RLE and BMF_4RLE data; false for damaged data (pixels the
// codes skip or never reach stay 0).
bool DecodeRle(const SURFOBJ* source, DecodedSurface* out) {
  const bool four = source->iBitmapFormat == BMF_4RLE;
  const LONG w = source->sizlBitmap.cx, h = source->sizlBitmap.cy;
  if (w <= 0 || h <= 0 || !source->pvBits) return false;
  // Rows are padded to four bytes. A width of 5 takes 3 bytes at 4 bits and is padded to 4; at 8
  // bits it takes 5 and is padded to 8.
  const uint64_t stride = four ? ((uint64_t(w) + 1) / 2 + 3) & ~3ull : (uint64_t(w) + 3) & ~3ull;
  // Checked before allocating; it also keeps the size within the 32-bit cjBits field.
  if (stride * uint64_t(h) > 0x7FFFFFFFull) return false;
  out->bits.assign(size_t(stride * uint64_t(h)), 0);
  SURFOBJ& so = out->so;
  so.sizlBitmap = source->sizlBitmap;
  so.iBitmapFormat = four ? BMF_4BPP : BMF_8BPP;
  so.cjBits = static_cast<ULONG>(out->bits.size());
  so.pvBits = out->bits.data();
  so.pvScan0 = out->bits.data();
  so.lDelta = static_cast<LONG>(stride);
  so.fjBitmap = BMF_TOPDOWN;
  so.iType = STYPE_BITMAP;
  // Orientation of the stored rows. The decoded surface is itself top-down, so put turns the line
  // number round for a bottom-up source.
  const bool topDown = source->fjBitmap & BMF_TOPDOWN;
  const auto* data = static_cast<const uint8_t*>(source->pvBits);
  const size_t size = source->cjBits;
  size_t at = 0;
  LONG x = 0, line = 0;  // line 0 is the first stored row
  auto put = [&](ULONG value) {
    // Pixels beyond the right edge or the last line are dropped, yet x still advances, so a run
    // that is too long cannot write outside the surface.
    if (x < w && line < h) kvgdi::WritePixel(&so, x, topDown ? line : h - 1 - line, value);
    ++x;
  };
  while (at + 1 < size) {
    // Codes are byte pairs. A first byte above 0 is a run of that length; 0 makes the second byte
    // an escape or the length of a literal run.
    const uint8_t count = data[at], value = data[at + 1];
    at += 2;
    if (count > 0) {
      for (uint32_t i = 0; i < count && x < w; ++i)
        put(four ? ((i & 1) ? value & 0x0F : value >> 4) : value);
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      ++line;
    } else if (value == 1) {  // end of bitmap
      return true;
    } else if (value == 2) {  // delta
      // The two offset bytes must be present. They move right and on by lines, both relative to
      // the current position.
      if (at + 1 >= size) return false;
      x += data[at];
      line += data[at + 1];
      at += 2;
    } else {  // absolute run
      // The length counts pixels, not bytes: 5 pixels at 4 bits take 3 bytes.
      const size_t bytes = four ? (size_t(value) + 1) / 2 : value;
      if (at + bytes > size) return false;
      for (uint32_t i = 0; i < value; ++i)
        put(four ? ((i & 1) ? data[at + i / 2] & 0x0F : data[at + i / 2] >> 4) : data[at + i]);
      // Literal runs are padded to an even length, so those 3 bytes advance the position by 4.
      at += (bytes + 1) & ~size_t{1};
    }
    // Once the last line is passed no later code can write a pixel, so the remaining data is not
    // read.
    if (line >= h) return true;
  }
  // Data that ends without an end-of-bitmap code is accepted with what was decoded.
  return true;
}

bool IsRle(const SURFOBJ* s) {
  return s->iBitmapFormat == BMF_4RLE || s->iBitmapFormat == BMF_8RLE;
}

// The raster operation, with the common ones (destination, source,
// pattern, black, white) answered without evaluating all eight terms.
inline ULONG ApplyRop3(uint8_t rop, ULONG p, ULONG s, ULONG d) {
  // The white case returns ones in all 32 bits, and an inverting operation may set high bits too,
  // so callers mask the result to the pixel's width.
  switch (rop) {
    case 0xAA:
      return d;
    case 0xCC:
      return s;
    case 0xF0:
      return p;
    case 0x00:
      return 0;
    case 0xFF:
      return 0xFFFFFFFFu;
    default:
      return kvgdi::Rop3(rop, p, s, d);
  }
}

// Whether a raster operation reads the destination.
bool ReadsDestination(uint8_t rop) { return ((rop >> 1) ^ rop) & 0x55; }

// The one pixel loop of the blits: for each target pixel of the rectangle
// inside the clip, the pattern, source and mask bits, then the raster
// operation of the rop4 half the mask chooses. The loop is made once per
// target format; a plain source copy skips the pattern, the destination
// and the operation, whose result is the source itself.
template <ULONG Format, class SourceAt, class MaskAt>
void CombineRect(SURFOBJ* target, const RECTL& r, const BrushSampler& brush, SourceAt& sourceAt,
                 MaskAt& maskAt, bool hasMask, uint8_t low, uint8_t high) {
  const ULONG mask = PixelMask(Format);
  // In a raster operation byte, the bit number is made of pattern (4), source (2) and destination
  // (1). Comparing bits two apart shows whether the source matters: 0xF0 gives 0 after the mask,
  // 0xCC does not.
  const bool usesSource = ((low >> 2) ^ low) & 0x33 || ((high >> 2) ^ high) & 0x33;
  // The same comparison with bits one apart tests the destination: 0xAA needs it, 0xCC does not.
  // Each half is tested apart, as one may read the target while the other overwrites it.
  const bool readsLow = ReadsDestination(low), readsHigh = hasMask && ReadsDestination(high);
  const bool copy = !hasMask && low == 0xCC;
  // Where the operation leaves the destination as it is (a glyph mask's
  // background) nothing is written; a 32-bit pixel's unused byte is still
  // cleared by the operation's mask, so there it is written.
  const bool skipsKept = Format != BMF_32BPP;
  for (LONG y = r.top; y < r.bottom; ++y) {
    uint8_t* row = static_cast<uint8_t*>(target->pvScan0) + int64_t{y} * target->lDelta;
    // The common unmasked source copy, kept apart so its inner loop has no per-pixel choices.
    if (copy) {
      for (LONG x = r.left; x < r.right; ++x) StorePixel<Format>(row, x, sourceAt(x, y) & mask);
      continue;
    }
    for (LONG x = r.left; x < r.right; ++x) {
      const bool chosen = !hasMask || maskAt(x, y);
      // The low byte of the rop4 applies where the mask is 1 and the high byte where it is 0, so
      // 0xAACC writes the source or keeps the target.
      const uint8_t rop = chosen ? low : high;
      if (rop == 0xAA && skipsKept) continue;
      bool foreground = true;
      const ULONG p = brush.At(x, y, &foreground);
      // An operand the operation ignores is passed as 0 instead of being read.
      const ULONG s = usesSource ? sourceAt(x, y) : 0;
      const ULONG d = (chosen ? readsLow : readsHigh) ? LoadPixel<Format>(row, x) : 0;
      StorePixel<Format>(row, x, ApplyRop3(rop, p, s, d) & mask);
    }
  }
}

template <class SourceAt, class MaskAt>
void Combine(SURFOBJ* target, CLIPOBJ* clip, const RECTL& rect, const BrushSampler& brush,
             SourceAt&& sourceAt, MaskAt&& maskAt, bool hasMask, ROP4 rop4) {
  // Splits the rop4 for CombineRect; bits above the low sixteen are ignored.
  const uint8_t low = static_cast<uint8_t>(rop4), high = static_cast<uint8_t>(rop4 >> 8);
  kvddi::MarkSurfaceChanged(target);
  WithFormat(target->iBitmapFormat, [&](auto format) {
    // Cutting to the surface here is what allows the unchecked loads and stores in CombineRect.
    // The callbacks still receive target coordinates and subtract the uncut rectangle's corner
    // themselves.
    ForEachClipRect(clip, Intersect(rect, WholeOf(target)), [&](const RECTL& r) {
      CombineRect<format()>(target, r, brush, sourceAt, maskAt, hasMask, low, high);
    });
  });
}

// A plain copy between surfaces of one format of whole bytes: each row's
// bytes moved at once where the source row lies inside the source (moved,
// not copied: a surface may be its own source), pixel by pixel elsewhere.
void CopyRows(SURFOBJ* target, CLIPOBJ* clip, const RECTL& rect, const SourceReader& reader,
              const SURFOBJ* source, const POINTL& sp) {
  kvddi::MarkSurfaceChanged(target);
  const size_t bytes = BitsOf(target->iBitmapFormat) / 8;
  WithFormat(target->iBitmapFormat, [&](auto format) {
    ForEachClipRect(clip, Intersect(rect, WholeOf(target)), [&](const RECTL& r) {
      // Source positions are measured from the uncut rectangle, so a clip that removes columns on
      // the left does not shift the image: rect.left 10, r.left 12 and sp.x 3 start at source
      // column 5.
      const LONG sx = r.left - rect.left + sp.x, width = r.right - r.left;
      for (LONG y = r.top; y < r.bottom; ++y) {
        uint8_t* row = static_cast<uint8_t*>(target->pvScan0) + int64_t{y} * target->lDelta;
        const LONG sy = y - rect.top + sp.y;
        // Testing both ends is enough, since the columns between them lie in the same row.
        if (Inside(source, sx, sy) && Inside(source, sx + width - 1, sy)) {
          std::memmove(row + size_t(r.left) * bytes, RowOf(source, sy) + size_t(sx) * bytes,
                       size_t(width) * bytes);
          continue;
        }
        // A row partly outside the source goes through the reader, which gives 0 for the missing
        // pixels.
        for (LONG x = r.left; x < r.right; ++x)
          StorePixel<format()>(row, x, reader.At(x - rect.left + sp.x, sy));
      }
    });
  });
}

// A stretch between surfaces of one format of whole bytes whose source
// rectangle lies inside the source: each target pixel's bytes are those of
// its source column in its source row (given for every visible column and
// row), and a row whose source row repeats the one above is copied.
void StretchRows(SURFOBJ* target, CLIPOBJ* clip, const RECTL& visible, const SURFOBJ* source,
                 const std::vector<LONG>& columns, const std::vector<LONG>& rows) {
  // columns and rows are indexed from the corner of visible, not from the target's or the clip
  // rectangle's.
  kvddi::MarkSurfaceChanged(target);
  const size_t bytes = BitsOf(target->iBitmapFormat) / 8;
  ForEachClipRect(clip, visible, [&](const RECTL& r) {
    const size_t from = size_t(r.left) * bytes, length = size_t(r.right - r.left) * bytes;
    for (LONG y = r.top; y < r.bottom; ++y) {
      uint8_t* row = static_cast<uint8_t*>(target->pvScan0) + int64_t{y} * target->lDelta;
      const LONG sourceRow = rows[size_t(y - visible.top)];
      // When enlarging, neighbouring rows often share a source row, and the finished row above is
      // copied. This needs y > r.top, because the row above the clip rectangle was not written in
      // this pass, and a source other than the target.
      if (y > r.top && rows[size_t(y - 1 - visible.top)] == sourceRow && source != target) {
        std::memcpy(row + from, row - target->lDelta + from, length);
        continue;
      }
      const uint8_t* in = RowOf(source, sourceRow);
      // Skips the column entries left of this clip rectangle.
      const LONG* column = columns.data() + (r.left - visible.left);
      uint8_t* out = row + from;
      switch (bytes) {
        case 1:
          for (LONG x = r.left; x < r.right; ++x) *out++ = in[*column++];
          break;
        case 2:
          for (LONG x = r.left; x < r.right; ++x, out += 2) std::memcpy(out, in + 2 * *column++, 2);
          break;
        default:
          for (LONG x = r.left; x < r.right; ++x, out += 3) std::memcpy(out, in + 3 * *column++, 3);
          break;
      }
    }
  });
}

// --- Path coverage ----------------------------------------------------------

struct Coverage {
  // May be empty, in which case no surface is created and nothing is painted.
  RECTL bounds{0, 0, 0, 0};  // in target pixels
  // Owned and released by the destructor, so a Coverage is handed on by pointer or reference, not
  // copied.
  cairo_surface_t* surface = nullptr;
  const uint8_t* data = nullptr;  // set once drawn
  size_t stride = 0;
  ~Coverage() {
    if (surface) cairo_surface_destroy(surface);
  }
  // The pointer is shifted by bounds.left so that it can be indexed with target columns directly:
  // with bounds.left 20, covered[20] is the map's first byte. Only columns and rows inside bounds
  // may be read.
  const uint8_t* Row(LONG y) const { return data + size_t(y - bounds.top) * stride - bounds.left; }
};

// Adds the path to the context, shifted so that `origin` is (0, 0); false
// when the path is too long.
bool TracePath(cairo_t* cr, PATHOBJ* path, double dx, double dy) {
  // Restarts the enumeration kept by the path, so one path can be traced again, as when it is
  // filled and then stroked.
  PATHOBJ_vEnumStart(path);
  PATHDATA data{};
  bool more = true;
  uint64_t total = 0;
  bool open = false;
  while (more) {
    more = PATHOBJ_bEnum(path, &data) != 0;
    if (data.count == 0 || !data.pptfx) continue;
    total += data.count;
    // The limit counts points over the whole path, not per record, and is tested before the
    // record's points reach cairo.
    if (total > kvgdi::kMaxDrawPathPoints) return false;
    // Coordinates are 28.4 fixed point: 40 becomes 2.5 pixels, then the shift is added.
    auto px = [&](ULONG i) { return data.pptfx[i].x / 16.0 + dx; };
    auto py = [&](ULONG i) { return data.pptfx[i].y / 16.0 + dy; };
    ULONG i = 0;
    // A first point starts a figure when flagged so or when none is open. A record that continues
    // a figure has no start point of its own, so its points are all drawn from the current
    // position.
    if ((data.flags & PD_BEGINSUBPATH) || !open) {
      cairo_move_to(cr, px(0), py(0));
      open = true;
      i = 1;
    }
    if (data.flags & PD_BEZIERS) {
      // Curves take three points each: two controls and an end. An incomplete group at the end is
      // left out.
      for (; i + 2 < data.count; i += 3)
        cairo_curve_to(cr, px(i), py(i), px(i + 1), py(i + 1), px(i + 2), py(i + 2));
    } else {
      for (; i < data.count; ++i) cairo_line_to(cr, px(i), py(i));
    }
    if (data.flags & PD_ENDSUBPATH) {
      // Closing differs from drawing back to the start: cairo then joins the two ends instead of
      // capping them.
      if (data.flags & PD_CLOSEFIGURE) cairo_close_path(cr);
      open = false;
    }
  }
  return true;
}

// The pixels a fill or a stroke of the path covers, inside `limit`.
// `grow` widens the path's bounds (strokes). Sets the engine error and
// answers false when the coverage cannot be made.
bool Cover(PATHOBJ* path, const RECTL& limit, double grow, Coverage* out,
           const std::function<void(cairo_t*)>& draw, double offset) {
  RECTFX fx{};
  PATHOBJ_vGetBounds(path, &fx);
  // Two spare pixels on each side allow for rounding and the half-pixel offset of cosmetic lines.
  const double g = std::min(grow, 1e6) + 2;
  RECTL bounds{static_cast<LONG>(std::max(-1e9, std::floor(fx.xLeft / 16.0 - g))),
               static_cast<LONG>(std::max(-1e9, std::floor(fx.yTop / 16.0 - g))),
               static_cast<LONG>(std::min(1e9, std::ceil(fx.xRight / 16.0 + g))),
               static_cast<LONG>(std::min(1e9, std::ceil(fx.yBottom / 16.0 + g)))};
  bounds = Intersect(bounds, limit);
  out->bounds = bounds;
  // A path outside the limit is a success with no surface; PaintCoverage recognises that and draws
  // nothing.
  if (Empty(bounds)) return true;
  const uint64_t w = uint64_t(bounds.right - bounds.left), h = uint64_t(bounds.bottom - bounds.top);
  // The product limits memory; the side limit is the largest size cairo accepts for an image
  // surface.
  if (w * h > kvgdi::kMaxCoveragePixels || w > 32767 || h > 32767) {
    EngSetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  out->surface = cairo_image_surface_create(CAIRO_FORMAT_A8, int(w), int(h));
  if (cairo_surface_status(out->surface) != CAIRO_STATUS_SUCCESS) {
    EngSetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  cairo_t* cr = cairo_create(out->surface);
  // With antialiasing off a map byte is either zero or full, so the painters can test it as a yes
  // or no.
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  // The shift puts the map's first pixel at (0,0). A path at x = 100 with bounds.left 98 is traced
  // at 2 for a fill, or 2.5 for a cosmetic line.
  bool ok = TracePath(cr, path, offset - bounds.left, offset - bounds.top);
  if (ok) draw(cr);
  if (!ok) EngSetLastError(ERROR_INVALID_PARAMETER);
  ok = ok && cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  // Flushing comes before the data is read, since cairo may hold back drawing until then.
  cairo_surface_flush(out->surface);
  out->data = cairo_image_surface_get_data(out->surface);
  out->stride = size_t(cairo_image_surface_get_stride(out->surface));
  return ok && out->data;
}

// Paints the covered pixels inside the clip with the brush and the mix.
void PaintCoverage(SURFOBJ* target, CLIPOBJ* clip, const Coverage& coverage, BRUSHOBJ* brush,
                   POINTL* origin, MIX mix) {
  if (!coverage.surface || !coverage.data) return;
  kvddi::MarkSurfaceChanged(target);
  BrushSampler sampler(brush, target->iBitmapFormat, origin);
  // The low byte of the mix serves the brush's foreground pixels and the next byte its background.
  const uint8_t fore = Rop3OfMix(mix & 0xFF), back = Rop3OfMix((mix >> 8) & 0xFF);
  const ULONG mask = PixelMask(target->iBitmapFormat);
  const bool readsDestination = ReadsDestination(fore) || ReadsDestination(back);
  // Without a pattern or a need for the destination, the result is the same for each covered pixel
  // and is worked out once.
  if (!sampler.Patterned() && !readsDestination) {
    // One value for every covered pixel: written straight into the rows.
    bool foreground = true;
    // The position does not matter here, as a solid sampler ignores it and reports foreground.
    const ULONG value = kvgdi::Rop3(fore, sampler.At(0, 0, &foreground), 0, 0) & mask;
    WithFormat(target->iBitmapFormat, [&](auto format) {
      ForEachClipRect(clip, coverage.bounds, [&](const RECTL& r) {
        for (LONG y = r.top; y < r.bottom; ++y) {
          const uint8_t* covered = coverage.Row(y);
          uint8_t* row = static_cast<uint8_t*>(target->pvScan0) + int64_t{y} * target->lDelta;
          for (LONG x = r.left; x < r.right; ++x)
            if (covered[x]) StorePixel<format()>(row, x, value);
        }
      });
    });
    return;
  }
  WithFormat(target->iBitmapFormat, [&](auto format) {
    ForEachClipRect(clip, coverage.bounds, [&](const RECTL& r) {
      for (LONG y = r.top; y < r.bottom; ++y) {
        const uint8_t* covered = coverage.Row(y);
        uint8_t* row = static_cast<uint8_t*>(target->pvScan0) + int64_t{y} * target->lDelta;
        for (LONG x = r.left; x < r.right; ++x) {
          // Uncovered pixels are skipped before sampling, so they keep their value whatever the
          // mix.
          if (!covered[x]) continue;
          bool foreground = true;
          const ULONG p = sampler.At(x, y, &foreground);
          // One flag covers both mixes, so the target is read if either of them needs it.
          const ULONG d = readsDestination ? LoadPixel<format()>(row, x) : 0;
          StorePixel<format()>(row, x, ApplyRop3(foreground ? fore : back, p, 0, d) & mask);
        }
      }
    });
  });
}

// Bounds the coverage map to what can be seen. For a complex clip this is just its outer
// rectangle; the single rectangles are applied when painting.
RECTL ClipLimit(SURFOBJ* target, CLIPOBJ* clip) {
  RECTL limit = WholeOf(target);
  if (clip && clip->iDComplexity != DC_TRIVIAL) limit = Intersect(limit, Ordered(clip->rclBounds));
  return limit;
}

bool FillCoverage(SURFOBJ* target, PATHOBJ* path, CLIPOBJ* clip, FLONG options, Coverage* out) {
  return Cover(
      path, ClipLimit(target, clip), 0, out,
      [options](cairo_t* cr) {
        // The rules differ where a path overlaps itself: of two nested squares drawn in the same
        // direction, winding fills the inner one and even-odd leaves it open.
        cairo_set_fill_rule(
            cr, (options & FP_WINDINGMODE) ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
        cairo_fill(cr);
      },
      0.0);
}

// Style entries as cairo dash lengths: an odd count is repeated (the second
// pass swaps dashes and gaps), and a style that starts with a gap gets an
// empty first dash.
std::vector<double> DashesOf(const LINEATTRS& line, double unit) {
  std::vector<double> entries;
  const bool geometric = line.fl & LA_GEOMETRIC;
  if (line.fl & LA_ALTERNATE) {
    // Alternate lines switch after one pixel; neither the given style entries nor the device's
    // style unit plays a part.
    entries = {1.0, 1.0};
  } else if (line.pstyle && line.cstyle > 0) {
    const ULONG n = std::min<ULONG>(line.cstyle, 1024);
    for (ULONG i = 0; i < n; ++i) {
      // Geometric entries are floating-point lengths used as they are. Cosmetic ones are whole
      // style units: an entry of 3 with a unit of 4 pixels gives 12.
      double v = geometric ? double(line.pstyle[i].e) : double(line.pstyle[i].l) * unit;
      // cairo rejects negative dash lengths, so these and non-finite values become 0.
      if (!std::isfinite(v) || v < 0) v = 0;
      entries.push_back(std::min(v, 32767.0));
    }
  }
  double total = 0;
  for (double v : entries) total += v;
  // cairo also rejects a pattern that is 0 throughout; an empty result makes the line solid
  // instead.
  if (entries.empty() || total <= 0) return {};
  if (entries.size() % 2) {
    // The count is taken before appending, because the vector grows during the loop. Entries 3, 1,
    // 2 become 3, 1, 2, 3, 1, 2: dash 3, gap 1, dash 2, gap 3, dash 1, gap 2.
    const size_t n = entries.size();
    for (size_t i = 0; i < n; ++i) entries.push_back(entries[i]);
  }
  if (line.fl & LA_STARTGAP) {
    // The closing 0 keeps the count even and the period unchanged: 4, 2 becomes 0, 4, 2, 0, so a
    // gap of 4 is followed by a dash of 2.
    entries.insert(entries.begin(), 0.0);
    entries.push_back(0.0);
  }
  return entries;
}

// The pixels of one style unit of cosmetic lines on surfaces of a device.
std::mutex& StyleMutex() {
  // Allocated once and never destroyed, like the map below, so both remain usable while static
  // objects are being torn down.
  static auto* mutex = new std::mutex;
  return *mutex;
}
std::unordered_map<HDEV, double>& StyleUnits() {
  static auto* units = new std::unordered_map<HDEV, double>;
  return *units;
}

double StyleUnitOf(HDEV device) {
  std::lock_guard lock(StyleMutex());
  auto it = StyleUnits().find(device);
  // A device without an entry counts one pixel per style unit.
  return it == StyleUnits().end() ? 1.0 : it->second;
}

bool StrokeCoverage(SURFOBJ* target, PATHOBJ* path, CLIPOBJ* clip, LINEATTRS* line, Coverage* out) {
  // Stands in for a missing description: a solid cosmetic line one pixel wide.
  LINEATTRS plain{};
  plain.elWidth.l = 1;
  const LINEATTRS& l = line ? *line : plain;
  const bool geometric = l.fl & LA_GEOMETRIC;
  double width = 1.0;
  // The width member is read as a float for geometric lines only; a cosmetic line stays one pixel
  // wide whatever it holds.
  if (geometric) {
    width = l.elWidth.e;
    // Zero, negative and non-finite widths fall back to one pixel, so the line still shows.
    if (!std::isfinite(width) || width <= 0) width = 1.0;
    width = std::min(width, 32767.0);
  }
  // The limit is kept between 1 and 100 because it also multiplies the growth of the bounds below.
  double miter = std::isfinite(l.eMiterLimit) ? std::clamp<double>(l.eMiterLimit, 1.0, 100.0) : 10;
  // A sharp mitred corner reaches far beyond the path, so the map has to grow with the miter
  // limit: width 4 and limit 10 add 40 pixels per side. Too small a value would cut the tips off.
  const double grow = width * (geometric && l.iJoin == JOIN_MITER ? miter : 1.0);
  const std::vector<double> dashes = DashesOf(l, StyleUnitOf(target->hdev));
  return Cover(
      path, ClipLimit(target, clip), grow, out,
      [&](cairo_t* cr) {
        cairo_set_line_width(cr, width);
        if (geometric) {
          cairo_set_line_join(cr, l.iJoin == JOIN_ROUND   ? CAIRO_LINE_JOIN_ROUND
                                  : l.iJoin == JOIN_BEVEL ? CAIRO_LINE_JOIN_BEVEL
                                                          : CAIRO_LINE_JOIN_MITER);
          cairo_set_line_cap(cr, l.iEndCap == ENDCAP_ROUND    ? CAIRO_LINE_CAP_ROUND
                                 : l.iEndCap == ENDCAP_SQUARE ? CAIRO_LINE_CAP_SQUARE
                                                              : CAIRO_LINE_CAP_BUTT);
          cairo_set_miter_limit(cr, miter);
        } else {
          cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
          cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
        }
        // An empty list leaves cairo's solid line in place.
        if (!dashes.empty()) cairo_set_dash(cr, dashes.data(), int(dashes.size()), 0);
        cairo_stroke(cr);
      },
      // Cosmetic lines light the pixels whose centres they pass.
      geometric ? 0.0 : 0.5);
}

// --- Clipped line runs -------------------------------------------------------

struct ClipLineState {
  // One straight segment in 28.4 fixed point, its points in path order; runs are counted from a.
  struct Line {
    POINTFIX a, b;
  };
  std::vector<Line> lines;
  std::vector<RECTL> rectangles;  // sorted by top, then left
  // Because it never decreases, it can be searched by halving, which the rectangles' own bottoms
  // do not allow.
  std::vector<LONG> maxBottom;    // running maximum of the bottoms
  // Set when bounds alone describes the clip; the rectangle list is then empty and not consulted.
  bool trivial = false;
  RECTL bounds{0, 0, 0, 0};
  // The segment the following PATHOBJ_bEnumClipLines call reports.
  size_t next = 0;
  bool Inside(LONG x, LONG y) const {
    if (x < bounds.left || x >= bounds.right || y < bounds.top || y >= bounds.bottom) return false;
    if (trivial) return true;
    // Skips the leading rectangles that end at or above y. Bottoms 2, 5, 4 give running maxima 2,
    // 5, 5, so y = 4 starts at the second. Sorting by top lets the loop stop at the first
    // rectangle that begins below y.
    auto first = std::upper_bound(maxBottom.begin(), maxBottom.end(), y) - maxBottom.begin();
    for (size_t i = size_t(first); i < rectangles.size() && rectangles[i].top <= y; ++i) {
      const RECTL& r = rectangles[i];
      if (y < r.bottom && x >= r.left && x < r.right) return true;
    }
    return false;
  }
};

// Guards the map and the states in it; PATHOBJ_bEnumClipLines holds it while it works on a
// reference into the map.
std::mutex& ClipLineMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}
// Keyed by the path's address, so an abandoned enumeration stays here until ForgetClipLines
// removes it or the path is started again.
std::unordered_map<PATHOBJ*, ClipLineState>& ClipLineStates() {
  static auto* states = new std::unordered_map<PATHOBJ*, ClipLineState>;
  return *states;
}

// Rounds to the nearest pixel with halves going up: 23 gives 1 and 24 gives 2.
LONG FixToPixel(int64_t v) { return static_cast<LONG>((v + 8) >> 4); }

}  // namespace

// --- Pixels -------------------------------------------------------------------

namespace kvgdi {

ULONG PixelOfColour(ULONG format, ULONG colour) {
  const ULONG r = (colour >> 16) & 0xFF, g = (colour >> 8) & 0xFF, b = colour & 0xFF;
  // The weights add up to 100 and the 50 rounds to nearest. Pure red gives (7650 + 50) / 100 = 77,
  // so 77 at 8 bits, 4 at 4 bits and 0 at 1 bit; pure green gives 150 and so 1 at 1 bit.
  const ULONG grey = (r * 30 + g * 59 + b * 11 + 50) / 100;
  switch (format) {
    case BMF_1BPP:
      return grey >= 128 ? 1 : 0;
    case BMF_4BPP:
      return grey >> 4;
    case BMF_8BPP:
      return grey;
    case BMF_16BPP:
      // Five bits of red, six of green and five of blue, from the top down; the lower bits of each
      // channel are dropped.
      return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
    default:
      return colour & 0xFFFFFF;
  }
}

ULONG ColourOfPixel(ULONG format, ULONG pixel) {
  switch (format) {
    case BMF_1BPP:
      return pixel & 1 ? 0xFFFFFF : 0;
    case BMF_4BPP:
      // Repeats the four bits through the six hex digits, so that 15 reaches full white.
      return (pixel & 0xF) * 0x111111;
    case BMF_8BPP:
      return (pixel & 0xFF) * 0x010101;
    case BMF_16BPP: {
      const ULONG r = (pixel >> 11) & 0x1F, g = (pixel >> 5) & 0x3F, b = pixel & 0x1F;
      // The top bits are repeated at the bottom so that full intensity stays full: red 31 gives
      // 248 | 7 = 255. Converting back with PixelOfColour returns the same 16-bit pixel.
      return (((r << 3) | (r >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) | ((b << 3) | (b >> 2));
    }
    default:
      return pixel & 0xFFFFFF;
  }
}

ULONG ReadPixel(const SURFOBJ* s, LONG x, LONG y) {
  // Reads outside the surface give 0, so callers may pass positions they have not checked.
  if (!s || !s->pvScan0 || !Inside(s, x, y)) return 0;
  return LoadPixelOf(s->iBitmapFormat, RowOf(s, y), x);
}

void WritePixel(SURFOBJ* s, LONG x, LONG y, ULONG v) {
  // Writes outside the surface are dropped, which DecodeRle's callers and the brush makers need
  // not repeat. Values wider than the pixel are cut by the store.
  if (!s || !s->pvScan0 || !Inside(s, x, y)) return;
  uint8_t* row = static_cast<uint8_t*>(s->pvScan0) + int64_t{y} * s->lDelta;
  WithFormat(s->iBitmapFormat, [&](auto f) { StorePixel<f()>(row, x, v); });
}

const uint8_t* HatchRows(ULONG style) {
  static constexpr uint8_t kRows[6][8] = {
      {0xFF, 0, 0, 0, 0, 0, 0, 0},                       // HS_HORIZONTAL
      {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80},  // HS_VERTICAL
      {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},  // HS_FDIAGONAL
      {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // HS_BDIAGONAL
      {0xFF, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80},  // HS_CROSS
      {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},  // HS_DIAGCROSS
  };
  // A style past the table is shown as a cross instead of being read beyond the array.
  return kRows[style < 6 ? style : HS_CROSS];
}

std::unique_ptr<Brush> MakeHatchBrush(ULONG style, ULONG colour, ULONG background) {
  // The no-solid-colour value makes both BrushSampler and BRUSHOBJ_pvGetRbrush treat this as a
  // pattern.
  auto brush = std::make_unique<Brush>(kNoSolidColour);
  brush->hatch = style <= HS_DIAGCROSS ? style : HS_CROSS;
  brush->patternWidth = brush->patternHeight = 8;
  const uint8_t* rows = HatchRows(brush->hatch);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      // The highest bit is the leftmost pixel, as in a 1-bit bitmap.
      const bool line = (rows[y] >> (7 - x)) & 1;
      brush->patternColours.push_back(line ? colour & 0xFFFFFF : background & 0xFFFFFF);
      // Lets a painter give the hatch lines the foreground mix and the spaces between them the
      // background mix.
      brush->patternForeground.push_back(line ? 1 : 0);
    }
  brush->translationEntries = {colour & 0xFFFFFF, background & 0xFFFFFF};
  // Points into the brush's own entries, so that vector must not be changed afterwards.
  brush->translation = XLATEOBJ{0, XO_TABLE, PAL_RGB, PAL_RGB, 2, brush->translationEntries.data()};
  // The driver is asked to realise the hatch from a monochrome bitmap whose
  // lines are index 0 (the foreground of the translation) and whose
  // background is index 1.
  HBITMAP bits = EngCreateBitmap(SIZEL{8, 8}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
  // Returning here destroys the brush, which also takes it off the engine's list.
  if (!bits) return nullptr;
  brush->patternSurface = reinterpret_cast<HSURF>(bits);
  if (SURFOBJ* to = EngLockSurface(brush->patternSurface)) {
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) WritePixel(to, x, y, ((rows[y] >> (7 - x)) & 1) ? 0 : 1);
    EngUnlockSurface(to);
  }
  return brush;
}

std::unique_ptr<Brush> MakePatternBrush(SURFOBJ* pattern, XLATEOBJ* translation) {
  // Limited to 1,048,576 pixels, since the pattern is held both as colours and as a bitmap copy.
  if (!Drawable(pattern) || pattern->sizlBitmap.cx <= 0 || pattern->sizlBitmap.cy <= 0 ||
      uint64_t(pattern->sizlBitmap.cx) * uint64_t(pattern->sizlBitmap.cy) > (1u << 20))
    return nullptr;
  auto brush = std::make_unique<Brush>(kNoSolidColour);
  // One past the six hatch styles, 0 to 5, so the value given to the driver names none of them.
  brush->hatch = 6;
  const LONG w = pattern->sizlBitmap.cx, h = pattern->sizlBitmap.cy;
  brush->patternWidth = w;
  brush->patternHeight = h;
  // Reading as 24-bit pixels yields 0x00RRGGBB colours, from which BrushSampler can make pixels
  // for targets of other formats.
  SourceReader reader(pattern, translation, BMF_24BPP);
  for (LONG y = 0; y < h; ++y)
    for (LONG x = 0; x < w; ++x) brush->patternColours.push_back(reader.At(x, y));
  // The whole pattern counts as foreground, so the background mix is not applied to it.
  brush->patternForeground.assign(size_t(w) * size_t(h), 1);
  // The driver gets a copy of the pattern bitmap and of the translation.
  HBITMAP copy = EngCreateBitmap(pattern->sizlBitmap, std::abs(pattern->lDelta),
                                 pattern->iBitmapFormat, pattern->fjBitmap & BMF_TOPDOWN, nullptr);
  if (!copy) return nullptr;
  brush->patternSurface = reinterpret_cast<HSURF>(copy);
  if (SURFOBJ* to = EngLockSurface(brush->patternSurface)) {
    // Copied by coordinate, so the two bitmaps may differ in row length or direction; the values
    // stay untranslated, as the translation is handed over separately.
    for (LONG y = 0; y < h; ++y)
      for (LONG x = 0; x < w; ++x) WritePixel(to, x, y, ReadPixel(pattern, x, y));
    EngUnlockSurface(to);
  }
  // The entries are copied because the caller's table may be gone when the driver is asked to
  // realise the brush.
  if (translation && translation->pulXlate && translation->cEntries > 0)
    brush->translationEntries.assign(
        translation->pulXlate,
        translation->pulXlate + std::min<ULONG>(translation->cEntries, 65536));
  brush->translation =
      XLATEOBJ{0,
               XO_TABLE,
               translation ? translation->iSrcType : USHORT(0),
               translation ? translation->iDstType : USHORT(PAL_RGB),
               static_cast<ULONG>(brush->translationEntries.size()),
               brush->translationEntries.empty() ? nullptr : brush->translationEntries.data()};
  return brush;
}

void ForgetClipLines(PATHOBJ* path) {
  // To be called when a path goes away: a later path at the same address would otherwise find the
  // old lines.
  std::lock_guard lock(ClipLineMutex());
  ClipLineStates().erase(path);
}

void SetCosmeticStyleUnit(HDEV device, double pixels) {
  std::lock_guard lock(StyleMutex());
  // A zero, negative or non-finite unit removes the entry, which brings back the default of one
  // pixel.
  if (pixels > 0 && std::isfinite(pixels))
    StyleUnits()[device] = pixels;
  else
    StyleUnits().erase(device);
}

}  // namespace kvgdi

// --- Drawing services -----------------------------------------------------------

BOOL EngBitBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
               XLATEOBJ* translation, RECTL* targetRect, POINTL* sourcePoint, POINTL* maskPoint,
               BRUSHOBJ* brush, POINTL* brushOrigin, ROP4 rop4) {
  if (!Drawable(target) || !targetRect) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const RECTL rect = Ordered(*targetRect);
  // Declared outside the branch because source points into it until the function returns.
  DecodedSurface decoded;
  if (source && IsRle(source)) {
    if (!DecodeRle(source, &decoded)) {
      EngSetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    // From here on the decoded surface is the source, so the checks and the reader below see a
    // plain 4- or 8-bit bitmap.
    source = &decoded.so;
  }
  if (source && !Drawable(source)) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const POINTL sp = sourcePoint ? *sourcePoint : POINTL{0, 0};
  const POINTL mp = maskPoint ? *maskPoint : POINTL{0, 0};
  BrushSampler sampler(brush, target->iBitmapFormat, brushOrigin);
  std::unique_ptr<SourceReader> reader;
  if (source) reader = std::make_unique<SourceReader>(source, translation, target->iBitmapFormat);
  // Both halves of 0xCCCC copy the source, so a mask cannot change the result and the row copy may
  // ignore it.
  if (reader && rop4 == 0xCCCC && reader->CopiesBytes()) {
    CopyRows(target, clip, rect, *reader, source, sp);
    return TRUE;
  }
  Combine(
      target, clip, rect, sampler,
      [&](LONG x, LONG y) {
        // Offsets run from the uncut target corner, so clipping does not move the image. Without a
        // source the operand is 0.
        return reader ? reader->At(x - rect.left + sp.x, y - rect.top + sp.y) : 0;
      },
      [&](LONG x, LONG y) { return PixelAt(mask, x - rect.left + mp.x, y - rect.top + mp.y) & 1; },
      mask != nullptr && Drawable(mask), rop4);
  return TRUE;
}

BOOL EngCopyBits(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* translation,
                 RECTL* targetRect, POINTL* sourcePoint) {
  if (!source) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // 0xCCCC is a source copy whatever the mask bit; no brush takes part.
  return EngBitBlt(target, source, nullptr, clip, translation, targetRect, sourcePoint, nullptr,
                   nullptr, nullptr, 0xCCCC);
}

BOOL EngStretchBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
                   XLATEOBJ* translation, COLORADJUSTMENT*, POINTL*, RECTL* targetRect,
                   RECTL* sourceRect, POINTL* maskPoint, ULONG mode) {
  if (!Drawable(target) || !source || !targetRect) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DecodedSurface decoded;
  if (IsRle(source)) {
    if (!DecodeRle(source, &decoded)) {
      EngSetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    source = &decoded.so;
  }
  if (!Drawable(source)) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const RECTL whole = WholeOf(source);
  const RECTL from = sourceRect ? *sourceRect : whole;
  const RECTL to = *targetRect;
  // Reversed rectangles mean mirroring, and two reversals cancel: the image is mirrored when
  // exactly one of target and source is reversed.
  const bool mirror = (to.right < to.left) != (from.right < from.left);
  const bool flip = (to.bottom < to.top) != (from.bottom < from.top);
  const RECTL d = Ordered(to), s = Ordered(from);
  const int64_t dw = d.right - d.left, dh = d.bottom - d.top;
  const int64_t sw = s.right - s.left, sh = s.bottom - s.top;
  if (dw == 0 || dh == 0 || sw == 0 || sh == 0) return TRUE;
  SourceReader reader(source, translation, target->iBitmapFormat);
  const POINTL mp = maskPoint ? *maskPoint : POINTL{0, 0};
  // The source span of a target column or row (mirrored or flipped).
  auto span = [](int64_t i, int64_t dn, int64_t sn, bool reverse, int64_t* first, int64_t* last) {
    // The span covers the source pixels from i to i + 1. Shrinking 6 columns to 2 gives 0-3 and
    // 3-6. When enlarging it can be empty, so it is widened to one pixel.
    int64_t a = (i * sn) / dn, b = ((i + 1) * sn) / dn;
    if (b <= a) b = a + 1;
    // The source pixel under the target pixel's centre, in whole numbers: 3 columns spread over 6
    // give (2 * 2 + 1) * 3 / 12 = 1 for i = 2. The result stays below sn, so the reversed index
    // never goes negative.
    const int64_t centre = ((2 * i + 1) * sn) / (2 * dn);
    if (first) *first = reverse ? sn - b : a;
    if (last) *last = reverse ? sn - a : b;
    return reverse ? sn - 1 - centre : centre;
  };
  // Merging matters only when several source pixels fall on one target pixel, that is, when at
  // least one direction shrinks.
  const bool keepBlack = mode == BLACKONWHITE && (sw > dw || sh > dh);
  const ULONG format = target->iBitmapFormat;
  // The source column and row of each visible target column and row.
  const RECTL visible = Intersect(d, WholeOf(target));
  if (Empty(visible)) return TRUE;
  // Worked out once per visible column and row instead of per pixel. Positions count from the full
  // target rectangle, so a target that is partly off the surface keeps its scale.
  std::vector<LONG> columns(size_t(visible.right - visible.left));
  std::vector<LONG> rows(size_t(visible.bottom - visible.top));
  for (size_t i = 0; i < columns.size(); ++i)
    columns[i] =
        LONG(s.left + span(visible.left + LONG(i) - d.left, dw, sw, mirror, nullptr, nullptr));
  for (size_t i = 0; i < rows.size(); ++i)
    rows[i] = LONG(s.top + span(visible.top + LONG(i) - d.top, dh, sh, flip, nullptr, nullptr));
  auto sourceAt = [&](LONG x, LONG y) -> ULONG {
    // Outside the black-keeping mode one source pixel, the one at the centre, stands for the
    // target pixel.
    if (!keepBlack)
      return reader.At(columns[size_t(x - visible.left)], rows[size_t(y - visible.top)]);
    int64_t x0, x1, y0, y1;
    span(x - d.left, dw, sw, mirror, &x0, &x1);
    span(y - d.top, dh, sh, flip, &y0, &y1);
    // The darkest of the pixels the target pixel stands for, per channel.
    ULONG r = 0xFF, g = 0xFF, b = 0xFF;
    // Channels are compared apart, so red beside green merges to black, not to one of the two.
    for (int64_t yy = y0; yy < y1; ++yy)
      for (int64_t xx = x0; xx < x1; ++xx) {
        // The reader has already produced a pixel of the target's format, so it is that format
        // which is turned back into a colour.
        const ULONG c =
            kvgdi::ColourOfPixel(format, reader.At(LONG(s.left + xx), LONG(s.top + yy)));
        r = std::min(r, (c >> 16) & 0xFF), g = std::min(g, (c >> 8) & 0xFF),
        b = std::min(b, c & 0xFF);
      }
    return kvgdi::PixelOfColour(format, (r << 16) | (g << 8) | b);
  };
  auto maskAt = [&](LONG x, LONG y) -> bool {
    // The mask is addressed by the offset inside the source rectangle, so it is stretched and
    // mirrored exactly as the source is.
    const LONG cx = columns[size_t(x - visible.left)] - s.left;
    const LONG cy = rows[size_t(y - visible.top)] - s.top;
    return PixelAt(mask, mp.x + cx, mp.y + cy) & 1;
  };
  BrushSampler none(nullptr, format, nullptr);
  const bool withMask = mask && Drawable(mask);
  // StretchRows reads without bounds checks, so both corners of the source rectangle must lie
  // inside the source; the columns and rows between them then do too.
  if (!withMask && !keepBlack && reader.CopiesBytes() && Inside(source, s.left, s.top) &&
      Inside(source, s.right - 1, s.bottom - 1)) {
    StretchRows(target, clip, visible, source, columns, rows);
    return TRUE;
  }
  // The low operation copies the source in both cases; with a mask, the high one keeps the target
  // where the mask is 0.
  Combine(target, clip, visible, none, sourceAt, maskAt, withMask, withMask ? 0xAACC : 0xCCCC);
  return TRUE;
}

BOOL EngPaint(SURFOBJ* target, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin, MIX mix) {
  if (!Drawable(target)) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  kvddi::MarkSurfaceChanged(target);
  BrushSampler sampler(brush, target->iBitmapFormat, brushOrigin);
  const uint8_t fore = Rop3OfMix(mix & 0xFF), back = Rop3OfMix((mix >> 8) & 0xFF);
  const ULONG pixelMask = PixelMask(target->iBitmapFormat);
  WithFormat(target->iBitmapFormat, [&](auto format) {
    // Without a clip the whole surface is painted.
    ForEachClipRect(clip, WholeOf(target), [&](const RECTL& r) {
      for (LONG y = r.top; y < r.bottom; ++y) {
        uint8_t* row = static_cast<uint8_t*>(target->pvScan0) + int64_t{y} * target->lDelta;
        for (LONG x = r.left; x < r.right; ++x) {
          bool foreground = true;
          // For a solid brush foreground stays true, so the background mix comes into play just
          // for patterns.
          const ULONG p = sampler.At(x, y, &foreground);
          const ULONG d = LoadPixel<format()>(row, x);
          StorePixel<format()>(row, x, ApplyRop3(foreground ? fore : back, p, 0, d) & pixelMask);
        }
      }
    });
  });
  return TRUE;
}

BOOL EngFillPath(SURFOBJ* target, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush,
                 POINTL* brushOrigin, MIX mix, FLONG options) {
  if (!Drawable(target) || !path) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Coverage coverage;
  // A path that misses the clip still succeeds, with an empty coverage that paints nothing.
  if (!FillCoverage(target, path, clip, options, &coverage)) return FALSE;
  PaintCoverage(target, clip, coverage, brush, brushOrigin, mix);
  return TRUE;
}

BOOL EngStrokePath(SURFOBJ* target, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ*, BRUSHOBJ* brush,
                   POINTL* brushOrigin, LINEATTRS* line, MIX mix) {
  if (!Drawable(target) || !path) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Coverage coverage;
  // The line's shape is settled here; the brush then colours the covered pixels just as it does
  // for a fill.
  if (!StrokeCoverage(target, path, clip, line, &coverage)) return FALSE;
  PaintCoverage(target, clip, coverage, brush, brushOrigin, mix);
  return TRUE;
}

BOOL EngStrokeAndFillPath(SURFOBJ* target, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* transform,
                          BRUSHOBJ* strokeBrush, LINEATTRS* line, BRUSHOBJ* fillBrush,
                          POINTL* brushOrigin, MIX mix, FLONG options) {
  // The fill comes first so that the line lies over its edge. A null brush leaves its part out,
  // and a failed fill ends the call before the stroke.
  if (fillBrush && !EngFillPath(target, path, clip, fillBrush, brushOrigin, mix, options))
    return FALSE;
  return strokeBrush
             ? EngStrokePath(target, path, clip, transform, strokeBrush, brushOrigin, line, mix)
             : TRUE;
}

// --- Clipped line runs ---------------------------------------------------------

void PATHOBJ_vEnumStartClipLines(PATHOBJ* path, CLIPOBJ* clip, SURFOBJ* surface, LINEATTRS*) {
  if (!path) return;
  // Built locally and moved into the map at the end, so the lock is not held while the clip and
  // the path are enumerated.
  ClipLineState state;
  // Without a surface the bounds are the whole coordinate range, so that just the clip limits the
  // runs.
  state.bounds = surface ? WholeOf(surface) : RECTL{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  if (!clip || clip->iDComplexity == DC_TRIVIAL) {
    state.trivial = true;
  } else if (clip->iDComplexity == DC_RECT) {
    state.trivial = true;
    state.bounds = Intersect(state.bounds, Ordered(clip->rclBounds));
  } else {
    // The rectangles are copied because the clip's cursor may be used by others between two calls
    // for lines.
    ForEachClipRect(clip, state.bounds, [&](const RECTL& r) { state.rectangles.push_back(r); });
    std::sort(state.rectangles.begin(), state.rectangles.end(), [](const RECTL& a, const RECTL& b) {
      return a.top != b.top ? a.top < b.top : a.left < b.left;
    });
    LONG running = INT32_MIN;
    // Must follow the sort: entry i is the largest bottom among rectangles 0 to i in their sorted
    // order.
    for (const RECTL& r : state.rectangles)
      state.maxBottom.push_back(running = std::max(running, r.bottom));
  }
  PATHOBJ_vEnumStart(path);
  PATHDATA data{};
  bool more = true;
  POINTFIX last{0, 0}, start{0, 0};
  bool have = false;
  while (more) {
    more = PATHOBJ_bEnum(path, &data) != 0;
    if (data.count == 0 || !data.pptfx || (data.flags & PD_BEZIERS)) continue;
    ULONG i = 0;
    if ((data.flags & PD_BEGINSUBPATH) || !have) {
      start = last = data.pptfx[0];
      have = true;
      i = 1;
    }
    for (; i < data.count; ++i) {
      state.lines.push_back({last, data.pptfx[i]});
      last = data.pptfx[i];
    }
    // A closed figure gets the segment back to its start, which is not among the path's points.
    if ((data.flags & PD_ENDSUBPATH) && (data.flags & PD_CLOSEFIGURE))
      state.lines.push_back({last, start});
  }
  std::lock_guard lock(ClipLineMutex());
  // Replaces an unfinished enumeration of the same path, so a restart begins at its first line.
  ClipLineStates()[path] = std::move(state);
}

BOOL PATHOBJ_bEnumClipLines(PATHOBJ* path, ULONG bytes, CLIPLINE* buffer) {
  if (!buffer || bytes < sizeof(CLIPLINE)) return FALSE;
  // Set before the lookup, so a call that finds no enumeration still leaves a valid count of 0.
  buffer->c = 0;
  std::lock_guard lock(ClipLineMutex());
  auto it = ClipLineStates().find(path);
  if (it == ClipLineStates().end()) return FALSE;
  ClipLineState& state = it->second;
  // Reached when the path has no lines at all; otherwise the entry is removed together with the
  // last line.
  if (state.next >= state.lines.size()) {
    ClipLineStates().erase(it);
    return FALSE;
  }
  const ClipLineState::Line& line = state.lines[state.next++];
  buffer->ptfxA = line.a;
  buffer->ptfxB = line.b;
  buffer->lStyleState = 0;
  // The structure ends in a run array that extends into the rest of the buffer, so the room is
  // counted from the array's offset.
  const size_t room = (bytes - offsetof(CLIPLINE, arun)) / sizeof(RUN);
  const int64_t dx = int64_t{line.b.x} - line.a.x, dy = int64_t{line.b.y} - line.a.y;
  // The longer direction decides, since a line lights one pixel per step along it.
  const int64_t length = std::max(std::llabs(dx), std::llabs(dy));
  // Rounded to whole pixels, end point excluded: from 0 to 8 pixels the length is 128 and the
  // count 8, steps 0 to 7.
  const int64_t count = std::min<int64_t>((length + 8) >> 4, 1 << 24);
  RUN* runs = buffer->arun;
  LONG runStart = -1;
  // Ends the current run, if there is one; both numbers are steps from the line's start and the
  // stop is included.
  auto close = [&](LONG stop) {
    if (runStart >= 0 && buffer->c < room) runs[buffer->c++] = RUN{runStart, stop};
    runStart = -1;
  };
  for (int64_t i = 0; i < count && length > 0; ++i) {
    // Interpolates in 64 bits: a difference below 2^32, fewer than 2^24 steps and the factor 16
    // stay within 2^60. The division is reached only with a length above 0.
    const LONG x = FixToPixel(line.a.x + dx * i * 16 / length);
    const LONG y = FixToPixel(line.a.y + dy * i * 16 / length);
    if (state.Inside(x, y)) {
      // On a level line from 0 to 8 with a clip over columns 2 to 4, the run opens at step 2 and
      // is closed at step 5 as {2, 4}.
      if (runStart < 0) runStart = LONG(i);
    } else {
      close(LONG(i - 1));
    }
  }
  // A line that ends inside the clip still has an open run here.
  close(LONG(count - 1));
  const bool more = state.next < state.lines.size();
  // The last line is returned with FALSE, so the caller has to use the buffer before looking at
  // the result.
  if (!more) ClipLineStates().erase(it);
  return more ? TRUE : FALSE;
}
