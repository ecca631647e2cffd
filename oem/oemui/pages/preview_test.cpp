// The page preview against layouts worked by hand from its formulas: the
// frames, sheet and grid for 1, 2, 6 and 16 pages a sheet, the level
// normalising, booklets, fit to paper, scaling, EconoMode, posters and
// staples, read from the paint record and the frame's pixels.
#include "oem/oemui/preview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "oem/oemui/oemmodule.h"
#include "platform/win32/gdi/printerdc.h"
#include "platform/win32/window/commctrl.h"

// The plug-in's resources entered into the test's own module.
void RegisterOemUiResources();

namespace {

constexpr int kLetterWidth = 2159, kLetterHeight = 2794;
constexpr int kA4Width = 2100, kA4Height = 2970;

class PreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kvwin::ResetWindows();
    kvwin::ResetWindowSurfaces();
    RegisterOemUiResources();
    fDialog =
        CreateWindowExW(0, u"#32770", u"", WS_POPUP, 0, 0, 400, 300, nullptr, 0, nullptr, nullptr);
    SetWindowPos(fDialog, nullptr, 0, 0, 400, 300, SWP_NOZORDER);
    // 53 x 75 and 86 x 48 dialog units at base units 8 by 16.
    fPortrait = Frame(kPreviewPortraitFrame, 20, 30, 106, 150);
    fLandscape = Frame(kPreviewLandscapeFrame, 140, 30, 172, 96);
    fRequest = Defaults();
  }
  void TearDown() override {
    kvwin::SetScreenBitsPerPixel(24);
    kvwin::ResetWindowSurfaces();
    kvwin::ResetWindows();
  }
  HWND Frame(int id, int x, int y, int cx, int cy) {
    HWND frame = CreateWindowExW(0, u"Button", u"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, x, y, cx,
                                 cy, fDialog, id, nullptr, nullptr);
    SetWindowPos(frame, nullptr, x, y, cx, cy, SWP_NOZORDER);
    return frame;
  }
  // What a page hands over for one Letter page, one-sided, no watermark.
  PreviewDescriptor Defaults() const {
    PreviewDescriptor d{};
    d.orientation = 1;
    d.duplex = 1;
    d.pagesPerSheet = 1;
    d.econoMode = 2;
    d.scale = 100;
    d.letterOrA4 = 1;
    d.processorLevel = 3;
    d.colourDevice = 1;
    d.portraitFrame = fPortrait;
    d.landscapeFrame = fLandscape;
    d.noWatermark = 1;
    d.paperWidth = kLetterWidth, d.paperHeight = kLetterHeight;
    const std::u16string face = u"Arial", text = u"Draft";
    std::copy(face.begin(), face.end(), d.watermark.fontFace);
    std::copy(text.begin(), text.end(), d.watermark.text);
    d.watermark.textLength = 5;
    d.watermark.size = 720;
    d.watermark.angle = 45;
    d.watermark.colourCode = 1;
    d.watermark.shadeIndex = 2;
    for (int32_t& t : d.posterTiles) t = 1;
    return d;
  }
  HWND Painted() {
    fPreview.SetRequest(fRequest);
    kvwin::ResetWindowSurfaces();
    fPreview.Paint();
    return fPreview.Layout().frame;
  }
  std::vector<std::string> Records() { return kvwin::WindowDrawRecords(fPreview.Layout().frame); }
  bool Has(const std::string& line) {
    const auto r = Records();
    return std::find(r.begin(), r.end(), line) != r.end();
  }
  int Count(const std::string& part) {
    int n = 0;
    for (const std::string& line : Records()) n += line.find(part) != std::string::npos;
    return n;
  }
  COLORREF Pixel(int x, int y) { return kvwin::WindowPixel(fPreview.Layout().frame, x, y); }

  HWND fDialog = nullptr, fPortrait = nullptr, fLandscape = nullptr;
  PreviewDescriptor fRequest{};
  CPreview fPreview;
};

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

#define EXPECT_RECT(r, l, t, rr, b)           \
  EXPECT_TRUE(SameRect(r, RECT{l, t, rr, b})) \
      << (r).left << " " << (r).top << " " << (r).right << " " << (r).bottom

// Letter in the portrait frame (106 x 150): drawn 2159 x 106 / 2794 = 81
// by 2794 x 150 / 4318 = 97, centred at (12, 26); m = 178 / 28 = 6.
// 2 pages portrait go to the landscape frame (172 x 96) across: 2794 x 172
// / 4318 = 111 by 2159 x 96 / 2794 = 74 at (30, 11), m = 6, a = 150,
// cells 62 high and 41 wide, gaps 6 and 9. 6 pages landscape go to the
// portrait frame: 3 x 2, a = 83, cells 28 x 24, gaps 6 and 8. 16 pages:
// a = 119, cells 13 x 16, gaps 6 and 5.
TEST_F(PreviewTest, FramesAndGridsFollowThePagesPerSheet) {
  struct Case {
    int orientation, choice;
    bool portraitFrame;
    RECT sheet;
    int rows, columns, cellWidth, cellHeight, vgap, hgap;
    RECT first, last;
  } cases[] = {
      {1, 1, true, {12, 26, 93, 123}, 1, 1, 81, 97, 0, 0, {12, 26, 93, 123}, {12, 26, 93, 123}},
      {1, 2, false, {30, 11, 141, 85}, 1, 2, 41, 62, 6, 9, {39, 17, 80, 79}, {89, 17, 130, 79}},
      {2, 4, true, {12, 26, 93, 123}, 3, 2, 28, 24, 6, 8, {20, 32, 48, 56}, {56, 92, 84, 116}},
      {1, 6, true, {12, 26, 93, 123}, 4, 4, 13, 16, 6, 5, {17, 32, 30, 48}, {71, 98, 84, 114}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choice);
    fRequest.orientation = static_cast<int16_t>(c.orientation);
    fRequest.pagesPerSheet = c.choice;
    Painted();
    const PreviewLayout& l = fPreview.Layout();
    EXPECT_EQ(l.frame, c.portraitFrame ? fPortrait : fLandscape);
    EXPECT_EQ(IsWindowVisible(fPortrait) != 0, c.portraitFrame);
    EXPECT_EQ(IsWindowVisible(fLandscape) != 0, !c.portraitFrame);
    EXPECT_RECT(l.sheet, c.sheet.left, c.sheet.top, c.sheet.right, c.sheet.bottom);
    EXPECT_EQ(l.margin, 6);
    EXPECT_EQ(l.rows, c.rows);
    EXPECT_EQ(l.columns, c.columns);
    EXPECT_EQ(l.cellWidth, c.cellWidth);
    EXPECT_EQ(l.cellHeight, c.cellHeight);
    EXPECT_EQ(l.verticalGap, c.vgap);
    EXPECT_EQ(l.horizontalGap, c.hgap);
    ASSERT_EQ(l.cells.size(), size_t(c.rows * c.columns));
    EXPECT_RECT(l.cells.front(), c.first.left, c.first.top, c.first.right, c.first.bottom);
    EXPECT_RECT(l.cells.back(), c.last.left, c.last.top, c.last.right, c.last.bottom);
    // The paper in the stock white with the black pen, first of all.
    const std::string paper = "Rectangle " + std::to_string(c.sheet.left) + " " +
                              std::to_string(c.sheet.top) + " " + std::to_string(c.sheet.right) +
                              " " + std::to_string(c.sheet.bottom) + " #FFFFFF #000000 0";
    ASSERT_FALSE(Records().empty());
    EXPECT_EQ(Records().front(), paper);
  }
}

TEST_F(PreviewTest, TheRequestIsNormalisedForThePrintProcessorLevel) {
  struct Case {
    int level, choice, borders, booklet, order, scale;
    int wantChoice, wantBorders, wantBooklet, wantOrder, wantScale;
  } cases[] = {
      {1, 3, 1, 1, 2, 50, 1, 0, 0, 0, 100},  // one page at 100 %, plain
      {2, 3, 0, 1, 2, 50, 3, 1, 1, 0, 50},   // borders always, order 0
      {3, 0, 0, 0, 3, 10, 1, 0, 0, 3, 25},   // choice 0 is 1; scale from 25
      {3, 5, 1, 0, 1, 999, 5, 1, 0, 1, 400},
  };
  for (const Case& c : cases) {
    PreviewDescriptor d = Defaults();
    d.processorLevel = c.level, d.pagesPerSheet = c.choice, d.pageBorders = c.borders;
    d.booklet = c.booklet, d.pageOrder = c.order, d.scale = c.scale;
    fPreview.SetRequest(d);
    const PreviewDescriptor& r = fPreview.Request();
    EXPECT_EQ(r.pagesPerSheet, c.wantChoice) << c.level;
    EXPECT_EQ(r.pageBorders, c.wantBorders) << c.level;
    EXPECT_EQ(r.booklet, c.wantBooklet) << c.level;
    EXPECT_EQ(r.pageOrder, c.wantOrder) << c.level;
    EXPECT_EQ(r.scale, c.wantScale) << c.level;
  }
  // Only the first n x n poster flags are taken.
  PreviewDescriptor d = Defaults();
  d.tilesPerSide = 2;
  fPreview.SetRequest(d);
  EXPECT_EQ(fPreview.Request().posterTiles[3], 1);
  EXPECT_EQ(fPreview.Request().posterTiles[4], 0);
}

// Booklet 2: the right cell is page 1, the heading glyph stands on page 2
// (the left cell), and the turn-page symbol is the mirrored one at the
// paper's bottom-left corner (30, 85 - 24).
TEST_F(PreviewTest, ARightToLeftBookletNumbersFromTheRight) {
  fRequest.pagesPerSheet = 2;
  fRequest.booklet = 2;
  fRequest.duplex = 2;
  Painted();
  const PreviewLayout& l = fPreview.Layout();
  ASSERT_EQ(l.cells.size(), 2u);
  EXPECT_EQ(l.cells[0].left, 89);
  EXPECT_EQ(l.cells[1].left, 39);
  // i = 41 / 28 + 62 / 28 = 3: the glyph's white ground at (39 + 3 - 1, 17 + 3 - 1).
  EXPECT_TRUE(Count("FillRect 41 19 ") == 1) << Count("FillRect 41 19 ");
  EXPECT_TRUE(Has("Blit 30 61 24 24 00660046"));
  // Bitmap 140 is 137 mirrored: its arrow's blue at column 23 - 10, row 11.
  EXPECT_EQ(Pixel(30 + 13, 61 + 11), RGB(0, 0, 255));
  // Its clear corner lets the paper's black edge through.
  EXPECT_EQ(Pixel(30, 61), RGB(0, 0, 0));
  // The fold line at x = 30 + 111 / 2 - 1 = 84.
  EXPECT_TRUE(Has("Line 84 11 84 85 #808080 2"));
}

// Letter fitted onto A4: height ratio 106.3, width 97.27: not the same size,
// so the page is outlined dotted inside the A4 outline; with scale to fit
// the page is 97 % and centred on the A4 area.
TEST_F(PreviewTest, FitToPaperOutlinesThePageOnTheTargetPaper) {
  fRequest.fitToPaper = 1;
  fRequest.targetWidth = kA4Width, fRequest.targetHeight = kA4Height;
  fRequest.scaleToFit = 1;
  Painted();
  const PreviewLayout& l = fPreview.Layout();
  // A4: 2100 x 106 / 2794 = 79 by 2970 x 150 / 4318 = 103, at (13, 23).
  EXPECT_RECT(l.paper, 13, 23, 92, 126);
  EXPECT_FALSE(l.sameSize);
  EXPECT_EQ(l.scale, 97);
  // The cell: 81 x 97 / 100 = 78 by 97 x 97 / 100 = 94, centred on the A4.
  ASSERT_EQ(l.cells.size(), 1u);
  EXPECT_RECT(l.cells[0], 13, 27, 91, 121);
  EXPECT_TRUE(Has("Rectangle 13 27 91 121 - #808080 2"));
  EXPECT_TRUE(Has("Rectangle 13 23 92 126 - #000000 0"));

  // The same paper on both sides: no dotted outline.
  fRequest.targetWidth = kLetterWidth, fRequest.targetHeight = kLetterHeight;
  Painted();
  EXPECT_TRUE(fPreview.Layout().sameSize);
  EXPECT_EQ(Count("#808080 2"), 0);
}

// Scale 25: the cell is 20 x 24, i = 0, and the lines move by m - i = 6;
// scale 400: i = 324 / 28 + 388 / 28 = 24 and the lines run to the
// sheet's right edge (93).
TEST_F(PreviewTest, ScalingMovesOrStretchesTheTextLines) {
  fRequest.scale = 25;
  Painted();
  EXPECT_EQ(fPreview.Layout().cellWidth, 20);
  EXPECT_TRUE(Has("Line 18 32 38 32 #808080 0"));
  fRequest.scale = 400;
  Painted();
  EXPECT_EQ(fPreview.Layout().inner, 24);
  EXPECT_TRUE(Has("Line 60 50 93 50 #808080 0"));
}

// EconoMode lightens halfway to white what it marks; the stock paper, the
// fold line and the staples keep their colours.
TEST_F(PreviewTest, EconoModeLightensThePictureButNotTheMarks) {
  EXPECT_EQ(fPreview.PreviewColor(128, 128, 128), RGB(128, 128, 128));
  fRequest.econoMode = 3;
  fRequest.pagesPerSheet = 2;
  fRequest.booklet = 1;
  fRequest.stapleCode = 9;
  Painted();
  EXPECT_EQ(fPreview.PreviewColor(128, 128, 128), RGB(192, 192, 192));
  EXPECT_EQ(fPreview.PreviewColor(0, 0, 255), RGB(128, 128, 255));
  EXPECT_GT(Count("#C0C0C0 0"), 0);  // the text lines
  EXPECT_EQ(Records().front(), "Rectangle 30 11 141 85 #FFFFFF #000000 0");
  EXPECT_TRUE(Has("Line 84 11 84 85 #808080 2"));
  // Saddle stitches on the fold, centred at 11 + 74 / 3 and 85 - 74 / 3.
  EXPECT_TRUE(Has("Line 84 32 84 38 #000000 0"));
  EXPECT_TRUE(Has("Line 84 58 84 64 #000000 0"));
  EXPECT_EQ(Pixel(84, 35), RGB(0, 0, 0));
  EXPECT_EQ(Pixel(83, 35), RGB(0, 0, 0));  // two pixels wide
}

// Option 3: a 5 x 5 grid over the sheet, dividers at 12 + k x 81 / 5 and
// 26 + k x 97 / 5; tile 7 (row 1, column 2) is not printed and grey.
TEST_F(PreviewTest, APosterShowsItsTilesAndTheOnesLeftOut) {
  fRequest.posterOn = 1;
  fRequest.posterOption = 3;
  fRequest.tilesPerSide = 5;
  fRequest.posterTiles[7] = 0;
  Painted();
  for (int x : {28, 44, 60, 76})
    EXPECT_TRUE(
        Has("FillRect " + std::to_string(x - 1) + " 26 " + std::to_string(x + 1) + " 123 #808080"))
        << x;
  EXPECT_TRUE(Has("Rectangle 46 47 58 62 #C0C0C0 #000000 0"));
  EXPECT_EQ(Count("#C0C0C0 #000000"), 1);
  EXPECT_EQ(Pixel(52, 54), RGB(192, 192, 192));
  EXPECT_TRUE(Has("Line 13 125 93 125 #717171 0"));  // the shadow
  // An option out of range draws no tiles and no shadow.
  fRequest.posterOption = 4;
  Painted();
  EXPECT_EQ(Count("#717171"), 0);
  EXPECT_EQ(Count("#C0C0C0 #000000"), 0);
}

// On a display of 8 bits a pixel the watermark is drawn black between two
// inversions of the cell; the pixels come out as on a true-colour display.
TEST_F(PreviewTest, AWatermarkOnAPaletteDisplayShowsInItsColour) {
  fRequest.noWatermark = 0;
  Painted();
  const int width = 106, height = 150;
  std::vector<COLORREF> trueColour;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) trueColour.push_back(Pixel(x, y));
  EXPECT_EQ(Count("PatInvert"), 0);
  // Red at shade 165: (255, 165, 165) somewhere in the cell.
  EXPECT_NE(std::find(trueColour.begin(), trueColour.end(), RGB(255, 165, 165)), trueColour.end());
  kvwin::SetScreenBitsPerPixel(8);
  Painted();
  EXPECT_EQ(Count("PatInvert 12 26 93 123 #FFA5A5"), 2);
  std::vector<COLORREF> palette;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) palette.push_back(Pixel(x, y));
  EXPECT_EQ(palette, trueColour);
}

// Every pen, brush, font, bitmap, context and region goes with the paint.
TEST_F(PreviewTest, APaintLeavesNoGdiObjectBehind) {
  fRequest.pagesPerSheet = 6;
  fRequest.duplex = 2;
  fRequest.pageBorders = 1;
  fRequest.noWatermark = 0;
  fRequest.stapleCode = 2;
  fPreview.SetRequest(fRequest);
  fPreview.Paint();  // the frame's surface and the stock objects are made once
  const long before = kvwin::LiveGdiObjects();
  fPreview.Paint();
  EXPECT_EQ(kvwin::LiveGdiObjects(), before);
}

// Staples by code and accessory on Letter in portrait: along the left
// edge (x = 12 + 4) for the general stapler, a diagonal at the top-left
// for the diagonal-corner stapler, nothing for a code out of range.
TEST_F(PreviewTest, StaplesFollowTheCodeAndTheAccessory) {
  struct Case {
    int code, accessory;
    std::vector<std::string> lines;
  } cases[] = {
      {1, 0, {"Line 16 29 16 33 #000000 0"}},
      {2, 0, {"Line 16 50 16 54 #000000 0", "Line 16 99 16 95 #000000 0"}},
      {8, 1, {"Line 14 28 20 34 #000000 0"}},
      {1, 2, {"Line 15 29 21 29 #000000 0"}},
      {12, 0, {}},
  };
  for (const Case& c : cases) {
    fRequest.stapleCode = c.code;
    fRequest.accessoryClass = c.accessory;
    Painted();
    for (const std::string& line : c.lines) EXPECT_TRUE(Has(line)) << c.code << ": " << line;
    if (c.lines.empty()) {
      for (const std::string& line : Records())
        EXPECT_FALSE(line.rfind("Line", 0) == 0 && line.find("#000000") != std::string::npos)
            << line;
    }
  }
}

TEST_F(PreviewTest, TheUpdateRectangleCoversBothFramesAndTen) {
  const RECT r = CPreview::GetUpdateRect(fDialog, kPreviewPortraitFrame, kPreviewLandscapeFrame);
  EXPECT_RECT(r, 10, 20, 322, 190);
}

TEST_F(PreviewTest, AZeroFrameIsLaidOutAsTheReferenceSheet) {
  SetWindowPos(fPortrait, nullptr, 0, 0, 0, 0, SWP_NOZORDER);
  Painted();
  // 2159 x 2794 / 2794 by 2794 x 4318 / 4318, centred in 2794 x 4318.
  EXPECT_RECT(fPreview.Layout().sheet, 317, 762, 2476, 3556);
}

}  // namespace
