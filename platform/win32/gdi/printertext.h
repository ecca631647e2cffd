// Text on a driver context through the driver's own text call (the engine
// fonts of platform/ddi/font), kept apart from the GDI's own declarations.
#pragma once

#include <memory>
#include <string>

#include "platform/ddi/gdi/printdc.h"

namespace kvddi {
class PrinterText;
}

namespace kvwin {

// The selected font as its realisation reads it.
struct DriverFont {
  std::u16string face;  // the asked family; empty for the default
  bool modern = false;  // the default is DejaVu Sans Mono, else DejaVu Sans
  LONG pixels = 16;     // pixels per em
  bool bold = false;
  bool italic = false;
  LONG escapement = 0;  // tenths of a degree
};
// Where the point is on the text: 0 left or top, 1 centre or baseline, 2
// right or bottom.
struct DriverAlign {
  int horizontal = 0;
  int vertical = 0;
};

struct PrinterTextDeleter {
  void operator()(kvddi::PrinterText* text) const;
};
// A context's text (its realised fonts), made on first use.
using DriverText = std::unique_ptr<kvddi::PrinterText, PrinterTextDeleter>;

// The visual text (already ordered for reading) at (x, y) in the colour
// (0x00RRGGBB); false when the engine has no font for it or the driver
// refuses the text. A family no installed file has is drawn in the default
// family, as a font mapper substitutes one.
bool DriverTextOut(DriverText& text, kvgdi::PrinterDC& dc, const DriverFont& font,
                   DriverAlign align, LONG x, LONG y, const std::u16string& visual,
                   ULONG colour = 0);
// The text's advance and the font's height in the engine font; false
// without one.
bool DriverTextExtent(DriverText& text, kvgdi::PrinterDC& dc, const DriverFont& font,
                      const std::u16string& visual, SIZE* size);

}  // namespace kvwin
