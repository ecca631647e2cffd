// The settings-tree stream's leaf kinds one by one: golden bytes from the
// stream grammar, round trips with asymmetric data, the string limit, the
// versions a reader refuses, the parts a device mode's tree leaves out and
// the default tree's watermark record.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "driverui/codec/setcodec.h"
#include "framework/object/paper/custommediasize.h"
#include "framework/object/paper/formtotraydatabase.h"
#include "framework/object/settings/displaystring.h"
#include "framework/object/settings/resourcemapping.h"
#include "framework/pipeline/gstate/tintwiseattribute.h"
#include "support/lebytes.h"
#include "testing/codectest.h"
#include "testing/devmodetest.h"

namespace {

using codectest::Read;
using codectest::TreePtr;
using codectest::Write;

// 360 { child }: the tree, and a codec whose defaults are a copy of it.
TreePtr TreeOf(MPersistentObject* child, GSettingsCodec* codec = nullptr) {
  uint32_t k = 360;
  auto* tree = new GAttributeComposite(&k);
  tree->AddChild(child);
  if (codec) {
    auto* root = new GAttributeComposite();
    root->AddChild(tree->DeepCopy());
    codec->SetDefaultTree(root);
  }
  return TreePtr(tree);
}

// The bytes of a tree 360 { leaf } in the 16-bit form with its length word.
std::vector<uint8_t> Stream16(const std::vector<uint8_t>& leaf) {
  std::vector<uint8_t> s(20, 0x73);
  // From the length field through the last child, plus two.
  const uint16_t length = static_cast<uint16_t>(2 + leaf.size() + 2);
  const uint8_t head[] = {0x01,
                          0x01,
                          0x00,
                          0x68,
                          0x01,
                          static_cast<uint8_t>(length),
                          static_cast<uint8_t>(length >> 8)};
  s.insert(s.end(), std::begin(head), std::end(head));
  s.insert(s.end(), leaf.begin(), leaf.end());
  s.push_back(0);
  return s;
}

TEST(SettingsCodecLeaves, FormToTrayDatabaseBytesAndRoundTrip) {
  uint32_t k = 510;
  auto* db = new GFormToTrayDatabase(&k);
  db->Assign(3, 9, 11914);  // tray, form, type
  db->Assign(5, 1, 11915);
  GSettingsCodec codec;
  TreePtr tree = TreeOf(db);
  int result = 0;
  std::vector<uint8_t> bytes = Write(codec, tree.get(), 0, &result);
  EXPECT_EQ(1, result);
  const std::vector<uint8_t> leaf = {
      0x08, 0x01, 0x00, 0xFE, 0x01,        // kind 8, version 1, id 510
      0x89, 0x2E, 0x00, 0x00,              // default type 11913, default form 0
      0x0A, 0x01, 0x00, 0x00, 0x00,        // association: version 1, id 0
      0x03, 0x00, 0x8A, 0x2E, 0x09, 0x00,  // tray 3, type 11914, form 9
      0x0A, 0x01, 0x00, 0x00, 0x00, 0x05, 0x00, 0x8B, 0x2E, 0x01, 0x00,
      0x00,  // the database's end mark
  };
  EXPECT_EQ(Stream16(leaf), bytes);

  GSettingsCodec reader;
  TreeOf(new GFormToTrayDatabase(&(k = 510)), &reader);
  TreePtr back = Read(reader, bytes, 0);
  ASSERT_TRUE(back);
  auto* read = dynamic_cast<GFormToTrayDatabase*>(StoreFind(back.get(), 510));
  ASSERT_TRUE(read);
  EXPECT_EQ(9, read->GetFormForTray(3));
  EXPECT_EQ(11914, read->GetTypeForTray(3));
  EXPECT_EQ(1, read->GetFormForTray(5));
  EXPECT_EQ(11915, read->GetTypeForTray(5));
  EXPECT_EQ(2u, read->GetAssociations().Count());
  // The sibling after the database is read too: the end mark closed it.
  bytes = Stream16([&] {
    std::vector<uint8_t> two = leaf;
    two.insert(two.end(), {0x6F, 0x23, 0x01});  // 291 = 1
    return two;
  }());
  GSettingsCodec second;
  auto* defaults = new GAttributeComposite();
  uint32_t k360 = 360;
  auto* d360 = new GAttributeComposite(&k360);
  d360->AddChild(new GFormToTrayDatabase(&(k = 510)));
  d360->AddChild(new GValueAttribute(7, &(k = 291)));
  defaults->AddChild(d360);
  second.SetDefaultTree(defaults);
  back = Read(second, bytes, 0);
  ASSERT_TRUE(back);
  int16_t v = 0;
  EXPECT_TRUE(StoreValue(back.get(), 291, &v));
  EXPECT_EQ(1, v);
}

// The enhanced colour-matching leaves store their own tables, C, D (and G)
// and the values E (and F), in the order of the stream grammar; a tree
// holding one is written whole.
TEST(SettingsCodecLeaves, EnhancedTintwiseBytesAndRoundTrip) {
  uint32_t k = 795;
  struct Case {
    MPersistentObject* leaf;
    std::vector<uint8_t> bytes;
  };
  Case cases[] = {
      {new GTintwiseEnhancedAttribute(&k, 1, 2, 3, 4, 5, 6, 7, 8),
       {0x13, 0x01, 0x00, 0x1B, 0x03, 1, 2, 3, 4, 5, 6, 7, 8}},
      {new GTintwiseEnhancedAttributeVer2(&k, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20),
       {0x14, 0x01, 0x00, 0x1B, 0x03, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.bytes[0]);
    GSettingsCodec codec;
    TreePtr tree = TreeOf(c.leaf, &codec);
    int result = 0;
    const std::vector<uint8_t> bytes = Write(codec, tree.get(), 0, &result);
    EXPECT_EQ(1, result);
    EXPECT_EQ(Stream16(c.bytes), bytes);
    TreePtr back = Read(codec, bytes, 0);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->IsEqualTo(tree.get()));
  }
}

TEST(SettingsCodecLeaves, CustomSizeBytesAndRoundTrip) {
  uint32_t k = 1262;
  auto* size = new GCustomMediaSize(0x4001, "Card", 2, 1270, 2032, &k);
  GSettingsCodec codec;
  TreePtr tree = TreeOf(size);
  std::vector<uint8_t> bytes = Write(codec, tree.get(), 0);
  const std::vector<uint8_t> leaf = {
      0x0B, 0x01, 0x00, 0xEE, 0x04,  // kind 11, version 1, id 1262
      0x01, 0x40,                    // size id 0x4001
      0x04, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 'C', 'a', 'r', 'd', 0x02, 0x00,  // unit 2
      0xF6, 0x04, 0x00, 0x00,                                                          // width 1270
      0xF0, 0x07, 0x00, 0x00,  // height 2032
  };
  EXPECT_EQ(Stream16(leaf), bytes);

  GSettingsCodec reader;
  TreeOf(new GCustomMediaSize(0, "", 0, 0, 0, &(k = 1262)), &reader);
  TreePtr back = Read(reader, bytes, 0);
  ASSERT_TRUE(back);
  auto* read = dynamic_cast<GCustomMediaSize*>(StoreFind(back.get(), 1262));
  ASSERT_TRUE(read);
  EXPECT_EQ(0x4001, read->GetId());
  EXPECT_EQ(RWCString("Card"), read->GetName());
  EXPECT_EQ(2, read->GetUnit());
  EXPECT_EQ(1270u, read->GetSize().cx);
  EXPECT_EQ(2032u, read->GetSize().cy);
  EXPECT_EQ(1262u, read->GetKey());
}

TEST(SettingsCodecLeaves, DisplayStringBytesAndRoundTrip) {
  uint32_t k = 702;
  auto* display = new GDisplayStringAttribute(&k, 0x1234, "Tray", "Upper");
  GSettingsCodec codec;
  TreePtr tree = TreeOf(display);
  std::vector<uint8_t> bytes = Write(codec, tree.get(), 0);
  const std::vector<uint8_t> leaf = {
      0x06, 0x01, 0x00, 0xBE, 0x02,  // kind 6, version 1, id 702
      0x04, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 'T', 'r', 'a', 'y', 0x34, 0x12,  // string id
      0x05, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 'U', 'p', 'p', 'e', 'r',
  };
  EXPECT_EQ(Stream16(leaf), bytes);

  GSettingsCodec reader;
  TreeOf(new GDisplayStringAttribute(&(k = 702), 0, "", ""), &reader);
  TreePtr back = Read(reader, bytes, 0);
  ASSERT_TRUE(back);
  auto* read = dynamic_cast<GDisplayStringAttribute*>(StoreFind(back.get(), 702));
  ASSERT_TRUE(read);
  EXPECT_EQ(RWCString("Tray"), read->GetDisplayString().GetText());
  EXPECT_EQ(0x1234, read->GetDisplayString().GetStringId());
  EXPECT_EQ(RWCString("Upper"), read->GetDisplayString().GetSecondText());
}

TEST(SettingsCodecLeaves, ResourceMappingListCarriesAThirtyTwoBitStringId) {
  uint32_t k = 191;
  auto* list = new GResourceMappingList(&k);
  list->Add(new GResourceMapping(0x12345678, 9, 23, &(k = 0)));
  GSettingsCodec codec;
  int result = 0;
  std::vector<uint8_t> bytes = Write(codec, list, 0, &result);
  TreePtr owner(list);
  EXPECT_EQ(1, result);
  std::vector<uint8_t> expected(20, 0x73);
  const uint8_t body[] = {
      0x10, 0x01, 0x00, 0xBF, 0x00, 0x11, 0x00,  // kind 16, version 1, id 191, length 17
      0x12, 0x01, 0x00, 0x00, 0x00,              // kind 18, version 1, id 0
      0x09, 0x00, 0x17, 0x00,                    // system 9, driver 23
      0x78, 0x56, 0x34, 0x12,                    // string id
      0x00,
  };
  expected.insert(expected.end(), std::begin(body), std::end(body));
  EXPECT_EQ(expected, bytes);

  TreePtr back = Read(codec, bytes, 0);
  auto* read = dynamic_cast<GResourceMappingList*>(back.get());
  ASSERT_TRUE(read);
  ASSERT_EQ(1u, read->Count());
  auto* m = dynamic_cast<GResourceMapping*>(read->Children()[0].Get());
  ASSERT_TRUE(m);
  EXPECT_EQ(0x12345678u, m->GetStringId());
  EXPECT_EQ(9, m->GetSystemId());
  EXPECT_EQ(23, m->GetDriverId());
  EXPECT_EQ(191u, read->GetKey());

  // An entry of an unknown version is passed over; the next one still reads.
  std::vector<uint8_t> two = bytes;
  two.pop_back();
  const uint8_t second[] = {0x12, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00,
                            0x01, 0x00, 0x65, 0x00, 0x00, 0x00, 0x00};
  two.insert(two.end(), std::begin(second), std::end(second));
  two[28] = 0x02;  // the first entry's version
  back = Read(codec, two, 0);
  read = dynamic_cast<GResourceMappingList*>(back.get());
  ASSERT_TRUE(read);
  ASSERT_EQ(1u, read->Count());
  EXPECT_EQ(101u, static_cast<GResourceMapping*>(read->Children()[0].Get())->GetStringId());
  // A list of another version is no list.
  two = bytes;
  two[21] = 0x02;
  EXPECT_FALSE(Read(codec, two, 0));
}

GFormToTrayDatabase* WithOneAssociation() {
  uint32_t k = 510;
  auto* db = new GFormToTrayDatabase(&k);
  db->Assign(2, 9, 11914);
  return db;
}

TEST(SettingsCodecLeaves, LeavesOfAnotherVersionAreDroppedAndReplacedByDefaults) {
  struct Case {
    const char* name;
    MPersistentObject* leaf;  // the stream's
    size_t versionAt;         // offset of its version word in the stream
  };
  uint32_t k = 0;
  const Case cases[] = {
      {"range", new GRangeAttribute(1, 50, 1, 40, &(k = 199)), 28},
      {"display string", new GDisplayStringAttribute(&(k = 702), 7, "a", "b"), 28},
      {"custom size", new GCustomMediaSize(1, "x", 0, 10, 20, &(k = 1262)), 28},
      {"form-to-tray database", new GFormToTrayDatabase(&(k = 510)), 28},
      // The version of an association inside the database (after kind 10).
      {"form-to-tray association", WithOneAssociation(), 37},
  };
  for (const Case& c : cases) {
    GSettingsCodec codec;
    TreePtr tree = TreeOf(c.leaf);
    // The defaults: the same leaf's class at the key, then 291 = 5.
    auto* root = new GAttributeComposite();
    auto* d = static_cast<GAttributeComposite*>(tree->DeepCopy());
    d->AddChild(new GValueAttribute(5, &(k = 291)));
    root->AddChild(d);
    codec.SetDefaultTree(root);
    tree->AddChild(new GValueAttribute(6, &(k = 291)));
    std::vector<uint8_t> bytes = Write(codec, tree.get(), 0);
    ASSERT_EQ(1, bytes[c.versionAt]) << c.name;
    TreePtr back = Read(codec, bytes, 0);
    ASSERT_TRUE(back) << c.name;
    int16_t v = 0;
    EXPECT_TRUE(StoreValue(back.get(), 291, &v));
    EXPECT_EQ(6, v) << c.name;  // version 1: everything read
    bytes[c.versionAt] = 2;
    back = Read(codec, bytes, 0);
    ASSERT_TRUE(back) << c.name;
    EXPECT_TRUE(StoreValue(back.get(), 291, &v));
    EXPECT_EQ(5, v) << c.name;  // the rest of the composite is skipped and completed
    EXPECT_TRUE(StoreFind(back.get(), c.leaf->GetKey())) << c.name;  // the default's copy
  }
}

TEST(SettingsCodecLeaves, SmallValuesReadBackFromTheirKind) {
  for (int16_t value : {0, 1, 19, 20, 21, -1, 32767, -32768}) {
    GSettingsCodec codec;
    uint32_t k = 5;
    TreePtr tree = TreeOf(new GValueAttribute(7, &k), &codec);
    static_cast<GValueAttribute*>(StoreFind(tree.get(), 5))->SetValue(value);
    TreePtr back = Read(codec, Write(codec, tree.get(), 0), 0);
    ASSERT_TRUE(back) << value;
    int16_t v = 0;
    EXPECT_TRUE(StoreValue(back.get(), 5, &v));
    EXPECT_EQ(value, v);
  }
  // Kind 130 in a stream is the value 20.
  GSettingsCodec codec;
  uint32_t k = 5;
  TreePtr defaults = TreeOf(new GValueAttribute(1, &k), &codec);
  TreePtr back = Read(codec, Stream16({130, 0x05, 0x00}), 0);
  ASSERT_TRUE(back);
  int16_t v = 0;
  EXPECT_TRUE(StoreValue(back.get(), 5, &v));
  EXPECT_EQ(20, v);
}

// A string of n characters under 360 gives the composite the length word
// n + 10 (the length field, the leaf's 6 bytes of frame, the text, plus two).
TEST(SettingsCodecLeaves, CompositeLengthWordLimit) {
  for (size_t length : {65524u, 65525u, 65526u, 65534u}) {
    SCOPED_TRACE(length);
    GSettingsCodec codec;
    uint32_t k = 370;
    TreePtr tree = TreeOf(new GStringAttribute("", &k), &codec);
    std::string text(length, 'q');
    text[0] = 'a';
    text[length - 1] = 'z';
    static_cast<GStringAttribute*>(StoreFind(tree.get(), 370))->SetText(text.c_str());
    int result = -1;
    std::vector<uint8_t> bytes = Write(codec, tree.get(), 0, &result, 70000);
    if (length + 10 > 65535) {
      // Refused, with the string taken back: what is left is the empty
      // composite, closed, and it reads back completed from the defaults.
      EXPECT_EQ(0, result);
      ASSERT_EQ(20u + 7 + 1, bytes.size());
      EXPECT_EQ(4u, LoadU16(bytes.data() + 25));
      EXPECT_EQ(0, bytes.back());
      TreePtr back = Read(codec, bytes, 0);
      ASSERT_TRUE(back);
      auto* s = dynamic_cast<GStringAttribute*>(StoreFind(back.get(), 370));
      ASSERT_TRUE(s);
      EXPECT_EQ(RWCString(""), s->GetString());
      continue;
    }
    EXPECT_EQ(1, result);
    ASSERT_EQ(20u + 7 + 6 + length + 1, bytes.size());
    EXPECT_EQ(length + 10, LoadU16(bytes.data() + 25));
    EXPECT_EQ(length + 1, LoadU16(bytes.data() + 30));
    TreePtr back = Read(codec, bytes, 0);
    ASSERT_TRUE(back);
    auto* s = dynamic_cast<GStringAttribute*>(StoreFind(back.get(), 370));
    ASSERT_TRUE(s);
    EXPECT_EQ(RWCString(text.c_str()), s->GetString());
  }
}

// A nested composite that fits is kept whole while its parent, past the
// limit, takes back the child that does not fit.
TEST(SettingsCodecLeaves, AnOuterCompositePastTheLimitKeepsTheChildrenThatFit) {
  uint32_t k = 360;
  TreePtr tree(new GAttributeComposite(&k));
  auto* inner = new GAttributeComposite(&(k = 201));
  std::string first(40000, 'f'), second(30000, 's');
  inner->AddChild(new GStringAttribute(first.c_str(), &(k = 370)));
  tree->AddChild(inner);
  tree->AddChild(new GStringAttribute(second.c_str(), &(k = 371)));
  tree->AddChild(new GValueAttribute(3, &(k = 291)));
  GSettingsCodec codec;
  int result = -1;
  std::vector<uint8_t> bytes = Write(codec, tree.get(), 0, &result, 140000);
  EXPECT_EQ(0, result);
  // 360's header, then 201 whole (7 + 40,006 + 1), then 360's end mark.
  ASSERT_EQ(20u + 7 + 7 + 40006 + 1 + 1, bytes.size());
  EXPECT_EQ(2u + 7 + 40006 + 1 + 2, LoadU16(bytes.data() + 25));
  EXPECT_EQ(40006u + 2 + 2, LoadU16(bytes.data() + 32));
}

TEST(SettingsCodecLeaves, DeviceModeTreeLeavesOutThePrinterObjectParts) {
  const uint32_t excluded[] = {283, 365, 366, 368};
  for (int mode : {0, 1}) {
    GSettingsCodec codec;
    uint32_t k = 360;
    auto* tree = new GAttributeComposite(&k);
    TreePtr owner(tree);
    for (uint32_t key : {283u, 365u, 366u, 367u, 368u})
      tree->AddChild(new GValueAttribute(static_cast<int16_t>(key - 280), &(k = key)));
    auto* root = new GAttributeComposite();
    auto* defaults = static_cast<GAttributeComposite*>(tree->DeepCopy());
    for (uint32_t key : {283u, 365u, 366u, 367u, 368u})
      static_cast<GValueAttribute*>(StoreFind(defaults, key))->SetValue(1);
    root->AddChild(defaults);
    codec.SetDefaultTree(root);
    TreePtr back = Read(codec, Write(codec, tree, mode), mode);
    ASSERT_TRUE(back);
    int16_t v = 0;
    EXPECT_TRUE(StoreValue(back.get(), 367, &v));
    EXPECT_EQ(87, v) << mode;
    for (uint32_t key : excluded) {
      bool found = StoreValue(back.get(), key, &v);
      if (mode == 0) {
        EXPECT_FALSE(found) << key;  // neither read nor completed
      } else {
        EXPECT_TRUE(found) << key;
        EXPECT_EQ(static_cast<int16_t>(key - 280), v) << key;
      }
    }
  }
  // Only the tree 360 leaves them out.
  GSettingsCodec codec;
  uint32_t k = 361;
  auto* tree = new GAttributeComposite(&k);
  TreePtr owner(tree);
  tree->AddChild(new GValueAttribute(3, &(k = 368)));
  auto* root = new GAttributeComposite();
  root->AddChild(tree->DeepCopy());
  codec.SetDefaultTree(root);
  TreePtr back = Read(codec, Write(codec, tree, 0), 0);
  ASSERT_TRUE(back);
  int16_t v = 0;
  EXPECT_TRUE(StoreValue(back.get(), 368, &v));
  EXPECT_EQ(3, v);
}

// A store whose default tree has a watermark node 378 and a size node 276.
class WatermarkStore : public TestStore {
 public:
  MPersistentObject* CreateDefaultSettings() override {
    uint32_t k = 360;
    auto* tree = new GAttributeComposite(&k);
    tree->AddChild(new GAttributeComposite(&(k = 378)));
    tree->AddChild(new GAttributeComposite(&(k = 276)));
    return tree;
  }
};

TEST(SettingsCodecLeaves, DefaultTreeHoldsTheWatermarkRecordAndTheSizePattern) {
  WatermarkStore store;
  std::unique_ptr<GAttributeComposite> defaults(BuildCodecDefaultTree(&store));
  ASSERT_TRUE(defaults);
  MPersistentObject* record = StoreFind(StoreFind(defaults.get(), 378), 380);
  ASSERT_TRUE(record);
  codectest::ExpectChildren(record, {{384, true, "", 0},
                                     {385, true, "", 0},
                                     {386, true, "Arial", 0},
                                     {387, false, "", 0},
                                     {388, false, "", 0},
                                     {389, false, "", 0},
                                     {390, false, "", 20},
                                     {392, false, "", 0},
                                     {393, false, "", 0},
                                     {394, false, "", 0},
                                     {396, false, "", 0},
                                     {397, false, "", 0},
                                     {403, false, "", 0},
                                     {398, false, "", 0},
                                     {399, false, "", 0},
                                     {400, false, "", 0},
                                     {1112, false, "", 0}});
  auto* pattern =
      dynamic_cast<GCustomMediaSize*>(StoreFind(StoreFind(defaults.get(), 276), 0x40000019));
  ASSERT_TRUE(pattern);
  EXPECT_EQ(0u, pattern->GetSize().cx);

  // Reading completes 378 and 276 from the defaults but never copies the
  // record or the pattern.
  GSettingsCodec codec;
  uint32_t k = 360;
  TreePtr tree(new GAttributeComposite(&k));
  tree->AddChild(new GAttributeComposite(&(k = 378)));
  tree->AddChild(new GAttributeComposite(&(k = 276)));
  std::vector<uint8_t> bytes = Write(codec, tree.get(), 0);
  GLEReader in(bytes.data(), bytes.size());
  TreePtr back(codec.ReadTree(in, &store, 0));
  ASSERT_TRUE(back);
  ASSERT_TRUE(StoreFind(back.get(), 378));
  EXPECT_EQ(0u, StoreFind(back.get(), 378)->Count());
  ASSERT_TRUE(StoreFind(back.get(), 276));
  EXPECT_EQ(0u, StoreFind(back.get(), 276)->Count());
}

}  // namespace
