// Entry of the benchmark executable: kvbench [Google Benchmark flags].
#include <benchmark/benchmark.h>

#include "driverui/server/uiregistry.h"

int main(int argc, char** argv) {
  RegisterDriverUILibraryClasses();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
