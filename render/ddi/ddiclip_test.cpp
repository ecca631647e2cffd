// Complex clip regions rewritten for a device that cannot clip to paths:
// region outlines, pattern blits as fills, rectangle fills of the region's
// path, and strokes as their visible runs.
#include <gtest/gtest.h>

#include <vector>

#include "platform/ddi/gdi/engdraw.h"
#include "render/ddi/ddidraw.h"
#include "render/device/probedevice.h"

namespace {

struct ClipHolder {
  CLIPOBJ* clip;
  explicit ClipHolder(const std::vector<RECTL>& rects) : clip(kvgdi::MakeClip(rects)) {}
  ~ClipHolder() { EngDeleteClip(clip); }
};

std::vector<std::pair<LONG, LONG>> Pixels(const std::vector<POINTFIX>& points) {
  std::vector<std::pair<LONG, LONG>> out;
  // Division drops the fraction, so a point at 40 / 16 compares as pixel 2 and offsets within a
  // pixel go unnoticed.
  for (const POINTFIX& p : points) out.push_back({p.x / 16, p.y / 16});
  return out;
}

// The second row moves both edges, adding two points on each side to the four corners: 4 + 2 + 2 =
// 8.
TEST(RegionClipTest, TwoStackedOverlappingRectanglesHaveAnEightSidedOutline) {
  ClipHolder region({{0, 0, 10, 10}, {5, 10, 15, 20}});
  PATHOBJ* outline = regionclip::BuildRegionOutline(region.clip);
  ASSERT_TRUE(outline);
  PATHOBJ_vEnumStart(outline);
  PATHDATA data{};
  std::vector<POINTFIX> points;
  bool more = true;
  while (more) {
    // The batch that returns zero still holds points and carries the closing flag, so it is
    // collected before the loop ends.
    more = PATHOBJ_bEnum(outline, &data) != 0;
    points.insert(points.end(), data.pptfx, data.pptfx + data.count);
    if (!more) {
      EXPECT_TRUE(data.flags & PD_CLOSEFIGURE);
    }
  }
  EngDeletePath(outline);
  // The order matters as much as the points: the outline starts at the bottom left, climbs the
  // left side and comes down the right.
  const std::vector<std::pair<LONG, LONG>> expected = {{5, 20}, {5, 10},  {0, 10},  {0, 0},
                                                       {10, 0}, {10, 10}, {15, 10}, {15, 20}};
  EXPECT_EQ(Pixels(points), expected);
  // Regions that are not one stack of touching rows have none.
  for (const std::vector<RECTL>& other :
       {std::vector<RECTL>{{0, 0, 10, 10}, {20, 0, 30, 10}},                       // side by side
        std::vector<RECTL>{{0, 0, 10, 10}, {0, 12, 10, 20}},                       // a gap
        std::vector<RECTL>{{0, 0, 10, 10}, {0, 10, 10, 20}, {20, 10, 30, 20}}}) {  // a split row
    // All three fail because a rectangle's top differs from the bottom reached so far: 0 against
    // 10, 12 against 10, and 10 against 20 for the split row.
    ClipHolder clip(other);
    EXPECT_EQ(regionclip::BuildRegionOutline(clip.clip), nullptr);
  }
}

TEST(RegionClipTest, APatternBlitBecomesAFillOfTheOutlineOrStaysABlit) {
  ProbeDevice device;
  device.SetClipToPath(0);
  kvgdi::Brush brush(0x123456);
  RECTL target{0, 0, 15, 20};
  ClipHolder stacked({{0, 0, 10, 10}, {5, 10, 15, 20}});
  ASSERT_TRUE(regionclip::NeedsRewrite(&device, stacked.clip));
  ASSERT_TRUE(regionclip::BitBlt(&device, nullptr, nullptr, stacked.clip, nullptr, &target, nullptr,
                                 nullptr, &brush, nullptr, 0xF0F0));
  ASSERT_EQ(device.fills.size(), 1u);
  // Both bytes of 0xF0F0 are the pattern copy, which maps to operation 13, so the mix repeats it
  // in both halves.
  EXPECT_EQ(device.fills[0].mix, (13u << 8) | 13u);
  EXPECT_EQ(device.fills[0].options, 2u);
  // An unclipped fill of eight points shows that the outline was used, not the region's path under
  // a rectangle clip.
  EXPECT_FALSE(device.fills[0].clipped);
  EXPECT_EQ(device.fills[0].points.size(), 8u);
  EXPECT_TRUE(device.blits.empty());

  ClipHolder sideBySide({{0, 0, 10, 10}, {20, 0, 30, 10}});
  // BuildRegionOutline returns null for this region, so the call drops through to the device's
  // BitBlt with its ROP4 unchanged.
  ASSERT_TRUE(regionclip::BitBlt(&device, nullptr, nullptr, sideBySide.clip, nullptr, &target,
                                 nullptr, nullptr, &brush, nullptr, 0xF0F0));
  ASSERT_EQ(device.blits.size(), 1u);
  EXPECT_EQ(device.blits[0].rop, 0xF0F0u);
  // A source operand keeps the blit whatever the region.
  ASSERT_TRUE(regionclip::BitBlt(&device, nullptr, nullptr, stacked.clip, nullptr, &target, nullptr,
                                 nullptr, &brush, nullptr, 0xCCCC));
  // The source pointer was null in that call, so it is the ROP4 0xCCCC alone that kept it from
  // becoming a fill.
  EXPECT_EQ(device.blits.size(), 2u);
  EXPECT_EQ(device.fills.size(), 1u);
  // A device that clips to paths takes the clip as it is.
  device.SetClipToPath(1);
  EXPECT_FALSE(regionclip::NeedsRewrite(&device, stacked.clip));
}

TEST(RegionClipTest, ARectangleFillTakesTheRegionsPathAndATriangleIsRefused) {
  // Clipping to paths is not configured here because FillPath does not ask NeedsRewrite; that
  // choice is its caller's.
  ProbeDevice device;
  ClipHolder region({{0, 0, 10, 10}, {5, 10, 15, 20}});
  kvgdi::Brush brush(0);
  // Closes the figure without repeating the first point, so the rectangle arrives as four points
  // rather than five.
  auto shape = [](std::vector<POINTFIX> points) {
    PATHOBJ* path = EngCreatePath();
    PATHOBJ_bMoveTo(path, points[0]);
    PATHOBJ_bPolyLineTo(path, points.data() + 1, ULONG(points.size() - 1));
    PATHOBJ_bCloseFigure(path);
    return path;
  };
  PATHOBJ* rect =
      shape({kvgdi::Fix(2, 3), kvgdi::Fix(12, 3), kvgdi::Fix(12, 18), kvgdi::Fix(2, 18)});
  ASSERT_TRUE(
      regionclip::FillPath(&device, rect, region.clip, &brush, nullptr, 0x0D0D, FP_ALTERNATEMODE));
  ASSERT_EQ(device.fills.size(), 1u);
  EXPECT_TRUE(device.fills[0].clipped);
  // The clip comes from opposite corners, (2, 3) and (12, 18), converted from 28.4 back to pixels.
  EXPECT_EQ(device.fills[0].clipBounds.left, 2);
  EXPECT_EQ(device.fills[0].clipBounds.bottom, 18);
  EXPECT_EQ(device.fills[0].points.size(), 8u);  // the region's two rectangles
  // Three points fail the corner count, so FillPath returns before it reaches the device.
  PATHOBJ* triangle = shape({kvgdi::Fix(0, 0), kvgdi::Fix(10, 0), kvgdi::Fix(5, 8)});
  EXPECT_FALSE(regionclip::FillPath(&device, triangle, region.clip, &brush, nullptr, 0x0D0D,
                                    FP_ALTERNATEMODE));
  EXPECT_EQ(device.fills.size(), 1u);
  // FillPath only reads the path it is given, so both shapes still belong to the test.
  EngDeletePath(rect);
  EngDeletePath(triangle);
}

TEST(RegionClipTest, StrokesBecomeTheirVisibleRunsAndWideLinesAreRefused) {
  ProbeDevice device;
  ClipHolder region({{2, 0, 6, 10}, {9, 4, 13, 6}});
  kvgdi::Brush brush(0);
  PATHOBJ* path = EngCreatePath();
  PATHOBJ_bMoveTo(path, kvgdi::Fix(0, 5));
  POINTFIX points[2] = {kvgdi::Fix(20, 5), kvgdi::Fix(20, 5)};  // the second line has no length
  PATHOBJ_bPolyLineTo(path, points, 2);
  LINEATTRS cosmetic{};
  // A cosmetic line takes its width from the integer member of elWidth, a geometric one from the
  // float member.
  cosmetic.elWidth.l = 1;
  ASSERT_TRUE(regionclip::StrokePath(&device, nullptr, path, region.clip, nullptr, &brush, nullptr,
                                     &cosmetic, 0x0D0D));
  ASSERT_EQ(device.strokes.size(), 1u);
  EXPECT_FALSE(device.strokes[0].clipped);
  // Right edges are exclusive, so the spans 2 to 6 and 9 to 13 end at pixels 5 and 12. Each pair
  // of points is one run, and the line without length adds none.
  const std::vector<std::pair<LONG, LONG>> runs = {{2, 5}, {5, 5}, {9, 5}, {12, 5}};
  EXPECT_EQ(Pixels(device.strokes[0].points), runs);
  LINEATTRS wide{};
  wide.fl = LA_GEOMETRIC;
  wide.elWidth.e = 4.0f;
  // The same path serves again, since each stroke that gets past the refusals restarts the
  // enumeration; this one is turned away by its LA_GEOMETRIC flag.
  EXPECT_FALSE(regionclip::StrokePath(&device, nullptr, path, region.clip, nullptr, &brush, nullptr,
                                      &wide, 0x0D0D));
  // A clip that hides the line leaves nothing to stroke.
  ClipHolder away({{0, 30, 5, 40}, {6, 30, 9, 40}});
  // The line lies at y = 5 and both rectangles start at 30, so no run is collected and the device
  // is not called.
  EXPECT_FALSE(regionclip::StrokePath(&device, nullptr, path, away.clip, nullptr, &brush, nullptr,
                                      &cosmetic, 0x0D0D));
  EXPECT_EQ(device.strokes.size(), 1u);
  EngDeletePath(path);
}

}  // namespace
