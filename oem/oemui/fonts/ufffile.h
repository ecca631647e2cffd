// The universal driver's font file ("UFF1"): its 48-byte header, its
// directory of 36-byte entries and its data blocks, read within the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/base/windef.h"

namespace kvfonts {

inline constexpr size_t kUffHeaderSize = 48;
inline constexpr size_t kUffEntrySize = 36;
inline constexpr size_t kDataHeaderSize = 16;

// One directory entry whose name and blocks all lie inside the file.
struct UffEntry {
  size_t at;                 // the entry's offset
  std::u16string name;       // the font name
  size_t nameAt, nameBytes;  // the name with its zero
  size_t cartridgeAt = 0, cartridgeBytes = 0;
  // Font, glyph and variable data: each block's offset and whole size
  // (its header and the bytes its size field gives); 0 when absent.
  size_t blockAt[3] = {}, blockBytes[3] = {};
};

// The entries of a font file, in directory order. False when the file does
// not start with the signature. The directory is read by the header's
// count as far as it lies inside the file; an entry whose name, cartridge
// name or blocks do not lie inside is left out.
bool ReadUffDirectory(const BYTE* data, size_t size, std::vector<UffEntry>* entries);

// A file header for `fonts` fonts: directory offset 48 and flags 1, both 0
// without fonts.
void PutUffHeader(std::vector<BYTE>* out, uint32_t fonts, uint32_t glyphBlocks,
                  uint32_t variableBlocks);

}  // namespace kvfonts
