// Part numbers with their expiry day counts, and near expiry by calendar
// days.
#include "toolbox/bus/supplyexpiry.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

bool operator==(const CalendarDate& a, const CalendarDate& b) {
  return a.fYear == b.fYear && a.fMonth == b.fMonth && a.fDay == b.fDay;
}

TEST(SupplyExpiry, PartNumbersAndTheirDates) {
  const struct {
    const char* fText;
    const char* fPart;
    bool fHasDate;
    CalendarDate fDate;
  } cases[] = {
      {"C8765A~3652", "C8765A", true, {2004, 1, 1}},
      {"C8765A", "C8765A", false, {}},    // no "~": whole, no date
      {"C8765A~", "C8765A", false, {}},   // "~" last: cut, no date
      {"C8765A~0", "C8765A", false, {}},  // a count of 0 gives no date
      {"C8765A~x12", "C8765A", false, {}},
      {"C8765A~12abc", "C8765A", true, {1994, 1, 13}},
      {"A~B~3", "A", false, {}},  // cut at the first "~"
      {"~789", "", true, {1996, 2, 29}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fText);
    char text[32] = {};
    std::strcpy(text, c.fText);
    const SupplyExpiry e = CutPartNumber(text, sizeof text);
    EXPECT_STREQ(c.fPart, text);
    EXPECT_EQ(c.fHasDate, e.fHasDate);
    EXPECT_TRUE(!c.fHasDate || c.fDate == e.fDate);
  }
}

TEST(SupplyExpiry, HugeCountsAndUnterminatedTexts) {
  char huge[] = "P~999999999999999999999";
  const SupplyExpiry e = CutPartNumber(huge, sizeof huge);
  EXPECT_TRUE(e.fHasDate);
  EXPECT_TRUE(DateAfter1994(UINT32_MAX) == e.fDate);
  EXPECT_GT(e.fDate.fYear, 11000000);
  // The "~" beyond the capacity is not looked at.
  char text[] = {'P', 'Q', '~', '5'};
  EXPECT_FALSE(CutPartNumber(text, 2).fHasDate);
  EXPECT_EQ('~', text[2]);
  EXPECT_FALSE(CutPartNumber(nullptr, 8).fHasDate);
}

TEST(SupplyExpiry, NearFromTenDaysBeforeToTheDayBefore) {
  const CalendarDate expiry = DateAfter1994(3652);  // 1 January 2004
  const struct {
    CalendarDate fToday;
    bool fNear;
  } cases[] = {
      {{2003, 12, 21}, false}, {{2003, 12, 22}, true}, {{2003, 12, 31}, true},
      {{2004, 1, 1}, false},   {{2004, 1, 2}, false},  {{2002, 12, 27}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.fNear, NearExpiry(c.fToday, expiry)) << c.fToday.fMonth << "/" << c.fToday.fDay;
  // 31 January and 1 February are a day apart; 28 February and 1 March of
  // a leap year two.
  EXPECT_EQ(1, DaysBetween({2004, 1, 31}, {2004, 2, 1}));
  EXPECT_EQ(2, DaysBetween({2004, 2, 28}, {2004, 3, 1}));
  EXPECT_EQ(-1, DaysBetween({2004, 1, 1}, {2003, 12, 31}));
}

}  // namespace
