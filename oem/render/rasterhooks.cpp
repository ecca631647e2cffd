// The raster hooks of colour vector mode: bitmaps sent as PCL raster among
// the KV-GL/2 pieces of the page, with the plug-in's palettes and a
// compression chosen per row.
#include "oem/render/rasterhooks.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "oem/render/colormaps.h"
#include "oem/render/glcontext.h"
#include "oem/render/glemitter.h"
#include "oem/render/gpdoptions.h"
#include "oem/render/hookdevice.h"
#include "oem/render/hooks.h"
#include "oem/render/passhooks.h"
#include "oem/render/pathwalker.h"
#include "oem/render/patternbrush.h"
#include "oem/render/pclpalette.h"
#include "oem/render/pclwriters.h"
#include "oem/render/rowcompress.h"
#include "oem/shared/oemdevmode.h"
#include "platform/ddi/gdi/engdraw.h"

namespace {

constexpr uint32_t kRopCopy = 0xFC;  // the raster operation of a plain copy

// When the two don't meet, the result is inverted, not zero: {0,0,10,10} with {20,0,30,10} gives
// left 20 and right 10. Callers must therefore pass it to Empty before they use its width or
// height.
RECTL Intersect(const RECTL& a, const RECTL& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
          std::min(a.bottom, b.bottom)};
}
// Right and bottom are exclusive, so equal edges hold no pixel and inverted ones count as empty
// too.
bool Empty(const RECTL& r) { return r.right <= r.left || r.bottom <= r.top; }

// The raster set-up of a source bitmap.
bool PrepareRaster(const HookDevice& c, SURFOBJ* target, SURFOBJ* source, uint32_t rop3) {
  // The check stands before the set-up, so a missing surface fails with the last error set and
  // nothing sent.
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
  // A missing or trivial clip cuts nothing, so fn gets the bounds once, unchanged.
  if (!clip || clip->iDComplexity == DC_TRIVIAL) return fn(bounds);
  if (clip->iDComplexity == DC_RECT) {
    const RECTL r = Intersect(clip->rclBounds, bounds);
    // A clip that misses the bounds counts as success; only fn itself can report a failure here.
    return Empty(r) || fn(r);
  }
  return ForEachComplexClipRect(clip, [&](const RECTL& c) {
    const RECTL r = Intersect(c, bounds);
    return Empty(r) || fn(r);
  });
}

}  // namespace

// The operands choose the way: source and mask together go to the engine, a source alone goes out
// as raster, and no source means a fill with the brush.
BOOL OemBitBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
               XLATEOBJ* translation, RECTL* targetRect, POINTL* sourcePoint, POINTL* maskPoint,
               BRUSHOBJ* brush, POINTL* brushOrigin, ROP4 rop4) {
  HookDevice c(target);
  // A null target rectangle goes to the saved hook even in colour vector mode, and the device is
  // then returned to PCL before that hook runs. With no saved hook the answer is FALSE.
  if (!c.ColourVector() || !targetRect) {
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
    // The low byte of a ROP4 is the operation for the foreground, the one that counts without a
    // mask: 0xCCCC gives 0xCC.
    if (!PrepareRaster(c, target, source, rop4 & 0xFF)) return FALSE;
    const POINTL from = sourcePoint ? *sourcePoint : POINTL{0, 0};
    // A blit never stretches, so the source extent and the destination size are the same numbers.
    return SendBitmap(c.device, source, brush, POINTL{to.left, to.top},
                      SIZEL{to.right - to.left, to.bottom - to.top}, from, to.right - to.left,
                      to.bottom - to.top, clip, translation, brushOrigin);
  }
  // A fill: the brush through KV-GL/2.
  SelectGraphicsColorMap(c.device);
  VectorPaint paint;
  // The chain stops at the first step that fails, and the hook returns FALSE before any rectangle
  // is filled.
  if (!RunPendingSetup(c.device) || !SetRop3(c.device, rop4 & 0xFF) ||
      !MakeFillPaint(c.device, &paint, brushOrigin, brush, 0) || !ApplyFillPaint(c.device, paint) ||
      !SetPenWidth(c.device, 0, false) || !SetClip(c.device, clip))
    return FALSE;
  // This decides how a complex clip is applied. Up to 300 dpi each clip rectangle becomes the
  // input window and the whole target is filled through it; above that, or without a public device
  // mode, the target itself is cut to each clip rectangle and no window is set.
  const bool lowResolution = c.device->pPublicDM && c.device->pPublicDM->dmYResolution <= 300;
  bool ok = true;
  if (clip && clip->iDComplexity == DC_COMPLEX) {
    // The bounds are meant to cut nothing, as the target is applied inside the lambda. Halving the
    // limits keeps the width at 2147483647, which still fits in 32 bits.
    ok = ForEachClipRect(clip, RECTL{INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2},
                         [&](const RECTL& r) {
                           if (lowResolution)
                             return SetInputWindow(c.device, &r, false) &&
                                    FillRectangle(c.device, &to);
                           const RECTL part = Intersect(r, to);
                           return Empty(part) || FillRectangle(c.device, &part);
                         });
  } else {
    // A rectangle clip has already been given to SetClip, so the target goes out uncut.
    ok = FillRectangle(c.device, &to);
  }
  // The reset stands left of && so that it runs even after a failed fill; otherwise the window
  // would stay in force for whatever is drawn next.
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
  // No clip, a trivial one and a complex one all go to SendBitmap, which walks a complex clip's
  // rectangles itself.
  if (!clip || clip->iDComplexity != DC_RECT)
    return SendBitmap(c.device, source, nullptr, POINTL{to.left, to.top},
                      SIZEL{to.right - to.left, to.bottom - to.top}, from, to.right - to.left,
                      to.bottom - to.top, clip, translation, nullptr);
  // The whole intersection, its rows exactly as announced.
  const RECTL part = Intersect(to, clip->rclBounds);
  if (Empty(part)) return TRUE;
  // SendBitmapRect sends neither palette nor brush colour, so both must be set here first, as
  // SendBitmap does for its own callers.
  LoadBitmapPalette(c.device, translation, c.pdev->rasterColor, source->iBitmapFormat, nullptr);
  SelectBrushColor(c.device, nullptr, nullptr, c.pdev->rasterColor, source->iBitmapFormat);
  // The source start moves by as much as the clip cut off: a target at (100, 200) cut to begin at
  // (110, 205) reads from 10 columns and 5 rows further in.
  const POINTL shifted{from.x + (part.left - to.left), from.y + (part.top - to.top)};
  return SendBitmapRect(c.device, source, part, shifted, translation);
}

namespace {

// 0x66 is source XOR destination, and 0 paints black whatever the source. With page 0xF0 and
// bitmap 0x3C the first pass gives 0xCC. Inside the region black makes that 0 and the second pass
// 0x3C, the bitmap; outside it, 0xCC XOR 0x3C is 0xF0 again, the page.
constexpr uint32_t kRopXor = 0x66, kRopBlack = 0;

// A bitmap combined through a clip region: the page XOR the bitmap, the
// region black, then XOR the bitmap again, so that inside the region the
// bitmap replaces the page and outside it the page is as it was.
bool ThroughRegion(const HookDevice& c, SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip,
                   XLATEOBJ* translation, BRUSHOBJ* brush, const RECTL& to, const RECTL& from) {
  // Both passes share this lambda because they cancel outside the region only if they send the
  // same pixels to the same place. The clip is left out on purpose: the black fill alone applies
  // it.
  auto send = [&] {
    return SendBitmap(c.device, source, brush, POINTL{to.left, to.top},
                      SIZEL{from.right - from.left, from.bottom - from.top},
                      POINTL{from.left, from.top}, to.right - to.left, to.bottom - to.top, nullptr,
                      translation, nullptr);
  };
  if (!PrepareRaster(c, target, source, kRopXor) || !send()) return false;
  // The path is created for the caller, who has to delete it; the pointer does so on each return
  // below.
  std::unique_ptr<PATHOBJ, void (*)(PATHOBJ*)> region(CLIPOBJ_ppoGetPath(clip), &EngDeletePath);
  if (!region) return false;
  VectorPaint black;
  // The window holds the black to the target rectangle. Where the region reaches beyond the
  // bitmap, no second pass would cover the black again.
  if (!SetClip(c.device, nullptr) || !SetRop3(c.device, kRopBlack) ||
      !SetInputWindow(c.device, &to, false) || !MakeSolidFillPaint(c.device, &black, 0) ||
      !DrawPath(c.device, region.get(), nullptr, &black) || !ResetInputWindow(c.device, false))
    return false;
  // The fill left raster operation 0 in force, so the set-up is repeated to bring back XOR before
  // the second pass.
  return PrepareRaster(c, target, source, kRopXor) && send();
}

// Greyscale pages of 2 or 6 to a sheet: the plug-in draws a clipped
// bitmap only when it is neither cut on the left nor squeezed.
bool EngineDrawsGreyNup(const HookDevice& c, const RECTL& to, const RECTL& from,
                        const RECTL& clipped, const RECTL& bounds) {
  const auto* dm = static_cast<const OemPrivateDevmode*>(c.device->pOEMDM);
  // Only printAsGray 1 with nupChoice 2 or 4 can pass a bitmap to the engine; without a private
  // device mode the plug-in keeps it.
  if (!dm || dm->printAsGray != 1 || (dm->nupChoice != 2 && dm->nupChoice != 4)) return false;
  const LONG tw = to.right - to.left, sw = from.right - from.left;
  // A source 50 wide shown 100 wide fails the width test and goes to the engine. The ratios of
  // height to width are compared as whole numbers, and tw and sw are tested before them so that
  // neither division meets a zero.
  const bool plain = to.left >= 0 && sw == clipped.right - clipped.left &&
                     to.right >= bounds.left && to.right <= bounds.right && tw > 0 && sw > 0 &&
                     (from.bottom - from.top) / sw == (to.bottom - to.top) / tw;
  return !plain;
}

}  // namespace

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
  auto engine = [&] {
    return EngStretchBlt(target, source, mask, clip, translation, adjustment, halftoneOrigin,
                         targetRect, sourceRect, maskPoint, mode);
  };
  if (!c.ColourVector() || !targetRect || !sourceRect) return unidrv();
  if (mask) return engine();
  RECTL to = *targetRect, from = *sourceRect;
  // Equal edges are not mirrored and pass on; SendBitmap answers an empty size with success and
  // sends no raster.
  if (to.right < to.left || to.bottom < to.top || from.right < from.left || from.bottom < from.top)
    return unidrv();  // mirrored copies are the driver's
  if (clip && clip->iDComplexity == DC_COMPLEX) {
    const RECTL& b = clip->rclBounds;
    // Only the sizes of the clip's bounds and the target are compared, not their positions: a
    // target 40 wide under bounds 30 wide goes to the engine.
    if (to.left < 0 || b.right - b.left < to.right - to.left ||
        b.bottom - b.top < to.bottom - to.top)
      return engine();
    return ThroughRegion(c, target, source, clip, translation, nullptr, to, from);
  }
  if (!PrepareRaster(c, target, source, kRopCopy)) return FALSE;
  if (clip && clip->iDComplexity == DC_RECT) {
    // Both rectangles clipped in proportion, far edges rounded up.
    const RECTL part = Intersect(to, clip->rclBounds);
    if (Empty(part)) return TRUE;
    const int64_t tw = to.right - to.left, th = to.bottom - to.top;
    const int64_t sw = from.right - from.left, sh = from.bottom - from.top;
    // An empty source ends here, and the divisions by tw and th below can't meet a zero.
    if (tw <= 0 || th <= 0 || sw <= 0 || sh <= 0) return TRUE;
    if (EngineDrawsGreyNup(c, to, from, part, clip->rclBounds)) return engine();
    // Near edges round down and far edges up, so a source pixel that is only partly inside the
    // clip is kept. With 50 source columns on 100 target columns, a clip from 11 to 91 gives 5 to
    // 46. The products are 64-bit because two 32-bit lengths can overflow when multiplied.
    auto scaleDown = [](int64_t v, int64_t num, int64_t den) { return v * num / den; };
    auto scaleUp = [](int64_t v, int64_t num, int64_t den) { return (v * num + den - 1) / den; };
    RECTL s{LONG(from.left + scaleDown(part.left - to.left, sw, tw)),
            LONG(from.top + scaleDown(part.top - to.top, sh, th)),
            LONG(from.left + scaleUp(part.right - to.left, sw, tw)),
            LONG(from.top + scaleUp(part.bottom - to.top, sh, th))};
    // The clip is now part of both rectangles, which is why SendBitmap gets none.
    to = part, from = s;
  }
  return SendBitmap(c.device, source, nullptr, POINTL{to.left, to.top},
                    SIZEL{from.right - from.left, from.bottom - from.top},
                    POINTL{from.left, from.top}, to.right - to.left, to.bottom - to.top, nullptr,
                    translation, nullptr);
}

BOOL OemStretchBltROP(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
                      XLATEOBJ* translation, COLORADJUSTMENT* adjustment, POINTL* halftoneOrigin,
                      RECTL* targetRect, RECTL* sourceRect, POINTL* maskPoint, ULONG mode,
                      BRUSHOBJ* brush, DWORD rop4) {
  HookDevice c(target);
  // The entry test is DrawsVectors, where the other hooks ask ColourVector, so colour mode is
  // asked separately before the device is returned to PCL.
  if (!c.DrawsVectors() || !targetRect || !sourceRect) {
    if (c.ColourVector()) ReturnToPcl(c.device);
    StretchBltROPFn* unidrv = c.Saved<StretchBltROPFn>(kHookStretchBltROP);
    return unidrv ? unidrv(target, source, mask, clip, translation, adjustment, halftoneOrigin,
                           targetRect, sourceRect, maskPoint, mode, brush, rop4)
                  : FALSE;
  }
  if (mask || (clip && clip->iDComplexity == DC_COMPLEX)) {
    if (c.ColourVector()) ReturnToPcl(c.device);
    return EngStretchBltROP(target, source, mask, clip, translation, adjustment, halftoneOrigin,
                            targetRect, sourceRect, maskPoint, mode, brush, rop4);
  }
  const RECTL to = *targetRect, from = *sourceRect;
  const uint32_t rop3 = rop4 & 0xFF;
  // 0xF0 copies the pattern and 0xCC the source; neither reads the page, so in a rectangle clip
  // both take the three-step way and the bitmap goes out twice. Another operation, such as 0x66,
  // is sent once with its own code.
  if (clip && clip->iDComplexity == DC_RECT && (rop3 == 0xF0 || rop3 == 0xCC))
    return ThroughRegion(c, target, source, clip, translation, brush, to, from);
  if (!PrepareRaster(c, target, source, rop3)) return FALSE;
  return SendBitmap(c.device, source, brush, POINTL{to.left, to.top},
                    SIZEL{from.right - from.left, from.bottom - from.top},
                    POINTL{from.left, from.top}, to.right - to.left, to.bottom - to.top, clip,
                    translation, nullptr);
}
