// Firmware date codes and revision texts.
#include "toolbox/app/firmwarecodes.h"

#include <cstdio>

int DecimalAt(std::string_view text, size_t at, size_t count) {
  if (at >= text.size()) return 0;
  text = text.substr(at, count);
  size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) ++i;
  long long value = 0;
  // Nine digits stay inside 32 bits.
  for (size_t digits = 0; i < text.size() && digits < 9 && text[i] >= '0' && text[i] <= '9';
       ++i, ++digits)
    value = value * 10 + (text[i] - '0');
  return static_cast<int>(negative ? -value : value);
}

std::string FirmwareDateCode(int year, int month, int day) {
  if (day > 30) day = 30;
  // The inputs come from the printer's texts: kept small enough to add.
  const long long years = static_cast<long long>(year) - 1990;
  const long long days = 30LL * (static_cast<long long>(month) - 1) + day;
  char text[48];
  std::snprintf(text, sizeof text, "%02lld%03lld", years, days);
  return text;
}

// The revision's characters counted from 1: the kind digit 1, the number
// 2 to 7 and the letter's code 8 and 9.
std::string FormatFirmwareRevision(std::string_view value) {
  static const char* const kKinds[8] = {"???", "BB", "LP", "???", "PP", "RC", "MR", "CPE"};
  const int x = DecimalAt(value, 7, 2);
  const int n = DecimalAt(value, 1, 6);
  const int k = !value.empty() && value[0] >= '0' && value[0] <= '9' ? value[0] - '0' : -1;
  const char* kind = k >= 0 && k < 8 ? kKinds[k] : "???";
  char text[64];
  std::snprintf(text, sizeof text, "%s%s%d%c", "R", kind, n, static_cast<char>(x + 64));
  return text;
}
