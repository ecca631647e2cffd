// Numbers of a printer-management answer record.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int kPmlNumber32 = 1;
inline constexpr int kPmlNumber16 = 2;

// The unsigned big-endian number that starts one byte after position +
// offset of the record (the record's first byte is not data): kind
// kPmlNumber16 reads two bytes, kPmlNumber32 four. 0 for another kind or a
// number that does not lie wholly inside the record's `size` bytes.
uint32_t ReadPmlNumber(const uint8_t* record, size_t size, int kind, size_t position,
                       size_t offset);
