// Configurations, capability sets, resource mappings, the version record
// and the mapped-value lookups.
#include "framework/object/settings/configuration.h"

#include <gtest/gtest.h>

#include "framework/object/settings/association.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/pmdversioninfo.h"
#include "framework/object/settings/resourcemapping.h"
#include "testing/settingstest.h"

using namespace settingstest;

namespace {

// Builds configurations, capability sets, mapping lists and version records in memory and checks
// their rules for adding, finding, growing and comparing. The stored-form tests spell out expected
// bytes with the Bytes helper and match them against SaveBinary, so a changed field order or width
// shows up as a mismatch. Hand-made input goes through ReadBinary to reach cases that a normal
// save would not produce, such as duplicate children or oversized counts. Each test makes its own
// objects, so none depends on another having run.
TEST(GConfiguration, AddChildDropsEqualChildren) {
  uint32_t k1 = 1;
  GConfiguration config;
  config.AddChild(nullptr);
  config.AddChild(new GValueAttribute(3, &k1));
  config.AddChild(new GValueAttribute(3, &k1));  // equal: destroyed
  EXPECT_EQ(config.Count(), 1u);
  config.AddChild(new GValueAttribute(4, &k1));
  config.AddChild(new GConfiguration(&k1));
  config.AddChild(new GConfiguration(&k1));  // nested configurations always go in
  EXPECT_EQ(config.Count(), 4u);

  // Restoring appends without the test; a deep copy applies it again.
  std::string bytes = SaveBinary(&config);
  Bytes twice;
  // The composite part announces two children ahead of them. Both carry the same key and value, so
  // AddChild would have refused the second.
  twice.open(759).root(0, 1).u32(1).u32(2);
  for (int i = 0; i < 2; ++i) twice.open(763).attr(1, 2, 1).u32(1).u16(3).close();
  twice.u32(7).close();  // any trailing version is accepted
  auto restored = ReadBinary(twice.s);
  ASSERT_NE(restored, nullptr);
  EXPECT_EQ(restored->Count(), 2u);
  std::unique_ptr<MPersistentObject> copy(restored->DeepCopy());
  EXPECT_EQ(copy->Count(), 1u);
  // The saved form holds two equal nested configurations, which must both survive the restore for
  // the comparison to succeed.
  auto back = ReadBinary(bytes);
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(back->IsEqualTo(&config));
}

TEST(GCapabilities, BitSetGrowth) {
  uint32_t key = 113;
  GCapabilities eight(&key, 8);
  eight.Set(7);
  EXPECT_EQ(eight.Size(), 8u);
  // Bit 12 lies beyond the 8 bits, so the length becomes 12 + 1 = 13 and not a whole number of
  // bytes. Bits 8 to 11 come in clear.
  eight.Set(12);
  EXPECT_EQ(eight.Size(), 13u);
  EXPECT_TRUE(eight.Test(12));
  EXPECT_FALSE(eight.Test(11));
  // Testing far past the end answers false and does not grow the set, unlike Set.
  EXPECT_FALSE(eight.Test(1000));
  EXPECT_EQ(eight.CountSet(), 2u);

  // The bits are out of order on purpose: 3 fits in 4 bits, 20 grows the set to 21, and 9 then
  // fits without shrinking it.
  const uint32_t list[] = {3, 20, 9};
  GCapabilities four(&key, 4, list, 3);
  EXPECT_EQ(four.Size(), 21u);
  EXPECT_TRUE(four.TestAll(list, 3));

  GCapabilities ten(&key, 10);
  ten.Clear(100);
  EXPECT_EQ(ten.Size(), 10u);

  const uint32_t some[] = {1, 2, 10};
  GCapabilities all(&key, 10);
  all.SetBits(some, 2);
  EXPECT_FALSE(all.TestAll(some, 3));  // bit 10 is beyond the length
  EXPECT_TRUE(all.TestAll(some, 0));
  EXPECT_FALSE(all.TestAny(some, 0));
  // Bits 1 and 2 are set, so the out-of-range 10 does not spoil the answer here, while it does
  // make TestAll and AllInRange false.
  EXPECT_TRUE(all.TestAny(some, 3));
  EXPECT_FALSE(all.AllInRange(some, 3));
  // Bit 10 is skipped as out of range, yet 1 and 2 before it are still cleared.
  all.ClearBits(some, 3);
  EXPECT_EQ(all.CountSet(), 0u);
}

TEST(GCapabilities, StoredFormAndRestoreRules) {
  uint32_t key = 120;
  GCapabilities caps(&key, 12, 9);
  caps.Set(0);
  caps.SetInstanceNumber(4);
  Bytes want;
  // Bit 0 gives 0x01 in the first byte. Bit 9 is in byte 9/8 = 1 under the mask 1 << 1, hence 0x02
  // in the second.
  want.open(1003).root(120, 4).u32(1).u32(12).u8(0x01).u8(0x02).close();
  EXPECT_EQ(SaveBinary(&caps), want.s);
  // 12 for the root part, (12 + 7) / 8 = 2 bytes of bits, and 8 for the version and length words.
  EXPECT_EQ(caps.BinaryStoreSize(), 12u + 2 + 8);
  EXPECT_TRUE(RoundTripsEqual(&caps));

  // Version 2 and length 0 leave a restored object's bits as it had them
  // (the default object's: none).
  for (uint32_t version : {2u, 1u}) {
    Bytes in;
    in.open(1003).root(1, 2).u32(version).u32(0).close();
    auto c = As<GCapabilities>(ReadBinary(in.s));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Size(), 0u);
  }
  // A length whose bytes are not in the input fails without allocating them.
  Bytes huge;
  // This length asks for 0x1FFFFFFE bytes, but one follows.
  huge.open(1003).root(1, 2).u32(1).u32(0xFFFFFFF0).u8(1).close();
  bool failed = false;
  EXPECT_EQ(ReadBinary(huge.s, &failed), nullptr);
  EXPECT_TRUE(failed);
}

TEST(GResourceMappingList, AddFindAndRemove) {
  uint32_t key = 194;
  GResourceMappingList list(&key);
  // The arguments are string id, system id and driver id. An answer of 1 means the list now owns
  // the mapping.
  EXPECT_EQ(list.Add(new GResourceMapping(100, 9, 1, nullptr)), 1);
  // A stack object is fine here because a refused mapping is not taken; if the list took it, it
  // would be destroyed twice.
  GResourceMapping sameString(100, 10, 2, nullptr);
  EXPECT_EQ(list.Add(&sameString), 0);  // refused: stays the caller's
  // String id 100 and system id 9 are both repeated, but this call goes by the driver id, and 2 is
  // new.
  EXPECT_EQ(list.AddUniqueDriverId(new GResourceMapping(100, 9, 2, nullptr)), 1);
  EXPECT_EQ(list.FindBySystemId(9)->GetDriverId(), 1);  // the earlier one
  EXPECT_EQ(list.Add(new GResourceMapping(200, 11, 0xFFFF, nullptr)), 1);
  EXPECT_NE(list.FindByDriverId(0xFFFF), nullptr);
  // Just the driver id repeats, which shows that 0xFFFF is held unique like other driver ids.
  GResourceMapping again(300, 12, 0xFFFF, nullptr);
  EXPECT_EQ(list.Add(&again), 0);
  EXPECT_EQ(list.FindByStringId(7), nullptr);
  GResourceMapping ignored(1, 1, 1, nullptr);
  list.AddChild(&ignored);  // not taken
  EXPECT_EQ(list.Count(), 3u);

  // The deep copy keeps the key but brings no mappings, whereas Copy below shares all three.
  std::unique_ptr<MPersistentObject> copy(list.DeepCopy());
  EXPECT_EQ(copy->Count(), 0u);
  EXPECT_EQ(copy->GetKey(), 194u);
  std::unique_ptr<MPersistentObject> shared(list.Copy());
  EXPECT_EQ(shared->Count(), 3u);

  // The caller owns what is removed, so it goes into a unique_ptr.
  std::unique_ptr<MPersistentObject> removed(list.RemoveByDriverId(2));
  ASSERT_NE(removed, nullptr);  // shared with the copy: a copy is answered
  EXPECT_EQ(list.Count(), 2u);
  EXPECT_EQ(list.RemoveBySystemId(77), nullptr);
}

TEST(GResourceMappingList, StoredFormGolden) {
  uint32_t key = 194;
  GResourceMappingList list(&key);
  list.SetInstanceNumber(1);
  auto* m = new GResourceMapping(0x1234, 9, 3, nullptr);
  m->SetInstanceNumber(2);
  list.Add(m);
  Bytes want;
  want.open(1005).root(194, 1).u32(1).u32(1);
  want.open(1004).root(0, 2).u32(1).u32(0x1234).u16(9).u16(3).close();
  // The list's own version word comes after its children, not before them.
  want.u32(1).close();
  EXPECT_EQ(SaveBinary(&list), want.s);
  // The 24 is the mapping: a 12-byte root part, two 4-byte words and two 2-byte ids. The final 4
  // is the trailing version.
  EXPECT_EQ(list.BinaryStoreSize(), 12u + 8 + 2 + 24 + 4);
  auto back = As<GResourceMappingList>(FileRoundTrip(&list));
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(back->IsEqualTo(&list));
  EXPECT_EQ(back->FindBySystemId(9)->GetStringId(), 0x1234u);
}

TEST(GPMDVersionInfo, IncrementsAndStoredForm) {
  uint32_t key = 5;
  // First version 3.10, second version 0xFFFF.1. Raising the first major gives 4.0, dropping the
  // 10; the second major is at its limit, so that call changes nothing.
  GPMDVersionInfo info((3u << 16) | 10, 0xFFFF0001, 2, &key);
  EXPECT_EQ(info.IncrementFirstMajor(), 3);
  EXPECT_EQ(info.GetFirstVersion(), 4u << 16);
  EXPECT_EQ(info.IncrementSecondMajor(), 0xFFFF);
  EXPECT_EQ(info.GetSecondVersion(), 0xFFFF0001u);
  EXPECT_EQ(info.IncrementSecondMinor(), 1);
  EXPECT_EQ(info.GetSecondVersion(), 0xFFFF0002u);
  // A full minor half stays put and does not carry into the major half.
  GPMDVersionInfo top(0x0000FFFF, 0, 1, &key);
  EXPECT_EQ(top.IncrementFirstMinor(), 0xFFFF);
  EXPECT_EQ(top.GetFirstVersion(), 0xFFFFu);

  info.AddText("a");
  info.SetFirstValue(-1);
  info.SetInstanceNumber(3);
  Bytes want;
  want.open(1051)
      .root(5, 3)
      .u32(1)
      .u32(0xFFFF0002)
      .u32(4u << 16)
      .u16(2)
      .u32(0xFFFFFFFF)
      .u32(0)
      .u32(1)
      .text("a")
      .close();
  EXPECT_EQ(SaveBinary(&info), want.s);
  // The fixed fields take 26 bytes, and the text "a" takes a 4-byte length plus 1.
  EXPECT_EQ(info.BinaryStoreSize(), 12u + 26 + 5);
  EXPECT_TRUE(RoundTripsEqual(&info));

  // A text count beyond the input fails the restore.
  Bytes huge;
  huge.open(1051)
      .root(5, 3)
      .u32(1)
      .u32(0)
      .u32(0)
      .u16(1)
      .u32(0)
      .u32(0)
      .u32(0xFFFFFFFF)
      .text("x")
      .close();
  EXPECT_EQ(ReadBinary(huge.s), nullptr);
}

TEST(Lookups, MappedValueAndText) {
  uint32_t listKey = 500, textKey = 501, zero = 0, missing = 999;
  auto* config = new GConfiguration();
  auto* values = new MAssociationList(&listKey);
  values->Insert(new MPersistentAssociation(new GValueAttribute(1, &zero),
                                            new GValueAttribute(42, &zero), nullptr));
  auto* texts = new MAssociationList(&textKey);
  texts->Insert(new MPersistentAssociation(new GValueAttribute(1, &zero),
                                           new GStringAttribute("Letter", &zero), nullptr));
  config->AddChild(values);
  config->AddChild(texts);
  // The handle takes over the configuration, which owns both lists by now, so nothing is deleted
  // by hand.
  GCountedPtr held(config);

  EXPECT_EQ(LookupMappedValue(&listKey, held, 1), 42);
  EXPECT_EQ(LookupMappedValue(&listKey, held, 2), 0);
  EXPECT_EQ(LookupMappedValue(&missing, held, 1), 0);
  EXPECT_EQ(LookupMappedValue(&listKey, GCountedPtr(), 1), 0);
  // The old content proves that a failed lookup empties the text and does not leave it alone.
  RWCString out("old");
  LookupStringValue(out, &textKey, held, 1);
  EXPECT_EQ(out, "Letter");
  LookupStringValue(out, &textKey, held, 3);
  EXPECT_EQ(out, "");
}

}  // namespace
