// The PCL 5 device's language modes and graphics state, read back through
// the disassembler.
#include <gtest/gtest.h>

#include "framework/pdl/pcl5/pcl5testhelp.h"
#include "framework/pipeline/gstate/brushpen.h"
#include "framework/pipeline/gstate/clip.h"
#include "framework/pipeline/gstate/rasterop.h"
#include "framework/pipeline/gstate/stateattr.h"
#include "framework/pipeline/gstate/transform.h"

namespace {

using Lines = std::vector<std::string>;

// A device in a Letter page with a 16-column matrix, at 600 dots per inch.
class Pcl5ModesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(f.StartLetterPage()); }
  // Each call gives only the lines sent since the previous one, so a bare Sent() in a test drops
  // the output so far and the next comparison starts empty.
  Lines Sent() { return f.Sent(); }
  GPcl5e& d() { return *f.device; }

  Pcl5Fixture f;
};

// What the first vector entry of a page sends. The SC factors are plotter units per dot, 1016 /
// 600 or about 1.693, and the minus sign makes y grow down the page.
const Lines kVectorSetup = {"ESC%B",  "GL SC0,1.6934,0,-1.6934,2",
                            "GL RO0", "GL IR0,100,0,100",
                            "GL WU",  "GL AC14,4",
                            "GL SP1", "GL PP1",
                            "GL PW0", "GL TD1",
                            "GL IW"};

// The setup belongs to the first entry of a page. A second entry costs just the mode switch, and
// asking for the mode that is already on sends nothing. A new page brings the whole list back.
TEST_F(Pcl5ModesTest, VectorSetupOncePerPage) {
  d().EnterVectorMode(0);
  EXPECT_EQ(Sent(), kVectorSetup);
  d().LeaveVectorMode(0, false);
  d().EnterVectorMode(0);
  EXPECT_EQ(Sent(), (Lines{"ESC%0A", "ESC%B"}));
  d().SetVectorMode(1);  // already there
  EXPECT_EQ(Sent(), Lines{});
  ASSERT_EQ(f.EndPage(), 0);
  ASSERT_EQ(f.StartPage(), 0);
  Sent();
  d().EnterVectorMode(0);
  EXPECT_EQ(Sent(), kVectorSetup);
}

// The state starts transparent, so 0 and then 1 give two commands and the repeated 1 gives none.
// The PCL command counts the other way round (its 1 is opaque), while TR takes the value as it
// stands.
TEST_F(Pcl5ModesTest, PatternTransparencyToggles) {
  d().SetPatternTransparency(0);
  d().SetPatternTransparency(1);
  d().SetPatternTransparency(1);
  EXPECT_EQ(Sent(), (Lines{"ESC*v1O", "ESC*v0O"}));
  d().EnterVectorMode(0);
  Sent();
  d().SetPatternTransparency(0);
  // 7 becomes 0, which already holds, so three calls leave two lines.
  d().SetPatternTransparency(7);  // anything but 1 is opaque
  d().SetPatternTransparency(1);
  EXPECT_EQ(Sent(), (Lines{"GL TR0", "GL TR1"}));
}

// Source transparency is a PCL command, so changing it in vector mode leaves that mode first.
TEST_F(Pcl5ModesTest, SourceTransparencyReturnsToPcl) {
  d().EnterVectorMode(0);
  Sent();
  d().SetSourceTransparency(0);
  EXPECT_EQ(Sent(), (Lines{"ESC%0A", "ESC*v1N"}));
  // Pending: the next return to PCL with the bit restores the base.
  d().LeaveVectorMode(kPclPendingSourceTransparency, false);
  // No mode switch appears here, because the change above had already returned to PCL.
  EXPECT_EQ(Sent(), (Lines{"ESC*v0N"}));
}

TEST_F(Pcl5ModesTest, PenWidthOncePerWidthAndZeroAsOne) {
  GPen three(3, nullptr, nullptr);
  d().SetPen(&three);
  Lines first = Sent();
  ASSERT_FALSE(first.empty());
  // Only the last line is compared: the first pen also enters vector mode and brings the page
  // setup with it.
  EXPECT_EQ(first.back(), "GL PW0.167");
  d().SetPen(&three);
  EXPECT_EQ(Sent(), Lines{});
  GPen zero(0, nullptr, nullptr);
  d().SetPen(&zero);
  EXPECT_EQ(Sent(), (Lines{"GL PW0.084"}));
  GPen one(1, nullptr, nullptr);
  d().SetPen(&one);
  EXPECT_EQ(Sent(), (Lines{"GL PW0.084"}));  // 1 differs from 0 as sent
}

TEST_F(Pcl5ModesTest, DashedPenAndBackToSolid) {
  d().EnterVectorMode(0);
  Sent();
  // Sent beforehand so that the dashed pen's own output holds the line pattern alone, with no PW
  // in it.
  d().SetPenWidth(2);
  Sent();
  GDashedPen dashed(new int16_t[2]{10, 20}, 2, 2, nullptr, 0, nullptr);
  d().SetDashedPen(&dashed);
  // UL defines pattern 1 from the run lengths 10 and 20, and LT then selects it.
  EXPECT_EQ(Sent(), (Lines{"GL UL1,10,20", "GL LT1,1.25,1"}));
  GPen solid(2, nullptr, nullptr);
  d().SetPen(&solid);
  // LT without arguments goes back to a solid line; the width is still 2, so no PW follows.
  EXPECT_EQ(Sent(), (Lines{"GL LT"}));
  d().SetPen(&solid);
  EXPECT_EQ(Sent(), Lines{});
}

TEST_F(Pcl5ModesTest, LineAttributes) {
  d().EnterVectorMode(0);
  Sent();
  struct {
    uint32_t style;
    const char* cap;
    const char* joint;
  } const cases[] = {{0, "GL LA1,4", "GL LA2,1"},
                     {1, "GL LA1,2", "GL LA2,4"},
                     {2, "GL LA1,1", "GL LA2,5"},
                     {3, nullptr, "GL LA2,6"},
                     {9, nullptr, nullptr}};
  // A nullptr stands for a style that sends nothing.
  for (const auto& c : cases) {
    GCap cap(c.style, nullptr);
    d().SetCap(&cap);
    EXPECT_EQ(Sent(), c.cap ? Lines{c.cap} : Lines{}) << c.style;
    GJoint joint(c.style, nullptr);
    if (c.style == 0) continue;  // the joint class turns style 0 into 3
    d().SetJoint(&joint);
    EXPECT_EQ(Sent(), c.joint ? Lines{c.joint} : Lines{}) << c.style;
  }
  // The miter limit is cut to a whole number (7.9 gives 7) and held to 65535 at the top, which
  // 1e30 reaches.
  GMiterJoint miter(7.9f, nullptr);
  d().SetMiterJoint(&miter);
  GMiterJoint huge(1e30f, nullptr);
  d().SetMiterJoint(&huge);
  EXPECT_EQ(Sent(), (Lines{"GL LA2,1,3,7", "GL LA2,1,3,65535"}));
}

// The window's left and top go out one less than the rectangle's, 10 and 20 as 9 and 19, while
// right and bottom are unchanged.
TEST_F(Pcl5ModesTest, ClipWindowOnEntry) {
  GClipToSingleRectangle clip(ShortRect{10, 20, 300, 400}, 0, 0, nullptr);
  d().ClipToSingleRectangle(&clip);
  d().EnterVectorMode(kGlPendingClipWindow);
  Lines lines = Sent();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "GL IW9,19,300,400");
  d().EnterVectorMode(kGlPendingClipWindow);  // sent once
  EXPECT_EQ(Sent(), Lines{});
  // A list of rectangles is answered with a bare IW, which resets the window, and the list is
  // recorded as the kind sent.
  GClipToRectangle list(std::vector<ShortRect>{{0, 0, 5, 5}, {6, 6, 9, 9}}, 0, 0, nullptr);
  d().ClipToRectangle(&list);
  d().EnterVectorMode(kGlPendingClipWindow);
  EXPECT_EQ(Sent(), (Lines{"GL IW"}));
  EXPECT_EQ(d().State().clipKindSent, kPclClipRectangleList);
}

// In PCL only a changed coordinate is sent, so the second move gives Y alone and the third
// nothing. After vector mode the remembered cursor no longer counts, and both go out even for the
// same point.
TEST_F(Pcl5ModesTest, CursorSendsBothCoordinatesAfterVectorMode) {
  d().MoveCursor(100, 200, false, false);
  d().MoveCursor(100, 250, false, false);
  d().MoveCursor(100, 250, false, false);
  EXPECT_EQ(Sent(), (Lines{"ESC*p100X", "ESC*p200Y", "ESC*p250Y"}));
  d().EnterVectorMode(0);
  Sent();
  d().MoveCursor(100, 250, false, false);
  EXPECT_EQ(Sent(), (Lines{"ESC%0A", "ESC*p100X", "ESC*p250Y"}));
  // With the last argument true, y is sent as well although it is still 250.
  d().MoveCursor(120, 250, false, true);
  EXPECT_EQ(Sent(), (Lines{"ESC*p120X", "ESC*p250Y"}));
}

TEST_F(Pcl5ModesTest, FormatCursorMoveIntoAnArray) {
  uint8_t array[16];
  uint32_t position = 2;
  // The position is read and advanced: the text starts at byte 2 and its 11 bytes leave the
  // position at 13. Both coordinates share one command, the first ending in a lower-case x.
  ASSERT_TRUE(d().FormatCursorMove(100, 200, false, false, array, sizeof array, &position));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(array + 2), position - 2), "\x1b*p100x200Y");
  uint32_t full = 10;
  EXPECT_FALSE(d().FormatCursorMove(7, 200, false, false, array, 12, &full));  // 7 bytes
  // A refused move changes neither the position nor the remembered cursor; otherwise the same move
  // below would find x already at 7 and format nothing.
  EXPECT_EQ(full, 10u);
  ASSERT_TRUE(d().FormatCursorMove(7, 200, false, false, array, sizeof array, &full));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(array + 10), full - 10), "\x1b*p7X");
}

TEST_F(Pcl5ModesTest, RasterOperationPendingBits) {
  GRasterOperation copy(0xCC, 0, nullptr);
  d().SetRasterOperation(&copy);
  // The source turns opaque (a toggle) and the operation is pending in both.
  EXPECT_EQ(d().State().pendingPcl, kPclPendingSourceTransparency | kPclPendingRop);
  EXPECT_EQ(d().State().pendingVector, kGlPendingRop);
  // Mask 7 allows all three PCL bits, but only the two that are pending produce a command.
  d().LeaveVectorMode(7, false);
  EXPECT_EQ(Sent(), (Lines{"ESC*l204O", "ESC*v1N"}));
  // Kind 1: the low byte, transparent pattern from 0xA000 to 0xAFFF.
  GRasterOperation masked(0xA0F0, 1, nullptr);
  d().SetRasterOperation(&masked);
  // 0xA0F0 keeps its low byte 0xF0, and 0xA0F0 lies in the transparent range, so the pattern
  // transparency does not move.
  EXPECT_EQ(d().State().rasterOperation, 0xF0);
  EXPECT_EQ(d().State().pendingPcl, kPclPendingRop);
  GRasterOperation opaque(0x10F0, 1, nullptr);
  d().SetRasterOperation(&opaque);
  // The pattern transparency moves to opaque: a toggle in both languages.
  EXPECT_EQ(d().State().patternTransparency, 0);
  EXPECT_EQ(d().State().pendingPcl, kPclPendingRop | kPclPendingPatternTransparency);
  EXPECT_EQ(d().State().pendingVector, kGlPendingRop | kGlPendingTransparency);
  d().EnterVectorMode(kGlPendingRop | kGlPendingTransparency);
  Lines lines = Sent();
  ASSERT_GE(lines.size(), 2u);
  // The page setup comes first on this entry, hence the last two lines: 0xF0 is 240 in MC, and TR0
  // is the opaque pattern.
  EXPECT_EQ(Lines(lines.end() - 2, lines.end()), (Lines{"GL MC1,240", "GL TR0"}));
}

TEST_F(Pcl5ModesTest, WithoutRasterOperationsForceBlack) {
  // A second fixture, since the one from SetUp has already started its document with other
  // capabilities.
  Pcl5Fixture g;
  g.Capabilities({1});
  ASSERT_EQ(g.StartDocument(), 0);
  GRasterOperation black(0x00, 0, nullptr);
  g.device->SetRasterOperation(&black);
  EXPECT_EQ(g.device->State().forceBlack, 1);
  EXPECT_EQ(g.device->State().pendingPcl & kPclPendingRop, 0u);
  GRasterOperation pattern(0xF0, 0, nullptr);
  g.device->SetRasterOperation(&pattern);
  EXPECT_EQ(g.device->State().forceBlack, 0);
  size_t mark = g.Mark();
  g.device->LeaveVectorMode(7, false);
  // rfind from position 0 tests for a prefix: no raster operation command may appear even when
  // every PCL bit is allowed.
  for (const std::string& l : g.LinesFrom(mark)) EXPECT_NE(l.rfind("ESC*l", 0), 0u) << l;
}

TEST_F(Pcl5ModesTest, TransformScalesAndTurnsByRightAnglesOnly) {
  struct {
    int16_t angle;
    Lines lines;
  } const cases[] = {
      {0,
       {"ESC&a0P", "ESC%B", "GL WU", "GL AC14,4", "GL SP1", "GL PP1", "GL PW0", "GL TD1", "GL IW",
        "GL SC150,1.6933,150,-1.6933,2", "GL RO0", "GL IR0,100,0,100"}},
      {90,
       {"ESC%0A", "ESC&a90P", "ESC%B", "GL SC-6450,1.6933,150,-1.6933,2", "GL RO90",
        "GL IR0,100,0,100"}},
      // Not a right angle: E, F and the rotation as for 0.
      {45,
       {"ESC%0A", "ESC&a45P", "ESC%B", "GL SC150,1.6933,150,-1.6933,2", "GL RO0",
        "GL IR0,100,0,100"}},
  };
  // The cases build on each other. The first starts in PCL and carries the page setup; the later
  // ones begin in vector mode and so open with ESC%0A. At 90 degrees the x origin is 150 - 6600 =
  // -6450, where 6600 is the 11 inches of a Letter page at 600 dots.
  for (const auto& c : cases) {
    GTransformAttribute t(c.angle, GShortPair{0, 0}, GFloatPair{1.0f, 1.0f});
    d().SetTransform(&t);
    EXPECT_EQ(Sent(), c.lines) << c.angle;
  }
}

TEST_F(Pcl5ModesTest, TransformOutsideAPageDoesNothing) {
  ASSERT_EQ(f.EndPage(), 0);
  Sent();
  GTransformAttribute t(90, GShortPair{0, 0}, GFloatPair{2.0f, 2.0f});
  d().SetTransform(&t);
  EXPECT_EQ(Sent(), Lines{});
  // With no page open the attribute is not marked as changed either.
  EXPECT_FALSE(t.IsChanged());
}

TEST_F(Pcl5ModesTest, PolygonHelpers) {
  d().EnterVectorMode(0);
  GPen pen(1, nullptr, nullptr);
  d().SetPen(&pen);
  GBrush brush(nullptr, nullptr);
  d().SetBrush(&brush);
  GFillMode winding(1, nullptr);
  d().SetFillMode(&winding);
  Sent();
  // The flag 1 requests a fill and is kept until the end, so EndPolygon(0) still fills. PM0 opens
  // the polygon, PM1 closes a part and PM2 ends it; FP1 fills by the winding rule and EP draws the
  // edge.
  d().BeginPolygon(1);
  d().BeginPolygon(1);  // already open
  d().ClosePolygonPart();
  d().EndPolygon(0);
  EXPECT_EQ(Sent(), (Lines{"GL PM0", "GL PM1", "GL PM2", "GL FP1", "GL EP"}));
  d().EndPolygon(0);  // the same flags: nothing more
  EXPECT_EQ(Sent(), Lines{});
  // Without a fill, the pen's transparency is selected: opaque for a plain pen.
  GNoBrush none;
  d().SetNoBrush(&none);
  // No fill is requested, so polygon mode is not opened and no PM0 appears.
  d().BeginPolygon(0);
  EXPECT_EQ(Sent(), Lines{});  // pen paint kind 3 keeps the base
}

}  // namespace
