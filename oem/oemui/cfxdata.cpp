// String values of the printer's data.
#include "oem/oemui/cfxdata.h"

#include <algorithm>

#include "platform/spool/winspool.h"
#include "platform/win32/base/localheap.h"

namespace {

// Asks for the size, then reads into needed x 2 + 2 bytes, so that the
// text ends in a zero even when the stored value does not.
template <class Read>
BOOL ReadString(Read read, LPWSTR* out) {
  if (!out) return FALSE;
  *out = nullptr;
  DWORD type = 0, needed = 0;
  if (read(&type, nullptr, 0, &needed) != ERROR_MORE_DATA || needed == 0) return FALSE;
  const size_t bytes = static_cast<size_t>(needed) * 2 + 2;
  auto* text = static_cast<LPWSTR>(LocalAlloc(LPTR, bytes));
  if (!text) return FALSE;
  DWORD got = 0;
  if (read(&type, reinterpret_cast<LPBYTE>(text), needed, &got) != ERROR_SUCCESS) {
    LocalFree(text);
    return FALSE;
  }
  text[(std::min<DWORD>(got, needed) + 1) / 2] = 0;
  *out = text;
  return TRUE;
}

}  // namespace

BOOL ReadPrinterDataExString(HANDLE printer, LPCWSTR key, LPCWSTR value, LPWSTR* out) {
  return ReadString(
      [&](DWORD* type, LPBYTE data, DWORD size, DWORD* needed) {
        return GetPrinterDataExW(printer, key, value, type, data, size, needed);
      },
      out);
}

BOOL ReadPrinterDataString(HANDLE printer, LPCWSTR value, LPWSTR* out) {
  return ReadString(
      [&](DWORD* type, LPBYTE data, DWORD size, DWORD* needed) {
        return GetPrinterDataW(printer, const_cast<LPWSTR>(value), type, data, size, needed);
      },
      out);
}
