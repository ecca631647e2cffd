// Bit-level reader and writer over byte streams: codes most significant bit
// first, each byte filled from bit 0x80 down; a partly filled last byte is
// written with its low bits 0.
#pragma once

#include <cstdint>
#include <iosfwd>

class GBitStream {
 public:
  GBitStream() = default;
  GBitStream(const GBitStream&) = delete;
  GBitStream& operator=(const GBitStream&) = delete;

  void OpenOutput(std::ostream& out);
  // Writes the low `count` bits of code; answers the good flag (false with
  // no output bound).
  bool WriteBits(uint32_t code, int count);
  bool WriteBit(bool flag);
  // Writes a partly filled byte, flushes and unbinds; false when that write
  // failed. True with no output bound.
  bool CloseOutput();
  void Close();

  void OpenInput(std::istream& in);
  // Reads `count` bits (at most 32); false at the end of the input, when
  // the value is not to be used.
  bool ReadBits(uint32_t* value, int count);
  bool ReadBit(bool* bit);

  bool IsGood() const { return fGood; }

 private:
  std::istream* fIn = nullptr;
  std::ostream* fOut = nullptr;
  uint8_t fMask = 0x80;
  uint8_t fByte = 0;
  bool fGood = true;
};
