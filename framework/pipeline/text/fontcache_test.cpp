// Byte blocks, table and glyph caches and sparse bit sets.
#include "framework/pipeline/text/fontcache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "framework/pipeline/text/sparsebitset.h"
#include "framework/pipeline/text/tabledata.h"
#include "testing/fonttest.h"
#include "testing/pipetest.h"

using namespace pipetest;
using namespace fonttest;

namespace {

// Copies the characters into a new block that the table data then owns, so the result outlives the
// string. The length is the string's size without a terminator: Owned("head") holds 4 bytes.
std::unique_ptr<GTableData> Owned(const std::string& s) {
  auto bytes =
      CopyBytes(reinterpret_cast<const uint8_t*>(s.data()), static_cast<uint32_t>(s.size()));
  return std::make_unique<GTableData>(std::move(bytes), static_cast<uint32_t>(s.size()));
}

// A null block and a block without data both give "", so tests that must tell a missing table from
// an empty one check the pointer or the length instead.
std::string Bytes(const GTableData* d) {
  return d && d->GetData()
             ? std::string(reinterpret_cast<const char*>(d->GetData()), d->GetLength())
             : "";
}

// The file form of one new object: magic, class id, its parts.
std::string SaveFile(const RWCollectable& object) {
  RWFile file;
  RWWriteObject(file, &object);
  return file.MemoryContents();
}

// The classes are registered first because the reader has to make an object from a stored class
// id. The pointer starts null, so a refused form comes back as null; otherwise the caller owns the
// result.
std::unique_ptr<MPersistentObject> RestoreFile(const std::string& bytes) {
  RegisterTestClasses();
  RWFile file;
  file.Write(bytes.data(), bytes.size());
  file.SeekToBegin();
  MPersistentObject* read = nullptr;
  MPersistentObject::ReadFromFile(file, read);
  return std::unique_ptr<MPersistentObject>(read);
}

// The root part in front of each object's own fields. The instance number must match the one given
// with SetInstanceNumber, or the golden bytes differ.
std::string Root(uint32_t instance) { return U32(1) + U32(0) + U32(instance); }

TEST(TableData, TakeCloneAndMakeOwned) {
  const uint8_t bytes[] = {1, 2, 3};
  // The final 0 makes this a view: it points at the local array and does not free it.
  GTableData view(bytes, 3, 0);
  auto copy = view.TakeData();  // a view hands out a copy
  ASSERT_NE(copy.get(), nullptr);
  EXPECT_NE(copy.get(), bytes);
  EXPECT_EQ(0, std::memcmp(copy.get(), bytes, 3));
  EXPECT_EQ(view.GetData(), bytes);

  auto owning = Owned("xyz");
  const uint8_t* data = owning->GetData();
  auto clone = owning->Clone();  // the owned bytes move to the clone
  EXPECT_EQ(clone->GetData(), data);
  EXPECT_TRUE(clone->OwnsData());
  EXPECT_FALSE(owning->OwnsData());
  EXPECT_EQ(owning->GetData(), data);  // still a view of them

  // No data gives null rather than an allocation of length 0.
  EXPECT_EQ(GTableData(nullptr, 0, 0).TakeData(), nullptr);
  // Taking ownership replaces the pointer with the object's own copy, so the address moves away
  // from the array.
  EXPECT_EQ(1, view.MakeOwned());
  EXPECT_TRUE(view.OwnsData());
  EXPECT_NE(view.GetData(), bytes);
}

TEST(TableCache, PutGetAndEmptyTables) {
  GTTTableCache cache;
  EXPECT_EQ(1, cache.Put(1, Owned("head")));
  // A table of length 0 is still a table: it fills the slot and counts, and Get answers a block
  // rather than null.
  EXPECT_EQ(1, cache.Put(4, std::make_unique<GTableData>(nullptr, 0, 0)));
  EXPECT_EQ(0, cache.Put(26, Owned("x")));  // no such slot
  EXPECT_EQ(2u, cache.GetCount());
  auto head = cache.Get(1);
  EXPECT_EQ("head", Bytes(head.get()));
  EXPECT_FALSE(head->OwnsData());
  EXPECT_EQ(head->GetData(), cache.Get(1)->GetData());  // a view, not a copy
  auto empty = cache.Get(4);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(0u, empty->GetLength());
  EXPECT_EQ(nullptr, cache.Get(2));
  // The count follows successful calls of Put, not filled slots: two slots are in use, yet it goes
  // from 2 to 3. The view in head was taken from the old bytes and is not read again.
  cache.Put(1, Owned("again"));  // a slot put again still counts
  EXPECT_EQ(3u, cache.GetCount());
  EXPECT_EQ("again", Bytes(cache.Get(1).get()));
}

TEST(TableCache, StoredFormGoldenAndRoundTrips) {
  RegisterTestClasses();
  GTTTableCache cache;
  cache.SetInstanceNumber(7);
  cache.Put(1, Owned("abc"));
  cache.Put(3, std::make_unique<GTableData>(nullptr, 0, 0));
  std::string slots;
  for (int i = 0; i < 26; ++i) {
    if (i == 1)
      slots += U32(1) + U32(3) + "abc";
    else if (i == 3)
      slots += U32(1) + U32(0);
    else
      slots += U32(0);
  }
  // An empty table is stored as present with length 0 and so takes 8 bytes, while an absent slot
  // takes 4.
  const std::string golden = U32(0x8888) + U16(872) + Root(7) + U32(1) + B({26}) + U32(2) + slots;
  EXPECT_EQ(golden, SaveFile(cache));
  // The magic (4 bytes) and class id (2) lie outside the object's own size. Here that size is 12
  // for the root, 9 for the header and 11 + 8 + 24 x 4 = 115 for the slots, 136 in all.
  EXPECT_EQ(golden.size() - 6, cache.BinaryStoreSize());

  std::unique_ptr<std::remove_reference_t<decltype(cache)>> reads[] = {RoundTripFile(cache),
                                                                       RoundTripPortable(cache)};
  for (auto& read : reads) {
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->IsEqualTo(&cache));
    EXPECT_EQ(2u, read->GetCount());
    EXPECT_EQ("abc", Bytes(read->Get(1).get()));
    EXPECT_EQ(0u, read->Get(3)->GetLength());
  }
}

TEST(TableCache, StoredSlotCountAboveCapacityIsRefused) {
  // 27 slots would write past the 26 the cache has.
  std::string bytes = U32(0x8888) + U16(872) + Root(1) + U32(1) + B({27}) + U32(0);
  // Each of the 27 slots is complete, with its length and one byte, so the refusal cannot come
  // from the data running out.
  for (int i = 0; i < 27; ++i) bytes += U32(1) + U32(1) + "z";
  EXPECT_EQ(nullptr, RestoreFile(bytes));
  // A short count is fine: the remaining slots stay empty.
  std::string shorter =
      U32(0x8888) + U16(872) + Root(1) + U32(1) + B({2}) + U32(1) + U32(0) + U32(1) + U32(1) + "q";
  auto read = RestoreFile(shorter);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ("q", Bytes(static_cast<GTTTableCache*>(read.get())->Get(1).get()));
}

TEST(TableCache, MergeMovesOnlyMissingTablesAndEqualityComparesBytes) {
  GTTTableCache a, b;
  a.Put(1, Owned("mine"));
  b.Put(1, Owned("theirs"));
  b.Put(2, Owned("new"));
  // Slot 1 is filled on both sides, so each cache keeps its own table; slot 2 is empty in a, so
  // the table leaves b. Neither count follows the move: a still says 1 while holding two tables.
  a.MergeFrom(b);
  EXPECT_EQ("mine", Bytes(a.Get(1).get()));
  EXPECT_EQ("new", Bytes(a.Get(2).get()));
  EXPECT_EQ(nullptr, b.Get(2));
  EXPECT_EQ(2u, b.GetCount());  // counts unchanged
  EXPECT_EQ(1u, a.GetCount());

  GTTTableCache c, d;
  c.Put(5, Owned("same"));
  d.Put(5, Owned("same"));
  EXPECT_TRUE(c.IsEqualTo(&d));
  d.Put(5, Owned("diff"));
  EXPECT_FALSE(c.IsEqualTo(&d));
  GTTTableCache copy(c);  // a copy starts empty
  EXPECT_EQ(nullptr, copy.Get(5));
}

TEST(TableCache, HoldsRealFontTables) {
  RegisterTestClasses();
  TrueTypeFile file(kDejaVu);
  ASSERT_TRUE(file.IsOpen());
  TestFont font;
  font.file = &file;
  GTTTableCache cache;
  // The positions are slot numbers too: below, 1 must come back as 'head' and 4 as 'maxp'.
  for (uint32_t position : {1u, 4u, 16u}) {
    std::unique_ptr<GTableData> table;
    ASSERT_GT(font.GetFontTableData(position, 0, &table), 0u);
    cache.Put(position, std::move(table));
  }
  auto read = RoundTripFile(cache);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(file.Table("head"), Bytes(read->Get(1).get()));
  EXPECT_EQ(file.Table("maxp"), Bytes(read->Get(4).get()));
  EXPECT_EQ(54u, read->Get(1)->GetLength());  // 'head' has a fixed size
}

TEST(GlyphCache, PutAbsorbsFindsAndCounts) {
  GGlyphCache cache;
  // The high byte of the glyph picks the page and the low byte the entry: 0x1234 is page 0x12,
  // entry 0x34.
  cache.Put(0x1234, std::make_unique<GGlyphCacheNode>(Owned("glyf"), nullptr));
  GGlyphCacheNode* first = cache.Find(0x1234);
  cache.Put(0x1234, std::make_unique<GGlyphCacheNode>(Owned("other"), Owned("computed")));
  // The stored node stays at its address and absorbs the newcomer, so a pointer from Find survives
  // a second Put of the same glyph.
  EXPECT_EQ(first, cache.Find(0x1234));
  EXPECT_EQ(2u, cache.GetCount());
  EXPECT_EQ("glyf", Bytes(first->GetFirst().get()));       // kept its own
  EXPECT_EQ("computed", Bytes(first->GetSecond().get()));  // took what it lacked
  EXPECT_EQ(nullptr, cache.Find(0x0100));
  EXPECT_FALSE(cache.HasPage(1));  // Find made no page
  EXPECT_TRUE(cache.HasPage(0x12));
}

TEST(GlyphCache, EqualityByPagesAndNodes) {
  GGlyphCache a, b;
  a.Put(5 * 256, std::make_unique<GGlyphCacheNode>(Owned("x"), nullptr));
  EXPECT_FALSE(a.IsEqualTo(&b));  // only one has page 5
  b.Put(5 * 256, std::make_unique<GGlyphCacheNode>(Owned("x"), Owned("ignored")));
  EXPECT_TRUE(a.IsEqualTo(&b));  // second blocks are not compared
  // Both caches now have page 5, but its entry 1 is filled in b alone.
  b.Put(5 * 256 + 1, std::make_unique<GGlyphCacheNode>(Owned("y"), nullptr));
  EXPECT_FALSE(a.IsEqualTo(&b));
}

TEST(GlyphCache, StoredFormGoldenAndRoundTrip) {
  RegisterTestClasses();
  GGlyphCache cache;
  cache.SetInstanceNumber(3);
  auto node = std::make_unique<GGlyphCacheNode>(Owned("ab"), Owned("c"));
  // The node is written with a root part of its own, so it needs a known number as well.
  node->SetInstanceNumber(4);
  cache.Put(1, std::move(node));
  // Page 0 is present, its entry 0 is empty and entry 1 holds the node. A nested object starts
  // with its class id; the magic stands once, at the start of the file.
  std::string pages =
      U32(1) + U32(0) + U32(1) + U16(870) + Root(4) + U32(1) + U32(2) + "ab" + U32(1) + "c";
  // The 254 entries left in page 0 must come before the 255 absent pages, as a page's entries
  // follow its present mark directly.
  for (int e = 2; e < 256; ++e) pages += U32(0);
  for (int p = 1; p < 256; ++p) pages += U32(0);
  const std::string golden =
      U32(0x8888) + U16(869) + Root(3) + U32(1) + U16(256) + U16(256) + U32(1) + pages;
  EXPECT_EQ(golden, SaveFile(cache));
  EXPECT_EQ(golden.size() - 6, cache.BinaryStoreSize());
  std::unique_ptr<std::remove_reference_t<decltype(cache)>> reads[] = {RoundTripFile(cache),
                                                                       RoundTripPortable(cache)};
  for (auto& read : reads) {
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->IsEqualTo(&cache));
    EXPECT_EQ("c", Bytes(read->Find(1)->GetSecond().get()));
  }
}

TEST(GlyphCache, HostileStoredFormsAreRefused) {
  // The common start ends after the version, so each case below appends its own page and entry
  // counts.
  const std::string head = U32(0x8888) + U16(869) + Root(1) + U32(1);
  // More pages or entries than the cache has.
  EXPECT_EQ(nullptr, RestoreFile(head + U16(257) + U16(256) + U32(0)));
  EXPECT_EQ(nullptr, RestoreFile(head + U16(1) + U16(300) + U32(0) + U32(1)));
  // Two entries naming the same node would own it twice.
  std::string node = U16(870) + Root(2) + U32(1) + U32(1) + "g" + U32(0);
  // 0xFFFF and a number refer back to an object already read; 2 is the node, which follows the
  // cache itself.
  std::string shared =
      head + U16(1) + U16(2) + U32(2) + U32(1) + U32(1) + node + U32(1) + U16(0xFFFF) + U32(2);
  EXPECT_EQ(nullptr, RestoreFile(shared));
  // A node that claims more bytes than the file holds.
  std::string big = head + U16(1) + U16(1) + U32(1) + U32(1) + U32(1) + U16(870) + Root(2) +
                    U32(1) + U32(0x7FFFFFFF);
  EXPECT_EQ(nullptr, RestoreFile(big));
}

TEST(GlyphCache, MergeMovesNodesIntoEmptyEntries) {
  GGlyphCache a, b;
  a.Put(1, std::make_unique<GGlyphCacheNode>(Owned("a1"), nullptr));
  b.Put(1, std::make_unique<GGlyphCacheNode>(Owned("b1"), nullptr));
  // 700 is 2 x 256 + 188, so it lies in page 2, which a does not have before the merge.
  b.Put(700, std::make_unique<GGlyphCacheNode>(Owned("b700"), nullptr));
  a.MergeFrom(b);
  EXPECT_EQ("a1", Bytes(a.Find(1)->GetFirst().get()));
  EXPECT_EQ("b700", Bytes(a.Find(700)->GetFirst().get()));
  EXPECT_EQ(nullptr, b.Find(700));
  EXPECT_NE(nullptr, b.Find(1));
  EXPECT_EQ(1u, a.GetCount());
}

// Answers the bit plus one, so that the result of ForEach shows which bit came last: 300 would
// give 301.
int32_t Collect(uint32_t bit, void* user) {
  static_cast<std::vector<uint32_t>*>(user)->push_back(bit);
  return static_cast<int32_t>(bit) + 1;
}

TEST(SparseBitSet, AscendingOrderChunksAndClearing) {
  GSparseBitSet set;
  std::vector<uint32_t> bits;
  EXPECT_EQ(0, set.ForEach(Collect, &bits));
  // Set out of order on purpose; 127 and 130 lie on either side of a chunk boundary.
  for (uint32_t b : {300u, 5u, 130u, 127u, 0xFFFFFFFFu}) set.Set(b);
  // The sum wraps to 0, which is also the answer for an empty set, so the collected list below is
  // what proves the visits.
  EXPECT_EQ(static_cast<int32_t>(0xFFFFFFFFu + 1),
            set.ForEach(Collect, &bits));  // the last callback's answer
  EXPECT_EQ((std::vector<uint32_t>{5, 127, 130, 300, 0xFFFFFFFF}), bits);
  std::vector<uint32_t> bases;
  set.ForEachChunk([&](uint32_t base) { bases.push_back(base); });
  // A chunk covers 128 bits and is named by its first: 5 and 127 share chunk 0, 130 falls in 128
  // and 300 in 256.
  EXPECT_EQ((std::vector<uint32_t>{0, 128, 256, 0xFFFFFF80}), bases);
  EXPECT_EQ(1, set.Test(130));
  // 131 lies in a chunk that exists but is clear there; 1000 lies in a range without a chunk.
  EXPECT_EQ(0, set.Test(131));
  EXPECT_EQ(0, set.Test(1000));
  set.ClearBit(130);
  set.ClearBit(5000);  // no chunk: nothing happens
  EXPECT_EQ(0, set.Test(130));
  bases.clear();
  set.ForEachChunk([&](uint32_t base) { bases.push_back(base); });
  EXPECT_EQ(4u, bases.size());  // chunks stay until Clear
  set.Clear();
  EXPECT_EQ(0, set.Test(5));
}

}  // namespace
