// The band paths of the drawing entries: the call is drawn by the engine
// into the band bitmap, through the band's clips, scaled by the page scale.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/ddi/font/engfont.h"
#include "platform/ddi/gdi/engdraw.h"
#include "render/ddi/ddidraw.h"
#include "render/device/ntdevice.h"

namespace banddraw {

namespace {

// Draws the path, paint, blit and text calls into the band bitmap. The usual course is to mark the
// band dirty, scale the path or target rectangle by the page scale, draw once for each clip
// through EachClip, and end with the band's Restore. Text at a page scale takes a detour:
// ScaledTextOut draws it into a temporary bitmap and hands that to BitBlt. Brushes, strings and
// glyph positions that are changed for a call belong to the caller or the engine and are put back
// afterwards.
constexpr ULONG kPatternBrush = 0xFFFFFFFF;

// Runs `draw` once per clip of the enumerator; a path that the controller
// scaled is drawn in unit scale. Ends with the restore.
template <class Draw>
BOOL EachClip(GBandController& band, CLIPOBJ* clip, bool unitScale, Draw&& draw) {
  // One failed clip makes the result 0 but does not stop the others. With no clip to draw the
  // result stays 1.
  BOOL done = 1;
  {
    // The inner block ends the enumerator's life before Restore runs.
    GBandController::ClipEnumerator clips(band, clip);
    CLIPOBJ* each = nullptr;
    while (clips.Next(&each)) {
      // Unit scale is held only around the draw, so the enumerator moves on in the band's normal
      // scale. A draw must return normally for the pair to stay balanced.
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
  // The draw takes record.path, not the path argument, so it uses whatever path ScalePath left in
  // the record. Capturing the record by reference is sound because EachClip finishes before this
  // returns.
  return EachClip(band, clip, scaled, [&](CLIPOBJ* each) { return draw(record.path, each); });
}

// Shifts the positions in place, so a call must be followed by one with the opposite offsets
// before anyone else reads them.
void MoveGlyphs(GLYPHPOS* glyphs, ULONG count, LONG dx, LONG dy) {
  for (ULONG i = 0; i < count; ++i) {
    glyphs[i].ptl.x += dx;
    glyphs[i].ptl.y += dy;
  }
}

// A band drawn at a page scale: the engine's glyphs cannot be scaled, so
// the text is drawn unscaled in black into a white bitmap of the string's
// background, which the scaled blit then takes into the band, the brush
// where the text is black. 0 when that bitmap cannot be had.
BOOL ScaledTextOut(GNTDevice* device, SURFOBJ* surface, STROBJ* string, FONTOBJ* font,
                   CLIPOBJ* clip, RECTL* extra, RECTL* opaque, BRUSHOBJ* foreground,
                   BRUSHOBJ* opaqueBrush, POINTL* brushOrigin) {
  GBandController& band = device->Band();
  if (!string || !font) {
    // TextOut does no Restore of its own after a scaled call, so the early exits here must do it.
    band.Restore();
    return 0;
  }
  const RECTL background = string->rclBkGround;
  const LONG dx = background.left, dy = background.top;
  // The differences are taken in 64 bits, since two LONG edges far apart could overflow a LONG.
  const int64_t width = int64_t{background.right} - background.left;
  const int64_t height = int64_t{background.bottom} - background.top;
  HSURF handle = nullptr;
  // Stays null without a foreground brush; then only the opaque rectangle is drawn.
  SURFOBJ* text = nullptr;
  if (foreground) {
    // The extra rectangles (underline, strike-out) come with the text.
    std::vector<RECTL> moved;
    for (const RECTL* r = extra; r; ++r) {
      // An all-zero rectangle ends the list and is copied unshifted, because a moved one would no
      // longer be a terminator. With the string's background at (100, 50), a rectangle (100, 70,
      // 180, 72) becomes (0, 20, 80, 22).
      const bool end = !r->left && !r->top && !r->right && !r->bottom;
      moved.push_back(end ? *r : RECTL{r->left - dx, r->top - dy, r->right - dx, r->bottom - dy});
      if (end) break;
    }
    const int32_t bits = GNTDevice::BitsPerPixel(surface->iBitmapFormat);
    // Rows are padded to 32 bits: 100 pixels at 24 bits are 2400 bits, or 75 words, so 300 bytes.
    // A format with no bit count is reckoned as 1 bit.
    const int64_t stride = ((width * (bits ? bits : 1) + 31) / 32) * 4;
    // Checked before the casts to LONG below. An empty or too large background leaves the handle
    // null and ends in the failure branch.
    if (width > 0 && height > 0 && stride <= INT32_MAX && height <= INT32_MAX)
      handle = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{LONG(width), LONG(height)},
                                                       LONG(stride), surface->iBitmapFormat,
                                                       surface->fjBitmap & BMF_TOPDOWN, nullptr));
    if (handle && (!surface->hdev || EngAssociateSurface(handle, surface->hdev, 0)))
      text = EngLockSurface(handle);
    if (!text) {
      // The bitmap may exist even though associating or locking it failed, so it is deleted here
      // without an unlock.
      if (handle) EngDeleteSurface(handle);
      band.Restore();
      EngSetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    CLIPOBJ* whole = EngCreateClip();
    if (whole) {
      whole->iDComplexity = DC_RECT;
      whole->iFComplexity = FC_RECT;
      whole->rclBounds = RECTL{0, 0, LONG(width), LONG(height)};
    }
    // Bytes of 0xFF make the background white, which the final blit leaves as the band had it.
    if (text->pvBits) std::memset(text->pvBits, 0xFF, text->cjBits);
    // The brush is only borrowed for black text; its real colour must be back before the final
    // blit, which paints with it.
    const ULONG colour = foreground->iSolidColor;
    foreground->iSolidColor = 0;
    // The string's background moves to the bitmap's origin, as the glyphs and extra rectangles do.
    string->rclBkGround = RECTL{0, 0, LONG(width), LONG(height)};
    RECTL* rects = moved.empty() ? nullptr : moved.data();
    constexpr MIX kBlack = 0x1001;
    if (string->pgp) {
      MoveGlyphs(string->pgp, string->cGlyphs, -dx, -dy);
      EngTextOut(text, string, font, whole, rects, nullptr, foreground, nullptr, nullptr, kBlack);
      MoveGlyphs(string->pgp, string->cGlyphs, dx, dy);
    } else {
      // The engine's batches, each drawn through a copy of the string.
      STROBJ work = *string;
      // Starts the enumeration from the first glyph, wherever an earlier reader left it.
      STROBJ_vEnumStart(string);
      for (bool more = true; more;) {
        ULONG count = 0;
        GLYPHPOS* batch = nullptr;
        // The answer tells whether another batch follows, so the batch just received is still
        // drawn when it is false. A missing or empty batch ends the loop at once.
        more = STROBJ_bEnum(string, &count, &batch) != 0;
        if (!batch || count == 0) break;
        work.pgp = batch;
        work.cGlyphs = count;
        MoveGlyphs(batch, count, -dx, -dy);
        EngTextOut(text, &work, font, whole, rects, nullptr, foreground, nullptr, nullptr, kBlack);
        // The batch is the engine's memory, so its positions are put back before the next one is
        // asked for.
        MoveGlyphs(batch, count, dx, dy);
        // The underline and strike-out rectangles go with the first batch only, so they are drawn
        // once.
        rects = nullptr;
      }
    }
    string->rclBkGround = background;
    foreground->iSolidColor = colour;
    if (whole) EngDeleteClip(whole);
  }
  // Done before the blits because each BitBlt goes through the band's clips itself and ends with
  // its own Restore.
  band.Restore();
  // Graphics are rasterised: both blits take the band's scaled blit path.
  BOOL done = 1;
  // The opaque rectangle goes first so that the text lands on top of it.
  if (opaque && opaqueBrush)
    done = BitBlt(device, surface, nullptr, nullptr, clip, nullptr, opaque, nullptr, nullptr,
                  opaqueBrush, brushOrigin, 0xF0F0);
  if (text) {
    RECTL onto = background;
    POINTL from{0, 0};
    // The part left of the page is skipped in source and target alike. For a background from -10
    // to 90, the source starts at column 10 and the target runs from 0 to 90; the top edge is
    // treated the same way.
    if (dx < 0) {
      from.x = -dx;
      onto.left = 0;
    }
    if (dy < 0) {
      from.y = -dy;
      onto.top = 0;
    }
    ULONG entries[2] = {0, 1};
    XLATEOBJ identity{0, XO_TRIVIAL, PAL_RGB, PAL_RGB, 2, entries};
    // Rop 0xB8: the brush where the text is black, the band elsewhere.
    if (!BitBlt(device, surface, text, nullptr, clip, &identity, &onto, &from, nullptr, foreground,
                brushOrigin, 0xB8B8))
      done = 0;
    // The lock is released before the surface is deleted by its handle.
    EngUnlockSurface(text);
    EngDeleteSurface(handle);
  }
  return done;
}

}  // namespace

BOOL StrokePath(GNTDevice* device, SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip,
                XFORMOBJ* transform, BRUSHOBJ* brush, POINTL* brushOrigin, LINEATTRS* line,
                MIX mix) {
  // Only the path is scaled here; the transform and line attributes reach the engine as the caller
  // gave them.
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
  // A pattern brush at a page scale is painted clip by clip. Taking it out here keeps it from the
  // path fill below, which is meant for solid colours.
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
    // Cuts the scaled bounds to the band: 100 to 900 in a band from 0 to 400 becomes 100 to 400.
    // If nothing is left, the paint succeeds without drawing.
    bounds = RECTL{std::max(bounds.left, in.left), std::max(bounds.top, in.top),
                   std::min(bounds.right, in.right), std::min(bounds.bottom, in.bottom)};
    if (bounds.left < bounds.right && bounds.top < bounds.bottom) {
      CLIPOBJ* rect = EngCreateClip();
      // The path is a new object that this function has to delete, as it does the clip.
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
        // Either object may have been made without the other, so each is tested on its own when
        // freed below.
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
  // Reached when the band is unscaled or the clip is trivial. A false answer from ClipToBand means
  // no paint, and the call still reports success.
  if (band.ClipToBand(&c)) done = EngPaint(surface, c, brush, brushOrigin, mix);
  band.Restore();
  return done;
}

BOOL BitBlt(GNTDevice* device, SURFOBJ* surface, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
            XLATEOBJ* translation, RECTL* targetRect, POINTL* sourcePoint, POINTL* maskPoint,
            BRUSHOBJ* brush, POINTL* brushOrigin, ROP4 rop4) {
  GBandController& band = device->Band();
  // In a watermark bracket the call goes to the device's own BitBlt with the unscaled rectangle,
  // and the band is not marked dirty.
  if (device->GetWatermarkBracket()) {
    band.Restore();
    return device->BitBlt(source, mask, clip, translation, targetRect, sourcePoint, maskPoint,
                          brush, brushOrigin, rop4);
  }
  if (!targetRect) return 1;
  band.MarkDirty();
  // Scales a copy, since the rectangle belongs to the caller.
  RECTL scaled = *targetRect;
  band.ScaleRect(&scaled);
  // The size comes from the unscaled target and so matches the source pixels. At a scale that
  // halves the page, a 200 by 100 target is drawn as 100 by 50 but still reads 200 by 100;
  // std::abs allows for swapped edges.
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
  // Only the target is scaled; the source rectangle stays in the source's own pixels.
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
  // Taken before scaling, as in BitBlt, so that the whole source extent is read.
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
  // Nothing is drawn here, so the band is not marked dirty, but it is restored whether or not the
  // brush could be realized.
  device->Band().Restore();
  return done;
}

BOOL TextOut(GNTDevice* device, SURFOBJ* surface, STROBJ* string, FONTOBJ* font, CLIPOBJ* clip,
             RECTL* extra, RECTL* opaque, BRUSHOBJ* foreground, BRUSHOBJ* opaqueBrush,
             POINTL* brushOrigin, MIX mix) {
  GBandController& band = device->Band();
  band.MarkDirty();
  // A job that prints text in black turns every text colour but white
  // black for the call.
  const ULONG colour = foreground ? foreground->iSolidColor : 0;
  // A text colour of 0x0000FF becomes 0, while 0xFFFFFF stays white. The top byte is ignored in
  // the white test, and a pattern brush has no single colour to replace.
  const bool blacken = foreground && device->GetMonochrome() && colour != kPatternBrush &&
                       (colour & 0xFFFFFF) != 0xFFFFFF;
  if (blacken) foreground->iSolidColor = 0;
  BOOL done = 0;
  if (band.IsScaled()) {
    done = ScaledTextOut(device, surface, string, font, clip, extra, opaque, foreground,
                         opaqueBrush, brushOrigin);
  } else {
    done = EachClip(band, clip, false, [&](CLIPOBJ* c) {
      return EngTextOut(surface, string, font, c, extra, opaque, foreground, opaqueBrush,
                        brushOrigin, mix);
    });
  }
  // Undone last: ScaledTextOut saves and restores the colour it finds, which is already the
  // blackened one, so only this line brings back the caller's.
  if (blacken) foreground->iSolidColor = colour;
  return done;
}

}  // namespace banddraw
