// The toolbox sheet's status page: one status object a printer port, the
// user's alert options and job identifier, the current printer's status
// text and gauges, and its buttons.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "toolbox/app/printerstatus.h"
#include "toolbox/app/toolboxpage.h"

struct StatusPollContext;

// Status page controls.
inline constexpr int kStatusText = 956;
inline constexpr int kStatusRefresh = 4;
inline constexpr int kStatusNotice = 4014;

class CStatusPage : public CToolboxPage, public CStatusView {
 public:
  // The alert options from the settings store (their defaults from option
  // key 178), the user's job identifier, and help map 1677.
  CStatusPage(uint32_t templateId, uint32_t titleId, HINSTANCE module);
  ~CStatusPage() override;

  // The status object of the application's current printer; null when the
  // list is empty or no object has its port.
  CPrinterStatus* CurrentStatus() const;
  // The first object whose printer has the record's port name; null for
  // none.
  CPrinterStatus* FindStatusByPort(const PrinterPortInfo* record) const;
  // An object for each printer whose port has none yet, the current mark,
  // and the hidden trap dialogs: 1, or 0 when a dialog could not be made.
  int BuildStatusObjects(HWND page);
  int CreateTrapDialogs(HWND page);
  void ClearStatusObjects();
  const std::vector<std::unique_ptr<CPrinterStatus>>& StatusObjects() const { return fStatus; }
  // The current printer becomes the one at `index`; 0.
  int SelectPrinter(HWND page, int index);
  int ShowAlertSettings(HWND page);
  int ShowCartridgeInformation(HWND page);

  // The record at `index` of the application's printer list; null past it.
  static const PrinterPortInfo* PrinterAt(int index);

  // The status objects by their printers, for WM_COPYDATA's look-up.
  std::vector<std::pair<const PrinterPortInfo*, CPrinterStatus*>> StatusPorts() const;
  // Hands a message for a hidden trap dialog to it: true when it was one.
  bool RouteToTrapDialogs(MSG* message) const;

  // What the polling thread shares with the page (flags and semaphore).
  void SetPollContext(StatusPollContext* context) { fPoll = context; }

  // CStatusView.
  void SetStatusText(const char* text) override;
  const AlertOptions& GetAlertOptions() const override { return fOptions; }
  AlertOptions& AlertOptionsToChange() { return fOptions; }
  const char* GetJobIdentifier() const override { return fJobId.c_str(); }

  // CToolboxPage.
  INT_PTR OnInitDialog(HWND window, WPARAM wParam, LPARAM lParam) override;
  INT_PTR OnDrawItem(const DRAWITEMSTRUCT* item) override;
  INT_PTR OnCommand(HWND window, WPARAM wParam, LPARAM lParam) override;
  INT_PTR OnTrainingCard(HWND window, WPARAM action, LPARAM data) override;
  void OnSetActive(HWND window) override;
  void OnHelp() override;

 private:
  void LoadAlertOptions();
  void OpenHelp(uint32_t htmlContext, uint32_t winHelpContext);

  std::vector<std::unique_ptr<CPrinterStatus>> fStatus;
  std::string fJobId;
  char fComputer[80] = {};
  char fUser[80] = {};
  AlertOptions fOptions;
  StatusPollContext* fPoll = nullptr;
};
