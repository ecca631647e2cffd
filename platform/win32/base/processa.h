// Starting programs in the ANSI form, and finding a window by ANSI names.
// Nothing is run by the system here: every start is recorded with its
// command line and show command, and a program a test registered runs as
// a handler on the calling thread (it may create the window its starter
// then looks for). A program nobody registered is not found.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/win32/base/windef.h"

struct HWND__;
using HWND = HWND__*;

struct STARTUPINFOA {
  DWORD cb;
  LPSTR lpReserved;
  LPSTR lpDesktop;
  LPSTR lpTitle;
  DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  BYTE* lpReserved2;
  HANDLE hStdInput, hStdOutput, hStdError;
};
inline constexpr DWORD STARTF_USESHOWWINDOW = 0x1;

struct PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
};

// The program is the application name when given, else the command line's
// first item (quoted, or up to the first blank). The process handle is
// signalled once the handler has returned; the thread handle too.
BOOL CreateProcessA(LPCSTR application, LPSTR commandLine, void* processSecurity,
                    void* threadSecurity, BOOL inheritHandles, DWORD flags, void* environment,
                    LPCSTR folder, STARTUPINFOA* startup, PROCESS_INFORMATION* information);
// 0 once the process is ready for input (a handler has returned by then),
// WAIT_FAILED for a handle that is not a process's.
DWORD WaitForInputIdle(HANDLE process, DWORD milliseconds);
BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode);

HWND FindWindowA(LPCSTR className, LPCSTR windowName);

// Test hooks. A handler gets the whole command line and answers the exit
// code; program paths compare without case. An empty handler unregisters.
using KvProgramHandler = std::function<DWORD(const std::string& commandLine)>;
void KvRegisterProgram(const std::string& program, KvProgramHandler handler);
struct KvProcessStart {
  std::string program;
  std::string commandLine;
  UINT show;  // SW_SHOWDEFAULT (10) unless the start-up record names one
};
std::vector<KvProcessStart> KvProcessStarts();
void KvClearProcessStarts();
