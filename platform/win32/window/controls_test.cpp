// The drop-down list, radio groups, fonts and frames of the window model.
#include "platform/win32/window/controls.h"

#include <gtest/gtest.h>

#include "platform/win32/base/wstr.h"

namespace {

// ResetWindows runs before and after each test, so one test's windows and lists can't reach the
// next. The parent made here has the dialog class #32770 and is the root that the controls are
// looked up under by id.
class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kvwin::ResetWindows();
    fParent =
        CreateWindowExW(0, u"#32770", u"", WS_POPUP, 0, 0, 10, 10, nullptr, 0, nullptr, nullptr);
  }
  void TearDown() override { kvwin::ResetWindows(); }
  // Win32 passes a child's id in the menu parameter, which is why the id is cast there. GetDlgItem
  // and the other calls by id depend on it.
  HWND Child(HWND parent, const char16_t* cls, int id, DWORD style = 0) {
    return CreateWindowExW(0, cls, u"", WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, parent,
                           static_cast<uintptr_t>(id), nullptr, nullptr);
  }
  HWND fParent = nullptr;
};

TEST_F(ControlsTest, SortedListSelectsByPrefixAndShowsTheSelection) {
  HWND list = Child(fParent, u"ComboBox", 7, CBS_DROPDOWNLIST | CBS_SORT);
  for (const char* name : {"Svenska", "english", "Dansk", "Deutsch"})
    SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  char text[32];
  // Sorted without case the order is Dansk, Deutsch, english, Svenska, so index 1 is Deutsch. An
  // order by code unit would put english last, at 3 and not at 2.
  SendMessageA(list, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ(text, "Deutsch");
  // A start of -1 searches from the first item, and the prefix matches without case.
  EXPECT_EQ(
      SendMessageA(list, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("ENG")),
      2);
  GetDlgItemTextA(fParent, 7, text, sizeof text);
  EXPECT_STREQ(text, "english");
  EXPECT_EQ(SendMessageA(list, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                         reinterpret_cast<LPARAM>("Norsk")),
            CB_ERR);
  EXPECT_EQ(SendMessageA(list, CB_GETCURSEL, 0, 0), 2) << "a failed search keeps the selection";
  EXPECT_EQ(SendMessageA(list, CB_GETLBTEXT, 9, reinterpret_cast<LPARAM>(text)), CB_ERR);
  SendMessageA(list, CB_RESETCONTENT, 0, 0);
  EXPECT_EQ(SendMessageA(list, CB_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(GetWindowTextLengthW(list), 0);
}

TEST_F(ControlsTest, RadioGroupsFontsFramesAndVisibility) {
  for (int id = 10; id <= 13; ++id) Child(fParent, u"Button", id, BS_AUTORADIOBUTTON);
  CheckRadioButton(fParent, 10, 13, 12);
  CheckRadioButton(fParent, 10, 13, 11);
  for (int id = 10; id <= 13; ++id) EXPECT_EQ(IsDlgButtonChecked(fParent, id), id == 11 ? 1u : 0u);
  HWND button = GetDlgItem(fParent, 10);
  SendMessageW(button, WM_SETFONT, 0x1234, 1);
  EXPECT_EQ(SendMessageW(button, WM_GETFONT, 0, 0), 0x1234);
  SetWindowPos(fParent, nullptr, 5, 6, 100, 50, SWP_NOZORDER);
  // SWP_NOSIZE ignores the zero width and height, so the 100 by 50 size stays and the bottom edge
  // becomes 30 + 50 = 80.
  SetWindowPos(fParent, nullptr, 20, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  RECT frame{};
  ASSERT_TRUE(GetWindowRect(fParent, &frame));
  EXPECT_EQ(frame.left, 20);
  EXPECT_EQ(frame.bottom, 80);
  EXPECT_TRUE(IsWindowVisible(button));
  ShowWindow(button, SW_HIDE);
  EXPECT_FALSE(IsWindowVisible(button));
  ASSERT_TRUE(GetWindowRect(GetDesktopWindow(), &frame));
  EXPECT_EQ(frame.right, GetSystemMetrics(SM_CXSCREEN));
}

}  // namespace
