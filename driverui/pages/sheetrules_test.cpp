// The pages-per-sheet rule: which setting disables Pages per Sheet, and
// that a later run without the conflict shows it again.
#include "driverui/pages/sheetrules.h"

#include <gtest/gtest.h>

#include "driverui/pages/testdata/testsheet.h"

using namespace pagestest;

namespace {

// A constraint value, or -1 when the composite lacks it.
int16_t Constraint(GUIContext* context, uint32_t key) {
  int16_t value = -1;
  context->Constraints().GetInt(key, &value);
  return value;
}

TEST(PagesPerSheetRule, TheFirstConflictingSettingNamesTheMessage) {
  // The rows trace the order of the checks: 150, 1, 1 gives 5108 because the scale comes first,
  // and 100, 1, 1 gives 5115. With 100, 0, 2 nothing is raised, since the other-size setting
  // counts only at 1.
  const struct {
    int16_t scale, booklet, otherSize;  // -1: the setting is absent
    int16_t state, message;
  } cases[] = {
      {100, 0, 0, 0, 0},    {-1, -1, -1, 0, 0},   {150, 0, 0, 1, 5108}, {150, 1, 1, 1, 5108},
      {100, 1, 1, 1, 5115}, {100, 0, 1, 1, 5135}, {100, 0, 2, 0, 0},    {-1, 2, -1, 1, 5115},
  };
  for (const auto& c : cases) {
    // A fresh sheet for each row keeps the state and message of one case out of the next.
    Sheet sheet;
    GUIContext* context = sheet.fContext.get();
    GSettingsAccessor settings = context->Settings();
    const std::pair<uint32_t, int16_t> values[] = {{kvkeys::kScale, c.scale},
                                                   {kvkeys::kBooklet, c.booklet},
                                                   {kvkeys::kFitToOtherSize, c.otherSize}};
    for (auto [key, value] : values) {
      if (value < 0) {
        // Removed and not set to 0, because a stored scale of 0 would differ from 100 and raise
        // 5108, while a missing one reads as 100.
        StoreRelease(sheet.fTree->RemoveDescendantByKey(&key));
      } else if (!settings.SetInt(key, value)) {
        // SetInt does not create a missing setting, so it is added here.
        settings.AddInt(value, key);
      }
    }
    // The rule's Prepare and Check do not use the Finishing page, so null will do.
    context->AddRule(new GPagesPerSheetRule(context, nullptr));
    context->RunRules(1);
    EXPECT_EQ(c.state, Constraint(context, GPagesPerSheetRule::kState))
        << c.scale << " " << c.booklet << " " << c.otherSize;
    EXPECT_EQ(c.message, Constraint(context, GPagesPerSheetRule::kMessage))
        << c.scale << " " << c.booklet << " " << c.otherSize;
  }
}

TEST(PagesPerSheetRule, AResolvedConflictShowsTheControlAgain) {
  Sheet sheet;
  GUIContext* context = sheet.fContext.get();
  context->AddRule(new GPagesPerSheetRule(context, nullptr));
  context->Settings().SetInt(kvkeys::kBooklet, 1);
  context->RunRules(1);
  EXPECT_EQ(1, Constraint(context, GPagesPerSheetRule::kState));
  // The same rule and sheet go on from the first run, so the state is 1 at this point and only the
  // reset in Prepare can bring it back to 0.
  context->Settings().SetInt(kvkeys::kBooklet, 0);
  context->RunRules(1);
  EXPECT_EQ(0, Constraint(context, GPagesPerSheetRule::kState));
}

}  // namespace
