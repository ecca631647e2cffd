// Lays out a spooler answer: fixed records first, then the strings and blocks
// they point to, inside the caller's buffer.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/base/windef.h"

class KvPacker {
 public:
  explicit KvPacker(size_t fixedSize) : fSize(fixedSize) {}

  // Reserves room for a string (with NUL) or a block; answers its offset.
  size_t AddText(const std::u16string& text) {
    size_t at = Align(2);
    fItems.push_back({at, reinterpret_cast<const uint8_t*>(text.c_str()), (text.size() + 1) * 2});
    fSize = at + (text.size() + 1) * 2;
    return at;
  }
  // An 8-bit text (with NUL).
  size_t AddAnsi(const std::string& text) {
    size_t at = fSize;
    fItems.push_back({at, reinterpret_cast<const uint8_t*>(text.c_str()), text.size() + 1});
    fSize = at + text.size() + 1;
    return at;
  }
  size_t AddBlock(const std::vector<uint8_t>& data) {
    size_t at = Align(8);
    fItems.push_back({at, data.data(), data.size()});
    fSize = at + data.size();
    return at;
  }
  size_t Size() const { return fSize; }
  // Copies the strings and blocks into the buffer (which must hold Size()).
  void Fill(uint8_t* buffer) const {
    for (const auto& item : fItems)
      if (item.fSize) std::memcpy(buffer + item.fAt, item.fData, item.fSize);
  }

 private:
  struct Item {
    size_t fAt;
    const uint8_t* fData;
    size_t fSize;
  };
  size_t Align(size_t a) { return (fSize + a - 1) / a * a; }
  size_t fSize;
  std::vector<Item> fItems;
};
