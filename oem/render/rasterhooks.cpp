// The raster hooks of colour vector mode: bitmaps sent as PCL raster among
// the KV-GL/2 pieces of the page, with the plug-in's palettes and a
// compression chosen per row.
#include "oem/render/rasterhooks.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "oem/render/colormaps.h"
#include "oem/render/glcontext.h"
#include "oem/render/glemitter.h"
#include "oem/render/gpdoptions.h"
#include "oem/render/hookdevice.h"
#include "oem/render/hooks.h"
#include "oem/render/passhooks.h"
#include "oem/render/pclpalette.h"
#include "oem/render/pclwriters.h"
#include "oem/render/rowcompress.h"
#include "oem/shared/oemdevmode.h"
#include "platform/ddi/gdi/engdraw.h"

namespace {

constexpr uint32_t kRopCopy = 0xFC;  // the raster operation of a plain copy

RECTL Intersect(const RECTL& a, const RECTL& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
          std::min(a.bottom, b.bottom)};
}
bool Empty(const RECTL& r) { return r.right <= r.left || r.bottom <= r.top; }

// The raster set-up of a source bitmap.
bool PrepareRaster(const HookDevice& c, SURFOBJ* target, SURFOBJ* source, uint32_t rop3) {
  if (!target || !source) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  SetupRasterPalette(c.device, source->iBitmapFormat);
  SetTransparencyModes(c.device, 1, 1, 0);
  SetRop3(c.device, rop3);
  ResetCursorY(c.device);
  return true;
}

// Each visible rectangle of the clip within the bounds.
template <class Fn>
bool ForEachClipRect(CLIPOBJ* clip, const RECTL& bounds, Fn&& fn) {
  if (!clip || clip->iDComplexity == DC_TRIVIAL) return fn(bounds);
  if (clip->iDComplexity == DC_RECT) {
    const RECTL r = Intersect(clip->rclBounds, bounds);
    return Empty(r) || fn(r);
  }
  return ForEachComplexClipRect(clip, [&](const RECTL& c) {
    const RECTL r = Intersect(c, bounds);
    return Empty(r) || fn(r);
  });
}

}  // namespace

BOOL OemBitBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
               XLATEOBJ* translation, RECTL* targetRect, POINTL* sourcePoint, POINTL* maskPoint,
               BRUSHOBJ* brush, POINTL* brushOrigin, ROP4 rop4) {
  HookDevice c(target);
  if (!c.ColourVector() || !targetRect || (!source && brush && brush->iSolidColor == 0xFFFFFFFF)) {
    if (c.ColourVector()) ReturnToPcl(c.device);
    BitBltFn* unidrv = c.Saved<BitBltFn>(kHookBitBlt);
    return unidrv ? unidrv(target, source, mask, clip, translation, targetRect, sourcePoint,
                           maskPoint, brush, brushOrigin, rop4)
                  : FALSE;
  }
  if (source && mask)
    return EngBitBlt(target, source, mask, clip, translation, targetRect, sourcePoint, maskPoint,
                     brush, brushOrigin, rop4);
  const RECTL to = *targetRect;
  if (source) {
    if (!PrepareRaster(c, target, source, rop4 & 0xFF)) return FALSE;
    const POINTL from = sourcePoint ? *sourcePoint : POINTL{0, 0};
    return SendBitmap(c.device, source, brush, POINTL{to.left, to.top},
                      SIZEL{to.right - to.left, to.bottom - to.top}, from, to.right - to.left,
                      to.bottom - to.top, clip, translation, brushOrigin);
  }
  // A fill: the brush through KV-GL/2.
  SelectGraphicsColorMap(c.device);
  VectorPaint paint;
  const uint32_t colour = brush ? brush->iSolidColor & 0xFFFFFF : 0;
  if (!RunPendingSetup(c.device) || !SetRop3(c.device, rop4 & 0xFF) ||
      !MakeSolidFillPaint(c.device, &paint, colour) || !ApplyFillPaint(c.device, paint) ||
      !SetPenWidth(c.device, 0, false) || !SetClip(c.device, clip))
    return FALSE;
  const bool lowResolution = c.device->pPublicDM && c.device->pPublicDM->dmYResolution <= 300;
  bool ok = true;
  if (clip && clip->iDComplexity == DC_COMPLEX) {
    ok = ForEachClipRect(clip, RECTL{INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2},
                         [&](const RECTL& r) {
                           if (lowResolution)
                             return SetInputWindow(c.device, &r, false) &&
                                    FillRectangle(c.device, &to);
                           const RECTL part = Intersect(r, to);
                           return Empty(part) || FillRectangle(c.device, &part);
                         });
  } else {
    ok = FillRectangle(c.device, &to);
  }
  if (clip && clip->iDComplexity != DC_TRIVIAL) ok = ResetInputWindow(c.device, false) && ok;
  return ok;
}

BOOL OemCopyBits(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* translation,
                 RECTL* targetRect, POINTL* sourcePoint) {
  HookDevice c(target);
  if (!c.ColourVector() || !targetRect) {
    CopyBitsFn* unidrv = c.Saved<CopyBitsFn>(kHookCopyBits);
    return unidrv ? unidrv(target, source, clip, translation, targetRect, sourcePoint) : FALSE;
  }
  if (!PrepareRaster(c, target, source, kRopCopy)) return FALSE;
  const RECTL to = *targetRect;
  const POINTL from = sourcePoint ? *sourcePoint : POINTL{0, 0};
  if (!clip || clip->iDComplexity != DC_RECT)
    return SendBitmap(c.device, source, nullptr, POINTL{to.left, to.top},
                      SIZEL{to.right - to.left, to.bottom - to.top}, from, to.right - to.left,
                      to.bottom - to.top, clip, translation, nullptr);
  // The whole intersection, its rows exactly as announced.
  const RECTL part = Intersect(to, clip->rclBounds);
  if (Empty(part)) return TRUE;
  LoadBitmapPalette(c.device, translation, c.pdev->rasterColor, source->iBitmapFormat, nullptr);
  SelectBrushColor(c.device, nullptr, nullptr, c.pdev->rasterColor, source->iBitmapFormat);
  const POINTL shifted{from.x + (part.left - to.left), from.y + (part.top - to.top)};
  return SendBitmapRect(c.device, source, part, shifted, translation);
}

BOOL OemStretchBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
                   XLATEOBJ* translation, COLORADJUSTMENT* adjustment, POINTL* halftoneOrigin,
                   RECTL* targetRect, RECTL* sourceRect, POINTL* maskPoint, ULONG mode) {
  HookDevice c(target);
  auto unidrv = [&] {
    if (c.ColourVector()) ReturnToPcl(c.device);
    StretchBltFn* saved = c.Saved<StretchBltFn>(kHookStretchBlt);
    return saved ? saved(target, source, mask, clip, translation, adjustment, halftoneOrigin,
                         targetRect, sourceRect, maskPoint, mode)
                 : FALSE;
  };
  // A complex clip combines the bitmap through the region; until the
  // plug-in does that, the driver draws it.
  if (!c.ColourVector() || !targetRect || !sourceRect || (clip && clip->iDComplexity == DC_COMPLEX))
    return unidrv();
  if (mask)
    return EngStretchBlt(target, source, mask, clip, translation, adjustment, halftoneOrigin,
                         targetRect, sourceRect, maskPoint, mode);
  if (!PrepareRaster(c, target, source, kRopCopy)) return FALSE;
  RECTL to = *targetRect, from = *sourceRect;
  if (to.right < to.left || to.bottom < to.top || from.right < from.left || from.bottom < from.top)
    return unidrv();  // mirrored copies are the driver's
  if (clip && clip->iDComplexity == DC_RECT) {
    // Both rectangles clipped in proportion, far edges rounded up.
    const RECTL part = Intersect(to, clip->rclBounds);
    if (Empty(part)) return TRUE;
    const int64_t tw = to.right - to.left, th = to.bottom - to.top;
    const int64_t sw = from.right - from.left, sh = from.bottom - from.top;
    if (tw <= 0 || th <= 0 || sw <= 0 || sh <= 0) return TRUE;
    auto scaleDown = [](int64_t v, int64_t num, int64_t den) { return v * num / den; };
    auto scaleUp = [](int64_t v, int64_t num, int64_t den) { return (v * num + den - 1) / den; };
    RECTL s{LONG(from.left + scaleDown(part.left - to.left, sw, tw)),
            LONG(from.top + scaleDown(part.top - to.top, sh, th)),
            LONG(from.left + scaleUp(part.right - to.left, sw, tw)),
            LONG(from.top + scaleUp(part.bottom - to.top, sh, th))};
    to = part, from = s;
  }
  return SendBitmap(c.device, source, nullptr, POINTL{to.left, to.top},
                    SIZEL{from.right - from.left, from.bottom - from.top},
                    POINTL{from.left, from.top}, to.right - to.left, to.bottom - to.top,
                    clip && clip->iDComplexity == DC_RECT ? nullptr : clip, translation, nullptr);
}

BOOL OemStretchBltROP(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
                      XLATEOBJ* translation, COLORADJUSTMENT* adjustment, POINTL* halftoneOrigin,
                      RECTL* targetRect, RECTL* sourceRect, POINTL* maskPoint, ULONG mode,
                      BRUSHOBJ* brush, DWORD rop4) {
  HookDevice c(target);
  const bool vectors = c.DrawsVectors();
  if (!vectors || mask || !targetRect || !sourceRect ||
      (clip && clip->iDComplexity == DC_COMPLEX) || (clip && clip->iDComplexity == DC_RECT)) {
    if (c.ColourVector()) ReturnToPcl(c.device);
    StretchBltROPFn* unidrv = c.Saved<StretchBltROPFn>(kHookStretchBltROP);
    return unidrv ? unidrv(target, source, mask, clip, translation, adjustment, halftoneOrigin,
                           targetRect, sourceRect, maskPoint, mode, brush, rop4)
                  : FALSE;
  }
  if (!PrepareRaster(c, target, source, rop4 & 0xFF)) return FALSE;
  const RECTL to = *targetRect, from = *sourceRect;
  return SendBitmap(c.device, source, brush, POINTL{to.left, to.top},
                    SIZEL{from.right - from.left, from.bottom - from.top},
                    POINTL{from.left, from.top}, to.right - to.left, to.bottom - to.top, clip,
                    translation, nullptr);
}
