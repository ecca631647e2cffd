/*
 * Runs the property pages of a printer driver plug-in with a scripted user and prints a transcript
 * to standard output. RunPages first registers a callback that gets the sheet's window and then
 * starts the sheet. The callback takes the steps in order, selecting tabs itself and leaving list
 * entries to Pick, and ends by pressing OK or Cancel. The callback must be registered before the
 * sheet runs.
 */
#include "host/unidrv/unihostpages.h"

#include <iostream>
#include <string>

#include "oem/shared/oemdevmode.h"
#include "platform/unidrv/unidrvui.h"
#include "platform/unidrv/uniitems.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/window/compstui.h"
#include "platform/win32/window/controls.h"
#include "platform/win32/window/messagebox.h"

namespace unihost {

namespace {

// Picks `text` in the drop-down `id` of the current tab as a user does:
// the selection moves, and the tab hears CBN_SELCHANGE.
void Pick(HWND window, const PageStep& step, KvUniSheet& sheet) {
  HWND page = kvwin::SheetPageWindow(window, kvwin::SheetCurrentPage(window));
  HWND list = page ? GetDlgItem(page, step.control) : nullptr;
  // A start of -1 searches the whole list. A missing page or control becomes CB_ERR too, so it
  // ends in the same message as a missing entry.
  const LRESULT entry = list ? SendMessageW(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                            reinterpret_cast<LPARAM>(step.text.c_str()))
                             : CB_ERR;
  std::cout << "  pick \"" << KvToUtf8(step.text) << "\" in " << step.control;
  if (entry == CB_ERR) {
    std::cout << ": no such entry\n";
    return;
  }
  SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(entry), 0);
  // CB_SETCURSEL raises no notification of its own, so without this message the page would not
  // react to the new selection.
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(step.control, CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(list));
  std::cout << ": entry " << entry << "\n";
  for (const std::string& l : sheet.Items().TakeLog()) std::cout << "  " << l << "\n";
}

}  // namespace

bool RunPages(KvUniSheet& sheet, DWORD mode, const std::vector<PageStep>& steps, bool ok) {
  // Read again through the pointer at each tab step, so the transcript shows changes to the start
  // tab; without a device mode it prints 0.
  const auto* dm = static_cast<const OemPrivateDevmode*>(sheet.Param().pOEMDM);
  kvwin::SetSheetWindowUser([&](HWND window) {
    const std::vector<std::u16string> titles = kvwin::SheetPageTitles(window);
    std::cout << "  pages:";
    for (const std::u16string& t : titles) std::cout << " \"" << KvToUtf8(t) << "\"";
    std::cout << "; open on " << kvwin::SheetCurrentPage(window) << "\n";
    for (const PageStep& step : steps) {
      if (step.control) {
        Pick(window, step, sheet);
        continue;
      }
      const bool shown = kvwin::SelectSheetPage(window, step.tab);
      std::cout << "  tab " << step.tab << (shown ? "" : " refused") << ": current "
                << kvwin::SheetCurrentPage(window) << ", start tab " << (dm ? dm->startTab : 0)
                << "\n";
    }
    kvwin::PressSheetButton(window, ok ? IDOK : IDCANCEL);
  });
  const LONG result = sheet.RunPages(mode);
  // The callback captures this call's locals by reference, so it must not stay registered after
  // the return.
  kvwin::SetSheetWindowUser(nullptr);
  if (result < 0) {
    std::cout << "  the pages did not run\n";
    return true;
  }
  std::cout << "  sheet result " << (result == CPSUI_OK ? "OK" : "cancel") << "\n";
  return true;
}

}  // namespace unihost
