// The rendering plug-in's row compressors and its two per-row choices over a
// US Letter page at 600 dpi in 8-bit indexed and 24-bit colour: text-like
// rows on white and a noisy gradient. Reports bytes per second of raw rows
// and the compression ratio (sent / raw).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "oem/render/oempdev.h"
#include "oem/render/rowcompress.h"
#include "platform/unidrv/renderoem.h"

namespace {

constexpr int kWidth = 5100;   // 8.5 in x 600 dpi
constexpr int kHeight = 6600;  // 11 in x 600 dpi
constexpr int kPool = 97;      // distinct rows, cycled down the page

enum Content { kText, kPhoto };

uint8_t Level(Content c, int x, int y, std::mt19937& rng) {
  if (c == kText) {
    int line = y % 100;
    if (line > 60 || x < 300 || x > kWidth - 300) return 255;
    return ((x / 7 + y / 9) % 5 == 0 || (x % 40) < 3) ? 0 : 255;
  }
  return uint8_t(
      std::clamp<int>((x * 255 / kWidth + y * 255 / kHeight) / 2 + int(rng() % 17) - 8, 0, 255));
}

// Rows of the page: consecutive rows are alike, as on a real page.
std::vector<std::vector<uint8_t>> MakeRows(Content c, int bits) {
  std::mt19937 rng(1);
  std::vector<std::vector<uint8_t>> rows(kPool);
  for (int r = 0; r < kPool; ++r) {
    int y = r * (kHeight / kPool);
    rows[r].resize(size_t(kWidth) * size_t(bits / 8));
    for (int x = 0; x < kWidth; ++x) {
      uint8_t v = Level(c, x, y + (r % 3 == 0 ? 0 : 1), rng);
      if (bits == 8) {
        rows[r][size_t(x)] = v;
      } else {
        rows[r][3 * size_t(x)] = v;
        rows[r][3 * size_t(x) + 1] = uint8_t(255 - v / 2);
        rows[r][3 * size_t(x) + 2] = v;
      }
    }
  }
  return rows;
}

// A device whose spool counts bytes.
struct CountingDevice {
  CountingDevice() {
    procs.DrvWriteSpoolBuf = [](PDEVOBJ d, const void*, DWORD n) -> DWORD {
      *static_cast<size_t*>(d->hEngine) += n;
      return n;
    };
    device.pDrvProcs = &procs;
    device.hEngine = &sent;
    device.pdevOEM = &pdev;
  }
  OemPdev pdev;
  DRVPROCS procs{};
  DEVOBJ device{};
  size_t sent = 0;
};

// Raw bytes per second and the ratio of bytes sent to raw bytes.
void Report(benchmark::State& state, size_t rowSize, size_t sent) {
  double raw = double(rowSize) * kHeight * double(state.iterations());
  state.SetBytesProcessed(int64_t(raw));
  state.counters["ratio"] = double(sent) / raw;
}

template <class Chooser>
void RunPage(benchmark::State& state, Content c, int bits) {
  auto rows = MakeRows(c, bits);
  size_t rowSize = rows[0].size();
  CountingDevice sink;
  for (auto _ : state) {
    Chooser chooser(rowSize);
    for (int y = 0; y < kHeight; ++y) chooser.SendRow(&sink.device, rows[size_t(y % kPool)].data());
  }
  Report(state, rowSize, sink.sent);
}

void RasterWriterChoice(benchmark::State& state) {
  RunPage<RasterRowEncoder>(state, Content(state.range(0)), int(state.range(1)));
}
void BitmapWriterChoice(benchmark::State& state) {
  RunPage<SmallestRowChooser>(state, Content(state.range(0)), int(state.range(1)));
}

void Method2Page(benchmark::State& state) {
  auto rows = MakeRows(Content(state.range(0)), int(state.range(1)));
  size_t n = rows[0].size();
  std::vector<uint8_t> out(2 * n);
  size_t sent = 0;
  for (auto _ : state)
    for (int y = 0; y < kHeight; ++y)
      sent += size_t(CompressMethod2(rows[size_t(y % kPool)].data(), n, out.data(), out.size()));
  Report(state, n, sent);
}

void Method3Page(benchmark::State& state) {
  auto rows = MakeRows(Content(state.range(0)), int(state.range(1)));
  size_t n = rows[0].size();
  std::vector<uint8_t> out(2 * n);
  size_t sent = 0;
  for (auto _ : state)
    for (int y = 1; y < kHeight; ++y)
      sent +=
          size_t(CompressMethod3(rows[size_t(y % kPool)].data(),
                                 rows[size_t((y - 1) % kPool)].data(), n, out.data(), out.size()));
  Report(state, n, sent);
}

void Pages(benchmark::internal::Benchmark* b) {
  b->ArgNames({"content", "bits"});
  for (int c : {kText, kPhoto})
    for (int bits : {8, 24}) b->Args({c, bits});
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(Method2Page)->Apply(Pages);
BENCHMARK(Method3Page)->Apply(Pages);
BENCHMARK(RasterWriterChoice)->Apply(Pages);
BENCHMARK(BitmapWriterChoice)->Apply(Pages);

}  // namespace
