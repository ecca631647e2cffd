// Tintwise attributes: defaults, table addressing, equality, stored forms
// and the getters over a settings tree.
#include "framework/pipeline/gstate/tintwiseattribute.h"

#include <gtest/gtest.h>

#include "framework/object/settings/attributecomposite.h"
#include "testing/settingstest.h"

using namespace settingstest;

namespace {

// Checks tintwise attributes by building them with known keys and values and reading single
// entries back through GetChoice and GetExtendedChoice. The first three tests cover key-dependent
// defaults, index limits, comparison and copying. The last two pass hand-built bytes through
// ReadBinary and call the free getters on a composite that holds one attribute. The constructors
// take the key by address, so the shared key is a variable here.
uint32_t kKey = kTintwiseKey;

// Reads the three entries of table 0. The status is ignored and v restarts at 0, so an entry that
// could not be read would show up as 0.
std::vector<int> TableA(const GTintwiseAttribute& t) {
  std::vector<int> out;
  for (int pos = 0; pos < 3; ++pos) {
    uint8_t v = 0;
    t.GetChoice(pos, 0, v);
    out.push_back(v);
  }
  return out;
}

// The key passed to the constructor picks the defaults: the special key gives 16, 22, 32, which is
// one more per entry than key 295 gives, and no key at all leaves zeros.
TEST(GTintwiseAttribute, DefaultsByKey) {
  uint32_t special = kTintwiseDefaultsKey, other = 295;
  EXPECT_EQ(TableA(GTintwiseAttribute(&special)), (std::vector<int>{16, 22, 32}));
  EXPECT_EQ(TableA(GTintwiseAttribute(&other)), (std::vector<int>{15, 21, 31}));
  EXPECT_EQ(TableA(GTintwiseEnhancedAttribute(&special)), (std::vector<int>{16, 22, 32}));
  EXPECT_EQ(TableA(GTintwiseAttribute()), (std::vector<int>{0, 0, 0}));

  GTintwiseEnhancedAttribute e(&other);
  GTintwiseEnhancedAttributeVer2 v(&other);
  // An expected value of -1 skips that class. Kind 3 is F in the enhanced attribute and G in the
  // second version, so no row checks both classes for it.
  struct Case {
    int32_t position, kind;
    int enhanced, ver2;
  } cases[] = {
      {0, 0, 70, 70}, {1, 0, 80, 80}, {2, 0, 91, 91},  {0, 1, 41, 41},  {2, 1, 61, 61},
      {3, 2, 95, 95}, {3, 3, 98, -1}, {0, 3, -1, 100}, {1, 3, -1, 103}, {2, 3, -1, 106},
  };
  for (const Case& c : cases) {
    uint8_t out = 0;
    if (c.enhanced >= 0) {
      EXPECT_EQ(e.GetExtendedChoice(c.position, c.kind, out), 1);
      EXPECT_EQ(out, c.enhanced) << c.position << "/" << c.kind;
    }
    if (c.ver2 >= 0) {
      EXPECT_EQ(v.GetExtendedChoice(c.position, c.kind, out), 1);
      EXPECT_EQ(out, c.ver2) << c.position << "/" << c.kind;
    }
  }
  // GetChoice and GetExtendedChoice address different tables: position 2, index 1 gives 62 here
  // but 61 in the extended table above.
  uint8_t b = 0;
  EXPECT_EQ(e.GetChoice(2, 1, b), 1);
  EXPECT_EQ(b, 62);
  EXPECT_TRUE(e.IsKindOf(797) && e.IsKindOf(753) && !e.IsKindOf(792));
  EXPECT_TRUE(v.IsKindOf(1201) && !v.IsKindOf(792));
  EXPECT_EQ(e.Accept(nullptr), 0u);
}

// Values 1 to 6 go in as A0, B0, A1, B1, A2, B2, so position 2 in table 1 reads 6. Table index 2
// is accepted yet writes nothing, so a return of 1 does not prove that out was filled.
TEST(GTintwiseAttribute, Addressing) {
  GTintwiseAttribute t(&kKey, 1, 2, 3, 4, 5, 6);
  struct Case {
    int32_t position, table;
    int answer;
    uint8_t out;  // 0xEE: untouched
  } cases[] = {
      {0, 0, 1, 1},     {2, 1, 1, 6},    {1, 2, 1, 0xEE},  {3, 0, 0, 0xEE},
      {-1, 0, 0, 0xEE}, {0, 3, 0, 0xEE}, {0, -1, 0, 0xEE},
  };
  for (const Case& c : cases) {
    uint8_t out = 0xEE;
    EXPECT_EQ(t.GetChoice(c.position, c.table, out), c.answer) << c.position << "/" << c.table;
    EXPECT_EQ(out, c.out) << c.position << "/" << c.table;
  }
  EXPECT_EQ(t.SetChoice(1, 1, 40), 1);
  EXPECT_EQ(t.SetChoice(3, 1, 40), 0);
  uint8_t out = 0;
  t.GetChoice(1, 1, out);
  EXPECT_EQ(out, 40);

  GTintwiseEnhancedAttribute e(&kKey);
  // Extended kind 4 behaves like table index 2 above: it answers 1 and leaves the marker 0xEE in
  // place, while kind 5 and position 4 are refused.
  out = 0xEE;
  EXPECT_EQ(e.GetExtendedChoice(0, 4, out), 1);
  EXPECT_EQ(out, 0xEE);
  EXPECT_EQ(e.GetExtendedChoice(0, 5, out), 0);
  EXPECT_EQ(e.GetExtendedChoice(4, 0, out), 0);
  EXPECT_EQ(e.SetExtendedChoice(3, 0, 9), 1);  // the fourth entry exists
  EXPECT_EQ(e.GetExtendedChoice(3, 0, out), 1);
  EXPECT_EQ(out, 9);
  GTintwiseEnhancedAttributeVer2 v(&kKey);
  EXPECT_EQ(v.SetExtendedChoice(3, 3, 7), 1);
  EXPECT_EQ(v.GetExtendedChoice(3, 3, out), 1);
  EXPECT_EQ(out, 7);
  EXPECT_EQ(v.GetExtendedChoice(-1, 0, out), 0);
}

// IsEqualTo takes the key into account and SameChoices does not, which is why attributes under
// keys 1 and 2 can have the same choices and still be unequal.
TEST(GTintwiseAttribute, EqualityAndChoiceCopies) {
  uint32_t k1 = 1, k2 = 2;
  GTintwiseEnhancedAttribute a(&k1), b(&k1);
  b.SetChoice(0, 0, 99);  // table A is not compared
  EXPECT_TRUE(a.IsEqualTo(&b));
  b.SetExtendedChoice(3, 0, 99);  // nor is the fourth entry
  EXPECT_TRUE(a.IsEqualTo(&b));
  b.SetExtendedChoice(0, 3, 1);  // F
  EXPECT_FALSE(a.IsEqualTo(&b));
  GTintwiseEnhancedAttribute otherKey(&k2);
  EXPECT_FALSE(a.IsEqualTo(&otherKey));
  EXPECT_TRUE(a.SameChoices(&otherKey));
  // b differs from the defaults in F, so the copy has to carry F across for the next check to
  // hold.
  otherKey.AssignChoices(&b);
  EXPECT_TRUE(otherKey.SameChoices(&b));

  GTintwiseAttribute t1(&k1), t2(&k2);
  EXPECT_TRUE(t1.SameChoices(&t2));
  EXPECT_FALSE(t1.IsEqualTo(&t2));
  t2.SetChoice(2, 1, 1);
  EXPECT_FALSE(t1.SameChoices(&t2));
  t1.AssignChoices(&t2);
  EXPECT_TRUE(t1.SameChoices(&t2));
  GTintwiseEnhancedAttributeVer2 v(&k1);
  EXPECT_FALSE(t1.IsEqualTo(&v));

  // Both keys are 1, so the single G1 entry decides the comparison, and AssignChoices is enough to
  // make the two fully equal again.
  GTintwiseEnhancedAttributeVer2 v1(&k1), v2(&k1);
  v2.SetExtendedChoice(1, 3, 0);
  EXPECT_FALSE(v1.IsEqualTo(&v2));
  v1.AssignChoices(&v2);
  EXPECT_TRUE(v1.IsEqualTo(&v2));
}

TEST(GTintwiseAttribute, StoredForms) {
  GTintwiseAttribute t(&kKey, 1, 2, 3, 4, 5, 6);
  GTintwiseEnhancedAttribute e(&kKey, 11, 12, 13, 14, 15, 16, 17, 18);
  GTintwiseEnhancedAttributeVer2 v(&kKey, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30);
  for (const MPersistentObject* o : std::initializer_list<const MPersistentObject*>{&t, &e, &v}) {
    EXPECT_TRUE(RoundTripsEqual(o));
    RWFile f;
    RWWriteObject(f, o);
    // The written file is six bytes longer than BinaryStoreSize, so that size does not count what
    // RWWriteObject puts in front.
    EXPECT_EQ(f.MemoryContents().size(), 4u + 2u + o->BinaryStoreSize());
  }

  // Version 2 order: C0 D0 G0 C1 D1 G1 C2 D2 G2 E, each a word.
  Bytes b;
  b.open(1201).attr(295, 3, 1).u32(1);
  // The first word is 0x0101 and is expected back as 1, which shows that the high byte is dropped
  // on restore. The other words fit in a byte.
  for (uint16_t w : {0x0101, 2, 3, 4, 5, 6, 7, 8, 9, 10}) b.u16(static_cast<uint16_t>(w));
  b.close();
  auto back = As<GTintwiseEnhancedAttributeVer2>(ReadBinary(b.s));
  ASSERT_TRUE(back);
  struct Case {
    int32_t position, kind;
    uint8_t value;
  } cases[] = {{0, 0, 1}, {0, 1, 2}, {0, 3, 3}, {1, 0, 4}, {1, 1, 5},
               {1, 3, 6}, {2, 0, 7}, {2, 1, 8}, {2, 3, 9}, {0, 2, 10}};
  for (const Case& c : cases) {
    uint8_t out = 0;
    back->GetExtendedChoice(c.position, c.kind, out);
    EXPECT_EQ(out, c.value) << c.position << "/" << c.kind;  // the low byte of each word
  }

  // The words follow the constructor's argument order, so the restored object equals t, and saving
  // it again must give identical bytes.
  Bytes basic;
  basic.open(792).attr(295, 3, 1).u32(1).u16(1).u16(2).u16(3).u16(4).u16(5).u16(6).close();
  auto restored = As<GTintwiseAttribute>(ReadBinary(basic.s));
  ASSERT_TRUE(restored);
  EXPECT_TRUE(restored->IsEqualTo(&t));
  EXPECT_EQ(SaveBinary(restored.get()), basic.s);

  // A version of 2 with no values after it still yields an object. Its E entry reads 0, and out
  // starts at 0xEE so that this 0 must come from the read.
  Bytes v2;
  v2.open(797).attr(295, 3, 1).u32(2).close();
  auto untouched = As<GTintwiseEnhancedAttribute>(ReadBinary(v2.s));
  ASSERT_TRUE(untouched);
  uint8_t out = 0xEE;
  untouched->GetExtendedChoice(0, 2, out);
  EXPECT_EQ(out, 0);
}

// 0xFFFF stands for "no answer". Entries are eight bits wide, so no stored choice can be mistaken
// for it.
TEST(TintwiseGetters, ReadThroughKey295) {
  GAttributeComposite empty;
  using Getter = uint16_t (*)(MPersistentObject*);
  for (Getter g : {TintwiseA0, TintwiseA1, TintwiseA2, TintwiseB0, TintwiseB1, TintwiseB2,
                   TintwiseF, TintwiseG0, TintwiseG1, TintwiseG2})
    EXPECT_EQ(g(&empty), 0xFFFF);
  for (int set : {1, 3, 4}) {
    EXPECT_EQ(TintwiseC0(&empty, set), 0xFFFF);
    EXPECT_EQ(TintwiseD2(&empty, set), 0xFFFF);
    EXPECT_EQ(TintwiseE(&empty, set), 0xFFFF);
  }
  EXPECT_EQ(TintwiseA0(nullptr), 0xFFFF);

  GAttributeComposite basic;
  basic.AddChild(new GTintwiseAttribute(&kKey, 1, 2, 3, 4, 5, 6));
  EXPECT_EQ(TintwiseA0(&basic), 1);
  EXPECT_EQ(TintwiseA2(&basic), 5);
  EXPECT_EQ(TintwiseB1(&basic), 4);
  EXPECT_EQ(TintwiseC0(&basic, 3), 0xFFFF);             // not an enhanced attribute
  EXPECT_EQ(ReadTintwiseChoice(&basic, 3, 0), 0xFFFF);  // refused

  GAttributeComposite enhanced;
  enhanced.AddChild(new GTintwiseEnhancedAttribute(&kKey, 11, 12, 13, 14, 15, 16, 17, 18));
  // Option set 3 reads the enhanced attribute. The arguments 11 to 18 are C0, D0, C1, D1, C2, D2,
  // E, F, so C1 is 13 and D2 is 16.
  EXPECT_EQ(TintwiseC1(&enhanced, 3), 13);
  EXPECT_EQ(TintwiseD2(&enhanced, 3), 16);
  EXPECT_EQ(TintwiseE(&enhanced, 3), 17);
  EXPECT_EQ(TintwiseF(&enhanced), 18);
  EXPECT_EQ(TintwiseC1(&enhanced, 4), 0xFFFF);  // option set 4 asks the second version

  GAttributeComposite ver2;
  ver2.AddChild(new GTintwiseEnhancedAttributeVer2(&kKey, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30));
  EXPECT_EQ(TintwiseC2(&ver2, 4), 27);
  EXPECT_EQ(TintwiseD0(&ver2, 4), 22);
  EXPECT_EQ(TintwiseE(&ver2, 4), 30);
  EXPECT_EQ(TintwiseG0(&ver2), 23);
  EXPECT_EQ(TintwiseG2(&ver2), 29);
  // The second version holds G entries where the enhanced one has F, so asking it for F finds
  // nothing.
  EXPECT_EQ(TintwiseF(&ver2), 0xFFFF);
  EXPECT_EQ(TintwiseA0(&ver2), 15);  // a derived attribute answers its own table A
}

}  // namespace
