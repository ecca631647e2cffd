// The settings-tree stream: golden bytes, round trips in both forms, the
// merge against the default tree, and streams that lie.
#include "driverui/codec/setcodec.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "framework/object/paper/mediapool.h"
#include "framework/pipeline/text/devicefontlist.h"
#include "support/lebytes.h"
#include "testing/codectest.h"
#include "testing/devmodetest.h"

namespace {

using codectest::Read;
using codectest::TreePtr;
using codectest::Write;

// 360 { 291 = 1, 700 = -1, 370 = "", 199 = range(25..400, 100, 150) }
GAttributeComposite* SmallTree() {
  // One variable serves all the keys: each assignment runs before its constructor is called, so
  // the address passed holds that child's key at that moment.
  uint32_t k = 360;
  auto* tree = new GAttributeComposite(&k);
  tree->AddChild(new GValueAttribute(1, &(k = 291)));
  tree->AddChild(new GValueAttribute(-1, &(k = 700)));
  tree->AddChild(new GStringAttribute("", &(k = 370)));
  tree->AddChild(new GRangeAttribute(25, 400, 100, 150, &(k = 199)));
  return tree;
}

// A codec whose default tree is R { tree's copy }.
void UseDefaults(GSettingsCodec& codec, MPersistentObject* tree) {
  // The codec owns this root and, through it, the tree, so callers pass a tree that nothing else
  // deletes.
  auto* root = new GAttributeComposite();
  root->AddChild(tree);
  codec.SetDefaultTree(root);
}

TEST(SettingsCodec, SmallTreeGoldenBytes16) {
  GSettingsCodec codec;
  TreePtr tree(SmallTree());
  int result = 0;
  std::vector<uint8_t> bytes = Write(codec, tree.get(), 0, &result);
  EXPECT_EQ(1, result);
  std::vector<uint8_t> expected;
  expected.reserve(64);  // keeps g++ 12 from a false array-bounds warning at -O2
  expected.assign(20, 0x73);
  // The length 31 is the children's 3 + 5 + 6 + 13 = 27 bytes plus 4. The end mark is the 55th
  // byte of the stream and lies outside that count.
  const uint8_t body[] = {0x01, 0x01, 0x00, 0x68, 0x01, 0x1F, 0x00,  // composite 360, length 31
                          0x6F, 0x23, 0x01,                          // 291 = 1 as kind 111
                          0x03, 0xBC, 0x02, 0xFF, 0xFF,              // 700 = -1
                          0x07, 0x72, 0x01, 0x01, 0x00, 0x00,        // 370 = "" (count 1, its 0)
                          0x05, 0x01, 0x00, 0xC7, 0x00,              // range 199
                          0x90, 0x01, 0x19, 0x00, 0x64, 0x00, 0x96,
                          0x00,   // max, min, default, value
                          0x00};  // end mark
  expected.insert(expected.end(), std::begin(body), std::end(body));
  EXPECT_EQ(expected, bytes);
}

// Version and id take four bytes each, but the length stays a word: 9 is the child's 5 bytes plus
// 4. The child is kind 130, that is 110 + 20, with all four bytes of its id, where the 16-bit form
// would keep only 0x0018.
TEST(SettingsCodec, ThirtyTwoBitFormWidensIdsAndVersions) {
  GSettingsCodec codec;
  uint32_t k = 360;
  TreePtr tree(new GAttributeComposite(&k));
  tree->AddChild(new GValueAttribute(20, &(k = 0x40000018)));
  std::vector<uint8_t> bytes = Write(codec, tree.get(), 1);
  const uint8_t body[] = {0x01, 0x01, 0,   0,    0, 0x68, 0x01, 0,   0,
                          0x09, 0x00, 130, 0x18, 0, 0,    0x40, 0x00};
  // The size must be right before the comparison, which reads as many bytes from the stream as
  // body has.
  ASSERT_EQ(20u + sizeof(body), bytes.size());
  EXPECT_TRUE(std::equal(std::begin(body), std::end(body), bytes.begin() + 20));
}

TEST(SettingsCodec, RoundTripsInBothForms) {
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    GSettingsCodec codec;
    UseDefaults(codec, SmallTree());
    TreePtr tree(SmallTree());
    // The defaults hold 1 for this key, so finding 21 afterwards shows that the value came from
    // the stream. It also takes the long form, being just past 20.
    static_cast<GValueAttribute*>(StoreFind(tree.get(), 291))->SetValue(21);
    TreePtr back = Read(codec, Write(codec, tree.get(), mode), mode);
    ASSERT_TRUE(back);
    EXPECT_EQ(360u, back->GetKey());
    EXPECT_EQ(21, TreeValue(back.get(), 291));
    EXPECT_EQ(-1, TreeValue(back.get(), 700));
    auto* range = dynamic_cast<GRangeAttribute*>(StoreFind(back.get(), 199));
    ASSERT_TRUE(range);
    EXPECT_EQ(25, range->GetMinimum());
    EXPECT_EQ(400, range->GetMaximum());
    EXPECT_EQ(100, range->GetStep());
    EXPECT_EQ(150, range->GetValue());
    auto* text = dynamic_cast<GStringAttribute*>(StoreFind(back.get(), 370));
    ASSERT_TRUE(text);
    EXPECT_EQ(RWCString(""), text->GetString());
  }
}

// In the 16-bit form the first child starts at 27, after 20 preamble bytes and the 7 bytes of the
// composite's head. A short value is kind and id, 3 bytes; a long one adds its word, 5. With the
// end mark the streams are 31 and 33 bytes long.
TEST(SettingsCodec, ValueKindsAtTheSmallValueEdge) {
  const struct {
    int16_t value;
    uint8_t kind;
    size_t size;
  } cases[] = {{0, 110, 3}, {20, 130, 3}, {21, 3, 5}, {-1, 3, 5}};
  for (const auto& c : cases) {
    GSettingsCodec codec;
    uint32_t k = 360;
    TreePtr tree(new GAttributeComposite(&k));
    tree->AddChild(new GValueAttribute(c.value, &(k = 5)));
    std::vector<uint8_t> bytes = Write(codec, tree.get(), 0);
    // Guards the index 27 below.
    ASSERT_GT(bytes.size(), 27u);
    EXPECT_EQ(c.kind, bytes[27]) << c.value;
    EXPECT_EQ(27 + c.size + 1, bytes.size()) << c.value;
  }
}

// The stream and the defaults disagree in four ways: order, class, a missing child and an extra
// one. The defaults decide which children there are, in which order and of which class; the stream
// supplies the values that fit.
TEST(SettingsCodec, ReadingMergesWithTheDefaultTree) {
  GSettingsCodec codec;
  uint32_t k = 360;
  auto* defaults = new GAttributeComposite(&k);
  defaults->AddChild(new GValueAttribute(7, &(k = 1)));
  defaults->AddChild(new GStringAttribute("x", &(k = 2)));  // the stream has a value here
  defaults->AddChild(new GValueAttribute(9, &(k = 3)));     // the stream lacks it
  UseDefaults(codec, defaults);
  k = 360;
  TreePtr tree(new GAttributeComposite(&k));
  tree->AddChild(new GValueAttribute(4, &(k = 2)));
  tree->AddChild(new GValueAttribute(5, &(k = 1)));
  tree->AddChild(new GValueAttribute(6, &(k = 99)));  // unknown to the defaults
  TreePtr back = Read(codec, Write(codec, tree.get(), 0), 0);
  ASSERT_TRUE(back);
  std::vector<uint32_t> keys;
  std::unique_ptr<GIterator> it = back->CreateIterator();
  while (it->Next()) keys.push_back(it->Current()->GetKey());
  // The stream had 2, 1, 99: the order is now that of the defaults, 3 was filled in and 99 is
  // gone.
  EXPECT_EQ((std::vector<uint32_t>{1, 2, 3}), keys);
  EXPECT_EQ(5, TreeValue(back.get(), 1));
  EXPECT_TRUE(
      dynamic_cast<GStringAttribute*>(StoreFind(back.get(), 2)));  // the default's class wins
  EXPECT_EQ(9, TreeValue(back.get(), 3));
}

// Two composites that do not follow the usual merge. Both streams carry 10 = 5 and 11 = 6. For 63
// the default's child stays with its own value 1 and nothing is taken from the stream; for 1101
// the default is empty, yet both children come through.
TEST(SettingsCodec, AcceptanceExceptions) {
  GSettingsCodec codec;
  uint32_t k = 0;
  auto* root = new GAttributeComposite(&k);
  auto* c63 = new GAttributeComposite(&(k = 63));
  c63->AddChild(new GValueAttribute(1, &(k = 10)));
  auto* c1101 = new GAttributeComposite(&(k = 1101));
  root->AddChild(c63);
  root->AddChild(c1101);
  codec.SetDefaultTree(root);
  for (uint32_t id : {63u, 1101u}) {
    k = id;
    TreePtr tree(new GAttributeComposite(&k));
    tree->AddChild(new GValueAttribute(5, &(k = 10)));
    tree->AddChild(new GValueAttribute(6, &(k = 11)));
    TreePtr back = Read(codec, Write(codec, tree.get(), 0), 0);
    ASSERT_TRUE(back);
    if (id == 63) {
      EXPECT_EQ(1u, back->Count());  // only the default's child
      EXPECT_EQ(1, TreeValue(back.get(), 10));
    } else {
      EXPECT_EQ(2u, back->Count());  // everything is kept
      EXPECT_EQ(6, TreeValue(back.get(), 11));
    }
  }
}

// The medium stands between two values, so the write breaks off in the middle: 291 is already out,
// 700 is never reached. The composite is still closed with its length and end mark.
TEST(SettingsCodec, WriterStopsAtAClassWithoutAForm) {
  GSettingsCodec codec;
  UseDefaults(codec, SmallTree());
  uint32_t k = 360;
  auto* composite = new GAttributeComposite(&k);
  TreePtr tree(composite);
  composite->AddChild(new GValueAttribute(2, &(k = 291)));
  composite->Children().Append(GCountedPtr(new GMedia()));  // a medium: no leaf form
  composite->AddChild(new GValueAttribute(3, &(k = 700)));
  // Starts as 1, so the 0 checked below must come from the write.
  int result = 1;
  std::vector<uint8_t> bytes = Write(codec, tree.get(), 0, &result);
  EXPECT_EQ(0, result);
  TreePtr back = Read(codec, bytes, 0);  // closed properly: it still reads
  ASSERT_TRUE(back);
  // The stream's 2, not the 1 of the defaults: what was written before the stop is kept.
  EXPECT_EQ(2, TreeValue(back.get(), 291));
  EXPECT_EQ(-1, TreeValue(back.get(), 700));  // from the defaults
}

// Each case changes one thing in a good stream of 55 bytes. The offsets: 20 root kind, 21 version,
// 23 id, 25 length, 27 the leaf 291, 30 the leaf 700, 35 the text 370 with its count at 38, 41 the
// range, 54 the end mark.
TEST(SettingsCodec, RefusesStreamsThatLie) {
  GSettingsCodec codec;
  UseDefaults(codec, SmallTree());
  TreePtr tree(SmallTree());
  const std::vector<uint8_t> good = Write(codec, tree.get(), 0);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  auto edit = [&](const char* name, auto change) {
    std::vector<uint8_t> b = good;
    change(b);
    cases.push_back({name, b});
  };
  // Only the last preamble byte is changed, so all 20 have to match.
  edit("19 preamble bytes", [](auto& b) { b[19] = 0x74; });
  edit("truncated in a leaf", [](auto& b) { b.resize(30); });
  edit("no end mark", [](auto& b) { b.pop_back(); });
  edit("root kind 13", [](auto& b) { b[20] = 13; });
  edit("string count past the end", [](auto& b) {
    // The count becomes 0x7FFF, or 32,767, with only 15 bytes left after it.
    b[38] = 0xFF;
    b[39] = 0x7F;
  });
  // An unknown child kind makes the reader skip by the composite's length:
  // a length pointing past the end fails instead of jumping.
  edit("skip past the end", [](auto& b) {
    b[27] = 99;
    b[25] = 0xFF;
    b[26] = 0xFF;
  });
  // The id turns from 360 into 361, which the default tree does not have.
  edit("unknown root id", [](auto& b) { b[23] = 0x69; });
  for (const Case& c : cases) EXPECT_FALSE(Read(codec, c.bytes, 0)) << c.name;

  std::vector<uint8_t> skipped = good;
  // The length 31 counts from offset 25 less 2, so the skip lands on 54, the end mark. All four
  // children are passed over, the three intact ones too, and the result holds the defaults' four.
  skipped[27] = 99;  // an unknown kind with a true length: the composite is kept, completed
  TreePtr back = Read(codec, skipped, 0);
  ASSERT_TRUE(back);
  EXPECT_EQ(1, TreeValue(back.get(), 291));
  EXPECT_EQ(4u, back->Count());
}

TEST(SettingsCodec, ModesOtherThanZeroAndOneFail) {
  GSettingsCodec codec;
  TreePtr tree(SmallTree());
  int result = 1;
  // No bytes at all, not even a preamble, because the mode is checked before anything is written.
  EXPECT_TRUE(Write(codec, tree.get(), 2, &result).empty());
  EXPECT_EQ(0, result);
  std::vector<uint8_t> any(40, 0x73);
  EXPECT_FALSE(Read(codec, any, 2));
}

TEST(SettingsCodec, DefaultTreeFromTheStore) {
  TestStore store;
  GAttributeComposite* defaults = BuildCodecDefaultTree(&store);
  ASSERT_TRUE(defaults);
  // The nodes 1101 and 0x4000005C are made by the builder itself; 360 can only come from the
  // store's default settings.
  uint32_t k360 = 360, k1101 = 1101, kPool = 0x4000005C;
  EXPECT_TRUE(defaults->FindByKey(&k360));
  EXPECT_TRUE(defaults->FindByKey(&k1101));
  EXPECT_TRUE(defaults->FindByKey(&kPool));
  // The builder hands over ownership, and no codec holds this tree.
  delete defaults;
}

}  // namespace

namespace {

// A root of kind 12, whose children are written with the generic persistence inside the compact
// stream. No default tree is set here, and both modes are tried because the width of the words
// around the objects changes.
TEST(SettingsCodec, DeviceFontListRootRoundTrips) {
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    GSettingsCodec codec;
    TreePtr fonts(new GDeviceFontListComposite());
    uint32_t k = 416;
    auto* rom = new GDeviceFontList(&k);
    rom->AddFont(GDeviceFontDescription(RWCString("Courier"), RWCString("4099"), 277, {14, 277},
                                        400, 0, 16, 1, 1, 12, 7, 1));
    rom->SetStamp(3);
    fonts->AddChild(rom);
    // A second list without fonts, so an empty one has to survive the trip as well.
    fonts->AddChild(new GDeviceFontList(&(k = 418)));
    int result = 0;
    std::vector<uint8_t> bytes = Write(codec, fonts.get(), mode, &result);
    EXPECT_EQ(1, result);
    ASSERT_GT(bytes.size(), 21u);
    EXPECT_EQ(12, bytes[20]);  // the root's kind
    TreePtr back = Read(codec, bytes, mode);
    auto* composite = dynamic_cast<GDeviceFontListComposite*>(back.get());
    ASSERT_TRUE(composite);
    EXPECT_EQ(2u, composite->ListCount());
    auto* list = dynamic_cast<GDeviceFontList*>(composite->FindChild(&(k = 416)));
    ASSERT_TRUE(list);
    // Compares with the original, which the tree in fonts still holds.
    EXPECT_TRUE(list->IsEqualTo(rom));
    EXPECT_EQ(3u, list->GetStamp());
    // A list whose generic part is cut off fails the whole read.
    std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 20);
    EXPECT_FALSE(Read(codec, cut, mode));
  }
}

}  // namespace
