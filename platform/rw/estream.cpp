// The endian-marked binary virtual stream kind (byte grammar in estream.h).
#include "platform/rw/estream.h"

namespace {
// Adds a choice of byte order to the binary streams. Constructing a writer emits a five-byte
// header, an order mark and four type sizes, and constructing a reader checks it and fails the
// stream on a mismatch. From then on fBig decides how PutUnsigned and GetUnsigned treat a number:
// one order is left to the base class, the other is handled here.
constexpr unsigned char kLittleMark = 'L';
constexpr unsigned char kBigMark = 'B';
constexpr unsigned char kSizes[4] = {2, 4, 4, 2};  // short, int, long, wchar
}  // namespace

RWeistream::RWeistream(std::istream& in) : RWbistream(in) { ReadHeader(); }
RWeistream::RWeistream(const void* data, size_t size) : RWbistream(data, size) { ReadHeader(); }
RWeistream::~RWeistream() = default;

void RWeistream::ReadHeader() {
  unsigned char h[5];
  if (!ReadBytes(h, sizeof h)) return;
  if ((h[0] != kLittleMark && h[0] != kBigMark) || h[1] != kSizes[0] || h[2] != kSizes[1] ||
      h[3] != kSizes[2] || h[4] != kSizes[3]) {
    setstate(failbit);
    return;
  }
  fBig = h[0] == kBigMark;
}

bool RWeistream::GetUnsigned(uint64_t& v, size_t n) {
  if (!fBig) return RWbistream::GetUnsigned(v, n);
  unsigned char b[8] = {};
  // Cleared before the read, so a failed big-order read leaves 0.
  v = 0;
  if (!ReadBytes(b, n)) return false;
  for (size_t i = 0; i < n; ++i) v = (v << 8) | b[i];
  return true;
}

RWeostream::RWeostream(std::ostream& out, Order order) : RWbostream(out), fBig(order == kBig) {
  WriteHeader();
}
RWeostream::RWeostream(Order order) : fBig(order == kBig) { WriteHeader(); }
RWeostream::~RWeostream() = default;

void RWeostream::WriteHeader() {
  unsigned char h[5] = {fBig ? kBigMark : kLittleMark, kSizes[0], kSizes[1], kSizes[2], kSizes[3]};
  WriteBytes(h, sizeof h);
}

void RWeostream::PutUnsigned(uint64_t v, size_t n) {
  if (!fBig) {
    RWbostream::PutUnsigned(v, n);
    return;
  }
  unsigned char b[8];
  // Highest byte first: with n = 2, 0x1234 is shifted by 8 and then by 0, giving 0x12 and 0x34. n
  // must not exceed 8, the size of b.
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(v >> (8 * (n - 1 - i)));
  WriteBytes(b, n);
}
