#include "host/unidrv/unihostpages.h"

#include <iostream>
#include <string>

#include "oem/shared/oemdevmode.h"
#include "platform/unidrv/unidrvui.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/window/compstui.h"
#include "platform/win32/window/messagebox.h"

namespace unihost {

bool RunPages(KvUniSheet& sheet, DWORD mode, const std::vector<int>& tabs, bool ok) {
  const auto* dm = static_cast<const OemPrivateDevmode*>(sheet.Param().pOEMDM);
  kvwin::SetSheetWindowUser([&](HWND window) {
    const std::vector<std::u16string> titles = kvwin::SheetPageTitles(window);
    std::cout << "  pages:";
    for (const std::u16string& t : titles) std::cout << " \"" << KvToUtf8(t) << "\"";
    std::cout << "; open on " << kvwin::SheetCurrentPage(window) << "\n";
    for (int tab : tabs) {
      const bool shown = kvwin::SelectSheetPage(window, tab);
      std::cout << "  tab " << tab << (shown ? "" : " refused") << ": current "
                << kvwin::SheetCurrentPage(window) << ", start tab " << (dm ? dm->startTab : 0)
                << "\n";
    }
    kvwin::PressSheetButton(window, ok ? IDOK : IDCANCEL);
  });
  const LONG result = sheet.RunPages(mode);
  kvwin::SetSheetWindowUser(nullptr);
  if (result < 0) {
    std::cout << "  the pages did not run\n";
    return true;
  }
  std::cout << "  sheet result " << (result == CPSUI_OK ? "OK" : "cancel") << "\n";
  return true;
}

}  // namespace unihost
