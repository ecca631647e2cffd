// Control wrappers of the property pages.
#include "driverui/pages/wrapper.h"

#include "driverui/pages/feature.h"
#include "platform/win32/window/commctrl.h"

// Ties a feature to the dialog controls of an id list and sends them their shown and enabled
// state. Attach has to come first, as it supplies the dialog; Update then lets the subclass set
// the state before it refreshes the values. SetVisibility works through ShowAll and EnableAll,
// which remember the last flag and reach the single controls just when it changes.
GWrapper::GWrapper(GFeature* feature, const GControlPair* controls) : fFeature(feature) {
  for (const GControlPair* p = controls; p; ++p) {
    fControls.push_back(*p);
    if (p->controlId == 0) break;
  }
  // A null list still gets an end pair, so the size() - 1 in ControlCount can't wrap below 0.
  if (fControls.empty() || fControls.back().controlId != 0) fControls.push_back({0, 0});
}

GWrapper::~GWrapper() = default;

void GWrapper::Update(int32_t force) {
  UpdateState();
  Refresh(force);
}

int32_t GWrapper::OnCommand(UINT message, WPARAM, LPARAM) {
  if (message != WM_COMMAND) return 0;
  Store();
  return 1;
}

void GWrapper::InitControls() {}

bool GWrapper::OwnsWindow(HWND window) {
  // GetDlgItem gives null for an absent control, which a null window would otherwise match.
  if (!window) return false;
  for (size_t i = 0; i < ControlCount(); ++i)
    if (GetDlgItem(fDialog, GetControlId(i)) == window) return true;
  return false;
}

bool GWrapper::OwnsControlId(uint32_t id) {
  for (size_t i = 0; i < ControlCount(); ++i)
    if ((id & 0xFFFF) == GetControlId(i)) return true;
  return false;
}

bool GWrapper::IsSame(const GWrapper* other) { return other == this; }

const GControlPair* GWrapper::GetControlIds() { return fControls.data(); }

void GWrapper::SetVisibility(int16_t state) {
  switch (state) {
    case kStateEnabled:
      ShowAll(1);
      EnableAll(1);
      break;
    case kStateDisabled:
      ShowAll(1);
      EnableAll(0);
      break;
    case kStateHidden:
      ShowAll(0);
      EnableAll(0);
      break;
    default:
      break;
  }
}

void GWrapper::EnableAll(int32_t flag) {
  if (fEnabledKnown && fEnabled == (flag != 0)) return;
  fEnabledKnown = true;
  // Set before the loop, because EnableControl refuses to enable while fEnabled is false.
  fEnabled = flag != 0;
  for (size_t i = 0; i < ControlCount(); ++i) EnableControl(i, flag);
}

void GWrapper::EnableControl(size_t index, int32_t flag) {
  // A read-only sheet keeps every control disabled.
  if (fFeature && (fFeature->LockFlags() & 1)) flag = 0;
  if (flag == 0 || fEnabled)
    EnableWindow(GetDlgItem(fDialog, GetControlId(index)), flag ? TRUE : FALSE);
}

void GWrapper::ShowAll(int32_t flag) {
  if (fShownKnown && fShown == (flag != 0)) return;
  fShownKnown = true;
  fShown = flag != 0;
  for (size_t i = 0; i < ControlCount(); ++i) ShowControl(i, flag);
}

void GWrapper::ShowControl(size_t index, int32_t flag) {
  if (flag == 0 || fShown)
    ShowWindow(GetDlgItem(fDialog, GetControlId(index)), flag ? SW_SHOW : SW_HIDE);
}

HWND GWrapper::GetDialogWindow() { return fDialog; }

void GWrapper::Attach(HWND dialog) {
  fDialog = dialog;
  fShown = fEnabled = true;
  // Unknown states force the first ShowAll and EnableAll through, even when the flag equals the
  // true set above.
  fShownKnown = fEnabledKnown = false;
  InitControls();
}

uint16_t GWrapper::GetControlId(size_t index) const {
  return index < fControls.size() ? static_cast<uint16_t>(fControls[index].controlId) : 0;
}
