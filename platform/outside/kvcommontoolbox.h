// More of the maker's common toolbox library: what the tray program calls
// besides the service dialogs' part (kvcommon.h).
#pragma once

#include "platform/win32/base/windef.h"

struct HWND__;
using HWND = HWND__*;

// Centres the window on its parent (the screen without one); 0 when done,
// 1 for no window.
int CSCenterWindow(HWND window, HWND parent);

// The settings store's error out-parameter: 0 when the store is usable.
using PerPrinterErr = int;
