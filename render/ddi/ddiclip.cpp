// Drawing calls under a complex clip region that the page-description
// device cannot clip to, rewritten into forms it takes: the visible line
// runs as a path, a rectangle fill as a fill of the region's own path, and
// a pattern blit as a fill of the region's path or outline.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "platform/ddi/gdi/engdraw.h"
#include "render/ddi/ddidraw.h"
#include "render/device/ntdevice.h"

namespace regionclip {

namespace {

// Trades the clip region for geometry: the region, or what is visible through it, becomes a path
// the device strokes or fills. NeedsRewrite decides whether a call belongs here and rules out a
// null device or clip, which the rewrites then use without checking. Temporary paths and clips
// live in scope owners until the device call has returned. StrokePath and FillPath return 0 when
// they cannot express the call, while BitBlt falls back to the device's own blit when the region
// has no outline.
constexpr ULONG kClipLineBuffer = 832;
constexpr FLONG kWinding = 2;

// Deletes the path on any return. Null is skipped, so a failed creation can be stored first and
// tested afterwards. Keep these as locals: a copy would delete the same path twice.
struct PathOwner {
  PATHOBJ* path;
  ~PathOwner() {
    if (path) EngDeletePath(path);
  }
};
struct ClipOwner {
  CLIPOBJ* clip;
  ~ClipOwner() {
    if (clip) EngDeleteClip(clip);
  }
};

// The caller owns the result and must release it with EngDeleteClip. The corners may come in any
// order: (12, 18) to (2, 3) is stored as 2, 3, 12, 18.
CLIPOBJ* RectangleClip(const RECTL& bounds) {
  CLIPOBJ* clip = EngCreateClip();
  if (!clip) return nullptr;
  clip->iDComplexity = DC_RECT;
  clip->iFComplexity = FC_RECT;
  clip->iMode = 0;
  clip->fjOptions = 0;
  clip->rclBounds = RECTL{std::min(bounds.left, bounds.right), std::min(bounds.top, bounds.bottom),
                          std::max(bounds.left, bounds.right), std::max(bounds.top, bounds.bottom)};
  return clip;
}

}  // namespace

// Only a DC_COMPLEX clip qualifies; rectangular and trivial clips go to the device as they are.
bool NeedsRewrite(GNTDevice* device, CLIPOBJ* clip) {
  return device && clip && clip->iDComplexity == DC_COMPLEX && !device->CanClipToPath();
}

BOOL StrokePath(GNTDevice* device, SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip,
                XFORMOBJ* transform, BRUSHOBJ* brush, POINTL* brushOrigin, LINEATTRS* line,
                MIX mix) {
  // Refused before anything is allocated or enumerated. A null line passes this test and counts as
  // not geometric.
  if (!path || (line && (line->fl & LA_GEOMETRIC)) || (path->fl & PO_BEZIERS)) return 0;
  PathOwner runs{EngCreatePath()};
  if (!runs.path) {
    EngSetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  PATHOBJ_vEnumStartClipLines(path, clip, surface, line);
  alignas(CLIPLINE) uint8_t buffer[kClipLineBuffer];
  auto* lines = reinterpret_cast<CLIPLINE*>(buffer);
  // The header before arun takes 24 bytes and a RUN 8, so (832 - 24) / 8 = 101 runs fit in one
  // batch.
  const ULONG room = (kClipLineBuffer - offsetof(CLIPLINE, arun)) / sizeof(RUN);
  bool any = false;
  bool more = true;
  while (more) {
    // A zero result marks the last batch, which still carries runs, so the loop ends only after
    // handling it.
    more = PATHOBJ_bEnumClipLines(path, kClipLineBuffer, lines) != 0;
    const int64_t dx = int64_t{lines->ptfxB.x} - lines->ptfxA.x;
    const int64_t dy = int64_t{lines->ptfxB.y} - lines->ptfxA.y;
    // The length along the longer axis, in 28.4 units, is the divisor that maps run positions to
    // points below.
    const int64_t length = std::max(std::llabs(dx), std::llabs(dy));
    // A line of no length has no runs to place.
    if (length == 0) continue;
    for (ULONG i = 0; i < std::min(lines->c, room); ++i) {
      // Run positions count pixels along the longer axis. From (0, 0) to (20, 10), dx is 320, dy
      // 160 and length 320, so position 5 gives x = 320 * 80 / 320 = 80 and y = 160 * 80 / 320 =
      // 40, which is pixel (5, 2.5). Multiplying first in 64 bits keeps the fraction and avoids
      // overflow.
      auto at = [&](LONG position) {
        return POINTFIX{static_cast<FIX>(lines->ptfxA.x + dx * (int64_t{position} * 16) / length),
                        static_cast<FIX>(lines->ptfxA.y + dy * (int64_t{position} * 16) / length)};
      };
      POINTFIX stop = at(lines->arun[i].iStop);
      // A move before each run leaves the hidden stretches between runs undrawn.
      PATHOBJ_bMoveTo(runs.path, at(lines->arun[i].iStart));
      PATHOBJ_bPolyLineTo(runs.path, &stop, 1);
      any = true;
    }
  }
  if (!any) return 0;
  PathRecord record{runs.path->fl, runs.path, 1};
  // No clip is passed, because the runs are already cut to the region.
  return device->StrokePath(record, nullptr, transform, brush, brushOrigin, line, mix) == 1;
}

BOOL FillPath(GNTDevice* device, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin,
              MIX mix, FLONG options) {
  if (!path) return 0;
  PATHOBJ_vEnumStart(path);
  PATHDATA data{};
  // A nonzero result from PATHOBJ_bEnum means more data follows, so only a path that arrives whole
  // in one closed, straight-sided batch goes on.
  if (PATHOBJ_bEnum(path, &data) || !(data.flags & PD_CLOSEFIGURE) || (data.flags & PD_BEZIERS) ||
      !data.pptfx)
    return 0;
  const POINTFIX* p = data.pptfx;
  const bool closedFive = data.count == 5 && p[4].x == p[0].x && p[4].y == p[0].y;
  if (data.count != 4 && !closedFive) return 0;
  // The first edge may run horizontally or vertically; either way p[0] and p[2] are opposite
  // corners, which is what the bounds rely on.
  const bool across = p[0].y == p[1].y && p[2].y == p[3].y && p[0].x == p[3].x && p[1].x == p[2].x;
  const bool down = p[0].y == p[3].y && p[1].y == p[2].y && p[0].x == p[1].x && p[2].x == p[3].x;
  if (!across && !down) return 0;
  const RECTL bounds{p[0].x >> 4, p[0].y >> 4, p[2].x >> 4, p[2].y >> 4};
  PathOwner region{CLIPOBJ_ppoGetPath(clip)};
  // The roles are swapped: the region becomes the shape to fill, and the caller's rectangle
  // becomes the clip.
  ClipOwner rect{RectangleClip(bounds)};
  if (!region.path || !rect.clip) {
    EngSetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  PathRecord record{region.path->fl, region.path, 1};
  return device->FillPath(record, rect.clip, brush, brushOrigin, mix, options) == 1;
}

BOOL BitBlt(GNTDevice* device, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* translation,
            RECTL* targetRect, POINTL* sourcePoint, POINTL* maskPoint, BRUSHOBJ* brush,
            POINTL* brushOrigin, ROP4 rop4) {
  const uint32_t low = GNTDevice::BinaryOperationOf(static_cast<uint8_t>(rop4));
  const uint32_t high = GNTDevice::BinaryOperationOf(static_cast<uint8_t>(rop4 >> 8));
  // A zero operation for either half of the ROP4 rules out the fill, as does any source, mask,
  // translation or origin point for them.
  const bool fill = low && high && !source && !mask && !translation && !sourcePoint && !maskPoint;
  if (fill && targetRect) {
    // The high byte's operation stays in the high byte: 0xF0F0 gives 13 for both halves and so the
    // mix 0x0D0D.
    const MIX mixOfFill = (high << 8) | low;
    if (clip->iMode != TC_RECTANGLES) {
      PathOwner region{CLIPOBJ_ppoGetPath(clip)};
      ClipOwner rect{RectangleClip(*targetRect)};
      if (!region.path || !rect.clip) {
        EngSetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
      }
      PathRecord record{region.path->fl, region.path, 1};
      return device->FillPath(record, rect.clip, brush, brushOrigin, mixOfFill, kWinding) == 1;
    }
    PathOwner outline{BuildRegionOutline(clip)};
    if (outline.path) {
      PathRecord record{outline.path->fl, outline.path, 1};
      return device->FillPath(record, nullptr, brush, brushOrigin, mixOfFill, kWinding) == 1;
    }
  }
  return device->BitBlt(source, mask, clip, translation, targetRect, sourcePoint, maskPoint, brush,
                        brushOrigin, rop4);
}

// The points grow outwards from the middle of the array: the top edge sits at 511 and 512, left
// steps go down from 510 and right steps up from 513. Read from li to ri, they run up the left
// side, across the top and down the right. The caller must delete the returned path.
PATHOBJ* BuildRegionOutline(CLIPOBJ* clip) {
  if (!clip) return nullptr;
  constexpr int32_t kPoints = 1024;
  POINTFIX points[kPoints];
  auto fix = [](LONG x, LONG y) { return POINTFIX{x * 16, y * 16}; };
  CLIPOBJ_cEnumStart(clip, FALSE, CT_RECTANGLES, CD_RIGHTDOWN, 0);
  struct {
    ULONG c;
    RECTL r[10];
  } batch{};
  constexpr ULONG kOne = sizeof(ULONG) + sizeof(RECTL);
  // Room for a single rectangle, so the first row seeds the edges before the loop compares later
  // ones with it.
  bool more = CLIPOBJ_bEnum(clip, kOne, reinterpret_cast<ULONG*>(&batch)) != 0;
  if (batch.c == 0) return nullptr;
  const RECTL& first = batch.r[0];
  LONG left = first.left, right = first.right, bottom = first.bottom;
  points[511] = fix(first.left, first.top);
  points[512] = fix(first.right, first.top);
  int32_t li = 510, ri = 513;
  while (more) {
    batch.c = 0;
    more = CLIPOBJ_bEnum(clip, sizeof batch, reinterpret_cast<ULONG*>(&batch)) != 0;
    for (ULONG i = 0; i < std::min<ULONG>(batch.c, 10); ++i) {
      const RECTL& r = batch.r[i];
      // Relies on the top-to-bottom order asked of the enumeration. A second rectangle in the same
      // row fails here too, since its top is not the previous bottom.
      if (r.top != bottom || r.left > right || r.right < left) return nullptr;
      if (r.left != left) {
        // A step writes two points and one slot must remain for the bottom corner: from li = 2 it
        // fills 2 and 1 and leaves 0. On the right, ri = 1021 likewise leaves 1023.
        if (li < 2) return nullptr;
        points[li--] = fix(left, r.top);
        points[li--] = fix(r.left, r.top);
        left = r.left;
      }
      if (r.right != right) {
        if (ri > 1021) return nullptr;
        points[ri++] = fix(right, r.top);
        points[ri++] = fix(r.right, r.top);
        right = r.right;
      }
      bottom = r.bottom;
    }
  }
  points[li] = fix(left, bottom);
  points[ri] = fix(right, bottom);
  PATHOBJ* path = EngCreatePath();
  if (!path) return nullptr;
  PATHOBJ_bMoveTo(path, points[li]);
  PATHOBJ_bPolyLineTo(path, points + li + 1, static_cast<ULONG>(ri - li));
  PATHOBJ_bCloseFigure(path);
  return path;
}

}  // namespace regionclip
