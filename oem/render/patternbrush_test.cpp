// Pattern brushes: the realised record of a hatch and of a 24-bit pattern,
// and the raster fills, pens and fill types that a fill or a line then
// sends, checked against the KV-GL/2 command forms RF, FT, AC, SV and NP.
#include "oem/render/patternbrush.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "oem/render/glemitter.h"
#include "oem/render/hooks.h"
#include "oem/render/pclpalette.h"
#include "oem/shared/oemdevmode.h"
#include "platform/ddi/gdi/engdraw.h"
#include "platform/ddi/gdi/engobj.h"
#include "testing/oemdevice.h"

namespace {

using kvgdi::Fix;

struct Device {
  explicit Device(uint32_t colorMode = 2, short resolution = 600) {
    pub.dmYResolution = pub.dmPrintQuality = resolution;
    dm.colorMode = colorMode;
    dev.fDevice.pPublicDM = &pub;
    dev.fDevice.pOEMDM = &dm;
    dev.fPdev.vectorOutput = 1;
    dev.fPdev.colorFormat = 4;
    dev.fPdev.currentPalette = dev.fPdev.lastRop = -1;
    dev.fPdev.pendingGlSetup = 1;
    PrepareGl(dev.Device());
    dev.fBytes.clear();
    surface.dhpdev = dev.Device();
  }
  std::string Take() {
    std::string out;
    out.swap(dev.fBytes);
    return out;
  }
  // An engine brush that the plug-in realises for this device.
  std::unique_ptr<kvgdi::Brush> Realising(std::unique_ptr<kvgdi::Brush> brush) {
    brush->realize = &OemRealizeBrush;
    brush->realizeTarget = &surface;
    return brush;
  }
  DEVMODEW pub{};
  OemPrivateDevmode dm{};
  KvOemTestDevice dev;
  SURFOBJ surface{};
};

// A hatch in the device's RGB palette form: red in the low byte.
constexpr ULONG kRedRgb = 0x2020C0, kWhite = 0xFFFFFF;

std::unique_ptr<kvgdi::Brush> Hatch(ULONG style) {
  return kvgdi::MakeHatchBrush(style, kRedRgb, kWhite);
}

// A locked 24-bit bitmap of the engine, its pixels 0x00RRGGBB.
struct Bitmap24 {
  Bitmap24(LONG w, LONG h) {
    handle =
        reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{w, h}, 0, BMF_24BPP, BMF_TOPDOWN, nullptr));
    so = EngLockSurface(handle);
  }
  ~Bitmap24() {
    EngUnlockSurface(so);
    EngDeleteSurface(handle);
  }
  HSURF handle;
  SURFOBJ* so;
};

// `count` pixels of one pen in an RF command.
std::string Pens(int count, int pen) {
  std::string s;
  for (int i = 0; i < count; ++i) s += std::to_string(pen) + ",";
  return s;
}

TEST(PatternBrush, AHatchIsRealisedAtTwiceItsSizeAt600Dpi) {
  struct Case {
    short resolution;
    LONG side;
  } cases[] = {{600, 16}, {1200, 16}, {300, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.resolution);
    Device d(2, c.resolution);
    auto brush = d.Realising(Hatch(HS_FDIAGONAL));
    auto* record = static_cast<RealizedBrush*>(BRUSHOBJ_pvGetRbrush(brush.get()));
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->bitmap, &record->pattern);
    const RealizedPattern& p = *record->bitmap;
    EXPECT_EQ(record->hatch, HS_FDIAGONAL);
    EXPECT_EQ(p.width, c.side);
    EXPECT_EQ(p.height, c.side);
    EXPECT_EQ(p.bitsPerPixel, 1u);
    ASSERT_EQ(p.paletteCount, 2u);
    EXPECT_EQ(std::vector<int>(p.palette, p.palette + 6),
              (std::vector<int>{192, 32, 32, 255, 255, 255}));
    // The diagonal's pixels are index 0, each engine pixel scale x scale.
    const LONG scale = c.side / 8;
    for (LONG y = 0; y < p.height; ++y)
      for (LONG x = 0; x < p.width; ++x)
        ASSERT_EQ(RealizedPixel(p, x, y), x / scale == y / scale ? 0u : 1u) << x << "," << y;
  }
}

TEST(PatternBrush, A24BitPatternIsIndexedByItsColours) {
  Device d(2, 300);
  Bitmap24 bits(3, 2);
  const ULONG colours[6] = {0x102030, 0x405060, 0x102030, 0x708090, 0x405060, 0x708090};
  for (int i = 0; i < 6; ++i) kvgdi::WritePixel(bits.so, i % 3, i / 3, colours[i]);
  XLATEOBJ toRgb{0, XO_TABLE, PAL_BGR, PAL_RGB, 0, nullptr};
  auto owner = kvgdi::MakeHatchBrush(0, 0, 0);  // any engine brush holds the record
  ASSERT_TRUE(OemRealizeBrush(owner.get(), &d.surface, bits.so, nullptr, &toRgb, 6));
  const auto* record = static_cast<const RealizedBrush*>(owner->pvRbrush);
  const RealizedPattern& p = record->pattern;
  EXPECT_EQ(p.bitsPerPixel, 8u);
  ASSERT_EQ(p.paletteCount, 3u);
  // First seen first; the palette in red, green, blue through the
  // translation.
  EXPECT_EQ(std::vector<int>(p.palette, p.palette + 9),
            (std::vector<int>{0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90}));
  const uint32_t expected[6] = {0, 1, 0, 2, 1, 2};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(RealizedPixel(p, i % 3, i / 3), expected[i]) << i;
}

TEST(PatternBrush, WhatCannotBeRealised) {
  Device d;
  auto owner = kvgdi::MakeHatchBrush(0, 0, 0);
  Bitmap24 many(257, 1);
  for (LONG x = 0; x < 257; ++x) kvgdi::WritePixel(many.so, x, 0, ULONG(x) * 0x010101 + 0x100);
  XLATEOBJ plain{0, XO_TABLE, PAL_BGR, PAL_RGB, 0, nullptr};
  EXPECT_FALSE(OemRealizeBrush(owner.get(), &d.surface, many.so, nullptr, &plain, 6))
      << "more than 256 colours";
  SetLastError(0);
  EXPECT_FALSE(OemRealizeBrush(owner.get(), &d.surface, nullptr, nullptr, &plain, 6));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  Bitmap24 one(1, 1);
  EXPECT_FALSE(OemRealizeBrush(owner.get(), &d.surface, one.so, nullptr, nullptr, 6));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(PatternBrush, MonochromeDevicesLeaveItToTheDriver) {
  Device d(1);
  static int calls;
  calls = 0;
  d.dev.fPdev.savedHooks[kHookRealizeBrush] = reinterpret_cast<PFN>(
      +[](BRUSHOBJ*, SURFOBJ*, SURFOBJ*, SURFOBJ*, XLATEOBJ*, ULONG) -> BOOL { return ++calls; });
  auto brush = d.Realising(Hatch(HS_CROSS));
  EXPECT_EQ(BRUSHOBJ_pvGetRbrush(brush.get()), nullptr) << "the driver made no record";
  EXPECT_EQ(calls, 1);
}

// A hatched rectangle: the pattern's pens, the raster fill of pen numbers,
// the anchor at the brush origin and fill type 11 with pattern 4.
TEST(PatternBrush, AHatchedFillDownloadsARasterFill) {
  Device d;
  auto brush = d.Realising(Hatch(HS_HORIZONTAL));
  PATHOBJ* path = EngCreatePath();
  PATHOBJ_bMoveTo(path, Fix(10, 20));
  POINTFIX rest[3] = {Fix(110, 20), Fix(110, 70), Fix(10, 70)};
  PATHOBJ_bPolyLineTo(path, rest, 3);
  PATHOBJ_bCloseFigure(path);
  CLIPOBJ* clip = kvgdi::MakeClip({{0, 0, 400, 300}});
  POINTL origin{3, 4};
  ASSERT_TRUE(OemFillPath(&d.surface, path, clip, brush.get(), &origin, 0x0D0D, FP_ALTERNATEMODE));
  std::string out = d.Take();
  // Two rows of the line (pen 0), fourteen of the background (pen 1).
  std::string fill = "PC0,192,32,32;PC1,255,255,255;RF4,16,16," + Pens(32, 0) + Pens(223, 1) + "1;";
  EXPECT_NE(out.find(fill), std::string::npos) << out;
  EXPECT_EQ(out.find("NP"), std::string::npos) << "two pens need no more than 12";
  EXPECT_NE(out.find("AC3,4;FT11,4;FP0;"), std::string::npos) << out;
  EXPECT_LT(out.find("RF4"), out.find("PA;PU")) << "downloaded before the polygon";

  // The pens were reloaded: a solid fill takes the first fill pen again.
  BRUSHOBJ solid{kRedRgb, nullptr, 0};
  ASSERT_TRUE(OemFillPath(&d.surface, path, clip, &solid, nullptr, 0x0D0D, FP_ALTERNATEMODE));
  out = d.Take();
  EXPECT_NE(out.find("PC7,192,32,32;"), std::string::npos) << out;
  EXPECT_NE(out.find("FT1;SP7;FP0;"), std::string::npos) << out;

  // Lines screen with pattern 3.
  LINEATTRS line{};
  ASSERT_TRUE(OemStrokePath(&d.surface, path, clip, nullptr, brush.get(), nullptr, &line, 0x0D0D));
  out = d.Take();
  EXPECT_NE(out.find("RF3,16,16,"), std::string::npos) << out;
  EXPECT_NE(out.find("AC0,0;SV2,3;"), std::string::npos) << out;
  EXPECT_EQ(out.find("EP;"), std::string::npos);
  EngDeleteClip(clip);
  EngDeletePath(path);
}

TEST(PatternBrush, MorePensThanTwelveRaiseThePenCountOnce) {
  Device d(2, 300);
  Bitmap24 bits(20, 1);
  for (LONG x = 0; x < 20; ++x) kvgdi::WritePixel(bits.so, x, 0, ULONG(x) * 0x0A0A0A);
  auto brush = d.Realising(kvgdi::MakePatternBrush(bits.so, nullptr));
  ASSERT_NE(brush, nullptr);
  VectorPaint paint;
  ASSERT_TRUE(MakeFillPaint(d.dev.Device(), &paint, nullptr, brush.get(), FP_WINDINGMODE));
  EXPECT_EQ(paint.kind, kPaintPattern);
  EXPECT_EQ(paint.fillMode, 1);
  std::string out = d.Take();
  EXPECT_EQ(out.rfind("NP20;PC0,0,0,0;PC1,10,10,10;", 0), 0u) << out;
  EXPECT_NE(
      out.find("PC19,190,190,190;RF4,20,1,0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19;"),
      std::string::npos)
      << out;
  ASSERT_TRUE(MakeFillPaint(d.dev.Device(), &paint, nullptr, brush.get(), 0));
  EXPECT_EQ(d.Take().find("NP"), std::string::npos) << "the count never shrinks or repeats";
}

TEST(PatternBrush, ABrushThatCannotBeRealisedPaintsBlack) {
  Device d;
  BRUSHOBJ foreign{0xFFFFFFFF, nullptr, 0};  // not the engine's: nothing realises it
  VectorPaint paint;
  ASSERT_TRUE(MakeFillPaint(d.dev.Device(), &paint, nullptr, &foreign, 0));
  EXPECT_EQ(paint.kind, kPaintSolid);
  EXPECT_EQ(d.Take(), "PC7,0,0,0;");
}

// A raster whose brush is a pattern takes the pattern under the text
// patterns' palette, then the raster palette again.
TEST(PatternBrush, ARasterBrushPatternSelectsPaletteThree) {
  Device d;
  d.dev.fPdev.currentPalette = 9;
  auto brush = d.Realising(Hatch(HS_CROSS));
  POINTL origin{0, 0};
  ASSERT_TRUE(
      SelectBrushColor(d.dev.Device(), brush.get(), &origin, d.dev.fPdev.rasterColor, BMF_1BPP));
  const std::string out = d.Take();
  ASSERT_NE(out.find("\x1b&p3S"), std::string::npos) << out;
  EXPECT_LT(out.find("\x1b&p3S"), out.find("RF4,16,16,"));
  const std::string tail = "\x1b*v0t4S\x1b&p9S";
  ASSERT_GE(out.size(), tail.size());
  EXPECT_EQ(out.substr(out.size() - tail.size()), tail) << out;

  // With no palette selected before, none is selected after.
  Device fresh;
  auto again = fresh.Realising(Hatch(HS_CROSS));
  ASSERT_TRUE(SelectBrushColor(fresh.dev.Device(), again.get(), &origin,
                               fresh.dev.fPdev.rasterColor, BMF_1BPP));
  const std::string first = fresh.Take();
  EXPECT_EQ(first.find("\x1b&p-1S"), std::string::npos);
  EXPECT_EQ(first.substr(first.size() - 7), "\x1b*v0t4S") << first;
}

}  // namespace
