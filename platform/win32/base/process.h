// Processes of the stand-in layer: a handle on a process and the full path
// of the program it runs. The calling process runs its own executable; a
// test may give other process ids a program of their own.
#pragma once

#include <string>
#include <vector>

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

// Starting a program: nothing is run here; the command line is kept for
// the test that asked for it. Answers 33, the success of a started program.
inline constexpr UINT SW_HIDE = 0;
UINT WinExec(LPCSTR commandLine, UINT show);
// Test hook: the command lines WinExec was given, oldest first, with the
// show command of each; KvClearWinExecCalls forgets them.
struct KvWinExecCall {
  std::string commandLine;
  UINT show;
};
std::vector<KvWinExecCall> KvWinExecCalls();
void KvClearWinExecCalls();
