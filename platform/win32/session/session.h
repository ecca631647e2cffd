// Session calls of the stand-in layer: the user's locale, process tokens and
// privileges, ending the process and restarting the system (recorded with
// the machine, never done).
#pragma once

#include <cstdint>

#include "platform/win32/base/windef.h"
#include "platform/win32/system/ansiinfo.h"

// The user's default locale: the machine setting Names\UserLocale, 1033 by default.
LCID GetUserDefaultLCID();
void KvMachineSetUserLocale(LCID locale);

inline constexpr UINT EWX_LOGOFF = 0;
inline constexpr UINT EWX_SHUTDOWN = 1;
inline constexpr UINT EWX_REBOOT = 2;
inline constexpr UINT EWX_FORCE = 4;
inline constexpr UINT EWX_POWEROFF = 8;
// Records the request: Session\ExitWindows counts them, Session\ExitFlags
// keeps the last flags. Answers TRUE.
BOOL ExitWindowsEx(UINT flags, DWORD reason);
// How many restarts or shut-downs were asked for, and the last flags.
DWORD KvExitWindowsCount();
UINT KvLastExitWindowsFlags();

struct LUID {
  DWORD LowPart;
  LONG HighPart;
};
struct LUID_AND_ATTRIBUTES {
  LUID Luid;
  DWORD Attributes;
};
struct TOKEN_PRIVILEGES {
  DWORD PrivilegeCount;
  LUID_AND_ATTRIBUTES Privileges[1];
};
inline constexpr DWORD TOKEN_ADJUST_PRIVILEGES = 0x0020;
inline constexpr DWORD TOKEN_QUERY = 0x0008;
inline constexpr DWORD SE_PRIVILEGE_ENABLED = 0x00000002;
inline constexpr DWORD ERROR_NOT_ALL_ASSIGNED = 1300;
inline constexpr DWORD ERROR_NO_SUCH_PRIVILEGE = 1313;
inline constexpr char16_t SE_SHUTDOWN_NAME[] = u"SeShutdownPrivilege";

HANDLE GetCurrentProcess();
// Fails with ERROR_ACCESS_DENIED when the machine setting
// Session\TokenDenied is 1.
BOOL OpenProcessToken(HANDLE process, DWORD access, HANDLE* token);
BOOL LookupPrivilegeValueW(LPCWSTR system, LPCWSTR name, LUID* luid);
BOOL LookupPrivilegeValueA(LPCSTR system, LPCSTR name, LUID* luid);
// Answers TRUE; the last error is ERROR_NOT_ALL_ASSIGNED for a privilege the
// user does not hold (the shut-down privilege when Session\ShutdownDenied is
// 1), else ERROR_SUCCESS.
BOOL AdjustTokenPrivileges(HANDLE token, BOOL disableAll, TOKEN_PRIVILEGES* state, DWORD size,
                           TOKEN_PRIVILEGES* previous, DWORD* returned);
void KvMachineSetSessionDenials(bool token, bool shutdown);

[[noreturn]] void ExitProcess(UINT code);
// Runs when the process ends through ExitProcess, before anything of its
// thread or its statics is destroyed (as a library's detach would); the
// last one set. Null: none.
void KvSetExitProcessHook(void (*hook)());
