// The bus facade: tickets, the query table's records, events and traps
// through the ticketed members, settings, time and helper programs.
#include "toolbox/bus/bus.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "platform/outside/kvcommon.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/kernel.h"
#include "platform/win32/base/processa.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/thread/synch.h"
#include "platform/win32/thread/synchansi.h"
#include "testing/testmachine.h"
#include "toolbox/bus/bustest.h"
#include "toolbox/bus/querytable.h"
#include "toolbox/services/captable.h"

namespace {

using kvbustest::BusTest;
using kvbustest::Log;
using kvbustest::PortInfo;

// Starts from InitEventData's defaults and sets the four fields the tests vary. With the default
// flags of 1 the event is a condition that stays on the pending list; the trap test passes flags 0
// for a mere notification.
EventData Event(uint32_t type, uint32_t priority, uint32_t flags = 1, uint32_t kind = 1) {
  EventData e{};
  InitEventData(&e);
  e.fType = type;
  e.fPriority = priority;
  e.fFlags = flags;
  e.fKind = kind;
  return e;
}

// Reads the head of the pending list the way a client does: the query's raw bytes first, then the
// decoder. A failed query leaves the bytes zero and is reported here without ending the calling
// test. The query does not remove the event, so repeated calls see the same head.
EventData Pending(Bus* bus, uint32_t ticket) {
  std::array<uint8_t, kEventDataSize> bytes{};
  EventData e{};
  EXPECT_EQ(1, bus->QueryPrinter(ticket, kQueryPendingEvent, 0, bytes.data(), kEventDataSize));
  EXPECT_TRUE(DecodeEventData(bytes.data(), kEventDataSize, &e));
  return e;
}

TEST_F(BusTest, APortSharedByTwoPrintersNeedsTwoClearTickets) {
  const PrinterPortInfo first = PortInfo("Corvid", "USB001");
  // Differs from the first record's port only in case, so both records must land on one context
  // and share its ticket.
  const PrinterPortInfo second = PortInfo("Corvid Photo", "usb001");
  const PrinterPortInfo other = PortInfo("Office", "LPT1:");
  const uint32_t a = fBus->GetTicket(&first);
  const uint32_t b = fBus->GetTicket(&second);
  const uint32_t c = fBus->GetTicket(&other);
  EXPECT_NE(0u, a);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  // A lookup by name also counts as a user. The context now has three: two from the records and
  // one from this call, so it takes three clears to go.
  EXPECT_EQ(a, fBus->GetTicket("Corvid Photo", nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(1, fBus->ClearTicket(a));  // the name lookup's user
  EXPECT_EQ(1, fBus->ClearTicket(a));
  // One user is left after the two clears. This lookup by port raises the count to two again, and
  // the next two clears bring it to zero.
  EXPECT_EQ(a, fBus->GetTicket(nullptr, "USB001", nullptr, nullptr, nullptr));
  EXPECT_EQ(1, fBus->ClearTicket(a));
  EXPECT_EQ(1, fBus->ClearTicket(a));  // the last user: the context goes
  EXPECT_EQ(0, fBus->ClearTicket(a));
  // A lookup by names only finds contexts and never creates one. With the USB context gone the
  // answer is 0, though the same name worked before.
  EXPECT_EQ(0u, fBus->GetTicket("Corvid", nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(0, fBus->ClearTicket(0));
  // All five names null match the first valid context holding a record.
  EXPECT_EQ(c, fBus->GetTicket(nullptr, nullptr, nullptr, nullptr, nullptr));
}

TEST_F(BusTest, TicketsByShareNames) {
  // The last three arguments are the local share, the remote share and the remote host. The
  // lookups below depend on that order.
  const PrinterPortInfo shared = PortInfo("Corvid", "\\\\desk\\corvid", "front", "corvid", "desk");
  const uint32_t t = fBus->GetTicket(&shared);
  // Share and host names match without regard to case, as "DESK" on the next line shows too.
  EXPECT_EQ(t, fBus->GetTicketFromLocalShare("FRONT"));
  EXPECT_EQ(t, fBus->GetTicketFromRemoteShare("corvid", "DESK"));
  // A remote share is identified by share and host together. With either one null the lookup fails
  // instead of matching on the other half.
  EXPECT_EQ(0u, fBus->GetTicketFromRemoteShare("corvid", nullptr));
  EXPECT_EQ(0u, fBus->GetTicketFromRemoteShare(nullptr, "desk"));
  EXPECT_EQ(0u, fBus->GetTicketFromRemoteShare("corvid", "laptop"));
  EXPECT_EQ(0u, fBus->GetTicketFromLocalShare(nullptr));
}

TEST_F(BusTest, ARecordWithABadGuardOrAnOpenTextGetsNoTicket) {
  PrinterPortInfo bad = PortInfo("Corvid", "USB001");
  bad.fCloseGuard = 19;
  EXPECT_EQ(0u, fBus->GetTicket(&bad));
  bad = PortInfo("Corvid", "USB001");
  // Fills the whole array so that no terminator is left inside it. Both guards are still right, so
  // the refusal can only come from the open text.
  std::memset(bad.fPortName, 'U', sizeof bad.fPortName);
  EXPECT_EQ(0u, fBus->GetTicket(&bad));
  EXPECT_EQ(0u, fBus->GetTicket(static_cast<const PrinterPortInfo*>(nullptr)));
}

TEST_F(BusTest, TicketsAreNumbersOfLiveContextsOnly) {
  const PrinterPortInfo a = PortInfo("A", "LPT1:"), b = PortInfo("B", "LPT2:");
  const uint32_t first = fBus->GetTicket(&a);
  ASSERT_EQ(1, fBus->ClearTicket(first));
  const uint32_t second = fBus->GetTicket(&b);
  EXPECT_NE(first, second);  // a cleared ticket never names the next context
  // The buffer has the exact size the query wants, so the 0 below is due to the dead ticket and
  // not to a wrong length.
  uint8_t record[kMachineDataSize];
  EXPECT_EQ(0, fBus->QueryPrinter(first, kQueryMachineData, 0, record, sizeof record));
  EXPECT_EQ(0, fBus->DeleteEvent(first, EVENT_MEDIA_OUT));
  uint32_t w1 = 0, w2 = 0;
  EXPECT_EQ(0, fBus->GetLastTrap(first, &w1, &w2));
  EXPECT_EQ(0, fBus->Disconnect(first));
}

TEST_F(BusTest, QueriesAnswerTheTablesRecordsOnly) {
  const uint32_t t = Connected();
  struct Case {
    uint16_t id;
    uint32_t index;
    uint32_t length;
    int result;
  };
  // The length must equal the record's size exactly: 250 passes for id 202, while 249 and 251 both
  // fail. Ids such as 141, 100 and 203 have no row and fail at whatever length is given here.
  const Case cases[] = {
      {202, 0, 250, 1},   {202, 0, 249, 0}, {202, 0, 251, 0}, {204, 0, 296, 1}, {204, 0, 295, 0},
      {205, 200, 296, 1}, {110, 3, 240, 1}, {110, 3, 239, 0}, {136, 0, 262, 0}, {141, 0, 16, 0},
      {141, 0, 0, 0},     {300, 0, 296, 0}, {100, 0, 296, 0}, {203, 0, 296, 0},
  };
  for (const Case& c : cases) {
    // One byte more than the stated length serves as a sentinel behind the record. It also keeps
    // the buffer pointer usable for the case of length 0.
    std::vector<uint8_t> buffer(c.length + 1, 0xEE);
    EXPECT_EQ(c.result, fBus->QueryPrinter(t, c.id, c.index, buffer.data(), c.length))
        << c.id << " " << c.length;
    // A refused query must leave the buffer untouched, so a caller never sees half a record.
    if (c.result == 0) {
      for (uint8_t b : buffer) ASSERT_EQ(0xEE, b) << c.id << " touched the caller's buffer";
    }
    EXPECT_EQ(0xEE, buffer[c.length]) << c.id << " wrote past the record";
  }
  std::vector<uint8_t> record(240);
  ASSERT_EQ(1, fBus->QueryPrinter(t, 110, 3, record.data(), 240));
  // The test mechanism fills byte i with id + index + i, cut to eight bits. The first byte is 113;
  // the last is 110 + 3 + 239 = 352, stored as 96. Checking both ends shows that id, index and
  // full length all reached the mechanism.
  EXPECT_EQ(110 + 3, record[0]);
  EXPECT_EQ(static_cast<uint8_t>(110 + 3 + 239), record[239]);
  EXPECT_EQ(0, fBus->QueryPrinter(t, 110, 3, nullptr, 240));
}

// The ids do not ascend: 202 and 204 come first and 136 stands in row 17. A lookup that assumed
// sorted rows would miss entries, and moving a row breaks this test.
TEST_F(BusTest, QueryTableRowsStandInTheirOwnOrder) {
  EXPECT_EQ(202, QueryTable[0].fId);
  EXPECT_EQ(204, QueryTable[1].fId);
  EXPECT_EQ(136, QueryTable[17].fId);
  EXPECT_EQ(162, QueryTable[kQueryRows - 1].fId);
  // Lengths are compared for equality, so a row of size 0 would accept an empty buffer.
  for (const QueryRow& row : QueryTable) EXPECT_NE(0u, row.fSize) << row.fId;
  EXPECT_EQ(514u, FindQueryRow(145)->fSize);
  EXPECT_EQ(3u, FindQueryRow(157)->fSize);
  EXPECT_EQ(209, FindQueryRow(143)->fCloseMark);
  // Gaps between known ids are real: these must find no row, not the nearest one.
  for (uint16_t id : {100, 141, 142, 150, 153, 163, 201, 203, 206})
    EXPECT_EQ(nullptr, FindQueryRow(id)) << id;
}

TEST_F(BusTest, MachineDataNamesThisComputerAndUser) {
  const uint32_t t = Connected();
  uint8_t bytes[kMachineDataSize];
  ASSERT_EQ(1, fBus->QueryPrinter(t, kQueryMachineData, 0, bytes, sizeof bytes));
  MachineData m{};
  ASSERT_TRUE(DecodeMachineData(bytes, sizeof bytes, &m));
  // The names come from the simulated machine, so the test does not depend on the computer it runs
  // on.
  EXPECT_STREQ("OFFICE7", m.fComputerName);
  EXPECT_STREQ("mara", m.fUserName);
  // The job text past its eight-digit stamp.
  EXPECT_STREQ("OFFICE7_mara", m.fJobTag);
}

TEST_F(BusTest, EventInfoOfAMissingRow) {
  const EventInfo table[] = {{1, 90, 1, 0x10000123, 1}, {200, 5, 1, 0, 1}};
  // Nines in each field make it visible that the lookup overwrites the output instead of leaving
  // old values there.
  EventInfo out{9, 9, 9, 9, 9};
  // The call succeeds even when it has no row to give. It then answers an empty record with type
  // 0, priority 0 and flags 1, so callers must look at the type and not at the result. Only a null
  // table or a null output gives 0.
  EXPECT_EQ(1, Bus::GetEventInfo(table, 2, 200, &out));
  EXPECT_EQ(0u, out.fType);
  EXPECT_EQ(0u, out.fPriority);
  EXPECT_EQ(1u, out.fFlags);
  EXPECT_EQ(1, Bus::GetEventInfo(table, 2, 1, &out));
  EXPECT_EQ(0x10000123u, out.fMessage);
  EXPECT_EQ(0, Bus::GetEventInfo(nullptr, 2, 1, &out));
  EXPECT_EQ(0, Bus::GetEventInfo(table, 2, 1, nullptr));

  const uint32_t t = Connected();
  uint8_t bytes[kEventDataSize];
  // For this query the index is the event type. The empty record comes through the ticketed path
  // unchanged, again with the result 1.
  ASSERT_EQ(1, fBus->QueryPrinter(t, kQueryEventInfo, 200, bytes, sizeof bytes));
  EventData e{};
  ASSERT_TRUE(DecodeEventData(bytes, sizeof bytes, &e));
  EXPECT_EQ(0u, e.fType);
  EXPECT_EQ(1u, e.fFlags);
}

TEST_F(BusTest, EventsByTicketInPriorityOrder) {
  const uint32_t t = Connected();
  EXPECT_EQ(kQueryPendingEvent, 204);
  EXPECT_EQ(0u, Pending(fBus, t).fType);  // an empty list reads as the empty record
  // Two events of priority 50 around one of 80 test both rules: higher priority first, and among
  // equals the newer first.
  const EventData a = Event(EVENT_MEDIA_OUT, 50), b = Event(EVENT_MEDIA_JAM, 80),
                  c = Event(EVENT_DOOR_OPEN, 50);
  // The type argument can be 0 here because the record carries its own type.
  EXPECT_EQ(1, fBus->AddEvent(t, 0, &a, kEventDataSize));
  EXPECT_EQ(1, fBus->AddEvent(t, 0, &b, kEventDataSize));
  // A length one byte short is refused before anything is added. Otherwise the next line, which
  // adds the same event, would fail as a duplicate.
  EXPECT_EQ(0, fBus->AddEvent(t, 0, &c, kEventDataSize - 1));
  EXPECT_EQ(1, fBus->AddEvent(t, 0, &c, kEventDataSize));
  EXPECT_EQ(uint32_t{EVENT_MEDIA_JAM}, Pending(fBus, t).fType);
  // Responding to the jam takes it off the list, which brings the events of priority 50 to the
  // head.
  EXPECT_EQ(1, fBus->RespondToEvent(t, &b, kEventDataSize));
  EXPECT_EQ(uint32_t{EVENT_DOOR_OPEN}, Pending(fBus, t).fType);  // the newer of the two 50s
  EXPECT_EQ(0, fBus->RespondToEvent(t, &b, kEventDataSize + 1));
  EXPECT_EQ(0, fBus->RespondToEvent(t, nullptr, kEventDataSize));
  // Deleting by type removes the door event and leaves media-out, so the clear that follows still
  // has something to remove.
  EXPECT_EQ(1, fBus->DeleteEvent(t, EVENT_DOOR_OPEN));
  EXPECT_EQ(1, fBus->ClearEventList(t));
  EXPECT_EQ(0u, Pending(fBus, t).fType);
}

TEST_F(BusTest, AnEventByTypeTakesItsRowFromTheModelsTable) {
  const uint32_t t = Connected();
  uint8_t bytes[kEventDataSize];
  ASSERT_EQ(1, fBus->QueryPrinter(t, kQueryEventInfo, EVENT_MEDIA_OUT, bytes, sizeof bytes));
  EventData row{};
  ASSERT_TRUE(DecodeEventData(bytes, sizeof bytes, &row));
  // A missing row would also query successfully but with type 0. Stopping here keeps the later
  // comparisons from passing on an empty record.
  ASSERT_EQ(uint32_t{EVENT_MEDIA_OUT}, row.fType) << "the model's table has no media-out row";
  // A null record with any length is an add by type.
  EXPECT_EQ(1, fBus->AddEvent(t, EVENT_MEDIA_OUT, nullptr, 3));
  // Only an event with the lowest flag bit set stays pending. For a model whose row lacks it,
  // there is nothing on the list to compare.
  if (row.fFlags & 1) {
    const EventData pending = Pending(fBus, t);
    EXPECT_EQ(row.fPriority, pending.fPriority);
    EXPECT_EQ(row.fMessage, pending.fMessage);
  }
}

TEST_F(BusTest, EventsAndTrapsNeedAConnectedContext) {
  const PrinterPortInfo info = PortInfo("Corvid", "USB001");
  // The ticket is valid but Connect is never called, so the zeros below come from the missing
  // connection and not from an unknown ticket.
  const uint32_t t = fBus->GetTicket(&info);
  const EventData a = Event(EVENT_MEDIA_OUT, 50);
  uint8_t bytes[kMachineDataSize];
  EXPECT_EQ(0, fBus->AddEvent(t, 0, &a, kEventDataSize));
  EXPECT_EQ(0, fBus->EnableTrap(t, Window(u"status"), 1030, nullptr, 1, nullptr, nullptr, nullptr));
  EXPECT_EQ(0, fBus->QueryPrinter(t, kQueryMachineData, 0, bytes, sizeof bytes));
  EXPECT_EQ(0, fBus->PollForTraps(t));
  EXPECT_EQ(1, fBus->ResetIO(t));  // no mechanism
  // Disconnecting a context that was never connected counts as success, so cleanup code need not
  // track the state.
  EXPECT_EQ(1, fBus->Disconnect(t));
}

TEST_F(BusTest, AConnectedContextKeepsItsResultUntilDisconnected) {
  const uint32_t t = Connected();
  DiscoverInfo again{};
  // While connected, the printer, port and model passed in are ignored. The call answers
  // CONNECT_OK and copies out the result of the first connect, hence USB001 and not LPT9: below.
  EXPECT_EQ(uint32_t{CONNECT_OK}, fBus->Connect(t, &again, "other", "LPT9:", "x"));
  EXPECT_STREQ("USB001", again.fPortName);
  EXPECT_STREQ("Corvid 4400", again.fDetectedModel);
  // The mechanism's own answer is passed on as it is. Without a mechanism the same call gives 1.
  EXPECT_EQ(7, fBus->ResetIO(t));
  EXPECT_EQ(1, fBus->Disconnect(t));
  EXPECT_EQ(1, Log().fDeleted);
  // Disconnect dropped the stored result, so this is a true connect and its arguments count again.
  // The given model name is now judged against the detected one.
  EXPECT_EQ(uint32_t{CONNECT_OK_DIFFERENT_MODEL},
            fBus->Connect(t, &again, "Corvid", "USB001", "kv corvid 4400 PS"));
  // A null output record fails even though the context is connected at this point.
  EXPECT_EQ(uint32_t{CONNECT_FAIL}, fBus->Connect(t, nullptr, "Corvid", "USB001", "x"));
}

TEST_F(BusTest, TheLastClearTicketDisconnectsAConnectedContext) {
  const uint32_t t = Connected();
  EXPECT_EQ(1, fBus->ClearTicket(t));
  // No Disconnect was called: clearing the last ticket alone must delete the mechanism, or it
  // would outlive its context.
  EXPECT_EQ(1, Log().fDeleted);
}

TEST_F(BusTest, TrapsPostTheirMessageOnEveryChange) {
  const uint32_t t = Connected();
  const HWND conditions = Window(u"status"), notes = Window(u"notes");
  ASSERT_EQ(1, fBus->EnableTrap(t, conditions, 1030, nullptr, 0x1, nullptr, nullptr, nullptr));
  ASSERT_EQ(1, fBus->EnableTrap(t, notes, 1031, nullptr, 0x400, nullptr, nullptr, nullptr));
  // Flags 0 make this a notification, not a lasting condition. It still reaches the window
  // registered for mask 0x1 as well as the one for 0x400.
  const EventData note = Event(EVENT_PAGE_EJECT, 10, 0);
  EXPECT_EQ(1, fBus->AddEvent(t, 0, &note, kEventDataSize));
  using Posts = std::vector<std::pair<UINT, WPARAM>>;
  // The message's WPARAM is the mask bit that caused it. Posted also empties the window's queue,
  // so later checks count only new messages.
  EXPECT_EQ((Posts{{1030, 1}}), Posted(conditions));
  EXPECT_EQ((Posts{{1031, 0x400}}), Posted(notes));
  uint32_t w1 = 9, w2 = 9;
  EXPECT_EQ(1, fBus->GetLastTrap(t, &w1, &w2));
  EXPECT_EQ(1u, w1);  // the last local notification was the conditions'
  EXPECT_EQ(0u, w2);
  EXPECT_EQ(0, fBus->GetLastTrap(t, nullptr, &w2));
  const EventData condition = Event(EVENT_MEDIA_OUT, 50);
  EXPECT_EQ(1, fBus->AddEvent(t, 0, &condition, kEventDataSize));
  EXPECT_EQ((Posts{{1030, 1}}), Posted(conditions));
  // A condition is announced under mask 0x1 only, so the window registered for 0x400 hears
  // nothing.
  EXPECT_TRUE(Posted(notes).empty());
}

TEST_F(BusTest, TwoWindowsShareOneTrapService) {
  const uint32_t t = Connected();
  const HWND a = Window(u"a"), b = Window(u"b");
  ASSERT_EQ(1, fBus->EnableTrap(t, a, 1030, nullptr, 1, nullptr, nullptr, nullptr));
  ASSERT_EQ(1, fBus->EnableTrap(t, b, 1030, nullptr, 1, nullptr, nullptr, nullptr));
  // The second registration joins the running trap service. Only the first starts it, and only the
  // removal of the last stops it.
  EXPECT_EQ(1, Log().fStarts);
  const EventData e = Event(EVENT_MEDIA_OUT, 50);
  ASSERT_EQ(1, fBus->AddEvent(t, 0, &e, kEventDataSize));
  EXPECT_EQ(1, fBus->DisableTrap(t, a, 1030, nullptr, 1, nullptr, nullptr, nullptr));
  EXPECT_EQ(0, Log().fStops);
  EXPECT_EQ(uint32_t{EVENT_MEDIA_OUT}, Pending(fBus, t).fType);
  EXPECT_EQ(1, fBus->DisableTrap(t, b, 1030, nullptr, 1, nullptr, nullptr, nullptr));
  EXPECT_EQ(1, Log().fStops);
  EXPECT_EQ(0u, Pending(fBus, t).fType);  // the last one clears the conditions
}

TEST_F(BusTest, RemovingNothingStopsNoTraps) {
  const uint32_t t = Connected();
  const HWND a = Window(u"a"), stray = Window(u"stray");
  ASSERT_EQ(1, fBus->EnableTrap(t, a, 1030, nullptr, 1, nullptr, nullptr, nullptr));
  const EventData e = Event(EVENT_MEDIA_OUT, 50);
  ASSERT_EQ(1, fBus->AddEvent(t, 0, &e, kEventDataSize));
  // Three near misses follow: another window, another message number, and the remote form of an
  // otherwise equal registration. Each answers 1 although nothing matches, so the result does not
  // tell whether a registration was removed.
  EXPECT_EQ(1, fBus->DisableTrap(t, stray, 1030, nullptr, 1, nullptr, nullptr, nullptr));
  EXPECT_EQ(1, fBus->DisableTrap(t, a, 1031, nullptr, 1, nullptr, nullptr, nullptr));
  EXPECT_EQ(1, fBus->DisableTrap(t, a, 1030, nullptr, 1, "SERVER", "ncacn_ip_tcp", "corvid"));
  EXPECT_EQ(0, Log().fStops);
  EXPECT_EQ(uint32_t{EVENT_MEDIA_OUT}, Pending(fBus, t).fType);
  ASSERT_EQ(1, fBus->AddEvent(t, 0, &e, kEventDataSize) + 1);  // still a duplicate: refused
  // Drains the messages posted so far, so the count below covers the jam alone.
  Posted(a);
  const EventData jam = Event(EVENT_MEDIA_JAM, 60);
  ASSERT_EQ(1, fBus->AddEvent(t, 0, &jam, kEventDataSize));
  EXPECT_EQ(1u, Posted(a).size());  // the registration is still there
}

TEST_F(BusTest, MasksMustHaveAnAcceptedBit) {
  const uint32_t t = Connected();
  const HWND w = Window(u"w");
  EXPECT_EQ(0, fBus->EnableTrap(t, w, 1030, nullptr, 0x4, nullptr, nullptr, nullptr));
  EXPECT_EQ(0, fBus->EnableTrap(t, w, 1030, nullptr, 0x2000, nullptr, nullptr, nullptr));
  EXPECT_EQ(1, fBus->EnableTrap(t, w, 1030, nullptr, 0x400, nullptr, nullptr, nullptr));
  EXPECT_EQ(1, fBus->EnableTrap(t, w, 1030, nullptr, 0x80, nullptr, nullptr, nullptr));
  // The two accepted masks were registered without starting the trap service, unlike mask 1 in the
  // tests above.
  EXPECT_EQ(0, Log().fStarts);
}

TEST_F(BusTest, AFailedStartLeavesTheTrapServiceOff) {
  const uint32_t t = Connected();
  Log().fStartAnswer = 0;
  const HWND w = Window(u"w");
  EXPECT_EQ(0, fBus->EnableTrap(t, w, 1030, nullptr, 1, nullptr, nullptr, nullptr));
  Log().fStartAnswer = 1;
  // The failed start must not be remembered as running. This registration therefore tries again,
  // which makes two start attempts in all.
  EXPECT_EQ(1, fBus->EnableTrap(t, w, 1031, nullptr, 1, nullptr, nullptr, nullptr));
  EXPECT_EQ(2, Log().fStarts);
}

TEST_F(BusTest, ARegistrationFromThisComputerIsLocal) {
  const uint32_t t = Connected();
  const HWND w = Window(u"w");
  // The machine name matches OFFICE7 without regard to case, so the registration is treated as
  // local despite its protocol and share. The window then gets an ordinary posted message.
  ASSERT_EQ(1, fBus->EnableTrap(t, w, 1030, nullptr, 1, "office7", "ncacn_ip_tcp", "corvid"));
  const EventData e = Event(EVENT_MEDIA_OUT, 50);
  ASSERT_EQ(1, fBus->AddEvent(t, 0, &e, kEventDataSize));
  EXPECT_EQ(1u, Posted(w).size());
  // Local, so removed by its local form.
  EXPECT_EQ(1, fBus->DisableTrap(t, w, 1030, nullptr, 1, nullptr, nullptr, nullptr));
  EXPECT_EQ(1, Log().fStops);
}

TEST_F(BusTest, ANamedEventTrapIsSetAndNotInheritable) {
  const uint32_t t = Connected();
  // With no window and an event name, the trap signals a named Windows event instead of posting a
  // message.
  ASSERT_EQ(1, fBus->EnableTrap(t, nullptr, 0, "KvStatusChanged", 1, nullptr, nullptr, nullptr));
  HANDLE mine = OpenEventW(SYNCHRONIZE, FALSE, reinterpret_cast<LPCWSTR>(u"KvStatusChanged"));
  ASSERT_NE(nullptr, mine);
  // The event must begin unsignalled, or the successful wait after AddEvent would prove nothing.
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(mine, 0));
  const EventData e = Event(EVENT_MEDIA_OUT, 50);
  ASSERT_EQ(1, fBus->AddEvent(t, 0, &e, kEventDataSize));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(mine, 0));
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(mine, 0));  // auto-reset
  CloseHandle(mine);
  // Names compare with case: another spelling removes nothing.
  EXPECT_EQ(1, fBus->DisableTrap(t, nullptr, 0, "kvstatuschanged", 1, nullptr, nullptr, nullptr));
  EXPECT_EQ(0, Log().fStops);
  EXPECT_EQ(1, fBus->DisableTrap(t, nullptr, 0, "KvStatusChanged", 1, nullptr, nullptr, nullptr));
  EXPECT_EQ(1, Log().fStops);
}

TEST_F(BusTest, APollAddsEventsThroughTheContext) {
  const uint32_t t = Connected();
  const HWND w = Window(u"w");
  ASSERT_EQ(1, fBus->EnableTrap(t, w, 1030, nullptr, 1, nullptr, nullptr, nullptr));
  // The test mechanism raises a media-out event while it is polled. That event must take the same
  // path as AddEvent: onto the pending list and out to the window.
  fBus->PollForTraps(t);
  EXPECT_EQ(1, Log().fPolls);
  EXPECT_EQ(1u, Posted(w).size());
  EXPECT_EQ(uint32_t{EVENT_MEDIA_OUT}, Pending(fBus, t).fType);
}

TEST_F(BusTest, SettingsWordsInTheToolboxStore) {
  EXPECT_EQ(7, fBus->INIReadInt("RefreshSeconds", 7));  // absent: stored and answered
  // The first read stored 7, so the new fallback of 9 is not used.
  EXPECT_EQ(7, fBus->INIReadInt("RefreshSeconds", 9));
  // A value above 0x7FFF shows that the word comes back unsigned, as 48879 and not as a negative
  // number.
  EXPECT_EQ(1, fBus->INIWriteInt("RefreshSeconds", 0xBEEF));
  EXPECT_EQ(0xBEEF, fBus->INIReadInt("RefreshSeconds", 9));
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER,
                                         reinterpret_cast<LPCWSTR>(u"Software\\Kelvane\\Toolbox"),
                                         0, KEY_ALL_ACCESS, &key));
  const char16_t text[] = u"12";
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, reinterpret_cast<LPCWSTR>(u"Odd"), 0, 1,
                                          reinterpret_cast<const BYTE*>(text), sizeof text));
  // Too large for 16 bits. Cutting it would give 0x2345, but the read answers the fallback
  // instead.
  const uint32_t big = 0x12345;
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, reinterpret_cast<LPCWSTR>(u"Big"), 0, REG_DWORD,
                                          reinterpret_cast<const BYTE*>(&big), sizeof big));
  EXPECT_EQ(3, fBus->INIReadInt("Odd", 3));  // a text is not a word: the default, kept
  EXPECT_EQ(4, fBus->INIReadInt("Big", 4));
  DWORD type = 0, size = sizeof text;
  char16_t back[8] = {};
  // Reads the raw value back to show that the fallback was not written over the text. Only an
  // absent value is filled in.
  ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, reinterpret_cast<LPCWSTR>(u"Odd"), nullptr, &type,
                                            reinterpret_cast<BYTE*>(back), &size));
  EXPECT_EQ(1u, type);
  RegCloseKey(key);
}

TEST_F(BusTest, JobTimes) {
  // SYSTEMTIME puts the day of the week between month and day: the 4 is Thursday and 17 is the
  // day.
  const SYSTEMTIME fixed{2026, 12, 4, 17, 21, 5, 9, 0};
  KvMachineSetLocalTime(&fixed);
  JobTime now{};
  ASSERT_EQ(1, fBus->GetCurrentJobTime(&now));
  EXPECT_EQ(12, now.fMonth);
  EXPECT_EQ(17, now.fDay);
  EXPECT_EQ(2026, now.fYear);
  EXPECT_EQ(21, now.fHour);
  EXPECT_EQ(5, now.fMinute);
  EXPECT_EQ(9, now.fSecond);
  EXPECT_EQ(0, fBus->GetCurrentJobTime(nullptr));
  KvMachineSetLocalTime(nullptr);
  JobTime t{};
  // 366 days and 3723 seconds after the start of 1970 is 2 January 1971, 01:02:03 UTC. The extra
  // day keeps the local year at 1971 in time zones behind UTC.
  ASSERT_EQ(1, fBus->ConvertTimeToJobTime(&t, 86400 * 366 + 3723));
  EXPECT_EQ(1971, t.fYear);
  EXPECT_EQ(0, fBus->ConvertTimeToJobTime(&t, -1));
  EXPECT_EQ(0, fBus->ConvertTimeToJobTime(nullptr, 0));
}

TEST(BusPorts, PooledPortsAndUNCPaths) {
  EXPECT_EQ(2, Bus::NumOfPooledPorts("LPT1:,LPT2:"));
  EXPECT_EQ(2, Bus::NumOfPooledPorts("LPT1:,,LPT2:,"));
  EXPECT_EQ(0, Bus::NumOfPooledPorts(""));
  EXPECT_EQ(0, Bus::NumOfPooledPorts(nullptr));
  char port[6];
  // Ports are numbered from 1 and empty parts are skipped, so LPT2: is number 2 despite the double
  // comma. The six bytes hold five characters and the terminator.
  EXPECT_STREQ("LPT2:", Bus::GetOnePort(port, sizeof port, "LPT1:,,LPT2:", 2));
  // A number past the end gives an empty string, while an empty list or a null buffer gives null.
  // Callers must tell the two apart.
  EXPECT_STREQ("", Bus::GetOnePort(port, sizeof port, "LPT1:,LPT2:", 3));
  EXPECT_STREQ("USB00", Bus::GetOnePort(port, sizeof port, "USB001", 1));  // cut to the buffer
  EXPECT_EQ(nullptr, Bus::GetOnePort(port, sizeof port, "", 1));
  EXPECT_EQ(nullptr, Bus::GetOnePort(nullptr, 6, "LPT1:", 1));
  // SplitUNCPath is given no sizes, so the caller must supply at least these: 128 characters and a
  // terminator for the server, 127 and a terminator for the share. Longer parts are cut to fit, as
  // the 300-character names below show.
  char server[129], share[128];
  ASSERT_EQ(1, Bus::SplitUNCPath("\\\\server\\printer", server, share));
  EXPECT_STREQ("server", server);
  EXPECT_STREQ("printer", share);
  EXPECT_EQ(0, Bus::SplitUNCPath("\\server\\printer", server, share));
  EXPECT_EQ(0, Bus::SplitUNCPath("\\\\server", server, share));
  const std::string longHost = "\\\\" + std::string(300, 'h') + "\\" + std::string(300, 's');
  ASSERT_EQ(1, Bus::SplitUNCPath(longHost.c_str(), server, share));
  EXPECT_EQ(128u, std::strlen(server));
  EXPECT_EQ(127u, std::strlen(share));
}

TEST_F(BusTest, DestroyingAPortListFreesOnlyGuardedRecords) {
  CSList list;
  CSListIterator it(list);
  int foreign = 5;
  it.Tail();
  // Records must come from new, because DestroyPrinterPortList frees them. The stack variable
  // between them must be left in the list and not freed.
  list.Append(it, new PrinterPortInfo(PortInfo("A", "LPT1:")));
  list.Append(it, &foreign);
  list.Append(it, new PrinterPortInfo(PortInfo("B", "LPT2:")));
  EXPECT_EQ(1, fBus->DestroyPrinterPortList(&list, &it));
  ASSERT_EQ(1u, list.Count());
  EXPECT_EQ(&foreign, it[0]);
}

// Gives the bus a simulated module at a known path, so its folder is C:\Toolbox and helper
// programs can be registered there. Process starts are recorded, which lets the tests check both
// what was run and that nothing was.
class StartModuleTest : public BusTest {
 protected:
  void SetUp() override {
    BusTest::SetUp();
    // Starts recorded by earlier tests would spoil the checks that no process was started.
    KvClearProcessStarts();
    KvRegisterModule(kBusPath, {});
    fModule = LoadLibraryW(reinterpret_cast<LPCWSTR>(kBusPath));
    // The handle must be set before ModuleFolder is asked, since the folder comes from this
    // module's path. It is stored only when no other handle is held.
    Bus::SetInstanceHandle(fModule);
    fFolder = Bus::ModuleFolder();
    ASSERT_EQ("C:\\Toolbox", fFolder);
  }
  void TearDown() override {
    // A null handler takes the helper program out again, so one test's lambda, which refers to its
    // local variables, cannot be called from the next.
    KvRegisterProgram(fFolder + "\\kvtbhelp.exe", nullptr);
    BusTest::TearDown();
    if (fModule) FreeLibrary(fModule);
    KvUnregisterModule(kBusPath);
  }
  static constexpr char16_t kBusPath[] = u"C:\\Toolbox\\kvbus.dll";
  std::string fFolder;
  HMODULE fModule = nullptr;
};

TEST_F(StartModuleTest, ALiveWindowIsKept) {
  HWND live = Window(u"Help");
  HWND window = live;
  // When the caller's window is still alive the answer is the marker value 1, not the window's
  // handle. Callers must read the handle from their own variable, which stays unchanged.
  EXPECT_EQ(reinterpret_cast<HWND>(uintptr_t{1}),
            fBus->StartModule(&window, 0, 0, "kvtbhelp.exe", "Static", "Help", 1, nullptr));
  EXPECT_EQ(live, window);
  EXPECT_TRUE(KvProcessStarts().empty());
}

TEST_F(StartModuleTest, AnExistingWindowIsFound) {
  HWND live = Window(u"Help");
  HWND window = nullptr;
  // The search by class and title comes before any start. A match is both returned and stored in
  // the caller's variable.
  EXPECT_EQ(live, fBus->StartModule(&window, 0, 0, "kvtbhelp.exe", "Static", "Help", 1, nullptr));
  EXPECT_EQ(live, window);
  EXPECT_TRUE(KvProcessStarts().empty());
}

TEST_F(StartModuleTest, TheProgramIsStartedFromTheBusFolderQuoted) {
  HWND made = nullptr;
  // Plays the helper: its window appears only once the program runs, so StartModule must search
  // again after the start to find it.
  KvRegisterProgram(fFolder + "\\kvtbhelp.exe", [&](const std::string&) {
    made = Window(u"Help");
    return DWORD{0};
  });
  HWND window = nullptr;
  EXPECT_EQ(nullptr, fBus->StartModule(&window, 0, 0, nullptr, "Static", "Help", 1, nullptr));
  const HWND found = fBus->StartModule(&window, 0, 0, "kvtbhelp.exe", "Static", "Help", 1, nullptr);
  ASSERT_NE(nullptr, made);
  EXPECT_EQ(made, found);
  EXPECT_EQ(made, window);
  const auto starts = KvProcessStarts();
  ASSERT_EQ(1u, starts.size());
  // The quotes keep a folder name with spaces from being split into program and arguments. The
  // single recorded start also shows that the earlier call with a null program ran nothing.
  EXPECT_EQ("\"" + fFolder + "\\kvtbhelp.exe\"", starts[0].commandLine);
  EXPECT_EQ(5u, starts[0].show);
}

TEST_F(StartModuleTest, OnlyAPlainFileNameFromTheBusFolderRuns) {
  HWND window = nullptr;
  // Each name breaks the plain-name rule its own way: a parent path, a slash, a drive prefix, a
  // quote that would end the quoted command line early, an empty name and the parent folder
  // itself.
  for (const char* program : {"..\\cmd.exe", "a/b.exe", "C:x.exe", "x\" y.exe", "", ".."})
    EXPECT_EQ(nullptr, fBus->StartModule(&window, 0, 0, program, "Static", "Help", 0, nullptr))
        << program;
  // The name is fine here, but the folder is not the bus's own.
  EXPECT_EQ(nullptr,
            fBus->StartModule(&window, 0, 0, "kvtbhelp.exe", "Static", "Help", 0, "C:\\Temp"));
  EXPECT_EQ(0, fBus->StopModule("..\\kvtbhelp.exe"));
  EXPECT_TRUE(KvProcessStarts().empty());
}

TEST_F(StartModuleTest, StopModulePassesKillallAsTheArgument) {
  std::string seen;
  KvRegisterProgram(fFolder + "\\kvtbhelp.exe", [&](const std::string& line) {
    seen = line;
    return DWORD{0};
  });
  EXPECT_EQ(1, fBus->StopModule("kvtbhelp.exe"));
  // The argument stands outside the quotes; inside them it would become part of the file name.
  EXPECT_EQ("\"" + fFolder + "\\kvtbhelp.exe\" killall", seen);
  EXPECT_EQ(0, fBus->StopModule("absent.exe"));
}

TEST_F(BusTest, TheStatusSystemRunsTheBusManager) {
  EXPECT_EQ(1, fBus->IsInterBusManEnabled());
  EXPECT_EQ(1, fBus->StartStatusSystem());
  // Starting a manager again after the status system was started still answers 1.
  EXPECT_EQ(1, fBus->StartBusMan());
  EXPECT_EQ(1, fBus->StartInterBusMan());
  EXPECT_EQ(1, fBus->StopStatusSystem());
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS,
            RegCreateKeyExW(HKEY_CURRENT_USER,
                            reinterpret_cast<LPCWSTR>(
                                u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Internet Settings"),
                            0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
  // Without this value the inter-bus manager counts as enabled; setting autodial to 1 turns it
  // off. The next query sees the change at once, so the setting is not cached from the first call.
  const DWORD on = 1;
  RegSetValueExW(key, reinterpret_cast<LPCWSTR>(u"EnableAutodial"), 0, REG_DWORD,
                 reinterpret_cast<const BYTE*>(&on), sizeof on);
  RegCloseKey(key);
  EXPECT_EQ(0, fBus->IsInterBusManEnabled());
}

}  // namespace

namespace {

using kvbustest::BusTest;

// Registers the driver along with the printer, since the enumeration judges the model by its
// driver. The shared attribute follows from a non-empty share name, which keeps the two
// consistent.
void AddPrinter(const char16_t* name, const char16_t* driver, const char16_t* port,
                const char16_t* share = u"") {
  KvAddPrinterDriver(
      {driver, u"C:\\drv\\kvdrvgfx.dll", u"C:\\drv\\c4400.cfg", u"C:\\drv\\kvdrvui.dll"});
  KvPrinterSetup p;
  p.fName = name;
  p.fPort = port;
  p.fDriver = driver;
  p.fShareName = share;
  p.fAttributes = *share ? PRINTER_ATTRIBUTE_SHARED : 0;
  KvAddPrinter(p);
}

TEST_F(BusTest, PrintersOfSupportedModelsAreListedOnePortARecord) {
  AddPrinter(u"Corvid", u"kv corvid 4400 PCL6", u"LPT1:,,LPT2:", u"front");
  AddPrinter(u"Other", u"Some Other Driver", u"LPT3:");
  AddPrinter(u"Remote", u"kv corvid 4400 PCL6", u"\\\\desk\\corvid");
  // Maps LPT2 to a network share, so the record for LPT2: must carry a remote host and share
  // although its port name looks local.
  ASSERT_TRUE(KvSetRegistryText(HKEY_CURRENT_USER, u"Network\\Persistent\\LPT2", u"RemotePath",
                                u"\\\\laptop\\corvid2"));

  CISStringList installed;
  // Two printers use the supported driver but it is listed once; the unsupported driver is left
  // out.
  EXPECT_EQ(1, fBus->GetAllInstalledRealNames(&installed));
  EXPECT_STREQ(kvbustest::kRealName, installed.Find(1));
  CSList list;
  CSListIterator it(list);
  int foreign = 0;
  it.Tail();
  list.Append(it, &foreign);  // a caller's entry stays where it is
  // The count covers the whole list: the caller's entry, two records for Corvid's two ports and
  // one for Remote. The empty port between the commas and the unsupported printer add none.
  ASSERT_EQ(4, fBus->EnumPrinterPortList(&list, &it));
  struct Expected {
    const char* printer;
    const char* port;
    const char* share;
    uint16_t shared;
    const char* host;
    const char* remoteShare;
  };
  const Expected expected[] = {{"Corvid", "LPT1:", "front", 8, "", ""},
                               {"Corvid", "LPT2:", "front", 8, "laptop", "corvid2"},
                               {"Remote", "\\\\desk\\corvid", "", 0, "desk", "corvid"}};
  EXPECT_EQ(&foreign, it[0]);
  // Index i + 1 steps over the caller's entry at the front. The records follow in printer order,
  // then port order.
  for (size_t i = 0; i < 3; ++i) {
    const auto* r = static_cast<const PrinterPortInfo*>(it[i + 1]);
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(kPortInfoOpenGuard, r->fOpenGuard);
    EXPECT_EQ(kPortInfoCloseGuard, r->fCloseGuard);
    EXPECT_STREQ(expected[i].printer, r->fPrinterName);
    EXPECT_STREQ(kvbustest::kRealName, r->fRealName);
    EXPECT_STREQ(expected[i].port, r->fPortName);
    EXPECT_STREQ(expected[i].share, r->fShareName);
    EXPECT_EQ(expected[i].shared, r->fShared);
    EXPECT_STREQ(expected[i].host, r->fRemoteHostName);
    EXPECT_STREQ(expected[i].remoteShare, r->fRemoteShareName);
  }
  // Each listed record takes a ticket of its own port.
  const auto* first = static_cast<const PrinterPortInfo*>(it[1]);
  EXPECT_NE(0u, fBus->GetTicket(first));
  EXPECT_EQ(1, fBus->DestroyPrinterPortList(&list, &it));
  EXPECT_EQ(1u, list.Count());
  // Room for three characters and a terminator, so "front" is cut to "fro" while the result still
  // reports a shared printer.
  char share[4];
  EXPECT_EQ(8, fBus->IsSharedPrinter("Corvid", share, sizeof share));
  EXPECT_STREQ("fro", share);
  EXPECT_EQ(0, fBus->IsSharedPrinter("Other", share, sizeof share));
  // The buffer still held "fro" from the call before, so an unshared printer must actively clear
  // it.
  EXPECT_STREQ("", share);
}

}  // namespace
