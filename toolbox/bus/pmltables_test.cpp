// The PML object tables against the catalogue as published: table 0x40000
// whole, a few rows of each other variant, the rule lists, the selection
// by the model's MIB type.
#include "toolbox/bus/pmltables.h"

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <string>
#include <vector>

#include "toolbox/bus/bustest.h"

namespace {

using Rule = std::array<uint32_t, 4>;  // event, test, mask, match

// An expected row in plain numbers. An empty fRules means the row must have no rule list at all.
struct Row {
  int fRow;
  std::vector<uint8_t> fId;
  int fType;
  int fFlags;
  std::vector<Rule> fRules;
};

// A test-1 rule on one bit.
Rule B(uint32_t event, uint32_t bit) { return {event, 1, bit, bit}; }

// Copies only the arcs in use, so a wrong length shows up as a vector mismatch, and an empty row
// gives an empty vector.
std::vector<uint8_t> IdOf(const PMLObjectEntry& e) { return {e.fId, e.fId + e.fIdLength}; }

// Turns the rule list into comparable values, in table order. With a count of 0 the loop never
// touches fRules, which is null for rows without rules.
std::vector<Rule> RulesOf(const PMLObjectEntry& e) {
  std::vector<Rule> out;
  for (uint16_t i = 0; i < e.fRuleCount; ++i) {
    const PMLEventRule& r = e.fRules[i];
    // Rule has no place for the spare field, so it is checked here before being dropped.
    EXPECT_EQ(0u, r.fSpare);
    out.push_back({r.fEvent, r.fTest, r.fMask, r.fMatch});
  }
  return out;
}

// Compares every field of a row; a rule list must match in order as well as content.
void ExpectRow(const PMLObjectEntry* table, const Row& want, const char* variant) {
  // The helper is called for many rows, so the trace names the variant and row in a failure.
  SCOPED_TRACE(std::string(variant) + " row " + std::to_string(want.fRow));
  const PMLObjectEntry& e = table[want.fRow];
  EXPECT_EQ(want.fId, IdOf(e));
  EXPECT_EQ(want.fType, e.fType);
  EXPECT_EQ(want.fFlags, e.fFlags);
  EXPECT_EQ(want.fRules, RulesOf(e));
  // The pointer must be null exactly when the count is 0. RulesOf alone would not notice a pointer
  // left on a row whose count is 0.
  EXPECT_EQ(e.fRuleCount == 0, e.fRules == nullptr);
}

// An empty row must also be free of rules, not merely without an id.
void ExpectEmpty(const PMLObjectEntry* table, std::initializer_list<int> rows,
                 const char* variant) {
  for (int row : rows) {
    SCOPED_TRACE(std::string(variant) + " row " + std::to_string(row));
    EXPECT_FALSE(table[row].Filled());
    EXPECT_EQ(0, table[row].fRuleCount);
    EXPECT_EQ(nullptr, table[row].fRules);
  }
}

int Filled(const PMLObjectEntry* table) {
  int n = 0;
  for (int row = 0; row < kPMLTableRows; ++row) n += table[row].Filled() ? 1 : 0;
  return n;
}

// Table 0x40000 as the catalogue gives it, row by row; every other row is
// empty.
const std::vector<Row>& Table40000() {
  // Types, flags and event numbers are literals rather than the named constants, so a change in
  // the value of a constant fails here instead of moving both sides together.
  static const std::vector<Row> rows = {
      {0, {1, 1, 2, 4}, 8, 1, {}},
      {1, {1, 1, 2, 6}, 1, 2, {}},
      {2, {1, 1, 2, 11}, 1, 2, {}},
      {3, {1, 1, 2, 21}, 2, 1, {}},
      {4, {1, 1, 3, 2}, 4, 1, {}},
      {5, {1, 1, 3, 6}, 4, 1, {}},
      {6,
       {1, 4, 1, 2, 1},
       8,
       5,
       {B(30, 0x40), B(31, 0x100), B(142, 0x200), B(143, 0x400), B(12, 0x1000), B(146, 0x2000),
        B(1, 0x4000), B(144, 0x8000), B(15, 0x40000), B(56, 0x1000000), B(145, 0x80000000)}},
      {7, {1, 4, 1, 2, 5}, 2, 1, {}},
      {10, {1, 4, 1, 2, 19}, 2, 5, {{36, 4, 0, 0}}},
      {12, {1, 4, 1, 5, 1, 1}, 1, 3, {}},
      {14, {1, 4, 1, 5, 2, 3}, 8, 5, {B(67, 1), B(68, 2), B(69, 4), B(70, 8)}},
      {15, {1, 4, 1, 5, 2, 4}, 8, 5, {B(59, 1), B(60, 2), B(61, 4), B(62, 8)}},
      {20, {1, 4, 1, 5, 2, 11}, 8, 5, {{115, 1, 0xF, 0xF}, B(63, 1), B(64, 2), B(65, 4), B(66, 8)}},
      {23, {1, 4, 1, 2, 4}, 8, 1, {}},
      {25, {1, 4, 1, 3, 2, 2}, 8, 5, {B(111, 1), B(112, 2), B(1, 4), B(113, 0x20)}},
      {26, {1, 4, 1, 3, 2, 3}, 8, 1, {}},
      {27, {1, 4, 1, 5, 2, 13}, 8, 5, {B(79, 1), B(80, 2), B(81, 4), B(82, 8)}},
      {28, {1, 4, 1, 5, 2, 15}, 8, 5, {B(107, 1), B(108, 2), B(109, 4), B(110, 8)}},
      {29, {1, 4, 1, 5, 2, 16}, 8, 5, {B(75, 1), B(76, 2), B(77, 4), B(78, 8)}},
      {30, {1, 4, 1, 5, 2, 17}, 8, 5, {B(91, 1), B(92, 2), B(93, 4), B(94, 8)}},
      {31, {1, 4, 1, 5, 2, 18}, 8, 5, {B(131, 1), B(132, 2), B(133, 4), B(134, 8)}},
      {32, {1, 4, 1, 5, 2, 19}, 8, 5, {B(87, 1), B(88, 2), B(89, 4), B(90, 8)}},
      {33, {1, 4, 1, 5, 3, 1, 9}, 1, 1, {}},
      {35, {1, 4, 1, 5, 3, 2, 9}, 1, 1, {}},
      {37, {1, 4, 1, 5, 3, 3, 9}, 1, 1, {}},
      {39, {1, 4, 1, 5, 3, 4, 9}, 1, 1, {}},
      {42, {1, 4, 1, 5, 4, 1, 2}, 1, 1, {}},
      {43, {1, 4, 1, 5, 4, 1, 4}, 4, 1, {}},
      {45, {1, 4, 1, 5, 4, 2, 2}, 1, 1, {}},
      {46, {1, 4, 1, 5, 4, 2, 4}, 4, 1, {}},
      {48, {1, 4, 1, 5, 4, 3, 2}, 1, 1, {}},
      {49, {1, 4, 1, 5, 4, 3, 4}, 4, 1, {}},
      {51, {1, 4, 1, 5, 4, 4, 2}, 1, 1, {}},
      {52, {1, 4, 1, 5, 4, 4, 4}, 4, 1, {}},
      {53, {1, 4, 1, 2, 11}, 8, 5, {B(9, 2), B(125, 4), B(58, 8)}},
      {54, {1, 1, 3, 3}, 4, 1, {}},
      {55, {1, 4, 1, 5, 1, 8}, 8, 3, {}},
      {56, {1, 4, 1, 1, 8}, 4, 1, {}},
      {57, {1, 4, 1, 2, 30}, 4, 1, {}},
      {58, {1, 1, 6, 2, 2, 1, 2, 1}, 4, 1, {}},
      {59, {1, 1, 6, 2, 3, 2, 1}, 4, 1, {}},
      {60, {1, 1, 2, 8}, 4, 3, {}},
      {61, {1, 4, 1, 2, 31}, 5, 1, {}},
      {62, {1, 1, 5, 2}, 1, 2, {}},
      {63, {1, 4, 1, 2, 33}, 5, 1, {}},
      {66, {1, 4, 1, 4, 1, 2}, 1, 1, {}},
      {67, {1, 4, 1, 5, 2, 24}, 8, 5, {B(83, 1), B(84, 2), B(85, 4), B(86, 8)}},
      {68, {2, 8, 2, 1, 2, 1, 1}, 1, 1, {}},
      {69, {2, 8, 2, 1, 2, 1, 2}, 1, 1, {}},
      {70, {2, 8, 2, 1, 2, 1, 3}, 1, 1, {}},
      {71, {2, 11, 1, 1, 9, 1, 1}, 2, 1, {}},
      {72, {2, 11, 1, 1, 9, 1, 2}, 2, 1, {}},
      {73, {2, 11, 1, 1, 9, 1, 3}, 2, 1, {}},
      {74, {2, 11, 1, 1, 9, 1, 4}, 2, 1, {}},
      {75, {1, 1, 2, 39}, 2, 5, {{147, 2, 0, 28}, {170, 2, 0, 34}}},
      {76, {1, 4, 1, 3, 1, 6}, 8, 3, {}},
      {77, {1, 4, 1, 3, 1, 1}, 1, 3, {}},
      {78, {1, 1, 1, 7}, 1, 3, {}},
      {79, {2, 11, 1, 1, 8, 1, 1}, 2, 1, {}},
      {80, {2, 11, 1, 1, 8, 1, 2}, 2, 1, {}},
      {81, {2, 11, 1, 1, 8, 1, 3}, 2, 1, {}},
      {82, {2, 11, 1, 1, 8, 1, 4}, 2, 1, {}},
      {87, {2, 8, 2, 1, 11, 1, 1}, 2, 1, {}},
      {88, {2, 8, 2, 1, 11, 1, 2}, 2, 1, {}},
  };
  return rows;
}

// Checks both directions: the 64 listed rows must match, and the 25 remaining ones must be empty.
// A row added to the catalogue for k40000 therefore has to be added to the list above too.
TEST(PMLTables, Table40000RowByRow) {
  const PMLObjectEntry* table = PMLObjectTable(0x40000);
  std::vector<bool> listed(kPMLTableRows, false);
  for (const Row& row : Table40000()) {
    ExpectRow(table, row, "0x40000");
    listed[static_cast<size_t>(row.fRow)] = true;
  }
  for (int row = 0; row < kPMLTableRows; ++row)
    if (!listed[static_cast<size_t>(row)]) {
      // Reached only for rows the list does not name, so an unexpected extra row is reported by
      // its number.
      ExpectEmpty(table, {row}, "0x40000");
    }
}

// The totals catch a row gained or lost in the variants that are otherwise only sampled. For
// 0x200, 18 rows carried by every variant and 13 more that its mask selects make 31.
TEST(PMLTables, FilledRowsPerTableAndTheRowsEmptyInAll) {
  const struct {
    uint32_t fMib;
    int fFilled;
  } cases[] = {{0x200, 31}, {0x2000, 57}, {0x20000, 47}, {0x40000, 64}, {0x80000, 56}};
  for (const auto& c : cases) {
    // The type is traced as a decimal number, so 0x200 reads 512 in a failure.
    SCOPED_TRACE(c.fMib);
    const PMLObjectEntry* table = PMLObjectTable(c.fMib);
    EXPECT_EQ(c.fFilled, Filled(table));
    // These twelve row numbers are used by no variant; filling one of them means changing this
    // list and the totals.
    ExpectEmpty(table, {13, 16, 17, 18, 24, 34, 36, 38, 40, 64, 65, 83}, "every");
    // Rows that differ by variant never carry a stray rule list.
    for (int row = 0; row < kPMLTableRows; ++row)
      EXPECT_TRUE(table[row].Filled() || table[row].fRuleCount == 0) << row;
  }
}

// Samples the rows where a variant departs from 0x40000: different rules, flags, ids or positions,
// and rows it does not have.
TEST(PMLTables, RowsOfTheOtherVariants) {
  const PMLObjectEntry* t200 = PMLObjectTable(0x200);
  ExpectRow(t200,
            {6,
             {1, 4, 1, 2, 1},
             8,
             5,
             {B(9, 1), B(3, 0x20), B(36, 0x400), B(12, 0x1000), B(1, 0x4000), B(56, 0x1000000)}},
            "0x200");
  // Test 3 with match 0: the event holds for any nonzero value.
  ExpectRow(t200, {8, {1, 4, 1, 5, 4, 1, 6}, 2, 5, {{135, 3, 0, 0}}}, "0x200");
  ExpectRow(t200, {9, {1, 4, 1, 5, 4, 2, 6}, 2, 5, {{136, 3, 0, 0}}}, "0x200");
  // Row 11 exists in this variant alone.
  ExpectRow(t200, {11, {1, 4, 1, 2, 20}, 1, 3, {}}, "0x200");
  ExpectRow(t200, {19, {1, 4, 1, 5, 2, 10}, 8, 5, {B(33, 1), B(34, 2)}}, "0x200");
  // Two supply rules and no ink-short rule, unlike the five rules of the same row in 0x40000.
  ExpectRow(t200, {20, {1, 4, 1, 5, 2, 11}, 8, 5, {B(63, 1), B(64, 2)}}, "0x200");
  ExpectRow(t200, {21, {1, 4, 1, 5, 3, 1, 1}, 4, 1, {}}, "0x200");
  ExpectRow(t200, {41, {1, 4, 1, 5, 4, 1, 1}, 2, 1, {}}, "0x200");
  ExpectEmpty(t200, {25, 33, 39, 42, 49, 55, 62, 63, 71, 75, 76, 79}, "0x200");

  const PMLObjectEntry* t2000 = PMLObjectTable(0x2000);
  // Three rules only; the one for bit 0x20 belongs to 0x40000 and 0x80000.
  ExpectRow(t2000, {25, {1, 4, 1, 3, 2, 2}, 8, 5, {B(111, 1), B(112, 2), B(1, 4)}}, "0x2000");
  ExpectRow(t2000, {71, {1, 1, 2, 39}, 2, 5, {{147, 2, 0, 28}, {148, 3, 0, 28}, {3, 2, 0, 38}}},
            "0x2000");
  // Rows 72 to 75 end in arcs 1 to 4, one row later than in the other variants because row 71 is
  // taken by 1.1.2.39. The cast is needed since braces refuse to narrow an int to uint8_t.
  for (int level = 1; level <= 4; ++level)
    ExpectRow(t2000, {71 + level, {2, 11, 1, 1, 9, 1, static_cast<uint8_t>(level)}, 2, 1, {}},
              "0x2000");
  ExpectRow(t2000, {76, {1, 4, 1, 3, 1, 6}, 8, 3, {}}, "0x2000");
  ExpectRow(t2000, {78, {1, 1, 1, 7}, 1, 3, {}}, "0x2000");
  ExpectEmpty(t2000, {3, 8, 9, 11, 19, 21, 41, 44, 79, 82, 84, 87, 88}, "0x2000");

  const PMLObjectEntry* t20000 = PMLObjectTable(0x20000);
  ExpectRow(t20000,
            {6,
             {1, 4, 1, 2, 1},
             8,
             5,
             {B(9, 1), B(13, 2), B(32, 0x10), B(3, 0x20), B(30, 0x40), B(14, 0x80), B(31, 0x100),
              B(36, 0x400), B(2, 0x800), B(1, 0x4000), B(15, 0x40000), B(145, 0x80000000)}},
            "0x20000");
  // The same object as in 0x200, but without the notification flag and without a rule.
  ExpectRow(t20000, {8, {1, 4, 1, 5, 4, 1, 6}, 2, 1, {}}, "0x20000");
  ExpectRow(t20000, {19, {1, 4, 1, 5, 2, 10}, 8, 1, {}}, "0x20000");
  // In this variant rows 41, 44, 47 and 50 carry the same four ids as rows 71 to 74, so the
  // repeated ids here and in the lines below are expected.
  ExpectRow(t20000, {41, {2, 11, 1, 1, 9, 1, 1}, 2, 1, {}}, "0x20000");
  ExpectRow(t20000, {47, {2, 11, 1, 1, 9, 1, 3}, 2, 1, {}}, "0x20000");
  ExpectRow(t20000, {74, {2, 11, 1, 1, 9, 1, 4}, 2, 1, {}}, "0x20000");
  ExpectRow(t20000, {86, {2, 10, 2, 1, 15, 1, 3}, 2, 1, {}}, "0x20000");
  // Rows 10, 14, 15 and 20 are filled in the other four variants, so this guards the kNot20000
  // mask.
  ExpectEmpty(t20000, {3, 10, 14, 15, 20, 25, 53, 55, 66, 67, 75, 76, 79, 87}, "0x20000");

  const PMLObjectEntry* t80000 = PMLObjectTable(0x80000);
  ExpectRow(t80000, {25, {1, 4, 1, 3, 2, 2}, 8, 5, {B(111, 1), B(112, 2), B(1, 4), B(113, 0x20)}},
            "0x80000");
  ExpectRow(t80000, {71, {2, 11, 1, 1, 9, 1, 1}, 2, 1, {}}, "0x80000");
  ExpectRow(t80000, {75, {1, 4, 1, 3, 1, 6}, 8, 3, {}}, "0x80000");
  ExpectRow(t80000, {76, {1, 4, 1, 3, 1, 1}, 1, 3, {}}, "0x80000");
  ExpectRow(t80000, {77, {1, 1, 1, 7}, 1, 3, {}}, "0x80000");
  ExpectEmpty(t80000, {3, 8, 78, 79, 87, 88}, "0x80000");
}

// The ids of rows 37 and 39 differ in a single arc, 3 against 4, which is easily mistyped when
// copied. 0x200 is left out because both rows are empty there.
TEST(PMLTables, TheFourthSupplyIsItsOwnRow) {
  for (uint32_t mib : {0x2000u, 0x20000u, 0x40000u, 0x80000u}) {
    const PMLObjectEntry* table = PMLObjectTable(mib);
    EXPECT_EQ((std::vector<uint8_t>{1, 4, 1, 5, 3, 4, 9}), IdOf(table[39])) << mib;
    EXPECT_EQ((std::vector<uint8_t>{1, 4, 1, 5, 3, 3, 9}), IdOf(table[37])) << mib;
  }
}

// Row 6 of table 0x40000 with only the media-out and the top bit set: the
// rules of events 1 and 145 hold, the other nine fail.
TEST(PMLTables, StatusBitsHoldOnlyTheirOwnRules) {
  const PMLObjectEntry& row6 = PMLObjectTable(0x40000)[6];
  std::vector<uint32_t> held, failed;
  // Sorts each rule's event into held or failed, in list order. 0x80004000 keeps 0x4000 under the
  // mask of event 1 and 0x80000000 under that of event 145; each other mask leaves 0.
  for (uint16_t i = 0; i < row6.fRuleCount; ++i)
    (PMLRuleHolds(row6.fRules[i], 0x80004000u, false) ? held : failed)
        .push_back(row6.fRules[i].fEvent);
  EXPECT_EQ((std::vector<uint32_t>{1, 145}), held);
  EXPECT_EQ((std::vector<uint32_t>{30, 31, 142, 143, 12, 146, 144, 15, 56}), failed);
}

// Exercises each kind of test on rules taken from the real tables, so both the builders and
// PMLRuleHolds are covered.
TEST(PMLTables, RuleTests) {
  const PMLEventRule notified = PMLObjectTable(0x40000)[10].fRules[0];
  EXPECT_FALSE(PMLRuleHolds(notified, 0xFFFFFFFFu, false));  // never on a poll
  EXPECT_TRUE(PMLRuleHolds(notified, 0, true));
  // The ink-short rule looks at the low four bits only: 0x1F masks to 0xF and holds despite the
  // extra bit, while 0x07 stays 7 and fails.
  const PMLEventRule inkShort = PMLObjectTable(0x2000)[20].fRules[0];
  EXPECT_TRUE(PMLRuleHolds(inkShort, 0x1F, false));
  EXPECT_FALSE(PMLRuleHolds(inkShort, 0x07, false));
  const PMLEventRule* row71 = PMLObjectTable(0x2000)[71].fRules;
  // 28 is the value on which the first two rules of row 71 swap: the equal test holds and the
  // not-equal test fails, and 29 reverses the second.
  EXPECT_TRUE(PMLRuleHolds(row71[0], 28, false));
  EXPECT_FALSE(PMLRuleHolds(row71[1], 28, false));
  EXPECT_TRUE(PMLRuleHolds(row71[1], 29, false));
  // Passing forced as true shows that arrival by notification does not make an unknown test hold.
  EXPECT_FALSE(PMLRuleHolds(PMLEventRule{1, 5, 0, 0, 0}, 0, true));  // no such test
}

// Comparing addresses is enough, as each variant is one static table. 0x100 is kPMLMibUnknown, the
// type used when a lookup fails.
TEST(PMLTables, AnyOtherTypeGetsTable2000) {
  for (uint32_t mib : {0x0u, 0x100u, 0x30000u, 0x400u, 0xFFFFFFFFu})
    EXPECT_EQ(PMLObjectTable(0x2000), PMLObjectTable(mib)) << mib;
  for (uint32_t mib : {0x200u, 0x20000u, 0x40000u, 0x80000u})
    EXPECT_NE(PMLObjectTable(0x2000), PMLObjectTable(mib)) << mib;
}

using PMLTableSelection = kvbustest::BusTest;

// Covers a lookup that succeeds, one for an unknown model, and a null name; the table and the
// reported type are checked each time.
TEST_F(PMLTableSelection, TheModelsTypeChoosesTheTable) {
  uint32_t mib = 0;
  EXPECT_EQ(PMLObjectTable(0x40000), SelectPMLObjectTable(kvbustest::kRealName, &mib));
  EXPECT_EQ(0x40000u, mib);
  // mib still holds 0x40000 from the call before, so reading 0x100 afterwards proves that a failed
  // lookup writes the type too.
  EXPECT_EQ(PMLObjectTable(0x2000), SelectPMLObjectTable("kv nonesuch 1", &mib));
  EXPECT_EQ(0x100u, mib);
  EXPECT_EQ(PMLObjectTable(0x2000), SelectPMLObjectTable(nullptr, &mib));
  EXPECT_EQ(0x100u, mib);
}

}  // namespace
