// Rectangles, clip regions, pattern inversion, wide pens, MulDiv and the
// live object count of the stand-in GDI on a window's surface.
#include "platform/win32/gdi/screenpaint.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/win32/gdi/printerdc.h"
#include "platform/win32/gdi/screendraw.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/controls.h"
#include "platform/win32/window/windowansi.h"

namespace {

// Paints on a small window and reads single pixels back to check what each call touched. The
// fixture resets the simulated windows and surfaces around each of its tests, opens a paint on a
// 12 by 10 window and fills it white, so an untouched pixel reads 0xFFFFFF. Tests that select an
// object put the previous one back before deleting their own. The division and combo box tests
// stand apart from the fixture, and the latter resets the windows itself.
class ScreenPaintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kvwin::ResetWindows();
    kvwin::ResetWindowSurfaces();
    fWindow =
        CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 0, 0, nullptr, 0, nullptr, nullptr);
    SetWindowPos(fWindow, nullptr, 0, 0, 12, 10, SWP_NOZORDER);
    fDc = BeginPaint(fWindow, &fPaint);
    const RECT all{0, 0, 12, 10};
    FillRect(fDc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  void TearDown() override {
    EndPaint(fWindow, &fPaint);
    kvwin::ResetWindowSurfaces();
    kvwin::ResetWindows();
  }
  COLORREF At(int x, int y) { return kvwin::WindowPixel(fWindow, x, y); }
  HWND fWindow = nullptr;
  PAINTSTRUCT fPaint{};
  HDC fDc = nullptr;
};

TEST_F(ScreenPaintTest, ARectangleFillsWithTheBrushInsideItsPen) {
  HGDIOBJ brush = SelectObject(fDc, GetStockObject(LTGRAY_BRUSH));
  // Right and bottom are exclusive, so this covers x 1 to 4 and y 1 to 3; inside the one-pixel
  // edge only (2, 2) and (3, 2) take the brush.
  Rectangle(fDc, 1, 1, 5, 4);
  SelectObject(fDc, brush);
  EXPECT_EQ(At(1, 1), 0u);         // the black pen's edge
  EXPECT_EQ(At(4, 3), 0u);         // right and bottom edges are inside
  EXPECT_EQ(At(2, 2), 0xC0C0C0u);  // the light grey stock brush
  EXPECT_EQ(At(5, 4), 0xFFFFFFu);  // beyond the rectangle
  EXPECT_EQ(kvwin::WindowDrawRecords(fWindow).back(), "Rectangle 1 1 5 4 #C0C0C0 #000000 0");
}

TEST_F(ScreenPaintTest, AClipRegionLimitsDrawingUntilItIsRemoved) {
  // Ordering the corners gives left 2, top 2, right 6, bottom 5.
  HRGN region = CreateRectRgn(6, 5, 2, 2);  // corners in any order
  RECT box;
  EXPECT_EQ(GetRgnBox(region, &box), SIMPLEREGION);
  EXPECT_EQ(box.left, 2);
  EXPECT_EQ(box.bottom, 5);
  EXPECT_EQ(SelectClipRgn(fDc, region), SIMPLEREGION);
  // Deleted before anything is drawn, so the clipping below shows that the context does not depend
  // on the region object.
  EXPECT_TRUE(DeleteObject(region));  // the context keeps its own copy
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  const RECT all{0, 0, 12, 10};
  FillRect(fDc, &all, red);
  EXPECT_EQ(At(2, 2), RGB(255, 0, 0));
  // x 6 is the excluded right edge, and x 1 in the next check lies just left of the region.
  EXPECT_EQ(At(6, 2), 0xFFFFFFu);
  EXPECT_EQ(At(1, 4), 0xFFFFFFu);
  EXPECT_EQ(SelectClipRgn(fDc, nullptr), SIMPLEREGION);
  FillRect(fDc, &all, red);
  EXPECT_EQ(At(11, 9), RGB(255, 0, 0));
  DeleteObject(red);
  // A live handle of another kind is refused just like an invalid one.
  EXPECT_EQ(SelectClipRgn(fDc, reinterpret_cast<HRGN>(fDc)), RGN_ERROR);
}

TEST_F(ScreenPaintTest, PatInvertTwiceLeavesThePixelsAsTheyWere) {
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  HGDIOBJ old = SelectObject(fDc, blue);
  SetPixel(fDc, 3, 3, RGB(0, 0, 0));
  EXPECT_TRUE(PatBlt(fDc, 0, 0, 6, 6, PATINVERT));
  EXPECT_EQ(At(1, 1), RGB(255, 255, 0));  // white xor blue
  EXPECT_EQ(At(3, 3), RGB(0, 0, 255));    // black xor blue
  EXPECT_EQ(At(7, 7), 0xFFFFFFu);
  // Overwriting between the two inversions is what makes the mark visible: untouched pixels return
  // to white, while this black one becomes black xor blue, which is blue.
  SetPixel(fDc, 3, 3, RGB(0, 0, 0));  // text drawn black in between
  PatBlt(fDc, 0, 0, 6, 6, PATINVERT);
  EXPECT_EQ(At(1, 1), 0xFFFFFFu);
  EXPECT_EQ(At(3, 3), RGB(0, 0, 255));  // shows in the brush's colour
  SelectObject(fDc, old);
  DeleteObject(blue);
}

TEST_F(ScreenPaintTest, AWidePenCoversItsWidthAcrossTheLine) {
  // A pen two pixels wide on a line at x 5 covers columns 4 and 5, leaving 3 and 6 white.
  HPEN pen = CreatePen(PS_SOLID, 2, 0);
  HGDIOBJ old = SelectObject(fDc, pen);
  MoveToEx(fDc, 5, 2, nullptr);
  LineTo(fDc, 5, 6);
  SelectObject(fDc, old);
  DeleteObject(pen);
  EXPECT_EQ(At(4, 3), 0u);
  EXPECT_EQ(At(5, 3), 0u);
  EXPECT_EQ(At(6, 3), 0xFFFFFFu);
  EXPECT_EQ(At(3, 3), 0xFFFFFFu);
}

TEST_F(ScreenPaintTest, TheDepthAndTheLiveObjectsAreReported) {
  EXPECT_EQ(GetDeviceCaps(fDc, BITSPIXEL), 24);
  kvwin::SetScreenBitsPerPixel(8);
  EXPECT_EQ(GetDeviceCaps(fDc, BITSPIXEL), 8);
  // The depth is shared by the whole process, so it is put back for the tests that follow.
  kvwin::SetScreenBitsPerPixel(24);
  // Stock objects count as live from their first use, so this one is created before the count is
  // taken.
  GetStockObject(BLACK_PEN);  // made once, on first use
  const long before = kvwin::LiveGdiObjects();
  HPEN pen = CreatePen(PS_SOLID, 1, 0);
  HRGN region = CreateRectRgn(0, 0, 1, 1);
  HDC memory = CreateCompatibleDC(fDc);
  // The pen, the region and the memory context make three.
  EXPECT_EQ(kvwin::LiveGdiObjects(), before + 3);
  HGDIOBJ old = SelectObject(memory, pen);
  EXPECT_FALSE(DeleteObject(pen));  // still selected
  // Selecting the old pen again releases the new one, and only then can it be deleted.
  SelectObject(memory, old);
  DeleteObject(pen);
  DeleteObject(region);
  DeleteDC(memory);
  EXPECT_EQ(kvwin::LiveGdiObjects(), before);
}

TEST(MulDivTest, RoundsHalfAwayFromZeroAndRefusesAZeroDivisor) {
  // The less plain cases: 0x40000000 * 8 is 2 to the 33rd and leaves 32 bits, hence -1; -15 / -4
  // is 3 with remainder -3, which rounds to 4.
  struct Case {
    int number, numerator, denominator, want;
  } cases[] = {{72, 96, 72, 96}, {7, 1, 2, 4},           {-7, 1, 2, -4}, {5, 3, 4, 4},
               {5, 1, 0, -1},    {0x40000000, 8, 1, -1}, {-5, 3, -4, 4}};
  for (const Case& c : cases)
    EXPECT_EQ(MulDiv(c.number, c.numerator, c.denominator), c.want)
        << c.number << " " << c.numerator << " " << c.denominator;
}

// An owner-drawn combo box is drawn entry by entry on its parent: each
// entry in order with its own rectangle, the selected one marked.
TEST(OwnerDrawnCombo, EachEntryIsDrawnOnItsParent) {
  kvwin::ResetWindows();
  // Static because the window procedure is a lambda without captures; it is cleared in case the
  // test runs more than once in a process.
  static std::vector<DRAWITEMSTRUCT> drawn;
  drawn.clear();
  HWND parent =
      CreateWindowExW(0, u"#32770", u"", WS_POPUP, 0, 0, 200, 100, nullptr, 0, nullptr, nullptr);
  SetWindowLongPtrW(
      parent, GWLP_WNDPROC,
      reinterpret_cast<LONG_PTR>(+[](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_DRAWITEM) {
          // Copied, since the structure belongs to the sender's loop and is gone after the
          // message. Its context handle must not be used later either.
          drawn.push_back(*reinterpret_cast<const DRAWITEMSTRUCT*>(lp));
          return TRUE;
        }
        return DefWindowProcW(w, m, wp, lp);
      }));
  HWND combo = CreateWindowExW(0, u"ComboBox", u"", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 120, 80,
                               parent, 305, nullptr, nullptr);
  for (const char16_t* text : {u"Plain", u"Glossy", u"Film"})
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  // Index 1 is the second entry, "Glossy", the only one expected to carry the selected and focus
  // states.
  SendMessageW(combo, CB_SETCURSEL, 1, 0);
  EXPECT_EQ(kvwin::DrawOwnerDrawnComboEntries(combo), 3);
  ASSERT_EQ(drawn.size(), 3u);
  for (UINT i = 0; i < 3; ++i) {
    EXPECT_EQ(drawn[i].CtlType, ODT_COMBOBOX);
    EXPECT_EQ(drawn[i].CtlID, 305u);
    EXPECT_EQ(drawn[i].itemID, i);
    EXPECT_EQ(drawn[i].hwndItem, combo);
    EXPECT_EQ(drawn[i].itemState, i == 1 ? ODS_SELECTED | ODS_FOCUS : 0u);
    // Entries are 16 pixels high, so the tops are 0, 16 and 32.
    EXPECT_EQ(drawn[i].rcItem.top, static_cast<LONG>(16 * i));
    EXPECT_EQ(drawn[i].rcItem.bottom - drawn[i].rcItem.top, 16);
  }
  // Without a combo box there is no parent to send to, so nothing is counted.
  EXPECT_EQ(kvwin::DrawOwnerDrawnComboEntries(nullptr), 0);
  DestroyWindow(parent);
  kvwin::ResetWindows();
}

}  // namespace
