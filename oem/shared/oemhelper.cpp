// The shared OEM layer: GetInfo, text conversion and the process's name.
#include "oem/shared/oemhelper.h"

#include <cstring>

#include "platform/unidrv/printoem.h"
#include "platform/win32/base/localheap.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/system/codepage.h"

// Answers the driver's information query, converts text between wide and byte form in new buffers,
// and finds the name of the running program. Both converters measure first, allocate a zero-filled
// local-heap block, then convert into it; once the arguments pass, the out pointer is null until
// the conversion has succeeded. The host name goes through the file-name split and then the
// wide-to-byte converter, so the caller frees that result too.
BOOL OemHelper::OemGetInfo(DWORD dwMode, void* pBuffer, DWORD cbSize, DWORD* pcbNeeded) const {
  if (!pcbNeeded || !pBuffer) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  DWORD word = 0;
  switch (dwMode) {
    case OEMGI_GETSIGNATURE:
      word = kOemSignature;
      break;
    case OEMGI_GETINTERFACEVERSION:
      word = kOemInterfaceVersion;
      break;
    case OEMGI_GETVERSION:
      word = kOemVersion;
      break;
    default:
      return FALSE;
  }
  *pcbNeeded = sizeof word;
  if (cbSize != sizeof word) return FALSE;
  std::memcpy(pBuffer, &word, sizeof word);
  return TRUE;
}

BOOL OemHelper::WideToMultiByte(LPCWSTR text, char** out, UINT codePage) const {
  if (!text || !out) return FALSE;
  *out = nullptr;
  const int measured = WideCharToMultiByte(codePage, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (measured <= 0) return FALSE;
  // The measured length counts the terminator, because the input length is -1; a measure of 4
  // bytes gives a block of 10.
  const int capacity = measured * 2 + 2;
  auto* buffer = static_cast<char*>(LocalAlloc(LPTR, static_cast<size_t>(capacity)));
  if (!buffer) return FALSE;
  if (WideCharToMultiByte(codePage, 0, text, -1, buffer, capacity, nullptr, nullptr) <= 0) {
    LocalFree(buffer);
    return FALSE;
  }
  *out = buffer;
  return TRUE;
}

BOOL OemHelper::MultiByteToWide(LPWSTR* out, const char* text, UINT codePage) const {
  if (!text || !out) return FALSE;
  *out = nullptr;
  constexpr DWORD kPrecomposed = 1;  // MB_PRECOMPOSED
  const int measured = MultiByteToWideChar(codePage, kPrecomposed, text, -1, nullptr, 0);
  if (measured <= 0) return FALSE;
  const int capacity = measured * 2 + 2;
  // The capacity counts WCHARs, so the allocation scales it: "ab" measures 3, which gives 8 units
  // and 16 bytes.
  auto* buffer =
      static_cast<LPWSTR>(LocalAlloc(LPTR, static_cast<size_t>(capacity) * sizeof(WCHAR)));
  if (!buffer) return FALSE;
  if (MultiByteToWideChar(codePage, kPrecomposed, text, -1, buffer, capacity) <= 0) {
    LocalFree(buffer);
    return FALSE;
  }
  *out = buffer;
  return TRUE;
}

void OemHelper::FreeStringList(void** list, DWORD count) const {
  if (!list) return;
  // Null entries are skipped, so a partly filled list can be freed; the array goes last because
  // the loop still reads it.
  for (DWORD i = 0; i < count; ++i)
    if (list[i]) LocalFree(list[i]);
  LocalFree(list);
}

std::u16string OemFileNamePart(std::u16string_view path) {
  const size_t cut = path.find_last_of(u"\\,");
  return std::u16string(cut == std::u16string_view::npos ? path : path.substr(cut + 1));
}

std::u16string OemProcessFileName() {
  WCHAR path[MAX_PATH + 1] = {};
  // On failure n is 0 and the text below comes out empty; the length, not a terminator, bounds
  // that copy.
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH + 1);
  // A host path names its folders with "/".
  std::u16string text(path, n);
  for (char16_t& c : text)
    if (c == u'/') c = u'\\';
  return OemFileNamePart(text);
}

BOOL OemHelper::GetHostAppNameUtf8(char** out) const {
  if (!out) return FALSE;
  const std::u16string name = OemProcessFileName();
  return WideToMultiByte(name.c_str(), out, CP_UTF8);
}
