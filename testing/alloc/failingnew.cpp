// The nothrow allocations of the test program, with one chosen to fail.
#include "testing/alloc/failingnew.h"

#include <cstddef>
#include <new>

namespace {
thread_local unsigned tCountdown = 0;
thread_local bool tFailed = false;

bool FailsNow() {
  if (tCountdown == 0 || --tCountdown != 0) return false;
  tFailed = true;
  return true;
}
}  // namespace

// The throwing forms allocate, so that every block is freed by the delete
// that matches its new.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (FailsNow()) return nullptr;
  try {
    return ::operator new(size);
  } catch (...) {
    return nullptr;
  }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  if (FailsNow()) return nullptr;
  try {
    return ::operator new[](size);
  } catch (...) {
    return nullptr;
  }
}

namespace kvtest {

void FailNthNothrowNew(unsigned n) {
  tCountdown = n;
  tFailed = false;
}

bool NothrowNewFailed() { return tFailed; }

}  // namespace kvtest
