/*
 * Checks the information page's reports and commands against a simulated printer whose answers are
 * set by hand. Records, counters and the device identifier go into a CounterPrinter, a
 * CPrinterStatus is built over it, and the function under test sees what that printer holds, so
 * leaving an answer out leads it to its fallback. The strings the fixtures install turn up in the
 * expected texts and must change together with them. The dialog test gathers its results from an
 * idle hook while the dialog is up, and the last fixture adds two printers, a combo box and the
 * controls that the page's commands act on.
 */
#include "toolbox/app/informationpage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/outside/kvcommon.h"
#include "platform/outside/kvquickaid.h"
#include "platform/win32/base/module.h"
#include "platform/win32/gdi/screendraw.h"
#include "platform/win32/window/controls.h"
#include "testing/dialogtemplate.h"
#include "testing/testmachine.h"
#include "toolbox/app/printheaddialog.h"
#include "toolbox/app/statuspage.h"
#include "toolbox/app/statustest.h"

namespace {

using kvstatustest::CounterPrinter;

// Adds the report's labels to the base fixture's resource module. "Duplex unit: " and "installed"
// carry their own punctuation and simply join, while "Model" gets its colon and space from the
// report code.
class InformationPageTest : public kvstatustest::StatusTest {
 protected:
  void SetUp() override {
    StatusTest::SetUp();
    KvSetModuleStrings(kvstatustest::kLocalePath, 0,
                       {{2314, u"Model"},
                        {2307, u"Firmware "},
                        {2310, u"Date code "},
                        {256, u"Duplex unit: "},
                        {257, u"installed"},
                        {258, u"not installed"},
                        {1565, u"Tray %d: "}});
  }
  // Tests fill this before they ask for a report and may change it afterwards: the next report
  // through the same status object shows the change.
  CounterPrinter fCounters;
};

TEST(FirmwareCounterDates, CounterOneGivesTheDateCode) {
  // The last three digits fit months of thirty days: 15 April gives 3 * 30 + 15 = 105, and 31
  // December gives 360, not 361. The first two fit the year plus ten, cut to two digits: 03 gives
  // 13, 99 gives 09 and 80 gives 90.
  const std::pair<const char*, const char*> rows[] = {
      {"04/15/03", "13105"}, {"12-31-99", "09360"}, {"01/01/80", "90001"}, {"", ""}};
  for (auto [value, code] : rows) EXPECT_EQ(CounterDateCode(value), code) << value;
}

TEST_F(InformationPageTest, TheRecordGivesModelRevisionAndDate) {
  // The texts sit at fixed offsets of the record: the model at 40, the firmware text at 104 and
  // the date at 172. The zeros around them end each text.
  std::vector<uint8_t> record(240, 0);
  auto put = [&](size_t at, const std::string& s) { std::copy(s.begin(), s.end(), &record[at]); };
  put(40, "Corvid 4400");
  put(104, "FW 2003: RBB123A");
  put(172, "20031231");
  fCounters.fRecords[109] = record;
  std::vector<uint8_t> duplex(16, 0);
  // Byte 8 of the answer decides between the two texts: 1 reads as installed, and the 0 set
  // further down as not installed.
  duplex[8] = 1;
  fCounters.fRecords[kQueryDuplexUnit] = duplex;
  // The second tray's answer has the same bytes here, and its 1 comes out as "Ready" on the tray
  // line.
  fCounters.fRecords[kQuerySecondTray] = duplex;
  CPrinterStatus status(ePort_LocalUSB, &fCounters);
  EXPECT_EQ(HardwareInformationText(status),
            "Model: Corvid 4400\r\nFirmware RBB123A\r\nDate code 13360\r\n"
            "Duplex unit: installed\r\nTray 2: Ready\r\n");

  // A firmware text no longer than its nine-character prefix counts as
  // empty, and nothing is read past it.
  std::fill(record.begin() + 104, record.begin() + 168, 0);
  // Eight characters, one short of the prefix "FW 2003: ", so the firmware line disappears while
  // the date line stays.
  put(104, "FW 2003:");
  fCounters.fRecords[109] = record;
  // A query without an answer drops its line altogether, unlike the duplex unit's 0, which still
  // gives a line.
  fCounters.fRecords.erase(kQuerySecondTray);
  duplex[8] = 0;
  fCounters.fRecords[kQueryDuplexUnit] = duplex;
  EXPECT_EQ(HardwareInformationText(status),
            "Model: Corvid 4400\r\nDate code 13360\r\nDuplex unit: not installed\r\n");
}

TEST_F(InformationPageTest, WithoutTheRecordTheCountersAndDeviceIdStandIn) {
  fCounters.Text(kQueryDeviceId, kDeviceIdSize, 1, "MFG:KV;MDL:Corvid 4400;SN:SG123;");
  // With no record 109, counter 1 supplies the date code and counter 207 the firmware revision;
  // 100012301 comes out as RBB123A, the revision the record gave as text.
  fCounters.fCounters = {{1, "04/15/03"}, {207, "100012301"}};
  CPrinterStatus status(ePort_LocalUSB, &fCounters);
  EXPECT_EQ(HardwareInformationText(status),
            "Model: Corvid 4400\r\nFirmware RBB123A\r\nDate code 13105\r\n");
  // Starting values that differ from the answers show that both strings are really replaced.
  std::string model = "x", serial = "y";
  ReadDeviceIdModel(status, model, serial);
  EXPECT_EQ(model, "Corvid 4400");
  EXPECT_EQ(serial, "SG123");
  // Only both counters together give the lines.
  fCounters.fCounters.erase(207);
  // The device identifier still answers with a model, yet the whole text is empty, the model line
  // included.
  EXPECT_EQ(HardwareInformationText(status), "");
}

TEST_F(InformationPageTest, PrintheadStatesFromTheRecordOrTheStatusValueAndCounter) {
  {
    std::vector<uint8_t> heads(40, 0);
    // The four values start at byte 4 of the record, and each state is the raw value less 4, so 9
    // becomes 5.
    const int32_t raw[4] = {4, 5, 6, 9};
    std::memcpy(&heads[4], raw, sizeof raw);
    fCounters.fRecords[103] = heads;
    CPrinterStatus status(ePort_LocalUSB, &fCounters);
    int32_t states[4] = {};
    ASSERT_TRUE(ReadPrintheadStates(status, states));
    EXPECT_EQ(std::vector<int32_t>(states, states + 4), (std::vector<int32_t>{0, 1, 2, 5}));
  }
  // Head fields at characters 18 to 33: "0000" (no bit in 0xF000) is state
  // 2; the others take counter 208's bytes 0x11, 0x01, 0x00.
  auto id = [](std::vector<const char*> heads) {
    // Seventeen filler characters put the first head field at character 18, counted from one; each
    // field takes four characters.
    std::string s(17, '0');
    for (const char* h : heads) s += h;
    return "MFG:KV;S:" + s + ";";
  };
  // One case of the fallback, used when query 103 has no answer. In the first row "0000" settles
  // head 1 as state 2 whatever the counter says, and bytes 0x11, 0x01 and 0x00 give the others 2,
  // 1 and 0. A byte such as 0x22 gives -4. Without the counter the call fails, even when all four
  // fields are "0000".
  struct Row {
    const char* name;
    std::string deviceId;
    const char* counter;  // null: no answer
    bool shown;
    std::vector<int32_t> states;
  } rows[] = {
      {"fields and counter", id({"0000", "F000", "F000", "F000"}), "00110100", true, {2, 2, 1, 0}},
      {"other byte", id({"F000", "F000", "F000", "F000"}), "22000000", true, {-4, 0, 0, 0}},
      {"no counter", id({"0000", "0000", "0000", "0000"}), nullptr, false, {}},
      {"counter not hexadecimal", id({"F000"}), "0G", false, {}},
      {"no identifier", "", "11111111", true, {2, 2, 2, 2}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new printer for each row keeps one row's identifier or counter from answering in the next.
    CounterPrinter printer;
    if (!row.deviceId.empty()) printer.Text(kQueryDeviceId, kDeviceIdSize, 1, row.deviceId);
    if (row.counter) printer.fCounters[208] = row.counter;
    CPrinterStatus status(ePort_LocalUSB, &printer);
    int32_t states[4] = {};
    ASSERT_EQ(ReadPrintheadStates(status, states), row.shown);
    if (row.shown) {
      EXPECT_EQ(std::vector<int32_t>(states, states + 4), row.states);
    }
  }
}

}  // namespace

namespace {

TEST_F(InformationPageTest, ThePrintheadDialogShowsEachStatesPictureAndText) {
  KvSetModuleStrings(kvstatustest::kLocalePath, 0,
                     {{1569, u"Black"},
                      {1570, u"Cyan"},
                      {1571, u"Magenta"},
                      {1572, u"Yellow"},
                      {605, u"Good"},
                      {606, u"Replace"},
                      {607, u"Missing"}});
  // A bitmap resource starts directly with its 40-byte header, little-endian: 192 wide, 144 high,
  // one plane, 24 bits a pixel.
  std::vector<uint8_t> strip = {40, 0, 0, 0, 192, 0, 0, 0, 144, 0, 0, 0, 1, 0, 24, 0};
  strip.resize(40, 0);
  // A row takes 192 * 3 = 576 bytes, already a multiple of four, so the pixel data needs no
  // padding.
  strip.resize(40 + 192 * 144 * 3, 0x40);
  KvSetModuleResource(kvstatustest::kLocalePath, {kRtBitmap, u""}, {kPrintheadStrip, u""}, 0,
                      strip);
  std::vector<KvDialogItem> items;
  // The dialog code finds head i by adding i to the first picture's and the first text's id, so
  // both runs of ids must be consecutive.
  for (int i = 0; i < 4; ++i) {
    items.push_back({0, u"Static", kPrintheadPicture + i, u"", SS_OWNERDRAW});
    items.push_back({0, u"Static", kPrintheadText + i, u"", 0});
  }
  items.push_back({0, u"Button", IDOK, u"OK", 0});
  KvSetModuleResource(kvstatustest::kLocalePath, {kRtDialog, u""}, {kPrintheadTemplate, u""}, 0,
                      KvDialogTemplate(u"Printheads", items));
  std::vector<uint8_t> heads(40, 0);
  const int32_t raw[4] = {4, 5, 6, 9};  // states 0, 1, 2 and 5
  std::memcpy(&heads[4], raw, sizeof raw);
  fCounters.fRecords[103] = heads;
  CPrinterStatus status(ePort_LocalUSB, &fCounters);
  std::vector<std::string> texts;
  size_t blits = 0;
  // The dialog is modal, so the checks have to run from inside its message loop. They only collect
  // results here; the comparisons follow once the dialog has closed.
  kvwin::SetDialogIdleHook([&](HWND dialog) {
    HDC dc = GetDC(dialog);
    for (int i = 0; i < 4; ++i) {
      DRAWITEMSTRUCT item{};
      item.CtlID = static_cast<UINT>(kPrintheadPicture + i);
      item.hwndItem = GetDlgItem(dialog, kPrintheadPicture + i);
      item.hDC = dc;
      // The hook sends the draw request itself, so that each picture is drawn at a known moment
      // and into a known device context.
      SendMessageA(dialog, WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
      char text[100] = {};
      GetDlgItemTextA(dialog, kPrintheadText + i, text, sizeof text);
      texts.push_back(text);
    }
    ReleaseDC(dialog, dc);
    for (const std::string& line : kvwin::WindowDrawRecords(dialog))
      if (line.rfind("Blit ", 0) == 0) ++blits;
    // Ends the modal loop; without the click ShowPrintheadStatus would not return.
    kvwin::ClickButton(dialog, IDOK);
  });
  ShowPrintheadStatus(&status, "Corvid", fPage);
  kvwin::SetDialogIdleHook(nullptr);
  // State 5 leaves the fourth head with its name and an empty second line.
  EXPECT_EQ(texts, (std::vector<std::string>{"Black:\r\nGood ", "Cyan:\r\nReplace ",
                                             "Magenta:\r\nMissing ", "Yellow:\r\n"}));
  EXPECT_EQ(blits, 3u) << "a state past 2 has no picture";

  // No answer at all: no dialog.
  CounterPrinter silent;
  CPrinterStatus quiet(ePort_LocalUSB, &silent);
  kvwin::SetDialogIdleHook([](HWND) { FAIL() << "no dialog without states"; });
  ShowPrintheadStatus(&quiet, "Corvid", fPage);
  kvwin::SetDialogIdleHook(nullptr);
}

}  // namespace

namespace {

// Two printers and the page's controls, for the commands that depend on the selected printer.
class InformationPageCommands : public InformationPageTest {
 protected:
  void SetUp() override {
    InformationPageTest::SetUp();
    KvSetProgramPath(u"C:\\Program Files\\KV\\kvtoolbox.exe");
    KvInstallQuickaid(u"C:\\Program Files\\KV");
    KvQuickaidServe("Corvid Lobby");
    KvSetModuleResource(kvstatustest::kLocalePath, {kRtDialog, u""}, {200, u""}, 0,
                        KvDialogTemplate(u"", {{0, u"Static", 956, u"", 0}}));
    // The first printer is on a network share and the second on a USB port, which is the
    // difference the support controls follow.
    fRecords = {kvstatustest::Record("Corvid Lobby", "\\\\server\\lobby", "Corvid Printer"),
                kvstatustest::Record("Corvid Desk", "USB001", "Corvid Printer")};
    // Moving to the tail before each append keeps list order equal to vector order, so index 0 is
    // the network printer. The list holds pointers into fRecords, which must not grow after this.
    CSListIterator it(fList);
    for (auto& r : fRecords) {
      it.Tail();
      fList.Append(it, &r);
    }
    fApp.SetPrinterList(&fList);
    fCombo = CreateWindowExW(0, reinterpret_cast<LPCWSTR>(u"ComboBox"),
                             reinterpret_cast<LPCWSTR>(u""), WS_CHILD, 0, 0, 0, 0, fPage,
                             static_cast<uintptr_t>(kPrinterCombo), nullptr, nullptr);
    // The three controls start visible, so a hidden one later is the page's doing.
    for (int id : {4040, 1710, 4039})
      CreateWindowExW(0, reinterpret_cast<LPCWSTR>(u"Static"), reinterpret_cast<LPCWSTR>(u""),
                      WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, fPage, static_cast<uintptr_t>(id), nullptr,
                      nullptr);
  }
  void TearDown() override {
    KvRemoveQuickaid();
    KvSetProgramPath(u"");
    fApp.SetStatusStarted(false);
    InformationPageTest::TearDown();
  }
  KvFreshMachine fMachine;
  CSList fList;
  std::vector<PrinterPortInfo> fRecords;
  HWND fCombo = nullptr;
};

TEST_F(InformationPageCommands, TheSupportServiceFollowsTheSelectedNetworkPrinter) {
  CStatusPage statusPage(200, 0, fModule);
  ASSERT_EQ(statusPage.BuildStatusObjects(fPage), 1);
  CInformationPage page(200, 0, fModule);
  page.SetStatusPage(&statusPage);
  page.FillPrinterCombo(&fList, 0);
  // Before status runs nothing changes.
  page.UpdateSupportControls(fPage, 0);
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(fPage, 1710)));
  fApp.SetStatusStarted(true);
  // Index 0, the network printer, shows all three controls and index 1 hides them; the call also
  // makes that index the application's current printer.
  const std::pair<int, bool> rows[] = {{0, true}, {1, false}};
  for (auto [index, shown] : rows) {
    page.UpdateSupportControls(fPage, index);
    for (int id : {4040, 1710, 4039})
      EXPECT_EQ(IsWindowVisible(GetDlgItem(fPage, id)) != FALSE, shown) << index << " " << id;
    EXPECT_EQ(fApp.GetCurrentPrinterIndex(), index);
  }
  // 1710 starts the service for the printer of the combo box.
  SendMessageA(fCombo, CB_SETCURSEL, 0, 0);
  page.OnCommand(fPage, kSupportService, 0);
  EXPECT_EQ(KvQuickaidCalls(),
            (std::vector<std::string>{"ResolverA Corvid Lobby", "Launcher Corvid Lobby"}));
  // Help topics of the link commands.
  kvwin::ClearWinHelpCalls();
  // The commands map in order to topics 75, 136, 703 and 701, each recorded as a WinHelp call.
  for (int id : {4006, 4007, 4008, 4027}) page.OnCommand(fPage, static_cast<WPARAM>(id), 0);
  std::vector<ULONG_PTR> topics;
  for (const auto& call : kvwin::WinHelpCalls()) topics.push_back(call.fData);
  EXPECT_EQ(topics, (std::vector<ULONG_PTR>{75, 136, 703, 701}));
}

}  // namespace
