// The framework's abstract lock. 0 means done, any other result a failure.
// Not re-entrant: a thread that holds it and acquires it again waits for
// ever. Callers acquire and release in pairs.
#pragma once

#include <cstdint>
#include <memory>

class GLock {
 public:
  virtual ~GLock();
  virtual int32_t Release() = 0;
  virtual int32_t Acquire() = 0;
  // Reserved operation with one 32-bit argument; does nothing.
  virtual void Reserved(uint32_t value);
};

// The user-mode lock: a semaphore of initial and maximum count 1. Acquire
// answers -1 when the wait fails; Release answers -2 when the semaphore is
// already at its maximum (a release without an acquire).
std::unique_ptr<GLock> CreateUserModeLock();

// Acquire and release that report a failure as fatal (severity 2, codes
// 301 and 302, with the caller's unit name and line); they answer the lock's
// result.
int32_t AcquireOrReport(GLock& lock, const char* unit, int line);
int32_t ReleaseOrReport(GLock& lock, const char* unit, int line);
