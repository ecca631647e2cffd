// The rule base: state values, the administrator's list and the conflict
// box that undoes a user's action across the passes of a rule run.
#include "driverui/pages/constraintrule.h"

#include <gtest/gtest.h>

#include <functional>

#include "driverui/pages/testdata/testsheet.h"
#include "platform/win32/window/commctrl.h"

using namespace pagestest;

namespace {

// Exercises the constraint rule base against a test sheet whose message boxes are answered from a
// queue. PlainRule lets a test call the base's helpers directly. PaperRule and QualityRule form a
// chain in which the first rule's write triggers the second, so that an answer has to undo or keep
// changes made in different passes.
constexpr uint32_t kState = 0x40000011;

class PlainRule : public GConstraintRule {
 public:
  using GConstraintRule::GConstraintRule;
  using GConstraintRule::ResolveConflict;
  void Check(const GKeyList&, int32_t) override {}
};

// Pass 1: booklet on sets the paper to 5. Pass 2: a paper of 5 with Best
// quality is a conflict that the user answers.
class PaperRule : public GConstraintRule {
 public:
  using GConstraintRule::GConstraintRule;
  // Acts only when booklet is among the changed keys, so its own write to the paper size does not
  // trigger it again.
  void Check(const GKeyList& changed, int32_t) override {
    if (std::find(changed.begin(), changed.end(), kvkeys::kBooklet) == changed.end()) return;
    fContext->Settings().SetInt(kvkeys::kPaperSize, 5);
  }
};

class QualityRule : public GConstraintRule {
 public:
  using GConstraintRule::GConstraintRule;
  void Check(const GKeyList& changed, int32_t) override {
    // PaperRule's write puts the paper size among the changed keys, which is what brings this rule
    // into play.
    if (std::find(changed.begin(), changed.end(), kvkeys::kPaperSize) == changed.end()) return;
    int16_t quality = 0;
    fContext->Settings().GetInt(kvkeys::kPrintQuality, &quality);
    if (quality != 3) return;
    // The conflict is charged to booklet, the option the user touched, not to the paper size that
    // a rule set. The locked case therefore lists the booklet key.
    if (ResolveConflict(5101, 5200, kvkeys::kBooklet))
      fContext->Settings().SetInt(kvkeys::kPrintQuality, 2);
  }
};

class RuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Recorded boxes and queued answers outlive a single test, so they are cleared before and
    // after each one.
    kvwin::ResetMessageBoxes();
    LoadResourceModule(u"kvpagetest.dll");
  }
  void TearDown() override { kvwin::ResetMessageBoxes(); }
  TestResourceModule fModule;
  Sheet fSheet;
};

TEST_F(RuleTest, StateValuesOnlyRiseAndResetAddsAMissingKey) {
  PlainRule rule(fSheet.fContext.get());
  GSettingsAccessor states = fSheet.fContext->Constraints();
  const struct {
    int16_t before;  // -1: absent
    int16_t minimum;
    int16_t after;
  } cases[] = {{-1, 1, 1}, {0, 1, 1}, {2, 1, 2}, {1, 2, 2}, {-1, 0, 0}};
  uint32_t key = kState;
  for (const auto& c : cases) {
    // Advancing first gives each case a fresh key and leaves kState itself unwritten for the
    // missing-key check after the loop.
    key += 2;
    if (c.before >= 0) states.SetInt(key, c.before);
    // Raising adds an absent key, even with a minimum of 0, and never lowers a value: 2 raised to
    // at least 1 stays 2.
    rule.RaiseValue(key, c.minimum);
    int16_t value = -1;
    EXPECT_EQ(1, states.GetInt(key, &value));
    EXPECT_EQ(c.after, value) << c.before << " " << c.minimum;
  }
  rule.ResetValue(key);
  EXPECT_EQ(0, fSheet.Int(key));
  EXPECT_EQ(0, states.Has(kState));
  rule.ResetValue(kState);
  EXPECT_EQ(1, states.Has(kState));
  EXPECT_EQ(0, fSheet.Int(kState));
  EXPECT_EQ(0, rule.Reserved(7));
}

TEST_F(RuleTest, TheAdministratorsListNamesLockedKeys) {
  PlainRule rule(fSheet.fContext.get());
  EXPECT_FALSE(rule.IsValueListed(kvkeys::kBooklet));  // no list 1102
  auto* list = Add(fSheet.fTree, Composite(kvkeys::kLockedFeatures));
  // A list entry names the locked feature by carrying its key as a 16-bit value; the entry's own
  // key is 0.
  Add(list, Value(0, static_cast<int16_t>(kvkeys::kBooklet)));
  EXPECT_TRUE(rule.IsValueListed(kvkeys::kBooklet));
  EXPECT_FALSE(rule.IsValueListed(kvkeys::kPrintQuality));
}

TEST_F(RuleTest, ConflictAnswersDecideAcrossThePasses) {
  const struct {
    const char* name;
    bool locked;
    int answer;
    int16_t booklet, paper, quality;
    UINT style;
  } cases[] = {
      {"OK applies", false, IDOK, 1, 5, 2, MB_ICONINFORMATION | MB_OKCANCEL},
      // Cancel restores both options: the user's and the first rule's.
      {"Cancel undoes", false, IDCANCEL, 0, 1, 3, MB_ICONINFORMATION | MB_OKCANCEL},
      {"locked undoes", true, IDOK, 0, 1, 3, MB_ICONINFORMATION | MB_OK},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sheet sheet;
    if (c.locked)
      Add(Add(sheet.fTree, Composite(kvkeys::kLockedFeatures)),
          Value(0, static_cast<int16_t>(kvkeys::kBooklet)));
    sheet.fContext->AddRule(new PaperRule(sheet.fContext.get()));
    sheet.fContext->AddRule(new QualityRule(sheet.fContext.get()));
    kvwin::ResetMessageBoxes();
    // The locked case queues OK as well, since its box has no Cancel, and still expects the change
    // to be undone.
    kvwin::QueueMessageBoxAnswer(c.answer);
    GUIContext& context = *sheet.fContext;
    // Set before BeginUpdate, so Best quality belongs to the starting state and survives the undo
    // as 3.
    context.Settings().SetInt(kvkeys::kPrintQuality, 3);
    context.BeginUpdate(nullptr);
    // The user's action. It leads to paper 5, then to the box; OK lowers quality to 2, while
    // Cancel brings back booklet 0 and paper 1.
    context.Settings().SetInt(kvkeys::kBooklet, 1);
    context.RunRules(0);
    EXPECT_EQ(c.booklet, sheet.Int(kvkeys::kBooklet));
    EXPECT_EQ(c.paper, sheet.Int(kvkeys::kPaperSize));
    EXPECT_EQ(c.quality, sheet.Int(kvkeys::kPrintQuality));
    // Exactly one box: restoring the options must not raise the conflict again. ASSERT also guards
    // the index below.
    ASSERT_EQ(1u, kvwin::MessageBoxRecords().size());
    const kvwin::MessageBoxRecord& box = kvwin::MessageBoxRecords()[0];
    EXPECT_EQ(c.style, box.type);
    EXPECT_EQ(u"Incompatible Options", box.caption);
    EXPECT_EQ(c.locked ? u"This feature was set and locked by the system administrator."
                       : u"Booklet printing cannot be used with Best quality. Click OK to print "
                         u"in Normal quality.",
              box.text);
  }
}

}  // namespace
