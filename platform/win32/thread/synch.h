// Threads, events and critical sections of the stand-in layer. Every wait
// goes through the one clock (clock.h); WaitForSingleObject (kernel.h)
// waits on threads, events and semaphores alike.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>

#include "platform/win32/base/windef.h"

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID parameter);
inline constexpr DWORD STILL_ACTIVE = 259;
inline constexpr DWORD CREATE_SUSPENDED = 0x4;
inline constexpr DWORD EVENT_MODIFY_STATE = 0x0002;
inline constexpr DWORD SYNCHRONIZE = 0x00100000;
inline constexpr DWORD EVENT_ALL_ACCESS = 0x1F0003;

// The thread runs `start(parameter)`; its handle is signalled when it ends.
// Suspended creation is not offered (ERROR_NOT_SUPPORTED).
HANDLE CreateThread(void* security, size_t stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD flags, LPDWORD threadId);
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);

// Ends the calling thread with the exit code. As the system's thread exit,
// the thread's frames are left as they are, their destructors not run, and
// nothing returns into them: a library may end its own thread this way
// after letting go of itself (FreeLibraryAndExitThread). On a thread the
// layer did not start, the host's thread exit is used.
[[noreturn]] void ExitThread(DWORD exitCode);
[[noreturn]] void FreeLibraryAndExitThread(HMODULE module, DWORD exitCode);

// The pseudo handle of the calling thread (the process's is in
// session/session.h); DuplicateHandle turns it into a real handle,
// signalled when the thread ends (also a thread the layer did not start,
// such as the program's main thread).
HANDLE GetCurrentThread();
inline constexpr DWORD DUPLICATE_CLOSE_SOURCE = 0x1, DUPLICATE_SAME_ACCESS = 0x2;
BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, HANDLE* target,
                     DWORD access, BOOL inherit, DWORD options);

// Waits for any of the objects (waitAll FALSE; TRUE is not offered,
// ERROR_NOT_SUPPORTED): WAIT_OBJECT_0 + the index of the first ready one.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);

// A named event that exists already is answered with a new handle to it and
// last error ERROR_ALREADY_EXISTS (its state is left as it is).
HANDLE CreateEventW(void* security, BOOL manualReset, BOOL initialState, LPCWSTR name);
// ERROR_FILE_NOT_FOUND when no event has that name.
HANDLE OpenEventW(DWORD access, BOOL inherit, LPCWSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// Re-entrant: the owning thread may enter again and leaves as often.
struct CRITICAL_SECTION {
  std::unique_ptr<std::recursive_mutex> fLock;
};
void InitializeCriticalSection(CRITICAL_SECTION* section);
void DeleteCriticalSection(CRITICAL_SECTION* section);
void EnterCriticalSection(CRITICAL_SECTION* section);
void LeaveCriticalSection(CRITICAL_SECTION* section);
BOOL TryEnterCriticalSection(CRITICAL_SECTION* section);
