/*
 * Runs one tracker through a chain of reserve, release and capacity steps, each starting from what
 * the step before left, and then checks Reset on a second tracker.
 */
#include "framework/pipeline/chain/memtracker.h"

#include <gtest/gtest.h>

namespace {

TEST(MemoryTracker, ReserveAndReleaseTable) {
  struct Step {
    char op;
    uint32_t n;
    uint32_t answer, used;
  };
  // The first row leaves 1048576 - 1000 = 1047576 bytes, just what the second row takes.
  const Step steps[] = {
      {'r', 1000, 48576 + 1000000 - 1000, 1000},
      {'r', 1047576, 0, 1048576},  // exactly what remains
      {'l', 2000000, 1048576, 0},  // more than is used
      {'r', 1048577, 0, 1048576},  // one byte too many fills the account
      {'c', 0, 0, 0},              // capacity 0
      {'r', 1, 0, 0},
  };
  GMemoryTracker t;
  for (const Step& s : steps) {
    uint32_t answer = s.op == 'r'   ? t.Reserve(s.n)
                      : s.op == 'l' ? t.Release(s.n)
                                    : t.SetCapacity(s.n);
    EXPECT_EQ(answer, s.answer) << s.op << s.n;
    EXPECT_EQ(t.GetUsed(), s.used) << s.op << s.n;
  }
  GMemoryTracker u(500);
  u.Reserve(100);
  EXPECT_EQ(u.Reset(), 500u);
  EXPECT_EQ(u.GetRemaining(), 500u);
  EXPECT_EQ(u.GetFlag(), 1);
}

}  // namespace
