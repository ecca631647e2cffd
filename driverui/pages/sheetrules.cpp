// The document sheet's constraint rules and their installation.
#include "driverui/pages/sheetrules.h"

#include <iterator>

#include "driverui/pages/uicontext.h"
#include "framework/object/settings/settingkeys.h"

namespace {

using namespace kvkeys;

// A missing scale reads as 100 and pages per sheet as 1; the rules treat
// those as the unscaled single page.
int16_t SettingOr(GUIContext* context, uint32_t key, int16_t absent) {
  int16_t value = 0;
  return context->Settings().GetInt(key, &value) ? value : absent;
}

// The rules in registration order. A slot without a maker is a rule this
// library does not have yet; it is skipped.
struct RuleSlot {
  const char* name;
  GRuleMaker make;
};

constexpr RuleSlot kRules[] = {
    {"GPrintOnSizeTipRule", nullptr},
    {"GTrayMediaRule", nullptr},
    {"GDuplexMediaRule", nullptr},
    {"GBookletRule", nullptr},
    {"GSystemSettingsRule", nullptr},
    {"GScaleRule", nullptr},
    {"GFitToPageRule", nullptr},
    {"GAutoConfigStatusRule", nullptr},
    {"GTrueTypeBitmapsRule", nullptr},
    {"GOptionalSourcesRule", nullptr},
    {"GMediaQualityRule", nullptr},
    {"GOrderedPrintingRule", nullptr},
    {"GMarginsRule", nullptr},
    {"GSharedTrayTypeRule", nullptr},
    {"GBlackInkRule", nullptr},
    {"GBackCoverBookletRule", nullptr},
    {"GLocalWatermarkRule", nullptr},
    // Only for the PCL 5e device (class 788); its maker answers null otherwise.
    {"GRasterModeRule", nullptr},
    {"GFormToTrayRule", nullptr},
    {"GAdminLockRule", nullptr},
};

}  // namespace

void GPagesPerSheetRule::Prepare() { ResetValue(kState); }

void GPagesPerSheetRule::Check(const GKeyList&, int32_t) {
  int16_t message = 0;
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
  static_assert(std::size(kRules) == 20);
  return installed;
}
