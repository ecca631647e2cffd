// The attribute state: its store rule, its merge and its sharing copy.
#include "framework/pipeline/chain/state.h"

#include <gtest/gtest.h>

#include "framework/object/settings/attribute.h"
#include "framework/pipeline/gstate/brushpen.h"
#include "framework/pipeline/gstate/clip.h"
#include "framework/pipeline/gstate/graphicbundle.h"
#include "testing/pipetest.h"

using namespace pipetest;

namespace {

// Checks which attribute survives when a state is offered another one, and which changed flags and
// reference counts result. The store tests call AddChild directly and look at slot order and
// identity. The merge tests clear the flags first, so that a flag of 1 afterwards can only come
// from Merge. The last two tests cover sharing between copies and the stored bytes. Object
// addresses, not just equal values, are compared to tell a kept object from an equal newcomer.
constexpr uint32_t kPenKey = 160;

TEST(StateStore, EqualAttributeIsDroppedAndTheStateUnchanged) {
  GState state;
  auto* pen = new GPen(2, nullptr, &kPenKey);
  state.AddChild(pen);
  auto* same = new GPen(2, nullptr, &kPenKey);
  // Without this holder the equal pen would be destroyed inside AddChild and the count below would
  // read a dead object.
  GCountedPtr watch(same);  // keeps it alive to see that it was not taken
  state.AddChild(same);
  ASSERT_EQ(state.Count(), 1u);
  EXPECT_EQ(state.Children()[0].Get(), pen);
  // ReferenceCount is 0 with a single holder, so a state that had kept the pen as well would show
  // 1.
  EXPECT_EQ(same->ReferenceCount(), 0);  // only the watch holds it
}

TEST(StateStore, DifferentAttributeOfTheSameKindReplacesInPlace) {
  uint32_t a = 1, b = 2;
  GState state;
  // The two value attributes share a kind but have keys 1 and 2, so they fill separate slots
  // around the pen and show whether a replacement moves its neighbours.
  state.AddChild(new GValueAttribute(1, &a));
  state.AddChild(new GPen(1, nullptr, &kPenKey));
  state.AddChild(new GValueAttribute(2, &b));
  auto* wider = new GPen(5, nullptr, &kPenKey);
  state.AddChild(wider);
  ASSERT_EQ(state.Count(), 3u);
  EXPECT_EQ(state.Children()[1].Get(), wider);
  EXPECT_EQ(state.Children()[0]->GetKey(), 1u);
  EXPECT_EQ(state.Children()[2]->GetKey(), 2u);
}

TEST(StateStore, KindsDecideWhatReplacesWhat) {
  // Every clip is one kind; the empty pen is a pen; a cap is not a pen.
  uint32_t clipKey = 177;
  GState state;
  state.AddChild(new GClipToPage(&clipKey));
  // Offered under the same key 177 as the page clip, so it takes over slot 0 and the count stays
  // 1.
  auto* path = new GClipToPath(nullptr, 0, 1, &clipKey);
  state.AddChild(path);
  EXPECT_EQ(state.Count(), 1u);
  EXPECT_EQ(state.Children()[0].Get(), path);
  state.AddChild(new GPen(1, nullptr, &kPenKey));
  // IsA differs from the plain pen's but TypeId is the same, so this replaces slot 1 and the count
  // stays 2; the cap has a kind of its own and makes it 3.
  state.AddChild(new GNoPen(&kPenKey));
  EXPECT_EQ(state.Count(), 2u);
  EXPECT_EQ(state.Children()[1]->IsA(), kGNoPenID);
  state.AddChild(new GCap(1, &kPenKey));
  EXPECT_EQ(state.Count(), 3u);
}

TEST(StateMerge, AddsMissingReplacesChangedAndLeavesEqualFlags) {
  uint32_t k1 = 1, k2 = 2, k3 = 3;
  uint32_t doc = 246;
  GState group(&doc);
  auto* kept = new GValueAttribute(1, &k1);
  group.AddChild(kept);
  group.AddChild(new GValueAttribute(2, &k2));
  group.ClearChangedDeep();

  // The key must equal the group's 246: only then does Merge walk the attributes. With another key
  // it would store this stack object itself as a child.
  GState bundle(&doc);
  bundle.AddChild(new GValueAttribute(1, &k1));  // equal
  auto* changed = new GValueAttribute(9, &k2);   // differs
  auto* added = new GValueAttribute(3, &k3);     // missing
  bundle.AddChild(changed);
  bundle.AddChild(added);
  // Clearing both sides matters, since Merge flags the incoming objects themselves and not copies
  // of them.
  bundle.ClearChangedDeep();
  group.Merge(&bundle);

  ASSERT_EQ(group.Count(), 3u);
  EXPECT_EQ(group.Children()[0].Get(), kept);
  // The equal value for key 1 was neither stored nor flagged, so the group still holds its first
  // object with the flag at 0.
  EXPECT_EQ(kept->GetChanged(), 0);
  EXPECT_EQ(group.Children()[1].Get(), changed);
  EXPECT_EQ(changed->GetChanged(), 1);
  EXPECT_EQ(group.Children()[2].Get(), added);
  EXPECT_EQ(added->GetChanged(), 1);
}

TEST(StateMerge, StateOfAnotherKeyIsStoredWholeAndNestedGroupsAreMergedInto) {
  uint32_t k = 7, doc = 246, page = 256;
  GState top(&GPeripheral::kStateKey);
  auto* nested = new GState(&doc);
  top.AddChild(nested);

  auto* other = new GState(&page);
  // Held here as well as by the top state, so the flag can be read whatever Merge does with the
  // object.
  GCountedPtr holdOther(other);
  other->SetChanged(0);
  // Key 256 is not the top state's key, so the state goes in whole as a second child and is
  // flagged, without its attributes being looked at.
  top.Merge(other);
  EXPECT_EQ(top.Count(), 2u);
  EXPECT_EQ(top.Children()[1].Get(), other);
  EXPECT_EQ(other->GetChanged(), 1);

  // Has the top state's own key, so its children are walked; its group 246 meets the nested group
  // 246 and is merged into it.
  GState incoming(&GPeripheral::kStateKey);
  auto* innerDoc = new GState(&doc);
  innerDoc->AddChild(new GValueAttribute(4, &k));
  incoming.AddChild(innerDoc);
  top.Merge(&incoming);
  EXPECT_EQ(top.Children()[0].Get(), nested);  // merged into, never replaced
  // The value with key 7 was missing from the nested group, so it was appended there.
  EXPECT_EQ(nested->Count(), 1u);
}

TEST(StateMerge, AGraphicsBundleSentTwiceIsStoredOnce) {
  uint32_t graphics = 244;
  GState group(&graphics);
  // Each call makes a new object with equal content, so the second merge has to rely on IsEqualTo
  // rather than on the address.
  auto makeBundle = [] {
    auto* b = new GGraphicBundle();
    b->StorePen(new GPen(3, nullptr, nullptr));
    return b;
  };
  GCountedPtr first(makeBundle()), second(makeBundle());
  group.Merge(static_cast<GState*>(first.Get()));
  ASSERT_EQ(group.Count(), 1u);
  static_cast<GState*>(first.Get())->SetChanged(0);
  // The second bundle finds the first under the same kind and key, compares equal, and Merge
  // returns before it stores anything.
  group.Merge(static_cast<GState*>(second.Get()));
  ASSERT_EQ(group.Count(), 1u);
  EXPECT_EQ(group.Children()[0].Get(), first.Get());
  // Two holders, the local pointer and the group, read as 1.
  EXPECT_EQ(first->ReferenceCount(), 1);
}

TEST(StateCopy, CopySharesTheChildren) {
  uint32_t k = 1;
  GState state(&k);
  auto* value = new GValueAttribute(1, &k);
  state.AddChild(value);
  std::unique_ptr<GState> copy(state.Copy());
  EXPECT_EQ(copy->GetKey(), 1u);
  EXPECT_EQ(copy->InstanceNumber(), state.InstanceNumber());
  // Written through the copy and read back through the original pointer, which works only while
  // both states hold the same child.
  static_cast<GValueAttribute*>(copy->Children()[0].Get())->SetValue(8);
  EXPECT_EQ(value->GetValue(), 8);
  std::unique_ptr<MPersistentObject> deep(state.DeepCopy());
  // A deep copy has a child object of its own, so the addresses must differ.
  EXPECT_NE(static_cast<GState*>(deep.get())->Children()[0].Get(), value);
}

TEST(StateStore, RoundTripWithItsSizeAndVersionWord) {
  uint32_t k = 5;
  GState state(&k);
  state.AddChild(new GValueAttribute(3, &k));
  RWspace partSize = 0;
  auto back = RoundTripFile(state, &partSize);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(partSize, state.BinaryStoreSize());
  EXPECT_TRUE(back->IsEqualTo(&state));
  // The state's own part is one version word after the composite's.
  const std::string bytes = SaveBinary(&state);
  // The last five bytes are the four of the version word and the closing brace, which shows that
  // nothing follows the version in the state's part.
  EXPECT_EQ(bytes.substr(bytes.size() - 5), U32(1) + "}");
}

}  // namespace
