// The printer's status inside its IEEE 1284 device id: finding the
// "VSTATUS:" (or "S:") value, parsing its two written forms into a
// VStatusRecord, and deriving the spooler's port status from the record.
//
// Device id: single-byte text, pairs of key, colon, value, semicolon (the
// last pair may lack the semicolon); keys are compared with their colon,
// case-sensitively.
//
// Hexadecimal form: two digits of version, one digit each for header words
// 1 to 12, then the state code, the pen count and the pen words at places
// that depend on the version. '$' form: one or two pen groups "$KTL" (kind
// letter at the third character) and a comma, then the fields
// "ff,DN,IDLE,CUT,K0,C0,SM" (direction, state token, level digits...).
#pragma once

#include <array>
#include <cstdint>

#include "platform/win32/base/windef.h"

// 79 words: header words 0-14, then eight pen blocks of eight fields.
struct VStatusRecord {
  static constexpr int kWords = 79;
  static constexpr int kVersion = 0;
  static constexpr int kDirection = 1;   // 9: the door is open
  static constexpr int kDuplexUnit = 3;  // 8: installed
  static constexpr int kInputBin = 6;    // non-zero: present
  static constexpr int kState = 13;
  static constexpr int kPenCount = 14;
  static constexpr int kPenKind = 1;  // fields of a pen block
  static constexpr int kSupply = 3;
  static constexpr int kLevel = 7;

  std::array<uint32_t, kWords> fWords{};

  uint32_t& Word(int i) { return fWords[static_cast<size_t>(i)]; }
  uint32_t Word(int i) const { return fWords[static_cast<size_t>(i)]; }
  uint32_t& Pen(int block, int field) { return Word(15 + 8 * block + field); }
  uint32_t Pen(int block, int field) const { return Word(15 + 8 * block + field); }
};

// The state code of a four-character token (0 for an unknown one).
uint32_t LmStateCodeOfToken(const char* token);

bool LmStartsWith(const char* text, const char* word);

// Cuts `text` into its pairs in place (each semicolon becomes a zero) and
// answers the value of the last "VSTATUS:" or "S:" key, or null.
char* _FindP1284Key(char* text);

// Parse a status value into a zeroed record; answer the groups parsed (1 or
// 2) and 1. Neither reads past the value's terminating zero.
int LmParseDollarStatus(const char* value, VStatusRecord* record);
int LmParseHexStatus(const char* value, VStatusRecord* record);
// The one that fits the value's first character.
void LmParseStatusValue(const char* value, VStatusRecord* record);

// The port status the record calls for (code 0 and severity 0 for none).
struct LmPortState {
  DWORD fStatus = 0;
  DWORD fSeverity = 0;
  bool operator==(const LmPortState&) const = default;
};
LmPortState LmDerivePortState(const VStatusRecord& record);
