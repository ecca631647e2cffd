// A supply's part-number text as the printer reports it: the part number,
// then "~" and the expiry date as a count of days from 1 January 1994.
#pragma once

#include <cstddef>
#include <cstdint>

struct CalendarDate {
  int32_t fYear;
  uint16_t fMonth;  // 1 to 12
  uint16_t fDay;    // 1 to 31
};

struct SupplyExpiry {
  bool fHasDate;
  CalendarDate fDate;
};

// Cuts the text (of at most capacity bytes) at its first "~" and reads the
// expiry day count that follows it: no "~", nothing after it, or a count of
// 0 give no date.
SupplyExpiry CutPartNumber(char* text, size_t capacity);

// The date a number of days after 1 January 1994.
CalendarDate DateAfter1994(uint32_t days);
// Calendar days from one date to another (negative when it lies before).
int64_t DaysBetween(const CalendarDate& from, const CalendarDate& to);
// A supply is near its expiry from ten days before the date to the day
// before it.
inline bool NearExpiry(const CalendarDate& today, const CalendarDate& expiry) {
  const int64_t days = DaysBetween(today, expiry);
  return days >= 1 && days <= 10;
}
