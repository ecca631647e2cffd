// The PCL 5 device's shapes as KV-GL/2, read back through the disassembler:
// every shape alone and inside a filled path, the remembered polygon,
// rectangles with their clips, rounded corners and scan lines.
#include <gtest/gtest.h>

#include "framework/pdl/pcl5/pcl5testhelp.h"
#include "framework/pipeline/graphics/graphic.h"
#include "framework/pipeline/graphics/shapes.h"
#include "framework/pipeline/gstate/clip.h"
#include "framework/pipeline/gstate/transform.h"

namespace {

using Lines = std::vector<std::string>;

// The rendering driver's ellipse and line runs, as the device sees them:
// a shape part that calls the device's handler of that shape.
class DriverShape : public GShapeGraphic {
 public:
  enum Kind { kEllipse, kPolyline, kPolylineTo };
  // A polyline carries its first point apart, as the start point, and the handler writes only the
  // steps after it. The count check keeps GetPoint(0) off an empty list. A kPolylineTo keeps its
  // whole list, because it goes on from wherever the pen already is.
  DriverShape(Kind kind, std::vector<GShortPoint> points)
      : GShapeGraphic(GPointList{points.data(), static_cast<uint32_t>(points.size()), 1}, nullptr,
                      nullptr),
        fKind(kind) {
    if (kind == kPolyline && GetPointCount() > 0) {
      SetStartPoint(*GetPoint(0));
      MoveFirstPoint();
    }
  }
  DriverShape(const ShortRect& bounds, int32_t direction)
      : GShapeGraphic(bounds, direction, nullptr, nullptr), fKind(kEllipse) {}
  // The cast is unchecked, so the peripheral must really be a GPcl5e. This call is how such a part
  // draws itself, alone or as the child of a path.
  uint16_t Accept(GPeripheral* peripheral) override {
    auto* device = static_cast<GPcl5e*>(peripheral);
    switch (fKind) {
      case kEllipse:
        return device->WriteEllipse(this);
      case kPolyline:
        return device->WritePolyline(this);
      case kPolylineTo:
        return device->WritePolylineTo(this);
    }
    return 0;
  }

 private:
  Kind fKind;
};

// An arc-form shape: bounds, start and end point, direction.
std::unique_ptr<GRectangleGraphic> ArcShape(ShortRect bounds, GShortPoint start, GShortPoint end,
                                            int32_t direction) {
  auto shape = std::make_unique<GRectangleGraphic>(bounds, nullptr, nullptr);
  shape->SetStartPoint(start);
  shape->SetEndPoint(end);
  shape->SetArcDirection(direction);
  return shape;
}

// Answers a bare new object: callers put it in a unique_ptr or hand it to a path's AddChild.
GPolygonGraphic* Polygon(std::vector<GShortPoint> points) {
  return new GPolygonGraphic(GPointList{points.data(), static_cast<uint32_t>(points.size()), 1},
                             nullptr, nullptr);
}

// A device in vector mode on a Letter page, with a pen and a brush.
class Pcl5VectorTest : public ::testing::Test {
 protected:
  // The last Sent() throws away the commands of the page start and mode entry, so each test
  // compares only what its own shapes write. A failed ASSERT here keeps the test body from
  // running.
  void SetUp() override {
    ASSERT_TRUE(f.StartLetterPage());
    d().EnterVectorMode(0);
    d().SetBrush(nullptr);
    f.Sent();
  }
  Lines Sent() { return f.Sent(); }
  GPcl5e& d() { return *f.device; }
  GState* Graphics() { return d().FindAttributeGroup(244); }

  Pcl5Fixture f;
};

// PM2 ends the polygon definition, FP0 fills the polygon buffer and EP draws its edge. The buffer
// outlives both, which is why a repeated polygon needs only the last two.
const Lines kFillAndEdge = {"GL PM2", "GL FP0", "GL EP"};
Lines Closed(Lines outline) {
  outline.insert(outline.end(), kFillAndEdge.begin(), kFillAndEdge.end());
  return outline;
}

// Four Bezier quarters from the top centre of the box (0, 0, 200, 100) through right, bottom and
// left back to the top. The handles are 55 across and 27 down: about 0.55 of the radii 100 and 50,
// cut to whole units.
const Lines kEllipse = {"GL PU100,0", "GL PM0", "GL PD",
                        "GL BZ155,0,200,23,200,50,200,77,155,100,100,100,45,100,0,77,0,50,0,23,"
                        "45,0,100,0"};

// All the shapes go through one device in turn, so the pen position one leaves behind is where the
// next starts from; the order of the blocks matters for the polyline that continues another.
TEST_F(Pcl5VectorTest, EachShapeAlone) {
  // A quarter of the ellipse (0, 0, 200, 100) counter-clockwise from its
  // right end to its top.
  const ShortRect box{0, 0, 200, 100};
  const GShortPoint right{200, 50}, top{100, 0};
  const std::string quarter = "GL BZ200,23,155,0,100,0";

  // An arc is an open curve: no polygon mode, no fill, and the pen is left at its end point, x =
  // 100.
  EXPECT_EQ(d().DrawArc(ArcShape(box, right, top, 1).get()), 0);
  EXPECT_EQ(Sent(), (Lines{"GL PU200,50", "GL PD", quarter}));
  EXPECT_EQ(d().State().penX, 100);

  // The chord is the same curve closed by a straight line back to the arc's start at 200,50.
  EXPECT_EQ(d().DrawChord(ArcShape(box, right, top, 1).get()), 0);
  EXPECT_EQ(Sent(), Closed({"GL PU200,50", "GL PM0", "GL PD", quarter, "GL PD200,50"}));

  // The pie starts and ends at the centre of the box, (200 / 2, 100 / 2) = 100,50, with the arc
  // between the two straight sides.
  EXPECT_EQ(d().DrawPie(ArcShape(box, right, top, 1).get()), 0);
  EXPECT_EQ(Sent(),
            Closed({"GL PU100,50", "GL PM0", "GL PD200,50", "GL PD", quarter, "GL PD100,50"}));

  DriverShape ellipse(box, 0);
  EXPECT_EQ(ellipse.Accept(&d()), 0);
  EXPECT_EQ(Sent(), Closed(kEllipse));

  // In PE the "=" makes the first pair absolute and "<" moves with the pen up; the pairs after it
  // are relative, so 10,10 to 30,10 is 20,0 and on to 30,40 is 0,30.
  DriverShape line(DriverShape::kPolyline, {{10, 10}, {30, 10}, {30, 40}});
  EXPECT_EQ(line.Accept(&d()), 0);
  EXPECT_EQ(Sent(), (Lines{"GL PE = < 10,10", "GL PE 20,0 0,30"}));
  // The step is measured from the end of the line before: 35,45 less 30,40 gives 5,5. No move is
  // written first.
  DriverShape more(DriverShape::kPolylineTo, {{35, 45}});
  EXPECT_EQ(more.Accept(&d()), 0);
  EXPECT_EQ(Sent(), (Lines{"GL PE 5,5"}));

  // The first of the four points becomes the pen-up move, the other three are the two controls and
  // the end of one curve.
  std::vector<GShortPoint> curve = {{0, 0}, {10, 0}, {20, 10}, {20, 20}};
  GPolyBezierGraphic bezier(GPointList{curve.data(), 4, 1}, nullptr, nullptr);
  EXPECT_EQ(d().DrawPolyBezier(&bezier), 0);
  EXPECT_EQ(Sent(), (Lines{"GL PU0,0", "GL PD", "GL BZ10,0,20,10,20,20"}));

  std::unique_ptr<GPolygonGraphic> polygon(Polygon({{10, 10}, {20, 10}, {20, 20}, {10, 10}}));
  EXPECT_EQ(d().DrawPolygon(polygon.get()), 0);
  // The first point is repeated as the step 0,0, and a last step leads back to it. That step is
  // also 0,0 here because the list already ends where it began.
  EXPECT_EQ(Sent(), Closed({"GL PE = < 10,10", "GL PM0", "GL PE 0,0 10,0 0,10 -10,-10 0,0"}));

  GRectangleGraphic rectangle(ShortRect{10, 20, 110, 70}, nullptr, nullptr);
  EXPECT_EQ(d().DrawRectangle(&rectangle), 0);
  // The sides are relative steps of the width 110 - 10 = 100 and the height 70 - 20 = 50; the last
  // one brings the pen back to the corner 10,20.
  EXPECT_EQ(Sent(), Closed({"GL PE = < 10,20", "GL PM0", "GL PE 100,0 0,50 -100,0 0,-50"}));
  EXPECT_EQ(d().State().penX, 10);
  EXPECT_EQ(d().State().penY, 20);
}

// Only the first shape opens polygon mode with PM0. Each further shape starts a subpolygon with
// PM1, and one PM2, fill and edge at the end serve them all, so overlapping parts are filled
// together.
TEST_F(Pcl5VectorTest, ShapesInsideAFilledPathMakeOnePolygon) {
  auto* path = new GPathGraphic();
  path->AddChild(new DriverShape(ShortRect{0, 0, 200, 100}, 0));
  path->AddChild(Polygon({{10, 10}, {20, 10}, {20, 20}, {10, 10}}));
  path->AddChild(new GRectangleGraphic(ShortRect{10, 20, 110, 70}, nullptr, nullptr));
  GCountedPtr hold(path);
  EXPECT_EQ(d().DrawPath(path), 0);
  Lines expected = kEllipse;
  expected.insert(expected.end(), {"GL PM1", "GL PE = < 10,10", "GL PE 0,0 10,0 0,10 -10,-10 0,0",
                                   "GL PM1", "GL PE = < 10,20", "GL PE 100,0 0,50 -100,0 0,-50"});
  EXPECT_EQ(Sent(), Closed(expected));
  // A polygon inside a path is not the printer's last polygon.
  std::unique_ptr<GPolygonGraphic> polygon(Polygon({{10, 10}, {20, 10}, {20, 20}, {10, 10}}));
  // Six lines are the whole polygon: move, PM0, points, PM2, fill and edge. Had the path's equal
  // polygon been remembered, only two would come.
  d().DrawPolygon(polygon.get());
  EXPECT_EQ(Sent().size(), 6u);
}

TEST_F(Pcl5VectorTest, BrushOnlyPathOfRectanglesStaysOnePolygon) {
  // Without a pen the closing EP drops out. The rectangles still go out as outlines here, not as
  // the RR or RQ a lone brush-only rectangle gets, because they must join one polygon.
  d().SetNoPen(nullptr);
  auto* path = new GPathGraphic();
  path->AddChild(new GRectangleGraphic(ShortRect{10, 20, 110, 70}, nullptr, nullptr));
  path->AddChild(new GRectangleGraphic(ShortRect{200, 20, 210, 30}, nullptr, nullptr));
  GCountedPtr hold(path);
  EXPECT_EQ(d().DrawPath(path), 0);
  EXPECT_EQ(Sent(), (Lines{"GL PE = < 10,20", "GL PM0", "GL PE 100,0 0,50 -100,0 0,-50", "GL PM1",
                           "GL PE = < 200,20", "GL PE 10,0 0,10 -10,0 0,-10", "GL PM2", "GL FP0"}));
}

TEST_F(Pcl5VectorTest, FilledPathOfTwoPolylines) {
  // With a brush, open lines are collected as subpolygons like closed shapes; the move to the
  // second line's start comes after its PM1.
  auto* path = new GPathGraphic();
  path->AddChild(new DriverShape(DriverShape::kPolyline, {{10, 10}, {30, 10}, {30, 40}}));
  path->AddChild(new DriverShape(DriverShape::kPolyline, {{50, 50}, {60, 50}}));
  GCountedPtr hold(path);
  EXPECT_EQ(d().DrawPath(path), 0);
  EXPECT_EQ(Sent(), Closed({"GL PE = < 10,10", "GL PM0", "GL PE 20,0 0,30", "GL PM1",
                            "GL PE = < 50,50", "GL PE 10,0"}));
  // Without a brush an open path is only stroked; a closed one is edged.
  d().SetNoBrush(nullptr);
  EXPECT_EQ(d().DrawPath(path), 0);
  EXPECT_EQ(Sent(), (Lines{"GL PE = < 10,10", "GL PE 20,0 0,30", "GL PE = < 50,50", "GL PE 10,0"}));
  path->Close();
  EXPECT_EQ(d().DrawPath(path), 0);
  EXPECT_EQ(Sent(), (Lines{"GL PE = < 10,10", "GL PM0", "GL PE 20,0 0,30", "GL PM1",
                           "GL PE = < 50,50", "GL PE 10,0", "GL PM2", "GL EP"}));
}

TEST_F(Pcl5VectorTest, PolygonSentOnceThenRefilled) {
  std::unique_ptr<GPolygonGraphic> polygon(Polygon({{10, 10}, {20, 10}, {20, 20}, {10, 10}}));
  d().DrawPolygon(polygon.get());
  EXPECT_EQ(Sent().size(), 6u);
  // The same points in another object: only the fill and edge again.
  std::unique_ptr<GPolygonGraphic> same(Polygon({{10, 10}, {20, 10}, {20, 20}, {10, 10}}));
  // The match is made on the points, not on the object's address.
  EXPECT_EQ(d().DrawPolygon(same.get()), 0);
  EXPECT_EQ(Sent(), (Lines{"GL FP0", "GL EP"}));
  EXPECT_EQ(d().DrawPolygon(same.get()), 0);
  EXPECT_EQ(Sent(), (Lines{"GL FP0", "GL EP"}));
  // One point moved: the whole polygon, remembered anew.
  std::unique_ptr<GPolygonGraphic> moved(Polygon({{10, 10}, {21, 10}, {20, 20}, {10, 10}}));
  EXPECT_EQ(d().DrawPolygon(moved.get()), 0);
  // The moved corner changes two steps: 10 to 21 is 11,0 and 21,10 to 20,20 is -1,10.
  EXPECT_EQ(Sent(), Closed({"GL PE = < 10,10", "GL PM0", "GL PE 0,0 11,0 -1,10 -10,-10 0,0"}));
  // The remembered polygon does not depend on these two objects staying alive; the latest one sent
  // is still the moved one.
  polygon.reset();
  same.reset();
  EXPECT_TRUE(d().HoldsLastPolygon());
  // Another closed shape replaces the printer's polygon.
  GRectangleGraphic rectangle(ShortRect{10, 20, 110, 70}, nullptr, nullptr);
  d().DrawRectangle(&rectangle);
  EXPECT_FALSE(d().HoldsLastPolygon());
  Sent();
  EXPECT_EQ(d().DrawPolygon(moved.get()), 0);
  EXPECT_EQ(Sent().size(), 6u);
  // A new vector set-up forgets it too.
  d().LeaveVectorMode(0, true);
  d().EnterVectorMode(0);
  EXPECT_FALSE(d().HoldsLastPolygon());
}

TEST_F(Pcl5VectorTest, BrushOnlyRectangles) {
  d().SetNoPen(nullptr);
  // A lone rectangle without an edge needs no polygon at all: a move to its corner and one fill
  // command. RR carries the height with one decimal; after the change of configuration and
  // capabilities the same rectangle goes out as RQ in whole units.
  GRectangleGraphic rectangle(ShortRect{10, 20, 110, 70}, nullptr, nullptr);
  EXPECT_EQ(d().DrawRectangle(&rectangle), 0);
  EXPECT_EQ(Sent(), (Lines{"GL PU10,20", "GL RR100,50.0"}));
  kvsettings::Destroy(f.configuration, 112);
  f.Capabilities({1, 2, 8});
  EXPECT_EQ(d().DrawRectangle(&rectangle), 0);
  EXPECT_EQ(Sent(), (Lines{"GL PU10,20", "GL RQ100,50"}));
  // Empty rectangles and no paint write nothing.
  GRectangleGraphic flat(ShortRect{10, 20, 110, 20}, nullptr, nullptr);
  EXPECT_EQ(d().DrawRectangle(&flat), 0);
  d().SetNoBrush(nullptr);
  EXPECT_EQ(d().DrawRectangle(&rectangle), 0);
  EXPECT_EQ(Sent(), Lines{});
}

TEST_F(Pcl5VectorTest, RectanglesAgainstTheClip) {
  d().SetNoPen(nullptr);
  uint32_t key = 177;
  GClipToSingleRectangle clip(ShortRect{0, 0, 50, 40}, 0, 1, &key);
  d().ClipToSingleRectangle(&clip);
  // The rectangle is cut down before it is sent: (10, 20, 110, 70) within (0, 0, 50, 40) leaves
  // (10, 20, 50, 40), which is 40 wide and 20 high. No clip window is needed for that.
  GRectangleGraphic rectangle(ShortRect{10, 20, 110, 70}, nullptr, nullptr);
  EXPECT_EQ(d().DrawRectangle(&rectangle), 0);
  EXPECT_EQ(Sent(), (Lines{"GL PU10,20", "GL RR40,20.0"}));
  // Once a shape has sent the clip window, the clipped rectangle resets it
  // and the next shape sends it again.
  std::unique_ptr<GPolygonGraphic> polygon(Polygon({{1, 1}, {2, 1}, {1, 1}}));
  d().SetPen(nullptr);
  d().DrawPolygon(polygon.get());
  // The window's left and top lie one unit outside the clip's 0,0, while its right and bottom are
  // the clip's own 50,40.
  EXPECT_EQ(Sent().front(), "GL IW-1,-1,50,40");
  d().SetNoPen(nullptr);
  EXPECT_EQ(d().DrawRectangle(&rectangle), 0);
  // IW without numbers sets the window back to its default, ahead of the rectangle already cut to
  // the clip.
  EXPECT_EQ(Sent(), (Lines{"GL IW", "GL PU10,20", "GL RR40,20.0"}));
  d().SetPen(nullptr);
  d().DrawPolygon(polygon.get());
  EXPECT_EQ(Sent().front(), "GL IW-1,-1,50,40");
  // Wholly outside: nothing, and the pen at the empty intersection's corner.
  d().SetNoPen(nullptr);
  GRectangleGraphic outside(ShortRect{60, 50, 90, 70}, nullptr, nullptr);
  EXPECT_EQ(d().DrawRectangle(&outside), 0);
  EXPECT_EQ(Sent(), Lines{});
  EXPECT_EQ(d().State().penX, 0);
  EXPECT_EQ(d().State().penY, 0);
}

TEST_F(Pcl5VectorTest, RectangleListClipDrawsItsPieces) {
  d().SetNoPen(nullptr);
  uint32_t key = 177;
  auto* list = new GClipToRectangle(
      std::vector<ShortRect>{{10, 20, 30, 40}, {40, 20, 60, 45}, {70, 25, 110, 70}}, 0, 1, &key);
  // The same list goes into the graphics group and to the device's clip handler, so both describe
  // one clip.
  Graphics()->AddChild(list);
  d().ClipToRectangle(list);
  GRectangleGraphic rectangle(ShortRect{10, 20, 110, 70}, nullptr, nullptr);
  // Each piece lies inside the rectangle and becomes a fill of its own, in list order: 20 by 20,
  // 20 by 25 and 40 by 45.
  EXPECT_EQ(d().DrawRectangle(&rectangle), 0);
  EXPECT_EQ(Sent(), (Lines{"GL PU10,20", "GL RR20,20.0", "GL PU40,20", "GL RR20,25.0", "GL PU70,25",
                           "GL RR40,45.0"}));
  // The old list is taken out first, since the empty one goes into the group under the same key.
  kvsettings::Destroy(Graphics(), 177);
  auto* none = new GClipToRectangle(std::vector<ShortRect>{}, 0, 1, &key);
  Graphics()->AddChild(none);
  // The list kind stays from a clip of two pieces; the group's clip has none.
  GClipToRectangle two(std::vector<ShortRect>{{0, 0, 1, 1}, {2, 2, 3, 3}}, 0, 1, &key);
  d().ClipToRectangle(&two);
  EXPECT_EQ(d().DrawRectangle(&rectangle), 0);
  EXPECT_EQ(Sent(), Lines{});
}

TEST_F(Pcl5VectorTest, RoundRectangleCorners) {
  auto rounded = [](GShortPoint corner) {
    auto shape = std::make_unique<GRectangleGraphic>(ShortRect{0, 0, 100, 80}, nullptr, nullptr);
    shape->SetCornerSize(corner);
    return shape;
  };
  // The corner size is a full diameter, so 20,20 means a radius of 10. Equal radii allow true
  // arcs: AA gives the centre, such as 90,10, and a sweep of 90 degrees. The outline closes by
  // running along the top edge to 90,0 again.
  EXPECT_EQ(d().DrawRoundRect(rounded({20, 20}).get()), 0);
  EXPECT_EQ(Sent(), Closed({"GL PU10,0", "GL PM0", "GL PD90,0", "GL AA90,10,90", "GL PD100,70",
                            "GL AA90,70,90", "GL PD10,80", "GL AA10,70,90", "GL PD0,10",
                            "GL AA10,10,90", "GL PD90,0"}));
  // Control points 0.46 of the radius from each corner (truncated).
  EXPECT_EQ(d().DrawRoundRect(rounded({20, 10}).get()), 0);
  // Radii of 10 and 5 differ, so each corner is a Bezier curve. At the right 100 - 4.6 = 95.4
  // becomes 95, and at the bottom 80 - 2.3 = 77.7 becomes 77.
  EXPECT_EQ(Sent(), Closed({"GL PU10,0", "GL PM0", "GL PD90,0", "GL BZ95,0,100,2,100,5",
                            "GL PD100,75", "GL BZ100,77,95,80,90,80", "GL PD10,80",
                            "GL BZ4,80,0,77,0,75", "GL PD0,5", "GL BZ0,2,4,0,10,0", "GL PD90,0"}));
}

TEST_F(Pcl5VectorTest, ScanLines) {
  d().BeginScanLines();
  EXPECT_TRUE(d().IsRasterScanOpen());
  Sent();
  // The first point gives the row in its y, here 5. Each later point is a span, from its x to its
  // y: 0 to 10 and 20 to 30.
  std::vector<GShortPoint> spans = {{0, 5}, {0, 10}, {20, 30}};
  GRectangleGraphic line(ShortRect{}, nullptr, nullptr);
  line.SetPoints(GPointList{spans.data(), 3, 1});
  EXPECT_EQ(d().FillScanLines(&line), 0);
  // 190 / 100 as a 32-bit float lies just below 1.9.
  EXPECT_EQ(Sent(), (Lines{"GL PU0,5", "GL RR10,1.8", "GL PU20,5", "GL RR10,1.8"}));
  uint32_t key = 177;
  // The clip runs from 5 to 25 across, so the spans shrink to 5-10 and 20-25, each 5 wide. Row 5
  // is still drawn although the clip's bottom is 5; row 6 below is not.
  GClipToSingleRectangle clip(ShortRect{5, 0, 25, 5}, 0, 1, &key);
  d().ClipToSingleRectangle(&clip);
  EXPECT_EQ(d().FillScanLines(&line), 0);
  EXPECT_EQ(Sent(), (Lines{"GL PU5,5", "GL RR5,1.8", "GL PU20,5", "GL RR5,1.8"}));
  std::vector<GShortPoint> below = {{0, 6}, {0, 10}};
  line.SetPoints(GPointList{below.data(), 2, 1});
  EXPECT_EQ(d().FillScanLines(&line), 0);
  EXPECT_EQ(Sent(), Lines{});
  d().EndScanLines();
  EXPECT_FALSE(d().IsRasterScanOpen());
}

TEST_F(Pcl5VectorTest, ScanLineHeightWithATinyScale) {
  uint32_t key = 178;
  // Scaling the divisor 100 by 0.001 would give 0.1 and a height of 1900. The expected 190.0 is
  // 190 / 1, so such a small divisor counts as 1.
  GTransformAttribute transform(0, GShortPair{0, 0}, GFloatPair{1.0f, 0.001f});
  transform.SetKey(key);
  d().SetTransform(&transform);
  Sent();
  std::vector<GShortPoint> spans = {{0, 5}, {0, 10}};
  GRectangleGraphic line(ShortRect{}, nullptr, nullptr);
  line.SetPoints(GPointList{spans.data(), 2, 1});
  EXPECT_EQ(d().FillScanLines(&line), 0);
  EXPECT_EQ(Sent(), (Lines{"GL PU0,5", "GL RR10,190.0"}));
}

TEST_F(Pcl5VectorTest, DegenerateShapesWriteNothing) {
  GRectangleGraphic empty(ShortRect{}, nullptr, nullptr);
  std::unique_ptr<GPolygonGraphic> polygon(Polygon({}));
  EXPECT_EQ(d().DrawPolygon(polygon.get()), 0);
  GPolyBezierGraphic bezier(GPointList{}, nullptr, nullptr);
  EXPECT_EQ(d().DrawPolyBezier(&bezier), 0);
  DriverShape line(DriverShape::kPolyline, {});
  EXPECT_EQ(line.Accept(&d()), 0);
  EXPECT_EQ(d().FillScanLines(&empty), 0);
  // An arc whose ends lie on one ray from the centre has no sweep.
  auto arc = ArcShape(ShortRect{0, 0, 200, 200}, GShortPoint{200, 100}, GShortPoint{150, 100}, 0);
  EXPECT_EQ(d().DrawArc(arc.get()), 0);
  EXPECT_EQ(d().DrawChord(arc.get()), 0);
  EXPECT_EQ(d().DrawPie(arc.get()), 0);
  EXPECT_EQ(d().DrawArc(nullptr), 0);
  EXPECT_EQ(Sent(), Lines{});
}

// The port fails while shapes are drawn: the handler that meets it answers
// its code once, every later one 0, and nothing more reaches the port.
TEST(Pcl5VectorErrors, PortFailureAnsweredOnce) {
  Pcl5Fixture f;
  // The failure is set before the page starts, which the shared fixture would not allow. The page
  // start must still succeed, so the error has to surface later, during the drawing.
  f.port.FailOnWrite(1, 5);
  ASSERT_TRUE(f.StartLetterPage());
  std::vector<uint16_t> codes;
  for (int i = 0; i < 2000; ++i) {
    // Every polygon is shifted by i so that none equals the one before; an equal one would send
    // only its fill and edge, and far less output would build up.
    std::vector<GShortPoint> points = {{int16_t(i), 10}, {int16_t(i + 50), 10}, {int16_t(i), 60}};
    std::unique_ptr<GPolygonGraphic> polygon(Polygon(points));
    codes.push_back(f.device->DrawPolygon(polygon.get()));
  }
  EXPECT_EQ(std::count(codes.begin(), codes.end(), 5), 1);
  // One 5 and 1999 zeros make up all 2000 calls, so no other code was answered.
  EXPECT_EQ(std::count(codes.begin(), codes.end(), 0), 1999);
  EXPECT_EQ(f.port.Bytes(), "");
}

}  // namespace
