/*
 * Handles the text-out hook. On a colour vector device it fills the opaque rectangle, draws the
 * text, then fills the extra rectangles; faces picked by name are drawn glyph by glyph as bitmaps,
 * while others go back to the universal driver after colour and raster operation are set.
 * Elsewhere the call goes on to the saved text-out function, at times with a black copy of the
 * brush. The parts share state in the device's pdev, such as the mode flags and the glyph blit
 * marks, so the order of steps matters.
 */
#include "oem/render/texthook.h"

#include <algorithm>
#include <string>

#include "oem/render/colormaps.h"
#include "oem/render/glcontext.h"
#include "oem/render/glemitter.h"
#include "oem/render/hookdevice.h"
#include "oem/render/passhooks.h"
#include "oem/render/patternbrush.h"
#include "oem/render/pclpalette.h"
#include "oem/render/rasterhooks.h"
#include "platform/ddi/font/engfont.h"
#include "platform/ddi/gdi/engobj.h"

namespace {

// A bit of modeFlags, cleared by DrawVectorText once it has done the setup that the bit asks for.
constexpr uint8_t kTextTransparencyDue = 0x02;
constexpr ULONG kWhite = 0xFFFFFF;
constexpr ROP4 kCopyGlyph = 0xFC;

// Only an all-zero rectangle ends a list; an empty one elsewhere does not.
bool EndOfList(const RECTL& r) {
  return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0;
}

// Gives the run back to the universal driver's text output, in PCL.
int HandTextBack(const HookDevice& c, SURFOBJ* surface, STROBJ* text, FONTOBJ* font, CLIPOBJ* clip,
                 BRUSHOBJ* foreground, BRUSHOBJ* opaqueBrush, POINTL* brushOrigin, MIX mix) {
  // Must come before the driver call, which writes PCL.
  ReturnToPcl(c.device);
  if (!c.pdev->driverServices) return 0;
  return SUCCEEDED(c.pdev->driverServices->DrvUniTextOut(surface, text, font, clip, nullptr,
                                                         nullptr, foreground, opaqueBrush,
                                                         brushOrigin, mix))
             ? 1
             : 0;
}

}  // namespace

// dpwszFaceName is a byte offset from the start of the metrics, so it must be positive and below
// cjThis. Letters A to Z are lowered and characters beyond ASCII become '?'. Only the first 15
// characters count, so "eurostile" must begin by index 6 to be found.
bool IsBitmapTextFace(FONTOBJ* font) {
  IFIMETRICS* ifi = font ? FONTOBJ_pifi(font) : nullptr;
  if (!ifi || ifi->dpwszFaceName <= 0 || ULONG(ifi->dpwszFaceName) >= ifi->cjThis) return false;
  const auto* face =
      reinterpret_cast<const char16_t*>(reinterpret_cast<const uint8_t*>(ifi) + ifi->dpwszFaceName);
  // Counts whole characters up to the end of the metrics, so a name without a terminator is not
  // read past them.
  const size_t room = (ifi->cjThis - ULONG(ifi->dpwszFaceName)) / 2;
  std::string name;
  for (size_t i = 0; i < std::min<size_t>(16, room) && face[i]; ++i) {
    char16_t ch = face[i];
    if (ch >= u'A' && ch <= u'Z') ch = char16_t(ch + 32);
    name += ch < 0x80 ? char(ch) : '?';
  }
  name.resize(std::min<size_t>(name.size(), 15));
  return name.find("avant") != std::string::npos || name.find("eurostile") != std::string::npos;
}

// The list must end with an all-zero rectangle. The setup steps stop at the first failure and
// nothing is filled, but each path returns true, so the result does not tell whether anything was
// drawn.
bool FillTextRectangles(PDEVOBJ device, const RECTL* rectangles, BRUSHOBJ* brush,
                        POINTL* brushOrigin, CLIPOBJ* clip, MIX mix) {
  if (!rectangles) return true;
  SelectGraphicsColorMap(device);
  VectorPaint paint;
  if (!SetRopFromMix(device, mix) || !MakeFillPaint(device, &paint, brushOrigin, brush, 0) ||
      !ApplyFillPaint(device, paint) || !SetPenWidth(device, 0, false) || !SetClip(device, clip))
    return true;
  auto fillAll = [&] {
    for (const RECTL* r = rectangles; !EndOfList(*r); ++r) FillRectangle(device, r);
  };
  if (clip && clip->iDComplexity == DC_COMPLEX) {
    // The whole list is filled again for each clip rectangle, with the input window narrowed to
    // it: 2 rectangles under 3 clip rectangles give 6 fills. The last window is still set on
    // return.
    ForEachComplexClipRect(clip, [&](const RECTL& r) {
      SetInputWindow(device, &r, false);
      fillAll();
      return true;
    });
  } else {
    fillAll();
  }
  return true;
}

bool SelectTextColor(PDEVOBJ device, BRUSHOBJ* brush, POINTL* brushOrigin) {
  OemPdev* pdev = DeviceState(device);
  if (!pdev) return false;
  if (pdev->paletteKind != 0) SetTransparencyModes(device, 0, 1, 1);
  // The palette is selected first, and if that fails no colour is set.
  return SelectPclPalette(device, 5) &&
         SelectBrushColor(device, brush, brushOrigin, pdev->rasterColor, BMF_24BPP);
}

int DrawGlyphBitmaps(SURFOBJ* surface, STROBJ* text, FONTOBJ* font, CLIPOBJ* clip, RECTL*, RECTL*,
                     BRUSHOBJ* foreground, BRUSHOBJ*, POINTL* brushOrigin, MIX) {
  HookDevice c(surface);
  if (!c.HasDevmode() || !c.pdev) {
    SetLastError(ERROR_INVALID_DATA);
    return 0;
  }
  if (c.colorMode == kColorModeMonochrome) return 0;
  SetTransparencyModes(c.device, 0, 1, 3);
  // Both marks stay set while OemBitBlt draws the glyphs. The exits inside drawGlyph come back
  // here, so the reset at the end is reached; a new return in between would have to clear them
  // too.
  c.pdev->glyphBlit = c.pdev->glyphBlitColor = 1;
  int result = 1;
  // False stops the rest of the text. A glyph without area, or one wholly clipped away, counts as
  // drawn.
  auto drawGlyph = [&](const GLYPHPOS& at) {
    HGLYPH handle = at.hg;
    void* out = nullptr;
    if (FONTOBJ_cGetGlyphs(font, FO_GLYPHBITS, 1, &handle, &out) == 0 || !out) return false;
    const GLYPHBITS* bits = static_cast<GLYPHDEF*>(out)->pgb;
    if (!bits) return false;
    const LONG cx = bits->sizlBitmap.cx, cy = bits->sizlBitmap.cy;
    if (cx <= 0 || cy <= 0) return true;
    HSURF handleSurface = reinterpret_cast<HSURF>(
        EngCreateBitmap(SIZEL{cx, cy}, cx + 31, BMF_1BPP, BMF_TOPDOWN, nullptr));
    SURFOBJ* glyph = handleSurface ? EngLockSurface(handleSurface) : nullptr;
    if (!glyph) {
      if (handleSurface) EngDeleteSurface(handleSurface);
      return false;
    }
    // Glyph rows are padded to whole bytes (17 pixels take 3), while the surface has its own
    // stride in lDelta, so rows are copied one at a time.
    const size_t rowBytes = (size_t(cx) + 7) / 8;
    for (LONG y = 0; y < cy; ++y)
      std::copy_n(bits->aj + size_t(y) * rowBytes, rowBytes,
                  static_cast<uint8_t*>(glyph->pvScan0) + int64_t{y} * glyph->lDelta);
    // ptlOrigin leads from the glyph's position to the top left corner of its bitmap.
    RECTL target{at.ptl.x + bits->ptlOrigin.x, at.ptl.y + bits->ptlOrigin.y, 0, 0};
    target.right = target.left + cx;
    target.bottom = target.top + cy;
    POINTL from{0, 0};
    RECTL part = target;
    if (clip && clip->iDComplexity == DC_RECT) {
      // Skips the source pixels that the clip cuts off at the left and top: a glyph at x 10 under
      // a clip starting at 14 is read from column 4.
      from.x = std::max<LONG>(0, clip->rclBounds.left - target.left);
      from.y = std::max<LONG>(0, clip->rclBounds.top - target.top);
      part = {std::max(target.left, clip->rclBounds.left),
              std::max(target.top, clip->rclBounds.top),
              std::min(target.right, clip->rclBounds.right),
              std::min(target.bottom, clip->rclBounds.bottom)};
    } else if (clip && clip->iDComplexity == DC_COMPLEX) {
      part = {std::max(target.left, clip->rclBounds.left),
              std::max(target.top, clip->rclBounds.top),
              std::min(target.right, clip->rclBounds.right),
              std::min(target.bottom, clip->rclBounds.bottom)};
    }
    if (part.right > part.left && part.bottom > part.top)
      OemBitBlt(surface, glyph, nullptr, nullptr, nullptr, &part, &from, nullptr, foreground,
                brushOrigin, kCopyGlyph);
    // Unlocked before it is deleted; each glyph has its own temporary surface, freed before the
    // next one.
    EngUnlockSurface(glyph);
    EngDeleteSurface(handleSurface);
    return true;
  };
  if (text && text->cGlyphs > 0 && font) {
    // With pgp set, all positions are in one array; otherwise they have to be fetched in batches.
    if (text->pgp) {
      for (ULONG i = 0; i < text->cGlyphs && result; ++i) result = drawGlyph(text->pgp[i]) ? 1 : 0;
    } else {
      STROBJ_vEnumStart(text);
      bool more = true;
      while (more && result) {
        ULONG count = 0;
        GLYPHPOS* positions = nullptr;
        // The last batch can arrive together with a false result, so its glyphs are drawn before
        // the loop tests more.
        more = STROBJ_bEnum(text, &count, &positions) != 0;
        for (ULONG i = 0; positions && i < count && result; ++i)
          result = drawGlyph(positions[i]) ? 1 : 0;
      }
    }
  }
  c.pdev->glyphBlit = c.pdev->glyphBlitColor = 0;
  return result;
}

// Returns -1 only when there is no pdev, which lets OemTextOut fall back to the saved function.
// The opaque rectangle comes first so that it lies beneath the text.
int DrawVectorText(SURFOBJ* surface, STROBJ* text, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra,
                   RECTL* opaque, BRUSHOBJ* foreground, BRUSHOBJ* opaqueBrush, POINTL* brushOrigin,
                   MIX mix) {
  HookDevice c(surface);
  if (!c.pdev) return -1;
  if (opaque) {
    // FillTextRectangles walks to an all-zero entry, so the single rectangle needs a terminator.
    const RECTL list[2] = {*opaque, RECTL{0, 0, 0, 0}};
    FillTextRectangles(c.device, list, opaqueBrush, brushOrigin, clip, mix);
    ResetInputWindow(c.device, false);
  }
  // Runs once each time the bit is set. Palette 5 created here is the one that SelectTextColor
  // selects further down.
  if (c.pdev->modeFlags & kTextTransparencyDue) {
    const auto* dm = static_cast<const OemPrivateDevmode*>(c.device->pOEMDM);
    if (dm->printAsGray == 1) c.pdev->patternTransparency = 0;
    SetTransparencyModes(c.device, 0, 1, 1);
    CreatePclPalette(c.device, 5, 0, kPaletteIndexed8);
    c.pdev->modeFlags = uint8_t(c.pdev->modeFlags & ~kTextTransparencyDue);
  }
  ResetCursorX(c.device);
  ResetCursorY(c.device);
  int result;
  if (IsBitmapTextFace(font)) {
    // DrawGlyphBitmaps ignores extra and opaque; both are filled in this function.
    result = DrawGlyphBitmaps(surface, text, font, clip, extra, opaque, foreground, opaqueBrush,
                              brushOrigin, mix);
  } else {
    SelectTextColorMap(c.device);
    SelectTextColor(c.device, foreground, brushOrigin);
    SetRopFromMix(c.device, mix);
    result = HandTextBack(c, surface, text, font, clip, foreground, opaqueBrush, brushOrigin, mix);
  }
  // Done for both kinds of face and even when the text failed; result still reports the text
  // alone.
  if (extra) FillTextRectangles(c.device, extra, foreground, brushOrigin, clip, mix);
  return result;
}

BOOL OemTextOut(SURFOBJ* surface, STROBJ* text, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra,
                RECTL* opaque, BRUSHOBJ* foreground, BRUSHOBJ* opaqueBrush, POINTL* brushOrigin,
                MIX mix) {
  HookDevice c(surface);
  TextOutFn* unidrv = c.Saved<TextOutFn>(kHookTextOut);
  if (!c.HasDevmode() || !c.pdev)
    return unidrv ? unidrv(surface, text, font, clip, extra, opaque, foreground, opaqueBrush,
                           brushOrigin, mix)
                  : FALSE;
  if (c.ColourVector()) {
    const int drawn = DrawVectorText(surface, text, font, clip, extra, opaque, foreground,
                                     opaqueBrush, brushOrigin, mix);
    // A 0 is returned as a failure; only a negative value goes on to the saved function below.
    if (drawn >= 0) return drawn;
  } else if (c.pdev->textAsBlack && !opaque && !extra && foreground &&
             foreground->iSolidColor != kWhite) {
    // Black text without touching the engine's brush: the driver gets a copy.
    BRUSHOBJ black = *foreground;
    // White text never gets here, as it would turn black, nor do calls with opaque or extra
    // rectangles.
    black.iSolidColor = 0;
    return unidrv ? unidrv(surface, text, font, clip, extra, opaque, &black, opaqueBrush,
                           brushOrigin, mix)
                  : FALSE;
  }
  return unidrv ? unidrv(surface, text, font, clip, extra, opaque, foreground, opaqueBrush,
                         brushOrigin, mix)
                : FALSE;
}
