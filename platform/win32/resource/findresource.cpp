// The language-neutral resource look-up.
#include "platform/win32/resource/findresource.h"

#include "platform/win32/resource/nls.h"

namespace {

// Keeps the first language offered and returns FALSE to stop the enumeration there.
BOOL FirstLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR param) {
  *reinterpret_cast<int*>(param) = language;
  return FALSE;
}

}  // namespace

HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) {
  const auto number = [](LPCSTR p) { return static_cast<WORD>(reinterpret_cast<uintptr_t>(p)); };
  // Only integer identifiers are supported: a value with bits above the low 16 is a pointer to a
  // string and is refused.
  if (reinterpret_cast<uintptr_t>(name) >> 16 || reinterpret_cast<uintptr_t>(type) >> 16) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  const LPCWSTR t = MAKEINTRESOURCEW(number(type));
  const LPCWSTR n = MAKEINTRESOURCEW(number(name));
  // Tries language 0 first, then the user's interface language, then whichever language is listed
  // first.
  HRSRC res = FindResourceExW(module, t, n, 0);
  if (!res) res = FindResourceExW(module, t, n, GetUserDefaultUILanguage());
  if (!res) {
    // A WORD can't be -1, so language 0 still counts as found.
    int language = -1;
    EnumResourceLanguagesW(module, t, n, FirstLanguage, reinterpret_cast<LONG_PTR>(&language));
    if (language >= 0) res = FindResourceExW(module, t, n, static_cast<WORD>(language));
  }
  return res;
}
