// The About tab: the driver's name and version, its files with their
// versions or dates, the configuration status by the printer data, the
// date in the machine's zone, and help.
#include "oem/oemui/aboutpage.h"

#include <gtest/gtest.h>
#include <utime.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "oem/oemui/oemui.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/privateheap.h"
#include "platform/win32/base/sysinfo.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/resource/resource.h"
#include "platform/win32/system/verinfo.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/compstui.h"
#include "platform/win32/window/listboxsel.h"
#include "testing/testmachine.h"

// Builds a small machine with a driver, its files and a printer, then opens the About dialog
// against it and reads its controls back. The fixture's SetUp writes the files and registrations
// before the printer is opened, and ties page, printer and sheet record together through one
// context. Each test then changes the printer data or the parameter block, opens the page and,
// where the status list matters, sends the activation message before reading it. Dates are stored
// in UTC and expected in local time, so the time zone bias decides which day is shown.
void RegisterOemUiResources();

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::u16string>;

class AboutPageTest : public ::testing::Test {
 protected:
  // The files and driver must be in place before the printer is added and opened, and the context
  // is filled last because it points at the page and the printer data of fUi.
  void SetUp() override {
    RegisterOemUiResources();
    fRoot = fs::path(fMachine.Dir()) / "files";
    fs::create_directories(fRoot / "sys/spool/drivers/w32x86");
    fs::create_directories(fRoot / "sys/spool/prtprocs/w32x86");
    // With the system directory moved under the test's root, the driver and print processor
    // directories made above are the ones in use.
    ASSERT_TRUE(KvSetMachineText(u"KvMachine\\Names", u"SystemDirectory", Path("sys")));
    // The data file has no version resource; it was written on 4 July 2003.
    std::ofstream(fRoot / "corvid.kvd") << "data";
    // Both access and modification time are set; the modification time gives the expected
    // "7.4.2003".
    const struct utimbuf july { 1057320000, 1057320000 };  // 4 July 2003, 12:00 UTC
    ::utime((fRoot / "corvid.kvd").c_str(), &july);
    // Plain text again, without a version, so this file too is listed by its date.
    std::ofstream(fRoot / "sys/spool/prtprocs/w32x86/WinPrint.dll") << "processor";
    ::utime((fRoot / "sys/spool/prtprocs/w32x86/WinPrint.dll").c_str(), &july);
    KvMachineSetFileVersion(Path("unidrv.dll"), {5, 2, 3790, 0}, {5, 2, 3790, 0});
    KvMachineSetFileVersion(Path("sys\\spool\\drivers\\w32x86\\kvsvctab.DLL"), {4, 2, 0, 17},
                            {4, 2, 0, 17});
    KvDriverSetup driver;
    driver.fName = u"Universal";
    driver.fDriverPath = Path("unidrv.dll");
    driver.fDataFile = Path("corvid.kvd");
    driver.fConfigFile = Path("unidrvui.dll");
    KvDriverExtra extra;
    extra.fHelpFile = Path("unidrv.hlp");
    extra.fDependentFiles = {u"kvsvctab.DLL", u"kvoemui.dll"};
    KvAddPrinterDriver(driver, extra);
    KvPrinterSetup printer;
    printer.fName = u"Office";
    printer.fPort = u"LPT1:";
    printer.fDriver = u"Universal";
    KvAddPrinter(printer);
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    std::u16string name = u"Office";
    ASSERT_TRUE(OpenPrinterW(name.data(), &fPrinter, &all));
    fHeap = HeapCreate(0, 0, 0);
    fParam.cbSize = sizeof fParam;
    fParam.hPrinter = fPrinter;
    fParam.pPrinterName = name.data();
    fParam.hOEMHeap = fHeap;
    fParam.pOEMDM = &fDm;
    fUi.ReadPrinterContext(fPrinter);
    fUi.AboutPage().Attach(&fParam, nullptr, 0, nullptr);
    fContext.page = &fUi.AboutPage();
    fContext.printer = &fUi.Printer();
    fContext.titleId = CAboutPage::kTitleId;
    // A property sheet hands its page record to the dialog at creation; Open passes this one in
    // the same way, and the page reaches its context through lParam.
    fRecord.dwSize = sizeof fRecord;
    fRecord.lParam = reinterpret_cast<LPARAM>(&fContext);
  }
  // The bias is set back to 0 because it belongs to the simulated machine and one test moves it.
  void TearDown() override {
    kvwin::ResetWindows();
    KvMachineSetTimeZoneBias(0);
    ClosePrinter(fPrinter);
    HeapDestroy(fHeap);
  }
  std::u16string Path(const char* part) {
    std::u16string p = KvFromUtf8(fRoot.string()) + u"\\" + KvFromUtf8(part);
    return p;
  }
  // The size is in bytes and counts the terminator: the 19 characters of "12/31/2003:23:30:00"
  // make 40 bytes.
  void Data(const char16_t* name, const std::u16string& text) {
    SetPrinterDataW(fPrinter, const_cast<LPWSTR>(name), REG_SZ,
                    reinterpret_cast<LPBYTE>(const_cast<char16_t*>(text.c_str())),
                    static_cast<DWORD>(2 * (text.size() + 1)));
  }
  // Chosen by argument type, which is why a test writes DWORD{5} to store a date value of the
  // wrong type.
  void Data(const char16_t* name, DWORD value) {
    SetPrinterDataW(fPrinter, const_cast<LPWSTR>(name), REG_DWORD, reinterpret_cast<LPBYTE>(&value),
                    4);
  }
  HWND Open() {
    return CreateDialogParamW(nullptr, MAKEINTRESOURCEW(104), nullptr, &CAboutPage::DlgProc,
                              reinterpret_cast<LPARAM>(&fRecord));
  }
  // Sends what a property sheet sends when the tab comes to the front; the tests do this before
  // comparing the status lines.
  static void Activate(HWND page) {
    NMHDR note{nullptr, 0, PSN_SETACTIVE};
    SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&note));
  }
  static Lines Status(HWND page) {
    return kvwin::ListBoxItems(GetDlgItem(page, CAboutPage::kIdStatus));
  }

  // Declared first, so the machine is built before the other members and destroyed after them.
  KvFreshMachine fMachine;
  fs::path fRoot;
  HANDLE fPrinter = nullptr;
  HANDLE fHeap = nullptr;
  COemUI fUi;
  OemPrivateDevmode fDm{};
  OEMUIPSPARAM fParam{};
  PageContext fContext;
  PROPSHEETPAGEW fRecord{};
};

TEST_F(AboutPageTest, TheDriverItsFilesAndTheirVersions) {
  HWND page = Open();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(kvwin::WindowText(GetDlgItem(page, CAboutPage::kIdVersion)), u"Universal  (4.2.0.17)");
  EXPECT_EQ(kvwin::WindowText(GetDlgItem(page, CAboutPage::kIdFilesLabel)), u"D&river Files:");
  const Lines files = kvwin::ListBoxItems(GetDlgItem(page, CAboutPage::kIdFiles));
  // Names are padded to 12 characters, so "CORVID.KVD" gets two spaces and "UNIDRVUI.DLL" none.
  // The three files that were given neither content nor a version keep an empty second column.
  EXPECT_EQ(files, (Lines{u"CORVID.KVD  \t\t7.4.2003", u"UNIDRV.DLL  \t\t5.2.3790.0",
                          u"UNIDRVUI.DLL\t\t", u"UNIDRV.HLP  \t\t", u"KVSVCTAB.DLL\t\t4.2.0.17",
                          u"KVOEMUI.DLL \t\t", u"WINPRINT.DLL\t\t7.4.2003"}));
  EXPECT_EQ(SendDlgItemMessageW(page, CAboutPage::kIdFiles, LB_GETCURSEL, 0, 0), 0);
  // Help: only the status list has a topic.
  kvwin::ClearWinHelpCalls();
  // Imitates F1 on the status list. The page answers with its whole table of control and topic
  // pairs, in which 158 has topic 15212 and control 157 has -1.
  HELPINFO help{sizeof help,
                HELPINFO_WINDOW,
                CAboutPage::kIdStatus,
                GetDlgItem(page, CAboutPage::kIdStatus),
                0,
                {}};
  SendMessageW(page, WM_HELP, 0, reinterpret_cast<LPARAM>(&help));
  const auto calls = kvwin::WinHelpCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].fCommand, HELP_WM_HELP);
  ASSERT_EQ(calls[0].fPairs.size(), 7u);
  EXPECT_EQ(calls[0].fPairs[6], (std::pair<DWORD, DWORD>{158, 15212}));
  EXPECT_EQ(calls[0].fPairs[0], (std::pair<DWORD, DWORD>{157, DWORD(-1)}));
}

TEST_F(AboutPageTest, TheConfigurationStatusByThePrinterData) {
  // Local time is UTC minus the bias, so 12/31/2003 23:30 becomes 01/01/2004 00:30. A page that
  // showed the stored day unchanged would fail here.
  KvMachineSetTimeZoneBias(-60);  // one hour east of UTC
  struct Case {
    DWORD aqc, cfx, changed;  // 0: not written
    bool notified;
    Lines lines;
  };
  const std::u16string when = u"Last configured 01/01/2004";
  // The last line sums up the state: a notify date gives "User-Configured" even when the change
  // flag is set too. The codes 7 and 9 add no line of their own.
  const Case cases[] = {
      {3, 0, 0, false, {u"Auto-Configured 01/01/2004", when, u"Auto-Configured"}},
      {1,
       1,
       0,
       false,
       {u"Auto-Configuration Not Attempted", u"No Administrator Preferences", when,
        u"Default Configuration"}},
      {2,
       3,
       1,
       false,
       {u"Not Auto-Configured", u"Administrator Preferences 01/01/2004", when,
        u"Administrator-Configured"}},
      {0, 2, 0, false, {u"Administrator Preferences Not Applied", when, u"Default Configuration"}},
      {3,
       3,
       1,
       true,
       {u"Auto-Configured 01/01/2004", u"Administrator Preferences 01/01/2004",
        u"Last configured 02/03/2005", u"User-Configured"}},
      {7, 9, 0, false, {when, u"Default Configuration"}},
  };
  for (const Case& c : cases) {
    // Values left by the case before would add lines to this one, since a 0 in the table means
    // that nothing is written.
    for (const char16_t* name : {u"AQCStatus", u"CFXStatus", u"PrnPropChng", u"NotifyDate"})
      DeletePrinterDataW(fPrinter, const_cast<LPWSTR>(name));
    Data(u"InstallDate", u"12/31/2003:23:30:00");
    if (c.aqc) Data(u"AQCStatus", c.aqc);
    if (c.cfx) Data(u"CFXStatus", c.cfx);
    if (c.changed) Data(u"PrnPropChng", c.changed);
    if (c.notified) Data(u"NotifyDate", u"02/03/2005:10:00:00");
    HWND page = Open();
    Activate(page);
    EXPECT_EQ(Status(page), c.lines) << c.aqc << " " << c.cfx << " " << c.notified;
    DestroyWindow(page);
  }
  // Without an installation date the line has none; a stored date of the
  // wrong type reads as missing.
  DeletePrinterDataW(fPrinter, const_cast<LPWSTR>(u"InstallDate"));
  Data(u"NotifyDate", DWORD{5});
  // The last case's codes 7 and 9 are still stored and add no lines, which leaves the two expected
  // ones.
  HWND page = Open();
  Activate(page);
  EXPECT_EQ(Status(page), (Lines{u"Last configured", u"Default Configuration"}));
  // A change while the sheet is open shows at the next activation.
  Data(u"NotifyDate", u"02/03/2005:10:00:00");
  EXPECT_EQ(Status(page).size(), 2u);
  Activate(page);
  EXPECT_EQ(Status(page), (Lines{u"Last configured 02/03/2005", u"User-Configured"}));
  // Activation leaves the title id of this page in the private devmode.
  EXPECT_EQ(fDm.startTab, 866);
}

TEST_F(AboutPageTest, StoredDatesThatCannotBeReadShowAsStored) {
  CAboutPage& about = fUi.AboutPage();
  // The bias is 0 in this test, so the day stays 12/31/2003. The third text has the right shape
  // but names month 13 and hour 99, and comes back whole.
  EXPECT_EQ(about.FormatStoredDate(u"12/31/2003:23:30:00"), u"12/31/2003");
  EXPECT_EQ(about.FormatStoredDate(u"nonsense"), u"nonsense");
  EXPECT_EQ(about.FormatStoredDate(u"13/45/2003:99:00:00"), u"13/45/2003:99:00:00");
  // A page without its sheet's heap block fills nothing.
  fParam.hOEMHeap = nullptr;
  HWND page = Open();
  // Read directly after Open, before another call can change the last error.
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
  EXPECT_TRUE(kvwin::ListBoxItems(GetDlgItem(page, CAboutPage::kIdFiles)).empty());
}

}  // namespace
