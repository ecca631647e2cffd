// The sheet's third page: the printer's maintenance services, run from the
// services library on a thread of their own, the communication test and
// the printer-defaults, link and device-settings dialogs.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win32/window/winuser.h"
#include "toolbox/app/toolboxpage.h"

class CPrinterStatus;

// Services page commands.
inline constexpr int kAlignCommand = 4009;
inline constexpr int kCleanCommand = 4010;
inline constexpr int kSelfTestCommand = 4011;
inline constexpr int kCommTestCommand = 4012;
inline constexpr int kCalibrateCommand = 4013;
inline constexpr int kLanguageCommand = 4031;
inline constexpr int kDiagPageCommand = 4033;
inline constexpr int kSelfTestPageCommand = 4034;
inline constexpr int kLinkSettingsCommand = 4045;
inline constexpr int kPrinterDefaultsCommand = 4063;
inline constexpr int kDeviceSettingsCommand = 4074;

// The services library's export that a command runs; null for none.
const char* ServiceExportName(int command);

class CServicesPage : public CToolboxPage {
 public:
  CServicesPage(uint32_t templateId, uint32_t titleId, HINSTANCE module);

  INT_PTR OnInitDialog(HWND window, WPARAM wParam, LPARAM lParam) override;
  INT_PTR OnCommand(HWND window, WPARAM wParam, LPARAM lParam) override;
  void OnHelp() override;

  // 1 when a service thread was started, 0 while the previous one runs.
  int StartService(int command);
  // The service thread's body: the export of `command` on the printer
  // whose names were copied at the thread's start.
  static void ServiceRunner(int command, std::string printer, std::string port, HWND owner);
  void RunCommunicationTest();
  void ShowLinkSettings(HWND window);
  void ShowPrinterDefaults(HWND window);
  void ShowDeviceSettings(HWND window);

  // The link the link-settings dialog shows; nothing in the program sets
  // it yet, so the command warns instead.
  void SetLink(const char* text);

 private:
  CPrinterStatus* CurrentStatus() const;

  uint32_t fLinkFlag = 0;
  char fLinkText[21] = {};
};
