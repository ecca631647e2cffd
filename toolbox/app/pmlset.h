// Printer-management set requests sent as raw print jobs: the object's
// identifier record, the value's type and length, and the value, behind
// the printer command that carries management data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The identifier record as the caller gives it: a 0, the number L of
// levels, then one byte a level (for example 1, 4, 1, 3, 1, 6).
struct PmlObjectId {
  uint8_t fZero;
  uint8_t fLength;
  uint8_t fLevels[32];
};

// Data types of the values the toolbox sets.
inline constexpr int kPmlTypeEnumeration = 1;
inline constexpr int kPmlTypeSignedInteger = 8;

// The whole job: ESC "&b" n "W" "PML " 0x04, then the identifier record,
// the word (type x 1024 + length) and the value's `length` bytes, most
// significant first. Empty for an identifier of more than 32 levels, a
// length past 4 or a type past 63, which the request cannot carry.
std::vector<uint8_t> BuildPmlSetRequest(const PmlObjectId& id, uint32_t value, int length,
                                        int type);
// Sends it to the printer as one raw job: non-zero when every byte was
// written.
int SendPmlSetRequest(const char* printer, const PmlObjectId& id, uint32_t value, int length,
                      int type);
