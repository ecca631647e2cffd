// The PCL 5 device's pen and brush paints in each colour mode, the gray
// patterns and the pattern table, read back through the disassembler.
#include <gtest/gtest.h>

#include "framework/pdl/pcl5/pcl5testhelp.h"
#include "framework/pdl/pcl5/pclpatterntable.h"
#include "framework/pipeline/gstate/rasterop.h"
#include "framework/pipeline/gstate/tintwiseattribute.h"

namespace {

using Lines = std::vector<std::string>;

// A page in the colour mode that document setting 296 gives (absent: the
// monochrome default), with an 8 x 8 matrix of thresholds 0, 4, ..., 252.
class Pcl5PaintTest : public ::testing::Test {
 protected:
  // With the option, a colour-option attribute whose text and vector
  // treatments differ, so that colours take palette 2 in vector mode.
  void Start(std::optional<int16_t> setting296, bool option = false) {
    if (option) {
      f.ChoiceValues(537, {{1, 11}, {2, 12}});
      f.ChoiceValues(533, {{3, 21}, {4, 22}});
      uint32_t key = kTintwiseKey;
      f.device->FindAttributeGroup(246)->AddChild(new GTintwiseAttribute(&key, 1, 3, 2, 4, 1, 4));
    }
    ASSERT_TRUE(f.StartColourPage(setting296));
  }
  GPcl5e& d() { return *f.device; }
  Lines Sent() { return f.Sent(); }
  void Vector() {
    d().EnterVectorMode(0);
    Sent();
  }

  Pcl5Fixture f;
};

TEST_F(Pcl5PaintTest, ColourBrushInVectorModeThenPcl) {
  Start(0, true);
  ASSERT_EQ(d().State().palette1Only, 0);
  ASSERT_EQ(d().State().colorMode, 1);
  Vector();
  GColorPaint red = ColourPaint(255, 0, 0);
  d().SetBrushColorPaint(&red);
  d().ApplyPaint(0, 2, 0);
  EXPECT_EQ(Sent(), (Lines{"GL FT1", "GL SP2", "GL PC2,255,0,0"}));
  d().ApplyPaint(0, 2, 0);
  EXPECT_EQ(Sent(), Lines{});
  d().LeaveVectorMode(0, false);
  Sent();
  d().ApplyPaint(0, 2, 0);
  EXPECT_EQ(Sent(),
            (Lines{"ESC&p1S", "ESC*v0T", "ESC*v255A", "ESC*v0B", "ESC*v0C", "ESC*v2I", "ESC*v2S"}));
  d().ApplyPaint(0, 2, 0);
  EXPECT_EQ(Sent(), Lines{});
  // Another colour goes out again in each mode.
  GColorPaint blue = ColourPaint(0, 0, 255);
  d().SetBrushColorPaint(&blue);
  d().ApplyPaint(0, 2, 0);
  EXPECT_EQ(Sent(), (Lines{"ESC*v0T", "ESC*v0A", "ESC*v0B", "ESC*v255C", "ESC*v2I", "ESC*v2S"}));
}

TEST_F(Pcl5PaintTest, ColourPenDefinesPenOne) {
  Start(0);
  Vector();
  GColorPaint green = ColourPaint(0, 200, 0);
  d().SetPenColorPaint(&green);
  // Palette 1 only (no colour option): pen 1 in palette 1, selected again
  // after the switch.
  EXPECT_EQ(Sent(), (Lines{"ESC%0A", "ESC&p1S", "ESC%B", "GL SP1", "GL PC1,0,200,0"}));
  d().SetPenColorPaint(&green);
  EXPECT_EQ(Sent(), Lines{});
}

TEST_F(Pcl5PaintTest, GrayModeSendsThreeEqualComponents) {
  Start(1, true);  // with colour-mode option 0
  ASSERT_EQ(d().State().colorMode, 0);
  Vector();
  GColorPaint red = ColourPaint(255, 0, 0);
  d().SetBrushColorPaint(&red);
  d().ApplyPaint(0, 2, 0);
  // (76 x 255 + 255) / 256
  EXPECT_EQ(Sent(), (Lines{"GL FT1", "GL SP2", "GL PC2,76,76,76"}));
}

TEST_F(Pcl5PaintTest, MonochromeShadingLevels) {
  Start(std::nullopt);
  ASSERT_EQ(d().State().colorMode, 2);
  Vector();
  struct Case {
    uint8_t level;
    const char* pen;
    Lines vectorBrush;
    const char* pclBrush;
  };
  for (const Case& c : {Case{0, "GL SV1,100", {"GL FT10,100", "GL CF2"}, "ESC*v0T"},
                        Case{255, "GL SV1,0", {"GL FT10,0", "GL CF2"}, "ESC*v1T"}}) {
    GColorPaint paint = ColourPaint(c.level, c.level, c.level);
    d().SetVectorMode(1);
    Sent();
    d().SetPenColorPaint(&paint);
    EXPECT_EQ(Sent(), Lines{c.pen});
    d().SetBrushColorPaint(&paint);
    d().ApplyPaint(0, 2, 0);
    EXPECT_EQ(Sent(), c.vectorBrush);
    d().LeaveVectorMode(0, false);
    Sent();
    d().ApplyPaint(0, 2, 0);
    EXPECT_EQ(Sent(), Lines{c.pclBrush});
    d().ApplyPaint(0, 2, 0);
    EXPECT_EQ(Sent(), Lines{});
  }
}

TEST_F(Pcl5PaintTest, GrayPatternDownloadedOnceForItsRange) {
  Start(std::nullopt);
  Vector();
  GColorPaint gray = ColourPaint(128, 128, 128);
  d().SetBrushColorPaint(&gray);
  d().ApplyPaint(0, 2, 0);
  // Level 128 (30, 59 and 11 per cent): printed where the threshold at row
  // x, column y is above it; format 20 header, 8 x 8 at 600 dots per inch.
  EXPECT_EQ(Sent(), (Lines{"ESC%0A", "ESC*c1G",
                           "ESC*c20W [14 00 01 00 00 08 00 08 02 58 02 58 "
                           "07 0f 0f 0f 0f 0f 0f 0f]",
                           "ESC%B", "GL FT22,1", "GL CF2"}));
  const PclPatternEntry& e = d().GetPatternTable()->GetEntry(0);
  EXPECT_EQ(e.kind, kPclPatternGray);
  EXPECT_EQ(e.low, 128);
  EXPECT_EQ(e.high, 132);
  // Levels 128 to 131 give the same pixels; 132 does not.
  GColorPaint near = ColourPaint(131, 131, 131);
  d().SetBrushColorPaint(&near);
  d().ApplyPaint(0, 2, 0);
  EXPECT_EQ(Sent(), (Lines{"GL FT22,1", "GL CF2"}));
  GColorPaint next = ColourPaint(132, 132, 132);
  d().SetBrushColorPaint(&next);
  d().ApplyPaint(0, 2, 0);
  const Lines lines = Sent();
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[1], "ESC*c2G");
  EXPECT_EQ(lines[2].substr(lines[2].size() - 24), "07 07 0f 0f 0f 0f 0f 0f]");
  // A gray pen screens its vectors with the pattern.
  d().SetPenColorPaint(&near);
  EXPECT_EQ(Sent(), Lines{"GL SV22,1"});
}

// A matrix of 4 columns and 2 rows is read by row and column as it stands
// (never with the pattern column as a row index past its rows).
TEST(Pcl5GrayPattern, NonSquareMatrix) {
  Pcl5Fixture f;
  f.Capabilities({1, 2});
  f.PageSizes({{2, "#1B&l2A", 2}});
  f.Matrix(4, 2, {10, 50, 90, 130, 170, 210, 250, 30});
  f.PageMedium(LetterMedium());
  ASSERT_EQ(f.StartDocument(), 0);
  ASSERT_EQ(f.StartPage(), 0);
  f.Sent();
  GColorPaint gray = ColourPaint(100, 100, 100);
  f.device->SetBrushColorPaint(&gray);
  f.device->ApplyPaint(0, 2, 0);
  EXPECT_EQ(f.Sent(), (Lines{"ESC*c1G", "ESC*c14W [14 00 01 00 00 02 00 04 02 58 02 58 10 e0]",
                             "ESC*c1G", "ESC*v4T"}));
  const PclPatternEntry& e = f.device->GetPatternTable()->GetEntry(0);
  EXPECT_EQ(e.low, 90);
  EXPECT_EQ(e.high, 130);
}

TEST_F(Pcl5PaintTest, PatternTableWrapsPastTheSlotInUse) {
  Start(std::nullopt);
  GPclPatternTable& table = *d().GetPatternTable();
  TestRasterPaint empty{GBitmap()};
  // 256 raster brushes take ids 1 to 256; the 257th id 1 again.
  for (int i = 1; i <= 256; ++i) {
    d().SetBrushRasterPaint(&empty);
    ASSERT_EQ(d().State().currentPattern, i);
  }
  d().SetBrushRasterPaint(&empty);
  EXPECT_EQ(d().State().currentPattern, 1);
  EXPECT_EQ(table.GetUsedCount(), 256);
  // A paint without pixels wrote nothing and keeps palette 0.
  EXPECT_EQ(Sent(), Lines{});
  uint8_t palette = 9;
  table.GetEntryPalette(1, &palette);
  EXPECT_EQ(palette, 0);
}

TEST_F(Pcl5PaintTest, AllocationSkipsTheCurrentPattern) {
  Start(std::nullopt);
  GPclPatternTable& table = *d().GetPatternTable();
  TestRasterPaint empty{GBitmap()};
  d().SetBrushRasterPaint(&empty);  // slot 0, in use
  uint16_t slot = 0;
  for (int i = 0; i < 255; ++i) table.AllocateSlot(&slot);
  ASSERT_EQ(slot, 255);
  table.AllocateSlot(&slot);
  EXPECT_EQ(slot, 1);
  EXPECT_EQ(table.GetNextSlot(), 2);
}

TEST_F(Pcl5PaintTest, RasterBrushThenColourBrush) {
  Start(std::nullopt);
  std::vector<uint8_t> rows(8, 0xAA);
  TestRasterPaint paint(MakeBitmap(8, 8, 1, rows), 0, 1);
  d().SetBrushRasterPaint(&paint);
  EXPECT_EQ(d().State().brushPaintKind, 1);
  const Lines download = Sent();
  ASSERT_EQ(download.size(), 2u);
  EXPECT_EQ(download[0], "ESC*c1G");
  EXPECT_EQ(download[1].substr(0, 46), "ESC*c20W [14 00 01 00 00 08 00 08 02 58 02 58 ");
  Vector();
  d().ApplyPaint(d().State().brushPaintKind, 2, 0);
  EXPECT_EQ(Sent(), (Lines{"GL FT22,1", "GL CF2"}));
  GColorPaint black = ColourPaint(0, 0, 0);
  d().SetBrushColorPaint(&black);
  EXPECT_EQ(d().State().brushPaintKind, 0);
  d().ApplyPaint(0, 2, 0);
  EXPECT_EQ(Sent(), (Lines{"GL FT10,100", "GL CF2"}));
  EXPECT_EQ(d().State().currentPattern, 1);
}

TEST_F(Pcl5PaintTest, ForceBlackOverColourAndRasterBrushes) {
  Start(0, true);
  Vector();
  GColorPaint red = ColourPaint(255, 0, 0);
  d().SetBrushColorPaint(&red);
  d().SetForceBlackBrush(1);
  d().ApplyPaint(0, 2, 0);
  EXPECT_EQ(Sent(), (Lines{"GL FT1", "GL SP2", "GL PC2,0,0,0"}));
  // A raster brush is painted black too (sent again: the paint changed).
  TestRasterPaint empty{GBitmap()};
  d().SetBrushRasterPaint(&empty);
  d().ApplyPaint(d().State().brushPaintKind, 2, 0);
  EXPECT_EQ(Sent(), (Lines{"GL PC2,0,0,0"}));
  d().ApplyPaint(d().State().brushPaintKind, 2, 0);
  EXPECT_EQ(Sent(), Lines{});
  // Without force black the pattern is the fill again.
  d().SetForceBlackBrush(0);
  d().ApplyPaint(d().State().brushPaintKind, 2, 0);
  EXPECT_EQ(Sent(), (Lines{"GL FT22,1", "GL CF2"}));
}

}  // namespace
