// The ordered value vector, the factory and the string classes.
#include <gtest/gtest.h>

#include "platform/rw/bstream.h"
#include "platform/rw/collect.h"
#include "platform/rw/cstring.h"
#include "platform/rw/factory.h"
#include "platform/rw/rwfile.h"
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

// A collectable of n part bytes that refers to up to two others (the same
// one twice, to cross from a new object's form to a reference's).
class SizedPair : public RWCollectable {
 public:
  static constexpr RWClassID kId = 0xF3B2;
  SizedPair(size_t parts = 0, const RWCollectable* a = nullptr, const RWCollectable* b = nullptr)
      : fParts(parts), fA(a), fB(b) {}
  RWClassID IsA() const override { return kId; }
  RWspace BinaryStoreSize() const override {
    return static_cast<RWspace>(fParts) + RWReferenceStoreSize(fA) + RWReferenceStoreSize(fB);
  }
  void SaveToStream(RWvostream& s) const override {
    for (size_t i = 0; i < fParts; ++i) s.put(static_cast<char>(i));
    RWWriteObject(s, fA);
    RWWriteObject(s, fB);
  }
  void SaveToFile(RWFile& f) const override {
    for (size_t i = 0; i < fParts; ++i) f.Write(static_cast<char>(i));
    RWWriteObject(f, fA);
    RWWriteObject(f, fB);
  }

  size_t fParts;
  const RWCollectable* fA;
  const RWCollectable* fB;
};

size_t StreamBytes(const RWCollectable* obj) {
  RWbostream out;
  RWWriteObject(out, obj);
  return out.Bytes().size();
}

// The counts and the bytes of both forms: the binary stream's count is its
// write, also where a second reference to an object takes the short form;
// the file form's count is the object's frame and parts (the magic word of
// the outermost save is not counted).
TEST(RWCollectable, StoredSizesMatchTheBytesWritten) {
  const SizedPair leaf(7), other(3);
  const SizedPair twice(1, &leaf, &leaf), two(2, &leaf, &other), withNull(4, &leaf, nullptr);
  struct Case {
    const char* what;
    const RWCollectable* obj;
    RWspace streamBytes;
  };
  const Case cases[] = {
      {"null", nullptr, 5},
      {"a leaf", &leaf, 5 + 7 + 5 + 5},
      {"the same leaf twice", &twice, 5 + 1 + (5 + 7 + 5 + 5) + 5},
      {"two leaves", &two, 5 + 2 + (5 + 7 + 10) + (5 + 3 + 10)},
      {"a leaf and null", &withNull, 5 + 4 + (5 + 7 + 10) + 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.streamBytes, StreamBytes(c.obj));
    EXPECT_EQ(c.streamBytes, RWBinaryStreamStoreSize(c.obj));
  }
  for (const RWCollectable* obj :
       {static_cast<const RWCollectable*>(nullptr), static_cast<const RWCollectable*>(&leaf),
        static_cast<const RWCollectable*>(&two)}) {
    RWFile file;
    RWWriteObject(file, obj);
    EXPECT_EQ(RWReferenceStoreSize(obj) + 4, static_cast<RWspace>(file.Size()));
  }
  // A count made during another save neither joins nor disturbs its
  // numbering: the leaf counted first is still new to the save around it.
  struct CountsWhileSaving : SizedPair {
    using SizedPair::SizedPair;
    void SaveToStream(RWvostream& s) const override {
      counted = RWBinaryStreamStoreSize(fA);
      SizedPair::SaveToStream(s);
    }
    mutable RWspace counted = 0;
  } counting(0, &leaf, &leaf);
  EXPECT_EQ(5u + (5 + 7 + 10) + 5, StreamBytes(&counting));
  EXPECT_EQ(5u + 7 + 10, counting.counted);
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
