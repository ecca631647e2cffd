/*
 * Checks how the application's settings travel to and from the per-user store, how its trap table
 * fills, and which paths it derives from the program's own. Each settings test starts on a fresh
 * machine object with three printers in the list, acts through the application, and then reads the
 * store through a separate object, so that it sees what was really saved. The trap table and path
 * tests need neither the store nor the printer list.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/outside/kvcommon.h"
#include "platform/win32/ansi/ansiapi.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/sysinfo.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/window/controls.h"
#include "testing/testmachine.h"
#include "toolbox/app/commandline.h"
#include "toolbox/app/toolboxapp.h"
#include "toolbox/bus/busrecords.h"

namespace {

std::string StoredText(const char* name) {
  int error = 1;
  PerToolbox store(&error);
  char text[256] = {};
  return store.RetrieveStr(name, text, sizeof text) == 0 ? text : "(absent)";
}

// Not a plain read: an absent value comes back as 0xDEAD and is stored as such, so a failed check
// leaves it behind.
uint32_t StoredDWord(const char* name) {
  int error = 1;
  PerToolbox store(&error);
  return store.RetrieveOrStoreDWord(name, 0xDEAD);
}

class ToolboxSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"Corvid Lobby", "Corvid Lab", "Corvid Office"}) {
      PrinterPortInfo r{};
      std::strncpy(r.fPrinterName, name, 63);
      fRecords.push_back(r);
    }
    // Linking waits until all records are in the vector, because the list keeps their addresses
    // and a growing vector would move them.
    CSListIterator it(fList);
    for (PrinterPortInfo& r : fRecords) {
      it.Tail();
      fList.Append(it, &r);
    }
    fApp.SetPrinterList(&fList);
  }
  void TearDown() override {
    // Undoes the fixed date that a test may have set, so it does not carry over into later tests.
    KvMachineSetLocalTime(nullptr);
    kvwin::ResetWindows();
  }
  // Declared first, so it is constructed before the application and destroyed after it.
  KvFreshMachine fMachine;
  CToolboxApp fApp;
  CSList fList;
  std::vector<PrinterPortInfo> fRecords;
};

TEST_F(ToolboxSettingsTest, DefaultsAreStoredOnTheFirstStart) {
  // The third field is the day of the week, so this is 28 November 2026; the default usage date
  // falls one month later, 26/12/28.
  SYSTEMTIME day{2026, 11, 0, 28, 9, 30, 0, 0};
  KvMachineSetLocalTime(&day);
  fApp.LoadSettings();
  EXPECT_EQ(fApp.GetTimeOut(), 60000u);
  EXPECT_EQ(fApp.GetEnableBidi(), 1);
  EXPECT_STREQ(fApp.GetNextUsageDate(), "26/12/28");
  EXPECT_EQ(StoredText("Auto Usagetrail"), "26/12/28");
  EXPECT_EQ(StoredDWord("Time Out"), 60000u);
  // A stored date is kept whatever the day.
  day = {2026, 12, 0, 29, 9, 30, 0, 0};
  KvMachineSetLocalTime(&day);
  // A new application has nothing in memory, so its date can only come from the store.
  CToolboxApp again;
  again.LoadSettings();
  EXPECT_STREQ(again.GetNextUsageDate(), "26/12/28");
}

TEST_F(ToolboxSettingsTest, TheCurrentPrinterComesFromTheSwitchOrTheStore) {
  struct Case {
    const char* line;
    const char* stored;  // null: none stored
    int index;
  };
  // With an empty line the stored name decides. With -D the name after the comma decides, even
  // when it matches no printer and the stored one would.
  const Case cases[] = {
      {"", "Corvid Office", 2},
      {"", "Corvid Gone", 0},  // a stale name selects the first
      {"", nullptr, 0},
      {"\"-D IP_1,Corvid Lab\"", "Corvid Office", 1},
      {"\"-D IP_1,Nobody\"", "Corvid Office", 0},
  };
  for (const Case& c : cases) {
    {
      int error = 1;
      PerToolbox store(&error);
      HKEY key = nullptr;
      RegOpenKeyExA(HKEY_CURRENT_USER, PerToolbox::kKeyPath, 0, KEY_ALL_ACCESS, &key);
      // Removes what the previous case stored, so that a null entry really means no stored
      // printer.
      RegDeleteValueA(key, "Current Printer");
      RegCloseKey(key);
      if (c.stored) store.StoreStr("Current Printer", c.stored);
    }
    CommandLineOptions o;
    o.Parse(c.line);
    // 7 lies outside the list of three, so an index that was never updated would show up.
    fApp.SetCurrentPrinterIndex(7);
    fApp.LoadCurrentPrinter(o);
    EXPECT_EQ(fApp.GetCurrentPrinterIndex(), c.index)
        << c.line << " " << (c.stored ? c.stored : "");
  }
  EXPECT_EQ(fApp.GetPositionX(), 100);
  EXPECT_EQ(StoredDWord("y"), 100u);
}

TEST_F(ToolboxSettingsTest, ExitSavesThePrinterAndThePositionUnlessMinimized) {
  HWND sheet = CreateWindowExW(0, u"#32770", u"", 0, 0, 0, 0, 0, nullptr, 0, nullptr, nullptr);
  SetWindowPos(sheet, nullptr, 321, 123, 300, 200, SWP_NOZORDER);
  fApp.SetSheetWindow(sheet);
  fApp.SetCurrentPrinterIndex(1);
  fApp.SaveSettings();
  EXPECT_EQ(StoredText("Current Printer"), "Corvid Lab");
  EXPECT_EQ(StoredDWord("x"), 321u);
  EXPECT_EQ(StoredDWord("y"), 123u);
  // The window moves to 5, 6 and is then marked minimised, so the second save must keep x at 321
  // while still storing the new printer.
  SetWindowPos(sheet, nullptr, 5, 6, 300, 200, SWP_NOZORDER);
  SetWindowLongPtrW(sheet, GWL_STYLE, 0x20000000);  // WS_MINIMIZE
  fApp.SetCurrentPrinterIndex(2);
  fApp.SaveSettings();
  EXPECT_EQ(StoredText("Current Printer"), "Corvid Office");
  EXPECT_EQ(StoredDWord("x"), 321u);
}

// With two entries, tickets 7 and 9 fill the table. The second result for 7 replaces the first in
// place, so 11 finds no free entry and reads as 0.
TEST(ToolboxTrapTable, EntriesAreOverwrittenThenFilledInOrder) {
  CToolboxApp app;
  app.ResetTrapTable(2);
  app.SetTrapState(7, 1);
  app.SetTrapState(9, 2);
  app.SetTrapState(7, 5);
  app.SetTrapState(11, 3);  // full: nothing
  EXPECT_EQ(app.GetTrapState(7), 5);
  EXPECT_EQ(app.GetTrapState(9), 2);
  EXPECT_EQ(app.GetTrapState(11), 0);
  app.ResetTrapTable(2);
  EXPECT_EQ(app.GetTrapState(7), 0);
}

}  // namespace

namespace {

TEST(ToolboxPaths, FilesBesideTheProgram) {
  struct Case {
    const char16_t* program;
    std::string help, secondary, html, usage, resources, services;
  };
  // The second program has a dot only in its folder name, and the third has just two characters
  // before its dot, so neither gets a usage help file.
  const Case cases[] = {
      {u"C:\\Program Files\\KV\\kvtoolbox.exe", "C:\\Program Files\\KV\\kvtoolbox.hlp",
       "C:\\Program Files\\KV\\kvtoolbox.hlp>second", "C:\\Program Files\\KV\\kvtoolbox.chm",
       "C:\\Program Files\\KV\\kvtoolUGT.hlp", "C:\\Program Files\\KV\\kvlocale.DLL",
       "C:\\Program Files\\KV\\kvservices.DLL"},
      // No extension: no usage help file.
      {u"C:\\KV.d\\kvtoolbox", "C:\\KV.d\\kvtoolhlp", "C:\\KV.d\\kvtoolhlp>second",
       "C:\\KV.d\\kvtoolchm", "", "C:\\KV.d\\kvlocale.DLL", "C:\\KV.d\\kvservices.DLL"},
      {u"C:\\ab.exe", "C:\\ab.hlp", "C:\\ab.hlp>second", "C:\\ab.chm", "", "C:\\kvlocale.DLL",
       "C:\\kvservices.DLL"},
  };
  for (const Case& c : cases) {
    KvSetProgramPath(c.program);
    char out[300];
    // A return of 0 leaves the buffer as the previous call filled it, so the result must decide
    // whether the text counts.
    auto get = [&](int n) { return n > 0 ? std::string(out) : std::string(); };
    EXPECT_EQ(get(CToolboxApp::GetHelpFilePath(out, sizeof out, false)), c.help);
    EXPECT_EQ(get(CToolboxApp::GetHelpFilePath(out, sizeof out, true)), c.secondary);
    EXPECT_EQ(get(CToolboxApp::GetHtmlHelpFilePath(out, sizeof out)), c.html);
    EXPECT_EQ(get(CToolboxApp::GetUsageHelpFilePath(out, sizeof out)), c.usage);
    EXPECT_EQ(get(CToolboxApp::GetResourceModulePath(out, sizeof out)), c.resources);
    EXPECT_EQ(get(CToolboxApp::GetServicesModulePath(out, sizeof out)), c.services);
  }
  // Eight bytes hold seven characters and the terminator; the path is cut and the shortened length
  // is returned.
  char small[8];
  KvSetProgramPath(u"C:\\Program Files\\KV\\kvtoolbox.exe");
  EXPECT_EQ(CToolboxApp::GetHelpFilePath(small, sizeof small, false), 7);
  EXPECT_STREQ(small, "C:\\Prog");
  KvSetProgramPath(u"");
}

}  // namespace
