// The engine's parallelogram, transparent and raster-operation stretching
// blits, built on its masked bit-block transfers: the mask says which
// target pixels take the source.
#include <algorithm>
#include <cmath>

#include "platform/ddi/ddistate.h"
#include "platform/ddi/gdi/engdraw.h"

namespace {

// Turns three compound blits into plain ones. The parallelogram and transparent blits build a
// 1-bit mask beside their source and hand both to EngBitBlt or EngStretchBlt together with the
// clip and the colour translation. The raster-operation stretch first makes target-sized copies of
// source and mask, then combines them with the target in one EngBitBlt. Arguments are checked
// first and sizes next, so an oversized request fails with an engine error before a scratch bitmap
// exists, while an empty area succeeds without drawing.
constexpr ROP4 kSourceWhereMasked = 0xAACC;  // source where the mask is 1, else the target

// Run-length formats are refused because the loops here read single pixels by coordinate.
// EngStretchBltROP tests just its target with this, since EngStretchBlt decodes a run-length
// source itself.
bool HasPixels(const SURFOBJ* surface) {
  if (!surface || !surface->pvScan0 || surface->sizlBitmap.cx <= 0 || surface->sizlBitmap.cy <= 0)
    return false;
  switch (surface->iBitmapFormat) {
    case BMF_1BPP:
    case BMF_4BPP:
    case BMF_8BPP:
    case BMF_16BPP:
    case BMF_24BPP:
    case BMF_32BPP:
      return true;
    default:
      return false;
  }
}

// A top-down engine bitmap that lives as long as the object.
struct ScratchBitmap {
  ScratchBitmap(LONG width, LONG height, ULONG format) {
    handle = reinterpret_cast<HSURF>(
        EngCreateBitmap(SIZEL{width, height}, 0, format, BMF_TOPDOWN, nullptr));
    // A failed creation or lock leaves so null, which is what the callers test before they draw.
    so = handle ? EngLockSurface(handle) : nullptr;
  }
  ~ScratchBitmap() {
    // Unlock before delete: so belongs to the surface that the next line destroys.
    if (so) EngUnlockSurface(so);
    if (handle) EngDeleteSurface(handle);
  }
  ScratchBitmap(const ScratchBitmap&) = delete;
  ScratchBitmap& operator=(const ScratchBitmap&) = delete;
  HSURF handle = nullptr;
  SURFOBJ* so = nullptr;
};

RECTL Ordered(const RECTL& r) {
  return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
          std::max(r.top, r.bottom)};
}

}  // namespace

BOOL EngPlgBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
               XLATEOBJ* translation, COLORADJUSTMENT*, POINTL*, POINTFIX* points,
               RECTL* sourceRect, POINTL* maskPoint, ULONG) {
  if (!HasPixels(target) || !HasPixels(source) || !points) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const RECTL s =
      Ordered(sourceRect ? *sourceRect : RECTL{0, 0, source->sizlBitmap.cx, source->sizlBitmap.cy});
  const double sw = double(s.right) - s.left, sh = double(s.bottom) - s.top;
  // Points in 28.4 fixed point: A takes the source's top left corner, B
  // its top right and C its bottom left.
  const double ax = points[0].x / 16.0, ay = points[0].y / 16.0;
  const double ux = points[1].x / 16.0 - ax, uy = points[1].y / 16.0 - ay;
  const double vx = points[2].x / 16.0 - ax, vy = points[2].y / 16.0 - ay;
  // Determinant of the edges A-B and A-C. It is 0 when the three points lie on one line; the
  // mapping then has no inverse and nothing is drawn.
  const double det = ux * vy - uy * vx;
  if (sw <= 0 || sh <= 0 || det == 0) return TRUE;
  const double xs[4] = {ax, ax + ux, ax + vx, ax + ux + vx};
  const double ys[4] = {ay, ay + uy, ay + vy, ay + uy + vy};
  RECTL box{LONG(std::floor(*std::min_element(xs, xs + 4))),
            LONG(std::floor(*std::min_element(ys, ys + 4))),
            LONG(std::ceil(*std::max_element(xs, xs + 4))),
            LONG(std::ceil(*std::max_element(ys, ys + 4)))};
  // Clamping to the target before the size check limits the scratch bitmaps to pixels that can be
  // drawn, however large the parallelogram is.
  box.left = std::max<LONG>(box.left, 0);
  box.top = std::max<LONG>(box.top, 0);
  box.right = std::min<LONG>(box.right, target->sizlBitmap.cx);
  box.bottom = std::min<LONG>(box.bottom, target->sizlBitmap.cy);
  if (box.right <= box.left || box.bottom <= box.top) return TRUE;
  const LONG w = box.right - box.left, h = box.bottom - box.top;
  if (uint64_t(w) * uint64_t(h) > kvgdi::kMaxCoveragePixels) {
    EngSetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  // The source laid out over the box, and the mask of the box's pixels
  // whose centres fall inside the parallelogram (and the caller's mask).
  ScratchBitmap image(w, h, source->iBitmapFormat), inside(w, h, BMF_1BPP);
  if (!image.so || !inside.so) {
    EngSetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  const POINTL mp = maskPoint ? *maskPoint : POINTL{0, 0};
  for (LONG y = 0; y < h; ++y)
    for (LONG x = 0; x < w; ++x) {
      // The inverse mapping: the pixel's centre is solved for its fractions u along A-B and v
      // along A-C. With A (2,0), B (2,3), C (0,0) the determinant is 6; pixel (1,0) gives px -0.5
      // and py 0.5, so u = 1/6 and v = 1/4, which in a 3 x 2 source is pixel (0,0).
      const double px = box.left + x + 0.5 - ax, py = box.top + y + 0.5 - ay;
      const double u = (px * vy - py * vx) / det, v = (ux * py - uy * px) / det;
      bool in = u >= 0 && u < 1 && v >= 0 && v < 1;
      if (in) {
        // The minimum guards against rounding: a u just below 1 times the width may come out as
        // the width itself, one column too far.
        const LONG cx = std::min(LONG(u * sw), LONG(sw) - 1);
        const LONG cy = std::min(LONG(v * sh), LONG(sh) - 1);
        if (mask) in = (kvgdi::ReadPixel(mask, mp.x + cx, mp.y + cy) & 1) != 0;
        if (in)
          kvgdi::WritePixel(image.so, x, y, kvgdi::ReadPixel(source, s.left + cx, s.top + cy));
      }
      kvgdi::WritePixel(inside.so, x, y, in ? 1 : 0);
    }
  // Clip and translation wait for this last blit, which is why image keeps the source's own pixel
  // format.
  POINTL origin{0, 0};
  return EngBitBlt(target, image.so, inside.so, clip, translation, &box, &origin, &origin, nullptr,
                   nullptr, kSourceWhereMasked);
}

BOOL EngTransparentBlt(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* translation,
                       RECTL* targetRect, RECTL* sourceRect, ULONG transparentColour, ULONG) {
  if (!HasPixels(target) || !HasPixels(source) || !targetRect) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const RECTL s =
      Ordered(sourceRect ? *sourceRect : RECTL{0, 0, source->sizlBitmap.cx, source->sizlBitmap.cy});
  const LONG sw = s.right - s.left, sh = s.bottom - s.top;
  if (sw <= 0 || sh <= 0) return TRUE;
  if (uint64_t(sw) * uint64_t(sh) > kvgdi::kMaxCoveragePixels) {
    EngSetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  // The transparent colour is a pixel value of the source's own format.
  ScratchBitmap opaque(sw, sh, BMF_1BPP);
  if (!opaque.so) {
    EngSetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  // The mask has the source's size, not the target's, so that one stretch picks the same source
  // pixel from both.
  for (LONG y = 0; y < sh; ++y)
    for (LONG x = 0; x < sw; ++x)
      kvgdi::WritePixel(opaque.so, x, y,
                        kvgdi::ReadPixel(source, s.left + x, s.top + y) != transparentColour);
  POINTL origin{0, 0};
  RECTL from = s;
  // COLORONCOLOR takes one source pixel per target pixel; a mode that merges pixels could blend
  // the transparent colour into its neighbours.
  return EngStretchBlt(target, source, opaque.so, clip, translation, nullptr, nullptr, targetRect,
                       &from, &origin, COLORONCOLOR);
}

BOOL EngStretchBltROP(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
                      XLATEOBJ* translation, COLORADJUSTMENT* adjustment, POINTL* halftoneOrigin,
                      RECTL* targetRect, RECTL* sourceRect, POINTL* maskPoint, ULONG mode,
                      BRUSHOBJ* brush, ROP4 rop4) {
  if (!HasPixels(target) || !targetRect) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const RECTL to = Ordered(*targetRect);
  const LONG w = to.right - to.left, h = to.bottom - to.top;
  if (w == 0 || h == 0) return TRUE;
  // With neither source nor mask there is nothing to stretch, so the brush and target are combined
  // directly.
  if (!source && !mask)
    return EngBitBlt(target, nullptr, nullptr, clip, nullptr, targetRect, nullptr, nullptr, brush,
                     nullptr, rop4);
  if (int64_t{w} * h > (int64_t{1} << 26)) {
    EngSetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  // The stretched copies keep the mirroring of the call.
  RECTL onto{0, 0, w, h};
  // A mirrored target is passed on as a reversed rectangle: left 10 and right 4 give w = 6 and
  // onto running from 6 to 0, which EngStretchBlt reads as mirrored.
  if (targetRect->right < targetRect->left) std::swap(onto.left, onto.right);
  if (targetRect->bottom < targetRect->top) std::swap(onto.top, onto.bottom);
  // An absent source or mask gets a 1 x 1 placeholder that is not passed on.
  ScratchBitmap stretched(source ? w : 1, source ? h : 1, target->iBitmapFormat);
  ScratchBitmap stretchedMask(mask ? w : 1, mask ? h : 1, BMF_1BPP);
  if (source && (!stretched.so ||
                 !EngStretchBlt(stretched.so, source, nullptr, nullptr, translation, adjustment,
                                halftoneOrigin, &onto, sourceRect, nullptr, mode)))
    return FALSE;
  if (mask) {
    RECTL maskFrom =
        sourceRect ? *sourceRect : RECTL{0, 0, mask->sizlBitmap.cx, mask->sizlBitmap.cy};
    const POINTL mp = maskPoint ? *maskPoint : POINTL{0, 0};
    // The mask area has the source rectangle's size but starts at the mask point: point (2,1) with
    // a 3 x 2 source gives (2,1)-(5,3).
    maskFrom = RECTL{mp.x, mp.y, mp.x + (maskFrom.right - maskFrom.left),
                     mp.y + (maskFrom.bottom - maskFrom.top)};
    if (!stretchedMask.so ||
        !EngStretchBlt(stretchedMask.so, mask, nullptr, nullptr, nullptr, nullptr, nullptr, &onto,
                       &maskFrom, nullptr, COLORONCOLOR))
      return FALSE;
  }
  // The copies are already mirrored and in the target's format, so the final blit takes the
  // ordered rectangle and no translation.
  RECTL at = to;
  POINTL origin{0, 0};
  return EngBitBlt(target, source ? stretched.so : nullptr, mask ? stretchedMask.so : nullptr, clip,
                   nullptr, &at, &origin, &origin, brush, nullptr, rop4);
}
