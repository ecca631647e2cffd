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

// One fully filled description that the tests share, varying only in its symbol sets. Table code 7
// and storage kind 2 are deliberately not 0, the value a version 1 part leaves in those fields, so
// a stored form that dropped them would compare unequal.
GDeviceFontDescription Courier(std::vector<uint32_t> sets = {14, 277}) {
  return GDeviceFontDescription(RWCString("Courier"), RWCString("4099"), 277, sets, 400, 0, 16, 1,
                                1, 12, 7, 2);
}

// A table with one entry, from code 0x41 to the text "(s0B". The caller owns it until SetCodeTable
// takes it over.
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
  // The second font differs only in its symbol sets, so GetFontAt can tell index 1 from index 0.
  list.AddFont(Courier({1}));
  list.SetStamp(99);
  list.SetCodeTable(CodeTable());
  EXPECT_TRUE(RoundTripsEqual(&list));
  // IsEqualTo leaves the stamp out, so the round trip above would pass even if 99 were lost. The
  // list is read back here to check the stamp and the lookups directly.
  auto back = As<GDeviceFontList>(ReadBinary(SaveBinary(&list)));
  ASSERT_TRUE(back);
  EXPECT_EQ(99u, back->GetStamp());
  // 0x10041 cut to 16 bits is 0x41, the one entry's code.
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
  // The text fields are followed by native set 0, a count of 1 and the single set 277.
  v1.open(kGDeviceFontDescriptionID)
      .root(0, 0)
      .u32(1)
      .text("Arial")
      .text("16602")
      .u32(0)
      .u32(1)
      .u32(277);
  // Weight 700, italic 1, class 0, class flag 0, scalable 1 and point size 0 end the part. A
  // reader that took the version 2 fields without looking at the version word would run past this
  // end.
  v1.u16(700).u32(1).u32(0).u32(0).u32(1).u16(0).close();
  auto font = As<GDeviceFontDescription>(ReadBinary(v1.s));
  ASSERT_TRUE(font);
  EXPECT_EQ(RWCString("Arial"), font->GetTypeface());
  EXPECT_EQ(700, font->GetWeight());
  EXPECT_EQ(0, font->GetTableCode());
  EXPECT_EQ(0, font->GetStorageKind());
  // Version 1 list: no stamp, no tables.
  Bytes list;
  // Version 1 with no descriptions, closed straight after the count.
  list.open(kGDeviceFontListID).root(416, 0).u32(1).u32(0).close();
  auto older = As<GDeviceFontList>(ReadBinary(list.s));
  ASSERT_TRUE(older);
  EXPECT_EQ(0u, older->GetStamp());
  EXPECT_EQ(nullptr, older->LookupByCode(0x41));
}

TEST(DeviceFontList, EmptyListGolden) {
  uint32_t k = 416;
  GDeviceFontList list(&k);
  // The instance number is part of the stored root, so it is fixed at 5 to match the expected
  // bytes.
  list.SetInstanceNumber(5);
  Bytes expected;
  // After the root come version 3, a count of 0 and a stamp of 0, then the two absent tables.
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
  // Both strings are cut to their first 28 bytes, which leaves the null references out of the
  // comparison.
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
  // The same two sets in another order make a different description.
  EXPECT_FALSE(x.IsEqualTo(&y));
  // Set to a known address first, to show that a failed search leaves the pointer as it was. The
  // predicate accepts everything, so only the empty list can cause the 0.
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
  // The assignment inside the argument sets k and passes its address. The same variable is reused
  // for the next list, so the lookups below hold only if each list keeps its own key value.
  auto* rom = new GDeviceFontList(&(k = 416));
  rom->AddFont(Courier());
  fonts->AddChild(rom);
  fonts->AddChild(new GDeviceFontList(&(k = 418)));
  configuration.AddChild(fonts);
  uint32_t key = 414;
  // The composite itself is found under 414, but the search does not go down into it.
  EXPECT_EQ(fonts, configuration.FindByKey(&key));
  key = 416;
  EXPECT_EQ(nullptr, configuration.FindByKey(&key));  // the lists are not children of the tree
  EXPECT_EQ(rom, fonts->FindChild(&key));
  EXPECT_EQ(2u, fonts->ListCount());
  EXPECT_TRUE(RoundTripsEqual(fonts));
  GDeviceFontListComposite copy(*fonts);
  // The copy does not take over key 414, though it holds the very same list objects.
  EXPECT_EQ(0u, copy.GetKey());
  EXPECT_EQ(rom, copy.FindChild(&key));  // the lists are shared
  std::unique_ptr<MPersistentObject> removed(fonts->RemoveChild(&key));
  EXPECT_EQ(1u, fonts->ListCount());
}

TEST(DeviceFontList, MergeReplacesByKeyAndPutsNewListsFirst) {
  // Reads the keys in list order, so the checks below cover position as well as content. Next must
  // come before the first Current.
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
  // Mine holds 418 and 420, theirs 416 and 418. List 416 has no counterpart and goes first, 418 is
  // replaced where it stands, and 420 stays.
  mine.MergeFonts(theirs);
  EXPECT_EQ((std::vector<uint32_t>{416, 418, 420}), keys(mine));
  auto* merged = dynamic_cast<GDeviceFontList*>(mine.FindChild(&(k = 418)));
  ASSERT_TRUE(merged);
  // Mine had an empty 418, so a count of 1 proves the replacement.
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

namespace {

TEST(DeviceFontList, SymbolSetVectorOperations) {
  GSymbolSetVector v;
  EXPECT_EQ(64u, v.Capacity());
  // 64 values running 0 to 4 repeatedly: 0 to 3 occur 13 times each and 4 occurs 12 times, filling
  // the starting capacity exactly.
  for (uint32_t i = 0; i < 64; ++i) v.Append(i % 5);
  EXPECT_EQ(64u, v.Capacity());
  // The 65th value forces the first growth and lands at index 64.
  v.Append(277);
  EXPECT_EQ(128u, v.Capacity());  // grows by 64, not by doubling
  EXPECT_EQ(3, v.IndexOf(3));
  EXPECT_EQ(64, v.IndexOf(277));
  EXPECT_EQ(-1, v.IndexOf(9));
  EXPECT_EQ(13u, v.Occurrences(0));
  EXPECT_EQ(0u, v.Occurrences(9));
  EXPECT_EQ(1, v.RemoveFirst(0));
  // The second 0 stood at index 5 and moved down by one when the first was removed.
  EXPECT_EQ(4, v.IndexOf(0));
  EXPECT_EQ(0, v.RemoveFirst(9));
  EXPECT_EQ(13u, v.RemoveAll(1));
  EXPECT_EQ(-1, v.IndexOf(1));
  EXPECT_EQ(51u, v.Count());  // 65, less one 0 and thirteen 1s
  // Removal keeps the order of the remaining values, so 277 is still last.
  EXPECT_EQ(277u, v.Values().back());
  v.Reset();
  EXPECT_EQ(0u, v.Count());
  EXPECT_EQ(64u, v.Capacity());
  // A copied description starts its vector at capacity 64 again.
  std::vector<uint32_t> many(130, 14);
  GDeviceFontDescription font(RWCString("A"), RWCString("1"), 14, many, 400, 0, 0, 0, 1, 0, 0, 1);
  GDeviceFontDescription copy;
  copy = font;
  // 130 values need three steps of 64, hence 192. A plain vector copy would not have to keep to
  // these steps.
  EXPECT_EQ(192u, copy.GetSymbolSetVector().Capacity());
  EXPECT_EQ(many, copy.GetSymbolSets());
}

TEST(DeviceFontList, FontSourcesByKindAndListKey) {
  struct Row {
    int32_t kind;
    const char* name;
    uint32_t key;
    int32_t storage;
  };
  // The keys do not rise with the kinds: the disk sources use 420 and 421, the flash sources 418
  // and 419, and the DIMM keys jump from 423 to 428.
  const Row rows[] = {
      {0, "ROMAddOnFonts1", 416, 1}, {1, "ROMAddOnFonts2", 417, 1}, {2, "DiskFonts1", 420, 2},
      {3, "DiskFonts2", 421, 2},     {4, "FlashFonts1", 418, 3},    {5, "FlashFonts2", 419, 3},
      {6, "DIMMFonts1", 422, 4},     {7, "DIMMFonts2", 423, 4},     {8, "DIMMFonts3", 428, 4},
      {9, "DIMMFonts4", 429, 4},
  };
  for (const Row& r : rows) {
    const GFontSource* byKind = FindFontSourceByKind(r.kind);
    // Ends the test on null, before the lines below read through the pointer.
    ASSERT_TRUE(byKind) << r.name;
    EXPECT_STREQ(r.name, byKind->name);
    EXPECT_EQ(r.key, byKind->listKey) << r.name;
    EXPECT_EQ(r.storage, byKind->storageKind) << r.name;
    // Both lookups must give the same entry, not just equal contents.
    EXPECT_EQ(byKind, FindFontSourceByKey(r.key)) << r.name;
  }
  EXPECT_EQ(nullptr, FindFontSourceByKind(10));
  EXPECT_EQ(nullptr, FindFontSourceByKind(-1));
  // 414 is the composite's own key and 424 lies in the gap between 423 and 428, so neither names a
  // source.
  EXPECT_EQ(nullptr, FindFontSourceByKey(414));
  EXPECT_EQ(nullptr, FindFontSourceByKey(424));
}

}  // namespace
