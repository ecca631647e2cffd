// The settings dialog: its options table, who may change it, what OK
// stores, and the Run and usage switches that follow two of its options.
#include "toolbox/app/settingsdialog.h"

#include <cstring>
#include <string>

#include "platform/outside/kvcommon.h"
#include "platform/win32/ansi/ansiapi.h"
#include "platform/win32/base/kernel.h"
#include "platform/win32/base/processa.h"
#include "platform/win32/base/sysinfo.h"
#include "platform/win32/gdi/screen.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/session/security.h"
#include "platform/win32/session/session.h"
#include "platform/win32/system/ansiinfo.h"
#include "platform/win32/thread/synch.h"
#include "platform/win32/window/htmlhelp.h"
#include "platform/win32/window/windowansi.h"
#include "toolbox/app/helpmap.h"
#include "toolbox/app/printerinfofile.h"
#include "toolbox/app/printerstatus.h"
#include "toolbox/app/toolboxapp.h"

namespace {

constexpr uint16_t kHelpMap = 1680;
// The resource and the key in it that LookupOptionWord reads the default word from; every default
// bit used below is a bit of that one word.
constexpr uint16_t kOptionTable = 1800;
constexpr uint32_t kOptionKey = 178;
constexpr uint32_t kCapHtmlHelp = 0x2000;
constexpr const char* kUsageWindowClass = "USAGETRAIL - KVCB";

// The check-box options in the order the dialog reads them.
struct Option {
  int fControl;
  const char* fName;
  // Bit position in fDefaults, used as the value's default when the store has none yet.
  unsigned fBit;
  // Set for an option whose name is a negative: a stored 1 leaves the box clear and a stored 0
  // checks it.
  bool fCheckedWhenZero;
};
// Each name is the value's key in the PerToolbox store, so changing one makes the dialog lose
// sight of what users have stored. A new row also needs its bit in the default word.
constexpr Option kShown[] = {
    {kShowErrors, "Display Error Messages", 0, false},
    {kAudioAlert, "AudioAlert", 1, false},
    {kSendMail, "Send Mail", 10, false},
    {kPaperAlerts, "Paper", 4, false},
    {kInkAlerts, "Ink", 7, false},
    {kHardwareAlerts, "Hardware", 5, false},
    {kWarningAlerts, "Warnings", 6, false},
    {kNetworkJobAlert, "Show Alert On Network Job Completion", 11, false},
    {kWebBusDialog, "DonotShowWebBusDialog", 8, true},
    {kBidiOption, "Enable Bi-di", 9, false},
    {kLaunchToolbox, "Launch Toolbox", 14, false},
    {kAutoSend, "AutoSend Enabled", 15, false},
};

// The alert options OK stores, in order, with their place in the status
// page's copy.
struct Saved {
  int fControl;
  const char* fName;
  // Read only when the dialog has no such control; otherwise the box itself decides the value.
  unsigned fBit;
  uint32_t AlertOptions::*fField;
};
// The launch, auto-send and "All Users" options are not in this table because SaveSettings has
// extra work to do for them.
constexpr Saved kSaved[] = {
    {kAudioAlert, "AudioAlert", 1, &AlertOptions::fAudio},
    {kShowErrors, "Display Error Messages", 0, &AlertOptions::fDisplay},
    {kSendMail, "Send Mail", 10, &AlertOptions::fMail},
    {kPaperAlerts, "Paper", 4, &AlertOptions::fPaper},
    {kInkAlerts, "Ink", 7, &AlertOptions::fInk},
    {kHardwareAlerts, "Hardware", 5, &AlertOptions::fHardware},
    {kWarningAlerts, "Warnings", 6, &AlertOptions::fWarnings},
};

// The alert options that follow "Display Error Messages".
constexpr int kFollowers[] = {kAudioAlert, kPaperAlerts, kHardwareAlerts, kWarningAlerts,
                              kInkAlerts};

// Controls a user who is not an administrator cannot change.
constexpr int kLockedLast = 1623;
// These ids lie just above kLockedLast (1624 to 1627), so the locking loop over the id range does
// not reach them.
constexpr int kAlsoLocked[] = {kWebBusDialog, kBidiOption, kLaunchToolbox, kAutoSend};

// Gives 0 or 1: for the word 0x4000, bit 14 gives 1 and bit 9 gives 0.
uint16_t Bit(uint32_t word, unsigned bit) { return static_cast<uint16_t>((word >> bit) & 1u); }

// Widens byte by byte, which is right for the plain ASCII key paths it is given. The cast to
// unsigned char keeps a byte above 0x7F from being sign-extended.
std::u16string Wide(const char* text) {
  std::u16string out;
  for (; *text; ++text) out.push_back(static_cast<unsigned char>(*text));
  return out;
}

// The structure's size has to be filled in before the call, or Windows refuses it. A failed call
// counts as "not 9x", so the caller goes on to the group check.
bool IsWindows9x() {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  return GetVersionExA(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
}

}  // namespace

// Looks for the built-in Administrators group among the groups of the caller's token. Any step
// that fails answers false, so a failure locks the dialog rather than opening it.
bool IsUserAdministrator() {
  // Windows 9x has no access tokens to ask, so its users all count as administrators.
  if (IsWindows9x()) return true;
  HANDLE token = nullptr;
  // The thread's own token comes first, since it differs from the process's while the thread
  // impersonates someone. ERROR_NO_TOKEN only means that it does not, and then the process token
  // is used; other errors end the check.
  if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) {
    if (GetLastError() != ERROR_NO_TOKEN) return false;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY | kReadControl, &token)) return false;
  }
  DWORD size = 0;
  // This call has no buffer and is expected to fail; it is made for the size it leaves in `size`.
  GetTokenInformation(token, TokenGroups, nullptr, 0, &size);
  bool member = false;
  // If the size query gave nothing usable, `size` is still too small for the structure and the
  // answer stays false.
  if (size >= sizeof(TOKEN_GROUPS)) {
    std::string block(size, '\0');
    if (GetTokenInformation(token, TokenGroups, block.data(), size, &size)) {
      SID_IDENTIFIER_AUTHORITY nt = {{0, 0, 0, 0, 0, SECURITY_NT_AUTHORITY_VALUE}};
      PSID administrators = nullptr;
      // Builds S-1-5-32-544, the well-known SID of the group. It is the same on every machine,
      // while the group's name changes with the language of Windows.
      if (AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0,
                                   0, 0, 0, 0, 0, &administrators)) {
        const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(block.data());
        for (DWORD i = 0; i < groups->GroupCount && !member; ++i)
          member = EqualSid(groups->Groups[i].Sid, administrators) != FALSE;
        FreeSid(administrators);
      }
    }
  }
  CloseHandle(token);
  return member;
}

// Empties `out` before anything can fail, so after a false result the caller still has a
// terminated string, unless it passed no buffer at all.
bool ReadEnableDisableDate(char* out, size_t size) {
  if (!out || size == 0) return false;
  out[0] = 0;
  HKEY key = nullptr;
  const LSTATUS opened = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kUsageKey, 0, KEY_ALL_ACCESS, &key);
  // A key that was just made holds no date yet, so this path answers false whether or not the
  // creation worked.
  if (opened == ERROR_FILE_NOT_FOUND) {
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, reinterpret_cast<LPCWSTR>(Wide(kUsageKey).c_str()), 0,
                        nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) == ERROR_SUCCESS)
      RegCloseKey(key);
    return false;
  }
  if (opened != ERROR_SUCCESS) return false;
  // One byte more than the 20 offered to the registry, so the text stays terminated even when the
  // stored value has no terminator.
  char text[21] = {};
  DWORD bytes = 20;
  DWORD type = 0;
  // A value longer than 20 bytes makes the query fail with ERROR_MORE_DATA, and one that is not
  // REG_SZ is turned down by the type test.
  const bool read = RegQueryValueExA(key, "EnableDisableDate", nullptr, &type,
                                     reinterpret_cast<BYTE*>(text), &bytes) == ERROR_SUCCESS &&
                    type == REG_SZ;
  RegCloseKey(key);
  if (!read) return false;
  const size_t length = strnlen(text, 20);
  // Cuts the text to the caller's buffer: 15 characters into a buffer of 10 keep 9, leaving room
  // for the terminator.
  const size_t kept = length < size ? length : size - 1;
  std::memcpy(out, text, kept);
  out[kept] = 0;
  return true;
}

// `owner` is used only for the browser check; the help windows themselves are opened for the
// application's main window. With no current printer status the WinHelp branch is taken.
void OpenDialogHelp(uint32_t htmlTopic, uint32_t winHelpTopic, HWND owner) {
  CToolboxApp* app = CToolboxApp::Instance();
  if (!app) return;
  CPrinterStatus* status = app->CurrentStatus();
  HWND main = app->GetMainWindow();
  char file[300] = {};
  if (status && (status->CapabilityWord(0) & kCapHtmlHelp)) {
    // The browser check runs only when a help file path was found and HTML Help then failed to
    // open it.
    if (CToolboxApp::GetHtmlHelpFilePath(file, sizeof file) > 0 &&
        !HtmlHelpA(main, file, HH_HELP_CONTEXT, htmlTopic))
      CToolboxApp::CheckBrowser(owner);
  } else if (CToolboxApp::GetHelpFilePath(file, sizeof file, false) > 0) {
    WinHelpA(main, file, HELP_CONTEXT, winHelpTopic);
  }
}

CSettingsDialog::CSettingsDialog(HWND parent)
    : CToolboxDialog(nullptr,
                     CToolboxApp::Instance() && CToolboxApp::Instance()->IsRightToLeft()
                         ? kSettingsTemplateMirrored
                         : kSettingsTemplate,
                     parent) {
  fHelpMap.Load(fModule, kHelpMap);
}

// Fills the controls from the store for an administrator, or greys them for anyone else. The
// default word is looked up first because both the reads here and StateOf later fall back on it.
INT_PTR CSettingsDialog::OnInitDialog(HWND window, HWND, LPARAM) {
  fWindow = window;
  fDefaults = LookupOptionWord(fModule, kOptionTable, kOptionKey);
  fAdministrator = IsUserAdministrator();
  if (fAdministrator) {
    fMaySave = true;
    int error = 0;
    PerToolbox store(&error);
    if (!error) {
      for (const Option& o : kShown) {
        // Reading also writes: a value missing from the store is created with its default bit, so
        // merely opening the dialog fills a fresh store.
        const uint16_t value = store.RetrieveOrStoreWord(o.fName, Bit(fDefaults, o.fBit));
        // Only a stored 1 counts as on. For kWebBusDialog the test is turned round: 1 gives (true
        // != true), so unchecked, and 0 gives checked.
        CheckDlgButton(window, o.fControl, (value == 1) != o.fCheckedWhenZero ? 1 : 0);
        if (o.fControl == kBidiOption) fBidi = value;
        // The values as loaded are kept so that SaveSettings can tell whether the user changed
        // them.
        if (o.fControl == kLaunchToolbox) fLaunch = value;
        if (o.fControl == kAutoSend) fAutoSend = value;
      }
      // Has to come after the loop, since it reads the "Display Error Messages" box that the loop
      // has just set.
      EnableAlertOptions();
      char date[21] = {};
      if (ReadEnableDisableDate(date, sizeof date)) {
        // The text for sending switched on is 3112 and for switched off 3113, so fAutoSend must
        // already be loaded here.
        const std::string shown =
            FillFirstField(ToolboxString(fAutoSend == 1 ? 3112 : 3113, 128), date);
        SetDlgItemTextA(window, kUsageDateText, shown.c_str());
        EnableWindow(GetDlgItem(window, kUsageDateText), TRUE);
      }
      // The two job radio buttons share one stored value: 1 checks "all users", anything else
      // checks "own jobs".
      const uint16_t all = store.RetrieveOrStoreWord("All Users", Bit(fDefaults, 2));
      CheckDlgButton(window, kAllUsersJobs, all == 1 ? 1 : 0);
      CheckDlgButton(window, kOwnJobs, all == 1 ? 0 : 1);
    }
  } else {
    for (int id = 1610; id <= kLockedLast; ++id) EnableWindow(GetDlgItem(window, id), FALSE);
    for (int id : kAlsoLocked) EnableWindow(GetDlgItem(window, id), FALSE);
    // The second lock beside the grey controls: with this false, SaveSettings returns at once even
    // though OK still works.
    fMaySave = false;
  }
  InitDialogCommon(window);
  return 1;
}

void CSettingsDialog::OnCommand(HWND window, int id, HWND, UINT) {
  switch (id) {
    case IDOK:
      SaveSettings();
      EndDialog(window, 1);
      break;
    case IDCANCEL:
      // After this a SaveSettings call on the same dialog stores nothing.
      fMaySave = false;
      EndDialog(window, 2);
      break;
    case 9:
      OpenDialogHelp(4, 4, window);
      break;
    case kShowErrors:
      EnableAlertOptions();
      break;
    case kApplyDefaults:
      ApplyDefaults();
      break;
    default:
      break;
  }
}

INT_PTR CSettingsDialog::OnCtlColor(HWND, HDC dc, HWND, UINT) {
  // Without this the text would be drawn on its own solid background instead of on the brush
  // returned below.
  SetBkMode(dc, TRANSPARENT);
  return reinterpret_cast<INT_PTR>(GetBackgroundBrush());
}

// Greys or frees the alert boxes without touching their checks, so the user's choices are still
// there when messages are switched on again, and OK stores them even while grey.
void CSettingsDialog::EnableAlertOptions() {
  const BOOL on = IsDlgButtonChecked(fWindow, kShowErrors) == 1 ? TRUE : FALSE;
  for (int id : kFollowers) EnableWindow(GetDlgItem(fWindow, id), on);
}

// Changes the controls only; the store and the status page's copy stay as they are until OK, so
// Cancel undoes it.
void CSettingsDialog::ApplyDefaults() {
  const uint32_t d = fDefaults;
  // The followers are greyed by the same rule as in EnableAlertOptions, here taken from default
  // bit 0 instead of from the box.
  const BOOL shown = Bit(d, 0) ? TRUE : FALSE;
  CheckDlgButton(fWindow, kShowErrors, Bit(d, 0));
  CheckDlgButton(fWindow, kAudioAlert, Bit(d, 1));
  EnableWindow(GetDlgItem(fWindow, kAudioAlert), shown);
  CheckDlgButton(fWindow, kAllUsersJobs, Bit(d, 2));
  CheckDlgButton(fWindow, kOwnJobs, Bit(d, 3));
  const std::pair<int, unsigned> alerts[] = {
      {kPaperAlerts, 4}, {kHardwareAlerts, 5}, {kWarningAlerts, 6}, {kInkAlerts, 7}};
  for (auto [control, bit] : alerts) {
    CheckDlgButton(fWindow, control, Bit(d, bit));
    EnableWindow(GetDlgItem(fWindow, control), shown);
  }
  CheckDlgButton(fWindow, kWebBusDialog, Bit(d, 8));
  CheckDlgButton(fWindow, kBidiOption, Bit(d, 9));
  CheckDlgButton(fWindow, kLaunchToolbox, Bit(d, 14));
}

uint16_t CSettingsDialog::StateOf(int control, unsigned bit) const {
  if (!GetDlgItem(fWindow, control)) return Bit(fDefaults, bit);
  return IsDlgButtonChecked(fWindow, control) == 1 ? 1 : 0;
}

// Opens the store afresh and writes from the controls as they stand. Launch and auto-send have
// effects outside the store, and those run only when the value differs from the one loaded.
void CSettingsDialog::SaveSettings() {
  if (!fMaySave) return;
  int error = 0;
  PerToolbox store(&error);
  if (error) return;
  for (const Saved& s : kSaved) {
    const uint16_t value = StateOf(s.fControl, s.fBit);
    store.StoreWord(s.fName, value);
    // The status page's copy is optional: fPageOptions stays null unless SetPageOptions was
    // called.
    if (fPageOptions) fPageOptions->*s.fField = value;
  }
  const uint16_t launch = StateOf(kLaunchToolbox, 14);
  store.StoreWord("Launch Toolbox", launch);
  if (launch != fLaunch) UpdateRunValue(launch);
  // The control's presence is tested here, not left to StateOf, so that a dialog without the box
  // stores the default bit but never switches sending on or off.
  if (GetDlgItem(fWindow, kAutoSend)) {
    const uint16_t send = StateOf(kAutoSend, 15);
    if (send != fAutoSend) UpdateAutoSend(send);
  } else {
    store.StoreWord("AutoSend Enabled", Bit(fDefaults, 15));
  }
  const uint16_t all = StateOf(kAllUsersJobs, 2);
  store.StoreWord("All Users", all);
  if (fPageOptions) fPageOptions->fAllUsers = all;
}

// Gets the program's path before it opens the Run key, so a missing or unreadable path leaves that
// key untouched.
void CSettingsDialog::UpdateRunValue(uint16_t launch) {
  HKEY toolbox = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kToolboxKey, 0, KEY_READ, &toolbox) != ERROR_SUCCESS)
    return;
  char program[257] = {};
  DWORD bytes = 256;
  DWORD type = 0;
  const bool read = RegQueryValueExA(toolbox, "Executable", nullptr, &type,
                                     reinterpret_cast<BYTE*>(program), &bytes) == ERROR_SUCCESS &&
                    type == REG_SZ;
  RegCloseKey(toolbox);
  if (!read) return;
  HKEY run = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kStartupRunKey, 0, KEY_ALL_ACCESS, &run) != ERROR_SUCCESS)
    return;
  // Set only once the Run key is open; after an earlier return, fLaunch still differs and another
  // SaveSettings on this dialog tries again.
  fLaunch = launch;
  if (launch == 1) {
    // The path quoted: a folder with spaces cannot be read as a shorter
    // program's path with arguments.
    const std::string command = "\"" + std::string(program, strnlen(program, 256)) + "\" \"-i\"";
    // For the path C:\KV\tool.exe the value is "C:\KV\tool.exe" "-i", with both parts in quotes.
    RegSetValueExA(run, kRunValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                   static_cast<DWORD>(command.size()));
  } else {
    RegDeleteValueA(run, kRunValue);
  }
  RegCloseKey(run);
}

// Writes nothing to the store itself; both directions are handed to the application object.
// Switching on goes through the disclaimer, and the code below it is for switching off only.
void CSettingsDialog::UpdateAutoSend(uint16_t send) {
  fAutoSend = send;
  CToolboxApp* app = CToolboxApp::Instance();
  if (send == 1) {
    if (app) app->ShowUsageDisclaimer(true);
    return;
  }
  // Posted rather than sent, so the dialog does not wait for the other window to handle it.
  if (HWND agent = FindWindowA(kUsageWindowClass, nullptr)) PostMessageA(agent, WM_DESTROY, 1, 0);
  if (app) app->SetUsageReporting(1);
}
