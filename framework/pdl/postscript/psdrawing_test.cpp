/*
 * Pins down the exact text of the drawing operations, including number order, spaces and line
 * ends, because the procset on the printer reads these words literally. A table pairs one call
 * with its expected output, and PSCapture runs each entry on its own so that state from one case
 * cannot reach the next. A second test keeps one library alive instead, to check the colour and
 * raster operation it remembers between calls.
 */
#include <gtest/gtest.h>

#include <string>

#include "framework/pdl/postscript/pstesthelp.h"

namespace {

TEST(PSDrawingTest, EveryOperationWritesItsWords) {
  // The name serves only to identify the failing entry in the test output.
  struct Case {
    const char* name;
    std::function<void(GPSLib&)> draw;
    const char* text;
  };
  // These arrays are captured by reference in the table's lambdas, so they have to stay alive
  // until the loop below has run.
  const int16_t dash[] = {12, 5};
  const uint8_t palette[] = {0x00, 0xFF};
  // The arguments are mostly distinct within a case, so that swapped numbers would show in the
  // text. Several cases also test a limit or a conversion: the polyline count exceeds the signed
  // 16-bit range, the raster code has a high byte that must be dropped, and the scale drops its
  // leading zero and writes a whole number without decimals.
  const Case cases[] = {
      {"new path", [](GPSLib& l) { l.NewPath(); }, "O "},
      {"close path", [](GPSLib& l) { l.ClosePath(); }, "N "},
      {"paint", [](GPSLib& l) { l.Paint(); }, "P "},
      {"move or line", [](GPSLib& l) { l.MoveOrLine(10, -20); }, "10 -20 Q "},
      {"polyline", [](GPSLib& l) { l.Polyline(40000); }, "40000 c M "},
      {"poly bezier", [](GPSLib& l) { l.PolyBezier(6); }, "6 c BZ "},
      {"rectangle", [](GPSLib& l) { l.Rectangle(10, 20, 110, 70, true); }, "100 50 10 20 B "},
      {"rectangle path", [](GPSLib& l) { l.Rectangle(10, 20, 110, 70, false); },
       "100 50 10 20 BP "},
      {"round rect", [](GPSLib& l) { l.RoundRect(1, 2, 30, 40, 5, 6); }, "1 2 30 40 b 5 6 d AB "},
      {"arc", [](GPSLib& l) { l.Arc(1, 2, 30, 40, 7, 8, 9, 10, 1); },
       "1 a 7 8 9 10 1 2 30 40 b A "},
      {"chord", [](GPSLib& l) { l.Chord(1, 2, 30, 40, 7, 8, 9, 10); }, "7 8 9 10 1 2 30 40 b C "},
      {"pie", [](GPSLib& l) { l.Pie(1, 2, 30, 40, 7, 8, 9, 10); }, "7 8 9 10 1 2 30 40 b AA "},
      {"ellipse", [](GPSLib& l) { l.Ellipse(1, 2, 30, 40); }, "1 2 30 40 b D "},
      {"scan lines", [](GPSLib& l) { l.ScanLines(300, 20, 4); }, "S\r\n20 300 4 "},
      {"fill mode", [](GPSLib& l) { l.SetFillMode(1); }, "1 T "},
      {"clip mode", [](GPSLib& l) { l.SetClipMode(0); }, "0 U "},
      {"clip rectangle", [](GPSLib& l) { l.ClipToRectangle(5, 6, 105, 56, 1); },
       "1 e 100 50 5 6 CB "},
      {"clip path", [](GPSLib& l) { l.ClipToPath(0); }, "0 e AG "},
      {"init clip", [](GPSLib& l) { l.InitClip(); }, "Y "},
      {"line width", [](GPSLib& l) { l.SetLineWidth(3); }, "3 V "},
      {"dash", [&](GPSLib& l) { l.SetDash(dash, 2); }, "[12 5 ]W "},
      {"solid", [](GPSLib& l) { l.SetSolidLine(); }, "[]W "},
      {"cap", [](GPSLib& l) { l.SetLineCap(2); }, "2 AH "},
      {"join", [](GPSLib& l) { l.SetLineJoin(1); }, "1 AI "},
      {"miter", [](GPSLib& l) { l.SetMiterLimit(10); }, "10 AJ "},
      {"null brush", [](GPSLib& l) { l.SetNullBrush(); }, "E "},
      {"brush gray", [](GPSLib& l) { l.SetBrushGray(128); }, "128 F "},
      {"brush rgb", [](GPSLib& l) { l.SetBrushRGB(1, 2, 3); }, "1 2 3 H "},
      {"pattern brush", [](GPSLib& l) { l.SetPatternBrush(); }, "G "},
      {"null pen", [](GPSLib& l) { l.SetNullPen(); }, "I "},
      {"pen gray", [](GPSLib& l) { l.SetPenGray(0); }, "0 J "},
      {"pen rgb", [](GPSLib& l) { l.SetPenRGB(255, 0, 7); }, "255 0 7 L "},
      {"pattern pen", [](GPSLib& l) { l.SetPatternPen(2); }, "2 K "},
      {"image colour space", [](GPSLib& l) { l.SetImageColorSpace(1); }, "1 AK "},
      {"palette", [&](GPSLib& l) { l.SetPalette(0, 8, palette, 2); }, "0 8 <00FF>AL "},
      {"image", [](GPSLib& l) { l.BeginImage(1, 8, 40, 30, 400, 300); },
       "1 h 8 i 40 j 30 k 400 300 g AP "},
      {"pattern", [](GPSLib& l) { l.BeginPattern(0, 1, 8, 9, 32, 36, 1); },
       "0 h 1 i 1 m 8 j 9 k 32 36 g AM "},
      {"end image", [](GPSLib& l) { l.EndImage(); }, "AR "},
      {"no-op", [](GPSLib& l) { l.NoOp(); }, "AO "},
      {"rop", [](GPSLib& l) { l.SetRop(0xA1B8); }, "184 R3 "},
      {"transparency", [](GPSLib& l) { l.SetTransparency(1); }, "1 Z "},
      {"translate", [](GPSLib& l) { l.Translate(-5, 6); }, "-5 6 AE "},
      {"rotate", [](GPSLib& l) { l.Rotate(-17.5); }, "-17.5000 AD "},
      {"scale", [](GPSLib& l) { l.Scale(0.24, 1); }, ".2400 1 AC "},
      {"show page", [](GPSLib& l) { l.ShowPage(); }, "AS\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(PSCapture(c.draw), c.text) << c.name;
}

// Brush and pen are set in turn to show that they share one remembered colour, the later call
// replacing the earlier one.
TEST(PSDrawingTest, ColoursAreRememberedAndMaskRopsKnown) {
  PSCaptureSink sink;
  GPSLib lib(&sink);
  lib.SetBrushRGB(10, 20, 30);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(lib.LastColor()), 3), "\x0A\x14\x1E");
  lib.SetPenGray(99);
  // The letter c is byte 99, so this string means that the gray level fills all three components.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(lib.LastColor()), 3), "ccc");
  // Read before any SetRop call, so this is the value the library starts with, and it is not a
  // mask operation.
  EXPECT_EQ(lib.CurrentRop(), 204);
  EXPECT_FALSE(lib.IsMaskRop());
  // The last two values have low bytes 0x22 = 34 and 0xB8 = 184, so they must match in spite of
  // their high bytes.
  for (uint16_t rop : {34, 136, 184, 186, 226, 0x1122, 0xFFB8}) {
    lib.SetRop(rop);
    EXPECT_TRUE(lib.IsMaskRop()) << rop;
  }
  // Includes near neighbours of listed codes, 35 and 225, and 0x2200, whose high byte is 34 but
  // whose low byte is 0.
  for (uint16_t rop : {0, 35, 170, 204, 225, 0x2200}) {
    lib.SetRop(rop);
    EXPECT_FALSE(lib.IsMaskRop()) << rop;
  }
}

}  // namespace
