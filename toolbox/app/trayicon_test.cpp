/*
 * Drives the tray icon against an installed shell module that records each notification and keeps
 * the icons it was given. The tests read both: the calls show whether an icon was added, modified
 * or deleted, and the icons show what the taskbar would hold. Init must come first in each test,
 * as it finds the shell's function. The last test takes that function away and expects no call at
 * all.
 */
#include "toolbox/app/trayicon.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/win32/base/module.h"
#include "platform/win32/resource/resource.h"
#include "platform/win32/thread/clock.h"

namespace {

constexpr UINT kTrayMessage = 1053;

class TrayIconTest : public ::testing::Test {
 protected:
  // The shell module is installed before any test calls Init, which looks it up by name. Icon 2646
  // is registered so that LoadIconA has something to find.
  void SetUp() override {
    kvwin::ResetWindows();
    kvwin::InstallShell32Module();
    fMain = CreateWindowExW(0, u"kvtoolbox_WndClass", u"kvtoolbox", 0, 0, 0, 0, 0, nullptr, 0,
                            nullptr, nullptr);
    KvRegisterModule(u"C:\\KV\\icons.dll", {});
    fModule = LoadLibraryW(u"C:\\KV\\icons.dll");
    KvSetModuleResource(u"C:\\KV\\icons.dll", {kRtGroupIcon, u""}, {2646, u""}, 0, {1, 2});
  }
  void TearDown() override {
    kvwin::RemoveShell32Module();
    KvClearModuleResources(u"C:\\KV\\icons.dll");
    FreeLibrary(fModule);
    KvUnregisterModule(u"C:\\KV\\icons.dll");
    kvwin::ResetWindows();
  }
  HWND fMain = nullptr;
  HMODULE fModule = nullptr;
};

TEST_F(TrayIconTest, TheFirstRequestAddsAndTheOthersModify) {
  {
    CTrayIcon tray;
    ASSERT_EQ(tray.Init(nullptr), 1);
    HICON icon = LoadIconA(fModule, reinterpret_cast<LPCSTR>(2646));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(tray.SetCallback(fMain, kTrayMessage), 1);
    EXPECT_EQ(tray.SetTip("Corvid 4400 Toolbox"), 1);
    EXPECT_EQ(tray.SetIcon(icon), 1);
    const auto calls = kvwin::TrayNotifications();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].fMessage, NIM_ADD);
    EXPECT_EQ(calls[0].fData.uFlags, NIF_MESSAGE);
    EXPECT_EQ(calls[1].fMessage, NIM_MODIFY);
    EXPECT_EQ(calls[1].fData.uFlags, NIF_TIP);
    EXPECT_EQ(calls[2].fMessage, NIM_MODIFY);
    EXPECT_EQ(calls[2].fData.uFlags, NIF_ICON);
    for (const auto& c : calls) {
      // Six four-byte fields and the 64-byte tip: 24 + 64 = 88.
      EXPECT_EQ(c.fData.cbSize, 88u);
      EXPECT_EQ(c.fData.uID, tray.Identifier());
    }
    const auto icons = kvwin::TrayIcons();
    ASSERT_EQ(icons.size(), 1u);
    // SetTip and SetIcon passed no window, so this shows that later calls leave the first one's
    // window in place.
    EXPECT_EQ(icons[0].hWnd, KvHandleToULong(fMain));
    EXPECT_EQ(icons[0].uCallbackMessage, kTrayMessage);
    EXPECT_STREQ(icons[0].szTip, "Corvid 4400 Toolbox");
    EXPECT_EQ(kvwin::IconNumber(KvULongToHandle<HICON>(icons[0].hIcon)), 2646);
  }
  // Gone with its object.
  EXPECT_TRUE(kvwin::TrayIcons().empty());
  const auto calls = kvwin::TrayNotifications();
  EXPECT_EQ(calls.back().fMessage, NIM_DELETE);
  EXPECT_EQ(calls.back().fData.uFlags, NIF_ICON);
  // The removal passes no icon; the identifier alone names what is deleted.
  EXPECT_EQ(calls.back().fData.hIcon, 0u);
}

// Tries 100 characters, then exactly 63, which fit beside the terminator, then a short tip, which
// must leave nothing of the longer one behind.
TEST_F(TrayIconTest, ALongTipShowsItsFirstSixtyThreeCharacters) {
  CTrayIcon tray;
  tray.Init(nullptr);
  tray.SetCallback(fMain, kTrayMessage);
  std::string tip;
  for (int i = 0; i < 100; ++i) tip += static_cast<char>('A' + i % 26);
  tray.SetTip(tip.c_str());
  EXPECT_EQ(std::string(kvwin::TrayIcons().at(0).szTip), tip.substr(0, 63));
  tray.SetTip(tip.substr(0, 63).c_str());
  EXPECT_EQ(std::string(kvwin::TrayIcons().at(0).szTip), tip.substr(0, 63));
  tray.SetTip("short");
  EXPECT_EQ(std::string(kvwin::TrayIcons().at(0).szTip), "short");
}

// Each icon keeps its own added flag: a second one is added, not modified
// into nothing.
TEST_F(TrayIconTest, ASecondIconIsAddedOfItsOwn) {
  CTrayIcon first;
  first.Init(nullptr);
  first.SetCallback(fMain, kTrayMessage);
  // The identifier is the tick count at construction. The clock is moved by hand so that the two
  // icons cannot get the same one, and is set free again once the second exists.
  KvClock::SetManual(true);
  KvClock::Advance(5);
  CTrayIcon second;
  KvClock::SetManual(false);
  ASSERT_NE(second.Identifier(), first.Identifier());
  second.Init(nullptr);
  EXPECT_EQ(second.SetCallback(fMain, kTrayMessage), 1);
  EXPECT_EQ(kvwin::TrayNotifications().back().fMessage, NIM_ADD);
  EXPECT_EQ(kvwin::TrayIcons().size(), 2u);
}

TEST_F(TrayIconTest, ARestartedTaskbarGetsTheIconBack) {
  CTrayIcon tray;
  tray.Init(nullptr);
  HICON icon = LoadIconA(fModule, reinterpret_cast<LPCSTR>(2646));
  tray.SetCallback(fMain, kTrayMessage);
  tray.SetTip("Toolbox");
  tray.SetIcon(icon);
  // The taskbar loses its icons, but the object still counts its own as added; a plain SetIcon
  // would now send NIM_MODIFY.
  kvwin::RestartTaskbar();
  EXPECT_TRUE(kvwin::TrayIcons().empty());
  EXPECT_EQ(tray.AddAgain(), 1);
  const auto icons = kvwin::TrayIcons();
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_EQ(kvwin::TrayNotifications().back().fMessage, NIM_ADD);
  // One call brings everything back: the three flags gathered by the three setters are sent
  // together.
  EXPECT_EQ(icons[0].uFlags, NIF_MESSAGE | NIF_TIP | NIF_ICON);
  EXPECT_EQ(icons[0].uCallbackMessage, kTrayMessage);
  EXPECT_STREQ(icons[0].szTip, "Toolbox");
  EXPECT_EQ(icons[0].hIcon, KvHandleToULong(icon));
}

// First there is no shell module, then one without the function. Init fails at a different step in
// each, and the later calls must answer 0 without reaching the shell.
TEST_F(TrayIconTest, WithoutTheShellsFunctionNothingIsShown) {
  for (bool module : {false, true}) {
    if (module)
      KvRegisterModule(u"shell32.dll", {});  // a shell without the function
    else
      kvwin::RemoveShell32Module();
    kvwin::ClearTrayNotifications();
    CTrayIcon tray;
    EXPECT_EQ(tray.Init(nullptr), 0);
    EXPECT_EQ(tray.SetCallback(fMain, kTrayMessage), 0);
    EXPECT_EQ(tray.SetTip("Toolbox"), 0);
    EXPECT_EQ(tray.SetIcon(nullptr), 0);
    EXPECT_EQ(tray.Remove(), 0);
    EXPECT_EQ(tray.AddAgain(), 0);
    EXPECT_TRUE(kvwin::TrayNotifications().empty());
  }
}

}  // namespace
