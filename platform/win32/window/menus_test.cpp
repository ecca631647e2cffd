// Menu templates, check marks, deleted items and menu bars.
#include "platform/win32/window/menus.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/win32/base/module.h"
#include "platform/win32/resource/findresource.h"
#include "platform/win32/resource/resource.h"

namespace {

constexpr char16_t kModule[] = u"C:\\Test\\menus.dll";

// A pop-up "&A" of: 5 "x", a separator, 6 "y" (grayed, the last), then the
// last top-level item 7 "z". Written from the template's layout: flags
// u16 (0x10 pop-up, 0x01 grayed, 0x80 last), id u16 unless a pop-up, the
// text in UTF-16LE with its NUL.
const std::vector<uint8_t> kTemplate = {
    0,    0, 0,   0,                // version 0, no extra header
    0x10, 0, '&', 0, 'A', 0, 0, 0,  // pop-up "&A"
    0,    0, 5,   0, 'x', 0, 0, 0,  // 5 "x"
    0,    0, 0,   0, 0,   0,        // separator
    0x81, 0, 6,   0, 'y', 0, 0, 0,  // 6 "y", grayed, last of the pop-up
    0x80, 0, 7,   0, 'z', 0, 0, 0,  // 7 "z", last of the bar
};

class MenusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kvwin::ResetMenus();
    KvRegisterModule(kModule, {});
    fModule = LoadLibraryW(kModule);
  }
  void TearDown() override {
    FreeLibrary(fModule);
    KvClearModuleResources(kModule);
    KvUnregisterModule(kModule);
    kvwin::ResetMenus();
  }
  HMENU Load(const std::vector<uint8_t>& bytes) {
    KvSetModuleResource(kModule, KvResourceKey{kRtMenu, u""}, KvResourceKey{10, u""}, 0, bytes);
    return LoadMenuA(fModule, MAKEINTRESOURCEA(10));
  }
  HMODULE fModule = nullptr;
};

TEST_F(MenusTest, ATemplateGivesItsPopupsItemsAndStates) {
  HMENU bar = Load(kTemplate);
  ASSERT_NE(nullptr, bar);
  ASSERT_EQ(2, GetMenuItemCount(bar));
  HMENU popup = GetSubMenu(bar, 0);
  ASSERT_NE(nullptr, popup);
  EXPECT_EQ(7u, GetMenuItemID(bar, 1));
  ASSERT_EQ(3, GetMenuItemCount(popup));
  EXPECT_EQ(5u, GetMenuItemID(popup, 0));
  EXPECT_EQ(UINT{MF_SEPARATOR}, GetMenuState(popup, 1, MF_BYPOSITION));
  EXPECT_EQ(UINT{MF_GRAYED}, GetMenuState(popup, 6, MF_BYCOMMAND));
  EXPECT_EQ(0u, GetMenuState(popup, 5, MF_BYCOMMAND));
  char text[8];
  GetMenuStringA(bar, 0, text, sizeof text, MF_BYPOSITION);
  EXPECT_STREQ("&A", text);
  DestroyMenu(bar);
  EXPECT_FALSE(IsMenu(popup)) << "the pop-up goes with its bar";
}

// Every cut of the template, a nesting without an end and another version
// give no menu and leave none behind.
TEST_F(MenusTest, ABrokenTemplateGivesNoMenu) {
  for (size_t size = 0; size < kTemplate.size(); ++size) {
    const std::vector<uint8_t> cut(kTemplate.begin(), kTemplate.begin() + size);
    EXPECT_EQ(nullptr, Load(cut)) << size << " bytes";
  }
  std::vector<uint8_t> deep = {0, 0, 0, 0};
  for (int i = 0; i < 40; ++i) deep.insert(deep.end(), {0x10, 0, 'p', 0, 0, 0});
  EXPECT_EQ(nullptr, Load(deep));
  std::vector<uint8_t> extended = kTemplate;
  extended[0] = 1;
  EXPECT_EQ(nullptr, Load(extended));
}

TEST_F(MenusTest, CheckMarksDeletedItemsAndTheBar) {
  HMENU bar = Load(kTemplate);
  ASSERT_NE(nullptr, bar);
  HMENU popup = GetSubMenu(bar, 0);
  EXPECT_EQ(UINT{MF_UNCHECKED}, CheckMenuItem(popup, 5, MF_BYCOMMAND | MF_CHECKED));
  EXPECT_EQ(UINT{MF_CHECKED}, CheckMenuItem(popup, 5, MF_BYCOMMAND | MF_CHECKED));
  EXPECT_EQ(UINT{MF_CHECKED}, GetMenuState(popup, 5, MF_BYCOMMAND));
  // The grayed state and the check are apart.
  CheckMenuItem(popup, 2, MF_BYPOSITION | MF_CHECKED);
  EXPECT_EQ(UINT{MF_GRAYED | MF_CHECKED}, GetMenuState(popup, 6, MF_BYCOMMAND));
  EnableMenuItem(popup, 6, MF_BYCOMMAND | MF_ENABLED);
  EXPECT_EQ(UINT{MF_CHECKED}, GetMenuState(popup, 6, MF_BYCOMMAND));
  EXPECT_EQ(kMenuItemMissing, CheckMenuItem(popup, 99, MF_BYCOMMAND | MF_CHECKED));

  EXPECT_TRUE(DeleteMenu(popup, 1, MF_BYPOSITION));
  EXPECT_EQ(2, GetMenuItemCount(popup));
  EXPECT_FALSE(DeleteMenu(popup, 99, MF_BYCOMMAND));
  EXPECT_TRUE(DeleteMenu(bar, 0, MF_BYPOSITION));
  EXPECT_FALSE(IsMenu(popup)) << "a deleted pop-up is destroyed";

  kvwin::ResetWindows();
  HWND window = CreateWindowExW(0, u"Static", u"", 0, 0, 0, 10, 10, nullptr, 0, nullptr, nullptr);
  EXPECT_FALSE(DrawMenuBar(window)) << "no bar yet";
  ASSERT_TRUE(SetMenu(window, bar));
  EXPECT_EQ(bar, GetMenu(window));
  EXPECT_TRUE(DrawMenuBar(window));
  EXPECT_EQ(1, kvwin::MenuBarDraws(window));
  DestroyMenu(bar);
  EXPECT_EQ(nullptr, GetMenu(window)) << "a destroyed menu is no window's bar";
  kvwin::ResetWindows();
}

}  // namespace
