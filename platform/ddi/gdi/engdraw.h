// The engine's own drawing on bitmap surfaces (1, 4, 8, 16, 24 and 32 bits
// a pixel): blits with four-operand raster operations, stretching, copies
// (run-length sources included), paints, and path fills and strokes whose
// coverage is exact (no antialiasing). The engine's line-clipping service
// and the makers of pattern and hatch brushes live here too.
//
// Colours: a solid brush colour and an entry of a colour translation are
// 0x00RRGGBB. A surface's pixels are read and written in its own format:
// 24- and 32-bit pixels hold blue, green, red in their low three bytes (the
// value 0x00RRGGBB), 16-bit pixels 5-6-5, 8- and 4-bit pixels a grey level
// (0 black), 1-bit pixels 0 black and 1 white. A blit between surfaces of
// one format without a translation copies the pixel values as they are.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ddi/gdi/engobj.h"
#include "platform/ddi/winddi.h"

// --- Drawing services -----------------------------------------------------

// rop4: the low byte applies where the mask is 1, the high byte elsewhere;
// without a mask the low byte applies everywhere.
BOOL EngBitBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
               XLATEOBJ* translation, RECTL* targetRect, POINTL* sourcePoint, POINTL* maskPoint,
               BRUSHOBJ* brush, POINTL* brushOrigin, ROP4 rop4);
// COLORONCOLOR and HALFTONE take the nearest source pixel (the stand-in
// does not halftone); BLACKONWHITE keeps black when shrinking. A right edge
// left of the left edge (or a bottom above the top) mirrors (flips).
BOOL EngStretchBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
                   XLATEOBJ* translation, COLORADJUSTMENT* adjustment, POINTL* halftoneOrigin,
                   RECTL* targetRect, RECTL* sourceRect, POINTL* maskPoint, ULONG mode);
BOOL EngCopyBits(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* translation,
                 RECTL* targetRect, POINTL* sourcePoint);
// EngStretchBlt with a brush and a raster operation: the source (and the
// mask) stretched to the target rectangle's size first, then combined as
// EngBitBlt combines them.
BOOL EngStretchBltROP(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
                      XLATEOBJ* translation, COLORADJUSTMENT* adjustment, POINTL* halftoneOrigin,
                      RECTL* targetRect, RECTL* sourceRect, POINTL* maskPoint, ULONG mode,
                      BRUSHOBJ* brush, ROP4 rop4);
// The source rectangle mapped onto the parallelogram whose corners A, B
// and C (28.4 fixed point) take the source's top left, top right and
// bottom left; each target pixel whose centre lies inside takes the
// nearest source pixel (the stand-in does not halftone).
BOOL EngPlgBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
               XLATEOBJ* translation, COLORADJUSTMENT* adjustment, POINTL* brushOrigin,
               POINTFIX* points, RECTL* sourceRect, POINTL* maskPoint, ULONG mode);
// The source rectangle stretched onto the target rectangle, leaving the
// target as it is where the source pixel equals the transparent colour (a
// pixel value of the source's format).
BOOL EngTransparentBlt(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* translation,
                       RECTL* targetRect, RECTL* sourceRect, ULONG transparentColour,
                       ULONG reserved);
// The clip region painted with the brush: the mix's low byte (a binary
// raster operation 1-16) for the brush's foreground pixels, its high byte
// for the background pixels of a hatch.
BOOL EngPaint(SURFOBJ* target, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin, MIX mix);
BOOL EngFillPath(SURFOBJ* target, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush,
                 POINTL* brushOrigin, MIX mix, FLONG options);
BOOL EngStrokePath(SURFOBJ* target, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* transform,
                   BRUSHOBJ* brush, POINTL* brushOrigin, LINEATTRS* line, MIX mix);
BOOL EngStrokeAndFillPath(SURFOBJ* target, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* transform,
                          BRUSHOBJ* strokeBrush, LINEATTRS* line, BRUSHOBJ* fillBrush,
                          POINTL* brushOrigin, MIX mix, FLONG options);

// --- Clipped line runs ----------------------------------------------------

struct RUN {
  LONG iStart;
  LONG iStop;
};
struct CLIPLINE {
  POINTFIX ptfxA;
  POINTFIX ptfxB;
  LONG lStyleState;
  ULONG c;
  RUN arun[1];
};
// Starts the enumeration of the path's lines (Beziers are not taken) as
// runs of pixels, along each line's major axis, inside the clip.
void PATHOBJ_vEnumStartClipLines(PATHOBJ* path, CLIPOBJ* clip, SURFOBJ* surface, LINEATTRS* line);
// One line a call (with as many of its runs as the buffer holds); TRUE
// while more follow.
BOOL PATHOBJ_bEnumClipLines(PATHOBJ* path, ULONG bytes, CLIPLINE* buffer);

namespace kvgdi {

// Limits past which a drawing call fails (error 8): the pixels one path's
// coverage may span, and the points of one path (error 87).
inline constexpr uint64_t kMaxCoveragePixels = uint64_t{1} << 27;
inline constexpr uint64_t kMaxDrawPathPoints = uint64_t{1} << 22;

// A pixel value of the surface's format for a colour 0x00RRGGBB, and back.
ULONG PixelOfColour(ULONG format, ULONG colour);
ULONG ColourOfPixel(ULONG format, ULONG pixel);
// A pixel of a surface (0 outside it), and its setter (nothing outside).
ULONG ReadPixel(const SURFOBJ* surface, LONG x, LONG y);
void WritePixel(SURFOBJ* surface, LONG x, LONG y, ULONG value);

// The result of a raster operation on pattern, source and destination bits.
inline ULONG Rop3(uint8_t rop, ULONG p, ULONG s, ULONG d) {
  ULONG r = 0;
  for (int i = 0; i < 8; ++i)
    if (rop & (1u << i)) r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  return r;
}

// The engine's 8 x 8 hatch images (HS_*), one byte a row, bit 7 leftmost;
// a set bit is a hatch-line pixel.
const uint8_t* HatchRows(ULONG style);

// A hatch brush of the colour over the background colour.
std::unique_ptr<Brush> MakeHatchBrush(ULONG style, ULONG colour, ULONG background);
// A pattern brush of a bitmap (kept by the brush; the translation's entries
// are copied): the brush keeps copies of both.
std::unique_ptr<Brush> MakePatternBrush(SURFOBJ* pattern, XLATEOBJ* translation);

// The pixels one style unit of a cosmetic line spans on the surfaces of a
// device (1 when none was set); 0 forgets the device's.
void SetCosmeticStyleUnit(HDEV device, double pixels);

// Drops a path's clip-line enumeration (the path is being deleted).
void ForgetClipLines(PATHOBJ* path);

}  // namespace kvgdi
