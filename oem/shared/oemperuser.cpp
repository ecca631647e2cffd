// The shared OEM layer: per-user values below HKEY_CURRENT_USER for users
// who may not write printer data, and the checked printer-data read.
#include <cstring>

#include "oem/shared/oemfeatures.h"
#include "oem/shared/oemhelper.h"
#include "platform/com/objbase.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/localheap.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/registry.h"
#include "support/lebytes.h"

namespace {

// Keeps binary values below a per-user registry key whose last part is a GUID read from the
// printer's own data. Reading goes from the printer to the GUID text, through a strict check of
// its shape, to the registry key, and seeds a missing value before returning it. Writing does not
// look the GUID up: the caller passes the subkey, which must be the same GUID text if the reader
// is to find the value.
const char16_t kUserRoot[] = u"Software\\Kelvane\\";
constexpr DWORD kGuidBytes = 520;

}  // namespace

bool IsUserGuidText(std::u16string_view text) {
  if (text.size() >= 2 && text.front() == u'{' && text.back() == u'}')
    text = text.substr(1, text.size() - 2);
  // Digit limits for each of the five groups. The first may be short, so
  // "1-2222-3333-4444-555555555555" passes.
  static constexpr size_t kMin[5] = {1, 4, 4, 4, 12}, kMax[5] = {8, 4, 4, 4, 12};
  size_t group = 0, digits = 0;
  for (char16_t c : text) {
    if (c == u'-') {
      // A dash closes a group, so the minimum is tested here; a fifth dash is refused. The last
      // group has no closing dash and is tested after the loop.
      if (group == 4 || digits < kMin[group]) return false;
      ++group;
      digits = 0;
    } else if ((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')) {
      if (++digits > kMax[group]) return false;
    } else {
      return false;
    }
  }
  return group == 4 && digits == 12;
}

// Needs a real buffer and size pointer, so a size-only query with null data is refused. In that
// case the return value and GetLastError carry different codes.
DWORD OemHelper::GetPrinterDataExChecked(const OemPrinterDataRequest& r) const {
  if (!r.pData || !r.pcbNeeded) {
    SetLastError(ERROR_INVALID_DATA);
    return ERROR_INVALID_HANDLE;
  }
  return GetPrinterDataExW(r.hPrinter, r.pKeyName, r.pValueName, r.pType, r.pData, r.cbData,
                           r.pcbNeeded);
}

bool OemHelper::ReadUserGuid(HANDLE printer, std::u16string* guid) const {
  BYTE data[kGuidBytes] = {};
  DWORD type = 0, needed = 0;
  const OemPrinterDataRequest request{
      printer, kOemPresetRootKey, kOemRestrictedUserGuid, &type, data, kGuidBytes, &needed};
  if (GetPrinterDataExChecked(request) != ERROR_SUCCESS || type != REG_SZ) return false;
  // The stored size of a string normally counts its terminator, which the GUID check would refuse
  // as a non-hex character, so trailing zeros go first. Surrounding braces stay in the result and
  // become part of the key name.
  std::u16string text = LoadUtf16Text(data, needed);
  while (!text.empty() && text.back() == 0) text.pop_back();
  if (!IsUserGuidText(text)) return false;
  *guid = text;
  return true;
}

// On success the caller owns *out and releases it with LocalFree. Once the arguments are accepted,
// failure leaves *out null and *size 0.
BOOL OemHelper::ReadPerUserValue(HANDLE hPrinter, LPCWSTR valueName, BYTE** out,
                                 DWORD* size) const {
  if (!out || !size || !valueName) return FALSE;
  *out = nullptr;
  *size = 0;
  std::u16string guid;
  if (!ReadUserGuid(hPrinter, &guid)) return FALSE;
  const std::u16string path = kUserRoot + guid;
  HKEY key = nullptr;
  DWORD disposition = 0;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_ALL_ACCESS, nullptr, &key, &disposition) != ERROR_SUCCESS)
    return FALSE;
  DWORD type = 0, bytes = 0;
  const bool exists =
      RegQueryValueExW(key, valueName, nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS;
  // A missing value is created as the single byte 1, so a first read yields that default. The
  // result of the write is not needed: if it failed, the query below fails too.
  if (disposition == REG_CREATED_NEW_KEY || !exists) {
    const BYTE one = 1;
    RegSetValueExW(key, valueName, 0, REG_BINARY, &one, 1);
  }
  BOOL ok = FALSE;
  // A value of another type is left as it is and reported as a failure.
  if (RegQueryValueExW(key, valueName, nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS &&
      type == REG_BINARY) {
    // An empty value still gets a one-byte buffer, so success always comes with a non-null
    // pointer, even when *size is 0.
    auto* buffer = static_cast<BYTE*>(LocalAlloc(LPTR, bytes ? bytes : 1));
    if (buffer &&
        RegQueryValueExW(key, valueName, nullptr, &type, buffer, &bytes) == ERROR_SUCCESS) {
      *out = buffer;
      *size = bytes;
      ok = TRUE;
    } else if (buffer) {
      LocalFree(buffer);
    }
  }
  RegCloseKey(key);
  return ok;
}

BOOL OemHelper::WritePerUserValue(LPCWSTR subkey, LPCWSTR valueName, const BYTE* data,
                                  DWORD size) const {
  // Null data is accepted only with size 0, which stores an empty value. A null subkey writes to
  // the root key itself.
  if (!valueName || (!data && size)) return FALSE;
  std::u16string path = kUserRoot;
  if (subkey) path += KvWide(subkey);
  // A path that does not fit is refused rather than written to the root.
  if (path.size() > MAX_PATH) return FALSE;
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return FALSE;
  const BOOL ok = RegSetValueExW(key, valueName, 0, REG_BINARY, data, size) == ERROR_SUCCESS;
  RegCloseKey(key);
  return ok;
}
