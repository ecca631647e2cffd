/*
 * Runs the page's report commands and the functions behind them on a platform layer that records
 * message boxes, shell calls and help calls, then compares those records. The fixture lists one
 * printer and writes the printer document to disk, so a vanished document shows that a report got
 * past its notice. Modal dialogs are answered from an idle hook, which also counts them. The
 * worker's busy mark is shared by the page and the tests: a test that takes it must clear it
 * again, and teardown waits for a worker that is still running.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/outside/kvcommon.h"
#include "platform/win32/ansi/ansiapi.h"
#include "platform/win32/ansi/ansicodec.h"
#include "platform/win32/base/fileapi.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/window/controls.h"
#include "platform/win32/window/htmlhelp.h"
#include "platform/win32/window/messagebox.h"
#include "testing/testmachine.h"
#include "toolbox/app/informationpage.h"
#include "toolbox/app/localetest.h"
#include "toolbox/app/printerinfofile.h"
#include "toolbox/app/settingsdialog.h"
#include "toolbox/app/statustest.h"
#include "toolbox/app/usageworker.h"
#include "toolbox/bus/bus.h"
#include "toolbox/bus/busrecords.h"

namespace {

// The information page's reports over the shipped string and services
// libraries, with one named printer and its written document.
class InformationReports : public LocaleServicesTest {
 protected:
  InformationReports() : LocaleServicesTest(u"C:\\KV\\Reports") {}
  void SetUp() override {
    LocaleServicesTest::SetUp();
    kvwin::ResetShell();
    kvwin::ResetMessageBoxes();
    kvwin::ResetHtmlHelp();
    fRecord = kvstatustest::Record("Corvid Desk", "USB001", "KV Corvid 4400");
    CSListIterator it(fList);
    it.Tail();
    // The list gets the member's address, and tests later blank the name in fRecord to take the
    // named printer away.
    fList.Append(it, &fRecord);
    fApp.SetPrinterList(&fList);
    fApp.SetCurrentPrinterIndex(0);
    fDocument = fMachine.Dir() + "/ugt.xml";
    // The registry value points the page's code at the same file that DocumentThere looks for.
    KvSetMachineText(KvAnsiToWide(kUsageKey).c_str(), u"XMLFilename", KvAnsiToWide(fDocument));
    WriteTextFile(fDocument.c_str(), "<Printers>\n<Usage_Information>\n</Usage_Information>\n");
  }
  // The wait comes before the base teardown, so a worker does not run on while the machine under
  // it is taken apart. It is bounded at 5000 sleeps, so a stuck worker cannot hang the run.
  void TearDown() override {
    // A worker a test started ends first (it finds no status object).
    for (int i = 0; IsUsageWorkerBusy() && i < 5000; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    kvwin::ResetHtmlHelp();
    LocaleServicesTest::TearDown();
  }
  // The fallback 7 differs from the page's own 0, so reading 0 shows that the page stored it.
  // 0xFFFF means the store did not open.
  static uint16_t Stored(const char* name) {
    int error = 1;
    PerToolbox store(&error);
    return error == 0 ? store.RetrieveOrStoreWord(name, 7) : 0xFFFF;
  }
  bool DocumentThere() const {
    return GetFileAttributesA(fDocument.c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  static std::vector<std::string> Boxes() {
    std::vector<std::string> out;
    for (const auto& box : kvwin::MessageBoxRecords())
      out.push_back(KvToUtf8(box.caption) + ": " + KvToUtf8(box.text));
    return out;
  }

  PrinterPortInfo fRecord{};
  CSList fList;
  std::string fDocument;
};

TEST_F(InformationReports, TheUsageReportComesAfterTheNoticeOrWithoutIt) {
  CInformationPage page(187, 0, fLocale);
  int notices = 0;
  int answer = IDCANCEL;
  // The hook captures `answer` by reference, so changing the variable later changes the button
  // pressed in the next notice.
  kvwin::SetDialogIdleHook([&](HWND dialog) {
    ++notices;
    kvwin::ClickButton(dialog, answer);
  });
  // Cancel in the notice: nothing else happens, the document stays.
  page.OnCommand(nullptr, kUsageReport, 0);
  EXPECT_EQ(1, notices);
  EXPECT_TRUE(DocumentThere());
  EXPECT_EQ(0, Stored("DonotShowWebBusDialog"));  // stored as 0 when absent

  // OK: the old document goes and the worker writes a new one; a worker
  // that already runs is told.
  ASSERT_TRUE(TryMarkUsageWorkerBusy());
  // With the busy mark held by the test no worker can start, so nothing rewrites the document
  // before it is looked for.
  answer = IDOK;
  page.OnCommand(nullptr, kUsageReport, 0);
  EXPECT_EQ(2, notices);
  // The deletion comes before the worker is started, so the document is gone even though the start
  // was refused.
  EXPECT_FALSE(DocumentThere());
  EXPECT_EQ(Boxes(), (std::vector<std::string>{
                         "Usage Report: The toolbox is gathering your printer's information "
                         "already. Try again when it has finished."}));
  // Left set, the mark would bring up the busy box again in the next step.
  ClearUsageWorkerBusy();

  // With the notice switched off the report goes on without it; the
  // worker starts and no box is shown.
  {
    int error = 1;
    PerToolbox store(&error);
    ASSERT_EQ(0, error);
    store.StoreWord("DonotShowWebBusDialog", 1);
  }
  kvwin::ResetMessageBoxes();
  page.OnCommand(nullptr, kUsageReport, 0);
  EXPECT_EQ(2, notices);
  EXPECT_TRUE(Boxes().empty());

  // Without a named current printer nothing at all.
  fRecord.fPrinterName[0] = '\0';
  page.OnCommand(nullptr, kUsageReport, 0);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(InformationReports, TheSupportFormNeedsNoNoticeAndNoPrinter) {
  CInformationPage page(187, 0, fLocale);
  int notices = 0;
  // No notice is expected here; the hook still cancels one, so that a failure shows as a count and
  // not as a dialog that waits forever.
  kvwin::SetDialogIdleHook([&](HWND dialog) {
    ++notices;
    kvwin::ClickButton(dialog, IDCANCEL);
  });
  // The support form does not look up the current printer, so a blank name must not stop it.
  fRecord.fPrinterName[0] = '\0';
  ASSERT_TRUE(TryMarkUsageWorkerBusy());
  page.OnCommand(nullptr, kSupportForm, 0);
  ClearUsageWorkerBusy();
  EXPECT_EQ(0, notices);
  EXPECT_FALSE(DocumentThere());
  // The caption is the link's text without its ampersand.
  EXPECT_EQ(Boxes(), (std::vector<std::string>{
                         "Quickaid Support: The toolbox is gathering your printer's information "
                         "already. Try again when it has finished."}));
}

TEST_F(InformationReports, TheWebAnalysisNeedsAllFourRecords) {
  kvstatustest::CounterPrinter printer;
  // The text starts at offset 40, where the page's code reads the model name (kModelAt).
  printer.Text(109, 240, 40, "Corvid 4400");
  printer.Text(kQueryDeviceId, kDeviceIdSize, 1, "MFG:KV;MDL:Corvid 4400;SN:SG1;");
  printer.Text(kQueryUsageCounters, 514, 1, "0102");
  printer.Text(kQueryPrintEngine, 200, 4, "\x10");
  CPrinterStatus status(ePort_LocalUSB, &printer);
  std::vector<int> dialogs;
  kvwin::SetDialogIdleHook([&](HWND dialog) {
    dialogs.push_back(static_cast<int>(kvwin::ChildWindows(dialog).size()));
    kvwin::ClickButton(dialog, IDOK);
  });
  // Called directly, this passes by the page's notice and its check for a named printer; only the
  // queries and the written page are under test.
  SendWebAnalysisOf(&status, &fRecord, fMain);
  EXPECT_TRUE(dialogs.empty());
  auto shell = kvwin::ShellCalls();
  ASSERT_EQ(1u, shell.size());
  EXPECT_EQ("open", shell[0].fOperation);
  EXPECT_NE(std::string::npos, shell[0].fFile.find(".htm"));

  // A record that is not answered ends the questions there and shows the
  // unavailable notice instead of a page.
  printer.fRecords.erase(kQueryUsageCounters);
  // Cleared so that the counts below belong to the second run alone.
  printer.fAsked.clear();
  SendWebAnalysisOf(&status, &fRecord, fMain);
  EXPECT_EQ(1u, dialogs.size());
  // Still the one call from the first run: no page was opened this time.
  EXPECT_EQ(1u, kvwin::ShellCalls().size());
  EXPECT_EQ(1, printer.fAsked[kQueryUsageCounters]);
  EXPECT_EQ(0, printer.fAsked[kQueryPrintEngine]);
  // Without a status object nothing.
  SendWebAnalysisOf(nullptr, &fRecord, fMain);
  EXPECT_EQ(1u, dialogs.size());
}

TEST_F(InformationReports, HelpThatDoesNotOpenChecksForABrowser) {
  KvSetProgramPath(u"C:\\KV\\Reports\\kvtoolbox.exe");
  kvstatustest::CounterPrinter printer;
  kvstatustest::SettingStatus status(ePort_LocalUSB, &printer);
  // 0x2000 in word 0 is the bit that selects HTML help in the page's own help code too.
  status.SetCapabilityWord(0, 0x2000);
  fApp.SetCurrentStatus(&status);
  struct Case {
    bool viewer, browser;
    size_t boxes;
  };
  // The first case has no browser either, yet expects no box: the browser is looked for only after
  // the viewer has failed. The last case has neither and expects the error.
  const Case cases[] = {{true, false, 0}, {false, true, 0}, {false, false, 1}};
  for (const Case& c : cases) {
    kvwin::ResetHtmlHelp();
    kvwin::ResetMessageBoxes();
    kvwin::SetHtmlHelpViewerInstalled(c.viewer);
    if (c.browser) {
      // CheckBrowser only opens the key, so it is the key's existence that counts, not the value
      // stored in it.
      ASSERT_TRUE(KvSetRegistryText(HKEY_CLASSES_ROOT, u"http", u"URL Protocol", u""));
    }
    OpenDialogHelp(702, 5, fMain);
    ASSERT_EQ(1u, kvwin::HtmlHelpRecords().size());
    EXPECT_EQ(702u, kvwin::HtmlHelpRecords()[0].data);
    ASSERT_EQ(c.boxes, kvwin::MessageBoxRecords().size()) << c.viewer << c.browser;
    if (c.boxes) {
      EXPECT_EQ(u"Error", kvwin::MessageBoxRecords()[0].caption);
      EXPECT_EQ(0u, KvToUtf8(kvwin::MessageBoxRecords()[0].text).find("No web browser"));
    }
    // Removed so that the next case starts without a browser.
    if (c.browser) RegDeleteKeyA(HKEY_CLASSES_ROOT, "http");
  }
  EXPECT_EQ(0, CToolboxApp::CheckBrowser(fMain));
  // The status object is local, so the application must let go of it before the test returns.
  fApp.SetCurrentStatus(nullptr);
  KvSetProgramPath(u"");
}

}  // namespace
