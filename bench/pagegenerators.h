// Pages that the device benchmarks share, so that every printer language
// is measured on the same drawing: a memory port, a page of 10,000 vector
// shapes and a full-page 600-dpi colour raster.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "framework/pipeline/chain/outputport.h"
#include "framework/pipeline/commands/command.h"
#include "framework/pipeline/graphics/rastergraphic.h"
#include "framework/pipeline/graphics/shapes.h"
#include "framework/pipeline/gstate/brushpen.h"
#include "framework/pipeline/gstate/color.h"
#include "framework/pipeline/raster/bitmap.h"

namespace benchpages {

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

// One page of 10,000 shapes, rectangles and polygons in turn, with a pen
// and a brush, through any device.
template <class Device>
void VectorPage(Device& device) {
  static GPen pen(2, new GColorPaint(new GRGBColor(255, 0, 0, 0)), nullptr);
  static GBrush brush(new GColorPaint(new GRGBColor(0, 0, 255, 0)), nullptr);
  static const std::vector<GShortPoint> star = {{0, 0},    {40, 5},  {20, 30},
                                                {300, 40}, {10, 60}, {2, 3}};
  GPageStart start;
  device.StartPage(&start);
  device.SetPen(&pen);
  device.SetBrush(&brush);
  std::vector<GShortPoint> points(star.size());
  for (int i = 0; i < 10000; ++i) {
    auto x = static_cast<int16_t>(i % 4000), y = static_cast<int16_t>(i / 2);
    if (i % 2 == 0) {
      GRectangleGraphic rect(
          ShortRect{x, y, static_cast<int16_t>(x + 50), static_cast<int16_t>(y + 30)}, nullptr,
          nullptr);
      device.DrawRectangle(&rect);
    } else {
      for (size_t k = 0; k < star.size(); ++k)
        points[k] = {static_cast<int16_t>(star[k].x + x), static_cast<int16_t>(star[k].y + y)};
      GPolygonGraphic polygon(GPointList{points.data(), static_cast<uint32_t>(points.size()), 0},
                              nullptr, nullptr);
      device.DrawPolygon(&polygon);
    }
  }
  GPageEnd end;
  device.EndPage(&end);
}

// A letter page at 600 dpi, 24 bits a pixel, of smooth rows.
inline GBitmap FullPageBitmap() {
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
  return GBitmap(desc);
}

// One page holding the raster, drawn over the whole page.
template <class Device>
void RasterPage(Device& device, const GBitmap& bitmap) {
  GRasterRect b = bitmap.GetBounds();
  GRasterGraphic raster(bitmap, ShortRect{b.x0, b.y0, b.x1, b.y1},
                        ShortRect{b.x0, b.y0, b.x1, b.y1}, GBitmap(), nullptr);
  GPageStart start;
  device.StartPage(&start);
  device.DrawRaster(&raster);
  GPageEnd end;
  device.EndPage(&end);
}

// Pages a second and output bytes a page.
inline void Report(benchmark::State& state, uint32_t before, const MemoryPort& port) {
  state.counters["pages/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["bytes/page"] =
      static_cast<double>(port.GetCount() - before) / static_cast<double>(state.iterations());
}

}  // namespace benchpages
