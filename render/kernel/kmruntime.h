// The kernel-mode runtime of the rendering driver: start and stop with the
// initialiser table and the exit routines, the guarded allocator over the
// engine's pool with its leak list and report, engine-semaphore locks and
// the runtime trace.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/ddi/winddi.h"

using KernelInitializer = void (*)();
using KernelExitRoutine = void (*)();
using KernelNewHandler = void (*)();

// Runs the kernel platform's initialisers, then the driver's table (see
// SetDriverInitializers). Answers 1.
int StartKernelRuntime();
// Runs every exit routine (last registered first), writes the report and
// the leak list, and deletes the runtime's locks. Answers 1.
int StopKernelRuntime();
// True between StartKernelRuntime and StopKernelRuntime.
bool KernelRuntimeRunning();
// Calls each non-null entry of [first, end) in order.
void RunInitializers(const KernelInitializer* first, const KernelInitializer* end);
// The driver's own initialisers, run after the platform's at every start.
void SetDriverInitializers(const KernelInitializer* first, const KernelInitializer* end);
// 0, or -1 when the table had to grow and the pool gave nothing.
int RegisterExitRoutine(KernelExitRoutine routine);

// The tag of every runtime block in the engine pool ("Dgby" in memory).
inline constexpr ULONG kKernelPoolTag = 0x79626744;
inline constexpr uint32_t kFrontGuard = 0xAAAAAAAA;
inline constexpr uint32_t kRearGuard = 0x55555555;

// MallocBlock, the header in front of every user area, in this order:
// front guard, size, caller (32-bit each), then the older and newer links
// of the leak list. On a 64-bit host the links are 8 bytes and the header
// is padded to 32 bytes so that the user area keeps 16-byte alignment (a
// 20-byte header would misalign every object `operator new` places there);
// the block never leaves the pool and no figure counts its header. The
// rear guard follows the max(size, 4)-byte user area.
struct MallocBlock {
  uint32_t front;
  uint32_t size;
  uint32_t caller;
  MallocBlock* older;
  MallocBlock* newer;
};
inline constexpr size_t kMallocHeader = (sizeof(MallocBlock) + 15) & ~size_t{15};
// Bytes asked of the pool for a request of `size` bytes.
inline constexpr uint64_t MallocBlockBytes(uint32_t size) {
  return kMallocHeader + (size < 4 ? 4 : uint64_t{size}) + 4;
}

// The runtime's C allocator: never the C library's symbols.
namespace km {
void* malloc(uint32_t size);
void free(void* block);
}  // namespace km

// operator new and delete of the driver: the guarded allocator with the
// runtime's new handler (retried a bounded number of times).
void* KernelOperatorNew(size_t size);
void KernelOperatorDelete(void* block);
KernelNewHandler SetNewHandler(KernelNewHandler handler);
// How many times operator new calls the handler for one request.
inline constexpr int kNewHandlerRetries = 4;

// The allocation statistics (never reset).
struct MallocStatistics {
  uint32_t mallocs;
  uint32_t frees;
  uint32_t current;
  uint32_t highWatermark;
  uint32_t maxRequest;
  uint32_t totalAllocated;
  uint32_t timesWrapped;
  uint32_t totalFreed;
  uint32_t buckets[18];
  uint32_t frontErrors;
  uint32_t rearErrors;
};
MallocStatistics GetMallocStatistics();
void MallocDebugReport();
void DisplayMemoryLeaks();

// The four semaphore wrappers.
HSEMAPHORE CreateKernelSemaphore(HSEMAPHORE* semaphore);
void DeleteKernelSemaphore(HSEMAPHORE* semaphore);
void AcquireKernelSemaphore(HSEMAPHORE* semaphore);
void ReleaseKernelSemaphore(HSEMAPHORE* semaphore);

// The sink of the allocator's and KM stdio's messages: formats and drops
// them (a test may listen).
void RuntimeTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
using RuntimeTraceListener = void (*)(const char* text);
RuntimeTraceListener SetRuntimeTraceListener(RuntimeTraceListener listener);
// Always to EngDebugPrint, with an empty prefix.
void KernelDebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
