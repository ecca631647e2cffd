// The machine's drive of the stand-in layer, over the machine settings
// HKEY_LOCAL_MACHINE\KvMachine\Names "WindowsDirectory" and "SystemDirectory".
#include "platform/win32/file/drive.h"

#include "platform/win32/registry/machine.h"
#include "support/lebytes.h"

namespace {

// Answers the Windows and system folders from the machine settings, with fixed defaults when a
// setting is missing. Both calls fetch the text through Setting and leave the buffer rules to
// Answer.
const char16_t kNames[] = u"HKEY_LOCAL_MACHINE\\KvMachine\\Names";

std::u16string Setting(const char16_t* name, const char16_t* fallback) {
  KvRegValue v;
  if (!KvMachineGetValue(kNames, name, &v)) return fallback;
  return LoadUtf16Text(v.fData.data(), v.fData.size());
}

UINT Answer(const std::u16string& text, LPWSTR buffer, UINT capacity) {
  // A setting that is present but empty means the machine has no such folder; a missing one has
  // already become the default.
  if (text.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return 0;
  }
  // "C:\WINDOWS" has 10 characters: capacity 11 copies it and answers 10, capacity 10 copies
  // nothing and answers 11.
  if (!buffer || capacity < text.size() + 1) return static_cast<UINT>(text.size() + 1);
  text.copy(buffer, text.size());
  buffer[text.size()] = 0;
  return static_cast<UINT>(text.size());
}

}  // namespace

std::u16string KvWindowsDirectory() { return Setting(u"WindowsDirectory", u"C:\\WINDOWS"); }

std::u16string KvSystemDirectory() { return Setting(u"SystemDirectory", u"C:\\WINDOWS\\system32"); }

UINT GetWindowsDirectoryW(LPWSTR buffer, UINT capacity) {
  return Answer(KvWindowsDirectory(), buffer, capacity);
}

UINT GetSystemDirectoryW(LPWSTR buffer, UINT capacity) {
  return Answer(KvSystemDirectory(), buffer, capacity);
}
