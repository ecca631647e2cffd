// The one little-endian writer and reader of the system's byte formats (the
// settings-tree stream, the device mode, registry and printer-data values,
// the machine file). The writer and reader are bounded by the buffer they
// were given and keep a sticky status: after the first write that does not
// fit, or the first read past the end, nothing more is written and every
// read yields 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

class GLEWriter {
 public:
  GLEWriter(uint8_t* buffer, size_t capacity) : fBuffer(buffer), fCapacity(capacity) {}

  bool Ok() const { return fOk; }
  size_t Position() const { return fPosition; }
  // Moves the write position inside what was written so far (back-patching).
  void Seek(size_t position) {
    if (position <= fEnd)
      fPosition = position;
    else
      fOk = false;
  }
  size_t Size() const { return fEnd; }
  const uint8_t* Data() const { return fBuffer; }
  // Drops what was written from the position on (a record that cannot be
  // held is taken back whole).
  void Truncate(size_t position) {
    if (position > fEnd) return;
    fEnd = position;
    fPosition = position;
  }

  void U8(uint8_t v) { Put(&v, 1); }
  void U16(uint16_t v) {
    uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    Put(b, 2);
  }
  void U32(uint32_t v) {
    uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                    static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
    Put(b, 4);
  }
  void Bytes(const void* data, size_t n) { Put(data, n); }

 private:
  void Put(const void* data, size_t n) {
    if (!fOk || n > fCapacity - fPosition) {
      fOk = false;
      return;
    }
    if (n) std::memcpy(fBuffer + fPosition, data, n);
    fPosition += n;
    if (fPosition > fEnd) fEnd = fPosition;
  }

  uint8_t* fBuffer;
  size_t fCapacity;
  size_t fPosition = 0;
  size_t fEnd = 0;
  bool fOk = true;
};

class GLEReader {
 public:
  GLEReader(const uint8_t* data, size_t size) : fData(data), fSize(size) {}

  bool Ok() const { return fOk; }
  void Fail() { fOk = false; }
  size_t Position() const { return fPosition; }
  size_t Size() const { return fSize; }
  size_t Remaining() const { return fSize - fPosition; }
  const uint8_t* Here() const { return fData + fPosition; }
  // Advances over n bytes; past the end fails and stops at the end.
  void Skip(size_t n) {
    if (!fOk) return;
    if (n > Remaining()) {
      fPosition = fSize;
      fOk = false;
      return;
    }
    fPosition += n;
  }

  uint8_t U8() {
    uint8_t b[1] = {0};
    Get(b, 1);
    return b[0];
  }
  uint16_t U16() {
    uint8_t b[2] = {0, 0};
    Get(b, 2);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
  }
  uint32_t U32() {
    uint8_t b[4] = {0, 0, 0, 0};
    Get(b, 4);
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
           (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
  }
  bool Bytes(void* out, size_t n) { return Get(out, n); }

 private:
  bool Get(void* out, size_t n) {
    if (!fOk || n > Remaining()) {
      fOk = false;
      return false;
    }
    if (n) std::memcpy(out, fData + fPosition, n);
    fPosition += n;
    return true;
  }

  const uint8_t* fData;
  size_t fSize;
  size_t fPosition = 0;
  bool fOk = true;
};

// Fixed-offset access to a byte block (the device mode's fields).
inline uint16_t LoadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t LoadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void StoreU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void StoreU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// Growing buffers (registry values, the machine file).
inline void AppendU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
inline void AppendU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(v >> shift));
}
// UTF-16 text as little-endian units, without a terminating NUL.
inline void AppendUtf16(std::vector<uint8_t>& out, std::u16string_view text) {
  for (char16_t c : text) AppendU16(out, c);
}
// `units` UTF-16 units.
inline std::u16string LoadUtf16(const uint8_t* p, size_t units) {
  std::u16string s(units, u'\0');
  for (size_t i = 0; i < units; ++i) s[i] = static_cast<char16_t>(LoadU16(p + 2 * i));
  return s;
}
// A NUL-ended field of at most `units` UTF-16 units at `offset` of `bytes`:
// the text before its first NUL, never read past the bytes' end.
inline std::u16string LoadUtf16Field(const std::vector<uint8_t>& bytes, size_t offset,
                                     size_t units) {
  std::u16string s;
  for (size_t i = 0; i < units && offset + 2 * i + 1 < bytes.size(); ++i) {
    const char16_t c = static_cast<char16_t>(LoadU16(bytes.data() + offset + 2 * i));
    if (!c) break;
    s.push_back(c);
  }
  return s;
}
// The text of a string value of `bytes` bytes: whole units only, trailing
// NULs dropped.
inline std::u16string LoadUtf16Text(const uint8_t* p, size_t bytes) {
  std::u16string s = LoadUtf16(p, bytes / 2);
  while (!s.empty() && s.back() == 0) s.pop_back();
  return s;
}
