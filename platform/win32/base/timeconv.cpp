// Time conversions of the stand-in layer.
#include "platform/win32/base/timeconv.h"

#include <chrono>

#include "platform/win32/base/kernel.h"

namespace {

// Converts between 100-nanosecond tick counts and calendar fields by way of whole days and the
// seconds within a day. The calendar arithmetic is left to std::chrono, whose day count starts in
// 1970, so kEpochDays is subtracted in one direction and added in the other. The zone conversion
// goes from fields to ticks, shifts by the bias and goes back, which carries over days, months and
// years without code of its own.
constexpr int64_t kTicksPerSecond = 10000000;
// Days from 1 January 1601 to 1 January 1970.
constexpr int64_t kEpochDays = 134774;

BOOL Invalid() {
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

}  // namespace

BOOL FileTimeToSystemTime(const FILETIME* file, SYSTEMTIME* system) {
  if (!file || !system) return Invalid();
  const uint64_t ticks = uint64_t{file->dwHighDateTime} << 32 | file->dwLowDateTime;
  // With the top bit clear, the signed arithmetic below cannot meet a negative count.
  if (ticks >= 0x8000000000000000ull) return Invalid();
  const int64_t seconds = static_cast<int64_t>(ticks / kTicksPerSecond);
  const int64_t dayCount = seconds / 86400;
  const int64_t inDay = seconds % 86400;
  using namespace std::chrono;
  // Day 0 becomes -134774, which is 1 January 1601; dates before 1970 are simply negative here.
  const sys_days when{days{dayCount - kEpochDays}};
  const year_month_day date{when};
  // The largest tick count let through above falls in the year 30828, so the year needs its own
  // check.
  if (static_cast<int>(date.year()) > 30827) return Invalid();
  system->wYear = static_cast<WORD>(static_cast<int>(date.year()));
  system->wMonth = static_cast<WORD>(static_cast<unsigned>(date.month()));
  system->wDay = static_cast<WORD>(static_cast<unsigned>(date.day()));
  system->wDayOfWeek = static_cast<WORD>(weekday{when}.c_encoding());
  system->wHour = static_cast<WORD>(inDay / 3600);
  system->wMinute = static_cast<WORD>(inDay / 60 % 60);
  system->wSecond = static_cast<WORD>(inDay % 60);
  // A millisecond has 10000 ticks; finer parts are dropped.
  system->wMilliseconds = static_cast<WORD>(ticks / 10000 % 1000);
  return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* system, FILETIME* file) {
  if (!system || !file) return Invalid();
  using namespace std::chrono;
  const year_month_day date{year{system->wYear}, month{system->wMonth}, day{system->wDay}};
  // ok() tests the day against the real month and year, so 30 February fails. wDayOfWeek is not
  // looked at.
  if (!date.ok() || system->wYear < 1601 || system->wHour > 23 || system->wMinute > 59 ||
      system->wSecond > 59 || system->wMilliseconds > 999)
    return Invalid();
  const int64_t dayCount = sys_days{date}.time_since_epoch().count() + kEpochDays;
  const int64_t seconds =
      dayCount * 86400 + system->wHour * 3600 + system->wMinute * 60 + system->wSecond;
  const uint64_t ticks =
      static_cast<uint64_t>(seconds) * kTicksPerSecond + system->wMilliseconds * 10000ull;
  file->dwLowDateTime = static_cast<DWORD>(ticks);
  file->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return TRUE;
}

BOOL SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* zone, const SYSTEMTIME* utc,
                                     SYSTEMTIME* local) {
  if (!utc || !local) return Invalid();
  TIME_ZONE_INFORMATION machine{};
  if (!zone) {
    GetTimeZoneInformation(&machine);
    zone = &machine;
  }
  FILETIME file{};
  if (!SystemTimeToFileTime(utc, &file)) return FALSE;
  // Signed, so that a shift to before 1601 shows as a negative number. At 23:30 with a bias of
  // -60, 36000000000 ticks are added and the result is 00:30 on the next day.
  const int64_t ticks =
      static_cast<int64_t>(uint64_t{file.dwHighDateTime} << 32 | file.dwLowDateTime) -
      int64_t{zone->Bias} * 60 * kTicksPerSecond;
  if (ticks < 0) return Invalid();
  const FILETIME shifted{static_cast<DWORD>(ticks), static_cast<DWORD>(uint64_t(ticks) >> 32)};
  // `utc` has been read completely by now, so `local` may point to the same structure.
  return FileTimeToSystemTime(&shifted, local);
}
