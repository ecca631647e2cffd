// The ordered value vector, the factory and the string classes.
#include <gtest/gtest.h>

#include "platform/rw/collect.h"
#include "platform/rw/cstring.h"
#include "platform/rw/factory.h"
#include "platform/rw/tvordvec.h"

namespace {

TEST(RWTValOrderedVector, GrowsBy64WhenFull) {
  RWTValOrderedVector<int> v(10);
  for (int i = 0; i < 10; ++i) v.Append(i);
  EXPECT_EQ(v.Capacity(), 10u);
  v.Append(10);
  EXPECT_EQ(v.Capacity(), 74u);
  EXPECT_EQ(v.Entries(), 11u);
  EXPECT_EQ(v[10], 10);
}

TEST(RWTValOrderedVector, IndexErrorText) {
  RWTValOrderedVector<int> v(4);
  v.Append(1);
  v.Append(2);
  try {
    v.RemoveAt(2);
    FAIL();
  } catch (const RWBoundsErr& e) {
    EXPECT_STREQ(e.what(), "[INDEX] Index (2) out of range [0->1]");
  }
  EXPECT_EQ(v.Entries(), 2u);
  EXPECT_THROW(v[5], RWxmsg);
  EXPECT_THROW(v.InsertAt(3, 0), RWBoundsErr);
}

TEST(RWTValOrderedVector, InsertRemoveAndSearch) {
  RWTValOrderedVector<int> v(2);
  v.Append(1);
  v.Append(3);
  v.InsertAt(1, 2);  // full: grows, then moves up
  v.InsertAt(3, 1);
  EXPECT_EQ(v.Capacity(), 66u);
  EXPECT_EQ(v.Index(1), 0u);
  EXPECT_EQ(v.Occurrences(1), 2u);
  EXPECT_EQ(v.Index(9), RWTValOrderedVector<int>::npos);
  EXPECT_EQ(v.RemoveAt(1), 2);
  EXPECT_EQ(v.RemoveAll(1), 2u);
  ASSERT_EQ(v.Entries(), 1u);
  EXPECT_EQ(v[0], 3);
  EXPECT_FALSE(v.Remove(7));
  v.Resize(1);
  EXPECT_EQ(v.Capacity(), 1u);
  EXPECT_EQ(v[0], 3);
}

RWCollectable* MakeA() { return new RWCollectable(); }
RWCollectable* MakeB() { return nullptr; }

TEST(RWFactory, FirstEntryStaysAndRemoveIsByIdThenName) {
  RWFactory& f = RWFactory::Instance();
  const RWClassID id = 3999;
  f.AddFunction(&MakeA, id, "FactoryTestFirst");
  f.AddFunction(&MakeB, id, "FactoryTestSecond");
  EXPECT_EQ(f.GetFunction(id), &MakeA);
  EXPECT_EQ(f.GetFunction("FactoryTestSecond"), &MakeB);
  RWCollectable* made = f.Create(id);
  ASSERT_NE(made, nullptr);
  delete made;
  EXPECT_EQ(f.Create(RWClassID{3998}), nullptr);
  EXPECT_EQ(f.Create("NoSuchClass"), nullptr);
  f.RemoveFunction(id);
  EXPECT_EQ(f.GetFunction(id), nullptr);
  EXPECT_EQ(f.GetFunction("FactoryTestFirst"), &MakeA);
  f.RemoveFunction("FactoryTestFirst");
  f.RemoveFunction("FactoryTestSecond");
  EXPECT_EQ(f.GetFunction("FactoryTestFirst"), nullptr);
}

TEST(RWCollectable, Defaults) {
  RWCollectable a, b;
  EXPECT_EQ(a.IsA(), kRWCollectableID);
  EXPECT_EQ(a.CompareTo(&a), 0);
  EXPECT_EQ(a.CompareTo(&b), &a < &b ? -1 : 1);
  auto addr = reinterpret_cast<uintptr_t>(&a);
  EXPECT_EQ(a.Hash(), static_cast<unsigned>(addr ^ (addr >> 3)));
  EXPECT_TRUE(a.IsEqual(&a));
  EXPECT_FALSE(a.IsEqual(&b));
  EXPECT_EQ(RWReferenceStoreSize(nullptr), 6u);
  RWCollectable* made = RWFactory::Instance().Create(kRWCollectableID);
  ASSERT_NE(made, nullptr);
  delete made;
}

TEST(RWCString, Operations) {
  RWCString s("Hello World");
  EXPECT_EQ(s.index("world", 0, RWCString::ignoreCase), 6u);
  EXPECT_EQ(s.index("world"), RWCString::npos);
  EXPECT_EQ(s.subString(6, 100), "World");
  EXPECT_EQ(s.subString(20), "");
  EXPECT_EQ(s.compareTo("hello world", RWCString::ignoreCase), 0);
  EXPECT_EQ(s.binaryStoreSize(), 15u);
  EXPECT_THROW(s[11], RWBoundsErr);
  s.toUpper();
  EXPECT_EQ(s, "HELLO WORLD");
}

}  // namespace
