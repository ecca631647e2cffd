// The shared OEM layer: what both plug-ins hand the outside dialog library.
#include <algorithm>
#include <cstring>

#include "oem/shared/oemhelper.h"
#include "platform/outside/kvjobstore.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/localheap.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/wstr.h"

namespace {

// `text` into a field of N characters: at most N - 1 and the terminator.
template <size_t N>
void Put(WCHAR (&field)[N], std::u16string_view text) {
  std::memset(field, 0, sizeof field);
  std::memcpy(field, text.data(), std::min(text.size(), N - 1) * sizeof(WCHAR));
}

}  // namespace

std::u16string OemHelper::StringLibraryPath(HANDLE hPrinter) const {
  LPWSTR path = nullptr;
  std::u16string out = u"kvsvctab.DLL";
  if (DriverDirectoryFile(hPrinter, &path, u"kvsvctab.DLL") && path) out = KvWide(path);
  LocalFree(path);
  return out;
}

std::u16string OemHelper::HelpFilePath(HANDLE hPrinter) const {
  DRIVER_INFO_3W* info = nullptr;
  std::u16string found;
  if (!GetPrinterDriverInfo3(hPrinter, nullptr, nullptr, &info)) return found;
  for (const WCHAR* p = info->pDependentFiles; p && *p; p += KvWide(p).size() + 1) {
    std::u16string name = KvWide(p);
    for (char16_t& c : name)
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    if (name.find(u".HLP") != std::u16string::npos) {
      found = name;
      break;
    }
  }
  LocalFree(info);
  return found;
}

void OemHelper::ShowManualDuplexDialog(HANDLE hPrinter, ManualDuplexDialogRecord record,
                                       HMODULE library) const {
  // Instructions with an item at no position would be drawn at the corner.
  for (DWORD position : record.positions)
    if (position == 0) return;
  Put(record.stringLibrary, StringLibraryPath(hPrinter));
  Put(record.helpFile, HelpFilePath(hPrinter));
  auto show = library
                  ? reinterpret_cast<VDisplayDialogProc>(GetProcAddress(library, "VDisplayDialog"))
                  : nullptr;
  if (show) show(record);
}
