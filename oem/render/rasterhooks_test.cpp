// The raster hooks: the sizes a stretched bitmap announces, the rows a
// copy in a rectangle clip sends (all of them, as announced, never read
// outside the source), and the hand-over outside colour vector mode.
#include "oem/render/rasterhooks.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "oem/render/hooks.h"
#include "oem/render/passhooks.h"
#include "oem/shared/oemdevmode.h"
#include "platform/ddi/gdi/testbitmap.h"
#include "testing/oemdevice.h"
#include "testing/pcl5disasm.h"

namespace {

struct ClipDeleter {
  void operator()(CLIPOBJ* c) const { EngDeleteClip(c); }
};
using Clip = std::unique_ptr<CLIPOBJ, ClipDeleter>;

struct Device {
  explicit Device(uint32_t colorMode = 2) {
    pub.dmYResolution = pub.dmPrintQuality = 600;
    dm.colorMode = colorMode;
    dev.fDevice.pPublicDM = &pub;
    dev.fDevice.pOEMDM = &dm;
    dev.fPdev.vectorOutput = 1;
    dev.fPdev.colorFormat = 4;
    dev.fPdev.currentPalette = dev.fPdev.lastRop = dev.fPdev.currentColor = -1;
    dev.fPdev.modeFlags = 15;
    dev.fPdev.savedHooks[kHookCopyBits] = reinterpret_cast<PFN>(
        +[](SURFOBJ* s, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*) -> BOOL {
          KvOemTestDevice::Of(static_cast<PDEVOBJ>(s->dhpdev)).fBytes += "[copy]";
          return TRUE;
        });
    page.dhpdev = dev.Device();
  }
  DEVMODEW pub{};
  OemPrivateDevmode dm{};
  KvOemTestDevice dev;
  SURFOBJ page{};
};

// A 24-bit source whose every pixel differs: 0x00 (x) (y) (x + y).
void Fill(kvgdi::TestBitmap& b) {
  for (LONG y = 0; y < b.so->sizlBitmap.cy; ++y)
    for (LONG x = 0; x < b.so->sizlBitmap.cx; ++x)
      b.Set(x, y, ULONG(x & 0xFF) << 16 | ULONG(y & 0xFF) << 8 | ULONG((x + y) & 0xFF));
}

TEST(RasterHooks, AStretchedBitmapAnnouncesItsSourceAndDecipoints) {
  Device d;
  kvgdi::TestBitmap source(100, 50, BMF_24BPP);
  Fill(source);
  RECTL to{300, 400, 500, 500}, from{0, 0, 100, 50};
  ASSERT_TRUE(OemStretchBlt(&d.page, source.so, nullptr, nullptr, nullptr, nullptr, nullptr, &to,
                            &from, nullptr, COLORONCOLOR));
  const std::string& out = d.dev.fBytes;
  EXPECT_NE(out.find("\x1b*t240h120V"), std::string::npos);
  EXPECT_NE(out.find("\x1b*r100s50T\x1b*r3A"), std::string::npos);
  auto images = PclRasterImages(out);
  ASSERT_EQ(images.size(), 1u);
  auto rows = PclDecodeRaster(images[0], 300);
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 50u) << "the printer doubles the rows";
  // Rows as red, green, blue.
  EXPECT_EQ((*rows)[7][3 * 20], 20);
  EXPECT_EQ((*rows)[7][3 * 20 + 1], 7);
  EXPECT_EQ((*rows)[7][3 * 20 + 2], 27);
}

TEST(RasterHooks, CopyBitsInARectangleClipSendsTheWholeIntersection) {
  Device d;
  kvgdi::TestBitmap source(40, 30, BMF_24BPP);
  Fill(source);
  // The target at (100, 200); the clip keeps columns 110-129, rows 205-224.
  RECTL to{100, 200, 140, 230};
  POINTL from{0, 0};
  Clip clip(kvgdi::MakeClip({{110, 205, 130, 225}}));
  ASSERT_TRUE(OemCopyBits(&d.page, source.so, clip.get(), nullptr, &to, &from));
  auto images = PclRasterImages(d.dev.fBytes);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].width, 20);
  EXPECT_EQ(images[0].height, 20);
  auto rows = PclDecodeRaster(images[0], RasterRowBytes(20, 24));
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 20u) << "as many rows as announced";
  for (LONG y = 0; y < 20; ++y)
    for (LONG x = 0; x < 20; ++x) {
      const ULONG c = source.At(10 + x, 5 + y);
      ASSERT_EQ((*rows)[y][3 * x], (c >> 16) & 0xFF) << x << "," << y;
      ASSERT_EQ((*rows)[y][3 * x + 2], c & 0xFF) << x << "," << y;
    }
  d.dev.fBytes.clear();
  Clip away(kvgdi::MakeClip({{0, 0, 50, 50}}));
  EXPECT_TRUE(OemCopyBits(&d.page, source.so, away.get(), nullptr, &to, &from));
  EXPECT_EQ(PclRasterImages(d.dev.fBytes).size(), 0u) << "a clip that misses sends nothing";
}

TEST(RasterHooks, ASourceReadPastItsEdgeStaysInside) {
  Device d;
  kvgdi::TestBitmap source(8, 4, BMF_24BPP);
  Fill(source);
  RECTL to{0, 0, 16, 8};
  POINTL from{4, 2};  // half the copy lies past the source
  ASSERT_TRUE(OemCopyBits(&d.page, source.so, nullptr, nullptr, &to, &from));
  auto images = PclRasterImages(d.dev.fBytes);
  ASSERT_EQ(images.size(), 1u);
  auto rows = PclDecodeRaster(images[0], RasterRowBytes(16, 24));
  ASSERT_TRUE(rows);
  EXPECT_EQ(rows->size(), 8u);
}

TEST(RasterHooks, MonochromeHandsTheCallOver) {
  Device d(1);
  kvgdi::TestBitmap source(8, 4, BMF_24BPP);
  RECTL to{0, 0, 8, 4};
  POINTL from{0, 0};
  ASSERT_TRUE(OemCopyBits(&d.page, source.so, nullptr, nullptr, &to, &from));
  EXPECT_EQ(d.dev.fBytes, "[copy]");
}

}  // namespace
