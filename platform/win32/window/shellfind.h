// The shell's look-up of the program that opens a file: the file's
// extension names a class under HKEY_CLASSES_ROOT, whose
// "shell\open\command" names the program (its first word, or the quoted
// text when it begins with a quote).
#pragma once

#include "platform/win32/base/windef.h"

inline constexpr uintptr_t SE_ERR_FNF = 2;
inline constexpr uintptr_t SE_ERR_NOASSOC = 31;

// Above 32 with the program's path in `result` (MAX_PATH bytes); 2 when the
// file does not exist, 31 when no program is registered for its kind.
HINSTANCE FindExecutableA(LPCSTR file, LPCSTR directory, LPSTR result);
