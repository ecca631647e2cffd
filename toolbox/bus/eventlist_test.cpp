// The pending events: the order of both lists, the refusals that change and
// announce nothing, the read that takes a kind-2 event away, and what each
// change announces to the trap side.
#include "toolbox/bus/eventlist.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// One announcement as the trap side received it.
struct Note {
  uint32_t bit;
  int operation;
  uint32_t type;  // 0 without a record
  bool operator==(const Note&) const = default;
};

// Stands in for the trap side: it logs each announcement in arrival order and answers fAnswer,
// which a test sets to 0 to play a failed notification.
class RecordingTraps : public CEventObserver {
 public:
  int NotifyConditions(int operation, const EventData* record) override {
    return Record(kTrapConditions, operation, record);
  }
  int NotifyNotifications(int operation, const EventData* record) override {
    return Record(kTrapNotifications, operation, record);
  }
  std::vector<Note> fNotes;
  int fAnswer = 1;

 private:
  int Record(uint32_t bit, int operation, const EventData* record) {
    fNotes.push_back({bit, operation, record ? record->fType : 0});
    return fAnswer;
  }
};

// Builds a record that Add accepts unless a test spoils it. The default flags of 1 make a
// condition, 0 makes a notification. The message carries the type, so type 8 gives 0x10000008 and
// a read can be matched to its event.
EventData Event(uint32_t type, uint32_t priority, uint32_t kind = 1, uint32_t flags = 1) {
  EventData e;
  InitEventData(&e);
  e.fType = type;
  e.fPriority = priority;
  e.fKind = kind;
  e.fMessage = 0x10000000 | type;
  e.fFlags = flags;
  return e;
}

// Add takes ownership of a heap record, so each call gets its own copy and the test's original
// stays usable.
std::unique_ptr<EventData> New(const EventData& e) { return std::make_unique<EventData>(e); }

std::vector<uint32_t> Types(const CEventList& list, EventListKind which) {
  std::vector<uint32_t> out;
  for (const EventData& e : list.Snapshot(which)) out.push_back(e.fType);
  return out;
}

std::vector<uint32_t> Priorities(const CEventList& list) {
  std::vector<uint32_t> out;
  for (const EventData& e : list.Snapshot(EventListKind::kConditions)) out.push_back(e.fPriority);
  return out;
}

// fTraps is declared before fList, so it exists when the list takes its address and outlives the
// list.
class EventListTest : public ::testing::Test {
 protected:
  RecordingTraps fTraps;
  CEventList fList{&fTraps};
};

// Priorities 50, 80, 50, 20 and 170 arrive in that order. Type 3 stops at type 1, the first record
// with a priority of 50 or less, and goes in before it, which gives 5, 2, 3, 1, 4.
TEST_F(EventListTest, ConditionsStandByPriorityNewestFirstAmongEquals) {
  EXPECT_EQ(fList.Add(New(Event(1, 50))), 1);
  EXPECT_EQ(fList.Add(New(Event(2, 80))), 1);
  EXPECT_EQ(fList.Add(New(Event(3, 50))), 1);
  EXPECT_EQ(fList.Add(New(Event(4, 20))), 1);
  EXPECT_EQ(fList.Add(New(Event(5, 170))), 1);
  EXPECT_EQ(Types(fList, EventListKind::kConditions), (std::vector<uint32_t>{5, 2, 3, 1, 4}));
  EXPECT_EQ(Priorities(fList), (std::vector<uint32_t>{170, 80, 50, 50, 20}));
  // A condition is announced to the condition registrations only.
  ASSERT_EQ(fTraps.fNotes.size(), 5u);
  EXPECT_EQ(fTraps.fNotes[2], (Note{kTrapConditions, kEventAdd, 3}));
  EXPECT_TRUE(fList.Snapshot(EventListKind::kNotifications).empty());
}

// Each add goes to the head whatever its priority, so the priorities 10, 90, 30 read back as 30,
// 90, 10. Three adds with two announcements each make the six notes, the notification bit before
// the condition bit.
TEST_F(EventListTest, NotificationsStandNewestFirstAndAreAnnouncedToBoth) {
  EXPECT_EQ(fList.Add(New(Event(21, 10, 1, 0))), 1);
  EXPECT_EQ(fList.Add(New(Event(22, 90, 1, 0))), 1);
  EXPECT_EQ(fList.Add(New(Event(21, 30, 1, 0))), 1);  // the same type twice stays twice
  std::vector<EventData> kept = fList.Snapshot(EventListKind::kNotifications);
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[0].fPriority, 30u);
  EXPECT_EQ(kept[1].fType, 22u);
  EXPECT_EQ(kept[2].fPriority, 10u);
  EXPECT_EQ(fTraps.fNotes[0], (Note{kTrapNotifications, kEventAdd, 21}));
  EXPECT_EQ(fTraps.fNotes[1], (Note{kTrapConditions, kEventAdd, 21}));
  EXPECT_EQ(fTraps.fNotes.size(), 6u);
}

// Type 9 is pending before the refusals start, so the last two cases fail on the type alone: the
// check looks at the conditions even when the new record is a notification.
TEST_F(EventListTest, RefusedEventsChangeAndAnnounceNothing) {
  ASSERT_EQ(fList.Add(New(Event(9, 60))), 1);
  fTraps.fNotes.clear();
  // The two guard cases use type 10, which is not pending, with a priority that is in range, so
  // only the spoiled guard can cause the refusal.
  EventData badOpen = Event(10, 60);
  badOpen.fOpenGuard = 'b';
  EventData badClose = Event(10, 60);
  badClose.fCloseGuard = 0;
  const EventData refused[] = {
      badOpen,
      badClose,
      Event(0, 60),        // no event
      Event(171, 60),      // all events is no event of its own
      Event(172, 60),      // out of range
      Event(10, 201),      // priority out of range
      Event(9, 40),        // pending already
      Event(9, 40, 1, 0),  // a notification of a pending condition type
  };
  for (const EventData& e : refused) {
    EXPECT_EQ(fList.Add(New(e)), 0) << e.fType;
  }
  EXPECT_EQ(fList.Add(nullptr), 0);
  EXPECT_EQ(Types(fList, EventListKind::kConditions), (std::vector<uint32_t>{9}));
  EXPECT_TRUE(fList.Snapshot(EventListKind::kNotifications).empty());
  EXPECT_TRUE(fTraps.fNotes.empty());
  // The limits themselves are events.
  EXPECT_EQ(fList.Add(New(Event(170, 200))), 1);
  // Type 1 with priority 0 is the lower end; type 170 with priority 200 above is the upper one.
  EXPECT_EQ(fList.Add(New(Event(1, 0))), 1);
}

TEST_F(EventListTest, AKindTwoEventIsReadOnce) {
  EventData current;
  fList.ReadPending(&current);
  EventData empty;
  InitEventData(&empty);
  // With no condition pending, the read must give exactly what InitEventData produces, compared
  // byte for byte over the whole record.
  EXPECT_EQ(std::memcmp(&current, &empty, sizeof current), 0);

  ASSERT_EQ(fList.Add(New(Event(7, 40, 1))), 1);
  // The kind-2 event has the higher priority, 90 against 40, so it is read first and its removal
  // uncovers type 7.
  ASSERT_EQ(fList.Add(New(Event(8, 90, 2))), 1);
  fTraps.fNotes.clear();
  fList.ReadPending(&current);
  EXPECT_EQ(current.fType, 8u);
  EXPECT_EQ(current.fMessage, 0x10000008u);
  // Reading is itself a change here: taking the kind-2 event away is announced like any other
  // delete of a condition.
  EXPECT_EQ(fTraps.fNotes, (std::vector<Note>{{kTrapConditions, kEventDelete, 8}}));
  fList.ReadPending(&current);
  EXPECT_EQ(current.fType, 7u);
  fList.ReadPending(&current);  // kind 1 stays
  EXPECT_EQ(current.fType, 7u);
  EXPECT_EQ(Types(fList, EventListKind::kConditions), (std::vector<uint32_t>{7}));
  // A null target is simply ignored.
  fList.ReadPending(nullptr);
}

TEST_F(EventListTest, DeleteTakesTheFirstOfItsTypeFromTheListItsFlagsName) {
  ASSERT_EQ(fList.Add(New(Event(30, 10, 1, 0))), 1);
  ASSERT_EQ(fList.Add(New(Event(30, 20, 1, 0))), 1);
  ASSERT_EQ(fList.Add(New(Event(31, 50))), 1);
  fTraps.fNotes.clear();

  // Nothing pending of that type, or in the other list: 1, nothing announced.
  EXPECT_EQ(fList.Delete(Event(32, 0)), 1);
  // Type 31 is pending as a condition, but flags of 0 send the search to the notifications, where
  // it is not found. The next line is the reverse case for type 30.
  EXPECT_EQ(fList.Delete(Event(31, 0, 1, 0)), 1);
  EXPECT_EQ(fList.Delete(Event(30, 0, 1, 1)), 1);
  EventData invalid = Event(31, 0);
  invalid.fCloseGuard = 'x';
  EXPECT_EQ(fList.Delete(invalid), 1);
  EXPECT_TRUE(fTraps.fNotes.empty());

  // Only type and flags select the event; the priority of 0 matches neither pending record. The
  // list stands as 20, 10, so the record with 20 goes and a single delete leaves the other.
  EXPECT_EQ(fList.Delete(Event(30, 0, 1, 0)), 1);
  std::vector<EventData> left = fList.Snapshot(EventListKind::kNotifications);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].fPriority, 10u);  // the newer, at the head, went first
  EXPECT_EQ(fTraps.fNotes, (std::vector<Note>{{kTrapNotifications, kEventDelete, 30},
                                              {kTrapConditions, kEventDelete, 30}}));
  EXPECT_EQ(fList.Respond(Event(31, 0)), 1);
  EXPECT_TRUE(fList.Snapshot(EventListKind::kConditions).empty());
  // Respond checks the type before it deletes, so 0 and 171 answer 0, where Delete would answer 1
  // for them.
  EXPECT_EQ(fList.Respond(Event(0, 0)), 0);
  EXPECT_EQ(fList.Respond(Event(171, 0)), 0);
}

TEST_F(EventListTest, ClearEmptiesOneListAndAnnouncesOnlyWhenAsked) {
  ASSERT_EQ(fList.Add(New(Event(40, 10))), 1);
  ASSERT_EQ(fList.Add(New(Event(41, 10, 1, 0))), 1);
  fTraps.fNotes.clear();
  fList.Clear(false, EventListKind::kNotifications);
  EXPECT_TRUE(fTraps.fNotes.empty());
  EXPECT_TRUE(fList.Snapshot(EventListKind::kNotifications).empty());
  fList.Clear(true, EventListKind::kConditions);
  // A clear has no record, which the recorder logs as type 0.
  EXPECT_EQ(fTraps.fNotes, (std::vector<Note>{{kTrapConditions, kEventClear, 0}}));
  EXPECT_TRUE(fList.Snapshot(EventListKind::kConditions).empty());
  // A type cleared from the conditions can be added again.
  EXPECT_EQ(fList.Add(New(Event(40, 10))), 1);
}

TEST_F(EventListTest, AFailedNotificationKeepsTheChange) {
  fTraps.fAnswer = 0;
  EXPECT_EQ(fList.Add(New(Event(50, 10))), 1);
  // The observer's answer does not undo the insertion, so the condition is still pending and Add
  // has answered 1.
  EXPECT_EQ(Types(fList, EventListKind::kConditions), (std::vector<uint32_t>{50}));
}

TEST(EventList, WithoutATrapSideNothingIsAnnouncedAndRecordsAreFreed) {
  CEventList list(nullptr);
  EXPECT_EQ(list.Add(New(Event(60, 10))), 1);
  // One record goes into each list, so the destructor has both a condition and a notification to
  // free.
  EXPECT_EQ(list.Add(New(Event(61, 10, 2, 0))), 1);
  EXPECT_EQ(list.Delete(Event(60, 0)), 1);
  EXPECT_EQ(list.Add(New(Event(62, 10))), 1);
}  // the destructor frees what is left (the leak check sees it)

// The low group 0xC3 covers bits 0, 1, 6 and 7, the high group 0x1F00 covers bits 8 to 12. 0x3C
// lies wholly in the gap between them and 0x2000 just above, so both are refused, while one bit
// inside either group is enough.
TEST(TrapMask, ARegistrationNeedsABitOfEitherAcceptedGroup) {
  struct Case {
    uint32_t mask;
    bool accepted;
  } cases[] = {{0x1, true},   {0x400, true},   {0x2, true},     {0x40, true},      {0x80, true},
               {0x100, true}, {0x1000, true},  {0x4, false},    {0x3C, false},     {0x2000, false},
               {0x0, false},  {0xE03C, false}, {0x8004, false}, {0xFFFFFFFF, true}};
  for (const Case& c : cases) EXPECT_EQ(IsAcceptedTrapMask(c.mask), c.accepted) << c.mask;
}

}  // namespace
