// The engine's own text drawing: each glyph's bitmap from the font, as a
// mask through which the brush is blitted, clipped.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/ddi/font/engfont.h"
#include "platform/ddi/gdi/engdraw.h"

namespace {

// The ternary operation (pattern and destination) of a binary raster
// operation 1-16; pattern copy for anything else.
uint8_t Rop3OfBinary(ULONG binary) {
  static constexpr uint8_t kTable[16] = {0x00, 0x05, 0x0A, 0x0F, 0x50, 0x55, 0x5A, 0x5F,
                                         0xA0, 0xA5, 0xAA, 0xAF, 0xF0, 0xF5, 0xFA, 0xFF};
  return binary >= 1 && binary <= 16 ? kTable[binary - 1] : 0xF0;
}

// The largest glyph bitmap drawn: beyond it the glyph is left out.
constexpr int64_t kMaxGlyphPixels = int64_t{1} << 24;

bool FillRect(SURFOBJ* target, CLIPOBJ* clip, const RECTL& r, BRUSHOBJ* brush, POINTL* origin,
              uint8_t rop3) {
  RECTL ordered{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
                std::max(r.top, r.bottom)};
  if (ordered.left == ordered.right || ordered.top == ordered.bottom) return true;
  return EngBitBlt(target, nullptr, nullptr, clip, nullptr, &ordered, nullptr, nullptr, brush,
                   origin, ROP4(rop3) | ROP4(rop3) << 8) != 0;
}

bool DrawGlyph(SURFOBJ* target, FONTOBJ* font, const GLYPHPOS& glyph, CLIPOBJ* clip,
               BRUSHOBJ* brush, POINTL* origin, ROP4 rop4) {
  HGLYPH handle = glyph.hg;
  GLYPHBITS* bits = nullptr;
  if (FONTOBJ_cGetGlyphs(font, FO_GLYPHBITS, 1, &handle, reinterpret_cast<PVOID*>(&bits)) == 0 ||
      !bits)
    return true;  // a glyph the font cannot give draws nothing
  const LONG w = bits->sizlBitmap.cx, h = bits->sizlBitmap.cy;
  if (w <= 0 || h <= 0 || int64_t{w} * h > kMaxGlyphPixels) return true;
  // The glyph's own rows are the mask: 1 bit a pixel, rows whole bytes,
  // top first.
  const LONG rowBytes = (w + 7) / 8;
  SURFOBJ mask{};
  mask.sizlBitmap = SIZEL{w, h};
  mask.iBitmapFormat = BMF_1BPP;
  mask.fjBitmap = BMF_TOPDOWN;
  mask.iType = STYPE_BITMAP;
  mask.lDelta = rowBytes;
  mask.cjBits = static_cast<ULONG>(rowBytes * h);
  mask.pvBits = bits->aj;
  mask.pvScan0 = bits->aj;
  RECTL rect{glyph.ptl.x + bits->ptlOrigin.x, glyph.ptl.y + bits->ptlOrigin.y, 0, 0};
  rect.right = rect.left + w;
  rect.bottom = rect.top + h;
  POINTL at{0, 0};
  return EngBitBlt(target, nullptr, &mask, clip, nullptr, &rect, nullptr, &at, brush, origin,
                   rop4) != 0;
}

}  // namespace

BOOL EngTextOut(SURFOBJ* target, STROBJ* string, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra,
                RECTL* opaque, BRUSHOBJ* foreground, BRUSHOBJ* opaqueBrush, POINTL* brushOrigin,
                MIX mix) {
  if (!target || !string || !font) return FALSE;
  bool done = true;
  if (opaque && opaqueBrush) done = FillRect(target, clip, *opaque, opaqueBrush, brushOrigin, 0xF0);
  // The brush where the glyph's mask is set, the destination elsewhere.
  const ROP4 rop4 = ROP4(Rop3OfBinary(mix & 0xFF)) | ROP4(0xAA) << 8;
  if (foreground) {
    if (string->pgp) {
      for (ULONG i = 0; i < string->cGlyphs; ++i)
        done = DrawGlyph(target, font, string->pgp[i], clip, foreground, brushOrigin, rop4) && done;
    } else {
      STROBJ_vEnumStart(string);
      ULONG drawn = 0;
      for (bool more = true; more && drawn < string->cGlyphs;) {
        ULONG count = 0;
        GLYPHPOS* batch = nullptr;
        more = STROBJ_bEnum(string, &count, &batch) != 0;
        if (!batch || count == 0) break;
        for (ULONG i = 0; i < count && drawn < string->cGlyphs; ++i, ++drawn)
          done = DrawGlyph(target, font, batch[i], clip, foreground, brushOrigin, rop4) && done;
      }
    }
    if (extra)
      for (const RECTL* r = extra; r->left || r->top || r->right || r->bottom; ++r)
        done =
            FillRect(target, clip, *r, foreground, brushOrigin, Rop3OfBinary(mix & 0xFF)) && done;
  }
  return done ? TRUE : FALSE;
}
