/*
 * Checks the settings store and CSCenterWindow against the simulated registry and windows. The
 * store tests follow a fallback from its first use to its later reading, and then plant values of
 * unexpected form through a second registry handle to see that they are left alone. The window
 * test compares positions worked out by hand.
 */
#include "platform/outside/kvcommontoolbox.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/outside/kvcommon.h"
#include "platform/win32/ansi/ansiapi.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/window/controls.h"
#include "testing/testmachine.h"

namespace {

// Opens the store's key directly, so a test can write forms the store itself would not. The key
// stays null if the open fails; the caller closes it.
HKEY OpenToolboxKey() {
  HKEY key = nullptr;
  RegOpenKeyExA(HKEY_CURRENT_USER, PerToolbox::kKeyPath, 0, KEY_ALL_ACCESS, &key);
  return key;
}

TEST(PerToolbox, DWordsAndTextsStoreTheirDefaultWhenAbsent) {
  KvFreshMachine machine;
  PerPrinterErr error = 1;
  PerToolbox store(&error);
  ASSERT_EQ(error, 0);
  EXPECT_EQ(store.RetrieveOrStoreDWord("Time Out", 60000), 60000u);
  // The first call wrote 60000, so the new fallback of 5 has no effect.
  EXPECT_EQ(store.RetrieveOrStoreDWord("Time Out", 5), 60000u);
  EXPECT_EQ(store.StoreDWord("x", 0x80000001u), 0);
  EXPECT_EQ(store.RetrieveOrStoreDWord("x", 100), 0x80000001u);

  char text[10];
  // Filling the buffer with non-zero bytes proves that the failing RetrieveStr writes the
  // terminator itself.
  std::memset(text, 0x7F, sizeof text);
  EXPECT_EQ(store.RetrieveStr("Auto Usagetrail", text, sizeof text), 1);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(store.RetrieveOrStoreStr("Auto Usagetrail", text, sizeof text, "26/12/28"), 0);
  EXPECT_STREQ(text, "26/12/28");
  EXPECT_EQ(store.RetrieveOrStoreStr("Auto Usagetrail", text, sizeof text, "99/99/99"), 0);
  EXPECT_STREQ(text, "26/12/28");
  EXPECT_EQ(store.StoreStr("Current Printer", "Corvid 4400 on the third floor"), 0);
  EXPECT_EQ(store.RetrieveStr("Current Printer", text, sizeof text), 0);
  EXPECT_STREQ(text, "Corvid 44");  // cut to the buffer
}

TEST(PerToolbox, ValuesOfAnotherFormAreAnsweredAsTheDefaultAndKept) {
  KvFreshMachine machine;
  int error = 1;
  PerToolbox store(&error);
  HKEY key = OpenToolboxKey();
  ASSERT_NE(key, nullptr);
  const uint16_t shortWord = 7;
  // Two bytes of REG_BINARY fail both the type and the size test of RetrieveOrStoreDWord.
  RegSetValueExA(key, "Time Out", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&shortWord), 2);
  // No NUL at the end: RetrieveStr has to stop at the value's third byte.
  const char unterminated[3] = {'a', 'b', 'c'};
  RegSetValueExA(key, "Current Printer", 0, REG_SZ, reinterpret_cast<const BYTE*>(unterminated), 3);
  const DWORD word = 9;
  RegSetValueExA(key, "Auto Usagetrail", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&word), 4);
  EXPECT_EQ(store.RetrieveOrStoreDWord("Time Out", 60000), 60000u);
  char text[16];
  EXPECT_EQ(store.RetrieveStr("Current Printer", text, sizeof text), 0);
  EXPECT_STREQ(text, "abc");
  // The fallback reaches the buffer and the call answers 0, yet nothing is stored; the type read
  // below is still REG_DWORD.
  EXPECT_EQ(store.RetrieveOrStoreStr("Auto Usagetrail", text, sizeof text, "26/01/28"), 0);
  EXPECT_STREQ(text, "26/01/28");
  DWORD type = 0, size = 0;
  RegQueryValueExA(key, "Auto Usagetrail", nullptr, &type, nullptr, &size);
  EXPECT_EQ(type, REG_DWORD);
  RegQueryValueExA(key, "Time Out", nullptr, &type, nullptr, &size);
  EXPECT_EQ(type, REG_BINARY);
  RegCloseKey(key);
}

TEST(CSCenterWindow, CentresOnTheParentOrTheScreen) {
  kvwin::ResetWindows();
  HWND parent = CreateWindowExW(0, u"Sheet", u"", 0, 0, 0, 0, 0, nullptr, 0, nullptr, nullptr);
  HWND child = CreateWindowExW(0, u"Dialog", u"", 0, 0, 0, 0, 0, nullptr, 0, nullptr, nullptr);
  SetWindowPos(parent, nullptr, 100, 50, 400, 300, SWP_NOZORDER);
  SetWindowPos(child, nullptr, 0, 0, 100, 60, SWP_NOZORDER);
  EXPECT_EQ(CSCenterWindow(child, parent), 0);
  RECT r{};
  GetWindowRect(child, &r);
  // 100 + (400 - 100) / 2 = 250 across, and 50 + (300 - 60) / 2 = 170 down.
  EXPECT_EQ(r.left, 250);
  EXPECT_EQ(r.top, 170);
  EXPECT_EQ(r.right - r.left, 100);
  EXPECT_EQ(r.bottom - r.top, 60);
  EXPECT_EQ(CSCenterWindow(child, nullptr), 0);
  GetWindowRect(child, &r);
  EXPECT_EQ(r.left, (GetSystemMetrics(SM_CXSCREEN) - 100) / 2);
  EXPECT_EQ(r.top, (GetSystemMetrics(SM_CYSCREEN) - 60) / 2);
  EXPECT_EQ(CSCenterWindow(nullptr, parent), 1);
  kvwin::ResetWindows();
}

}  // namespace
