/*
 * Steps justification records by hand and checks the units of each step, from the first until the
 * record is spent. Each call changes the state of the stepper, so the order of the expectations
 * matters.
 */
#include "framework/pipeline/text/textjustification.h"

#include <gtest/gtest.h>

namespace {
TEST(TextJustificationTest, BreakRecordSpreadsTheRemainder) {
  GJustificationRecord none{0, 1, 0, 0, 0};
  // Three breaks share 7 units: 2 each, and the one left over goes to the last.
  GJustificationRecord breaks{2, 3, 1, 3, 3};
  GTextJustification j(none, breaks, 0, 0);
  EXPECT_TRUE(j.IsActive());
  EXPECT_EQ(j.BreakExtra(), 2);
  EXPECT_EQ(j.BreakExtra(), 2);
  EXPECT_EQ(j.BreakExtra(), 3);
  EXPECT_EQ(j.BreakExtra(), 0);
  EXPECT_FALSE(j.IsActive());
}

TEST(TextJustificationTest, CharacterExtraSpentOrConstant) {
  // A count of 2 allows two steps; the third gives 0.
  GJustificationRecord character{1, 1, 0, 2, 0};
  GJustificationRecord none{0, 1, 0, 0, 0};
  GTextJustification spent(character, none, 0, 0);
  EXPECT_EQ(spent.CharacterExtra(), 1);
  EXPECT_EQ(spent.CharacterExtra(), 1);
  EXPECT_EQ(spent.CharacterExtra(), 0);
  GTextJustification constant(character, none, 1, 1);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(constant.CharacterExtra(), 1);
  // A break gets the character extra as well.
  EXPECT_EQ(constant.BreakExtra(), 1);
}

TEST(TextJustificationTest, DefaultIsInactive) {
  // Default records have count 0, so they are spent from the start.
  GTextJustification j;
  EXPECT_FALSE(j.IsActive());
  EXPECT_EQ(j.CharacterExtra(), 0);
}
}  // namespace
