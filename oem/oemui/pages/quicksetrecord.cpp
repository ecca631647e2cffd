// The stored record of a Quick Set (REG_BINARY, little-endian):
//   0     u32        total size of the record
//   4     u32        kind (2: the block carries the poster tiles)
//   8     u32        name length L in characters (82)
//   12    2L bytes   name, UTF-16LE, terminated
//         u32        block length B (1768)
//         B bytes    the settings block
//         u32        entry count n
//         n entries  key, ".", value, "^"; each string its UTF-16LE units
//                    and three zero bytes (2 x length + 3 bytes)
//   end   2 bytes    zero
// so a record of today's lengths is 1952 + sum(2k + 2v + 8) + 2 bytes.
#include <algorithm>

#include "oem/oemui/quicksets.h"
#include "oem/shared/oemhelper.h"

namespace {

constexpr BYTE kSeparator = 0x2E;  // "."
constexpr BYTE kEntryEnd = 0x5E;   // "^"

}  // namespace

std::vector<BYTE> SerializeQuickSet(QuickSet* set) {
  size_t total = kQuickSetHeadSize + 2;
  for (const QuickSetEntry& e : set->entries) total += 2 * e.key.size() + 2 * e.value.size() + 8;
  set->totalSize = static_cast<DWORD>(total);
  std::vector<BYTE> record(total, 0);
  const OemHelper h;
  BYTE* cursor = record.data();
  h.BlobWriteDword(&cursor, set->totalSize);
  h.BlobWriteDword(&cursor, set->kind);
  h.BlobWriteDword(&cursor, kQuickSetNameChars);
  const std::u16string name = set->name.substr(0, kQuickSetNameChars - 1);
  for (char16_t c : name) {
    h.BlobWriteByte(&cursor, static_cast<BYTE>(c));
    h.BlobWriteByte(&cursor, static_cast<BYTE>(c >> 8));
  }
  cursor = record.data() + 12 + 2 * kQuickSetNameChars;
  h.BlobWriteDword(&cursor, kQuickSetBlockSize);
  std::copy(set->block.begin(), set->block.end(), cursor);
  cursor += kQuickSetBlockSize;
  h.BlobWriteDword(&cursor, static_cast<DWORD>(set->entries.size()));
  for (const QuickSetEntry& e : set->entries) {
    h.BlobWriteWideString(&cursor, e.key);
    h.BlobWriteByte(&cursor, kSeparator);
    h.BlobWriteWideString(&cursor, e.value);
    h.BlobWriteByte(&cursor, kEntryEnd);
  }
  return record;
}

bool ReadQuickSetRecord(const BYTE* data, size_t size, bool refuseShortNames, QuickSet* set) {
  if (!data || !set) return false;
  const OemHelper h;
  const BYTE* cursor = data;
  const BYTE* const end = data + size;
  const auto has = [&](size_t bytes) { return static_cast<size_t>(end - cursor) >= bytes; };
  if (!has(12)) return false;
  QuickSet read;
  read.totalSize = h.BlobReadDword(&cursor);
  read.kind = h.BlobReadDword(&cursor);
  read.nameLength = h.BlobReadDword(&cursor);
  if (read.nameLength > kQuickSetNameChars) return false;
  if (refuseShortNames && read.nameLength < kQuickSetNameChars) return false;
  if (!has(2 * size_t{read.nameLength} + 4)) return false;
  for (DWORD i = 0; i < read.nameLength; ++i, cursor += 2) {
    const char16_t c = static_cast<char16_t>(cursor[0] | cursor[1] << 8);
    if (c == 0) {
      cursor += 2 * (read.nameLength - i);
      break;
    }
    if (read.name.size() < kQuickSetNameChars - 1) read.name.push_back(c);
  }
  read.blockLength = h.BlobReadDword(&cursor);
  if (read.blockLength > kQuickSetBlockSize || !has(size_t{read.blockLength} + 4)) return false;
  std::copy(cursor, cursor + read.blockLength, read.block.begin());
  cursor += read.blockLength;
  const DWORD count = h.BlobReadDword(&cursor);
  for (DWORD i = 0; i < count; ++i) {
    QuickSetEntry e;
    if (!h.BlobReadWideString(&cursor, end, &e.key) || !has(1)) return false;
    const bool pair = h.BlobReadByte(&cursor) == kSeparator;
    if (pair && !h.BlobReadWideString(&cursor, end, &e.value)) return false;
    if (!has(1)) return false;
    h.BlobReadByte(&cursor);
    if (pair) read.entries.push_back(std::move(e));
  }
  read.flags = set->flags;
  read.index = set->index;
  *set = std::move(read);
  return true;
}
