// The memory reserve and the framework's new handler.
#include "framework/object/os/newhndlr.h"

#include <cstdlib>
#include <new>

#include "framework/object/os/gosfactory.h"
#include "framework/object/persist/fatal.h"
#include "framework/object/persist/glock.h"

namespace {

constexpr size_t kWaitBlock = 5120;
// The wait for memory where the fatal report returns ends after this many
// attempts with the fatal report and the end of the process.
constexpr int kWaitAttempts = 1000;

// Created by the first install that finds a factory. Until then Acquire and Release do nothing, so
// the code below also runs without a lock.
GLock* sLock = nullptr;
void* sReserve = nullptr;
size_t sSize = 0;
std::new_handler sPrevious = nullptr;
bool sInstalled = false;

void Handler() { ReserveNewHandler(); }

void Acquire() {
  if (sLock) sLock->Acquire();  // results ignored
}

void Release() {
  if (sLock) sLock->Release();
}

// Size 0 means no reserve at all, hence null rather than a zero-length block.
void* NewBlock(size_t size) { return size ? ::operator new(size, std::nothrow) : nullptr; }

}  // namespace

void InstallReserveNewHandler(size_t size) {
  if (!sLock) {
    GOSFactory* factory = GOSFactory::Instance();
    if (!factory) return;
    sLock = factory->CreateLock();
  }
  Acquire();
  if (!sInstalled) {
    // Guarded by sInstalled: a second call would otherwise save Handler as its own predecessor,
    // and removal would put it back.
    sPrevious = std::set_new_handler(&Handler);
    sInstalled = true;
  }
  if (size) sSize = size;
  size_t want = sSize;
  // The allocation happens outside the lock, because a nothrow new also calls the installed
  // handler when memory is short, and that handler takes the lock itself.
  Release();
  void* block = NewBlock(want);
  // Another thread may have stored a block meanwhile. Freeing whatever sReserve holds under the
  // lock keeps that block from leaking.
  Acquire();
  ::operator delete(sReserve);
  sReserve = block;
  Release();
}

void RemoveReserveNewHandler() {
  Acquire();
  if (sInstalled) {
    std::set_new_handler(sPrevious);
    sPrevious = nullptr;
    sInstalled = false;
  }
  FreeReserveBlock();
  Release();
  delete sLock;
  sLock = nullptr;
}

int ReserveNewHandler() {
  Acquire();
  if (!sReserve) {
    ReportFatal(2, 101, "newhndlr", 449);
    // Where the report returns: wait for memory, but not for ever.
    int attempts = 0;
    // Probes with malloc, which does not call the new handler, so waiting cannot re-enter this
    // function.
    void* probe = std::malloc(kWaitBlock);
    while (!probe) {
      if (++attempts >= kWaitAttempts) {
        ReportFatal(2, 101, "newhndlr", 449);
        std::abort();
      }
      if (sLock) sLock->Reserved(0);
      probe = std::malloc(kWaitBlock);
    }
    std::free(probe);
  }
  FreeReserveBlock();
  Release();
  // Does not return when nothing was freed, so the reserve is rebuilt only after the driver server
  // gave memory back.
  ReleaseDriverMemory();
  void* block = NewBlock(sSize);
  Acquire();
  ::operator delete(sReserve);
  sReserve = block;
  Release();
  return 1;
}

namespace {
GDriverMemoryHooks sHooks{nullptr, nullptr};
}

void SetDriverMemoryHooks(const GDriverMemoryHooks& hooks) { sHooks = hooks; }

int ReleaseDriverMemory() {
  // Without an installed hook the count is 0, which leads straight to the fatal report.
  int freed = sHooks.fReleaseMemory ? sHooks.fReleaseMemory() : 0;
  if (freed) return freed;
  if (sHooks.fBeginShutdown) sHooks.fBeginShutdown();
  ReportFatal(2, 101, "gbnewhnd", 148);
  std::abort();
}

void FreeReserveBlock() {
  ::operator delete(sReserve);
  sReserve = nullptr;
}

const void* GetReserveBlock() { return sReserve; }
size_t GetReserveSize() { return sSize; }
bool HasReserveLock() { return sLock != nullptr; }
