// The document sheet's constraint rules and their installation.
#include "driverui/pages/sheetrules.h"

#include <iterator>

#include "driverui/pages/catalogrules.h"
#include "driverui/pages/uicontext.h"
#include "framework/object/persist/persist.h"
#include "framework/object/settings/settingkeys.h"

namespace {

using namespace kvkeys;

// A missing scale reads as 100 and pages per sheet as 1; the rules treat
// those as the unscaled single page.
int16_t SettingOr(GUIContext* context, uint32_t key, int16_t absent) {
  int16_t value = 0;
  // GetInt sets the value to 0 on a miss, so the default has to be chosen by its answer.
  return context->Settings().GetInt(key, &value) ? value : absent;
}

// Fits the GRuleMaker signature but ignores the device, so rules made this way are installed for
// every printer.
template <class Rule>
GConstraintRule* Make(GUIContext* context, MPersistentObject*) {
  return new Rule(context);
}

// The raster modes are the PCL 5e device's (class 788) alone.
GConstraintRule* MakeRasterRule(GUIContext* context, MPersistentObject* device) {
  // A missing device or one of another class yields null, which the installer skips without
  // counting.
  return device && device->IsKindOf(788) ? new GRasterModeRule(context) : nullptr;
}

// The rules in registration order.
struct RuleSlot {
  const char* name;
  GRuleMaker make;
};

// The rules are added in the order of this table. Only GRasterModeRule depends on the device, so
// 20 rules are installed with a class 788 device and 19 otherwise.
constexpr RuleSlot kRules[] = {
    {"GPrintOnSizeTipRule", Make<GPrintOnSizeTipRule>},
    {"GTrayMediaRule", Make<GTrayMediaRule>},
    {"GDuplexMediaRule", Make<GDuplexMediaRule>},
    {"GBookletRule", Make<GBookletRule>},
    {"GSystemSettingsRule", Make<GSystemSettingsRule>},
    {"GScaleRule", Make<GScaleRule>},
    {"GFitToPageRule", Make<GFitToPageRule>},
    {"GAutoConfigStatusRule", Make<GAutoConfigStatusRule>},
    {"GTrueTypeBitmapsRule", Make<GTrueTypeBitmapsRule>},
    {"GOptionalSourcesRule", Make<GOptionalSourcesRule>},
    {"GMediaQualityRule", Make<GMediaQualityRule>},
    {"GOrderedPrintingRule", Make<GOrderedPrintingRule>},
    {"GMarginsRule", Make<GMarginsRule>},
    {"GSharedTrayTypeRule", Make<GSharedTrayTypeRule>},
    {"GBlackInkRule", Make<GBlackInkRule>},
    {"GBackCoverBookletRule", Make<GBackCoverBookletRule>},
    {"GLocalWatermarkRule", Make<GLocalWatermarkRule>},
    {"GRasterModeRule", MakeRasterRule},
    {"GFormToTrayRule", Make<GFormToTrayRule>},
    {"GAdminLockRule", Make<GAdminLockRule>},
};

}  // namespace

// Check only ever raises the state, so without this reset a resolved conflict would leave Pages
// per Sheet disabled.
void GPagesPerSheetRule::Prepare() { ResetValue(kState); }

void GPagesPerSheetRule::Check(const GKeyList&, int32_t) {
  int16_t message = 0;
  // The first conflict wins: scale 150 with booklet on gives 5108, not 5115. Any non-zero booklet
  // value counts, but the other-size setting only at exactly 1. The changed keys are ignored, so
  // every run judges all three settings afresh.
  if (SettingOr(fContext, kScale, 100) != 100)
    message = 5108;
  else if (SettingOr(fContext, kBooklet, 0) != 0)
    message = 5115;
  else if (SettingOr(fContext, kFitToOtherSize, 0) == 1)
    message = 5135;
  if (message == 0) return;
  RaiseValue(kState, 1);
  GSettingsAccessor states = fContext->Constraints();
  if (!states.SetInt(kMessage, message)) states.AddInt(message, kMessage);
}

int32_t InstallConstraintRules(GUIContext* context, MPersistentObject* device) {
  if (!context) return 0;
  int32_t installed = 0;
  for (const RuleSlot& slot : kRules) {
    if (!slot.make) continue;
    if (GConstraintRule* rule = slot.make(context, device)) {
      context->AddRule(rule);
      ++installed;
    }
  }
  // Adding or removing a slot stops the build until this count is changed with it.
  static_assert(std::size(kRules) == 20);
  return installed;
}
