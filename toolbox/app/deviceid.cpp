// Device identifier tokens and the query that reads the identifier.
#include "toolbox/app/deviceid.h"

#include <cstring>

#include "toolbox/app/printerlink.h"
#include "toolbox/app/printerstatus.h"

namespace {

// The text starts at byte 1. The length is bounded by the bytes left after it, so a record without
// a NUL is not read past its end. The old text is cleared even when there was no answer.
bool TextOf(const char* record, bool answered, std::string& id) {
  id.clear();
  if (answered) id.assign(record + 1, strnlen(record + 1, kDeviceIdSize - 1));
  return answered;
}

}  // namespace

// The tokens are views into `id`, so its characters must outlive them. "A:B;;C" gives "A", "B" and
// "C".
std::vector<std::string_view> DeviceIdTokens(std::string_view id) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (start <= id.size()) {
    size_t end = id.find_first_of(":;", start);
    if (end == std::string_view::npos) end = id.size();
    if (end > start) out.push_back(id.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

bool ReadDeviceId(CPrinterLink& link, std::string& id) {
  char record[kDeviceIdSize] = {};
  return TextOf(record, link.QueryPrinter(kQueryDeviceId, record, sizeof record) != 0, id);
}

bool ReadDeviceId(CPrinterStatus& status, std::string& id) {
  char record[kDeviceIdSize] = {};
  return TextOf(record, status.Query(kQueryDeviceId, record, sizeof record) != 0, id);
}

std::optional<uint32_t> HexField(std::string_view s, size_t at, size_t count) {
  // Subtracting after the first test avoids the overflow that at + count could have.
  if (at > s.size() || count > s.size() - at) return std::nullopt;
  uint32_t v = 0;
  for (size_t i = at; i < at + count; ++i) {
    const char c = s[i];
    uint32_t digit;
    if (c >= '0' && c <= '9')
      digit = static_cast<uint32_t>(c - '0');
    else if (c >= 'A' && c <= 'F')
      digit = static_cast<uint32_t>(c - 'A' + 10);
    else if (c >= 'a' && c <= 'f')
      digit = static_cast<uint32_t>(c - 'a' + 10);
    else
      return std::nullopt;
    // "1F" gives 1, then 1 * 16 + 15 = 31. Beyond eight digits the leading ones are shifted out.
    v = v << 4 | digit;
  }
  return v;
}

std::optional<std::string_view> FindStatusValue(std::string_view text) {
  std::optional<std::string_view> value;
  bool afterS = false;
  size_t i = 0;
  while (i < text.size()) {
    const size_t end = text.find_first_of(":;", i);
    const size_t stop = end == std::string_view::npos ? text.size() : end;
    if (stop > i) {
      const std::string_view token = text.substr(i, stop - i);
      // A later match replaces an earlier one: "S:01;S:02" gives "02". Empty tokens leave afterS
      // set, so "S:;X" gives "X".
      if (afterS) value = token;
      afterS = token == "S";
    }
    i = stop + 1;
  }
  return value;
}
