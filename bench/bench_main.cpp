// Entry of the benchmark executable: kvbench [Google Benchmark flags].
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
