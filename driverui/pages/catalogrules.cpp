// The layout and permission rules of the document sheet.
#include "driverui/pages/catalogrules.h"

#include "driverui/pages/papersize.h"
#include "driverui/pages/papersource.h"
#include "driverui/pages/ruleinput.h"
#include "framework/object/settings/settingkeys.h"

using namespace kvrules;

namespace {

// The rules read the document's settings and, on a conflict, raise a constraint state and store a
// message number under the key after it. Where a rule resets its states in Prepare, Check only has
// to report conflicts, so Prepare must run first. Some checks also force settings to other values,
// and the optional sources rule applies the configuration again instead of raising a state.
constexpr uint32_t kDuplex = 253, kRenderMode = 255, kBooklet = 279;
constexpr uint32_t kPrintOn = 270, kQualityDetail = 220, kTrueTypeBitmaps = 293;
constexpr uint32_t kDuplexUnit = 308, kAutoConfig = 313, kOptionalSource = 315;
constexpr uint32_t kTrayConfiguration = 274, kTrayConfigurationCopy = 318;
constexpr uint32_t kOrderedPrinting = 710, kScaleFromLarge = 915, kWatermarkPoolChoice = 1126;

constexpr uint32_t kEditButtons = 0x40000049, kQuickSetButtons = 0x400000DE;
constexpr uint32_t kConfiguredState = 0x4000003D, kNoLinkState = 0x40000040;

// The first message of the layout conflicts that the scale and print-on
// rules share: pages per sheet, then booklet; 0 when neither holds.
int16_t LayoutConflict(GUIContext* context) {
  if (PagesPerSheet(context) != 1) return 5109;
  if (Int(context, kBooklet) != 0) return 5115;
  return 0;
}

}  // namespace

// State and message are neighbours: the rule for 0x400000E5 stores its message at 0x400000E6,
// where the Basics tab's tip looks for it.
void GPairRule::Raise(uint32_t message, int16_t level) {
  RaiseValue(fState, level);
  SetMessage(fContext, fState + 1, static_cast<int16_t>(message));
}

void GScaleRule::Check(const GKeyList&, int32_t) {
  int16_t message = LayoutConflict(fContext);
  if (!message && Int(fContext, kPrintOn) == 1) message = 5135;
  if (message) Raise(message);
}

void GFitToPageRule::Check(const GKeyList&, int32_t) {
  // The first conflict found supplies the message, so a booklet at 50 percent reports 5115 and not
  // 5108.
  int16_t message = LayoutConflict(fContext);
  if (!message && Scale(fContext) != 100) message = 5108;
  if (!message && Int(fContext, kScaleFromLarge) != 0 &&
      GPaperSizeFeature(fContext).IsOutOfRange(0))
    message = 11013;
  if (message) Raise(message);
}

void GTrueTypeBitmapsRule::Check(const GKeyList&, int32_t) {
  if (Int(fContext, kRenderMode) != 3) return;
  Raise(5153);
  // Both settings are really overwritten, and this rule does not bring the old values back when
  // the render mode changes.
  Set(fContext, kQualityDetail, 0);
  Set(fContext, kTrueTypeBitmaps, 0);
}

void GBackCoverBookletRule::Check(const GKeyList&, int32_t) {
  if (CurrentPaperTab(fContext) == 2 && Int(fContext, kBooklet) != 0) Raise(5165);
}

void GOrderedPrintingRule::Check(const GKeyList& changed, int32_t) {
  // Runs on each check, so ordered printing goes back to 1 for as long as this condition holds.
  if (Int(fContext, kDuplexUnit) == 1 && Int(fContext, kDuplex) != 0) {
    Set(fContext, kOrderedPrinting, 1);
    Raise(5408);
    return;
  }
  // Cleared only when the duplex setting itself changed, so a choice made with the box survives
  // other changes.
  if (Changed(changed, kDuplex)) Set(fContext, kOrderedPrinting, 0);
  ResetValue(fState);
}

void GSystemSettingsRule::Prepare() {
  ResetValue(kEditButtons);
  ResetValue(kQuickSetButtons);
}

void GSystemSettingsRule::Check(const GKeyList&, int32_t) {
  // The two locks differ: a set bit anywhere in LockFlags locks the edit buttons, while only the
  // two lowest effective bits lock the Quick Set buttons, so an effective value of 4 leaves them
  // free.
  const struct {
    uint32_t state;
    bool locked;
  } pairs[] = {{kEditButtons, fContext->LockFlags() != 0},
               {kQuickSetButtons, (fContext->EffectiveLockFlags() & 3) != 0}};
  for (const auto& pair : pairs) {
    if (pair.locked) {
      RaiseValue(pair.state, 1);
      SetMessage(fContext, pair.state + 1, 5137);
    } else {
      ResetValue(pair.state);
    }
  }
}

void GLocalWatermarkRule::Check(const GKeyList&, int32_t) {
  if (Int(fContext, kWatermarkPoolChoice) != 0) return;
  // Relies on the state that GSystemSettingsRule writes, so that rule has to check first for its
  // result to count here.
  if (!fContext->Constraints().Has(kEditButtons)) return;
  if (fContext->LockBit3() || State(fContext, kEditButtons) != 0) Raise(5168);
}

void GAutoConfigStatusRule::Prepare() {
  ResetValue(kConfiguredState);
  ResetValue(kNoLinkState);
}

void GAutoConfigStatusRule::Check(const GKeyList&, int32_t) {
  // A status other than 0 or 2 leaves both pairs as Prepare reset them.
  const int16_t status = Int(fContext, kAutoConfig);
  if (status == 2) {
    // A note beside the configured options; they stay enabled.
    SetMessage(fContext, kConfiguredState + 1, 5136);
  } else if (status == 0) {
    RaiseValue(kNoLinkState, 1);
    SetMessage(fContext, kNoLinkState + 1, 5144);
  }
}

void GOptionalSourcesRule::Check(const GKeyList& changed, int32_t all) {
  if (all != 1 && !Changed(changed, kOptionalSource)) return;
  int16_t trays = 0;
  // The copy is skipped when no tray configuration can be read, but the configuration is applied
  // either way.
  if (fContext->Settings().GetInt(kTrayConfiguration, &trays))
    Set(fContext, kTrayConfigurationCopy, trays);
  fContext->ApplyConfiguration();
}
