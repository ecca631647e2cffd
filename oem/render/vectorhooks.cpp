// The vector drawing hooks: fills and strokes drawn in KV-GL/2 when the
// device draws vectors, and the blending, paint and line hooks that the
// universal driver draws once the printer is back in PCL.
#include <memory>

#include "oem/render/colormaps.h"
#include "oem/render/glcontext.h"
#include "oem/render/glemitter.h"
#include "oem/render/gpdoptions.h"
#include "oem/render/hookdevice.h"
#include "oem/render/hooks.h"
#include "oem/render/passhooks.h"
#include "oem/render/pathwalker.h"
#include "oem/render/patternbrush.h"
#include "oem/shared/oemdevmode.h"

namespace {

// Lets unique_ptr free engine clip objects on every return path of a hook.
struct ClipDeleter {
  void operator()(CLIPOBJ* clip) const { EngDeleteClip(clip); }
};
struct PathDeleter {
  void operator()(PATHOBJ* path) const { EngDeletePath(path); }
};

// The one axis-aligned rectangle a path holds: its record closed, of four
// points or five with the last on the first, without curves.
bool OneRectangle(PATHOBJ* path, POINTFIX corners[4]) {
  // The enumeration is restarted first, since an earlier reader may have left it part of the way
  // through the path.
  PATHOBJ_vEnumStart(path);
  PATHDATA data{};
  const BOOL more = PATHOBJ_bEnum(path, &data);
  // PATHOBJ_bEnum returns TRUE while records remain, so a path of several records is refused here
  // along with open and curved ones.
  if (more || !(data.flags & PD_CLOSEFIGURE) || (data.flags & PD_BEZIERS) || !data.pptfx)
    return false;
  if (data.count != 4 && !(data.count == 5 && data.pptfx[4].x == data.pptfx[0].x &&
                           data.pptfx[4].y == data.pptfx[0].y))
    return false;
  const POINTFIX* p = data.pptfx;
  // The two tests cover both ways round: (10,5) (70,5) (70,30) (10,30) starts across, (10,5)
  // (10,30) (70,30) (70,5) starts down. In either case points 0 and 2 are opposite corners, which
  // OemFillPath relies on.
  const bool across = p[0].y == p[1].y && p[2].y == p[3].y && p[0].x == p[3].x && p[1].x == p[2].x;
  const bool down = p[0].y == p[3].y && p[1].y == p[2].y && p[0].x == p[1].x && p[2].x == p[3].x;
  if (!across && !down) return false;
  for (int i = 0; i < 4; ++i) corners[i] = p[i];
  return true;
}

// The hand-backs: the printer returns to PCL before the driver draws.
template <HookPosition P, class Fn, class... A>
BOOL HandBack(SURFOBJ* surface, A... args) {
  HookDevice c(surface);
  if (c.ColourVector()) ReturnToPcl(c.device);
  // Fn must be the signature of the function saved at position P, as the slot itself holds an
  // untyped PFN.
  Fn* unidrv = c.Saved<Fn>(P);
  return unidrv ? unidrv(args...) : FALSE;
}

}  // namespace

BOOL OemFillPath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush,
                 POINTL* brushOrigin, MIX mix, FLONG options) {
  if (!surface) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  HookDevice c(surface);
  // Used both when the device draws no vectors and when a complex clip meets a path that is not a
  // rectangle. It passes on the caller's own path and clip, so it must run before the two are
  // exchanged below.
  auto handBack = [&] {
    if (c.ColourVector()) ReturnToPcl(c.device);
    FillPathFn* unidrv = c.Saved<FillPathFn>(kHookFillPath);
    return unidrv ? unidrv(surface, path, clip, brush, brushOrigin, mix, options) : FALSE;
  };
  if (!c.DrawsVectors()) return handBack();
  // In a complex clip only a rectangle is drawn: the clip region's
  // outline filled within the rectangle. Any other path there goes to the
  // universal driver rather than being dropped.
  std::unique_ptr<PATHOBJ, PathDeleter> region;
  std::unique_ptr<CLIPOBJ, ClipDeleter> rectangle;
  if (clip && clip->iDComplexity == DC_COMPLEX) {
    POINTFIX p[4];
    if (!path) return FALSE;
    if (!OneRectangle(path, p)) return handBack();
    // The path from CLIPOBJ_ppoGetPath belongs to the caller, so region frees it when the hook
    // returns.
    region.reset(CLIPOBJ_ppoGetPath(clip));
    rectangle.reset(EngCreateClip());
    if (!region || !rectangle) return FALSE;
    // Path points are 28.4 fixed point: shifting by 4 gives whole pixels and drops the fraction,
    // so 165 (10.3125) becomes 10.
    rectangle->rclBounds = {p[0].x >> 4, p[0].y >> 4, p[2].x >> 4, p[2].y >> 4};
    rectangle->iDComplexity = DC_RECT;
    rectangle->iFComplexity = FC_RECT;
    rectangle->iMode = 0;
    rectangle->fjOptions = 0;
    // Path and clip change roles: the region's outline is now filled and the rectangle limits it.
    // The two unique_ptrs must outlive these plain pointers, so they are declared at function
    // level.
    path = region.get();
    clip = rectangle.get();
  }
  // The engine leaves out the clip object of a fill that nothing clips: it
  // is filled under a trivial clip, as a stroke is, not dropped.
  CLIPOBJ trivial{};
  if (!clip) {
    trivial.iDComplexity = DC_TRIVIAL;
    trivial.iFComplexity = FC_RECT;
    trivial.rclBounds = {0, 0, surface->sizlBitmap.cx, surface->sizlBitmap.cy};
    clip = &trivial;
  }
  SelectGraphicsColorMap(c.device);
  if (!RunPendingSetup(c.device)) return FALSE;
  VectorPaint fill;
  // The steps run left to right and stop at the first failure, which returns FALSE without trying
  // the universal driver. The clip is set before the paint and the figure, so that the window
  // already holds when drawing starts.
  if (!SetRopFromMix(c.device, mix) || !SetClip(c.device, clip) ||
      !MakeFillPaint(c.device, &fill, brushOrigin, brush, options) ||
      !DrawPath(c.device, path, nullptr, &fill))
    return FALSE;
  // A rectangular clip leaves an input window behind that would cut off later drawing. The
  // rectangle made for a complex clip is reset here as well, because its complexity is DC_RECT
  // too.
  if (clip->iDComplexity == DC_RECT && !ResetInputWindow(c.device, false)) return FALSE;
  return TRUE;
}

BOOL OemStrokePath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* transform,
                   BRUSHOBJ* brush, POINTL* brushOrigin, LINEATTRS* line, MIX mix) {
  // The HookDevice is built before the surface is tested, and one test then covers both a null
  // surface and a surface without a device.
  HookDevice c(surface);
  if (!surface || !c.device) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  if (!c.DrawsVectors()) {
    if (c.ColourVector()) ReturnToPcl(c.device);
    StrokePathFn* unidrv = c.Saved<StrokePathFn>(kHookStrokePath);
    return unidrv ? unidrv(surface, path, clip, transform, brush, brushOrigin, line, mix) : FALSE;
  }
  VectorPaint pen;
  SelectGraphicsColorMap(c.device);
  // Unlike the fill, a stroke hands a missing or complex clip straight to SetClip. The null last
  // argument of DrawPath means that the figure gets no fill.
  if (!RunPendingSetup(c.device) || !SetRopFromMix(c.device, mix) || !SetClip(c.device, clip) ||
      !MakeLinePaint(c.device, &pen, brushOrigin, brush) ||
      !SetLineAttributes(c.device, line, transform) || !DrawPath(c.device, path, &pen, nullptr))
    return FALSE;
  if (clip && clip->iDComplexity == DC_RECT && !ResetInputWindow(c.device, false)) return FALSE;
  return TRUE;
}

BOOL OemStrokeAndFillPath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* transform,
                          BRUSHOBJ* strokeBrush, LINEATTRS* line, BRUSHOBJ* fillBrush,
                          POINTL* brushOrigin, MIX mix, FLONG options) {
  HookDevice c(surface);
  if (!surface || !c.device) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  if (!c.DrawsVectors()) {
    if (c.ColourVector()) ReturnToPcl(c.device);
    StrokeAndFillPathFn* unidrv = c.Saved<StrokeAndFillPathFn>(kHookStrokeAndFillPath);
    return unidrv ? unidrv(surface, path, clip, transform, strokeBrush, line, fillBrush,
                           brushOrigin, mix, options)
                  : FALSE;
  }
  // Pen and fill are both prepared before the single DrawPath call, so the figure is sent once
  // with both paints. The two brushes share one brush origin.
  VectorPaint pen, fill;
  SelectGraphicsColorMap(c.device);
  if (!RunPendingSetup(c.device) || !SetRopFromMix(c.device, mix) || !SetClip(c.device, clip) ||
      !MakeLinePaint(c.device, &pen, brushOrigin, strokeBrush) ||
      !MakeFillPaint(c.device, &fill, brushOrigin, fillBrush, options) ||
      !SetLineAttributes(c.device, line, transform) || !DrawPath(c.device, path, &pen, &fill))
    return FALSE;
  if (clip && clip->iDComplexity == DC_RECT && !ResetInputWindow(c.device, false)) return FALSE;
  return TRUE;
}

BOOL OemAlphaBlend(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* translation,
                   RECTL* targetRect, RECTL* sourceRect, void* blend) {
  // The target is passed twice: HandBack takes the first to find the device, and the second
  // becomes the first argument of the universal driver's function.
  return HandBack<kHookAlphaBlend, AlphaBlendFn>(target, target, source, clip, translation,
                                                 targetRect, sourceRect, blend);
}

BOOL OemGradientFill(SURFOBJ* target, CLIPOBJ* clip, XLATEOBJ* translation, void* vertices,
                     ULONG vertexCount, PVOID mesh, ULONG meshCount, RECTL* extents,
                     POINTL* ditherOrigin, ULONG mode) {
  return HandBack<kHookGradientFill, GradientFillFn>(target, target, clip, translation, vertices,
                                                     vertexCount, mesh, meshCount, extents,
                                                     ditherOrigin, mode);
}

BOOL OemPaint(SURFOBJ* surface, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin, MIX mix) {
  // Tested here because HandBack itself does not check the surface or set an error code.
  if (!surface) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  return HandBack<kHookPaint, PaintFn>(surface, surface, clip, brush, brushOrigin, mix);
}

BOOL OemLineTo(SURFOBJ* surface, CLIPOBJ* clip, BRUSHOBJ* brush, LONG x1, LONG y1, LONG x2, LONG y2,
               RECTL* bounds, MIX mix) {
  // Lines go to the universal driver even in modes where paths are drawn as vectors. Two lines in
  // a row cause one return to PCL, not two.
  return HandBack<kHookLineTo, LineToFn>(surface, surface, clip, brush, x1, y1, x2, y2, bounds,
                                         mix);
}
