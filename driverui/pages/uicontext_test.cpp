// The UI context over a small settings tree: lookups, change records,
// snapshots, the rule cascade, defaults, lock words and "Update Now".
#include "driverui/pages/uicontext.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "driverui/os/osfactry.h"
#include "framework/object/os/gosfactory.h"
#include "framework/object/os/osversion.h"
#include "framework/object/persist/composite.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/attributecomposite.h"
#include "framework/object/settings/configuration.h"
#include "framework/object/settings/settingkeys.h"
#include "platform/win32/base/process.h"

using namespace kvkeys;

namespace {

// States for the constraint composite. No test adds kStateB, so it serves as the key that is
// missing.
constexpr uint32_t kStateA = 0x40000001;
constexpr uint32_t kStateB = 0x40000003;
constexpr uint32_t kQuality = kPrintQuality;
constexpr uint32_t kName = kDocumentName;

// Returns the child with its own type, so calls can be nested to build a node and its contents in
// one statement.
template <class T>
T* Add(MPersistentObject* parent, T* child) {
  parent->AddChild(child);
  return child;
}

// The direct children of the node with the key.
int ChildrenWithKey(MPersistentObject* node, uint32_t key) {
  int count = 0;
  for (std::unique_ptr<GIterator> it = node->CreateIterator(); it->Next();)
    count += it->Current()->GetKey() == key;
  return count;
}

GAttributeComposite* Composite(uint32_t key) { return new GAttributeComposite(&key); }
GValueAttribute* Value(uint32_t key, int16_t value) { return new GValueAttribute(value, &key); }

// Document node 362 {260, 901, 1022 (a string)}, 366 {378 = 1}, 367 {997 = 4}.
MPersistentObject* MakeSettings(int16_t paper, int16_t quality, int16_t watermarks) {
  auto* root = Composite(0);
  auto* document = Add(root, Composite(kDocumentSettings));
  Add(document, Value(kPaperSize, paper));
  Add(document, Value(kQuality, quality));
  Add(document, new GStringAttribute("Report", &kName));
  Add(Add(root, Composite(kSharedSettings)), Value(kWatermarks, watermarks));
  // Follows the watermark argument so that two trees can be told apart: the sheet's 2 gives 5
  // here, the defaults' 0 gives 3.
  Add(Add(root, Composite(kExtensionCurrent)), Value(997, static_cast<int16_t>(watermarks + 3)));
  return root;
}

// A store with fixed answers that notes how it was called. Tests add nodes to its public
// configuration to steer the context.
class TestStore : public GUISettingsStore {
 public:
  TestStore() {
    const uint32_t key = 0;
    fConfig = std::make_unique<GConfiguration>(&key);
  }
  GConfiguration* GetConfiguration() const override { return fConfig.get(); }
  GPrinterKey* GetPrinterKey() override { return nullptr; }
  MPersistentObject* CreateDefaultSettings() override {
    ++fDefaultsMade;
    // Differs from the fixture's tree in paper (23 against 1), quality (2 against 3) and
    // watermarks (0 against 2), so a test can see which tree a value came from.
    MPersistentObject* tree = MakeSettings(23, 2, 0);
    const uint32_t shared = kSharedSettings;
    // Present in the defaults alone, which shows whether the shared node took in the defaults'
    // children.
    Add(tree->FindByKey(&shared), Value(kWatermarkScope, 6));
    return tree;
  }
  int32_t PublishConfiguration(int32_t flag) override {
    fReloads.push_back(flag);
    // An unusual value, so that UpdateNow can be seen to return the store's own answer.
    return 7;
  }
  // Echoes the form id, so a test picks the store's answer by the paper it asks about.
  int32_t IsListedFormForSettings(MPersistentObject*, int16_t formId) override { return formId; }

  std::unique_ptr<GConfiguration> fConfig;
  int fDefaultsMade = 0;
  std::vector<int32_t> fReloads;
};

// A rule made of two functions.
class FnRule : public GConstraintRule {
 public:
  FnRule(GUIContext* context, std::function<void(const GKeyList&, int32_t)> check,
         std::function<void()> prepare = {})
      : GConstraintRule(context), fCheck(std::move(check)), fPrepare(std::move(prepare)) {}
  void Prepare() override {
    // Calling an empty std::function throws, and most rules here have no prepare step.
    if (fPrepare) fPrepare();
  }
  void Check(const GKeyList& changed, int32_t all) override { fCheck(changed, all); }

 private:
  std::function<void(const GKeyList&, int32_t)> fCheck;
  std::function<void()> fPrepare;
};

// Owns the store, tree and record under a context that is made on first use, so a test can still
// change the tree or the record before the constructor reads them.
class UIContextTest : public ::testing::Test {
 protected:
  UIContextTest() {
    fTree = MakeSettings(1, 3, 2);
    // A constraint composite an earlier sheet left in the tree.
    Add(Add(fTree, Composite(kConstraints)), Value(kStateA, 2));
    fRecord.printer = &fStore;
    fRecord.currentSettings = fTree;
    fRecord.printerName = u"Corvid";
    fRecord.portName = u"LPT1:";
  }
  ~UIContextTest() override {
    // The context must go first, because its destructor still uses the record and the store.
    fContext.reset();
    // Releases what the record points to and not fTree, since ReplaceWithDefaults may have
    // released that tree and put another in its place.
    StoreRelease(fRecord.currentSettings);
  }
  GUIContext& Context() {
    if (!fContext) fContext = std::make_unique<GUIContext>(&fRecord);
    return *fContext;
  }
  int16_t Int(uint32_t key) {
    // Starts at -1, so a read that leaves its output untouched differs from an absent key, which
    // reads as 0.
    int16_t value = -1;
    Context().Settings().GetInt(key, &value);
    return value;
  }

  TestStore fStore;
  MPersistentObject* fTree;
  PageExtensionRecord fRecord;
  std::unique_ptr<GUIContext> fContext;
};

TEST_F(UIContextTest, LookupsReachInsideTheFreshConstraintComposite) {
  // The earlier sheet's composite is gone: its state no longer reads.
  int16_t value = -1;
  EXPECT_EQ(0, Context().Settings().GetInt(kStateA, &value));
  // The output went from -1 to 0: a failed read still writes it.
  EXPECT_EQ(0, value);
  // The old composite was removed and a new one added, so there is one and not two.
  EXPECT_EQ(1, ChildrenWithKey(fTree, kConstraints));

  EXPECT_EQ(1, Context().Constraints().SetInt(kStateA, 1));  // added, then set
  // Read through the whole tree, which shows that lookups from the top go down into the constraint
  // composite.
  EXPECT_EQ(1, Context().Settings().GetInt(kStateA, &value));
  EXPECT_EQ(1, value);
  EXPECT_EQ(1, Context().Settings().GetInt(kPaperSize, &value));
  EXPECT_EQ(1, value);
  // Outside the constraint composite a missing key is not added.
  EXPECT_EQ(0, Context().Settings().SetInt(kStateB, 1));
  EXPECT_EQ(0, Context().Settings().Has(kStateB));
}

TEST_F(UIContextTest, AKeyOfAnotherClassReadsAsAbsent) {
  GSettingsAccessor settings = Context().Settings();
  int16_t value = -1;
  // The document name is a string attribute, so reading it as a number fails just as a missing key
  // does.
  EXPECT_EQ(0, settings.GetInt(kName, &value));
  EXPECT_EQ(0, value);
  EXPECT_EQ(0, settings.SetInt(kName, 5));
  std::string text = "x";
  EXPECT_EQ(0, settings.GetString(kPaperSize, &text));
  EXPECT_EQ("", text);
  EXPECT_EQ(0, settings.SetString(kPaperSize, std::string("A4")));
  EXPECT_EQ(0, settings.GetRangeValue(kPaperSize, &value));
  // The refused writes above must not leave a record either, or a revert would put back values
  // that never changed.
  EXPECT_TRUE(Context().ChangeLog().empty());
}

TEST_F(UIContextTest, AReadOnlyAccessorChangesNothing) {
  GSettingsAccessor defaults = Context().Defaults();
  int16_t value = 0;
  EXPECT_EQ(1, defaults.GetInt(kPaperSize, &value));
  EXPECT_EQ(23, value);
  // The defaults are handed out read-only, so setting, adding and writing a string all answer 0.
  EXPECT_EQ(0, defaults.SetInt(kPaperSize, 1));
  EXPECT_EQ(0, defaults.AddInt(1, 4242));
  EXPECT_EQ(0, defaults.SetString(kName, std::string("x")));
  EXPECT_EQ(1, defaults.GetInt(kPaperSize, &value));
  EXPECT_EQ(23, value);
}

TEST_F(UIContextTest, AnUnchangedValueRecordsNothingAndWakesNoRule) {
  int checks = 0;
  Context().AddRule(new FnRule(&Context(), [&](const GKeyList&, int32_t) { ++checks; }));
  Context().BeginUpdate(nullptr);
  // The fixture's paper is already 1. The write reports success, yet there is nothing to undo and
  // no key for the rules.
  EXPECT_EQ(1, Context().Settings().SetInt(kPaperSize, 1));
  EXPECT_EQ(1, Context().Settings().SetString(kName, std::string("Report")));
  EXPECT_TRUE(Context().ChangeLog().empty());
  EXPECT_TRUE(Context().ChangedKeys().empty());
  // With no changed key and a flag of 0 there is not even a first pass, so the rule is never
  // called.
  Context().RunRules(0);
  EXPECT_EQ(0, checks);
}

TEST_F(UIContextTest, RevertingRestoresTheValuesFromBeforeTheFirstChange) {
  Context().BeginUpdate(nullptr);
  GSettingsAccessor settings = Context().Settings();
  // Each write logs the value before it. Newest first, the log then holds First, Report, 5 and 1,
  // so replaying it in that order ends at Report and 1.
  settings.SetInt(kPaperSize, 5);
  settings.SetInt(kPaperSize, 9);
  settings.SetString(kName, std::u16string(u"First"));
  settings.SetString(kName, std::u16string(u"Second"));
  EXPECT_EQ(9, Int(kPaperSize));
  EXPECT_EQ(1, settings.HasChanged(kPaperSize));
  // Newest first and with repeats, as the rules receive them.
  EXPECT_EQ((GKeyList{kName, kName, kPaperSize, kPaperSize}), Context().ChangedKeys());

  Context().RevertChanges();
  EXPECT_EQ(1, Int(kPaperSize));
  std::u16string name;
  settings.GetString(kName, &name);
  EXPECT_EQ(u"Report", name);
  EXPECT_TRUE(Context().ChangeLog().empty());
  EXPECT_TRUE(Context().ChangedKeys().empty());
  EXPECT_EQ(1, Context().IsDirty());
  // HasChanged depends on the log, so it falls back to 0 once the log is cleared.
  EXPECT_EQ(0, settings.HasChanged(kPaperSize));
}

TEST_F(UIContextTest, ACancelledSnapshotRestoresEachKeyAsItWasWhenItOpened) {
  Context().BeginUpdate(nullptr);
  GSettingsAccessor settings = Context().Settings();
  settings.SetInt(kPaperSize, 5);  // before the snapshot: kept
  Context().PushSnapshot();
  // The first write stores paper 5 in the open snapshot. The second finds that key there and adds
  // nothing, so 6 is not kept.
  settings.SetInt(kPaperSize, 6);
  settings.SetInt(kPaperSize, 7);
  settings.SetInt(kQuality, 8);
  Context().PushSnapshot();  // an inner dialog that the user confirms
  // The inner snapshot stores quality 8. The outer one already holds the 3 from before the
  // previous write and keeps it.
  settings.SetInt(kQuality, 9);
  Context().PopSnapshot(0);
  // Confirming drops the inner snapshot without touching the settings.
  EXPECT_EQ(9, Int(kQuality));
  Context().PopSnapshot(1);
  EXPECT_EQ(5, Int(kPaperSize));
  // The outer rollback goes back past the confirmed inner change, to the value from when the outer
  // snapshot opened.
  EXPECT_EQ(3, Int(kQuality));
  Context().PopSnapshot(1);  // none left: nothing happens
  EXPECT_EQ(5, Int(kPaperSize));
}

TEST_F(UIContextTest, TwoTogglingRulesStopAfterTheLastPass) {
  int prepares = 0, passes = 0;
  // Flips the lowest bit on each call, so every call is a real change and wakes the rules again.
  auto toggle = [&](const GKeyList& changed, int32_t) {
    if (changed.empty()) return;
    int16_t value = 0;
    Context().Settings().GetInt(kQuality, &value);
    Context().Settings().SetInt(kQuality, static_cast<int16_t>(value ^ 1));
  };
  Context().AddRule(new FnRule(&Context(), toggle, [&] { ++prepares; }));
  Context().AddRule(new FnRule(&Context(), [&](const GKeyList& changed, int32_t all) {
    // Counted in the second rule alone, so the number is that of passes and not of calls.
    ++passes;
    toggle(changed, all);
  }));
  Context().BeginUpdate(nullptr);
  // The fixture's quality is 3, so this is a change and starts the cascade. In each pass the first
  // rule makes 5 of the 4 and the second makes 4 again.
  Context().Settings().SetInt(kQuality, 4);
  Context().RunRules(0);
  // Prepare belongs to the run and not to the pass, so it is called once for all 101 passes.
  EXPECT_EQ(1, prepares);
  EXPECT_EQ(GUIContext::kMaxRulePasses, passes);
  EXPECT_EQ(0, Context().IsRunning());
  // Every pass toggled twice: the value is back where the rules found it.
  EXPECT_EQ(4, Int(kQuality));
}

// A state that exists records its change; one that a rule adds does not.
TEST_F(UIContextTest, AWriteOfOneRuleIsSeenInTheNextPass) {
  std::vector<GKeyList> seen;
  // The state must exist beforehand, or the rule's write would add it without recording a change
  // and there would be no second pass.
  Context().Constraints().AddInt(0, kStateA);
  Context().AddRule(
      new FnRule(&Context(), [&](const GKeyList& changed, int32_t) { seen.push_back(changed); }));
  Context().AddRule(new FnRule(&Context(), [&](const GKeyList& changed, int32_t) {
    // This rule runs after the observer, so its write comes too late for the observer's first call
    // and reaches it in the second.
    for (uint32_t key : changed)
      if (key == kPaperSize) Context().Constraints().SetInt(kStateA, 2);
  }));
  Context().BeginUpdate(nullptr);
  Context().Settings().SetInt(kPaperSize, 5);
  Context().RunRules(0);
  // The second pass changes nothing, so no third one follows.
  ASSERT_EQ(2u, seen.size());
  EXPECT_EQ(GKeyList{kPaperSize}, seen[0]);
  EXPECT_EQ(GKeyList{kStateA}, seen[1]);
}

TEST_F(UIContextTest, ARuleRunFromARulesMessageBoxDoesNotNest) {
  int prepares = 0, checks = 0;
  Context().AddRule(new FnRule(
      &Context(),
      [&](const GKeyList&, int32_t) {
        ++checks;
        // Set for as long as the rules are being checked, which is what turns the nested call
        // below away.
        EXPECT_EQ(1, Context().IsRunning());
        Context().RunRules(1);  // the box's loop delivers a page message
      },
      [&] { ++prepares; }));
  // The flag 1 forces a pass although no key has changed. The nested call asks for the same and
  // must add neither a prepare nor a check.
  Context().RunRules(1);
  EXPECT_EQ(1, prepares);
  EXPECT_EQ(1, checks);
  EXPECT_EQ(0, Context().IsRunning());
}

TEST_F(UIContextTest, TheFirstPageMessageRunsEveryRuleWithThePageAsOwner) {
  // Static because the hook has to be a plain function pointer, and a lambda that converts to one
  // cannot capture locals.
  static std::vector<std::pair<HWND, UINT>> hooked;
  static PageExtensionRecord* hookedRecord;
  hooked.clear();
  fRecord.hook = reinterpret_cast<void*>(
      +[](HWND window, UINT message, WPARAM, LPARAM, PageExtensionRecord* record) -> INT_PTR {
        hooked.emplace_back(window, message);
        hookedRecord = record;
        return 0;
      });
  // Gives the record a session pointer with another address than the record's own, so a hook that
  // was handed the session would fail the last check.
  int session = 0;
  fRecord.session = reinterpret_cast<GUIData*>(&session);
  std::vector<HWND> owners;
  std::vector<int32_t> alls;
  Context().AddRule(new FnRule(&Context(), [&](const GKeyList&, int32_t all) {
    owners.push_back(Context().GetOwnerWindow());
    alls.push_back(all);
  }));
  // A made-up handle; the test merely compares it.
  HWND page = reinterpret_cast<HWND>(0x1234);
  Context().ForwardMessage(page, WM_INITDIALOG, 0, 0);
  Context().ForwardMessage(page, WM_COMMAND, 0, 0);
  // One entry for two messages: only the first one ran the rules, with the page lent as owner.
  EXPECT_EQ(std::vector<HWND>{page}, owners);
  EXPECT_EQ(std::vector<int32_t>{1}, alls);
  // The page was an owner for the rule run only and must not remain one.
  EXPECT_EQ(nullptr, Context().GetOwnerWindow());
  EXPECT_EQ((std::vector<std::pair<HWND, UINT>>{{page, WM_INITDIALOG}, {page, WM_COMMAND}}),
            hooked);
  EXPECT_EQ(&fRecord, hookedRecord);  // the hook gets the page-extension record
}

TEST_F(UIContextTest, NestedUpdatesKeepTheFirstOwnerAndTheLog) {
  // Made-up handles, used for comparison alone.
  HWND outer = reinterpret_cast<HWND>(1), inner = reinterpret_cast<HWND>(2);
  Context().BeginUpdate(outer);
  Context().Settings().SetInt(kPaperSize, 5);
  Context().SetDirty(1);
  Context().BeginUpdate(inner);
  EXPECT_EQ(outer, Context().GetOwnerWindow());
  EXPECT_EQ(1u, Context().ChangeLog().size());
  EXPECT_EQ(0, Context().IsDirty());  // only the outermost update sees it
  EXPECT_EQ(1, Context().EndUpdate());
  // The flag was set before the inner update and kept through it, so it shows again at depth 1.
  EXPECT_EQ(1, Context().IsDirty());
  EXPECT_EQ(0, Context().EndUpdate());
  EXPECT_EQ(nullptr, Context().GetOwnerWindow());
  EXPECT_EQ(0, Context().EndUpdate());  // unbalanced: stays at 0
  // The depth is back at 0, so this call counts as the outermost one and starts a new log.
  Context().BeginUpdate(inner);
  EXPECT_TRUE(Context().ChangeLog().empty());
}

TEST_F(UIContextTest, DefaultsCarryTheSharedAndExtensionNodesAndTheConstraints) {
  // Sets a state that the defaults do not have, to be found again after the trees are exchanged.
  Context().Constraints().SetInt(kStateA, 1);
  Context().Settings().SetInt(kPaperSize, 5);
  Context().ReplaceWithDefaults();
  // The record must hold the new tree, because the fixture and the hook reach the settings through
  // it.
  EXPECT_NE(fTree, fRecord.currentSettings);
  EXPECT_EQ(fRecord.currentSettings, Context().SettingsTree());
  EXPECT_EQ(23, Int(kPaperSize));      // from the defaults
  EXPECT_EQ(2, Int(kQuality));         // from the defaults
  EXPECT_EQ(2, Int(kWatermarks));      // the sheet's node 366, first
  EXPECT_EQ(6, Int(kWatermarkScope));  // the defaults' children appended to it
  EXPECT_EQ(5, Int(997));              // the sheet's node 367
  EXPECT_EQ(1, Int(kStateA));          // the constraints moved over
  // The composite was moved and no second one added, so lookups cannot meet an older state.
  EXPECT_EQ(1, ChildrenWithKey(fRecord.currentSettings, kConstraints));
  EXPECT_EQ(1, Context().IsDirty());
}

// Lock word bit 0 no permission, bit 1 printer scope, bit 2 no system save, bit 3.
TEST_F(UIContextTest, LockAnswersForEveryLockWord) {
  struct Row {
    uint32_t lock, flags, effective;
    int32_t cannotSave, bit3;
  };
  // The effective flags differ from the plain ones in rows 6, 7, 14 and 15 only, where bits 1 and
  // 2 are both set and bit 1 is dropped.
  const Row rows[] = {
      {0, 0, 0, 0, 0},  {1, 1, 1, 0, 0},  {2, 2, 2, 0, 0},  {3, 3, 3, 0, 0},
      {4, 0, 0, 1, 0},  {5, 1, 1, 1, 0},  {6, 2, 0, 1, 0},  {7, 3, 1, 1, 0},
      {8, 0, 0, 0, 1},  {9, 1, 1, 0, 1},  {10, 2, 2, 0, 1}, {11, 3, 3, 0, 1},
      {12, 0, 0, 1, 1}, {13, 1, 1, 1, 1}, {14, 2, 0, 1, 1}, {15, 3, 1, 1, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.lock);
    // One context serves all rows, since the lock word is read from the record at each call.
    fRecord.lockWord = row.lock;
    EXPECT_EQ(row.flags, Context().LockFlags());
    EXPECT_EQ(row.effective, Context().EffectiveLockFlags());
    EXPECT_EQ(row.cannotSave, Context().CannotSaveSystemSettings());
    EXPECT_EQ(row.bit3, Context().LockBit3());
  }
}

TEST_F(UIContextTest, ChangeRecordsSkipTheCustomSizesAndTakeOverTheQuickSetPool) {
  auto* sizes = Add(fTree, Composite(kCustomMediaSizes));
  Add(sizes, Value(kCustomWidth, 1));
  auto* pool = Add(fTree, Composite(kQuickSetPoolKey));
  Add(pool, Value(kQuickSetName, 3));
  Context().BeginUpdate(nullptr);
  // Recorded by hand and without a path, so the records belong to the top of the tree.
  Context().RecordChange(sizes, std::nullopt);
  Context().RecordChange(pool, std::nullopt);
  int32_t ok = 0;
  // Without a source nothing is loaded, so no pool is held yet. The flag is still set to 1, as it
  // drops to 0 only for a newly made empty pool.
  EXPECT_EQ(nullptr, Context().GetQuickSetPool(nullptr, &ok));
  EXPECT_EQ(1, ok);
  // Skips the record of the sizes and moves the pool's copy out of its record into the context.
  Context().RevertChanges();
  MPersistentObject* held = Context().GetQuickSetPool(nullptr, &ok);
  ASSERT_NE(nullptr, held);
  EXPECT_EQ(kQuickSetPoolKey, held->GetKey());
  EXPECT_NE(pool, held);  // the record's copy
}

TEST_F(UIContextTest, PathsAreEqualByCountAndFirstKey) {
  using P = GKeyPath;
  struct Row {
    P a, b;
    bool equal;
  };
  // A key after the first is ignored, hence {1, 2} equals {1, 3}; a different length or first key
  // is enough to differ.
  const Row rows[] = {
      {std::nullopt, std::nullopt, true},
      {std::nullopt, P{{1}}, false},
      {P{std::vector<uint32_t>{}}, P{std::vector<uint32_t>{}},
       false},  // an empty path equals nothing
      {P{{1, 2}}, P{{1, 3}}, true},
      {P{{1, 2}}, P{{1}}, false},
      {P{{2}}, P{{1}}, false},
  };
  for (const Row& row : rows) EXPECT_EQ(row.equal, UIChangeRecord::PathsEqual(row.a, row.b));
}

TEST_F(UIContextTest, ShortcutsReadTheSettingsAndTheDeviceNode) {
  // There is no device node yet, and the status reads as 0 instead of failing.
  EXPECT_EQ(0, Context().GetAutoConfigStatus());
  // Added after the context was made. It is seen because the context holds a pointer to the
  // store's own configuration.
  Add(Add(fStore.fConfig.get(), Composite(kDeviceRoot)), Value(kAutoConfigStatus, 2));
  EXPECT_EQ(2, Context().GetAutoConfigStatus());
  // The watermark entry sits inside the shared node, so the lookup must go below the top level.
  ASSERT_NE(nullptr, Context().GetWatermarkList());
  EXPECT_EQ(kWatermarks, Context().GetWatermarkList()->GetKey());
  EXPECT_EQ(nullptr, Context().GetSettingsVersion());
}

TEST_F(UIContextTest, APaperCheckAnswersOnlyOneOrTwo) {
  EXPECT_EQ(1, Context().CheckPaperAtResolution(1));
  EXPECT_EQ(2, Context().CheckPaperAtResolution(2));
  // The test store echoes 3, which is neither 1 nor 2 and so becomes 0.
  EXPECT_EQ(0, Context().CheckPaperAtResolution(3));
}

TEST_F(UIContextTest, AnUnknownCustomFormFallsBackToLetter) {
  // The list has to exist, though empty: without it CreateCustomMedia returns early and leaves the
  // paper size unchanged.
  Add(fTree, Composite(kCustomMediaSizes));
  Context().BeginUpdate(nullptr);
  Context().Settings().SetInt(kPaperSize, 0x4001);
  EXPECT_EQ(nullptr, Context().CreateCustomMedia(0x4001, 600, 600));
  // The size was 0x4001 before the call and went back to 1 because the list has no such form.
  EXPECT_EQ(1, Int(kPaperSize));
  EXPECT_EQ(nullptr, Context().Settings().FindMedia(0x4001, 0, 600, 600));  // no pool
}

// Splits a command line as a program's start-up code does.
std::vector<std::string> SplitCommandLine(const std::string& line) {
  std::vector<std::string> args;
  size_t i = 0;
  // The program name: up to the closing quote, taken as it stands.
  if (i < line.size() && line[i] == '"') {
    // Backslashes mean nothing special here, so the next quote ends the name. A name that opens
    // with a quote must also close with one.
    size_t end = line.find('"', 1);
    args.push_back(line.substr(1, end - 1));
    i = end + 1;
  }
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    // Blanks at the end of the line do not make an empty argument.
    if (i == line.size()) break;
    std::string arg;
    bool quoted = false;
    // A blank ends the argument only outside quotes.
    for (; i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t')); ++i) {
      size_t slashes = 0;
      while (i < line.size() && line[i] == '\\') ++slashes, ++i;
      if (i < line.size() && line[i] == '"') {
        // Each pair before a quote stands for one backslash. Three backslashes and a quote give
        // one backslash and, as one is left over, a literal quote.
        arg.append(slashes / 2, '\\');
        if (slashes % 2) {
          arg += '"';
        } else {
          // After an even run the quote is a delimiter: it opens or closes the quoted part and is
          // not copied.
          quoted = !quoted;
        }
      } else {
        arg.append(slashes, '\\');
        if (i == line.size()) break;
        // The loop tested the character before the backslashes, so a blank right after them needs
        // its own test.
        if (!quoted && (line[i] == ' ' || line[i] == '\t')) break;
        arg += line[i];
      }
    }
    // Also reached for a pair of quotes with nothing between them, which counts as an empty
    // argument.
    args.push_back(arg);
  }
  return args;
}

TEST_F(UIContextTest, UpdateNowPassesEachNameAsOneArgument) {
  // UpdateNow returns 0 at once without a factory, so one is made first.
  GOSFactory* factory = GNTOSFactory::Create();
  ASSERT_NE(nullptr, factory);
  OsVersionRecord version{};
  factory->GetOsVersion(&version);
  // In family 2 no program is started, and the checks of the command line would have nothing to
  // look at.
  ASSERT_NE(2u, OsFamilyOf(version.platform));
  static int translated = 0;
  translated = 0;
  Context().SetConfigToSettings(+[](PageExtensionRecord*) -> uint16_t { return ++translated; });
  // The first name would end its quotes early and add an argument of its own if copied as it
  // stands; the second ends in a backslash, which would swallow the closing quote.
  const std::u16string printers[] = {u"a\" /X \"b", u"Corvid \\\\server\\", u"plain"};
  for (const std::u16string& printer : printers) {
    KvClearWinExecCalls();
    fStore.fReloads.clear();
    fRecord.printerName = printer.c_str();
    // Has leading backslashes, a blank and quotes, so the port exercises each quoting case next to
    // the printer name.
    fRecord.portName = u"\\\\host\\queue \"1\"";
    Context().SetDirty(0);
    // The configuration has no registry agent entry, so the store publishes directly and its 7
    // comes back.
    EXPECT_EQ(7, Context().UpdateNow());
    std::vector<KvWinExecCall> calls = KvWinExecCalls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(SW_HIDE, calls[0].show);
    std::vector<std::string> args = SplitCommandLine(calls[0].commandLine);
    // The program, /G, /P, the printer, /D and the port; a name that broke out of its quotes would
    // change the count or the text.
    ASSERT_EQ(6u, args.size()) << calls[0].commandLine;
    const std::u16string directory = factory->GetModuleDirectory().str();
    const std::string folder(directory.begin(), directory.end());
    EXPECT_EQ(folder + "\\kvrefresh.exe", args[0]);
    EXPECT_EQ("/G", args[1]);
    EXPECT_EQ("/P", args[2]);
    EXPECT_EQ(std::string(printer.begin(), printer.end()), args[3]);
    EXPECT_EQ("/D", args[4]);
    EXPECT_EQ("\\\\host\\queue \"1\"", args[5]);
    // Splitting hides the number of blanks, so the two before /G are checked on the raw line.
    EXPECT_NE(std::string::npos, calls[0].commandLine.find("kvrefresh.exe\"  /G /P "));
    EXPECT_EQ(std::vector<int32_t>{1}, fStore.fReloads);
    EXPECT_EQ(1, Context().IsDirty());
  }
  // The translation ran once for each of the three printers.
  EXPECT_EQ(3, translated);
}

TEST_F(UIContextTest, UpdateNowWithTheRegistryAgentButNoRequestReloadsNothing) {
  GNTOSFactory::Create();
  Add(fStore.fConfig.get(), Value(kRegistryAgentInstalled, 1));
  // The agent is installed, but the job node holds no update request, so UpdateNow takes the
  // agent's branch and publishes nothing.
  Add(fStore.fConfig.get(), Composite(kJobNode));
  EXPECT_EQ(0, Context().UpdateNow());
  EXPECT_TRUE(fStore.fReloads.empty());
  // The sheet is marked dirty even when nothing was published.
  EXPECT_EQ(1, Context().IsDirty());
}

}  // namespace
