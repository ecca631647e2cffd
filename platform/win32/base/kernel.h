// Kernel objects of the stand-in layer: the handle table, the last error,
// semaphores, waits, sleeps and ticks (all timed through thread/clock.h).
#pragma once

#include <memory>

#include "platform/win32/base/windef.h"

// Base of every object reached through a HANDLE.
class KvObject {
 public:
  virtual ~KvObject();
};

// Enters an object in the process's handle table and answers its handle.
HANDLE KvAddHandle(std::shared_ptr<KvObject> object);
// The object behind a handle, or null (wrong handle or wrong kind).
std::shared_ptr<KvObject> KvFindHandle(HANDLE handle);
template <class T>
std::shared_ptr<T> KvFindHandleOf(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(KvFindHandle(handle));
}
// Removes a handle; answers false when it was not in the table.
bool KvRemoveHandle(HANDLE handle);

BOOL CloseHandle(HANDLE handle);

HANDLE CreateSemaphoreW(void* security, LONG initialCount, LONG maximumCount, LPCWSTR name);
BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LONG* previousCount);
// WAIT_OBJECT_0, WAIT_TIMEOUT, or WAIT_FAILED for a handle that cannot be waited on.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);

void Sleep(DWORD milliseconds);
DWORD GetTickCount();
DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();
