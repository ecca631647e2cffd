// Device font descriptions, lists and their composite: stored forms and
// their versions, lookups, equality and the composite's searches.
#include "framework/pipeline/text/devicefontlist.h"

#include <gtest/gtest.h>

#include "framework/object/persist/composite.h"
#include "framework/object/settings/association.h"
#include "framework/object/settings/attribute.h"
#include "framework/pipeline/chain/persistablenumber.h"
#include "testing/settingstest.h"

using namespace settingstest;

namespace {

GDeviceFontDescription Courier(std::vector<uint32_t> sets = {14, 277}) {
  return GDeviceFontDescription(RWCString("Courier"), RWCString("4099"), 277, sets, 400, 0, 16, 1,
                                1, 12, 7, 2);
}

MAssociationList* CodeTable() {
  uint32_t k = 0;
  auto* table = new MAssociationList(&k);
  table->Insert(new MPersistentAssociation(new GPersistableULong(0x41),
                                           new GStringAttribute("(s0B", &k), &k));
  return table;
}

TEST(DeviceFontList, DescriptionsAndListsRoundTripInEveryForm) {
  GDeviceFontDescription font = Courier();
  EXPECT_TRUE(RoundTripsEqual(&font));
  uint32_t k = 416;
  GDeviceFontList list(&k);
  list.AddFont(font);
  list.AddFont(Courier({1}));
  list.SetStamp(99);
  list.SetCodeTable(CodeTable());
  EXPECT_TRUE(RoundTripsEqual(&list));
  auto back = As<GDeviceFontList>(ReadBinary(SaveBinary(&list)));
  ASSERT_TRUE(back);
  EXPECT_EQ(99u, back->GetStamp());
  EXPECT_STREQ("(s0B", back->LookupByCode(0x10041));  // the code's low 16 bits
  EXPECT_EQ(nullptr, back->LookupByValue(0x41));      // no value table
  GDeviceFontDescription at;
  EXPECT_EQ(1, back->GetFontAt(1, at));
  EXPECT_EQ(std::vector<uint32_t>{1}, at.GetSymbolSets());
  EXPECT_EQ(0, back->GetFontAt(2, at));
}

TEST(DeviceFontList, OlderVersionsDefaultTheirMissingFields) {
  // Version 1 description: no table code and storage kind.
  Bytes v1;
  v1.open(kGDeviceFontDescriptionID)
      .root(0, 0)
      .u32(1)
      .text("Arial")
      .text("16602")
      .u32(0)
      .u32(1)
      .u32(277);
  v1.u16(700).u32(1).u32(0).u32(0).u32(1).u16(0).close();
  auto font = As<GDeviceFontDescription>(ReadBinary(v1.s));
  ASSERT_TRUE(font);
  EXPECT_EQ(RWCString("Arial"), font->GetTypeface());
  EXPECT_EQ(700, font->GetWeight());
  EXPECT_EQ(0, font->GetTableCode());
  EXPECT_EQ(0, font->GetStorageKind());
  // Version 1 list: no stamp, no tables.
  Bytes list;
  list.open(kGDeviceFontListID).root(416, 0).u32(1).u32(0).close();
  auto older = As<GDeviceFontList>(ReadBinary(list.s));
  ASSERT_TRUE(older);
  EXPECT_EQ(0u, older->GetStamp());
  EXPECT_EQ(nullptr, older->LookupByCode(0x41));
}

TEST(DeviceFontList, EmptyListGolden) {
  uint32_t k = 416;
  GDeviceFontList list(&k);
  list.SetInstanceNumber(5);
  Bytes expected;
  expected.open(kGDeviceFontListID)
      .root(416, 5)
      .u32(3)
      .u32(0)
      .u32(0)
      .u8('@')
      .u32(0)
      .u8('@')
      .u32(0)
      .close();
  // The null references are the class library's own form; compare the
  // parts before them exactly and the whole by a round trip.
  std::string saved = SaveBinary(&list);
  EXPECT_EQ(expected.s.substr(0, 4 + 12 + 12), saved.substr(0, 4 + 12 + 12));
  EXPECT_TRUE(RoundTripsEqual(&list));
}

TEST(DeviceFontList, EqualityIgnoresTheStampButNotSymbolSetOrder) {
  uint32_t k = 416;
  GDeviceFontList a(&k), b(&k);
  a.AddFont(Courier());
  b.AddFont(Courier());
  b.SetStamp(7);
  EXPECT_TRUE(a.IsEqualTo(&b));
  GDeviceFontDescription x = Courier({14, 277}), y = Courier({277, 14});
  EXPECT_FALSE(x.IsEqualTo(&y));
  const GDeviceFontDescription* found = &x;
  GDeviceFontList empty(&k);
  EXPECT_EQ(
      0, empty.FindFontIf([](const GDeviceFontDescription&, void*) { return 1; }, nullptr, &found));
  EXPECT_EQ(&x, found);
  EXPECT_EQ(1, a.FindFontIf([](const GDeviceFontDescription& d,
                               void*) { return d.GetPointSize() == 12 ? 1 : 0; },
                            nullptr, &found));
  EXPECT_EQ(RWCString("4099"), found->GetDeviceName());
}

TEST(DeviceFontList, CompositeHidesItsListsFromSearchesAndRoundTrips) {
  uint32_t k = 0;
  MPersistentComposite configuration(&k);
  auto* fonts = new GDeviceFontListComposite();
  auto* rom = new GDeviceFontList(&(k = 416));
  rom->AddFont(Courier());
  fonts->AddChild(rom);
  fonts->AddChild(new GDeviceFontList(&(k = 418)));
  configuration.AddChild(fonts);
  uint32_t key = 414;
  EXPECT_EQ(fonts, configuration.FindByKey(&key));
  key = 416;
  EXPECT_EQ(nullptr, configuration.FindByKey(&key));  // the lists are not children of the tree
  EXPECT_EQ(rom, fonts->FindChild(&key));
  EXPECT_EQ(2u, fonts->ListCount());
  EXPECT_TRUE(RoundTripsEqual(fonts));
  GDeviceFontListComposite copy(*fonts);
  EXPECT_EQ(0u, copy.GetKey());
  EXPECT_EQ(rom, copy.FindChild(&key));  // the lists are shared
  std::unique_ptr<MPersistentObject> removed(fonts->RemoveChild(&key));
  EXPECT_EQ(1u, fonts->ListCount());
}

TEST(DeviceFontList, MergeReplacesByKeyAndPutsNewListsFirst) {
  auto keys = [](GDeviceFontListComposite& c) {
    std::vector<uint32_t> out;
    std::unique_ptr<GIterator> it = c.CreateIterator();
    while (it->Next()) out.push_back(it->Current()->GetKey());
    return out;
  };
  uint32_t k = 0;
  GDeviceFontListComposite mine, theirs;
  mine.AddChild(new GDeviceFontList(&(k = 418)));
  mine.AddChild(new GDeviceFontList(&(k = 420)));
  auto* rom = new GDeviceFontList(&(k = 416));
  theirs.AddChild(rom);
  auto* flash = new GDeviceFontList(&(k = 418));
  flash->AddFont(Courier());
  theirs.AddChild(flash);
  mine.MergeFonts(theirs);
  EXPECT_EQ((std::vector<uint32_t>{416, 418, 420}), keys(mine));
  auto* merged = dynamic_cast<GDeviceFontList*>(mine.FindChild(&(k = 418)));
  ASSERT_TRUE(merged);
  EXPECT_EQ(1u, merged->GetCount());
  EXPECT_NE(flash, merged);  // copies, not the other's lists
  EXPECT_NE(rom, mine.FindChild(&(k = 416)));
  std::unique_ptr<GDeviceFontListComposite> deep(mine.DeepCopyLists());
  EXPECT_EQ(keys(mine), keys(*deep));
  EXPECT_NE(merged, deep->FindChild(&(k = 418)));
  GDeviceFontListComposite all;
  all.AddAll(theirs);
  EXPECT_EQ((std::vector<uint32_t>{416, 418}), keys(all));
}

}  // namespace
