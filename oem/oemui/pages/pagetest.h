// What the page tests share: the property sheet a page is made in, which
// keeps the change messages the page sends it.
#pragma once

#include <vector>

#include "platform/win32/window/compstui.h"
#include "platform/win32/window/windowansi.h"

namespace pagetest {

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

}  // namespace pagetest
