// The device settings dialog.
#include "toolbox/app/devicesettings.h"

#include "platform/win32/window/windowansi.h"
#include "toolbox/app/pmlset.h"
#include "toolbox/app/printerstatus.h"
#include "toolbox/app/toolboxapp.h"
#include "toolbox/services/services.h"

namespace {

constexpr uint16_t kQuerySecondTrayOption = 147;
constexpr uint16_t kQueryDeviceSettings = 158;
constexpr uint16_t kValueSettingA = 609;
constexpr uint16_t kValueSettingB = 610;
// OnInitDialog loops over the ids from kA1 to kB2, so they must stay contiguous.
constexpr int kA1 = 3001, kA2 = 3002, kA0 = 3003, kB1 = 3004, kB2 = 3005;
constexpr PmlObjectId kObjectA{0, 6, {1, 4, 1, 3, 1, 6}};
constexpr PmlObjectId kObjectB{0, 6, {1, 4, 1, 3, 1, 1}};

// Null without an app or a current printer, so callers test the result each time.
CPrinterStatus* Current() {
  CToolboxApp* app = CToolboxApp::Instance();
  return app ? app->CurrentStatus() : nullptr;
}

bool Checked(HWND window, int id) { return IsDlgButtonChecked(window, id) == BST_CHECKED; }

void Enable(HWND window, int id, bool on) { EnableWindow(GetDlgItem(window, id), on); }

}  // namespace

CDeviceSettingsDialog::CDeviceSettingsDialog(HWND parent)
    : CToolboxDialog(nullptr, kDeviceSettingsTemplate, parent) {}

INT_PTR CDeviceSettingsDialog::OnInitDialog(HWND window, HWND, LPARAM) {
  InitDialogCommon(window);
  CPrinterStatus* status = Current();
  if (status && status->GetRecord()) SetPrinterName(status->GetRecord()->fPrinterName);
  bool show = true;
  uint8_t option[16] = {};
  // When this query gets no answer, the choices stay open, as if the option bit were set.
  if (status && status->Query(kQuerySecondTrayOption, option, sizeof option)) {
    // With the bit clear, all five buttons are disabled with A at 0 and B at 1. OK still sends
    // these values, whatever the printer reported.
    if (!(option[8] & 1)) {
      for (int id = kA1; id <= kB2; ++id) Enable(window, id, false);
      CheckDlgButton(window, kA0, BST_CHECKED);
      CheckDlgButton(window, kB1, BST_CHECKED);
      show = false;
    }
  }
  uint8_t settings[12] = {};
  // Asked even when the choices were fixed above, so a missing answer ends the dialog in either
  // case.
  if (!status || !status->Query(kQueryDeviceSettings, settings, sizeof settings)) {
    EndDialog(window, 2);
    DisplayHardwareInfo(GetPrinterName(), "", 0, window);
    return 0;
  }
  if (show) {
    // Byte 1 holds A and byte 2 holds B. B's byte is read only in the default branch, because A =
    // 1 forces B to 2 and A = 2 forces B to 1.
    switch (settings[1]) {
      case 1:
        CheckDlgButton(window, kA1, BST_CHECKED);
        CheckDlgButton(window, kB2, BST_CHECKED);
        Enable(window, kB1, false);
        Enable(window, kB2, true);
        break;
      case 2:
        CheckDlgButton(window, kA2, BST_CHECKED);
        CheckDlgButton(window, kB1, BST_CHECKED);
        Enable(window, kB1, true);
        Enable(window, kB2, false);
        break;
      default:
        CheckDlgButton(window, kA0, BST_CHECKED);
        if (settings[2] == 1) CheckDlgButton(window, kB1, BST_CHECKED);
        if (settings[2] == 2) CheckDlgButton(window, kB2, BST_CHECKED);
        break;
    }
  }
  return 1;
}

void CDeviceSettingsDialog::OnCommand(HWND window, int id, HWND control, UINT code) {
  switch (id) {
    case IDOK:
      // Must run before EndDialog, since it reads the choices from the window's buttons.
      ApplyDeviceSettings();
      EndDialog(window, 1);
      return;
    // Applies the same pairing as OnInitDialog: choosing 1 for A leaves only 2 for B, and kA2 does
    // the reverse. The B button being ruled out is also unchecked, so ApplyDeviceSettings cannot
    // pick it up.
    case kA1:
      Enable(window, kB1, false);
      Enable(window, kB2, true);
      CheckDlgButton(window, kB1, BST_UNCHECKED);
      CheckDlgButton(window, kB2, BST_CHECKED);
      return;
    case kA2:
      Enable(window, kB2, false);
      Enable(window, kB1, true);
      CheckDlgButton(window, kB2, BST_UNCHECKED);
      CheckDlgButton(window, kB1, BST_CHECKED);
      return;
    // Frees both B buttons but leaves the current check mark alone.
    case kA0:
      Enable(window, kB1, true);
      Enable(window, kB2, true);
      return;
    default:
      CToolboxDialog::OnCommand(window, id, control, code);
  }
}

void CDeviceSettingsDialog::ApplyDeviceSettings() {
  const HWND window = GetWindow();
  // With no button of a group checked, its value is 0.
  const uint32_t a = Checked(window, kA1) ? 1 : Checked(window, kA2) ? 2 : 0;
  const uint32_t b = Checked(window, kB1) ? 1 : Checked(window, kB2) ? 2 : 0;
  CPrinterStatus* status = Current();
  if (status && status->IsNetworkOrShared()) {
    // A is set to 0 before B is written and gets its final value last, so B is not written under
    // the old A. With kA1 checked the writes are A = 0, B = 2, A = 1; with kA0 the first write is
    // already the final one.
    uint8_t zero = 0;
    status->SetValue(kValueSettingA, &zero, 1);
    // B goes out as the four bytes of the integer in memory, 2 as {2, 0, 0, 0}, whereas A is a
    // single byte.
    status->SetValue(kValueSettingB, &b, 4);
    if (a == 1 || a == 2) {
      const uint8_t byte = static_cast<uint8_t>(a);
      status->SetValue(kValueSettingA, &byte, 1);
    }
    return;
  }
  // Follows the same order as the bus writes, one request per step: with kA2 checked, A = 0, B =
  // 1, then A = 2.
  SendPmlSetRequest(GetPrinterName(), kObjectA, 0, 4, kPmlTypeSignedInteger);
  SendPmlSetRequest(GetPrinterName(), kObjectB, b, 4, kPmlTypeEnumeration);
  if (a == 1 || a == 2) SendPmlSetRequest(GetPrinterName(), kObjectA, a, 4, kPmlTypeSignedInteger);
}
