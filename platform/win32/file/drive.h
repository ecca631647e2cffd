// The machine's drive of the stand-in layer: the Windows and system folders
// (machine settings naming host folders, usually a test's scratch folder)
// in the wide form; the ANSI forms are in system/ansiinfo.h.
#pragma once

#include <string>

#include "platform/win32/base/windef.h"

// Characters copied without the NUL; the size needed (with the NUL) when the
// buffer is short; 0 when the machine has no such folder. The settings
// Names\WindowsDirectory and Names\SystemDirectory, by default "C:\WINDOWS"
// and "C:\WINDOWS\system32".
UINT GetWindowsDirectoryW(LPWSTR buffer, UINT capacity);
UINT GetSystemDirectoryW(LPWSTR buffer, UINT capacity);

// The two folders as the calls answer them (empty: none).
std::u16string KvWindowsDirectory();
std::u16string KvSystemDirectory();
