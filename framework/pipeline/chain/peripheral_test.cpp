// The peripheral base: double dispatch, processing, groups and flushes,
// state hand-over, and its stored form.
#include <gtest/gtest.h>

#include <functional>

#include "framework/object/settings/attributecomposite.h"
#include "framework/object/settings/configuration.h"
#include "framework/pipeline/chain/state.h"
#include "framework/pipeline/commands/cmdcomposite.h"
#include "framework/pipeline/commands/command.h"
#include "framework/pipeline/commands/passthru.h"
#include "framework/pipeline/graphics/graphic.h"
#include "framework/pipeline/gstate/brushpen.h"
#include "framework/pipeline/gstate/clip.h"
#include "framework/pipeline/gstate/graphicbundle.h"
#include "framework/pipeline/gstate/rasterop.h"
#include "framework/pipeline/gstate/transform.h"
#include "testing/captureport.h"
#include "testing/pipetest.h"
#include "testing/recordingperipheral.h"

using namespace pipetest;

namespace {

using Strings = std::vector<std::string>;

// Offers one job object to the peripheral the way the chain does.
uint32_t Offer(MPersistentObject* object, GPeripheral* p) {
  // Commands and attributes each have their own Accept, so the branch is chosen by run-time type.
  // Whatever is not a command is cast to GAttribute without a check, so a new table row must be
  // one of the two kinds.
  if (auto* command = dynamic_cast<GCommand*>(object)) return command->Accept(p);
  return static_cast<GAttribute*>(object)->Accept(p);
}

TEST(PeripheralDispatch, EachJobObjectReachesExactlyItsHandler) {
  // The last four rows capture this key by reference and read it when make is called, so it must
  // outlive the loop over the table.
  uint32_t key = 5;
  struct Case {
    std::function<MPersistentObject*()> make;
    const char* handler;
  };
  const Case cases[] = {
      {[] { return new GDocumentStart(); }, "StartDocument"},
      {[] { return new GDocumentEnd(); }, "EndDocument"},
      {[] { return new GPageStart(); }, "StartPage"},
      {[] { return new GPageEnd(); }, "EndPage"},
      {[] { return new GJobAbort(); }, "AbortJob"},
      {[] { return new GErrorCommand(); }, "HandleError"},
      {[] { return new GPassThroughCommand(); }, "PassThrough"},
      {[] { return new GDownloadHeaderCommand(); }, "DownloadHeader"},
      {[] { return new GPathGraphic(); }, "DrawPath"},
      {[] { return new GTransformAttribute(); }, "SetTransform"},
      {[] { return new GFillMode(); }, "SetFillMode"},
      {[] { return new GPen(); }, "SetPen"},
      {[] { return new GNoPen(); }, "SetNoPen"},
      {[] { return new GDashedPen(); }, "SetDashedPen"},
      {[] { return new GBrush(); }, "SetBrush"},
      {[] { return new GNoBrush(); }, "SetNoBrush"},
      {[] { return new GCap(); }, "SetCap"},
      {[] { return new GJoint(); }, "SetJoint"},
      {[] { return new GMiterJoint(); }, "SetMiterJoint"},
      {[] { return new GRasterOperation(); }, "SetRasterOperation"},
      {[] { return new GClipToRectangle(); }, "ClipToRectangle"},
      {[] { return new GClipToPath(); }, "ClipToPath"},
      {[] { return new GClipToPage(); }, "ClipToPage"},
      {[] { return new GClipToSingleRectangle(); }, "ClipToSingleRectangle"},
      {[&] { return new GValueAttribute(3, &key); }, "SetValueAttribute"},
      {[&] { return new GStringAttribute("a", &key); }, "SetStringAttribute"},
      {[&] { return new GRangeAttribute(0, 9, 1, 3, &key); }, "SetRangeAttribute"},
      {[&] { return new GEnumAttribute(&key); }, "SetEnumAttribute"},
  };
  for (const Case& c : cases) {
    // A fresh peripheral for each row keeps the log to a single entry, so a second handler called
    // for the same object would fail the comparison.
    RecordingPeripheral p;
    std::unique_ptr<MPersistentObject> object(c.make());
    EXPECT_EQ(Offer(object.get(), &p), 1u) << c.handler;
    EXPECT_EQ(p.Log(), Strings{c.handler});
    ASSERT_EQ(p.Received().size(), 1u);
    // Addresses are compared, which proves that the handler got the object itself and not a copy.
    EXPECT_EQ(p.Received()[0], static_cast<const void*>(object.get())) << c.handler;
  }
}

// A handler that refuses an object also answers 0, so the empty log is what shows that no handler
// was called at all.
TEST(PeripheralDispatch, ObjectsWithoutAHandlerAnswerWithoutACall) {
  RecordingPeripheral p;
  GNoCommand none;
  GCommandComposite list;
  GGraphicComposite graphics;
  EXPECT_EQ(none.Accept(&p), 0);
  EXPECT_EQ(list.Accept(&p), 0);
  EXPECT_EQ(graphics.Accept(&p), 0);
  EXPECT_TRUE(p.Log().empty());
}

TEST(PeripheralProcess, DisabledPeripheralPassesEverythingUntouched) {
  RecordingPeripheral p;
  p.SetEnabled(false);
  GCountedPtr commands[] = {GCountedPtr(new GPageStart()), GCountedPtr(new GErrorCommand()),
                            GCountedPtr(new GDownloadHeaderCommand(4, nullptr))};
  // The flag is set beforehand so that the check further down can tell whether Process touched the
  // command.
  static_cast<GCommand*>(commands[0].Get())->SetChangedByProcessing(1);
  for (GCountedPtr& c : commands) EXPECT_EQ(p.Process(c).Get(), c.Get());
  EXPECT_TRUE(p.Log().empty());
  EXPECT_EQ(static_cast<GCommand*>(commands[0].Get())->IsChangedByProcessing(),
            1);  // not even cleared
  EXPECT_EQ(p.GetCurrentState()->Count(), 0u);
}

TEST(PeripheralProcess, NoCommandPassesWithoutHandlerOrStoredBundle) {
  RecordingPeripheral p;
  auto* none = new GNoCommand();
  none->SetAttributes(new GState());  // refused: a no-command never carries one
  GCountedPtr in(none);
  EXPECT_EQ(p.Process(in).Get(), none);
  EXPECT_TRUE(p.Log().empty());
  EXPECT_EQ(p.GetCurrentState()->Count(), 0u);
}

// The base DownloadHeader answers 0, which counts as a refusal. The resulting error must carry a
// non-zero code because a job runner, like the one in the chain test below, takes its job result
// from GetCode and would otherwise report 0 for a failed job.
TEST(PeripheralProcess, RefusedCommandBecomesAnErrorWithANonZeroCode) {
  PlainPeripheral p;
  GCountedPtr header(new GDownloadHeaderCommand(7, nullptr));
  GCountedPtr result = p.Process(header);
  auto* error = dynamic_cast<GErrorCommand*>(result.Get());
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->GetCode(), GErrorCommand::kRefused);
  EXPECT_NE(error->GetCode(), 0);
  // The cause is the refused object itself. The header pointer still holds a reference here, so
  // the comparison is with a live object.
  EXPECT_EQ(error->GetCause(), header.Get());
  EXPECT_EQ(error->GetKey(), 0u);
}

TEST(PeripheralProcess, DocumentAndPageHandlersMoveTheState) {
  PlainPeripheral p;  // the base handlers answer 0 but still make their transitions
  struct Step {
    GCommand* command;
    bool inDocument, inPage;
  };
  // The document and page states exclude each other: while a page is open IsInDocument answers
  // false, and EndPage brings it back to true. The steps must run in this order because each one
  // starts from the state the last one left.
  Step steps[] = {{new GDocumentStart(), true, false},
                  {new GPageStart(), false, true},
                  {new GPageEnd(), true, false},
                  {new GDocumentEnd(), false, false}};
  for (Step& s : steps) {
    // The temporary counted pointer takes the command over and may delete it at the end of this
    // statement, so s.command must not be used afterwards.
    p.Process(GCountedPtr(s.command));
    EXPECT_EQ(p.IsInDocument(), s.inDocument);
    EXPECT_EQ(p.IsInPage(), s.inPage);
  }
}

TEST(PeripheralProcess, CompositeStopsAtTheFirstFailingPartAndAnswersItsError) {
  RecordingPeripheral p;
  // With this answer the first part passes, the second is refused and the third is never offered,
  // which is why EndPage is missing from the expected log.
  p.SetAnswerFor("DownloadHeader", 0);
  auto* list = new GCommandComposite();
  list->AddChild(new GPageStart());
  auto* header = new GDownloadHeaderCommand(1, nullptr);
  list->AddChild(header);
  list->AddChild(new GPageEnd());
  GCountedPtr in(list);
  GCountedPtr out = p.Process(in);
  auto* error = dynamic_cast<GErrorCommand*>(out.Get());
  ASSERT_NE(error, nullptr);  // the composite used to be answered and the error lost
  EXPECT_EQ(error->GetCause(), header);
  EXPECT_EQ(p.Log(), (Strings{"StartPage", "DownloadHeader"}));
  // The failed part stays in the list and the error is not put in its place, so the composite
  // still has its three parts.
  EXPECT_EQ(list->Count(), 3u);
}

// Replaces every pass-through command by a no-command.
class Swallower : public RecordingPeripheral {
 public:
  // The replacement is made in Handle because a handler such as PassThrough can only answer a
  // number, while Handle answers the command that goes on. ProcessComposite sends each part
  // through Process, which reaches this override.
  GCountedPtr Handle(const GCountedPtr& command) override {
    if (command->IsA() == kGPassThroughCommandID) return GCountedPtr(new GNoCommand());
    return RecordingPeripheral::Handle(command);
  }
};

TEST(PeripheralProcess, CompositeTakesReplacedPartsAndMarksItself) {
  Swallower p;
  auto* list = new GCommandComposite();
  list->AddChild(new GPageStart());
  list->AddChild(new GPassThroughCommand());
  // Cleared by hand after the list is built, so the 1 expected at the end can only come from
  // processing.
  list->SetChangedByProcessing(0);
  GCountedPtr in(list);
  p.Process(in);
  ASSERT_EQ(list->Count(), 2u);
  EXPECT_EQ(list->List().Children()[0]->IsA(), kGPageStartID);
  // The new part takes the position of the old one; the list neither shrinks nor grows.
  EXPECT_EQ(list->List().Children()[1]->IsA(), kGNoCommandID);
  EXPECT_EQ(list->IsChangedByProcessing(), 1);
}

TEST(PeripheralGroups, FindAttributeGroupAddsOnceAndCaches) {
  PlainPeripheral p;
  GState* doc = p.FindAttributeGroup(246);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->GetKey(), 246u);
  EXPECT_EQ(p.GetCurrentState()->Count(), 1u);
  EXPECT_EQ(p.FindAttributeGroup(246), doc);
  EXPECT_EQ(p.GetCurrentState()->Count(), 1u);
  // 999 is none of the three group keys, so the answer is the whole current state and no group is
  // made for it.
  EXPECT_EQ(p.FindAttributeGroup(999), p.GetCurrentState());
}

TEST(PeripheralGroups, NewTransformIsFlushedFirstAndResendsTheGroup) {
  RecordingPeripheral p;
  uint32_t penKey = 160, capKey = 166;
  GState* group = p.FindAttributeGroup(244);
  group->AddChild(new GPen(2, nullptr, &penKey));
  group->AddChild(new GCap(1, &capKey));
  // The pen and the cap count as unchanged from here on. When they appear in the log below, it is
  // the new transform that caused them to be sent again, not their own flags.
  group->ClearChangedDeep();

  // The bundle's key, 244, decides which group SetAttribute merges it into; with another key the
  // graphics group would not receive the transform.
  auto* bundle = new GState(&GPeripheral::kGraphicsGroupKey);
  bundle->AddChild(new GTransformAttribute(90, {1, 2}, {0.5f, 0.5f}));
  p.SetAttribute(bundle);
  p.FlushAttributeGroup(244);
  EXPECT_EQ(p.Log(), (Strings{"SetTransform", "SetPen", "SetCap"}));

  // Nothing cleared the attributes' flags, so they go again; the transform not.
  p.ClearLog();
  p.FlushAttributeGroup(244);
  EXPECT_EQ(p.Log(), (Strings{"SetPen", "SetCap"}));
  // SetAttribute leaves the bundle with its caller, so this reference is what frees it when the
  // test ends.
  GCountedPtr hold(bundle);
}

TEST(PeripheralGroups, ProcessStoresTheBundleAndFlushesItsGroup) {
  RecordingPeripheral p;
  auto* bundle = new GGraphicBundle();
  bundle->StorePen(new GPen(3, nullptr, nullptr));
  auto* path = new GPathGraphic(bundle, nullptr);
  p.Process(GCountedPtr(path));
  // The pen has to arrive before the path, since a stage draws with the attributes it was last
  // given.
  EXPECT_EQ(p.Log(), (Strings{"SetPen", "DrawPath"}));
  GState* graphics = p.FindAttributeGroup(244);
  ASSERT_EQ(graphics->Count(), 1u);  // the bundle, stored whole
  // The path was held only by a temporary and may be gone by now. The bundle is still valid
  // because the current state keeps its own reference to it.
  EXPECT_EQ(graphics->Children()[0].Get(), bundle);
}

// Two stages share one current state; when one replaces the graphics group
// (as a device does at each page start), the other must not keep using the
// group it found before.
TEST(PeripheralState, AGroupReplacedByAStageSharingTheStateIsFoundAgain) {
  PlainPeripheral first, second;
  second.SetCurrentState(first.GetCurrentState());
  // This first lookup makes the group and lets the first peripheral cache its address, which the
  // replacement below then makes stale.
  GState* before = first.FindAttributeGroup(244);
  uint32_t key = 244;
  auto* fresh = new GState(&key);
  fresh->AddChild(new GFillMode(1, nullptr));  // unequal, so it replaces the group
  // The group is replaced through the state and not through the first peripheral, so no call on
  // that peripheral tells it to drop its cached pointer.
  second.GetCurrentState()->AddChild(fresh);
  EXPECT_EQ(first.FindAttributeGroup(244), fresh);
  // The old group may already be deleted, so only its address is compared and it must not be
  // dereferenced.
  EXPECT_NE(first.FindAttributeGroup(244), before);
  // Whichever call runs first adds group 256 to the shared state and the other finds it there, so
  // the order in which the arguments are evaluated does not matter.
  EXPECT_EQ(first.FindAttributeGroup(256), second.FindAttributeGroup(256));
}

TEST(PeripheralState, TakeCurrentStateOfASharedStateAnswersACopy) {
  PlainPeripheral p;
  GState* current = p.GetCurrentState();
  // The second reference is what makes the state shared. Handing out the object itself would let
  // the new owner change a state that someone else still uses.
  GCountedPtr other(current);
  GState* taken = p.TakeCurrentState();
  EXPECT_NE(taken, current);
  EXPECT_EQ(other.Get(), current);
  // The state left behind is a new one with key 0, so the peripheral is never without a current
  // state.
  EXPECT_EQ(p.GetCurrentState()->GetKey(), 0u);
  // The copy belongs to the caller, and this reference frees it.
  GCountedPtr release(taken);
}

TEST(PeripheralState, TakeOfAnUnsharedStateHandsTheObjectOver) {
  PlainPeripheral p;
  GState* saved = p.GetSavedState();
  GState* taken = p.TakeSavedState();
  EXPECT_EQ(taken, saved);
  // No counted pointer holds the object any more, which is why the plain delete below is allowed.
  // Deleting it while a reference remained would free it twice.
  EXPECT_EQ(taken->ReferenceCount(), -1);
  delete taken;
}

TEST(PeripheralState, DeepCopySharesNothingWhereTheCopyConstructorShares) {
  uint32_t key = 9;
  PlainPeripheral p;
  // The deep copy is made while the current state is still empty, so the value added to the
  // shallow copy's state later cannot reach it.
  std::unique_ptr<GPeripheral> deep(static_cast<GPeripheral*>(p.DeepCopy()));
  PlainPeripheral shallow(p);
  shallow.GetCurrentState()->AddChild(new GValueAttribute(1, &key));
  // The value was added through the shallow copy, yet the original counts it as well, because both
  // peripherals hold the same state object.
  EXPECT_EQ(p.GetCurrentState()->Count(), 1u);
  deep->GetCurrentState()->AddChild(new GValueAttribute(2, &key));
  EXPECT_EQ(p.GetCurrentState()->Count(), 1u);
  EXPECT_EQ(deep->GetCurrentState()->Count(), 1u);
  EXPECT_NE(deep->GetConfiguration(), p.GetConfiguration());
}

TEST(PeripheralState, ResetStateCopiesTheSavedStateAndDropsAnOwnedChannel) {
  uint32_t key = 4;
  auto* saved = new GState();
  saved->AddChild(new GValueAttribute(7, &key));
  // The null configuration is replaced by a new empty one. The constructor ends with ResetState,
  // so the current state already holds a copy of the value before the explicit reset below. The
  // saved pointer stays usable because the peripheral now owns that state.
  PlainPeripheral p(u"p", saved, nullptr, nullptr, nullptr, 6, 2);
  EXPECT_EQ(p.GetCurrentState()->Count(), 1u);
  // The child is another object, so changing an attribute of the current state cannot alter the
  // saved state that the next reset copies from.
  EXPECT_NE(p.GetCurrentState()->Children()[0].Get(), saved->Children()[0].Get());
  p.SetEnabled(false);
  // The 1 hands the port over, so it must come from new and must not be deleted here.
  p.SetOutputChannel(new CapturePort(), 1);
  p.ResetState();
  EXPECT_TRUE(p.IsEnabled());
  // The plain pointer has to be cleared together with the owned one, or it would point to the
  // deleted port.
  EXPECT_EQ(p.GetOutputChannel(), nullptr);
}

TEST(PeripheralState, AbortJobShutsAnOwnedChannel) {
  PlainPeripheral p;
  auto* port = new CapturePort();
  port->Open(u"doc");
  p.SetOutputChannel(port, 1);
  p.EnterPageState();
  // This command lives on the stack, so it goes straight to the handler. Process takes a counted
  // pointer, which would try to delete it.
  GJobAbort abort;
  // The 0 is the answer of the channel being shut, passed on by the handler.
  EXPECT_EQ(p.AbortJob(&abort), 0);
  EXPECT_EQ(port->GetState(), GOutputPort::kShut);
  EXPECT_FALSE(p.IsInPage());
  EXPECT_EQ(p.GetOutputChannel(), port);  // shut, not deleted
}

TEST(PeripheralState, ScaleFactorsOfAPlainPeripheralAreOne) {
  PlainPeripheral p;
  // The array starts with 7 in both places, so the two ones expected below must have been written
  // by the call. A null page state is accepted here.
  float f[2] = {7, 7};
  uint32_t extra = 0;
  GState doc;
  EXPECT_EQ(p.GetScaleFactors(f, &doc, nullptr, 12, &extra), f);
  EXPECT_EQ(f[0], 1.0f);
  EXPECT_EQ(f[1], 1.0f);
  EXPECT_EQ(p.AllowsPageScaling(), 1);
}

TEST(PeripheralState, AcceptReplaysTheCurrentStateIntoTheVisitor) {
  uint32_t key = 3;
  PlainPeripheral travelling;
  travelling.GetCurrentState()->AddChild(new GValueAttribute(1, &key));
  travelling.GetCurrentState()->AddChild(new GCap(0, nullptr));
  RecordingPeripheral visitor;
  // The visitor answers 1 for both attributes, and Accept answers the last non-zero result, not a
  // sum or a count.
  EXPECT_EQ(travelling.Accept(&visitor), 1u);
  EXPECT_EQ(visitor.Log(), (Strings{"SetValueAttribute", "SetCap"}));
  EXPECT_EQ(travelling.GetChanged(), 0);
}

TEST(PeripheralObservers, NotifyChangedTravelsUpAndRemoveTakesTheFirst) {
  struct Counting : PlainPeripheral {
    int told = 0;
    void NotifyChanged(GPeripheral* changed) override {
      ++told;
      // The base call passes the notice on to this object's own observers. Without it the walk
      // would end here and the grandparent would never be told.
      PlainPeripheral::NotifyChanged(changed);
    }
  } parent, grand;
  PlainPeripheral child;
  parent.AddObserver(&grand);
  child.AddObserver(&parent);
  // The same observer is entered twice on purpose: the list keeps duplicates, so one change
  // reaches the parent twice and the parent tells the grandparent each time, giving 2 and 2.
  child.AddObserver(&parent);
  child.NotifyChanged(&child);
  EXPECT_EQ(parent.told, 2);
  EXPECT_EQ(grand.told, 2);
  child.RemoveObserver(&parent);
  // One of the two equal entries is left, so each AddObserver needs its own RemoveObserver.
  EXPECT_EQ(child.GetObservers().Entries(), 1u);
}

// A job runs through a chain of two stages; the second refuses the page's
// data, the job ends with that error and the job is aborted down the chain.
TEST(PeripheralChain, AnErrorInTheSecondStageAbortsTheJob) {
  RecordingPeripheral first, second;
  second.SetAnswerFor("PassThrough", 0);
  GPeripheral* chain[] = {&first, &second};
  auto send = [&](GCommand* command) {
    GCountedPtr c(command);
    for (GPeripheral* stage : chain) {
      // Each stage gets what the stage before it answered, not the command that was sent, so a
      // replacement travels on down the chain.
      c = stage->Process(c);
      // An error or a no-command ends the walk, and the stages further down never see it.
      if (c->IsA() == kGErrorCommandID || c->IsA() == kGNoCommandID) break;
    }
    return c;
  };
  static const uint8_t bytes[] = {1, 2, 3};
  uint16_t jobResult = 0;
  // The commands are plain pointers until send takes them over one by one; those that are never
  // sent still belong to this function.
  GCommand* job[] = {new GDocumentStart(), new GPageStart(),
                     new GPassThroughCommand(bytes, 3, 767, nullptr), new GPageEnd(),
                     new GDocumentEnd()};
  size_t sent = 0;
  for (; sent < std::size(job); ++sent) {
    GCountedPtr result = send(job[sent]);
    if (auto* error = dynamic_cast<GErrorCommand*>(result.Get())) {
      jobResult = error->GetCode();
      // The abort takes the same way through the chain. It reaches the second stage only because
      // the first accepts it; a refusal there would turn it into an error and end the walk.
      send(new GJobAbort());
      break;
    }
  }
  // The break leaves sent at 2, so entries 3 and 4 are deleted here, while 0 to 2 were already
  // taken over by send. Had all five gone through, sent would be 5 and the loop would not run.
  for (size_t i = sent + 1; i < std::size(job); ++i) delete job[i];
  EXPECT_EQ(sent, 2u);
  EXPECT_NE(jobResult, 0);
  EXPECT_EQ(first.Log(), (Strings{"StartDocument", "StartPage", "PassThrough", "AbortJob"}));
  EXPECT_EQ(second.Log(), (Strings{"StartDocument", "StartPage", "PassThrough", "AbortJob"}));
  // The recording stages log their calls and still make the base transitions, so the abort leaves
  // both of them idle.
  EXPECT_FALSE(first.IsInDocument() || first.IsInPage());
  EXPECT_FALSE(second.IsInDocument() || second.IsInPage());
}

class PeripheralStore : public ::testing::Test {
 protected:
  // Restoring creates objects from the class id in the stream, so the concrete class must be known
  // before anything is read. This runs before each test of the fixture, so Register must allow
  // repeated calls.
  void SetUp() override { StoredPeripheral::Register(); }
};

TEST_F(PeripheralStore, RoundTripsInEveryFormWithItsStoredSize) {
  uint32_t key = 76, listKey = 12, valueKey = 3;
  auto* saved = new GState();
  saved->AddChild(new GValueAttribute(5, &valueKey));
  // The list key 12, kind 1 and mode 0 all differ from the defaults 64, 6 and 2, so a field that
  // is not stored or not read back shows up below.
  StoredPeripheral p(u"name", saved, nullptr, &key, &listKey, 1, 0);
  p.SetChanged(0);
  RWspace partSize = 0;
  auto viaFile = RoundTripFile<GPeripheral>(p, &partSize);
  ASSERT_NE(viaFile, nullptr);
  // The computed size must equal the bytes really written, so a field added to the stored part
  // must be added to BinaryStoreSize as well.
  EXPECT_EQ(partSize, p.BinaryStoreSize());
  auto viaBinary = RestoreBinary<GPeripheral>(SaveBinary(&p));
  auto viaPortable = RoundTripPortable<GPeripheral>(p);
  for (GPeripheral* r : {viaFile.get(), viaBinary.get(), viaPortable.get()}) {
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->IsEqualTo(&p));
    EXPECT_EQ(r->GetName().str(), u"name");
    EXPECT_EQ(r->GetAddOnListKey(), 12u);
    EXPECT_EQ(r->GetAddOnKind(), 1u);
    EXPECT_EQ(r->GetAddOnMode(), 0u);
    EXPECT_EQ(r->GetSavedState()->Count(), 1u);
  }
}

TEST_F(PeripheralStore, GoldenOwnPartOfAnEmptyPeripheral) {
  StoredPeripheral p;
  // The instance numbers are fixed because exact bytes are compared and must not depend on how
  // many objects were made earlier in the run.
  p.SetInstanceNumber(1);
  p.GetSavedState()->SetInstanceNumber(2);
  p.GetCurrentState()->SetInstanceNumber(3);
  p.GetConfiguration()->SetInstanceNumber(4);
  const std::string bytes = SaveBinary(&p);
  // After the saved state, current state and configuration references:
  // ':' count 0, name length 0, add-on list key 64, kind 6, mode 2, '}'.
  const std::string tail = B({':'}) + U32(0) + U32(0) + U32(64) + U32(6) + U32(2) + B({'}'});
  // The sizes are unsigned, so with fewer bytes than the tail's 22 the subtraction below would
  // wrap round and substr would throw.
  ASSERT_GE(bytes.size(), tail.size());
  EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail);
  // ':' 9760 '{', root part, attribute part, version, then the saved state.
  const std::string head = B({':'}) + U16(9760) + B({'{'}) + U32(1) + U32(0) + U32(1) + U32(1) +
                           U32(1) + U32(1) + B({':'}) + U16(758);
  // The head is 31 bytes long: 4 for the marker, class id and brace, 20 for the root and attribute
  // parts, 4 for the version and 3 for the start of the saved state. The bytes between head and
  // tail are not compared.
  EXPECT_EQ(bytes.substr(0, head.size()), head);
}

TEST_F(PeripheralStore, ObserversComeBackAsTheObjectsStoredBefore) {
  StoredPeripheral parent;
  auto* child = new StoredPeripheral();
  child->AddObserver(&parent);
  MPersistentComposite tree;
  tree.AddChild(new StoredPeripheral(parent));  // stored first, so the child can refer back to it
  // The child observes the copy that the tree holds.
  auto* held = static_cast<StoredPeripheral*>(tree.Children()[0].Get());
  // The original parent is not in the tree. If it stayed in the list, the child would store it in
  // full and the restore would fail, so the tree's own copy takes its place.
  child->RemoveObserver(&parent);
  child->AddObserver(held);
  tree.AddChild(child);
  auto restored = RestoreBinary<MPersistentComposite>(SaveBinary(&tree));
  ASSERT_NE(restored, nullptr);
  ASSERT_EQ(restored->Count(), 2u);
  auto* p0 = static_cast<GPeripheral*>(restored->Children()[0].Get());
  auto* p1 = static_cast<GPeripheral*>(restored->Children()[1].Get());
  ASSERT_EQ(p1->GetObservers().Entries(), 1u);
  // The restored child must point to the very object restored before it, not to an equal one.
  EXPECT_EQ(p1->GetObservers().Data()[0], p0);
}

TEST_F(PeripheralStore, HostileInputFailsCleanly) {
  StoredPeripheral observer;
  StoredPeripheral p;
  p.AddObserver(&observer);  // stored in full here: nobody would own it on reading
  const std::string good = SaveBinary(&p);
  // An observer found nowhere earlier in the stream makes the restore answer null, whereas the bad
  // markers below raise an exception.
  EXPECT_EQ(RestoreBinary<GPeripheral>(good), nullptr);

  StoredPeripheral plain;
  const std::string bytes = SaveBinary(&plain);
  // The observer marker sits just before the count, name and add-on fields.
  const size_t marker = bytes.size() - 1 - 4 * 5 - 1;
  // Counted from the end: 1 byte for the closing brace, 20 for five words and 1 for the marker
  // itself, so 22 in all. This holds only while the name and the observer list are empty.
  ASSERT_EQ(bytes[marker], ':');
  // After '@' the count word that follows, 0, is read as a list index, and no index is valid. The
  // 'x' is not a marker at all.
  for (char bad : {'@', 'x'}) {
    std::string hostile = bytes;
    hostile[marker] = bad;
    EXPECT_THROW(RestoreBinary<GPeripheral>(hostile), RWInternalErr) << bad;
  }
  // Every truncation fails without a crash or a leak.
  for (size_t n = 0; n < bytes.size(); ++n)
    EXPECT_EQ(RestoreBinary<GPeripheral>(bytes.substr(0, n)), nullptr) << n;
}

TEST_F(PeripheralStore, AnotherVersionStopsAfterTheVersionWord) {
  StoredPeripheral plain;
  std::string bytes = SaveBinary(&plain);
  // The peripheral's version follows ':' id '{' and the 20 bytes of the
  // root and attribute parts.
  const size_t version = 3 + 1 + 20;
  ASSERT_EQ(bytes.substr(version, 4), U32(1));
  // The brace follows the version word directly, because nothing more of the part is read for
  // version 2.
  std::string changed = bytes.substr(0, version) + U32(2) + B({'}'});
  auto r = RestoreBinary<GPeripheral>(changed);
  ASSERT_NE(r, nullptr);
  // 64 is the default list key, so the fields that were not read keep the values the constructor
  // gave them, and the current state exists as well.
  EXPECT_EQ(r->GetAddOnListKey(), 64u);
  EXPECT_NE(r->GetCurrentState(), nullptr);
}

}  // namespace
