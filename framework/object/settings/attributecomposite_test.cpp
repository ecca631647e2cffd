// Attribute composites and enumerations: offering changed children, flag
// operations, searching a settings tree, the enumeration's current choice
// and the stored forms.
#include "framework/object/settings/attributecomposite.h"

#include <gtest/gtest.h>

#include "framework/object/settings/displaystring.h"
#include "testing/settingstest.h"

using namespace settingstest;

namespace {

// An attribute whose Accept answers a set value and counts its calls.
class Probe : public GAttribute {
 public:
  // The counter is the caller's and must outlive the probe, which adds to it on each offer. The
  // answer is handed back untouched, high half included, so that the composite's own masking can
  // be tested.
  Probe(uint32_t key, uint32_t answer, int* calls)
      : GAttribute(&key), fAnswer(answer), fCalls(calls) {}
  // The copy takes the counter pointer along, so calls on a copy are counted in the same place as
  // calls on its source.
  Probe* Copy() const override { return new Probe(*this); }
  RWClassID IsA() const override { return 999; }
  uint32_t Accept(GPeripheral*) override {
    ++*fCalls;
    return fAnswer;
  }

 private:
  uint32_t fAnswer;
  int* fCalls;
};

TEST(GAttributeComposite, AcceptOffersOnlyChangedChildren) {
  // Declared before the composite, so the counters are still there when the composite lets go of
  // its probes.
  int calls[3] = {};
  GAttributeComposite c;
  Probe* p[3];
  for (int i = 0; i < 3; ++i) {
    // Only the middle probe has an answer: 0x00010005 has 5 in its low 16 bits, and the 1 above
    // them has to be dropped.
    p[i] = new Probe(static_cast<uint32_t>(i), i == 1 ? 0x00010005u : 0u, &calls[i]);
    // Each flag is set by hand, so the test does not depend on the value a new attribute starts
    // with.
    p[i]->SetChanged(i == 1);
    c.AddChild(p[i]);
  }
  EXPECT_EQ(c.Accept(nullptr), 5u);  // the low 16 bits
  // Counters only grow, so a sum of 0 proves that neither unchanged probe was called.
  EXPECT_EQ(calls[0] + calls[2], 0);
  EXPECT_EQ(calls[1], 1);
  EXPECT_EQ(c.GetChanged(), 0);
  EXPECT_EQ(p[0]->GetChanged(), 0);
  EXPECT_EQ(p[2]->GetChanged(), 0);

  // A later child answering 0 does not hide the earlier non-zero answer.
  p[2]->SetChanged(1);
  // Probe::Accept does not touch the flag, so p[1] is still changed and is offered a second time.
  // The answers arrive as 5 and then 0, and the 0 must not overwrite the 5.
  EXPECT_EQ(c.Accept(nullptr), 5u);
}

TEST(GAttributeComposite, FlagOperationsReachDirectChildrenOnly) {
  GAttributeComposite state;
  // Three levels are needed: state holds bundle, and bundle holds inner, which is the grandchild
  // the operations must not reach.
  auto* bundle = new GAttributeComposite();
  uint32_t key = 1;
  auto* inner = new GValueAttribute(1, &key);
  bundle->AddChild(inner);
  state.AddChild(bundle);
  state.ClearChangedDeep();
  // Cleared by hand because ClearChangedDeep stops at bundle. Starting from 0, the later check
  // shows that marking did not reach this level.
  inner->SetChanged(0);
  EXPECT_EQ(bundle->GetChanged(), 0);
  state.MarkChangedDeep();
  EXPECT_EQ(state.GetChanged(), 1);
  EXPECT_EQ(bundle->GetChanged(), 1);
  EXPECT_EQ(inner->GetChanged(), 0);
  state.ClearChangedDeep();
  EXPECT_EQ(bundle->GetChanged(), 0);
}

TEST(GAttributeComposite, AddChildTakesAttributesOnly) {
  GAttributeComposite c;
  c.AddChild(nullptr);
  c.AddChild(new GDisplayString(1, "a", "b"));  // destroyed (ASan sees a leak otherwise)
  EXPECT_EQ(c.Count(), 0u);
}

TEST(GAttributeComposite, InsertChildFirstLeavesTheObjectToTheCaller) {
  GAttributeComposite c;
  // The value lives on the stack, so a composite that took ownership of it would end up destroying
  // an object that was not allocated with new.
  GValueAttribute v;
  c.InsertChildFirst(&v);
  EXPECT_EQ(c.Count(), 0u);
}

// A small settings tree: paper group 10 { 11 = 3, quality group 20 { 21 } }, 30.
struct Tree {
  // The root owns the whole tree. The pointers below are borrowed and stay usable only while the
  // tree holds their objects, so a test that replaces or removes a node must watch them.
  GAttributeComposite root;
  GAttributeComposite* paper;
  GValueAttribute* size;
  GValueAttribute* quality;
  GValueAttribute* copies;
  Tree() {
    uint32_t k10 = 10, k11 = 11, k20 = 20, k21 = 21, k30 = 30;
    paper = new GAttributeComposite(&k10);
    size = new GValueAttribute(3, &k11);
    auto* group = new GAttributeComposite(&k20);
    quality = new GValueAttribute(600, &k21);
    copies = new GValueAttribute(1, &k30);
    // The order of these calls fixes the search order. Pre-order visits keys 10, 11, 20, 21 and
    // 30, and the lookups by class rely on it.
    group->AddChild(quality);
    paper->AddChild(size);
    paper->AddChild(group);
    root.AddChild(paper);
    root.AddChild(copies);
  }
};

TEST(GAttributeComposite, SearchAndChangeASettingsTree) {
  Tree t;
  uint32_t k21 = 21, k30 = 30, k99 = 99;
  EXPECT_EQ(t.root.FindByKey(&k21), t.quality);  // depth first, before the later child
  EXPECT_EQ(t.root.FindByKey(&k99), nullptr);
  uint32_t own = t.root.GetKey();
  EXPECT_EQ(t.root.FindByKey(&own), nullptr);
  RWClassID valueClass = kGValueAttributeID;
  // Three value attributes match; size (key 11) is reached before quality (21) and copies (30).
  EXPECT_EQ(t.root.FindByClass(&valueClass), t.size);
  // The composite counts itself: root, paper, size, the quality group, quality and copies make 6.
  EXPECT_EQ(t.root.NodeCount(), 6u);

  // FindEqual is identity: an equal attribute that is not the child is not found.
  GValueAttribute equal(600, &k21);
  EXPECT_EQ(t.root.FindEqual(&equal), nullptr);
  EXPECT_EQ(t.root.FindEqual(t.quality), t.quality);

  // Replace puts a deep copy in place; the argument stays the caller's.
  GValueAttribute replacement(1200, &k21);
  // The tree lets go of the old attribute here, so t.quality must not be used from this point on.
  EXPECT_EQ(t.root.ReplaceDescendantByKey(&k21, &replacement), 1);
  // Changing the argument afterwards would show up in the tree if the object itself had been put
  // in place; the tree must still answer 1200.
  replacement.SetValue(5);
  auto* now = dynamic_cast<GValueAttribute*>(t.root.FindByKey(&k21));
  ASSERT_NE(now, nullptr);
  EXPECT_EQ(now->GetValue(), 1200);

  // Removal hands the child over.
  std::unique_ptr<MPersistentObject> removed(t.root.RemoveDescendantByKey(&k30));
  EXPECT_EQ(removed.get(), t.copies);
  EXPECT_EQ(removed->ReferenceCount(), -1);
  EXPECT_EQ(t.root.Count(), 1u);

  std::unique_ptr<MPersistentComposite> all(t.root.FindAllByClass(&valueClass));
  ASSERT_NE(all, nullptr);
  // The two matches are size and the replacement for quality, since copies has already left the
  // tree.
  EXPECT_EQ(all->Count(), 2u);
  RWClassID none = 1;
  EXPECT_EQ(t.root.FindAllByClass(&none), nullptr);

  // The iterator walks the direct children.
  auto it = t.root.CreateIterator();
  ASSERT_TRUE(it->Next());
  EXPECT_EQ(it->Current(), t.paper);
  EXPECT_FALSE(it->Next());
}

TEST(GAttributeComposite, DeepCopySharesNothing) {
  Tree t;
  std::unique_ptr<MPersistentObject> copy(t.root.DeepCopy());
  EXPECT_TRUE(copy->IsEqualTo(&t.root));
  uint32_t k11 = 11;
  // Equal content alone would also hold for shared children; a different address for key 11 shows
  // that the nested node was copied as well.
  EXPECT_NE(copy->FindByKey(&k11), t.size);
}

TEST(GAttributeComposite, Assign) {
  uint32_t k1 = 1, k2 = 2, k5 = 5;
  GAttributeComposite target(&k1);
  GAttributeComposite other(&k2);
  other.AddChild(new GValueAttribute(1, &k5));
  target.Assign(&other);  // another key: a copy of the other becomes a child
  ASSERT_EQ(target.Count(), 1u);
  EXPECT_EQ(target.Children()[0]->GetKey(), 2u);

  GAttributeComposite same(&k1);
  same.AddChild(new GValueAttribute(1, &k5));
  same.AddChild(new GValueAttribute(2, &k5));
  target.Assign(&same);  // same class and key: copies of its children
  // The one child from before plus two copies. Both new children have key 5, so equal keys are
  // appended side by side and not merged.
  EXPECT_EQ(target.Count(), 3u);
  // Three children become six. The number to copy has to be fixed before appending starts, or the
  // loop would chase its own additions.
  target.Assign(&target);  // itself: its own children once more
  EXPECT_EQ(target.Count(), 6u);
}

TEST(GAttributeComposite, StoredFormGolden) {
  uint32_t k5 = 5, k7 = 7;
  GAttributeComposite c(&k5);
  // Fixed instance numbers make the stored bytes predictable, as they are part of what is written.
  c.SetInstanceNumber(0x21);
  auto* v = new GValueAttribute(3, &k7);
  v->SetInstanceNumber(0x22);
  c.AddChild(v);
  Bytes want;
  // The two words after the attribute part are the version and the child count, both 1 here.
  want.open(757).attr(5, 0x21, 1).u32(1).u32(1);
  want.open(763).attr(7, 0x22, 1).u32(1).u16(3).close().close();
  EXPECT_EQ(SaveBinary(&c), want.s);
  // The 8 stands for version and count. The child's 26 is again 20 for its attribute part, plus 4
  // for its version and 2 for its 16-bit value.
  EXPECT_EQ(c.BinaryStoreSize(), 20u + 8 + 2 + 26);
}

// An enumeration with key 40 and three choices: keys 41, 42 and 43 with values 0, 1 and 2. The
// enumeration owns them and c only borrows them. Adding in loop order makes c[0] the current
// choice.
struct Choices {
  GEnumAttribute e;
  GValueAttribute* c[3];
  Choices() {
    uint32_t key = 40;
    e.SetKey(key);
    for (int16_t i = 0; i < 3; ++i) {
      uint32_t k = 41 + static_cast<uint32_t>(i);
      c[i] = new GValueAttribute(i, &k);
      e.AddChild(c[i]);
    }
  }
};

TEST(GEnumAttribute, ChoicesAndCurrentChoice) {
  Choices ch;
  EXPECT_EQ(ch.e.GetCurrent(), ch.c[0]);
  EXPECT_EQ(ch.e.GetChoiceClass(), kGValueAttributeID);
  ch.e.AddChild(new GStringAttribute("x", nullptr));  // another class: destroyed
  ch.e.AddChild(ch.c[1]);                             // already a child: nothing
  EXPECT_EQ(ch.e.Count(), 3u);

  ch.e.SelectPrevious();  // on the first: nothing
  EXPECT_EQ(ch.e.GetCurrent(), ch.c[0]);
  EXPECT_EQ(ch.e.Select(ch.c[2]), ch.c[2]);
  ch.e.SelectNext();  // on the last: nothing
  EXPECT_EQ(ch.e.GetCurrent(), ch.c[2]);
  // Select looks for this very object and takes no ownership, so a stack object may be passed. A
  // failed selection leaves the current choice alone.
  GValueAttribute stranger;
  EXPECT_EQ(ch.e.Select(&stranger), nullptr);
  EXPECT_EQ(ch.e.GetCurrent(), ch.c[2]);
  ch.e.SelectPrevious();
  EXPECT_EQ(ch.e.GetCurrent(), ch.c[1]);

  // Removing the current choice makes the first remaining child current.
  ch.e.Select(ch.c[0]);
  // The removed choice now belongs to gone, while the enumeration has already moved its uncounted
  // current pointer to c[1].
  std::unique_ptr<MPersistentObject> gone(ch.e.RemoveDescendant(ch.c[0]));
  EXPECT_EQ(ch.e.GetCurrent(), ch.c[1]);
  uint32_t k42 = 42, k43 = 43;
  // The removal runs first, then reset destroys the choice held so far, so ch.c[0] is dangling
  // from here on.
  gone.reset(ch.e.RemoveDescendantByKey(&k42));
  EXPECT_EQ(ch.e.GetCurrent(), ch.c[2]);
  gone.reset(ch.e.RemoveDescendantByKey(&k43));
  EXPECT_EQ(ch.e.GetCurrent(), nullptr);
  ch.e.RemoveAllChildren();
  EXPECT_EQ(ch.e.GetChoiceClass(), kGValueAttributeID);  // stays
}

TEST(GEnumAttribute, AcceptClearsItsFlagAndAssignDoesNothing) {
  Choices ch;
  // Without a peripheral the answer is 0, and the flag is cleared all the same.
  EXPECT_EQ(ch.e.Accept(nullptr), 0u);
  EXPECT_EQ(ch.e.GetChanged(), 0);
  GEnumAttribute other;
  ch.e.Assign(&other);
  EXPECT_EQ(ch.e.Count(), 3u);
  EXPECT_EQ(ch.e.TypeId(), 764);
}

TEST(GEnumAttribute, DeepCopyMakesTheFirstChoiceCurrent) {
  Choices ch;
  // Selecting the last choice makes the check meaningful: a copy that kept the position would
  // point at index 2, and one that kept the pointer would point into the source.
  ch.e.Select(ch.c[2]);
  std::unique_ptr<MPersistentObject> copy(ch.e.DeepCopy());
  auto* e = dynamic_cast<GEnumAttribute*>(copy.get());
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(e->Count(), 3u);
  EXPECT_EQ(e->GetCurrent(), e->Children()[0].Get());
}

TEST(GEnumAttribute, CurrentChoiceIsStoredAsABackReference) {
  // The enumeration and both choices share one key, so the current choice cannot be recovered by
  // key, only by its object number.
  uint32_t key = 1;
  GEnumAttribute e(&key);
  e.SetInstanceNumber(1);
  for (int16_t i = 0; i < 2; ++i) {
    auto* v = new GValueAttribute(i, &key);
    v->SetInstanceNumber(static_cast<uint32_t>(2 + i));
    e.AddChild(v);
  }
  e.SelectNext();
  Bytes want;
  // Objects are numbered in the order they are written: the enumeration is 1, the first choice 2
  // and the second choice 3.
  want.open(764).attr(1, 1, 1).u32(1).u32(2);
  want.open(763).attr(1, 2, 1).u32(1).u16(0).close();
  want.open(763).attr(1, 3, 1).u32(1).u16(1).close();
  want.u32(1).ref(3).u16(763).close();  // object 3: the second choice
  EXPECT_EQ(SaveBinary(&e), want.s);

  // The same object goes through the binary, the portable and the file form, and each must restore
  // alike.
  std::unique_ptr<MPersistentObject> backs[] = {ReadBinary(want.s), ReadPortable(SavePortable(&e)),
                                                FileRoundTrip(&e)};
  for (auto& back : backs) {
    auto* r = dynamic_cast<GEnumAttribute*>(back.get());
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->IsEqualTo(&e));
    // Comparing addresses shows that the back reference led to the restored child itself, not to a
    // second object equal to it.
    EXPECT_EQ(r->GetCurrent(), r->Children()[1].Get());
  }
}

TEST(GEnumAttribute, BadCurrentChoice) {
  uint32_t key = 1;
  Bytes child;
  child.open(763).attr(1, 2, 1).u32(1).u16(0).close();
  // The null reference with a child: the first child becomes current.
  Bytes nullCurrent;
  nullCurrent.open(764).attr(1, 1, 1).u32(1).u32(1);
  nullCurrent.s += child.s;
  nullCurrent.u32(1).ref(0).u16(763).close();
  auto e = As<GEnumAttribute>(ReadBinary(nullCurrent.s));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->GetCurrent(), e->Children()[0].Get());
  // A new object in the current choice's place: refused, nothing leaks.
  Bytes fresh;
  fresh.open(764).attr(1, 1, 1).u32(1).u32(1);
  fresh.s += child.s;
  // The current pointer is not counted, so an object that first appears here would have no owner;
  // it must be one of the children already read.
  fresh.u32(1).open(763).attr(1, 9, 1).u32(1).u16(0).close().u16(763).close();
  bool failed = false;
  EXPECT_EQ(ReadBinary(fresh.s, &failed), nullptr);
  EXPECT_TRUE(failed);
  // A reference to itself (still being read) is a bad reference.
  Bytes self;
  // No children, then object 1 as the current choice, which is the enumeration itself. Unlike the
  // case above, this one is reported by an exception.
  self.open(764).attr(1, 1, 1).u32(1).u32(0).u32(1).ref(1).u16(0).close();
  EXPECT_THROW(ReadBinary(self.s), RWPersistErr);
  static_cast<void>(key);
}

TEST(GAttributeComposite, RestoredNonAttributeChildIsKeptButNotOffered) {
  Bytes in;
  in.open(757).attr(1, 1, 1).u32(1).u32(3);
  in.open(786).root(0, 2).u32(1).text("").text("").u16(1).close();
  in.ref(0);  // null: skipped
  in.open(763).attr(2, 3, 1).u32(1).u16(4).close().close();
  auto c = As<GAttributeComposite>(ReadBinary(in.s));
  ASSERT_NE(c, nullptr);
  // Three references were announced and the null one was dropped, which leaves the non-attribute
  // and the value.
  EXPECT_EQ(c->Count(), 2u);
  EXPECT_EQ(c->Accept(nullptr), 0u);
  // One child has no changed flag, so marking has to pass over it.
  c->MarkChangedDeep();
  // The skipped null reference is not written again: '@' and its 32-bit number take 5 bytes.
  EXPECT_EQ(SaveBinary(c.get()).size(), in.s.size() - 5);
}

TEST(GAttributeComposite, TruncatedAndHugeCountsFailCleanly) {
  Tree t;
  std::string bytes = SaveBinary(&t.root);
  // The prefixes run from empty up to two bytes short of the full length; the one lacking just the
  // final byte is not tried.
  for (size_t n = 0; n + 1 < bytes.size(); ++n)
    EXPECT_EQ(ReadBinary(bytes.substr(0, n)), nullptr) << n;
  Bytes huge;
  // The count promises over four billion children and none follow, so the restore must stop at the
  // first missing one and not reserve room for them all.
  huge.open(757).attr(1, 1, 1).u32(1).u32(0xFFFFFFFF).close();
  bool failed = false;
  EXPECT_EQ(ReadBinary(huge.s, &failed), nullptr);
  EXPECT_TRUE(failed);
}

}  // namespace
