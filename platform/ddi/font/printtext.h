// The engine's text calls on a printer context: the realised fonts of the
// context and the strings that reach the driver's DrvTextOut, kept for the
// bands like the context's other calls. The fonts live until the context's
// text ends: the driver's DrvDestroyFont, then the engine's DeleteFont.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/ddi/font/engfont.h"
#include "platform/ddi/gdi/printdc.h"

namespace kvddi {

class PrinterText {
 public:
  explicit PrinterText(kvgdi::PrinterDC& dc) : fDc(dc) {}
  ~PrinterText() { ReleaseFonts(); }
  PrinterText(const PrinterText&) = delete;
  PrinterText& operator=(const PrinterText&) = delete;

  // The text in the colour (0x00RRGGBB) with its baseline starting at
  // (x, y), in device pixels; advances, when given, place the characters
  // (pixels along the baseline). The font's height is its em height in
  // pixels at the context's resolution. False when no font is installed,
  // the driver has no text call or refuses the string.
  bool Text(const LogicalFont& font, ULONG colour, LONG x, LONG y, const std::u16string& text,
            const std::vector<LONG>& advances = {});
  // The text's advance and the font's ascent plus descent, in pixels.
  bool Extent(const LogicalFont& font, const std::u16string& text, SIZE* size);
  // The font's ascent in pixels (0 without the font).
  LONG Ascent(const LogicalFont& font);
  // Every realised font goes (after the pages that use it were played).
  void ReleaseFonts();
  // The faces of the printer's own fonts, which the font mapper offers
  // whether or not a file of the face is installed.
  void SetDeviceFaces(std::vector<std::u16string> faces) { fDeviceFaces = std::move(faces); }

 private:
  FONTOBJ* FontFor(const LogicalFont& font);

  kvgdi::PrinterDC& fDc;
  struct Realised {
    LogicalFont logical;
    FONTOBJ* font;
  };
  std::vector<Realised> fFonts;
  std::vector<std::u16string> fDeviceFaces;
};

}  // namespace kvddi
