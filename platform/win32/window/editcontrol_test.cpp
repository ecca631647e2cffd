// The edit control's replacement of its selection and its read-only switch.
#include "platform/win32/window/editcontrol.h"

#include <gtest/gtest.h>

#include "platform/win32/window/commctrl.h"

namespace {

// Drives an edit control through its ANSI messages and checks the resulting text, selection and
// style bits. Each test starts from an empty window layer and a fresh read-only, multiline edit;
// Replace sends EM_REPLACESEL and Text reads the outcome back.
class EditControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kvwin::ResetWindows();
    // ES_READONLY is set from the start, so the replacements below also show that the style does
    // not block EM_REPLACESEL, and clearing it later is a real change.
    fEdit = CreateWindowExW(0, u"Edit", u"", WS_CHILD | ES_MULTILINE | ES_READONLY, 0, 0, 10, 10,
                            nullptr, 0, nullptr, nullptr);
  }
  void TearDown() override { kvwin::ResetWindows(); }
  std::u16string Text() const { return kvwin::WindowText(fEdit); }
  void Replace(const char* text) {
    SendMessageA(fEdit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text));
  }
  HWND fEdit = nullptr;
};

TEST_F(EditControlTest, TextGoesInAtTheCaretAndReplacesTheSelection) {
  Replace("Printers = ");
  Replace("1\r\n");
  EXPECT_EQ(u"Printers = 1\r\n", Text()) << "the caret follows each insertion";
  // Units 0 to 8 cover "Printers", leaving " = 1" and the line break in place.
  SendMessageA(fEdit, EM_SETSEL, 0, 8);
  Replace("Ports");
  EXPECT_EQ(u"Ports = 1\r\n", Text());
  // Both start at 9, so a message that wrote nothing would fail the checks for 5, the length of
  // "Ports".
  DWORD start = 9, end = 9;
  SendMessageA(fEdit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(5u, start);
  EXPECT_EQ(5u, end);
  // Everything selected and replaced by nothing: the log's clear.
  SendMessageA(fEdit, EM_SETSEL, 0, -1);
  Replace("");
  EXPECT_EQ(u"", Text());
  Replace("\xe9");  // the ANSI code page
  EXPECT_EQ(u"\u00e9", Text());
}

TEST_F(EditControlTest, TheReadOnlySwitchAndOtherClasses) {
  EXPECT_TRUE(SendMessageA(fEdit, EM_SETREADONLY, FALSE, 0));
  EXPECT_EQ(0, GetWindowLongPtrW(fEdit, GWL_STYLE) & ES_READONLY);
  SendMessageA(fEdit, EM_SETREADONLY, TRUE, 0);
  EXPECT_NE(0, GetWindowLongPtrW(fEdit, GWL_STYLE) & ES_READONLY);
  // A static control has no selection to replace.
  HWND label =
      CreateWindowExW(0, u"Static", u"ready", WS_CHILD, 0, 0, 10, 10, nullptr, 0, nullptr, nullptr);
  SendMessageA(label, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>("x"));
  EXPECT_EQ(u"ready", kvwin::WindowText(label));
  EXPECT_FALSE(IsIconic(label));
  // The whole style is replaced, WS_CHILD included; IsIconic looks at the one bit.
  SetWindowLongPtrW(label, GWL_STYLE, WS_MINIMIZE);
  EXPECT_TRUE(IsIconic(label));
}

}  // namespace
