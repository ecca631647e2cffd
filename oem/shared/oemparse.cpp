// The shared OEM layer: memory option names, choice maps, the locale's
// units and dates, and whether job retention can be honoured.
#include <climits>

#include "oem/shared/oemhelper.h"
#include "platform/win32/system/localeinfo.h"

namespace {

// Reads megabyte counts out of option names, maps choices to indexes and back, asks the user's
// locale for units and a short date, and weighs private devmode fields to decide on job retention.
// The name readers share one number reader that stops at the first non-digit, so a suffix such as
// "MB" needs no stripping. The methods keep no state: results follow from the arguments and, for
// units and dates, from the locale.
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// The decimal number at the start of `text` (0 when none), held at INT_MAX.
int Number(std::u16string_view text) {
  long long value = 0;
  for (char16_t c : text) {
    if (!IsDigit(c)) break;
    // The wide type lets value * 10 pass INT_MAX before the clamp; once held there, further digits
    // cannot lower it.
    value = std::min<long long>(value * 10 + (c - u'0'), INT_MAX);
  }
  return static_cast<int>(value);
}

std::u16string_view From(std::u16string_view text, size_t at) {
  return at < text.size() ? text.substr(at) : std::u16string_view();
}

// The number between the first "-" and the next "M" (or the text's end).
int AfterDash(std::u16string_view text) {
  // Without a dash, npos + 1 wraps to 0 and the whole text is read.
  const size_t dash = text.find(u'-');
  std::u16string_view rest = From(text, dash + 1);
  return Number(rest.substr(0, rest.find(u'M')));
}

}  // namespace

// A leading letter means a two-character lead-in to skip; otherwise a dash selects the upper
// figure, so "64-128MB" gives 128 and "64MB" gives 64.
int OemHelper::MemoryOptionMegabytes(std::u16string_view name) const {
  if (!name.empty() && IsLetter(name[0])) return Number(From(name, 2));
  if (name.find(u'-') != std::u16string_view::npos) return AfterDash(name);
  return Number(name.substr(0, name.find(u'M')));
}

BOOL OemHelper::ParseMemoryRange(int kind, std::u16string_view name, int* low, int* high) const {
  int a = 0, b = 0;
  // Only kind 3 can give two different ends: "64-128MB" sets low 64 and high 128, while "64MB"
  // sets both to 64.
  if (kind == 3) {
    a = Number(name);
    b = name.find(u'-') != std::u16string_view::npos ? AfterDash(name) : a;
  } else {
    a = b = !name.empty() && IsLetter(name[0]) ? Number(From(name, 2)) : Number(name);
  }
  if (low) *low = a;
  if (high) *high = b;
  return TRUE;
}

DWORD OemHelper::NUpChoiceToIndex(DWORD choice) const {
  return choice >= 2 && choice <= 6 ? choice - 1 : 0;
}

DWORD OemHelper::NUpIndexToChoice(DWORD index) const {
  return index >= 1 && index <= 5 ? index + 1 : 1;
}

// Booklet wins over any n-up choice and takes index 6, one past the 1 to 5 that choices 2 to 6 map
// to. NUpIndexToChoice turns 6 back into 1, just as it does 0.
DWORD OemHelper::NUpIndexFromDevmode(const OemPrivateDevmode* devmode) const {
  if (!devmode) return 0;
  return devmode->booklet ? 6 : NUpChoiceToIndex(devmode->nupChoice);
}

DWORD OemHelper::PosterOptionCode(DWORD value) const {
  return value >= 1 && value <= 3 ? value : 0;
}

DWORD OemHelper::IsMetricLocale() const {
  const int needed = GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, nullptr, 0);
  if (needed <= 0) return 0;
  WCHAR text[16] = {};
  // Starting at 1 makes a country text that is too long or cannot be read count as an inch locale.
  int country = 1;
  if (needed <= 16 && GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, text, 16) > 0)
    country = Number(text);
  const bool inches =
      country <= 2 || (country >= 50 && country <= 59) || (country >= 500 && country <= 599);
  return inches ? 0 : 1;
}

BOOL OemHelper::FormatJobDate(const SYSTEMTIME& time, std::u16string* out) const {
  if (!out) return FALSE;
  WCHAR text[80] = {};
  if (GetDateFormatW(LOCALE_USER_DEFAULT, LOCALE_NOUSEROVERRIDE | DATE_SHORTDATE, &time, nullptr,
                     text, 80) == 0)
    return FALSE;
  std::u16string date, part;
  auto flush = [&](bool last) {
    // One-character parts get a leading zero, so "3/7/2024" becomes "03/07/2024".
    if (part.size() == 1) part.insert(part.begin(), u'0');
    date += part;
    if (!last) date += u'/';
    part.clear();
  };
  for (const WCHAR* p = text; *p; ++p) {
    if (*p == u'/' || *p == u'-' || *p == u'.')
      flush(false);
    else
      part.push_back(*p);
  }
  flush(true);
  *out = date;
  return TRUE;
}

BOOL OemHelper::JobRetentionAllowed(const OemPrivateDevmode* dm) const {
  if (!dm || dm->jobRetentionAvailable == 0) return FALSE;
  // A constraint of 0 asks for nothing; any other value must equal what is installed.
  const bool constraintHolds =
      dm->jobRetentionConstraint == 0 || dm->jobRetentionConstraint == dm->jobRetentionInstalled;
  const bool memorySuffices = dm->installedMemory >= dm->memoryForRetention;
  switch (dm->hardDiskConstraint) {
    case 0:  // JRCHDFull
      return constraintHolds && memorySuffices && dm->hardDiskInstalled;
    case 2:  // JRCHDNone
      return constraintHolds && memorySuffices;
    case 1: {  // JRCHDPartial
      if (!constraintHolds || !memorySuffices) return FALSE;
      const DWORD* list = dm->hardDiskInstalled ? dm->hdInstalledList : dm->hdNotInstalledList;
      int set = 0;
      for (int i = 0; i < 4; ++i) set += list[i] != 0;
      // Refused only when the first entry is the sole one set: {1,0,0,0} fails, {0,1,0,0} and
      // {1,1,0,0} pass.
      return set >= 2 || list[0] == 0;
    }
    default:
      return FALSE;
  }
}
