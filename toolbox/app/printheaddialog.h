// The printhead status dialog: for each of the four printheads a picture
// of its state from one strip bitmap, and its name and state text.
#pragma once

#include <cstdint>

#include "toolbox/app/toolboxdialog.h"

class CPrinterStatus;

inline constexpr uint32_t kPrintheadTemplate = 202;
inline constexpr int kPrintheadPicture = 1682;  // printheads 1 to 4: 1682 to 1685
inline constexpr int kPrintheadText = 601;      // 601 to 604
inline constexpr uint16_t kPrintheadStrip = 1686;

class CPrintheadStatusDialog : public CToolboxDialog {
 public:
  CPrintheadStatusDialog(HWND parent, const int32_t states[4]);

  INT_PTR OnInitDialog(HWND window, HWND focus, LPARAM param) override;
  void OnDrawItem(HWND window, const DRAWITEMSTRUCT* item) override;
  void OnCommand(HWND window, int id, HWND control, UINT code) override;

 private:
  int32_t fStates[4];
};

// The information page's printhead command: the dialog over the states the
// printer gives (nothing shown when it gives none), or the services' dialog
// without information when there is no status object.
void ShowPrintheadStatus(CPrinterStatus* status, const char* printer, HWND page);
