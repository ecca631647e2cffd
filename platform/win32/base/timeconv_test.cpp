// Time conversions: file times and system times both ways, and UTC to the
// machine's zone by its bias across a year's end.
#include "platform/win32/base/timeconv.h"

#include <gtest/gtest.h>

namespace {

TEST(TimeConversion, FileTimesSystemTimesAndTheZone) {
  // 4 July 2003 12:00:00 UTC, a Friday.
  const SYSTEMTIME july{2003, 7, 5, 4, 12, 0, 0, 0};
  FILETIME file{};
  ASSERT_TRUE(SystemTimeToFileTime(&july, &file));
  EXPECT_EQ(uint64_t{file.dwHighDateTime} << 32 | file.dwLowDateTime,
            (1057320000ull + 11644473600ull) * 10000000ull);
  SYSTEMTIME back{};
  ASSERT_TRUE(FileTimeToSystemTime(&file, &back));
  EXPECT_EQ(back.wYear, 2003);
  EXPECT_EQ(back.wMonth, 7);
  EXPECT_EQ(back.wDay, 4);
  EXPECT_EQ(back.wDayOfWeek, 5);
  EXPECT_EQ(back.wHour, 12);
  const SYSTEMTIME bad[] = {{2003, 13, 0, 1, 0, 0, 0, 0},
                            {2003, 2, 0, 30, 0, 0, 0, 0},
                            {1600, 1, 0, 1, 0, 0, 0, 0},
                            {2003, 1, 0, 1, 24, 0, 0, 0}};
  for (const SYSTEMTIME& t : bad) EXPECT_FALSE(SystemTimeToFileTime(&t, &file));
  // 23:30 UTC on 31 December 2003, one hour east of UTC (bias -60).
  const SYSTEMTIME late{2003, 12, 3, 31, 23, 30, 0, 0};
  TIME_ZONE_INFORMATION east{};
  east.Bias = -60;
  SYSTEMTIME local{};
  ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(&east, &late, &local));
  EXPECT_EQ(local.wYear, 2004);
  EXPECT_EQ(local.wMonth, 1);
  EXPECT_EQ(local.wDay, 1);
  EXPECT_EQ(local.wHour, 0);
  EXPECT_EQ(local.wMinute, 30);
  // Without a record the machine's bias holds.
  KvMachineSetTimeZoneBias(300);
  ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &late, &local));
  EXPECT_EQ(local.wDay, 31);
  EXPECT_EQ(local.wHour, 18);
  KvMachineSetTimeZoneBias(0);
}

}  // namespace
