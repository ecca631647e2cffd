// Locale information in the wide forms.
#include "platform/win32/system/localeinfo.h"

#include <cstring>
#include <string>

#include "platform/win32/base/kernel.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/machine.h"
#include "platform/win32/system/codepage.h"
#include "support/lebytes.h"

namespace {

const char16_t kNamesKey[] = u"HKEY_LOCAL_MACHINE\\KvMachine\\Names";

// Pairs a full language identifier, sublanguage included, with the country code reported for it.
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

// A stored country wins if it is four bytes and not zero. Otherwise the user's language decides,
// so 1031 gives 49, and a language missing from the table gives 1.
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

struct Separators {
  char16_t fDecimal, fGroup;
};

// Decides by primary language alone, so regional variants share one pair. Locale 1031 (0x0407)
// reduces to 0x07 and 1036 (0x040C) to 0x0C.
Separators SeparatorsOf(LCID locale) {
  switch (PRIMARYLANGID(static_cast<LANGID>(locale))) {
    case 0x07:
    case 0x0A:
    case 0x10:
    case 0x13:
    case 0x06:
    case 0x16:
    case 0x1F:
    case 0x08:
      return {u',', u'.'};
    case 0x0C:
    case 0x19:
    case 0x15:
    case 0x05:
    case 0x1D:
    case 0x0B:
    case 0x14:
    case 0x0E:
    case 0x1B:
      // The group mark is a no-break space, which keeps a number from being split across lines.
      return {u',', u'\u00A0'};
    default:
      return {u'.', u','};
  }
}

// The value's digits with two decimals, or false when it is not a number.
bool Digits(LPCWSTR value, bool* negative, std::string* whole, std::string* fraction) {
  // Characters above 0x7F are turned away first, so the narrowing cast cannot change one into a
  // digit.
  std::string text;
  for (size_t i = 0; value[i]; ++i) {
    if (value[i] > 0x7F) return false;
    text.push_back(static_cast<char>(value[i]));
  }
  *negative = !text.empty() && text[0] == '-';
  // Just one leading minus is removed; a second one, or a plus sign, fails the digit check below.
  const std::string body = *negative ? text.substr(1) : text;
  const size_t dot = body.find('.');
  *whole = body.substr(0, dot);
  *fraction = dot == std::string::npos ? "" : body.substr(dot + 1);
  // An empty string passes, which lets "5" and "5." through without decimals. The whole part is
  // tested for emptiness separately, so ".5" is refused.
  auto digits = [](const std::string& s) {
    return s.find_first_not_of("0123456789") == std::string::npos;
  };
  if (whole->empty() || !digits(*whole) || !digits(*fraction)) return false;
  // Two decimals, the third rounding half up.
  const bool up = fraction->size() > 2 && (*fraction)[2] >= '5';
  // Pads "5" to "50" and cuts "239" to "23". The third digit had to be read into `up` before this.
  fraction->resize(2, '0');
  // Adds one to the last kept digit of the joined number, turning trailing nines into zeros on the
  // way. "1.239" becomes 123, then 124, giving 1.24.
  if (up) {
    std::string all = *whole + *fraction;
    size_t i = all.size();
    while (i > 0 && all[i - 1] == '9') all[--i] = '0';
    // Every digit was a nine, so the number grows by one place: "9.995" goes from 999 to 000 to
    // 1000, which splits into "10" and "00".
    if (i == 0)
      all.insert(all.begin(), '1');
    else
      ++all[i - 1];
    *whole = all.substr(0, all.size() - 2);
    *fraction = all.substr(all.size() - 2);
  }
  return true;
}

// The locale calls' size protocol: characters written with the NUL, the
// size needed for capacity 0, 0 when short.
int Answer(const std::u16string& text, LPWSTR buffer, int capacity) {
  // Counts the NUL, so a successful call returns one more than the text's length.
  const int needed = static_cast<int>(text.size()) + 1;
  if (capacity == 0) return needed;
  if (!buffer || capacity < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(buffer, text.c_str(), needed * sizeof(WCHAR));
  return needed;
}

}  // namespace

int GetNumberFormatW(LCID locale, DWORD, LPCWSTR value, const NUMBERFMTW* format, LPWSTR buffer,
                     int capacity) {
  bool negative = false;
  std::string whole, fraction;
  // The order matters: Digits walks the value to its NUL and must not run before the null test.
  if (!value || format || capacity < 0 || !Digits(value, &negative, &whole, &fraction)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const Separators separators = SeparatorsOf(locale);
  std::u16string text = negative ? u"-" : u"";
  for (size_t i = 0; i < whole.size(); ++i) {
    // Places the mark where the digits still to come are a multiple of three. For "1234567" that
    // is before the 2 (six left) and the 5 (three left); the i > 0 test keeps "123" from starting
    // with one.
    if (i > 0 && (whole.size() - i) % 3 == 0) text.push_back(separators.fGroup);
    text.push_back(static_cast<char16_t>(whole[i]));
  }
  text.push_back(separators.fDecimal);
  text.append(fraction.begin(), fraction.end());
  return Answer(text, buffer, capacity);
}

int GetLocaleInfoW(LCID, LCTYPE type, LPWSTR buffer, int capacity) {
  // The override flag is masked off before the comparison and has no other effect here.
  if ((type & ~LOCALE_NOUSEROVERRIDE) != LOCALE_ICOUNTRY) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  const std::u16string text = KvFromUtf8(std::to_string(UserCountry()));
  return Answer(text, buffer, capacity);
}

void KvMachineSetUserCountry(DWORD country) {
  KvMachineSetDword(kNamesKey, u"UserCountry", country);
}

int GetDateFormatW(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCWSTR format, LPWSTR buffer,
                   int capacity) {
  // A null buffer is accepted only for a size query with capacity 0.
  if (capacity < 0 || (capacity > 0 && !buffer)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A null format has to reach the narrow call as null, because an empty picture is not the same
  // request as the locale's own format.
  const std::string picture = format ? KvToUtf8(KvWide(format)) : std::string();
  char narrow[256];
  // On failure the narrow call's error code is left for the caller. The result must fit the 256
  // bytes of `narrow`, whatever the caller's capacity.
  if (GetDateFormatA(locale, flags, time, format ? picture.c_str() : nullptr, narrow,
                     sizeof narrow) == 0)
    return 0;
  const std::u16string text = KvFromUtf8(narrow);
  // Counted anew after the conversion, since a UTF-8 byte count differs from the UTF-16 one as
  // soon as the text leaves ASCII.
  const int needed = static_cast<int>(text.size() + 1);
  if (capacity == 0) return needed;
  if (capacity < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(buffer, text.c_str(), needed * sizeof(WCHAR));
  return needed;
}
