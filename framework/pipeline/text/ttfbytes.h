// Big-endian values of TrueType tables, read only inside the bytes given.
#pragma once

#include <cstdint>

namespace ttf {

inline uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
inline uint32_t U32(const uint8_t* p) { return uint32_t{U16(p)} << 16 | U16(p + 2); }

// A table's bytes; every read is checked against the end.
class Span {
 public:
  Span(const uint8_t* data, uint32_t length) : fData(data), fLength(data ? length : 0) {}
  uint32_t Length() const { return fLength; }
  bool Has(uint64_t offset, uint64_t count) const { return offset + count <= fLength; }
  // false (and *out unchanged) when the value lies past the end.
  bool U16At(uint64_t offset, uint16_t* out) const {
    if (!Has(offset, 2)) return false;
    *out = U16(fData + offset);
    return true;
  }
  bool U32At(uint64_t offset, uint32_t* out) const {
    if (!Has(offset, 4)) return false;
    *out = U32(fData + offset);
    return true;
  }
  const uint8_t* Data() const { return fData; }

 private:
  const uint8_t* fData;
  uint32_t fLength;
};

// The glyph of a code in the format-4 'cmap' subtable at offset at; 0 when
// the code is unmapped or the subtable reaches past the end.
uint16_t LookupFormat4(const Span& cmap, uint32_t at, uint16_t code);

}  // namespace ttf
