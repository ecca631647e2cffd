// The user-mode lock: a semaphore of initial and maximum count 1.
#pragma once

#include "framework/object/persist/glock.h"

class GSemaphoreLock : public GLock {
 public:
  GSemaphoreLock();
  ~GSemaphoreLock() override;
  int32_t Release() override;  // 0, or -2 when the release fails
  int32_t Acquire() override;  // waits without time-out; 0, or -1 when the wait fails

 private:
  void* fSemaphore;
};
