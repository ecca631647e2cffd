// The check-box wrapper of the pages.
#include "driverui/pages/checkbox.h"

#include "platform/win32/window/controls.h"

GCheckBoxWrapper::GCheckBoxWrapper(GValueFeature* feature, const GControlPair* controls)
    : GWrapper(feature, controls) {}

// The wrapper owns the feature given to its constructor, so the caller must not delete it.
GCheckBoxWrapper::~GCheckBoxWrapper() { delete fFeature; }

void GCheckBoxWrapper::Store() {
  Value()->SetValue(IsDlgButtonChecked(fDialog, GetControlId(0)) == BST_CHECKED ? 1 : 0);
}

void GCheckBoxWrapper::Refresh(int32_t force) {
  if (!force && !Value()->HasChanged()) return;
  // Only 1 checks the box; any other value clears it.
  CheckDlgButton(fDialog, GetControlId(0),
                 Value()->GetValue() == 1 ? BST_CHECKED : static_cast<UINT>(BST_UNCHECKED));
}

void GCheckBoxWrapper::UpdateState() { SetVisibility(fFeature->GetState()); }

void GStatedCheckBoxWrapper::Refresh(int32_t force) {
  if (!force && !Value()->HasChanged()) return;
  // The value goes through unmapped, so 2 shows the third state (BST_INDETERMINATE), where the
  // base class would clear the box.
  CheckDlgButton(fDialog, GetControlId(0), static_cast<UINT>(Value()->GetValue()));
  SetVisibility(fFeature->GetState());
}
