// The feature-tip indicator: its states, its box and its pressed faces.
#include "driverui/pages/featuretip.h"

#include <gtest/gtest.h>

#include "driverui/pages/testdata/testsheet.h"
#include "platform/win32/window/commctrl.h"

using namespace pagestest;

namespace {

// Checks the feature-tip button on a bare dialog by handing messages straight to the wrapper and
// looking at visibility, cursor, message boxes and pixels. Pair writes the state and message a
// rule would leave, and Update or OnCommand then acts on them. The wrapper must be attached to the
// dialog first, since it finds its button there. Windows, surfaces and box records are shared by
// all tests, so SetUp clears them before building its own.
constexpr uint32_t kState = 0x400000E5, kMessage = 0x400000E6;
// The zero pair ends the table. The button comes first because the wrapper takes control 0 as its
// button.
constexpr GControlPair kButton[] = {{2066, kNoHelp}, {0, 0}};

class FeatureTipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kvwin::ResetWindows();
    kvwin::ResetWindowSurfaces();
    kvwin::ResetMessageBoxes();
    LoadResourceModule(u"kvpagetest.dll");
    fDialog =
        CreateWindowExW(0, u"#32770", u"", WS_POPUP, 0, 0, 0, 0, nullptr, 0, nullptr, nullptr);
    SetWindowPos(fDialog, nullptr, 0, 0, 200, 100, SWP_NOZORDER);
    fButton = CreateWindowExW(0, u"Button", u"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 0, 0, 0, 0,
                              fDialog, 2066, nullptr, nullptr);
    // The size 34 by 24 is what the centring in the pressed-face test is worked out from.
    SetWindowPos(fButton, nullptr, 10, 10, 34, 24, SWP_NOZORDER);
  }
  void TearDown() override {
    kvwin::ResetWindows();
    kvwin::ResetWindowSurfaces();
  }
  // Both keys are written each time, so no case inherits half of the pair before it.
  void Pair(int16_t state, int16_t message) {
    fSheet.fContext->Constraints().SetInt(kState, state);
    fSheet.fContext->Constraints().SetInt(kMessage, message);
  }

  TestResourceModule fModule;
  Sheet fSheet;
  HWND fDialog = nullptr;
  HWND fButton = nullptr;
};

TEST_F(FeatureTipTest, TheButtonShowsForADisabledControlOrATip) {
  GFeatureTipWrapper tip(new GFeatureTipFeature(fSheet.fContext.get(), kState, kMessage), kButton,
                         0);
  tip.Attach(fDialog);
  // 5299 and 5400 lie just outside the tip range 5300 to 5399, whose upper end still counts. State
  // 2 is judged by its message alone: 5101 hides the button and 5305 shows it.
  const struct {
    int16_t state, message;
    bool shown;
  } cases[] = {{1, 5105, true}, {1, 11902, false}, {1, 0, true},  {0, 5301, true},
               {0, 5399, true}, {0, 5400, false},  {0, 0, false}, {2, 5101, false},
               {2, 5305, true}, {0, 5299, false}};
  for (const auto& c : cases) {
    Pair(c.state, c.message);
    tip.Update(1);
    EXPECT_EQ(c.shown, IsWindowVisible(fButton) != 0) << c.state << " " << c.message;
  }
  // A read-only sheet hides every indicator.
  fSheet.fRecord.lockWord = 1;
  // The pair of the first row again, so that the lock word alone accounts for the hidden button.
  Pair(1, 5105);
  tip.Update(1);
  EXPECT_FALSE(IsWindowVisible(fButton));
}

TEST_F(FeatureTipTest, AClickTellsTheMessageAndTheCursorIsTheHand) {
  GFeatureTipWrapper tip(new GFeatureTipFeature(fSheet.fContext.get(), kState, kMessage), kButton,
                         0);
  tip.Attach(fDialog);
  // InitControls sets the arrow, so this also tells that attaching has run it.
  EXPECT_EQ(IDC_ARROW, kvwin::CurrentCursor());
  tip.OnCommand(WM_SETCURSOR, reinterpret_cast<WPARAM>(fButton), 0);
  EXPECT_NE(IDC_ARROW, kvwin::CurrentCursor());
  // A hand that failed to load would be null and still differ from the arrow.
  EXPECT_TRUE(kvwin::CurrentCursor());
  Pair(0, 0);
  EXPECT_EQ(0, tip.OnCommand(WM_COMMAND, MAKEWPARAM(2066, 0), 0));
  EXPECT_TRUE(kvwin::MessageBoxRecords().empty());  // no message, no box
  Pair(0, 5301);
  // If this notification were taken for a click there would be two boxes, and the count below
  // would fail.
  tip.OnCommand(WM_COMMAND, MAKEWPARAM(2066, 1), 0);  // not a click
  tip.OnCommand(WM_COMMAND, MAKEWPARAM(2066, 0), 0);
  ASSERT_EQ(1u, kvwin::MessageBoxRecords().size());
  EXPECT_EQ(u"Printing on both sides takes longer.", kvwin::MessageBoxRecords()[0].text);
  EXPECT_EQ(u"Feature Tip", kvwin::MessageBoxRecords()[0].caption);
  EXPECT_EQ(MB_ICONINFORMATION, kvwin::MessageBoxRecords()[0].type);
}

TEST_F(FeatureTipTest, PressedFacesAreTheStylesSecondBitmap) {
  // The four colours tell the bitmaps 11280 to 11283 apart, in that order.
  const struct {
    int32_t style;
    UINT state;
    COLORREF face;
  } cases[] = {{0, 0, RGB(255, 0, 0)},
               {0, ODS_SELECTED, RGB(0, 255, 0)},
               {1, 0, RGB(0, 0, 255)},
               {1, ODS_SELECTED | ODS_FOCUS, RGB(255, 0, 255)}};
  // A colour no face uses, so the mapped ground cannot be mistaken for one.
  kvwin::SetSysColor(COLOR_BTNFACE, RGB(10, 20, 30));
  for (const auto& c : cases) {
    // Clears the pixels of the case before, which could otherwise satisfy the checks.
    kvwin::ResetWindowSurfaces();
    GFeatureTipWrapper tip(new GFeatureTipFeature(fSheet.fContext.get(), kState, kMessage), kButton,
                           c.style);
    tip.Attach(fDialog);
    DRAWITEMSTRUCT item = DrawItemOf(fButton, c.state);
    tip.OnCommand(WM_DRAWITEM, 2066, reinterpret_cast<LPARAM>(&item));
    ReleaseDC(fButton, item.hDC);
    // Centred: (34 - 4) / 2 = 15 across, (24 - 3) / 2 = 10 down; the
    // bitmap's grey ground is the button face.
    EXPECT_EQ(c.face, kvwin::WindowPixel(fButton, 16, 11)) << c.style << " " << c.state;
    EXPECT_EQ(RGB(10, 20, 30), kvwin::WindowPixel(fButton, 15, 10));
    // Pixel (0, 0) lies outside the centred bitmap, so only the focus rectangle can change it.
    const bool focus = c.state & ODS_FOCUS;
    EXPECT_EQ(focus, kvwin::WindowPixel(fButton, 0, 0) != RGB(10, 20, 30));
  }
}

TEST_F(FeatureTipTest, ThePaperIndicatorAlsoOpensItsDetails) {
  HWND button = CreateWindowExW(0, u"Button", u"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 0, 0, 0, 0,
                                fDialog, GFeatureTipWrapper::kDetailsButton, nullptr, nullptr);
  (void)button;
  static constexpr GControlPair kPaper[] = {{GFeatureTipWrapper::kDetailsButton, kNoHelp}, {0, 0}};
  GFeatureTipWrapper tip(new GFeatureTipFeature(fSheet.fContext.get(), kState, kMessage), kPaper,
                         0);
  tip.Attach(fDialog);
  // The message must not be 0, or OnCommand returns before both the box and the second command.
  Pair(1, 5301);
  std::vector<WPARAM> commands;
  // The page's own procedure hears the second command.
  static std::vector<WPARAM>* seen;
  // A window procedure is a plain function pointer, so the lambda cannot capture the local vector
  // and reaches it through this static pointer.
  seen = &commands;
  SetWindowLongPtrW(fDialog, GWLP_WNDPROC,
                    reinterpret_cast<LONG_PTR>(+[](HWND, UINT message, WPARAM wParam, LPARAM) {
                      if (message == WM_COMMAND) seen->push_back(wParam);
                      return LRESULT{0};
                    }));
  tip.OnCommand(WM_COMMAND, MAKEWPARAM(GFeatureTipWrapper::kDetailsButton, 0), 0);
  EXPECT_EQ(1u, kvwin::MessageBoxRecords().size());
  // Exactly one command may arrive: 2063 with a high word of 0, which makes the whole WPARAM 2063.
  EXPECT_EQ(std::vector<WPARAM>{GFeatureTipWrapper::kDetailsCommand}, commands);
}

}  // namespace
