// The PJL wrapper's text helpers: the text test, UTF-8 conversion, CRC-16.
#include "framework/object/os/unicode.h"
#include "framework/pipeline/printer/pjl.h"

namespace {
constexpr size_t kMaxUtf16Units = 16;

void AppendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool IsHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
}  // namespace

bool GPJL::IsPjlText(const RWCString& text) {
  for (char ch : text.str()) {
    auto b = static_cast<unsigned char>(ch);
    if ((b < 0x20 && b != 0x09) || b == 0x22) return false;
  }
  return true;
}

bool GPJL::IsPjlLine(const RWCString& text) {
  for (char ch : text.str()) {
    auto b = static_cast<unsigned char>(ch);
    if (b < 0x20 && b != 0x09) return false;
  }
  return true;
}

RWCString GPJL::ToUtf8(const RWCString& text) {
  RWWString wide;
  ToWideString(text, wide);
  std::u16string units = wide.str();
  if (units.size() > kMaxUtf16Units) {
    // Cut at a character boundary: never the first half of a pair alone.
    size_t keep = kMaxUtf16Units;
    if (IsHigh(units[keep - 1]) && IsLow(units[keep])) --keep;
    units.resize(keep);
  }
  std::string out;
  for (size_t i = 0; i < units.size(); ++i) {
    char16_t u = units[i];
    if (IsHigh(u) && i + 1 < units.size() && IsLow(units[i + 1])) {
      uint32_t c = 0x10000 + ((static_cast<uint32_t>(u) - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      AppendUtf8(out, c);
      ++i;
    } else if (IsHigh(u) || IsLow(u)) {
      AppendUtf8(out, 0xFFFD);  // a lone half of a pair is no character
    } else {
      AppendUtf8(out, u);
    }
  }
  return RWCString(out);
}

uint16_t GPJL::Crc16(const RWCString& text) {
  uint16_t crc = 0;
  for (char ch : text.str()) {
    crc ^= static_cast<unsigned char>(ch);
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : (crc >> 1);
  }
  return crc == 0 ? 0xFFFF : crc;
}

void GPJL::AppendHexDigits(std::string& out, uint8_t byte) {
  static const char kDigits[] = "0123456789ABCDEF";
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0x0F];
}
