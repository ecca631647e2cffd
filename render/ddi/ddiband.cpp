// The band paths of the drawing entries: the call is drawn by the engine
// into the band bitmap, through the band's clips, scaled by the page scale.
#include <algorithm>
#include <cstdlib>

#include "platform/ddi/font/engfont.h"
#include "platform/ddi/gdi/engdraw.h"
#include "render/ddi/ddidraw.h"
#include "render/device/ntdevice.h"

namespace banddraw {

namespace {

constexpr ULONG kPatternBrush = 0xFFFFFFFF;

// Runs `draw` once per clip of the enumerator; a path that the controller
// scaled is drawn in unit scale. Ends with the restore.
template <class Draw>
BOOL EachClip(GBandController& band, CLIPOBJ* clip, bool unitScale, Draw&& draw) {
  BOOL done = 1;
  {
    GBandController::ClipEnumerator clips(band, clip);
    CLIPOBJ* each = nullptr;
    while (clips.Next(&each)) {
      if (unitScale) band.EnterUnitScale();
      if (!draw(each)) done = 0;
      if (unitScale) band.LeaveUnitScale();
    }
  }
  band.Restore();
  return done;
}

template <class Draw>
BOOL DrawPath(GNTDevice* device, PATHOBJ* path, CLIPOBJ* clip, Draw&& draw) {
  GBandController& band = device->Band();
  band.MarkDirty();
  PathRecord record{path ? path->fl : 0, path, 0};
  const bool scaled = band.ScalePath(record);
  return EachClip(band, clip, scaled, [&](CLIPOBJ* each) { return draw(record.path, each); });
}

}  // namespace

BOOL StrokePath(GNTDevice* device, SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip,
                XFORMOBJ* transform, BRUSHOBJ* brush, POINTL* brushOrigin, LINEATTRS* line,
                MIX mix) {
  return DrawPath(device, path, clip, [&](PATHOBJ* p, CLIPOBJ* c) {
    return EngStrokePath(surface, p, c, transform, brush, brushOrigin, line, mix);
  });
}

BOOL FillPath(GNTDevice* device, SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush,
              POINTL* brushOrigin, MIX mix, FLONG options) {
  return DrawPath(device, path, clip, [&](PATHOBJ* p, CLIPOBJ* c) {
    return EngFillPath(surface, p, c, brush, brushOrigin, mix, options);
  });
}

BOOL StrokeAndFillPath(GNTDevice* device, SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip,
                       XFORMOBJ* transform, BRUSHOBJ* strokeBrush, LINEATTRS* line,
                       BRUSHOBJ* fillBrush, POINTL* brushOrigin, MIX mix, FLONG options) {
  return DrawPath(device, path, clip, [&](PATHOBJ* p, CLIPOBJ* c) {
    return EngStrokeAndFillPath(surface, p, c, transform, strokeBrush, line, fillBrush, brushOrigin,
                                mix, options);
  });
}

BOOL Paint(GNTDevice* device, SURFOBJ* surface, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin,
           MIX mix) {
  GBandController& band = device->Band();
  band.MarkDirty();
  const bool trivial = !clip || clip->iDComplexity == DC_TRIVIAL;
  if (band.IsScaled() && brush && brush->iSolidColor == kPatternBrush) {
    return EachClip(band, clip, false,
                    [&](CLIPOBJ* c) { return EngPaint(surface, c, brush, brushOrigin, mix); });
  }
  if (band.IsScaled() && !trivial) {
    // A solid paint of a scaled region: the region's own path, scaled,
    // filled through its scaled bounds.
    BOOL done = 1;
    RECTL bounds = clip->rclBounds;
    band.ScaleRect(&bounds);
    const RECTL in = band.BandRect();
    bounds = RECTL{std::max(bounds.left, in.left), std::max(bounds.top, in.top),
                   std::min(bounds.right, in.right), std::min(bounds.bottom, in.bottom)};
    if (bounds.left < bounds.right && bounds.top < bounds.bottom) {
      CLIPOBJ* rect = EngCreateClip();
      PATHOBJ* region = CLIPOBJ_ppoGetPath(clip);
      if (rect && region) {
        rect->iDComplexity = DC_RECT;
        rect->iFComplexity = FC_RECT;
        rect->rclBounds = bounds;
        PathRecord record{region->fl, region, 0};
        band.ScalePath(record);
        band.EnterUnitScale();
        done = EngFillPath(surface, record.path, rect, brush, brushOrigin, mix, FP_ALTERNATEMODE);
        band.LeaveUnitScale();
      } else {
        done = 0;
        EngSetLastError(ERROR_NOT_ENOUGH_MEMORY);
      }
      if (region) EngDeletePath(region);
      if (rect) EngDeleteClip(rect);
    }
    band.Restore();
    return done;
  }
  BOOL done = 1;
  CLIPOBJ* c = clip;
  if (band.ClipToBand(&c)) done = EngPaint(surface, c, brush, brushOrigin, mix);
  band.Restore();
  return done;
}

BOOL BitBlt(GNTDevice* device, SURFOBJ* surface, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
            XLATEOBJ* translation, RECTL* targetRect, POINTL* sourcePoint, POINTL* maskPoint,
            BRUSHOBJ* brush, POINTL* brushOrigin, ROP4 rop4) {
  GBandController& band = device->Band();
  if (device->GetWatermarkBracket()) {
    band.Restore();
    return device->BitBlt(source, mask, clip, translation, targetRect, sourcePoint, maskPoint,
                          brush, brushOrigin, rop4);
  }
  if (!targetRect) return 1;
  band.MarkDirty();
  RECTL scaled = *targetRect;
  band.ScaleRect(&scaled);
  const LONG width = std::abs(targetRect->right - targetRect->left);
  const LONG height = std::abs(targetRect->bottom - targetRect->top);
  return EachClip(band, clip, false, [&](CLIPOBJ* c) {
    return device->BitBltOnSurface(surface, source, mask, c, translation, &scaled, sourcePoint,
                                   width, height, maskPoint, brush, brushOrigin, rop4);
  });
}

BOOL StretchBlt(GNTDevice* device, SURFOBJ* surface, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
                XLATEOBJ* translation, COLORADJUSTMENT* adjustment, POINTL* halftoneOrigin,
                RECTL* targetRect, RECTL* sourceRect, POINTL* maskPoint) {
  GBandController& band = device->Band();
  if (!targetRect) return 1;
  band.MarkDirty();
  RECTL scaled = *targetRect;
  band.ScaleRect(&scaled);
  return EachClip(band, clip, false, [&](CLIPOBJ* c) {
    return device->StretchBltOnSurface(surface, source, mask, c, translation, adjustment,
                                       halftoneOrigin, &scaled, sourceRect, maskPoint, HALFTONE);
  });
}

BOOL CopyBits(GNTDevice* device, SURFOBJ* surface, SURFOBJ* source, CLIPOBJ* clip,
              XLATEOBJ* translation, RECTL* targetRect, POINTL* sourcePoint) {
  GBandController& band = device->Band();
  if (!targetRect) return 1;
  band.MarkDirty();
  RECTL scaled = *targetRect;
  band.ScaleRect(&scaled);
  const LONG width = std::abs(targetRect->right - targetRect->left);
  const LONG height = std::abs(targetRect->bottom - targetRect->top);
  return EachClip(band, clip, false, [&](CLIPOBJ* c) {
    return device->CopyBitsOnSurface(surface, source, c, translation, &scaled, sourcePoint, width,
                                     height);
  });
}

BOOL RealizeBrush(GNTDevice* device, BRUSHOBJ* brush, SURFOBJ* surface, SURFOBJ* pattern,
                  SURFOBJ* mask, XLATEOBJ* translation, ULONG hatch) {
  const BOOL done =
      device->RealizeBrushOnSurface(brush, surface, pattern, mask, translation, hatch);
  device->Band().Restore();
  return done;
}

BOOL TextOut(GNTDevice* device, SURFOBJ* surface, STROBJ* string, FONTOBJ* font, CLIPOBJ* clip,
             RECTL* extra, RECTL* opaque, BRUSHOBJ* foreground, BRUSHOBJ* opaqueBrush,
             POINTL* brushOrigin, MIX mix) {
  GBandController& band = device->Band();
  band.MarkDirty();
  return EachClip(band, clip, false, [&](CLIPOBJ* c) {
    return EngTextOut(surface, string, font, c, extra, opaque, foreground, opaqueBrush, brushOrigin,
                      mix);
  });
}

}  // namespace banddraw
