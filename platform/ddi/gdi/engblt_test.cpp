// The parallelogram and transparent blits: a quarter turn maps source rows
// onto target columns, masks and clips keep the target, and the
// transparent colour leaves the target showing through a stretch.
#include <gtest/gtest.h>

#include <memory>

#include "platform/ddi/gdi/engdraw.h"
#include "platform/ddi/gdi/testbitmap.h"

namespace {

using Bitmap = kvgdi::TestBitmap;
struct ClipDeleter {
  void operator()(CLIPOBJ* c) const { EngDeleteClip(c); }
};
using Clip = std::unique_ptr<CLIPOBJ, ClipDeleter>;

constexpr ULONG kBackground = 0x123456;

// A 3 x 2 source of distinct colours: 0x0100yx.
void FillSource(Bitmap& source) {
  for (LONG y = 0; y < 2; ++y)
    for (LONG x = 0; x < 3; ++x) source.Set(x, y, 0x010000u | ULONG(y) << 4 | ULONG(x));
}

TEST(EngineBlitTest, APlgBltQuarterTurnPutsSourceRowsInTargetColumns) {
  Bitmap source(3, 2, BMF_24BPP), target(4, 4, BMF_24BPP);
  FillSource(source);
  target.Fill(kBackground);
  // A = (2, 0) takes the top left, B = (2, 3) the top right, C = (0, 0) the
  // bottom left: the source's top row runs down column 1, its bottom row
  // down column 0.
  POINTFIX points[3] = {{2 * 16, 0}, {2 * 16, 3 * 16}, {0, 0}};
  RECTL from{0, 0, 3, 2};
  ASSERT_TRUE(EngPlgBlt(target.so, source.so, nullptr, nullptr, nullptr, nullptr, nullptr, points,
                        &from, nullptr, HALFTONE));
  for (LONG y = 0; y < 4; ++y) {
    SCOPED_TRACE(y);
    EXPECT_EQ(target.At(0, y), y < 3 ? source.At(y, 1) : kBackground);
    EXPECT_EQ(target.At(1, y), y < 3 ? source.At(y, 0) : kBackground);
    EXPECT_EQ(target.At(2, y), kBackground);
    EXPECT_EQ(target.At(3, y), kBackground);
  }
}

TEST(EngineBlitTest, APlgBltKeepsTheTargetOutsideItsMaskAndClip) {
  Bitmap source(3, 2, BMF_24BPP), mask(3, 2, BMF_1BPP), target(6, 4, BMF_24BPP);
  FillSource(source);
  mask.Fill(1);
  mask.Set(0, 0, 0);
  target.Fill(kBackground);
  // An upright copy at (1, 1), twice as wide, clipped to columns 1-4.
  POINTFIX points[3] = {{16, 16}, {7 * 16, 16}, {16, 3 * 16}};
  Clip clip(kvgdi::MakeClip({{1, 0, 5, 4}}));
  ASSERT_TRUE(EngPlgBlt(target.so, source.so, mask.so, clip.get(), nullptr, nullptr, nullptr,
                        points, nullptr, nullptr, HALFTONE));
  EXPECT_EQ(target.At(1, 1), kBackground) << "masked out";
  EXPECT_EQ(target.At(2, 1), kBackground) << "masked out";
  EXPECT_EQ(target.At(3, 1), source.At(1, 0));
  EXPECT_EQ(target.At(4, 2), source.At(1, 1));
  EXPECT_EQ(target.At(5, 2), kBackground) << "clipped";
  EXPECT_EQ(target.At(1, 3), kBackground) << "below the parallelogram";
}

TEST(EngineBlitTest, ATransparentBltStretchesAndLetsTheTargetShowThrough) {
  Bitmap source(3, 2, BMF_24BPP), target(8, 5, BMF_24BPP);
  FillSource(source);
  const ULONG clear = source.At(1, 0);
  target.Fill(kBackground);
  RECTL to{1, 1, 7, 5}, from{0, 0, 3, 2};
  ASSERT_TRUE(EngTransparentBlt(target.so, source.so, nullptr, nullptr, &to, &from, clear, 0));
  for (LONG y = 0; y < 5; ++y)
    for (LONG x = 0; x < 8; ++x) {
      SCOPED_TRACE(testing::Message() << x << "," << y);
      const bool inside = x >= 1 && x < 7 && y >= 1 && y < 5;
      const ULONG s = inside ? source.At((x - 1) / 2, (y - 1) / 2) : clear;
      EXPECT_EQ(target.At(x, y), s == clear ? kBackground : s);
    }
  RECTL none{0, 0, 0, 0};
  EXPECT_TRUE(EngTransparentBlt(target.so, source.so, nullptr, nullptr, &to, &none, clear, 0));
  EXPECT_FALSE(EngTransparentBlt(target.so, nullptr, nullptr, nullptr, &to, &from, clear, 0));
}

// The source is stretched to the target's size first, then combined with
// the target by the raster operation: here exclusive or, inside the clip.
TEST(EngineBlitTest, AStretchBltRopCombinesTheStretchedSource) {
  Bitmap source(3, 2, BMF_24BPP), target(8, 4, BMF_24BPP);
  FillSource(source);
  target.Fill(kBackground);
  Clip clip(kvgdi::MakeClip({{0, 0, 4, 4}}));
  RECTL to{0, 0, 6, 4}, from{0, 0, 3, 2};
  ASSERT_TRUE(EngStretchBltROP(target.so, source.so, nullptr, clip.get(), nullptr, nullptr, nullptr,
                               &to, &from, nullptr, COLORONCOLOR, nullptr, 0x6666));
  for (LONG y = 0; y < 4; ++y)
    for (LONG x = 0; x < 8; ++x)
      EXPECT_EQ(target.At(x, y), x < 4 ? kBackground ^ source.At(x / 2, y / 2) : kBackground)
          << x << "," << y;
}

// The hatch handed to a driver to realise: a monochrome bitmap whose lines
// are index 0, the translation's foreground.
TEST(EngineBlitTest, AHatchBrushCarriesItsMonochromeBitmap) {
  auto hatch = kvgdi::MakeHatchBrush(HS_HORIZONTAL, 0x0000FF, 0xFFFFFF);
  ASSERT_NE(hatch->patternSurface, nullptr);
  SURFOBJ* bits = EngLockSurface(hatch->patternSurface);
  ASSERT_NE(bits, nullptr);
  EXPECT_EQ(bits->iBitmapFormat, BMF_1BPP);
  for (LONG y = 0; y < 8; ++y)
    for (LONG x = 0; x < 8; ++x) EXPECT_EQ(kvgdi::ReadPixel(bits, x, y), y == 0 ? 0u : 1u);
  EngUnlockSurface(bits);
  EXPECT_EQ(hatch->translation.pulXlate[0], 0x0000FFu);
}

}  // namespace
