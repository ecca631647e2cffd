// The PML session over a fake channel that answers PML request records from
// a table of object values: the objects' requests and the fold of their
// codes, the event rules against a recording event list, the new-supply
// row, the poll's gate, notifications and the value writes.
#include "toolbox/bus/pmlsession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "support/lebytes.h"
#include "toolbox/bus/bustest.h"
#include "toolbox/bus/eventlist.h"
#include "toolbox/bus/pmlfake.h"
#include "toolbox/bus/pmlrequest.h"

namespace {

using namespace pmltest;

// Each test starts with a network session over the 40000 table and may switch kind through Make.
// The session is declared after fEvents and so is destroyed first, while the list it points to
// still exists.
class PMLSessionTest : public ::testing::Test {
 protected:
  void SetUp() override { Make(eStatus_NetworkPML); }
  void Make(EnumStatusMechanism kind) {
    // Destroys the old session and with it the old channel; pointers to either are invalid from
    // here on. fEvents is kept, including what earlier sessions recorded.
    fSession.reset();
    fChannel = new FakePMLChannel;
    int ok = 0;
    fSession = std::make_unique<CPMLSession>(kind, &fEvents, CIOChannelRef(fChannel),
                                             CreatePMLCodec(kind), fTable, &ok);
    ASSERT_EQ(1, ok);
  }
  const PMLObjectEntry& Row(int row) const { return fTable[row]; }

  const PMLObjectEntry* fTable = PMLObjectTable(kPMLMib40000);
  FakeEvents fEvents;
  FakePMLChannel* fChannel = nullptr;  // owned by the session
  std::unique_ptr<CPMLSession> fSession;
};

TEST(PMLObjectCodes, EveryFailureFoldsToMinusOne) {
  // Negative codes of different sizes all become -1, and a positive one such as 4 counts as
  // success just like 0.
  const struct {
    int fCode, fFolded;
  } cases[] = {{-1, -1}, {-9, -1}, {-12, -1}, {-13, -1}, {-19, -1}, {-20, -1}, {0, 0}, {4, 0}};
  for (const auto& c : cases) EXPECT_EQ(c.fFolded, FoldPMLCode(c.fCode)) << c.fCode;
}

TEST_F(PMLSessionTest, ObjectsFollowTheirRows) {
  for (int row = 0; row < kPMLTableRows; ++row) {
    CPMLObject* object = fSession->Object(static_cast<uint16_t>(row));
    ASSERT_EQ(Row(row).Filled(), object != nullptr) << row;
    if (!object) continue;
    EXPECT_EQ(row, object->GetIndex());
    EXPECT_TRUE(object->MatchesId(Row(row).fId, Row(row).fIdLength));
    // One byte less is only a prefix of the id and must not match, so the comparison has to
    // include the length.
    EXPECT_FALSE(object->MatchesId(Row(row).fId, Row(row).fIdLength - 1u));
    // String and binary rows need the buffer class; the dynamic_cast must fail for the other types
    // as well as succeed for these two.
    const bool buffered = Row(row).fType == kPMLString || Row(row).fType == kPMLBinary;
    EXPECT_EQ(buffered, dynamic_cast<CPMLObjectBuffer*>(object) != nullptr) << row;
  }
}

TEST_F(PMLSessionTest, AFailedReadIsMinusOneWithValueZero) {
  CPMLObject* status = fSession->Object(6);
  ASSERT_NE(nullptr, status);
  fChannel->SetWord(IdOf(Row(6)), 0x4000);
  uint32_t value = 0;
  uint8_t type = 0;
  EXPECT_EQ(0, status->GetValue(&value, &type));
  EXPECT_EQ(0x4000u, value);
  // A printer's error code of -13 or -19 is no success.
  for (int32_t code : {-13, -19}) {
    fChannel->fValues.clear();
    fChannel->fMissing = code;
    // Preset to 7, so that the 0 expected below shows the failed read really wrote the value.
    value = 7;
    EXPECT_EQ(-1, status->GetValue(&value, &type)) << code;
    EXPECT_EQ(0u, value);
    EXPECT_EQ(-1, status->Refresh());
  }
}

TEST_F(PMLSessionTest, StatusBitsAddTheirEventsAndDeleteTheOthers) {
  const PMLObjectEntry& row = Row(6);
  // Starting with every event of the row present makes this pass one of deletes only.
  for (uint16_t i = 0; i < row.fRuleCount; ++i) fEvents.fPresent.insert(row.fRules[i].fEvent);
  fSession->ApplyEventRules(6, 0x80004000, false);
  EXPECT_EQ((std::set<uint32_t>{1, 145}), fEvents.fPresent);
  // The two events whose rules hold are already there and cause no operation, so the other rules
  // account for one delete each.
  EXPECT_EQ(row.fRuleCount - 2u, fEvents.fOps.size());
  fEvents.fPresent.clear();
  fEvents.fOps.clear();
  fSession->ApplyEventRules(6, 0x80004000, false);
  // From an empty list the same value does the reverse: two adds, in rule order, and no deletes.
  EXPECT_EQ((std::vector<Op>{{'a', 1}, {'a', 145}}), fEvents.fOps);
}

TEST_F(PMLSessionTest, NotificationRulesAddOnEveryNotificationAndNeverOnAPoll) {
  int row = -1;
  uint32_t event = 0;
  for (int r = 0; r < kPMLTableRows && row < 0; ++r)
    for (uint16_t i = 0; i < Row(r).fRuleCount; ++i)
      if (Row(r).fRules[i].fTest == kPMLRuleNotification && (Row(r).fFlags & kPMLNotifies)) {
        row = r;
        event = Row(r).fRules[i].fEvent;
        break;
      }
  ASSERT_GE(row, 0);
  fSession->StartTraps();
  // Starting the traps may itself run rules, so its operations are dropped before counting.
  fEvents.fOps.clear();
  const PMLObjectEntry& entry = Row(row);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(1, fSession->HandleNotification(entry.fId, entry.fIdLength, 3, 4));
    // The second notification finds the event present and still adds it, so the count goes from 1
    // to 2.
    EXPECT_EQ(i + 1, std::count(fEvents.fOps.begin(), fEvents.fOps.end(), Op{'a', event}));
  }
  EXPECT_FALSE(fSession->Object(static_cast<uint16_t>(row))->HasNewValue());
  fEvents.fOps.clear();
  // The same value outside a notification must not add the event, which shows that the forced flag
  // decides and not the value.
  fSession->ApplyEventRules(static_cast<uint16_t>(row), 3, false);
  EXPECT_EQ(0, std::count(fEvents.fOps.begin(), fEvents.fOps.end(), Op{'a', event}));
  // A notification for an id no object has changes nothing.
  fEvents.fOps.clear();
  const uint8_t stray[] = {9, 9, 9};
  EXPECT_EQ(1, fSession->HandleNotification(stray, sizeof stray, 1, 4));
  EXPECT_TRUE(fEvents.fOps.empty());
}

TEST_F(PMLSessionTest, NewSupplies) {
  // A 0 bit marks a new supply. 0b1011 leaves supply 2, whose kind 2 gives 103 + 2 = 105. 0b0000
  // marks all four: event 116, then three deletes for each supply. 0b1111 marks none, so nothing
  // is written back. In the last case the high bits are masked off and supply 3 remains, giving
  // 106.
  const struct {
    uint32_t fValue;
    std::vector<Op> fOps;
    bool fRearmed;
  } cases[] = {
      // Supply 2 alone, of our own kind (2).
      {0b1011, {{'a', 105}}, true},
      {0b0000,
       {{'a', 116},
        {'d', 95},
        {'d', 99},
        {'d', 103},
        {'d', 96},
        {'d', 100},
        {'d', 104},
        {'d', 97},
        {'d', 101},
        {'d', 105},
        {'d', 98},
        {'d', 102},
        {'d', 106}},
       true},
      {0b1111, {}, false},
      {0xFFFFFFF0 | 0b0111, {{'a', 106}}, true},
  };
  for (const auto& c : cases) {
    // Gives all four supplies kind 2 through rows 42, 45, 48 and 51, so the expected event depends
    // on the supply number alone.
    for (int s = 0; s < 4; ++s) fChannel->SetWord(IdOf(Row(42 + 3 * s)), 2);
    fChannel->fSent.clear();
    fEvents.fOps.clear();
    fSession->ApplyEventRules(kPMLNewSuppliesRow, c.fValue, false);
    EXPECT_EQ(c.fOps, fEvents.fOps) << c.fValue;
    const auto sets = fChannel->Sets();
    ASSERT_EQ(c.fRearmed ? 1u : 0u, sets.size()) << c.fValue;
    if (c.fRearmed) {
      EXPECT_EQ(IdOf(Row(kPMLNewSuppliesRow)), sets[0].fId);
      // The value 15 as four bytes, lowest first.
      EXPECT_EQ((Id{15, 0, 0, 0}), sets[0].fData);
    }
  }
}

TEST_F(PMLSessionTest, SupplyKindsChooseTheNewSupplyEvent) {
  // Supply 0 shows the bases directly: 103 for kind 2, 99 for kind 3, and 95 for anything else, 0
  // included.
  const struct { uint32_t fKind, fEvent; } cases[] = {{2, 103}, {3, 99}, {1, 95}, {0, 95}};
  for (const auto& c : cases) {
    fChannel->SetWord(IdOf(Row(42)), c.fKind);
    fEvents.fOps.clear();
    fSession->PostSupplyEvents(0, true);
    EXPECT_EQ((std::vector<Op>{{'a', c.fEvent}}), fEvents.fOps) << c.fKind;
  }
  fChannel->fValues.clear();
  EXPECT_EQ(-1, fSession->PostSupplyEvents(0, true));  // the kind cannot be read
  // Supplies run from 0 to 3, so 4 is refused before the kind table is indexed.
  EXPECT_EQ(-1, fSession->PostSupplyEvents(4, true));
}

TEST_F(PMLSessionTest, AQuietPollReadsOnlyTheStatusBitsAndRows8_9And75) {
  fSession->StartTraps();
  // Events left over from StartTraps would make the session refresh all notified objects although
  // the status bits are 0, and the poll would not be quiet.
  fEvents.fPresent.clear();
  fChannel->fSent.clear();
  fChannel->SetWord(IdOf(Row(6)), 0);
  EXPECT_EQ(1, fSession->PollForTraps());
  // The order counts as well: the status bits are read first because they decide what else the
  // poll reads.
  std::vector<Id> expected{IdOf(Row(6))};
  for (int row : {8, 9, 75})
    if (Row(row).Filled()) expected.push_back(IdOf(Row(row)));
  EXPECT_EQ(expected, fChannel->Gets());

  // Status bits set: every notified object is refreshed.
  fChannel->fSent.clear();
  fChannel->SetWord(IdOf(Row(6)), 0x4000);
  EXPECT_EQ(1, fSession->PollForTraps());
  // Compared by size only, since the number of refreshed objects depends on how many rows of the
  // table notify.
  EXPECT_GT(fChannel->Gets().size(), expected.size());
  EXPECT_TRUE(fEvents.IsPresent(145) || fEvents.IsPresent(1));
  EXPECT_EQ(1, fSession->StopTraps());
}

TEST_F(PMLSessionTest, ValueWrites) {
  // The data's first four bytes are the value; 609 writes one byte.
  const struct {
    uint16_t fId;
    int fRow;
    Id fData, fSent;
  } cases[] = {
      {600, 62, {1, 2, 3, 4}, {1, 2, 3, 4}}, {601, 55, {15, 0, 0, 0}, {15, 0, 0, 0}},
      {609, 76, {1, 7, 7, 7}, {1}},          {610, 77, {5, 0, 0, 0}, {5, 0, 0, 0}},
      {611, 78, {6, 0, 0, 0}, {6, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(Row(c.fRow).Filled()) << c.fRow;
    fChannel->fSent.clear();
    // All cases pass four bytes; for 609 only the first may reach the printer, so {1, 7, 7, 7} is
    // sent as {1}.
    EXPECT_EQ(1, fSession->SetValue(c.fId, c.fData.data(), 4)) << c.fId;
    const auto sets = fChannel->Sets();
    ASSERT_EQ(1u, sets.size()) << c.fId;
    EXPECT_EQ(IdOf(Row(c.fRow)), sets[0].fId);
    EXPECT_EQ(c.fSent, sets[0].fData) << c.fId;
  }
  const uint8_t data[] = {1, 2, 3, 4};
  EXPECT_EQ(0, fSession->SetValue(600, data, 3));  // too short for a value
  EXPECT_EQ(0, fSession->SetValue(600, nullptr, 4));
  fChannel->fSent.clear();
  // Ids next to and between the accepted ones: they answer 0 and, as the check after the loop
  // shows, send no request.
  for (uint16_t id : {602, 605, 608, 612}) EXPECT_EQ(0, fSession->SetValue(id, data, 4)) << id;
  EXPECT_TRUE(fChannel->fSent.empty());
}

// Only the kind with device notifications enables and disables them on the
// printer, and polls with its poll record.
TEST_F(PMLSessionTest, DeviceNotificationsOnlyOnTheirKind) {
  // Counted from the table, so the expected numbers follow the rows; the assertion after it keeps
  // the test from passing with nothing to enable.
  size_t notifying = 0;
  for (int row = 0; row < kPMLTableRows; ++row)
    if (Row(row).Filled() && (Row(row).fFlags & kPMLNotifies)) ++notifying;
  ASSERT_GT(notifying, 0u);
  for (EnumStatusMechanism kind : {eStatus_NetworkPML, eStatus_Dot4PML}) {
    Make(kind);
    const bool device = kind == eStatus_Dot4PML;
    EXPECT_EQ(1, fSession->StartTraps());
    EXPECT_EQ(device ? notifying : 0u, fChannel->Count(kPMLEnableNotification)) << kind;
    EXPECT_EQ(1, fSession->PollForTraps());
    EXPECT_EQ(device ? 1 : 0, fChannel->fPolls);
    if (device) {
      // The first byte is right but the second is not 8, so the poll must fail although the
      // channel answered.
      fChannel->fPollAnswer = {kPMLPollCommand, 0};
      EXPECT_EQ(kPMLRequestFailed, fSession->PollForTraps());
    }
    EXPECT_EQ(1, fSession->StopTraps());
    // Each object enabled by StartTraps is disabled once, which also shows that the lists of both
    // calls agree.
    EXPECT_EQ(device ? notifying : 0u, fChannel->Count(kPMLDisableNotification)) << kind;
    EXPECT_EQ(1, fSession->StopTraps());  // the list is empty now
  }
}

TEST(PMLSessionPowerDown, AnImproperPowerDownIsAnEvent) {
  const PMLObjectEntry* table = PMLObjectTable(kPMLMib200);
  ASSERT_TRUE(table[11].Filled());
  // Value 2 must add event 37; value 1 is the counter-check that the row alone, without that
  // value, adds nothing.
  for (uint32_t value : {2u, 1u}) {
    auto* channel = new FakePMLChannel;
    channel->SetWord(IdOf(table[11]), value);
    FakeEvents events;
    int ok = 0;
    CPMLSession session(eStatus_NetworkPML, &events, CIOChannelRef(channel),
                        CreatePMLCodec(eStatus_NetworkPML), table, &ok);
    ASSERT_EQ(1, ok);
    EXPECT_EQ(1, session.StartTraps());
    EXPECT_EQ(value == 2, events.IsPresent(37)) << value;
  }
}

using PMLSessionContextTest = kvbustest::BusTest;

// The rules against a connected context's own event list: the events come
// with the model's event rows and go again.
TEST_F(PMLSessionContextTest, RulesKeepTheContextsEventListInStep) {
  auto context = std::make_unique<CContext>(1, kvbustest::PortInfo("Corvid", "USB001"));
  DiscoverInfo found{};
  ASSERT_EQ(CONNECT_OK, context->Connect(&found, "Corvid", "USB001", kvbustest::kRealName));
  CContextEventSink events(context.get());
  // The sink is declared before the session that borrows it and so outlives it.
  int ok = 0;
  CPMLSession session(eStatus_NetworkPML, &events, CIOChannelRef(new FakePMLChannel),
                      CreatePMLCodec(eStatus_NetworkPML), PMLObjectTable(kPMLMib40000), &ok);
  ASSERT_EQ(1, ok);
  EXPECT_FALSE(events.HasEvents());
  // The real list answers a successful add with a positive number, where 0 would mean that no rule
  // changed anything.
  EXPECT_GT(session.ApplyEventRules(6, 0x80004000, false), 0);
  std::set<uint32_t> types;
  for (const EventData& e : context->Events()->Snapshot(EventListKind::kConditions))
    types.insert(e.fType);
  EXPECT_EQ((std::set<uint32_t>{1, 145}), types);
  // One bit of the two left: one event goes.
  session.ApplyEventRules(6, 0x4000, false);
  EXPECT_EQ(1u, context->Events()->Snapshot(EventListKind::kConditions).size());
  // The two answers must differ, so exactly one event is left; which one is not fixed here.
  EXPECT_NE(events.IsPresent(1), events.IsPresent(145));
  // With no bit set no rule holds, and the last event is deleted too.
  session.ApplyEventRules(6, 0, false);
  EXPECT_FALSE(events.HasEvents());
}

TEST(PMLSessionBuild, WithoutAPMLKindOrAChannelThereIsNoSession) {
  // Preset to 1, so a 0 afterwards shows that the constructor wrote it. The same is done before
  // each case below.
  int ok = 1;
  CPMLSession none(eStatus_VString, nullptr, CIOChannelRef(new FakePMLChannel),
                   CreatePMLCodec(eStatus_NetworkPML), PMLObjectTable(kPMLMib40000), &ok);
  EXPECT_EQ(0, ok);
  ok = 1;
  CPMLSession noChannel(eStatus_NetworkPML, nullptr, nullptr, CreatePMLCodec(eStatus_NetworkPML),
                        PMLObjectTable(kPMLMib40000), &ok);
  EXPECT_EQ(0, ok);
  // A session that was never built must still take calls: without a channel both of these answer 0
  // and do not touch the null pointer.
  EXPECT_EQ(0, noChannel.ResetIO());
  EXPECT_EQ(0, noChannel.PollForTraps());
  int built = 1;
  // Even with null arguments an object comes back, and the unique_ptr deletes it.
  std::unique_ptr<CPMLStatusSession> s(CreatePMLSession(nullptr, nullptr, &built));
  EXPECT_EQ(0, built);
  CPMLStatusMechanism m(eStatus_LocalPML, nullptr);
  EXPECT_FALSE(m.HasSession());
}

}  // namespace

namespace {

// The trap support hands the codec's parsed notifications to the session
// on Dot4 only; on the other kinds they are dropped.
TEST_F(PMLSessionTest, TheCodecsNotificationsReachTheSessionOnDot4Only) {
  // 1.4.1.2.1 (row 6, the status bits) = 0x4000.
  const std::vector<uint8_t> packet{0x07, 0x00, 0x05, 1, 4, 1, 2, 1, 0x20, 0x02, 0x40, 0x00};
  // The packet carries its object id in bytes 3 to 7. If that were not row 6's id, the session
  // would ignore the notification and the Dot4 case would fail for the wrong reason.
  ASSERT_TRUE(std::equal(packet.begin() + 3, packet.begin() + 8, Row(6).fId));
  const CLocalPMLCodec codec;
  for (EnumStatusMechanism kind : {eStatus_NetworkPML, eStatus_Dot4PML}) {
    Make(kind);
    ASSERT_NE(nullptr, fSession->TrapSupport());
    fSession->StartTraps();
    fEvents.fOps.clear();
    // StartTraps may already have added events from cached values; cleared, event 1 can only come
    // from the packet.
    fEvents.fPresent.clear();
    // Parsing succeeds on both kinds, because dropping the notification is left to the trap
    // support and is no parse error.
    EXPECT_EQ(1,
              codec.ParseNotification(packet.data(), static_cast<int32_t>(packet.size()),
                                      fSession->TrapSupport(), nullptr, nullptr, nullptr, nullptr));
    const bool device = kind == eStatus_Dot4PML;
    EXPECT_EQ(device ? 1u : 0u, fEvents.fPresent.count(1)) << kind;
    // Called directly, without the codec, the trap support shows the same split: 1 on Dot4 and 0
    // on the network kind.
    EXPECT_EQ(device ? 1 : 0, fSession->TrapSupport()->Deliver(Row(6).fId, Row(6).fIdLength, 0, 2));
    fSession->StopTraps();
  }
}

}  // namespace
