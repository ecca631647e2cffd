// Processes of the stand-in layer: a handle on a process and the full path
// of the program it runs. The calling process runs its own executable; a
// test may give other process ids a program of their own.
#pragma once

#include <string>

#include "platform/win32/base/windef.h"

inline constexpr DWORD PROCESS_QUERY_LIMITED_INFORMATION = 0x1000;

// ERROR_INVALID_PARAMETER for a process that does not exist.
HANDLE OpenProcess(DWORD access, BOOL inherit, DWORD processId);
// The program's full path and its length in *size (characters, without the
// terminator); ERROR_INSUFFICIENT_BUFFER when it does not fit.
BOOL QueryFullProcessImageNameW(HANDLE process, DWORD flags, LPWSTR name, LPDWORD size);

// Test hook: a simulated process running the program (an empty program
// removes it).
void KvSetProcessImage(DWORD processId, const std::u16string& program);
