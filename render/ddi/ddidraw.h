// The drawing entries' two special roads: the band paths, by which the
// engine draws a call into the current band bitmap, and the rewrites of
// calls whose complex clip region the page-description device cannot take.
#pragma once

#include "platform/ddi/gdi/engobj.h"
#include "platform/ddi/winddi.h"

class GNTDevice;
struct PathRecord;

namespace banddraw {

BOOL StrokePath(GNTDevice* device, SURFOBJ* band, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* transform,
                BRUSHOBJ* brush, POINTL* brushOrigin, LINEATTRS* line, MIX mix);
BOOL FillPath(GNTDevice* device, SURFOBJ* band, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush,
              POINTL* brushOrigin, MIX mix, FLONG options);
BOOL StrokeAndFillPath(GNTDevice* device, SURFOBJ* band, PATHOBJ* path, CLIPOBJ* clip,
                       XFORMOBJ* transform, BRUSHOBJ* strokeBrush, LINEATTRS* line,
                       BRUSHOBJ* fillBrush, POINTL* brushOrigin, MIX mix, FLONG options);
BOOL Paint(GNTDevice* device, SURFOBJ* band, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin,
           MIX mix);
BOOL BitBlt(GNTDevice* device, SURFOBJ* band, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
            XLATEOBJ* translation, RECTL* targetRect, POINTL* sourcePoint, POINTL* maskPoint,
            BRUSHOBJ* brush, POINTL* brushOrigin, ROP4 rop4);
BOOL StretchBlt(GNTDevice* device, SURFOBJ* band, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
                XLATEOBJ* translation, COLORADJUSTMENT* adjustment, POINTL* halftoneOrigin,
                RECTL* targetRect, RECTL* sourceRect, POINTL* maskPoint);
BOOL CopyBits(GNTDevice* device, SURFOBJ* band, SURFOBJ* source, CLIPOBJ* clip,
              XLATEOBJ* translation, RECTL* targetRect, POINTL* sourcePoint);
BOOL RealizeBrush(GNTDevice* device, BRUSHOBJ* brush, SURFOBJ* band, SURFOBJ* pattern,
                  SURFOBJ* mask, XLATEOBJ* translation, ULONG hatch);
// The engine's text into the band, once per band clip.
BOOL TextOut(GNTDevice* device, SURFOBJ* band, STROBJ* string, FONTOBJ* font, CLIPOBJ* clip,
             RECTL* extra, RECTL* opaque, BRUSHOBJ* foreground, BRUSHOBJ* opaqueBrush,
             POINTL* brushOrigin, MIX mix);

}  // namespace banddraw

namespace regionclip {

// Whether the call's clip must be rewritten for the device.
bool NeedsRewrite(GNTDevice* device, CLIPOBJ* clip);
// The stroke as a path of the line runs visible through the clip; 0 for
// geometric lines, Beziers and a clip that hides every line.
BOOL StrokePath(GNTDevice* device, SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip,
                XFORMOBJ* transform, BRUSHOBJ* brush, POINTL* brushOrigin, LINEATTRS* line,
                MIX mix);
// A rectangle filled as the clip region itself; 0 for any other path.
BOOL FillPath(GNTDevice* device, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin,
              MIX mix, FLONG options);
// A pattern-only blit as a fill of the region (its path, or its outline);
// anything else goes to the device's BitBlt unchanged.
BOOL BitBlt(GNTDevice* device, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* translation,
            RECTL* targetRect, POINTL* sourcePoint, POINTL* maskPoint, BRUSHOBJ* brush,
            POINTL* brushOrigin, ROP4 rop4);
// The outline of a region of rectangles stacked without gaps, each
// overlapping the one above; none for any other region.
PATHOBJ* BuildRegionOutline(CLIPOBJ* clip);

}  // namespace regionclip
