// Locale information in the wide forms.
#include "platform/win32/system/localeinfo.h"

#include <cstring>

#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/machine.h"
#include "platform/win32/system/codepage.h"
#include "support/lebytes.h"

namespace {

const char16_t kNamesKey[] = u"HKEY_LOCAL_MACHINE\\KvMachine\\Names";

struct LanguageCountry {
  LANGID fLanguage;
  DWORD fCountry;
};

// The country of each language the machine knows.
constexpr LanguageCountry kCountries[] = {
    {1033, 1},  {2057, 44},  {1031, 49},  {1036, 33},  {1040, 39}, {3082, 34},
    {1043, 31}, {1049, 7},   {1025, 966}, {1037, 972}, {1041, 81}, {1042, 82},
    {2052, 86}, {1028, 886}, {2058, 52},  {4106, 502}, {3084, 2},  {1046, 55},
};

DWORD UserCountry() {
  KvRegValue v;
  if (KvMachineGetValue(kNamesKey, u"UserCountry", &v) && v.fData.size() == 4 &&
      LoadU32(v.fData.data()) != 0)
    return LoadU32(v.fData.data());
  const LANGID language = GetUserDefaultLangID();
  for (const LanguageCountry& c : kCountries)
    if (c.fLanguage == language) return c.fCountry;
  return 1;
}

}  // namespace

int GetLocaleInfoW(LCID, LCTYPE type, LPWSTR buffer, int capacity) {
  if ((type & ~LOCALE_NOUSEROVERRIDE) != LOCALE_ICOUNTRY) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  const std::u16string text = KvFromUtf8(std::to_string(UserCountry()));
  const int needed = static_cast<int>(text.size() + 1);
  if (capacity == 0) return needed;
  if (!buffer || capacity < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(buffer, text.c_str(), needed * sizeof(WCHAR));
  return needed;
}

void KvMachineSetUserCountry(DWORD country) {
  KvMachineSetDword(kNamesKey, u"UserCountry", country);
}

int GetDateFormatW(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCWSTR format, LPWSTR buffer,
                   int capacity) {
  if (capacity < 0 || (capacity > 0 && !buffer)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::string picture = format ? KvToUtf8(KvWide(format)) : std::string();
  char narrow[256];
  if (GetDateFormatA(locale, flags, time, format ? picture.c_str() : nullptr, narrow,
                     sizeof narrow) == 0)
    return 0;
  const std::u16string text = KvFromUtf8(narrow);
  const int needed = static_cast<int>(text.size() + 1);
  if (capacity == 0) return needed;
  if (capacity < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(buffer, text.c_str(), needed * sizeof(WCHAR));
  return needed;
}
