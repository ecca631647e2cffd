// The table cache and the two-level glyph cache of a TrueType reader; both
// are stored with the reader, so that a reader saved with its font keeps
// what it has read.
//
// Stored parts, each after the root part:
//   GTTTableCache   version:u32 (1) slots:u8 (26) count:u32
//                   slots x (present:i32 [length:u32 bytes:u8[length]])
//                   (length and bytes only when present is 1)
//   GGlyphCache     version:u32 (1) pages:u16 (256) entries:u16 (256) count:u32
//                   pages x (present:i32 [entries x (present:i32 [node:object-reference])])
//   GGlyphCacheNode version:u32 (1) first-length:u32 first:u8[first-length]
//                   second-length:u32 second:u8[second-length]
// A stored slot, page or entry count above the cache's size is refused: the
// restore fails and the cache stays empty.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "framework/object/persist/persist.h"

class GTableData;

class GTTTableCache : public MPersistentObject {
  KV_DECLARE_PERSISTENT(GTTTableCache)

 public:
  static constexpr uint32_t kSlotCount = 26;

  GTTTableCache();
  // A copy starts with every slot empty.
  GTTTableCache(const GTTTableCache& other);
  ~GTTTableCache() override;

  RWspace BinaryStoreSize() const override;
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 872, 751
  bool IsEqualTo(const MPersistentObject* other) const override;

  // Stores the block's bytes in the slot (0 to 25; another index is
  // refused and answers 0). The block is consumed.
  int32_t Put(uint32_t slot, std::unique_ptr<GTableData> block);
  // A view of the slot's bytes (an empty owning block for an empty table),
  // or none when the slot holds no table.
  std::unique_ptr<GTableData> Get(uint32_t slot) const;
  uint32_t GetCount() const { return fCount; }
  // Moves every table that the other cache holds and this one lacks.
  virtual void MergeFrom(GTTTableCache& other);

 private:
  struct Slot {
    int32_t present = 0;
    uint32_t length = 0;
    std::unique_ptr<uint8_t[]> data;
  };
  template <class In>
  void Restore(In& in);
  template <class Out>
  void Save(Out& out) const;

  uint32_t fCount = 0;
  std::array<Slot, kSlotCount> fSlots;
};

class GGlyphCacheNode : public MPersistentObject {
  KV_DECLARE_PERSISTENT(GGlyphCacheNode)

 public:
  GGlyphCacheNode();
  // Each given block's bytes become the node's; the blocks are consumed.
  GGlyphCacheNode(std::unique_ptr<GTableData> first, std::unique_ptr<GTableData> second);
  // A copy starts with both blocks empty.
  GGlyphCacheNode(const GGlyphCacheNode& other);
  ~GGlyphCacheNode() override;

  RWspace BinaryStoreSize() const override;
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 870, 751
  // The first blocks only: the second is derived from it.
  bool IsEqualTo(const MPersistentObject* other) const override;

  // Takes every block that is empty here and not there; the other node is
  // consumed.
  virtual void Absorb(std::unique_ptr<GGlyphCacheNode> other);
  // Views of the blocks, or none when a block is empty.
  virtual std::unique_ptr<GTableData> GetFirst() const;
  virtual uint32_t GetFirstLength() const { return fFirst.length; }
  virtual std::unique_ptr<GTableData> GetSecond() const;
  virtual uint32_t GetSecondLength() const { return fSecond.length; }

 private:
  struct Block {
    uint32_t length = 0;
    std::unique_ptr<uint8_t[]> data;
  };
  template <class In>
  void Restore(In& in);
  template <class Out>
  void Save(Out& out) const;

  Block fFirst;
  Block fSecond;
};

class GGlyphCache : public MPersistentObject {
  KV_DECLARE_PERSISTENT(GGlyphCache)

 public:
  static constexpr uint32_t kPageCount = 256;
  static constexpr uint32_t kEntriesPerPage = 256;

  GGlyphCache();
  // A copy starts with no pages.
  GGlyphCache(const GGlyphCache& other);
  ~GGlyphCache() override;

  RWspace BinaryStoreSize() const override;
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 869, 751
  bool IsEqualTo(const MPersistentObject* other) const override;

  // Stores the node, or lets the stored one absorb it; count + 1 either way.
  void Put(uint16_t glyph, std::unique_ptr<GGlyphCacheNode> node);
  GGlyphCacheNode* Find(uint16_t glyph) const;
  uint32_t GetCount() const { return fCount; }
  int32_t HasPage(uint32_t page) const { return page < kPageCount && fPages[page] != nullptr; }
  // Moves every node of the other cache whose entry is empty here.
  virtual void MergeFrom(GGlyphCache& other);

 private:
  using Page = std::array<std::unique_ptr<GGlyphCacheNode>, kEntriesPerPage>;
  Page& MakePage(uint32_t page);
  template <class In>
  void Restore(In& in);
  template <class Out>
  void Save(Out& out) const;

  uint32_t fCount = 0;
  std::array<std::unique_ptr<Page>, kPageCount> fPages;
};
