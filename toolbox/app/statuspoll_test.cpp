/*
 * Checks the polling passes and the BODInfo list against a simulated printer, window system,
 * registry and clock. All polling tests but one call StatusPollPass directly, so passes are
 * counted rather than timed, and the results are read from query counts, view texts and window
 * messages. Their context has no semaphore, which lets each pass run at once; the remaining test
 * runs the real thread with a semaphore and moves it on with the manual clock. The list tests give
 * the printer its answers, call RecordDateCode and compare the registry values and the text made
 * from them.
 */
#include "toolbox/app/statuspoll.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32/base/kernel.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/thread/clock.h"
#include "platform/win32/thread/synch.h"
#include "testing/testmachine.h"
#include "toolbox/app/printerstatus.h"
#include "toolbox/app/statustest.h"
#include "toolbox/bus/bus.h"

namespace {

using kvstatustest::StatusTest;

// A status object whose spooler queue is the test's.
class QueueStatus : public CPrinterStatus {
 public:
  using CPrinterStatus::CPrinterStatus;
  // The job check of a local port ends up here, so the number of reads tells how often it ran.
  int PrinterHasJobs() override {
    ++fQueueReads;
    return fJobs;
  }
  int fQueueReads = 0;
  int fJobs = 0;
};

class StatusPollTest : public StatusTest {
 protected:
  void SetUp() override {
    StatusTest::SetUp();
    KvSetModuleStrings(kvstatustest::kLocalePath, 0,
                       {{1613, u"No printer recorded"},
                        {1614, u"Date codes"},
                        {1615, u"Printer"},
                        {2310, u"Date code "}});
    fApp.ResetTrapTable(4);
    // Marked as started, so a pass goes straight to polling and does not launch the date-code
    // thread.
    fContext.fStatusStarted = true;
    fContext.fMainWindow = fMain;
    fContext.fStatusPage = fPage;
  }
  void TearDown() override {
    // The standard-user setting and the bus instance are not members of the fixture, so they are
    // reset here to keep one test from affecting the next.
    KvMachineSetStandardUser(false);
    Bus::DeleteInstance();
    StatusTest::TearDown();
  }
  // The pass's current status object is `status`, with a ticket.
  void Poll(QueueStatus& status) {
    Prepare(status);
    status.SetTicket(77);
    // The object is captured by reference and has to live as long as passes run with this context.
    fContext.fCurrentStatus = [&status] { return &status; };
  }
  void Passes(int count) {
    for (int i = 0; i < count; ++i) StatusPollPass(fContext);
  }
  int Asked(uint16_t query) { return fPrinter.fAsked[query]; }

  KvFreshMachine fMachine;
  StatusPollContext fContext;
};

// The expected numbers are passes divided by period: 20 local passes give 20 / 10 = 2 full
// statuses and 20 / 2 = 10 job checks and texts; 600 SNMP passes give 600 / 600 = 1, 600 / 20 = 30
// and 600 / 2 = 300.
TEST_F(StatusPollTest, TheCountersRunByPortType) {
  struct Row {
    EnumPortType port;
    int passes;
    int fullStatus, jobs, display;
  } rows[] = {
      {ePort_LocalUSB, 20, 2, 10, 10},
      {ePort_Dot4, 20, 2, 10, 10},
      {ePort_SNMP, 600, 1, 30, 300},
  };
  for (const Row& row : rows) {
    // The printer and the view are shared by the rows, so their records are emptied; the status
    // object is new in each row and brings its own counters.
    fPrinter = {};
    fPrinter.fRecords[kQueryHardwareInfo] = std::vector<uint8_t>(240, 0);
    fView.fTexts.clear();
    QueueStatus status(row.port, &fPrinter);
    Poll(status);
    Passes(row.passes);
    // The device identifier query stands for the decode and the hardware query for the refresh
    // after it, so equal numbers show that both ran each time.
    EXPECT_EQ(Asked(kQueryDeviceId), row.fullStatus) << row.port;
    EXPECT_EQ(Asked(kQueryHardwareInfo), row.fullStatus) << row.port;
    // On SNMP the jobs are asked of the printer by a network query, on the local ports of the
    // spooler queue.
    EXPECT_EQ(row.port == ePort_SNMP ? Asked(kQueryNetworkJobs) : status.fQueueReads, row.jobs)
        << row.port;
    EXPECT_EQ(static_cast<int>(fView.fTexts.size()), row.display) << row.port;
  }
}

TEST_F(StatusPollTest, TheTenthFailedTrapPollRunsTheFullStatus) {
  QueueStatus status(ePort_SNMP, &fPrinter);
  Poll(status);
  fApp.SetTrapState(77, 1);  // registered; the bus knows no such ticket
  // With a period of 20 the trap polls fall on passes 20, 40 and so on to 180, which makes nine
  // failures; the regular full status would be due at pass 600.
  Passes(199);
  EXPECT_EQ(status.TrapFailures(), 9u);
  EXPECT_EQ(Asked(kQueryDeviceId), 0);
  // Pass 200 brings the tenth failure, and the forced full status runs in that same pass.
  Passes(1);
  EXPECT_EQ(status.TrapFailures(), 10u);
  EXPECT_EQ(Asked(kQueryDeviceId), 1);
  // Pass 220 adds the eleventh failure. The threshold is met by equality, so no second full status
  // follows.
  Passes(20);
  EXPECT_EQ(status.TrapFailures(), 11u);
  EXPECT_EQ(Asked(kQueryDeviceId), 1);

  // Without a registered trap nothing is polled.
  fApp.SetTrapState(77, 0);
  // Two trap polls fall due in 40 passes, but the count of failures stays as it was.
  Passes(40);
  EXPECT_EQ(status.TrapFailures(), 11u);
}

TEST_F(StatusPollTest, FilePortsAndObjectsWithoutATicketOnlyShowTheirReadyText) {
  QueueStatus file(ePort_FILE, &fPrinter);
  Poll(file);
  QueueStatus noTicket(ePort_LocalUSB, &fPrinter);
  Prepare(noTicket);
  // These passes still use the file port's object; the one without a ticket takes over after them.
  Passes(20);
  fContext.fCurrentStatus = [&noTicket] { return &noTicket; };
  Passes(20);
  EXPECT_TRUE(fPrinter.fAsked.empty());
  EXPECT_EQ(file.fQueueReads + noTicket.fQueueReads, 0);
  // The text is set on each of the 20 + 20 passes, not on every second one as for a polled
  // printer.
  EXPECT_EQ(fView.fTexts, std::vector<std::string>(40, "Ready"));
}

TEST_F(StatusPollTest, AnEventShownBlinksAndKeepsItsText) {
  QueueStatus status(ePort_LocalUSB, &fPrinter);
  Poll(status);
  fPrinter.Event(10, 0x30000010);
  status.ProcessEvent();
  // Whatever showing the event wrote is dropped, so that the checks below see the passes alone.
  fView.fTexts.clear();
  kvwin::ClearTrayNotifications();
  // The display is due on passes 2 and 4, which gives two texts and two steps of the tray icon.
  Passes(4);
  EXPECT_EQ(fView.fTexts, std::vector<std::string>(2, "The door is open"));
  EXPECT_EQ(TraySteps(), (std::vector<std::string>{"icon:5", "icon:6"}));
  EXPECT_EQ(Asked(kQueryHardwareInfo), 0);  // no full status while an event shows
}

TEST_F(StatusPollTest, AReconnectRequestConnectsAgain) {
  const PrinterPortInfo record = kvstatustest::Record("Corvid", "USB001", "Corvid Printer");
  QueueStatus status(&record, &fPrinter);
  Poll(status);
  fContext.fReconnect = true;
  // One pass is enough, since the reconnect depends on the flag and not on a counter.
  Passes(1);
  EXPECT_FALSE(fContext.fReconnect);
  // Control 4 must have been disabled and enabled again, and control 956 must show the connecting
  // text.
  const auto calls = kvwin::WindowCalls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "EnableWindow 4 0"), calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "EnableWindow 4 1"), calls.end());
  EXPECT_EQ(ControlText(956), "Connecting");
}

TEST_F(StatusPollTest, TheFirstPassStartsTheStatusAndTheDateCodeThread) {
  int started = 0, bodInfo = 0;
  // The fixture marks the status as started; this undoes it so that the first pass runs the start.
  // The two later passes must not repeat it.
  fContext.fStatusStarted = false;
  fContext.fStartStatus = [&] { ++started; };
  // Setting this operation keeps the pass from creating a real thread.
  fContext.fStartBodInfo = [&] { ++bodInfo; };
  Passes(3);
  EXPECT_EQ(started, 1);
  EXPECT_EQ(bodInfo, 1);

  // A changed device list waits for the main thread on the NT family.
  fContext.fDevicesChanged = true;
  QueueStatus status(ePort_LocalUSB, &fPrinter);
  Poll(status);
  // With fWindows9x false each pass returns at once, although 20 passes would otherwise make ten
  // job checks.
  Passes(20);
  EXPECT_EQ(status.fQueueReads, 0);
  int refreshed = 0;
  fContext.fWindows9x = true;
  fContext.fRefreshPrinters = [&] { ++refreshed; };
  // The first pass refreshes the printers, clears the flag and goes on to poll; the second brings
  // the job counter round to 0, hence one refresh and one queue read.
  Passes(2);
  EXPECT_EQ(refreshed, 1);
  EXPECT_FALSE(fContext.fDevicesChanged);
  EXPECT_EQ(status.fQueueReads, 1);
}

// Uses the manual clock, so that the idle time grows only when a test advances it. Setup takes the
// current tick as the last activity, which starts the time-out there.
class KeepAliveTest : public StatusPollTest {
 protected:
  void SetUp() override {
    KvClock::SetManual(true);
    StatusPollTest::SetUp();
    fContext.fKeepAlive = true;
    fContext.fTimeOut = 60000;
    fContext.fActivityTick = GetTickCount();
  }
  void TearDown() override {
    StatusPollTest::TearDown();
    KvClock::SetManual(false);
  }
  // Closing takes both signs, the WM_CLOSE posted to the main window and the closing flag. The
  // loop empties the message queue, so each call judges only the messages since the one before.
  bool Closed() {
    MSG m{};
    bool closed = false;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
      closed |= m.hwnd == fMain && m.message == WM_CLOSE;
    return closed && fContext.fClosing;
  }
};

TEST_F(KeepAliveTest, AnIdleToolboxClosesAfterTheTimeOut) {
  QueueStatus status(ePort_LocalUSB, &fPrinter);
  Poll(status);
  // 59000 ms is short of the 60000 ms time-out.
  ASSERT_TRUE(KvClock::Advance(59000));
  Passes(1);
  EXPECT_FALSE(Closed());
  // Jobs keep it alive.
  status.fJobs = 1;
  // The job check is due on the second pass, which finds the job and moves the last activity to
  // 59000 ms.
  Passes(2);
  status.fJobs = 0;
  // The fourth pass checks the queue again and finds it empty, but only 59000 ms have gone by
  // since the last activity.
  ASSERT_TRUE(KvClock::Advance(59000));
  Passes(1);
  EXPECT_FALSE(Closed());
  // The idle time is now 61000 ms, past the time-out.
  ASSERT_TRUE(KvClock::Advance(2000));
  Passes(1);
  EXPECT_TRUE(Closed());
}

TEST_F(KeepAliveTest, OpeningTheSheetOrBidiOffNeverCloses) {
  QueueStatus status(ePort_LocalUSB, &fPrinter);
  Poll(status);
  fContext.fKeepAlive = false;  // the sheet was opened
  // Twice the time-out goes by, so the cleared keep-alive flag alone prevents the close.
  ASSERT_TRUE(KvClock::Advance(120000));
  Passes(1);
  EXPECT_FALSE(Closed());

  fContext.fKeepAlive = true;
  // With bidirectional polling off a pass does not fetch the status object, and without one the
  // idle check cannot close the toolbox, even though keep-alive is on again and the idle time has
  // run out.
  fContext.fEnableBidi = 0;
  bool asked = false;
  fContext.fCurrentStatus = [&] {
    asked = true;
    return &status;
  };
  Passes(20);
  EXPECT_FALSE(Closed());
  EXPECT_FALSE(asked);
  EXPECT_TRUE(fPrinter.fAsked.empty());
}

TEST_F(KeepAliveTest, TheThreadPollsEveryHalfSecondUntilClosing) {
  QueueStatus status(ePort_LocalUSB, &fPrinter);
  Poll(status);
  fContext.fKeepAlive = false;
  // Count 1 makes the semaphore a lock between this thread and the polling thread.
  fContext.fSemaphore = CreateSemaphoreW(nullptr, 1, 1, nullptr);
  HANDLE thread = CreateThread(nullptr, 0, &StatusPollThread, &fContext, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  ASSERT_TRUE(KvClock::Advance(5000));  // ten passes
  // The main thread takes the semaphore: the passes skip their work.
  ASSERT_EQ(WaitForSingleObject(fContext.fSemaphore, 0), WAIT_OBJECT_0);
  // Each pass gives up after its 200 ms wait, before any counter moves, so this stretch adds
  // nothing to the numbers checked at the end.
  ASSERT_TRUE(KvClock::Advance(5000));
  ReleaseSemaphore(fContext.fSemaphore, 1, nullptr);
  // The thread is asleep or about to look at the flag; the last 500 ms wake it, and it leaves
  // without another pass.
  fContext.fClosing = true;
  ASSERT_TRUE(KvClock::Advance(500));
  // The thread uses the context and the status object, both of which end with this test, so it
  // must have finished first.
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeThread(thread, &code);
  EXPECT_EQ(code, 1u);
  CloseHandle(thread);
  CloseHandle(fContext.fSemaphore);
  // These come from the first ten passes alone: 10 / 10 = 1 full status and 10 / 2 = 5 job checks.
  EXPECT_EQ(Asked(kQueryDeviceId), 1);
  EXPECT_EQ(status.fQueueReads, 5);
}

TEST(DateCode, YearSince1990AndThirtyDayMonths) {
  // Day 31 counts as 30, so December gives 330 + 30 = 360. The lines below cover a first month (0
  // + 15), a thirtieth day (30 + 30) and the zeros that fill up both parts.
  EXPECT_EQ(DateCode(2003, 12, 31), "13360");
  EXPECT_EQ(DateCode(2004, 1, 15), "14015");
  EXPECT_EQ(DateCode(2004, 2, 30), "14060");
  EXPECT_EQ(DateCode(1995, 1, 1), "05001");
}

// The text of a BODInfo value under `root`; "-" when absent.
std::string BodValue(HKEY root, const char16_t* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, reinterpret_cast<LPCWSTR>(kBodInfoKey), 0, KEY_READ, &key) !=
      ERROR_SUCCESS)
    return "-";
  uint8_t data[128] = {};
  DWORD size = sizeof data;
  DWORD type = 0;
  const LSTATUS s =
      RegQueryValueExW(key, reinterpret_cast<LPCWSTR>(name), nullptr, &type, data, &size);
  RegCloseKey(key);
  if (s != ERROR_SUCCESS) return "-";
  // Two bytes are enough for the small counts checked here; a larger count would come out as its
  // low 16 bits.
  if (type == REG_DWORD) return std::to_string(data[0] | data[1] << 8);
  // The string takes the full stored size, so a NUL stored with the text would make the comparison
  // fail.
  return std::string(reinterpret_cast<const char*>(data), size);
}

// Stores a value of the machine's BODInfo list as it stands.
void SetBodValue(const char16_t* name, DWORD type, const void* data, DWORD size) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, reinterpret_cast<LPCWSTR>(kBodInfoKey), 0, nullptr,
                            0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(key, reinterpret_cast<LPCWSTR>(name), 0, type, static_cast<const BYTE*>(data),
                 size);
  RegCloseKey(key);
}

TEST_F(StatusPollTest, DateCodesAreRecordedOncePerPrinterAndDate) {
  CPrinterStatus status(ePort_LocalUSB, &fPrinter);
  EXPECT_EQ(DateCodesText(), "No printer recorded");
  // The offsets 8 and 172 are the ones from which BodText reads the two records.
  fPrinter.Text(kQuerySerialNumber, 240, 8, "SG31K1");
  fPrinter.Text(kQueryDate, 240, 172, "20031231");
  ASSERT_EQ(RecordDateCode(&status), 1);
  EXPECT_EQ(BodValue(HKEY_LOCAL_MACHINE, u"BODCount"), "1");
  EXPECT_EQ(BodValue(HKEY_LOCAL_MACHINE, u"BODPrinter1"), "SG31K1~13360");  // no NUL stored
  // The same text is found as entry 1 and written again in place, so the count does not grow.
  ASSERT_EQ(RecordDateCode(&status), 1);
  EXPECT_EQ(BodValue(HKEY_LOCAL_MACHINE, u"BODCount"), "1");

  // Another printer, known by its identifier and date text.
  fPrinter.fRecords.erase(kQueryDate);
  fPrinter.Text(kQueryDeviceId, 262, 1, "MFG:Kelvane;SN:XY9;S:0100;");
  ASSERT_EQ(RecordDateCode(&status, "01/15/04"), 1);
  EXPECT_EQ(BodValue(HKEY_LOCAL_MACHINE, u"BODCount"), "2");
  EXPECT_EQ(BodValue(HKEY_LOCAL_MACHINE, u"BODPrinter2"), "XY9~14015");
  ShowDateCodes(fMain);
  ASSERT_FALSE(kvwin::MessageBoxRecords().empty());
  EXPECT_EQ(kvwin::MessageBoxRecords().back().caption, u"Date codes");
  EXPECT_EQ(kvwin::MessageBoxRecords().back().text,
            u"Printer: SG31K1    Date code 13360\r\nPrinter: XY9    Date code 14015\r\n");

  // Nothing without a serial number or a date code.
  EXPECT_EQ(RecordDateCode(&status, "13/15/04"), 0);
  EXPECT_EQ(RecordDateCode(&status, ""), 0);
  fPrinter.Text(kQueryDeviceId, 262, 1, "MFG:Kelvane;SN:;");
  EXPECT_EQ(RecordDateCode(&status, "01/15/04"), 0);
  EXPECT_EQ(RecordDateCode(nullptr), 0);
  EXPECT_EQ(BodValue(HKEY_LOCAL_MACHINE, u"BODCount"), "2");
}

TEST_F(StatusPollTest, AStandardUserKeepsTheListUnderTheUsersKey) {
  CPrinterStatus status(ePort_LocalUSB, &fPrinter);
  fPrinter.Text(kQuerySerialNumber, 240, 8, "SG31K1");
  fPrinter.Text(kQueryDate, 240, 172, "20031231");
  ASSERT_EQ(RecordDateCode(&status), 1);
  KvMachineSetStandardUser(true);
  // The new date makes a different text. The machine's key can no longer be written, so the
  // printer goes into the user's list, which has a count of its own starting at 1.
  fPrinter.Text(kQueryDate, 240, 172, "20040115");
  ASSERT_EQ(RecordDateCode(&status), 1);
  EXPECT_EQ(BodValue(HKEY_LOCAL_MACHINE, u"BODCount"), "1");
  EXPECT_EQ(BodValue(HKEY_CURRENT_USER, u"BODCount"), "1");
  EXPECT_EQ(BodValue(HKEY_CURRENT_USER, u"BODPrinter1"), "SG31K1~14015");
  // The machine's entries come before the user's, although both are numbered 1.
  EXPECT_EQ(DateCodesText(),
            "Printer: SG31K1    Date code 13360\r\nPrinter: SG31K1    Date code 14015\r\n");
}

// The count promises four entries: one without a tilde, one of 300 bytes that exceeds the 116-byte
// buffer, one of the wrong type, and a fourth that does not exist. The first alone is shown, with
// an empty date code.
TEST_F(StatusPollTest, StoredValuesOfAnyFormAreReadNoFurtherThanThey) {
  const DWORD count = 4;
  SetBodValue(u"BODCount", REG_DWORD, &count, sizeof count);
  SetBodValue(u"BODPrinter1", REG_SZ, "ABC", 3);
  const std::string longText(300, 'x');
  SetBodValue(u"BODPrinter2", REG_SZ, longText.data(), 300);
  SetBodValue(u"BODPrinter3", REG_BINARY, longText.data(), 8);
  EXPECT_EQ(DateCodesText(), "Printer: ABC    Date code \r\n");

  CPrinterStatus status(ePort_LocalUSB, &fPrinter);
  fPrinter.Text(kQuerySerialNumber, 240, 8, "SG31K1");
  fPrinter.Text(kQueryDate, 240, 172, "20031231");
  ASSERT_EQ(RecordDateCode(&status), 1);
  // The new number is the count plus one; the unused number 4 is not filled.
  EXPECT_EQ(BodValue(HKEY_LOCAL_MACHINE, u"BODCount"), "5");
  EXPECT_EQ(BodValue(HKEY_LOCAL_MACHINE, u"BODPrinter5"), "SG31K1~13360");
}

}  // namespace

namespace {

TEST_F(StatusPollTest, ABrokenCountNeverWritesOverARecordedPrinter) {
  // The count is refused for its type and taken as 0. The search then starts at 1, finds that name
  // in use and takes 2, which also becomes the new count, now a REG_DWORD.
  SetBodValue(u"BODCount", REG_SZ, "1", 1);  // a count of another type
  SetBodValue(u"BODPrinter1", REG_SZ, "AB12~13001", 10);
  CPrinterStatus status(ePort_LocalUSB, &fPrinter);
  fPrinter.Text(kQuerySerialNumber, 240, 8, "SG31K1");
  fPrinter.Text(kQueryDate, 240, 172, "20031231");
  ASSERT_EQ(RecordDateCode(&status), 1);
  EXPECT_EQ(BodValue(HKEY_LOCAL_MACHINE, u"BODPrinter1"), "AB12~13001");
  EXPECT_EQ(BodValue(HKEY_LOCAL_MACHINE, u"BODPrinter2"), "SG31K1~13360");
  EXPECT_EQ(BodValue(HKEY_LOCAL_MACHINE, u"BODCount"), "2");

  // A count that cannot grow: the machine's list is left alone, the
  // user's list keeps the printer, and the list is shown without walking
  // four thousand million names.
  const DWORD full = 0xFFFFFFFFu;
  // One more than this count would wrap to 0, so Record answers 0 for the machine's key and the
  // user's key is tried next.
  SetBodValue(u"BODCount", REG_DWORD, &full, sizeof full);
  fPrinter.Text(kQueryDate, 240, 172, "20040115");
  EXPECT_EQ(RecordDateCode(&status), 1);
  EXPECT_EQ(BodValue(HKEY_LOCAL_MACHINE, u"BODPrinter3"), "-");
  // A wrapped number would have shown up under this name.
  EXPECT_EQ(BodValue(HKEY_LOCAL_MACHINE, u"BODPrinter0"), "-");
  EXPECT_EQ(BodValue(HKEY_CURRENT_USER, u"BODPrinter1"), "SG31K1~14015");
  EXPECT_EQ(DateCodesText(),
            "Printer: AB12    Date code 13001\r\nPrinter: SG31K1    Date code 13360\r\n"
            "Printer: SG31K1    Date code 14015\r\n");
}

}  // namespace

namespace {

TEST_F(StatusPollTest, OnlyAShownEntryCountsAsTheRecordedPrinter) {
  const DWORD count = 1;
  SetBodValue(u"BODCount", REG_DWORD, &count, sizeof count);
  // Each value holds the very text to be recorded, yet none may match: the first has no entry
  // name, the second has a leading zero, and 7 lies past the count of 1.
  for (const char16_t* name : {u"Other", u"BODPrinter01", u"BODPrinter7"})
    SetBodValue(name, REG_SZ, "SG31K1~13360", 12);
  CPrinterStatus status(ePort_LocalUSB, &fPrinter);
  fPrinter.Text(kQuerySerialNumber, 240, 8, "SG31K1");
  fPrinter.Text(kQueryDate, 240, 172, "20031231");
  ASSERT_EQ(RecordDateCode(&status), 1);
  EXPECT_EQ(BodValue(HKEY_LOCAL_MACHINE, u"BODCount"), "2");
  EXPECT_EQ(BodValue(HKEY_LOCAL_MACHINE, u"BODPrinter2"), "SG31K1~13360");
  // The count is now 2, so entry 7 remains hidden and the printer is listed once.
  EXPECT_EQ(DateCodesText(), "Printer: SG31K1    Date code 13360\r\n");
}

}  // namespace
