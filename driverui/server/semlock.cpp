// The user-mode lock over a semaphore.
#include "driverui/server/semlock.h"

#include "platform/win32/base/kernel.h"

// Count 1 at the start lets the first Acquire through; a second one waits, even on the same
// thread.
GSemaphoreLock::GSemaphoreLock() : fSemaphore(CreateSemaphoreW(nullptr, 1, 1, nullptr)) {}

GSemaphoreLock::~GSemaphoreLock() {
  if (fSemaphore) CloseHandle(fSemaphore);
}

// Releasing a free lock would pass the maximum count, so it answers -2.
int32_t GSemaphoreLock::Release() { return ReleaseSemaphore(fSemaphore, 1, nullptr) ? 0 : -2; }

int32_t GSemaphoreLock::Acquire() {
  return WaitForSingleObject(fSemaphore, INFINITE) == WAIT_OBJECT_0 ? 0 : -1;
}
