// The ANSI forms of events, semaphores and mutexes, with the security
// attributes' inherit flag kept on the handle (no process here inherits
// anything, but a test can see what a caller asked for). Every wait on them
// runs on the one clock (clock.h).
#pragma once

#include "platform/win32/base/windef.h"

struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

inline constexpr DWORD ERROR_NOT_OWNER = 288;

// As the wide forms: a named object that exists already is answered with a
// new handle to it and last error ERROR_ALREADY_EXISTS.
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES security, BOOL manualReset, BOOL initialState,
                    LPCSTR name);
HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES security, LONG initialCount, LONG maximumCount,
                        LPCSTR name);
// A mutex is owned by one thread at a time; its owner may wait on it again
// and releases it as often. A wait by another thread blocks until then.
// (On the manual clock, a thread that owns a mutex another thread waits
// for must not be the one that settles the clock: the wait would look
// ready to it.)
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES security, BOOL initialOwner, LPCSTR name);
// ERROR_NOT_OWNER when the calling thread does not own the mutex.
BOOL ReleaseMutex(HANDLE mutex);

// Test hook: whether the handle was made inheritable.
bool KvHandleInherits(HANDLE handle);
