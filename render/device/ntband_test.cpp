// The band controller: sizing, band steps and flushes, the page scale,
// clips band by band and the failures that fail the page.
#include "render/device/ntband.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/ddi/gdi/engdraw.h"
#include "render/ddi/ddidraw.h"
#include "render/device/probedevice.h"

namespace {

constexpr float kUnit[2] = {1.0f, 1.0f};
constexpr float kHalf[2] = {0.5f, 0.5f};

TEST(BandControllerTest, BandsAreAboutAThirdOfThePageInRowsOfSixteen) {
  struct Case {
    LONG width, height;
    ULONG format;
    bool oneBand;
    bool banded;
    LONG bandHeight, bandCount;
  };
  const Case cases[] = {
      {4800, 6600, BMF_24BPP, false, true, 2192, 4},  // 2,200 rounded down
      {4800, 6600, BMF_24BPP, true, false, 6600, 1},  // the one-band flag
      {4900, 6200, BMF_8BPP, false, true, 2064, 4},  {600, 100, BMF_1BPP, false, true, 32, 4},
      {4800, 40, BMF_24BPP, false, true, 13, 4},  // under 48 rows: a third, unrounded
      {4800, 2, BMF_8BPP, false, true, 1, 2},     // a third of no rows: one row
      {4800, 1, BMF_8BPP, false, false, 1, 1},
  };
  for (const Case& c : cases) {
    GBandController band(nullptr);
    EXPECT_EQ(band.SetUpPage(nullptr, SIZEL{c.width, c.height}, c.format, c.oneBand), c.banded)
        << c.width << "x" << c.height;
    EXPECT_EQ(band.BandHeight(), c.bandHeight) << c.width << "x" << c.height;
    EXPECT_EQ(band.BandCount(), c.bandCount) << c.width << "x" << c.height;
  }
}

TEST(BandControllerTest, OnlyBandsThatWereDrawnIntoAreSentAndAndedIntoThePage) {
  ProbeDevice device;
  GBandController& band = device.Band();
  ASSERT_TRUE(band.SetUpPage(nullptr, SIZEL{64, 96}, BMF_8BPP, false));
  band.StartPage(kUnit);
  band.RestartBands();
  POINTL origin{};
  EXPECT_EQ(band.BandStep(&origin, kUnit), GBandController::kFirstBand);
  EXPECT_EQ(origin.y, 0);
  band.MarkDirty();
  EXPECT_EQ(band.BandStep(&origin, kUnit), GBandController::kBandDone);
  EXPECT_EQ(origin.y, 32);
  EXPECT_EQ(band.BandStep(&origin, kUnit), GBandController::kBandDone);  // band 2: untouched
  EXPECT_EQ(origin.y, 64);
  EXPECT_EQ(band.BandStep(&origin, kUnit), GBandController::kNoMoreBands);
  EXPECT_EQ(origin.x, -1);
  EXPECT_EQ(origin.y, -1);
  ASSERT_EQ(device.blits.size(), 1u);
  const ProbeDevice::Blit& blit = device.blits[0];
  EXPECT_EQ(blit.rop, 0x8888u);
  EXPECT_EQ(blit.entries, 256u);  // the band's greys
  EXPECT_EQ(blit.target.top, 0);
  EXPECT_EQ(blit.target.bottom, 32);
  EXPECT_EQ(blit.target.right, 64);
  EXPECT_EQ(blit.clipComplexity, DC_RECT);
  EXPECT_EQ(band.TakeFailure(), 0);
}

TEST(BandControllerTest, AOneBandPageIsFlushedWhenThePageEnds) {
  ProbeDevice device;
  GBandController& band = device.Band();
  ASSERT_FALSE(band.SetUpPage(nullptr, SIZEL{50, 70}, BMF_1BPP, true));
  band.StartPage(kUnit);
  ASSERT_TRUE(band.BandSurface());
  band.MarkDirty();
  band.FinishPage(kUnit);
  ASSERT_EQ(device.blits.size(), 1u);
  EXPECT_EQ(device.blits[0].target.bottom, 70);
  EXPECT_EQ(device.blits[0].entries, 2u);
  band.FinishPage(kUnit);  // nothing is pending any more
  EXPECT_EQ(device.blits.size(), 1u);
}

TEST(BandControllerTest, AtHalfScaleDrawingShrinksAndOriginsStayInPageUnits) {
  {
    // A 100 x 100 rectangle at (200, 200) lands at (100, 100)-(150, 150).
    ProbeDevice device;
    GBandController& band = device.Band();
    ASSERT_FALSE(band.SetUpPage(nullptr, SIZEL{400, 600}, BMF_8BPP, true));
    band.StartPage(kHalf);
    ASSERT_TRUE(band.BandSurface());
    PATHOBJ* path = EngCreatePath();
    PATHOBJ_bMoveTo(path, kvgdi::Fix(200, 200));
    POINTFIX corners[3] = {kvgdi::Fix(300, 200), kvgdi::Fix(300, 300), kvgdi::Fix(200, 300)};
    PATHOBJ_bPolyLineTo(path, corners, 3);
    PATHOBJ_bCloseFigure(path);
    kvgdi::Brush black(0);
    ASSERT_TRUE(banddraw::FillPath(&device, band.BandSurface(), path, nullptr, &black, nullptr,
                                   0x0D0D, FP_ALTERNATEMODE));
    EngDeletePath(path);
    SURFOBJ* s = band.BandSurface();
    for (LONG y = 90; y < 160; y += 5)
      for (LONG x = 90; x < 160; x += 5)
        EXPECT_EQ(kvgdi::ReadPixel(s, x, y),
                  (x >= 100 && x < 150 && y >= 100 && y < 150) ? 0u : 255u)
            << x << "," << y;
    EXPECT_TRUE(band.IsDirty());
  }
  ProbeDevice device;
  GBandController& band = device.Band();
  ASSERT_TRUE(band.SetUpPage(nullptr, SIZEL{400, 600}, BMF_8BPP, false));
  band.StartPage(kHalf);
  EXPECT_EQ(band.WorkingSize().cx, 200);
  EXPECT_EQ(band.WorkingSize().cy, 300);
  EXPECT_EQ(band.BandHeight(), 96);
  band.RestartBands();
  POINTL origin{};
  band.BandStep(&origin, kHalf);
  RECTL rect{200, 200, 300, 300};
  EXPECT_TRUE(band.ScaleRect(&rect));
  EXPECT_EQ(rect.left, 100);
  EXPECT_EQ(rect.bottom, 150);
  band.BandStep(&origin, kHalf);
  EXPECT_EQ(origin.y, 192);  // band 2 starts at working row 96
  // After the size query nothing is scaled any more.
  SIZEL size{};
  LONG w = 0, h = 0;
  band.NextBandRect(&size, &w, &h);
  EXPECT_EQ(size.cx, 400);
  EXPECT_EQ(size.cy, 194);
  EXPECT_EQ(w, 200);
  EXPECT_FALSE(band.IsScaled());
}

TEST(BandControllerTest, ClipsAreGivenOutBandByBand) {
  ProbeDevice device;
  GBandController& band = device.Band();
  ASSERT_TRUE(band.SetUpPage(nullptr, SIZEL{400, 600}, BMF_8BPP, false));
  auto count = [&](const std::vector<RECTL>& rects, std::vector<RECTL>* given) {
    CLIPOBJ* clip = kvgdi::MakeClip(rects);
    int n = 0;
    {
      GBandController::ClipEnumerator clips(band, clip);
      CLIPOBJ* each = nullptr;
      while (clips.Next(&each)) {
        ++n;
        if (given) given->push_back(each->rclBounds);
        if (each == clip) given->push_back(RECTL{-1, -1, -1, -1});  // the clip itself
      }
    }
    band.Restore();
    EngDeleteClip(clip);
    return n;
  };
  // Unscaled: a complex clip wholly inside the band is drawn with itself.
  band.StartPage(kUnit);
  band.RestartBands();
  band.BandStep(nullptr, kUnit);
  std::vector<RECTL> given;
  EXPECT_EQ(count({{10, 10, 50, 50}, {60, 60, 90, 90}}, &given), 1);
  ASSERT_EQ(given.size(), 2u);
  EXPECT_EQ(given[1].left, -1);
  // Scaled: touching rectangles of one row in one call, another row apart.
  band.StartPage(kHalf);
  band.RestartBands();
  band.BandStep(nullptr, kHalf);
  given.clear();
  EXPECT_EQ(count({{10, 10, 50, 50}, {50, 10, 90, 50}}, &given), 1);
  ASSERT_EQ(given.size(), 1u);
  EXPECT_EQ(given[0].left, 5);
  EXPECT_EQ(given[0].right, 45);
  EXPECT_EQ(count({{10, 10, 50, 50}, {10, 60, 50, 90}}, nullptr), 2);
  // A clip beyond the band gives nothing.
  EXPECT_EQ(count({{10, 400, 50, 450}, {60, 400, 90, 450}}, nullptr), 0);
}

TEST(BandControllerTest, ABandThatCannotBeMadeOrSentFailsThePage) {
  {
    GBandController band(nullptr);
    band.SetUpPage(nullptr, SIZEL{1000000, 3000}, BMF_24BPP, true);
    band.StartPage(kUnit);
    EXPECT_FALSE(band.BandSurface());
    EXPECT_EQ(band.TakeFailure(), 3);  // not enough memory
    EXPECT_EQ(band.TakeFailure(), 0);
  }
  for (float scale : {0.0f, -1.0f, NAN, 1e9f}) {
    GBandController band(nullptr);
    band.SetUpPage(nullptr, SIZEL{100, 100}, BMF_8BPP, false);
    const float both[2] = {scale, 1.0f};
    band.StartPage(both);
    EXPECT_FALSE(band.BandSurface()) << scale;
    EXPECT_EQ(band.TakeFailure(), 7) << scale;  // invalid parameter
  }
  ProbeDevice device;
  device.blitAnswer = 0;
  GBandController& band = device.Band();
  band.SetUpPage(nullptr, SIZEL{32, 32}, BMF_8BPP, true);
  band.StartPage(kUnit);
  band.MarkDirty();
  band.FinishPage(kUnit);
  EXPECT_EQ(band.TakeFailure(), GNTDevice::kDeviceInError);
}

}  // namespace
