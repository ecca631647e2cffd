/*
 * Exercises the language monitor through its function table, with a scripted port monitor below it
 * that supplies the device ids and counts the opens and reads. A test sets a reply, opens a port
 * and starts a document, which also sets the status thread polling; it then checks the stored
 * registry value, the answers to printer-data queries or the status calls that reached the
 * spooler. Tests that step from poll to poll make the clock manual before they open the port, so
 * that later polls come only from Advance. The recorded status calls are used up when taken, so a
 * second take shows only what was sent since.
 */
#include "langmon/lmstatus.h"

#include <cstring>

#include "langmon/lmtest.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/resource/nls.h"
#include "platform/win32/resource/resource.h"
#include "platform/win32/thread/synch.h"

namespace {

using Reply = KvScriptedPortMonitor::Reply;

// "KVSTSSTR" is the monitor's bytes, less a leading length field, as many as
// it counted; the goldens spell the bytes out.
TEST_F(LmTest, StatusValueBytes) {
  const std::string id = "MFG:Kelvane;VSTATUS:$AB0,ff,DN,IDLE,CUT,K0,C0,SM;";
  const std::string big = "MFG:Kelvane;" + std::string(388, 'x');  // 400 bytes
  Reply counted = KvScriptedPortMonitor::DeviceId(id, false);
  counted.fBytes.push_back(0);  // the count includes a terminating zero
  // The id has 6 bytes but the reply claims 5,000. The read keeps 1,300, so the value is the 6
  // bytes and 1,294 zeros.
  Reply claimsMore = KvScriptedPortMonitor::DeviceId("MFG:K;", false);
  claimsMore.fClaimed = 5000;  // cut to the 1,300-byte buffer
  // Here the claim is shorter than the bytes: a count of 11 keeps "MFG:Kelvane" and drops the
  // semicolon and all that follows.
  Reply claimsLess = KvScriptedPortMonitor::DeviceId(id, false);
  claimsLess.fClaimed = 11;
  // The two bytes are an IEEE 1284 length that counts itself, so 2 means no text at all. Once the
  // field is dropped nothing is left to store.
  Reply shortField;
  shortField.fBytes = {0x00, 0x02};
  // One byte more than the field is the shortest answer that still yields a value: 3 bytes less
  // the field's 2 leave "M".
  Reply fieldAndOne;
  fieldAndOne.fBytes = {0x00, 0x03, 'M'};
  struct Case {
    const char* fWhat;
    Reply fReply;
    std::string fValue;  // empty: no value written
  };
  const Case cases[] = {
      {"with length field", KvScriptedPortMonitor::DeviceId(id, true), id},
      {"without length field", KvScriptedPortMonitor::DeviceId(id, false), id},
      {"count with a zero", counted, id + std::string(1, '\0')},
      {"400 bytes", KvScriptedPortMonitor::DeviceId(big, true), big},
      {"claimed count beyond the buffer", claimsMore, "MFG:K;" + std::string(1294, '\0')},
      {"claimed count short of the bytes", claimsLess, "MFG:Kelvane"},
      {"length field alone", shortField, ""},
      {"length field and one byte", fieldAndOne, "M"},
      {"empty answer", KvScriptedPortMonitor::Empty(), ""},
      {"failed read", KvScriptedPortMonitor::Failure(ERROR_GEN_FAILURE), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fWhat);
    // Each case needs a machine without the value. Otherwise the cases that expect nothing written
    // would read back what the case before them stored.
    TearDown();
    KvMachine::Get().Reset();
    SetUp();
    fLower.SetReply(kLmPort, c.fReply);
    HANDLE h = Open();
    ASSERT_TRUE(Start(h, 1));
    // Nothing waits between the start and this check, so the value must be in the registry by the
    // time StartDocPort returns.
    EXPECT_EQ(c.fValue, StatusValue());
    EXPECT_TRUE(fTable->pfnClosePort(h));
  }
}

TEST_F(LmTest, NamedQueriesAnswerAFreshRead) {
  const std::string id = LmDeviceId(kLmIdle);
  fLower.SetReply(kLmPort, KvScriptedPortMonitor::DeviceId(id, true));
  HANDLE h = Open();
  struct Case {
    const char16_t* fName;
    DWORD fSize;  // the spooler's buffer
    std::string fText;
  };
  // A buffer too small for the text and its zero gets the end of the text, not its start. With 6
  // bytes, one goes to the zero and the last 5 characters fill the rest; with 1 byte only the zero
  // fits.
  const Case cases[] = {
      {u"KVSTSSTR", 4096, id},
      {u"KVSTATUS", static_cast<DWORD>(id.size() + 1), id},
      // One short of the text and its zero: the text's last bytes.
      {u"KVSTATUS", static_cast<DWORD>(id.size()), id.substr(1)},
      {u"KVSTATUS", 6, id.substr(id.size() - 5)},
      {u"KVSTATUS", 1, ""},
  };
  for (const Case& c : cases) {
    // The 8 extra bytes lie past the size given to the monitor and must still hold '#' after the
    // call.
    std::vector<char> out(c.fSize + 8, '#');
    DWORD length = 0;
    std::u16string name(c.fName);
    ASSERT_TRUE(fTable->pfnGetPrinterDataFromPort(
        h, 0, name.data(), nullptr, 0, reinterpret_cast<LPWSTR>(out.data()), c.fSize, &length));
    // The reply carries a length field, yet the count equals the text alone: neither the field nor
    // the closing zero is counted.
    EXPECT_EQ(id.size(), length);  // the full count whatever was copied
    EXPECT_EQ(c.fText, std::string(out.data()));
    EXPECT_EQ(std::string(8, '#'), std::string(out.data() + c.fSize, 8)) << "overran";
  }
  // A size of 0 copies nothing.
  char untouched[4] = {'#', '#', '#', '#'};
  DWORD length = 0;
  std::u16string name(u"KVSTATUS");
  EXPECT_TRUE(fTable->pfnGetPrinterDataFromPort(h, 0, name.data(), nullptr, 0,
                                                reinterpret_cast<LPWSTR>(untouched), 0, &length));
  EXPECT_EQ('#', untouched[0]);
  // Value names are exact.
  for (const char16_t* other : {u"kvstatus", u"KVSTSSTR2", u""}) {
    std::u16string n(other);
    // Clearing the error first makes sure that the code checked below comes from this call.
    SetLastError(0);
    EXPECT_FALSE(fTable->pfnGetPrinterDataFromPort(
        h, 0, n.data(), nullptr, 0, reinterpret_cast<LPWSTR>(untouched), 4, &length));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
  }
}

TEST_F(LmTest, NamedQueryOnAPortClosedBelowOpensItAroundTheRead) {
  HANDLE h = Open();
  LmPort* port = LmFindPort(h);
  const HANDLE lower = port->fLowerPort;
  // Clearing the handle by hand puts the port in the state where it is open above but has no
  // handle from the lower monitor. The query then has to open one itself.
  port->fLowerPort = nullptr;
  const int opens = fLower.Opens(kLmPort);
  std::vector<char> out(512);
  DWORD length = 0;
  std::u16string name(u"KVSTATUS");
  EXPECT_TRUE(fTable->pfnGetPrinterDataFromPort(
      h, 0, name.data(), nullptr, 0, reinterpret_cast<LPWSTR>(out.data()), 512, &length));
  EXPECT_EQ(opens + 1, fLower.Opens(kLmPort));
  // The handle opened for the read is not kept in the port record, so the port is left as the
  // query found it.
  EXPECT_EQ(nullptr, port->fLowerPort);
  EXPECT_EQ(LmDeviceId(kLmIdle), std::string(out.data()));
  fLower.FailOpen(kLmPort, ERROR_ACCESS_DENIED);
  EXPECT_FALSE(fTable->pfnGetPrinterDataFromPort(
      h, 0, name.data(), nullptr, 0, reinterpret_cast<LPWSTR>(out.data()), 512, &length));
  // The caller sees ERROR_INVALID_PARAMETER, not the ERROR_ACCESS_DENIED with which the lower open
  // failed.
  EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
  // The record gets back the handle that the lower monitor gave out when the port was opened.
  port->fLowerPort = lower;
}

TEST_F(LmTest, UnnamedQueriesPassDown) {
  HANDLE h = Open();
  std::vector<char> out(512, 0);
  DWORD length = 0;
  EXPECT_TRUE(fTable->pfnGetPrinterDataFromPort(
      h, 0x77, nullptr, nullptr, 0, reinterpret_cast<LPWSTR>(out.data()), 512, &length));
  // Without a value name the control id reaches the lower monitor unchanged. The named queries
  // above pass 0 instead and are picked by name.
  EXPECT_EQ(0x77u, fLower.ControlIds(kLmPort).back());
  fLower.SetReply(kLmPort, KvScriptedPortMonitor::Failure(ERROR_GEN_FAILURE));
  EXPECT_FALSE(fTable->pfnGetPrinterDataFromPort(
      h, 0x77, nullptr, nullptr, 0, reinterpret_cast<LPWSTR>(out.data()), 512, &length));
  // A failure below is reported under the same code as an unknown name; ERROR_GEN_FAILURE does not
  // come through.
  EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
}

// The poll reads and parses the whole text, however long.
TEST_F(LmTest, LongDeviceIdIsParsedWhole) {
  // The filler follows the status field, so the check on the stored value is the one that shows
  // the text was not cut.
  const std::string id = LmDeviceId(kLmJam) + "X:" + std::string(600, 'y') + ";";
  fLower.SetReply(kLmPort, KvScriptedPortMonitor::DeviceId(id, true));
  HANDLE h = Open();
  ASSERT_TRUE(Start(h, 1));
  EXPECT_EQ(id, StatusValue());
  auto calls = KvTakePortStatusCalls();
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ(PORT_STATUS_PAPER_JAM, calls[0].fStatus);
}

TEST_F(LmTest, PollsEveryFiveSecondsOnTheManualClock) {
  KvClock::SetManual(true);
  HANDLE h = Open();
  ASSERT_TRUE(Start(h, 1));
  // Lets the thread finish its first poll and reach its wait. Without this the count taken next
  // could miss that poll.
  ASSERT_TRUE(KvClock::Settle());
  const int reads = fLower.Reads(kLmPort);  // the first read and the first poll
  EXPECT_EQ(2, reads);
  // One millisecond short of the interval must cause no read; the next single millisecond
  // completes the 5,000 and causes exactly one.
  ASSERT_TRUE(KvClock::Advance(4999));
  EXPECT_EQ(reads, fLower.Reads(kLmPort));
  ASSERT_TRUE(KvClock::Advance(1));
  EXPECT_EQ(reads + 1, fLower.Reads(kLmPort));
  ASSERT_TRUE(fTable->pfnEndDocPort(h));  // polling goes on between jobs
  ASSERT_TRUE(KvClock::Advance(15000));
  // The 15,000 ms hold three more intervals, which with the poll before them make four reads above
  // the starting count.
  EXPECT_EQ(reads + 4, fLower.Reads(kLmPort));
  for (DWORD id : fLower.ControlIds(kLmPort)) EXPECT_EQ(0x16000Cu, id);  // XP, a USB port
}

TEST_F(LmTest, StatusIsSentOnceWhileItStaysAndAgainWhenItChanges) {
  KvClock::SetManual(true);
  fLower.SetReply(kLmPort, KvScriptedPortMonitor::DeviceId(LmDeviceId(kLmJam), true));
  HANDLE h = Open();
  ASSERT_TRUE(Start(h, 1));
  ASSERT_TRUE(KvClock::Advance(15000));
  auto calls = KvTakePortStatusCalls();
  // Three more polls saw the same jam, but the spooler was told once. A status is sent when it
  // differs from the last one sent.
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ(PORT_STATUS_PAPER_JAM, calls[0].fStatus);
  EXPECT_EQ(LmDeviceId(kLmJam), StatusValue());  // rewritten at every poll, same bytes
  fLower.SetReply(kLmPort, KvScriptedPortMonitor::DeviceId(LmDeviceId(kLmIdle), true));
  ASSERT_TRUE(KvClock::Advance(5000));
  calls = KvTakePortStatusCalls();
  ASSERT_EQ(1u, calls.size());
  // Going back to idle is sent too, as status 0 with severity 0. Without that call the spooler
  // would go on showing the jam.
  EXPECT_EQ(0u, calls[0].fStatus);
  EXPECT_EQ(0u, calls[0].fSeverity);
  EXPECT_EQ(LmDeviceId(kLmIdle), StatusValue());
  EXPECT_EQ(0u, KvSpoolerPortStatus(kLmPort).fStatus);
}

// Each poll writes "KVSTSSTR" once, whether its text changed or not.
TEST_F(LmTest, APollWritesTheStatusValueOnceAlsoWhenItChanged) {
  KvClock::SetManual(true);
  fLower.SetReply(kLmPort, KvScriptedPortMonitor::DeviceId(LmDeviceId(kLmJam), true));
  HANDLE h = Open();
  ASSERT_TRUE(Start(h, 1));
  const char16_t* const name = u"KVSTSSTR";
  // The counter covers writes since before this point, so each step compares against a count taken
  // just before it.
  size_t writes = KvRegistryValueWrites(name);
  ASSERT_TRUE(KvClock::Advance(5000));  // the same text
  EXPECT_EQ(writes + 1, KvRegistryValueWrites(name));
  fLower.SetReply(kLmPort, KvScriptedPortMonitor::DeviceId(LmDeviceId(kLmIdle), true));
  writes = KvRegistryValueWrites(name);
  ASSERT_TRUE(KvClock::Advance(5000));  // a changed text
  EXPECT_EQ(writes + 1, KvRegistryValueWrites(name));
  EXPECT_EQ(LmDeviceId(kLmIdle), StatusValue());
  fLower.SetReply(kLmPort, KvScriptedPortMonitor::DeviceId(LmDeviceId(kLmJam), true));
  writes = KvRegistryValueWrites(name);
  // Ending the document leaves the thread running and waiting. As the manual clock stands still,
  // the one write that follows belongs to the new start and not to a timed poll.
  ASSERT_TRUE(fTable->pfnEndDocPort(h));
  ASSERT_TRUE(Start(h, 1));  // the document's first poll
  EXPECT_EQ(writes + 1, KvRegistryValueWrites(name));
  EXPECT_EQ(LmDeviceId(kLmJam), StatusValue());
}

TEST_F(LmTest, FailedSetPortIsSentAgainAtTheNextPoll) {
  KvClock::SetManual(true);
  fLower.SetReply(kLmPort, KvScriptedPortMonitor::DeviceId(LmDeviceId(kLmJam), true));
  // Only the first status call fails. If the monitor noted the jam as sent in spite of that, the
  // next poll would find it unchanged and the spooler would not hear of it.
  KvFailSetPort(1, ERROR_ACCESS_DENIED);
  HANDLE h = Open();
  ASSERT_TRUE(Start(h, 1));
  EXPECT_TRUE(KvTakePortStatusCalls().empty());
  ASSERT_TRUE(KvClock::Advance(5000));
  auto calls = KvTakePortStatusCalls();
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ(PORT_STATUS_PAPER_JAM, calls[0].fStatus);
}

TEST_F(LmTest, ClosePortEndsTheWaitingThreadAtOnce) {
  KvClock::SetManual(true);
  HANDLE h = Open();
  ASSERT_TRUE(Start(h, 1));
  ASSERT_TRUE(fTable->pfnEndDocPort(h));
  ASSERT_TRUE(KvClock::Settle());  // the thread waits on its 5,000 ms
  const uint64_t before = KvClock::NowMs();
  ASSERT_TRUE(fTable->pfnClosePort(h));  // manual time never moves: no time-out ends it
  EXPECT_EQ(before, KvClock::NowMs());
  // Counted after the close. The 20,000 ms that follow would hold four polls if the thread were
  // still alive.
  const int reads = fLower.Reads(kLmPort);
  ASSERT_TRUE(KvClock::Advance(20000));
  EXPECT_EQ(reads, fLower.Reads(kLmPort));
}

TEST_F(LmTest, AFailedWaitEndsTheThread) {
  KvClock::SetManual(true);
  HANDLE h = Open();
  ASSERT_TRUE(Start(h, 1));
  // The record is part of the port, so this reference holds only until the port is closed.
  LmStatusThreadRecord& record = LmFindPort(h)->fThread;
  ASSERT_TRUE(KvClock::Settle());
  CloseHandle(record.fStopEvent);  // the wait in progress ends by its time-out, the next fails
  record.fStopEvent = nullptr;
  ASSERT_TRUE(KvClock::Advance(5000));
  // A zero time-out only asks whether the thread has ended. A thread that took the failed wait for
  // a time-out would go on polling with no pause between reads.
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(record.fThread, 0));
  const int reads = fLower.Reads(kLmPort);
  ASSERT_TRUE(KvClock::Advance(20000));
  EXPECT_EQ(reads, fLower.Reads(kLmPort));
  // The close has to cope with a thread that is already gone and an event handle that is null.
  EXPECT_TRUE(fTable->pfnClosePort(h));
}

TEST_F(LmTest, TheStopEventHasNoName) {
  HANDLE h = Open();
  ASSERT_TRUE(Start(h, 1));
  // A named event (printer name and port name) could be set by anyone.
  const std::u16string name = std::u16string(kLmPrinter) + kLmPort;
  EXPECT_EQ(nullptr, OpenEventW(EVENT_ALL_ACCESS, FALSE, name.c_str()));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
  // Shows that the event does exist, so the failed open above means that it has no name and not
  // that it was never made.
  EXPECT_NE(nullptr, LmFindPort(h)->fThread.fStopEvent);
}

TEST_F(LmTest, TwoPortsSideBySide) {
  KvClock::SetManual(true);
  // The second port answers without a length field and the first with one, so both forms are read
  // side by side.
  fLower.SetReply(kLmPort2, KvScriptedPortMonitor::DeviceId(LmDeviceId(kLmJam), false));
  HANDLE a = Open(kLmPort, kLmPrinter);
  HANDLE b = Open(kLmPort2, kLmPrinter2);
  ASSERT_TRUE(Start(a, 1, kLmPrinter));
  ASSERT_TRUE(Start(b, 2, kLmPrinter2));
  ASSERT_TRUE(KvClock::Advance(10000));
  // Two reads belong to the start and one each to the polls at 5,000 and 10,000 ms, counted
  // separately for each port.
  EXPECT_EQ(4, fLower.Reads(kLmPort));
  EXPECT_EQ(4, fLower.Reads(kLmPort2));
  EXPECT_EQ(LmDeviceId(kLmIdle), StatusValue(kLmPrinter));
  EXPECT_EQ(LmDeviceId(kLmJam), StatusValue(kLmPrinter2));
  EXPECT_EQ(PORT_STATUS_PAPER_JAM, KvSpoolerPortStatus(kLmPort2).fStatus);
  EXPECT_EQ(0u, KvSpoolerPortStatus(kLmPort).fStatus);
  ASSERT_TRUE(fTable->pfnClosePort(a));
  ASSERT_TRUE(KvClock::Advance(5000));
  // Closing the first port stops its own thread only: its count stays at 4 while the other port
  // goes on to 5.
  EXPECT_EQ(4, fLower.Reads(kLmPort));
  EXPECT_EQ(5, fLower.Reads(kLmPort2));
}

// The supply texts come from the driver directory's string library, in the
// user's language, else a neutral one.
TEST_F(LmTest, SupplyTextsFallBackToTheNeutralLanguage) {
  // K2 where the idle id has K0 is what makes this a low supply.
  const std::string low = LmDeviceId("$AB0,ff,DN,IDLE,CUT,K2,C0,SM");
  struct Case {
    const char* fWhat;
    std::vector<std::pair<WORD, std::u16string>> fTables;  // language, text 3774
    LANGID fUser;
    std::u16string fText;
  };
  const Case cases[] = {
      {"German and neutral, English user",
       {{1031, u"Tinte fast leer"}, {0, u"Ink low"}},
       1033,
       u"Ink low"},
      {"German and neutral, German user",
       {{1031, u"Tinte fast leer"}, {0, u"Ink low"}},
       1031,
       u"Tinte fast leer"},
      {"German only, English user", {{1031, u"Tinte fast leer"}}, 1033, u""},
      {"no string library", {}, 1033, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fWhat);
    TearDown();
    SetUp();
    KvMachineSetUILanguage(c.fUser);
    if (!c.fTables.empty()) KvRegisterModule(kLmStringLibrary, {});
    // Text 3772 gets a different string, so a mix-up of the two ids would show in the text sent.
    for (const auto& [language, text] : c.fTables)
      KvSetModuleStrings(kLmStringLibrary, language, {{3774, text}, {3772, u"-"}});
    KvClock::SetManual(true);
    fLower.SetReply(kLmPort, KvScriptedPortMonitor::DeviceId(low, true));
    HANDLE h = Open();
    ASSERT_TRUE(Start(h, 1));
    ASSERT_TRUE(KvClock::Advance(5000));  // the thread loaded its texts before this poll
    // An unchanged status is not sent again, so an idle answer goes between the two low ones. That
    // gives three calls: low, idle, low. The last is the one checked, since by then the texts have
    // been loaded.
    fLower.SetReply(kLmPort, KvScriptedPortMonitor::DeviceId(LmDeviceId(kLmIdle), true));
    ASSERT_TRUE(KvClock::Advance(5000));
    fLower.SetReply(kLmPort, KvScriptedPortMonitor::DeviceId(low, true));
    ASSERT_TRUE(KvClock::Advance(5000));
    auto calls = KvTakePortStatusCalls();
    ASSERT_EQ(3u, calls.size());
    // Low supply goes as code 0 with the text, even without one.
    EXPECT_EQ(0u, calls[2].fStatus);
    EXPECT_EQ(PORT_STATUS_TYPE_WARNING, calls[2].fSeverity);
    EXPECT_EQ(KvToUtf8(c.fText), KvToUtf8(calls[2].fText));
    // The library must not stay loaded while the thread runs on; the port is still open at this
    // point.
    EXPECT_EQ(0, KvModuleLoadCount(kLmStringLibrary));  // freed right after use
    ASSERT_TRUE(fTable->pfnClosePort(h));
  }
}

}  // namespace
