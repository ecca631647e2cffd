// Throughput of the PCL XL writer into a memory sink.
#include <benchmark/benchmark.h>

#include <vector>

#include "framework/pdl/pclxl/xlencoders.h"
#include "framework/pdl/pclxl/xlimage.h"
#include "framework/pdl/pclxl/xlpath.h"
#include "framework/pdl/pclxl/xlstream.h"

namespace {

// Counts what it is given, as an output port in memory would take it.
class CountingSink : public XLStreamSink {
 public:
  int16_t WriteBuffer(XLStream&, uint32_t, const uint8_t*, uint32_t count) override {
    fBytes += count;
    return 0;
  }
  uint64_t fBytes = 0;
};

// 10,000 filled rectangles, each with its pen, brush, path and paint.
void BM_XLRectangles(benchmark::State& state) {
  CountingSink sink;
  XLStreamPtr s = XLCreateStream(8192, &sink, 0);
  const uint8_t red[] = {255, 0, 0};
  for (auto _ : state) {
    for (int i = 0; i < 10000; ++i) {
      auto x = static_cast<int16_t>(i % 4000);
      auto y = static_cast<int16_t>(i / 4);
      XLSetPenWidth(*s, 2);
      XLSetBrushSourceRGB(*s, red, 3);
      XLNewPath(*s);
      XLRectanglePath(*s, {x, y, static_cast<int16_t>(x + 50), static_cast<int16_t>(y + 30)});
      XLWritePaintPath(*s, false, kXLPaintColour, kXLPaintColour);
    }
    XLFlushStream(*s);
  }
  state.SetBytesProcessed(static_cast<int64_t>(sink.fBytes));
  state.counters["pages/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_XLRectangles);

// A 10,000-point polyline of small and large steps in relative chunks.
void BM_XLRelativePolyline(benchmark::State& state) {
  std::vector<XLPoint> pts(10000);
  for (size_t i = 0; i < pts.size(); ++i) {
    pts[i] = {static_cast<int16_t>((i * 37) % 5000),
              static_cast<int16_t>((i % 50 < 10 ? i * 3 : i) % 6000)};
  }
  CountingSink sink;
  XLStreamPtr s = XLCreateStream(8192, &sink, 0);
  for (auto _ : state) {
    XLPoint current{0, 0};
    XLWriteRelativeLines(*s, current, pts.data(), static_cast<uint32_t>(pts.size()));
    XLFlushStream(*s);
  }
  state.SetBytesProcessed(static_cast<int64_t>(sink.fBytes));
}
BENCHMARK(BM_XLRelativePolyline);

// A full 600-dpi letter page of 24-bit rows gathered into ReadImage blocks.
void BM_XLFullPageImageBlocks(benchmark::State& state) {
  const uint32_t width = 5100, height = 6600;
  std::vector<uint8_t> row(width * 3, 0x7F);
  CountingSink sink;
  XLStreamPtr s = XLCreateStream(8192, &sink, 0);
  for (auto _ : state) {
    XLRasterHead head{false, 0, 0, 2, width, height, width, height, 0, 0};
    XLBeginRaster(*s, head);
    XLRasterBlockWriter w(*s, false, 0, static_cast<uint32_t>(row.size()));
    for (uint32_t y = 0; y < height; ++y) w.AddRow(row.data(), static_cast<uint32_t>(row.size()));
    w.Finish();
    XLFlushStream(*s);
  }
  state.SetBytesProcessed(static_cast<int64_t>(sink.fBytes));
  state.counters["pages/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_XLFullPageImageBlocks)->Unit(benchmark::kMillisecond);

}  // namespace
