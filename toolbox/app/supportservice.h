// The outside support service for a printer: whether it serves the printer
// and starting it. Its module is loaded from the program's own folder only.
#pragma once

#include "platform/win32/base/windef.h"

// The module of that file name in the program's own folder, loaded by its
// full path; null when it is not there.
HMODULE LoadProgramModule(const char* name);

// 1 when the module is there, has "ResolverA" and it answers 0 for the
// printer; else 0.
int IsSupportAvailable(const char* printer);
// Starts the service for the printer through "Launcher"; nothing without
// the module or the entry.
void LaunchSupport(const char* printer);
