// The advanced dialogs and the banner's hook that opens them.
#include "toolbox/app/advanceddialogs.h"

#include <cstdio>

#include "platform/outside/kvcommon.h"
#include "platform/outside/kvportcfg.h"
#include "platform/win32/base/module.h"
#include "platform/win32/window/windowansi.h"
#include "toolbox/app/supportservice.h"
#include "toolbox/app/toolboxapp.h"
#include "toolbox/app/toolboxpage.h"
#include "toolbox/services/captable.h"

namespace {

constexpr int kPrinterList = 943;
constexpr int kOutput6 = 1670, kOutput8 = 1671;
constexpr int kSafe0 = 1672, kSafe1 = 1673, kSafe2 = 1674;
constexpr int kDefaults = 1675;
constexpr int kModelNameItem = 11;
constexpr char kPortKind[] = "LPT";
constexpr char kOutputMode[] = "MaximumDataLinkOutputMode";
constexpr char kSafeMode[] = "EnableSafeMode";
// Compared with the whole wParam, so the left button, Shift and Ctrl must be down and nothing
// else: with the right button held as well the click is an ordinary one.
constexpr WPARAM kShiftCtrlClick = MK_LBUTTON | MK_SHIFT | MK_CONTROL;

bool Checked(HWND window, int id) { return IsDlgButtonChecked(window, id) == BST_CHECKED; }

// The settings object of the first supported model's "LPT" configuration,
// through the library beside the program (loaded once, never freed); null
// when the library or one of its entries is missing.
KvIoSettings* OpenSettings() {
  HMODULE library = LoadProgramModule(kPortConfigModuleName);
  if (!library) return nullptr;
  // This entry is only tested for being there; it is not called here.
  const bool registry = GetProcAddress(library, "_KVIORegistry@8") != nullptr;
  auto utilities =
      reinterpret_cast<KvIoUtilitiesEntry>(GetProcAddress(library, "_KVIoUtilities@0"));
  auto model =
      reinterpret_cast<KvIoRegistryModelEntry>(GetProcAddress(library, "_KVIORegistryModel@8"));
  if (!registry || !utilities || !model) return nullptr;
  // All three entries have been checked by now, so a library that lacks one is left without a
  // single call.
  utilities();
  // Starts zeroed, so the library is given an empty name when no model is supported or there is no
  // capability object.
  char name[257] = {};
  CISStringList names;
  GetAllSupportedRealnames(&names);
  if (const char* first = names.Find(1))
    if (CToolboxCap* cap = CToolboxCap::Instance())
      cap->GetStrData(first, kModelNameItem, name, sizeof name - 1);
  return model(kPortKind, name);
}

}  // namespace

CAdvancedEntryDialog::CAdvancedEntryDialog(HWND parent)
    : CToolboxDialog(nullptr, kAdvancedEntryTemplate, parent) {}

INT_PTR CAdvancedEntryDialog::OnInitDialog(HWND, HWND, LPARAM) { return 1; }

CAdvancedClosingDialog::CAdvancedClosingDialog(HWND parent)
    : CToolboxDialog(nullptr, kAdvancedClosingTemplate, parent) {}

INT_PTR CAdvancedClosingDialog::OnInitDialog(HWND, HWND, LPARAM) { return 1; }

CAdvancedIoDialog::CAdvancedIoDialog(HWND parent)
    : CToolboxDialog(nullptr, kAdvancedIoTemplate, parent) {}

INT_PTR CAdvancedIoDialog::OnInitDialog(HWND window, HWND, LPARAM) {
  // Kept for ApplyIoSettings, which takes no window and reads the buttons through this handle.
  fWindow = window;
  HWND combo = GetDlgItem(window, kPrinterList);
  CToolboxApp* app = CToolboxApp::Instance();
  if (CSList* printers = app ? app->GetPrinterList() : nullptr) {
    CSListIterator it(*printers);
    it.Head();
    const size_t count = printers->Count();
    for (uint8_t n = 0; n < count && it.IsValid(); ++n, it.GetNext()) {
      const auto* p = static_cast<const PrinterPortInfo*>(printers->Peek(it));
      // Skipping a null entry still advances the iterator, as that is done in the loop's header.
      if (!p) continue;
      char text[512];
      // The precision stops each copy at the size of its field, so a name that fills the field
      // without a closing zero is not read past its end.
      std::snprintf(text, sizeof text, "%.*s on %.*s", static_cast<int>(sizeof p->fPrinterName),
                    p->fPrinterName, static_cast<int>(sizeof p->fPortName), p->fPortName);
      SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
  }
  // Selects the first printer; with an empty list the combo box just stays without a selection.
  SendMessageA(combo, CB_SETCURSEL, 0, 0);
  KvIoSettings* settings = OpenSettings();
  // Without the library the dialog still opens with its printers, but no button is checked here.
  if (!settings) return 1;
  // The preset 8 is what shows when nothing is stored. A stored value other than 6 or 8, such as
  // 7, checks neither button.
  uint32_t output = 8;
  settings->ReadValue(kOutputMode, &output);
  if (output == 6) CheckDlgButton(window, kOutput6, BST_CHECKED);
  if (output == 8) CheckDlgButton(window, kOutput8, BST_CHECKED);
  uint32_t safe = 0;
  settings->ReadValue(kSafeMode, &safe);
  // The stored number is the offset from 1672: 2 checks 1674. A value above 2, such as 5, would
  // fall outside the group and checks nothing.
  if (safe <= 2) CheckDlgButton(window, kSafe0 + static_cast<int>(safe), BST_CHECKED);
  return 1;
}

void CAdvancedIoDialog::OnCommand(HWND window, int id, HWND control, UINT code) {
  // The values are written before the base class gets the command, so the buttons are read while
  // the dialog is still up. Cancel passes through without a write.
  if (id == IDOK) ApplyIoSettings();
  if (id == kDefaults) {
    // CheckDlgButton changes just the button it names, so the old choices have to be cleared one
    // by one. Nothing is stored until OK.
    CheckDlgButton(window, kOutput6, BST_UNCHECKED);
    CheckDlgButton(window, Checked(window, kSafe1) ? kSafe1 : kSafe2, BST_UNCHECKED);
    CheckDlgButton(window, kOutput8, BST_CHECKED);
    CheckDlgButton(window, kSafe0, BST_CHECKED);
  }
  CToolboxDialog::OnCommand(window, id, control, code);
}

void CAdvancedIoDialog::ApplyIoSettings() {
  // The settings are opened afresh, not kept from OnInitDialog, so the library sees its opening
  // calls a second time on OK.
  KvIoSettings* settings = OpenSettings();
  if (!settings) return;
  // With neither button checked nothing is written, which leaves a stored value that the dialog
  // cannot show, such as 7, as it was.
  if (Checked(fWindow, kOutput8))
    settings->WriteValue(kOutputMode, 8);
  else if (Checked(fWindow, kOutput6))
    settings->WriteValue(kOutputMode, 6);
  // The first checked button wins and its offset is the value, 1673 giving 1. With none checked
  // the stored value stays.
  for (int id = kSafe0; id <= kSafe2; ++id) {
    if (Checked(fWindow, id)) {
      settings->WriteValue(kSafeMode, static_cast<uint32_t>(id - kSafe0));
      break;
    }
  }
}

// Installed as the banner's window procedure, with the one it replaces kept in the window's
// GWLP_USERDATA. That slot must be filled before other messages arrive, as they are all passed on
// through it. The dialogs open in turn, each only after the one before it returned 1 (OK), and the
// matching click is answered with 0 even when the first dialog is cancelled.
LRESULT AdvancedSettingsHook(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_LBUTTONDOWN && wParam == kShiftCtrlClick) {
    if (CAdvancedEntryDialog(window).DoModal() == 1 && CAdvancedIoDialog(window).DoModal() == 1)
      CAdvancedClosingDialog(window).DoModal();
    return 0;
  }
  auto previous = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(window, GWLP_USERDATA));
  return CallWindowProcA(previous, window, message, wParam, lParam);
}
