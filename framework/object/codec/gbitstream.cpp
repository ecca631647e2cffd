// Bit-level reader and writer over byte streams.
#include "framework/object/codec/gbitstream.h"

#include <istream>
#include <ostream>

void GBitStream::OpenOutput(std::ostream& out) {
  fOut = &out;
  fIn = nullptr;
  fMask = 0x80;
  fByte = 0;
  fGood = true;
}

// Bits leave the code from bit count-1 down and gather in fByte, which carries over between calls
// until fMask runs out. Writing 0x5 in 3 bits sets 0x80 and 0x20, leaving fByte at 0xA0 and fMask
// at 0x10.
bool GBitStream::WriteBits(uint32_t code, int count) {
  if (!fOut) return false;
  for (int i = count - 1; i >= 0 && fGood; --i) {
    if ((code >> i) & 1) fByte |= fMask;
    fMask >>= 1;
    if (fMask == 0) {
      fOut->put(static_cast<char>(fByte));
      if (!*fOut) fGood = false;
      fMask = 0x80;
      fByte = 0;
    }
  }
  return fGood;
}

bool GBitStream::WriteBit(bool flag) { return WriteBits(flag ? 1 : 0, 1); }

bool GBitStream::CloseOutput() {
  if (!fOut) return true;
  bool ok = true;
  // A mask back at 0x80 means the last byte is already out, so output that ends on a byte boundary
  // gets no extra zero byte.
  if (fMask != 0x80) {
    fOut->put(static_cast<char>(fByte));
    ok = static_cast<bool>(*fOut);
  }
  fOut->flush();
  fOut = nullptr;
  fMask = 0x80;
  fByte = 0;
  return ok;
}

void GBitStream::Close() {
  if (fOut) CloseOutput();
}

void GBitStream::OpenInput(std::istream& in) {
  fIn = &in;
  fOut = nullptr;
  fMask = 0x80;
  fByte = 0;
  fGood = true;
}

bool GBitStream::ReadBits(uint32_t* value, int count) {
  if (!fIn || count > 32) return fGood = false;
  uint32_t v = 0;
  for (int i = 0; i < count && fGood; ++i) {
    // A byte is fetched only when its first bit is needed, so bits left over from one call serve
    // the next.
    if (fMask == 0x80) {
      int c = fIn->get();
      if (c == std::char_traits<char>::eof()) {
        fGood = false;
        break;
      }
      fByte = static_cast<uint8_t>(c);
    }
    v = (v << 1) | ((fByte & fMask) ? 1u : 0u);
    fMask >>= 1;
    if (fMask == 0) fMask = 0x80;
  }
  // After a failure the caller's value keeps its old content, and fGood stays false until the next
  // open.
  if (fGood && value) *value = v;
  return fGood;
}

bool GBitStream::ReadBit(bool* bit) {
  uint32_t v = 0;
  if (!ReadBits(&v, 1)) return false;
  if (bit) *bit = v != 0;
  return true;
}
