// Records: key texts, stored bytes, counts and the one search order of
// take, read and replace.
#include "framework/object/persist/record.h"

#include <gtest/gtest.h>

#include "framework/object/persist/ondisk.h"
#include "platform/rw/rwfile.h"
#include "testing/recordfiletest.h"

namespace {

using Records = RecordFileTest;

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

TEST(RecordKeyText, IsLowerCaseHexWithoutLeadingZeros) {
  const struct {
    uint32_t instance;
    const char* text;
  } cases[] = {
      {0, "0"}, {10, "a"}, {31, "1f"}, {0x80000000u, "80000000"}, {0xFFFFFFFFu, "ffffffff"}};
  for (const auto& c : cases) EXPECT_EQ(GRecord::KeyText(c.instance), c.text) << c.instance;
}

// The file form, field by field: magic 0x8888, the class id, version 1,
// class id i16, instance u32, key u32, then each class's own part.
TEST(RecordBytes, MatchTheStoredForm) {
  TestLeaf leaf(0x0A0B0C0D, 1);
  leaf.SetInstanceNumber(0x12345678);
  const std::string record = "01 00 00 00 a0 0f 78 56 34 12 0d 0c 0b 0a";
  GRecord plain(leaf);
  GRecordProxy proxy(leaf);  // holds a copy of a leaf: written as it is
  GRecordProxy empty;
  GRecordComposite composite(leaf);
  composite.AddRecord(GRecordPtr(new GRecord(leaf)));
  const struct {
    const RWCollectable* record;
    std::string bytes;
    RWspace size;
  } cases[] = {
      {&plain, "88 88 00 00 0f 03 " + record, 14},
      {&empty,
       "88 88 00 00 10 03 01 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00 ff ff 00 00 00 00",
       24},
      {&composite, "88 88 00 00 11 03 " + record + " 01 00 00 00 01 00 00 00 0f 03 " + record, 38},
  };
  for (const auto& c : cases) {
    RWFile f;
    RWWriteObject(f, c.record);
    EXPECT_EQ(Hex(f.MemoryContents()), c.bytes);
    EXPECT_EQ(c.record->BinaryStoreSize(), c.size);
  }
  EXPECT_EQ(proxy.BinaryStoreSize(), 14 + 4 + 2 + leaf.BinaryStoreSize());
}

TEST(RecordRestore, OnlyInsideARecordFileAndWithinItsBytes) {
  TestLeaf::Register();
  TestLeaf leaf(5, 1);
  GRecordComposite composite(leaf);
  composite.AddRecord(GRecordPtr(new GRecord(leaf)));
  RWFile out;
  RWWriteObject(out, &composite);
  const std::string bytes = out.MemoryContents();
  {
    RWFile in(bytes.data(), bytes.size());
    EXPECT_EQ(RWReadObject(in), nullptr);  // not a record file's read
    EXPECT_TRUE(in.Error());
  }
  GRecordFileScope scope;
  {
    RWFile in(bytes.data(), bytes.size());
    std::unique_ptr<RWCollectable> read(RWReadObject(in));
    auto* back = dynamic_cast<GRecordComposite*>(read.get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->ClassId(), kTestLeafID);
    EXPECT_EQ(back->Key(), 5u);
    ASSERT_EQ(back->EntryCount(), 1u);
    EXPECT_EQ(back->Entries()[0]->InstanceNumber(), leaf.InstanceNumber());
  }
  // A count the bytes cannot hold fails at once.
  std::string huge = bytes;
  huge.replace(4 + 2 + 14 + 4, 4, "\xff\xff\xff\x7f", 4);
  RWFile in(huge.data(), huge.size());
  EXPECT_EQ(RWReadObject(in), nullptr);
  EXPECT_TRUE(in.Error());
}

TEST(RecordCount, CountsLeavesNotComposites) {
  TestLeaf leaf(0, 0);
  MPersistentComposite holder;
  GRecordComposite top;
  top.AddRecord(GRecordPtr(new GRecord(leaf)));
  top.AddRecord(GRecordPtr(new GRecord(leaf)));
  auto* nested = new GRecordComposite(holder);
  for (int i = 0; i < 3; ++i) nested->AddRecord(GRecordPtr(new GRecord(leaf)));
  top.AddRecord(GRecordPtr(nested));
  EXPECT_EQ(top.RecordCount(), 5u);
  EXPECT_EQ(top.EntryCount(), 3u);
  EXPECT_EQ(GRecordComposite().RecordCount(), 0u);
  EXPECT_EQ(GRecordProxy().RecordCount(), 1u);
  top.RemoveAllRecords();
  EXPECT_EQ(top.RecordCount(), 0u);
}

TEST_F(Records, AnEmptyIndexFindsNothingWhateverIsAsked) {
  MPersistentCompositeOnDisk disk(Name("empty.rec"), 0, nullptr);
  const uint32_t zero = 0;
  const RWClassID none = 0;
  TestLeaf unnumbered(0, 0);
  unnumbered.SetInstanceNumber(0);
  EXPECT_FALSE(disk.FindCountedByKey(&zero));
  EXPECT_FALSE(disk.FindCountedByClass(&none));
  EXPECT_FALSE(disk.FindCounted(&unnumbered));
  EXPECT_FALSE(disk.MatchKeyCounted(&zero));
  EXPECT_EQ(disk.ReplaceCountedByKey(&zero, GCountedPtr(new TestLeaf(0, 1))), 0);
  EXPECT_EQ(disk.Count(), 0u);
  EXPECT_FALSE(disk.HasError());
}

// A take removes at most one entry: the first that matches at the top
// level, also when nothing is filed under its key text any more.
TEST_F(Records, ATakeRemovesTheFirstMatchingEntryWhateverItYields) {
  MPersistentCompositeOnDisk disk(Name("first.rec"), 0, nullptr);
  disk.AddCounted(GCountedPtr(new TestLeaf(0, 1)));
  disk.AddCounted(GCountedPtr(new TestLeaf(0, 2)));
  auto* store = static_cast<MPersistentCompositeOnDiskImp*>(disk.GetImplementation().Get());
  GRecordPtr first = store->Index().Entries()[0];
  ASSERT_TRUE(store->TakeObject(first.Get()));  // out of the file, still in the index
  const RWClassID leaf = kTestLeafID;
  EXPECT_FALSE(disk.FindCountedByClass(&leaf));
  EXPECT_EQ(store->Index().EntryCount(), 1u);
  GCountedPtr second = disk.FindCountedByClass(&leaf);
  ASSERT_TRUE(second);
  EXPECT_EQ(static_cast<TestLeaf*>(second.Get())->fValue, 2);
  EXPECT_FALSE(disk.HasError());
}

// Non-matching entries are searched in turn: a leaf inside a nested
// composite is taken out of it, and only it.
TEST_F(Records, NestedEntriesAreSearchedInOrder) {
  MPersistentCompositeOnDisk disk(Name("nested.rec"), 0, nullptr);
  disk.AddCounted(GCountedPtr(CompositeOf({1, 2}, 10)));
  disk.AddCounted(GCountedPtr(new TestLeaf(20, 3)));
  const uint32_t key20 = 20;
  const RWClassID leaf = kTestLeafID;
  EXPECT_EQ(static_cast<TestLeaf*>(disk.FindCountedByClass(&leaf).Get())->fValue, 1);
  EXPECT_EQ(DescribeChildren(&disk), "[2] 3");
  EXPECT_EQ(static_cast<TestLeaf*>(disk.MatchKeyCounted(&key20).Get())->fValue, 3);
  EXPECT_EQ(disk.ReplaceCountedByClass(&leaf, GCountedPtr(new TestLeaf(0, 4))), 1);
  EXPECT_EQ(DescribeChildren(&disk), "[4] 3");
  disk.Unload();
  EXPECT_EQ(DescribeChildren(&disk), "[4] 3");
}

}  // namespace
