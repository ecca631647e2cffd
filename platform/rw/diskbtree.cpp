// The on-disk B-tree (node layout in diskbtree.h).
#include "platform/rw/diskbtree.h"

#include <cstring>
#include <vector>

#include "platform/rw/filemgr.h"

namespace {
// Keeps a fixed-key B-tree as a sorted map in memory and converts it from and to the node blocks
// of a file manager. The constructor loads the nodes recursively from the recorded root; inserts,
// finds and removals then touch only the map, and no change reaches the file until Commit rebuilds
// the nodes bottom up. fNodes links the two ends: it holds the blocks that the next Commit must
// free. Commit only returns the new root offset to its caller.
constexpr uint8_t kLeaf = 0;
constexpr uint8_t kInner = 1;
constexpr size_t kNodeHeader = 3;

int CompareBytes(const char* a, const char* b, size_t length) { return std::strncmp(a, b, length); }

void Put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

uint32_t Get32(const char* p) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t{static_cast<unsigned char>(p[i])} << (8 * i);
  return v;
}
}  // namespace

bool RWBTreeOnDisk::Less::operator()(const std::string& a, const std::string& b) const {
  // Reads the comparison and key length through the tree at each call, which ties the map to this
  // one tree object.
  return tree->fCompare(a.data(), b.data(), tree->fKeyLength) < 0;
}

RWBTreeOnDisk::RWBTreeOnDisk(RWFileManager& file, unsigned, unsigned keyLength, unsigned halfOrder,
                             unsigned, Compare compare)
    : fFile(file),
      fKeyLength(keyLength ? keyLength : 16),
      fOrder(2 * (halfOrder ? halfOrder : 10)),
      fCompare(compare ? compare : &CompareBytes),
      fEntries(Less{this}) {
  if (fFile.Error() || fFile.Root() == 0) return;
  if (!Load(fFile.Root(), 0)) {
    fFile.SetError();
    fEntries.clear();
    fNodes.clear();
  }
  fSeen.clear();
}

std::string RWBTreeOnDisk::KeyOf(const char* key) const {
  // Pads with zero bytes or cuts to exactly fKeyLength, so a comparison may read that many bytes.
  // With length 4, "ab" gains two zeros and "abcdef" is filed as "abcd".
  std::string k(fKeyLength, '\0');
  if (key) std::strncpy(k.data(), key, fKeyLength);
  return k;
}

bool RWBTreeOnDisk::Load(uint32_t offset, unsigned depth) {
  if (depth >= kMaxDepth) return false;
  // A node reached twice would make a walk over a small file endless.
  if (!fSeen.insert(offset).second) return false;
  std::string node;
  if (!fFile.Read(offset, node) || node.size() < kNodeHeader) return false;
  fNodes.push_back(offset);
  const auto kind = static_cast<uint8_t>(node[0]);
  const uint32_t count = uint32_t{static_cast<unsigned char>(node[1])} |
                         uint32_t{static_cast<unsigned char>(node[2])} << 8;
  const size_t entry = kind == kLeaf ? fKeyLength + 4 : 4;
  // The size must fit the count exactly: three leaf entries with 16-byte keys take 3 + 3 * 20 = 63
  // bytes. A count of 0 is damage because Commit writes no empty nodes.
  if ((kind != kLeaf && kind != kInner) || count == 0 || count > fOrder ||
      node.size() != kNodeHeader + count * entry)
    return false;
  const char* p = node.data() + kNodeHeader;
  for (uint32_t i = 0; i < count; ++i, p += entry) {
    if (kind == kInner) {
      if (!Load(Get32(p), depth + 1)) return false;
      continue;
    }
    std::string key(p, fKeyLength);
    // fLastKey carries over from one leaf to the next, so the order is checked across the whole
    // tree, under the comparison given to the constructor.
    if (fAnyKey && fCompare(fLastKey.data(), key.data(), fKeyLength) >= 0) return false;
    fLastKey = key;
    fAnyKey = true;
    fEntries.emplace_hint(fEntries.end(), std::move(key), Get32(p + fKeyLength));
  }
  return true;
}

int RWBTreeOnDisk::InsertKeyAndValue(const char* key, uint32_t value) {
  return fEntries.emplace(KeyOf(key), value).second ? 1 : 0;
}

bool RWBTreeOnDisk::FindKeyAndValue(const char* key, uint32_t& value) const {
  auto found = fEntries.find(KeyOf(key));
  if (found == fEntries.end()) return false;
  value = found->second;
  return true;
}

bool RWBTreeOnDisk::RemoveKeyAndValue(const char* key, uint32_t& value) {
  auto found = fEntries.find(KeyOf(key));
  if (found == fEntries.end()) return false;
  value = found->second;
  fEntries.erase(found);
  return true;
}

// fNodes is kept, so the next Commit still frees the old blocks.
void RWBTreeOnDisk::Clear() { fEntries.clear(); }

uint32_t RWBTreeOnDisk::Commit() {
  for (uint32_t node : fNodes) fFile.Free(node);
  fNodes.clear();
  if (fFile.Error()) return 0;
  // Leaves first, then each level of inner nodes over the one below.
  std::vector<uint32_t> level;
  std::string node;
  auto flush = [&](uint8_t kind, uint32_t count) {
    node[0] = static_cast<char>(kind);
    node[1] = static_cast<char>(count & 0xFF);
    node[2] = static_cast<char>(count >> 8);
    uint32_t at = fFile.Store(node);
    if (at) fNodes.push_back(at);
    level.push_back(at);
  };
  uint32_t count = 0;
  for (const auto& [key, value] : fEntries) {
    if (count == 0) node.assign(kNodeHeader, '\0');
    node += key;
    Put32(node, value);
    if (++count == fOrder) {
      flush(kLeaf, count);
      count = 0;
    }
  }
  if (count) flush(kLeaf, count);
  // Each pass packs up to fOrder offsets into a node, so the levels shrink until one root remains.
  // With fOrder 20, 45 entries give leaves of 20, 20 and 5, then a root with 3 children.
  while (level.size() > 1) {
    std::vector<uint32_t> below;
    below.swap(level);
    count = 0;
    for (uint32_t child : below) {
      if (count == 0) node.assign(kNodeHeader, '\0');
      Put32(node, child);
      if (++count == fOrder) {
        flush(kInner, count);
        count = 0;
      }
    }
    if (count) flush(kInner, count);
  }
  if (fFile.Error() || level.empty()) return 0;
  return level.front();
}
