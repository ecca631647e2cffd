// The device settings dialog: two settings kept in the printer, written
// through the bus on a network printer and as management set requests in
// raw jobs on any other.
#pragma once

#include <cstdint>

#include "toolbox/app/toolboxdialog.h"

class CPrinterStatus;

inline constexpr uint32_t kDeviceSettingsTemplate = 3000;

class CDeviceSettingsDialog : public CToolboxDialog {
 public:
  explicit CDeviceSettingsDialog(HWND parent);

  // Shows the printer's settings (queries 147 and 158 of the current
  // status object); without the 158 answer the dialog ends with 2 and the
  // services' no-information dialog shows.
  INT_PTR OnInitDialog(HWND window, HWND focus, LPARAM param) override;
  void OnCommand(HWND window, int id, HWND control, UINT code) override;
  // Setting A by 3001 (1), 3002 (2), 3003 (0); setting B by 3004 (1),
  // 3005 (2).
  void ApplyDeviceSettings();
};
