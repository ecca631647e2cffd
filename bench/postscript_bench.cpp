// Throughput of the PostScript library's number writers and image data encoders.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "framework/pdl/postscript/pslib.h"

namespace {

// Drives the PostScript library into a sink that only counts bytes. One benchmark alternates
// rectangles with real numbers, the other sends one block of data under the encoding its argument
// selects.
class CountingSink : public GPSByteSink {
 public:
  void Write(const uint8_t*, uint32_t count) override { fBytes += count; }
  uint64_t fBytes = 0;
};

void BM_PSNumbersAndWords(benchmark::State& state) {
  CountingSink sink;
  GPSLib lib(&sink);
  for (auto _ : state) {
    for (int16_t i = 0; i < 1000; ++i) {
      lib.Rectangle(i, static_cast<int16_t>(i + 7), static_cast<int16_t>(i + 300),
                    static_cast<int16_t>(i + 211), true);
      lib.WriteReal(i * 0.37);
    }
  }
  // Pushes out what the library still buffers, so that the sink's count is complete before it is
  // read below.
  lib.Flush();
  // Each pass makes 1,000 rectangle calls and 1,000 real-number calls, hence 2,000 items.
  state.SetItemsProcessed(state.iterations() * 2000);
  state.SetBytesProcessed(static_cast<int64_t>(sink.fBytes));
}
BENCHMARK(BM_PSNumbersAndWords);

void BM_PSImageData(benchmark::State& state) {
  std::vector<uint8_t> data(16000);
  // The fixed seed gives every encoding the same bytes.
  std::mt19937 random(1);
  for (uint8_t& b : data) b = static_cast<uint8_t>(random());
  CountingSink sink;
  GPSLib lib(&sink);
  lib.SetASCII85(state.range(0) == 1);
  lib.SetBinary(state.range(0) == 2);
  for (auto _ : state) {
    lib.BeginDataBlock(0, false);
    lib.WriteDataBlock(data.data(), static_cast<uint32_t>(data.size()));
    lib.EndDataBlock(0, true);
  }
  lib.Flush();
  // Counts the raw input, not the encoded output, so the rates of the three encodings compare
  // directly.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}
// 0 hexadecimal, 1 ASCII85, 2 binary with the protocol's quoting.
BENCHMARK(BM_PSImageData)->Arg(0)->Arg(1)->Arg(2);

}  // namespace
