// A page held in a record file: 100,000 small commands stored, then taken
// back one by one (the spooling filters' road). Objects per second and the
// file's bytes per object stored.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "framework/object/persist/ondisk.h"
#include "framework/pipeline/commands/nullcommand.h"
#include "platform/rw/filemgr.h"

namespace {

constexpr int kCommands = 100000;

std::string FreshName() {
  static int serial = 0;
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/kvbench" + std::to_string(getpid()) + "_" +
         std::to_string(serial++) + ".rec";
}

void BM_RecordFileStoreThenTake(benchmark::State& state) {
  double bytesPerObject = 0;
  for (auto _ : state) {
    const RWCString name(FreshName());
    {
      MPersistentCompositeOnDisk disk(name, 1, nullptr);
      for (int i = 0; i < kCommands; ++i) disk.AddCounted(GCountedPtr(new GNullCommand()));
      disk.Unload();
      bytesPerObject = static_cast<double>(std::filesystem::file_size(name.data())) / kCommands;
      const RWClassID id = kGNullCommandID;
      int taken = 0;
      while (disk.FindCountedByClass(&id)) ++taken;
      if (taken != kCommands) state.SkipWithError("a command was lost");
    }
  }
  state.SetItemsProcessed(state.iterations() * kCommands);
  state.counters["bytes_per_object"] = bytesPerObject;
}
BENCHMARK(BM_RecordFileStoreThenTake)->Unit(benchmark::kMillisecond);

}  // namespace
