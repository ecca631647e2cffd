// The device status string's S and Z values and the answers the PML
// session's queries draw from them.
#include "toolbox/bus/statusstring.h"

#include <algorithm>
#include <cstring>

namespace {

// Cuts a device status text into its S and Z values and turns fixed positions of them into fields
// of query records. Levels take two steps: a text function joins digit groups of S into a short
// hexadecimal text, then CachedLevelNumber reads that text back as one number whose bytes a Store
// function spreads over the record. The order of the joined groups and the shifts in the matching
// Store function therefore depend on each other. The duplex and tray answers skip the text and
// read single digits directly.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

void CopyValue(char (&field)[kStatusValueField], const char* from, size_t length) {
  length = std::min(length, kStatusValueField - 1);
  std::memcpy(field, from, length);
  field[length] = '\0';
}

// Two characters of the value from the position, or fewer at its end.
std::string Group(const char* s, size_t at) {
  const size_t length = std::strlen(s);
  return at < length ? std::string(s + at, std::min<size_t>(2, length - at)) : std::string();
}

// The value from the position to its end.
std::string Rest(const char* s, size_t at) {
  const size_t length = std::strlen(s);
  return at < length ? std::string(s + at) : std::string();
}

void Put16(uint8_t* record, size_t at, uint16_t value) {
  record[at] = static_cast<uint8_t>(value);
  record[at + 1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

DeviceStatusValues ParseDeviceStatus(const char* text, size_t length) {
  DeviceStatusValues out{};
  if (!text) return out;
  length = strnlen(text, length);
  bool haveS = false, haveZ = false;
  char(*next)[kStatusValueField] = nullptr;  // the field the next token fills
  for (size_t at = 0; at < length;) {
    size_t end = at;
    while (end < length && text[end] != ':' && text[end] != ';') ++end;
    if (end > at) {
      const char* token = text + at;
      const size_t size = end - at;
      if (next) {  // a value is never taken for a name
        CopyValue(*next, token, size);
        next = nullptr;
      } else if (size == 1 && token[0] == 'S' && !haveS) {
        next = &out.fS;
        // Set on the name, not on the value, so in "S:12;S:34" the second S and its 34 are both
        // passed over.
        haveS = true;
      } else if (size == 1 && token[0] == 'Z' && !haveZ) {
        next = &out.fZ;
        haveZ = true;
      }
    }
    at = end + 1;
  }
  return out;
}

uint32_t StatusHexNumber(const char* value, size_t from, size_t end) {
  if (!value) return 0;
  uint32_t number = 0;
  // Walks from 0 rather than jumping to from, so a value shorter than from ends the loop at its
  // NUL instead of being read past it.
  for (size_t at = 0; at < end && value[at]; ++at) {
    if (at < from) continue;
    const int digit = HexValue(value[at]);
    if (digit < 0) break;
    number = (number << 4) | static_cast<uint32_t>(digit);  // wraps: the last eight digits stay
  }
  return number;
}

std::string SupplyLevelText(const char* s) {
  // Last position first: groups 32, 41, 5A and 64 at 35 to 47 give 645A4132, whose low byte 0x32
  // StoreSupplyLevels puts in record byte 1.
  return Rest(s, 47) + Group(s, 43) + Group(s, 39) + Group(s, 35);
}

bool TwoLevelText(const char* s, std::string* text) {
  constexpr uint32_t kMask = 0x3FF80000;
  if (!(StatusHexNumber(s, 27) & kMask) || !(StatusHexNumber(s, 19, 27) & kMask)) return false;
  *text = Rest(s, 33) + Group(s, 25);
  return true;
}

std::string ThreeLevelText(const char* s) {
  constexpr uint32_t kMask = 0x3F000000;
  const std::string first = StatusHexNumber(s, 27) & kMask ? Rest(s, 33) : "FE";
  switch (StatusHexNumber(s, 19, 27) & kMask) {
    case 0:
    case kMask:
      return first + "FEFE";
    // With 3C at 25 and no first level this gives FE3CFE, and StoreThreeLevels puts the middle 3C
    // in byte 12.
    case 0x01000000:
      return first + Group(s, 25) + "FE";
    case 0x03000000:
      return first + "FE" + Group(s, 25);
    default:
      return std::string();
  }
}

uint32_t CachedLevelNumber(const char* text, size_t size) {
  // A size of 0 is caught first, since size - 1 would wrap to SIZE_MAX and lift the limit.
  return size ? StatusHexNumber(text, 0, size - 1) : 0;
}

void StoreSupplyLevels(uint32_t number, uint8_t* record) {
  for (int i = 0; i < 4; ++i) record[1 + i] = static_cast<uint8_t>((number >> (8 * i)) & 0x7F);
}

void StoreTwoLevels(uint32_t number, uint8_t* record) {
  Put16(record, 2, static_cast<uint16_t>(number & 0xFF));
  Put16(record, 4, static_cast<uint16_t>((number >> 8) & 0xFF));
}

void StoreThreeLevels(uint32_t number, uint8_t* record) {
  record[12] = static_cast<uint8_t>(number >> 8);
  record[13] = static_cast<uint8_t>(number >> 16);
  record[14] = static_cast<uint8_t>(number);
}

void StoreDuplexFlag(const char* s, uint8_t* record) {
  Put16(record, 8, StatusHexDigit(s, 4) == 8 ? 1 : 0);
}

void StoreTray2Flag(const char* s, uint8_t* record) {
  Put16(record, 8, StatusHexDigit(s, 7) != 0 ? 1 : 0);
}

void StoreTrayStatus(const char* s, const char* z, uint8_t* record) {
  record[1] = 0;
  const uint32_t second = StatusHexDigit(s, 7);
  if (second == 0xA) record[2] = 2;
  if (second == 0xC) record[1] = 2;
  // Position 6 is handled after 7 and so wins when both name the same byte: AA leaves 1 in byte 2,
  // while AC sets byte 2 to 1 and byte 1 to 2.
  const uint32_t first = StatusHexDigit(s, 6);
  if (first == 0xA) record[2] = 1;
  if (first == 0xC) record[1] = 1;
  const uint32_t output = StatusHexDigit(z, 2);
  if (output == 1) Put16(record, 4, 1);
  if (output == 0) Put16(record, 4, 0);
}
