// The bus's list: order after every kind of insertion and removal, the
// indexed cursor, and the refusals that must leave the list as it was.
#include "toolbox/bus/list.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

int gSlots[8];
void* E(int i) { return &gSlots[i]; }

// The entries in order, read through the indexed cursor.
std::vector<void*> Entries(List& list) {
  std::vector<void*> out;
  for (uint16_t i = 0; i < list.Count(); ++i) out.push_back(list.Peek(i));
  return out;
}

// The entries read backwards through the tail, so a broken back link shows.
std::vector<void*> Backwards(const List& list) {
  List copy(list);
  std::vector<void*> out;
  while (void* e = copy.GetTail()) out.insert(out.begin(), e);
  return out;
}

TEST(List, InsertionsKeepBothDirectionsInStep) {
  List list;
  EXPECT_EQ(list.AddTail(E(2)), 0);
  EXPECT_EQ(list.AddHead(E(0)), 0);
  EXPECT_EQ(list.AddBefore(E(2), E(1)), 0);  // inside
  EXPECT_EQ(list.AddAfter(E(2), E(3)), 0);   // after the tail: a new tail
  EXPECT_EQ(list.AddBefore(E(0), E(4)), 0);  // before the head: a new head
  std::vector<void*> expected{E(4), E(0), E(1), E(2), E(3)};
  EXPECT_EQ(Entries(list), expected);
  EXPECT_EQ(Backwards(list), expected);
  EXPECT_EQ(list.Count(), 5);
  EXPECT_TRUE(list.IsHead(E(4)));
  EXPECT_FALSE(list.IsHead(E(0)));
  EXPECT_EQ(list.PeekHead(), E(4));
  EXPECT_EQ(list.PeekTail(), E(3));
  EXPECT_EQ(list.PeekNext(E(1)), E(2));
  EXPECT_EQ(list.PeekNext(E(3)), nullptr);
}

TEST(List, AnEntryListedTwiceIsFoundAtItsFirstOccurrence) {
  List list;
  list.AddTail(E(0));
  list.AddTail(E(1));
  list.AddTail(E(0));
  EXPECT_EQ(list.AddBefore(E(0), E(2)), 0);
  EXPECT_EQ(list.AddAfter(E(0), E(3)), 0);
  EXPECT_EQ(Entries(list), (std::vector<void*>{E(2), E(0), E(3), E(1), E(0)}));
  EXPECT_EQ(list.GetEntry(E(0)), E(0));
  EXPECT_EQ(Entries(list), (std::vector<void*>{E(2), E(3), E(1), E(0)}));
}

TEST(List, RefusedInsertionsChangeNothing) {
  List list;
  list.AddTail(E(0));
  list.AddTail(E(1));
  struct Case {
    void* existing;
    bool before;
  } cases[] = {{nullptr, true}, {nullptr, false}, {E(5), true}, {E(5), false}};
  for (const Case& c : cases) {
    int result = c.before ? list.AddBefore(c.existing, E(2)) : list.AddAfter(c.existing, E(2));
    EXPECT_EQ(result, -1);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(Entries(list), (std::vector<void*>{E(0), E(1)}));
  }
}

TEST(List, RemovalsRelinkTheNeighbours) {
  List list;
  for (int i = 0; i < 5; ++i) list.AddTail(E(i));
  EXPECT_EQ(list.GetHead(), E(0));
  EXPECT_EQ(list.GetTail(), E(4));
  EXPECT_EQ(list.Get(1), E(2));
  EXPECT_EQ(list.Get(2), nullptr);  // beyond the end
  EXPECT_EQ(list.GetEntry(E(7)), nullptr);
  EXPECT_EQ(list.GetEntry(nullptr), nullptr);
  EXPECT_EQ(Entries(list), (std::vector<void*>{E(1), E(3)}));
  EXPECT_EQ(Backwards(list), (std::vector<void*>{E(1), E(3)}));
  EXPECT_EQ(list.GetEntry(E(3)), E(3));
  EXPECT_EQ(list.GetEntry(E(1)), E(1));
  EXPECT_TRUE(list.Empty());
  EXPECT_EQ(list.PeekHead(), nullptr);
  EXPECT_EQ(list.PeekTail(), nullptr);
  EXPECT_EQ(list.GetHead(), nullptr);
  EXPECT_EQ(list.GetTail(), nullptr);
  // An emptied list takes new entries at both ends again.
  EXPECT_EQ(list.AddHead(E(6)), 0);
  EXPECT_EQ(Backwards(list), (std::vector<void*>{E(6)}));
}

TEST(List, TheCursorNeverOutlivesAChange) {
  List list;
  EXPECT_EQ(list.Peek(0), nullptr);  // on an empty list the cursor stays null
  list.AddTail(E(0));
  EXPECT_EQ(list.Peek(0), E(0));
  list.AddTail(E(1));
  list.AddTail(E(2));
  EXPECT_EQ(list.Peek(1), E(1));
  EXPECT_EQ(list.Peek(2), E(2));  // the step from the cursor
  EXPECT_EQ(list.Peek(3), nullptr);
  EXPECT_EQ(list.Peek(1), E(1));  // a walk from the head after a miss
  // Every change resets the cursor: index 1 names a new entry each time.
  list.AddHead(E(3));
  EXPECT_EQ(list.Peek(1), E(0));
  list.GetHead();
  EXPECT_EQ(list.Peek(1), E(1));
  EXPECT_EQ(list.Get(1), E(1));
  EXPECT_EQ(list.Peek(1), E(2));
  list.AddBefore(E(2), E(4));
  EXPECT_EQ(list.Peek(1), E(4));
  EXPECT_EQ(list.Peek(2), E(2));
  list.GetEntry(E(4));
  EXPECT_EQ(list.Peek(2), nullptr);
  EXPECT_EQ(list.Peek(1), E(2));
}

TEST(List, ACopyHasItsOwnNodes) {
  List list;
  for (int i = 0; i < 3; ++i) list.AddTail(E(i));
  List copy(list);
  copy.GetHead();
  copy.AddTail(E(5));
  EXPECT_EQ(Entries(list), (std::vector<void*>{E(0), E(1), E(2)}));
  EXPECT_EQ(Entries(copy), (std::vector<void*>{E(1), E(2), E(5)}));
}

TEST(List, TheSixteenBitCountIsNeverOverrun) {
  List list;
  for (int i = 0; i < 65535; ++i) ASSERT_EQ(list.AddTail(E(i % 8)), 0);
  EXPECT_EQ(list.AddTail(E(0)), -1);
  EXPECT_EQ(list.AddHead(E(0)), -1);
  EXPECT_EQ(list.AddBefore(E(1), E(0)), -1);
  EXPECT_EQ(list.Count(), 65535);
  EXPECT_EQ(list.Peek(65534), E(65534 % 8));
  EXPECT_EQ(list.GetTail(), E(65534 % 8));
  EXPECT_EQ(list.AddHead(E(7)), 0);
}

}  // namespace
