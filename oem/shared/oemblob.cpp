// The pool-record codec: the primitives of the watermark and Quick Set
// records that the pages keep in printer data. Grammar of the fields:
//   byte    1 byte
//   word    u16 little-endian, then 2 bytes left as they are
//   dword   u32 little-endian
//   text    UTF-16LE units, then three zero bytes (2 × length + 3)
#include "oem/shared/oemhelper.h"

namespace {

constexpr size_t kMaxTextChars = 256;

}  // namespace

BYTE OemHelper::BlobReadByte(const BYTE** cursor) const { return *(*cursor)++; }

void OemHelper::BlobWriteByte(BYTE** cursor, BYTE value) const { *(*cursor)++ = value; }

void OemHelper::BlobWriteWord(BYTE** cursor, WORD value) const {
  (*cursor)[0] = static_cast<BYTE>(value);
  (*cursor)[1] = static_cast<BYTE>(value >> 8);
  *cursor += 4;
}

DWORD OemHelper::BlobReadDword(const BYTE** cursor) const {
  const BYTE* p = *cursor;
  *cursor += 4;
  return static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[2]) << 16 |
         static_cast<DWORD>(p[3]) << 24;
}

void OemHelper::BlobWriteDword(BYTE** cursor, DWORD value) const {
  for (int i = 0; i < 4; ++i) (*cursor)[i] = static_cast<BYTE>(value >> (8 * i));
  *cursor += 4;
}

void OemHelper::BlobWriteWideString(BYTE** cursor, std::u16string_view text) const {
  BYTE* p = *cursor;
  for (char16_t c : text) {
    *p++ = static_cast<BYTE>(c);
    *p++ = static_cast<BYTE>(c >> 8);
  }
  p[0] = p[1] = p[2] = 0;
  *cursor = p + 3;
}

// Reads whole 16-bit units to the first zero unit, so that a character
// whose high byte is 0 before one whose low byte is 0 ("A" U+0100) does
// not end the text early.
bool OemHelper::BlobReadWideString(const BYTE** cursor, const BYTE* end,
                                   std::u16string* out) const {
  out->clear();
  const BYTE* p = *cursor;
  for (size_t n = 0; n <= kMaxTextChars && end - p >= 2; ++n, p += 2) {
    const char16_t c = static_cast<char16_t>(p[0] | p[1] << 8);
    if (c == 0) {
      const size_t step = 2 * n + 3;
      *cursor = static_cast<size_t>(end - *cursor) < step ? end : *cursor + step;
      return true;
    }
    if (n == kMaxTextChars) break;
    out->push_back(c);
  }
  out->clear();
  *cursor = end;
  return false;
}
