// Paper-handling devices, trays and bins: variant order and selection,
// flags, levels, ownership of media, stored forms and their versions.
#include "framework/object/paper/paperhandlingdevice.h"

#include <gtest/gtest.h>

#include <vector>

#include "framework/object/paper/mediapool.h"
#include "framework/object/paper/tray.h"
#include "framework/object/settings/attributecomposite.h"
#include "testing/settingstest.h"

using namespace settingstest;

namespace {

// Exercises devices, trays and bins through their public calls and through stored bytes. Variant()
// builds composites of trays, and Ids() and SelectedTrayIds() flatten a device into vectors, so
// that order is compared as well as content. The stored-form tests either save and reload an
// object or read bytes spelled out by hand, which fixes the layout independently of the writer.
// Many ids are chosen to be equal modulo 16, so that they share a bucket.
GCountedPtr Variant(std::initializer_list<int16_t> trayIds) {
  auto* v = new GAttributeComposite();
  for (int16_t id : trayIds) v->AddChild(new GTray("tray", id, nullptr));
  return GCountedPtr(v);
}

// The result is in iteration order. The 99 put in beforehand would show up at the front if
// CollectChildIds() appended without clearing.
std::vector<uint16_t> Ids(const GPaperHandlingDevice& d) {
  GShortIdList list;
  list.Append(99);  // emptied first
  d.CollectChildIds(list);
  return std::vector<uint16_t>(list.Data(), list.Data() + list.Entries());
}

// Lists the trays of the selected variant only. The cast relies on variants that hold nothing but
// GTray members, as Variant() builds them.
std::vector<int16_t> SelectedTrayIds(GPaperHandlingDevice& d) {
  std::vector<int16_t> ids;
  auto it = d.CreateIterator();
  while (it->Next()) ids.push_back(static_cast<GTray*>(it->Current())->GetTrayId());
  return ids;
}

TEST(GPaperHandlingDevice, FixedUnitIsAlwaysInstalled) {
  uint32_t key = 90;
  // Installable 0 with installed 0: the constructor must turn the second into 1.
  GPaperHandlingDevice fixed("Main", GPaperHandlingDevice::kInput, 0, 0, 1, 0, &key);
  EXPECT_EQ(fixed.IsInstalled(), 1);
  // The 0 here is the refusal and not the flag, which the next line shows to be still 1.
  EXPECT_EQ(fixed.SetInstalled(0), 0);
  EXPECT_EQ(fixed.IsInstalled(), 1);

  GPaperHandlingDevice option("Option", GPaperHandlingDevice::kInput, 1, 0, 2, 1, &key);
  EXPECT_EQ(option.IsInstalled(), 0);
  EXPECT_EQ(option.SetInstalled(1), 1);
  EXPECT_EQ(option.IsInstalled(), 1);
  option.SetInstallable(2);  // only exactly 1 lets the flag change
  EXPECT_EQ(option.SetInstalled(0), 0);
  option.SetInstallable(0);
  EXPECT_EQ(option.IsInstalled(), 1);
  // The setters answer the value they replace, here the 2 and the 1 given to the constructor.
  EXPECT_EQ(option.SetDetectionRule(3), 2);
  EXPECT_EQ(option.SetSelectByDeviceMemory(0), 1);

  GPaperHandlingDevice fresh;
  EXPECT_EQ(fresh.IsInstallable(), 1);
  EXPECT_EQ(fresh.IsInstalled(), 0);
  EXPECT_EQ(fresh.GetDetectionRule(), 0);
  EXPECT_TRUE(fresh.IsKindOf(1010) && fresh.IsKindOf(753) && fresh.IsKindOf(751));
  EXPECT_EQ(fresh.Accept(nullptr), 1u);
}

TEST(GPaperHandlingDevice, IterationOrderAndSelection) {
  GPaperHandlingDevice d;
  d.AddChild(4, Variant({1}));
  // 20 % 16 = 4, so this variant lands behind id 4 in bucket 4, and both come before id 5 although
  // 20 is the larger number.
  d.AddChild(20, Variant({2, 3}));
  d.AddChild(5, Variant({4}));
  EXPECT_EQ(d.GetSelectedId(), 4);
  EXPECT_EQ(Ids(d), (std::vector<uint16_t>{4, 20, 5}));  // 4 and 20 share bucket 4
  EXPECT_EQ(SelectedTrayIds(d), (std::vector<int16_t>{1}));

  d.AddChild(20, Variant({7, 8, 9}));  // replaces, moves to the end of its bucket
  // Replacing takes one entry out and puts one in, so the count stays 3. The sizes are now 1, 3
  // and 1.
  EXPECT_EQ(d.ChildCount(), 3u);
  EXPECT_EQ(d.MaxVariantSize(), 3u);

  std::unique_ptr<MPersistentObject> removed(d.RemoveChild(4));
  ASSERT_TRUE(removed);
  // A count of -1 means that no handle holds the object, so the unique_ptr may delete it.
  EXPECT_EQ(removed->ReferenceCount(), -1);
  // Id 4 was selected, so the first entry left takes over: 20 in bucket 4, ahead of 5 in bucket 5.
  EXPECT_EQ(d.GetSelectedId(), 20);
  EXPECT_EQ(SelectedTrayIds(d), (std::vector<int16_t>{7, 8, 9}));
  EXPECT_EQ(d.RemoveChild(4), nullptr);

  // No variant has id 6, so the call answers 0 and the selection must stay where it was.
  EXPECT_EQ(d.SetSelectedId(6), 0);
  EXPECT_EQ(d.GetSelectedId(), 20);
  EXPECT_EQ(d.SetSelectedId(5), 1);
  EXPECT_EQ(d.SelectedVariantSize(), 1u);
  EXPECT_EQ(d.MinVariantSize(), 1u);
  // 20 is not selected, so its removal leaves 5 selected; removing 5 then empties the device and
  // the selection falls back to 0.
  delete d.RemoveChild(20);
  delete d.RemoveChild(5);
  EXPECT_EQ(d.GetSelectedId(), 0);
  EXPECT_EQ(d.SelectedVariantSize(), 0u);
  EXPECT_EQ(d.MinVariantSize(), 0u);
  // The iterator exists even without a variant, and its first Next() already answers false.
  EXPECT_FALSE(d.CreateIterator()->Next());
}

TEST(GPaperHandlingDevice, VariantZeroGivesWayToTheNextAdded) {
  GPaperHandlingDevice d;
  // Selecting id 0 looks the same as having no selection, so the next variant added takes over.
  d.AddChild(0, Variant({}));
  d.AddChild(16, Variant({1, 2}));  // bucket 0 again
  EXPECT_EQ(d.GetSelectedId(), 16);
  // The selection is 16 by now, no longer 0, so a further variant does not change it.
  d.AddChild(3, Variant({1}));
  EXPECT_EQ(d.GetSelectedId(), 16);
  // Only the empty variant 0 and others count toward the smallest size.
  EXPECT_EQ(d.MinVariantSize(), 1u);
  EXPECT_TRUE(d.HasChild(0));
  // 32 % 16 = 0 leads to the bucket that holds 0 and 16, so this checks that the full id is
  // compared.
  EXPECT_FALSE(d.HasChild(32));
}

TEST(GPaperHandlingDevice, SharedVariantsAreCopiedOnRemoval) {
  GPaperHandlingDevice d;
  GCountedPtr held = Variant({1, 2});
  d.AddChild(1, held);
  GPaperHandlingDevice copy(d);  // shares the variant
  // Three handles hold the variant: held, d and copy. The count is one less than the number of
  // holders, which gives 2.
  EXPECT_EQ(held->ReferenceCount(), 2);
  std::unique_ptr<MPersistentObject> removed(d.RemoveChild(1));
  ASSERT_TRUE(removed);
  // Others still hold the variant, so the caller gets an object of its own with the same two
  // members.
  EXPECT_NE(removed.get(), held.Get());
  EXPECT_EQ(removed->Count(), 2u);
  // d has let go; held and copy remain, hence 1.
  EXPECT_EQ(held->ReferenceCount(), 1);
  EXPECT_EQ(held->Count(), 2u);
  EXPECT_EQ(SelectedTrayIds(copy), (std::vector<int16_t>{1, 2}));
}

TEST(GPaperHandlingDevice, EqualityCountsVariantsButDoesNotCompareThem) {
  uint32_t key = 5;
  GPaperHandlingDevice a("Unit", 0, 1, 1, 1, 0, &key), b("Unit", 0, 1, 1, 1, 0, &key);
  a.AddChild(1, Variant({1}));
  // Same id but other trays and another size, and still equal: only the number of variants counts.
  b.AddChild(1, Variant({2, 3}));
  EXPECT_TRUE(a.IsEqualTo(&b));
  b.AddChild(2, Variant({}));
  EXPECT_FALSE(a.IsEqualTo(&b));
  GPaperHandlingDevice c("Unit", 0, 1, 1, 1, 0, &key, 7, "Shown", nullptr);
  // c gets one variant as well, so the counts agree and the display string is the only difference
  // left.
  c.AddChild(1, Variant({1}));
  EXPECT_FALSE(a.IsEqualTo(&c));  // display strings differ
}

TEST(GPaperHandlingDevice, RoundTripKeepsOrderSelectionAndMembers) {
  uint32_t key = 12;
  GPaperHandlingDevice d("Lower unit", 0, 1, 1, 3, 1, &key, 4100, "Lower", "Unit");
  // 20, 4 and 36 all fall into bucket 4, so the expected order 20, 4, 36 is insertion order; a
  // restore that sorted by id would fail here.
  d.AddChild(20, Variant({3}));
  d.AddChild(4, Variant({4, 5}));
  d.AddChild(36, Variant({6}));
  // Moves the selection off 20, the first one added, so a restore that merely selected the first
  // variant would be noticed.
  ASSERT_EQ(d.SetSelectedId(4), 1);
  {
    auto it = d.CreateIterator();
    ASSERT_TRUE(it->Next());
    // Gives a tray inside the variant a medium, so the round trip also covers an object nested
    // three levels down.
    static_cast<GTray*>(it->Current())
        ->SetMedium(new GMedia("A4", {4960, 7016}, {4760, 6816}, {100, 100}, 0, 9, 600, 600,
                               nullptr, 0, "", "A4"));
  }
  EXPECT_TRUE(RoundTripsEqual(&d));
  auto back = As<GPaperHandlingDevice>(ReadBinary(SaveBinary(&d)));
  ASSERT_TRUE(back);
  EXPECT_EQ(Ids(*back), (std::vector<uint16_t>{20, 4, 36}));
  EXPECT_EQ(back->GetSelectedId(), 4);
  EXPECT_EQ(SelectedTrayIds(*back), (std::vector<int16_t>{4, 5}));
  auto it = back->CreateIterator();
  ASSERT_TRUE(it->Next());
  ASSERT_NE(static_cast<GTray*>(it->Current())->GetMedium(), nullptr);
  EXPECT_EQ(static_cast<GTray*>(it->Current())->GetMedium()->GetSecondText(), "A4");
  EXPECT_EQ(back->GetDisplayString().GetStringId(), 4100);

  // The reported size is the file form's.
  RWFile f;
  RWWriteObject(f, &d);
  // BinaryStoreSize() counts the device's own bytes, and RWWriteObject() puts 4 + 2 more in front
  // of them or around them.
  EXPECT_EQ(f.MemoryContents().size(), 4u + 2u + d.BinaryStoreSize());
}

// Device "Opt" (key 90), input, installable, installed, selected 3, one
// variant 3 holding one tray; rule 2, by device memory 1, display string 77.
Bytes DeviceV2() {
  Bytes b;
  b.open(1010).attr(90, 1, 0).u32(2).text("Opt").u32(0).u32(1).u32(1).u16(3).u32(1);
  // The id comes before its variant, and the variant is a whole object with its own close.
  b.u16(3).open(757).attr(0, 2, 1).u32(1).u32(1);
  b.open(1001).attr(0, 3, 1).u32(2).text("T2").u16(2).u32(0).u32(0).u32(250).u32(10).u32(0);
  b.open(786).root(0, 4).u32(1).text("").text("Tray 2").u16(901).close();
  b.close();  // tray
  b.close();  // variant
  // Detection rule and select by memory follow the variants; version 1 ends before them.
  b.u32(2).u32(1);
  b.open(786).root(0, 5).u32(1).text("").text("Optional").u16(77).close();
  b.close();
  return b;
}

// A save and reload would not notice the same mistake in reader and writer. Fixed bytes do, so
// they are read here, checked field by field and written again.
TEST(GPaperHandlingDevice, VersionTwoGolden) {
  std::string bytes = DeviceV2().s;
  bool failed = true;
  auto d = As<GPaperHandlingDevice>(ReadBinary(bytes, &failed));
  ASSERT_TRUE(d);
  EXPECT_FALSE(failed);
  EXPECT_EQ(d->GetName(), "Opt");
  EXPECT_EQ(d->GetKey(), 90u);
  EXPECT_EQ(d->GetSelectedId(), 3);
  EXPECT_EQ(d->GetDetectionRule(), 2);
  EXPECT_EQ(d->GetSelectByDeviceMemory(), 1);
  EXPECT_EQ(d->GetDisplayString().GetStringId(), 77);
  EXPECT_EQ(d->GetDisplayString().GetText(), "Optional");
  auto it = d->CreateIterator();
  ASSERT_TRUE(it->Next());
  // dynamic_cast checks that the restored member really is a GTray before its fields are read.
  auto* tray = dynamic_cast<GTray*>(it->Current());
  ASSERT_TRUE(tray);
  EXPECT_EQ(tray->GetTrayId(), 2);
  EXPECT_EQ(tray->GetCapacity(), 250);
  EXPECT_EQ(tray->GetDisplayString().GetText(), "Tray 2");
  EXPECT_EQ(SaveBinary(d.get()), bytes);  // and back, byte for byte
}

TEST(GPaperHandlingDevice, VersionOneDefaultsAndLaterVersions) {
  auto v1 = [](int variants) {
    Bytes b;
    b.open(1010).attr(1, 1, 0).u32(1).text("Old").u32(0).u32(1).u32(0).u16(0).u32(
        static_cast<uint32_t>(variants));
    // The ids run from 0, so none repeats and each empty composite counts as one variant.
    for (int i = 0; i < variants; ++i)
      b.u16(static_cast<uint16_t>(i)).open(757).attr(0, 0, 1).u32(1).u32(0).close();
    return b.close().s;
  };
  struct Case {
    int variants;
    int32_t byMemory;
  } cases[] = {{1, 0}, {2, 1}, {3, 1}};
  for (const Case& c : cases) {
    auto d = As<GPaperHandlingDevice>(ReadBinary(v1(c.variants)));
    ASSERT_TRUE(d) << c.variants;
    // Version 1 stores neither value: the rule becomes 1 whatever the count, while select by
    // memory turns 1 from two variants on.
    EXPECT_EQ(d->GetDetectionRule(), 1);
    EXPECT_EQ(d->GetSelectByDeviceMemory(), c.byMemory) << c.variants;
    EXPECT_EQ(d->ChildCount(), static_cast<uint32_t>(c.variants));
  }

  Bytes v3;
  // The key belongs to the GAttribute part and is still read. The name after version 3 is left
  // alone, so it stays empty and the object is accepted all the same.
  v3.open(1010).attr(44, 1, 0).u32(3).text("ignored").close();
  auto d = As<GPaperHandlingDevice>(ReadBinary(v3.s));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->GetKey(), 44u);
  EXPECT_EQ(d->GetName(), "");
}

TEST(GTray, LevelRules) {
  // A percentage is turned into a level: 50 of capacity 250 stores 250 * 50 / 100 = 125. A plain
  // level equal to the capacity is refused, while 249 is taken.
  struct Case {
    int32_t capacity, level, percentage;
    int ok;
    int32_t stored;
  } cases[] = {
      {-1, 0, 0, 0, -1},  // no capacity: every plain level refused
      {250, 249, 0, 1, 249}, {250, 250, 0, 0, -1},
      {250, 0, 1, 1, 0},  // percentage 0 stores 0
      {250, 50, 1, 1, 125},  {250, 101, 1, 0, -1},
      {0, 10, 1, 0, -1},  // a percentage needs a positive capacity
  };
  for (const Case& c : cases) {
    // The level starts at -1, so a refused call shows as -1 and a stored 0 can be told from it.
    GTray t("T", 1, 0, 0, c.capacity, -1, nullptr, nullptr);
    EXPECT_EQ(t.SetLevel(c.level, c.percentage), c.ok) << c.capacity << " " << c.level;
    EXPECT_EQ(t.GetLevel(), c.stored);
    GBin b("B", 1, 0, 0, c.capacity, -1, 0, 0, nullptr);
    EXPECT_EQ(b.SetLevel(c.level, c.percentage), c.ok);
    EXPECT_EQ(b.GetLevel(), c.stored);
  }
}

TEST(GTray, OwnsItsMedium) {
  // Makes a new medium at each call, because a tray owns the one it is given and two trays must
  // not get the same pointer.
  auto medium = [] {
    return new GMedia("Letter", {5100, 6600}, {4900, 6400}, {100, 100}, 0, 1, 600, 600, nullptr, 0,
                      nullptr, nullptr);
  };
  GTray t("T", 2, 1, 2, 500, 10, medium(), nullptr);
  GTray copy(t);
  ASSERT_TRUE(copy.GetMedium());
  EXPECT_NE(copy.GetMedium(), t.GetMedium());  // duplicated
  EXPECT_TRUE(copy.IsEqualTo(&t));
  std::unique_ptr<GMedia> taken(t.TakeMedium());
  ASSERT_TRUE(taken);
  // TakeMedium() hands the medium over unheld, so the unique_ptr must delete it, and the tray is
  // left with null.
  EXPECT_EQ(taken->ReferenceCount(), -1);
  EXPECT_EQ(t.GetMedium(), nullptr);
  EXPECT_FALSE(copy.IsEqualTo(&t));  // one with, one without a medium
  t.SetMedium(medium());
  // The media are separate objects with equal content, so this comparison goes by value.
  EXPECT_TRUE(copy.IsEqualTo(&t));
  t.SetMedium(nullptr);
  GTray bare("T", 2, 1, 2, 500, 10, nullptr, nullptr);
  EXPECT_TRUE(bare.IsEqualTo(&t));
  EXPECT_TRUE(RoundTripsEqual(&copy));
  EXPECT_TRUE(RoundTripsEqual(&bare));
}

TEST(GTrayAndBin, OlderAndNewerVersions) {
  // Version 1: no display string; the object keeps its own.
  Bytes tray1;
  // The u16 is the tray id 6, and the lone 1 among the words after it is the capacity.
  tray1.open(1001)
      .attr(0, 1, 1)
      .u32(1)
      .text("Old")
      .u16(6)
      .u32(0)
      .u32(0)
      .u32(1)
      .u32(0)
      .u32(0)
      .close();
  auto t = As<GTray>(ReadBinary(tray1.s));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->GetTrayId(), 6);
  EXPECT_EQ(t->GetCapacity(), 1);
  EXPECT_EQ(t->GetDisplayString().GetStringId(), 0);

  Bytes bin1;
  bin1.open(1009)
      .attr(0, 1, 1)
      .u32(1)
      .text("Up")
      .u16(41)
      .u32(1)
      .u32(2)
      .u32(3)
      .u32(0)
      .u32(1)
      .u32(9)
      .close();
  auto b = As<GBin>(ReadBinary(bin1.s));
  ASSERT_TRUE(b);
  EXPECT_EQ(b->GetBinId(), 41);
  EXPECT_EQ(b->GetStacking(), 1);
  // The last word of the version 1 bin, so the whole part has been read in step.
  EXPECT_EQ(b->GetFurtherValue(), 9);

  Bytes tray3, bin3;
  tray3.open(1001).attr(8, 1, 1).u32(3).close();
  bin3.open(1009).attr(8, 1, 1).u32(3).close();
  auto t3 = As<GTray>(ReadBinary(tray3.s));
  auto b3 = As<GBin>(ReadBinary(bin3.s));
  ASSERT_TRUE(t3 && b3);
  EXPECT_EQ(t3->GetKey(), 8u);
  // The part ends at version 3, so the capacity keeps the -1 of a new object while the key 8 from
  // the base part is in place.
  EXPECT_EQ(t3->GetCapacity(), -1);
  EXPECT_EQ(b3->GetCapacity(), -1);
}

TEST(GBin, EqualityAndRoundTrip) {
  uint32_t key = 3;
  GBin a(11, "Face down", nullptr, "Top", 1, 5, 6, 250, 0, 1, 7, &key);
  GBin b(a);
  EXPECT_TRUE(a.IsEqualTo(&b));
  b.SetFurtherValue(8);
  EXPECT_FALSE(a.IsEqualTo(&b));
  EXPECT_EQ(a.Accept(nullptr), 1u);
  EXPECT_TRUE(RoundTripsEqual(&a));
}

TEST(PaperRestore, HostileBytesFailCleanly) {
  std::string good = DeviceV2().s;
  // Cuts the bytes at each length from 0 to one short of the whole; none of these may yield an
  // object, wherever the cut falls.
  for (size_t n = 0; n < good.size(); ++n) {
    bool failed = false;
    auto obj = ReadBinary(good.substr(0, n), &failed);
    EXPECT_FALSE(obj) << n;
  }
  // A variant that is not a composite fails the restore.
  Bytes wrong;
  wrong.open(1010).attr(0, 1, 0).u32(2).text("X").u32(0).u32(1).u32(1).u16(0).u32(1).u16(1);
  // A tray cut short at version 3 restores by itself, as the test above shows, so the failure
  // comes from its class.
  wrong.open(1001).attr(0, 0, 1).u32(3).close().close();
  bool failed = false;
  EXPECT_FALSE(ReadBinary(wrong.s, &failed));
  EXPECT_TRUE(failed);
  // A huge variant count ends with the data.
  Bytes huge;
  // The count promises over four billion variants but only one id follows, so the first variant
  // read must end the loop.
  huge.open(1010).attr(0, 1, 0).u32(2).text("X").u32(0).u32(1).u32(1).u16(0).u32(0xFFFFFFFF).u16(1);
  EXPECT_FALSE(ReadBinary(huge.s));
}

}  // namespace
