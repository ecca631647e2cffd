// The device's status record as the language monitor stores it in the
// printer's data: a run of "key:value;" pairs in 8-bit text, without a
// terminator, of which the tray and duplex rules read the VSTATUS value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct VStatusRecord {
  uint8_t version;    // the two leading hex digits
  uint8_t digit[12];  // d1 to d12: digit[0] is d1
};

// The value of the last "VSTATUS" or "S" key among the bytes; false when
// there is none. Only the bytes given are read.
bool FindVStatusValue(const uint8_t* bytes, size_t size, std::string* value);

// The record of a VSTATUS value; a character missing at the end, or one
// that is not a hex digit, counts as 0.
void ParseVStatusValue(const std::string& text, VStatusRecord* record);
