// System information in the ANSI forms: the version and the Windows and
// system folders.
#pragma once

#include <string>

#include "platform/win32/base/sysinfo.h"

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

// Characters copied without the NUL; the size needed (with the NUL) when
// the buffer is short; 0 when the machine has no such folder. The machine
// settings Names\WindowsDirectory and Names\SystemDirectory, by default
// "C:\WINDOWS" and "C:\WINDOWS\system32".
UINT GetWindowsDirectoryA(LPSTR buffer, UINT capacity);
UINT GetSystemDirectoryA(LPSTR buffer, UINT capacity);
// An empty folder makes the call fail.
void KvMachineSetDirectories(std::u16string_view windows, std::u16string_view system);

using LCID = DWORD;
