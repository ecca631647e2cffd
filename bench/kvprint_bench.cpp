// The print host's in-process road: a job file played on a printer
// context of the rendering driver, through the chain and the PCL XL device,
// into the engine's spooled bytes. Pages per second and bytes per page.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "host/kvprint/printjob.h"
#include "platform/ddi/ddistate.h"
#include "render/ddi/ddientry.h"
#include "testing/testmachine.h"

namespace {

namespace fs = std::filesystem;

// The sample page of data/sample.job, with its image made here.
const char* const kSamplePage =
    "page\n"
    "pen #000000 0\nbrush #E0E0E0\nrectangle 50 50 750 150\n"
    "brush #CC2222\nrectangle 100 200 300 400\n"
    "pen #1030C0 3\nbrush none\nrectangle 600 200 750 400\n"
    "pen #000000 1\nbrush #F0C020\npolygon 100 500 300 500 200 650\n"
    "brush #8040C0\npolygon 350 650 420 480 490 650 330 540 510 540\n"
    "pen #D04000 2\nbezier 100 750 200 650 300 850 400 750\n"
    "pen #000000 5\npolyline 100 970 700 970\n"
    "pen none\nimage small.ppm 450 450 750 650\n"
    "end\n";

// A full Letter page of image at 600 dpi (8.16 x 10.33 inch printable).
const char* const kImagePage = "page\nimage page.ppm 0 0 816 1033\nend\n";

void WritePpm(const fs::path& path, int width, int height) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << width << " " << height << "\n255\n";
  std::string row(size_t(width) * 3, '\0');
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      row[3 * x] = static_cast<char>(x * 255 / width);
      row[3 * x + 1] = static_cast<char>(y * 255 / height);
      row[3 * x + 2] = static_cast<char>((x ^ y) & 0xFF);
    }
    out.write(row.data(), static_cast<std::streamsize>(row.size()));
  }
}

void RunPage(benchmark::State& state, const char* text, int16_t renderingMode = 0,
             const fs::path& images = {}) {
  KvFreshMachine machine;
  const fs::path folder = machine.Dir();
  WritePpm(folder / "small.ppm", 64, 48);
  std::error_code ec;
  if (!images.empty()) fs::copy_file(images / "sample.ppm", folder / "sample.ppm", ec);
  if (std::string(text).find("page.ppm") != std::string::npos)
    WritePpm(folder / "page.ppm", 4896, 6198);
  kvddi::ResetEngine();
  if (!kvprint::InstallCorvid4400(KV_SHIPPED_DATA_FILE).empty()) {
    state.SkipWithError("install failed");
    return;
  }
  auto driver = kvgdi::PrinterDriver::Enable(&DrvEnableDriver, &DrvDisableDriver);
  kvprint::JobFile job = kvprint::ParseJobFile(text, "bench.job");
  size_t bytes = 0;
  kvprint::Options options;
  options.renderingMode = renderingMode;
  for (auto _ : state) {
    kvprint::PrintResult result = kvprint::PrintJob(job, options, *driver, folder.string());
    if (!result.error.empty()) {
      state.SkipWithError(result.error.c_str());
      return;
    }
    bytes = result.bytes.size();
    benchmark::DoNotOptimize(result.bytes.data());
  }
  state.counters["pages/s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["bytes/page"] = double(bytes);
}

void BM_KvprintSamplePage(benchmark::State& state) { RunPage(state, kSamplePage); }
BENCHMARK(BM_KvprintSamplePage)->Unit(benchmark::kMillisecond);

void BM_KvprintFullPageImage600(benchmark::State& state) { RunPage(state, kImagePage); }
BENCHMARK(BM_KvprintFullPageImage600)->Unit(benchmark::kMillisecond)->Iterations(3);

// The shipped sample page at 600 dpi in each rendering mode: recorded
// (1), rasterised as one band (2), rasterised in bands (3).
void BM_KvprintSamplePageByRenderingMode(benchmark::State& state) {
  const fs::path data = fs::path(KV_SHIPPED_DATA_FILE).parent_path();
  std::ifstream in(data / "sample.job", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  RunPage(state, text.c_str(), static_cast<int16_t>(state.range(0)), data);
}
BENCHMARK(BM_KvprintSamplePageByRenderingMode)
    ->ArgName("mode")
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
