/*
 * Answers which data types a print processor accepts, as an array of records followed by the
 * strings they point to, all in one caller buffer. The enumeration call checks its arguments, gets
 * the list from a registry lookup that falls back to built-in lists, and sizes the result before
 * writing it. Nothing is cached, so a registry change between a sizing call and the filling call
 * can change the size.
 */
#include "platform/spool/printprocessor.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/registry/registry.h"

namespace {

std::vector<std::u16string> DataTypesOf(const std::u16string& processor) {
  std::u16string key = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Print Processors\\" + processor;
  HKEY opened = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &opened) == ERROR_SUCCESS) {
    DWORD size = 0, type = 0;
    std::vector<std::u16string> types;
    if (RegQueryValueExW(opened, u"Datatypes", nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        size >= 2) {
      std::u16string all(size / 2, u'\0');
      if (RegQueryValueExW(opened, u"Datatypes", nullptr, &type,
                           reinterpret_cast<BYTE*>(all.data()), &size) == ERROR_SUCCESS) {
        // An empty string ends the list: for RAW\0TEXT\0\0, start goes 0, 4, 9 and stops at the
        // second zero of the pair.
        for (size_t start = 0; start < all.size() && all[start];) {
          size_t end = all.find(u'\0', start);
          if (end == std::u16string::npos) end = all.size();
          types.push_back(all.substr(start, end - start));
          start = end + 1;
        }
      }
    }
    RegCloseKey(opened);
    // A missing or empty value falls through to the built-in lists, so the result is never empty.
    if (!types.empty()) return types;
  }
  std::u16string upper = processor;
  for (char16_t& c : upper)
    if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
  if (upper == u"WINPRINT") return {u"RAW", u"NT EMF 1.008", u"TEXT"};
  return {u"RAW", u"NT EMF 1.008"};
}

}  // namespace

BOOL EnumPrintProcessorDatatypesW(LPWSTR, LPWSTR processor, DWORD level, LPBYTE buffer,
                                  DWORD capacity, LPDWORD needed, LPDWORD returned) {
  if (level != 1) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  if (!processor || !needed || !returned) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<std::u16string> types = DataTypesOf(processor);
  // With 8-byte pointers, RAW, NT EMF 1.008 and TEXT need 3 * 8 + 8 + 26 + 10 = 68 bytes.
  size_t size = types.size() * sizeof(DATATYPES_INFO_1W);
  for (const auto& t : types) size += (t.size() + 1) * sizeof(WCHAR);
  *needed = DWORD(size);
  *returned = 0;
  if (!buffer || capacity < size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  auto* records = reinterpret_cast<DATATYPES_INFO_1W*>(buffer);
  auto* text = reinterpret_cast<WCHAR*>(buffer + types.size() * sizeof(DATATYPES_INFO_1W));
  for (size_t i = 0; i < types.size(); ++i) {
    std::memcpy(text, types[i].c_str(), (types[i].size() + 1) * sizeof(WCHAR));
    records[i].pName = text;
    text += types[i].size() + 1;
  }
  *returned = DWORD(types.size());
  return TRUE;
}
