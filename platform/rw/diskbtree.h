// The on-disk B-tree: keys of a fixed length (16 characters by default)
// mapped to 32-bit values, kept in the blocks of a file manager.
//
// The tree is read whole when it is made and written whole by Commit, as
// nodes of at most 2 * half-order entries:
//   node  := kind:u8 (0 leaf, 1 inner) count:u16 entry{count}
//   leaf entry  := key:char[key-length] value:u32
//   inner entry := child:u32 (offset of a node block)
// A tree deeper than kMaxDepth, a node whose count disagrees with its size,
// or keys not in strictly ascending order (a key filed twice) are damage:
// the file manager's error is set and the tree is empty.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

class RWFileManager;

class RWBTreeOnDisk {
 public:
  // Compares two keys of the tree's key length.
  using Compare = int (*)(const char* a, const char* b, size_t length);
  static constexpr unsigned kMaxDepth = 8;

  // Reads the tree whose root the file manager recorded (none: empty).
  // buffers and minFill are accepted for the interface; the tree stays in
  // memory while the file is open. compare null: strncmp over the length.
  RWBTreeOnDisk(RWFileManager& file, unsigned buffers, unsigned keyLength = 16,
                unsigned halfOrder = 10, unsigned minFill = 10, Compare compare = nullptr);
  RWBTreeOnDisk(const RWBTreeOnDisk&) = delete;
  RWBTreeOnDisk& operator=(const RWBTreeOnDisk&) = delete;

  // 1 inserted; 0 when the key is there already (nothing changes).
  int InsertKeyAndValue(const char* key, uint32_t value);
  // True with the key's value.
  bool FindKeyAndValue(const char* key, uint32_t& value) const;
  // True when the key was there; its value is handed back.
  bool RemoveKeyAndValue(const char* key, uint32_t& value);
  void Clear();
  size_t Entries() const { return fEntries.size(); }

  // Frees the nodes of the committed tree and writes the current one;
  // the new root's offset (0 when empty), or 0 with the file's error set.
  uint32_t Commit();

 private:
  struct Less {
    const RWBTreeOnDisk* tree;
    bool operator()(const std::string& a, const std::string& b) const;
  };
  std::string KeyOf(const char* key) const;
  bool Load(uint32_t offset, unsigned depth);

  RWFileManager& fFile;
  unsigned fKeyLength;
  unsigned fOrder;  // entries a node holds
  Compare fCompare;
  std::map<std::string, uint32_t, Less> fEntries;
  std::vector<uint32_t> fNodes;        // blocks of the committed tree
  std::unordered_set<uint32_t> fSeen;  // while loading: nodes read
  std::string fLastKey;                // while loading: keys must ascend
  bool fAnyKey = false;
};
