// Value attributes and display strings: clamps, equality, stored forms.
#include "framework/object/settings/attribute.h"

#include <gtest/gtest.h>

#include "framework/object/settings/displaystring.h"
#include "testing/settingstest.h"

using namespace settingstest;

namespace {

TEST(GRangeAttribute, ConstructorAndSetterClamps) {
  struct Case {
    int16_t min, max, step, value;
    int16_t wantMin, wantMax, wantStep, wantValue;
  } cases[] = {
      {1, 10, 0, 20, 1, 10, 1, 10},  // step 0 becomes 1, value clamped down
      {5, 2, 1, 0, 5, 5, 1, 5},      // maximum below minimum: one-value range
      {0, 100, 5, -3, 0, 100, 5, 0},
  };
  // The key is the same for each case; only the four numbers vary, and the getters show what the
  // constructor made of them.
  for (const Case& c : cases) {
    uint32_t key = 9;
    GRangeAttribute r(c.min, c.max, c.step, c.value, &key);
    EXPECT_EQ(r.GetMinimum(), c.wantMin);
    EXPECT_EQ(r.GetMaximum(), c.wantMax);
    EXPECT_EQ(r.GetStep(), c.wantStep);
    EXPECT_EQ(r.GetValue(), c.wantValue);
  }

  // Built from the first case again, so it starts at value 10 with step 1. The Increment reaches
  // 11 and clamps to 10; the Decrement to 9 shows that the step of 0 really became 1.
  uint32_t key = 1;
  GRangeAttribute r(1, 10, 0, 20, &key);
  r.Increment();
  EXPECT_EQ(r.GetValue(), 10);
  r.Decrement();
  EXPECT_EQ(r.GetValue(), 9);
  r.SetMinimum(12);  // no higher than the maximum; the value is left alone
  EXPECT_EQ(r.GetMinimum(), 10);
  EXPECT_EQ(r.GetValue(), 9);
  // -5 lies below the minimum, which is 10 by now, so the maximum takes the minimum's value.
  r.SetMaximum(-5);
  EXPECT_EQ(r.GetMaximum(), 10);

  GRangeAttribute wide(0, 100, 1, 0, &key);
  wide.SetValue(-3);
  EXPECT_EQ(wide.GetValue(), 0);
  // Both ends belong to the range: 100 is inside, 101 is the first number outside.
  EXPECT_TRUE(wide.Contains(100));
  EXPECT_FALSE(wide.Contains(101));
}

// 30000 + 30000 is 60000, which would wrap to -5536 in 16 bits. The bounds here are the full
// 16-bit range, so only the wider sum can make the clamp work.
TEST(GRangeAttribute, StepPastTheLimitsClampsInsteadOfWrapping) {
  uint32_t key = 1;
  GRangeAttribute r(-32768, 32767, 30000, 30000, &key);
  r.Increment();
  EXPECT_EQ(r.GetValue(), 32767);
  r.SetValue(-30000);
  r.Decrement();
  EXPECT_EQ(r.GetValue(), -32768);
}

TEST(GValueAttribute, EqualityIgnoresTheChangedFlag) {
  uint32_t k1 = 1, k2 = 2;
  // b differs from a in its flag only, c in its key and d in its value, so each comparison tests
  // one part.
  GValueAttribute a(3, &k1), b(3, &k1), c(3, &k2), d(4, &k1);
  b.SetChanged(0);
  EXPECT_TRUE(a.IsEqualTo(&b));
  EXPECT_FALSE(a.IsEqualTo(&c));
  EXPECT_FALSE(a.IsEqualTo(&d));
  GValue32Attribute other(3, &k1);
  EXPECT_FALSE(a.IsEqualTo(&other));  // another class
  // The class's own id and the two ids further up its chain must all answer true; 757 is not in
  // that chain.
  EXPECT_TRUE(a.IsKindOf(763) && a.IsKindOf(753) && a.IsKindOf(751));
  EXPECT_FALSE(a.IsKindOf(757));
  a.SetFlag(true);
  EXPECT_EQ(a.GetValue(), 1);
  EXPECT_TRUE(a.IsSet());
}

// The two start with different keys, flags and values, so the checks can tell what was taken over
// from what stayed.
TEST(GAttribute, AssignTakesKeyInstanceAndFlagOnly) {
  uint32_t k1 = 1, k2 = 2;
  GValueAttribute a(3, &k1), b(7, &k2);
  b.SetChanged(0);
  a.Assign(&b);
  EXPECT_EQ(a.GetKey(), 2u);
  EXPECT_EQ(a.InstanceNumber(), b.InstanceNumber());
  EXPECT_EQ(a.GetChanged(), 0);
  EXPECT_EQ(a.GetValue(), 3);
}

TEST(Attributes, WithoutHandlerAcceptAnswersZero) {
  uint32_t key = 1;
  GValue32Attribute v(5, &key);
  GDisplayStringAttribute d(&key, 1, "a", "b");
  EXPECT_EQ(v.Accept(nullptr), 0u);
  EXPECT_EQ(d.Accept(nullptr), 0u);
  EXPECT_EQ(v.GetChanged(), 1);  // a leaf's Accept leaves its flag alone
}

TEST(GValueAttribute, StoredFormGolden) {
  uint32_t key = 7;
  GValueAttribute v(3, &key);
  // The instance number is set by hand so that the expected bytes can be written out in full.
  v.SetInstanceNumber(0x11);
  Bytes want;
  want.open(763).attr(7, 0x11, 1).u32(1).u16(3).close();
  EXPECT_EQ(SaveBinary(&v), want.s);
  // 12 bytes for the root, 8 for the attribute part and 6 for the value part.
  EXPECT_EQ(v.BinaryStoreSize(), 26u);
}

TEST(GStringAttribute, NullTextSavesAsEmpty) {
  uint32_t key = 2;
  // Starts with a text, so that SetText(nullptr) has something to clear.
  GStringAttribute s("abc", &key);
  s.SetText(nullptr);
  s.SetInstanceNumber(5);
  Bytes want;
  want.open(776).attr(2, 5, 1).u32(1).text("").close();
  EXPECT_EQ(SaveBinary(&s), want.s);
}

TEST(GDisplayString, SecondTextIsStoredFirst) {
  GDisplayString d(7, "A", "BC");
  d.SetInstanceNumber(3);
  Bytes want;
  want.open(786).root(0, 3).u32(1).text("BC").text("A").u16(7).close();
  EXPECT_EQ(SaveBinary(&d), want.s);
  // 12 is the root; 14 is the version word, two 4-byte lengths and the 16-bit id; 3 is the
  // characters of "A" and "BC".
  EXPECT_EQ(d.BinaryStoreSize(), 12u + 14 + 3);
}

TEST(GDisplayStringAttribute, DisplayStringIsAFramedObject) {
  uint32_t key = 4;
  GDisplayStringAttribute a(&key, 7, "A", "BC");
  a.SetInstanceNumber(1);
  // The inner object carries an instance number of its own, 2 against the attribute's 1, so the
  // expected bytes show which number belongs to which object.
  a.GetDisplayString().SetInstanceNumber(2);
  Bytes want;
  want.open(787)
      .attr(4, 1, 1)
      .u32(1)
      .open(786)
      .root(0, 2)
      .u32(1)
      .text("BC")
      .text("A")
      .u16(7)
      .close()
      .close();
  EXPECT_EQ(SaveBinary(&a), want.s);
}

// Every value class comes back equal from both stream kinds and the file.
TEST(Attributes, RoundTripInEveryForm) {
  uint32_t key = 300;
  std::vector<std::unique_ptr<MPersistentObject>> objects;
  objects.emplace_back(new GValueAttribute(-2, &key));
  // -70000 doesn't fit in 16 bits, so a form that stored this value too narrowly would not come
  // back equal.
  objects.emplace_back(new GValue32Attribute(-70000, &key));
  objects.emplace_back(new GStringAttribute("line\nwith {braces} and \"quotes\"", &key));
  objects.emplace_back(new GRangeAttribute(-5, 50, 5, 10, &key));
  objects.emplace_back(new GDisplayString(9, "text", "second"));
  objects.emplace_back(new GDisplayStringAttribute(&key, 9, "text", "second"));
  for (auto& obj : objects) {
    // A new attribute already has the flag at 1, so only a 0 shows that the restore brought the
    // flag back.
    if (auto* attribute = dynamic_cast<GAttribute*>(obj.get())) attribute->SetChanged(0);
    std::unique_ptr<MPersistentObject> backs[] = {ReadBinary(SaveBinary(obj.get())),
                                                  ReadPortable(SavePortable(obj.get())),
                                                  FileRoundTrip(obj.get())};
    for (auto& back : backs) {
      // An ASSERT, since the lines after it use the pointer.
      ASSERT_NE(back, nullptr) << obj->IsA();
      EXPECT_EQ(back->IsA(), obj->IsA());
      EXPECT_TRUE(back->IsEqualTo(obj.get())) << obj->IsA();
      EXPECT_EQ(back->InstanceNumber(), obj->InstanceNumber());
      // Checked apart because the attributes' IsEqualTo leaves the flag out.
      if (auto* attribute = dynamic_cast<GAttribute*>(back.get())) {
        EXPECT_EQ(attribute->GetChanged(), 0);
      }
    }
  }
}

TEST(GRangeAttribute, RestoreTakesTheStoredNumbersUnclamped) {
  Bytes in;
  // Each number would be altered by the constructor, which makes 10, 10, 1 and 10 of these four.
  // Getting them back as written shows that the restore bypasses it.
  in.open(762).attr(1, 2, 1).u32(1).u16(10).u16(5).u16(0).u16(99).close();
  auto r = As<GRangeAttribute>(ReadBinary(in.s));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->GetMinimum(), 10);
  EXPECT_EQ(r->GetMaximum(), 5);
  EXPECT_EQ(r->GetStep(), 0);
  EXPECT_EQ(r->GetValue(), 99);
}

TEST(Attributes, AnotherVersionKeepsTheClassFields) {
  // The value part's version is 2: the value stays 0 and the reads stop
  // after the word (the value bytes are what follows).
  Bytes in;
  // The stored flag is 0 while a new attribute has 1, so GetChanged shows that the base's part was
  // still read in full.
  in.open(763).attr(5, 8, 0).u32(2).u16(3).close();
  bool failed = false;
  auto v = As<GValueAttribute>(ReadBinary(in.s, &failed));
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->GetKey(), 5u);
  EXPECT_EQ(v->GetChanged(), 0);
  EXPECT_EQ(v->GetValue(), 0);
}

TEST(GDisplayStringAttribute, BadDisplayStringReference) {
  uint32_t key = 4;
  // Another class in the display string's place fails the restore.
  Bytes wrong;
  // The inner object is complete and well formed, so its class is the only reason for the refusal.
  wrong.open(787).attr(4, 1, 1).u32(1).open(763).attr(0, 2, 1).u32(1).u16(1).close().close();
  bool failed = false;
  EXPECT_EQ(ReadBinary(wrong.s, &failed), nullptr);
  EXPECT_TRUE(failed);
  // A null reference keeps the display string the attribute was made with.
  Bytes null;
  null.open(787).attr(4, 1, 1).u32(1).ref(0).close();
  auto a = As<GDisplayStringAttribute>(ReadBinary(null.s));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->GetDisplayString().GetStringId(), 0);
  // Truncated inside the display string: nothing is returned half-read.
  GDisplayStringAttribute full(&key, 7, "A", "BC");
  std::string bytes = SaveBinary(&full);
  // Tries the prefixes from 0 bytes up to two short of the full length; the one that lacks just
  // the last byte is not among them.
  for (size_t n = 0; n < bytes.size() - 1; ++n)
    EXPECT_EQ(ReadBinary(bytes.substr(0, n)), nullptr) << n;
}

}  // namespace
