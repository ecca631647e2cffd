// The About dialog and the application's way of showing it.
#include "toolbox/app/aboutdialog.h"

#include <cstring>

#include "platform/win32/gdi/gdi.h"
#include "platform/win32/gdi/screen.h"
#include "platform/win32/window/windowansi.h"
#include "toolbox/app/toolboxapp.h"
#include "toolbox/app/toolboxsheet.h"

CAboutDialog::CAboutDialog() : CToolboxDialog(nullptr, kAboutTemplate, nullptr) {}

INT_PTR CAboutDialog::OnInitDialog(HWND window, HWND, LPARAM) {
  char series[256] = {};
  GetSeriesName(series, sizeof series);
  char text[512] = {};
  // Without a module the series name stands alone; copying at most 511 bytes keeps the zeroed last
  // byte as terminator.
  if (fModule)
    FormatSheetTitle(fModule, series, text, sizeof text);
  else
    std::strncpy(text, series, sizeof text - 1);
  SetDlgItemTextA(window, kAboutText, text);
  return 0;
}

INT_PTR CAboutDialog::OnCtlColor(HWND, HDC dc, HWND, UINT) {
  // Lets the returned brush show behind the letters instead of the DC's background colour.
  SetBkMode(dc, TRANSPARENT);
  return reinterpret_cast<INT_PTR>(GetBackgroundBrush());
}

// Modal: returns once the dialog closes, or -1 when the template does not load.
INT_PTR CAboutDialog::Run(HWND owner) {
  const DLGTEMPLATE* form = LoadDialogTemplate(fModule, fTemplateId);
  if (!form) return -1;
  // The object travels as WM_INITDIALOG's lParam, the static callback's way to reach it.
  return DialogBoxIndirectParamA(fModule, form, owner, &CToolboxDialog::DialogProc,
                                 reinterpret_cast<LPARAM>(this));
}

void CToolboxApp::ShowAbout(HWND owner) {
  // Built on first use, then reused by later calls.
  if (!fAbout) fAbout = std::make_unique<CAboutDialog>();
  fAbout->Run(owner);
}
