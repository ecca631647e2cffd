/*
 * Checks the path, scan-line and graphics-state writers by capturing what they write to a stream
 * and comparing it as disassembled text, operator names or raw hex. The text form shows chunk
 * boundaries and embedded data, the operator sequence shows order alone, and the hex goldens pin
 * the exact encoding. The path tests also follow the current point, which the writers update
 * through a reference. Boundary cases cover the byte and word limits, counts above 65535 and
 * values without a mapping.
 */
#include "framework/pdl/pclxl/xlpath.h"

#include <gtest/gtest.h>

#include "framework/pdl/pclxl/xlcolor.h"
#include "framework/pdl/pclxl/xltesthelp.h"
#include "testing/xldisasm.h"

namespace {

// Points reached from `start` by the given steps.
std::vector<XLPoint> Walk(XLPoint start, const std::vector<std::pair<int, int>>& steps) {
  // Each step starts from the point just reached, so the list reads like the relative data
  // expected in the stream.
  std::vector<XLPoint> out;
  for (auto [dx, dy] : steps) {
    start = {static_cast<int16_t>(start.x + dx), static_cast<int16_t>(start.y + dy)};
    out.push_back(start);
  }
  return out;
}

// The current point is passed by value, so the update made by the writer is not visible to the
// caller.
std::string Lines(XLPoint current, const std::vector<XLPoint>& pts) {
  return XLDisassembleText(XLCapture([&](XLStream& s) {
    XLWriteRelativeLines(s, current, pts.data(), static_cast<uint32_t>(pts.size()));
  }));
}

// Covers the three outcomes for small line steps: a byte chunk of their own, staying among word
// steps, and a whole short figure as bytes.
TEST(XLPathTest, RelativeLineChunks) {
  std::vector<std::pair<int, int>> tenSmall(10, {1, 1});
  auto bigThenTen = tenSmall;
  // The 200 is too large for a byte, so it goes alone as a word step; the ten steps after it pass
  // the six-point threshold and form the second chunk.
  bigThenTen.insert(bigThenTen.begin(), {200, 0});
  EXPECT_EQ(Lines({0, 0}, Walk({0, 0}, bigThenTen)),
            "LineRelPath NumberOfPoints=uint16(1) PointType=ubyte(3)\n"
            "  data[4] C8 00 00 00\n"
            "LineRelPath NumberOfPoints=uint16(10) PointType=ubyte(1)\n"
            "  data[20] 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01\n");

  // Five small steps after a large one stay in the word chunk.
  EXPECT_EQ(Lines({0, 0}, Walk({0, 0}, {{200, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {-1, 0}})),
            "LineRelPath NumberOfPoints=uint16(6) PointType=ubyte(3)\n"
            "  data[24] C8 00 00 00 01 00 00 00 01 00 00 00 01 00 00 00 01 00 00 00 FF FF 00 00\n");

  // A figure of only five small steps goes as bytes.
  EXPECT_EQ(Lines({10, 10}, Walk({10, 10}, {{1, 2}, {3, 4}, {-127, 127}, {0, 0}, {5, -5}})),
            "LineRelPath NumberOfPoints=uint16(5) PointType=ubyte(1)\n"
            "  data[10] 01 02 03 04 81 7F 00 00 05 FB\n");

  // -128 does not fit in a byte; a byte chunk ends at the first large step.
  EXPECT_EQ(
      Lines({0, 0}, Walk({0, 0}, {{1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {-128, 0}})),
      "LineRelPath NumberOfPoints=uint16(6) PointType=ubyte(1)\n"
      "  data[12] 01 00 01 00 01 00 01 00 01 00 01 00\n"
      "LineRelPath NumberOfPoints=uint16(1) PointType=ubyte(3)\n"
      "  data[4] 80 FF 00 00\n");
}

TEST(XLPathTest, StepsBeyondSixteenBitsGoAbsolute) {
  // From -30000 to 30000 is a step of 60000, which a sint16 step would turn around.
  std::vector<XLPoint> pts = {{30000, 0}, {30001, 1}};
  // The first step of 60000 is too wide for a word and becomes a LinePath. The second is (1, 1),
  // measured from (30000, 0); being a single small step that no longer starts the figure, it goes
  // as a word.
  XLPoint current{-30000, 0};
  auto bytes = XLCapture([&](XLStream& s) { XLWriteRelativeLines(s, current, pts.data(), 2); });
  EXPECT_EQ(XLDisassembleText(bytes),
            "LinePath EndPoint=sint16_xy(30000,0)\n"
            "LineRelPath NumberOfPoints=uint16(1) PointType=ubyte(3)\n"
            "  data[4] 01 00 01 00\n");
  // The absolute segment must not stop the current point from reaching the last point.
  EXPECT_EQ(current.x, 30001);
}

// Uses steps too large for bytes, so the only reason to split is the 16-bit point count.
TEST(XLPathTest, LongFiguresSplitIntoChunksOfSixteenBitCounts) {
  std::vector<std::pair<int, int>> steps(70000, {300, 0});
  // Alternating signs keep x at 0 or 300; 70000 steps in one direction would overflow the 16-bit
  // coordinates.
  for (size_t i = 1; i < steps.size(); i += 2) steps[i] = {-300, 0};
  std::vector<XLPoint> pts = Walk({0, 0}, steps);
  XLPoint current{0, 0};
  auto bytes = XLCapture([&](XLStream& s) {
    XLWriteRelativeLines(s, current, pts.data(), static_cast<uint32_t>(pts.size()));
  });
  XLDisassembly d = XLDisassemble(bytes);
  ASSERT_TRUE(d.ok) << d.error;
  // Embedded data has its own line in the text but is not counted as an operator, so the second
  // operator is at line index 2.
  ASSERT_EQ(d.operators.size(), 2u);
  EXPECT_EQ(d.lines[0], "LineRelPath NumberOfPoints=uint16(65535) PointType=ubyte(3)");
  // The remainder is 70000 - 65535 = 4465 points.
  EXPECT_EQ(d.lines[2], "LineRelPath NumberOfPoints=uint16(4465) PointType=ubyte(3)");
}

// Checks that a segment is classed as a whole and that its steps are taken from the segment's
// start.
TEST(XLPathTest, RelativeBezierChunks) {
  // Segments: one large, then two small ones (6 points make a byte run).
  std::vector<XLPoint> pts = {{100, 0}, {200, 0}, {300, 0},  // steps 100, 200, 300 from 0
                              {301, 1}, {302, 2}, {303, 3},  // 1, 2, 3 from 300
                              {304, 4}, {305, 5}, {306, 6},  // 1, 2, 3 from 303
                              {0, 0}};                       // an incomplete segment is ignored
  XLPoint current{0, 0};
  // Ten points make three whole segments. The first has steps above 127 and goes as words; the
  // other two reach six points together and go as bytes.
  auto bytes = XLCapture([&](XLStream& s) { XLWriteRelativeBeziers(s, current, pts.data(), 10); });
  EXPECT_EQ(XLDisassembleText(bytes),
            "BezierRelPath NumberOfPoints=uint16(3) PointType=ubyte(3)\n"
            "  data[12] 64 00 00 00 C8 00 00 00 2C 01 00 00\n"
            "BezierRelPath NumberOfPoints=uint16(6) PointType=ubyte(1)\n"
            "  data[12] 01 01 02 02 03 03 01 01 02 02 03 03\n");
  // The end point of the last whole segment, not the stray tenth point.
  EXPECT_EQ(current.x, 306);
  EXPECT_EQ(current.y, 6);
}

// Integer weights that add up to 100, with the fraction cut off: pure red gives 255 * 30 / 100 =
// 76, the level expected for gray output.
uint8_t Luma(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<uint8_t>((r * 30 + g * 59 + b * 11) / 100);
}

// Pins every byte of a small complete figure. The pen and brush are set before the path, and each
// colour source follows its own colour space.
TEST(XLPathTest, FilledRectangleWithPenAndBrushGolden) {
  auto bytes = XLCapture([](XLStream& s) {
    XLWritePen(s, 4);
    XLWritePenColor(s, true, {255, 0, 0}, Luma);
    XLWriteBrushColor(s, true, {0, 0, 255}, Luma);
    XLNewPath(s);
    XLRectanglePath(s, {10, 20, 110, 220});
    // With the transparent flag clear, PaintPath is written alone although both paints are solid.
    XLWritePaintPath(s, false, kXLPaintColour, kXLPaintColour);
  });
  EXPECT_EQ(Hex(bytes),
            "C0 00 F8 4E 70 "                       // SetLineDash SolidLine 0
            "C1 04 00 F8 4B 7A "                    // SetPenWidth 4
            "C0 02 F8 03 6A "                       // SetColorSpace RGB
            "C8 C1 03 00 FF 00 00 F8 0B 79 "        // SetPenSource red
            "C0 02 F8 03 6A "                       // SetColorSpace RGB
            "C8 C1 03 00 00 00 FF F8 0B 63 "        // SetBrushSource blue
            "85 "                                   // NewPath
            "E3 0A 00 14 00 6E 00 DC 00 F8 42 A1 "  // RectanglePath
            "86");                                  // PaintPath
  // The same stream by operator names, which makes a wrong order easier to see than in the hex.
  EXPECT_EQ(XLOperatorSequence(bytes),
            "SetLineDash SetPenWidth SetColorSpace SetPenSource SetColorSpace SetBrushSource "
            "NewPath RectanglePath PaintPath");
  // Gray output: one gray level from the job's converter.
  EXPECT_EQ(XLDisassembleText(XLCapture([](XLStream& s) {
              XLWritePenColor(s, false, {255, 0, 0}, Luma);
            })),
            "SetColorSpace ColorSpace=ubyte(1)\nSetPenSource GrayLevel=ubyte(76)\n");
}

// Checks that a chunk change in the middle of a polygon leaves the surrounding cursor, close and
// paint operators as they are.
TEST(XLPathTest, PolygonInByteAndWordChunksGolden) {
  // SetCursor at the first point, then chunks from it (the first step is zero).
  std::vector<XLPoint> pts = {{100, 100}, {400, 100}, {401, 101}, {402, 102},
                              {403, 103}, {404, 104}, {405, 105}, {406, 106}};
  auto bytes = XLCapture([&](XLStream& s) {
    XLNewPath(s);
    XLSetCursor(s, pts[0].x, pts[0].y);
    // Starting from the first point, which is also in the list, makes the first step (0, 0). The
    // steps are then 0, 300 and six of (1, 1): the 300 breaks the first small row, so two points
    // go as words and six as bytes.
    XLPoint current = pts[0];
    XLWriteRelativeLines(s, current, pts.data(), static_cast<uint32_t>(pts.size()));
    XLCloseSubPath(s);
    XLWritePaintPath(s, false, kXLPaintColour, kXLPaintColour);
  });
  EXPECT_EQ(Hex(bytes),
            "85 "
            "D3 64 00 64 00 F8 4C 6B "
            "C1 02 00 F8 4D C0 03 F8 50 9D FB 08 00 00 00 00 2C 01 00 00 "
            "C1 06 00 F8 4D C0 01 F8 50 9D FB 0C 01 01 01 01 01 01 01 01 01 01 01 01 "
            "84 86");
}

// Under a transparent raster operation the modes are switched around PaintPath only if the
// deciding paint is solid or a plain pattern. The last two cases have no brush, so the pen
// decides.
TEST(XLPathTest, PaintingUnderTransparentRasterOperations) {
  struct Case {
    bool transparent;
    XLPaintKind pen, brush;
    const char* sequence;
  } cases[] = {
      {false, kXLPaintColour, kXLPaintColour, "PaintPath"},
      {true, kXLPaintColour, kXLPaintColour,
       "SetPaintTxMode SetSourceTxMode PaintPath SetPaintTxMode SetSourceTxMode"},
      {true, kXLPaintPattern, kXLPaintPattern, "PaintPath"},
      {true, kXLPaintPattern, kXLPaintPatternPlain,
       "SetPaintTxMode SetSourceTxMode PaintPath SetPaintTxMode SetSourceTxMode"},
      {true, kXLPaintColour, kXLPaintNone,
       "SetPaintTxMode SetSourceTxMode PaintPath SetPaintTxMode SetSourceTxMode"},
      {true, kXLPaintPattern, kXLPaintNone, "PaintPath"},
  };
  for (const Case& c : cases) {
    // Only operator names are compared here; the mode values themselves are checked in the raster
    // operation and scan-line tests.
    EXPECT_EQ(XLOperatorSequence(XLCapture(
                  [&](XLStream& s) { XLWritePaintPath(s, c.transparent, c.pen, c.brush); })),
              c.sequence);
  }
}

// The flag is carried from one call to the next, so the order of these checks matters.
TEST(XLPathTest, RasterOperationModes) {
  bool transparent = false;
  // 0xA0F0 lies in the transparent range and its low byte 0xF0 is the 240 expected for ROP3.
  EXPECT_EQ(
      XLDisassembleText(
          XLCapture([&](XLStream& s) { XLWriteRasterOperation(s, 1, 0xA0F0, transparent); })),
      "SetPaintTxMode TxMode=ubyte(1)\nSetSourceTxMode TxMode=ubyte(1)\nSetROP ROP3=ubyte(240)\n");
  EXPECT_TRUE(transparent);
  // Mode 0 writes only the operation and must leave the flag set by the previous call.
  EXPECT_EQ(XLDisassembleText(
                XLCapture([&](XLStream& s) { XLWriteRasterOperation(s, 0, 0xA0F0, transparent); })),
            "SetROP ROP3=ubyte(240)\n");
  EXPECT_TRUE(transparent);
  // 0x00CC is outside the range, so mode 1 clears the flag but still writes both transfer modes.
  EXPECT_EQ(XLOperatorSequence(
                XLCapture([&](XLStream& s) { XLWriteRasterOperation(s, 1, 0x00CC, transparent); })),
            "SetPaintTxMode SetSourceTxMode SetROP");
  EXPECT_FALSE(transparent);
  EXPECT_TRUE(
      XLCapture([&](XLStream& s) { XLWriteRasterOperation(s, 2, 1, transparent); }).empty());
}

// The box has its centre at (50, 25) and radii 50 and 25, so each expected point is the end of one
// axis.
TEST(XLPathTest, ArcEndPoint) {
  const XLBox box{0, 0, 100, 50};
  struct {
    XLPoint end, expected;
  } cases[] = {
      {{50, -10}, {50, 0}},    // straight above the centre: the top of the ellipse
      {{50, 60}, {50, 50}},    // straight below
      {{50, 25}, {50, 0}},     // the centre itself counts as above
      {{200, 25}, {100, 25}},  // to the right
      {{-5, 25}, {0, 25}},     // to the left
  };
  // The end points mostly lie off the ellipse: only their direction from the centre counts, not
  // their distance.
  for (const auto& c : cases) {
    XLPoint p = XLArcEndPoint(box, c.end);
    EXPECT_EQ(p.x, c.expected.x) << c.end.x << "," << c.end.y;
    EXPECT_EQ(p.y, c.expected.y) << c.end.x << "," << c.end.y;
  }
  // The width and height here are 65535, more than a 16-bit value holds, so they have to be
  // computed in a wider type.
  XLPoint far = XLArcEndPoint({-32768, -32768, 32767, 32767}, {32767, 32767});
  EXPECT_LE(far.x, 32767);
}

// Covers the opaque and transparent modes around the scan block, the gap and length pairs, and the
// split at the span limit.
TEST(XLPathTest, ScanLines) {
  const XLSpan spans[] = {{10, 20}, {25, 30}};
  auto bytes = XLCapture([&](XLStream& s) {
    XLWriteBeginScan(s, true, kXLPaintColour);
    XLWriteScanLine(s, 7, spans, 2);
    XLWriteEndScan(s, true, kXLPaintColour);
  });
  // The data holds x 10, y 7 and a count of 2 before the pairs. The second gap is 25 - 20 = 5 and
  // its length 30 - 25 = 5.
  EXPECT_EQ(XLDisassembleText(bytes),
            "SetPaintTxMode TxMode=ubyte(0)\nSetSourceTxMode TxMode=ubyte(0)\nBeginScan\n"
            "ScanLineRel\n  data[16] 03 0A 00 07 00 02 00 02 00 00 0A 00 05 00 05 00\n"
            "EndScan\nSetPaintTxMode TxMode=ubyte(1)\nSetSourceTxMode TxMode=ubyte(1)\n");
  // One span more than a single operator can count, so the second operator carries exactly one
  // span.
  std::vector<XLSpan> many(65536);
  for (size_t i = 0; i < many.size(); ++i)
    many[i] = {static_cast<int16_t>(i % 1000), static_cast<int16_t>(i % 1000 + 1)};
  XLDisassembly d = XLDisassemble(XLCapture([&](XLStream& s) {
    XLWriteScanLine(s, 1, many.data(), static_cast<uint32_t>(many.size()));
  }));
  ASSERT_TRUE(d.ok);
  // Each operator is followed by its data line, which puts the second block of data at index 3.
  ASSERT_EQ(d.operators.size(), 2u);
  // The second line starts at its own first span: 65535 % 1000 = 535.
  EXPECT_EQ(d.lines[3], "  data[12] 03 17 02 01 00 01 00 02 00 00 01 00");
}

// Checks each mapping at or just past its last valid value, where the result must be empty; the
// region mapping falls back to interior instead.
TEST(XLPathTest, AttributeMappingsAndClips) {
  EXPECT_EQ(XLLineCapFor(0), 1);
  EXPECT_EQ(XLLineCapFor(1), 2);
  EXPECT_EQ(XLLineCapFor(2), 0);
  EXPECT_FALSE(XLLineCapFor(3));
  EXPECT_EQ(XLLineJoinFor(3), 3);
  EXPECT_FALSE(XLLineJoinFor(4));
  EXPECT_EQ(XLFillModeFor(0), 1);
  // The fill mapping reverses the two values, so passing the input through unchanged would fail
  // here.
  EXPECT_EQ(XLFillModeFor(1), 0);
  EXPECT_FALSE(XLFillModeFor(2));
  EXPECT_EQ(XLClipModeFor(0), 1);
  EXPECT_EQ(XLClipRegionFor(1), 1);
  EXPECT_EQ(XLClipRegionFor(5), 0);

  const XLBox boxes[] = {{0, 0, 1, 1}, {2, 2, 3, 3}, {4, 4, 5, 5}};
  // Several rectangles need a path of their own, while a single one uses the direct operator and
  // leaves the path alone.
  EXPECT_EQ(
      XLOperatorSequence(XLCapture([&](XLStream& s) { XLWriteClipRectangles(s, boxes, 3, 0); })),
      "NewPath RectanglePath RectanglePath RectanglePath SetClipReplace");
  EXPECT_EQ(
      XLOperatorSequence(XLCapture([&](XLStream& s) { XLWriteClipRectangles(s, boxes, 1, 1); })),
      "SetClipRectangle");
  // An empty list writes nothing, so the clip already in force stays.
  EXPECT_TRUE(XLCapture([&](XLStream& s) { XLWriteClipRectangles(s, boxes, 0, 1); }).empty());

  const uint16_t dash[] = {3, 1};
  // The miter limits test both ends of the clamp: 70000.5 becomes 65535 and -1 becomes 0.
  EXPECT_EQ(XLDisassembleText(XLCapture([&](XLStream& s) {
              XLWriteDashedPen(s, 2, dash, 2, 1);
              XLWriteMiterJoint(s, 70000.5f);
              XLWriteMiterJoint(s, -1.0f);
              XLWriteTransform(s, 5, 6, 90, 2.0f, 2.0f);
            })),
            "SetLineDash LineDashStyle=uint16[2](3,1) DashOffset=uint16(1)\n"
            "SetPenWidth PenWidth=uint16(2)\n"
            "SetMiterLimit MiterLength=uint16(65535)\nSetLineJoin LineJoinStyle=ubyte(0)\n"
            "SetMiterLimit MiterLength=uint16(0)\nSetLineJoin LineJoinStyle=ubyte(0)\n"
            "SetPageDefaultCTM\nSetPageOrigin PageOrigin=sint16_xy(5,6)\n"
            "SetPageRotation PageAngle=sint16(90)\nSetPageScale PageScale=real32_xy(2,2)\n");
}

}  // namespace
