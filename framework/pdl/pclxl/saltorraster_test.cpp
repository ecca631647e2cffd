// The PCL XL device's raster images and patterns: a clipped image in each
// compression mode and a downloaded pattern, read back through the test
// disassembler.
#include <gtest/gtest.h>

#include <cmath>

#include "framework/pdl/pclxl/saltortesthelp.h"
#include "framework/pdl/rasterpaintsource.h"
#include "framework/pipeline/graphics/rastergraphic.h"
#include "framework/pipeline/gstate/clip.h"
#include "framework/pipeline/raster/bitmap.h"
#include "framework/pipeline/raster/paint.h"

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
    f.Doc(296, 0);
    f.Doc(297, c.method);
    f.Config(561, 2);
    f.Config(562, 1);
    ASSERT_EQ(f.StartDocument(), 0);
    ASSERT_EQ(f.StartPage(), 0);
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
        sequence += (sequence.empty() ? "" : " ") + l.substr(0, l.find(' '));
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

}  // namespace
