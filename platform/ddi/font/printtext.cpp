/*
 * Prints text through the driver's own text call and keeps the fonts it realises for reuse.
 * FontFor is the common entry: it puts the device's resolution into the request, then finds or
 * realises the font. Text lays the string out once to find its bounds and again inside the draw
 * callback, while Ascent and Extent only measure. Fonts stay owned by the list until ReleaseFonts,
 * which still needs the driver and ends every pointer FontFor gave out.
 */
#include "platform/ddi/font/printtext.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace kvddi {

namespace {

constexpr MIX kCopyPen = 0x0D0D;
using TextOutFn = BOOL (*)(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*,
                           BRUSHOBJ*, POINTL*, MIX);
using DestroyFontFn = void (*)(FONTOBJ*);

struct StringDeleter {
  void operator()(STROBJ* s) const { DeleteString(s); }
};
using String = std::unique_ptr<STROBJ, StringDeleter>;

// Every field must match exactly, so "Courier" and "courier", or heights 50 and -50, get separate
// realisations.
bool Same(const LogicalFont& a, const LogicalFont& b) {
  return a.face == b.face && a.height == b.height && a.weight == b.weight && a.italic == b.italic &&
         a.escapement == b.escapement && a.resolution.cx == b.resolution.cx &&
         a.resolution.cy == b.resolution.cy;
}

String MakeString(FONTOBJ* font, const std::u16string& text, POINTL origin,
                  const std::vector<LONG>& advances) {
  return String(advances.empty() ? CreateString(font, text, origin)
                                 : CreateStringWithAdvances(font, text, origin, advances));
}

}  // namespace

FONTOBJ* PrinterText::FontFor(const LogicalFont& asked) {
  LogicalFont logical = asked;
  logical.resolution =
      SIZE{static_cast<LONG>(fDc.Info().ulLogPixelsX), static_cast<LONG>(fDc.Info().ulLogPixelsY)};
  if (logical.resolution.cx <= 0 || logical.resolution.cy <= 0) logical.resolution = {600, 600};
  for (const Realised& r : fFonts)
    if (Same(r.logical, logical)) return r.font;
  FONTOBJ* font = RealizeFont(logical, fDeviceFaces);
  // A failure is not remembered; the next request tries again.
  if (!font) return nullptr;
  fFonts.push_back(Realised{logical, font});
  return font;
}

bool PrinterText::Text(const LogicalFont& logical, ULONG colour, LONG x, LONG y,
                       const std::u16string& text, const std::vector<LONG>& advances) {
  // Empty text succeeds before the driver or font is looked at.
  if (text.empty()) return true;
  auto call = fDc.Driver().As<TextOutFn>(INDEX_DrvTextOut);
  FONTOBJ* font = FontFor(logical);
  if (!call || !font) return false;
  // The journal's bounds: every glyph position, grown by the em in every
  // direction (rotated and slanted glyphs reach that far).
  String probe = MakeString(font, text, POINTL{x, y}, advances);
  if (!probe) return false;
  RECTL bounds{x, y, x, y};
  auto take = [&bounds](const GLYPHPOS& g) {
    bounds.left = std::min(bounds.left, g.ptl.x), bounds.top = std::min(bounds.top, g.ptl.y);
    bounds.right = std::max(bounds.right, g.ptl.x),
    bounds.bottom = std::max(bounds.bottom, g.ptl.y);
  };
  STROBJ_vEnumStart(probe.get());
  for (bool more = true; more;) {
    ULONG count = 0;
    GLYPHPOS* batch = nullptr;
    more = STROBJ_bEnum(probe.get(), &count, &batch) != 0;
    if (!batch || count == 0) break;
    std::for_each(batch, batch + count, take);
  }
  // The height may be negative, hence its magnitude; a height of 50 grows each side by 2 * 50 + 2
  // = 102 pixels.
  const LONG grow = std::abs(logical.height) * 2 + 2;
  bounds = RECTL{bounds.left - grow, bounds.top - grow, bounds.right + grow, bounds.bottom + grow};
  probe.reset();
  return fDc.DrawCall(
      bounds, [this, call, font, colour, x, y, text, advances](CLIPOBJ* clip, POINTL offset) {
        // Positions are made relative to the surface being drawn: x 1000 with offset.x 400 gives
        // 600.
        String string = MakeString(font, text, POINTL{x - offset.x, y - offset.y}, advances);
        if (!string) return false;
        kvgdi::Brush brush(colour & 0xFFFFFF, fDc.PaletteMode());
        POINTL origin{0, 0};
        return call(fDc.Surface(), string.get(), font, clip, nullptr, nullptr, &brush, nullptr,
                    &origin, kCopyPen) != 0;
      });
}

LONG PrinterText::Ascent(const LogicalFont& logical) {
  FONTOBJ* font = FontFor(logical);
  IFIMETRICS* ifi = font ? FONTOBJ_pifi(font) : nullptr;
  if (!ifi || ifi->fwdUnitsPerEm <= 0) return 0;
  // Worked in floating point and rounded: ascender 1900 at height 50 and 2048 units gives 46.39,
  // so 46.
  return static_cast<LONG>(
      std::lround(double(ifi->fwdWinAscender) * std::abs(logical.height) / ifi->fwdUnitsPerEm));
}

bool PrinterText::Extent(const LogicalFont& logical, const std::u16string& text, SIZE* size) {
  FONTOBJ* font = FontFor(logical);
  IFIMETRICS* ifi = font ? FONTOBJ_pifi(font) : nullptr;
  if (!font || !ifi || !size) return false;
  String string(CreateString(font, text, POINTL{0, 0}));
  if (!string) return false;
  // The box lies inside the string, so it is read before the string is freed on return.
  const RECTL& box = string->rclBkGround;
  size->cx = box.right - box.left;
  size->cy = box.bottom - box.top;
  return true;
}

void PrinterText::ReleaseFonts() {
  if (fFonts.empty()) return;
  auto destroy = fDc.Driver().As<DestroyFontFn>(INDEX_DrvDestroyFont);
  for (Realised& r : fFonts) {
    // The driver must see the font while it is still alive, so this comes before DeleteFont.
    if (destroy) destroy(r.font);
    DeleteFont(r.font);
  }
  // Emptying the list keeps FontFor from returning freed fonts and makes a second release do
  // nothing.
  fFonts.clear();
}

}  // namespace kvddi
