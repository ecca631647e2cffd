// The Paper tab.
#include "driverui/pages/paperpage.h"

#include <string>

#include "driverui/pages/aboutbox.h"
#include "driverui/pages/checkbox.h"
#include "driverui/pages/custompaper.h"
#include "driverui/pages/custompaperui.h"
#include "driverui/pages/featuretip.h"
#include "driverui/pages/gdialog.h"
#include "driverui/pages/papersize.h"
#include "driverui/pages/papersource.h"
#include "driverui/pages/previewwrapper.h"
#include "driverui/pages/quality.h"
#include "driverui/pages/quickset.h"
#include "driverui/pages/quicksetselector.h"
#include "driverui/pages/uicontext.h"
#include "driverui/pages/uiutil.h"
#include "framework/object/persist/persist.h"
#include "framework/object/settings/settingkeys.h"

namespace {

// Builds the Paper property page for a PCL XL or PCL 5 device and carries the two margin check
// boxes into the printer configuration. The builder picks a dialog template by the device's class,
// then adds wrappers that tie features to the template's controls. The features share one
// GUIContext and so meet in its settings. Two modal dialogs, for quality details and custom sizes,
// are prepared at the same time and reached through buttons on the page. A margin feature stores
// its value before it applies the configuration.
constexpr RWClassID kPclXlDevice = 767;
constexpr RWClassID kPcl5Device = 788;
constexpr uint16_t kPclXlTemplate = 2000;
constexpr uint16_t kPcl5Template = 15001;
constexpr uint16_t kPclXlDetails = 15000;
constexpr uint16_t kPcl5Details = 9000;
constexpr uint16_t kHelpContext = 200;
constexpr uint16_t kDetailsHelp = 332;
constexpr uint32_t kTitle = 1053;

constexpr uint32_t kQuickSetTipState = 0x400000DE;
constexpr uint32_t kQuickSetTipMessage = 0x400000DF;

// An indicator over (state, message) beside the control `id`.
void AddTip(GDialog* dialog, GUIContext* context, uint32_t id, uint32_t state, uint32_t message,
            int32_t style = 0) {
  // A pair of zeros ends the list. The array is local, so the wrapper has to take what it needs
  // from it while it is being constructed.
  const GControlPair controls[] = {{id, kNoHelp}, {0, 0}};
  dialog->AddWrapper(
      new GFeatureTipWrapper(new GFeatureTipFeature(context, state, message), controls, style));
}

// Pairs of control number and help number, 2118 with 220 for example, ended by a pair of zeros.
const GControlPair kEmulateMarginsControls[] = {{2118, 220}, {0, 0}};
const GControlPair kSymmetricalMarginsControls[] = {{2119, 221}, {0, 0}};

}  // namespace

// The state number given to the base is also the one behind the tip at control 2120, so the check
// box and its indicator answer to the same constraint.
GEmulateMarginsFeature::GEmulateMarginsFeature(GUIContext* context)
    : GConstrainedFeature(context, kvkeys::kEmulateTNMargins, kEmulateMarginsState) {}

void GEmulateMarginsFeature::SetValue(int16_t value) {
  // The value is stored first because the configuration is applied from the settings as they
  // stand; the other order would carry the previous choice to the printer.
  GConstrainedFeature::SetValue(value);
  fContext->ApplyConfiguration();
}

GSymmetricalMarginsFeature::GSymmetricalMarginsFeature(GUIContext* context)
    : GConstrainedFeature(context, kvkeys::kSymmetricalMargins, kSymmetricalMarginsState) {}

void GSymmetricalMarginsFeature::SetValue(int16_t value) {
  // Store, then apply, as for the emulated margins.
  GConstrainedFeature::SetValue(value);
  fContext->ApplyConfiguration();
}

GPropertyPage* BuildPaperPage(PROPSHEETPAGEW* entry, GUIContext* context, MPersistentObject* device,
                              int32_t withHelp) {
  // PCL XL is tested first, so at most one flag is set. Past the guard, not being PCL XL means PCL
  // 5, and the choices of template and the else branch below rely on that.
  const bool pclXl = device && device->IsKindOf(kPclXlDevice);
  const bool pcl5 = !pclXl && device && device->IsKindOf(kPcl5Device);
  // A null device ends here too. Nothing has been allocated or written to entry yet, so the caller
  // can use the entry for another page.
  if (!pclXl && !pcl5) return nullptr;
  std::u16string title;
  LoadUIString(kTitle, &title);
  auto* page = new GPropertyPage(entry, UIResourceModule(), pclXl ? kPclXlTemplate : kPcl5Template,
                                 context, withHelp, kHelpContext);
  page->SetTitle(std::move(title));

  page->AddWrapper(new GDiffFirstTabsWrapper(new GDiffFirstTabsFeature(context)));
  page->AddWrapper(new GDiffFirstWrapper(new GDiffFirstFeature(context)));
  AddTip(page, context, 2064, 0x400000A9, 0x400000AA);
  page->AddWrapper(new GBackCoverWrapper(new GBackCoverFeature(context)));
  AddTip(page, context, 2063, kTypeTipState, kTypeTipMessage);
  page->AddWrapper(
      new GPaperSizeWrapper(new GPaperSizeFeature(context), new GCustomPaperFeature(context)));
  AddTip(page, context, 2024, 0x40000046, 0x40000047);
  page->AddWrapper(new GPaperTypeWrapper(new GPaperTypeFeature(context)));
  page->AddWrapper(new GPaperSourceWrapper(new GPaperSourceFeature(context)));
  AddTip(page, context, 2065, 0x400000CD, 0x400000CE);
  page->AddWrapper(
      new GStatedCheckBoxWrapper(new GEmulateMarginsFeature(context), kEmulateMarginsControls));
  page->AddWrapper(new GStatedCheckBoxWrapper(new GSymmetricalMarginsFeature(context),
                                              kSymmetricalMarginsControls));
  // These two tips watch the state numbers of the margin options, 0x4000008B and 0x4000008E, so
  // they must change together with the constants in the header.
  AddTip(page, context, 2120, 0x4000008B, 0x4000008C);
  AddTip(page, context, 2121, 0x4000008E, 0x4000008F);
  AddTip(page, context, 2067, 0x40000082, 0x40000083);
  AddTip(page, context, 2027, 0x400000BE, 0x400000BF);
  AddTip(page, context, 2029, 0x400000F6, 0x400000F5);
  AddTip(page, context, 2025, 0x40000088, 0x40000089);
  if (pclXl) page->AddWrapper(new GPhotoPrintingWrapper(new GPhotoPrintingFeature(context)));
  page->AddWrapper(new GQualityLevelWrapper(new GQualityLevelFeature(context)));

  // The Print Quality Details dialog, held by its button.
  auto* details = new GModalDialog(pclXl ? kPclXlDetails : kPcl5Details, context, 0, kDetailsHelp);
  // The render mode and its tips belong to PCL 5, raster compression to PCL XL; the controls must
  // exist in the details template chosen above.
  if (pcl5) {
    details->AddWrapper(new GRenderModeWrapper(new GRenderModeFeature(context)));
    AddTip(details, context, 9033, 0x400000E8, 0x400000E9);
    AddTip(details, context, 9034, 0x400000EB, 0x400000EC);
  } else {
    details->AddWrapper(new GRasterCompressionWrapper(new GRasterCompressionFeature(context)));
  }
  details->AddWrapper(new GDryTimeWrapper(new GDryTimeFeature(context)));
  details->AddWrapper(new GTextAsBlackWrapper(new GTextAsBlackFeature(context)));
  details->AddWrapper(new GScalePatternsWrapper(new GScalePatternsFeature(context)));
  if (pcl5) AddTip(details, context, 7068, 0x400000EE, 0x400000EF);
  details->AddWrapper(new GTrueTypeAsBitmapsWrapper(new GTrueTypeAsBitmapsFeature(context)));
  // This quality feature is a second object beside the one on the page, with only the context in
  // common. The dialog still receives a tip after the button has taken it, so the button must hold
  // this same object.
  page->AddWrapper(new GQualityDetailsButtonWrapper(new GQualityLevelFeature(context), details));
  AddTip(details, context, 3023, 0x4000004C, 0x4000004D);
  details->BuildHelpMap();

  // The Custom Paper Size dialog, held by its button.
  auto* custom = new GCustomPaperButtonWrapper(new GCustomPaperFeature(context));
  // This dialog comes from the button's wrapper, so its help map is built through Dialog() and not
  // through a local pointer.
  custom->Dialog()->BuildHelpMap();
  page->AddWrapper(custom);
  AddTip(page, context, 2028, 0x40000049, 0x4000004A, 1);

  page->AddWrapper(new GAboutIconWrapper(new GAboutFeature(context)));
  page->AddWrapper(NewPreviewWrapper(context));
  page->AddWrapper(new GQuickSetSelector(new GQuickSetFeature(context)));
  AddTip(page, context, 1013, kQuickSetTipState, kQuickSetTipMessage, 1);
  AddTip(page, context, 1015, kQuickSetTipState, kQuickSetTipMessage, 1);
  // Comes after the last wrapper has been added, as for the details dialog.
  page->BuildHelpMap();
  return page;
}
