// Associations, association lists, binary data and selection strings.
#include "framework/object/settings/association.h"

#include <gtest/gtest.h>

#include "framework/object/settings/attribute.h"
#include "framework/object/settings/binarydata.h"
#include "testing/settingstest.h"

using namespace settingstest;

namespace {

// Both attributes and the pair get the 32-bit key 0, so pairs built here differ only in what their
// key object and value hold. The caller owns the result until a list takes it.
MPersistentAssociation* Pair(int16_t key, const char* value) {
  uint32_t zero = 0;
  return new MPersistentAssociation(new GValueAttribute(key, &zero),
                                    new GStringAttribute(value, &zero), &zero);
}

TEST(MAssociationList, OnePairPerKeyObject) {
  MAssociationList list;
  list.Insert(Pair(1, "first"));
  list.Insert(Pair(2, "other"));
  list.Insert(Pair(1, "second"));  // replaces the first, appended at the end
  ASSERT_EQ(list.Count(), 2u);
  uint32_t zero = 0;
  GValueAttribute one(1, &zero);
  auto* value = dynamic_cast<GStringAttribute*>(list.FindValue(&one));
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->GetString(), "second");
  // Index 1 is the last place: the pair for key 1 was first, and its replacement now stands behind
  // the pair for key 2.
  EXPECT_EQ(list.Children()[1].Get(), list.Find(&one));

  // The same number 1 in an attribute of another class is not an equal key object.
  GValue32Attribute otherClass(1, &zero);
  EXPECT_EQ(list.FindValue(&otherClass), nullptr);
  // Lives on the stack, so the list must not take ownership of it.
  GStringAttribute notAnAssociation("x", &zero);
  list.AddChild(&notAnAssociation);  // ignored, not taken
  EXPECT_EQ(list.Count(), 2u);

  std::unique_ptr<MPersistentAssociation> removed(list.Remove(&one));
  ASSERT_NE(removed, nullptr);
  // The list's counted pointer has let go of the pair, which leaves it to the unique_ptr to
  // delete.
  EXPECT_EQ(removed->ReferenceCount(), -1);
  EXPECT_EQ(list.Count(), 1u);
  EXPECT_EQ(list.Remove(&one), nullptr);
}

TEST(MAssociationList, StoredFormAndRoundTrip) {
  MAssociationList list;
  list.Insert(Pair(1, "Letter"));
  list.Insert(Pair(2, "A4"));
  EXPECT_TRUE(RoundTripsEqual(&list));
  std::string bytes = SaveBinary(&list);
  // The list's own version word closes its part, after the associations.
  ASSERT_GE(bytes.size(), 5u);
  // The version 1 in little-endian order, then the closing brace. The length 5 is given because
  // the string would otherwise end at the first zero byte.
  EXPECT_EQ(bytes.substr(bytes.size() - 5), std::string("\x01\x00\x00\x00}", 5));

  uint32_t key = 3;
  MPersistentAssociation a(new GValueAttribute(1, &key), nullptr, &key);
  // Instance numbers are part of the stored bytes, so they are set to known values before
  // comparing.
  a.SetInstanceNumber(1);
  a.GetKey()->SetInstanceNumber(2);
  Bytes want;
  // The null value is stored as a reference to 0.
  want.open(771).root(3, 1).u32(1).open(763).attr(3, 2, 1).u32(1).u16(1).close().ref(0).close();
  EXPECT_EQ(SaveBinary(&a), want.s);
  EXPECT_EQ(a.BinaryStoreSize(), 12u + 4 + 28 + 6);
}

TEST(MPersistentAssociation, CopyOwnsCopies) {
  std::unique_ptr<MPersistentAssociation> a(Pair(1, "x"));
  MPersistentAssociation b(*a);
  EXPECT_NE(b.GetKey(), a->GetKey());
  EXPECT_TRUE(b.IsEqualTo(a.get()));
  // Destroying the source first shows that the copy's value does not depend on it.
  a.reset();
  EXPECT_EQ(dynamic_cast<GStringAttribute*>(b.GetValue())->GetString(), "x");
}

// A restore may share an association's objects with another holder: both
// hold it counted, so it is released once.
TEST(MPersistentAssociation, SharedRestoredObjectIsNotFreedTwice) {
  // The composite is instance 1 and announces two children. The first is association 2, whose key
  // object is instance 3; the second is a reference back to 3. Association and composite therefore
  // both hold the same attribute when the tree is destroyed.
  Bytes in;
  in.open(752).root(0, 1).u32(1).u32(2);
  in.open(771).root(0, 2).u32(1).open(763).attr(0, 3, 1).u32(1).u16(1).close().ref(0).close();
  in.ref(3);  // the association's key object again, as the composite's child
  in.close();
  auto tree = ReadBinary(in.s);
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->Count(), 2u);
}

TEST(GBinaryData, StoredFormCopyAndOwnership) {
  uint32_t key = 8;
  GBinaryData empty(&key);
  empty.SetInstanceNumber(1);
  Bytes want;
  // After the root part come the version, the size and the owner flag, the last two 0 for empty
  // data.
  want.open(4).root(8, 1).u32(1).u32(0).u32(0).close();
  EXPECT_EQ(SaveBinary(&empty), want.s);

  auto* bytes = new uint8_t[5]{1, 2, 3, 4, 5};
  // With owner flag 1 the object frees the array itself, so the test does not.
  auto* data = new GBinaryData(bytes, 5, 1, &key);
  GBinaryData copy(*data);
  EXPECT_NE(copy.GetData(), data->GetData());
  EXPECT_TRUE(copy.IsEqualTo(data));
  EXPECT_EQ(copy.IsOwner(), 1);
  // The last byte is read from the copy after the source has freed its array, which would fail if
  // they shared it.
  delete data;
  EXPECT_EQ(copy.GetData()[4], 5);
  EXPECT_TRUE(RoundTripsEqual(&copy));
  // Root 12, then version, size and owner flag at 4 each, then the 5 data bytes: 29 in all.
  EXPECT_EQ(copy.BinaryStoreSize(), 12u + 12 + 5);

  // Detach leaves the object empty and passes the array to the caller, who has to free it.
  uint8_t* taken = copy.Detach();
  EXPECT_EQ(copy.GetSize(), 0u);
  delete[] taken;
}

TEST(GBinaryData, RestoreOfOutsideBytes) {
  // Stored with owner flag 0: the restored bytes are still freed (ASan).
  Bytes in;
  // Version 1, size 3, owner flag 0, then the three bytes. The flag comes back as stored.
  in.open(4).root(1, 2).u32(1).u32(3).u32(0).u8(7).u8(8).u8(9).close();
  auto d = As<GBinaryData>(ReadBinary(in.s));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->GetSize(), 3u);
  EXPECT_EQ(d->IsOwner(), 0);
  EXPECT_EQ(d->GetData()[2], 9);
  // A size far beyond the input fails without allocating it.
  Bytes huge;
  // Claims 4294967295 bytes but supplies one.
  huge.open(4).root(1, 2).u32(1).u32(0xFFFFFFFF).u32(1).u8(7).close();
  EXPECT_EQ(ReadBinary(huge.s), nullptr);
}

TEST(GSelectionString, EqualityAndStoredForm) {
  uint32_t key = 2;
  // a and b share text and key and differ only in the number, which is enough to make them
  // unequal.
  GSelectionString a("Tray 1", 1, &key), b("Tray 1", 2, &key), c(a);
  EXPECT_FALSE(a.IsEqualTo(&b));
  EXPECT_TRUE(a.IsEqualTo(&c));
  a.SetInstanceNumber(6);
  Bytes want;
  want.open(1008).root(2, 6).u32(1).text("Tray 1").u16(1).close();
  EXPECT_EQ(SaveBinary(&a), want.s);
  // The last 6 are the version word and the 16-bit number; the text takes 10, four more than its
  // six characters.
  EXPECT_EQ(a.BinaryStoreSize(), 12u + 10 + 6);
  EXPECT_TRUE(RoundTripsEqual(&b));
}

}  // namespace
