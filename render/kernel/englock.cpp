// The engine build of the framework's lock.
#include "render/kernel/englock.h"

// Creation can yield a null handle, which only IsValid reports, so ask it before first use;
// Acquire and Release answer 0 regardless.
GEngineSemaphoreLock::GEngineSemaphoreLock() : fSemaphore(EngCreateSemaphore()) {}
GEngineSemaphoreLock::~GEngineSemaphoreLock() { EngDeleteSemaphore(fSemaphore); }

int32_t GEngineSemaphoreLock::Release() {
  EngReleaseSemaphore(fSemaphore);
  return 0;
}

int32_t GEngineSemaphoreLock::Acquire() {
  EngAcquireSemaphore(fSemaphore);
  return 0;
}

void GEngineSemaphoreLock::Reserved(uint32_t) {}
