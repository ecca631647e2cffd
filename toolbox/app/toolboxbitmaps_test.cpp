/*
 * Runs the bitmap helpers on tiny pictures written out as rows of colours and compares the pixels
 * read back with the expected rows. One pair of functions turns rows into a GDI bitmap and back.
 * The fixture fixes the button-face colour for the length of each test and holds an application
 * object, which the drawing code finds through CToolboxApp::Instance. The last test goes through a
 * page's item drawing instead of calling the helpers directly.
 */
#include "toolbox/app/toolboxbitmaps.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/win32/gdi/gdiraster.h"
#include "toolbox/app/toolboxapp.h"
#include "toolbox/app/toolboxpage.h"

namespace {

constexpr COLORREF kDarkRed = RGB(128, 0, 0);
// The three channels differ, so a result with red and blue swapped would not pass.
constexpr COLORREF kFace = RGB(0xC0, 0xC8, 0xD0);
constexpr COLORREF kMagenta = RGB(255, 0, 255);

using Rows = std::vector<std::vector<COLORREF>>;

// A bitmap with these pixels, rows top first.
HBITMAP Bitmap(const Rows& rows) {
  HDC dc = CreateCompatibleDC(nullptr);
  // The width comes from the first row, so there must be at least one row and none may be longer
  // than the first. The caller deletes the bitmap.
  HBITMAP b =
      CreateCompatibleBitmap(dc, static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
  HGDIOBJ old = SelectObject(dc, b);
  for (size_t y = 0; y < rows.size(); ++y)
    for (size_t x = 0; x < rows[y].size(); ++x)
      SetPixel(dc, static_cast<int>(x), static_cast<int>(y), rows[y][x]);
  // A bitmap can be selected into one context at a time, so it is taken out before tests select it
  // elsewhere.
  SelectObject(dc, old);
  DeleteDC(dc);
  return b;
}

// The bitmap must not be selected in another context during the call; the tests therefore put the
// old bitmap back before they compare.
Rows Pixels(HBITMAP bitmap) {
  BITMAP info{};
  GetObjectA(bitmap, sizeof info, &info);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  Rows rows(static_cast<size_t>(info.bmHeight), std::vector<COLORREF>(info.bmWidth));
  for (int y = 0; y < info.bmHeight; ++y)
    for (int x = 0; x < info.bmWidth; ++x) rows[y][x] = GetPixel(dc, x, y);
  SelectObject(dc, old);
  DeleteDC(dc);
  return rows;
}

class ToolboxBitmapsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fSavedFace = GetSysColor(COLOR_BTNFACE);
    kvwin::SetSysColor(COLOR_BTNFACE, kFace);
    fDc = CreateCompatibleDC(nullptr);
  }
  void TearDown() override {
    DeleteDC(fDc);
    kvwin::SetSysColor(COLOR_BTNFACE, fSavedFace);
    // Takes away the module a test may have installed, so that the next test starts without it.
    kvwin::RemoveGdi32Module();
  }
  DWORD fSavedFace = 0;
  HDC fDc = nullptr;
  // Built before SetUp runs; its constructor makes it the current instance if there is none.
  CToolboxApp fApp;
};

TEST_F(ToolboxBitmapsTest, TheBannersDarkRedTakesTheButtonFace) {
  // nearRed is one step of red away from the replaced colour, so a match that wasn't exact would
  // show.
  const COLORREF nearRed = RGB(129, 0, 0), black = 0, white = RGB(255, 255, 255);
  HBITMAP banner =
      Bitmap({{kDarkRed, nearRed, black, kDarkRed}, {white, kDarkRed, kMagenta, 0x123456}});
  RecolourBitmap(banner, fDc, kDarkRed);
  EXPECT_EQ(Pixels(banner),
            (Rows{{kFace, nearRed, black, kFace}, {white, kFace, kMagenta, 0x123456}}));
  DeleteObject(banner);
}

TEST_F(ToolboxBitmapsTest, RecolouringLeavesTheBitmapWhenThereIsNothingToDo) {
  const Rows rows{{kDarkRed, RGB(1, 2, 3)}, {RGB(4, 5, 6), kDarkRed}};
  HBITMAP banner = Bitmap(rows);
  RecolourBitmap(banner, nullptr, kDarkRed);
  RecolourBitmap(nullptr, fDc, kDarkRed);
  // With the face itself dark red, the third call has nothing to replace, just as the two before
  // it lack a context or a bitmap.
  kvwin::SetSysColor(COLOR_BTNFACE, kDarkRed);
  RecolourBitmap(banner, fDc, kDarkRed);
  EXPECT_EQ(Pixels(banner), rows);
  DeleteObject(banner);
}

TEST_F(ToolboxBitmapsTest, TransparentPixelsLeaveTheTargetAsItWas) {
  const COLORREF bg = RGB(10, 20, 30), a = RGB(200, 100, 50), b = RGB(1, 2, 3);
  HBITMAP target = Bitmap(Rows(4, std::vector<COLORREF>(6, bg)));
  HBITMAP picture = Bitmap({{a, kMagenta, b}, {kMagenta, b, a}});
  // Drawing blackens the picture's transparent pixels on the way, so the later comparison with
  // this copy proves that they are restored.
  const Rows pictureBefore = Pixels(picture);
  HGDIOBJ old = SelectObject(fDc, target);
  // At (2, 1) the 3 by 2 picture covers columns 2 to 4 of rows 1 and 2. Its magenta pixels fall on
  // column 3 of row 1 and column 2 of row 2, which keep bg.
  DrawTransparentBitmap(picture, fDc, kMagenta, 2, 1);
  SelectObject(fDc, old);
  EXPECT_EQ(Pixels(target), (Rows{{bg, bg, bg, bg, bg, bg},
                                  {bg, bg, a, bg, b, bg},
                                  {bg, bg, bg, b, a, bg},
                                  {bg, bg, bg, bg, bg, bg}}));
  EXPECT_EQ(Pixels(picture), pictureBefore);
  DeleteObject(target);
  DeleteObject(picture);
}

TEST_F(ToolboxBitmapsTest, RightToLeftKeepsTheBitmapsOrientationWhereTheSystemCan) {
  struct Case {
    bool gdi32;
    bool rightToLeft;
    DWORD layout;
  };
  // The layout is expected only with both the module and a right-to-left application; otherwise it
  // stays at 0.
  const Case cases[] = {
      {true, true, LAYOUT_BITMAPORIENTATIONPRESERVED}, {true, false, 0}, {false, true, 0}};
  for (const Case& c : cases) {
    if (c.gdi32)
      kvwin::InstallGdi32Module();
    else
      kvwin::RemoveGdi32Module();
    fApp.SetRightToLeft(c.rightToLeft);
    // A new context for each case, because the drawing leaves the layout set on the context it was
    // given.
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP target = Bitmap({{0, 0}});
    HBITMAP picture = Bitmap({{RGB(9, 9, 9)}});
    HGDIOBJ old = SelectObject(dc, target);
    DrawTransparentBitmap(picture, dc, kMagenta, 0, 0);
    EXPECT_EQ(GetLayout(dc), c.layout) << c.gdi32 << c.rightToLeft;
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(9, 9, 9));
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(target);
    DeleteObject(picture);
  }
}

TEST_F(ToolboxBitmapsTest, PagesDrawTheirBannerAndPictureOnly) {
  CToolboxPage page(587, 8, nullptr);
  HBITMAP target = Bitmap(Rows(3, std::vector<COLORREF>(5, RGB(7, 7, 7))));
  HBITMAP banner = Bitmap({{kDarkRed, RGB(50, 60, 70)}});
  HGDIOBJ old = SelectObject(fDc, target);
  DRAWITEMSTRUCT item{};
  item.hDC = fDc;
  // Two wide and one high like the banner, so it lands on columns 3 and 4 of the last row.
  item.rcItem = {3, 2, 5, 3};
  item.CtlID = kBanner;
  EXPECT_EQ(page.OnDrawItem(&item), 1);  // no banner yet: nothing drawn
  fApp.SetBanner(banner);
  EXPECT_EQ(page.OnDrawItem(&item), 1);
  item.CtlID = kPrinterPicture;
  EXPECT_EQ(page.OnDrawItem(&item), 1);  // no picture
  item.CtlID = 999;
  EXPECT_EQ(page.OnDrawItem(&item), 0);
  SelectObject(fDc, old);
  const COLORREF g = RGB(7, 7, 7);
  // The banner's dark red pixel arrives as kFace: it is recoloured on the way through SetBanner
  // and the page's drawing.
  EXPECT_EQ(Pixels(target),
            (Rows{{g, g, g, g, g}, {g, g, g, g, g}, {g, g, g, kFace, RGB(50, 60, 70)}}));
  DeleteObject(target);
  DeleteObject(banner);
}

}  // namespace
