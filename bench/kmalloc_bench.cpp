// The kernel runtime's guarded allocator beside the C++ heap, 16 to 256
// bytes, on 1 and 4 threads.
#include <benchmark/benchmark.h>

#include <new>

#include "render/kernel/kmruntime.h"

namespace {

// Started once for the whole run: the runtime's locks are made at start.
bool Started() {
  static const bool started = StartKernelRuntime() == 1;
  return started;
}

void BM_GuardedAllocator(benchmark::State& state) {
  if (!Started()) state.SkipWithError("runtime did not start");
  uint32_t size = static_cast<uint32_t>(state.range(0));
  for (auto _ : state) {
    void* p = KernelOperatorNew(size);
    benchmark::DoNotOptimize(p);
    KernelOperatorDelete(p);
  }
}
BENCHMARK(BM_GuardedAllocator)->RangeMultiplier(4)->Range(16, 256)->Threads(1)->Threads(4);

void BM_HeapAllocator(benchmark::State& state) {
  size_t size = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    void* p = ::operator new(size);
    benchmark::DoNotOptimize(p);
    ::operator delete(p);
  }
}
BENCHMARK(BM_HeapAllocator)->RangeMultiplier(4)->Range(16, 256)->Threads(1)->Threads(4);

}  // namespace
