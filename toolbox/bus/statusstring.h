// The printer's device status string as the PML session's queries read it
// where the PML objects give nothing: the "S" and "Z" values, their
// hexadecimal readings, the "Ink level" texts cached from the S value and
// the levels read back from them, and the answers taken from S and Z alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The S and Z values are held in fields of 52 bytes; longer values are cut.
inline constexpr size_t kStatusValueField = 52;

struct DeviceStatusValues {
  char fS[kStatusValueField];
  char fZ[kStatusValueField];
};

// Splits the status text (at most length bytes, ending at a NUL) at ":"
// and ";", skipping empty tokens: the token after the first token "S" is
// the S value, the one after the first "Z" the Z value; empty when absent.
DeviceStatusValues ParseDeviceStatus(const char* text, size_t length);

// The hexadecimal digits of the value from position from on, up to end
// (exclusive) or the first character that is not a digit; 0 when none.
// More than eight digits keep the value of the last eight (modulo 2^32).
uint32_t StatusHexNumber(const char* value, size_t from, size_t end = SIZE_MAX);
// The single hexadecimal digit at the position; 0 when there is none.
inline uint32_t StatusHexDigit(const char* value, size_t at) {
  return StatusHexNumber(value, at, at + 1);
}

// The "Ink level" texts built from an S value. The supply-level query
// takes the groups at 47 (the rest of the value), 43, 39 and 35.
std::string SupplyLevelText(const char* s);
// The two-level query: false when the validity test fails (the readings
// from 27 on and of 19 to 26 must each have a bit of 0x3FF80000), else the
// group at 33 (the rest) and the group at 25.
bool TwoLevelText(const char* s, std::string* text);
// The three-level query: three groups by the bits 0x3F000000 of the
// readings from 27 on and of 19 to 26, "FE" for a level not reported; an
// empty text for a layout it does not know.
std::string ThreeLevelText(const char* s);

// The number of a cached "Ink level" text as read back into a buffer of
// the given size (so at most size - 1 characters); 0 for an empty or
// non-hexadecimal text.
uint32_t CachedLevelNumber(const char* text, size_t size);

// The read-back buffer sizes of the three queries.
inline constexpr size_t kSupplyLevelReadSize = 9;
inline constexpr size_t kTwoLevelReadSize = 5;
inline constexpr size_t kThreeLevelReadSize = 7;

// The levels of a read-back number in the query records: bytes 1 to 4 (7
// bits each); the 16-bit words at 2 and 4; bytes 12 to 14.
void StoreSupplyLevels(uint32_t number, uint8_t* record);
void StoreTwoLevels(uint32_t number, uint8_t* record);
void StoreThreeLevels(uint32_t number, uint8_t* record);

// The answers drawn from the status string alone, into zeroed records:
// the duplex unit's flag (bit 0 of the 16-bit word at 8) when S position 4
// reads 8; the second tray's flag (the same word) when S position 7 is not
// 0; and the tray record's bytes 1 and 2 from S positions 7 and 6 and its
// 16-bit word at 4 from Z position 2.
void StoreDuplexFlag(const char* s, uint8_t* record);
void StoreTray2Flag(const char* s, uint8_t* record);
void StoreTrayStatus(const char* s, const char* z, uint8_t* record);
