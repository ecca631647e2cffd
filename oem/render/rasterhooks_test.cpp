// The raster hooks: the sizes a stretched bitmap announces, the rows a
// copy in a rectangle clip sends (all of them, as announced, never read
// outside the source), and the hand-over outside colour vector mode.
#include "oem/render/rasterhooks.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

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

// What the engine hands with an engine bitmap (blue in its pixels' low
// byte) to a device whose palette holds red there.
XLATEOBJ toRgb{0, 0, PAL_BGR, PAL_RGB, 0, nullptr};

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
  ASSERT_TRUE(OemStretchBlt(&d.page, source.so, nullptr, nullptr, &toRgb, nullptr, nullptr, &to,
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
  ASSERT_TRUE(OemCopyBits(&d.page, source.so, clip.get(), &toRgb, &to, &from));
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

// A translation is probed with each byte alone; what it does to them
// decides how a 24-bit pixel's bytes reach the row. An identity says the
// pixels are in the device's order already (red in the low byte).
TEST(RasterHooks, TheTranslationsClassDecidesTheRowsBytes) {
  XLATEOBJ sameOrder{0, XO_TRIVIAL, PAL_RGB, PAL_RGB, 0, nullptr};
  struct Case {
    const char* name;
    XLATEOBJ* translation;
    int bits;
    uint32_t cls;
    int first;  // the row's first byte for the pixel 0x00102030
  } cases[] = {{"engine bitmap to RGB", &toRgb, 24, kTranslationSwap, 0x10},
               {"identity", &sameOrder, 24, kTranslationEngine, 0x30},
               {"none", nullptr, 32, kTranslationEngine, 0x30},
               {"16 bits", &toRgb, 16, kTranslationEngine, -1},
               {"8 bits", &toRgb, 8, kTranslationNone, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ClassifyTranslation(c.translation, c.bits), c.cls);
    if (c.first < 0) continue;
    Device d;
    kvgdi::TestBitmap source(1, 1, c.bits == 32 ? BMF_32BPP : BMF_24BPP);
    source.Set(0, 0, 0x102030);
    RECTL to{0, 0, 1, 1};
    POINTL from{0, 0};
    ASSERT_TRUE(OemCopyBits(&d.page, source.so, nullptr, c.translation, &to, &from));
    auto images = PclRasterImages(d.dev.fBytes);
    ASSERT_EQ(images.size(), 1u);
    auto rows = PclDecodeRaster(images[0], RasterRowBytes(1, 24));
    ASSERT_TRUE(rows);
    EXPECT_EQ((*rows)[0][0], c.first);
  }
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

// A page the engine can draw on, for the calls the plug-in leaves to it.
struct EnginePage {
  explicit EnginePage(Device& d) : bits(200, 100, BMF_24BPP) {
    bits.so->dhpdev = d.dev.Device();
    bits.Fill(0xFFFFFF);
  }
  kvgdi::TestBitmap bits;
};

size_t Find(const std::string& s, const std::string& what, size_t from = 0) {
  const size_t at = s.find(what, from);
  EXPECT_NE(at, std::string::npos) << what;
  return at;
}

// In a complex clip the bitmap goes out twice with exclusive or, and the
// clip region is filled black between them with raster operation 0.
void ExpectThroughRegion(const std::string& out) {
  const size_t firstXor = Find(out, "\x1b*l102O"), firstImage = Find(out, "\x1b*r3A", firstXor),
               black = Find(out, "MC1,0;", firstImage), fill = Find(out, "FP0;", black),
               secondXor = Find(out, "\x1b*l102O", fill),
               secondImage = Find(out, "\x1b*r3A", secondXor);
  EXPECT_LT(firstImage, secondImage);
  EXPECT_EQ(PclRasterImages(out).size(), 2u);
  for (const PclRasterImage& image : PclRasterImages(out)) EXPECT_TRUE(image.ended);
}

TEST(RasterHooks, StretchBltThroughAComplexClip) {
  Device d;
  EnginePage page(d);
  kvgdi::TestBitmap source(20, 10, BMF_24BPP);
  Fill(source);
  RECTL from{0, 0, 20, 10};
  Clip covering(kvgdi::MakeClip({{0, 0, 30, 60}, {30, 0, 60, 60}}));
  RECTL to{10, 10, 50, 30};
  ASSERT_TRUE(OemStretchBlt(page.bits.so, source.so, nullptr, covering.get(), nullptr, nullptr,
                            nullptr, &to, &from, nullptr, COLORONCOLOR));
  ExpectThroughRegion(d.dev.fBytes);
  EXPECT_EQ(page.bits.At(20, 20), 0xFFFFFFu) << "the engine drew nothing";

  // Cut on the left, or a region smaller than the bitmap: the engine draws.
  Clip narrow(kvgdi::MakeClip({{0, 0, 20, 60}, {25, 0, 30, 60}}));
  struct Case {
    const char* name;
    RECTL to;
    CLIPOBJ* clip;
  } cases[] = {{"left edge negative", {-5, 10, 35, 30}, covering.get()},
               {"clip narrower", {10, 10, 50, 30}, narrow.get()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    d.dev.fBytes.clear();
    page.bits.Fill(0xFFFFFF);
    RECTL target = c.to;
    ASSERT_TRUE(OemStretchBlt(page.bits.so, source.so, nullptr, c.clip, nullptr, nullptr, nullptr,
                              &target, &from, nullptr, COLORONCOLOR));
    EXPECT_EQ(d.dev.fBytes, "");
    EXPECT_NE(page.bits.At(15, 15), 0xFFFFFFu);
  }
}

// Greyscale at 2 or 6 pages a sheet: a clipped bitmap is the plug-in's
// only when it is neither cut nor stretched sideways.
TEST(RasterHooks, GreyscaleNupLeavesReshapedBitmapsToTheEngine) {
  struct Case {
    const char* name;
    DWORD gray, nup;
    RECTL to, from, clip;
    bool plugin;
  } cases[] = {
      {"as it stands", 1, 2, {0, 0, 100, 50}, {0, 0, 100, 50}, {0, 0, 200, 100}, true},
      {"stretched", 1, 2, {0, 0, 100, 50}, {0, 0, 50, 25}, {0, 0, 200, 100}, false},
      {"cut on the right", 1, 4, {0, 0, 100, 50}, {0, 0, 100, 50}, {0, 0, 80, 100}, false},
      {"colour", 0, 2, {0, 0, 100, 50}, {0, 0, 50, 25}, {0, 0, 200, 100}, true},
      {"one a sheet", 1, 1, {0, 0, 100, 50}, {0, 0, 50, 25}, {0, 0, 200, 100}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Device d;
    d.dm.printAsGray = c.gray;
    d.dm.nupChoice = c.nup;
    EnginePage page(d);
    kvgdi::TestBitmap source(100, 50, BMF_24BPP);
    Fill(source);
    Clip clip(kvgdi::MakeClip({c.clip}));
    RECTL to = c.to, from = c.from;
    ASSERT_TRUE(OemStretchBlt(page.bits.so, source.so, nullptr, clip.get(), nullptr, nullptr,
                              nullptr, &to, &from, nullptr, COLORONCOLOR));
    EXPECT_EQ(PclRasterImages(d.dev.fBytes).size(), c.plugin ? 1u : 0u);
    EXPECT_EQ(page.bits.At(10, 10) != 0xFFFFFFu, !c.plugin);
  }
}

TEST(RasterHooks, StretchBltRopByClipAndOperation) {
  struct Case {
    const char* name;
    std::vector<RECTL> clip;
    DWORD rop4;
    int images;  // -1: the engine draws
  } cases[] = {
      {"copy in a rectangle", {{0, 0, 100, 100}}, 0xCCCC, 2},
      {"pattern in a rectangle", {{0, 0, 100, 100}}, 0xF0F0, 2},
      {"other in a rectangle", {{0, 0, 100, 100}}, 0x6666, 1},
      {"no clip", {}, 0x8888, 1},
      {"complex", {{0, 0, 15, 100}, {15, 0, 100, 100}}, 0xCCCC, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Device d;
    EnginePage page(d);
    kvgdi::TestBitmap source(20, 10, BMF_24BPP);
    Fill(source);
    Clip clip(kvgdi::MakeClip(c.clip));
    RECTL to{10, 10, 50, 30}, from{0, 0, 20, 10};
    ASSERT_TRUE(OemStretchBltROP(page.bits.so, source.so, nullptr, clip.get(), nullptr, nullptr,
                                 nullptr, &to, &from, nullptr, COLORONCOLOR, nullptr, c.rop4));
    const std::string& out = d.dev.fBytes;
    if (c.images == 2) ExpectThroughRegion(out);
    EXPECT_EQ(PclRasterImages(out).size(), size_t(std::max(c.images, 0)));
    EXPECT_EQ(page.bits.At(20, 20) != 0xFFFFFFu, c.images < 0);
  }
}

}  // namespace
