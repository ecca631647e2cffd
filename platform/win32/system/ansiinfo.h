// System information in the ANSI forms, and what the machine adds for
// desktop programs: the Windows and system folders, the default language
// ids, date and time formats from a fixed table of locales, WIN.INI's
// windows section and the default printer.
#pragma once

#include <string>

#include "platform/win32/base/sysinfo.h"
#include "platform/win32/resource/nls.h"

struct OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
};
static_assert(sizeof(OSVERSIONINFOA) == 148);

// Accepts the sizes 148 and 156 where the wide form accepts 276 and 284.
BOOL GetVersionExA(OSVERSIONINFOA* info);
BOOL GetComputerNameA(LPSTR buffer, LPDWORD chars);

// Characters copied without the NUL; the size needed (with the NUL) when
// the buffer is short; 0 when the machine has no such folder. The machine
// settings Names\WindowsDirectory and Names\SystemDirectory, by default
// "C:\WINDOWS" and "C:\WINDOWS\system32".
UINT GetWindowsDirectoryA(LPSTR buffer, UINT capacity);
UINT GetSystemDirectoryA(LPSTR buffer, UINT capacity);
// An empty folder makes the call fail.
void KvMachineSetDirectories(std::u16string_view windows, std::u16string_view system);

using LCID = DWORD;
inline constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;

// The machine settings Names\SystemLanguage and Names\UserLanguage, 1033
// by default.
LANGID GetSystemDefaultLangID();
LANGID GetUserDefaultLangID();
void KvMachineSetDefaultLanguages(LANGID system, LANGID user);

// Dates and times in a locale's own format (flags 0 and a null format),
// or in the picture given: d dd M MM yy yyyy, h hh H HH m mm s ss t tt,
// text in single quotes as it stands. Locales outside the table use US
// English. A null time is the local time. Answers the characters written
// with the NUL; with capacity 0 the size needed; 0 with
// ERROR_INSUFFICIENT_BUFFER when short.
int GetDateFormatA(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCSTR format, LPSTR buffer,
                   int capacity);
int GetTimeFormatA(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCSTR format, LPSTR buffer,
                   int capacity);

// WIN.INI: only the windows section's "device" entry exists, and it is
// made from the default printer: "name,winspool,port". Other keys answer
// the fallback. The text is cut to capacity - 1 characters; answers the
// characters copied.
DWORD GetProfileStringA(LPCSTR section, LPCSTR key, LPCSTR fallback, LPSTR buffer, DWORD capacity);

// The user's default printer: the machine setting Names\DefaultPrinter.
// Fails with ERROR_FILE_NOT_FOUND without one, and with
// ERROR_INSUFFICIENT_BUFFER (*chars = the size needed, with the NUL)
// when the buffer is short.
BOOL GetDefaultPrinterA(LPSTR buffer, LPDWORD chars);
BOOL GetDefaultPrinterW(LPWSTR buffer, LPDWORD chars);
// Sets the default printer and the port WIN.INI shows for it; an empty
// name removes it. A raw "device" entry replaces what WIN.INI shows
// (KvMachineSetWinIniDevice), for machines whose entry is malformed.
void KvMachineSetDefaultPrinter(std::u16string_view name, std::u16string_view port);
void KvMachineSetWinIniDevice(std::u16string_view entry);
