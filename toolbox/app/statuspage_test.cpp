/*
 * Runs the status page against the fixture's printer, a settings store and a printer list, and
 * checks its status objects, texts, buttons and dialogs. A printer enters in two steps: Add makes
 * the record and Link puts it in the application's list, and the page takes it up at its next
 * BuildStatusObjects or OnInitDialog. Where the polling thread matters, fPoll takes its place and
 * the test sets or reads the flags itself.
 */
#include "toolbox/app/statuspage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/outside/kvcommon.h"
#include "testing/dialogtemplate.h"
#include "testing/testmachine.h"
#include "toolbox/app/cartridgedialog.h"
#include "toolbox/app/settingsdialog.h"
#include "toolbox/app/statuspoll.h"
#include "toolbox/app/statustest.h"
#include "toolbox/app/toolboxsheet.h"

namespace {

using kvstatustest::Record;

// One template serves the page and its trap dialogs, because CreateTrapDialogs loads the page's
// own number.
constexpr uint32_t kTemplate = 200;

class StatusPageTest : public kvstatustest::StatusTest {
 protected:
  void SetUp() override {
    StatusTest::SetUp();
    KvSetModuleResource(kvstatustest::kLocalePath, {kRtDialog, u""}, {kTemplate, u""}, 0,
                        KvDialogTemplate(u"", {{0, u"Static", 956, u"", 0, 5, 6, 120, 12}}));
    fApp.SetPrinterList(&fList);
  }
  void Add(const char* printer, const char* port) {
    fRecords.push_back(Record(printer, port, "Corvid Printer"));
  }
  // The list holds the records added so far (added once each).
  void Link() {
    // List and vector keep the same order, so the list's count is the index of the first record
    // not yet linked.
    CSListIterator it(fList);
    for (size_t i = fList.Count(); i < fRecords.size(); ++i) {
      it.Tail();
      fList.Append(it, &fRecords[i]);
    }
  }
  // The option table's default bits of key 178.
  void DefaultBits(uint32_t bits) {
    // The resource is a pair of 32-bit words, low byte first: the key, then its value. For 0x83
    // the bytes are B2 00 00 00 83 00 00 00.
    std::vector<uint8_t> pair = {178, 0, 0, 0};
    for (int i = 0; i < 4; ++i) pair.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    KvSetModuleResource(kvstatustest::kLocalePath, {kRtRcData, u""}, {1800, u""}, 0, pair);
  }
  // The default 99 is a value the page does not write, so getting it back means the name had
  // nothing stored; the call then stores it. A result of -1 means the store reported an error.
  static int Stored(const char* name) {
    int error = 0;
    PerToolbox store(&error);
    return error ? -1 : store.RetrieveOrStoreWord(name, 99);
  }

  KvFreshMachine fMachine;
  CSList fList;
  std::vector<PrinterPortInfo> fRecords = std::vector<PrinterPortInfo>();
  StatusPollContext fPoll;
};

TEST_F(StatusPageTest, AlertOptionsComeFromTheStoreWithTheTablesDefaults) {
  DefaultBits(0x83);  // display, audio and ink
  {
    // The constructor loads the options, so a new page is needed to see a change in the store.
    CStatusPage page(kTemplate, 0, fModule);
    const AlertOptions& o = page.GetAlertOptions();
    EXPECT_EQ(o.fDisplay, 1u);
    EXPECT_EQ(o.fAudio, 1u);
    EXPECT_EQ(o.fInk, 1u);
    EXPECT_EQ(o.fPaper, 0u);
    EXPECT_EQ(o.fHardware, 0u);
    EXPECT_EQ(o.fAllUsers, 0u);
  }
  // The fresh store got the defaults written.
  EXPECT_EQ(Stored("Ink"), 1);
  // Getting 0 and not 99 shows that a default of 0 is written as well, not just the options that
  // are on.
  EXPECT_EQ(Stored("Paper"), 0);
  EXPECT_EQ(Stored("Send Mail"), 0);
  // A stored 0 wins over its default bit.
  {
    // The inner block closes the store before the next page opens it.
    int error = 0;
    PerToolbox store(&error);
    store.StoreWord("Ink", 0);
  }
  CStatusPage page(kTemplate, 0, fModule);
  EXPECT_EQ(page.GetAlertOptions().fInk, 0u);
  EXPECT_EQ(page.GetAlertOptions().fDisplay, 1u);
}

TEST_F(StatusPageTest, TheJobIdentifierFollowsTheFirstEightCharacters) {
  CStatusPage page(kTemplate, 0, fModule);
  char computer[80] = {}, user[80] = {};
  CSGetComputerName(computer, sizeof computer);
  CSGetDefaultUserName(user, sizeof user);
  // Without both names the page makes no identifier, so there is nothing more to compare.
  if (!computer[0] || !user[0]) {
    EXPECT_STREQ(page.GetJobIdentifier(), "");
    return;
  }
  const std::string expected = std::string(computer) + "_" + user;
  // The page's buffer has 42 bytes; less the eight skipped characters and the terminator, 33 are
  // left.
  EXPECT_EQ(std::string(page.GetJobIdentifier()), expected.substr(0, 33));
}

TEST_F(StatusPageTest, AnEmptyListHasNoStatus) {
  CStatusPage page(kTemplate, 0, fModule);
  EXPECT_EQ(page.BuildStatusObjects(fPage), 1);
  EXPECT_TRUE(page.StatusObjects().empty());
  EXPECT_EQ(page.CurrentStatus(), nullptr);
  // The command counts as handled, although ShowCartridgeInformation itself returns 0 after its
  // message.
  EXPECT_EQ(page.OnCommand(fPage, 989, 0), 1);
  ASSERT_FALSE(kvwin::MessageBoxRecords().empty());
  EXPECT_EQ(kvwin::MessageBoxRecords().back().text, u"Could not receive the ink level information");
  EXPECT_EQ(kvwin::MessageBoxRecords().back().caption, u"KV Printer");
  EXPECT_EQ(page.ShowAlertSettings(fPage), 0);
  EXPECT_EQ(page.OnCommand(fPage, 922, 0), 1);  // no status: nothing to show again
}

TEST_F(StatusPageTest, OneStatusObjectAPortWithItsTrapDialog) {
  Add("Corvid", "USB001");
  Add("Corvid Photo", "USB001");
  Add("Corvid Office", "FILE:");
  Link();
  CStatusPage page(kTemplate, 0, fModule);
  ASSERT_EQ(page.BuildStatusObjects(fPage), 1);
  ASSERT_EQ(page.StatusObjects().size(), 2u);
  CPrinterStatus* usb = page.CurrentStatus();
  ASSERT_NE(usb, nullptr);
  EXPECT_TRUE(usb->IsCurrent());
  // The second printer has no object of its own; the shared port leads to the one made for the
  // first.
  EXPECT_EQ(page.FindStatusByPort(&fRecords[1]), usb);
  EXPECT_EQ(fApp.CurrentStatus(), usb);
  for (const auto& status : page.StatusObjects()) {
    ASSERT_NE(status->GetTrapWindow(), nullptr);
    EXPECT_EQ(FindStatusByTrapWindow(status->GetTrapWindow()), status.get());
    EXPECT_EQ(status->GetPageWindow(), fPage);
  }
  EXPECT_FALSE(page.StatusObjects()[1]->IsCurrent());

  // A second build adds only the new port.
  Add("Corvid Lab", "LPT1:");
  Link();
  // Kept as a plain handle because ClearStatusObjects destroys the object below, and its window
  // has to go with it.
  HWND usbTrap = usb->GetTrapWindow();
  page.BuildStatusObjects(fPage);
  ASSERT_EQ(page.StatusObjects().size(), 3u);
  EXPECT_EQ(page.StatusObjects()[0].get(), usb);
  EXPECT_EQ(usb->GetTrapWindow(), usbTrap);

  page.ClearStatusObjects();
  EXPECT_FALSE(IsWindow(usbTrap));
  EXPECT_EQ(fApp.CurrentStatus(), nullptr);
}

TEST_F(StatusPageTest, SelectingAPrinter) {
  Add("Corvid", "USB001");
  Add("Corvid Office", "FILE:");
  Link();
  CStatusPage page(kTemplate, 0, fModule);
  page.SetPollContext(&fPoll);
  page.OnInitDialog(fPage, 0, 0);
  ASSERT_EQ(page.StatusObjects().size(), 2u);
  CPrinterStatus* usb = page.StatusObjects()[0].get();
  CPrinterStatus* file = page.StatusObjects()[1].get();

  // Before the status runs nothing changes.
  EXPECT_EQ(page.SelectPrinter(fPage, 1), 0);
  // SelectPrinter returns 0 whether or not it acts, so only the index shows that nothing moved.
  EXPECT_EQ(fApp.GetCurrentPrinterIndex(), 0);

  // The file port: no gauges and its ready text.
  fPoll.fStatusStarted = true;
  page.SelectPrinter(fPage, 1);
  EXPECT_EQ(fApp.GetCurrentPrinterIndex(), 1);
  EXPECT_EQ(page.CurrentStatus(), file);
  // The text was set while the USB printer was still the current one, which is why it is "Ready"
  // and not the line that names the port.
  EXPECT_EQ(ControlText(956), "Ready");
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(fPage, 4014)));
  EXPECT_EQ(ControlText(4014), "A file port has no status");

  // Back to the USB printer: marked current, its full status read.
  fPrinter.Text(kQueryHardwareInfo, 240, 40, "Corvid 4400");
  page.SelectPrinter(fPage, 0);
  EXPECT_TRUE(usb->IsCurrent());
  EXPECT_FALSE(usb->HasFullStatus());  // not connected: nothing read
  // Without a full status the given text is dropped and the port is named instead.
  page.SetStatusText("Printing");
  EXPECT_EQ(ControlText(956), "No answer on USB001");
}

TEST_F(StatusPageTest, TheStatusTextLeadsWithTheModel) {
  Add("Corvid", "USB001");
  Link();
  CStatusPage page(kTemplate, 0, fModule);
  page.OnInitDialog(fPage, 0, 0);
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(fPage, 4014)));
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(fPage, 4)));
  // A null text stands for the default string. The test gives the printer no model name, so no
  // extra line comes first.
  page.SetStatusText(nullptr);
  EXPECT_EQ(ControlText(956), "Ready");
  page.SetStatusText("The door is open");
  EXPECT_EQ(ControlText(956), "The door is open");
  // Training card action 8 closes the card's help.
  kvwin::ClearWinHelpCalls();
  page.OnTrainingCard(fPage, 8, 0);
  ASSERT_EQ(kvwin::WinHelpCalls().size(), 1u);
  EXPECT_EQ(kvwin::WinHelpCalls()[0].fCommand, 0x8002u);
  // The refresh button asks the polling thread to connect again.
  page.SetPollContext(&fPoll);
  EXPECT_EQ(page.OnCommand(fPage, 4, 0), 1);
  EXPECT_TRUE(fPoll.fReconnect);
}

}  // namespace

namespace {

TEST_F(StatusPageTest, TrapMessagesAndCopyDataReachTheirStatusObjects) {
  Add("Corvid", "USB001");
  Add("Corvid Net", "IP_10.0.0.7");
  Link();
  CStatusPage page(kTemplate, 0, fModule);
  page.BuildStatusObjects(fPage);
  ASSERT_EQ(page.StatusObjects().size(), 2u);
  CPrinterStatus* net = page.StatusObjects()[1].get();

  // The trap message goes to the dialog of its object only.
  MSG trap{};
  // The window handle decides which dialog takes the message, so this one passes over the first
  // object and reaches the second.
  trap.hwnd = net->GetTrapWindow();
  trap.message = kTrapMessage;
  trap.wParam = 0;  // no event bit: nothing read
  EXPECT_TRUE(page.RouteToTrapDialogs(&trap));
  MSG other{};
  other.hwnd = fMain;
  other.message = kTrapMessage;
  // False leaves the message to the caller, which then has to dispatch it in the usual way.
  EXPECT_FALSE(page.RouteToTrapDialogs(&other));

  const auto ports = page.StatusPorts();
  // The pairs follow the order of the objects, which here is the order of the printer list.
  ASSERT_EQ(ports.size(), 2u);
  EXPECT_STREQ(ports[1].first->fPortName, "IP_10.0.0.7");
  EXPECT_EQ(ports[1].second, net);
}

TEST_F(StatusPageTest, SettingsAndCartridgeButtonsOpenTheirDialogs) {
  KvSetModuleResource(
      kvstatustest::kLocalePath, {kRtDialog, u""}, {kSettingsTemplate, u""}, 0,
      KvDialogTemplate(u"Settings", {{0, u"Button", kInkAlerts, u"", BS_AUTOCHECKBOX},
                                     {0, u"Button", IDOK, u"OK", 0}}));
  KvSetModuleResource(kvstatustest::kLocalePath, {kRtDialog, u""}, {kCartridgeTemplate, u""}, 0,
                      KvDialogTemplate(u"Cartridges", {{0, u"Button", IDOK, u"OK", 0}}));
  Add("Corvid", "USB001");
  Link();
  CStatusPage page(kTemplate, 0, fModule);
  ASSERT_EQ(page.BuildStatusObjects(fPage), 1);
  ASSERT_NE(page.CurrentStatus(), nullptr);
  std::vector<std::u16string> shown;
  // DoModal does not return until its dialog closes, so the hook has to act from inside it: it
  // notes the title, flips the ink box where there is one, and presses OK. Only the settings
  // template has that box.
  kvwin::SetDialogIdleHook([&](HWND dialog) {
    shown.push_back(kvwin::WindowText(dialog));
    if (GetDlgItem(dialog, kInkAlerts))
      SendMessageW(GetDlgItem(dialog, kInkAlerts), BM_CLICK, 0, 0);
    kvwin::ClickButton(dialog, IDOK);
  });
  // Read before the dialog opens, because the expected result is the opposite of whatever the
  // option was.
  const uint32_t ink = page.GetAlertOptions().fInk;
  EXPECT_EQ(page.OnCommand(fPage, 985, 0), 1);
  EXPECT_EQ(page.OnCommand(fPage, 989, 0), 1);
  // Removed before the test ends, since the hook refers to the local list of titles.
  kvwin::SetDialogIdleHook(nullptr);
  EXPECT_EQ(shown, (std::vector<std::u16string>{u"Settings", u"Cartridges"}));
  // OK in the settings changed the page's own copy of the option.
  EXPECT_EQ(page.GetAlertOptions().fInk, ink ? 0u : 1u);
}

}  // namespace
