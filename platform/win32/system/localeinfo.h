// Locale information in the wide forms: the user's country code and dates
// in a locale's own short format (the table of ansiinfo.h).
#pragma once

#include <string>

#include "platform/win32/system/ansiinfo.h"

using LCTYPE = DWORD;
inline constexpr LCTYPE LOCALE_ICOUNTRY = 0x0005;
inline constexpr DWORD LOCALE_NOUSEROVERRIDE = 0x80000000u;
inline constexpr DWORD DATE_SHORTDATE = 0x0001;
inline constexpr DWORD ERROR_INVALID_FLAGS = 1004;

// LOCALE_ICOUNTRY only: the country code as decimal text. The user's
// country is the machine setting Names\UserCountry, else the one of the
// user's language (1 for languages outside the table). Characters written
// with the NUL; with capacity 0 the size needed; 0 with
// ERROR_INSUFFICIENT_BUFFER when short, ERROR_INVALID_FLAGS for other types.
int GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR buffer, int capacity);
void KvMachineSetUserCountry(DWORD country);  // 0 removes the setting

// GetDateFormatA's answer in UTF-16, counted in characters.
int GetDateFormatW(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCWSTR format, LPWSTR buffer,
                   int capacity);

struct NUMBERFMTW;  // custom formats are not offered: pass null

// `value` ("[-]digits[.digits]") in the locale's number format: groups of
// three, two decimals; ',' as the decimal separator for the languages that
// write it so ('.' or a no-break space then groups). Characters written
// with the NUL; with capacity 0 the size needed; 0 with
// ERROR_INVALID_PARAMETER for a malformed value or a format,
// ERROR_INSUFFICIENT_BUFFER when short.
int GetNumberFormatW(LCID locale, DWORD flags, LPCWSTR value, const NUMBERFMTW* format,
                     LPWSTR buffer, int capacity);
