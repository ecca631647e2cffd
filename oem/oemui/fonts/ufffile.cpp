// The universal driver's font file, read within its bytes.
#include "oem/oemui/fonts/ufffile.h"

#include <cstring>

#include "oem/oemui/fonts/fontmetrics.h"

namespace kvfonts {

namespace {

// Reads a font file's directory into entries that later code can follow by offset, and writes the
// header of a new file. The number and place of the entries come from the header, and each offset
// an entry holds is checked against the file's size before the bytes behind it are used. U32 gives
// 0 for a field that does not fit, which the directory walk then treats as an absent one. An entry
// that fails a check is left out and the walk goes on with the next.
uint32_t U32(const BYTE* data, size_t size, size_t at) {
  if (at > size || size - at < 4) return 0;
  return uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
         uint32_t(data[at + 3]) << 24;
}

// The bytes of a UTF-16 text with its zero at `at`; 0 when it does not end
// inside the file.
size_t WideBytes(const BYTE* data, size_t size, size_t at) {
  // Steps by whole characters from `at`, so two zero bytes that belong to neighbouring characters
  // do not end the text. "AB" gives 6: two characters and the zero.
  for (size_t i = at; i + 1 < size; i += 2)
    if (data[i] == 0 && data[i + 1] == 0) return i + 2 - at;
  return 0;
}

}  // namespace

bool ReadUffDirectory(const BYTE* data, size_t size, std::vector<UffEntry>* entries) {
  entries->clear();
  if (size < 4 || std::memcmp(data, "UFF1", 4) != 0) return false;
  const uint32_t count = U32(data, size, 12);
  const size_t directory = U32(data, size, 24);
  for (uint32_t i = 0; i < count; ++i) {
    const size_t at = directory + size_t{i} * kUffEntrySize;
    // With the directory at 48, entry 2 starts at 48 + 2 * 36 = 120 and needs the file to reach
    // 156. Later entries lie further on, so the first that does not fit ends the walk, however
    // large the count.
    if (directory == 0 || at > size || size - at < kUffEntrySize) break;
    UffEntry e;
    e.at = at;
    e.nameAt = U32(data, size, at + 16);
    e.nameBytes = e.nameAt ? WideBytes(data, size, e.nameAt) : 0;
    if (!e.nameBytes) continue;
    e.cartridgeAt = U32(data, size, at + 20);
    if (e.cartridgeAt) {
      e.cartridgeBytes = WideBytes(data, size, e.cartridgeAt);
      if (!e.cartridgeBytes) continue;
    }
    bool inside = true;
    for (int b = 0; b < 3; ++b) {
      const size_t block = U32(data, size, at + 24 + 4 * b);
      if (!block) continue;
      if (block > size || size - block < kDataHeaderSize) {
        inside = false;
        break;
      }
      const size_t headerSize = data[block + 4] | data[block + 5] << 8;
      const size_t dataSize = U32(data, size, block + 8);
      // The header size is tested first, so the second subtraction cannot wrap. In a file of 200
      // bytes a block at 150 with a 16-byte header can hold at most 34 bytes of data.
      if (headerSize < kDataHeaderSize || headerSize > size - block ||
          dataSize > size - block - headerSize) {
        inside = false;
        break;
      }
      e.blockAt[b] = block;
      e.blockBytes[b] = headerSize + dataSize;
    }
    if (!inside) continue;
    for (size_t c = 0; c + 2 < e.nameBytes; c += 2)
      e.name.push_back(static_cast<char16_t>(data[e.nameAt + c] | data[e.nameAt + c + 1] << 8));
    entries->push_back(std::move(e));
  }
  return true;
}

void PutUffHeader(std::vector<BYTE>* out, uint32_t fonts, uint32_t glyphBlocks,
                  uint32_t variableBlocks) {
  // A buffer that is already longer keeps its length and what follows the header, so the header
  // can be filled in after the data.
  if (out->size() < kUffHeaderSize) out->resize(kUffHeaderSize, 0);
  std::memcpy(out->data(), "UFF1", 4);
  PutU32(out, 4, 0x00010001);
  PutU32(out, 8, kUffHeaderSize);
  PutU32(out, 12, fonts);
  PutU32(out, 16, glyphBlocks);
  PutU32(out, 20, variableBlocks);
  PutU32(out, 24, fonts ? kUffHeaderSize : 0);
  PutU32(out, 28, fonts ? 1 : 0);
}

}  // namespace kvfonts
