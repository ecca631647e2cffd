// Throughput of the PCL XL writer into a memory sink, and of the PCL XL
// device over a memory port.
#include <benchmark/benchmark.h>

#include <vector>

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

// An output port in memory that keeps only the count.
class MemoryPort : public GOutputPort {
 public:
  MemoryPort() : GOutputPort(u"memory") {}
  uint16_t WriteRaw(const uint8_t*, uint32_t count, uint32_t* written) override {
    fCount += count;
    *written = count;
    return 0;
  }
  int32_t IsValid() override { return 1; }
};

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

void Report(benchmark::State& state, uint32_t before, const MemoryPort& port) {
  state.counters["pages/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["bytes/page"] =
      static_cast<double>(port.GetCount() - before) / static_cast<double>(state.iterations());
}

// A page of 10,000 vector shapes through the device: rectangles and
// polygons with a pen and a brush.
void BM_SaltorVectorPage(benchmark::State& state) {
  DeviceInDocument d(1);
  GPen pen(2, new GColorPaint(new GRGBColor(255, 0, 0, 0)), nullptr);
  GBrush brush(new GColorPaint(new GRGBColor(0, 0, 255, 0)), nullptr);
  std::vector<GShortPoint> star = {{0, 0}, {40, 5}, {20, 30}, {300, 40}, {10, 60}, {2, 3}};
  uint32_t before = d.port.GetCount();
  for (auto _ : state) {
    GPageStart start;
    d.device->StartPage(&start);
    d.device->SetPen(&pen);
    d.device->SetBrush(&brush);
    for (int i = 0; i < 10000; ++i) {
      auto x = static_cast<int16_t>(i % 4000), y = static_cast<int16_t>(i / 2);
      if (i % 2 == 0) {
        GRectangleGraphic rect(
            ShortRect{x, y, static_cast<int16_t>(x + 50), static_cast<int16_t>(y + 30)}, nullptr,
            nullptr);
        d.device->DrawRectangle(&rect);
      } else {
        std::vector<GShortPoint> points(star);
        for (GShortPoint& p : points)
          p = {static_cast<int16_t>(p.x + x), static_cast<int16_t>(p.y + y)};
        GPolygonGraphic polygon(GPointList{points.data(), static_cast<uint32_t>(points.size()), 0},
                                nullptr, nullptr);
        d.device->DrawPolygon(&polygon);
      }
    }
    GPageEnd end;
    d.device->EndPage(&end);
  }
  Report(state, before, d.port);
}
BENCHMARK(BM_SaltorVectorPage)->Unit(benchmark::kMillisecond);

// A full-page 600-dpi colour raster (letter, 24 bits) through the device's
// row-filter chain and delta-row encoder.
void BM_SaltorFullPageRaster(benchmark::State& state) {
  const int16_t width = 5100, height = 6600;
  GBitmapDescription desc;
  auto* data = new uint8_t[size_t(width) * height * 3];
  for (size_t i = 0; i < size_t(width) * height * 3; ++i)
    data[i] = static_cast<uint8_t>((i / 3) % 251);
  desc.ownsData = 1;
  desc.data = data;
  desc.dataSize = uint32_t(width) * height * 3;
  desc.right = width;
  desc.bottom = height;
  desc.bitsPerComponent = 24;
  GBitmap bitmap(desc);
  DeviceInDocument d(4);
  GRasterGraphic raster(bitmap, ShortRect{0, 0, width, height}, ShortRect{0, 0, width, height},
                        GBitmap(), nullptr);
  uint32_t before = d.port.GetCount();
  for (auto _ : state) {
    GPageStart start;
    d.device->StartPage(&start);
    d.device->DrawRaster(&raster);
    GPageEnd end;
    d.device->EndPage(&end);
  }
  Report(state, before, d.port);
}
BENCHMARK(BM_SaltorFullPageRaster)->Unit(benchmark::kMillisecond);

}  // namespace
