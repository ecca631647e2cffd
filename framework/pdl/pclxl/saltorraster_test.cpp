// The PCL XL device's raster images and patterns: a clipped image in each
// compression mode and a downloaded pattern, read back through the test
// disassembler.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "framework/pdl/rasterpaintsource.h"
#include "framework/pipeline/graphics/rastergraphic.h"
#include "framework/pipeline/gstate/clip.h"
#include "framework/pipeline/raster/bitmap.h"
#include "framework/pipeline/raster/paint.h"
#include "testing/rampimage.h"
#include "testing/saltortest.h"

namespace {

using Lines = std::vector<std::string>;

// A smooth 24-bit image, so that it passes the continuous-tone test.
GBitmap Smooth(int16_t w, int16_t h) {
  GBitmapDescription d;
  auto* data = new uint8_t[size_t(w) * h * 3];
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = data + (size_t(y) * w + x) * 3;
      p[0] = uint8_t(x * 2), p[1] = uint8_t(y * 2), p[2] = uint8_t((x + y));
    }
  d.ownsData = 1;
  d.data = data;
  d.dataSize = uint32_t(w) * h * 3;
  d.right = w;
  d.bottom = h;
  d.bitsPerComponent = 24;
  return GBitmap(d);
}

// A colour document in the raster method, on a printer of protocol class
// 2.1, and its first page.
void StartColourPage(SaltorFixture& f, int16_t rasterMethod) {
  f.Doc(296, 0);
  f.Doc(297, rasterMethod);
  f.Config(561, 2);
  f.Config(562, 1);
  ASSERT_EQ(f.StartDocument(), 0);
  ASSERT_EQ(f.StartPage(), 0);
}

std::string Find(const Lines& lines, const std::string& op) {
  for (const std::string& l : lines)
    if (l.rfind(op + " ", 0) == 0 || l == op) return l;
  return "";
}

TEST(SaltorRasterTest, ClippedImageInEachCompressionMode) {
  struct Case {
    int16_t method;
    const char* compress;
  } cases[] = {{0, "CompressMode=ubyte(0)"},
               {1, "CompressMode=ubyte(1)"},
               {4, "CompressMode=ubyte(3)"},
               {8, "CompressMode=ubyte(5)"},
               {512, "CompressMode=ubyte(2)"}};
  for (const Case& c : cases) {
    SaltorFixture f;
    ASSERT_NO_FATAL_FAILURE(StartColourPage(f, c.method));
    uint32_t clipKey = 177;
    f.device->FindAttributeGroup(244)->AddChild(
        new GClipToSingleRectangle(ShortRect{0, 0, 48, 64}, 0, 0, &clipKey));
    size_t mark = f.Mark();
    GRasterGraphic raster(Smooth(64, 64), ShortRect{0, 0, 64, 64}, ShortRect{0, 0, 64, 64},
                          GBitmap(), nullptr);
    EXPECT_EQ(f.device->DrawRaster(&raster), 0);
    Lines w = f.LinesFrom(mark);
    std::string sequence;
    for (const std::string& l : w)
      if (l.rfind("  ", 0) != 0)
        sequence.append(sequence.empty() ? "" : " ").append(l, 0, l.find(' '));
    EXPECT_EQ(sequence, "SetColorSpace SetCursor BeginImage ReadImage EndImage") << c.method;
    EXPECT_EQ(Find(w, "SetColorSpace"), "SetColorSpace ColorSpace=ubyte(2)");
    // The clip cuts the image to 48 columns.
    EXPECT_EQ(Find(w, "BeginImage"),
              "BeginImage ColorMapping=ubyte(0) ColorDepth=ubyte(2) SourceWidth=uint16(48) "
              "SourceHeight=uint16(64) "
              "DestinationSize=uint16_xy(48,64)")
        << c.method;
    EXPECT_NE(Find(w, "ReadImage").find(c.compress), std::string::npos) << Find(w, "ReadImage");
    EXPECT_NE(Find(w, "ReadImage").find("StartLine=uint16(0) BlockHeight=uint16(64)"),
              std::string::npos)
        << Find(w, "ReadImage");
  }
}

TEST(SaltorRasterTest, EmptyClippedDestinationWritesNothing) {
  SaltorFixture f;
  ASSERT_EQ(f.StartDocument(), 0);
  ASSERT_EQ(f.StartPage(), 0);
  uint32_t clipKey = 177;
  f.device->FindAttributeGroup(244)->AddChild(
      new GClipToSingleRectangle(ShortRect{100, 100, 200, 200}, 0, 0, &clipKey));
  size_t mark = f.Mark();
  GRasterGraphic raster(Smooth(16, 16), ShortRect{0, 0, 16, 16}, ShortRect{0, 0, 16, 16}, GBitmap(),
                        nullptr);
  EXPECT_EQ(f.device->DrawRaster(&raster), 0);
  EXPECT_EQ(f.LinesFrom(mark), Lines{});
}

class TestPattern : public GPaint, public GRasterPaintSource {
 public:
  explicit TestPattern(GBitmap bitmap) : fBitmap(bitmap) {}
  uint16_t AcceptAsPen(GPeripheral*) override { return 0; }
  uint16_t AcceptAsBrush(GPeripheral*) override { return 0; }
  const GBitmap* GetPatternBitmap() const override { return &fBitmap; }
  uint32_t GetFirstValue() const override { return 1; }
  uint32_t GetSecondValue() const override { return 0; }

 private:
  GBitmap fBitmap;
};

TEST(SaltorRasterTest, DownloadedPatternIsScaledAndSelected) {
  SaltorFixture f;
  f.Doc(296, 0);
  ASSERT_EQ(f.StartDocument(), 0);
  ASSERT_EQ(f.StartPage(), 0);
  size_t mark = f.Mark();
  TestPattern paint(Smooth(8, 16));
  EXPECT_EQ(f.device->SetBrushRasterPaint(&paint), 0);
  const Lines expected = {
      "SetColorSpace ColorSpace=ubyte(2)",
      "SetCursor Point=sint16_xy(0,0)",
      "BeginRastPattern ColorMapping=ubyte(0) ColorDepth=ubyte(2) SourceWidth=uint16(8) "
      "SourceHeight=uint16(16) "
      "DestinationSize=uint16_xy(32,32) PatternDefineID=sint16(1) PatternPersistence=ubyte(0)",
  };
  Lines w = f.LinesFrom(mark);
  ASSERT_GE(w.size(), 7u);
  EXPECT_EQ(Lines(w.begin(), w.begin() + 3), expected);
  // Patterns are never compressed.
  EXPECT_EQ(w[3],
            "ReadRastPattern StartLine=uint16(0) BlockHeight=uint16(16) CompressMode=ubyte(0)");
  EXPECT_EQ(w[5], "EndRastPattern");
  EXPECT_EQ(w[6], "SetBrushSource PatternSelectID=sint16(1)");
}

// A 24-bit image of w x h pixels, stored blue first as device-independent
// bitmaps are: a smooth field with, when asked, a flat band, so that
// run-length and delta-row rows have runs and unchanged stretches (the band
// fails the continuous-tone test that JPEG needs). Width differs from
// height, and the three channels differ.
GBitmap Banded(int16_t w, int16_t h, bool withBand, std::vector<uint8_t>* pixels) {
  pixels->assign(size_t(w) * h * 3, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = pixels->data() + (size_t(y) * w + x) * 3;
      bool band = withBand && x >= w / 3 && x < w / 2;
      p[0] = band ? 200 : uint8_t(x * 3 + 10);
      p[1] = band ? 120 : uint8_t(y * 5 + 20);
      p[2] = band ? 40 : uint8_t(x + y * 2);
    }
  GBitmapDescription d;
  auto* data = new uint8_t[pixels->size()];
  std::copy(pixels->begin(), pixels->end(), data);
  d.ownsData = 1;
  d.data = data;
  d.dataSize = uint32_t(pixels->size());
  d.right = w;
  d.bottom = h;
  d.bitsPerComponent = 24;
  return GBitmap(d);
}

// A page with a medium and one colour image, in each compression mode the
// device writes; the stream is decoded back to pixels as the published
// format defines each mode and compared with the source image.
// Each raster method with the CompressMode it writes.
struct ColourMethod {
  int16_t method;
  uint8_t mode;
  int tolerance;  // largest difference of one component
};
constexpr ColourMethod kColourMethods[] = {
    {0, 0, 0}, {1, 1, 0}, {4, 3, 0}, {8, 5, 0}, {512, 2, 24}};

TEST(SaltorRasterTest, ColourImageDecodesToItsSourceInEveryCompressionMode) {
  // Above the 40-pixel sides that the JPEG test asks for.
  const int16_t w = 61, h = 47;
  for (const ColourMethod& c : kColourMethods) {
    SaltorFixture f;
    ASSERT_NO_FATAL_FAILURE(StartColourPage(f, c.method));
    std::vector<uint8_t> source;
    GRasterGraphic raster(Banded(w, h, c.mode != 2, &source), ShortRect{0, 0, w, h},
                          ShortRect{0, 0, w, h}, GBitmap(), nullptr);
    EXPECT_EQ(f.device->DrawRaster(&raster), 0);
    ASSERT_EQ(f.EndPage(), 0);
    ASSERT_EQ(f.EndDocument(), 0);
    XLDisassembly d = XLDisassemble(f.Bytes());
    ASSERT_TRUE(d.ok) << c.method << ": " << d.error;
    EXPECT_NE(XLDisassembleText(f.Bytes()).find("MediaSize=ubyte[6]\"LETTER\""), std::string::npos);
    ASSERT_EQ(d.images.size(), 1u) << c.method;
    const XLImage& image = d.images[0];
    EXPECT_EQ(image.modes, std::vector<uint8_t>{c.mode}) << c.method;
    ASSERT_EQ(image.width, uint32_t(w));
    ASSERT_EQ(image.components, 3u);
    ASSERT_EQ(image.rows.size(), size_t(h)) << c.method;
    // The stream's pixels are red, green, blue.
    int worst = 0;
    for (int y = 0; y < h; ++y) {
      ASSERT_EQ(image.rows[y].size(), size_t(w) * 3);
      for (size_t k = 0; k < image.rows[y].size(); ++k) {
        size_t stored = size_t(y) * w * 3 + k / 3 * 3 + (2 - k % 3);
        worst = std::max(worst, std::abs(int(image.rows[y][k]) - source[stored]));
      }
    }
    EXPECT_LE(worst, c.tolerance) << "raster method " << c.method;
  }
}

// The ramp image in every stored form (either component order, plain or
// compressed) decodes to its red, green and blue in every raster method:
// exactly where the method loses nothing. A compressed image was once drawn
// from its compressed bytes.
TEST(SaltorRasterTest, EveryStoredFormDecodesToItsColoursInEveryMethod) {
  const std::vector<uint8_t> rgb = rampimage::RgbPixels();
  const int16_t w = rampimage::kWidth, h = rampimage::kHeight;
  for (const rampimage::StoredForm& form : rampimage::kStoredForms)
    for (const ColourMethod& m : kColourMethods) {
      SCOPED_TRACE(std::string(form.name) + ", raster method " + std::to_string(m.method));
      SaltorFixture f;
      ASSERT_NO_FATAL_FAILURE(StartColourPage(f, m.method));
      GRasterGraphic raster(rampimage::StoredImage(form), ShortRect{0, 0, w, h},
                            ShortRect{0, 0, w, h}, GBitmap(), nullptr);
      EXPECT_EQ(f.device->DrawRaster(&raster), 0);
      ASSERT_EQ(f.EndPage(), 0);
      ASSERT_EQ(f.EndDocument(), 0);
      XLDisassembly d = XLDisassemble(f.Bytes());
      ASSERT_TRUE(d.ok) << d.error;
      ASSERT_EQ(d.images.size(), 1u);
      const XLImage& image = d.images[0];
      EXPECT_EQ(image.modes, std::vector<uint8_t>{m.mode});
      ASSERT_EQ(image.width, uint32_t(w));
      ASSERT_EQ(image.components, 3u);
      ASSERT_EQ(image.rows.size(), size_t(h));
      int worst = 0;
      for (int y = 0; y < h; ++y) {
        ASSERT_EQ(image.rows[y].size(), size_t(w) * 3);
        for (size_t k = 0; k < image.rows[y].size(); ++k)
          worst = std::max(worst, std::abs(int(image.rows[y][k]) - rgb[size_t(y) * w * 3 + k]));
      }
      EXPECT_LE(worst, m.tolerance);
    }
}

// Rows of a delta-row image carry their byte count (low byte first); an
// unchanged row is the count 0 alone.
TEST(SaltorRasterTest, DeltaRowBlockGivesEveryRowItsByteCount) {
  SaltorFixture f;
  ASSERT_NO_FATAL_FAILURE(StartColourPage(f, 4));
  // Two equal rows of 2 pixels, stored blue first: (1,2,3) (4,5,6).
  GBitmapDescription desc;
  auto* data = new uint8_t[12]{1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 5, 6};
  desc.ownsData = 1;
  desc.data = data;
  desc.dataSize = 12;
  desc.right = 2;
  desc.bottom = 2;
  desc.bitsPerComponent = 24;
  size_t mark = f.Mark();
  GRasterGraphic raster(GBitmap(desc), ShortRect{0, 0, 2, 2}, ShortRect{0, 0, 2, 2}, GBitmap(),
                        nullptr);
  EXPECT_EQ(f.device->DrawRaster(&raster), 0);
  Lines w = f.LinesFrom(mark);
  // Row 1: 7 bytes (one command for 6 bytes at offset 0, red first); row 2:
  // count 0.
  EXPECT_NE(std::find(w.begin(), w.end(), "  data[11] 07 00 A0 03 02 01 06 05 04 00 00"), w.end())
      << ::testing::PrintToString(w);
}

}  // namespace

// Regression: a source rectangle reaching outside its bitmap announced rows
// the chain could not deliver, so the image ended before its SourceHeight.
// The part inside the bitmap is drawn into the matching part of the
// destination; a source wholly outside draws nothing.
TEST(SaltorRasterTest, SourceOutsideTheBitmapIsCutToIt) {
  struct Case {
    ShortRect source, destination;
    const char* beginImage;  // "" when nothing is drawn
  } cases[] = {
      {{8, 0, 24, 16},
       {0, 0, 32, 32},
       "BeginImage ColorMapping=ubyte(0) ColorDepth=ubyte(2) SourceWidth=uint16(8) "
       "SourceHeight=uint16(16) DestinationSize=uint16_xy(16,32)"},
      {{-4, -8, 12, 8},
       {0, 0, 32, 64},
       "BeginImage ColorMapping=ubyte(0) ColorDepth=ubyte(2) SourceWidth=uint16(12) "
       "SourceHeight=uint16(8) DestinationSize=uint16_xy(24,32)"},
      {{-40, -30, -20, -10}, {0, 0, 20, 20}, ""},
  };
  for (const Case& c : cases) {
    SaltorFixture f;
    ASSERT_NO_FATAL_FAILURE(StartColourPage(f, 0));
    size_t mark = f.Mark();
    GRasterGraphic raster(Smooth(16, 16), c.source, c.destination, GBitmap(), nullptr);
    EXPECT_EQ(f.device->DrawRaster(&raster), 0);
    EXPECT_EQ(Find(f.LinesFrom(mark), "BeginImage"), c.beginImage);
    ASSERT_EQ(f.EndPage(), 0);
    ASSERT_EQ(f.EndDocument(), 0);
    XLDisassembly d = XLDisassemble(f.Bytes());
    EXPECT_TRUE(d.ok) << d.error;
  }
}

// Regression: an 8-bit bitmap without a palette in a colour document was
// announced as direct RGB, three bytes a pixel, while its rows hold one.
// It goes out as gray levels.
TEST(SaltorRasterTest, PaletteLessEightBitImageInColourIsGray) {
  const int16_t w = 5, h = 3;
  const uint8_t pixels[h][8] = {{0, 40, 80, 120, 160}, {200, 240, 255, 1, 2}, {9, 8, 7, 6, 5}};
  GBitmapDescription desc;
  auto* data = new uint8_t[h * 8];
  std::memcpy(data, pixels, sizeof pixels);
  desc.ownsData = 1;
  desc.data = data;
  desc.dataSize = h * 8;
  desc.rowUnit = 4;
  desc.right = w;
  desc.bottom = h;
  desc.bitsPerComponent = 8;
  SaltorFixture f;
  ASSERT_NO_FATAL_FAILURE(StartColourPage(f, 0));
  size_t mark = f.Mark();
  GRasterGraphic raster(GBitmap(desc), ShortRect{0, 0, w, h}, ShortRect{0, 0, w, h}, GBitmap(),
                        nullptr);
  EXPECT_EQ(f.device->DrawRaster(&raster), 0);
  // ColorSpace 1 is gray in the published enumeration (RGB is 2).
  EXPECT_EQ(Find(f.LinesFrom(mark), "SetColorSpace"), "SetColorSpace ColorSpace=ubyte(1)");
  ASSERT_EQ(f.EndPage(), 0);
  ASSERT_EQ(f.EndDocument(), 0);
  XLDisassembly d = XLDisassemble(f.Bytes());
  ASSERT_TRUE(d.ok) << d.error;
  ASSERT_EQ(d.images.size(), 1u);
  ASSERT_EQ(d.images[0].components, 1u);
  ASSERT_EQ(d.images[0].rows.size(), size_t(h));
  for (int y = 0; y < h; ++y)
    EXPECT_EQ(d.images[0].rows[y], std::vector<uint8_t>(pixels[y], pixels[y] + w)) << y;
}
