// Variable-width LZW coder. Codes: 0-255 single bytes, 256 end of stream,
// 257 widen the code by one bit, 258 start the dictionary again, 259 and up
// dictionary strings in ascending order. Widths run from 9 to 15 bits.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>

#include "framework/object/codec/gbitstream.h"

class GLzwCodec {
 public:
  static constexpr int32_t kTableSize = 35023;  // a prime
  static constexpr int kBankCount = 137;
  static constexpr int kBankSize = 256;
  static constexpr int32_t kFirstCode = 259;
  static constexpr int32_t kMaxCode = 0x7FFF;
  static constexpr int kMaxWidth = 15;

  GLzwCodec();
  ~GLzwCodec();
  GLzwCodec(const GLzwCodec&) = delete;
  GLzwCodec& operator=(const GLzwCodec&) = delete;

  // 1 when the whole input was coded and the output closed without error.
  int Compress(std::istream& input, std::ostream& output);
  // 1 when the end code was read; 0 when the input ends first, a write
  // fails, or the input is malformed (a code beyond the next free code, a
  // full dictionary, a width past 15 bits). Bytes already written stay.
  int Expand(std::istream& input, std::ostream& output);

  int AllocateBanks();  // 1, or 0 (nothing kept) when an allocation fails
  void InitializeDictionary();
  int32_t FindChildNode(int32_t prefix, uint8_t character);

 private:
  struct Entry {
    int32_t fCode;  // -1 marks a free entry
    int32_t fParent;
    uint8_t fCharacter;
  };
  Entry& At(int32_t index) { return fBanks[index >> 8][index & 0xFF]; }
  void FreeBanks();
  void ResetCodes();  // widths and the next free code as at the start
  // Frees the codes from the first string code to the next free one.
  void ClearCodesInUse();
  // Pushes the string of a code onto the decode stack; false on overrun.
  bool DecodeString(int32_t code, int32_t* depth);

  std::unique_ptr<Entry[]> fBanks[kBankCount];
  std::unique_ptr<uint8_t[]> fStack;
  int32_t fNextCode = kFirstCode;
  int fWidth = 9;
  int32_t fNextWiden = 511;
  GBitStream fBits;
};
