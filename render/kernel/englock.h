// The engine build of the framework's lock: one engine semaphore.
#pragma once

#include "framework/object/persist/glock.h"
#include "platform/ddi/winddi.h"

class GEngineSemaphoreLock : public GLock {
 public:
  GEngineSemaphoreLock();
  ~GEngineSemaphoreLock() override;
  int32_t Release() override;
  int32_t Acquire() override;
  void Reserved(uint32_t value) override;  // Wait: does nothing
  bool IsValid() const { return fSemaphore != nullptr; }

 private:
  HSEMAPHORE fSemaphore = nullptr;
};
