// The lock interface and the user-mode lock: a semaphore of count 1.
#include "framework/object/persist/glock.h"

#include <condition_variable>
#include <mutex>

#include "framework/object/persist/fatal.h"

// Implements the lock as a mutex-guarded count of 0 or 1: Acquire waits for 1 and takes it,
// Release puts it back, and the two reporting wrappers raise a fatal report on a non-zero result
// before handing it on.
GLock::~GLock() = default;
void GLock::Reserved(uint32_t) {}

namespace {
class GUserModeLock : public GLock {
 public:
  int32_t Release() override {
    std::lock_guard<std::mutex> hold(fMutex);
    if (fCount >= 1) return -2;  // already at the maximum count
    fCount = 1;
    fFree.notify_one();
    return 0;
  }
  int32_t Acquire() override {
    std::unique_lock<std::mutex> hold(fMutex);
    // The predicate is checked again under fMutex after each wakeup, so a spurious one, or another
    // thread taking the count first, just waits again.
    fFree.wait(hold, [this] { return fCount > 0; });
    fCount = 0;
    return 0;
  }

 private:
  std::mutex fMutex;
  std::condition_variable fFree;
  int fCount = 1;
};
}  // namespace

std::unique_ptr<GLock> CreateUserModeLock() { return std::make_unique<GUserModeLock>(); }

int32_t AcquireOrReport(GLock& lock, const char* unit, int line) {
  int32_t r = lock.Acquire();
  if (r != 0) ReportFatal(2, kFatalLockAcquire, unit, line);
  return r;
}

int32_t ReleaseOrReport(GLock& lock, const char* unit, int line) {
  int32_t r = lock.Release();
  if (r != 0) ReportFatal(2, kFatalLockRelease, unit, line);
  return r;
}
