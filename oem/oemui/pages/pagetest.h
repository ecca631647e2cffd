// What the page tests share: the property sheet a page is made in, which
// keeps the change messages the page sends it, and the page's dialog in it
// with what a test does to its controls.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "oem/oemui/oemmodule.h"
#include "oem/shared/oemdevmode.h"
#include "platform/spool/winspool.h"
#include "platform/unidrv/optitem.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/resource/resource.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/compstui.h"
#include "platform/win32/window/controls.h"
#include "platform/win32/window/windowansi.h"

namespace pagetest {

// The topic the newest help call's map gives control `id`; 0 when none.
inline DWORD LastHelpTopic(int id) {
  const std::vector<kvwin::WinHelpCall> calls = kvwin::WinHelpCalls();
  if (calls.empty()) return 0;
  for (const auto& [control, topic] : calls.back().fPairs)
    if (control == static_cast<DWORD>(id)) return topic;
  return 0;
}

// The preview frames by the case's orientation and pages-per-sheet choice:
// the portrait frame in portrait unless 2 or 6 pages share the sheet.
struct PreviewFrameCase {
  SHORT orientation;
  DWORD pages;
  int frame;
};
inline constexpr PreviewFrameCase kPreviewFrameCases[] = {{1, 1, 311}, {1, 2, 310}, {1, 4, 310},
                                                          {1, 3, 311}, {2, 1, 310}, {2, 4, 311}};

// For each case, `open` opens the tab and answers its window and working
// device mode; help on `control` then gives 14060 to the case's frame and
// nothing to the other one.
template <class Open>
void ExpectPreviewFrameHelp(Open open, int control) {
  for (const PreviewFrameCase& c : kPreviewFrameCases) {
    SCOPED_TRACE(testing::Message() << c.orientation << " " << c.pages);
    auto [page, working] = open();
    working->orientation = c.orientation;
    working->nupChoice = c.pages;
    kvwin::ClearWinHelpCalls();
    HELPINFO help{};
    help.hItemHandle = GetDlgItem(page, control);
    SendMessageW(page, WM_HELP, 0, reinterpret_cast<LPARAM>(&help));
    EXPECT_EQ(LastHelpTopic(c.frame), 14060u);
    EXPECT_EQ(LastHelpTopic(c.frame == 311 ? 310 : 311), 0u);
  }
}

inline std::vector<UINT>& SheetMessages() {
  static std::vector<UINT> messages;
  return messages;
}

inline LRESULT SheetStandIn(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == PSM_CHANGED || message == PSM_UNCHANGED) {
    SheetMessages().push_back(message);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// The sheet's window, a dialog whose procedure is the stand-in above.
inline HWND MakeSheet() {
  SheetMessages().clear();
  HWND sheet =
      CreateWindowExW(0, u"#32770", u"", WS_POPUP, 0, 0, 0, 0, nullptr, 0, nullptr, nullptr);
  SetWindowLongPtrW(sheet, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SheetStandIn));
  return sheet;
}

// The sheet and the page's dialog from its template; a fixture derives
// from it and destroys fPage itself.
struct PageWindows {
  // The sheet, then the page's dialog made with `record` as its record.
  void CreatePage(DLGPROC procedure, int templateId, PROPSHEETPAGEW* record) {
    fSheetWindow = MakeSheet();
    fPage = CreateDialogParamW(OemModuleInstance(), MAKEINTRESOURCEW(static_cast<WORD>(templateId)),
                               fSheetWindow, procedure, reinterpret_cast<LPARAM>(record));
  }
  HWND Item(int id) { return GetDlgItem(fPage, id); }
  bool Checked(int id) { return SendMessageW(Item(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
  // A choice of list entry `index`, as the user's click sends it.
  void Choose(int id, int index) {
    SendMessageW(Item(id), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageW(fPage, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(Item(id)));
  }
  void Notify(UINT code) {
    NMHDR header{fSheetWindow, 0, code};
    SendMessageW(fPage, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
  }

  HWND fSheetWindow = nullptr, fPage = nullptr;
};

// The header fields that make `dm` the plug-in's own device mode.
inline void StampDevmode(OemPrivateDevmode* dm) {
  dm->dwSize = kOemDevmodeSize;
  dm->dwSignature = kOemSignature;
  dm->dwVersion = kOemVersion;
}

// A sheet's device mode as an installed colour-less printer on the
// package's print processor opens it: PCL 6, portrait, one-sided, one page
// per sheet at full scale; and the printer past its install pass.
inline void StampSheetDevmode(OemPrivateDevmode* dm, HANDLE printer) {
  StampDevmode(dm);
  dm->colorMode = 1;
  dm->printPathLevel = 3;
  dm->pdlType = 2;
  dm->orientation = 1;
  dm->duplex = 1;
  dm->nupChoice = 1;
  dm->scalePercent = 100;
  dm->sheetOpened = 1;
  DWORD installed = 0;
  SetPrinterDataW(printer, const_cast<LPWSTR>(u"InstallationComplete"), REG_DWORD,
                  reinterpret_cast<BYTE*>(&installed), 4);
}

// The driver's record of a sheet on the printer `name`.
inline void FillSheetRecord(OEMUIPSPARAM* record, HANDLE printer, LPCWSTR name, HANDLE heap,
                            DEVMODEW* publicDm, OemPrivateDevmode* dm) {
  record->cbSize = sizeof *record;
  record->hPrinter = printer;
  record->pPrinterName = const_cast<LPWSTR>(name);
  record->hOEMHeap = heap;
  record->pPublicDM = publicDm;
  record->pOEMDM = dm;
}

// What the sheet's function hands the plug-in: the driver's record at
// INIT, the sheet's own argument after it.
inline LPARAM SheetArgument(const PROPSHEETUI_INFO& info, LPARAM lParam, OEMUIPSPARAM* record) {
  return info.Reason == PROPSHEETUI_REASON_INIT ? reinterpret_cast<LPARAM>(record) : lParam;
}

}  // namespace pagetest
