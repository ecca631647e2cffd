// The raster palettes: palette commands to the byte, the palettes made at
// the first raster of a page, entries programmed from a translation, and
// the foreground colour in indexed and direct rasters.
#include "oem/render/pclpalette.h"

#include <gtest/gtest.h>

#include <string>

#include "oem/render/oempdev.h"
#include "testing/oemdevice.h"

namespace {

// Builds the data bytes one by one, because a string literal with a zero byte in it would end
// there when converted to std::string.
std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s.push_back(char(c));
  return s;
}

// The six data bytes are colour space, encoding, bits per index and three times 8. Encoding 1 is
// indexed and 3 is direct, so {2, 1, 1, 8, 8, 8} is a 1-bit indexed palette in colour space 2.
TEST(PclPalette, CreateWritesControlAndConfigureImageData) {
  struct Case {
    int32_t id, kind;
    uint8_t space;
    std::string expected;
  } cases[] = {
      {6, kPaletteDirect, 0, "\x1b&p6i6c6S\x1b*v6W" + Bytes({0, 3, 8, 8, 8, 8})},
      {9, kPaletteIndexed1, 2, "\x1b&p9i6c9S\x1b*v6W" + Bytes({2, 1, 1, 8, 8, 8})},
      {8, kPaletteIndexed4, 0, "\x1b&p8i6c8S\x1b*v6W" + Bytes({0, 1, 4, 8, 8, 8})},
      {7, kPaletteIndexed8, 0, "\x1b&p7i6c7S\x1b*v6W" + Bytes({0, 1, 8, 8, 8, 8})},
      // Palette 5 is always 8-bit indexed; palette 1 is configured only.
      {5, kPaletteDirect, 0, "\x1b&p5i6c5S\x1b*v6W" + Bytes({0, 1, 8, 8, 8, 8})},
      {1, kPaletteDirect, 0, "\x1b*v6W" + Bytes({0, 3, 8, 8, 8, 8})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    KvOemTestDevice d;
    EXPECT_TRUE(CreatePclPalette(d.Device(), c.id, c.space, c.kind));
    EXPECT_EQ(d.fBytes, c.expected);
  }
}

TEST(PclPalette, TheFirstRasterOfAPageMakesThePalettes) {
  KvOemTestDevice d;
  // 15 contains the 0x08 bit that asks for the palettes; the other three bits must survive, which
  // leaves 7.
  d.fPdev.modeFlags = 15;
  d.fPdev.currentPalette = 7;  // the cache before the palettes were made
  d.fPdev.paletteKind = 1;
  ASSERT_TRUE(SetupRasterPalette(d.Device(), BMF_8BPP));
  const std::string made = d.fBytes;
  // Position 0 shows that palette 9 comes first, before any selection.
  EXPECT_EQ(made.find("\x1b&p9i6c9S"), 0u);
  EXPECT_LT(made.find("\x1b&p8i6c8S"), made.find("\x1b&p7i6c7S"));
  // Making palette 6 last selected it: palette 7 is selected again.
  EXPECT_EQ(made.substr(made.size() - 5), "\x1b&p7S");
  EXPECT_EQ(d.fPdev.modeFlags, 7);
  EXPECT_EQ(d.fPdev.paletteKind, 2u);
  // An entry that no bitmap has loaded yet holds the value for no colour.
  EXPECT_EQ(d.fPdev.rasterColor.entryColor[200], 0xFFFFFFFFu);
  d.fBytes.clear();
  ASSERT_TRUE(SetupRasterPalette(d.Device(), BMF_24BPP));
  // The palettes exist now, so a change of format costs one selection. The 32-bit raster below
  // shares palette 6 with the 24-bit one and sends nothing.
  EXPECT_EQ(d.fBytes, "\x1b&p6S");
  d.fBytes.clear();
  ASSERT_TRUE(SetupRasterPalette(d.Device(), BMF_32BPP));
  EXPECT_EQ(d.fBytes, "");
}

TEST(PclPalette, IndexedBitmapsProgramTheirEntries) {
  KvOemTestDevice d;
  RasterColorState& raster = d.fPdev.rasterColor;
  // After the reset all 256 entries are flagged but have no colour, so the loads below send only
  // the entries they store themselves.
  ResetPaletteCache(d.Device());
  // GDI colours carry red in the low byte: 0x0000FF is red, and 0x302010 is sent as 16, 32, 48.
  ULONG table[3] = {0x0000FF, 0x00FF00, 0x302010};
  XLATEOBJ translation{};
  translation.cEntries = 3;
  translation.pulXlate = table;
  ASSERT_TRUE(LoadBitmapPalette(d.Device(), &translation, raster, BMF_4BPP, nullptr));
  EXPECT_EQ(d.fBytes, "\x1b*v255a0b0c0I\x1b*v0a255b0c1I\x1b*v16a32b48c2I");
  EXPECT_EQ(raster.entryCount, 3u);
  d.fBytes.clear();
  BRUSHOBJ brush{};
  brush.iSolidColor = 0x123456;
  // Without a translation, entry 0 is white and entry 1 the brush: 0x123456 gives 86, 52, 18.
  // Entry 2 of the earlier table is not sent again, because its flag was cleared.
  ASSERT_TRUE(LoadBitmapPalette(d.Device(), nullptr, raster, BMF_1BPP, &brush));
  EXPECT_EQ(d.fBytes, "\x1b*v255a255b255c0I\x1b*v86a52b18c1I");
  d.fBytes.clear();
  EXPECT_TRUE(LoadBitmapPalette(d.Device(), nullptr, raster, BMF_24BPP, &brush));
  EXPECT_EQ(d.fBytes, "") << "direct bitmaps have no entries";
}

TEST(PclPalette, ForegroundColourOfIndexedAndDirectRasters) {
  KvOemTestDevice d;
  RasterColorState& raster = d.fPdev.rasterColor;
  // -1 makes the first selection send its commands, whatever the colour.
  d.fPdev.currentColor = -1;
  raster.indexed8 = 1;
  raster.entryColor[0] = 0x00FF00;
  // Entry 0 becomes red, is selected, and returns to the green set above.
  ASSERT_TRUE(SelectRasterColor(d.Device(), raster, 0x0000FF));
  EXPECT_EQ(d.fBytes, "\x1b*v255a0b0c0I\x1b*v0t0S\x1b*v0a255b0c0I");
  d.fBytes.clear();
  ASSERT_TRUE(SelectRasterColor(d.Device(), raster, 0x0000FF));
  EXPECT_EQ(d.fBytes, "") << "the current colour";
  raster.indexed8 = 0;
  // In the direct raster, blue passes through entry 1, which is black before and after.
  ASSERT_TRUE(SelectRasterColor(d.Device(), raster, 0xFF0000));
  EXPECT_EQ(d.fBytes, "\x1b*v255a255b255c0I\x1b*v0a0b0c1I\x1b*v0a0b255c1I\x1b*v0t1S\x1b*v0a0b0c1I");
}

}  // namespace
