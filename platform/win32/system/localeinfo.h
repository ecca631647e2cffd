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
