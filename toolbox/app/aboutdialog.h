// The toolbox's About dialog: the product series' name in the sheet's
// caption format, on template 160 of the resource module.
#pragma once

#include "toolbox/app/toolboxdialog.h"

inline constexpr uint32_t kAboutTemplate = 160;
inline constexpr int kAboutText = 2901;

class CAboutDialog : public CToolboxDialog {
 public:
  CAboutDialog();

  // Control 2901 shows the series name of the first supported model,
  // formatted with string 1574 ("%s" without a resource module); 0.
  INT_PTR OnInitDialog(HWND window, HWND focus, LPARAM param) override;
  // Transparent text on the dialog's button-face brush.
  INT_PTR OnCtlColor(HWND window, HDC dc, HWND control, UINT message) override;

  // Runs the dialog modally from its template, owned by `owner`: the value
  // given to EndDialog, -1 when the template is missing.
  INT_PTR Run(HWND owner);
};
