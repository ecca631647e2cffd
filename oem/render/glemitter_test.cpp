/*
 * Checks the exact bytes that the KV-GL/2 emitter leaves in a test device. GlDevice runs a page
 * set-up and clears its output, so a test starts inside the context with the cached state at the
 * set-up's values unless it asks otherwise. Take answers and empties the output, which splits a
 * test into steps and lets it check that a call wrote nothing. Some tests write OemPdev fields
 * directly to choose their starting state.
 */
#include "oem/render/glemitter.h"

#include <gtest/gtest.h>

#include <string>

#include "oem/render/glcontext.h"
#include "oem/render/pclwriters.h"
#include "testing/oemdevice.h"

namespace {

// A device at a resolution whose KV-GL/2 context is set up, its bytes cleared.
struct GlDevice {
  explicit GlDevice(short resolution = 600, bool setUp = true) {
    pub.dmYResolution = resolution;
    pub.dmPrintQuality = resolution;
    double_.fDevice.pPublicDM = &pub;
    OemPdev& p = pdev();
    p.currentPalette = p.currentColor = p.lastRop = -1;
    if (setUp) {
      p.pendingGlSetup = 1;
      EXPECT_TRUE(PrepareGl(device()));
      double_.fBytes.clear();
    }
  }
  PDEVOBJ device() { return double_.Device(); }
  OemPdev& pdev() { return double_.fPdev; }
  // The bytes written since the last call.
  std::string Take() {
    std::string out;
    out.swap(double_.fBytes);
    return out;
  }
  // The device holds a pointer to pub, so a GlDevice must stay in place and a change to pub counts
  // from the next call.
  DEVMODEW pub{};
  KvOemTestDevice double_;
};

// The set-up's bytes at 600 dpi, where the scale is 1016 / 600 = 1.693333.
const std::string kSetup =
    "\x1b%1BIN;TR0;IR0,100,100,0;SC0,1.693333,0,-1.693333,2;WU0;PW0;LT;LA2,1;LA1,1;LA3,0;"
    "NP12;PC0,255,255,255;PC1,0,0,0;PP1;FT1;";

// The first vector call triggers the whole set-up, and its own command comes last. The cursor
// moves are recorded in fMoves and so are absent from the bytes.
TEST(GlContext, DocumentSetupResetsThePclSideFirst) {
  GlDevice d(600, false);
  ScheduleDocumentSetup(d.device());
  ASSERT_TRUE(PenUp(d.device(), 10, 20));
  EXPECT_EQ(d.Take(), "\x1b&p1i6C\x1b&p1S\x1b*c0T" + kSetup + "PU10,20;");
  ASSERT_EQ(d.double_.fMoves.size(), 2u);
  EXPECT_EQ(d.double_.fMoves[0].axis, 'X');
  EXPECT_EQ(d.double_.fMoves[0].flags, 20u);
  EXPECT_EQ(d.double_.fMoves[1].axis, 'Y');
  EXPECT_EQ(d.double_.fMoves[1].flags, 36u);
  EXPECT_EQ(d.pdev().pendingGlSetup, 0u);
  EXPECT_EQ(d.pdev().inGlContext, 1u);
  EXPECT_EQ(d.pdev().paletteKind, 1u);

  // Later output stays in the context until a PCL write leaves it, once.
  ASSERT_TRUE(PenUp(d.device(), 30, 40));
  // The first PCL write leaves KV-GL/2 with ESC%0A; the second finds the flag cleared and adds
  // none.
  ASSERT_TRUE(WritePclFormatted(d.device(), "\x1b*r%dA", {1}));
  ASSERT_TRUE(WritePclFormatted(d.device(), "\x1b*rC", {}));
  EXPECT_EQ(d.Take(), "PU30,40;\x1b%0A\x1b*r1A\x1b*rC");

  // A page set-up runs the sequence again without moving the cursor; the
  // palette is already palette 1.
  SchedulePageSetup(d.device());
  ASSERT_TRUE(SelectPen(d.device(), 1));
  EXPECT_EQ(d.Take(), "\x1b&p1i6C" + kSetup + "SP1;");
  EXPECT_EQ(d.double_.fMoves.size(), 2u);
}

// Covers both ways through PrepareGl without a pending set-up: with palette 1 in use ESC%1B alone
// goes out, with another kind the palette selection comes before it.
TEST(GlContext, ReentryWithoutSetupSelectsPaletteOneOnlyWhenNeeded) {
  GlDevice d;
  ReturnToPcl(d.device());
  ASSERT_TRUE(SelectPen(d.device(), 3));
  EXPECT_EQ(d.Take(), "\x1b%0A\x1b%1BSP3;");

  // A raster palette selected in between: back to palette 1 first.
  d.pdev().paletteKind = 2;
  d.pdev().currentPalette = 6;
  d.pdev().currentColor = 5;
  ReturnToPcl(d.device());
  ASSERT_TRUE(SelectPen(d.device(), 3));
  EXPECT_EQ(d.Take(), "\x1b%0A\x1b&p1S\x1b%1BSP3;");
  EXPECT_EQ(d.pdev().paletteKind, 1u);
  EXPECT_EQ(d.pdev().currentColor, -1);
  ASSERT_TRUE(EnterGl(d.device(), true));
  EXPECT_EQ(d.Take(), "\x1b%1B");
}

TEST(GlContext, WithoutDeviceStateNothingIsWritten) {
  GlDevice d;
  d.double_.fDevice.pdevOEM = nullptr;
  // Cleared so that the code read below must come from WriteGl.
  SetLastError(0);
  EXPECT_FALSE(WriteGl(d.device(), "IN;", 3));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DATA));
  EXPECT_FALSE(EnterGl(d.device(), true));
  EXPECT_FALSE(WriteGlCommand(d.device(), "PU", {1, 2}));
  EXPECT_FALSE(SetPenWidth(d.device(), 3, true));
  EXPECT_FALSE(InitGl(d.device()));
  EXPECT_FALSE(WriteGl(nullptr, "IN;", 3));
  EXPECT_EQ(d.Take(), "");
}

TEST(GlCommands, IntegerLists) {
  GlDevice d;
  EXPECT_TRUE(WriteGlCommand(d.device(), "PP", {}));
  EXPECT_TRUE(WriteGlCommand(d.device(), "PM", {2}));
  // The smallest number is a difference because 2147483648 does not fit an int. At 11 characters
  // it is the longest that WriteGlCommand's buffer allows for each value.
  EXPECT_TRUE(WriteGlCommand(d.device(), "IW", {-1, 2147483647, -2147483647 - 1, 0}));
  EXPECT_EQ(d.Take(), "PP;PM2;IW-1,2147483647,-2147483648,0;");
}

// The expected width is units * 25.4 / resolution: 12 at 600 dpi is 0.508, 5 at 254 dpi is 0.5.
// Two equal calls share one Take, which proves the second silent; force then writes again.
TEST(GlCommands, PenWidthInMillimetres) {
  struct Case {
    short resolution;
    int32_t units;
    const char* out;
  } cases[] = {
      {600, 12, "WU0;PW0.508;"}, {600, 1, "WU0;PW0.042333;"}, {254, 5, "WU0;PW0.5;"},
      {300, 3, "WU0;PW0.254;"},  {600, 600, "WU0;PW25.4;"},
  };
  for (const Case& c : cases) {
    GlDevice d(c.resolution);
    EXPECT_TRUE(SetPenWidth(d.device(), c.units, false));
    EXPECT_TRUE(SetPenWidth(d.device(), c.units, false));  // cached
    EXPECT_EQ(d.Take(), c.out) << c.resolution << " " << c.units;
    EXPECT_TRUE(SetPenWidth(d.device(), c.units, true));
    EXPECT_EQ(d.Take(), c.out);
  }
}

// Changes the device mode after the set-up to walk through the fallbacks. At the print quality of
// 300, 3 units are 0.254 mm. Without a device mode the resolution is 0, and PixelsToMillimetres
// divides by 600 instead.
TEST(GlCommands, ZeroVerticalResolutionFallsBack) {
  GlDevice d(600);
  d.pub.dmYResolution = 0;
  d.pub.dmPrintQuality = 300;
  EXPECT_EQ(GetDeviceResolution(d.device()), 300);
  EXPECT_TRUE(SetPenWidth(d.device(), 3, false));
  EXPECT_EQ(d.Take(), "WU0;PW0.254;");
  d.pub.dmPrintQuality = 0;
  EXPECT_EQ(GetDeviceResolution(d.device()), 600);
  d.double_.fDevice.pPublicDM = nullptr;
  EXPECT_EQ(GetDeviceResolution(d.device()), 0);
  EXPECT_EQ(PixelsToMillimetres(d.device(), 600), 25.4f);
}

TEST(GlCommands, CachedStateIsSentOnlyWhenItChanges) {
  GlDevice d;
  PDEVOBJ dev = d.device();
  // The set-up's values: nothing goes out.
  EXPECT_TRUE(SetLineJoin(dev, 1, false));
  EXPECT_TRUE(SetLineEnd(dev, 1, false));
  EXPECT_TRUE(SetMiterLimit(dev, 0, false));
  EXPECT_TRUE(SetSolidLineType(dev, false));
  EXPECT_TRUE(SetSolidFill(dev, false));
  EXPECT_TRUE(SetPixelPlacement(dev, 1, false));
  EXPECT_TRUE(SetPenCount(dev, 12, false));
  EXPECT_EQ(d.Take(), "");

  EXPECT_TRUE(SetLineJoin(dev, 4, false));
  EXPECT_TRUE(SetLineEnd(dev, 2, false));
  EXPECT_TRUE(SetMiterLimit(dev, 2.5f, false));
  EXPECT_TRUE(SetFillType(dev, 4, 11, false));
  EXPECT_TRUE(SetFillType(dev, 4, 11, false));
  EXPECT_TRUE(SetSolidFill(dev, false));
  EXPECT_TRUE(SetPixelPlacement(dev, 0, false));
  EXPECT_TRUE(SetPenCount(dev, 16, false));
  EXPECT_TRUE(SetPenCount(dev, 14, false));  // the count never shrinks
  EXPECT_TRUE(SetUserLineType(dev, 48, false));
  EXPECT_TRUE(SetUserLineType(dev, 48, false));
  EXPECT_TRUE(SetSolidLineType(dev, false));
  EXPECT_TRUE(SetSolidLineType(dev, false));
  EXPECT_EQ(d.Take(), "LA2,4;LA1,2;LA3,2.5;FT11,4;FT1;PP0;NP16;LT8,2.032,1;LT;");
}

TEST(GlCommands, RasterOperationAndTransparency) {
  GlDevice d;
  PDEVOBJ dev = d.device();
  // The low byte of 0x12FC is 252, so the SetRop after it writes nothing.
  EXPECT_TRUE(SetRop3(dev, 0x12FC));
  EXPECT_TRUE(SetRop(dev, 252));
  EXPECT_TRUE(SetRopFromMix(dev, 0x10D));  // R2_COPYPEN
  EXPECT_TRUE(SetRopFromMix(dev, 1));
  EXPECT_EQ(d.Take(), "MC1,252;MC1,240;MC1,0;");
  d.pdev().paletteKind = 2;
  EXPECT_TRUE(SetRop(dev, 136));
  // Of these calls the first writes both modes, the second none and the third only the source; the
  // last repeats the pattern because of force bit 1.
  EXPECT_TRUE(SetTransparencyModes(dev, 1, 1, 0));
  EXPECT_TRUE(SetTransparencyModes(dev, 1, 1, 0));
  EXPECT_TRUE(SetTransparencyModes(dev, 0, 1, 0));
  EXPECT_TRUE(SetTransparencyModes(dev, 0, 1, 2));
  EXPECT_EQ(d.Take(), "\x1b%0A\x1b*l136O\x1b*v1N\x1b*v1O\x1b*v0N\x1b*v1O");
}

TEST(GlPens, LeastUsedSlotTakesTheNextColour) {
  GlDevice d;
  PDEVOBJ dev = d.device();
  PenCache& fills = d.pdev().fillPens;
  std::vector<int32_t> pens;
  // Five misses leave each slot with one use, so the sixth colour takes the first slot, pen 7.
  for (uint32_t rgb : {0x0000FFu, 0x00FF00u, 0xFF0000u, 0x00FFFFu, 0xFF00FFu, 0xFFFF00u})
    pens.push_back(GetCachedPen(dev, &fills, rgb));
  EXPECT_EQ(pens, (std::vector<int32_t>{7, 8, 9, 10, 11, 7}));
  EXPECT_EQ(d.Take(),
            "PC7,255,0,0;PC8,0,255,0;PC9,0,0,255;PC10,255,255,0;PC11,255,0,255;PC7,0,255,255;");

  // A colour used twice keeps its pen, a hit writes nothing, and a pen
  // loaded once is the first to go again.
  EXPECT_EQ(GetCachedPen(dev, &fills, 0xFFFF00u), 7);
  EXPECT_EQ(GetCachedPen(dev, &fills, 0x123456u), 8);
  EXPECT_EQ(GetCachedPen(dev, &fills, 0x654321u), 8);
  EXPECT_EQ(GetCachedPen(dev, &fills, 0xFF0000u), 9);
  EXPECT_EQ(GetCachedPen(dev, &fills, 0x00FF00u), 8);  // its pen went to another colour
  EXPECT_EQ(d.Take(), "PC8,86,52,18;PC8,33,67,101;PC8,0,255,0;");
  EXPECT_EQ(GetCachedPen(dev, nullptr, 0), -1);

  // Line colours have pens of their own; InitPens forgets both caches.
  EXPECT_EQ(GetCachedPen(dev, &d.pdev().linePens, 0), 2);
  EXPECT_TRUE(InitPens(dev));
  EXPECT_EQ(GetCachedPen(dev, &fills, 0xFFFF00u), 7);
  EXPECT_EQ(d.Take(), "PC2,0,0,0;NP12;PC0,255,255,255;PC1,0,0,0;PC7,0,255,255;");
}

// Each case sets the operation and the cached window directly and sends one window. RECTL and the
// cache go left, top, right, bottom; the output goes left, bottom, right, top. The last case has
// its top within 4 units but another left edge, so it stays as given.
TEST(GlWindow, SnapsOrWidens) {
  struct Case {
    short resolution;
    int32_t rop;
    RECTL cached;
    RECTL next;
    const char* out;
  } cases[] = {
      // Raster operations other than 0 widen the window by a unit.
      {600, 252, {-1, -1, -1, -1}, {10, 10, 100, 50}, "IW9,51,101,9;"},
      // With 0, a gap under the previous window closes within 2 units at
      // 300 dpi and 4 at 600 dpi.
      {300, 0, {10, 10, 100, 50}, {10, 52, 100, 80}, "IW10,80,100,50;"},
      {300, 0, {10, 10, 100, 50}, {10, 53, 100, 80}, "IW10,80,100,53;"},
      {600, 0, {10, 10, 100, 50}, {10, 54, 100, 80}, "IW10,80,100,50;"},
      {600, 0, {10, 10, 100, 50}, {10, 55, 100, 80}, "IW10,80,100,55;"},
      // above the previous window, and beside it
      {300, 0, {10, 10, 100, 50}, {10, 0, 100, 8}, "IW10,10,100,0;"},
      {600, 0, {10, 10, 100, 50}, {103, 10, 200, 50}, "IW100,50,200,10;"},
      {600, 0, {10, 10, 100, 50}, {0, 10, 7, 50}, "IW0,50,10,10;"},
      // no snapping to an empty window or across unequal edges
      {600, 0, {-1, -1, -1, -1}, {0, 1, 7, 50}, "IW0,50,7,1;"},
      {600, 0, {10, 10, 100, 50}, {11, 52, 100, 80}, "IW11,80,100,52;"},
  };
  for (const Case& c : cases) {
    GlDevice d(c.resolution);
    d.pdev().lastRop = c.rop;
    int32_t* w = d.pdev().inputWindow;
    w[0] = c.cached.left, w[1] = c.cached.top, w[2] = c.cached.right, w[3] = c.cached.bottom;
    EXPECT_TRUE(SetInputWindow(d.device(), &c.next, false));
    EXPECT_EQ(d.Take(), c.out);
  }
}

TEST(GlWindow, CachedWindowAndClips) {
  GlDevice d;
  PDEVOBJ dev = d.device();
  d.pdev().lastRop = 0;
  RECTL r{10, 10, 100, 50};
  // Only the first of the three calls writes: the second matches the cache and the third has no
  // rectangle.
  EXPECT_TRUE(SetInputWindow(dev, &r, false));
  EXPECT_TRUE(SetInputWindow(dev, &r, false));
  EXPECT_FALSE(SetInputWindow(dev, nullptr, false));
  EXPECT_EQ(d.Take(), "IW10,50,100,10;");

  CLIPOBJ rect{};
  rect.iDComplexity = DC_RECT;
  rect.rclBounds = {0, 0, 20, 30};
  EXPECT_TRUE(SetClip(dev, &rect));
  CLIPOBJ complex{};
  complex.iDComplexity = DC_COMPLEX;
  // Writes nothing and keeps only the clip's address; the null clip below forgets it and sends
  // IW;.
  EXPECT_TRUE(SetClip(dev, &complex));
  EXPECT_EQ(d.pdev().complexClip, &complex);
  EXPECT_TRUE(SetClip(dev, nullptr));
  EXPECT_EQ(d.pdev().complexClip, nullptr);
  EXPECT_EQ(d.Take(), "IW0,30,20,0;IW;");
}

// PenUp and PenDownPoint turn 0 into 1, while the Bezier and polygon commands keep it. Flags 1, 0
// and 2 open, continue and close a run, so the three Bezier calls make one command.
TEST(GlShapes, CoordinatesAndRuns) {
  GlDevice d;
  PDEVOBJ dev = d.device();
  EXPECT_TRUE(PenUp(dev, 0, 5));
  EXPECT_TRUE(PenDownPoint(dev, 0, 5, 1));
  EXPECT_TRUE(PenDownPoint(dev, 7, 0, 2));
  EXPECT_TRUE(BezierPoint(dev, 0, 5, 1));
  EXPECT_TRUE(BezierPoint(dev, 1, 2, 0));
  EXPECT_TRUE(BezierPoint(dev, 0, 0, 2));
  EXPECT_TRUE(BeginPolygon(dev, 0, 0));
  EXPECT_TRUE(BeginSubpolygon(dev, 0, 3));
  EXPECT_TRUE(EndPolygon(dev));
  EXPECT_EQ(d.Take(), "PU1,5;PD1,5,7,1;PD;BZ0,5,1,2,0,0;PA;PU0,0;PM0;PM1;PU0,3;PM2;");

  RECTL r{10, 20, 40, 60};
  EXPECT_TRUE(FillRectangle(dev, &r));
  EXPECT_EQ(d.Take(), "PU10,20;RR30,40ER");
  // Stands for a join left by an earlier line: FillRectangle sets it back to 1, while the miter
  // limit is still 0 and is not sent.
  d.pdev().lineJoins = 4;
  EXPECT_TRUE(FillRectangle(dev, &r));
  EXPECT_EQ(d.Take(), "LA2,1;PU10,20;RR30,40ER");
}

TEST(GlLines, AttributesFromTheEngine) {
  // Lines at 600 dpi, where a cosmetic style unit is 24. The alternate style gives 2 * 24 = 48
  // units, 2.032 mm; the style 2, 1 gives 48 + 24 = 72, 3.048 mm. Geometric lengths lose fraction
  // and sign: 12.7 counts as 12, -6 as 6, and 24.9 with 12 makes 36, 1.524 mm. An empty result
  // means that the line asks for what the set-up left.
  struct Case {
    FLONG fl;
    ULONG join, end;
    FLOAT_LONG width;
    float miter;
    std::vector<FLOAT_LONG> style;
    const char* out;
  } cases[] = {
      {0, 0, 0, {.l = 1}, 0, {}, "WU0;PW0.042333;"},
      {LA_ALTERNATE, 0, 0, {.l = 0}, 0, {{.l = 1}}, "UL8,1,1;LT8,2.032,1;"},
      {LA_ALTERNATE | LA_STARTGAP, 0, 0, {.l = 0}, 0, {{.l = 1}}, "UL8,0,1,1;LT8,2.032,1;"},
      {0, 0, 0, {.l = 0}, 0, {{.l = 2}, {.l = 1}}, "UL8,48,24;LT8,3.048,1;"},
      {LA_STARTGAP, 0, 0, {.l = 0}, 0, {{.l = 3}}, "UL8,0,72;LT8,3.048,1;"},
      {LA_GEOMETRIC,
       JOIN_ROUND,
       ENDCAP_ROUND,
       {.e = 12.7f},
       10,
       {},
       "LA2,4;LA1,4;WU0;PW0.508;LA3,10;"},
      {LA_GEOMETRIC,
       JOIN_BEVEL,
       ENDCAP_SQUARE,
       {.e = -6.0f},
       0,
       {{.e = 24.9f}, {.e = 12}},
       "LA2,5;LA1,2;WU0;PW0.254;UL8,24,12;LT8,1.524,1;"},
      {LA_GEOMETRIC, JOIN_MITER, ENDCAP_BUTT, {.e = 0}, 0, {}, ""},
  };
  for (const Case& c : cases) {
    // A new device for each case, so attributes equal to the set-up's, like a width of 0, are
    // missing from the output.
    GlDevice d;
    LINEATTRS line{};
    line.fl = c.fl;
    line.iJoin = c.join;
    line.iEndCap = c.end;
    line.elWidth = c.width;
    line.eMiterLimit = c.miter;
    line.cstyle = ULONG(c.style.size());
    line.pstyle = c.style.empty() ? nullptr : const_cast<FLOAT_LONG*>(c.style.data());
    EXPECT_TRUE(SetLineAttributes(d.device(), &line, nullptr));
    EXPECT_EQ(d.Take(), c.out) << c.out;
    // The same line again writes only its dash definition; a solid one
    // after a dashed one "LT;".
    std::string out = c.out;
    // The dash definition runs from UL8 up to LT8. It goes out on every dashed call, while LT8 is
    // cached by pattern length.
    size_t ul = out.find("UL8"), lt = out.find("LT8");
    EXPECT_TRUE(SetLineAttributes(d.device(), &line, nullptr));
    EXPECT_EQ(d.Take(), ul == std::string::npos ? "" : out.substr(ul, lt - ul)) << c.out;
    line.cstyle = 0;
    EXPECT_TRUE(SetLineAttributes(d.device(), &line, nullptr));
    EXPECT_EQ(d.Take(), c.style.empty() ? "" : "LT;") << c.out;
  }
  GlDevice d;
  EXPECT_FALSE(SetLineAttributes(d.device(), nullptr, nullptr));
}

TEST(GlPaints, FillsAndEdges) {
  GlDevice d;
  PDEVOBJ dev = d.device();
  VectorPaint fill, line, none;
  // Making a paint loads its pen at once, so both PC commands precede the first SP.
  ASSERT_TRUE(MakeSolidFillPaint(dev, &fill, 0x0000FF));
  fill.fillMode = 1;
  ASSERT_TRUE(MakeSolidLinePaint(dev, &line, 0x000000));
  ASSERT_TRUE(MakeNoPaint(&none));
  EXPECT_TRUE(FillPolygon(dev, fill));
  EXPECT_TRUE(EdgePolygon(dev, line));
  EXPECT_TRUE(FillPolygon(dev, none));
  EXPECT_TRUE(EdgePolygon(dev, none));
  EXPECT_EQ(d.Take(), "PC7,255,0,0;PC2,0,0,0;SP7;FP1;SP2;EP;");

  VectorPaint shaded;
  ASSERT_TRUE(MakeShadedFillPaint(dev, &shaded, 0x0000FF, 25));
  EXPECT_TRUE(FillPolygon(dev, shaded));
  EXPECT_TRUE(EdgePolygon(dev, shaded));
  // The order is kind, fill mode, index, type, anchors: index 4 and type 11 become FT11,4.
  VectorPaint pattern{kPaintPattern, 0, 4, 11, 5, 6};
  EXPECT_TRUE(FillPolygon(dev, pattern));
  VectorPaint linePattern{kPaintPattern, 0, 3, 2, 0, 0};
  // A line pattern writes its anchor and SV with type before index, and no EP.
  EXPECT_TRUE(EdgePolygon(dev, linePattern));
  EXPECT_TRUE(FillPolygon(dev, fill));
  EXPECT_EQ(d.Take(), "FT10,25;SP7;FP0;FT10,25;SP7;EP;AC5,6;FT11,4;FP0;AC0,0;SV2,3;FT1;SP7;FP1;");
  EXPECT_FALSE(MakeSolidFillPaint(dev, nullptr, 0));
}

TEST(GlPaints, RasterFillPieces) {
  GlDevice d;
  PDEVOBJ dev = d.device();
  // The pieces add up to one command: 2 by 1 pixels, so two pen numbers after the size.
  EXPECT_TRUE(BeginRasterFill(dev, 4, 2, 1));
  EXPECT_TRUE(AddRasterFillPixel(dev, 0));
  EXPECT_TRUE(AddRasterFillPixel(dev, 11));
  EXPECT_TRUE(EndRasterFill(dev));
  EXPECT_EQ(d.Take(), "RF4,2,1,0,11;");
}

}  // namespace
