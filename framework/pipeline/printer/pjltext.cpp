// The PJL wrapper's text helpers: the text test, UTF-8 conversion, CRC-16.
#include "framework/object/os/unicode.h"
#include "framework/pipeline/printer/pjl.h"
#include "support/utf8.h"

namespace {
constexpr size_t kMaxUtf16Units = 16;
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
    if (kvutf8::IsHighSurrogate(units[keep - 1]) && kvutf8::IsLowSurrogate(units[keep])) --keep;
    units.resize(keep);
  }
  // A lone half of a pair is no character: it becomes U+FFFD.
  return RWCString(kvutf8::Utf16ToUtf8(units));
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
