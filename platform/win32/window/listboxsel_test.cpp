// List boxes of several selections: the selections follow their items
// through sorted inserts and deletes, and single-selection lists refuse
// the messages.
#include "platform/win32/window/listboxsel.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Checks that selection flags stay with their items, and that lists without the needed styles
// refuse the messages. Each test gets a fresh dialog, and List puts a list box with id 7 in it;
// Add and Selected wrap the messages used most.
class ListBoxSelectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kvwin::ResetWindows();
    fDialog =
        CreateWindowExW(0, u"#32770", u"", WS_POPUP, 0, 0, 10, 10, nullptr, 0, nullptr, nullptr);
  }
  void TearDown() override { kvwin::ResetWindows(); }
  HWND List(DWORD style) {
    return CreateWindowExW(0, u"ListBox", u"", WS_CHILD | style, 0, 0, 10, 10, fDialog, 7, nullptr,
                           nullptr);
  }
  static void Add(HWND list, const char16_t* text) {
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  }
  static std::vector<int> Selected(HWND list) {
    // The buffer has room for eight indexes, the same number passed as the limit, and is then cut
    // to the number returned.
    std::vector<int> at(8, -1);
    const LRESULT n = SendMessageW(list, LB_GETSELITEMS, 8, reinterpret_cast<LPARAM>(at.data()));
    at.resize(static_cast<size_t>(n));
    return at;
  }
  HWND fDialog = nullptr;
};

TEST_F(ListBoxSelectionTest, SelectionsFollowTheirItems) {
  HWND list = List(LBS_SORT | LBS_EXTENDEDSEL);
  // Sorting makes the order bravo, delta, foxtrot, so indexes 0 and 2 below are the first and
  // last.
  for (const char16_t* t : {u"delta", u"bravo", u"foxtrot"}) Add(list, t);
  SendMessageW(list, LB_SETSEL, TRUE, 0);  // bravo
  SendMessageW(list, LB_SETSEL, TRUE, 2);  // foxtrot
  Add(list, u"alpha");                     // sorts first: the selections move down
  EXPECT_EQ(Selected(list), (std::vector<int>{1, 3}));
  SendMessageW(list, LB_DELETESTRING, 1, 0);  // bravo goes with its selection
  // With alpha and bravo in front, foxtrot stood at 3; removing index 1 brings it to 2.
  EXPECT_EQ(Selected(list), (std::vector<int>{2}));
  EXPECT_EQ(SendMessageW(list, LB_GETSELCOUNT, 0, 0), 1);
  EXPECT_EQ(SendMessageW(list, LB_GETSEL, 2, 0), 1);
  // Three items are left, so index 9 is out of range and the selection does not change.
  EXPECT_EQ(SendMessageW(list, LB_SETSEL, TRUE, 9), LB_ERR);
  SendMessageW(list, LB_SETSEL, TRUE, -1);
  EXPECT_EQ(Selected(list), (std::vector<int>{0, 1, 2}));
  // At most as many indexes as asked for.
  int two[2] = {};
  EXPECT_EQ(SendMessageW(list, LB_GETSELITEMS, 2, reinterpret_cast<LPARAM>(two)), 2);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  Add(list, u"echo");
  // The reset dropped the flags too; otherwise echo, now at index 0, would appear selected.
  EXPECT_TRUE(Selected(list).empty());
  // The user's selection by text, with its notification.
  EXPECT_TRUE(kvwin::SelectListBoxItems(fDialog, 7, {u"echo"}));
  // No item has this text, so the call fails before it touches the selection.
  EXPECT_FALSE(kvwin::SelectListBoxItems(fDialog, 7, {u"golf"}));
  EXPECT_EQ(kvwin::ListBoxItems(list), (std::vector<std::u16string>{u"echo"}));
}

TEST_F(ListBoxSelectionTest, SingleSelectionListsAndTabStops) {
  HWND single = List(LBS_USETABSTOPS);
  Add(single, u"one");
  // The list has neither multiple-selection style, so even the count is an error rather than 0.
  EXPECT_EQ(SendMessageW(single, LB_GETSELCOUNT, 0, 0), LB_ERR);
  EXPECT_EQ(SendMessageW(single, LB_SETSEL, TRUE, 0), LB_ERR);
  const int stops[] = {40, 90};
  EXPECT_TRUE(SendMessageW(single, LB_SETTABSTOPS, 2, reinterpret_cast<LPARAM>(stops)));
  EXPECT_EQ(kvwin::ListBoxTabStops(single), (std::vector<int>{40, 90}));
  // A list without LBS_USETABSTOPS refuses the stops.
  EXPECT_FALSE(SendMessageW(List(0), LB_SETTABSTOPS, 2, reinterpret_cast<LPARAM>(stops)));
}

}  // namespace
