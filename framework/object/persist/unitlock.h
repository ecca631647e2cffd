// The per-source-unit lock: each unit owns one, for its static state.
// Declare it constinit at namespace scope (`constinit GUnitLock sLock;`): it
// needs no start-up code and lives until the process ends. In user mode it
// is a mutex; while a kernel runtime has installed its seam it is that
// runtime's lock (an engine semaphore), made on first use.
#pragma once

#include <atomic>
#include <mutex>

// The locks of a kernel runtime. Acquire and release are recursive.
struct GUnitLockSeam {
  void* (*create)();
  void (*destroy)(void* lock);
  void (*acquire)(void* lock);
  void (*release)(void* lock);
};

class GUnitLock;

namespace unitlock_detail {
extern constinit std::atomic<const GUnitLockSeam*> gSeam;
}

// Installs a kernel runtime's seam (null puts the mutexes back). Only while
// no unit lock is held, at the runtime's start and stop.
void SetUnitLockSeam(const GUnitLockSeam* seam);
// Destroys every lock the seam made so far; the units go back to "not yet
// created" (the runtime's exit step).
void DropUnitLocks();

class GUnitLock {
 public:
  constexpr GUnitLock() = default;
  GUnitLock(const GUnitLock&) = delete;
  GUnitLock& operator=(const GUnitLock&) = delete;
  void Enter() {
    if (const GUnitLockSeam* seam = unitlock_detail::gSeam.load(std::memory_order_acquire))
      seam->acquire(Made(seam));
    else
      fMutex.lock();
  }
  void Leave() {
    if (const GUnitLockSeam* seam = unitlock_detail::gSeam.load(std::memory_order_acquire))
      seam->release(fHandle.load(std::memory_order_acquire));
    else
      fMutex.unlock();
  }

  class Holder {
   public:
    explicit Holder(GUnitLock& lock) : fLock(lock) { fLock.Enter(); }
    ~Holder() { fLock.Leave(); }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

   private:
    GUnitLock& fLock;
  };

 private:
  friend void DropUnitLocks();
  // The seam's lock of this unit, made by the first thread that gets here.
  void* Made(const GUnitLockSeam* seam);

  std::mutex fMutex;
  std::atomic<void*> fHandle{nullptr};
  GUnitLock* fNextMade = nullptr;
};
