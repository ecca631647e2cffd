// The toolbox's settings dialog, run from the status page: the user's alert
// options, the web-service options, starting the toolbox with Windows and
// the automatic usage sending. Only administrators may change them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "toolbox/app/toolboxdialog.h"

struct AlertOptions;

inline constexpr uint32_t kSettingsTemplate = 178;
inline constexpr uint32_t kSettingsTemplateMirrored = 578;

// Settings dialog controls.
inline constexpr int kShowErrors = 1612;
inline constexpr int kAudioAlert = 1611;
inline constexpr int kSendMail = 1613;
inline constexpr int kPaperAlerts = 1619;
inline constexpr int kInkAlerts = 1620;
inline constexpr int kHardwareAlerts = 1621;
inline constexpr int kWarningAlerts = 1622;
inline constexpr int kNetworkJobAlert = 1623;
inline constexpr int kBidiOption = 1624;
inline constexpr int kWebBusDialog = 1625;
inline constexpr int kAutoSend = 1626;
inline constexpr int kLaunchToolbox = 1627;
inline constexpr int kAllUsersJobs = 1616;
inline constexpr int kOwnJobs = 1617;
inline constexpr int kUsageDateText = 1720;
inline constexpr int kApplyDefaults = 1675;

// The Run value that starts the toolbox with Windows.
inline constexpr const char* kStartupRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const char* kRunValue = "KVCBTOOLBOX";
inline constexpr const char* kToolboxKey = "SOFTWARE\\Kelvane\\KV Printers\\KVCB Toolbox\\";

// True on the Windows 9x family, and for a member of the built-in
// Administrators group.
bool IsUserAdministrator();
// The usage key's "EnableDisableDate" text (at most 20 bytes, terminated
// in `out`): true when read. A missing key is made, and answers false.
bool ReadEnableDisableDate(char* out, size_t size);

class CSettingsDialog : public CToolboxDialog {
 public:
  explicit CSettingsDialog(HWND parent);
  // The status page's copy of the alert options, which OK updates too.
  void SetPageOptions(AlertOptions* options) { fPageOptions = options; }

  INT_PTR OnInitDialog(HWND window, HWND focus, LPARAM param) override;
  void OnCommand(HWND window, int id, HWND control, UINT code) override;
  INT_PTR OnCtlColor(HWND window, HDC dc, HWND control, UINT message) override;

  void EnableAlertOptions();
  void ApplyDefaults();
  void SaveSettings();

 private:
  // 1 when the box is checked, 0 when it is not, the default bit when the
  // dialog has no such control.
  uint16_t StateOf(int control, unsigned bit) const;
  void UpdateRunValue(uint16_t launch);
  void UpdateAutoSend(uint16_t send);

  bool fAdministrator = false;
  bool fMaySave = false;
  uint16_t fBidi = 0;
  uint16_t fLaunch = 0;
  uint16_t fAutoSend = 0;
  uint32_t fDefaults = 0;
  AlertOptions* fPageOptions = nullptr;
};

// Opens a help topic of a toolbox dialog: HTML Help when the current
// printer's capability word 0 has bit 0x2000 (the browser check when it
// fails), WinHelp otherwise.
void OpenDialogHelp(uint32_t htmlTopic, uint32_t winHelpTopic, HWND owner = nullptr);
