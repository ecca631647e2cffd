// The device's engine variants: blits drawn by the engine into surfaces
// that are not the device's own (the band bitmap above all), with sources
// brought to the target's format and size first; and the band steps.
#include <algorithm>
#include <cstdlib>

#include "platform/ddi/gdi/engdraw.h"
#include "render/device/ntdevice.h"

namespace {

// Unlocks and deletes a prepared surface.
void Discard(HSURF handle, SURFOBJ* surface) {
  // A null handle means nothing was prepared, so callers can pass their result without a test. The
  // lock is released before the surface is deleted.
  if (!handle) return;
  if (surface) EngUnlockSurface(surface);
  EngDeleteSurface(handle);
}

}  // namespace

// Makes a copy of the source in the target's format, at the size of the target rectangle. On
// success *source points to the locked copy, and the caller must pass the returned handle to
// Discard after drawing. Null means that *source was left as it was, either because it already
// fits or because no copy could be made, and the caller then draws with the original.
HSURF GNTDevice::PrepareSourceForEngine(SURFOBJ* target, SURFOBJ** source, XLATEOBJ* translation,
                                        const RECTL* targetRect, const POINTL* sourcePoint,
                                        LONG width, LONG height) {
  if (!target || !source || !*source || !targetRect) return nullptr;
  SURFOBJ* from = *source;
  // A rectangle with right below left gives the same positive size as one in normal order.
  const LONG w = std::abs(targetRect->right - targetRect->left);
  const LONG h = std::abs(targetRect->bottom - targetRect->top);
  if (from->iBitmapFormat == target->iBitmapFormat && w == width && h == height) return nullptr;
  if (w <= 0 || h <= 0) return nullptr;
  const LONG known = BitsPerPixel(target->iBitmapFormat);
  // A format without a known depth is counted as 24 bits per pixel.
  const LONG bits = known ? known : 24;
  // Rows are rounded up to whole 32-bit words: 10 pixels at 24 bits are 240 bits, so eight words
  // or 32 bytes. The 64-bit product keeps a wide row from overflowing.
  const LONG stride = static_cast<LONG>(((int64_t{w} * bits + 31) / 32) * 4);
  // The copy keeps the source's row order, and the null bits pointer makes the engine allocate the
  // memory.
  HBITMAP bitmap = EngCreateBitmap(SIZEL{w, h}, stride, target->iBitmapFormat,
                                   from->fjBitmap & BMF_TOPDOWN, nullptr);
  if (!bitmap) return nullptr;
  auto handle = reinterpret_cast<HSURF>(bitmap);
  // The copy is tied to the target's device with no hooks set, so the engine does the drawing on
  // it itself.
  if (target->hdev) EngAssociateSurface(handle, target->hdev, 0);
  SURFOBJ* prepared = EngLockSurface(handle);
  if (!prepared) {
    EngDeleteSurface(handle);
    return nullptr;
  }
  CLIPOBJ* clip = EngCreateClip();
  if (clip) {
    clip->iDComplexity = DC_RECT;
    clip->rclBounds = RECTL{0, 0, w, h};
  }
  const POINTL at = sourcePoint ? *sourcePoint : POINTL{0, 0};
  RECTL sourceRect{at.x, at.y, at.x + width, at.y + height};
  RECTL whole{0, 0, w, h};
  // Shifts the halftone pattern so that it lines up with the copy's final place on the target. The
  // second modulo is needed because % keeps the sign: for left = 5, -5 % 16 is -5, and adding 16
  // gives 11.
  POINTL halftone{((-targetRect->left) % 16 + 16) % 16, ((-targetRect->top) % 16 + 16) % 16};
  // The translation is applied here, during the stretch, so the finished copy already holds target
  // colours. One-bit sources use BLACKONWHITE instead of halftoning.
  EngStretchBlt(prepared, from, nullptr, clip, translation, nullptr, &halftone, &whole, &sourceRect,
                nullptr, from->iBitmapFormat == BMF_1BPP ? BLACKONWHITE : HALFTONE);
  if (clip) EngDeleteClip(clip);
  *source = prepared;
  return handle;
}

// Brings mask and source to the target's format and size where needed, then lets the engine do the
// blit. Both pointers are local copies, so replacing them does not affect the caller.
BOOL GNTDevice::BitBltOnSurface(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
                                XLATEOBJ* translation, RECTL* targetRect, POINTL* sourcePoint,
                                LONG width, LONG height, POINTL* maskPoint, BRUSHOBJ* brush,
                                POINTL* brushOrigin, ROP4 rop4) {
  POINTL origin{0, 0};
  HSURF preparedMask = nullptr, preparedSource = nullptr;
  if (mask && maskPoint) {
    preparedMask =
        PrepareSourceForEngine(target, &mask, nullptr, targetRect, maskPoint, width, height);
    // A prepared copy starts at its own corner, so the old point into the original no longer
    // applies.
    if (preparedMask) maskPoint = &origin;
  }
  if (source && sourcePoint) {
    preparedSource = PrepareSourceForEngine(target, &source, translation, targetRect, sourcePoint,
                                            width, height);
    if (preparedSource) {
      sourcePoint = &origin;
      // The colours were translated while the copy was made, and a second pass would map them
      // twice.
      translation = nullptr;
    }
  }
  const BOOL done = EngBitBlt(target, source, mask, clip, translation, targetRect, sourcePoint,
                              maskPoint, brush, brushOrigin, rop4);
  // Only a prepared copy is discarded. Without a handle, the pointer still refers to the caller's
  // surface, which must stay locked.
  Discard(preparedSource, preparedSource ? source : nullptr);
  Discard(preparedMask, preparedMask ? mask : nullptr);
  return done;
}

// Works as BitBltOnSurface does, for a plain copy without mask or brush. If no copy was made, the
// original source goes to the engine with its point and translation unchanged.
BOOL GNTDevice::CopyBitsOnSurface(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip,
                                  XLATEOBJ* translation, RECTL* targetRect, POINTL* sourcePoint,
                                  LONG width, LONG height) {
  POINTL origin{0, 0};
  HSURF prepared = nullptr;
  if (source && sourcePoint) {
    prepared = PrepareSourceForEngine(target, &source, translation, targetRect, sourcePoint, width,
                                      height);
    if (prepared) {
      sourcePoint = &origin;
      translation = nullptr;
    }
  }
  const BOOL done = EngCopyBits(target, source, clip, translation, targetRect, sourcePoint);
  Discard(prepared, prepared ? source : nullptr);
  return done;
}

BOOL GNTDevice::StretchBltOnSurface(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
                                    XLATEOBJ* translation, COLORADJUSTMENT* adjustment,
                                    POINTL* halftoneOrigin, RECTL* targetRect, RECTL* sourceRect,
                                    POINTL* maskPoint, ULONG mode) {
  // A rectangular clip is narrowed to the destination for the call.
  const bool narrow =
      clip && targetRect && clip->iDComplexity != DC_COMPLEX && clip->iFComplexity == FC_RECT;
  const RECTL saved = clip ? clip->rclBounds : RECTL{0, 0, 0, 0};
  if (narrow) {
    // The destination may be given mirrored, so its edges are put in order before the
    // intersection. With a clip of 0 to 100 and a destination from 80 to 20, the clip becomes 20
    // to 80.
    const RECTL d{std::min(targetRect->left, targetRect->right),
                  std::min(targetRect->top, targetRect->bottom),
                  std::max(targetRect->left, targetRect->right),
                  std::max(targetRect->top, targetRect->bottom)};
    clip->rclBounds = RECTL{std::max(saved.left, d.left), std::max(saved.top, d.top),
                            std::min(saved.right, d.right), std::min(saved.bottom, d.bottom)};
  }
  // The caller's stretch mode is used only when both surfaces share a format; otherwise the
  // stretch is halftoned.
  const ULONG used =
      target && source && target->iBitmapFormat == source->iBitmapFormat ? mode : HALFTONE;
  const BOOL done = EngStretchBlt(target, source, mask, clip, translation, adjustment,
                                  halftoneOrigin, targetRect, sourceRect, maskPoint, used);
  // The clip belongs to the caller, so its bounds are put back whatever the engine returned.
  if (narrow) clip->rclBounds = saved;
  return done;
}

// --- Band steps -----------------------------------------------------------------

BOOL GNTDevice::StartBanding(POINTL* origin) {
  if (Validate(kStartBanding) != 0) return 0;
  fBand.RestartBands();
  fBand.BandStep(origin, GetPageScaleFactors());
  fB = 1;
  return 1;
}

// Running out of bands is not an error: the call still returns 1 and only clears the flag that
// StartBanding set.
BOOL GNTDevice::NextBand(POINTL* origin) {
  if (Validate(kNextBand) != 0) return 0;
  if (fBand.BandStep(origin, GetPageScaleFactors()) == GBandController::kNoMoreBands) fB = 0;
  return 1;
}

BOOL GNTDevice::NextBandRect(SIZEL* size, LONG* workingWidth, LONG* workingHeight) {
  fBand.NextBandRect(size, workingWidth, workingHeight);
  return 1;
}
