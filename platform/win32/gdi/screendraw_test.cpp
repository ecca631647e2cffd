// Screen drawing of the stand-in GDI on bitmaps: pens, polygons, focus
// rectangles, flood fills, monochrome masks, text, records and PNG.
#include "platform/win32/gdi/screendraw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win32/gdi/printerdc.h"
#include "platform/win32/window/commctrl.h"

namespace {

// Checks the drawing calls by their pixels, answers and records, on a 16 by 12 window painted
// white. SetUp makes the window and its context fDc; the tests draw through fDc and read the
// surface back with WindowPixel, singly or as the strings of Rows. The white fill in SetUp is
// recorded too, so a test's own records start at index 1. Tests that need more room resize the
// window and fetch fDc again, which leaves TearDown the current context to release.
class ScreenDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kvwin::ResetWindows();
    kvwin::ResetWindowSurfaces();
    fWindow =
        CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 0, 0, nullptr, 0, nullptr, nullptr);
    // The window is created 0 by 0, so it must get its size before GetDC, which makes the surface
    // at the client size.
    SetWindowPos(fWindow, nullptr, 0, 0, 16, 12, SWP_NOZORDER);
    fDc = GetDC(fWindow);
    const RECT all{0, 0, 16, 12};
    FillRect(fDc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  void TearDown() override {
    // The context goes back while its window still exists; the resets then keep surfaces and
    // records from reaching the next test.
    ReleaseDC(fWindow, fDc);
    kvwin::ResetWindowSurfaces();
    kvwin::ResetWindows();
  }
  // The surface as rows of '#' (black), '.' (white) and '?' (other).
  std::vector<std::string> Rows(int width, int height) {
    std::vector<std::string> rows;
    for (int y = 0; y < height; ++y) {
      std::string row;
      for (int x = 0; x < width; ++x) {
        // Outside the surface WindowPixel answers CLR_INVALID, which shows as '?' and so fails a
        // comparison instead of passing for white.
        const COLORREF c = kvwin::WindowPixel(fWindow, x, y);
        row += c == 0 ? '#' : c == 0xFFFFFF ? '.' : '?';
      }
      rows.push_back(row);
    }
    return rows;
  }
  HWND fWindow = nullptr;
  HDC fDc = nullptr;
};

// The dotted line from 0 to 7 inks x = 0, 2, 4 and 6. The diagonal steps through (0,4), (1,5) and
// (2,6) and the dots skip the middle one, so row 5 stays white.
TEST_F(ScreenDrawTest, LinesLeaveTheirEndPointAndADottedPenEveryOtherPixel) {
  HPEN dotted = CreatePen(PS_DOT, 1, 0);
  MoveToEx(fDc, 0, 0, nullptr);
  LineTo(fDc, 6, 0);  // solid, the stock black pen
  HGDIOBJ old = SelectObject(fDc, dotted);
  MoveToEx(fDc, 0, 2, nullptr);
  LineTo(fDc, 7, 2);
  MoveToEx(fDc, 0, 4, nullptr);
  LineTo(fDc, 3, 7);  // a diagonal
  SelectObject(fDc, old);
  DeleteObject(dotted);
  EXPECT_EQ((std::vector<std::string>{"######..", "........", "#.#.#.#.", "........", "#.......",
                                      "........", "..#....."}),
            Rows(8, 7));
  // Record 0 is SetUp's fill. The last 0 is the style PS_SOLID.
  EXPECT_EQ("Line 0 0 6 0 #000000 0", kvwin::WindowDrawRecords(fWindow)[1]);
}

TEST_F(ScreenDrawTest, PolygonsFillInsideAndClipsHoldDrawingBack) {
  HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  SelectObject(fDc, black);
  // Without a pen only the fill shows: x 1 to 4 and y 1 to 3, the right and bottom edges left out.
  // A black pen would also ink column 5 and row 4.
  SelectObject(fDc, GetStockObject(NULL_PEN));
  const POINT square[] = {{1, 1}, {5, 1}, {5, 4}, {1, 4}};
  Polygon(fDc, square, 4);
  // The clip ends before x = 8, so the fill from 6 to 12 below leaves only columns 6 and 7.
  IntersectClipRect(fDc, 0, 0, 8, 6);
  const RECT wide{6, 0, 12, 2};
  FillRect(fDc, &wide, black);
  EXPECT_EQ((std::vector<std::string>{"......##....", ".####.##....", ".####.......",
                                      ".####.......", "............"}),
            Rows(12, 5));
}

TEST_F(ScreenDrawTest, FocusRectanglesInvertAndTwiceRestore) {
  const RECT r{0, 0, 6, 5};
  DrawFocusRect(fDc, &r);
  // The inverted edge pixels are those whose x + y is even, such as (4,0), (5,1) and (0,2); the
  // corner (5,0) stays white.
  EXPECT_EQ((std::vector<std::string>{"#.#.#.", ".....#", "#.....", ".....#", "#.#.#."}),
            Rows(6, 5));
  // Inverting the same pixels again undoes the first call, so the pattern must not depend on
  // earlier drawing.
  DrawFocusRect(fDc, &r);
  EXPECT_EQ((std::vector<std::string>{"......", "......", "......", "......", "......"}),
            Rows(6, 5));
}

TEST_F(ScreenDrawTest, FloodFillsStopAtTheirBorderOrTheirColour) {
  SelectObject(fDc, GetStockObject(BLACK_PEN));
  const POINT ring[] = {{1, 1}, {5, 1}, {5, 5}, {1, 5}};
  SelectObject(fDc, GetStockObject(NULL_BRUSH));
  Polygon(fDc, ring, 4);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  SelectObject(fDc, red);
  // With FLOODFILLBORDER the colour names the border: the fill spreads from (3,3) until it meets
  // the black outline.
  EXPECT_TRUE(ExtFloodFill(fDc, 3, 3, 0, FLOODFILLBORDER));
  EXPECT_EQ(RGB(255, 0, 0), kvwin::WindowPixel(fWindow, 2, 2));
  EXPECT_EQ(RGB(255, 255, 255), kvwin::WindowPixel(fWindow, 0, 0));  // outside the ring
  // With FLOODFILLSURFACE the colour names what is replaced: the white joined to (0,0) turns red
  // around the ring as far as (15,11), while the black outline holds.
  EXPECT_TRUE(ExtFloodFill(fDc, 0, 0, RGB(255, 255, 255), FLOODFILLSURFACE));
  EXPECT_EQ(RGB(255, 0, 0), kvwin::WindowPixel(fWindow, 15, 11));
  EXPECT_EQ(0u, kvwin::WindowPixel(fWindow, 1, 1));
  EXPECT_FALSE(ExtFloodFill(fDc, 40, 40, 0, FLOODFILLSURFACE));
  // The red brush is deselected before it is deleted, since a context must not keep a deleted
  // object.
  SelectObject(fDc, GetStockObject(WHITE_BRUSH));
  DeleteObject(red);
}

TEST_F(ScreenDrawTest, MonochromeMasksMakeTransparentBlits) {
  // A 2 x 1 source: blue, then the key colour green.
  HDC source = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(source, CreateCompatibleBitmap(source, 2, 1));
  SetPixel(source, 0, 0, RGB(0, 0, 255));
  SetPixel(source, 1, 0, RGB(0, 255, 0));
  HDC mask = CreateCompatibleDC(nullptr);
  HGDIOBJ oldMask = SelectObject(mask, CreateBitmap(2, 1, 1, 1, nullptr));
  // Going from colour to monochrome, pixels of the source context's background colour become white
  // and the others black, so this sets the key colour.
  SetBkColor(source, RGB(0, 255, 0));
  BitBlt(mask, 0, 0, 2, 1, source, 0, 0, SRCCOPY);  // green becomes white
  EXPECT_EQ(0u, GetPixel(mask, 0, 0));
  EXPECT_EQ(0xFFFFFFu, GetPixel(mask, 1, 0));
  // Going from monochrome to colour, black bits take the text colour and white bits the background
  // colour; black and white here let the mask work as a plain AND.
  SetBkColor(fDc, RGB(255, 255, 255));
  SetTextColor(fDc, 0);
  // XOR, AND, XOR over white: the blue pixel goes yellow, then black under the black mask, then
  // blue. The green one goes magenta, is kept by the white mask, and returns to white.
  BitBlt(fDc, 3, 3, 2, 1, source, 0, 0, SRCINVERT);
  BitBlt(fDc, 3, 3, 2, 1, mask, 0, 0, SRCAND);
  BitBlt(fDc, 3, 3, 2, 1, source, 0, 0, SRCINVERT);
  EXPECT_EQ(RGB(0, 0, 255), kvwin::WindowPixel(fWindow, 3, 3));
  EXPECT_EQ(RGB(255, 255, 255), kvwin::WindowPixel(fWindow, 4, 3));
  EXPECT_FALSE(BitBlt(fDc, 0, 0, 1, 1, source, 0, 0, 0x00AA0029));  // not a blit it knows
  // SelectObject hands back the test's bitmap as it restores the old one, so the bitmap is out of
  // the context when deleted.
  DeleteObject(SelectObject(mask, oldMask));
  DeleteObject(SelectObject(source, old));
  DeleteDC(mask);
  DeleteDC(source);
}

TEST_F(ScreenDrawTest, TextInksTheSurfaceAndTheWindowWritesAsPng) {
  SetWindowPos(fWindow, nullptr, 0, 0, 60, 20, SWP_NOZORDER);
  ReleaseDC(fWindow, fDc);
  fDc = GetDC(fWindow);  // the surface follows the new size
  SelectObject(fDc, GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(fDc, TRANSPARENT);
  SetTextColor(fDc, RGB(0, 0, 128));
  TextOutW(fDc, 2, 2, u"Ag", 2);
  int inked = 0;
  // Comparing with the exact text colour works because glyphs are drawn without antialiasing.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 60; ++x) inked += kvwin::WindowPixel(fWindow, x, y) == RGB(0, 0, 128);
  EXPECT_GT(inked, 10);
  EXPECT_EQ("Text 2 2 \"Ag\"", kvwin::WindowDrawRecords(fWindow).back());
  const std::string path = testing::TempDir() + "kv_screendraw.png";
  ASSERT_TRUE(kvwin::WriteWindowPng(fWindow, path));
  std::ifstream file(path, std::ios::binary);
  // 24 bytes reach the end of the height: 8 of signature, 8 of chunk length and type, then 4 each
  // for width and height. Sizes below 256 sit in the last bytes, 19 and 23.
  std::string head(24, '\0');
  file.read(head.data(), 24);
  EXPECT_EQ(std::string("\x89PNG", 4), head.substr(0, 4));
  // The IHDR's width and height, big-endian.
  EXPECT_EQ(60, static_cast<unsigned char>(head[19]));
  EXPECT_EQ(20, static_cast<unsigned char>(head[23]));
  std::remove(path.c_str());
  EXPECT_FALSE(kvwin::WriteWindowPng(nullptr, path));
}

TEST_F(ScreenDrawTest, IsotropicUnitsKeepTheirShape) {
  // 100 by 100 units into 16 by 12 pixels: 12 / 100 both ways.
  SetMapMode(fDc, MM_ISOTROPIC);
  // The window extent is set before the viewport extent, the order GDI asks for in MM_ISOTROPIC.
  SetWindowExtEx(fDc, 100, 100, nullptr);
  SetViewportExtEx(fDc, 16, 12, nullptr);
  POINT corner[1] = {{100, 100}};
  LPtoDP(fDc, corner, 1);
  EXPECT_EQ(12, corner[0].x);
  EXPECT_EQ(12, corner[0].y);
  DPtoLP(fDc, corner, 1);
  EXPECT_EQ(100, corner[0].x);
  const RECT half{0, 0, 50, 50};
  // 50 units x 12 / 100 = 6 pixels, so 5 is the last black column and row; the record keeps the
  // logical 50.
  FillRect(fDc, &half, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(0u, kvwin::WindowPixel(fWindow, 5, 5));
  EXPECT_EQ(0xFFFFFFu, kvwin::WindowPixel(fWindow, 6, 5));
  EXPECT_EQ(0xFFFFFFu, kvwin::WindowPixel(fWindow, 5, 6));
  EXPECT_EQ("FillRect 0 0 50 50 #000000", kvwin::WindowDrawRecords(fWindow).back());
  SetMapMode(fDc, MM_TEXT);
  // The corner is back at 100 after DPtoLP, and MM_TEXT leaves it there although the extents were
  // set.
  LPtoDP(fDc, corner, 1);
  EXPECT_EQ(100, corner[0].x);
}

TEST_F(ScreenDrawTest, EscapementTurnsTheTextCounterClockwise) {
  SetWindowPos(fWindow, nullptr, 0, 0, 80, 80, SWP_NOZORDER);
  ReleaseDC(fWindow, fDc);
  fDc = GetDC(fWindow);
  const RECT all{0, 0, 80, 80};
  FillRect(fDc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  LOGFONTW turned{};
  turned.lfHeight = -12;
  // 900 tenths of a degree is a quarter turn, so the text runs up from (20, 70).
  turned.lfEscapement = 900;
  HFONT font = CreateFontIndirectW(&turned);
  HGDIOBJ old = SelectObject(fDc, font);
  SetBkMode(fDc, TRANSPARENT);
  TextOutW(fDc, 20, 70, u"WWWW", 4);
  SelectObject(fDc, old);
  DeleteObject(font);
  // The bounds start inside out, so the first black pixel sets all four.
  LONG left = 80, right = -1, top = 80, bottom = -1;
  for (LONG y = 0; y < 80; ++y)
    for (LONG x = 0; x < 80; ++x)
      if (kvwin::WindowPixel(fWindow, x, y) == 0)
        left = std::min(left, x), right = std::max(right, x), top = std::min(top, y),
        bottom = std::max(bottom, y);
  // Upward from the reference point: taller than wide, right of it, above it.
  EXPECT_GT(bottom - top, 2 * (right - left));
  EXPECT_GE(left, 20);
  EXPECT_LE(bottom, 70);
}

TEST_F(ScreenDrawTest, FontFamiliesAreTheMachinesFaces) {
  std::vector<std::u16string> names;
  // A lambda without captures converts to the plain function pointer the call takes, so the list
  // travels through param. Answering 1 keeps the enumeration going.
  auto collect = [](const ENUMLOGFONTW* font, const TEXTMETRICW*, DWORD type, LPARAM param) {
    EXPECT_EQ(TRUETYPE_FONTTYPE, type);
    reinterpret_cast<std::vector<std::u16string>*>(param)->push_back(font->elfLogFont.lfFaceName);
    return 1;
  };
  EXPECT_EQ(1, EnumFontFamiliesW(fDc, nullptr, collect, reinterpret_cast<LPARAM>(&names)));
  EXPECT_NE(std::find(names.begin(), names.end(), u"DejaVu Sans"), names.end());
  names.clear();
  // The family is matched without regard to case, and the face comes back under its own spelling,
  // once.
  EnumFontFamiliesW(fDc, u"dejavu sans", collect, reinterpret_cast<LPARAM>(&names));
  EXPECT_EQ(std::vector<std::u16string>{u"DejaVu Sans"}, names);
  auto stop = [](const ENUMLOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM) { return 0; };
  EXPECT_EQ(0, EnumFontFamiliesW(fDc, nullptr, stop, 0));
}

}  // namespace
