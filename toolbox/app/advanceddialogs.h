// The hidden chain of advanced dialogs behind the banner picture: an entry
// notice, the parallel-port I/O values kept by the port-configuration
// library, and a closing notice.
#pragma once

#include <cstdint>

#include "toolbox/app/toolboxdialog.h"

inline constexpr uint32_t kAdvancedEntryTemplate = 1676;
inline constexpr uint32_t kAdvancedIoTemplate = 1669;
inline constexpr uint32_t kAdvancedClosingTemplate = 1681;

class CAdvancedEntryDialog : public CToolboxDialog {
 public:
  explicit CAdvancedEntryDialog(HWND parent);
  INT_PTR OnInitDialog(HWND window, HWND focus, LPARAM param) override;
};

class CAdvancedClosingDialog : public CToolboxDialog {
 public:
  explicit CAdvancedClosingDialog(HWND parent);
  INT_PTR OnInitDialog(HWND window, HWND focus, LPARAM param) override;
};

// "MaximumDataLinkOutputMode" by 1670 (6) and 1671 (8), "EnableSafeMode" by
// 1672 (0), 1673 (1) and 1674 (2), for the model's "LPT" configuration.
class CAdvancedIoDialog : public CToolboxDialog {
 public:
  explicit CAdvancedIoDialog(HWND parent);
  // Lists the printers in combo box 943 and shows the stored values; 1.
  INT_PTR OnInitDialog(HWND window, HWND focus, LPARAM param) override;
  // OK writes the values checked; 1675 checks the defaults (8 and 0).
  void OnCommand(HWND window, int id, HWND control, UINT code) override;
  void ApplyIoSettings();
};
