// Table and glyph caches (stored forms in fontcache.h).
#include "framework/pipeline/text/fontcache.h"

#include <cstring>

#include "framework/pipeline/chain/blockio.h"
#include "framework/pipeline/text/allowedread.h"
#include "framework/pipeline/text/tabledata.h"

// Caches font tables by slot and glyph data by glyph number, and stores both caches as persistent
// objects. A table cache has a fixed row of slots; a glyph cache has pages made on demand, whose
// entries own nodes of two byte blocks each. Putting takes ownership of what is passed in, and
// merging moves over only what the receiver lacks. Saving writes the root part, a version and then
// presence flags with the data behind them. Restoring reads everything into local storage first
// and replaces the contents only when the whole record was read.
KV_DEFINE_PERSISTENT(GTTTableCache)
KV_DEFINE_PERSISTENT(GGlyphCacheNode)
KV_DEFINE_PERSISTENT(GGlyphCache)
KV_DEFINE_ISKINDOF(GTTTableCache, MPersistentObject)
KV_DEFINE_ISKINDOF(GGlyphCacheNode, MPersistentObject)
KV_DEFINE_ISKINDOF(GGlyphCache, MPersistentObject)

using namespace kvpipe;

namespace {
constexpr uint32_t kVersion = 1;

// Two null blocks are equal and a null block differs from a non-null one; memcmp must not be given
// a null pointer even for zero bytes. Both blocks must hold at least n bytes, so callers compare
// the lengths first.
bool SameBytes(const uint8_t* a, const uint8_t* b, uint32_t n) {
  if (a == b) return true;
  if (!a || !b) return false;
  return std::memcmp(a, b, n) == 0;
}
}  // namespace

// GTTTableCache

GTTTableCache::GTTTableCache() = default;
// Copies the root part only; the cached tables stay with the original.
GTTTableCache::GTTTableCache(const GTTTableCache& other) : MPersistentObject(other) {}
GTTTableCache::~GTTTableCache() = default;

// Takes the bytes over and replaces whatever the slot held. Answers 0 for a slot out of range or a
// null block, which is destroyed with the argument.
int32_t GTTTableCache::Put(uint32_t slot, std::unique_ptr<GTableData> block) {
  if (slot >= kSlotCount || !block) return 0;
  Slot& s = fSlots[slot];
  s.length = block->GetLength();
  s.data = s.length ? block->TakeData() : nullptr;
  if (!s.data) s.length = 0;  // a copy that could not be made leaves an empty table
  // Kept apart from the length so that an empty table counts as stored: Get then answers an object
  // of length 0, not null.
  s.present = 1;
  ++fCount;
  return 1;
}

// Null means nothing was stored in the slot, while an object of length 0 means the table is known
// to be empty.
std::unique_ptr<GTableData> GTTTableCache::Get(uint32_t slot) const {
  if (slot >= kSlotCount || !fSlots[slot].present) return nullptr;
  const Slot& s = fSlots[slot];
  if (s.length == 0) return std::make_unique<GTableData>(nullptr, 0, 1);
  return std::make_unique<GTableData>(s.data.get(), s.length, 0);
}

// The receiver's own tables win. If both hold slot 3, this one keeps its table and the other's
// stays where it was.
void GTTTableCache::MergeFrom(GTTTableCache& other) {
  if (&other == this) return;
  for (uint32_t i = 0; i < kSlotCount; ++i) {
    if (!other.fSlots[i].present || fSlots[i].present) continue;
    fSlots[i] = std::move(other.fSlots[i]);
    // Moving takes the bytes but leaves the flag and length behind, so the slot is reset to keep
    // the other cache from claiming bytes it no longer has.
    other.fSlots[i] = Slot();
  }
}

bool GTTTableCache::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  // Requires exactly the same class, which makes the static_cast below valid.
  if (!other || other->IsA() != IsA() || !MPersistentObject::IsEqualTo(other)) return false;
  auto* o = static_cast<const GTTTableCache*>(other);
  for (uint32_t i = 0; i < kSlotCount; ++i) {
    const Slot& a = fSlots[i];
    const Slot& b = o->fSlots[i];
    // Lengths must match before the bytes are compared, because a.length is used for both blocks.
    if (a.present != b.present || a.length != b.length) return false;
    if (!SameBytes(a.data.get(), b.data.get(), a.length)) return false;
  }
  return true;
}

RWspace GTTTableCache::BinaryStoreSize() const {
  // The 9 bytes are the version (4), the slot count (1) and fCount (4); each slot adds a 4-byte
  // flag.
  RWspace size = MPersistentObject::BinaryStoreSize() + 9 + kSlotCount * 4;
  for (const Slot& s : fSlots) {
    // A present table of 100 bytes adds 104, its length field included. These sums must follow
    // what Save writes.
    if (s.present) size += 4 + s.length;
  }
  return size;
}

template <class Out>
void GTTTableCache::Save(Out& out) const {
  // Qualified because the member function Put hides the namespace function of the same name.
  kvpipe::Put(out, kVersion);
  // Written as one byte, so kSlotCount must not exceed 255.
  kvpipe::Put(out, static_cast<uint8_t>(kSlotCount));
  kvpipe::Put(out, fCount);
  for (const Slot& s : fSlots) {
    kvpipe::Put(out, s.present ? int32_t{1} : int32_t{0});
    if (!s.present) continue;
    kvpipe::Put(out, s.length);
    PutBlock(out, s.data.get(), s.length);
  }
}

template <class In>
void GTTTableCache::Restore(In& in) {
  if (GetVersion(in) != kVersion) return;
  uint8_t slots = 0;
  uint32_t count = 0;
  if (!kvpipe::Get(in, slots) || !kvpipe::Get(in, count)) return;
  // A larger count would index past the array. A smaller one is accepted, and the remaining slots
  // stay empty.
  if (slots > kSlotCount) {
    RWRejectObject(in);
    return;
  }
  std::array<Slot, kSlotCount> read;
  for (uint32_t i = 0; i < slots; ++i) {
    int32_t present = 0;
    if (!kvpipe::Get(in, present)) return;
    // Any flag other than 1 means an absent table, with no length or bytes behind it.
    if (present != 1) continue;
    Slot& s = read[i];
    s.present = 1;
    if (!kvpipe::Get(in, s.length) || !GetBlock(in, s.length, s.data)) return;
  }
  // Reached only after every slot was read; the earlier returns leave the cache as it was.
  fCount = count;
  fSlots = std::move(read);
}

void GTTTableCache::SaveToStream(RWvostream& s) const {
  MPersistentObject::SaveToStream(s);
  Save(s);
}
void GTTTableCache::SaveToFile(RWFile& f) const {
  MPersistentObject::SaveToFile(f);
  Save(f);
}
void GTTTableCache::RestoreFromStream(RWvistream& s) {
  MPersistentObject::RestoreFromStream(s);
  Restore(s);
}
void GTTTableCache::RestoreFromFile(RWFile& f) {
  MPersistentObject::RestoreFromFile(f);
  Restore(f);
}

// GGlyphCacheNode

GGlyphCacheNode::GGlyphCacheNode() = default;
GGlyphCacheNode::GGlyphCacheNode(const GGlyphCacheNode& other) : MPersistentObject(other) {}
GGlyphCacheNode::~GGlyphCacheNode() = default;

// Either argument may be null and then leaves its block empty.
GGlyphCacheNode::GGlyphCacheNode(std::unique_ptr<GTableData> first,
                                 std::unique_ptr<GTableData> second) {
  for (auto [block, into] : {std::pair{first.get(), &fFirst}, std::pair{second.get(), &fSecond}}) {
    if (!block) continue;
    into->data = block->TakeData();
    // A length is kept only together with bytes, so a block without data always reports 0.
    into->length = into->data ? block->GetLength() : 0;
  }
}

// Fills only the halves that are empty here. If this node has a first block of 10 bytes and the
// other has 20 and 8, the result is 10 and 8; the other's 20 are destroyed with it.
void GGlyphCacheNode::Absorb(std::unique_ptr<GGlyphCacheNode> other) {
  if (!other || other.get() == this) return;
  for (auto [here, there] :
       {std::pair{&fFirst, &other->fFirst}, std::pair{&fSecond, &other->fSecond}}) {
    if (here->length == 0 && there->length != 0) {
      *here = std::move(*there);
      *there = Block();
    }
  }
}

// Null when the node holds no bytes for this half.
std::unique_ptr<GTableData> GGlyphCacheNode::GetFirst() const {
  if (!fFirst.data) return nullptr;
  return std::make_unique<GTableData>(fFirst.data.get(), fFirst.length, 0);
}

std::unique_ptr<GTableData> GGlyphCacheNode::GetSecond() const {
  if (!fSecond.data) return nullptr;
  return std::make_unique<GTableData>(fSecond.data.get(), fSecond.length, 0);
}

bool GGlyphCacheNode::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  if (!other || other->IsA() != IsA() || !MPersistentObject::IsEqualTo(other)) return false;
  auto* o = static_cast<const GGlyphCacheNode*>(other);
  if (fFirst.length != o->fFirst.length) return false;
  return SameBytes(fFirst.data.get(), o->fFirst.data.get(), fFirst.length);
}

RWspace GGlyphCacheNode::BinaryStoreSize() const {
  // The 12 bytes are the version and the two lengths. Blocks of 10 and 6 bytes therefore add 28 to
  // the root part.
  return MPersistentObject::BinaryStoreSize() + 12 + fFirst.length + fSecond.length;
}

template <class Out>
void GGlyphCacheNode::Save(Out& out) const {
  kvpipe::Put(out, kVersion);
  for (const Block* b : {&fFirst, &fSecond}) {
    kvpipe::Put(out, b->length);
    PutBlock(out, b->data.get(), b->length);
  }
}

template <class In>
void GGlyphCacheNode::Restore(In& in) {
  if (GetVersion(in) != kVersion) return;
  // Both blocks are read before either is assigned, so a short record cannot leave a node with one
  // new and one old half.
  Block read[2];
  for (Block& b : read) {
    if (!kvpipe::Get(in, b.length) || !GetBlock(in, b.length, b.data)) return;
  }
  fFirst = std::move(read[0]);
  fSecond = std::move(read[1]);
}

void GGlyphCacheNode::SaveToStream(RWvostream& s) const {
  MPersistentObject::SaveToStream(s);
  Save(s);
}
void GGlyphCacheNode::SaveToFile(RWFile& f) const {
  MPersistentObject::SaveToFile(f);
  Save(f);
}
void GGlyphCacheNode::RestoreFromStream(RWvistream& s) {
  MPersistentObject::RestoreFromStream(s);
  Restore(s);
}
void GGlyphCacheNode::RestoreFromFile(RWFile& f) {
  MPersistentObject::RestoreFromFile(f);
  Restore(f);
}

// GGlyphCache

GGlyphCache::GGlyphCache() = default;
// As with the table cache, a copy takes over no pages.
GGlyphCache::GGlyphCache(const GGlyphCache& other) : MPersistentObject(other) {}
GGlyphCache::~GGlyphCache() = default;

// Creates the page on first use. The index is not checked, so the caller must keep it below
// kPageCount.
GGlyphCache::Page& GGlyphCache::MakePage(uint32_t page) {
  if (!fPages[page]) fPages[page] = std::make_unique<Page>();
  return *fPages[page];
}

void GGlyphCache::Put(uint16_t glyph, std::unique_ptr<GGlyphCacheNode> node) {
  if (!node) return;
  // The quotient picks the page and the remainder the entry. There is no range check, so the pages
  // together must cover all 65536 values of a 16-bit glyph number.
  auto& entry = MakePage(glyph / kEntriesPerPage)[glyph % kEntriesPerPage];
  if (!entry) {
    entry = std::move(node);
  } else if (entry != node) {
    // The node already in place stays, so pointers handed out by Find remain valid; the new node
    // only supplies missing halves.
    entry->Absorb(std::move(node));
  }
  // Counts a put that was absorbed as well as one that filled an empty entry.
  ++fCount;
}

// The cache keeps ownership of the answer. Null stands for a missing page as well as an empty
// entry.
GGlyphCacheNode* GGlyphCache::Find(uint16_t glyph) const {
  const auto& page = fPages[glyph / kEntriesPerPage];
  return page ? (*page)[glyph % kEntriesPerPage].get() : nullptr;
}

// Works on whole nodes: where both caches have one, nothing is combined, unlike in Put.
void GGlyphCache::MergeFrom(GGlyphCache& other) {
  if (&other == this) return;
  for (uint32_t p = 0; p < kPageCount; ++p) {
    if (!other.fPages[p]) continue;
    for (uint32_t e = 0; e < kEntriesPerPage; ++e) {
      auto& there = (*other.fPages[p])[e];
      if (!there || (fPages[p] && (*fPages[p])[e])) continue;
      // The page is made only once a node moves into it. Empty pages would be stored entry by
      // entry and would make IsEqualTo tell them from missing ones.
      MakePage(p)[e] = std::move(there);
    }
  }
}

bool GGlyphCache::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  if (!other || other->IsA() != IsA() || !MPersistentObject::IsEqualTo(other)) return false;
  auto* o = static_cast<const GGlyphCache*>(other);
  for (uint32_t p = 0; p < kPageCount; ++p) {
    const Page* a = fPages[p].get();
    const Page* b = o->fPages[p].get();
    // Each page has a single owner, so for two different caches this holds only when both pages
    // are missing.
    if (a == b) continue;
    if (!a || !b) return false;
    for (uint32_t e = 0; e < kEntriesPerPage; ++e) {
      const GGlyphCacheNode* x = (*a)[e].get();
      const GGlyphCacheNode* y = (*b)[e].get();
      if (x == y) continue;
      if (!x || !y || !x->IsEqualTo(y)) return false;
    }
  }
  return true;
}

RWspace GGlyphCache::BinaryStoreSize() const {
  // The 12 bytes are the version (4), the page and entry counts (2 each) and fCount (4).
  RWspace size = MPersistentObject::BinaryStoreSize() + 12;
  for (const auto& page : fPages) {
    size += 4;
    if (!page) continue;
    // Every entry of an existing page costs a 4-byte flag, even without a node; a missing page
    // costs only its own flag.
    for (const auto& node : *page) size += 4 + (node ? RWReferenceStoreSize(node.get()) : 0);
  }
  return size;
}

template <class Out>
void GGlyphCache::Save(Out& out) const {
  kvpipe::Put(out, kVersion);
  kvpipe::Put(out, static_cast<uint16_t>(kPageCount));
  kvpipe::Put(out, static_cast<uint16_t>(kEntriesPerPage));
  kvpipe::Put(out, fCount);
  for (const auto& page : fPages) {
    kvpipe::Put(out, page ? int32_t{1} : int32_t{0});
    if (!page) continue;
    for (const auto& node : *page) {
      kvpipe::Put(out, node ? int32_t{1} : int32_t{0});
      if (node) RWWriteObject(out, node.get());
    }
  }
}

template <class In>
void GGlyphCache::Restore(In& in) {
  if (GetVersion(in) != kVersion) return;
  uint16_t pages = 0, entries = 0;
  uint32_t count = 0;
  if (!kvpipe::Get(in, pages) || !kvpipe::Get(in, entries) || !kvpipe::Get(in, count)) return;
  // Larger dimensions would index outside the pages. Smaller ones are accepted and leave the rest
  // empty.
  if (pages > kPageCount || entries > kEntriesPerPage) {
    RWRejectObject(in);
    return;
  }
  // Owns the nodes read so far, so each early return below frees them and leaves this cache
  // unchanged.
  GGlyphCache read;
  for (uint32_t p = 0; p < pages; ++p) {
    int32_t present = 0;
    if (!kvpipe::Get(in, present)) return;
    if (present != 1) continue;
    for (uint32_t e = 0; e < entries; ++e) {
      if (!kvpipe::Get(in, present)) return;
      // The variable now holds the entry's flag; the page's flag has already been used.
      if (present != 1) continue;
      MPersistentObject* object = nullptr;
      bool fresh = false;
      // Spool files are written where others can write: the class is
      // checked before anything is made of it.
      if (!ReadAllowedObject(in, kGGlyphCacheNodeID, object, &fresh)) return;
      // A null reference leaves the entry empty and reading goes on.
      if (!object) continue;
      if (!fresh) {
        // A node read earlier belongs to its first holder; two entries
        // must never own one node.
        RWRejectObject(in);
        return;
      }
      // The entry becomes the node's owner. Because the page is made here, a page stored without
      // nodes comes back as a missing page.
      read.MakePage(p)[e].reset(dynamic_cast<GGlyphCacheNode*>(object));
    }
  }
  fCount = count;
  fPages = std::move(read.fPages);
}

// The root part goes first in all four functions below, so that reading meets the fields in the
// order they were written.
void GGlyphCache::SaveToStream(RWvostream& s) const {
  MPersistentObject::SaveToStream(s);
  Save(s);
}
void GGlyphCache::SaveToFile(RWFile& f) const {
  MPersistentObject::SaveToFile(f);
  Save(f);
}
void GGlyphCache::RestoreFromStream(RWvistream& s) {
  MPersistentObject::RestoreFromStream(s);
  Restore(s);
}
void GGlyphCache::RestoreFromFile(RWFile& f) {
  MPersistentObject::RestoreFromFile(f);
  Restore(f);
}
