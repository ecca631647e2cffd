// System information in the ANSI forms. Settings live under the machine
// key HKEY_LOCAL_MACHINE\KvMachine\Names.
#include "platform/win32/system/ansiinfo.h"

#include <cstring>

#include "platform/win32/ansi/ansicodec.h"
#include "platform/win32/file/drive.h"
#include "platform/win32/registry/machine.h"

namespace {

const char16_t kNamesKey[] = u"HKEY_LOCAL_MACHINE\\KvMachine\\Names";

// A short or null buffer gets the size with the NUL and no text; success answers the length
// without it. For "C:\WINDOWS" (10 characters), capacity 11 copies and returns 10, while capacity
// 10 returns 11, so a result below the capacity means success.
UINT Directory(const std::u16string& dir, LPSTR buffer, UINT capacity) {
  if (dir.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return 0;
  }
  // Converted before measuring, because the capacity counts ANSI bytes, which can outnumber the
  // UTF-16 units in a double-byte code page.
  const std::string text = KvWideToAnsi(dir);
  if (!buffer || text.size() + 1 > capacity) return static_cast<UINT>(text.size() + 1);
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return static_cast<UINT>(text.size());
}

}  // namespace

BOOL GetVersionExA(OSVERSIONINFOA* info) {
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  OSVERSIONINFOW wide{};
  const DWORD size = info->dwOSVersionInfoSize;
  // The wide record of the same kind: the extended one adds 8 bytes to both.
  wide.dwOSVersionInfoSize = size == 148 ? 276 : size == 156 ? 284 : 0;
  // A size other than 148 or 156 reaches the wide call as 0 and is refused there. The caller's
  // record is still untouched at this point.
  if (!GetVersionExW(&wide)) return FALSE;
  info->dwMajorVersion = wide.dwMajorVersion;
  info->dwMinorVersion = wide.dwMinorVersion;
  info->dwBuildNumber = wide.dwBuildNumber;
  info->dwPlatformId = wide.dwPlatformId;
  // The text field is answered empty, whatever the wide call put in its own.
  std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
  return TRUE;
}

UINT GetWindowsDirectoryA(LPSTR buffer, UINT capacity) {
  return Directory(KvWindowsDirectory(), buffer, capacity);
}

UINT GetSystemDirectoryA(LPSTR buffer, UINT capacity) {
  return Directory(KvSystemDirectory(), buffer, capacity);
}

void KvMachineSetDirectories(std::u16string_view windows, std::u16string_view system) {
  KvMachineSetString(kNamesKey, u"WindowsDirectory", windows);
  KvMachineSetString(kNamesKey, u"SystemDirectory", system);
}
