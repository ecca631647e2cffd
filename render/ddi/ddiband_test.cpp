// The drawing entries' band paths, end to end: a printer context in
// rendering mode 3 bands its page, the engine draws each call into the
// band, and only the bands drawn into reach the job stream.
#include <gtest/gtest.h>

#include "render/ddi/drivertest.h"
#include "testing/jobstream.h"
#include "testing/xldisasm.h"

namespace {

class BandPathTest : public DriverTest {
 protected:
  // The job's images after one page drawn by `draw` in mode 3.
  std::vector<XLImage> PageImages(const std::function<void(kvgdi::PrinterDC&)>& draw) {
    kvprint::Options options;
    options.renderingMode = 3;
    auto dc = Open(options);
    EXPECT_TRUE(dc && dc->IsBanding());
    if (!dc) return {};
    EXPECT_TRUE(dc->StartDoc(u"Bands", 1));
    EXPECT_TRUE(dc->StartPage());
    draw(*dc);
    EXPECT_TRUE(dc->EndPage());
    EXPECT_TRUE(dc->EndDoc());
    dc.reset();
    KvJobStream job = KvSplitJob(Written());
    EXPECT_TRUE(job.ok);
    XLDisassembly d = XLDisassemble(job.xl);
    EXPECT_TRUE(d.ok) << d.error;
    return d.images;
  }
  // The first component of a pixel of a decoded image.
  static uint8_t At(const XLImage& image, uint32_t x, uint32_t y) {
    return image.rows[y][size_t(x) * image.components];
  }
};

TEST_F(BandPathTest, OnlyTheBandDrawnIntoIsSent) {
  std::vector<XLImage> images = PageImages([](kvgdi::PrinterDC& dc) {
    dc.SetNoPen();
    dc.SetBrush(0x000000);
    EXPECT_TRUE(dc.Rectangle(100, 50, 300, 150));
  });
  ASSERT_EQ(images.size(), 1u);
  const XLImage& band = images[0];
  EXPECT_EQ(band.y, 0);
  EXPECT_EQ(At(band, 99, 100), 0xFF);
  EXPECT_EQ(At(band, 100, 100), 0x00);
  EXPECT_EQ(At(band, 299, 149), 0x00);
  EXPECT_EQ(At(band, 300, 149), 0xFF);
  EXPECT_EQ(At(band, 200, 150), 0xFF);
}

TEST_F(BandPathTest, DrawingAcrossABandEdgeIsSplitBetweenTheBands) {
  std::vector<XLImage> images = PageImages([](kvgdi::PrinterDC& dc) {
    dc.SetNoPen();
    dc.SetHatchBrush(HS_HORIZONTAL, 0x000000);
    dc.SetClipRegion({{0, 2000, 400, 2100}, {200, 2100, 600, 2200}});
    EXPECT_TRUE(dc.Rectangle(0, 1900, 1000, 2300));
  });
  ASSERT_EQ(images.size(), 2u);
  const XLImage& first = images[0];
  const XLImage& second = images[1];
  ASSERT_EQ(first.y, 0);
  const uint32_t edge = uint32_t(second.y);
  ASSERT_GT(edge, 2008u);
  ASSERT_LT(edge, 2100u);
  // The engine's horizontal hatch lines every 8 rows, only inside the region.
  auto at = [&](uint32_t x, uint32_t y) {
    return y < edge ? At(first, x, y) : At(second, x, y - edge);
  };
  EXPECT_EQ(at(100, 2000), 0x00);
  EXPECT_EQ(at(100, 2001), 0xFF);
  EXPECT_EQ(at(100, 2008), 0x00);
  EXPECT_EQ(at(500, 2008), 0xFF);  // outside the first rectangle
  EXPECT_EQ(at(500, 2104), 0x00);
  EXPECT_EQ(at(100, 2104), 0xFF);  // outside the second
  EXPECT_EQ(at(500, 2192), 0x00);  // past the band edge
  EXPECT_EQ(at(700, 2192), 0xFF);
}

TEST_F(BandPathTest, ImagesAreCopiedIntoTheBandThroughTheirPalette) {
  kvgdi::PaletteImage image;
  image.width = 2;
  image.height = 2;
  image.indices = {0, 1, 1, 0};
  image.palette = {0x000000, 0xFFFFFF};
  std::vector<XLImage> images = PageImages(
      [&](kvgdi::PrinterDC& dc) { EXPECT_TRUE(dc.DrawPaletteImage(image, 10, 10, 30, 30)); });
  ASSERT_EQ(images.size(), 1u);
  // The shipped model may send the band as JPEG: dark and light within its
  // loss.
  EXPECT_LE(At(images[0], 10, 10), 0x20);
  EXPECT_GE(At(images[0], 20, 10), 0xDF);
  EXPECT_LE(At(images[0], 29, 29), 0x20);
  EXPECT_GE(At(images[0], 30, 29), 0xDF);
}

}  // namespace
