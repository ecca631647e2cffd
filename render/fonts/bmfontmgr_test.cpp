// Glyph transforms against a per-pixel model, the glyph cache, and the
// provider's stored forms.
#include "render/fonts/bmfontmgr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "render/fonts/bmfontnt.h"

namespace {

using Pixels = std::set<std::pair<int, int>>;  // (x, y), y down

// Checks the glyph bit operations by comparing sets of inked pixels. An Image holds packed rows,
// leftmost pixel in the top bit, and Ink turns them into (x, y) pairs, padding bits included, so
// stray ink past the glyph's width also fails a test. Shift and SmearModel compute the expected
// set one pixel at a time, without any byte arithmetic, and the tests hold the manager's output
// against it. The last tests cover refused glyphs and the glyph cache.
struct Image {
  uint32_t rowBytes, rows;
  std::vector<uint8_t> bytes;
  Image(uint32_t rb, uint32_t r) : rowBytes(rb), rows(r), bytes(size_t{rb} * r, 0) {}
  void Set(int x, int y) { bytes[size_t(y) * rowBytes + x / 8] |= uint8_t(0x80 >> (x % 8)); }
  Pixels Ink() const {
    Pixels out;
    for (uint32_t y = 0; y < rows; ++y)
      for (uint32_t x = 0; x < rowBytes * 8; ++x)
        if (bytes[size_t{y} * rowBytes + x / 8] & (0x80 >> (x % 8))) out.insert({int(x), int(y)});
    return out;
  }
};

// The model: every pixel moved (dx right, dy up), kept inside the image.
Pixels Shift(const Pixels& in, int dx, int dy, int width, int rows) {
  Pixels out;
  for (auto [x, y] : in) {
    // Rows count downward here while dy counts upward, hence the subtraction: a pixel in row 2
    // with dy 1 lands in row 1.
    const int nx = x + dx, ny = y - dy;
    if (nx >= 0 && nx < width && ny >= 0 && ny < rows) out.insert({nx, ny});
  }
  return out;
}

Pixels Union(Pixels a, const Pixels& b) {
  a.insert(b.begin(), b.end());
  return a;
}

// Inks the last column of each row, so a shift that carried bits into the next row would show up
// as extra pixels.
Image Sample(uint32_t rowBytes, uint32_t rows) {
  Image im(rowBytes, rows);
  // An irregular pattern that reaches both row ends and the last row.
  for (uint32_t y = 0; y < rows; ++y)
    for (uint32_t x = 0; x < rowBytes * 8; ++x)
      if ((x * 7 + y * 3) % 5 == 0 || x == rowBytes * 8 - 1) im.Set(int(x), int(y));
  return im;
}

TEST(GlyphTransforms, OrShiftedMovesEveryPixelAsTheModelDoes) {
  // The shifts cover a whole byte (8), a byte plus a bit (9 and -9), less than a byte, no move at
  // all, and 15 on a 16-pixel row, where only column 0 stays inside. Rows of 2 and 3 bytes show
  // that OrShifted does not depend on the 4-byte padding.
  struct Case {
    uint32_t rowBytes, rows;
    int dx, dy;
  } cases[] = {{2, 4, 9, 0}, {2, 4, -9, 0}, {4, 6, 3, 1},  {4, 6, -5, -2},
               {3, 5, 0, 0}, {2, 3, 8, 2},  {4, 4, 1, -3}, {2, 2, 15, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "dx " << c.dx << " dy " << c.dy);
    GBitmapFontManagerNT m;
    Image src = Sample(c.rowBytes, c.rows);
    Image dst(c.rowBytes, c.rows);
    dst.Set(0, 0);  // ORed into, not cleared
    m.OrShifted(src.bytes.data(), dst.bytes.data(), c.rowBytes, c.rows, c.dy, c.dx);
    Pixels want = Shift(src.Ink(), c.dx, c.dy, int(c.rowBytes * 8), int(c.rows));
    // The pixel set in dst beforehand has to survive whatever the shifted source brings.
    want.insert({0, 0});
    EXPECT_EQ(dst.Ink(), want);
  }
}

TEST(GlyphTransforms, OrShiftedByNineOnTwoByteRowsDropsWhatFallsOff) {
  GBitmapFontManagerNT m;
  // Pixels 0 to 15 move to 9 to 24; only 9 to 15 stay in the row, which are the low seven bits of
  // the second byte.
  uint8_t src[2] = {0xFF, 0xFF}, dst[2] = {0, 0};
  m.OrShifted(src, dst, 2, 1, 0, 9);
  EXPECT_EQ(dst[0], 0x00);
  EXPECT_EQ(dst[1], 0x7F);  // one byte and one bit to the right
}

TEST(GlyphTransforms, SmearAlongAVector) {
  GBitmapFontManagerNT m;
  {
    Image src(4, 3), dst(4, 3);
    src.Set(5, 1);
    // Three steps along x give the source pixel plus one copy a step, and with no diagonal step
    // the filled flag comes back as it was passed.
    EXPECT_EQ(m.Smear(src.bytes.data(), dst.bytes.data(), 4, 3, 3, 0, 0), 0);
    EXPECT_EQ(dst.Ink(), (Pixels{{5, 1}, {6, 1}, {7, 1}, {8, 1}}));
  }
  {
    // A diagonal first step widens the source by a pixel to the right.
    Image src(4, 3), dst(4, 3);
    src.Set(5, 2);
    EXPECT_EQ(m.Smear(src.bytes.data(), dst.bytes.data(), 4, 3, 1, 1, 0), 1);
    // The widened source is {5, 6} in row 2; the step (1, 1) moves it to {6, 7} in row 1, and dst
    // holds both.
    EXPECT_EQ(dst.Ink(), (Pixels{{5, 2}, {6, 2}, {6, 1}, {7, 1}}));
    // Smear writes the widening into src itself, so a caller cannot count on its source being
    // unchanged.
    EXPECT_EQ(src.Ink(), (Pixels{{5, 2}, {6, 2}}));
  }
  {
    Image src(4, 3), dst(4, 3);
    src.Set(1, 1);
    // A zero vector still ORs the source into dst once, but answers 0 even though filled was
    // passed as 1.
    EXPECT_EQ(m.Smear(src.bytes.data(), dst.bytes.data(), 4, 3, 0, 0, 1), 0);
    EXPECT_EQ(dst.Ink(), (Pixels{{1, 1}}));
  }
}

TEST(GlyphTransforms, BoldOffsetsAndTheirRotation) {
  GBitmapFontManagerNT m;
  int32_t x = 0, y = 0;
  m.GetBoldOffsets(&x, &y, 20);
  EXPECT_EQ(std::make_pair(x, y), std::make_pair(1, 1));
  m.GetBoldOffsets(&x, &y, 100);
  EXPECT_EQ(std::make_pair(x, y), std::make_pair(2, 2));
  struct Case {
    int32_t angle;
    // In the order x1, y1, x2, y2. At 90 degrees (2, 0) turns to (0, 2) and (0, 2) turns to (-2,
    // 0), with y counted upward.
    int32_t want[4];
  } cases[] = {{0, {2, 0, 0, 2}}, {90, {0, 2, -2, 0}}, {180, {-2, 0, 0, -2}}, {270, {0, -2, 2, 0}}};
  for (const Case& c : cases) {
    int32_t out[4];
    // The scales are not applied at the right angles.
    m.RotateOffsets(&out[0], &out[1], &out[2], &out[3], GReal(c.angle), GReal(3), GReal(3), 2, 2);
    EXPECT_EQ(std::vector<int32_t>(out, out + 4), std::vector<int32_t>(c.want, c.want + 4))
        << c.angle;
  }
  int32_t out[4];
  // Elsewhere scaled and cut to the integer part: 10 cos 45 = 7.07.
  m.RotateOffsets(&out[0], &out[1], &out[2], &out[3], GReal(45), GReal(1), GReal(2), 10, 10);
  // The first vector takes the x scale and the second the y scale, each on both of its components:
  // 10 * 0.707 * 2 = 14.14 is cut to 14, and -14.14 to -14, toward zero.
  EXPECT_EQ(std::vector<int32_t>(out, out + 4), (std::vector<int32_t>{7, 7, -14, 14}));
}

// The model of the emboldening: the glyph moved into the grown image, then
// the union over each smear's steps.
Pixels SmearModel(Pixels in, int dx, int dy, bool* filled, int width, int rows) {
  // Starting from the input stands for step 0, the unmoved glyph.
  Pixels out = in;
  // One step for each pixel of the longer axis, so the smear leaves no gaps along it.
  const int n = std::max(std::abs(dx), std::abs(dy));
  if (n == 0) {
    *filled = false;
    return out;
  }
  // Gives k * d / n rounded to the nearest integer, halves away from zero. With n = 2 and d = 1,
  // step 1 is (2 + 2) / 4 = 1; with n = 3 and d = 1 the steps are 0, 1, 1. Negative d needs its
  // own branch because integer division cuts toward zero.
  auto step = [n](int k, int d) {
    return d >= 0 ? (2 * k * d + n) / (2 * n) : (2 * k * d - n) / (2 * n);
  };
  for (int k = 1; k <= n; ++k) {
    const int ox = step(k, dx), oy = step(k, dy);
    // A move of one pixel both ways would touch the original only at corners, so the input is
    // widened first. Later steps then move the widened input, and the flag keeps it from being
    // widened twice.
    if (!*filled && std::abs(ox) == 1 && std::abs(oy) == 1) {
      out = Union(out, Shift(in, 1, 0, width, rows));
      in = Union(in, out);
      *filled = true;
    }
    out = Union(out, Shift(in, ox, oy, width, rows));
  }
  return out;
}

TEST(GlyphTransforms, EmboldeningAtZeroNinetyAndThirtyDegrees) {
  // A 10 x 12 glyph with an irregular outline, at size 100 (offsets 2, 2).
  for (int angle : {0, 90, 30}) {
    SCOPED_TRACE(angle);
    GBitmapFontManagerNT m;
    // Left -1, top 11, 32 bits a stored row, 12 rows, 10 pixels of ink: 4 * 12 = 48 bytes.
    GGlyphRecord record{-1, 11, 32, 12, 10};
    Image glyph(4, 12);
    Pixels ink;
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 10; ++x)
        if ((x + 2 * y) % 7 == 0 || x == 9 || y == 0) glyph.Set(x, y), ink.insert({x, y});
    int32_t x1, y1, x2, y2;
    m.RotateOffsets(&x1, &y1, &x2, &y2, GReal(angle), GReal(1), GReal(1), 2, 2);
    auto bits = std::make_unique<GTableData>(glyph.bytes.data(), 48, 0);
    uint32_t count = 48;
    ASSERT_GT(m.TransformGlyph(&bits, &record, GReal(angle), GReal(1), GReal(1), 100, &count), 0u);
    // The image grows by the full reach of both vectors, whatever their direction. At 0 degrees
    // they are (2, 0) and (0, 2), giving 12 by 14 pixels and 4 * 14 = 56 bytes.
    const int width = 10 + std::abs(x1) + std::abs(x2);
    const int rows = 12 + std::abs(y1) + std::abs(y2);
    EXPECT_EQ(record.height, rows);
    EXPECT_EQ(record.rowWidth, (width + 31) / 32 * 32);
    EXPECT_EQ(record.width, 10);
    // Leftward reach needs room on the left, so the glyph moves right by that much and left drops
    // with it. At 90 degrees the second vector is (-2, 0), which makes left -1 - 2 = -3.
    const int mRight = std::max(0, -x1) + std::max(0, -x2);
    // Upward reach adds rows above the glyph and so raises top; downward reach (f) adds rows below
    // and leaves top alone.
    const int e = std::max(0, y1) + std::max(0, y2);
    const int f = std::max(0, -y1) + std::max(0, -y2);
    EXPECT_EQ(record.left, -1 - mRight);
    EXPECT_EQ(record.top, 11 + e);
    const int rowBytes = int(GlyphRowBytes(width));
    ASSERT_EQ(count, uint32_t(rowBytes * rows));
    ASSERT_EQ(bits->GetLength(), count);
    // The model, on the grown image.
    Pixels placed;
    // Goes down by the whole growth first; the Shift below takes it back up by f, so the net move
    // is e rows down.
    for (auto [x, y] : ink) placed.insert({x, y + std::abs(y1) + std::abs(y2)});
    placed = Shift(placed, mRight, f, rowBytes * 8, rows);
    // Shared by both smears: a widening done in the first is not repeated in the second.
    bool filled = false;
    Pixels first = SmearModel(placed, x1, y1, &filled, rowBytes * 8, rows);
    Pixels want = SmearModel(first, x2, y2, &filled, rowBytes * 8, rows);
    Image got{uint32_t(rowBytes), uint32_t(rows)};
    // The copy relies on the two size assertions above, which make count equal to the size of got.
    std::memcpy(got.bytes.data(), bits->GetData(), count);
    EXPECT_EQ(got.Ink(), want);
  }
}

TEST(GlyphTransforms, AbsurdGlyphsAndShortBitsGiveAnEmptyBlock) {
  GBitmapFontManagerNT m;
  {
    // 0x7FF0 pixels take 4096 bytes a row, and 0x7FFF such rows come to about 128 MiB, far over
    // the 16 MiB of kMaxGlyphBytes.
    GGlyphRecord record{0, 0, 32, 0x7FFF, 0x7FF0};
    uint8_t bytes[4] = {};
    auto bits = std::make_unique<GTableData>(bytes, 4, 0);
    uint32_t count = 4;
    EXPECT_EQ(m.TransformGlyph(&bits, &record, GReal(0), GReal(1), GReal(1), 2000, &count), 0u);
    EXPECT_EQ(count, 0u);
    // A refused glyph still leaves a block of length 0, not a null pointer, so callers can ask for
    // its length.
    ASSERT_TRUE(bits);
    EXPECT_EQ(bits->GetLength(), 0u);
  }
  {
    // 9 pixels round up to 4 bytes a row, times 5 rows; only 8 bytes are supplied.
    GGlyphRecord record{0, 0, 32, 5, 9};  // says 20 bytes
    uint8_t bytes[8] = {};
    auto bits = std::make_unique<GTableData>(bytes, 8, 0);
    uint32_t count = 8;
    EXPECT_EQ(m.TransformGlyph(&bits, &record, GReal(0), GReal(1), GReal(1), 20, &count), 0u);
    EXPECT_EQ(bits->GetLength(), 0u);
  }
}

TEST(GlyphCache, StoreFindAndStoredForms) {
  GBitmapFontManagerNT m;
  // Asked before anything is stored, when the manager has not yet made its cache.
  EXPECT_EQ(m.GetGlyphCount(), 0u);
  const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  m.StoreGlyph(65, std::make_unique<GTableData>(bytes, 8, 0), GGlyphRecord{-2, 7, 32, 2, 9});
  std::unique_ptr<GTableData> bits;
  GGlyphRecord record;
  ASSERT_EQ(m.FindGlyph(65, &bits, &record), 1);
  ASSERT_EQ(bits->GetLength(), 8u);
  EXPECT_EQ(std::memcmp(bits->GetData(), bytes, 8), 0);
  EXPECT_EQ(record, (GGlyphRecord{-2, 7, 32, 2, 0}));  // the width is not kept
  EXPECT_EQ(m.FindGlyph(66, &bits, &record), 0);
  // The failed lookup of 66 adds no entry.
  EXPECT_EQ(m.GetGlyphCount(), 1u);
  // The base without an engine answers nothing.
  EXPECT_EQ(m.GBitmapFontManager::GetGlyph(nullptr, 1, 1, GReal(0), 10, GReal(1), GReal(1), &record,
                                           &bits, 0),
            0u);
}

}  // namespace
