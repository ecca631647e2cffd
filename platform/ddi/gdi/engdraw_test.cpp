// The engine's drawing on bitmaps: raster operations against their boolean
// expressions in every format, four-operand operations with a mask, fills
// against a pixel-centre scan converter of the test's own, strokes,
// stretches, run-length sources, clipped line runs and the limits.
#include "platform/ddi/gdi/engdraw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "platform/ddi/ddistate.h"
#include "platform/ddi/gdi/testbitmap.h"

namespace {

using Bitmap = kvgdi::TestBitmap;

struct ClipDeleter {
  void operator()(CLIPOBJ* c) const { EngDeleteClip(c); }
};
using Clip = std::unique_ptr<CLIPOBJ, ClipDeleter>;
struct PathDeleter {
  void operator()(PATHOBJ* p) const { EngDeletePath(p); }
};
using Path = std::unique_ptr<PATHOBJ, PathDeleter>;

// Every pixel format with the pixel value of white in it.
struct Format {
  ULONG format;
  ULONG white;
};
constexpr Format kFormats[] = {{BMF_1BPP, 1},       {BMF_4BPP, 0xF},       {BMF_8BPP, 0xFF},
                               {BMF_16BPP, 0xFFFF}, {BMF_24BPP, 0xFFFFFF}, {BMF_32BPP, 0xFFFFFF}};

TEST(EngineDrawTest, RasterOperationsFollowTheirExpressionsInEveryFormat) {
  struct Rop {
    const char* name;
    uint8_t code;
    std::function<bool(bool, bool, bool)> expression;  // pattern, source, destination
  };
  const Rop rops[] = {
      {"SRCCOPY", 0xCC, [](bool, bool s, bool) { return s; }},
      {"SRCPAINT", 0xEE, [](bool, bool s, bool d) { return s || d; }},
      {"SRCAND", 0x88, [](bool, bool s, bool d) { return s && d; }},
      {"SRCINVERT", 0x66, [](bool, bool s, bool d) { return s != d; }},
      {"PATINVERT", 0x5A, [](bool p, bool, bool d) { return p != d; }},
      {"MERGECOPY", 0xC0, [](bool p, bool s, bool) { return p && s; }},
      {"DSTINVERT", 0x55, [](bool, bool, bool d) { return !d; }},
      // The brush where the source (text) is black, the destination elsewhere.
      {"PSDPxax", 0xB8, [](bool p, bool s, bool d) { return s ? d : p; }},
  };
  for (const Format& f : kFormats)
    for (const Rop& rop : rops)
      for (int p = 0; p < 2; ++p) {
        // Pixel i holds source bit i >> 1 and destination bit i & 1.
        Bitmap target(4, 1, f.format), source(4, 1, f.format);
        for (LONG i = 0; i < 4; ++i) {
          source.Set(i, 0, (i & 2) ? f.white : 0);
          target.Set(i, 0, (i & 1) ? f.white : 0);
        }
        kvgdi::Brush brush(p ? 0xFFFFFF : 0x000000);
        RECTL rect{0, 0, 4, 1};
        POINTL from{0, 0};
        ASSERT_TRUE(EngBitBlt(target.so, source.so, nullptr, nullptr, nullptr, &rect, &from,
                              nullptr, &brush, nullptr, rop.code | (rop.code << 8)));
        for (LONG i = 0; i < 4; ++i)
          EXPECT_EQ(target.At(i, 0), rop.expression(p, i & 2, i & 1) ? f.white : 0u)
              << rop.name << " format " << f.format << " P" << p << " S" << ((i >> 1) & 1) << " D"
              << (i & 1);
      }
}

TEST(EngineDrawTest, AMaskChoosesTheLowByteWhereItIsSetAndTheHighByteElsewhere) {
  Bitmap target(8, 1, BMF_8BPP), source(8, 1, BMF_8BPP), mask(8, 1, BMF_1BPP);
  target.Fill(0x11);
  source.Fill(0x22);
  for (LONG x = 0; x < 8; ++x) mask.Set(x, 0, x % 3 == 0);
  RECTL rect{0, 0, 8, 1};
  POINTL origin{0, 0};
  // Source copy where the mask is 1, destination inverted elsewhere.
  ASSERT_TRUE(EngBitBlt(target.so, source.so, mask.so, nullptr, nullptr, &rect, &origin, &origin,
                        nullptr, nullptr, 0x55CC));
  for (LONG x = 0; x < 8; ++x) EXPECT_EQ(target.At(x, 0), x % 3 == 0 ? 0x22u : 0xEEu) << x;
}

// The test's own scan converter: a pixel is inside when its centre is,
// by the crossing count (alternate) or the winding number; centres that lie
// on an edge are reported as undecided.
enum Inside { kOut, kIn, kOnEdge };
Inside Classify(const std::vector<std::pair<double, double>>& polygon, double px, double py,
                bool winding) {
  int crossings = 0, wind = 0;
  for (size_t i = 0; i < polygon.size(); ++i) {
    auto [x0, y0] = polygon[i];
    auto [x1, y1] = polygon[(i + 1) % polygon.size()];
    const double cross = (x1 - x0) * (py - y0) - (px - x0) * (y1 - y0);
    const double length = std::hypot(x1 - x0, y1 - y0);
    const bool within = std::min(y0, y1) - 1e-9 <= py && py <= std::max(y0, y1) + 1e-9 &&
                        std::min(x0, x1) - 1e-9 <= px && px <= std::max(x0, x1) + 1e-9;
    if (within && length > 0 && std::fabs(cross) / length < 1e-3) return kOnEdge;
    if ((y0 <= py) != (y1 <= py)) {
      const double x = x0 + (py - y0) * (x1 - x0) / (y1 - y0);
      if (x > px) {
        ++crossings;
        wind += y1 > y0 ? 1 : -1;
      }
    }
  }
  return (winding ? wind != 0 : crossings % 2 == 1) ? kIn : kOut;
}

TEST(EngineDrawTest, FillsCoverThePixelsWhoseCentresAreInsideInBothRules) {
  // A self-crossing star and a concave shape, corners off the pixel grid.
  const std::vector<std::vector<std::pair<double, double>>> shapes = {
      {{20.3, 2.1}, {31.7, 36.6}, {2.4, 14.9}, {38.2, 15.3}, {8.9, 37.4}},
      {{3.2, 3.3}, {37.1, 5.4}, {20.6, 19.7}, {36.3, 36.2}, {4.1, 30.9}},
  };
  for (size_t shape = 0; shape < shapes.size(); ++shape)
    for (bool winding : {false, true}) {
      Bitmap target(40, 40, BMF_8BPP);
      target.Fill(0xFF);
      Path path(EngCreatePath());
      const auto& polygon = shapes[shape];
      auto fix = [](std::pair<double, double> p) {
        return POINTFIX{FIX(std::lround(p.first * 16)), FIX(std::lround(p.second * 16))};
      };
      PATHOBJ_bMoveTo(path.get(), fix(polygon[0]));
      std::vector<POINTFIX> rest;
      for (size_t i = 1; i < polygon.size(); ++i) rest.push_back(fix(polygon[i]));
      PATHOBJ_bPolyLineTo(path.get(), rest.data(), ULONG(rest.size()));
      PATHOBJ_bCloseFigure(path.get());
      kvgdi::Brush black(0);
      ASSERT_TRUE(EngFillPath(target.so, path.get(), nullptr, &black, nullptr, 0x0D0D,
                              winding ? FP_WINDINGMODE : FP_ALTERNATEMODE));
      // The polygon as the path holds it (28.4 fixed point).
      std::vector<std::pair<double, double>> fixed;
      for (const auto& p : polygon) fixed.push_back({fix(p).x / 16.0, fix(p).y / 16.0});
      int decided = 0;
      for (LONG y = 0; y < 40; ++y)
        for (LONG x = 0; x < 40; ++x) {
          const Inside expected = Classify(fixed, x + 0.5, y + 0.5, winding);
          if (expected == kOnEdge) continue;
          ++decided;
          EXPECT_EQ(target.At(x, y), expected == kIn ? 0u : 0xFFu)
              << "shape " << shape << (winding ? " winding" : " alternate") << " at " << x << ","
              << y;
        }
      EXPECT_GT(decided, 1500);
    }
}

TEST(EngineDrawTest, CosmeticLinesLightTheirPixelsAndFillsStayInsideTheClip) {
  Bitmap target(20, 10, BMF_1BPP);
  target.Fill(1);
  Path line(EngCreatePath());
  PATHOBJ_bMoveTo(line.get(), kvgdi::Fix(2, 4));
  POINTFIX end = kvgdi::Fix(12, 4);
  PATHOBJ_bPolyLineTo(line.get(), &end, 1);
  kvgdi::Brush black(0);
  LINEATTRS cosmetic{};
  cosmetic.elWidth.l = 1;
  ASSERT_TRUE(
      EngStrokePath(target.so, line.get(), nullptr, nullptr, &black, nullptr, &cosmetic, 0x0D0D));
  for (LONG y = 0; y < 10; ++y)
    for (LONG x = 0; x < 20; ++x)
      EXPECT_EQ(target.At(x, y), (y == 4 && x >= 2 && x < 12) ? 0u : 1u) << x << "," << y;

  // A square filled through a two-rectangle region touches only the region.
  target.Fill(1);
  Path square(EngCreatePath());
  PATHOBJ_bMoveTo(square.get(), kvgdi::Fix(0, 0));
  POINTFIX corners[3] = {kvgdi::Fix(20, 0), kvgdi::Fix(20, 10), kvgdi::Fix(0, 10)};
  PATHOBJ_bPolyLineTo(square.get(), corners, 3);
  PATHOBJ_bCloseFigure(square.get());
  Clip clip(kvgdi::MakeClip({{1, 1, 5, 3}, {10, 6, 15, 9}}));
  ASSERT_TRUE(
      EngFillPath(target.so, square.get(), clip.get(), &black, nullptr, 0x0D0D, FP_ALTERNATEMODE));
  for (LONG y = 0; y < 10; ++y)
    for (LONG x = 0; x < 20; ++x) {
      const bool in =
          (x >= 1 && x < 5 && y >= 1 && y < 3) || (x >= 10 && x < 15 && y >= 6 && y < 9);
      EXPECT_EQ(target.At(x, y), in ? 0u : 1u) << x << "," << y;
    }
}

// A solid brush reaches the driver in its palette's form: a PAL_RGB device
// takes red in the low byte (RGB(240,224,160) is 0x00A0E0F0), the others the
// engine's 0x00RRGGBB. Handed back to the engine to draw, either paints the
// same colour.
TEST(EngineDrawTest, SolidBrushesTakeTheDevicePaletteFormAndPaintTheirOwnColour) {
  HPALETTE rgb = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
  HPALETTE bgr = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
  ULONG two[2] = {0, 0xFFFFFF};
  HPALETTE indexed = EngCreatePalette(PAL_INDEXED, 2, two, 0, 0, 0);
  struct Case {
    HPALETTE palette;
    ULONG mode, solid;
  };
  const Case cases[] = {{rgb, PAL_RGB, 0xA0E0F0},
                        {bgr, PAL_BGR, 0xF0E0A0},
                        {indexed, PAL_INDEXED, 0xF0E0A0},
                        {nullptr, PAL_BGR, 0xF0E0A0}};
  Clip clip(kvgdi::MakeClip({{0, 0, 4, 4}}));
  for (const Case& c : cases) {
    const ULONG mode = kvgdi::PaletteModeOf(c.palette);
    EXPECT_EQ(mode, c.mode);
    kvgdi::Brush brush(0xF0E0A0, mode);
    EXPECT_EQ(brush.iSolidColor, c.solid) << mode;
    EXPECT_EQ(kvgdi::SolidColourOf(&brush), 0xF0E0A0u) << mode;
    Bitmap target(4, 4, BMF_24BPP);
    target.Fill(0xFFFFFF);
    ASSERT_TRUE(EngPaint(target.so, clip.get(), &brush, nullptr, 0x0D0D));
    EXPECT_EQ(target.At(1, 2), 0xF0E0A0u) << mode;
  }
  kvgdi::Brush pattern(0xFFFFFFFF, PAL_RGB);
  EXPECT_EQ(pattern.iSolidColor, 0xFFFFFFFFu) << "a pattern brush stays one";
  for (HPALETTE p : {rgb, bgr, indexed}) EngDeletePalette(p);
}

TEST(EngineDrawTest, HatchBrushesPaintTheirLinesAndKeepTheBackgroundMix) {
  Bitmap target(16, 16, BMF_24BPP);
  target.Fill(0x123456);
  auto hatch = kvgdi::MakeHatchBrush(HS_CROSS, 0x0000FF, 0xFFFFFF);
  Clip clip(kvgdi::MakeClip({{0, 0, 16, 16}}));
  POINTL origin{0, 0};
  // Lines copied, background left alone (R2_NOP in the high byte).
  ASSERT_TRUE(EngPaint(target.so, clip.get(), hatch.get(), &origin, 0x0B0D));
  for (LONG y = 0; y < 16; ++y)
    for (LONG x = 0; x < 16; ++x)
      EXPECT_EQ(target.At(x, y), (x % 8 == 0 || y % 8 == 0) ? 0x0000FFu : 0x123456u)
          << x << "," << y;
}

TEST(EngineDrawTest, StretchesMirrorFlipAndKeepBlackWhenShrinking) {
  Bitmap source(4, 2, BMF_8BPP);
  for (LONG x = 0; x < 4; ++x) source.Set(x, 0, 10 * (x + 1)), source.Set(x, 1, 100 + x);
  Bitmap target(4, 2, BMF_8BPP);
  RECTL mirrored{4, 2, 0, 0};  // right to left and bottom to top
  RECTL whole{0, 0, 4, 2};
  ASSERT_TRUE(EngStretchBlt(target.so, source.so, nullptr, nullptr, nullptr, nullptr, nullptr,
                            &mirrored, &whole, nullptr, COLORONCOLOR));
  for (LONG x = 0; x < 4; ++x) {
    EXPECT_EQ(target.At(x, 1), source.At(3 - x, 0)) << x;
    EXPECT_EQ(target.At(x, 0), source.At(3 - x, 1)) << x;
  }
  // A one-pixel black line in a white 8-wide source survives halving.
  Bitmap lines(8, 1, BMF_1BPP), half(4, 1, BMF_1BPP);
  lines.Fill(1);
  lines.Set(5, 0, 0);
  RECTL from{0, 0, 8, 1}, to{0, 0, 4, 1};
  ASSERT_TRUE(EngStretchBlt(half.so, lines.so, nullptr, nullptr, nullptr, nullptr, nullptr, &to,
                            &from, nullptr, BLACKONWHITE));
  EXPECT_EQ(half.At(2, 0), 0u);
  EXPECT_EQ(half.At(0, 0) + half.At(1, 0) + half.At(3, 0), 3u);
}

TEST(EngineDrawTest, RunLengthSourcesAreDecodedAsBitmapsStoreThem) {
  // Codes from the published 8-bit run-length layout (bottom row first):
  // a run of 3 x 0x05, an absolute run of 3 bytes (padded to a word), end of
  // line; a delta of 1 right, a run of 2 x 0x09, end of bitmap.
  std::vector<uint8_t> codes = {0x03, 0x05, 0x00, 0x03, 0x01, 0x02, 0x03, 0x00, 0x00,
                                0x00, 0x00, 0x02, 0x01, 0x00, 0x02, 0x09, 0x00, 0x01};
  HSURF rle = reinterpret_cast<HSURF>(
      EngCreateBitmap(SIZEL{6, 2}, LONG(codes.size()), BMF_8RLE, 0, codes.data()));
  ASSERT_TRUE(rle);
  SURFOBJ* source = EngLockSurface(rle);
  Bitmap target(6, 2, BMF_8BPP);
  target.Fill(0xEE);
  RECTL rect{0, 0, 6, 2};
  POINTL origin{0, 0};
  ASSERT_TRUE(EngCopyBits(target.so, source, nullptr, nullptr, &rect, &origin));
  const ULONG bottom[6] = {5, 5, 5, 1, 2, 3}, top[6] = {0, 9, 9, 0, 0, 0};
  for (LONG x = 0; x < 6; ++x) {
    EXPECT_EQ(target.At(x, 1), bottom[x]) << x;
    EXPECT_EQ(target.At(x, 0), top[x]) << x;
  }
  // Codes that promise more bytes than there are fail the copy.
  std::vector<uint8_t> cut = {0x00, 0x05, 0x01};
  HSURF broken = reinterpret_cast<HSURF>(
      EngCreateBitmap(SIZEL{6, 2}, LONG(cut.size()), BMF_8RLE, 0, cut.data()));
  SURFOBJ* damaged = EngLockSurface(broken);
  EXPECT_FALSE(EngCopyBits(target.so, damaged, nullptr, nullptr, &rect, &origin));
  EngDeleteSurface(broken);
  EngDeleteSurface(rle);
}

TEST(EngineDrawTest, ClipLinesAreTheRunsInsideTheRegion) {
  Path path(EngCreatePath());
  PATHOBJ_bMoveTo(path.get(), kvgdi::Fix(0, 5));
  POINTFIX end = kvgdi::Fix(20, 5);
  PATHOBJ_bPolyLineTo(path.get(), &end, 1);
  Clip clip(kvgdi::MakeClip({{2, 0, 6, 10}, {9, 4, 13, 6}, {15, 0, 30, 4}}));
  PATHOBJ_vEnumStartClipLines(path.get(), clip.get(), nullptr, nullptr);
  alignas(CLIPLINE) uint8_t buffer[256];
  auto* lines = reinterpret_cast<CLIPLINE*>(buffer);
  EXPECT_FALSE(PATHOBJ_bEnumClipLines(path.get(), sizeof buffer, lines));
  ASSERT_EQ(lines->c, 2u);
  EXPECT_EQ(lines->arun[0].iStart, 2);
  EXPECT_EQ(lines->arun[0].iStop, 5);
  EXPECT_EQ(lines->arun[1].iStart, 9);
  EXPECT_EQ(lines->arun[1].iStop, 12);
}

TEST(EngineDrawTest, CoverageBeyondItsLimitFailsWithNotEnoughMemory) {
  Bitmap target(64, 64, BMF_1BPP);
  kvgdi::Brush black(0);
  // A stroke so wide that its coverage would span far past the limit.
  SURFOBJ huge = *target.so;
  huge.sizlBitmap = SIZEL{30000, 30000};
  Path path(EngCreatePath());
  PATHOBJ_bMoveTo(path.get(), kvgdi::Fix(0, 0));
  POINTFIX end = kvgdi::Fix(29000, 29000);
  PATHOBJ_bPolyLineTo(path.get(), &end, 1);
  LINEATTRS wide{};
  wide.fl = LA_GEOMETRIC;
  wide.elWidth.e = 20000.0f;
  EngSetLastError(0);
  EXPECT_FALSE(EngStrokePath(&huge, path.get(), nullptr, nullptr, &black, nullptr, &wide, 0x0D0D));
  EXPECT_EQ(EngGetLastError(), ERROR_NOT_ENOUGH_MEMORY);
}

TEST(EngineDrawTest, TranslationsMapIndicesThroughTheirTableAndSwapDirectOrders) {
  ULONG table[3] = {0x112233, 0x445566, 0x778899};
  struct Case {
    XLATEOBJ translation;
    ULONG in, out;
  };
  const Case cases[] = {
      {{0, XO_TABLE, PAL_INDEXED, PAL_RGB, 3, table}, 1, 0x445566},
      {{0, XO_TABLE, PAL_INDEXED, PAL_RGB, 3, table}, 3, 0},  // past the table
      {{0, XO_TRIVIAL, PAL_INDEXED, PAL_RGB, 3, table}, 2, 2},
      {{0, 0, PAL_BGR, PAL_RGB, 0, nullptr}, 0x0A0B0C, 0x0C0B0A},
      {{0, 0, PAL_RGB, PAL_BGR, 0, nullptr}, 0x0A0B0C, 0x0C0B0A},
      {{0, 0, PAL_RGB, PAL_RGB, 0, nullptr}, 0x0A0B0C, 0x0A0B0C},
  };
  for (Case c : cases) EXPECT_EQ(XLATEOBJ_iXlate(&c.translation, c.in), c.out) << c.in;
  XLATEOBJ direct{0, 0, PAL_BGR, PAL_RGB, 0, nullptr};
  EXPECT_EQ(XLATEOBJ_piVector(&direct), nullptr);
  // A region enumerated right-down comes top to bottom, each row left to
  // right, whatever order it was made in.
  Clip clip(kvgdi::MakeClip({{5, 10, 9, 20}, {20, 0, 30, 10}, {0, 10, 4, 20}, {0, 0, 10, 10}}));
  CLIPOBJ_cEnumStart(clip.get(), FALSE, CT_RECTANGLES, CD_RIGHTDOWN, 0);
  struct {
    ULONG c;
    RECTL r[8];
  } batch{};
  EXPECT_FALSE(CLIPOBJ_bEnum(clip.get(), sizeof batch, reinterpret_cast<ULONG*>(&batch)));
  ASSERT_EQ(batch.c, 4u);
  const LONG lefts[4] = {0, 20, 0, 5};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(batch.r[i].left, lefts[i]) << i;
}

}  // namespace
