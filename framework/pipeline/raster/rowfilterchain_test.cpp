/*
 * Checks the scaler, clipper, halftoner and whole chain on rasters small enough to work out by
 * hand. Single filters are joined to a RowSourceDouble with SetNext, started, and then drained
 * through ReadAll or asked for one property. The chain tests go through BuildRowFilterChain with a
 * real bitmap and compare the kinds of filter linked, the rectangle written back and the bytes
 * delivered.
 */
#include "framework/pipeline/raster/rowfilterchain.h"

#include <gtest/gtest.h>

#include <typeinfo>

#include "framework/pipeline/gstate/clip.h"
#include "framework/pipeline/raster/dithermatrix.h"
#include "framework/pipeline/raster/rowclipper.h"
#include "framework/pipeline/raster/rowencoders.h"
#include "framework/pipeline/raster/rowhalftoner.h"
#include "framework/pipeline/raster/rowscaler.h"
#include "testing/rowsourcedouble.h"

namespace {

using Bytes = std::vector<uint8_t>;
using kvtest::RowSourceDouble;

// A clip to one rectangle, or (hasRect false) a clip to a path, which has no
// rectangle to offer.
struct ClipHolder {
  ClipHolder(GRasterRect r, int32_t region = 0, bool hasRect = true) {
    auto rgn = static_cast<uint32_t>(region);
    if (hasRect)
      owned = std::make_unique<GClipToSingleRectangle>(ShortRect{r.x0, r.y0, r.x1, r.y1}, rgn, 2,
                                                       nullptr);
    else
      owned = std::make_unique<GClipToPath>(nullptr, rgn, 2, nullptr);
    // A borrowed pointer: the holder must outlive the filters and chains that receive it.
    clip = owned.get();
  }
  std::unique_ptr<GClip> owned;
  GClip* clip;
};

// One delivery of a filter, which may stand for several image rows, as repeat tells.
struct Row {
  Bytes bytes;
  uint16_t number;
  uint8_t repeat;
};

// Reads until count deliveries or the first of length 0. The limit is needed because the scaler
// goes on past the end of its source. Call it after Start, where filters such as the halftoner
// work out their row size.
std::vector<Row> ReadAll(GRowFilter& f, size_t count) {
  std::vector<Row> rows;
  Bytes buffer(f.GetMaxRowBytes() + 8);
  for (size_t i = 0; i < count; ++i) {
    uint16_t number = 0;
    uint32_t length = 0;
    uint8_t repeat = 1, rowCount = 1;
    f.ReadRow(buffer.data(), number, length, repeat, rowCount);
    if (length == 0) break;
    rows.push_back({Bytes(buffer.begin(), buffer.begin() + length), number, repeat});
  }
  return rows;
}

// Source and destination are both one row high, so vertical scaling has no part in the result.
Bytes ScaleOneRow(uint8_t bits, Bytes row, int16_t from, int16_t to) {
  RowSourceDouble source({0, 0, from, 1}, bits, {row});
  GRowScaler scaler({0, 0, to, 1});
  scaler.SetNext(&source);
  EXPECT_EQ(scaler.Start(), 1);
  return ReadAll(scaler, 1).at(0).bytes;
}

// The expected choice of pixels depends on the depth. Going from 2 to 5 pixels, the 8-bit row
// gives 1 1 2 2 2, but the 24-bit row gives three pixels of 1 and two of 2. Narrow depths also pin
// the padding: three 4-bit pixels 1 2 2 end in a zero nibble, 0x12 0x20. One shared formula for
// all depths would fail here.
TEST(RowScaler, HorizontalNearestNeighbour) {
  struct Case {
    const char* name;
    uint8_t bits;
    Bytes row;
    int16_t from, to;
    Bytes want;
  } cases[] = {
      {"8-bit 2 to 5", 8, {1, 2}, 2, 5, {1, 1, 2, 2, 2}},
      {"8-bit 4 to 2", 8, {1, 2, 3, 4}, 4, 2, {1, 3}},
      {"8-bit 3 to 2", 8, {1, 2, 3}, 3, 2, {1, 3}},
      {"24-bit 2 to 5",
       24,
       {1, 1, 1, 2, 2, 2},
       2,
       5,
       {1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2}},
      {"24-bit 4 to 2", 24, {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4}, 4, 2, {1, 1, 1, 2, 2, 2}},
      {"1-bit 2 to 5", 1, {0b01000000}, 2, 5, {0b00111000}},
      {"4-bit 2 to 3", 4, {0x12}, 2, 3, {0x12, 0x20}},
  };
  for (const auto& c : cases) EXPECT_EQ(ScaleOneRow(c.bits, c.row, c.from, c.to), c.want) << c.name;
}

// Each row holds its own index, so an output byte tells which source row it came from. Indices
// repeat past 256 rows.
std::vector<Bytes> Numbered(int n) {
  std::vector<Bytes> rows;
  for (int i = 0; i < n; ++i) rows.push_back({uint8_t(i)});
  return rows;
}

TEST(RowScaler, VerticalRepeatsAndSkips) {
  RowSourceDouble up({0, 0, 1, 3}, 8, Numbered(3));
  GRowScaler enlarge({0, 0, 1, 10});
  enlarge.SetNext(&up);
  enlarge.Start();
  auto rows = ReadAll(enlarge, 3);
  ASSERT_EQ(rows.size(), 3u);
  // Three rows share ten output rows as 4 + 3 + 3.
  EXPECT_EQ((std::vector<int>{rows[0].repeat, rows[1].repeat, rows[2].repeat}),
            (std::vector<int>{4, 3, 3}));
  // Row numbers count output rows, so the third delivery starts after 4 + 3 = 7 of them.
  EXPECT_EQ(rows[2].number, 7);

  RowSourceDouble down({0, 0, 1, 10}, 8, Numbered(10));
  GRowScaler reduce({0, 0, 1, 4});
  reduce.SetNext(&down);
  reduce.Start();
  rows = ReadAll(reduce, 4);
  std::vector<int> got;
  for (auto& r : rows) got.push_back(r.bytes[0]);
  // Output row i shows source row i * 10 / 4 rounded down: 0, 2.5, 5 and 7.5 become 0, 2, 5 and 7.
  EXPECT_EQ(got, (std::vector<int>{0, 2, 5, 7}));
  // The scaler never ends the image: past the source it repeats the last row.
  rows = ReadAll(reduce, 1);
  ASSERT_EQ(rows.size(), 1u);
}

// One source row drawn 600 rows tall needs more repeats than a count byte
// holds: they come as several deliveries that add up.
TEST(RowScaler, RepeatsPastACountByteAddUp) {
  RowSourceDouble source({0, 0, 1, 1}, 8, {{42}});
  GRowScaler scaler({0, 0, 1, 600});
  scaler.SetNext(&source);
  scaler.Start();
  int total = 0;
  // A count byte holds at most 255 and two deliveries reach just 510, so 600 rows need all three
  // reads.
  for (auto& r : ReadAll(scaler, 3)) {
    EXPECT_EQ(r.bytes, Bytes{42});
    total += r.repeat;
  }
  EXPECT_EQ(total, 600);
}

// An image of empty rows held past a count byte has no row to copy.
TEST(RowScaler, EmptyRowsPastACountByteAddUp) {
  RowSourceDouble source({0, 0, 0, 1}, 8, {{}});
  GRowScaler scaler({0, 0, 0, 600});
  scaler.SetNext(&source);
  scaler.Start();
  Bytes buffer(8);
  int total = 0;
  // ReadAll would stop at the first length of 0, so the reads are made by hand. Length starts at 1
  // and repeat at 0 to show that ReadRow really sets both.
  for (int i = 0; i < 3; ++i) {
    uint16_t number = 0;
    uint32_t length = 1;
    uint8_t repeat = 0, rowCount = 0;
    EXPECT_EQ(scaler.ReadRow(buffer.data(), number, length, repeat, rowCount), 0);
    EXPECT_EQ(length, 0u);
    total += repeat;
  }
  EXPECT_EQ(total, 600);
}

TEST(RowClipper, CutsRowsAtBitPositions) {
  // 1-bit rows 16 pixels wide; the clip keeps pixels 3..12 of rows 1..2.
  std::vector<Bytes> rows = {{0xFF, 0xFF}, {0b10110110, 0b11011011}, {0x0F, 0xF0}, {0, 0}};
  RowSourceDouble source({0, 0, 16, 4}, 1, rows);
  // The right and bottom edges are exclusive: 13 - 3 = 10 pixels remain, which fill one byte and
  // two bits of the next.
  ClipHolder clip({3, 1, 13, 3});
  GRowClipper clipper(clip.clip);
  clipper.SetNext(&source);
  ASSERT_EQ(clipper.Start(), 1);
  EXPECT_EQ(clipper.GetBounds(), (GRasterRect{3, 1, 13, 3}));
  auto out = ReadAll(clipper, 2);
  ASSERT_EQ(out.size(), 2u);
  // The row above the clip is passed over with one SkipRows call instead of being read.
  EXPECT_EQ(source.Skips(), std::vector<uint16_t>{1});
  // Bits 3 to 12 of the source row move to the front of the byte, and the six bits after them are
  // zero.
  EXPECT_EQ(out[0].bytes, (Bytes{0b10110110, 0b11000000}));
  // Numbers restart at the top of the clip, so image row 1 is delivered as row 0.
  EXPECT_EQ(out[0].number, 0);
  EXPECT_EQ(out[1].bytes, (Bytes{0b01111111, 0b10000000}));
}

// In each case Start must answer 0, the sign on which the chain drops a filter. No rows are
// supplied, as Start has to decide from the bounds and the clip alone.
TEST(RowClipper, LeftOutWhenNothingToCut) {
  RowSourceDouble source({0, 0, 8, 8}, 8, {});
  struct Case {
    const char* name;
    GRasterRect rect;
    int32_t region;
    bool hasRect;
  } cases[] = {
      {"contains the image", {-5, -5, 20, 20}, 0, true},
      {"disjoint", {20, 20, 30, 30}, 0, true},
      {"keeps the outside", {2, 2, 4, 4}, 1, true},
      {"no rectangle", {2, 2, 4, 4}, 0, false},
  };
  for (const auto& c : cases) {
    ClipHolder clip(c.rect, c.region, c.hasRect);
    GRowClipper clipper(clip.clip);
    clipper.SetNext(&source);
    EXPECT_EQ(clipper.Start(), 0) << c.name;
  }
}

// The rows are 64 192 and 128 32, so a flat gray of 100 gives opposite patterns on neighbouring
// rows, and a wrong row or phase shows at once.
GDitherMatrix TwoByTwo() {
  const uint8_t t[4] = {64, 192, 128, 32};
  return GDitherMatrix(2, 2, t, 600, nullptr);
}

TEST(RowHalftoner, ThresholdsEachRowWithItsOwnMatrixRow) {
  GDitherMatrix m = TwoByTwo();
  // The last argument makes this one row stand for three image rows. The halftoner has to split
  // them up, because neighbouring rows meet different thresholds; row 2 wraps round to matrix row
  // 0.
  RowSourceDouble source({0, 0, 3, 1}, 8, {{100, 100, 100}}, {3});
  GRowHalftoner ht({0, 0, 3, 3}, &m, nullptr);
  ht.SetNext(&source);
  ASSERT_EQ(ht.Start(), 1);
  EXPECT_EQ(ht.GetBitsPerPixel(), 1);
  auto rows = ReadAll(ht, 3);
  ASSERT_EQ(rows.size(), 3u);
  // Row 0: thresholds 64 192 64 -> 1 0 1; row 1: 128 32 128 -> 0 1 0.
  EXPECT_EQ(rows[0].bytes, Bytes{0b10100000});
  EXPECT_EQ(rows[1].bytes, Bytes{0b01000000});
  EXPECT_EQ(rows[2].bytes, Bytes{0b10100000});
  for (auto& r : rows) EXPECT_EQ(r.repeat, 1);
}

// A negative origin has to wrap to a valid matrix row: -1 + 2 = 1 picks 128 32, and x phase 1
// turns that into 32 128. Gray 100 reaches the first threshold but not the second.
TEST(RowHalftoner, PhaseFollowsTheOrigin) {
  GDitherMatrix m = TwoByTwo();
  RowSourceDouble source({0, 0, 2, 1}, 8, {{100, 100}});
  GRowHalftoner ht({1, -1, 3, 0}, &m, nullptr);  // x phase 1, y phase 1
  ht.SetNext(&source);
  ASSERT_EQ(ht.Start(), 1);
  EXPECT_EQ(ReadAll(ht, 1).at(0).bytes, Bytes{0b10000000});  // thresholds 32 128
}

TEST(RowHalftoner, PaletteGraysAndLeftOutCases) {
  GDitherMatrix m = TwoByTwo();
  // 1-bit pixels through a palette: index 0 white, index 1 black.
  const uint8_t entries[6] = {255, 255, 255, 0, 0, 0};
  GPaletteHolder palette = MakePalette(entries, 2);
  RowSourceDouble source({0, 0, 4, 1}, 1, {{0b01010000}});
  source.SetPalette(palette.get());
  GRowHalftoner ht({0, 0, 4, 1}, &m, nullptr);
  ht.SetNext(&source);
  ASSERT_EQ(ht.Start(), 1);
  // Pixels 0 1 0 1 become grays 255 0 255 0 through the palette, against thresholds 64 192 64 192.
  // Without the palette, index 1 would count as white and the pattern would flip.
  EXPECT_EQ(ReadAll(ht, 1).at(0).bytes, Bytes{0b10100000});

  // Three reasons for Start to refuse: no matrix, a matrix without content, and 24-bit input.
  GDitherMatrix empty;
  RowSourceDouble gray({0, 0, 4, 1}, 8, {});
  RowSourceDouble colour({0, 0, 4, 1}, 24, {});
  GRowHalftoner noMatrix({0, 0, 4, 1}, nullptr, nullptr);
  noMatrix.SetNext(&gray);
  EXPECT_EQ(noMatrix.Start(), 0);
  GRowHalftoner emptyMatrix({0, 0, 4, 1}, &empty, nullptr);
  emptyMatrix.SetNext(&gray);
  EXPECT_EQ(emptyMatrix.Start(), 0);
  GRowHalftoner deep({0, 0, 4, 1}, &m, nullptr);
  deep.SetNext(&colour);
  EXPECT_EQ(deep.Start(), 0);
}

// A matrix wider than 64 columns fits its threshold row.
TEST(RowHalftoner, WideMatrix) {
  std::vector<uint8_t> t(100 * 2);
  for (size_t i = 0; i < t.size(); ++i) t[i] = uint8_t(i);
  GDitherMatrix m(100, 2, t.data(), 600, nullptr);
  // The row is longer than the 100 columns, so the thresholds wrap inside it, in the middle of
  // byte 12 (pixels 96 to 103).
  Bytes row(120, 50);
  RowSourceDouble source({0, 0, 120, 1}, 8, {row});
  GRowHalftoner ht({0, 0, 120, 1}, &m, nullptr);
  ht.SetNext(&source);
  ASSERT_EQ(ht.Start(), 1);
  Bytes out = ReadAll(ht, 1).at(0).bytes;
  ASSERT_EQ(out.size(), 15u);
  EXPECT_EQ(out[0], 0xFF);   // thresholds 0..7 <= 50
  EXPECT_EQ(out[7], 0x00);   // 56..63
  EXPECT_EQ(out[12], 0x0F);  // thresholds 96..99, then the wrap to 0..3
}

// Pixel values count upwards and wrap after 255. Nothing here deletes the array, since ownsData
// hands it to the bitmap.
GBitmap Gray8(int w, int h) {
  GBitmapDescription d;
  auto* data = new uint8_t[size_t(w) * h];
  for (int i = 0; i < w * h; ++i) data[i] = uint8_t(i);
  d.ownsData = 1;
  d.data = data;
  d.dataSize = uint32_t(w * h);
  d.right = int16_t(w);
  d.bottom = int16_t(h);
  d.bitsPerComponent = 8;
  return GBitmap(d);
}

// Whatever matches none of the five casts counts as the encoder, so a new filter class needs its
// own branch here.
std::vector<std::string> Kinds(const GRowFilterChain& chain) {
  std::vector<std::string> kinds;
  for (GRowFilter* f : chain.Filters()) {
    if (dynamic_cast<GBitmapRowSource*>(f))
      kinds.push_back("source");
    else if (dynamic_cast<GRowPlacer*>(f))
      kinds.push_back("placer");
    else if (dynamic_cast<GRowScaler*>(f))
      kinds.push_back("scaler");
    else if (dynamic_cast<GRowClipper*>(f))
      kinds.push_back("clipper");
    else if (dynamic_cast<GRowHalftoner*>(f))
      kinds.push_back("halftoner");
    else
      kinds.push_back("encoder");
  }
  return kinds;
}

TEST(RowFilterChain, ChoosesItsFilters) {
  GBitmap image = Gray8(100, 100);
  GDitherMatrix m = TwoByTwo();
  ClipHolder inner({10, 10, 60, 60});
  ClipHolder path({0, 0, 0, 0}, 0, false);
  ClipHolder all({-10, -10, 500, 500});
  using V = std::vector<std::string>;
  // The source area is 10000 throughout. "Forced" needs force because 10000 > 10000 fails. The two
  // clips with nothing to cut still bring in the scaler at equal size, while their clipper is
  // dropped at Start. In mode 2, 8 x 10000 = 80000 stays below 1000000, so nothing is added. Mode
  // 7 ignores even a reduction.
  struct Case {
    const char* name;
    GRasterRect dest;
    GClip* clip;
    int32_t halftone, force;
    V kinds;
  } cases[] = {
      {"enlarged, mode 0", {0, 0, 200, 200}, nullptr, 0, 0, {"source", "encoder"}},
      {"reduced, mode 0", {0, 0, 50, 50}, nullptr, 0, 0, {"source", "scaler", "encoder"}},
      {"forced, same size", {0, 0, 100, 100}, nullptr, 0, 1, {"source", "placer", "encoder"}},
      {"path clip",
       {0, 0, 100, 100},
       path.clip,
       1,
       0,
       {"source", "scaler", "halftoner", "encoder"}},
      {"clip holds the image",
       {0, 0, 100, 100},
       all.clip,
       1,
       0,
       {"source", "scaler", "halftoner", "encoder"}},
      {"clipped and halftoned",
       {0, 0, 100, 100},
       inner.clip,
       1,
       0,
       {"source", "scaler", "clipper", "halftoner", "encoder"}},
      {"mode 2, no gain", {0, 0, 1000, 1000}, nullptr, 2, 0, {"source", "encoder"}},
      {"other mode", {0, 0, 50, 50}, nullptr, 7, 0, {"source", "encoder"}},
  };
  for (const auto& c : cases) {
    // A fresh copy for each case, because the chain may overwrite the destination.
    GRasterRect dest = c.dest;
    auto chain = BuildRowFilterChain({0, 0, 100, 100}, &dest, c.clip, image, 0, c.halftone, &m,
                                     std::make_unique<GPlainRowEncoder>(1, 0), c.force, nullptr);
    EXPECT_EQ(Kinds(*chain), c.kinds) << c.name;
  }
  GRasterRect dest{0, 0, 100, 100};
  auto chain = BuildRowFilterChain({0, 0, 100, 100}, &dest, inner.clip, image, 0, 1, &m,
                                   std::make_unique<GPlainRowEncoder>(1, 0), 0, nullptr);
  EXPECT_EQ(dest, (GRasterRect{10, 10, 60, 60}));
  // The chain has no bounds or depth of its own: both questions go to the filter linked last and
  // on from there.
  EXPECT_EQ(chain->GetBounds(), dest);
  EXPECT_EQ(chain->GetBitsPerPixel(), 1);
}

TEST(RowFilterChain, TrueColourArrivesAsGrayAndScaled) {
  // 2 x 2 pixels stored blue, green, red; source mode 0 gives gray.
  GBitmapDescription d;
  // The pixels are red and white, then black and green.
  auto* data = new uint8_t[12]{0, 0, 255, 255, 255, 255, 0, 0, 0, 0, 255, 0};
  d.ownsData = 1;
  d.data = data;
  d.dataSize = 12;
  d.right = 2;
  d.bottom = 2;
  d.bitsPerComponent = 24;
  GBitmap image(d);
  GRasterRect dest{0, 0, 4, 2};
  // Force is 1 because the image grows from 4 to 8 pixels, which mode 0 alone would leave
  // unscaled.
  auto chain = BuildRowFilterChain({0, 0, 2, 2}, &dest, nullptr, image, 0, 0, nullptr,
                                   std::make_unique<GPlainRowEncoder>(1, 0), 1, nullptr);
  EXPECT_EQ(chain->GetBitsPerPixel(), 8);
  auto rows = ReadAll(*chain, 2);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].bytes, (Bytes{76, 76, 255, 255}));  // red is 30 % of white
  EXPECT_EQ(rows[1].bytes, (Bytes{0, 0, 150, 150}));    // green is 59 %
  // Mode 4 complements.
  dest = {0, 0, 2, 2};
  chain = BuildRowFilterChain({0, 0, 2, 2}, &dest, nullptr, image, 4, 0, nullptr,
                              std::make_unique<GPlainRowEncoder>(1, 0), 0, nullptr);
  // The complement follows the gray conversion: 255 - 76 = 179 for red and 255 - 255 = 0 for
  // white.
  EXPECT_EQ(ReadAll(*chain, 1).at(0).bytes, (Bytes{179, 0}));
}

}  // namespace
