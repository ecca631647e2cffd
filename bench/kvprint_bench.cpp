// The print host's in-process road: a job file played on a printer
// context of the rendering driver, through the chain and the chosen
// language's device, into the engine's spooled bytes. Pages per second and
// bytes per page (and per job).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "data/corvid4400.h"
#include "host/kvprint/language.h"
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

struct Run {
  int16_t renderingMode = 0;
  fs::path images;  // a folder with the job's image files
  Corvid4400Language language = Corvid4400Language::kPclXl;
  int16_t resolution = 600;
};

void RunPage(benchmark::State& state, const char* text, const Run& run = {}) {
  KvFreshMachine machine;
  const fs::path folder = machine.Dir();
  WritePpm(folder / "small.ppm", 64, 48);
  std::error_code ec;
  if (!run.images.empty())
    for (const char* image : {"sample.ppm", "anchor.ppm"})
      fs::copy_file(run.images / image, folder / image, ec);
  if (std::string(text).find("page.ppm") != std::string::npos)
    WritePpm(folder / "page.ppm", 4896, 6198);
  kvddi::ResetEngine();
  const Corvid4400Model& model = Corvid4400ModelFor(run.language);
  const std::string dataFolder = fs::path(KV_SHIPPED_DATA_FILE).parent_path().string();
  if (!kvprint::InstallPrinter(model.model, kvprint::ShippedDataFile(model, dataFolder)).empty()) {
    state.SkipWithError("install failed");
    return;
  }
  auto driver = kvgdi::PrinterDriver::Enable(&DrvEnableDriver, &DrvDisableDriver);
  kvprint::JobFile job = kvprint::ParseJobFile(text, "bench.job");
  uint64_t bytes = 0;
  int64_t pages = 0;
  kvprint::Options options;
  options.renderingMode = run.renderingMode;
  options.resolution = run.resolution;
  options.printer = model.model;
  // As kvprint prints: each job's spool file becomes the output file, so
  // every iteration starts from an empty spooler.
  options.output = (folder / "bench.out").string();
  for (auto _ : state) {
    kvprint::PrintResult result = kvprint::PrintJob(job, options, *driver, folder.string());
    if (!result.error.empty()) {
      state.SkipWithError(result.error.c_str());
      return;
    }
    bytes = result.size;
    pages += result.pages;
  }
  const double perJob = state.iterations() ? double(pages) / double(state.iterations()) : 1;
  state.counters["pages/s"] = benchmark::Counter(double(pages), benchmark::Counter::kIsRate);
  state.counters["s/page"] =
      benchmark::Counter(double(pages), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["bytes/page"] = perJob > 0 ? double(bytes) / perJob : 0;
  state.counters["bytes/job"] = double(bytes);
  // The process's peak so far: run a case alone for its own.
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  state.counters["peakMiB"] = double(usage.ru_maxrss) / 1024;
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

void BM_KvprintSamplePage(benchmark::State& state) { RunPage(state, kSamplePage); }
BENCHMARK(BM_KvprintSamplePage)->Unit(benchmark::kMillisecond);

void BM_KvprintFullPageImage600(benchmark::State& state) { RunPage(state, kImagePage); }
BENCHMARK(BM_KvprintFullPageImage600)->Unit(benchmark::kMillisecond)->Iterations(3);

// The shipped sample page at 600 dpi in each rendering mode: recorded
// (1), rasterised as one band (2), rasterised in bands (3).
void BM_KvprintSamplePageByRenderingMode(benchmark::State& state) {
  const fs::path data = fs::path(KV_SHIPPED_DATA_FILE).parent_path();
  const std::string text = ReadText(data / "sample.job");
  RunPage(state, text.c_str(), Run{static_cast<int16_t>(state.range(0)), data});
}
BENCHMARK(BM_KvprintSamplePageByRenderingMode)
    ->ArgName("mode")
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond);

// Each shipped sample job (0 sample.job, 1 pages.job) through each
// language (0 PCL XL, 1 PCL 5, 2 PostScript), side by side.
void BM_KvprintSampleJobByLanguage(benchmark::State& state) {
  const fs::path data = fs::path(KV_SHIPPED_DATA_FILE).parent_path();
  const std::string text = ReadText(data / (state.range(0) == 0 ? "sample.job" : "pages.job"));
  const Corvid4400Language language = kCorvid4400Models[state.range(1)].language;
  state.SetLabel(std::string(Corvid4400ModelFor(language).option));
  RunPage(state, text.c_str(), Run{0, data, language});
}
BENCHMARK(BM_KvprintSampleJobByLanguage)
    ->ArgNames({"job", "language"})
    ->ArgsProduct({{0, 1}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);

// A page of 3,000 characters in four fonts (DejaVu Sans regular and bold,
// Liberation Serif regular and italic, 10 points), 40 lines of 75: as a
// job of one page (every glyph downloaded) and of two equal pages (the
// second finds its fonts and glyphs on the printer: the difference of the
// two jobs' bytes and times is the second page's).
std::string TextPages(int pages) {
  static const char* const kFonts[] = {"10 regular 0 DejaVu Sans", "10 bold 0 DejaVu Sans",
                                       "10 regular 0 Liberation Serif",
                                       "10 italic 0 Liberation Serif"};
  std::string page = "page\n";
  for (int line = 0; line < 40; ++line) {
    page += std::string("font ") + kFonts[line % 4] + "\n";
    std::string text;
    for (int i = 0; i < 75; ++i) text.push_back(static_cast<char>('!' + (line * 75 + i) % 94));
    page += "text #000000 50 " + std::to_string(60 + line * 22) + " " + text + "\n";
  }
  page += "end\n";
  std::string job;
  for (int i = 0; i < pages; ++i) job += page;
  return job;
}

void BM_KvprintTextPage(benchmark::State& state) {
  const std::string text = TextPages(static_cast<int>(state.range(0)));
  RunPage(state, text.c_str());
}
BENCHMARK(BM_KvprintTextPage)->ArgName("pages")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The anchor page (bench/anchor.job: 60 lines of text, a 600 x 400 image
// stretched to 6.5 x 4.2 inches, a line, a disc; Letter) in rendering modes
// 1 and 3, PCL XL and PCL 5, at 300 and 600 dpi.
void BM_KvprintAnchorPage(benchmark::State& state) {
  const fs::path bench = KV_BENCH_DIR;
  const std::string text = ReadText(bench / "anchor.job");
  const Corvid4400Language language =
      state.range(1) == 0 ? Corvid4400Language::kPclXl : Corvid4400Language::kPcl5;
  state.SetLabel(std::string(Corvid4400ModelFor(language).option));
  RunPage(state, text.c_str(),
          Run{static_cast<int16_t>(state.range(0)), bench, language,
              static_cast<int16_t>(state.range(2))});
}
BENCHMARK(BM_KvprintAnchorPage)
    ->ArgNames({"mode", "language", "dpi"})
    ->ArgsProduct({{1, 3}, {0, 1}, {300, 600}})
    ->Unit(benchmark::kMillisecond);

// 100 anchor pages in rendering mode 3 at 600 dpi, PCL XL: the time a page
// and the peak memory (which must not grow with the pages).
void BM_KvprintAnchor100Pages(benchmark::State& state) {
  const fs::path bench = KV_BENCH_DIR;
  const std::string page = ReadText(bench / "anchor.job");
  const size_t body = page.find("page\n");
  std::string text = page.substr(0, body);
  for (int i = 0; i < 100; ++i) text += page.substr(body);
  RunPage(state, text.c_str(), Run{3, bench});
}
BENCHMARK(BM_KvprintAnchor100Pages)->Unit(benchmark::kMillisecond)->Iterations(1);

// bench/text42.job, 42 lines in nine faces, in PostScript: bytes and time.
void BM_KvprintText42PostScript(benchmark::State& state) {
  const std::string text = ReadText(fs::path(KV_BENCH_DIR) / "text42.job");
  RunPage(state, text.c_str(), Run{0, {}, Corvid4400Language::kPostScript});
}
BENCHMARK(BM_KvprintText42PostScript)->Unit(benchmark::kMillisecond);

}  // namespace
