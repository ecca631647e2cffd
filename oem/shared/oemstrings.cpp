// String loading in a chosen language and the hexadecimal readers.
#include "oem/shared/oemstrings.h"

#include <algorithm>

#include "platform/win32/base/kernel.h"
#include "platform/win32/base/wstr.h"

namespace {

// Finds a string resource in a wanted language, letting a caller's chooser pick another when that
// language is absent, and turns hex text into numbers. The fallback walks resource types, then the
// names of the string type, then the languages of the first name, carrying the chooser and its
// parameter through each callback. The chooser reports by changing the shared language value,
// which the second lookup reads and later calls then start from.
struct Search {
  ENUMRESLANGPROCW fChooser;
  LONG_PTR fLanguage;
};

BOOL OnFirstName(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR param) {
  const auto* search = reinterpret_cast<const Search*>(param);
  EnumResourceLanguagesW(module, type, name, search->fChooser, search->fLanguage);
  return FALSE;  // only the first string block
}

bool IsStringType(LPCWSTR type) {
  // A type can be a number or a real name, and a number must not be read as a pointer to text.
  if (IS_INTRESOURCE(type)) return KvResourceNumber(type) == kRtString;
  return KvNameEquals(KvWide(type), u"RT_STRING");
}

BOOL OnType(HMODULE module, LPWSTR type, LONG_PTR param) {
  // TRUE moves on to the next type; FALSE below ends the walk once the string type has been
  // handled.
  if (!IsStringType(type)) return TRUE;
  EnumResourceNamesW(module, type, OnFirstName, param);
  return FALSE;
}

}  // namespace

int LoadStringInLanguage(HMODULE module, UINT id, LPWSTR destination, int capacity,
                         std::atomic<WORD>* language, ENUMRESLANGPROCW chooser) {
  // Strings are stored in blocks of sixteen numbered from 1: id 17 is in block 2, slot 1.
  LPCWSTR block = MAKEINTRESOURCEW(static_cast<WORD>(id / 16 + 1));
  HRSRC found = FindResourceExW(module, RT_STRING, block, language->load());
  if (!found && GetLastError() == ERROR_RESOURCE_LANG_NOT_FOUND && chooser) {
    // The enumeration finishes before returning, so a Search on the stack lives long enough.
    Search search{chooser, reinterpret_cast<LONG_PTR>(language)};
    EnumResourceTypesW(module, OnType, reinterpret_cast<LONG_PTR>(&search));
    found = FindResourceExW(module, RT_STRING, block, language->load());
  }
  if (!found) return 0;
  HGLOBAL loaded = LoadResource(module, found);
  const auto* data = static_cast<const uint8_t*>(LockResource(loaded));
  const size_t size = SizeofResource(module, found);
  if (!data) return 0;
  // Sixteen counted strings; a block cut short ends the walk.
  size_t at = 0;
  for (UINT index = 0;; ++index) {
    if (at + 2 > size) return 0;
    const size_t length = data[at] | data[at + 1] << 8;
    at += 2;
    if (index == id % 16) {
      // The length counts characters of two bytes each, so the text must fit in what is left of
      // the block. An empty slot gives 0, and the destination is not written.
      if (length == 0 || at + 2 * length > size) return 0;
      // With no destination or no capacity, only the length is answered. The stored text has no
      // terminator, so one is added.
      if (destination && capacity > 0) {
        const size_t copied = std::min<size_t>(length, static_cast<size_t>(capacity) - 1);
        for (size_t i = 0; i < copied; ++i)
          destination[i] = static_cast<WCHAR>(data[at + 2 * i] | data[at + 2 * i + 1] << 8);
        destination[copied] = 0;
      }
      return static_cast<int>(length);
    }
    at += 2 * length;
  }
}

DWORD HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<DWORD>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<DWORD>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<DWORD>(c - 'a' + 10);
  return 0;
}

DWORD HexToUInt(const char* text) {
  DWORD value = 0;
  // Eight digits fill the 32 bits. "AB" goes from 0xA to 0xAB.
  for (int i = 0; i < 8 && text[i]; ++i) value = value << 4 | HexDigitValue(text[i]);
  return value;
}
