// The printer's firmware revision and date code texts, as the information
// page and the usage report show them.
#pragma once

#include <string>
#include <string_view>

// "%02d%03d" of year - 1990 and 30 * (month - 1) + the day limited to 30:
// 2003, month 4, day 15 gives "13105".
std::string FirmwareDateCode(int year, int month, int day);

// The revision text of counter 207's value: "R", the kind name of the digit
// at character 1, the number in characters 2-7 and the character of code
// 64 + the number in characters 8-9. Characters past the value count as
// nothing (a number of no digits is 0).
std::string FormatFirmwareRevision(std::string_view value);

// The decimal number of at most `count` characters from `at` (stopping at
// the first one that is no digit; a leading '-' negates); 0 for none.
int DecimalAt(std::string_view text, size_t at, size_t count);
