// The running system as the information-page tool needs it.
#include "tools/infopage/sysinfo.h"

// A failed version call and an unknown platform id both count as Windows 98, so no path leaves all
// the flags clear.
CSystemInfo::CSystemInfo() {
  OSVERSIONINFOA v{};
  v.dwOSVersionInfoSize = sizeof v;
  if (!GetVersionExA(&v)) {
    fWin98 = true;
  } else if (v.dwPlatformId == VER_PLATFORM_WIN32s) {
    fWin32s = true;
  } else if (v.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) {
    // Version 4.0 is Windows 95, 4.10 goes on to Windows 98 and 4.90 to Windows Me.
    const bool above40 = v.dwMajorVersion > 4 || (v.dwMajorVersion == 4 && v.dwMinorVersion > 0);
    if (!above40)
      fWin95 = true;
    else if (v.dwMinorVersion <= 10)
      fWin98 = true;
    else
      fWinMe = true;
  } else if (v.dwPlatformId == VER_PLATFORM_WIN32_NT) {
    if (v.dwMajorVersion <= 3)
      fNT3 = true;
    else if (v.dwMajorVersion == 4)
      fNT4 = true;
    else
      fWin2000 = true;
  } else {
    fWin98 = true;
  }
  char buffer[MAX_PATH];
  UINT n = GetWindowsDirectoryA(buffer, MAX_PATH);
  // A result of MAX_PATH or more is the size needed, not a length; the folder then stays empty, as
  // it does on 0.
  if (n > 0 && n < MAX_PATH) fWindowsDirectory = CString(buffer, static_cast<int>(n));
  n = GetSystemDirectoryA(buffer, MAX_PATH);
  if (n > 0 && n < MAX_PATH) fSystemDirectory = CString(buffer, static_cast<int>(n));
  fLanguage = GetSystemDefaultLangID();
}
