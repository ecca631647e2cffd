// The settings-tree stream's association lists (kind 15 of kind-17 pairs,
// one of each value type) and the prototype entries of the extension lists
// in the default tree.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "driverui/codec/setcodec.h"
#include "framework/object/settings/association.h"
#include "framework/object/settings/binarydata.h"
#include "support/lebytes.h"
#include "testing/codectest.h"
#include "testing/devmodetest.h"

namespace {

using codectest::Read;
using codectest::TreePtr;
using codectest::Write;

// A list 700 of four pairs keyed 1 to 4, whose values take the four value
// types: a string (0), a value (1), a selection string (2) and a range,
// which has no form of its own (9).
MAssociationList* FourPairs() {
  uint32_t k = 700, zero = 0;
  auto* list = new MAssociationList(&k);
  auto pair = [&](int16_t key, MPersistentObject* value) {
    list->Insert(new MPersistentAssociation(new GValueAttribute(key, &zero), value, &zero));
  };
  pair(1, new GStringAttribute("alpha", &zero));
  pair(2, new GValueAttribute(21, &zero));
  pair(3, new GSelectionString("beta", 3, &zero));
  pair(4, new GRangeAttribute(25, 400, 100, 150, &zero));
  return list;
}

void PutText(std::vector<uint8_t>& b, const std::string& text) {
  for (int twice = 0; twice < 2; ++twice)
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(text.size() >> (8 * i)));
  b.insert(b.end(), text.begin(), text.end());
}

TEST(SettingsCodecLists, AssociationValueTypesBytesAndRoundTrip) {
  GSettingsCodec codec;
  TreePtr list(FourPairs());
  int result = 0;
  const std::vector<uint8_t> bytes = Write(codec, list.get(), 0, &result);
  EXPECT_EQ(1, result);

  // 16-bit form: kind, version, id, length; each pair: 17, version 1, id 0,
  // key, value type, value.
  std::vector<uint8_t> expected(20, 0x73);
  const uint8_t head[] = {15, 1, 0, 0xBC, 0x02, 0, 0};
  expected.insert(expected.end(), std::begin(head), std::end(head));
  const uint8_t pair1[] = {17, 1, 0, 0, 0, 1, 0, 0, 0};
  expected.insert(expected.end(), std::begin(pair1), std::end(pair1));
  PutText(expected, "alpha");
  const uint8_t pair2[] = {17, 1, 0, 0, 0, 2, 0, 1, 0, 21, 0};
  expected.insert(expected.end(), std::begin(pair2), std::end(pair2));
  const uint8_t pair3[] = {17, 1, 0, 0, 0, 3, 0, 2, 0};
  expected.insert(expected.end(), std::begin(pair3), std::end(pair3));
  PutText(expected, "beta");
  const uint8_t pair4[] = {17, 1, 0, 0, 0, 4, 0, 9, 0};
  expected.insert(expected.end(), std::begin(pair4), std::end(pair4));
  ASSERT_GT(bytes.size(), expected.size() + 1);
  // The range in the generic persistence: a new object of class 762.
  const size_t object = expected.size();
  EXPECT_EQ(':', bytes[object]);
  EXPECT_EQ(762, LoadU16(bytes.data() + object + 1));
  EXPECT_EQ(0, bytes.back());  // the end mark
  EXPECT_EQ(bytes.size() - 1 - 25 + 2, LoadU16(bytes.data() + 25));
  for (size_t i = 0; i < expected.size(); ++i) {
    if (i == 25 || i == 26) continue;  // the length word, checked above
    EXPECT_EQ(expected[i], bytes[i]) << "byte " << i;
  }

  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    TreePtr back = Read(codec, Write(codec, list.get(), mode), mode);
    auto* read = dynamic_cast<MAssociationList*>(back.get());
    ASSERT_TRUE(read);
    EXPECT_EQ(700u, read->GetKey());
    std::vector<MPersistentAssociation*> pairs;
    std::unique_ptr<GIterator> it = read->CreateIterator();
    while (it->Next()) pairs.push_back(dynamic_cast<MPersistentAssociation*>(it->Current()));
    ASSERT_EQ(4u, pairs.size());
    for (int i = 0; i < 4; ++i) {
      ASSERT_TRUE(pairs[i]);
      auto* key = dynamic_cast<GValueAttribute*>(pairs[i]->GetKey());
      ASSERT_TRUE(key);
      EXPECT_EQ(i + 1, key->GetValue());
    }
    auto* text = dynamic_cast<GStringAttribute*>(pairs[0]->GetValue());
    ASSERT_TRUE(text);
    EXPECT_EQ(RWCString("alpha"), text->GetString());
    auto* value = dynamic_cast<GValueAttribute*>(pairs[1]->GetValue());
    ASSERT_TRUE(value);
    EXPECT_EQ(21, value->GetValue());
    auto* selection = dynamic_cast<GSelectionString*>(pairs[2]->GetValue());
    ASSERT_TRUE(selection);
    EXPECT_EQ(RWCString("beta"), selection->GetText());
    EXPECT_EQ(3, selection->GetValue());  // the pair's key
    auto* range = dynamic_cast<GRangeAttribute*>(pairs[3]->GetValue());
    ASSERT_TRUE(range);
    EXPECT_EQ(25, range->GetMinimum());
    EXPECT_EQ(400, range->GetMaximum());
    EXPECT_EQ(150, range->GetValue());
  }
}

// A store whose default tree already holds the record list 987 under 368,
// with an entry of its own keyed 0.
class ListedStore : public TestStore {
 public:
  MPersistentObject* CreateDefaultSettings() override {
    uint32_t k = 360;
    auto* tree = new GAttributeComposite(&k);
    auto* records = new GAttributeComposite(&(k = 368));
    auto* list = new GAttributeComposite(&(k = 987));
    auto* entry = new GAttributeComposite(&(k = 0));
    entry->AddChild(new GValueAttribute(7, &(k = 995)));
    list->AddChild(entry);
    records->AddChild(list);
    tree->AddChild(records);
    return tree;
  }
};

// The one entry of a list: keyed 0, with these children.
void ExpectEntry(MPersistentObject* node, uint32_t listKey,
                 const std::vector<codectest::Child>& children) {
  MPersistentObject* list = node ? StoreFind(node, listKey) : nullptr;
  ASSERT_TRUE(list) << listKey;
  std::vector<MPersistentObject*> entries;
  std::unique_ptr<GIterator> it = list->CreateIterator();
  while (it->Next()) entries.push_back(it->Current());
  ASSERT_EQ(1u, entries.size()) << listKey;
  EXPECT_EQ(0u, entries[0]->GetKey());
  codectest::ExpectChildren(entries[0], children);
}

TEST(SettingsCodecLists, TheExtensionListsHoldOnePrototypeEntryEach) {
  TestStore store;
  std::unique_ptr<GAttributeComposite> defaults(BuildCodecDefaultTree(&store));
  ASSERT_TRUE(defaults);
  MPersistentObject* settings = StoreFind(defaults.get(), 360);
  ASSERT_TRUE(settings);
  // The registered extensions' records: seven texts, then the placeholder
  // index 100 and a value 0.
  ExpectEntry(StoreFind(settings, 368), 987,
              {{988, true, "", 0},
               {989, true, "", 0},
               {990, true, "", 0},
               {991, true, "", 0},
               {992, true, "", 0},
               {993, true, "", 0},
               {994, true, "", 0},
               {995, false, "", 100},
               {996, false, "", 0}});
  // Their stored settings: one text and the placeholder index.
  ExpectEntry(StoreFind(settings, 367), 997, {{998, true, "", 0}, {995, false, "", 100}});

  // A list that already holds an entry keyed 0 keeps it, alone.
  ListedStore listed;
  std::unique_ptr<GAttributeComposite> own(BuildCodecDefaultTree(&listed));
  ASSERT_TRUE(own);
  ExpectEntry(StoreFind(StoreFind(own.get(), 360), 368), 987, {{995, false, "", 7}});
  ExpectEntry(StoreFind(StoreFind(own.get(), 360), 367), 997,
              {{998, true, "", 0}, {995, false, "", 100}});
}

}  // namespace
