// The kernel-mode runtime: initialisers and exit routines, the guarded
// allocator with its leak list and report, semaphore wrappers and traces.
#include "render/kernel/kmruntime.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "render/kernel/kminit.h"

namespace {

// --- Exit routines ------------------------------------------------------

constexpr size_t kExitStep = 32;

// Entries from base to next are registered, those from next to limit are free. With all three
// null, next equals limit, so the first registration allocates the array.
struct ExitTable {
  KernelExitRoutine* base = nullptr;
  KernelExitRoutine* next = nullptr;
  KernelExitRoutine* limit = nullptr;
};

ExitTable sExits;
// Null while the runtime is stopped, which makes RegisterExitRoutine answer -1.
HSEMAPHORE sExitLock = nullptr;
HSEMAPHORE sLeakLock = nullptr;
std::atomic<bool> sRunning{false};
// The driver's own table, run after the platform's at each start.
const KernelInitializer* sDriverFirst = nullptr;
const KernelInitializer* sDriverEnd = nullptr;

// --- Allocator state ----------------------------------------------------

MallocBlock* sTail = nullptr;  // newest live block
// Before the runtime starts (and after it stops) the leak list is guarded
// by this mutex instead of the engine semaphore.
std::mutex sEarlyLeakMutex;

// Each counter is exact by itself, but they are updated one at a time with relaxed ordering, so a
// reader may see them disagree for a moment. Starting and stopping the runtime does not reset
// them.
struct Counters {
  std::atomic<uint32_t> mallocs{0};
  std::atomic<uint32_t> frees{0};
  std::atomic<uint32_t> current{0};
  std::atomic<uint32_t> highWatermark{0};
  std::atomic<uint32_t> maxRequest{0};
  std::atomic<uint32_t> totalAllocated{0};
  std::atomic<uint32_t> timesWrapped{0};
  std::atomic<uint32_t> totalFreed{0};
  // Raised by a request and lowered by a free, per size class, so these follow what is outstanding
  // rather than a running total.
  std::atomic<uint32_t> buckets[18] = {};
  std::atomic<uint32_t> frontErrors{0};
  std::atomic<uint32_t> rearErrors{0};
};
Counters sStats;

// Null outside the span between InitializeAllocatorUnit and its exit routine; HandlerGuard then
// uses the mutex.
HSEMAPHORE sHandlerLock = nullptr;
KernelNewHandler sHandler = nullptr;
std::mutex sEarlyHandlerMutex;

std::atomic<RuntimeTraceListener> sTraceListener{nullptr};

// Guards sTail and the links of the listed blocks. The lock is chosen once, in the constructor,
// and the destructor releases that same one. StopKernelRuntime relies on this when it clears
// sLeakLock while holding the guard.
class LeakGuard {
 public:
  LeakGuard() : fLock(sLeakLock) {
    if (fLock)
      EngAcquireSemaphore(fLock);
    else
      sEarlyLeakMutex.lock();
  }
  ~LeakGuard() {
    if (fLock)
      EngReleaseSemaphore(fLock);
    else
      sEarlyLeakMutex.unlock();
  }
  LeakGuard(const LeakGuard&) = delete;
  LeakGuard& operator=(const LeakGuard&) = delete;

 private:
  HSEMAPHORE fLock;
};

// Guards sHandler in the same way, with its own choice kept in fLock, because the allocator's exit
// routine clears sHandlerLock under the guard.
class HandlerGuard {
 public:
  HandlerGuard() : fLock(sHandlerLock) {
    if (fLock)
      EngAcquireSemaphore(fLock);
    else
      sEarlyHandlerMutex.lock();
  }
  ~HandlerGuard() {
    if (fLock)
      EngReleaseSemaphore(fLock);
    else
      sEarlyHandlerMutex.unlock();
  }
  HandlerGuard(const HandlerGuard&) = delete;
  HandlerGuard& operator=(const HandlerGuard&) = delete;

 private:
  HSEMAPHORE fLock;
};

// Bucket lower bounds: 0, then 16 << k.
unsigned BucketOf(uint32_t size) {
  // A size of 100 passes the bounds 32 and 64 and stops at 128, giving bucket 3, the one labelled
  // 64 and up. Bucket 17 takes everything from 1 MB, which also ends the shifting before `bound`
  // can overflow.
  if (size < 16) return 0;
  unsigned bucket = 1;
  for (uint32_t bound = 32; bucket < 17 && size >= bound; bound <<= 1) ++bucket;
  return bucket;
}

void UpdateMax(std::atomic<uint32_t>& slot, uint32_t value) {
  uint32_t seen = slot.load(std::memory_order_relaxed);
  // A failed exchange reloads `seen`, so the loop ends as soon as another thread has stored an
  // equal or larger value.
  while (value > seen && !slot.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
  }
}

// Runs before the engine is asked, so mallocs and maxRequest cover refused requests too.
void CountRequest(uint32_t size) {
  sStats.mallocs.fetch_add(1, std::memory_order_relaxed);
  UpdateMax(sStats.maxRequest, size);
  // "Currently allocated" sticks at 0xFFFFFFFF once an addition overflows.
  uint32_t seen = sStats.current.load(std::memory_order_relaxed);
  uint32_t next;
  do {
    // The overflow is tested by subtraction, before adding: 0xFFFFFFF0 plus 0x20 would wrap to
    // 0x10, and sticks at the top value instead.
    next = (seen == 0xFFFFFFFFu || seen > 0xFFFFFFFFu - size) ? 0xFFFFFFFFu : seen + size;
  } while (!sStats.current.compare_exchange_weak(seen, next, std::memory_order_relaxed));
  UpdateMax(sStats.highWatermark, next);
  uint32_t before = sStats.totalAllocated.fetch_add(size, std::memory_order_relaxed);
  // The total is allowed to wrap, and this detects it from the value before the addition:
  // 0xFFFFFF00 plus 0x200 leaves 0x100 and counts one wrap.
  if (before > 0xFFFFFFFFu - size) sStats.timesWrapped.fetch_add(1, std::memory_order_relaxed);
  sStats.buckets[BucketOf(size)].fetch_add(1, std::memory_order_relaxed);
}

// Subtracts a freed size unless "currently allocated" is stuck; answers
// false when the size is larger than what is allocated (a damaged header).
bool CountRelease(uint32_t size) {
  uint32_t seen = sStats.current.load(std::memory_order_relaxed);
  for (;;) {
    // The stuck value passes this test for each possible size, so the next line then accepts the
    // free without subtracting.
    if (size > seen) return false;
    if (seen == 0xFFFFFFFFu) return true;
    if (sStats.current.compare_exchange_weak(seen, seen - size, std::memory_order_relaxed))
      return true;
  }
}

uint8_t* UserArea(MallocBlock* block) { return reinterpret_cast<uint8_t*>(block) + kMallocHeader; }
// The inverse of UserArea, valid only for pointers that Allocate handed out.
MallocBlock* BlockOf(void* user) {
  return reinterpret_cast<MallocBlock*>(static_cast<uint8_t*>(user) - kMallocHeader);
}
// The user area is at least 4 bytes: a 1-byte block has its guard at offset 4, a 10-byte block at
// offset 10. That place may be unaligned, hence the memcpy wherever the guard is written or read.
uint8_t* RearGuard(MallocBlock* block, uint32_t size) {
  return UserArea(block) + (size < 4 ? 4 : size);
}

// Keeps the low 32 bits, so on a 64-bit build the address in a leak report is only the lower half.
uint32_t CodeAddress(void* address) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address));
}

// Makes one attempt and never calls the new handler; retrying is left to KernelOperatorNew.
// km::malloc therefore fails at once.
void* Allocate(uint32_t size, uint32_t caller) {
  CountRequest(size);
  // Computed in 64 bits, since the header and guard added to a size near 4 GB would wrap to a tiny
  // block. Such a request counts as a failed allocation.
  uint64_t bytes = MallocBlockBytes(size);
  void* raw =
      bytes > 0xFFFFFFFFu ? nullptr : EngAllocMem(0, static_cast<ULONG>(bytes), kKernelPoolTag);
  if (!raw) {
    bool handler;
    {
      // The lock covers only the read, so the trace listener is not called with it held.
      HandlerGuard guard;
      handler = sHandler != nullptr;
    }
    if (handler)
      RuntimeTrace("Memory allocation failed in malloc; size = %lu.",
                   static_cast<unsigned long>(size));
    return nullptr;
  }
  auto* block = static_cast<MallocBlock*>(raw);
  block->front = kFrontGuard;
  block->size = size;
  block->caller = caller;
  std::memcpy(RearGuard(block, size), &kRearGuard, 4);
  {
    LeakGuard guard;
    // The block joins at the newest end, with its header and guards already filled in, because a
    // leak report may walk to it once the lock is free.
    block->newer = nullptr;
    block->older = sTail;
    if (sTail) sTail->newer = block;
    sTail = block;
  }
  return UserArea(block);
}

}  // namespace

// --- Start and stop -----------------------------------------------------

int StartKernelRuntime() {
  if (sRunning.load()) return 1;  // started already: the units are set up
  // The exit table and both locks must exist before the initialisers run, as these register exit
  // routines and may allocate.
  sExits = ExitTable{};
  sExitLock = EngCreateSemaphore();
  sLeakLock = EngCreateSemaphore();
  {
    LeakGuard guard;
    // Blocks allocated before the start drop off the list and will not show up as leaks.
    sTail = nullptr;
  }
  sRunning.store(true);
  const KernelInitializer* first;
  const KernelInitializer* end;
  KernelPlatformInitializers(&first, &end);
  // The platform's units come up before the driver's. Since exit routines run in reverse, the
  // driver's are undone while the platform's units still work.
  RunInitializers(first, end);
  RunInitializers(sDriverFirst, sDriverEnd);
  return 1;
}

int StopKernelRuntime() {
  if (!sRunning.load()) return 1;
  EngAcquireSemaphore(sExitLock);
  // Each routine once, the last registered first.
  while (sExits.next != sExits.base) {
    // The entry is taken off the table before its call, so it cannot run a second time.
    KernelExitRoutine routine = *--sExits.next;
    if (routine) routine();
  }
  EngFreeMem(sExits.base);
  sExits = ExitTable{};
  // The reports follow the exit routines, so that memory those routines free is not listed as
  // leaked.
  MallocDebugReport();
  DisplayMemoryLeaks();
  HSEMAPHORE leakLock = sLeakLock;
  {
    // The leak list is forgotten; blocks still live lose their links, so
    // that freeing them later touches no other block.
    LeakGuard guard;
    for (MallocBlock* block = sTail; block;) {
      MallocBlock* older = block->older;
      block->older = block->newer = nullptr;
      block = older;
    }
    sTail = nullptr;
    // Cleared under the guard: later users fall back to the mutex, while this guard still releases
    // the semaphore it took. Only then can the semaphore be deleted.
    sLeakLock = nullptr;
  }
  EngDeleteSemaphore(leakLock);
  sRunning.store(false);
  HSEMAPHORE exitLock = sExitLock;
  // Cleared before the release, so that a later registration is refused instead of using a deleted
  // semaphore.
  sExitLock = nullptr;
  EngReleaseSemaphore(exitLock);
  EngDeleteSemaphore(exitLock);
  return 1;
}

bool KernelRuntimeRunning() { return sRunning.load(); }

void RunInitializers(const KernelInitializer* first, const KernelInitializer* end) {
  // A null `first` runs nothing, which covers a driver that set no table, and null entries are
  // skipped.
  for (const KernelInitializer* entry = first; entry && entry != end; ++entry)
    if (*entry) (*entry)();
}

// Only the pointers are kept, so the table must outlive the start that runs it. Calling this while
// the runtime runs takes effect at the next start.
void SetDriverInitializers(const KernelInitializer* first, const KernelInitializer* end) {
  sDriverFirst = first;
  sDriverEnd = end;
}

int RegisterExitRoutine(KernelExitRoutine routine) {
  // On -1 the routine is not registered and will not run at stop; this happens while the runtime
  // is stopped or when the table cannot grow.
  if (!sExitLock) return -1;
  EngAcquireSemaphore(sExitLock);
  if (sExits.next == sExits.limit) {
    size_t used = static_cast<size_t>(sExits.next - sExits.base);
    // The array grows by 32 entries, from 32 to 64 and so on. It comes straight from the engine,
    // which keeps it out of the statistics and the leak list.
    auto* grown = static_cast<KernelExitRoutine*>(EngAllocMem(
        0, static_cast<ULONG>((used + kExitStep) * sizeof(KernelExitRoutine)), kKernelPoolTag));
    if (!grown) {
      EngReleaseSemaphore(sExitLock);
      return -1;
    }
    if (used) std::memcpy(grown, sExits.base, used * sizeof(KernelExitRoutine));
    EngFreeMem(sExits.base);
    sExits.base = grown;
    sExits.next = grown + used;
    sExits.limit = sExits.next + kExitStep;
  }
  *sExits.next++ = routine;
  EngReleaseSemaphore(sExitLock);
  return 0;
}

size_t KernelExitCapacity() { return static_cast<size_t>(sExits.limit - sExits.base); }

// --- Allocator ----------------------------------------------------------

namespace km {

// The return address is taken here because inside Allocate it would name this function rather than
// its caller.
void* malloc(uint32_t size) { return Allocate(size, CodeAddress(__builtin_return_address(0))); }

void free(void* user) {
  if (!user) return;
  MallocBlock* block = BlockOf(user);
  uint32_t size = block->size;
  sStats.frees.fetch_add(1, std::memory_order_relaxed);
  sStats.buckets[BucketOf(size)].fetch_sub(1, std::memory_order_relaxed);
  sStats.totalFreed.fetch_add(size, std::memory_order_relaxed);
  // A damaged header's links and size cannot be trusted: the block stays
  // where it is, a listed leak, rather than corrupting the list or the pool.
  if (block->front != kFrontGuard) {
    sStats.frontErrors.fetch_add(1, std::memory_order_relaxed);
    RuntimeTrace("\tFront Watchdog Altered!\n");
    return;
  }
  // A size larger than all that is allocated marks a damaged header as well, so the block is kept.
  if (!CountRelease(size)) {
    RuntimeTrace("\tSuspicious delete size: %lu!\n", static_cast<unsigned long>(size));
    return;
  }
  uint32_t rear;
  std::memcpy(&rear, RearGuard(block, size), 4);
  // Damage behind the user area leaves the header usable, so it is only reported and the block is
  // still freed.
  if (rear != kRearGuard) {
    sStats.rearErrors.fetch_add(1, std::memory_order_relaxed);
    RuntimeTrace("\tRear Watchdog Altered!  %lX\n", static_cast<unsigned long>(rear));
  }
  {
    LeakGuard guard;
    // A block with a newer neighbour is bypassed, and the newest one hands sTail to its elder. A
    // block that is neither was dropped from the list at a start or stop, and the list stays as it
    // is.
    if (block->newer) {
      block->newer->older = block->older;
      if (block->older) block->older->newer = block->newer;
    } else if (block == sTail) {
      sTail = block->older;
      if (sTail) sTail->newer = nullptr;
    }
  }
  // Freed only after unlinking, so no walk of the list can reach it.
  EngFreeMem(block);
}

}  // namespace km

void* KernelOperatorNew(size_t size) {
  uint32_t caller = CodeAddress(__builtin_return_address(0));
  // Plain truncation would turn a request for 0x140000000 bytes into a block of 0x40000000. The
  // clamped value is one that Allocate refuses in every case.
  uint32_t request = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(size);
  // A request that can never be met is not retried without end.
  for (int attempt = 0;; ++attempt) {
    // The first try plus kNewHandlerRetries more, with one handler call between two tries. Failure
    // is answered with null, not an exception, so callers must test the result.
    if (void* user = Allocate(request, caller)) return user;
    KernelNewHandler handler;
    {
      // The handler is read anew each round, as it may have been replaced meanwhile. It is called
      // outside the guard because it may itself allocate or set a handler.
      HandlerGuard guard;
      handler = sHandler;
    }
    if (!handler || attempt == kNewHandlerRetries) return nullptr;
    handler();
  }
}

void KernelOperatorDelete(void* block) {
  if (block) km::free(block);
}

// The old handler is returned so that the caller can put it back later, as RemoveReserveNewHandler
// does.
KernelNewHandler SetNewHandler(KernelNewHandler handler) {
  HandlerGuard guard;
  KernelNewHandler old = sHandler;
  sHandler = handler;
  return old;
}

// The allocator's own initialiser: the handler lock, undone at stop.
void InitializeAllocatorUnit() {
  sHandlerLock = EngCreateSemaphore();
  // Registered first by the platform table, so it runs last, when the other units no longer need
  // the handler. The lock is cleared under its own guard and deleted once that guard has let go.
  RegisterExitRoutine([] {
    HSEMAPHORE lock;
    {
      HandlerGuard guard;
      sHandler = nullptr;
      lock = sHandlerLock;
      sHandlerLock = nullptr;
    }
    EngDeleteSemaphore(lock);
  });
}

// The fields are loaded one after another, so allocations made meanwhile can leave them slightly
// out of step.
MallocStatistics GetMallocStatistics() {
  MallocStatistics s{};
  s.mallocs = sStats.mallocs.load();
  s.frees = sStats.frees.load();
  s.current = sStats.current.load();
  s.highWatermark = sStats.highWatermark.load();
  s.maxRequest = sStats.maxRequest.load();
  s.totalAllocated = sStats.totalAllocated.load();
  s.timesWrapped = sStats.timesWrapped.load();
  s.totalFreed = sStats.totalFreed.load();
  for (size_t i = 0; i < 18; ++i) s.buckets[i] = sStats.buckets[i].load();
  s.frontErrors = sStats.frontErrors.load();
  s.rearErrors = sStats.rearErrors.load();
  return s;
}

void MallocDebugReport() {
  MallocStatistics s = GetMallocStatistics();
  auto line = [](const char* format, uint32_t value) {
    RuntimeTrace(format, static_cast<unsigned long>(value));
  };
  RuntimeTrace("   MallocDebugReport:  counts for malloc/free\n");
  // This also protects the divisions by the number of mallocs further down.
  if (s.mallocs == 0) return;
  line("\tNumber of mallocs made:              %9lu\n", s.mallocs);
  line("\tNumber of frees made:                %9lu\n", s.frees);
  line("\tMemory currently allocated:          %9lu\n", s.current);
  line("\tAllocated memory high watermark:     %9lu\n", s.highWatermark);
  line("\tMaximum size requested:              %9lu\n", s.maxRequest);
  if (s.timesWrapped) {
    line("\tTimes the total wrapped (too large): %9lu\n", s.timesWrapped);
    line("\tTotal of all allocations (wrapped):  %9lu\n", s.totalAllocated);
    line("\tTotal of all frees (wrapped):        %9lu\n", s.totalFreed);
  } else {
    line("\tTotal of all allocations:            %9lu\n", s.totalAllocated);
    line("\tTotal of all frees:                  %9lu\n", s.totalFreed);
  }
  RuntimeTrace("\n");
  // In the order of the BucketOf results; a change to one needs the same change in the other.
  static constexpr const char* kLabels[18] = {"<    16", ">=   16", ">=   32", ">=   64", ">=  128",
                                              ">=  256", ">=  512", ">=   1K", ">=   2K", ">=   4K",
                                              ">=   8K", ">=  16K", ">=  32K", ">=  64K", ">= 128K",
                                              ">= 256K", ">= 512K", ">= 1M  "};
  for (size_t i = 0; i < 18; ++i)
    RuntimeTrace("\t# mallocs of size %s: %9lu\n", kLabels[i],
                 static_cast<unsigned long>(s.buckets[i]));
  RuntimeTrace("\n");
  line("\tWatchdog errors - front: %6lu\n", s.frontErrors);
  line("\tWatchdog errors - rear:  %6lu\n", s.rearErrors);
  RuntimeTrace("\n");
  // Each part is divided before adding, because the true total may not fit in 32 bits. With one
  // wrap, 1,000,000 mallocs and a remainder of 500,000,000 this gives 4294 + 500 = 4794, rounded
  // down twice.
  uint32_t average = s.timesWrapped * (0xFFFFFFFFu / s.mallocs) + s.totalAllocated / s.mallocs;
  line("\tAverage allocation size: %6lu\n", average);
  RuntimeTrace("\tNOT Resetting counts!\n");
}

void DisplayMemoryLeaks() {
  RuntimeTrace(" Displaying memory leak data!\n");
  // Held while tracing, so a listener must not call km::malloc or km::free, which would take the
  // same lock again.
  LeakGuard guard;
  if (!sTail) {
    RuntimeTrace("Tail of linked memory list is NULL!\n");
    return;
  }
  int index = 0;
  // Goes from the newest block to the oldest and stops after 1000 entries. The address shown is
  // that of the code that allocated, not of the block.
  for (MallocBlock* block = sTail; block && index < 1000; block = block->older, ++index)
    RuntimeTrace("--Leak %d: Address %lX, Size %d\n", index,
                 static_cast<unsigned long>(block->caller), static_cast<int>(block->size));
}

// --- Semaphores and traces ---------------------------------------------

HSEMAPHORE CreateKernelSemaphore(HSEMAPHORE* semaphore) {
  *semaphore = EngCreateSemaphore();
  return *semaphore;
}
// The handle variable is not cleared, so the caller must not use it again after this.
void DeleteKernelSemaphore(HSEMAPHORE* semaphore) { EngDeleteSemaphore(*semaphore); }
void AcquireKernelSemaphore(HSEMAPHORE* semaphore) { EngAcquireSemaphore(*semaphore); }
void ReleaseKernelSemaphore(HSEMAPHORE* semaphore) { EngReleaseSemaphore(*semaphore); }

void RuntimeTrace(const char* format, ...) {
  RuntimeTraceListener listener = sTraceListener.load();
  // Without a listener nothing is formatted, which keeps traces cheap in the allocator's paths.
  if (!listener) return;
  char text[512];
  va_list arguments;
  va_start(arguments, format);
  // Longer text is cut to 511 characters and a terminator. The buffer lives on this stack, so a
  // listener that keeps the text must copy it.
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  listener(text);
}

// Null turns tracing off; the previous listener is returned so that it can be restored.
RuntimeTraceListener SetRuntimeTraceListener(RuntimeTraceListener listener) {
  return sTraceListener.exchange(listener);
}

void KernelDebugPrint(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  // A local array, because EngDebugPrint takes a non-const prefix. This output goes to the engine
  // and does not reach the trace listener.
  char prefix[] = "";
  EngDebugPrint(prefix, const_cast<char*>(format), arguments);
  va_end(arguments);
}
