// The stores of the Quick Set and watermark pools.
#include "oem/oemui/pages/poolstore.h"

#include <algorithm>

#include "oem/shared/oemhelper.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/registry.h"

namespace {

// Keeps a pool's values in one of two places: the printer's own data, or a registry key of the
// current user whose path carries a GUID read from the printer. Deleting picks the place by
// perUser, while reading has one function for each place. The per-user functions go through
// OpenUserKey, which gets its path from UserPoolRoot, so they do nothing when the GUID cannot be
// read. Keys are opened and closed within one call, and nothing is cached between calls.
constexpr char16_t kUserRoot[] = u"Software\\Kelvane\\";
constexpr DWORD kNameChars = 260;

// The user's key of the store, opened (created when missing) with all access.
HKEY OpenUserKey(HANDLE printer, LPCWSTR key) {
  std::u16string path;
  // Null stands both for an unreadable GUID and for a key that would not open; a key that is
  // returned belongs to the caller, who must close it.
  if (!UserPoolRoot(printer, &path)) return nullptr;
  path += u"\\" + KvWide(key);
  HKEY opened = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_ALL_ACCESS, nullptr, &opened, nullptr) != ERROR_SUCCESS)
    return nullptr;
  return opened;
}

std::vector<std::u16string> UserValueNames(HKEY key) {
  std::vector<std::u16string> names;
  for (DWORD i = 0;; ++i) {
    WCHAR name[kNameChars + 1] = {};
    // Going in this is the room without the terminator, coming out the length without it, so the
    // name is built from the count.
    DWORD chars = kNameChars;
    const LSTATUS status = RegEnumValueW(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status == ERROR_SUCCESS) names.emplace_back(name, chars);
  }
  return names;
}

}  // namespace

// Prefix "Item" and 3 give "Item3", without padding.
std::u16string PoolValueName(LPCWSTR prefix, long n) {
  return KvWide(prefix) + KvFromUtf8(std::to_string(n));
}

std::vector<PoolValue> ReadPrinterPoolValues(HANDLE printer, LPCWSTR key) {
  std::vector<PoolValue> values;
  DWORD needed = 0, count = 0;
  // The first call passes no buffer and is expected to fail with ERROR_MORE_DATA, which delivers
  // the size needed; other results count as an empty pool.
  if (EnumPrinterDataExW(printer, key, nullptr, 0, &needed, &count) != ERROR_MORE_DATA ||
      needed == 0)
    return values;
  std::vector<BYTE> buffer(needed);
  if (EnumPrinterDataExW(printer, key, buffer.data(), needed, &needed, &count) != ERROR_SUCCESS)
    return values;
  // The records point into the buffer, so names and data are copied out before it is freed.
  const auto* records = reinterpret_cast<const PRINTER_ENUM_VALUESW*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) {
    PoolValue v;
    v.name = KvWide(records[i].pValueName);
    if (records[i].pData) v.data.assign(records[i].pData, records[i].pData + records[i].cbData);
    values.push_back(std::move(v));
  }
  return values;
}

bool UserPoolRoot(HANDLE printer, std::u16string* root) {
  std::u16string guid;
  if (!OemHelper().ReadUserGuid(printer, &guid)) return false;
  *root = kUserRoot + guid;
  return true;
}

bool ReadUserPoolValues(HANDLE printer, LPCWSTR key, size_t limit, std::vector<PoolValue>* out) {
  HKEY opened = OpenUserKey(printer, key);
  if (!opened) return false;
  // Entries already in `out` count towards the limit, since new ones are appended.
  for (DWORD i = 0; out->size() < limit; ++i) {
    WCHAR name[kNameChars + 1] = {};
    DWORD chars = kNameChars, type = 0, size = 0;
    const LSTATUS status = RegEnumValueW(opened, i, name, &chars, nullptr, &type, nullptr, &size);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS) continue;
    PoolValue v;
    v.name.assign(name, chars);
    v.data.resize(size);
    if (RegQueryValueExW(opened, v.name.c_str(), nullptr, &type, v.data.data(), &size) !=
        ERROR_SUCCESS)
      continue;
    v.data.resize(size);
    out->push_back(std::move(v));
  }
  RegCloseKey(opened);
  return true;
}

bool DeletePoolValue(HANDLE printer, bool perUser, LPCWSTR key, LPCWSTR name) {
  if (!perUser) return DeletePrinterDataExW(printer, key, name) == ERROR_SUCCESS;
  HKEY opened = OpenUserKey(printer, key);
  if (!opened) return false;
  const bool deleted = RegDeleteValueW(opened, name) == ERROR_SUCCESS;
  RegCloseKey(opened);
  return deleted;
}

void DeleteOtherPoolValues(HANDLE printer, bool perUser, LPCWSTR key,
                           const std::vector<std::u16string>& keep) {
  // The names are gathered before the first deletion, because deleting during an enumeration by
  // index would shift the values still to come.
  std::vector<std::u16string> names;
  if (perUser) {
    HKEY opened = OpenUserKey(printer, key);
    if (!opened) return;
    names = UserValueNames(opened);
    RegCloseKey(opened);
  } else {
    for (PoolValue& v : ReadPrinterPoolValues(printer, key)) names.push_back(std::move(v.name));
  }
  for (const std::u16string& name : names)
    if (std::find(keep.begin(), keep.end(), name) == keep.end())
      DeletePoolValue(printer, perUser, key, name.c_str());
}
