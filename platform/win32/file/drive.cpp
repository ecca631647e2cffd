// The machine's drive of the stand-in layer.
#include "platform/win32/file/drive.h"

#include "platform/win32/ansi/ansicodec.h"
#include "platform/win32/base/sysinfo.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/machine.h"
#include "support/lebytes.h"

namespace {

const char16_t kPaths[] = u"HKEY_LOCAL_MACHINE\\KvMachine\\Paths";

template <class C>
UINT Answer(const std::basic_string<C>& text, C* buffer, UINT capacity) {
  if (!buffer || capacity < text.size() + 1) return static_cast<UINT>(text.size() + 1);
  text.copy(buffer, text.size());
  buffer[text.size()] = 0;
  return static_cast<UINT>(text.size());
}

}  // namespace

std::u16string KvWindowsDirectory() {
  KvRegValue v;
  if (!KvMachineGetValue(kPaths, u"WindowsDirectory", &v)) return u"C:\\WINDOWS";
  return LoadUtf16Text(v.fData.data(), v.fData.size());
}

std::u16string KvSystemDirectory() {
  return KvWindowsDirectory() + ((GetVersion() & 0x80000000u) ? u"\\SYSTEM" : u"\\system32");
}

void KvMachineSetWindowsDirectory(std::u16string_view path) {
  KvMachineSetString(kPaths, u"WindowsDirectory", path);
}

UINT GetWindowsDirectoryW(LPWSTR buffer, UINT capacity) {
  return Answer(KvWindowsDirectory(), buffer, capacity);
}

UINT GetWindowsDirectoryA(LPSTR buffer, UINT capacity) {
  return Answer(KvWideToAnsi(KvWindowsDirectory()), buffer, capacity);
}

UINT GetSystemDirectoryW(LPWSTR buffer, UINT capacity) {
  return Answer(KvSystemDirectory(), buffer, capacity);
}

UINT GetSystemDirectoryA(LPSTR buffer, UINT capacity) {
  return Answer(KvWideToAnsi(KvSystemDirectory()), buffer, capacity);
}
