// The root object: instance numbers, root part, leaf behaviour, DeepCopy.
#include "framework/object/persist/persist.h"

#include <gtest/gtest.h>

#include "framework/object/persist/composite.h"
#include "framework/object/persist/countptr.h"
#include "platform/rw/bstream.h"
#include "platform/rw/rwfile.h"
#include "testing/testleaf.h"

namespace {

// Checks the root persistent object, and a leaf and a composite built on it: numbering, the stored
// root part, comparison, searches, deep copies and the clearing of numbers. The restore test
// writes raw fields and reads them back through both a virtual stream and a file, so the two paths
// must agree. The instance counter is reached through static calls and outlives a test, so the
// first test saves it before moving it to 0 and to its top value, and puts it back at the end.
TEST(MPersistentObject, InstanceNumbersSkipZero) {
  uint32_t saved = MPersistentObject::GetInstanceCounter();
  MPersistentObject::SetInstanceCounter(0);
  MPersistentObject first;
  EXPECT_EQ(first.InstanceNumber(), 1u);
  MPersistentObject::SetInstanceCounter(0xFFFFFFFF);
  MPersistentObject last;
  MPersistentObject wrapped;
  EXPECT_EQ(last.InstanceNumber(), 0xFFFFFFFFu);
  EXPECT_EQ(wrapped.InstanceNumber(), 1u);
  MPersistentObject copy(last);
  EXPECT_EQ(copy.InstanceNumber(), 0xFFFFFFFFu);  // the copy takes no number
  EXPECT_EQ(copy.ReferenceCount(), -1);
  MPersistentObject::SetInstanceCounter(saved);
}

// One stored root part and the state an object must have after reading it. The same case runs once
// through a stream and once through a file.
struct RootPartCase {
  const char* name;
  uint32_t version;
  // Signed so that a case can store -1, which must come back as the unsigned key 0xFFFFFFFF.
  int32_t key;
  uint32_t instance;
  uint32_t expectKey;
  // True when the number given at construction must survive the restore, as with a stored 0 or
  // version 2.
  bool keepsInstance;
};

TEST(MPersistentObject, RestoreRootPart) {
  const RootPartCase cases[] = {
      {"stored number replaces", 1, 9, 77, 9, false},
      {"stored zero keeps constructed number", 1, 9, 0, 9, true},
      {"version 2 keeps key and number", 2, 9, 77, 0, true},
      {"negative key bits", 1, -1, 5, 0xFFFFFFFF, false},
  };
  for (const RootPartCase& c : cases) {
    RWbostream out;
    out << c.version << c.key << c.instance;
    MPersistentObject obj;
    uint32_t constructed = obj.InstanceNumber();
    RWbistream in(out.Bytes().data(), out.Bytes().size());
    obj.RestoreFromStream(in);
    EXPECT_EQ(obj.GetKey(), c.expectKey) << c.name;
    EXPECT_EQ(obj.InstanceNumber(), c.keepsInstance ? constructed : c.instance) << c.name;

    RWFile f;
    f.Write(c.version);
    f.Write(c.key);
    f.Write(c.instance);
    // The writes left the position behind the 12 bytes, so reading has to start again from the
    // front.
    f.SeekToBegin();
    MPersistentObject fromFile;
    constructed = fromFile.InstanceNumber();
    fromFile.RestoreFromFile(f);
    EXPECT_EQ(fromFile.GetKey(), c.expectKey) << c.name;
    EXPECT_EQ(fromFile.InstanceNumber(), c.keepsInstance ? constructed : c.instance) << c.name;
  }
}

TEST(MPersistentObject, RootPartBytes) {
  uint32_t key = 0x0102;
  MPersistentObject obj(&key);
  // A fixed number keeps the expected bytes independent of how many objects were made before.
  obj.SetInstanceNumber(5);
  RWbostream out;
  obj.SaveToStream(out);
  // Low byte first: version 1, key 0x0102 as 02 01 00 00, number 5. The explicit length is needed
  // because the text would otherwise end at its first zero byte.
  EXPECT_EQ(out.Bytes(), std::string("\1\0\0\0\x02\x01\0\0\5\0\0\0", 12));
  EXPECT_EQ(obj.BinaryStoreSize(), 12u);
}

TEST(MPersistentObject, EqualityAndKind) {
  TestLeaf leaf(3);
  MPersistentObject root;
  root.SetKey(3);
  EXPECT_FALSE(leaf.IsEqual(&root));  // different classes, equal keys
  // IsEqualTo holds on the shared key 3 although the classes differ.
  EXPECT_TRUE(root.IsEqualTo(&leaf));
  EXPECT_FALSE(root.IsNotEqualTo(&leaf));
  EXPECT_EQ(root.IsA(), kRWCollectableID);
  EXPECT_TRUE(root.IsKindOf(kMPersistentObjectID));
  EXPECT_TRUE(leaf.IsKindOf(kMPersistentObjectID));
  EXPECT_FALSE(root.IsKindOf(kMPersistentCompositeID));
  EXPECT_EQ(leaf.TypeId(), kTestLeafID);
}

TEST(MPersistentObject, LeafSearchOperations) {
  TestLeaf* leaf = new TestLeaf(7);
  GCountedPtr hold(leaf);  // the collections below take shared references
  uint32_t key = 7, other = 8;
  RWClassID id = kTestLeafID, rootId = kMPersistentObjectID;
  EXPECT_EQ(leaf->FindByKey(&key), leaf);
  EXPECT_EQ(leaf->FindByKey(&other), nullptr);
  EXPECT_EQ(leaf->FindByClass(&id), leaf);
  EXPECT_EQ(leaf->FindKindOf(&rootId), leaf);
  // The caller owns the returned composite. Being declared after hold, it is destroyed first,
  // while the leaf still has a holder.
  std::unique_ptr<MPersistentComposite> all(leaf->FindAllByKey(&key));
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(all->Count(), 1u);
  EXPECT_EQ(all->Children()[0].Get(), leaf);
  // Wants the exact class, where FindKindOf above accepts a base. No match gives null, not an
  // empty composite.
  EXPECT_EQ(leaf->FindAllByClass(&rootId), nullptr);
  EXPECT_EQ(leaf->Count(), 1u);
  EXPECT_EQ(leaf->NodeCount(), 1u);
  EXPECT_EQ(leaf->AsComposite(), nullptr);
  // A leaf is not its own descendant, so removal and FindCountedByKey find nothing even for its
  // own key, while MatchKeyCounted does answer with the leaf itself.
  EXPECT_EQ(leaf->RemoveDescendantByKey(&key), nullptr);
  EXPECT_FALSE(leaf->FindCountedByKey(&key));
  EXPECT_EQ(leaf->MatchKeyCounted(&key).Get(), leaf);
  EXPECT_FALSE(leaf->MatchKeyCounted(&other));

  std::unique_ptr<GIterator> it = leaf->CreateIterator();
  // The iterator of a leaf is empty from the start; it does not visit the leaf.
  EXPECT_FALSE(it->Next());
  EXPECT_EQ(it->Current(), nullptr);
  EXPECT_FALSE(it->CurrentCounted());
  EXPECT_FALSE(it->Previous());
}

TEST(MPersistentObject, DeepCopy) {
  TestLeaf leaf(4, 40);
  std::unique_ptr<MPersistentObject> leafCopy(leaf.DeepCopy());
  EXPECT_EQ(leafCopy->IsA(), kTestLeafID);
  EXPECT_TRUE(leafCopy->IsEqualTo(&leaf));
  EXPECT_EQ(leafCopy->InstanceNumber(), leaf.InstanceNumber());  // Copy keeps the number

  uint32_t key = 12;
  MPersistentComposite tree(&key);
  tree.AddChild(new TestLeaf(1, 10));
  tree.AddChild(new TestLeaf(2, 20));
  std::unique_ptr<MPersistentObject> copy(tree.DeepCopy());
  EXPECT_EQ(copy->IsA(), kMPersistentCompositeID);
  EXPECT_EQ(copy->GetKey(), 12u);
  // Unlike the copied leaf, a deep-copied composite takes a new number.
  EXPECT_NE(copy->InstanceNumber(), tree.InstanceNumber());
  // Stops the test here on a wrong count, before the loop indexes both child lists.
  ASSERT_EQ(copy->Count(), 2u);
  auto* c = static_cast<MPersistentComposite*>(copy.get());
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_NE(c->Children()[i].Get(), tree.Children()[i].Get());
    EXPECT_TRUE(c->Children()[i]->IsEqualTo(tree.Children()[i].Get()));
  }
}

TEST(MPersistentObject, ClearInstanceNumbersWalksTheTree) {
  MPersistentComposite tree;
  auto* inner = new MPersistentComposite();
  inner->AddChild(new TestLeaf(1));
  tree.AddChild(inner);
  tree.ClearInstanceNumbers();
  EXPECT_EQ(tree.InstanceNumber(), 0u);
  EXPECT_EQ(inner->InstanceNumber(), 0u);
  EXPECT_EQ(inner->Children()[0]->InstanceNumber(), 0u);
}

}  // namespace
