// Counted pointers, their vector, composites and the child iterator.
#include "framework/object/persist/composite.h"

#include <gtest/gtest.h>

#include "testing/testleaf.h"

namespace {

// Counts destructions so that the tests can see when an object goes.
class Tracked : public TestLeaf {
 public:
  explicit Tracked(int* deaths, uint32_t key = 0) : TestLeaf(key), fDeaths(deaths) {}
  ~Tracked() override { ++*fDeaths; }
  // The copy reports to the same counter, so destroying a clone is counted too.
  Tracked* Copy() const override { return new Tracked(fDeaths, GetKey()); }

 private:
  // Points into the running test, so the counter must outlive every Tracked object made with it.
  int* fDeaths;
};

TEST(GCountedPtr, Lifecycle) {
  int deaths = 0;
  {
    GCountedPtr one(new Tracked(&deaths));
    // The count is the number of holders minus one: a fresh object has -1 and a single handle
    // brings it to 0.
    EXPECT_EQ(one->ReferenceCount(), 0);
  }
  EXPECT_EQ(deaths, 1);  // -1, 0, then released at 0

  auto* obj = new Tracked(&deaths);
  auto* a = new GCountedPtr(obj);
  GCountedPtr b(*a);
  EXPECT_EQ(obj->ReferenceCount(), 1);
  delete a;
  EXPECT_EQ(deaths, 1);
  EXPECT_EQ(obj->ReferenceCount(), 0);
  GCountedPtr& alias = b;
  b = alias;  // same target: no count change
  // A second handle made from the raw pointer joins the first, because the count lives in the
  // object and not in the handle.
  GCountedPtr c(obj);
  // Both already have the same target, so the count stays at 1 for two holders.
  b = c;
  EXPECT_EQ(obj->ReferenceCount(), 1);
  b.Release();
  // With b released, c is the last holder; assigning an empty handle to it destroys the object.
  c = GCountedPtr();
  EXPECT_EQ(deaths, 2);
}

TEST(GCountedPtr, CloneTargetIsUnsharedDeepCopy) {
  auto* tree = new MPersistentComposite();
  tree->AddChild(new TestLeaf(1));
  GCountedPtr held(tree);
  // The clone has no holder, so the unique_ptr can own and delete it directly. The tree itself
  // stays with the handle.
  std::unique_ptr<MPersistentObject> clone(held.CloneTarget());
  EXPECT_NE(clone.get(), tree);
  EXPECT_EQ(clone->ReferenceCount(), -1);
  auto* c = static_cast<MPersistentComposite*>(clone.get());
  ASSERT_EQ(c->Count(), 1u);
  // Different child objects show that the copy goes below the top level, unlike the copy
  // constructor, which shares children.
  EXPECT_NE(c->Children()[0].Get(), tree->Children()[0].Get());
  EXPECT_EQ(GCountedPtr().CloneTarget(), nullptr);
}

TEST(GCountedPtr, CollectableFace) {
  GCountedPtr none;
  EXPECT_EQ(none.IsA(), kGCountedPtrID);
  EXPECT_TRUE(none.IsKindOf(kGCountedPtrID));
  EXPECT_TRUE(none.IsKindOf(kMPersistentObjectID));
  EXPECT_EQ(none.NewSpecies(), nullptr);
  EXPECT_EQ(none.Copy(), nullptr);
  // An empty handle still stores a null reference: a 2-byte marker and a 4-byte number.
  EXPECT_EQ(none.BinaryStoreSize(), 6u);
  GCountedPtr leaf(new TestLeaf(1));
  // The class id takes 2 bytes and the leaf's five 32-bit words take 20.
  EXPECT_EQ(leaf.BinaryStoreSize(), 2u + 20u);
}

TEST(GCountedPtrVector, GrowthRemoveAndSearch) {
  int deaths = 0;
  GCountedPtrVector v(10);
  for (int i = 0; i < 11; ++i) v.Append(GCountedPtr(new Tracked(&deaths, i)));
  // The eleventh element does not fit in 10 slots, and the vector grows by 64.
  EXPECT_EQ(v.Capacity(), 74u);
  // An index equal to the count is already out of range, and the failed call removes nothing.
  EXPECT_THROW(v.RemoveAt(v.Entries()), RWBoundsErr);
  EXPECT_EQ(v.Entries(), 11u);
  GCountedPtr third = v[3];
  EXPECT_EQ(v.Index(third), 3u);
  EXPECT_EQ(v.Occurrences(third), 1u);
  GCountedPtr removed = v.RemoveAt(3);
  EXPECT_EQ(removed, third);
  EXPECT_EQ(v[3]->GetKey(), 4u);
  // The object with key 3 has left the vector but lives on through the handles third and removed.
  EXPECT_EQ(deaths, 0);
  v.Append(third);
  v.Append(third);
  EXPECT_EQ(v.RemoveAll(third), 2u);
  removed.Release();
  // The last handle to key 3 goes here, which gives the first death.
  third.Release();
  EXPECT_EQ(deaths, 1);
  // Ten elements remain, so shrinking to two drops eight: 1 + 8 = 9 deaths.
  v.Resize(2);  // the dropped elements are released
  EXPECT_EQ(deaths, 9);
}

// The result has no holder yet. The caller must give it to a unique_ptr or add it to another
// composite.
MPersistentComposite* Leaves(std::initializer_list<uint32_t> keys) {
  auto* c = new MPersistentComposite();
  for (uint32_t k : keys) c->AddChild(new TestLeaf(k));
  return c;
}

TEST(MPersistentComposite, FindByKeyIsDepthFirstPreOrder) {
  MPersistentComposite only;
  only.AddChild(new TestLeaf(5));
  uint32_t five = 5;
  EXPECT_EQ(only.FindByKey(&five), only.Children()[0].Get());

  // Children: [composite [leaf 1, leaf 9 (grandchild)], leaf 9].
  uint32_t nine = 9, own = 77;
  MPersistentComposite tree(&own);
  MPersistentComposite* first = Leaves({1, 9});
  tree.AddChild(first);
  tree.AddChild(new TestLeaf(9));
  // The nested leaf 9 wins over the sibling leaf 9, because the first child's subtree is searched
  // before the second child.
  EXPECT_EQ(tree.FindByKey(&nine), first->Children()[1].Get());
  EXPECT_EQ(tree.FindByKey(&own), nullptr);  // the composite never tests itself
  RWClassID leafId = kTestLeafID, compId = kMPersistentCompositeID;
  EXPECT_EQ(tree.FindByClass(&leafId), first->Children()[0].Get());
  EXPECT_EQ(tree.FindByClass(&compId), first);
  // Counts the tree itself, the inner composite, its two leaves and the outer leaf. Count below
  // covers direct children only.
  EXPECT_EQ(tree.NodeCount(), 5u);
  EXPECT_EQ(tree.Count(), 2u);
  TestLeaf probe(9);
  // The probe is a separate object, so the match is by content and not by address.
  EXPECT_EQ(tree.FindEqual(&probe), first->Children()[1].Get());
}

TEST(MPersistentComposite, RemoveAnswersOwnedObject) {
  int deaths = 0;
  uint32_t key = 3;
  MPersistentComposite alone;
  alone.AddChild(new Tracked(&deaths, 3));
  // The composite was the only holder, so the object itself comes back with count -1 and the
  // caller must delete it.
  MPersistentObject* mine = alone.RemoveDescendantByKey(&key);
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(mine->ReferenceCount(), -1);
  EXPECT_EQ(alone.Count(), 0u);
  delete mine;
  EXPECT_EQ(deaths, 1);

  auto* shared = new Tracked(&deaths, 3);
  MPersistentComposite a, b;
  a.AddChild(shared);
  b.AddChild(shared);
  // The other composite still holds the object, so the caller gets a copy to own, and the shared
  // count drops from 1 to 0.
  MPersistentObject* copy = a.RemoveDescendantByKey(&key);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, shared);
  EXPECT_EQ(copy->ReferenceCount(), -1);
  EXPECT_EQ(b.Children()[0].Get(), shared);
  EXPECT_EQ(shared->ReferenceCount(), 0);
  delete copy;
  EXPECT_EQ(a.RemoveDescendantByKey(&key), nullptr);

  // Nested: removed from its own parent's list.
  MPersistentComposite tree;
  MPersistentComposite* inner = Leaves({1, 2});
  tree.AddChild(inner);
  MPersistentObject* target = inner->Children()[1].Get();
  // The target sits one level down; the search enters the inner composite and takes it out of that
  // list, leaving the tree's own list alone.
  std::unique_ptr<MPersistentObject> gone(tree.RemoveDescendant(target));
  EXPECT_EQ(gone.get(), target);
  EXPECT_EQ(inner->Count(), 1u);
  RWClassID leafId = kTestLeafID;
  std::unique_ptr<MPersistentObject> byClass(tree.RemoveDescendantByClass(&leafId));
  EXPECT_EQ(byClass->GetKey(), 1u);
}

TEST(MPersistentComposite, ReplacePutsADeepCopy) {
  uint32_t key = 2;
  MPersistentComposite tree;
  tree.AddChild(Leaves({1}));
  // Added to the inner composite so that the replacement has to happen below the top level.
  static_cast<MPersistentComposite*>(tree.Children()[0].Get())->AddChild(new TestLeaf(2, 5));
  TestLeaf replacement(2, 99);
  EXPECT_EQ(tree.ReplaceDescendantByKey(&key, &replacement), 1);
  // Changing the original after the call would show up in the tree if the two were one object.
  replacement.fValue = 0;  // the tree holds its own copy
  auto* found = static_cast<TestLeaf*>(tree.FindByKey(&key));
  ASSERT_NE(found, nullptr);
  EXPECT_NE(found, &replacement);
  EXPECT_EQ(found->fValue, 99);
  uint32_t none = 42;
  EXPECT_EQ(tree.ReplaceDescendantByKey(&none, &replacement), 0);
  // A null replacement answers 0, the same as a key that is not found.
  EXPECT_EQ(tree.ReplaceDescendantByKey(&key, nullptr), 0);
  RWClassID comp = kMPersistentCompositeID;
  // The inner composite is itself the first match, so it is replaced as a whole and its leaves go
  // with it.
  EXPECT_EQ(tree.ReplaceDescendantKindOf(&comp, &replacement), 1);
  EXPECT_EQ(tree.Children()[0]->IsA(), kTestLeafID);
}

TEST(MPersistentComposite, RemoveAllChildrenResetsCapacity) {
  MPersistentComposite c;
  for (uint32_t i = 0; i < 11; ++i) c.AddChild(new TestLeaf(i));
  // Eleven children overflow the initial 10 slots, which adds 64. The removal then brings the
  // capacity down to 64, not back to 10.
  EXPECT_EQ(c.Children().Capacity(), 74u);
  c.RemoveAllChildren();
  EXPECT_EQ(c.Children().Capacity(), 64u);
  EXPECT_EQ(c.Count(), 0u);
}

TEST(MPersistentComposite, CollectionsShareAndEmptyOnesAreFreed) {
  MPersistentComposite tree;
  tree.AddChild(Leaves({1, 2}));
  tree.AddChild(new TestLeaf(2));
  RWClassID none = 1234, leaf = kTestLeafID;
  EXPECT_EQ(tree.FindAllByClass(&none), nullptr);  // LeakSanitizer checks the rest
  // The caller owns the collection, but deleting it only drops its references; the leaves stay in
  // the tree.
  std::unique_ptr<MPersistentComposite> all(tree.FindAllByClass(&leaf));
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(all->Count(), 3u);
  // The third entry is the tree's own second child, so order follows the search and nothing is
  // copied.
  EXPECT_EQ(all->Children()[2].Get(), tree.Children()[1].Get());
  uint32_t two = 2;
  std::unique_ptr<MPersistentComposite> keyed(tree.FindAllByKey(&two));
  EXPECT_EQ(keyed->Count(), 2u);
  RWClassID root = kMPersistentObjectID;
  std::unique_ptr<MPersistentComposite> kinds(tree.FindAllKindOf(&root));
  // The inner composite is of the root kind too, yet only the three leaves are collected.
  EXPECT_EQ(kinds->Count(), 3u);  // a composite searches its children, never itself
}

TEST(MPersistentComposite, CopiesShareChildren) {
  int deaths = 0;
  MPersistentComposite a;
  a.AddChild(new Tracked(&deaths, 1));
  MPersistentComposite b(a);
  EXPECT_EQ(b.Children()[0].Get(), a.Children()[0].Get());
  // Emptying one composite drops its handle only; the copy's handle keeps the child alive.
  a.RemoveAllChildren();
  EXPECT_EQ(deaths, 0);
  EXPECT_EQ(b.Count(), 1u);
  EXPECT_TRUE(b.IsNotEqualTo(&a));
  // The two differ in child count here, so the assignment really copies the handles.
  a = b;
  EXPECT_TRUE(a.IsEqualTo(&b));
}

TEST(MPersistentComposite, EqualityComparesChildrenInOrder) {
  std::unique_ptr<MPersistentComposite> x(Leaves({1, 2})), y(Leaves({1, 2})), z(Leaves({2, 1}));
  EXPECT_TRUE(x->IsEqualTo(y.get()));
  // The keys are the same but the comparison goes by position, and 1 against 2 already fails at
  // index 0.
  EXPECT_FALSE(x->IsEqualTo(z.get()));
  EXPECT_TRUE(x->IsEqual(y.get()));
}

TEST(MPersistentComposite, NullAndFirstInsert) {
  MPersistentComposite c;
  c.AddChild(nullptr);
  c.InsertChildFirst(nullptr);
  EXPECT_EQ(c.Count(), 0u);
  c.AddChild(new TestLeaf(1));
  c.InsertChildFirst(new TestLeaf(2));
  EXPECT_EQ(c.Children()[0]->GetKey(), 2u);
}

TEST(MPersistentComposite, ForEachAndFindChildIf) {
  std::unique_ptr<MPersistentComposite> c(Leaves({1, 2, 3}));
  uint32_t sum = 0;
  // The function is a plain pointer without captures, so the running sum travels through the user
  // argument.
  c->ForEachChild(
      [](GCountedPtr& child, void* user) { *static_cast<uint32_t*>(user) += child->GetKey(); },
      &sum);
  EXPECT_EQ(sum, 6u);
  uint32_t want = 2;
  MPersistentObject* found = c->FindChildIf(
      [](GCountedPtr& child, void* user) {
        // A nonzero answer marks the match.
        return int(child->GetKey() == *static_cast<uint32_t*>(user));
      },
      &want);
  EXPECT_EQ(found, c->Children()[1].Get());
}

TEST(GIterator, WalksAndReplaces) {
  MPersistentComposite empty;
  std::unique_ptr<GIterator> it = empty.CreateIterator();
  // Next steps from -1 to 0, finds no child there and goes back to -1, which is why Current then
  // throws.
  EXPECT_FALSE(it->Next());
  EXPECT_THROW(it->Current(), RWBoundsErr);
  it->ReplaceCurrent(new TestLeaf(5));  // the empty list gets it appended
  ASSERT_EQ(empty.Count(), 1u);
  EXPECT_EQ(empty.Children()[0]->GetKey(), 5u);

  std::unique_ptr<MPersistentComposite> c(Leaves({1, 2, 3}));
  it = c->CreateIterator();
  // Builds the keys into decimal digits: 1, then 12, then 123, so a wrong order would show.
  uint32_t seen = 0;
  while (it->Next()) seen = seen * 10 + it->Current()->GetKey();
  EXPECT_EQ(seen, 123u);
  EXPECT_EQ(it->Position(), -1);
  // The finished walk left the position at -1, so two steps reach index 1, the leaf with key 2.
  it->Next();
  it->Next();
  it->ReplaceCurrent(new TestLeaf(7));
  EXPECT_EQ(c->Children()[1]->GetKey(), 7u);
  EXPECT_EQ(c->Count(), 3u);
  it->Reset();
  // The list is not empty, so nothing is appended; the rejected leaf is destroyed by the handle
  // that took it.
  EXPECT_THROW(it->ReplaceCurrent(new TestLeaf(8)), RWBoundsErr);  // position -1
  EXPECT_EQ(c->Count(), 3u);
}

}  // namespace
