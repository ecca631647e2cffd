// The notices around the web services: the web-service notice with its
// privacy text and usage sample, and the notice that the printer's data for
// a web report cannot be read.
#pragma once

#include "toolbox/app/toolboxdialog.h"

class CWebNoticeDialog : public CToolboxDialog {
 public:
  // Template 191, 591 for mirrored pages.
  explicit CWebNoticeDialog(HWND parent);
  // The texts of controls 1632, 1642, 1643 and 1644; 1.
  INT_PTR OnInitDialog(HWND window, HWND focus, LPARAM param) override;
  // Pictures 1638 to 1641 and 1706, transparent over light grey.
  void OnDrawItem(HWND window, const DRAWITEMSTRUCT* item) override;
  // 1630 the privacy text, 1645 the usage sample; OK keeps "do not show
  // again" (1631) in "DonotShowWebBusDialog" and ends with 1, Cancel with 2.
  void OnCommand(HWND window, int id, HWND control, UINT code) override;
};

// The services library's privacy text (type 2830, id 142) in control 1633.
class CPrivacyTextDialog : public CToolboxDialog {
 public:
  explicit CPrivacyTextDialog(HWND parent);
  INT_PTR OnInitDialog(HWND window, HWND focus, LPARAM param) override;
};

// Control 1652 links to the model's sample usage report.
class CUsageSampleDialog : public CToolboxDialog {
 public:
  explicit CUsageSampleDialog(HWND parent);
  INT_PTR OnInitDialog(HWND window, HWND focus, LPARAM param) override;
  void OnDrawItem(HWND window, const DRAWITEMSTRUCT* item) override;
};

// Shown when the printer's data for the web analysis cannot be read.
class CWebServiceUnavailableDialog : public CToolboxDialog {
 public:
  explicit CWebServiceUnavailableDialog(HWND parent);
  INT_PTR OnInitDialog(HWND window, HWND focus, LPARAM param) override;
  void OnDrawItem(HWND window, const DRAWITEMSTRUCT* item) override;
};
