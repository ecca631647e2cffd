// The integer trigonometry of the KV-GL/2 arcs: the tables by their rule,
// the worked values, sweeps against the floating-point functions, and the
// Bezier points of an ellipse.
#include "framework/pdl/pcl5/pcl5trig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;

TEST(Pcl5Trig, TablesFollowTheirRule) {
  const std::vector<int> oneHigher = {30, 38, 45, 47, 55, 68, 75, 79, 84};
  for (int i = 0; i < 90; ++i) {
    const bool listed = std::find(oneHigher.begin(), oneHigher.end(), i) != oneHigher.end();
    EXPECT_EQ(kPclSineTable[i], std::floor(std::sin(i * kDegree) * 65536.0) + (listed ? 1 : 0))
        << i;
  }
  EXPECT_EQ(kPclSineTable[30], 32768);
  EXPECT_EQ(kPclSineTable[45], 46341);
  EXPECT_EQ(kPclSineTable[84], 65177);
  EXPECT_EQ(kPclSineTable[90], 0);  // 65536 does not fit
  for (int i = 0; i <= 100; ++i)
    EXPECT_NEAR(kPclArctangentTable[i], std::atan(i / 100.0) / kDegree * 100.0, 1.0) << i;
  EXPECT_EQ(kPclArctangentTable[100], 4500);
}

// The last three cases of each table worked by hand through the integer
// steps: the last degree step ends at 65536, and a vector just off the
// diagonal interpolates below the table entry.
TEST(Pcl5Trig, WorkedValues) {
  struct Case {
    int32_t angle, sine, cosine;
  };
  for (const Case& c :
       {Case{900, 32768, 0}, Case{0, 0, 32768}, Case{2700, -32768, 0}, Case{-900, -32768, 0},
        Case{1800, 0, -32768}, Case{3600, 0, 32768}, Case{-3600, 0, 32768},
        Case{7200 + 900, 32768, 0}, Case{895, 32765, 285}, Case{905, 32765, -285}}) {
    EXPECT_EQ(SinTenths(c.angle), c.sine) << c.angle;
    EXPECT_EQ(CosTenths(c.angle), c.cosine) << c.angle;
  }
  struct Vector {
    int32_t dx, dy, angle;
  };
  for (const Vector& v :
       {Vector{1, 0, 0}, Vector{0, -1, 900}, Vector{-1, 0, 1800}, Vector{0, 1, 2700},
        Vector{1, -1, 450}, Vector{0, 0, 0}, Vector{-1, -1, 1350}, Vector{-1, 1, 2250},
        Vector{1, 1, 3150}, Vector{-32768, 32767, 2249}, Vector{32767, -32768, 451}})
    EXPECT_EQ(AtanTenths(v.dx, v.dy), v.angle) << v.dx << "," << v.dy;
}

// Linear steps between one-degree entries and the truncations stay within
// a few units of the true sine; the angle within two tenths.
TEST(Pcl5Trig, SweepAgainstTheFloatingPointFunctions) {
  for (int32_t a = -3600; a <= 7200; ++a) {
    const double s = std::sin(a / 10.0 * kDegree) * 32768.0;
    ASSERT_NEAR(SinTenths(a), s, 3.0) << a;
    ASSERT_NEAR(CosTenths(a), std::cos(a / 10.0 * kDegree) * 32768.0, 3.0) << a;
  }
  for (int32_t a = 0; a < 3600; ++a) {
    const double r = a / 10.0 * kDegree;
    const int32_t dx = static_cast<int32_t>(std::lround(20000.0 * std::cos(r)));
    const int32_t dy = static_cast<int32_t>(std::lround(-20000.0 * std::sin(r)));
    double truth = std::atan2(-dy, dx) / kDegree * 10.0;
    if (truth < 0) truth += 3600.0;
    double diff = std::fabs(AtanTenths(dx, dy) - truth);
    if (diff > 1800.0) diff = 3600.0 - diff;
    ASSERT_LE(diff, 2.0) << a;
  }
}

TEST(Pcl5Trig, ArcSegments) {
  struct Case {
    int32_t start, end, step, count, k;
  };
  for (const Case& c :
       {Case{0, 3600, 900, 4, 2761}, Case{0, 100, 100, 1, 291}, Case{900, 4500, 900, 4, 2761},
        Case{3500, 100, 200, 1, 583}, Case{0, 901, 450, 2, 1319}, Case{450, 450, 1, 0, 0},
        // sweeps past a turn stay within one
        Case{0, 7300, 100, 1, 291}, Case{9000, 0, 900, 2, 2761}, Case{0, 32767, 367, 1, 1067}}) {
    PclArcSegments s = ArcSegments(c.start, c.end);
    EXPECT_EQ(s.step, c.step) << c.start << "-" << c.end;
    EXPECT_EQ(s.count, c.count) << c.start << "-" << c.end;
    EXPECT_EQ(s.k, c.k) << c.start << "-" << c.end;
  }
}

TEST(Pcl5Trig, EllipsePointsInBothDirections) {
  const std::vector<GShortPoint> clockwise = {
      {100, 0},  {155, 0}, {200, 23}, {200, 50}, {200, 77}, {155, 100}, {100, 100},
      {45, 100}, {0, 77},  {0, 50},   {0, 23},   {45, 0},   {100, 0}};
  const GShortPoint top{100, 0};
  PclArcPoints a = ComputeArcPoints(ShortRect{0, 0, 200, 100}, top, top, 0);
  ASSERT_EQ(a.count, 13u);
  EXPECT_EQ(std::vector<GShortPoint>(a.points, a.points + 13), clockwise);
  // Equal coordinates in two objects count as the same point.
  const GShortPoint other{100, 0};
  PclArcPoints b = ComputeArcPoints(ShortRect{0, 0, 200, 100}, other, top, 1);
  ASSERT_EQ(b.count, 13u);
  EXPECT_EQ(std::vector<GShortPoint>(b.points, b.points + 13),
            std::vector<GShortPoint>(clockwise.rbegin(), clockwise.rend()));
}

TEST(Pcl5Trig, QuarterArcAndZeroSweep) {
  // From the right (start) to the top (end) of a circle: direction 0 runs
  // clockwise on the page, so the long way round through the bottom.
  const ShortRect box{0, 0, 200, 200};
  PclArcPoints ccw = ComputeArcPoints(box, GShortPoint{100, 0}, GShortPoint{200, 100}, 1);
  ASSERT_EQ(ccw.count, 4u);
  EXPECT_EQ(ccw.points[0], (GShortPoint{200, 100}));
  EXPECT_EQ(ccw.points[3], (GShortPoint{100, 0}));
  PclArcPoints cw = ComputeArcPoints(box, GShortPoint{100, 0}, GShortPoint{200, 100}, 0);
  ASSERT_EQ(cw.count, 10u);
  EXPECT_EQ(cw.points[0], (GShortPoint{200, 100}));
  EXPECT_EQ(cw.points[9], (GShortPoint{100, 0}));
  EXPECT_EQ(cw.points[3], (GShortPoint{100, 200}));  // through the bottom
  // Two points on one ray from the centre: no sweep, no curve.
  PclArcPoints none = ComputeArcPoints(box, GShortPoint{150, 100}, GShortPoint{200, 100}, 0);
  EXPECT_EQ(none.count, 1u);
}

}  // namespace
