// The reducing filter: the Part's cases, and a seeded sweep of copy and XOR
// rectangles that a small rasteriser paints the same from the filter's
// output as from its input.
#include "framework/pipeline/filters/reducingfilter.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "framework/pipeline/commands/cmdcomposite.h"
#include "framework/pipeline/commands/command.h"
#include "framework/pipeline/graphics/graphic.h"
#include "framework/pipeline/graphics/shapes.h"
#include "framework/pipeline/gstate/brushpen.h"
#include "framework/pipeline/gstate/clip.h"
#include "framework/pipeline/gstate/color.h"
#include "framework/pipeline/gstate/graphicbundle.h"
#include "framework/pipeline/gstate/rasterop.h"
#include "platform/rw/bstream.h"

namespace {

constexpr uint16_t kCopy = 0xF0, kXor = 0x5A;  // pattern copy, pattern XOR destination
struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};
constexpr Rgb kBlack{0, 0, 0}, kWhite{255, 255, 255}, kRed{255, 0, 0}, kGrey{128, 128, 128},
    kBlue{0, 0, 255};

struct Clip {
  int kind = 0;  // 0 none, 1 page, 2 one rectangle
  ShortRect rect;
};

// Without a visible pen the bundle gets a GNoPen and not a null one, since MakeQueued refuses a
// null pen. Clip kind 0 stores no clip, which the filter treats like the page.
GCountedPtr Rect(ShortRect r, Rgb colour, uint16_t rop, Clip clip = {}, bool pen = false) {
  auto* bundle = new GGraphicBundle();
  bundle->StoreBrush(
      new GBrush(new GColorPaint(new GRGBColor(colour.r, colour.g, colour.b, 255)), nullptr));
  if (pen)
    bundle->StorePen(new GPen(3, new GColorPaint(new GRGBColor(0, 0, 0, 255)), nullptr));
  else
    bundle->StorePen(new GNoPen(nullptr));
  bundle->StoreRasterOperation(new GRasterOperation(rop, 1, nullptr));
  if (clip.kind == 1) bundle->StoreClip(new GClipToPage(nullptr));
  if (clip.kind == 2) bundle->StoreClip(new GClipToSingleRectangle(clip.rect, 1, 0, nullptr));
  return GCountedPtr(new GRectangleGraphic(r, bundle, nullptr));
}

// Every command that leaves the filter, composites opened, no-commands dropped.
void Flatten(const GCountedPtr& out, std::vector<GCountedPtr>& into) {
  // The recursion keeps the painting order, so the tests can count and index commands whether the
  // filter returned a single one or a composite.
  if (!out || out->IsA() == kGNoCommandID) return;
  if (auto* c = dynamic_cast<GCommandComposite*>(out.Get())) {
    for (size_t i = 0; i < c->List().Children().Entries(); ++i)
      Flatten(c->List().Children().Data()[i], into);
    return;
  }
  into.push_back(out);
}

// A document start goes first because Handle enables the filter there; its output is not
// collected. The page end forces out what is still queued and ends the result.
std::vector<GCountedPtr> RunThrough(GReducingFilter& filter, const std::vector<GCountedPtr>& in) {
  std::vector<GCountedPtr> out;
  filter.Process(GCountedPtr(new GDocumentStart(u"d", u"p", nullptr, nullptr)));
  for (const GCountedPtr& c : in) Flatten(filter.Process(c), out);
  Flatten(filter.Process(GCountedPtr(new GPageEnd())), out);
  return out;
}

// A small rasteriser: copy and XOR of a brush colour on an RGB grid, within
// the rectangle's clip.
constexpr int kSize = 64;
using Grid = std::array<Rgb, kSize * kSize>;

// Input and output are painted by the same rules, so equal grids mean equal pictures. Right and
// bottom edges are excluded, as in the filter's cutting, and parts beyond the grid are left out.
// Other commands and the pen are ignored. Each rectangle must carry a plain RGB brush and a raster
// operation, since the casts are used without a test.
void Paint(Grid& grid, const std::vector<GCountedPtr>& commands) {
  for (const GCountedPtr& c : commands) {
    auto* rect = dynamic_cast<GRectangleGraphic*>(c.Get());
    if (!rect) continue;
    GGraphicBundle* bundle = rect->PeekBundle();
    auto* paint = dynamic_cast<GColorPaint*>(static_cast<GBrush*>(bundle->GetBrush())->GetPaint());
    auto* colour = dynamic_cast<GRGBColor*>(paint->GetColor());
    uint16_t rop = static_cast<GRasterOperation*>(bundle->GetRasterOperation())->GetRop();
    ShortRect r = *rect->GetBounds();
    int x0 = std::min(r.left, r.right), x1 = std::max(r.left, r.right);
    int y0 = std::min(r.top, r.bottom), y1 = std::max(r.top, r.bottom);
    if (auto* single = dynamic_cast<GClipToSingleRectangle*>(bundle->GetClip())) {
      const ShortRect& k = single->GetRectangle();
      // The clip is used as it stands, so its edges must already be in order; rect() in the sweep
      // sees to that.
      x0 = std::max<int>(x0, k.left), x1 = std::min<int>(x1, k.right);
      y0 = std::max<int>(y0, k.top), y1 = std::min<int>(y1, k.bottom);
    }
    for (int y = std::max(y0, 0); y < std::min(y1, kSize); ++y)
      for (int x = std::max(x0, 0); x < std::min(x1, kSize); ++x) {
        Rgb& p = grid[y * kSize + x];
        Rgb c{colour->GetRed(), colour->GetGreen(), colour->GetBlue()};
        // Any mix but copy is painted as XOR, so only those two operations can be compared with
        // this rasteriser.
        if (GReducingFilter::MixOf(rop) == GReducingFilter::kMixCopy)
          p = c;
        else
          p = {uint8_t(p.r ^ c.r), uint8_t(p.g ^ c.g), uint8_t(p.b ^ c.b)};
      }
  }
}

Grid Painted(const std::vector<GCountedPtr>& commands) {
  Grid g;
  // The ground differs from each of the named colours, so a copy piece that is lost or added shows
  // in the comparison.
  g.fill(Rgb{200, 210, 220});
  Paint(g, commands);
  return g;
}

size_t Rectangles(const std::vector<GCountedPtr>& out) {
  size_t n = 0;
  for (const GCountedPtr& c : out) n += c->IsA() == kGRectangleGraphicID;
  return n;
}

TEST(ReducingTest, MixNumbers) {
  EXPECT_EQ(GReducingFilter::MixOf(kCopy), 13);
  // 0x5A gives 4 from bits 4 and 5 and 2 from the lowest pair, so 6, plus 1. The codes 0x00 and
  // 0xFF give the two ends of the range.
  EXPECT_EQ(GReducingFilter::MixOf(kXor), 7);
  EXPECT_EQ(GReducingFilter::MixOf(0x00), 1);
  EXPECT_EQ(GReducingFilter::MixOf(0xFF), 16);
}

// Checks the painted result as well as the number of rectangles, since a right count alone would
// not show that the pieces lie in the right places.
TEST(ReducingTest, ThePartsCases) {
  struct Case {
    const char* what;
    std::vector<GCountedPtr> in;
    size_t rectangles;  // that leave the filter
  };
  // In the second case the overlap {10, 0, 20, 20} becomes a red copy, the black shrinks to {0, 0,
  // 10, 20} and the red outside it, {20, 0, 30, 20}, stays XOR. In the last case Overlap asks
  // whether 21 - 1 is greater than 20; it is not, so both rectangles stay whole.
  const Case cases[] = {
      {"two equal XOR fills cancel",
       {Rect({0, 0, 20, 20}, kRed, kXor), Rect({0, 0, 20, 20}, kRed, kXor)},
       0},
      {"XOR over black becomes a copy: overlap, rest of black, rest of red",
       {Rect({0, 0, 20, 20}, kBlack, kCopy), Rect({10, 0, 30, 20}, kRed, kXor)},
       3},
      {"white inside grey: grey cut around it, four pieces, and the white",
       {Rect({0, 0, 40, 40}, kGrey, kCopy), Rect({10, 10, 20, 20}, kWhite, kCopy)},
       5},
      {"XOR of two colours is a conflict: both kept",
       {Rect({0, 0, 20, 20}, kRed, kXor), Rect({10, 10, 30, 30}, kBlue, kXor)},
       2},
      {"a visible pen passes",
       {Rect({0, 0, 20, 20}, kRed, kCopy), Rect({0, 0, 20, 20}, kBlue, kCopy, {}, true)},
       2},
      {"one-pixel overlaps are not merged",
       {Rect({0, 0, 21, 20}, kRed, kXor), Rect({20, 0, 40, 20}, kRed, kXor)},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GReducingFilter filter;
    std::vector<GCountedPtr> out = RunThrough(filter, c.in);
    EXPECT_EQ(Rectangles(out), c.rectangles);
    EXPECT_EQ(out.back()->IsA(), kGPageEndID);
    EXPECT_EQ(Painted(out), Painted(c.in));
  }
}

TEST(ReducingTest, QueueAndPassingCommands) {
  GReducingFilter filter;
  filter.Process(GCountedPtr(new GDocumentStart(u"d", u"p", nullptr, nullptr)));
  EXPECT_EQ(filter.Process(Rect({0, 0, 40, 40}, kGrey, kCopy))->IsA(), kGNoCommandID);
  EXPECT_EQ(filter.Process(Rect({10, 10, 20, 20}, kWhite, kCopy))->IsA(), kGNoCommandID);
  // Four strips of grey and the white one.
  EXPECT_EQ(filter.QueueLength(), 5u);
  // A path clip passes, after the queue in its order.
  auto* bundle = new GGraphicBundle();
  bundle->StoreBrush(new GBrush(new GColorPaint(new GRGBColor(1, 2, 3, 255)), nullptr));
  bundle->StorePen(new GNoPen(nullptr));
  bundle->StoreRasterOperation(new GRasterOperation(kCopy, 1, nullptr));
  bundle->StoreClip(new GClipToPath(new GPathGraphic(), 1, 0, nullptr));
  GCountedPtr clipped(new GRectangleGraphic({0, 0, 5, 5}, bundle, nullptr));
  std::vector<GCountedPtr> out;
  Flatten(filter.Process(clipped), out);
  // Five rebuilt rectangles, then the refused one, which must be the very object that went in and
  // not a rebuilt copy.
  ASSERT_EQ(out.size(), 6u);
  EXPECT_EQ(out.back().Get(), clipped.Get());
  // The grey entry was resized in place to its left strip, so that strip still leads the queue;
  // the other pieces were added behind it.
  EXPECT_EQ(*static_cast<GRectangleGraphic*>(out[0].Get())->GetBounds(),
            (ShortRect{0, 10, 10, 40}));
  EXPECT_EQ(filter.QueueLength(), 0u);
  // Rebuilt rectangles clip to the page or to their rectangle.
  for (const GCountedPtr& c : std::vector<GCountedPtr>(out.begin(), out.end() - 1))
    EXPECT_EQ(static_cast<GRectangleGraphic*>(c.Get())->PeekBundle()->GetClip()->IsA(),
              kGClipToPageID);
  // Without a brush or a raster operation nothing is queued.
  auto* bare = new GGraphicBundle();
  bare->StorePen(new GNoPen(nullptr));
  GCountedPtr plain(new GRectangleGraphic({0, 0, 5, 5}, bare, nullptr));
  EXPECT_EQ(filter.Process(plain).Get(), plain.Get());
  // A rectangle outside its clip paints nothing and cuts nothing.
  filter.Process(Rect({0, 0, 40, 40}, kGrey, kCopy));
  // The rectangle ends at 40 and its clip starts at 50, so MakeQueued refuses it. Merged by its
  // bounds alone, it would have removed the grey entirely.
  GCountedPtr outside = Rect({0, 0, 40, 40}, kWhite, kCopy, {2, {50, 50, 60, 60}});
  out.clear();
  Flatten(filter.Process(outside), out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1].Get(), outside.Get());
}

TEST(ReducingTest, AFullQueueIsFlushedAndTheRectanglePasses) {
  GReducingFilter filter;
  filter.Process(GCountedPtr(new GDocumentStart(u"d", u"p", nullptr, nullptr)));
  for (int i = 0; i < 1000; ++i) {
    // Squares two wide at steps of four, 40 to a row in 25 rows: none overlap, so each adds
    // exactly one entry and the queue ends at kQueueLimit.
    int16_t x = static_cast<int16_t>((i % 40) * 4), y = static_cast<int16_t>((i / 40) * 4);
    filter.Process(Rect({x, y, int16_t(x + 2), int16_t(y + 2)}, kRed, kCopy));
  }
  EXPECT_EQ(filter.QueueLength(), 1000u);
  // Lies exactly over the first square and would replace it if merged; the 1001 commands show that
  // a full queue is flushed without merging.
  GCountedPtr last = Rect({0, 0, 2, 2}, kBlue, kCopy);
  std::vector<GCountedPtr> out;
  Flatten(filter.Process(last), out);
  ASSERT_EQ(out.size(), 1001u);
  EXPECT_EQ(out.back().Get(), last.Get());
  EXPECT_EQ(filter.QueueLength(), 0u);
}

TEST(ReducingTest, SeededSweepPaintsTheSame) {
  std::mt19937 random(20261217);
  const Rgb colours[] = {kBlack, kWhite, kRed, kBlue, kGrey};
  // Even coordinates: the overlap test passes over overlaps of one pixel.
  auto coordinate = [&] { return static_cast<int16_t>(2 * (random() % 33)); };
  // Edges are put in order, but two coordinates may be equal, so empty rectangles and empty clips
  // are part of the sweep.
  auto rect = [&] {
    int16_t a = coordinate(), b = coordinate(), c = coordinate(), d = coordinate();
    return ShortRect{std::min(a, b), std::min(c, d), std::max(a, b), std::max(c, d)};
  };
  size_t inCount = 0, outCount = 0;
  for (int run = 0; run < 200; ++run) {
    SCOPED_TRACE(run);
    std::vector<GCountedPtr> in;
    const int count = 2 + static_cast<int>(random() % 30);
    for (int i = 0; i < count; ++i) {
      Clip clip;
      // The values 0 to 3 fold to 0, 1, 2 and 0, so half of the rectangles on average have no
      // clip.
      clip.kind = static_cast<int>(random() % 4) % 3;
      if (clip.kind == 2) clip.rect = rect();
      in.push_back(Rect(rect(), colours[random() % 5], random() % 2 ? kCopy : kXor, clip));
    }
    GReducingFilter filter;
    std::vector<GCountedPtr> out = RunThrough(filter, in);
    inCount += in.size();
    outCount += Rectangles(out);
    ASSERT_EQ(Painted(out), Painted(in));
  }
  // Recorded but not tested, because cutting can also give more rectangles than went in: a fill in
  // the middle of another turns two into five.
  RecordProperty("rectangles_in", static_cast<int>(inCount));
  RecordProperty("rectangles_out", static_cast<int>(outCount));
}

TEST(ReducingTest, StoredFormAndCopy) {
  GReducingFilter filter, plain;
  filter.Process(GCountedPtr(new GDocumentStart(u"d", u"p", nullptr, nullptr)));
  filter.Process(Rect({0, 0, 4, 4}, kRed, kCopy));
  // Taken while one rectangle is queued, so the zero below shows that the queue is not copied.
  GReducingFilter copy(filter);
  EXPECT_EQ(copy.QueueLength(), 0u);
  RWbostream out, base;
  filter.SaveToStream(out);
  plain.GPeripheral::SaveToStream(base);
  // Cutting off the GPeripheral bytes, measured on the plain filter, leaves only the version, low
  // byte first. The length 4 is given because the literal contains zero bytes, which would
  // otherwise end the string early.
  EXPECT_EQ(out.Bytes().substr(base.Bytes().size()), std::string("\x01\0\0\0", 4));
  RWbistream in(out.Bytes().data(), out.Bytes().size());
  // The filter still holds its rectangle here, as saving leaves the queue alone, so it is the
  // restore that empties it.
  filter.RestoreFromStream(in);
  EXPECT_EQ(filter.QueueLength(), 0u);
  EXPECT_TRUE(filter.IsKindOf(1112) && filter.IsKindOf(760));
}

}  // namespace
