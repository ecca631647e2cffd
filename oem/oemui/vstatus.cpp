/*
 * Picks the status value out of a run of "key:value;" pairs in one forward walk, then turns its
 * hex characters into one version byte and twelve digits; the string filled by the first step is
 * the input of the second.
 */
#include "oem/oemui/vstatus.h"

#include <string_view>

#include "oem/shared/oemstrings.h"

bool FindVStatusValue(const uint8_t* bytes, size_t size, std::string* value) {
  if (!bytes || !value) return false;
  const std::string_view text(reinterpret_cast<const char*>(bytes), size);
  bool found = false;
  size_t at = 0;
  while (at < text.size()) {
    const size_t colon = text.find(':', at);
    if (colon == std::string_view::npos) break;
    const std::string_view key = text.substr(at, colon - at);
    const size_t end = text.find(';', colon + 1);
    const std::string_view v = text.substr(
        colon + 1, end == std::string_view::npos ? std::string_view::npos : end - colon - 1);
    if (key == "VSTATUS" || key == "S") {
      *value = std::string(v);
      found = true;
    }
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return found;
}

void ParseVStatusValue(const std::string& text, VStatusRecord* record) {
  if (!record) return;
  const auto at = [&text](size_t i) { return i < text.size() ? text[i] : '0'; };
  record->version = uint8_t(HexDigitValue(at(0)) * 16 + HexDigitValue(at(1)));
  // "0100800A000000" gives version 0x01, digit[2] = 8 from text[4] and digit[5] = 10 from text[7].
  for (size_t i = 0; i < 12; ++i) record->digit[i] = uint8_t(HexDigitValue(at(2 + i)));
}
