// The unit locks' kernel seam: the runtime's locks made on first use.
#include "framework/object/persist/unitlock.h"

namespace unitlock_detail {
constinit std::atomic<const GUnitLockSeam*> gSeam{nullptr};
}

namespace {
// The locks whose seam lock exists, newest first.
constinit std::atomic<GUnitLock*> sMade{nullptr};
constinit std::atomic<const GUnitLockSeam*> sMadeBy{nullptr};
}  // namespace

void SetUnitLockSeam(const GUnitLockSeam* seam) {
  if (seam) sMadeBy.store(seam);
  unitlock_detail::gSeam.store(seam, std::memory_order_release);
}

void* GUnitLock::Made(const GUnitLockSeam* seam) {
  void* handle = fHandle.load(std::memory_order_acquire);
  if (handle) return handle;
  void* fresh = seam->create();
  if (!fresh) return nullptr;  // the seam's acquire and release take null as no lock
  if (!fHandle.compare_exchange_strong(handle, fresh, std::memory_order_acq_rel)) {
    seam->destroy(fresh);  // another thread made it first
    return handle;
  }
  fNextMade = sMade.load(std::memory_order_relaxed);
  while (!sMade.compare_exchange_weak(fNextMade, this, std::memory_order_release,
                                      std::memory_order_relaxed)) {
  }
  return fresh;
}

void DropUnitLocks() {
  const GUnitLockSeam* seam = sMadeBy.load();
  GUnitLock* lock = sMade.exchange(nullptr);
  while (lock) {
    GUnitLock* next = lock->fNextMade;
    void* handle = lock->fHandle.exchange(nullptr);
    if (seam && handle) seam->destroy(handle);
    lock->fNextMade = nullptr;
    lock = next;
  }
}
