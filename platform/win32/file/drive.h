// The machine's drive of the stand-in layer: the Windows folder (a machine
// setting naming a host folder, usually a scratch folder of a test) and the
// system folder inside it, in the wide and ANSI forms.
#pragma once

#include <string>

#include "platform/win32/base/windef.h"

// Both answer the characters copied without the NUL, or the size needed with
// it when the buffer is short. The Windows folder is Paths\WindowsDirectory,
// "C:\WINDOWS" by default; the system folder is its "SYSTEM" sub-folder on
// Windows 9x and "system32" on the NT family.
UINT GetWindowsDirectoryW(LPWSTR buffer, UINT capacity);
UINT GetWindowsDirectoryA(LPSTR buffer, UINT capacity);
UINT GetSystemDirectoryW(LPWSTR buffer, UINT capacity);
UINT GetSystemDirectoryA(LPSTR buffer, UINT capacity);

// Sets the Windows folder (written with backslashes).
void KvMachineSetWindowsDirectory(std::u16string_view path);
std::u16string KvWindowsDirectory();
std::u16string KvSystemDirectory();
