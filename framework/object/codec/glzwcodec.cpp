// Variable-width LZW coder.
//
// Stream grammar: code* 256, each code written most significant bit first
// at the current width (9 bits at the start and after 258; one more after
// each 257); the last byte is padded with 0 bits.
#include "framework/object/codec/glzwcodec.h"

#include <istream>
#include <new>
#include <ostream>

GLzwCodec::GLzwCodec() : fStack(new uint8_t[kTableSize]) {}

GLzwCodec::~GLzwCodec() = default;

void GLzwCodec::FreeBanks() {
  for (auto& bank : fBanks) bank.reset();
}

int GLzwCodec::AllocateBanks() {
  FreeBanks();
  for (auto& bank : fBanks) {
    bank.reset(new (std::nothrow) Entry[kBankSize]());
    if (!bank) {
      FreeBanks();
      return 0;
    }
  }
  return 1;
}

void GLzwCodec::InitializeDictionary() {
  for (auto& bank : fBanks)
    for (int i = 0; i < kBankSize; ++i) bank[i] = Entry{-1, 0, 0};
  ResetCodes();
}

void GLzwCodec::ResetCodes() {
  fNextCode = kFirstCode;
  fWidth = 9;
  fNextWiden = 511;
}

void GLzwCodec::ClearCodesInUse() {
  // The expander reads only codes below the next free one: clearing those is
  // enough, so that a stream of restart codes costs no more than its length.
  for (int32_t code = kFirstCode; code < fNextCode && code < kTableSize; ++code)
    if (fBanks[code >> 8]) At(code) = Entry{-1, 0, 0};
  ResetCodes();
}

int32_t GLzwCodec::FindChildNode(int32_t prefix, uint8_t character) {
  int32_t index = prefix ^ (static_cast<int32_t>(character) << 7);
  int32_t step = index == 0 ? 1 : kTableSize - index;
  for (;;) {
    Entry& e = At(index);
    if (e.fCode == -1 || (e.fParent == prefix && e.fCharacter == character)) return index;
    index -= step;
    if (index < 0) index += kTableSize;
  }
}

int GLzwCodec::Compress(std::istream& input, std::ostream& output) {
  if (!AllocateBanks()) return 0;
  InitializeDictionary();
  fBits.OpenOutput(output);
  int first = input.get();
  int32_t current = first == std::char_traits<char>::eof() ? 256 : first;
  for (int c = input.get(); c != std::char_traits<char>::eof(); c = input.get()) {
    uint8_t ch = static_cast<uint8_t>(c);
    Entry& e = At(FindChildNode(current, ch));
    if (e.fCode != -1) {
      current = e.fCode;
      continue;
    }
    e = Entry{fNextCode++, current, ch};
    bool ok = fBits.WriteBits(static_cast<uint32_t>(current), fWidth);
    if (ok && fNextCode > kMaxCode) {
      ok = fBits.WriteBits(258, fWidth);
      InitializeDictionary();
    } else if (ok && fNextCode > fNextWiden) {
      ok = fBits.WriteBits(257, fWidth);
      ++fWidth;
      fNextWiden = fNextWiden * 2 + 1;
    }
    if (!ok) {
      fBits.CloseOutput();
      return 0;
    }
    current = ch;
  }
  bool ok = fBits.WriteBits(static_cast<uint32_t>(current), fWidth) && fBits.WriteBits(256, fWidth);
  return fBits.CloseOutput() && ok ? 1 : 0;
}

bool GLzwCodec::DecodeString(int32_t code, int32_t* depth) {
  while (code > 255) {
    if (*depth >= kTableSize || code >= fNextCode) return false;
    Entry& e = fBanks[code >> 8][code & 0xFF];
    fStack[(*depth)++] = e.fCharacter;
    code = e.fParent;
  }
  if (*depth >= kTableSize) return false;
  fStack[(*depth)++] = static_cast<uint8_t>(code);
  return true;
}

int GLzwCodec::Expand(std::istream& input, std::ostream& output) {
  // The expander reads only codes it has defined, so its banks are made as
  // the codes reach them: a short stream costs no dictionary of 35,023.
  FreeBanks();
  ResetCodes();
  fBits.OpenInput(input);
  uint32_t code = 0;
  for (;;) {
    // Start of the dictionary: a single byte follows.
    ClearCodesInUse();
    if (!fBits.ReadBits(&code, fWidth)) return 0;
    if (code == 256) return 1;
    if (code > 255) return 0;
    uint8_t last = static_cast<uint8_t>(code);
    output.put(static_cast<char>(last));
    if (!output) return 0;
    int32_t previous = static_cast<int32_t>(code);
    bool restart = false;
    while (!restart) {
      if (!fBits.ReadBits(&code, fWidth)) return 0;
      if (code == 256) return 1;
      if (code == 258) {
        restart = true;
        continue;
      }
      if (code == 257) {
        if (fWidth >= kMaxWidth) return 0;  // a width past the maximum
        ++fWidth;
        continue;
      }
      int32_t c = static_cast<int32_t>(code);
      if (c > fNextCode || fNextCode >= kTableSize) return 0;  // undefined code or full dictionary
      int32_t depth = 0;
      if (c == fNextCode) {
        fStack[depth++] = last;
        if (!DecodeString(previous, &depth)) return 0;
      } else if (!DecodeString(c, &depth)) {
        return 0;
      }
      last = fStack[depth - 1];
      while (depth > 0) output.put(static_cast<char>(fStack[--depth]));
      if (!output) return 0;
      std::unique_ptr<Entry[]>& bank = fBanks[fNextCode >> 8];
      if (!bank) bank.reset(new (std::nothrow) Entry[kBankSize]());
      if (!bank) return 0;
      At(fNextCode) = Entry{fNextCode, previous, last};
      ++fNextCode;
      previous = c;
    }
  }
}
