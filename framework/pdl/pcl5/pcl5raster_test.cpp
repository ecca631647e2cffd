// The PCL 5 device's page colour, palettes, raster images and patterns:
// commands read back through the disassembler, image data through the
// independent decoders of the published compression methods.
#include <gtest/gtest.h>

#include <array>
#include <sstream>

#include "framework/object/codec/glzwcodec.h"
#include "framework/pdl/pcl5/pcl5testhelp.h"
#include "framework/pdl/pcl5/pclpatterntable.h"
#include "framework/pipeline/graphics/rastergraphic.h"
#include "framework/pipeline/gstate/clip.h"
#include "framework/pipeline/gstate/tintwiseattribute.h"
#include "framework/pipeline/raster/rasterbridge.h"
#include "testing/rampimage.h"

namespace {

using Lines = std::vector<std::string>;
using Rows = std::vector<std::vector<uint8_t>>;

// Rows of distinct, poorly compressible bytes.
std::vector<uint8_t> Noise(size_t n, uint32_t seed) {
  std::vector<uint8_t> out(n);
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    out[i] = static_cast<uint8_t>(seed >> 16);
  }
  return out;
}

Rows Split(const std::vector<uint8_t>& data, size_t rowBytes) {
  Rows rows;
  for (size_t at = 0; at + rowBytes <= data.size(); at += rowBytes)
    rows.emplace_back(data.begin() + static_cast<std::ptrdiff_t>(at),
                      data.begin() + static_cast<std::ptrdiff_t>(at + rowBytes));
  return rows;
}

// A 24-bit bitmap stored red, green, blue.
GBitmap Rgb(int16_t width, int16_t height, const std::vector<uint8_t>& data) {
  return MakeBitmap(width, height, 24, data, nullptr, 1);
}

class Pcl5RasterTest : public ::testing::Test {
 protected:
  void Start(std::optional<int16_t> setting296) { ASSERT_TRUE(f.StartColourPage(setting296)); }
  GPcl5e& d() { return *f.device; }
  // The images written since the last call.
  std::vector<PclRasterImage> Images() {
    std::string all = f.Bytes();
    std::vector<PclRasterImage> images = PclRasterImages(all.substr(fBytesSeen));
    fBytesSeen = all.size();
    f.Sent();
    return images;
  }
  void Write(const GBitmap& bitmap, GRasterRect source, GRasterRect destination,
             GClip* clip = nullptr) {
    fBytesSeen = f.Bytes().size();
    d().WriteImage(bitmap, source, destination, clip, 0, 0, nullptr);
  }

  Pcl5Fixture f;
  size_t fBytesSeen = 0;
};

// --- Page colour ---------------------------------------------------------

Lines Palette(int id, const std::string& data) {
  const std::string n = std::to_string(id);
  return {"ESC&p" + n + "I", "ESC&p6C", "ESC&p" + n + "S", "ESC*v6W [" + data + "]"};
}
const char* kDirect = "02 03 08 08 08 08";
const char* kIndexed[3] = {"02 01 01 08 08 08", "02 01 04 08 08 08", "02 01 08 08 08 08"};

Lines NinePalettes(const std::vector<Lines>& after = {}) {
  Lines out;
  for (int id = 1; id <= 9; ++id) {
    Lines p = Palette(id, id <= 3 ? kDirect : kIndexed[(id - 4) % 3]);
    out.insert(out.end(), p.begin(), p.end());
    if (!after.empty()) out.insert(out.end(), after[id - 1].begin(), after[id - 1].end());
  }
  return out;
}

// The page's lines from its colour set-up to the print direction.
Lines PageColour(Pcl5Fixture& f) {
  Lines all = f.Lines();
  auto begin = std::find_if(all.begin(), all.end(), [](const std::string& l) {
    return l == "ESC&b1M" || l.rfind("ESC&p", 0) == 0;
  });
  auto end = std::find(begin, all.end(), "ESC&a0P");
  return Lines(begin, end);
}

TEST(Pcl5PageColour, NinePalettesWithoutColourOption) {
  Pcl5Fixture f;
  f.Doc(296, 0);
  f.PageSizes({{2, "#1B&l2A", 2}});
  f.PageMedium(LetterMedium());
  ASSERT_EQ(f.StartDocument(), 0);
  ASSERT_EQ(f.StartPage(), 0);
  Lines expected = NinePalettes();
  expected.push_back("ESC&p1S");
  EXPECT_EQ(PageColour(f), expected);
  EXPECT_EQ(f.device->State().palette1Only, 1);
}

TEST(Pcl5PageColour, TreatmentsOfEachKind) {
  struct Case {
    const char* name;
    MPersistentObject* (*attribute)(uint32_t* key);
    Lines after;
  };
  // Choices 1-4 map to 11, 12 (table 0), 21, 22 (table 1), 31 (table 2)
  // and 41, 42 (table 3).
  auto treatment = [](int a, int b) {
    char c[8];
    std::snprintf(c, sizeof c, "%02x", a);
    return Lines{std::string("ESC*o3W [06 04 ") + c + "]", "ESC*t" + std::to_string(b) + "J"};
  };
  auto o4 = [](int c, int d, int e) {
    char text[32];
    std::snprintf(text, sizeof text, "ESC*o4W [09 %02x %02x %02x]", c, d, e);
    return std::string(text);
  };
  // Kind 0: positions (text, vector, raster) = (1,3), (2,4), (1,4).
  {
    Pcl5Fixture f;
    f.Doc(296, 0);
    f.PageSizes({{2, "#1B&l2A", 2}});
    f.ChoiceValues(537, {{1, 11}, {2, 12}});
    f.ChoiceValues(533, {{3, 21}, {4, 22}});
    uint32_t key = kTintwiseKey;
    f.device->FindAttributeGroup(246)->AddChild(new GTintwiseAttribute(&key, 1, 3, 2, 4, 1, 4));
    f.PageMedium(LetterMedium());
    ASSERT_EQ(f.StartDocument(), 0);
    ASSERT_EQ(f.StartPage(), 0);
    const Lines t0 = treatment(11, 21), t1 = treatment(12, 22), t2 = treatment(11, 22);
    Lines expected = NinePalettes({t0, t1, t2, t2, t2, t2, t1, t1, t1});
    expected.push_back("ESC&p1S");
    EXPECT_EQ(PageColour(f), expected);
    EXPECT_EQ(f.device->State().palette1Only, 0);
  }
  // Kind 1: C (table 0), D (table 1) per position, E at (3, 2), F at (3, 3).
  {
    Pcl5Fixture f;
    f.Doc(296, 0);
    f.PageSizes({{2, "#1B&l2A", 2}});
    f.ChoiceValues(543, {{1, 11}, {2, 12}});
    f.ChoiceValues(533, {{3, 21}, {4, 22}});
    f.ChoiceValues(545, {{1, 31}});
    f.ChoiceValues(552, {{2, 42}});
    uint32_t key = kTintwiseKey;
    f.device->FindAttributeGroup(246)->AddChild(
        new GTintwiseEnhancedAttribute(&key, 1, 3, 1, 3, 2, 4, 1, 2));
    f.PageMedium(LetterMedium());
    ASSERT_EQ(f.StartDocument(), 0);
    ASSERT_EQ(f.StartPage(), 0);
    Lines expected = NinePalettes();
    for (const std::string& l :
         {o4(4, 0, 11), o4(0, 0, 21), o4(4, 1, 11), o4(0, 1, 21), o4(4, 2, 12), o4(0, 2, 22),
          o4(2, 3, 1), o4(3, 3, 31), o4(1, 3, 42)})
      expected.push_back(l);
    expected.push_back("ESC&p1S");
    EXPECT_EQ(PageColour(f), expected);
    EXPECT_EQ(f.device->State().palette1Only, 1);  // text and vector alike
    EXPECT_EQ(f.device->State().colorOptionKind, 1);
  }
  // Kind 2: G (table 3) per position too; E at (3, 2) of 0 turns the
  // third switch off.
  {
    Pcl5Fixture f;
    f.Doc(296, 0);
    f.PageSizes({{2, "#1B&l2A", 2}});
    f.ChoiceValues(543, {{1, 11}, {2, 12}});
    f.ChoiceValues(533, {{3, 21}, {4, 22}});
    f.ChoiceValues(552, {{1, 41}, {2, 42}});
    uint32_t key = kTintwiseKey;
    f.device->FindAttributeGroup(246)->AddChild(
        new GTintwiseEnhancedAttributeVer2(&key, 1, 3, 1, 2, 4, 2, 1, 4, 1, 0));
    f.PageMedium(LetterMedium());
    ASSERT_EQ(f.StartDocument(), 0);
    ASSERT_EQ(f.StartPage(), 0);
    Lines expected = NinePalettes();
    for (const std::string& l :
         {o4(4, 0, 11), o4(1, 0, 41), o4(0, 0, 21), o4(4, 1, 12), o4(1, 1, 42), o4(0, 1, 22),
          o4(4, 2, 11), o4(1, 2, 41), o4(0, 2, 22), o4(2, 3, 0), o4(3, 3, 0)})
      expected.push_back(l);
    expected.push_back("ESC&p1S");
    EXPECT_EQ(PageColour(f), expected);
    EXPECT_EQ(f.device->State().palette1Only, 0);
  }
}

// Setting 304 of 10 on the first side (9 on a later one) takes the colour
// option of key 208 in place of the one found by class.
TEST(Pcl5PageColour, SideOptionOfKey208) {
  for (auto [setting304, replaced] : {std::pair<int16_t, bool>{10, true}, {9, false}, {0, false}}) {
    Pcl5Fixture f;
    f.Doc(296, 0);
    f.Doc(304, setting304);
    f.PageSizes({{2, "#1B&l2A", 2}});
    f.ChoiceValues(537, {{1, 11}, {2, 12}});
    f.ChoiceValues(533, {{3, 21}, {4, 22}});
    uint32_t key = kTintwiseKey, sideKey = 208;
    f.device->FindAttributeGroup(246)->AddChild(new GTintwiseAttribute(&key, 1, 3, 1, 3, 1, 3));
    f.device->FindAttributeGroup(246)->AddChild(new GTintwiseAttribute(&sideKey, 2, 4, 2, 4, 2, 4));
    f.PageMedium(LetterMedium());
    ASSERT_EQ(f.StartDocument(), 0);
    ASSERT_EQ(f.StartPage(), 0);
    Lines colour = PageColour(f);
    ASSERT_GE(colour.size(), 6u);
    EXPECT_EQ(colour[4], replaced ? "ESC*o3W [06 04 0c]" : "ESC*o3W [06 04 0b]") << setting304;
    EXPECT_EQ(colour[5], replaced ? "ESC*t22J" : "ESC*t21J") << setting304;
  }
}

TEST(Pcl5PageColour, ColourModeSetting) {
  struct Case {
    std::optional<int16_t> setting296;
    int16_t option;  // configuration setting 339
    int32_t mode;
    bool grayCommand;
    bool palettes;
  };
  for (const Case& c :
       {Case{0, 0, 1, false, true}, Case{1, 0, 0, false, true}, Case{1, 1, 0, true, true},
        Case{1, 2, 2, false, false}, Case{3, 0, 2, false, false},
        Case{std::nullopt, 0, 2, false, false}, Case{2, 0, 2, false, false}}) {
    Pcl5Fixture f;
    if (c.setting296) f.Doc(296, *c.setting296);
    uint32_t key = 339;
    f.job.GetConfiguration()->AddChild(new GValueAttribute(c.option, &key));
    f.PageSizes({{2, "#1B&l2A", 2}});
    f.PageMedium(LetterMedium());
    ASSERT_EQ(f.StartDocument(), 0);
    ASSERT_EQ(f.StartPage(), 0);
    EXPECT_EQ(f.device->State().colorMode, c.mode) << c.option;
    Lines colour = PageColour(f);
    EXPECT_EQ(!colour.empty() && colour.front() == "ESC&b1M", c.grayCommand) << c.option;
    EXPECT_EQ(colour.size(), c.palettes ? 37u + c.grayCommand : 0u) << c.option;
  }
}

// --- Images --------------------------------------------------------------

TEST_F(Pcl5RasterTest, WideOneBitImageInAdaptiveBlocks) {
  Start(0);
  const int16_t w = 8000, h = 100;
  std::vector<uint8_t> data = Noise(size_t{w} / 8 * h, 7);
  Write(MakeBitmap(w, h, 1, data), {0, 0, w, h}, {300, 400, 300 + w, 400 + h});
  std::vector<PclRasterImage> images = Images();
  ASSERT_EQ(images.size(), 1u);
  const PclRasterImage& image = images[0];
  EXPECT_EQ(image.method, 5);
  EXPECT_EQ(image.width, w);
  EXPECT_EQ(image.height, h);
  EXPECT_EQ(image.presentation, 3);  // the printer scales (here 1:1)
  // About 32 rows of 1,003 bytes a block: one transfer per block.
  EXPECT_EQ(image.transfers.size(), 4u);
  for (const auto& t : image.transfers) EXPECT_LT(t.size(), 32512u);
  auto rows = PclDecodeRaster(image, w / 8);
  ASSERT_TRUE(rows);
  EXPECT_EQ(*rows, Split(data, w / 8));
}

TEST_F(Pcl5RasterTest, WideColourImageInDeltaRows) {
  Start(0);
  const int16_t w = 4000, h = 3;
  std::vector<uint8_t> data = Noise(size_t{w} * 3 * h, 9);
  // The second row repeats the first but for one pixel.
  std::copy_n(data.begin(), w * 3, data.begin() + w * 3);
  data[w * 3 + 600] ^= 0xFF;
  Write(Rgb(w, h, data), {0, 0, w, h}, {0, 0, w, h});
  std::vector<PclRasterImage> images = Images();
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].method, 3);
  EXPECT_EQ(images[0].transfers.size(), 3u);  // one a row
  EXPECT_LT(images[0].transfers[1].size(), 8u);
  auto rows = PclDecodeRaster(images[0], size_t{w} * 3);
  ASSERT_TRUE(rows);
  EXPECT_EQ(*rows, Split(data, size_t{w} * 3));
}

// A row scaled on the host to 100 rows comes with a repeat count: each
// emission is checked against the block, and the rows decode whole (the
// adaptive rows as duplicate-row records, the delta rows as empty ones).
TEST_F(Pcl5RasterTest, RepeatedRowsDecodeWhole) {
  Start(0);
  for (auto [w, method] : {std::pair<int16_t, int>{2000, 5}, {3700, 3}}) {
    std::vector<uint8_t> row = Noise(size_t(w) * 3, 37);
    uint32_t key = 177;
    GClipToSingleRectangle everything(ShortRect{0, 0, 30000, 30000}, 2, 1, &key);  // region 2
    Write(Rgb(w, 1, row), {0, 0, w, 1}, {0, 0, w, 100}, &everything);
    std::vector<PclRasterImage> images = Images();
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].presentation, 1);  // scaled on the host
    EXPECT_EQ(images[0].method, method);
    for (const auto& t : images[0].transfers) EXPECT_LT(t.size(), 32512u);
    auto rows = PclDecodeRaster(images[0], size_t(w) * 3);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 100u);
    for (const auto& r : *rows) EXPECT_EQ(r, row);
  }
}

// Adaptive rows while a bitmap row is below 10,837 bytes, delta rows from there.
TEST_F(Pcl5RasterTest, AdaptiveRowLimit) {
  Start(0);
  for (auto [w, method] : {std::pair<int16_t, int>{10836, 5}, {10837, 3}}) {
    std::vector<uint8_t> data = Noise(size_t(w), 41);
    Write(MakeBitmap(w, 1, 8, data), {0, 0, w, 1}, {0, 0, w, 1});
    std::vector<PclRasterImage> images = Images();
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].method, method) << w;
    auto rows = PclDecodeRaster(images[0], size_t(w));
    ASSERT_TRUE(rows);
    EXPECT_EQ(*rows, Split(data, size_t(w))) << w;
  }
}

// A job in the mixed or raster print mode keeps to run-length rows for one
// bit and delta rows for more, however narrow the image.
TEST_F(Pcl5RasterTest, MixedAndRasterPrintModesLeaveAdaptiveRowsOut) {
  struct Case {
    int16_t printMode;
    uint32_t bits;
    int method;
  };
  for (const Case& c :
       {Case{1, 1, 5}, Case{1, 8, 5}, Case{2, 1, 2}, Case{2, 8, 3}, Case{3, 1, 2}, Case{3, 8, 3}}) {
    SCOPED_TRACE("print mode " + std::to_string(c.printMode) + ", " + std::to_string(c.bits) +
                 " bits");
    Pcl5Fixture g;
    g.job.SetValue(364, 255, c.printMode);
    g.job.ResolveJobSettings();
    ASSERT_EQ(g.job.GetPrintMode(), c.printMode);
    ASSERT_TRUE(g.StartColourPage(0));
    const size_t seen = g.Bytes().size();
    const int16_t w = 64, h = 4;
    std::vector<uint8_t> data = Noise(size_t{w} * c.bits / 8 * h, 43);
    g.device->WriteImage(MakeBitmap(w, h, c.bits, data), {0, 0, w, h}, {0, 0, w, h}, nullptr, 0, 0,
                         nullptr);
    std::vector<PclRasterImage> images = PclRasterImages(g.Bytes().substr(seen));
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].method, c.method);
    auto rows = PclDecodeRaster(images[0], size_t{w} * c.bits / 8);
    ASSERT_TRUE(rows);
    EXPECT_EQ(*rows, Split(data, size_t{w} * c.bits / 8));
  }
}

TEST_F(Pcl5RasterTest, RowsTooWideForOneTransferGoInStrips) {
  Start(0);
  const int16_t w = 12000, h = 2;
  std::vector<uint8_t> data = Noise(size_t{w} * 3 * h, 11);
  Write(Rgb(w, h, data), {0, 0, w, h}, {0, 0, w, h});
  const std::string bytes = f.Bytes();
  std::vector<PclRasterImage> images = Images();
  ASSERT_GE(images.size(), 2u);
  // Side by side: each strip decodes to its columns of the rows.
  size_t column = 0;
  for (const PclRasterImage& strip : images) {
    ASSERT_TRUE(strip.ended);
    for (const auto& t : strip.transfers) EXPECT_LT(t.size(), 32512u);
    auto rows = PclDecodeRaster(strip, size_t(strip.width) * 3);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), size_t{h});
    for (int y = 0; y < h; ++y)
      EXPECT_TRUE(std::equal((*rows)[y].begin(), (*rows)[y].end(),
                             data.begin() + (size_t(y) * w + column) * 3));
    column += size_t(strip.width);
  }
  EXPECT_EQ(column, size_t{w});
  PclDisassembly d = PclDisassemble(bytes);
  EXPECT_TRUE(d.ok) << d.error;
}

// Two pixels scaled on the host to 30,000 dots: the columns, and then each
// column's destination, are halved until the rows fit a transfer.
TEST_F(Pcl5RasterTest, NarrowImageStretchedWideGoesInStrips) {
  Start(0);
  const std::vector<uint8_t> pixels = {200, 10, 20, 30, 40, 250};
  uint32_t key = 177;
  GClipToSingleRectangle everything(ShortRect{0, 0, 32000, 100}, 2, 1, &key);  // region 2
  Write(Rgb(2, 1, pixels), {0, 0, 2, 1}, {0, 0, 30000, 1}, &everything);
  std::vector<PclRasterImage> images = Images();
  ASSERT_GE(images.size(), 4u);
  size_t column = 0;
  for (const PclRasterImage& strip : images) {
    EXPECT_EQ(strip.presentation, 1);
    for (const auto& t : strip.transfers) EXPECT_LT(t.size(), 32512u);
    auto rows = PclDecodeRaster(strip, size_t(strip.width) * 3);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 1u);
    // Every dot of a strip is one of the two pixels, by its side.
    for (int x = 0; x < strip.width; ++x) {
      const uint8_t* expected = pixels.data() + (column + size_t(x) < 15000 ? 0 : 3);
      ASSERT_TRUE(std::equal(expected, expected + 3, (*rows)[0].begin() + 3 * x)) << column + x;
    }
    column += size_t(strip.width);
  }
  EXPECT_EQ(column, 30000u);
}

TEST_F(Pcl5RasterTest, MonochromePageHalftonesInRunLength) {
  Start(std::nullopt);
  std::vector<uint8_t> data(size_t{16} * 4, 0x80);
  Write(MakeBitmap(16, 4, 8, data), {0, 0, 16, 4}, {0, 0, 16, 4});
  Lines lines = f.LinesFrom(0);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "ESC*r1A"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "ESC*b2M"), lines.end());
  std::vector<PclRasterImage> images = Images();
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].width, 16);
  EXPECT_EQ(images[0].height, -1);  // the height is not announced
  auto rows = PclDecodeRaster(images[0], 2);
  ASSERT_TRUE(rows);
  EXPECT_EQ(rows->size(), 4u);
}

TEST_F(Pcl5RasterTest, PrinterScalingAnnouncesTheDestinationInDecipoints) {
  Start(0);
  std::vector<uint8_t> data = Noise(size_t{10} * 3 * 5, 3);
  Write(Rgb(10, 5, data), {0, 0, 10, 5}, {450, 300, 470, 310});
  Lines lines = f.Sent();
  ASSERT_EQ(lines.size(), 12u);
  // 20 x 10 dots at 600 dots per inch are 24 x 12 decipoints.
  EXPECT_EQ(Lines(lines.begin(), lines.begin() + 10),
            (Lines{"ESC&p3S", "ESC*p300X", "ESC*p300Y", "ESC*r0F", "ESC*t24.0H", "ESC*t12.0V",
                   "ESC*r10S", "ESC*r5T", "ESC*r3A", "ESC*b5M"}));
  EXPECT_EQ(lines.back(), "ESC*rC");
  // The presentation command goes once per device object.
  Write(Rgb(10, 5, data), {0, 0, 10, 5}, {450, 300, 470, 310});
  std::vector<PclRasterImage> images = Images();
  ASSERT_EQ(images.size(), 1u);
  auto rows = PclDecodeRaster(images[0], 30);
  ASSERT_TRUE(rows);
  EXPECT_EQ(*rows, Split(data, 30));
  Lines again = f.LinesFrom(0);
  EXPECT_EQ(std::count(again.begin(), again.end(), "ESC*r0F"), 1);
}

// An image drawn twice its size at (150, 150) under a clip rectangle: a
// clip on a source pixel's edge keeps the printer scaling of the rows
// left; one through the middle of a pixel scales and clips on the host.
TEST_F(Pcl5RasterTest, ClipCuttingThroughPixelsForcesHostScaling) {
  Start(0);
  struct Case {
    int16_t clipBottom;
    int presentation, width, height;
  };
  for (const Case& c : {Case{158, 3, 10, 4}, Case{157, 1, 20, 7}}) {
    uint32_t key = 177;
    kvsettings::Destroy(d().FindAttributeGroup(244), key);
    d().FindAttributeGroup(244)->AddChild(
        new GClipToSingleRectangle(ShortRect{150, 150, 170, c.clipBottom}, 0, 1, &key));
    std::vector<uint8_t> data = Noise(size_t{10} * 3 * 5, 5);
    GRasterGraphic graphic(Rgb(10, 5, data), ShortRect{0, 0, 10, 5}, ShortRect{150, 150, 170, 160},
                           GBitmap(), nullptr);
    fBytesSeen = f.Bytes().size();
    EXPECT_EQ(d().DrawRaster(&graphic), 0);
    std::vector<PclRasterImage> images = Images();
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].presentation, c.presentation) << c.clipBottom;
    EXPECT_EQ(images[0].width, c.width) << c.clipBottom;
    EXPECT_EQ(images[0].height, c.height) << c.clipBottom;
  }
}

TEST_F(Pcl5RasterTest, EightBitImageWithoutPaletteDownloadsGrays) {
  Start(1);
  ASSERT_EQ(d().State().colorMode, 0);
  std::vector<uint8_t> data = Noise(64, 13);
  Write(MakeBitmap(8, 8, 8, data), {0, 0, 8, 8}, {0, 0, 8, 8});
  Lines lines = f.Sent();
  auto at = std::find(lines.begin(), lines.end(), "ESC&p6S");
  ASSERT_NE(at, lines.end());
  for (int i = 0; i < 256; ++i) {
    const std::string v = std::to_string(i);
    ASSERT_EQ(Lines(at + 1 + 4 * i, at + 5 + 4 * i),
              (Lines{"ESC*v" + v + "A", "ESC*v" + v + "B", "ESC*v" + v + "C", "ESC*v" + v + "I"}));
  }
  // The same palette again is not downloaded again.
  Write(MakeBitmap(8, 8, 8, data), {0, 0, 8, 8}, {0, 0, 8, 8});
  lines = f.Sent();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.back() == 'I'; }),
            0);
}

TEST_F(Pcl5RasterTest, IndexedImagePalettesByDepth) {
  Start(0);
  struct Case {
    uint32_t bits;
    const char* select;
    size_t entries;
  };
  for (const Case& c : {Case{1, "ESC&p4S", 2}, Case{4, "ESC&p5S", 16}, Case{8, "ESC&p6S", 256}}) {
    const uint8_t rgb[6] = {10, 20, 30, 200, 100, 50};
    GPaletteHolder palette = MakePalette(rgb, 2);
    std::vector<uint8_t> data(size_t{8} * c.bits, 0x11);
    Write(MakeBitmap(8, 8, c.bits, data, palette.release()), {0, 0, 8, 8}, {0, 0, 8, 8});
    Lines lines = f.Sent();
    auto at = std::find(lines.begin(), lines.end(), c.select);
    ASSERT_NE(at, lines.end()) << c.bits;
    EXPECT_EQ(Lines(at + 1, at + 9), (Lines{"ESC*v10A", "ESC*v20B", "ESC*v30C", "ESC*v0I",
                                            "ESC*v200A", "ESC*v100B", "ESC*v50C", "ESC*v1I"}));
    // Entries beyond the palette are black.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "ESC*v0A"), long(c.entries - 2 + 0));
  }
}

TEST_F(Pcl5RasterTest, RectangleListClipDrawsOneImagePerRectangle) {
  Start(0);
  uint32_t key = 177;
  d().FindAttributeGroup(244)->AddChild(new GClipToRectangle(
      std::vector<ShortRect>{{150, 150, 155, 160}, {157, 150, 160, 160}, {150, 158, 160, 160}}, 0,
      1, &key));
  std::vector<uint8_t> data = Noise(size_t{10} * 3 * 10, 17);
  GRasterGraphic graphic(Rgb(10, 10, data), ShortRect{0, 0, 10, 10}, ShortRect{150, 150, 160, 160},
                         GBitmap(), nullptr);
  EXPECT_EQ(d().DrawRaster(&graphic), 0);
  std::vector<PclRasterImage> images = Images();
  ASSERT_EQ(images.size(), 3u);
  EXPECT_EQ(images[0].width, 5);
  EXPECT_EQ(images[1].width, 3);
  EXPECT_EQ(images[2].height, 2);
}

// A bitmap stored compressed: the expanded size, then the LZW stream.
GBitmap Compressed(const std::vector<uint8_t>& pixels, int16_t w, int16_t h, bool broken) {
  std::istringstream in(std::string(pixels.begin(), pixels.end()));
  std::ostringstream out;
  GLzwCodec codec;
  codec.Compress(in, out);
  std::string lzw = out.str();
  if (broken) lzw.resize(lzw.size() / 2);
  const auto n = static_cast<uint32_t>(pixels.size());
  std::vector<uint8_t> data = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
  data.insert(data.end(), lzw.begin(), lzw.end());
  return MakeBitmap(w, h, 8, data, nullptr, 0, 3);
}

TEST_F(Pcl5RasterTest, CompressedBitmapsExpandOrAreLeftOut) {
  Start(0);
  std::vector<uint8_t> pixels = Noise(size_t{6} * 4, 19);
  GBitmap good = Compressed(pixels, 6, 4, false);
  ASSERT_TRUE(good.IsCompressed());
  Write(good, {0, 0, 6, 4}, {0, 0, 6, 4});
  std::vector<PclRasterImage> images = Images();
  ASSERT_EQ(images.size(), 1u);
  auto rows = PclDecodeRaster(images[0], 6);
  ASSERT_TRUE(rows);
  EXPECT_EQ(*rows, Split(pixels, 6));
  Write(Compressed(pixels, 6, 4, true), {0, 0, 6, 4}, {0, 0, 6, 4});
  EXPECT_EQ(f.Sent(), Lines{});
  // A stream of another size than the bitmap needs is left out as well.
  pixels.resize(pixels.size() - 1);
  Write(Compressed(pixels, 6, 4, false), {0, 0, 6, 4}, {0, 0, 6, 4});
  EXPECT_EQ(f.Sent(), Lines{});
}

// The ramp image in every stored form (either component order, plain or
// compressed) decodes to its red, green and blue in both colour methods:
// adaptive rows when narrow, delta rows when wide. A compressed image stored
// red first was once expanded as blue first.
TEST_F(Pcl5RasterTest, EveryStoredFormDecodesToItsColoursInEveryMethod) {
  const int16_t h = rampimage::kHeight;
  for (const int16_t w : {rampimage::kWidth, int16_t(3700)})
    for (const rampimage::StoredForm& form : rampimage::kStoredForms) {
      SCOPED_TRACE(std::string(form.name) + ", width " + std::to_string(w));
      Pcl5Fixture g;
      ASSERT_TRUE(g.StartColourPage(0));
      const size_t seen = g.Bytes().size();
      g.device->WriteImage(rampimage::StoredImage(form, w), {0, 0, w, h}, {0, 0, w, h}, nullptr, 0,
                           0, nullptr);
      std::vector<PclRasterImage> images = PclRasterImages(g.Bytes().substr(seen));
      ASSERT_EQ(images.size(), 1u);
      EXPECT_EQ(images[0].method, w == rampimage::kWidth ? 5 : 3);
      auto rows = PclDecodeRaster(images[0], size_t(w) * 3);
      ASSERT_TRUE(rows);
      EXPECT_EQ(*rows, Split(rampimage::RgbPixels(w), size_t(w) * 3));
    }
}

// A pattern of three colours in every stored form goes out indexed, and
// each index names its colour: the reduction reads the colours in the
// image's own order, and a compressed pattern is expanded before it (its
// compressed bytes were once read as colours).
TEST_F(Pcl5RasterTest, EveryStoredFormOfAPatternReducesToItsColours) {
  const uint8_t rgb[3][3] = {{30, 20, 10}, {50, 100, 200}, {255, 0, 0}};
  std::vector<uint8_t> pixels;
  for (int i = 0; i < 8; ++i) pixels.insert(pixels.end(), rgb[i % 3], rgb[i % 3] + 3);
  for (const rampimage::StoredForm& form : rampimage::kStoredForms) {
    SCOPED_TRACE(form.name);
    Pcl5Fixture g;
    ASSERT_TRUE(g.StartColourPage(0));
    TestRasterPaint paint(rampimage::StoredImage(pixels, 4, 2, form), 0, 1);
    g.device->SetBrushRasterPaint(&paint);
    Lines lines = g.Sent();
    auto at = std::find(lines.begin(), lines.end(), "ESC&p9S");
    ASSERT_NE(at, lines.end());
    std::vector<std::array<int, 3>> palette(256);
    for (int i = 0; i < 256; ++i)
      for (int k = 0; k < 3; ++k) palette[i][k] = std::atoi((at + 1 + 4 * i + k)->c_str() + 5);
    const std::string& pattern = lines.back();
    ASSERT_EQ(pattern.substr(0, 33), "ESC*c12W [01 00 08 00 00 02 00 02");
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x) {
        const int index = std::stoi(pattern.substr(34 + 3 * (y * 2 + x), 2), nullptr, 16);
        const uint8_t* c = rgb[(y * 4 + 2 * x) % 3];
        EXPECT_EQ(palette[index], (std::array<int, 3>{c[0], c[1], c[2]})) << x << "," << y;
      }
  }
}

TEST_F(Pcl5RasterTest, EmptyInputDrawsNothing) {
  Start(0);
  std::vector<uint8_t> data(24, 1);
  Write(MakeBitmap(8, 8, 1, data), {0, 0, 0, 8}, {0, 0, 8, 8});
  Write(MakeBitmap(8, 8, 1, data), {0, 0, 8, 8}, {5, 5, 5, 9});
  Write(GBitmap(), {0, 0, 8, 8}, {0, 0, 8, 8});
  // A clip outside the page.
  uint32_t key = 177;
  d().FindAttributeGroup(244)->AddChild(
      new GClipToSingleRectangle(ShortRect{6000, 0, 6100, 10}, 0, 1, &key));
  GRasterGraphic graphic(MakeBitmap(8, 8, 1, data), ShortRect{0, 0, 8, 8},
                         ShortRect{150, 150, 158, 158}, GBitmap(), nullptr);
  EXPECT_EQ(d().DrawRaster(&graphic), 0);
  Lines lines = f.Sent();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "ESC*rC"), 0);
}

// --- Patterns ------------------------------------------------------------

// Three colours stored blue, green, red: the pattern goes out with 8-bit
// indices into palette 9, whose entries give the colours back.
TEST_F(Pcl5RasterTest, ColourPatternGoesIndexed) {
  Start(0);
  const uint8_t bgr[3][3] = {{10, 20, 30}, {200, 100, 50}, {0, 0, 255}};
  std::vector<uint8_t> data;
  for (int i = 0; i < 8; ++i) data.insert(data.end(), bgr[i % 3], bgr[i % 3] + 3);
  TestRasterPaint paint(MakeBitmap(4, 2, 24, data), 0, 1);  // not scaled
  d().SetBrushRasterPaint(&paint);
  Lines lines = f.Sent();
  auto at = std::find(lines.begin(), lines.end(), "ESC&p9S");
  ASSERT_NE(at, lines.end());
  std::vector<std::array<int, 3>> palette(256);
  for (int i = 0; i < 256; ++i) {
    for (int k = 0; k < 3; ++k) {
      const std::string& l = *(at + 1 + 4 * i + k);
      palette[i][k] = std::atoi(l.c_str() + 5);
    }
  }
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "ESC*c1G");
  // Format 1, 8 bits, height 2, width 2: the bitmap goes into the square of
  // its smaller side, every second column here.
  const std::string& pattern = lines.back();
  ASSERT_EQ(pattern.substr(0, 33), "ESC*c12W [01 00 08 00 00 02 00 02");
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) {
      const int index = std::stoi(pattern.substr(34 + 3 * (y * 2 + x), 2), nullptr, 16);
      const uint8_t* c = bgr[(y * 4 + 2 * x) % 3];
      EXPECT_EQ(palette[index], (std::array<int, 3>{c[2], c[1], c[0]})) << x << "," << y;
    }
  uint8_t byte = 0;
  d().GetPatternTable()->GetEntryPalette(1, &byte);
  EXPECT_EQ(byte, 9);
}

// In colour mode 1 a pattern of more than 7 bits a pixel is reduced when
// that loses nothing (two colours: 1 bit, palette 7); 4 bits stay as they
// are (palette 8), and colour mode 0 reduces nothing (the 8-bit gray rows,
// palette 9).
TEST_F(Pcl5RasterTest, ColourPatternsOfMoreThanSevenBitsAreReduced) {
  struct Case {
    int16_t setting296;  // 0: colour mode 1, 1: colour mode 0
    uint32_t bits;
    const char* palette;
    const char* header;  // format 1, the pattern's bits a pixel, 4 by 4
  };
  const Case kCases[] = {
      {0, 4, "ESC&p8S", "[01 00 04 00 00 04 00 04"},  {0, 8, "ESC&p7S", "[01 00 01 00 00 04 00 04"},
      {0, 24, "ESC&p7S", "[01 00 01 00 00 04 00 04"}, {1, 8, "ESC&p9S", "[01 00 08 00 00 04 00 04"},
      {1, 24, "ESC&p9S", "[01 00 08 00 00 04 00 04"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "setting 296 " << c.setting296 << ", " << c.bits << " bits");
    Pcl5Fixture page;
    ASSERT_TRUE(page.StartColourPage(c.setting296));
    // Two colours in every depth, alternating along each row.
    const uint8_t rgb[6] = {10, 20, 30, 200, 100, 50};
    std::vector<uint8_t> data;
    GPaletteTable* palette = nullptr;
    if (c.bits == 24) {
      for (int i = 0; i < 16; ++i)
        data.insert(data.end(), rgb + 3 * (i % 2), rgb + 3 * (i % 2) + 3);
    } else {
      palette = MakePalette(rgb, 2).release();
      for (int i = 0; i < 16; ++i) data.push_back(c.bits == 8 ? uint8_t(i % 2) : 0x01);
      data.resize(size_t{16} * c.bits / 8);
    }
    TestRasterPaint paint(MakeBitmap(4, 4, c.bits, data, palette), 0, 1);
    page.device->SetBrushRasterPaint(&paint);
    Lines lines = page.Sent();
    std::erase_if(lines, [](const std::string& l) { return l.rfind("ESC*v", 0) == 0; });
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], c.palette);
    EXPECT_EQ(lines[1], "ESC*c1G");
    EXPECT_EQ(lines[2].find(c.header), lines[2].find('[')) << lines[2];
  }
}

// A palette shorter than its depth's entries: the entries past it are
// black, for a palette of one entry and of two (exactly 1 bit's).
TEST_F(Pcl5RasterTest, PalettesOfOneAndTwoEntries) {
  const uint8_t rgb[6] = {10, 20, 30, 200, 100, 50};
  const Lines first = {"ESC*v10A", "ESC*v20B", "ESC*v30C", "ESC*v0I"};
  const Lines black = {"ESC*v0A", "ESC*v0B", "ESC*v0C", "ESC*v1I"};
  const Lines second = {"ESC*v200A", "ESC*v100B", "ESC*v50C", "ESC*v1I"};
  for (uint32_t entries : {1u, 2u}) {
    SCOPED_TRACE(entries);
    Pcl5Fixture page;
    ASSERT_TRUE(page.StartColourPage(0));
    std::vector<uint8_t> data(8, 0x55);
    page.device->WriteImage(MakeBitmap(8, 8, 1, data, MakePalette(rgb, entries).release()),
                            {0, 0, 8, 8}, {0, 0, 8, 8}, nullptr, 0, 0, nullptr);
    Lines lines = page.Sent();
    auto at = std::find(lines.begin(), lines.end(), "ESC&p4S");
    ASSERT_GE(std::distance(at, lines.end()), 9);
    Lines expected = first;
    const Lines& rest = entries == 1 ? black : second;
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_EQ(Lines(at + 1, at + 9), expected);
  }
}

// A rectangle-list clip of one rectangle draws the image once, clipped to
// it; one of two draws it once a rectangle.
TEST_F(Pcl5RasterTest, RectangleListClipsOfOneAndTwoRectangles) {
  const std::vector<ShortRect> kRects = {{150, 150, 155, 160}, {157, 150, 160, 160}};
  for (size_t n : {1u, 2u}) {
    SCOPED_TRACE(n);
    Pcl5Fixture page;
    ASSERT_TRUE(page.StartColourPage(0));
    uint32_t key = 177;
    page.device->FindAttributeGroup(244)->AddChild(new GClipToRectangle(
        std::vector<ShortRect>(kRects.begin(), kRects.begin() + std::ptrdiff_t(n)), 0, 1, &key));
    std::vector<uint8_t> data = Noise(size_t{10} * 3 * 10, 23);
    GRasterGraphic graphic(Rgb(10, 10, data), ShortRect{0, 0, 10, 10},
                           ShortRect{150, 150, 160, 160}, GBitmap(), nullptr);
    const size_t before = page.Bytes().size();
    EXPECT_EQ(page.device->DrawRaster(&graphic), 0);
    std::vector<PclRasterImage> images = PclRasterImages(page.Bytes().substr(before));
    ASSERT_EQ(images.size(), n);
    EXPECT_EQ(images[0].width, 5);
    EXPECT_EQ(images[0].height, 10);
    if (n == 2) {
      EXPECT_EQ(images[1].width, 3);
    }
  }
}

TEST_F(Pcl5RasterTest, PatternTooLargeForOneCommandIsNotWritten) {
  Start(0);
  std::vector<uint8_t> data = Noise(size_t{120} * 3 * 120, 29);
  TestRasterPaint paint(Rgb(120, 120, data), 0, 1);
  d().SetBrushRasterPaint(&paint);
  EXPECT_EQ(f.Sent(), Lines{});
  uint8_t palette = 9;
  d().GetPatternTable()->GetEntryPalette(1, &palette);
  EXPECT_EQ(palette, 0);
  EXPECT_EQ(d().State().currentPattern, 1);
  // The largest that fits: 104 x 104 x 3 = 32,448 bytes.
  std::vector<uint8_t> fits = Noise(size_t{104} * 3 * 104, 31);
  TestRasterPaint smaller(Rgb(104, 104, fits), 0, 1);
  d().SetBrushRasterPaint(&smaller);
  Lines lines = f.Sent();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().substr(0, 12), "ESC*c32456W ");
}

TEST_F(Pcl5RasterTest, ScaledMonochromePattern) {
  Start(std::nullopt);
  std::vector<uint8_t> data = {0xF0, 0xF0, 0xF0, 0xF0, 0x0F, 0x0F, 0x0F, 0x0F};
  TestRasterPaint paint(MakeBitmap(8, 8, 1, data), 1, 0);  // scaled by 600 / 150
  d().SetBrushRasterPaint(&paint);
  Lines lines = f.Sent();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "ESC*c1G");
  // 32 x 32 at 1 bit: 4 bytes a row after the format 20 header.
  EXPECT_EQ(lines[1].substr(0, 46), "ESC*c140W [14 00 01 00 00 20 00 20 02 58 02 58");
}

}  // namespace
