/*
 * Draws and measures text on a driver context with the engine's fonts. Both entry points take the
 * caller's DriverText slot, fill it on first use with a PrinterText bound to the context, and turn
 * the DriverFont into an engine font. Drawing then moves the given point to the left end of the
 * baseline. A filled slot keeps its first context, so it must not be passed along with a different
 * one.
 */
#include "platform/win32/gdi/printertext.h"

#include "platform/ddi/font/printtext.h"

namespace kvwin {

namespace {

kvddi::LogicalFont DefaultFontOf(const DriverFont& font) {
  kvddi::LogicalFont engine;
  engine.face = font.modern ? u"DejaVu Sans Mono" : u"DejaVu Sans";
  engine.height = font.pixels;
  engine.weight = font.bold ? 700 : 400;
  engine.italic = font.italic ? TRUE : FALSE;
  engine.escapement = font.escapement;
  return engine;
}

// The asked family when an installed file has it, else the default.
kvddi::LogicalFont EngineFontOf(kvddi::PrinterText& text, const DriverFont& font) {
  kvddi::LogicalFont engine = DefaultFontOf(font);
  if (font.face.empty()) return engine;
  kvddi::LogicalFont asked = engine;
  asked.face = font.face;
  // A positive ascent is the test for a usable family; the fallback keeps the same size, weight,
  // slant and escapement.
  return text.Ascent(asked) > 0 ? asked : engine;
}

kvddi::PrinterText& TextOf(DriverText& text, kvgdi::PrinterDC& dc) {
  if (!text) text = DriverText(new kvddi::PrinterText(dc));
  return *text;
}

}  // namespace

void PrinterTextDeleter::operator()(kvddi::PrinterText* text) const { delete text; }

bool DriverTextOut(DriverText& text, kvgdi::PrinterDC& dc, const DriverFont& font,
                   DriverAlign align, LONG x, LONG y, const std::u16string& visual,
                   ULONG colour) {
  kvddi::PrinterText& out = TextOf(text, dc);
  const kvddi::LogicalFont engine = EngineFontOf(out, font);
  SIZE extent{};
  if (!out.Extent(engine, visual, &extent)) return false;
  const LONG ascent = out.Ascent(engine);
  const LONG left = align.horizontal == 1   ? x - extent.cx / 2
                    : align.horizontal == 2 ? x - extent.cx
                                            : x;
  // The engine draws from the baseline: with y 100, height 20 and ascent 15, top gives 115,
  // baseline 100 and bottom 95.
  const LONG baseline = align.vertical == 1   ? y
                        : align.vertical == 2 ? y - (extent.cy - ascent)
                                              : y + ascent;
  return out.Text(engine, colour, left, baseline, visual);
}

bool DriverTextExtent(DriverText& text, kvgdi::PrinterDC& dc, const DriverFont& font,
                      const std::u16string& visual, SIZE* size) {
  kvddi::PrinterText& out = TextOf(text, dc);
  return out.Extent(EngineFontOf(out, font), visual, size);
}

}  // namespace kvwin
