// The tray program's part of the common toolbox library.
#include "platform/outside/kvcommontoolbox.h"

#include "platform/win32/window/controls.h"

int CSCenterWindow(HWND window, HWND parent) {
  RECT own{}, around{};
  if (!window || !GetWindowRect(window, &own)) return 1;
  if (!parent || !GetWindowRect(parent, &around) || around.right <= around.left)
    around = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  const LONG width = own.right - own.left, height = own.bottom - own.top;
  const LONG x = around.left + (around.right - around.left - width) / 2;
  const LONG y = around.top + (around.bottom - around.top - height) / 2;
  SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  return 0;
}
