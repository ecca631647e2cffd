// The DLL entry of the language monitor. The shared library kvlangmon
// exports it as "DllMain" beside "InitializePrintMonitor2"
// (LmInitializePrintMonitor2); tests call both directly.
#pragma once

#include "platform/win32/base/windef.h"

// Process attach: the port-list lock and the router library "spoolss.dll"
// (FALSE when it cannot be loaded); detach undoes both. Other reasons
// answer TRUE.
BOOL LmDllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);
