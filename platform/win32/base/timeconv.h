// Time conversions of the stand-in layer: file times (100-nanosecond
// intervals since 1 January 1601, UTC) and system times, and UTC to the
// machine's time zone by its bias (KvMachineSetTimeZoneBias).
#pragma once

#include "platform/win32/base/sysinfo.h"
#include "platform/win32/base/windef.h"

// FALSE (ERROR_INVALID_PARAMETER) for a time past the year 30827.
BOOL FileTimeToSystemTime(const FILETIME* file, SYSTEMTIME* system);
// FALSE (ERROR_INVALID_PARAMETER) for a month, day, hour, minute, second
// or millisecond out of range, or a year before 1601.
BOOL SystemTimeToFileTime(const SYSTEMTIME* system, FILETIME* file);
// The UTC time in the zone given (the machine's without one): the time
// minus the zone's bias in minutes; the day of the week follows.
BOOL SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* zone, const SYSTEMTIME* utc,
                                     SYSTEMTIME* local);
