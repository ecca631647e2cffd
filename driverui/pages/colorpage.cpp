// The Color tab.
#include "driverui/pages/colorpage.h"

#include <string>

#include "driverui/pages/aboutbox.h"
#include "driverui/pages/featuretip.h"
#include "driverui/pages/gdialog.h"
#include "driverui/pages/previewwrapper.h"
#include "driverui/pages/quickset.h"
#include "driverui/pages/quicksetselector.h"
#include "driverui/pages/uicontext.h"
#include "driverui/pages/uiutil.h"
#include "framework/object/settings/settingkeys.h"
#include "platform/win32/window/controls.h"

namespace {

// Builds the Color property page and runs its grayscale group: one check box and, under it, a
// choice between high quality and black ink. GGrayscaleWrapper moves values between the dialog
// controls and GGrayscaleFeature, which reads and writes the settings and asks the constraints for
// locks. Refresh shows the stored settings, Store writes the controls back, and UpdateState
// recomputes only visibility and enabling. BuildColorPage adds the wrappers to the page and builds
// the help map last.
constexpr uint16_t kTemplate = 14000;
constexpr uint16_t kHelpContext = 900;
constexpr uint32_t kTitle = 1056;
constexpr uint32_t kQuickSetTipState = 0x400000DE;
constexpr uint32_t kQuickSetTipMessage = 0x400000DF;

// A key the constraints cannot supply counts as unlocked, because GetInt has to succeed too.
bool Locked(GUIContext* context, uint32_t key) {
  int16_t state = 0;
  return context->Constraints().GetInt(key, &state) && state == kStateDisabled;
}

}  // namespace

GGrayscaleFeature::GGrayscaleFeature(GUIContext* context)
    : GConstrainedFeature(context, kvkeys::kPrintColorAsGray, kGrayscaleState) {}

int32_t GGrayscaleFeature::HasChanged() {
  // The base class is given only the first key, so without the second check a change to black ink
  // only would not lead to a refresh.
  return fContext->Settings().HasChanged(kvkeys::kPrintColorAsGray) ||
         fContext->Settings().HasChanged(kvkeys::kColorAsGrayOption);
}

void GGrayscaleFeature::SetBlackOnly(int16_t on) {
  // Only exactly 1 is stored as 1; a 2, for instance, becomes 0.
  fContext->Settings().SetInt(kvkeys::kColorAsGrayOption, on == 1 ? 1 : 0);
}

bool GGrayscaleFeature::IsBlackOnly() {
  int16_t value = 0;
  return fContext->Settings().GetInt(kvkeys::kColorAsGrayOption, &value) && value == 1;
}

int16_t GGrayscaleFeature::TwoSided() {
  int16_t value = 0;
  fContext->Settings().GetInt(kvkeys::kDuplex, &value);
  return value;
}

std::u16string GGrayscaleFeature::MediaKey() {
  std::u16string key;
  fContext->Settings().GetString(kvkeys::kFirstPageMediaName, &key);
  return key;
}

bool GGrayscaleFeature::HighQualityLocked() { return Locked(fContext, kHighQualityLock); }

bool GGrayscaleFeature::BlackOnlyLocked() { return Locked(fContext, kBlackOnlyLock); }

bool GGrayscaleFeature::BlackAllowed() { return TwoSided() == 0 && MediaKey() == u"Plain"; }

// Positions in this table are the indexes used below: 0 the grayscale box, 1 high quality, 2 black
// ink. Reordering the rows would redirect Set and Checked.
const GControlPair GGrayscaleWrapper::kControls[] = {
    {14116, 806}, {14515, 1203}, {14514, 1204}, {14005, kNoHelp}, {0, 0}};

GGrayscaleWrapper::GGrayscaleWrapper(GGrayscaleFeature* feature) : GWrapper(feature, kControls) {}

// The wrapper owns the feature passed to its constructor.
GGrayscaleWrapper::~GGrayscaleWrapper() { delete fFeature; }

bool GGrayscaleWrapper::Checked(size_t index) {
  return IsDlgButtonChecked(fDialog, GetControlId(index)) == BST_CHECKED;
}

void GGrayscaleWrapper::Set(size_t index, bool enabled, bool checked) {
  EnableControl(index, enabled);
  CheckDlgButton(fDialog, GetControlId(index),
                 checked ? BST_CHECKED : static_cast<UINT>(BST_UNCHECKED));
}

void GGrayscaleWrapper::InitControls() {
  if (Gray()->BlackAllowed()) return;
  Set(1, true, true);
  Set(2, false, false);
}

void GGrayscaleWrapper::Store() {
  if (Checked(0)) {
    Gray()->SetValue(1);
    Gray()->SetBlackOnly(Checked(2) ? 1 : 0);
  } else {
    // Unchecking the box drops the black ink choice too, so checking it again starts from high
    // quality.
    Gray()->SetValue(0);
    Gray()->SetBlackOnly(0);
  }
}

void GGrayscaleWrapper::Refresh(int32_t force) {
  GGrayscaleFeature* gray = Gray();
  if (!force && !gray->HasChanged()) return;
  const bool on = gray->GetValue() == 1;
  CheckDlgButton(fDialog, GetControlId(0), on ? BST_CHECKED : static_cast<UINT>(BST_UNCHECKED));
  if (!on) {
    // Both choices are disabled, yet high quality stays checked, so the group has a valid choice
    // when grayscale comes back on.
    Set(1, false, true);
    Set(2, false, false);
  } else if (!gray->BlackAllowed()) {
    Set(1, !gray->HighQualityLocked(), true);
    Set(2, false, false);
  } else {
    // A rule's lock holds over the refresh that follows it.
    const bool black = gray->IsBlackOnly();
    Set(1, !gray->HighQualityLocked(), !black);
    Set(2, !gray->BlackOnlyLocked(), black);
  }
}

void GGrayscaleWrapper::UpdateState() {
  GGrayscaleFeature* gray = Gray();
  SetVisibility(gray->GetState());
  // Reads the box itself, not the setting, so enabling follows what the dialog shows. The check
  // marks are left to Refresh.
  const bool on = Checked(0);
  EnableControl(1, !gray->HighQualityLocked() && on);
  EnableControl(2, !gray->BlackOnlyLocked() && on && gray->BlackAllowed());
}

GPropertyPage* BuildColorPage(PROPSHEETPAGEW* entry, GUIContext* context, MPersistentObject*,
                              int32_t flags) {
  std::u16string title;
  LoadUIString(kTitle, &title);
  auto* page =
      new GPropertyPage(entry, UIResourceModule(), kTemplate, context, flags, kHelpContext);
  page->SetTitle(std::move(title));
  page->AddWrapper(new GGrayscaleWrapper(new GGrayscaleFeature(context)));
  const GControlPair grayTip[] = {{14118, kNoHelp}, {0, 0}};
  page->AddWrapper(new GFeatureTipWrapper(
      new GFeatureTipFeature(context, kGrayscaleState, kGrayscaleMessage), grayTip, 0));
  // This tip watches the same lock that disables the black ink button, so it appears when there is
  // something to explain.
  const GControlPair blackTip[] = {{14516, kNoHelp}, {0, 0}};
  page->AddWrapper(new GFeatureTipWrapper(
      new GFeatureTipFeature(context, kBlackOnlyLock, kBlackOnlyMessage), blackTip, 0));
  page->AddWrapper(new GAboutIconWrapper(new GAboutFeature(context)));
  page->AddWrapper(NewPreviewWrapper(context));
  page->AddWrapper(new GQuickSetSelector(new GQuickSetFeature(context)));
  // Each control gets its own wrapper, but both watch the same state and message keys.
  for (uint32_t id : {1013u, 1015u}) {
    const GControlPair tip[] = {{id, kNoHelp}, {0, 0}};
    page->AddWrapper(new GFeatureTipWrapper(
        new GFeatureTipFeature(context, kQuickSetTipState, kQuickSetTipMessage), tip, 0));
  }
  page->BuildHelpMap();
  return page;
}
