#include "oem/render/pathwalker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ddi/gdi/engobj.h"
#include "testing/alloc/failingnew.h"
#include "testing/oemdevice.h"

namespace {

using kvgdi::Fix;

// An engine path built from figures of device points.
struct Path {
  Path() : path(EngCreatePath()) {}
  ~Path() { EngDeletePath(path); }
  Path& Move(LONG x, LONG y) {
    PATHOBJ_bMoveTo(path, Fix(x, y));
    return *this;
  }
  Path& Lines(std::vector<POINTL> points) {
    std::vector<POINTFIX> fixed;
    for (const POINTL& p : points) fixed.push_back(Fix(p.x, p.y));
    PATHOBJ_bPolyLineTo(path, fixed.data(), ULONG(fixed.size()));
    return *this;
  }
  Path& Beziers(std::vector<POINTL> points) {
    std::vector<POINTFIX> fixed;
    for (const POINTL& p : points) fixed.push_back(Fix(p.x, p.y));
    PATHOBJ_bPolyBezierTo(path, fixed.data(), ULONG(fixed.size()));
    return *this;
  }
  Path& Close() {
    PATHOBJ_bCloseFigure(path);
    return *this;
  }
  PATHOBJ* path;
};

// A device whose KV-GL/2 set-up has run.
struct Device {
  Device() {
    pub.dmYResolution = pub.dmPrintQuality = 600;
    dev.fDevice.pPublicDM = &pub;
    dev.fPdev.currentPalette = dev.fPdev.lastRop = -1;
    dev.fPdev.pendingGlSetup = 1;
    PrepareGl(dev.Device());
    dev.fBytes.clear();
  }
  std::string Take() {
    std::string out;
    out.swap(dev.fBytes);
    return out;
  }
  DEVMODEW pub{};
  KvOemTestDevice dev;
};

TEST(PathWalker, StrokedFigures) {
  Device d;
  VectorPaint pen{kPaintSolid, 0, 2, 0, 0, 0};
  {
    Path open;
    open.Move(0, 5).Lines({{10, 5}, {10, 20}});
    EXPECT_TRUE(DrawPath(d.dev.Device(), open.path, &pen, nullptr));
    EXPECT_EQ(d.Take(), "SP2;PU1,5;PD10,5,10,20;");
  }
  {
    // The engine closes the figure: a closing pair back to its start.
    Path closed;
    closed.Move(0, 0).Lines({{10, 0}, {10, 10}}).Close();
    EXPECT_TRUE(DrawPath(d.dev.Device(), closed.path, &pen, nullptr));
    EXPECT_EQ(d.Take(), "SP2;PU1,1;PD10,1,10,10;PD10,10,1,1;");
  }
  {
    // A figure already ending on its start gets none; the next figure
    // starts with a pen-up and closes to its own start.
    Path two;
    two.Move(0, 0).Lines({{10, 0}, {0, 0}}).Close().Move(20, 20).Lines({{30, 20}}).Close();
    EXPECT_TRUE(DrawPath(d.dev.Device(), two.path, &pen, nullptr));
    EXPECT_EQ(d.Take(), "SP2;PU1,1;PD10,1,1,1;PU20,20;PD30,20;PD30,20,20,20;");
  }
  {
    // Bézier points keep a coordinate of 0.
    Path curve;
    curve.Move(5, 5).Beziers({{0, 5}, {5, 0}, {10, 10}, {20, 0}, {0, 20}, {30, 30}});
    EXPECT_TRUE(DrawPath(d.dev.Device(), curve.path, &pen, nullptr));
    EXPECT_EQ(d.Take(), "SP2;PU5,5;PD;BZ0,5,5,0,10,10;PD;BZ20,0,0,20,30,30;");
  }
  // Nothing to paint: nothing written.
  VectorPaint none{kPaintNothing, 0, 0, 0, 0, 0};
  Path any;
  any.Move(1, 1).Lines({{2, 2}});
  EXPECT_TRUE(DrawPath(d.dev.Device(), any.path, &none, nullptr));
  EXPECT_TRUE(DrawPath(d.dev.Device(), any.path, nullptr, nullptr));
  EXPECT_EQ(d.Take(), "");
}

TEST(PathWalker, FilledPolygonWithSubpaths) {
  Device d;
  VectorPaint fill{kPaintSolid, 1, 7, 0, 0, 0};
  VectorPaint edge{kPaintSolid, 0, 2, 0, 0, 0};
  Path p;
  p.Move(0, 0).Lines({{10, 0}, {10, 10}}).Close().Move(20, 20).Lines({{30, 20}, {30, 30}}).Close();
  EXPECT_TRUE(DrawPath(d.dev.Device(), p.path, &edge, &fill));
  EXPECT_EQ(d.Take(), "PA;PU0,0;PM0;PD10,1,10,10;PM1;PU20,20;PD30,20,30,30;PM2;SP7;FP1;SP2;EP;");
  VectorPaint none{kPaintNothing, 0, 0, 0, 0, 0};
  EXPECT_TRUE(DrawPath(d.dev.Device(), p.path, &none, &none));
  EXPECT_EQ(d.Take(), "");
}

TEST(PathWalker, ComplexClipReplaysACopyAfterFourWalks) {
  Device d;
  std::vector<RECTL> rects;
  for (LONG i = 0; i < 6; ++i) rects.push_back({0, 10 * i, 50, 10 * i + 9});
  CLIPOBJ* clip = kvgdi::MakeClip(rects);
  d.dev.fPdev.lastRop = 252;
  d.dev.fPdev.complexClip = clip;
  VectorPaint pen{kPaintSolid, 0, 2, 0, 0, 0};
  Path p;
  p.Move(5, 5).Lines({{40, 55}});

  // Each walk sets its window, then its pen, then writes the figure.
  std::string expected;
  for (LONG i = 0; i < 6; ++i) {
    expected += "IW-1," + std::to_string(10 * i + 10) + ",51," + std::to_string(10 * i - 1) + ";";
    expected += "SP2;PU5,5;PD40,55;";
  }
  EXPECT_TRUE(DrawPath(d.dev.Device(), p.path, &pen, nullptr));
  EXPECT_EQ(d.Take(), expected);
  EngDeleteClip(clip);

  // The source reads the engine four times and its own copy after that.
  CPathSource source(p.path);
  for (int i = 0; i < 6; ++i) {
    source.Start();
    EXPECT_EQ(source.copied(), i >= 4) << i;
    PATHDATA record{};
    EXPECT_FALSE(source.Next(&record));
    ASSERT_EQ(record.count, 2u);
    EXPECT_EQ(record.pptfx[1].x, Fix(40, 55).x);
  }
  EXPECT_EQ(source.starts(), 6);
  source.Release();
  EXPECT_FALSE(source.copied());
}

// Each record of one pass: its flags, then its points.
std::vector<std::vector<LONG>> Pass(CPathSource& source) {
  std::vector<std::vector<LONG>> records;
  source.Start();
  bool more = true;
  while (more) {
    PATHDATA record{};
    more = source.Next(&record);
    std::vector<LONG> r{LONG(record.flags)};
    for (ULONG i = 0; i < record.count; ++i)
      r.insert(r.end(), {record.pptfx[i].x, record.pptfx[i].y});
    records.push_back(r);
  }
  return records;
}

// A copy that runs out of memory at the second record leaves nothing half
// used: that pass reads the engine again from its first record, and the
// next pass copies.
TEST(PathWalker, ACopyThatFailsHalfWayReadsThatPassFromTheEngine) {
  Path p;
  p.Move(0, 0)
      .Lines({{10, 0}})
      .Move(20, 20)
      .Lines({{30, 20}, {30, 25}})
      .Move(40, 40)
      .Lines({{50, 44}});
  CPathSource source(p.path);
  std::vector<std::vector<LONG>> engine;
  for (int i = 0; i < 4; ++i) engine = Pass(source);
  ASSERT_EQ(engine.size(), 3u);
  // The first record's node and points, then the second record's node.
  kvtest::FailNthNothrowNew(3);
  EXPECT_EQ(Pass(source), engine);
  EXPECT_TRUE(kvtest::NothrowNewFailed());
  kvtest::FailNthNothrowNew(0);
  EXPECT_FALSE(source.copied());
  EXPECT_EQ(Pass(source), engine);
  EXPECT_TRUE(source.copied());
}

TEST(PathWalker, EmptyPathEndsTheWalk) {
  Device d;
  VectorPaint pen{kPaintSolid, 0, 2, 0, 0, 0};
  Path empty;
  CPolylineWalker walker(d.dev.Device(), empty.path, &pen, nullptr);
  EXPECT_FALSE(walker.Walk());
  EXPECT_TRUE(DrawPath(d.dev.Device(), empty.path, &pen, nullptr));
  EXPECT_FALSE(DrawPath(d.dev.Device(), nullptr, &pen, nullptr));
}

}  // namespace
