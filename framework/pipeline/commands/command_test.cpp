// Job commands: bundle rules, ownership of bytes and causes, equality and
// the stored forms.
#include "framework/pipeline/commands/command.h"

#include <gtest/gtest.h>

#include <cstring>

#include "framework/object/settings/attribute.h"
#include "framework/pipeline/chain/state.h"
#include "framework/pipeline/commands/cmdcomposite.h"
#include "framework/pipeline/commands/passthru.h"
#include "framework/pipeline/graphics/graphic.h"
#include "framework/pipeline/gstate/brushpen.h"
#include "framework/pipeline/gstate/graphicbundle.h"
#include "testing/pipetest.h"
#include "testing/testjobstate.h"

using namespace pipetest;

namespace {

// A page start built without arguments makes its own state, while a state handed to a page end is
// adopted and rekeyed to 256. A document start uses 246.
TEST(CommandBundles, DocumentAndPageEventsMakeAndKeyTheirState) {
  GPageStart page;
  ASSERT_NE(page.PeekState(), nullptr);
  EXPECT_EQ(page.PeekState()->GetKey(), 256u);
  auto* bundle = new GState();
  GPageEnd end(bundle, nullptr);
  EXPECT_EQ(bundle->GetKey(), 256u);
  GDocumentStart start;
  EXPECT_EQ(start.PeekState()->GetKey(), 246u);
}

TEST(CommandBundles, EachClassAcceptsOnlyItsKindOfBundle) {
  uint32_t key = 1;
  GDocumentStart start;
  // The raw pointer stays usable below because the command keeps holding the bundle.
  auto* graphics = new GGraphicBundle();
  start.SetAttributes(graphics);  // a bundle is a state
  EXPECT_EQ(start.PeekAttributes(), graphics);
  EXPECT_EQ(graphics->GetKey(), 246u);
  // The refusing command destroys the attribute, so the test does not delete it, and the earlier
  // bundle stays in place.
  start.SetAttributes(new GValueAttribute(1, &key));  // destroyed
  EXPECT_EQ(start.PeekAttributes(), graphics);

  GNoCommand none;
  none.SetAttributes(new GState());
  // The temporary handle is the only holder, so this state is freed at the end of the statement.
  none.ShareAttributes(GCountedPtr(new GState()));
  EXPECT_EQ(none.PeekAttributes(), nullptr);

  GPathGraphic path;
  // A path graphic is stricter than a document event: a plain state is refused, and only the
  // graphic bundle below is kept.
  path.SetAttributes(new GState());
  EXPECT_EQ(path.PeekAttributes(), nullptr);
  auto* bundle = new GGraphicBundle();
  // Clears the key first, so that the 244 seen below must have been set by SetAttributes.
  bundle->SetKey(0);
  path.SetAttributes(bundle);
  EXPECT_EQ(path.PeekAttributes(), bundle);
  EXPECT_EQ(bundle->GetKey(), 244u);
}

TEST(CommandBundles, TakeAttributesHandsTheBundleOverAlive) {
  auto* page = new GPageStart();
  GState* bundle = page->PeekState();
  MPersistentObject* taken = page->TakeAttributes();
  EXPECT_EQ(taken, bundle);
  EXPECT_EQ(page->PeekAttributes(), nullptr);
  delete page;
  // A count of -1 means alive with no holder; one holder reads 0. Deleting the page did not touch
  // the bundle, so the test must delete it.
  EXPECT_EQ(bundle->ReferenceCount(), -1);
  delete bundle;
}

TEST(CommandComposite, AcceptsCommandsOnlyAndMarksChanges) {
  GCommandComposite list;
  list.AddChild(new GPathGraphic());
  EXPECT_EQ(list.Count(), 1u);
  EXPECT_EQ(list.IsChangedByProcessing(), 1);
  // Resets the flag that the first child raised; otherwise the refused pen below could not be
  // shown to leave it alone.
  list.SetChangedByProcessing(0);
  list.AddChild(new GPen());
  EXPECT_EQ(list.Count(), 1u);
  EXPECT_EQ(list.IsChangedByProcessing(), 0);
  RWClassID path = kGPathGraphicID;
  // The removed child comes back to the caller without a holder, hence the delete.
  delete list.RemoveDescendantByClass(&path);
  EXPECT_EQ(list.Count(), 0u);
  EXPECT_EQ(list.IsChangedByProcessing(), 1);
}

TEST(CommandComposite, DeepCopyCopiesThePartsAndDropsTheBundle) {
  // The list is given a state so that the null bundle of the deep copy is a real difference and
  // not just an empty source.
  GCommandComposite list(new GState(), nullptr);
  auto* part = new GPageStart();
  list.AddChild(part);
  std::unique_ptr<GCommandComposite> deep(static_cast<GCommandComposite*>(list.DeepCopy()));
  ASSERT_EQ(deep->Count(), 1u);
  EXPECT_NE(deep->List().Children()[0].Get(), part);
  EXPECT_EQ(deep->PeekAttributes(), nullptr);
  std::unique_ptr<GCommandComposite> shallow(list.Copy());
  // The plain copy shares its children, where the deep copy made a new page start.
  EXPECT_EQ(shallow->List().Children()[0].Get(), part);
}

TEST(CommandPassThrough, EqualityCopiesAndOwnership) {
  static const uint8_t a[] = {1, 2, 3};
  uint8_t b[] = {1, 2, 3};
  // x and y point at different arrays with the same three bytes, so their equality must come from
  // content; the third command differs only in its length of 2.
  GPassThroughCommand x(a, 3, 767, nullptr), y(b, 3, 767, nullptr), shorter(b, 2, 767, nullptr);
  EXPECT_TRUE(x.IsEqualTo(&y));
  EXPECT_FALSE(x.IsEqualTo(&shorter));
  GPassThroughCommand borrowedCopy(x);
  // Copying a command that borrows its bytes copies the pointer, not the bytes.
  EXPECT_EQ(borrowedCopy.GetData(), a);
  EXPECT_EQ(x.MakeOwnCopy(), 1);
  EXPECT_NE(x.GetData(), a);
  EXPECT_EQ(x.OwnsData(), 1);
  // Copying a command that owns its bytes allocates new ones, so the two never share a buffer.
  GPassThroughCommand ownedCopy(x);
  EXPECT_NE(ownedCopy.GetData(), x.GetData());
  EXPECT_EQ(std::memcmp(ownedCopy.GetData(), a, 3), 0);
  // Assignment takes over the source's way of holding: the borrower becomes an owner.
  borrowedCopy = ownedCopy;
  EXPECT_EQ(borrowedCopy.OwnsData(), 1);
}

TEST(CommandPassThrough, StoredFormOwnsItsBytesAndRejectsShortData) {
  static const uint8_t data[] = {0xAA, 0xBB};
  GPassThroughCommand cmd(data, 2, 788, nullptr);
  cmd.SetInstanceNumber(5);
  const std::string bytes = SaveBinary(&cmd);
  // ... GCommand part: version, null bundle; own part.
  const std::string tail =
      U32(1) + B({'@'}) + U32(0) + U32(1) + U16(2) + U16(788) + B({0xAA, 0xBB, '}'});
  // The tail is 20 bytes: version 4, null reference 1 + 4, version 4, length 2, device 2, data 2
  // and the closing brace. The instance number 5 appears nowhere in it.
  EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail);
  auto back = RestoreBinary<GPassThroughCommand>(bytes);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->OwnsData(), 1);
  EXPECT_NE(back->GetData(), data);
  EXPECT_EQ(back->GetTargetDevice(), 788);
  // A length past the data.
  std::string hostile = bytes.substr(0, bytes.size() - tail.size()) + U32(1) + B({'@'}) + U32(0) +
                        U32(1) + U16(60000) + U16(788) + B({1, 2, '}'});
  // The length claims 60000 bytes while only three characters follow, so the whole restore yields
  // null and not a shortened command.
  EXPECT_EQ(RestoreBinary<GPassThroughCommand>(hostile), nullptr);

  GPassThroughCommand empty;
  RWspace partSize = 0;
  auto emptyBack = RoundTripFile(empty, &partSize);
  ASSERT_NE(emptyBack, nullptr);
  EXPECT_EQ(partSize, empty.BinaryStoreSize());
  // A command without data comes back with a null pointer and owning nothing, not with an empty
  // buffer.
  EXPECT_EQ(emptyBack->GetData(), nullptr);
  EXPECT_EQ(emptyBack->OwnsData(), 0);
}

TEST(CommandError, CauseIsSharedTakenAndStored) {
  auto* cause = new GPageStart();
  GErrorCommand error(12, cause, nullptr);
  // Counts start at -1, so 0 means the error is the cause's single holder.
  EXPECT_EQ(cause->ReferenceCount(), 0);
  EXPECT_EQ(error.ExchangeCode(13), 12);
  RWspace partSize = 0;
  auto back = RoundTripFile(error, &partSize);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(partSize, error.BinaryStoreSize());
  EXPECT_EQ(back->GetCode(), 13);
  ASSERT_NE(back->GetCause(), nullptr);
  EXPECT_EQ(back->GetCause()->IsA(), kGPageStartID);
  EXPECT_EQ(error.TakeCause(), cause);
  // Taking the cause drops the error's reference but keeps the object, which the test then deletes
  // itself.
  EXPECT_EQ(cause->ReferenceCount(), -1);
  delete cause;

  GErrorCommand bare;
  const std::string bytes = SaveBinary(&bare);
  // The last 11 bytes are version 4, code 2, flag 4 and the closing brace; with no cause, no
  // reference follows the flag.
  EXPECT_EQ(bytes.substr(bytes.size() - 11), U32(1) + U16(0) + U32(0) + "}");
  auto bareBack = RestoreBinary<GErrorCommand>(bytes);
  ASSERT_NE(bareBack, nullptr);
  EXPECT_EQ(bareBack->GetCause(), nullptr);
}

TEST(CommandDocumentStart, JobStateIsFoundByIdOrLost) {
  TestJobState job(42);
  GDocumentStart start(u"doc", u"LPT1:", &job, nullptr);
  RWspace partSize = 0;
  auto none = RoundTripFile(start, &partSize);
  EXPECT_EQ(partSize, start.BinaryStoreSize());
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->GetJobState(), nullptr);  // no device table holds id 42
  EXPECT_EQ(none->GetDocumentName().str(), u"doc");
  EXPECT_EQ(none->GetPortName().str(), u"LPT1:");
  // The same start is saved again, now with its job registered, so the lookup by id 42 can
  // succeed.
  job.Register();
  auto found = RestoreBinary<GDocumentStart>(SaveBinary(&start));
  // Done before the assertions, because a failing ASSERT returns from the test and would leave the
  // table pointing at the local job.
  TestJobState::UnregisterAll();
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->GetJobState(), &job);
  // Holds only because the lookup gave back the same job object, as job states are compared by
  // address.
  EXPECT_TRUE(found->IsEqualTo(&start));
}

TEST(CommandKinds, IsKindOfFollowsTheChain) {
  struct Case {
    std::unique_ptr<MPersistentObject> object;
    std::vector<RWClassID> kinds;
  };
  Case cases[] = {
      {std::make_unique<GPageStart>(), {709, 708, 601, 751}},
      {std::make_unique<GErrorCommand>(), {714, 601, 751}},
      {std::make_unique<GDocumentEnd>(), {706, 704, 601, 751}},
      {std::make_unique<GPathGraphic>(), {603, 607, 602, 601, 751}},
  };
  for (Case& c : cases) {
    for (RWClassID id : c.kinds)
      EXPECT_TRUE(c.object->IsKindOf(id)) << c.object->IsA() << " " << id;
    // 753 belongs to none of the listed chains, which rules out an IsKindOf that accepts any id.
    EXPECT_FALSE(c.object->IsKindOf(753));
  }
}

TEST(CommandStore, EveryCommandRoundTripsWithItsStoredSize) {
  uint32_t key = 3;
  std::vector<std::unique_ptr<MPersistentObject>> commands;
  commands.emplace_back(new GDocumentEnd(u"d", u"p", &key));
  commands.emplace_back(new GPageStart(&key));
  commands.emplace_back(new GPageEnd());
  commands.emplace_back(new GJobAbort(&key));
  commands.emplace_back(new GNoCommand());
  commands.emplace_back(new GDownloadHeaderCommand(19, &key));
  // The raw pointer is kept to add the children before the vector takes ownership.
  auto* list = new GCommandComposite(&key);
  list->AddChild(new GPageStart());
  list->AddChild(new GDownloadHeaderCommand(2, nullptr));
  commands.emplace_back(list);
  for (auto& c : commands) {
    RWspace partSize = 0;
    auto back = RoundTripFile(*c, &partSize);
    ASSERT_NE(back, nullptr) << c->IsA();
    // Checks the computed size against what was really written, so a field added to the save but
    // not to BinaryStoreSize shows up here.
    EXPECT_EQ(partSize, c->BinaryStoreSize()) << c->IsA();
    EXPECT_TRUE(back->IsEqualTo(c.get())) << c->IsA();
    auto portable = RoundTripPortable(*c);
    ASSERT_NE(portable, nullptr) << c->IsA();
    EXPECT_TRUE(portable->IsEqualTo(c.get())) << c->IsA();
  }
}

TEST(CommandStore, AnotherVersionLeavesTheBundleAsItWas) {
  GPageStart page;
  std::string bytes = SaveBinary(&page);
  // The command's version word follows the framing and the root part.
  const size_t at = 4 + 12;
  // Confirms that offset 16 really is the command's version word before it is overwritten.
  ASSERT_EQ(bytes.substr(at, 4), U32(1));
  // Version 7 is followed directly by the version words of GPageEvent and GPageStart, with no
  // bundle reference, because the reader stops the command's part at the unknown version.
  std::string changed = bytes.substr(0, at) + U32(7) + U32(1) + U32(1) + "}";
  auto back = RestoreBinary<GPageStart>(changed);
  ASSERT_NE(back, nullptr);
  ASSERT_NE(back->PeekState(), nullptr);
  // This state is the one the constructor made, since the restore never reached SetAttributes.
  EXPECT_EQ(back->PeekState()->GetKey(), 256u);
}

}  // namespace
