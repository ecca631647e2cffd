// The PostScript device's shapes and attributes as the words they write,
// inside and outside a path, and the paints in both colour modes.
#include <gtest/gtest.h>

#include <functional>

#include "framework/pipeline/graphics/shapes.h"
#include "framework/pipeline/gstate/brushpen.h"
#include "framework/pipeline/gstate/clip.h"
#include "framework/pipeline/gstate/color.h"
#include "framework/pipeline/gstate/rasterop.h"
#include "framework/pipeline/gstate/stateattr.h"
#include "framework/pipeline/gstate/transform.h"
#include "testing/postscript/psdevicetest.h"

namespace {

// No two coordinates are equal, so a swapped axis or a point out of order shows up in the expected
// words.
const GShortPoint kPoints[] = {{10, 20}, {30, 45}, {55, 70}, {80, 96}};

// A shape whose bounds, ends and corner differ on every axis.
GRectangleGraphic Shape(int32_t direction = 1) {
  // The width is 133 - 11 = 122 and the height 244 - 22 = 222, the two numbers that the rectangle
  // case expects ahead of its corner.
  GRectangleGraphic g(ShortRect{11, 22, 133, 244}, nullptr, nullptr);
  g.SetStartPoint({5, 6});
  g.SetEndPoint({7, 8});
  g.SetCornerSize({9, 12});
  g.SetArcDirection(direction);
  return g;
}

// One shape with its two expected outputs. Outside a path the words begin with the new path "O"
// and end in a paint; inside one, both are absent.
struct ShapeCase {
  const char* name;
  std::function<uint16_t(GPostScript&)> draw;
  const char* outside;  // written outside a path
  const char* inside;   // inside one
};

TEST(PostScriptGraphicsTest, ShapesInsideAndOutsideAPath) {
  const ShapeCase cases[] = {
      {"arc",
       [](GPostScript& d) {
         // The leading 1 in the expected words is the arc direction, which is the default of
         // Shape.
         auto g = Shape();
         return d.DrawArc(&g);
       },
       "O 1 a 5 6 7 8 11 22 133 244 b A P", "1 a 5 6 7 8 11 22 133 244 b A"},
      {"chord forward",
       [](GPostScript& d) {
         auto g = Shape(1);
         return d.DrawChord(&g);
       },
       "O 5 6 7 8 11 22 133 244 b C P", "5 6 7 8 11 22 133 244 b C"},
      {"chord backward",
       [](GPostScript& d) {
         // Direction 0 exchanges the two ends, so 7 8 comes before 5 6 although the shape is
         // otherwise that of the forward case.
         auto g = Shape(0);
         return d.DrawChord(&g);
       },
       "O 7 8 5 6 11 22 133 244 b C P", "7 8 5 6 11 22 133 244 b C"},
      {"pie",
       [](GPostScript& d) {
         auto g = Shape(1);
         return d.DrawPie(&g);
       },
       "O 5 6 7 8 11 22 133 244 b AA P", "5 6 7 8 11 22 133 244 b AA"},
      {"round rectangle",
       [](GPostScript& d) {
         auto g = Shape();
         return d.DrawRoundRect(&g);
       },
       "O 11 22 133 244 b 9 12 d AB P", "11 22 133 244 b 9 12 d AB"},
      {"rectangle",
       [](GPostScript& d) {
         // The rectangle paints with its own operator "B" outside a path, so no separate "P"
         // follows; inside a path the operator is "BP".
         auto g = Shape();
         return d.DrawRectangle(&g);
       },
       "O 122 222 11 22 B", "122 222 11 22 BP"},
      {"polygon of 4",
       [](GPostScript& d) {
         GPolygonGraphic g(GPointList{kPoints, 4, 1}, nullptr, nullptr);
         return d.DrawPolygon(&g);
       },
       // The graphic closes itself: its 5 points start at the last one given.
       "O 80 96 Q 5 c M 80 96 10 20 30 45 55 70 80 96 N P",
       "80 96 Q 5 c M 80 96 10 20 30 45 55 70 80 96 N"},
      {"closed Bezier",
       [](GPostScript& d) {
         // The first and last points are equal, which is what brings the "N" at the end. One
         // segment means a count of 3, since the start goes into the move and not into the data.
         const GShortPoint pts[] = {{40, 50}, {1, 2}, {3, 4}, {40, 50}};
         GPolyBezierGraphic g(GPointList{pts, 4, 1}, nullptr, nullptr);
         return d.DrawPolyBezier(&g);
       },
       "O 40 50 Q 3 c BZ 1 2 3 4 40 50 N P", "40 50 Q 3 c BZ 1 2 3 4 40 50 N"},
  };
  for (bool inPath : {false, true}) {
    for (const ShapeCase& c : cases) {
      // Each case has a fresh device, so no mode, path depth or current point left by one shape
      // can reach the next.
      PSDeviceFixture f;
      f.OpenPage();
      // The mark is taken after the page is open, which keeps the document and page headers out of
      // the comparison.
      size_t mark = f.Mark();
      // Setting the depth directly stands for an enclosing path, without that path writing words
      // of its own.
      f.device->SetPathDepth(inPath ? 1 : 0);
      uint16_t code = c.draw(*f.device);
      EXPECT_EQ(code, 0);
      EXPECT_EQ(f.Since(mark), inPath ? c.inside : c.outside) << c.name << " in path " << inPath;
    }
  }
}

TEST(PostScriptGraphicsTest, EmptyRectangleDrawsNothing) {
  PSDeviceFixture f;
  f.OpenPage();
  size_t mark = f.Mark();
  // Left and right are both 5 while the height is 35: an extent of zero on one axis is enough for
  // nothing to be written, not even a new path.
  GRectangleGraphic g(ShortRect{5, 5, 5, 40}, nullptr, nullptr);
  EXPECT_EQ(f.device->DrawRectangle(&g), 0);
  EXPECT_EQ(f.Since(mark), "");
}

TEST(PostScriptGraphicsTest, Attributes) {
  struct Case {
    const char* name;
    std::function<uint16_t(GPostScript&)> set;
    const char* written;
  } cases[] = {
      {"pen",
       [](GPostScript& d) {
         // The pen has no paint, so the line style and width are the only words and no colour
         // follows.
         GPen pen(7, nullptr, nullptr);
         return d.SetPen(&pen);
       },
       "[]W 7 V"},
      {"dashed pen",
       [](GPostScript& d) {
         // Compared with the plain pen, the brackets now hold the three dashes; the width still
         // follows them.
         GDashedPen pen(new int16_t[3]{6, 3, 2}, 3, 5, nullptr, 0, nullptr);
         return d.SetDashedPen(&pen);
       },
       "[6 3 2 ]W 5 V"},
      {"no pen",
       [](GPostScript& d) {
         GNoPen pen;
         return d.SetNoPen(&pen);
       },
       "I"},
      {"no brush",
       [](GPostScript& d) {
         GNoBrush brush;
         return d.SetNoBrush(&brush);
       },
       "E"},
      {"round cap",
       [](GPostScript& d) {
         GCap cap(0, nullptr);
         return d.SetCap(&cap);
       },
       "1 AH"},
      {"square cap",
       [](GPostScript& d) {
         GCap cap(1, nullptr);
         return d.SetCap(&cap);
       },
       "2 AH"},
      {"flat cap",
       [](GPostScript& d) {
         GCap cap(2, nullptr);
         return d.SetCap(&cap);
       },
       "0 AH"},
      {"unknown cap",
       [](GPostScript& d) {
         // Style 7 lies outside the cap table. The handler still answers 0 and writes nothing.
         GCap cap(7, nullptr);
         return d.SetCap(&cap);
       },
       ""},
      {"joint 2",
       [](GPostScript& d) {
         GJoint joint(2, nullptr);
         return d.SetJoint(&joint);
       },
       "2 AI"},
      {"joint 9",
       [](GPostScript& d) {
         // Style 9 is above the highest joint style of 3 and is passed over without an error.
         GJoint joint(9, nullptr);
         return d.SetJoint(&joint);
       },
       ""},
      {"miter",
       [](GPostScript& d) {
         // The limit is cut to 10, not rounded to 11, and join 0 follows in the same call.
         GMiterJoint joint(10.75f, nullptr);
         return d.SetMiterJoint(&joint);
       },
       "10 AJ 0 AI"},
      {"alternate fill",
       [](GPostScript& d) {
         // The two fill cases pin the reversed numbering: mode 0 is written as 1, and mode 1 as 0.
         GFillMode mode(0, nullptr);
         return d.SetFillMode(&mode);
       },
       "1 T"},
      {"winding fill",
       [](GPostScript& d) {
         GFillMode mode(1, nullptr);
         return d.SetFillMode(&mode);
       },
       "0 T"},
      {"page clip",
       [](GPostScript& d) {
         GClipToPage clip;
         return d.ClipToPage(&clip);
       },
       "Y"},
      {"single rectangle",
       [](GPostScript& d) {
         // Region 1 and fill rule 0 appear in the output in the opposite order, since the rule is
         // written first as "0 U" and the region after it as "1 e". The size 100 by 50 is 110 - 10
         // by 70 - 20.
         GClipToSingleRectangle clip(ShortRect{10, 20, 110, 70}, 1, 0, nullptr);
         return d.ClipToSingleRectangle(&clip);
       },
       "0 U 1 e 100 50 10 20 CB"},
      {"one of a list",
       [](GPostScript& d) {
         // Fill rule 2 is outside 0 and 1, so no "U" is written. A list of one rectangle takes the
         // direct clip operator and no path.
         GClipToRectangle clip(ShortRect{10, 20, 110, 70}, 0, 2, nullptr);
         return d.ClipToRectangle(&clip);
       },
       "0 e 100 50 10 20 CB"},
      {"two of a list",
       [](GPostScript& d) {
         // Two rectangles go by way of a path: 10 by 20 at 1 2, then 5 by 7 at 30 40, each with
         // "BP" so that neither is painted, and a single clip "AG" at the end.
         GClipToRectangle clip(std::vector<ShortRect>{{1, 2, 11, 22}, {30, 40, 35, 47}}, 0, 1,
                               nullptr);
         return d.ClipToRectangle(&clip);
       },
       "1 U O 10 20 1 2 BP 5 7 30 40 BP 0 e AG"},
      {"transparent rop",
       [](GPostScript& d) {
         // The low byte 0xCC is the 204 of the output. The high byte, 0xA0 here and 0 in the next
         // case, is matched by the 1 and 0 before "Z".
         GRasterOperation rop(0xA0CC, 1, nullptr);
         return d.SetRasterOperation(&rop);
       },
       "204 R3 1 Z"},
      {"opaque rop",
       [](GPostScript& d) {
         GRasterOperation rop(0x00E2, 1, nullptr);
         return d.SetRasterOperation(&rop);
       },
       "226 R3 0 Z"},
      {"rop of another kind",
       [](GPostScript& d) {
         // The same operation code as in the case before, but with 2 as the second argument, and
         // nothing is written.
         GRasterOperation rop(0x00E2, 2, nullptr);
         return d.SetRasterOperation(&rop);
       },
       ""},
  };
  for (const Case& c : cases) {
    PSDeviceFixture f;
    f.OpenPage();
    size_t mark = f.Mark();
    EXPECT_EQ(c.set(*f.device), 0);
    EXPECT_EQ(f.Since(mark), c.written) << c.name;
  }
}

TEST(PostScriptGraphicsTest, PaintInBothColourModes) {
  // Setting 296 at 0 expects colour words and at 1 grey ones. Pen and brush share the colour space
  // word and differ only in the last operator: L and H in colour, J and F in grey.
  struct Case {
    int16_t setting296;
    bool pen;
    const char* written;
  } cases[] = {
      {0, true, "1 AK 200 30 10 L"},
      {0, false, "1 AK 200 30 10 H"},
      {1, true, "0 AK 79 J"},
      {1, false, "0 AK 79 F"},
  };
  for (const Case& c : cases) {
    PSDeviceFixture f;
    // The setting must be in place before the page opens, because the colour mode is read at the
    // start of the document.
    f.Doc(296, c.setting296);
    f.OpenPage();
    size_t mark = f.Mark();
    // In grey the three components come down to the single value 79.
    GColorPaint paint(new GRGBColor(200, 30, 10, 0));
    if (c.pen)
      f.device->SetPenColorPaint(&paint);
    else
      f.device->SetBrushColorPaint(&paint);
    EXPECT_EQ(f.Since(mark), c.written) << c.setting296 << c.pen;
  }
}

TEST(PostScriptGraphicsTest, ScanLinesRunFromTheirStarts) {
  PSDeviceFixture f;
  f.OpenPage();
  size_t mark = f.Mark();
  // The first point carries the line's y of 300 in its second member. The others are runs: 10 to
  // 25, 40 to 42 and 50 to 90.
  const GShortPoint pts[] = {{0, 300}, {10, 25}, {40, 42}, {50, 90}};
  // The rectangle merely carries the points; its bounds are not read when scan lines are written.
  GRectangleGraphic g(ShortRect{}, nullptr, nullptr);
  g.SetPoints(GPointList{pts, 4, 1});
  EXPECT_EQ(f.device->FillScanLines(&g), 0);
  // After "S" come the first x, the line's y and the 3 runs, then gap and length pairs: 0 15, 40 -
  // 25 = 15 with 2, and 50 - 42 = 8 with 40.
  EXPECT_EQ(f.Since(mark), "S 10 300 3 0 15 15 2 8 40");
}

}  // namespace
