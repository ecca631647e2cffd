// Part numbers with their expiry day counts, and calendar days.
#include "toolbox/bus/supplyexpiry.h"

#include <algorithm>
#include <cstring>

namespace {

// Days from 1 January 1970 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // January and February count as the end of the previous year, which puts the leap day last and
  // lets the month formula ignore it.
  y -= m <= 2;
  // Rounds down for negative years too, so yoe stays within 0 to 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

CalendarDate CivilFromDays(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out of doe first, so that the division by 365 still gives the right year
  // on the last day of a leap year.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
  return {static_cast<int32_t>(y), static_cast<uint16_t>(m), static_cast<uint16_t>(d)};
}

}  // namespace

// Day 0 is 1 January 1994 itself, so 12 gives 13 January.
CalendarDate DateAfter1994(uint32_t days) {
  return CivilFromDays(DaysFromCivil(1994, 1, 1) + days);
}

int64_t DaysBetween(const CalendarDate& from, const CalendarDate& to) {
  return DaysFromCivil(to.fYear, to.fMonth, to.fDay) -
         DaysFromCivil(from.fYear, from.fMonth, from.fDay);
}

SupplyExpiry CutPartNumber(char* text, size_t capacity) {
  SupplyExpiry out{};
  if (!text || capacity == 0) return out;
  const size_t length = strnlen(text, capacity);
  char* tilde = static_cast<char*>(std::memchr(text, '~', length));
  if (!tilde) return out;
  *tilde = '\0';
  uint64_t days = 0;
  // Stops at the first non-digit or at the end of the measured text, so 12abc counts as 12; a
  // larger count sticks at UINT32_MAX rather than wrapping.
  for (const char* p = tilde + 1; p < text + length && *p >= '0' && *p <= '9'; ++p)
    days = std::min<uint64_t>(days * 10 + static_cast<uint64_t>(*p - '0'), UINT32_MAX);
  if (days == 0) return out;
  out.fHasDate = true;
  out.fDate = DateAfter1994(static_cast<uint32_t>(days));
  return out;
}
