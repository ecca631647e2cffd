// The band controller: sizing, band steps and flushes, the page scale,
// clips band by band and the failures that fail the page.
#include "render/device/ntband.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/ddi/font/engfont.h"
#include "platform/ddi/gdi/engdraw.h"
#include "render/ddi/ddidraw.h"
#include "render/device/probedevice.h"

namespace {

// Drives a band controller through pages and checks what reaches the device. SetUpPage takes the
// page size, StartPage the scale, and RestartBands and BandStep then walk the bands, while a
// one-band page skips the walk and is sent by FinishPage. Drawing, or MarkDirty in its place,
// decides whether a band is sent. ProbeDevice holds a controller and keeps the blits it receives;
// sizing and some failure cases use a controller with no device. BandText gives the text tests a
// page and a string that are released together.
constexpr float kUnit[2] = {1.0f, 1.0f};
constexpr float kHalf[2] = {0.5f, 0.5f};

// The count rounds up, so rows lost to rounding get a short last band. For 6,600 rows a third is
// 2,200, rounded down to 2,192; three such bands cover 6,576 rows and a fourth takes the last 24.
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
    // Sizing sends nothing, so no device is needed, and a new controller for each case keeps one
    // page's geometry out of the next.
    GBandController band(nullptr);
    // The answer says whether the page is banded, not whether the call worked: a one-row page
    // gives false even without the one-band flag.
    EXPECT_EQ(band.SetUpPage(nullptr, SIZEL{c.width, c.height}, c.format, c.oneBand), c.banded)
        << c.width << "x" << c.height;
    EXPECT_EQ(band.BandHeight(), c.bandHeight) << c.width << "x" << c.height;
    EXPECT_EQ(band.BandCount(), c.bandCount) << c.width << "x" << c.height;
  }
}

TEST(BandControllerTest, OnlyBandsThatWereDrawnIntoAreSentAndAndedIntoThePage) {
  ProbeDevice device;
  GBandController& band = device.Band();
  // A third of 96 rows is 32, already a multiple of 16, so this page has exactly three bands and
  // no short one.
  ASSERT_TRUE(band.SetUpPage(nullptr, SIZEL{64, 96}, BMF_8BPP, false));
  band.StartPage(kUnit);
  band.RestartBands();
  POINTL origin{};
  // The first step only opens band 1. There is no earlier band to send, which is why its answer
  // differs from that of the later steps.
  EXPECT_EQ(band.BandStep(&origin, kUnit), GBandController::kFirstBand);
  EXPECT_EQ(origin.y, 0);
  // Stands in for a drawing call. Without the mark the next step would pass over band 1 as it does
  // over the two after it.
  band.MarkDirty();
  // A step closes the current band, sending it if marked, before it moves the origin to the next
  // one.
  EXPECT_EQ(band.BandStep(&origin, kUnit), GBandController::kBandDone);
  EXPECT_EQ(origin.y, 32);
  EXPECT_EQ(band.BandStep(&origin, kUnit), GBandController::kBandDone);  // band 2: untouched
  EXPECT_EQ(origin.y, 64);
  // The walk ends with an origin of (-1, -1), which cannot be mistaken for the position of a band.
  EXPECT_EQ(band.BandStep(&origin, kUnit), GBandController::kNoMoreBands);
  EXPECT_EQ(origin.x, -1);
  EXPECT_EQ(origin.y, -1);
  ASSERT_EQ(device.blits.size(), 1u);
  const ProbeDevice::Blit& blit = device.blits[0];
  // 0x8888 combines source and destination with AND, so white band pixels leave the page as it was
  // and only darker ones change it.
  EXPECT_EQ(blit.rop, 0x8888u);
  EXPECT_EQ(blit.entries, 256u);  // the band's greys
  EXPECT_EQ(blit.target.top, 0);
  EXPECT_EQ(blit.target.bottom, 32);
  EXPECT_EQ(blit.target.right, 64);
  EXPECT_EQ(blit.clipComplexity, DC_RECT);
  EXPECT_EQ(band.TakeFailure(), 0);
}

// No BandStep is made here, so FinishPage is the one call that can send the band.
TEST(BandControllerTest, AOneBandPageIsFlushedWhenThePageEnds) {
  ProbeDevice device;
  GBandController& band = device.Band();
  ASSERT_FALSE(band.SetUpPage(nullptr, SIZEL{50, 70}, BMF_1BPP, true));
  band.StartPage(kUnit);
  ASSERT_TRUE(band.BandSurface());
  band.MarkDirty();
  band.FinishPage(kUnit);
  ASSERT_EQ(device.blits.size(), 1u);
  // The single band covers the full 70 rows; no rounding to 16 applies to a one-band page.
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
    // Path coordinates are given in page units; the halving happens inside the fill, not in the
    // caller.
    PATHOBJ_bMoveTo(path, kvgdi::Fix(200, 200));
    POINTFIX corners[3] = {kvgdi::Fix(300, 200), kvgdi::Fix(300, 300), kvgdi::Fix(200, 300)};
    PATHOBJ_bPolyLineTo(path, corners, 3);
    PATHOBJ_bCloseFigure(path);
    kvgdi::Brush black(0);
    // 0x0D0D is the copy-pen mix for both foreground and background, so the brush simply replaces
    // what is in the band.
    ASSERT_TRUE(banddraw::FillPath(&device, band.BandSurface(), path, nullptr, &black, nullptr,
                                   0x0D0D, FP_ALTERNATEMODE));
    EngDeletePath(path);
    SURFOBJ* s = band.BandSurface();
    // Sampling every 5 pixels hits both edges exactly: 100 must be black and 150 still white,
    // since the right and bottom edges are exclusive.
    for (LONG y = 90; y < 160; y += 5)
      for (LONG x = 90; x < 160; x += 5)
        EXPECT_EQ(kvgdi::ReadPixel(s, x, y),
                  (x >= 100 && x < 150 && y >= 100 && y < 150) ? 0u : 255u)
            << x << "," << y;
    // Nothing called MarkDirty in this block, so the mark must come from FillPath itself.
    EXPECT_TRUE(band.IsDirty());
  }
  ProbeDevice device;
  GBandController& band = device.Band();
  ASSERT_TRUE(band.SetUpPage(nullptr, SIZEL{400, 600}, BMF_8BPP, false));
  band.StartPage(kHalf);
  EXPECT_EQ(band.WorkingSize().cx, 200);
  EXPECT_EQ(band.WorkingSize().cy, 300);
  // Bands are sized from the scaled page: a third of 300 working rows is 100, rounded down to 96.
  EXPECT_EQ(band.BandHeight(), 96);
  band.RestartBands();
  POINTL origin{};
  band.BandStep(&origin, kHalf);
  RECTL rect{200, 200, 300, 300};
  // Scales the rectangle in place, from page units to working units.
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
  // The size comes back in page units: 96 working rows are 192 page rows, and the answer is two
  // rows more. The width below stays in working pixels.
  EXPECT_EQ(size.cy, 194);
  EXPECT_EQ(w, 200);
  EXPECT_FALSE(band.IsScaled());
}

// Text of the engine's DejaVu Sans, 60 pixels to the em, drawn through the
// text band path of a one-band page at a scale.
struct BandText {
  ProbeDevice device;
  // If the font cannot be realized the string stays null, and the tests stop at their assertion on
  // it before drawing.
  FONTOBJ* font = kvddi::RealizeFontFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 60);
  STROBJ* string = nullptr;
  // A batch of 16 holds all three glyphs of the string at once, while 1 makes the engine hand them
  // out one by one.
  BandText(ULONG format, const float scale[2], POINTL origin, ULONG batch) {
    device.Band().SetUpPage(nullptr, SIZEL{600, 300}, format, true);
    device.Band().StartPage(scale);
    if (font) string = kvddi::CreateString(font, u"HOW", origin, FALSE, batch);
  }
  // The string was made from the font, so it goes first.
  ~BandText() {
    kvddi::DeleteString(string);
    kvddi::DeleteFont(font);
  }
  BOOL Draw(BRUSHOBJ* ink, RECTL* opaque = nullptr, BRUSHOBJ* back = nullptr) {
    GBandController& band = device.Band();
    return banddraw::TextOut(&device, band.BandSurface(), string, font, nullptr, nullptr, opaque,
                             ink, back, nullptr, 0x0D0D);
  }
  // The glyph positions of the string, batch after batch.
  std::vector<POINTL> Positions() {
    std::vector<POINTL> positions;
    // Restarts the enumeration, so positions can be read both before and after a draw that
    // enumerates the same string.
    STROBJ_vEnumStart(string);
    for (bool more = true; more;) {
      ULONG n = 0;
      GLYPHPOS* batch = nullptr;
      // The last batch arrives together with a false answer, so its glyphs are appended before the
      // loop tests the flag.
      more = STROBJ_bEnum(string, &n, &batch) != 0;
      for (ULONG i = 0; i < n; ++i) positions.push_back(batch[i].ptl);
    }
    return positions;
  }
  // The bounds of the band's pixels of one value.
  RECTL Bounds(ULONG pixel) {
    SURFOBJ* s = device.Band().BandSurface();
    const SIZEL working = device.Band().WorkingSize();
    // Starts inside out, so the first match sets all four sides. With no match, left stays greater
    // than right, which callers can test for.
    RECTL r{working.cx, working.cy, 0, 0};
    for (LONG y = 0; y < working.cy; ++y)
      for (LONG x = 0; x < working.cx; ++x)
        if (kvgdi::ReadPixel(s, x, y) == pixel)
          r = RECTL{std::min(r.left, x), std::min(r.top, y), std::max(r.right, x + 1),
                    std::max(r.bottom, y + 1)};
    return r;
  }
};

TEST(BandControllerTest, AtHalfScaleTextIsDrawnAtHalfItsPositionAndSize) {
  struct Case {
    const char* name;
    POINTL origin;
    ULONG batch;  // glyph positions in the string, or batches of one
  };
  const Case cases[] = {{"positions", {100, 150}, 16},
                        {"batches", {100, 150}, 1},
                        {"left of the page", {-20, 150}, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kvgdi::Brush black(0), grey(0x808080);
    RECTL opaque{80, 60, 400, 200};
    BandText unit(BMF_8BPP, kUnit, c.origin, c.batch);
    BandText half(BMF_8BPP, kHalf, c.origin, c.batch);
    ASSERT_TRUE(unit.string && half.string);
    // Copies are taken before drawing, because the scaled path must hand the caller's string back
    // with its rectangle and glyph positions unchanged.
    const RECTL background = half.string->rclBkGround;
    const std::vector<POINTL> positions = half.Positions();
    ASSERT_TRUE(unit.Draw(&black, &opaque, &grey));
    ASSERT_TRUE(half.Draw(&black, &opaque, &grey));
    const RECTL full = unit.Bounds(0), small = half.Bounds(0);
    // Blank text would give an inside-out rectangle and make the comparisons below meaningless.
    ASSERT_LT(full.left, full.right);
    // One pixel of slack covers the rounding of halved positions and glyph edges.
    EXPECT_NEAR(small.left, full.left / 2, 1);
    EXPECT_NEAR(small.top, full.top / 2, 1);
    EXPECT_NEAR(small.right, full.right / 2, 1);
    EXPECT_NEAR(small.bottom, full.bottom / 2, 1);
    // The opaque box, also halved, lies under the text.
    const RECTL box = half.Bounds(0x80);
    EXPECT_EQ(box.left, 40);
    EXPECT_EQ(box.top, 30);
    EXPECT_EQ(box.right, 200);
    EXPECT_EQ(box.bottom, 100);
    EXPECT_TRUE(half.device.Band().IsDirty());
    // The string and the brush are as they were.
    EXPECT_EQ(half.string->rclBkGround.left, background.left);
    EXPECT_EQ(half.string->rclBkGround.bottom, background.bottom);
    EXPECT_EQ(black.iSolidColor, 0u);
    const std::vector<POINTL> after = half.Positions();
    ASSERT_EQ(after.size(), positions.size());
    for (size_t i = 0; i < after.size(); ++i) {
      EXPECT_EQ(after[i].x, positions[i].x) << i;
      EXPECT_EQ(after[i].y, positions[i].y) << i;
    }
  }
  // A text bitmap that cannot be made fails the call.
  BandText huge(BMF_8BPP, kHalf, POINTL{100, 150}, 16);
  ASSERT_TRUE(huge.string);
  const RECTL background = huge.string->rclBkGround;
  // The text bitmap is sized from this rectangle, so inflating it forces the failure without
  // exhausting memory elsewhere.
  huge.string->rclBkGround = RECTL{0, 0, 70000, 70000};
  kvgdi::Brush black(0);
  EXPECT_FALSE(huge.Draw(&black));
  huge.string->rclBkGround = background;
}

TEST(BandControllerTest, TextIsInkedInItsBrushOrInBlackForAMonochromeJob) {
  struct Case {
    const char* name;
    const float* scale;
    int32_t monochrome;
    ULONG colour;
    ULONG ink;  // the pixel the text leaves (on a grey box for white text)
  };
  const Case cases[] = {
      {"colour", kUnit, 0, 0x2040C0, 0x2040C0},
      {"colour, scaled", kHalf, 0, 0x2040C0, 0x2040C0},
      {"monochrome", kUnit, 1, 0x2040C0, 0x000000},
      {"monochrome, scaled", kHalf, 1, 0x2040C0, 0x000000},
      {"monochrome white", kUnit, 1, 0xFFFFFF, 0xFFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BandText text(BMF_24BPP, c.scale, POINTL{100, 150}, 16);
    ASSERT_TRUE(text.string);
    text.device.SetMonochrome(c.monochrome);
    kvgdi::Brush ink(c.colour), grey(0x808080);
    // The box is the string's own background rectangle, so white text has grey around it to stand
    // out from the white page.
    RECTL opaque = text.string->rclBkGround;
    ASSERT_TRUE(text.Draw(&ink, &opaque, &grey));
    // Inside the (scaled) grey box: the text's pixels, and none of the
    // other colour.
    const RECTL box = text.Bounds(0x808080);
    // The colour that must not appear is black when the brush colour is expected, and the brush
    // colour when black is expected.
    const ULONG other = c.ink == c.colour ? 0x000000 : c.colour;
    int inked = 0, wrong = 0;
    SURFOBJ* s = text.device.Band().BandSurface();
    for (LONG y = box.top; y < box.bottom; ++y)
      for (LONG x = box.left; x < box.right; ++x) {
        inked += kvgdi::ReadPixel(s, x, y) == c.ink;
        wrong += kvgdi::ReadPixel(s, x, y) == other;
      }
    EXPECT_GT(inked, 50);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(ink.iSolidColor, c.colour);  // restored after the call
  }
}

TEST(BandControllerTest, ClipsAreGivenOutBandByBand) {
  ProbeDevice device;
  GBandController& band = device.Band();
  ASSERT_TRUE(band.SetUpPage(nullptr, SIZEL{400, 600}, BMF_8BPP, false));
  auto count = [&](const std::vector<RECTL>& rects, std::vector<RECTL>* given) {
    CLIPOBJ* clip = kvgdi::MakeClip(rects);
    int n = 0;
    {
      // The inner scope ends the enumerator before Restore runs and before the clip it refers to
      // is deleted.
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
  // Both rectangles lie within the first 192 rows. One call gives two entries: the clip's bounds
  // and the -1 marker showing that it was passed through itself.
  EXPECT_EQ(count({{10, 10, 50, 50}, {60, 60, 90, 90}}, &given), 1);
  ASSERT_EQ(given.size(), 2u);
  EXPECT_EQ(given[1].left, -1);
  // Scaled: touching rectangles of one row in one call, another row apart.
  band.StartPage(kHalf);
  band.RestartBands();
  band.BandStep(nullptr, kHalf);
  given.clear();
  // Halved, the pair becomes 5 to 25 and 25 to 45, which join into one rectangle from 5 to 45.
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
    // A row takes 3,000,000 bytes, so 3,000 rows need about 9 GB.
    band.SetUpPage(nullptr, SIZEL{1000000, 3000}, BMF_24BPP, true);
    band.StartPage(kUnit);
    EXPECT_FALSE(band.BandSurface());
    EXPECT_EQ(band.TakeFailure(), 3);  // not enough memory
    // Reading the failure clears it, so one fault is reported once.
    EXPECT_EQ(band.TakeFailure(), 0);
  }
  // NaN is listed because it compares false with every number and would slip past a plain test for
  // zero or less.
  for (float scale : {0.0f, -1.0f, NAN, 1e9f}) {
    GBandController band(nullptr);
    band.SetUpPage(nullptr, SIZEL{100, 100}, BMF_8BPP, false);
    // Only the horizontal factor is bad, which must be enough to refuse the pair.
    const float both[2] = {scale, 1.0f};
    band.StartPage(both);
    EXPECT_FALSE(band.BandSurface()) << scale;
    EXPECT_EQ(band.TakeFailure(), 7) << scale;  // invalid parameter
  }
  ProbeDevice device;
  // Makes the probe answer the blit with failure, so the fault appears only when FinishPage sends
  // the band.
  device.blitAnswer = 0;
  GBandController& band = device.Band();
  band.SetUpPage(nullptr, SIZEL{32, 32}, BMF_8BPP, true);
  band.StartPage(kUnit);
  band.MarkDirty();
  band.FinishPage(kUnit);
  EXPECT_EQ(band.TakeFailure(), GNTDevice::kDeviceInError);
}

}  // namespace
