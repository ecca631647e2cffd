/*
 * Drives CPrinterStatus against a simulated printer and checks which texts, tray steps, help
 * topics and state flags come out. In the tests on the StatusTest fixture, events and query
 * records are queued on fPrinter, Prepare readies a status object, and ProcessEvent, Alert or
 * RefreshFullStatus does the work; the results are read from fView, the recorded help calls and
 * the tray steps. A second fixture runs the class over a bus instead, from trap window through
 * connect and a posted event to disconnect. Recorded calls and texts pile up within a test, so
 * they are cleared before a step whose output is counted alone.
 */
#include "toolbox/app/printerstatus.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/outside/kvcommon.h"
#include "platform/win32/base/processa.h"
#include "platform/win32/base/sysinfo.h"
#include "testing/testmachine.h"
#include "toolbox/app/statustest.h"
#include "toolbox/bus/bustest.h"

namespace {

using kvstatustest::Record;
using kvstatustest::StatusTest;

// A status object whose bus event list is the test's.
class EventStatus : public CPrinterStatus {
 public:
  using CPrinterStatus::CPrinterStatus;
  // Records the type and reports 1 without calling the base class, so a test can compare the exact
  // deletions and their order.
  int DeleteEvent(uint32_t type) override {
    fDeleted.push_back(type);
    return 1;
  }
  std::vector<uint32_t> fDeleted;
};

// The topics the alert decision opened (help context numbers).
std::vector<ULONG_PTR> OpenedTopics() {
  std::vector<ULONG_PTR> out;
  // Only command 0x8001 counts as an opening. The 0x8002 call that closes the topic is recorded
  // too and must stay out, or the size checks would count it.
  for (const auto& call : kvwin::WinHelpCalls())
    if (call.fCommand == 0x8001) out.push_back(call.fData);
  return out;
}

// fRecord belongs to the fixture, so it outlives the status objects that test bodies build on its
// address.
class PrinterStatusTest : public StatusTest {
 protected:
  // The third argument is the driver name. "Corvid Printer" is what makes the idle tip read
  // "Corvid Toolbox".
  PrinterStatusTest() : fRecord(Record("Corvid", "USB001", "Corvid Printer")) {}
  void SetUp() override {
    StatusTest::SetUp();
    // At 0 an alert depends on whether the current job is the user's own; at 1 the tests can leave
    // job records out.
    fView.fOptions.fAllUsers = 1;
  }
  PrinterPortInfo fRecord;
};

// Four events are queued up front and each ProcessEvent call takes the next one, so the blocks
// below follow the queue order. The fifth call finds the queue empty.
TEST_F(PrinterStatusTest, EventsBecomeTextTipAndAlertOnce) {
  EventStatus status(&fRecord, &fPrinter);
  Prepare(status);
  // The low part 0x10 is 16 and selects the text and the topic; the leading 3 puts the word in the
  // hardware category.
  fPrinter.Event(10, 0x30000010);  // the door: hardware
  fPrinter.Event(10, 0x30000010);  // the same word again
  fPrinter.Event(10, kMessageKeepDisplay);
  fPrinter.Event(10, kMessageNone);

  ASSERT_EQ(status.ProcessEvent(), 1);
  EXPECT_STREQ(status.GetEventText(), "The door is open");
  EXPECT_TRUE(status.IsEventShown());
  // The exact comparison shows that the view got the text once; later size checks build on this
  // single entry.
  EXPECT_EQ(fView.fTexts, std::vector<std::string>{"The door is open"});
  // 45016 is 45000 plus the word's low part, 16. The cartridge test has the same base: topic 81
  // opens 45081.
  EXPECT_EQ(OpenedTopics(), std::vector<ULONG_PTR>{45016});
  ASSERT_FALSE(kvwin::WinHelpCalls().empty());
  // WinHelp takes the name of a secondary window after ">" in the file argument, so this checks
  // where the topic opens.
  EXPECT_NE(kvwin::WinHelpCalls().back().fFile.find(">second"), std::string::npos);
  EXPECT_NE(FindWindowA("MS_WINTOPIC_SECONDARY", nullptr), nullptr);
  EXPECT_TRUE(status.IsAlertShown());
  EXPECT_EQ(TraySteps(), std::vector<std::string>{"tip:The door is open"});

  // The same word: no second alert, the idle icon and the driver's tip.
  kvwin::ClearTrayNotifications();
  // A repeated word still counts as processed and returns 1, but the topic count and the text
  // count both stay at one.
  ASSERT_EQ(status.ProcessEvent(), 1);
  EXPECT_EQ(OpenedTopics().size(), 1u);
  EXPECT_EQ(fView.fTexts.size(), 1u);
  EXPECT_EQ(TraySteps(), (std::vector<std::string>{"icon:7", "tip:Corvid Toolbox"}));

  // The display stays as it is.
  kvwin::ClearTrayNotifications();
  // kMessageKeepDisplay changes neither text nor tray, and the event shown before it still counts
  // as shown.
  ASSERT_EQ(status.ProcessEvent(), 1);
  EXPECT_EQ(fView.fTexts.size(), 1u);
  EXPECT_TRUE(TraySteps().empty());
  EXPECT_TRUE(status.IsEventShown());

  // Ready again: the training card closes, the ready text and idle icon.
  ASSERT_EQ(status.ProcessEvent(), 1);
  // This is the second text recorded: the door, then ready. The size check at the end of the test
  // relies on that count.
  EXPECT_EQ(fView.fTexts.back(), "Ready");
  EXPECT_FALSE(status.IsEventShown());
  EXPECT_FALSE(status.IsAlertShown());
  EXPECT_EQ(kvwin::WinHelpCalls().back().fCommand, 0x8002u);
  EXPECT_EQ(FindWindowA("MS_WINTOPIC_SECONDARY", nullptr), nullptr);
  EXPECT_EQ(TraySteps(), (std::vector<std::string>{"icon:7", "tip:Corvid Toolbox"}));

  // Nothing pending: the event shown stays the current one.
  ASSERT_EQ(status.ProcessEvent(), 1);
  // An empty queue also returns 1, so the return value does not tell whether an event was taken.
  // The current event is left as the last one read.
  EXPECT_EQ(status.GetCurrentEvent().fMessage, kMessageNone);
  EXPECT_EQ(fView.fTexts.size(), 2u);
}

// The queue is simply empty on the second call. The door word must survive that call, because it
// is the event ReshowAlert has to show.
TEST_F(PrinterStatusTest, AFailedReadKeepsTheEventToShowAgain) {
  EventStatus status(&fRecord, &fPrinter);
  Prepare(status);
  fPrinter.Event(10, 0x30000010);
  status.ProcessEvent();
  ASSERT_EQ(status.ProcessEvent(), 1);  // nothing pending
  EXPECT_EQ(status.GetCurrentEvent().fMessage, 0x30000010u);
  status.ReshowAlert();
  // ReshowAlert finds the topic window present and makes no new 0x8001 call, so the count stays at
  // the one opening from ProcessEvent.
  EXPECT_EQ(OpenedTopics().size(), 1u);  // open already: raised, not opened again
  EXPECT_NE(FindWindowA("MS_WINTOPIC_SECONDARY", nullptr), nullptr);
}

TEST_F(PrinterStatusTest, ShortDriverNamesGiveTheToolboxTip) {
  // None of these names has a second word, unlike the fixture's "Corvid Printer", and the tip
  // falls back to plain "Toolbox".
  for (const char* driver : {"", "KV", "Corvid"}) {
    PrinterPortInfo record = Record("Corvid", "USB001", driver);
    EventStatus status(&record, &fPrinter);
    Prepare(status);
    fPrinter.Event(10, kMessageNone);
    // Cleared just before the event, so the last tray step can only come from this pass and not
    // from the previous driver name.
    kvwin::ClearTrayNotifications();
    status.ProcessEvent();
    EXPECT_EQ(TraySteps().back(), "tip:Toolbox") << driver;
  }
}

TEST_F(PrinterStatusTest, PauseReasons) {
  struct Row {
    // Eight hex digits, letters in either case: 4010000a and 4010000A give the same text. A
    // character that is not hex (402G0000) or a short string (4020) shows nothing, and so does
    // 00200000, which differs from the first row only in its leading 4.
    const char* digits;
    const char* text;  // null: nothing shown
  } rows[] = {
      {"40200000", "Paused: drying"}, {"40300000", "Paused: cleaning"},
      {"4010000a", "Paused: cover"},  {"4010000A", "Paused: cover"},
      {"00200000", nullptr},          {"40400000", nullptr},
      {"402G0000", nullptr},          {"4020", nullptr},
  };
  for (const Row& row : rows) {
    // The view is shared by the rows, so texts from the row before must go. The status object is
    // new for each row for the same reason.
    fView.fTexts.clear();
    EventStatus status(&fRecord, &fPrinter);
    Prepare(status);
    // The numbers are the record length and the offset of the text: the digits start at byte 12 of
    // 200.
    fPrinter.Text(kQueryPauseReason, 200, 12, row.digits);
    // Both event types are run through one status object, so a reason that shows gives its text
    // twice, although the message word is the same.
    for (uint32_t type : {uint32_t{EVENT_BLOCKED_ON_PAUSE}, uint32_t{EVENT_PAUSED}}) {
      fPrinter.Event(type, 0x30000010);
      status.ProcessEvent();
    }
    // A null text means that neither event type may add anything to the view.
    if (row.text)
      EXPECT_EQ(fView.fTexts, (std::vector<std::string>{row.text, row.text})) << row.digits;
    else
      EXPECT_TRUE(fView.fTexts.empty()) << row.digits;
  }
}

TEST_F(PrinterStatusTest, PrinterStateAndCartridgeEvents) {
  EventStatus status(&fRecord, &fPrinter);
  Prepare(status);
  std::vector<uint8_t> state(24, 0);
  // Byte 0 and byte 8 together give the off line text on event 139. Byte 0 stays set for the next
  // step, where it is needed again.
  state[0] = 0x02;
  state[8] = 0x02;
  // The map holds a copy, so each later change to state has to be stored again before the printer
  // reports it.
  fPrinter.fRecords[kQueryPrinterState] = state;
  fPrinter.Event(139, 0);
  status.ProcessEvent();
  state[8] = 0;
  // The word is little-endian, so byte 5 holds bits 8 to 15 and its bit 5 (0x20) is bit 8 + 5 =
  // 13.
  state[5] = 0x20;  // bit 13 of the word at 4
  fPrinter.fRecords[kQueryPrinterState] = state;
  fPrinter.Event(146, 0);
  status.ProcessEvent();
  // The cartridge bit is still set, but with byte 0 clear event 146 shows nothing: three events
  // leave just two texts.
  state[0] = 0;
  fPrinter.fRecords[kQueryPrinterState] = state;
  fPrinter.Event(146, 0);
  status.ProcessEvent();
  EXPECT_EQ(fView.fTexts,
            (std::vector<std::string>{"The printer is off line", "A cartridge is missing"}));

  // A cartridge change without jobs, then with a colour pen in a job.
  fPrinter.Event(EVENT_CHANGE_CARTRIDGE, 0);
  status.ProcessEvent();
  EXPECT_EQ(fView.fTexts.back(), "Change the cartridge when idle");
  // Without jobs the change event leads to topic 116; with a job and a colour pen it leads to 81
  // below.
  EXPECT_EQ(status.GetAlertTopic(), 116u);

  fPrinter.fRecords[kQueryNetworkJobs] = std::vector<uint8_t>(200, 0);
  // The job count is a little-endian word at byte 10, so a 1 here means one job.
  fPrinter.fRecords[kQueryNetworkJobs][10] = 1;
  CPrinterStatus network(ePort_SNMP, &fPrinter);
  Prepare(network);
  // Must run before the event is processed: the job state read here decides between the idle text
  // and the text that names a pen.
  network.UpdateJobState();
  ASSERT_TRUE(network.HasJobs());
  // The "C" at byte 12 of the one-pen record is what turns the message into the one for the colour
  // pen.
  fPrinter.Text(kQueryOnePenPrinter, 24, 12, "C");
  fPrinter.Event(EVENT_CHANGE_CARTRIDGE, 0);
  network.ProcessEvent();
  EXPECT_EQ(fView.fTexts.back(), "Change the colour pen");
  EXPECT_EQ(network.GetAlertTopic(), 81u);
  EXPECT_EQ(OpenedTopics().back(), 45081u);

  // Event 148 takes the four non-maker supply events off the list.
  fPrinter.Event(148, 0);
  // Goes back to status because its DeleteEvent keeps the list; network is a plain CPrinterStatus
  // and records nothing.
  status.ProcessEvent();
  EXPECT_EQ(status.fDeleted, (std::vector<uint32_t>{95, 96, 97, 98}));
}

TEST_F(PrinterStatusTest, TheAlertOptionsGateEachCategory) {
  struct Row {
    // The top hex digit carries the category: 1 ink, 2 paper, 3 hardware, 0 none. Its 8 bit marks
    // a warning, so 0xA is 8 + 2, a paper warning, and needs the Warnings option as well as Paper
    // and Hardware.
    uint32_t word;
    AlertOptions options;
    bool alerts;
  } rows[] = {
      // Display, Audio, Mail, AllUsers, Paper, Ink, Warnings, Hardware
      {0x10000010, {1, 0, 0, 1, 0, 1, 0, 1}, true},              // ink: Ink and Hardware
      {0x10000010, {1, 0, 0, 1, 1, 0, 0, 1}, false},             // ink without Ink
      {0x10000010, {1, 0, 0, 1, 1, 1, 0, 0}, false},             // ink without Hardware
      {0x20000010, {1, 0, 0, 1, 1, 0, 0, 1}, true},              // paper: Paper and Hardware
      {0x20000010, {1, 0, 0, 1, 0, 1, 0, 1}, false},             // paper without Paper
      {0x30000010, {1, 0, 0, 1, 1, 1, 0, 1}, true},              // hardware: all three
      {0x30000010, {1, 0, 0, 1, 0, 1, 0, 1}, false},             //
      {0x30000010, {1, 0, 0, 1, 1, 0, 0, 1}, false},             //
      {0x00000010, {1, 0, 0, 1, 1, 0, 0, 0}, true},              // no category: any one
      {0x00000010, {1, 0, 0, 1, 0, 0, 0, 0}, false},             //
      {0x30000010, {0, 0, 0, 1, 1, 1, 1, 1}, false},             // alerts off
      {0xA0000010, {1, 0, 0, 1, 1, 1, 0, 1}, false},             // a paper warning, "Warnings" off
      {0xA0000010, {1, 0, 0, 1, 1, 1, 1, 1}, true},              //
      {kMessageUsageGathering, {1, 0, 0, 1, 1, 1, 0, 1}, true},  // passes "Warnings" off
  };
  for (const Row& row : rows) {
    // Help calls add up across rows; without this, a row that must stay silent would still see the
    // topic of an earlier one.
    kvwin::ClearWinHelpCalls();
    fView.fOptions = row.options;
    EventStatus status(&fRecord, &fPrinter);
    Prepare(status);
    // Alert is called directly, with no queued event, so the row tests the option check alone and
    // not the text.
    status.Alert(row.word);
    EXPECT_EQ(OpenedTopics().size(), row.alerts ? 1u : 0u) << std::hex << row.word;
  }

  // A paper warning with "Warnings" off still shows its text.
  fView.fOptions = {1, 0, 0, 1, 1, 1, 0, 1};
  kvwin::ClearWinHelpCalls();
  EventStatus status(&fRecord, &fPrinter);
  Prepare(status);
  fPrinter.Event(10, 0xA0000010);
  // Goes through the event queue, unlike the rows above, because the text is set there. The
  // options hold back the topic only.
  status.ProcessEvent();
  EXPECT_EQ(fView.fTexts.back(), "The door is open");
  EXPECT_TRUE(OpenedTopics().empty());

  // The sound goes with an alert.
  fView.fOptions.fAudio = 1;
  // fAudio was changed after Prepare and still takes effect, so the options are looked up at the
  // time of the alert.
  status.Alert(0x30000010);
  EXPECT_EQ(kvwin::MessageBeeps(), std::vector<UINT>{0x40});
}

TEST_F(PrinterStatusTest, WithoutAllUsersOnlyTheUsersOwnJobsAlert) {
  fView.fOptions.fAllUsers = 0;
  fView.fJobId = "ABCDEF";
  struct Row {
    // The job id is compared from the ninth character on, after any surrounding quotes.
    // 12345678ABCDEF~ matches the id ABCDEF; 12345678ABCDXX~ differs at the fifth id character.
    // 12345678A counts as own because the one character left matches the start of the id, while
    // 12345678 leaves nothing to compare.
    const char* name;
    bool own;
  } rows[] = {
      {"NO JOB", false},
      {"no job", false},
      {"Unnamed", false},
      {"", false},
      {"12345678", false},
      {"12345678ABCDEF~", true},
      {"\"12345678ABCDEF~\"", true},
      {"12345678ABCDXX~", false},
      {"12345678A", true},
  };
  for (const Row& row : rows) {
    kvwin::ClearWinHelpCalls();
    fPrinter.Text(kQueryCurrentJob, 200, 76, row.name);
    EventStatus status(&fRecord, &fPrinter);
    Prepare(status);
    // Alert does the ownership check itself, and IsOwnJobFlag then returns what that check stored.
    status.Alert(0x30000010);
    EXPECT_EQ(status.IsOwnJobFlag(), row.own) << row.name;
    EXPECT_EQ(OpenedTopics().size(), row.own ? 1u : 0u) << row.name;
  }
  // A printer that never answers: the job counts as the user's own.
  fPrinter.fRecords.erase(kQueryCurrentJob);
  EventStatus status(&fRecord, &fPrinter);
  Prepare(status);
  status.IsOwnJob();
  EXPECT_TRUE(status.IsOwnJobFlag());
  // The nine rows were answered at the first try, one question each. That leaves eleven tries for
  // the silent printer before the check gives up.
  EXPECT_EQ(fPrinter.fAsked[kQueryCurrentJob], 11 + 9);
}

TEST_F(PrinterStatusTest, ReadyTexts) {
  CPrinterStatus network(ePort_SNMP, &fPrinter);
  CPrinterStatus infrared(static_cast<EnumPortType>(6), &fPrinter);
  char text[64];
  network.GetReadyText(text, sizeof text);
  EXPECT_STREQ(text, "Ready");
  infrared.GetReadyText(text, sizeof text);
  EXPECT_STREQ(text, "Ready (infrared)");

  // No full status: string 1801 with the port's name.
  EventStatus usb(&fRecord, &fPrinter);
  Prepare(usb);
  // No hardware record is set, so the refresh fails, and that failure is what switches the ready
  // text to the one naming the port.
  EXPECT_EQ(usb.RefreshFullStatus(), 0);
  usb.GetReadyText(text, sizeof text);
  EXPECT_STREQ(text, "No answer on USB001");
  EXPECT_EQ(ControlText(4014), "No status");
  // A short buffer is cut, not overrun.
  char small[4];
  usb.GetReadyText(small, sizeof small);
  // Four bytes hold three characters and the closing null, so "No answer on USB001" is cut to "No
  // ".
  EXPECT_STREQ(small, "No ");

  fPrinter.fRecords[kQueryNetworkJobs] = std::vector<uint8_t>(200, 0);
  // The high byte of the count at byte 10: 1 * 256 + 0. A check of the low byte alone would see no
  // jobs here.
  fPrinter.fRecords[kQueryNetworkJobs][11] = 1;  // 256 jobs
  network.UpdateJobState();
  network.GetReadyText(text, sizeof text);
  // With jobs present the same object that said "Ready" above now says "Printing".
  EXPECT_STREQ(text, "Printing");
}

TEST_F(PrinterStatusTest, FullStatusByLayout) {
  EventStatus status(&fRecord, &fPrinter);
  Prepare(status);
  fPrinter.Text(kQueryHardwareInfo, 240, 40, "Corvid 4400");
  // The first level sits at index 1, as the check for 50 below shows; index 0 is not one of the
  // levels 50 to 80.
  fPrinter.fRecords[kQuerySupplyLevels] = {0, 50, 60, 70, 80};
  ASSERT_EQ(status.RefreshFullStatus(), 1);
  EXPECT_TRUE(status.HasFullStatus());
  EXPECT_TRUE(status.HasLevelData());
  EXPECT_EQ(status.GetInkLevels()[1], 50);
  EXPECT_STREQ(reinterpret_cast<const char*>(status.GetHardwareInfo() + 40), "Corvid 4400");
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(fPage, 975)));
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(fPage, 989)));
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(fPage, 4014)));
  // The default layout must not ask for the two-gauge record; the count is still zero after a full
  // refresh.
  EXPECT_EQ(fPrinter.fAsked[kQueryTwoGauges], 0);

  // The ink levels no longer answer: the gauges hide and the notice shows.
  fPrinter.fRecords.erase(kQuerySupplyLevels);
  // The hardware record still answers, so one missing record is enough to fail the whole refresh
  // and clear the flag set before.
  EXPECT_EQ(status.RefreshFullStatus(), 0);
  EXPECT_FALSE(status.HasFullStatus());
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(fPage, 975)));
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(fPage, 4014)));
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(fPage, 4)));

  // A file port reads nothing and keeps its flag.
  CPrinterStatus file(ePort_FILE, &fPrinter);
  // Taken before the file port's refresh, since the count already includes the questions from
  // status above.
  const int asked = fPrinter.fAsked[kQueryHardwareInfo];
  EXPECT_EQ(file.RefreshFullStatus(), 1);
  EXPECT_EQ(fPrinter.fAsked[kQueryHardwareInfo], asked);

  // The two-gauge layout reads its own record.
  status.SetCapabilityWord(13, 0x02);
  fPrinter.fRecords[kQueryTwoGauges] = {0, 0, 40, 0, 90, 0, 0, 0};
  EXPECT_EQ(status.RefreshFullStatus(), 1);
  EXPECT_TRUE(status.HasTwoGaugeData());
}

TEST_F(PrinterStatusTest, TheTrayIconSteps) {
  EventStatus status(&fRecord, &fPrinter);
  Prepare(status);
  status.AnimateTrayIcon(false, true);  // idle: frame counter back to 0
  // Frames run from icon 1 to icon 4 and wrap, so the fifth step is icon 1 again.
  for (int i = 0; i < 5; ++i) status.AnimateTrayIcon(false, false);
  // Idle shows icon 7 and resets the counter, so the next run starts at its first frame instead of
  // going on from the five steps before.
  status.AnimateTrayIcon(false, true);
  // With the first flag set the animation has two frames, 5 and 6, so three steps give 5, 6, 5.
  for (int i = 0; i < 3; ++i) status.AnimateTrayIcon(true, false);
  EXPECT_EQ(TraySteps(),
            (std::vector<std::string>{"icon:7", "icon:1", "icon:2", "icon:3", "icon:4", "icon:1",
                                      "icon:7", "icon:5", "icon:6", "icon:5"}));
}

TEST_F(PrinterStatusTest, PowerModes) {
  struct Row {
    uint32_t printerWord;  // one-pen printer record, offset 8
    // 1 and 17 (0x11) give mode 1, and 18 (0x12) gives mode 2; zero gives neither.
    uint32_t levelState;   // one-pen level record, offset 8
    bool mode1, mode2;
  } rows[] = {{0, 0, false, false}, {1, 0, true, false},  {2, 0, false, true},
              {0, 1, true, false},  {0, 17, true, false}, {0, 18, false, true}};
  for (const Row& row : rows) {
    EventStatus status(&fRecord, &fPrinter);
    Prepare(status);
    std::vector<uint8_t> printer(24, 0), levels(32, 0);
    // The records are plain bytes, so the word is copied in at offset 8 in the machine's byte
    // order, without an unaligned write.
    std::memcpy(printer.data() + 8, &row.printerWord, 4);
    std::memcpy(levels.data() + 8, &row.levelState, 4);
    fPrinter.fRecords[kQueryHardwareInfo] = std::vector<uint8_t>(240, 0);
    fPrinter.fRecords[kQueryOnePenPrinter] = printer;
    fPrinter.fRecords[kQueryOnePenLevels] = levels;
    // With 0x08 in word 13 the mode comes from the printer record, with 0x20 from the level
    // record. A row sets at most one of the two words, and the row with neither runs through 0x20.
    status.SetCapabilityWord(13, row.printerWord ? 0x08 : 0x20);
    status.RefreshFullStatus();
    EXPECT_EQ(status.IsPowerMode1(), row.mode1) << row.printerWord << "/" << row.levelState;
    EXPECT_EQ(status.IsPowerMode2(), row.mode2) << row.printerWord << "/" << row.levelState;
  }
}

}  // namespace

namespace {

// The status object on the bus: the test mechanism behind each connect.
class PrinterStatusOnTheBus : public kvbustest::BusTest {
 protected:
  void SetUp() override {
    BusTest::SetUp();
    // The module has to be registered and given its strings before it is loaded, and the
    // application gets the handle last.
    KvRegisterModule(kvstatustest::kLocalePath, {});
    // 16 + 768 is the string of the door word: its low part 0x10 is the 16.
    KvSetModuleStrings(kvstatustest::kLocalePath, 0,
                       {{16 + 768, u"The door is open"}, {1792, u"Ready"}, {1808, u"Connecting"}});
    fModule = LoadLibraryW(reinterpret_cast<LPCWSTR>(kvstatustest::kLocalePath));
    fApp.SetResourceModule(fModule);
    fApp.ResetTrapTable(4);
  }
  void TearDown() override {
    // Undone in reverse order of SetUp: the library is freed while its module is still registered,
    // and the bus goes last.
    FreeLibrary(fModule);
    KvClearModuleResources(kvstatustest::kLocalePath);
    KvUnregisterModule(kvstatustest::kLocalePath);
    BusTest::TearDown();
  }
  CToolboxApp fApp;
  HMODULE fModule = nullptr;
  kvstatustest::RecordingView fView;
};

TEST_F(PrinterStatusOnTheBus, ConnectRegistersTheTrapAndDisconnectGivesEverythingBack) {
  const PrinterPortInfo record = kvbustest::PortInfo("Corvid", "USB001");
  HWND page = Window(u"page");
  // The "Connecting" text is written to control 956, so the page must have this control before the
  // trap dialog is initialised.
  CreateWindowExW(0, reinterpret_cast<LPCWSTR>(u"Static"), reinterpret_cast<LPCWSTR>(u""), WS_CHILD,
                  0, 0, 0, 0, page, 956, nullptr, nullptr);
  // No printer object is passed here, unlike in the other fixture, so queries and events go over
  // the bus.
  CPrinterStatus status(&record);
  EXPECT_EQ(status.GetPortType(), ePort_LocalUSB);
  status.SetView(&fView);
  status.SetPageWindow(page);
  HWND trap = Window(u"trap");
  // The status pointer travels in the LPARAM of WM_INITDIALOG, which ties window and object
  // together. This comes before Connect because the events of the connection are posted to this
  // window.
  ASSERT_EQ(TrapDialogProc(trap, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(&status)), TRUE);
  EXPECT_EQ(status.GetTrapWindow(), trap);
  EXPECT_EQ(FindStatusByTrapWindow(trap), &status);
  char text[64] = {};
  GetDlgItemTextA(page, 956, text, sizeof text);
  EXPECT_STREQ(text, "Connecting");

  // Before the connect no query reaches the bus.
  uint8_t hardware[240];
  EXPECT_EQ(status.Query(kQueryHardwareInfo, hardware, sizeof hardware), 0);

  ASSERT_EQ(status.Connect(), 1);
  // Kept in a local because Disconnect sets the object's ticket to 0, and the trap state of the
  // old ticket is checked after that.
  const uint32_t ticket = status.GetTicket();
  ASSERT_NE(ticket, 0u);
  EXPECT_TRUE(status.IsConnected());
  EXPECT_NE(status.GetTrapResult(), 0);
  EXPECT_EQ(fApp.GetTrapState(ticket), status.GetTrapResult());
  EXPECT_EQ(fView.fTexts.back(), "Ready");

  // An event on the ticket posts the trap message; the dialog shows it.
  EventData door{};
  // Called before the fields are set, so that nothing it writes can replace them.
  InitEventData(&door);
  door.fType = EVENT_DOOR_OPEN;
  door.fKind = 1;
  door.fPriority = 50;
  door.fMessage = 0x30000010;
  ASSERT_EQ(fBus->AddEvent(ticket, 0, &door, kEventDataSize), 1);
  // The test runs no message loop. It takes the posted message from the record and hands it to the
  // dialog procedure itself, with the WPARAM that was posted.
  const auto posted = Posted(trap);
  ASSERT_FALSE(posted.empty());
  EXPECT_EQ(posted.back().first, kTrapMessage);
  TrapDialogProc(trap, kTrapMessage, posted.back().second, 0);
  EXPECT_EQ(fView.fTexts.back(), "The door is open");
  EXPECT_EQ(status.GetCurrentEvent().fType, uint32_t{EVENT_DOOR_OPEN});

  status.Disconnect();
  EXPECT_EQ(status.GetTicket(), 0u);
  EXPECT_FALSE(status.IsConnected());
  EXPECT_EQ(status.GetTrapResult(), 0);
  // The application's entry for the ticket must go as well, not just the state within the object.
  EXPECT_EQ(fApp.GetTrapState(ticket), 0);
  EXPECT_EQ(status.Query(kQueryHardwareInfo, hardware, sizeof hardware), 0);
  status.Disconnect();  // nothing without a ticket
}

TEST_F(PrinterStatusOnTheBus, AFilePortIsNeverConnected) {
  const PrinterPortInfo record = kvbustest::PortInfo("Corvid", "FILE:");
  CPrinterStatus status(&record);
  status.SetView(&fView);
  ASSERT_EQ(status.GetPortType(), ePort_FILE);
  status.SetCurrent(true);
  // Connect reports success although no ticket exists, so callers cannot take a 1 as proof of a
  // bus connection.
  EXPECT_EQ(status.Connect(), 1);
  EXPECT_EQ(status.GetTicket(), 0u);
  EXPECT_EQ(fView.fTexts.back(), "Ready");
}

}  // namespace

namespace {

// Counts the usage reports instead of running them, so the date check inside RefreshFullStatus can
// be tested alone.
class UsageDateStatus : public CPrinterStatus {
 public:
  using CPrinterStatus::CPrinterStatus;
  void RunAutomaticUsageReport() override { ++fReports; }
  int fReports = 0;
};

TEST_F(PrinterStatusTest, TheFullStatusStartsTheUsageReportOnItsDate) {
  KvFreshMachine machine;
  fPrinter.fRecords[kQueryHardwareInfo] = std::vector<uint8_t>(240, 0);
  fPrinter.fRecords[kQuerySupplyLevels] = std::vector<uint8_t>(20, 50);
  UsageDateStatus status(&fRecord, &fPrinter);
  Prepare(status);
  status.RefreshFullStatus();
  EXPECT_EQ(status.fReports, 0);  // no date stored yet

  SYSTEMTIME now{};
  GetLocalTime(&now);
  // Builds the stored form, two digits each for year, month and day: 28 January 2031 becomes
  // 31/01/28.
  auto date = [](int year, int month, int day) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d/%02d/%02d", year % 100, month, day);
    return std::string(text);
  };
  {
    int error = 0;
    // The inner block ends the store's life before LoadSettings reads the value back.
    PerToolbox store(&error);
    store.StoreStr("Auto Usagetrail", date(now.wYear + 1, 1, 28).c_str());
  }
  // The application works from loaded settings, so a date written to the store has no effect until
  // this call.
  fApp.LoadSettings();
  status.RefreshFullStatus();
  EXPECT_EQ(status.fReports, 0);  // not yet

  {
    int error = 0;
    PerToolbox store(&error);
    // Today's date already counts as due; the report does not wait for the day after.
    store.StoreStr("Auto Usagetrail", date(now.wYear, now.wMonth, now.wDay).c_str());
  }
  fApp.LoadSettings();
  status.RefreshFullStatus();
  EXPECT_EQ(status.fReports, 1);
  // The next date is the 28th of the following month, a day that every month has. December wraps:
  // a report in December 2030 sets 31/01/28.
  const int month = now.wMonth == 12 ? 1 : now.wMonth + 1;
  EXPECT_EQ(std::string(fApp.GetNextUsageDate()),
            date(now.wMonth == 12 ? now.wYear + 1 : now.wYear, month, 28));
  // The first report moved the date into next month, so a second refresh on the same day must not
  // report again.
  status.RefreshFullStatus();
  EXPECT_EQ(status.fReports, 1);
}

}  // namespace
