// The printer-defaults and password dialogs of the services page.
#include "toolbox/app/servicesdialogs.h"

#include <cstring>
#include <string>

#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/controls.h"
#include "platform/win32/window/messagebox.h"
#include "platform/win32/window/windowansi.h"
#include "toolbox/app/printerstatus.h"
#include "toolbox/app/toolboxapp.h"

namespace {

// Shows printer settings in dialogs and sends the user's changes back through CPrinterStatus. On
// opening, the defaults and link dialogs query the printer and set their controls from the
// records; on OK, OnCommand turns the controls back into values and sends them. All the dialogs
// get the printer from Status(), which may be null: they still open and close then, but send
// nothing. The link dialog opens the password dialog and hands its printer on.
constexpr uint16_t kQueryDarkness = 155;
constexpr uint16_t kQueryFirstDefault = 156;
constexpr uint16_t kQuerySecondDefault = 157;
constexpr uint16_t kValueDarkness = 602;
constexpr uint16_t kValueFirstDefault = 603;
constexpr uint16_t kValueSecondDefault = 604;
constexpr uint16_t kValuePassword = 608;
constexpr uint16_t kQueryLink = 149;
constexpr uint32_t kLinkRecordSize = 72;
// The name fills bytes 1 to 63 of the link record, up to this byte.
constexpr size_t kLinkModeAt = 64;
constexpr uint16_t kValueLinkMode = 605;
constexpr uint16_t kValueLinkReset = 606;
constexpr uint16_t kValueLinkName = 607;
constexpr int kLinkNameChars = 59;
constexpr int kPasswordChars = 15;

// Adds the entries in table order, and Select and Selected use the same index for table and combo
// box, so the box must not sort its items.
template <size_t N>
void Fill(HWND window, int combo, const DefaultsEntry (&list)[N]) {
  SendDlgItemMessageA(window, combo, CB_RESETCONTENT, 0, 0);
  for (const DefaultsEntry& e : list) {
    const std::string text = ToolboxString(e.fString, 100);
    SendDlgItemMessageA(window, combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
}

// A value that isn't in the table selects nothing, and Selected then reads the box as 0.
template <size_t N>
void Select(HWND window, int combo, const DefaultsEntry (&list)[N], uint8_t value) {
  for (size_t i = 0; i < N; ++i)
    if (list[i].fValue == value) {
      SendDlgItemMessageA(window, combo, CB_SETCURSEL, i, 0);
      return;
    }
}

template <size_t N>
uint32_t Selected(HWND window, int combo, const DefaultsEntry (&list)[N]) {
  // Without a selection this is -1, so the sign is tested before the cast to an unsigned type.
  const LRESULT at = SendDlgItemMessageA(window, combo, CB_GETCURSEL, 0, 0);
  return at >= 0 && static_cast<size_t>(at) < N ? list[at].fValue : 0;
}

void SetWord(CPrinterStatus& status, uint16_t id, uint32_t value) {
  // The printer takes these as 32-bit values with a size argument of 0.
  status.SetValue(id, &value, 0);
}

// Overwrites a secret so that no copy stays in memory once it is sent.
void Wipe(char* text, size_t size) {
  // Volatile keeps the compiler from dropping these writes, which it otherwise could because the
  // buffer isn't read again.
  volatile char* p = text;
  for (size_t i = 0; i < size; ++i) p[i] = 0;
}

}  // namespace

CPrinterValueDialog::CPrinterValueDialog(uint32_t templateId, HWND parent)
    : CToolboxDialog(nullptr, templateId, parent) {}

// A status set on the dialog goes before the application's current one. The latter is looked up on
// every call and not kept, so callers must test for null each time.
CPrinterStatus* CPrinterValueDialog::Status() const {
  if (fStatus) return fStatus;
  CToolboxApp* app = CToolboxApp::Instance();
  return app ? app->CurrentStatus() : nullptr;
}

CPrinterDefaultsDialog::CPrinterDefaultsDialog(HWND parent)
    : CPrinterValueDialog(kPrinterDefaultsTemplate, parent) {}

INT_PTR CPrinterDefaultsDialog::OnInitDialog(HWND window, HWND, LPARAM) {
  fWindow = window;
  Fill(window, kDefaultsFirstList, kFirstDefaults);
  Fill(window, kDefaultsSecondList, kSecondDefaults);
  CPrinterStatus* status = Status();
  if (!status) return 1;
  uint8_t record[3] = {};
  if (status->Query(kQueryDarkness, record, sizeof record)) {
    const uint8_t level = record[1];
    // Up to 33 is darkest, 67 to 100 lightest, and everything else normal. The values OnCommand
    // sends fall back into their own ranges: 0 is darkest, 66 normal and 100 lightest.
    const int radio = level <= 0x21                    ? kDefaultsDarkest
                      : level >= 0x43 && level <= 0x64 ? kDefaultsLightest
                                                       : kDefaultsNormal;
    // Clears every button whose id lies between the two given, so the three ids must be
    // consecutive, with the lightest first and the darkest last.
    CheckRadioButton(window, kDefaultsLightest, kDefaultsDarkest, radio);
  }
  if (status->Query(kQueryFirstDefault, record, sizeof record))
    Select(window, kDefaultsFirstList, kFirstDefaults, record[1]);
  if (status->Query(kQuerySecondDefault, record, sizeof record))
    Select(window, kDefaultsSecondList, kSecondDefaults, record[1]);
  return 1;
}

void CPrinterDefaultsDialog::OnCommand(HWND window, int id, HWND, UINT) {
  if (id == IDOK) {
    SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    if (CPrinterStatus* status = Status()) {
      // Normal is what remains when neither outer button is checked, so 66 is also sent when the
      // query failed and no button was ever set.
      const uint32_t darkness = IsDlgButtonChecked(window, kDefaultsDarkest) == BST_CHECKED    ? 0
                                : IsDlgButtonChecked(window, kDefaultsLightest) == BST_CHECKED ? 100
                                                                                               : 66;
      SetWord(*status, kValueDarkness, darkness);
      SetWord(*status, kValueSecondDefault, Selected(window, kDefaultsSecondList, kSecondDefaults));
      SetWord(*status, kValueFirstDefault, Selected(window, kDefaultsFirstList, kFirstDefaults));
    }
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    // The same result as Cancel, so the caller can't tell from it whether anything was sent.
    EndDialog(window, 2);
  } else if (id == IDCANCEL) {
    EndDialog(window, 2);
  }
}

CLinkSettingsDialog::CLinkSettingsDialog(HWND parent, const char* linkText)
    : CPrinterValueDialog(kLinkSettingsTemplate, parent) {
  // Copies one byte less than the array holds and leaves the last byte alone, so that byte must
  // already be zero.
  if (linkText) std::strncpy(fLinkText, linkText, sizeof fLinkText - 1);
}

INT_PTR CLinkSettingsDialog::OnInitDialog(HWND window, HWND, LPARAM) {
  fWindow = window;
  SetDlgItemTextA(window, kLinkText, fLinkText);
  CPrinterStatus* status = Status();
  uint8_t record[kLinkRecordSize] = {};
  // Without a printer or an answer the dialog still opens, with the link text but no name or mode.
  if (!status || !status->Query(kQueryLink, record, sizeof record)) return 1;
  const char* name = reinterpret_cast<const char*>(record + 1);
  // The name may fill its field without a terminator, so its length is limited to 63 bytes.
  SetDlgItemTextA(window, kLinkName, std::string(name, strnlen(name, kLinkModeAt - 1)).c_str());
  const uint8_t mode = record[kLinkModeAt];
  // Only the low four bits choose a button; a value other than 0, 2 or 15 leaves all three clear.
  // A mode of 0x32 checks the second mode and, through 0x30, the box as well.
  const int radio = (mode & 0xF) == 0    ? kLinkModeZero
                    : (mode & 0xF) == 2  ? kLinkModeTwo
                    : (mode & 0xF) == 15 ? kLinkModeFifteen
                                         : 0;
  if (radio) CheckRadioButton(window, kLinkModeTwo, kLinkModeZero, radio);
  CheckDlgButton(window, kLinkBoth, (mode & 0x30) ? BST_CHECKED : 0);
  return 1;
}

// The reverse of OnInitDialog, with 0x80 always added: mode two with the box checked gives 0x30 |
// 2 | 0x80 = 0xB2. The zero button needs no test, so having no button checked sends the same as
// zero.
uint8_t CLinkSettingsDialog::ModeByte(HWND window) const {
  uint8_t mode = IsDlgButtonChecked(window, kLinkBoth) == BST_CHECKED ? 0x30 : 0;
  if (IsDlgButtonChecked(window, kLinkModeTwo) == BST_CHECKED) mode |= 2;
  if (IsDlgButtonChecked(window, kLinkModeFifteen) == BST_CHECKED) mode |= 15;
  return static_cast<uint8_t>(mode | 0x80);
}

void CLinkSettingsDialog::OnCommand(HWND window, int id, HWND, UINT) {
  CPrinterStatus* status = Status();
  auto ask = [&](UINT text, UINT caption) {
    return MessageBoxA(window, ToolboxString(text).c_str(), ToolboxString(caption).c_str(),
                       MB_ICONWARNING | MB_OKCANCEL) == IDOK;
  };
  switch (id) {
    case kLinkPassword: {
      CPasswordDialog password(window);
      // Keeps both dialogs on the same printer.
      password.SetStatus(status);
      password.DoModal();
      break;
    }
    case kLinkReset:
      if (ask(2956, 2955) && status) SetWord(*status, kValueLinkReset, 255);
      break;
    case IDOK:
      // The question comes first, so it is asked even without a printer. Refusing it sends
      // nothing, but the dialog closes all the same.
      if (ask(2957, 2949) && status) {
        SetWord(*status, kValueLinkMode, ModeByte(window));
        // Tests whether the template has this control at all, not whether it is checked; without
        // it the name is shown but not sent.
        if (GetDlgItem(window, kLinkSendable)) {
          char name[kLinkNameChars + 1] = {};
          GetDlgItemTextA(window, kLinkName, name, sizeof name);
          char value[kLinkNameChars + 1] = {};
          std::memcpy(value, name, sizeof value);
          // All 60 bytes are sent, whatever the name's length. The edit's text is cut at 59
          // characters, so the last byte is a terminator.
          status->SetValue(kValueLinkName, value, kLinkNameChars + 1);
        }
      }
      EndDialog(window, 2);
      break;
    case IDCANCEL:
      EndDialog(window, 2);
      break;
    default:
      break;
  }
}

CPasswordDialog::CPasswordDialog(HWND parent) : CPrinterValueDialog(kPasswordTemplate, parent) {}

INT_PTR CPasswordDialog::OnInitDialog(HWND window, HWND, LPARAM) {
  fWindow = window;
  return 1;
}

// Sends the password only when both entries agree. Otherwise it warns and leaves the dialog open
// for another try.
void CPasswordDialog::OnCommand(HWND window, int id, HWND, UINT) {
  if (id == IDCANCEL) {
    EndDialog(window, 2);
    return;
  }
  if (id != IDOK) return;
  char entry[kPasswordChars + 1] = {};
  char again[kPasswordChars + 1] = {};
  GetDlgItemTextA(window, kPasswordEntry, entry, sizeof entry);
  GetDlgItemTextA(window, kPasswordAgain, again, sizeof again);
  const bool same = std::strcmp(entry, again) == 0;
  if (same) {
    // The 16 bytes are the whole buffer: up to 15 characters and the terminator.
    if (CPrinterStatus* status = Status()) status->SetValue(kValuePassword, entry, 16);
  }
  // Done before the message box, which would otherwise keep both copies in memory until the user
  // answers it.
  Wipe(entry, sizeof entry);
  Wipe(again, sizeof again);
  if (!same) {
    const std::string text = ToolboxString(2954);
    const std::string caption = ToolboxString(2953);
    MessageBoxA(window, text.c_str(), caption.c_str(), MB_ICONWARNING);
    return;
  }
  // The edits' own copies go too.
  SetDlgItemTextA(window, kPasswordEntry, "");
  SetDlgItemTextA(window, kPasswordAgain, "");
  // Tells the caller that the entries agreed, even if there was no printer to send them to.
  EndDialog(window, 1);
}
