// Job storage on the Job Storage tab and in the Job Storage Settings
// dialog: the retention mode, the PIN, the user and job names and the job
// notification of the working device mode.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "oem/oemui/destinationpage.h"
#include "oem/oemui/featurerules.h"
#include "oem/oemui/oemmodule.h"
#include "oem/oemui/optitems.h"
#include "oem/oemui/uihelper.h"
#include "oem/shared/oemhelper.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/localheap.h"
#include "platform/win32/base/privateheap.h"
#include "platform/win32/base/sysinfo.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/gdi/gdiraster.h"
#include "platform/win32/system/codepage.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/messagebox.h"
#include "platform/win32/window/windowansi.h"

namespace {

// The longest user or job name that can be typed. The Windows user name is cut to the same length.
constexpr size_t kNameChars = 16;
// The index is the value kept in retentionMode: 0 off, 1 proof, 2 private, 3 quick copy, 4 stored.
// The ids must also be consecutive, since JobStorageCommand gets the mode as id - kIdModeOff.
constexpr int kModeRadios[] = {CDestinationPage::kIdModeOff, CDestinationPage::kIdModeProof,
                               CDestinationPage::kIdModePrivate, CDestinationPage::kIdModeQuickCopy,
                               CDestinationPage::kIdModeStored};
// Usable in every mode except off, like the notification controls below.
constexpr int kNameControls[] = {
    CDestinationPage::kIdUserGroup,    CDestinationPage::kIdWindowsUser,
    CDestinationPage::kIdCustomUser,   CDestinationPage::kIdUserName,
    CDestinationPage::kIdUserHint,     CDestinationPage::kIdJobGroup,
    CDestinationPage::kIdAutomaticJob, CDestinationPage::kIdCustomJob,
    CDestinationPage::kIdJobName,      CDestinationPage::kIdJobHint};
constexpr int kNotifyControls[] = {CDestinationPage::kIdNotifyGroup,
                                   CDestinationPage::kIdShowJobId};
// Two separate rules act on these: ShowPinControls decides whether they are visible for the
// printer, ApplyModeRules whether the mode lets them be used.
constexpr int kPinControls[] = {CDestinationPage::kIdPinGroup, CDestinationPage::kIdPin,
                                CDestinationPage::kIdPinLabel, CDestinationPage::kIdPinHint};

constexpr CDestinationPage::ControlText kTexts[] = {
    {CDestinationPage::kIdModeGroup, 836, u"Job Retention Mode"},
    {CDestinationPage::kIdModeOff, 837, u"O&ff"},
    {CDestinationPage::kIdModeProof, 838, u"Proof and &Hold"},
    {CDestinationPage::kIdModePrivate, 839, u"Private &Job"},
    {CDestinationPage::kIdModeQuickCopy, 840, u"Q&uick Copy"},
    {CDestinationPage::kIdModeStored, 841, u"S&tored Job"},
    {CDestinationPage::kIdRequirePin, 842, u"&Require PIN to Print"},
    {CDestinationPage::kIdNotifyGroup, 3060, u"Job Notification Options"},
    {CDestinationPage::kIdShowJobId, 3061, u"Displ&ay Job ID when printing"},
    {CDestinationPage::kIdUserGroup, 3078, u"User Name"},
    {CDestinationPage::kIdWindowsUser, 3056, u"&Windows User Name"},
    {CDestinationPage::kIdCustomUser, 3109, u"Cu&stom"},
    {CDestinationPage::kIdJobGroup, 3079, u"Job Name"},
    {CDestinationPage::kIdAutomaticJob, 793, u"Automat&ic"},
    {CDestinationPage::kIdCustomJob, 3110, u"Custo&m"},
    {CDestinationPage::kIdPinGroup, 3080, u"PIN"},
    {CDestinationPage::kIdPinLabel, 3059, u"PI&N to Print"},
    {CDestinationPage::kIdPinHint, 848, u"(0-9)"},
    {CDestinationPage::kIdHelp, 797, u"&Help"},
    {IDOK, 849, u"&OK"},
    {IDCANCEL, 850, u"&Cancel"},
};

// Control and help topic pairs, closed by a zero pair.
constexpr DWORD kNone = DWORD(-1);
constexpr DWORD kJobStorageHelp[] = {
    234, 15125, 235, 15124, 236, 15126, 237, 15127, 238, 15128, 239, 15253, 240, 15215, 241, 15218,
    242, 15132, 244, 15132, 348, 15213, 349, 15214, 350, 15216, 351, 15217, 357, 15219, 352, kNone,
    354, kNone, 356, kNone, 358, kNone, 232, kNone, 383, kNone, 243, kNone, 246, kNone, 247, kNone,
    245, kNone, 353, kNone, 285, 15054, 355, 15208, 359, 15209, 360, 15210, 0,   0};

// Reads at most 255 characters. The buffer starts zeroed, so a control that does not exist gives
// an empty text.
std::u16string Text(HWND window, int id) {
  WCHAR text[256] = {};
  GetDlgItemTextW(window, id, text, 256);
  return KvWide(text);
}

// A control that was destroyed answers 0 and so reads as unchecked. Callers rely on this after
// LayoutRetentionModes has removed radios.
bool Checked(HWND window, int id) {
  return SendDlgItemMessageW(window, id, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void Enable(HWND window, const int* ids, size_t n, bool on) {
  for (size_t i = 0; i < n; ++i) EnableWindow(GetDlgItem(window, ids[i]), on);
}

void Show(HWND window, const int* ids, size_t n, bool on) {
  for (size_t i = 0; i < n; ++i) ShowWindow(GetDlgItem(window, ids[i]), on ? SW_SHOW : SW_HIDE);
}

// The double quote is refused although it is printable. An empty text passes, so callers that need
// a name test for that themselves.
bool PrintableAscii(const std::u16string& text) {
  return std::all_of(text.begin(), text.end(),
                     [](char16_t c) { return c >= 0x20 && c <= 0x7E && c != u'"'; });
}

// Keeps the last four digits and pads with zeros: 42 gives "0042", 12345 gives "2345".
std::u16string Pin(DWORD value) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d", static_cast<int>(value % 10000));
  return KvFromUtf8(text);
}

// Looks at the first four characters and skips what is not a digit: "0042" gives 42, "12a4" gives
// 124, an empty text gives 0.
DWORD PinNumber(const std::u16string& text) {
  DWORD n = 0;
  for (char16_t c : text.substr(0, 4))
    if (c >= u'0' && c <= u'9') n = n * 10 + static_cast<DWORD>(c - u'0');
  return n;
}

// The mode of the checked radio; stored job when none of the first four.
DWORD CheckedMode(HWND window) {
  for (DWORD m = 0; m < 4; ++m)
    if (Checked(window, kModeRadios[m])) return m;
  return 4;
}

// Older than Windows XP: neither NT 5.1 or later nor a platform above 2.
bool BeforeXp() {
  OSVERSIONINFOW v{};
  v.dwOSVersionInfoSize = sizeof v;
  if (!GetVersionExW(&v)) return false;
  if (v.dwPlatformId > 2) return false;
  return v.dwPlatformId < 2 || v.dwMajorVersion < 5 ||
         (v.dwMajorVersion == 5 && v.dwMinorVersion < 1);
}

}  // namespace

// Tells whether the printer's default device mode carries this driver's private part, judged by
// its first four bytes. A printer that cannot be queried, or has no device mode, gives FALSE.
BOOL PrinterHasPrivDevmode(HANDLE printer) {
  PRINTER_INFO_2W* info = nullptr;
  if (!OemHelper().GetPrinterInfo2(printer, nullptr, nullptr, &info) || !info) return FALSE;
  BOOL has = FALSE;
  const DEVMODEW* dm = info->pDevMode;
  // The private bytes start at dmSize, right after the public part. At least four must exist
  // before the word is read, and it is copied out because that place need not be aligned.
  if (dm && dm->dmDriverExtra >= 4) {
    DWORD word = 0;
    std::memcpy(&word, reinterpret_cast<const BYTE*>(dm) + dm->dmSize, 4);
    has = word == 0x56495250;
  }
  // Freed last, because pDevMode points into the same block.
  LocalFree(info);
  return has;
}

// Cleared first, so a missing setting, a failed read or a value over 254 characters leaves no
// encoding. Names are then held to printable ASCII, as for anything other than "UTF8".
void CDestinationPage::ReadEncoding(PageContext& context) {
  LPWSTR text = nullptr;
  fEncoding.clear();
  if (context.featureRules && context.featureRules->sheetParam &&
      GetDriverSetting(context.featureRules->sheetParam, u"KVPJLEncoding", &text) == kOptionDone &&
      text && KvWideLength(text) <= 254)
    fEncoding = KvToUtf8(KvWide(text));
  LocalFree(text);
}

// Sets which controls are usable for a mode and shows its description. It reads the PIN check box,
// so that box must be up to date before the call.
void CDestinationPage::ApplyModeRules(HWND window, DWORD mode) {
  // An unknown mode is treated as off, which also keeps the string id below within 175 to 179.
  if (mode > 4) mode = 0;
  const bool on = mode != 0;
  Enable(window, kNameControls, std::size(kNameControls), on);
  Enable(window, kNotifyControls, std::size(kNotifyControls), on);
  EnableWindow(GetDlgItem(window, kIdRequirePin), mode == 4);
  // A private job needs a PIN in any case, a stored job only when the box is checked.
  const bool pin = mode == 2 || (mode == 4 && Checked(window, kIdRequirePin));
  // Skipped where the PIN controls are hidden, so that they stay disabled as ShowPinControls left
  // them.
  if (PinShown(window)) Enable(window, kPinControls, std::size(kPinControls), pin);
  WCHAR text[kUiTextChars] = {};
  if (!LoadResString(175 + mode, text)) text[0] = 0;
  SetDlgItemTextW(window, kIdDescription, text);
}

void CDestinationPage::ShowPinControls(HWND window, const PageContext& context) {
  const auto* sheet = Sheet() ? static_cast<const OemPrivateDevmode*>(Sheet()->pOEMDM) : nullptr;
  const bool shown = !(sheet && sheet->printerCode == 4);
  (void)context;
  // Remembered for each window: ApplyModeRules, ShowNames, StoreJobStorage and the PIN check box
  // consult it. This must therefore run before ShowNames fills the window.
  PinShown(window) = shown;
  Show(window, kPinControls, std::size(kPinControls), shown);
  // Disabled here because ApplyModeRules leaves hidden PIN controls alone and would not do it.
  if (!shown) Enable(window, kPinControls, std::size(kPinControls), false);
}

// Removes the radios of modes the printer does not allow and closes the gaps. With modes 0, 2 and
// 4 allowed, mode 2 moves to the second place, mode 4 to the third, and the PIN check box to the
// height of the fourth.
void CDestinationPage::LayoutRetentionModes(HWND window, OemPrivateDevmode* sheet) {
  if (!sheet || sheet->hardDiskConstraint != 1) return;
  // Which list of allowed modes applies depends on whether a hard disk is installed. Both are
  // indexed by mode.
  const DWORD* allowed =
      sheet->hardDiskInstalled ? sheet->hdInstalledList : sheet->hdNotInstalledList;
  RECT slots[5] = {};
  int width = 0, height = 0;
  // All places are measured before anything moves or is destroyed, since the loop below still
  // needs the original positions.
  for (int m = 0; m < 5; ++m)
    GetControlRect(window, GetDlgItem(window, kModeRadios[m]), &slots[m], &width, &height);
  bool destroyed = false;
  int slot = 0;
  for (int m = 0; m < 5; ++m) {
    HWND radio = GetDlgItem(window, kModeRadios[m]);
    if (!allowed[m]) {
      DestroyWindow(radio);
      // The PIN check box belongs to the stored job and goes with it.
      if (m == 4) DestroyWindow(GetDlgItem(window, kIdRequirePin));
      destroyed = true;
      continue;
    }
    const RECT& r = slots[m];
    SetWindowPos(radio, nullptr, slots[slot].left, slots[slot].top, r.right - r.left,
                 r.bottom - r.top, SWP_NOZORDER);
    // With all five modes kept, the stored job is in the last place and the check box stays where
    // it is.
    if (m == 4 && slot + 1 < 5) {
      HWND box = GetDlgItem(window, kIdRequirePin);
      RECT b{};
      GetControlRect(window, box, &b, &width, &height);
      SetWindowPos(box, nullptr, b.left, slots[slot + 1].top, 0, 0, SWP_NOZORDER | SWP_NOSIZE);
    }
    // Advances for kept modes only, so `slot` is never ahead of `m`.
    ++slot;
  }
  if (destroyed && (sheet->retentionMode == 3 || sheet->retentionMode == 4))
    sheet->retentionMode = 0;
}

// Fills the window from the working device mode. Where a default applies, it is also written back
// into the device mode, so fWindowsUser and fAutoJobName must have been set before.
void CDestinationPage::ShowNames(PageContext& context, HWND window) {
  OemPrivateDevmode& w = context.featureRules->workingDevmode;
  // Setting the texts makes the edit controls send EN_CHANGE. While this is true JobStorageCommand
  // ignores it; otherwise filling a box could switch its radio to custom and read back a
  // half-filled window.
  fShowing = true;
  if (w.customUserName) {
    CheckRadioButton(window, kIdWindowsUser, kIdCustomUser, kIdCustomUser);
  } else {
    CheckRadioButton(window, kIdWindowsUser, kIdCustomUser, kIdWindowsUser);
    OemSetFieldText(w.jobUserName, fWindowsUser);
  }
  if (w.useCustomJobName) {
    CheckRadioButton(window, kIdAutomaticJob, kIdCustomJob, kIdCustomJob);
  } else {
    CheckRadioButton(window, kIdAutomaticJob, kIdCustomJob, kIdAutomaticJob);
    OemSetFieldText(w.jobName, fAutoJobName);
  }
  SendDlgItemMessageW(window, kIdShowJobId, BM_SETCHECK, w.showJobStorageDlg ? BST_CHECKED : 0, 0);
  SendDlgItemMessageW(window, kIdRequirePin, BM_SETCHECK, w.requirePin == 1 ? BST_CHECKED : 0, 0);
  // A value out of range is shown as off. It also keeps one radio checked whatever the device mode
  // holds.
  const DWORD mode = w.retentionMode <= 4 ? w.retentionMode : 0;
  for (DWORD m = 0; m < 5; ++m)
    SendDlgItemMessageW(window, kModeRadios[m], BM_SETCHECK, m == mode ? BST_CHECKED : 0, 0);
  // After the PIN check box has been set, because the rule for the stored job reads it.
  ApplyModeRules(window, mode);
  // Without "UTF8", a stored name that is empty or not printable ASCII is replaced by its default
  // before it is shown.
  if (fEncoding != "UTF8") {
    const std::u16string user = OemFieldText(w.jobUserName), job = OemFieldText(w.jobName);
    if (user.empty() || !PrintableAscii(user)) OemSetFieldText(w.jobUserName, fWindowsUser);
    if (job.empty() || !PrintableAscii(job)) OemSetFieldText(w.jobName, fAutoJobName);
  }
  SetDlgItemTextW(window, kIdUserName, OemFieldText(w.jobUserName).c_str());
  SetDlgItemTextW(window, kIdJobName, OemFieldText(w.jobName).c_str());
  if (PinShown(window)) SetDlgItemTextW(window, kIdPin, Pin(w.jobPin).c_str());
  fShowing = false;
}

// First fill of the tab or the dialog. The order matters: default names first, then the layout of
// the modes, then the PIN controls, and ShowNames after all of these because it uses their
// results. It expects fEncoding to be set already.
void CDestinationPage::ShowJobStorage(PageContext& context, HWND window) {
  const OemHelper helper;
  // The automatic job name and the Windows user name.
  WCHAR text[kUiTextChars] = {};
  fAutoJobName.clear();
  if (LoadResString(3058, text)) {
    std::u16string name = KvWide(text);
    helper.ReplaceUndisplayableChars(&name, fEncoding.c_str());
    // A name whose characters between the first and last are all '~' says nothing to the user.
    // "<~~~>" is dropped for the built-in text, while "<A~~>" is kept.
    const bool inner = name.size() > 2 && std::all_of(name.begin() + 1, name.end() - 1,
                                                      [](char16_t c) { return c == u'~'; });
    if (!name.empty() && !inner) fAutoJobName = name;
  }
  if (fAutoJobName.empty()) fAutoJobName = u"<Automatic>";
  WCHAR user[257] = {};
  DWORD chars = 256;
  fWindowsUser.clear();
  if (GetUserNameW(user, &chars)) {
    std::u16string name = KvWide(user);
    // Raises a to z and leaves other letters alone. With the cut below, "officeworkstation1"
    // becomes "OFFICEWORKSTATIO".
    for (char16_t& c : name)
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    name = name.substr(0, kNameChars);
    helper.ReplaceUndisplayableChars(&name, fEncoding.c_str());
    fWindowsUser = name;
  }
  // Reached when the name cannot be read or is empty. The built-in text makes sure the default is
  // there even without the string resource.
  if (fWindowsUser.empty())
    fWindowsUser = LoadResString(174, text) ? KvWide(text) : std::u16string(u"USER");
  // Texts and the modes the printer allows.
  SetTexts(window, kTexts, std::size(kTexts));
  // The hints describe the restricted character set, so they are hidden when the encoding is
  // "UTF8".
  const bool hints = fEncoding != "UTF8";
  for (int id : {kIdUserHint, kIdJobHint}) {
    SetControlResText(847, GetDlgItem(window, id), u"A - Z, 0 - 9");
    ShowWindow(GetDlgItem(window, id), hints ? SW_SHOW : SW_HIDE);
  }
  auto* sheet = Sheet() ? static_cast<OemPrivateDevmode*>(Sheet()->pOEMDM) : nullptr;
  LayoutRetentionModes(window, sheet);
  OemPrivateDevmode& w = context.featureRules->workingDevmode;
  // The layout may have destroyed the radio of the current mode, which then falls back to off. The
  // range test comes first because the mode indexes the array.
  if (w.retentionMode <= 4 && !GetDlgItem(window, kModeRadios[w.retentionMode]))
    w.retentionMode = 0;
  ShowPinControls(window, context);
  SetDlgItemTextW(window, kIdJobName, fAutoJobName.c_str());
  ShowNames(context, window);
  // The limits hold for typing and pasting. Text set by the program is not cut by them.
  SendDlgItemMessageW(window, kIdUserName, EM_LIMITTEXT, kNameChars, 0);
  SendDlgItemMessageW(window, kIdJobName, EM_LIMITTEXT, kNameChars, 0);
  SendDlgItemMessageW(window, kIdPin, EM_LIMITTEXT, 4, 0);
  // Hides the notification controls only if the system is older than XP and the printer's device
  // mode has the private part. The system is tested first, which saves the printer query on newer
  // ones.
  if (BeforeXp() && Sheet() && PrinterHasPrivDevmode(Sheet()->hPrinter))
    for (int id : kNotifyControls) {
      ShowWindow(GetDlgItem(window, id), SW_HIDE);
      EnableWindow(GetDlgItem(window, id), FALSE);
    }
}

// Shows the working device mode again without working out the defaults or the layout anew, so
// ShowJobStorage must have run for this window.
void CDestinationPage::RefreshJobStorage(PageContext& context, HWND window) {
  ShowPinControls(window, context);
  ShowNames(context, window);
}

// Checks one name box and corrects it, the user name's or the job name's. False means that the
// text was changed and the focus moved. An empty box quietly takes the default and counts as fine.
bool CDestinationPage::CheckNameBox(HWND window, bool user) {
  const int box = user ? kIdUserName : kIdJobName;
  const int byDefault = user ? kIdWindowsUser : kIdAutomaticJob;
  const int custom = user ? kIdCustomUser : kIdCustomJob;
  const std::u16string& fallback = user ? fWindowsUser : fAutoJobName;
  std::u16string text = Text(window, box);
  // The text is set before the radio on purpose. Setting it sends EN_CHANGE, which may switch a
  // checked default radio to custom, and the radio set afterwards settles it.
  auto takeDefault = [&](bool focus) {
    SetDlgItemTextW(window, box, fallback.c_str());
    CheckRadioButton(window, byDefault, custom, byDefault);
    if (focus) SetFocus(GetDlgItem(window, byDefault));
  };
  if (text.empty()) {
    takeDefault(false);
    return true;
  }
  // Works on `text` in place, so the tests below see the name after replacement.
  const bool replaced = OemHelper().ReplaceUndisplayableChars(&text, fEncoding.c_str());
  // A name that the storage rule would replace by the default (one of
  // characters 128 to 255 under "8bitEncoding") is told as a replaced one.
  const bool notStored = fEncoding != "UTF8" && !text.empty() && !PrintableAscii(text);
  bool moved = false;
  if (text.empty() || notStored) {
    takeDefault(true);
    moved = true;
  } else if (replaced) {
    SetDlgItemTextW(window, box, text.c_str());
    // A corrected name that happens to equal the default selects the default's radio, not custom.
    CheckRadioButton(window, byDefault, custom, text == fallback ? byDefault : custom);
    SetFocus(GetDlgItem(window, box));
    moved = true;
  }
  // The box already holds its corrected text when the message appears. If the strings cannot be
  // loaded, the built-in English ones are shown.
  if (replaced || notStored) {
    WCHAR message[kUiTextChars] = {}, caption[kUiTextChars] = {};
    if (!LoadResString(kIdsNotDisplayable, message))
      KvCopyWide(
          u"One or more characters entered are not displayable on the control panel, and "
          u"have been replaced with a '~'",
          message, kUiTextChars);
    if (!LoadResString(kIdsNotDisplayableCaption, caption))
      KvCopyWide(u"Error", caption, kUiTextChars);
    MessageBoxW(window, message, caption, MB_ICONINFORMATION);
  }
  return !moved;
}

// Copies the controls into the working device mode and tells whether it now differs from the
// sheet's own. Without a sheet there is nothing to compare with, and the answer is true.
bool CDestinationPage::WriteJobStorage(PageContext& context, HWND window) {
  OemPrivateDevmode& w = context.featureRules->workingDevmode;
  const auto* sheet = Sheet() ? static_cast<const OemPrivateDevmode*>(Sheet()->pOEMDM) : nullptr;
  // Reads as stored job when no radio is checked, so the window must have been filled by ShowNames
  // before.
  w.retentionMode = CheckedMode(window);
  w.showJobStorageDlg = Checked(window, kIdShowJobId) ? 1 : 0;
  w.customUserName = Checked(window, kIdCustomUser) ? 1 : 0;
  w.useCustomJobName = Checked(window, kIdCustomJob) ? 1 : 0;
  w.requirePin = Checked(window, kIdRequirePin) ? 1 : 0;
  // The names: an empty one, or one outside printable ASCII without
  // "UTF8", takes its default.
  auto name = [&](int box, const std::u16string& fallback, DWORD* custom) {
    std::u16string text = Text(window, box).substr(0, 255);
    if (text.empty()) {
      *custom = 0;
      return fallback;
    }
    if (fEncoding != "UTF8" && !PrintableAscii(text)) return fallback;
    return text;
  };
  OemSetFieldText(w.jobUserName, name(kIdUserName, fWindowsUser, &w.customUserName));
  OemSetFieldText(w.jobName, name(kIdJobName, fAutoJobName, &w.useCustomJobName));
  w.jobPin = PinNumber(Text(window, kIdPin));
  if (!sheet) return true;
  return w.retentionMode != sheet->retentionMode ||
         w.showJobStorageDlg != sheet->showJobStorageDlg ||
         w.customUserName != sheet->customUserName ||
         w.useCustomJobName != sheet->useCustomJobName || w.requirePin != sheet->requirePin ||
         w.jobPin != sheet->jobPin ||
         OemFieldText(w.jobUserName) != OemFieldText(sheet->jobUserName) ||
         OemFieldText(w.jobName) != OemFieldText(sheet->jobName);
}

// Takes the values over when the tab is left or the dialog is closed with OK. Custom names are
// checked first, so that what WriteJobStorage reads is the corrected text.
void CDestinationPage::StoreJobStorage(PageContext& context, HWND window) {
  if (Checked(window, kIdCustomUser) && !Text(window, kIdUserName).empty())
    CheckNameBox(window, true);
  if (Checked(window, kIdCustomJob) && !Text(window, kIdJobName).empty())
    CheckNameBox(window, false);
  OemPrivateDevmode& w = context.featureRules->workingDevmode;
  // Kept because WriteJobStorage overwrites it with whatever the box holds, shown or not.
  const DWORD pin = w.jobPin;
  // Set here and not cleared, so one change is remembered even if a later pass finds none.
  if (WriteJobStorage(context, window)) fJobStorageChanged = TRUE;
  // The PIN is taken only while its controls are shown.
  if (!PinShown(window)) w.jobPin = pin;
}

// The property sheet is told either way, so setting a value back to what the sheet holds withdraws
// the page's change mark.
void CDestinationPage::JobStorageChanged(HWND window, PageContext& context) {
  const bool changed = WriteJobStorage(context, window);
  SendMessageW(GetParent(window), changed ? kPsmChanged : kPsmUnchanged,
               reinterpret_cast<WPARAM>(window), 0);
}

// Handles the controls for both windows. With `tab` true a change is written and reported at once.
// With false nothing the user enters is written until OK, which is how Cancel can drop it.
BOOL CDestinationPage::JobStorageCommand(PageContext& context, HWND window, WORD id, WORD code,
                                         bool tab) {
  if (fShowing) return FALSE;
  auto change = [&] {
    if (tab) JobStorageChanged(window, context);
  };
  switch (id) {
    case kIdModeOff:
    case kIdModeProof:
    case kIdModePrivate:
    case kIdModeQuickCopy:
    case kIdModeStored:
      if (code != BN_CLICKED) return FALSE;
      CheckRadioButton(window, kIdModeOff, kIdModeStored, id);
      // The distance from the first radio is the mode, for example 4 for the stored job.
      ApplyModeRules(window, static_cast<DWORD>(id - kIdModeOff));
      change();
      return TRUE;
    case kIdRequirePin:
      if (code != BN_CLICKED) return FALSE;
      if (PinShown(window))
        Enable(window, kPinControls, std::size(kPinControls), Checked(window, kIdRequirePin));
      change();
      return TRUE;
    case kIdShowJobId:
      if (code == BN_CLICKED) change();
      return TRUE;
    case kIdWindowsUser:
    case kIdCustomUser:
    case kIdAutomaticJob:
    case kIdCustomJob: {
      if (code != BN_CLICKED) return FALSE;
      const bool user = id == kIdWindowsUser || id == kIdCustomUser;
      CheckRadioButton(window, user ? kIdWindowsUser : kIdAutomaticJob,
                       user ? kIdCustomUser : kIdCustomJob, id);
      if (id == kIdWindowsUser) SetDlgItemTextW(window, kIdUserName, fWindowsUser.c_str());
      if (id == kIdAutomaticJob) SetDlgItemTextW(window, kIdJobName, fAutoJobName.c_str());
      // The user name keeps its text, selected so that typing replaces it. The job name below
      // starts empty instead.
      if (id == kIdCustomUser) {
        SendDlgItemMessageW(window, kIdUserName, EM_SETSEL, 0, -1);
        SetFocus(GetDlgItem(window, kIdUserName));
      }
      if (id == kIdCustomJob) {
        SetDlgItemTextW(window, kIdJobName, u"");
        SetFocus(GetDlgItem(window, kIdJobName));
      }
      // Comes after the boxes are filled, since it reads them back.
      change();
      return TRUE;
    }
    case kIdUserName:
    case kIdJobName: {
      const bool user = id == kIdUserName;
      const int byDefault = user ? kIdWindowsUser : kIdAutomaticJob;
      const int custom = user ? kIdCustomUser : kIdCustomJob;
      const std::u16string& fallback = user ? fWindowsUser : fAutoJobName;
      if (code == EN_KILLFOCUS) {
        // The user name is checked only when custom, as the Windows name was already made
        // displayable. The job name is checked in either case.
        if (!user || Checked(window, kIdCustomUser)) CheckNameBox(window, user);
        return TRUE;
      }
      // Entering the box under Automatic empties it and selects custom, so the user does not have
      // to delete the placeholder. Leaving it empty brings the default back through CheckNameBox.
      if (code == EN_SETFOCUS && !user && Checked(window, kIdAutomaticJob)) {
        SetDlgItemTextW(window, kIdJobName, u"");
        CheckRadioButton(window, kIdAutomaticJob, kIdCustomJob, kIdCustomJob);
        return TRUE;
      }
      // Editing a default name makes it custom. On the tab, a text equal to the default is the
      // program's own and is ignored. Once custom is checked, further typing does nothing here,
      // and StoreJobStorage reads the finished name.
      if (code == EN_CHANGE && Checked(window, byDefault)) {
        if (tab && Text(window, id) == fallback) return TRUE;
        CheckRadioButton(window, byDefault, custom, custom);
        change();
      }
      return TRUE;
    }
    case kIdPin: {
      const std::u16string text = Text(window, kIdPin);
      // A box left empty shows "0000", the same value an empty text is stored as.
      if (code == EN_KILLFOCUS && text.empty()) SetDlgItemTextW(window, kIdPin, Pin(0).c_str());
      if (code == EN_CHANGE) {
        // One character that is not a digit resets the whole PIN. Setting "0000" sends EN_CHANGE
        // again, but that text is all digits, so it does not repeat. The caret goes behind the
        // fourth digit.
        if (!text.empty() && !IsAllDigits(text.c_str())) {
          SetDlgItemTextW(window, kIdPin, Pin(0).c_str());
          SendDlgItemMessageW(window, kIdPin, EM_SETSEL, 4, 4);
        }
        change();
      }
      return TRUE;
    }
    default:
      return FALSE;
  }
}

// Converted to the ANSI code page because WinHelpA takes its path in that form. Empty without a
// sheet.
std::string CDestinationPage::HelpFile() const {
  const auto* sheet = Sheet() ? static_cast<const OemPrivateDevmode*>(Sheet()->pOEMDM) : nullptr;
  return sheet ? KvToCodePage(CP_ACP, OemFieldText(sheet->helpFile)) : std::string();
}

void CDestinationPage::HelpTopic(HWND control, DWORD topic) const {
  WinHelpA(control, HelpFile().c_str(), HELP_CONTEXT, topic);
}

// Hands over the table of pairs, from which the help program picks the topic of the control.
// HelpTopic instead names one topic directly.
void CDestinationPage::JobStorageHelp(HWND window, UINT command) const {
  WinHelpA(window, HelpFile().c_str(), command, reinterpret_cast<ULONG_PTR>(kJobStorageHelp));
}

// Messages of the tab. The values move between window and working device mode at two points: shown
// when the tab becomes active and stored when it is left. In between, single edits are written by
// JobStorageCommand.
INT_PTR CDestinationPage::JobStorageMessage(PageContext& context, HWND window, UINT message,
                                            WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      if (!TakeHeapBlock()) return FALSE;
      fJobTab = window;
      // Before ShowJobStorage, which uses the encoding to clean the default names and to choose
      // the hints.
      ReadEncoding(context);
      ShowJobStorage(context, window);
      RefreshJobStorage(context, window);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == kIdHelp && HIWORD(wParam) == BN_CLICKED) {
        HelpTopic(GetDlgItem(window, kIdHelp), kHelpTopic);
        return TRUE;
      }
      return JobStorageCommand(context, window, LOWORD(wParam), HIWORD(wParam), true);
    case WM_HELP: {
      const auto* help = reinterpret_cast<const HELPINFO*>(lParam);
      if (help) JobStorageHelp(static_cast<HWND>(help->hItemHandle), HELP_WM_HELP);
      return TRUE;
    }
    case WM_CONTEXTMENU:
      JobStorageHelp(reinterpret_cast<HWND>(wParam), HELP_CONTEXTMENU);
      return TRUE;
    case WM_PAINT: {
      // The logo only: this tab shows no preview.
      PAINTSTRUCT paint{};
      // BeginPaint and EndPaint must stay paired even for the logo alone, since they mark the
      // window as drawn. Without them WM_PAINT would keep coming.
      HDC dc = BeginPaint(window, &paint);
      DrawMaskedBitmap(window, dc, kLogoBitmap, kLogoMask, kLogoPlace, OemModuleInstance());
      EndPaint(window, &paint);
      return FALSE;
    }
    case WM_NOTIFY: {
      if (!lParam) return FALSE;
      ShowPinControls(window, context);
      const UINT code = reinterpret_cast<const NMHDR*>(lParam)->code;
      // Does not return: the message goes on to the base class below, after the tab has been
      // refreshed.
      if (code == PSN_SETACTIVE) {
        RefreshJobStorage(context, window);
        RaiseStartPage(context, kTabJobStorage);
      }
      // The property sheet sends this before an Apply too, so the values are in the working device
      // mode by then. The result 0 lets the page lose activation.
      if (code == PSN_KILLACTIVE) {
        StoreJobStorage(context, window);
        if (Sheet() && Sheet()->pOEMDM)
          static_cast<OemPrivateDevmode*>(Sheet()->pOEMDM)->startTab = kJobStorageTitleId;
        SetWindowLongPtrW(window, DWLP_MSGRESULT, 0);
        return TRUE;
      }
      if (code == PSN_RESET) {
        SendMessageW(GetParent(window), kPsmUnchanged, reinterpret_cast<WPARAM>(window), 0);
        return TRUE;
      }
      if (code == PSN_SETACTIVE || code == PSN_APPLY) {
        // The base keeps the tab to open on and commits at the last Apply;
        // this tab's values are the working device mode's already.
        return CPageBase::OnMessage(context, window, message, wParam, lParam);
      }
      return FALSE;
    }
    default:
      return FALSE;
  }
}

INT_PTR CDestinationPage::JobStoragePageProc(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
  return CPageBase::PageProc(window, message, wParam, lParam);
}

// Procedure of the Job Storage Settings dialog, which shares its controls and rules with the tab.
// OK stores through StoreJobStorage, while Cancel and closing the window store nothing.
INT_PTR CDestinationPage::JobStorageSettingsDlgProc(HWND window, UINT message, WPARAM wParam,
                                                    LPARAM lParam) {
  // Windows passes the context with this one message, so it is kept with the window for later
  // ones. Messages that arrive earlier find null and are left to the default handling.
  if (message == WM_INITDIALOG) SetWindowLongPtrW(window, DWLP_USER, lParam);
  auto* context = reinterpret_cast<PageContext*>(GetWindowLongPtrW(window, DWLP_USER));
  auto* page = context ? static_cast<CDestinationPage*>(context->page) : nullptr;
  // The handlers below use the working device mode without testing for it, so an incomplete
  // context has to stop here.
  if (!page || !context->featureRules || !page->Sheet() || !page->Sheet()->pOEMDM) {
    if (message == WM_INITDIALOG || message == WM_COMMAND) SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  switch (message) {
    case WM_INITDIALOG:
      page->SetControlResText(835, window, u"Job Storage Settings");
      page->ShowJobStorage(*context, window);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        page->StoreJobStorage(*context, window);
        EndDialog(window, IDOK);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(window, IDCANCEL);
        return TRUE;
      }
      // OK and Cancel are taken out above, so what arrives here are the job storage controls. The
      // false keeps edits from being written at once.
      return page->JobStorageCommand(*context, window, LOWORD(wParam), HIWORD(wParam), false);
    case WM_CLOSE:
      EndDialog(window, IDCANCEL);
      return TRUE;
    case WM_HELP: {
      const auto* help = reinterpret_cast<const HELPINFO*>(lParam);
      if (help) page->JobStorageHelp(static_cast<HWND>(help->hItemHandle), HELP_WM_HELP);
      return TRUE;
    }
    case WM_CONTEXTMENU:
      page->JobStorageHelp(reinterpret_cast<HWND>(wParam), HELP_CONTEXTMENU);
      return TRUE;
    default:
      return FALSE;
  }
}
