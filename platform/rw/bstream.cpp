// The binary virtual stream kind (byte grammar in bstream.h).
#include "platform/rw/bstream.h"

#include <bit>
#include <cstring>

// Turns values into little-endian bytes and back. Numbers pass through the virtual GetUnsigned and
// PutUnsigned, so a subclass can change their byte order in one place, while blocks and string
// contents go straight to ReadBytes and WriteBytes. Failure is sticky on both sides: once fail()
// is true, no more bytes are moved.
RWvios::~RWvios() = default;
RWvistream::~RWvistream() = default;
RWvostream::~RWvostream() = default;

RWbistream::RWbistream(std::istream& in) : fIn(in) {}
RWbistream::RWbistream(const void* data, size_t size) : fIn(data, size) {}
RWbistream::~RWbistream() = default;

bool RWbistream::ReadBytes(void* dst, size_t n) {
  if (fail()) return false;
  // A short read counts as a failure even if some bytes arrived, so callers must not use a partly
  // filled dst.
  if (fIn.Read(dst, n) != n) {
    setstate(eofbit | failbit);
    return false;
  }
  return true;
}

bool RWbistream::GetUnsigned(uint64_t& v, size_t n) {
  unsigned char b[8] = {};
  // Cleared before the read, so the numeric gets yield zero on failure.
  v = 0;
  if (!ReadBytes(b, n)) return false;
  // The first byte is the lowest: 34 12 gives 0x34 | 0x12 << 8 = 0x1234.
  for (size_t i = 0; i < n; ++i) v |= static_cast<uint64_t>(b[i]) << (8 * i);
  return true;
}

int RWbistream::get() {
  // The unsigned byte keeps 0xFF (255) distinct from the -1 of a failed read.
  unsigned char c;
  return ReadBytes(&c, 1) ? c : -1;
}

// Narrowing the unsigned value restores the sign: bytes FE FF read as int16_t give -2.
#define KV_BIN_GET(T, N)              \
  RWvistream& RWbistream::get(T& v) { \
    uint64_t u = 0;                   \
    GetUnsigned(u, N);                \
    v = static_cast<T>(u);            \
    return *this;                     \
  }
KV_BIN_GET(char, 1)
KV_BIN_GET(signed char, 1)
KV_BIN_GET(unsigned char, 1)
KV_BIN_GET(int16_t, 2)
KV_BIN_GET(uint16_t, 2)
KV_BIN_GET(int32_t, 4)
KV_BIN_GET(uint32_t, 4)
KV_BIN_GET(int64_t, 8)
KV_BIN_GET(uint64_t, 8)
KV_BIN_GET(char16_t, 2)
#undef KV_BIN_GET

RWvistream& RWbistream::get(bool& b) {
  uint64_t u = 0;
  GetUnsigned(u, 1);
  b = u != 0;
  return *this;
}

RWvistream& RWbistream::get(float& v) {
  uint64_t u = 0;
  GetUnsigned(u, 4);
  v = std::bit_cast<float>(static_cast<uint32_t>(u));
  return *this;
}

RWvistream& RWbistream::get(double& v) {
  uint64_t u = 0;
  GetUnsigned(u, 8);
  v = std::bit_cast<double>(u);
  return *this;
}

RWvistream& RWbistream::get(char* block, size_t n) {
  // A failed read wipes the whole block, including bytes that did arrive.
  if (!ReadBytes(block, n) && n) std::memset(block, 0, n);
  return *this;
}

RWvistream& RWbistream::getString(std::string& out) {
  out.clear();
  uint32_t n = 0;
  get(n);
  // Read in chunks so that a corrupt length cannot allocate beyond the data.
  char chunk[4096];
  while (!fail() && n > 0) {
    size_t take = n < sizeof chunk ? n : sizeof chunk;
    if (!ReadBytes(chunk, take)) break;
    out.append(chunk, take);
    n -= static_cast<uint32_t>(take);
  }
  // A cut-off string comes back empty: with length 5000 and 4500 bytes left, the first 4096 are
  // appended, the next 904 fail, and all are dropped.
  if (fail()) out.clear();
  return *this;
}

RWbostream::RWbostream(std::ostream& out) : fOut(out) {}
RWbostream::RWbostream() = default;
RWbostream::~RWbostream() = default;

void RWbostream::WriteBytes(const void* src, size_t n) {
  if (fail()) return;  // sticky: nothing more after the first failure
  if (!fOut.Write(src, n)) setstate(badbit);
}

void RWbostream::PutUnsigned(uint64_t v, size_t n) {
  unsigned char b[8];
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
  WriteBytes(b, n);
}

// Negative values widen to 64 bits first, but only the low N bytes are written: int16_t -2 becomes
// FE FF.
#define KV_BIN_PUT(T, N)                      \
  RWvostream& RWbostream::put(T v) {          \
    PutUnsigned(static_cast<uint64_t>(v), N); \
    return *this;                             \
  }
KV_BIN_PUT(char, 1)
KV_BIN_PUT(signed char, 1)
KV_BIN_PUT(unsigned char, 1)
KV_BIN_PUT(bool, 1)
KV_BIN_PUT(int16_t, 2)
KV_BIN_PUT(uint16_t, 2)
KV_BIN_PUT(int32_t, 4)
KV_BIN_PUT(uint32_t, 4)
KV_BIN_PUT(int64_t, 8)
KV_BIN_PUT(uint64_t, 8)
KV_BIN_PUT(char16_t, 2)
#undef KV_BIN_PUT

RWvostream& RWbostream::put(float v) {
  PutUnsigned(std::bit_cast<uint32_t>(v), 4);
  return *this;
}

RWvostream& RWbostream::put(double v) {
  PutUnsigned(std::bit_cast<uint64_t>(v), 8);
  return *this;
}

RWvostream& RWbostream::put(const char* block, size_t n) {
  WriteBytes(block, n);
  return *this;
}

RWvostream& RWbostream::putString(const char* s, size_t n) {
  put(static_cast<uint32_t>(n));
  WriteBytes(s, n);
  return *this;
}

RWvostream& RWbostream::flush() {
  if (!fail() && !fOut.Flush()) setstate(badbit);
  return *this;
}
