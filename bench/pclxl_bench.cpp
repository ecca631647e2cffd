// Throughput of the PCL XL writer into a memory sink, and of the PCL XL
// device over a memory port.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/pagegenerators.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/configuration.h"
#include "framework/pdl/pclxl/saltor.h"
#include "framework/pdl/pclxl/xlencoders.h"
#include "framework/pdl/pclxl/xlimage.h"
#include "framework/pdl/pclxl/xlpath.h"
#include "framework/pdl/pclxl/xlstream.h"
#include "framework/pipeline/chain/outputport.h"
#include "framework/pipeline/chain/state.h"
#include "framework/pipeline/commands/command.h"
#include "framework/pipeline/graphics/rastergraphic.h"
#include "framework/pipeline/graphics/shapes.h"
#include "framework/pipeline/gstate/brushpen.h"
#include "framework/pipeline/gstate/color.h"
#include "framework/pipeline/raster/bitmap.h"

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

using benchpages::MemoryPort;
using benchpages::Report;

// A colour PCL XL device in a document on a memory port.
struct DeviceInDocument {
  explicit DeviceInDocument(int16_t rasterMethod) {
    device = std::make_unique<GSaltor>(u"bench", new GState(), new GConfiguration(), nullptr);
    uint32_t colour = 296, method = 297;
    device->FindAttributeGroup(246)->AddChild(new GValueAttribute(0, &colour));
    device->FindAttributeGroup(246)->AddChild(new GValueAttribute(rasterMethod, &method));
    port.Open(u"bench");
    start = std::make_unique<GDocumentStart>(u"bench", u"memory", nullptr, nullptr);
    start->SetOutputChannel(&port);
    device->StartDocument(start.get());
  }
  ~DeviceInDocument() {
    GDocumentEnd end;
    device->EndDocument(&end);
  }
  MemoryPort port;
  std::unique_ptr<GSaltor> device;
  std::unique_ptr<GDocumentStart> start;
};

// A page of 10,000 vector shapes through the device: rectangles and
// polygons with a pen and a brush.
void BM_SaltorVectorPage(benchmark::State& state) {
  DeviceInDocument d(1);
  uint32_t before = d.port.GetCount();
  for (auto _ : state) benchpages::VectorPage(*d.device);
  Report(state, before, d.port);
}
BENCHMARK(BM_SaltorVectorPage)->Unit(benchmark::kMillisecond);

// A full-page 600-dpi colour raster (letter, 24 bits) through the device's
// row-filter chain and delta-row encoder.
void BM_SaltorFullPageRaster(benchmark::State& state) {
  GBitmap bitmap = benchpages::FullPageBitmap();
  DeviceInDocument d(4);
  uint32_t before = d.port.GetCount();
  for (auto _ : state) benchpages::RasterPage(*d.device, bitmap);
  Report(state, before, d.port);
}
BENCHMARK(BM_SaltorFullPageRaster)->Unit(benchmark::kMillisecond);

}  // namespace
