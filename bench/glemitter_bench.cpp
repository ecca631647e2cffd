// The KV-GL/2 emitter: 10,000 filled rectangles with the same attributes,
// where only coordinates should go out, and one stroked path drawn in a
// clip of 50 rectangles (four engine walks, then replays of a copy).
// Reports the bytes written per iteration.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "oem/render/glemitter.h"
#include "oem/render/oempdev.h"
#include "oem/render/pathwalker.h"
#include "platform/ddi/gdi/engobj.h"

namespace {

// A device with only the parts set here. Its pointers lead to the object's own members and hEngine
// to the object itself, so a Sink must not be copied or moved.
struct Sink {
  // Drops the data and adds up the sizes. Returning the full size reports a complete write to the
  // caller.
  static DWORD Write(PDEVOBJ device, const void*, DWORD size) {
    static_cast<Sink*>(device->hEngine)->bytes += size;
    return size;
  }
  Sink() {
    procs.DrvWriteSpoolBuf = &Write;
    pub.dmYResolution = pub.dmPrintQuality = 600;
    device.pdevOEM = &pdev;
    device.pDrvProcs = &procs;
    device.pPublicDM = &pub;
    device.hEngine = this;
    pdev.currentPalette = pdev.lastRop = -1;
    pdev.pendingGlSetup = 3;
  }
  OemPdev pdev;
  DRVPROCS procs{};
  DEVMODEW pub{};
  DEVOBJ device{};
  size_t bytes = 0;
};

void BM_GlRepeatedRectangles(benchmark::State& state) {
  // One sink serves the whole run, so state kept in pdev carries over from one iteration to the
  // next, and any first-time set-up is averaged into the byte count.
  Sink sink;
  for (auto _ : state) {
    for (LONG i = 0; i < 10000; ++i) {
      VectorPaint fill;
      // The paint and the pen width are applied again for each rectangle with unchanged values;
      // this repetition is what the benchmark measures.
      MakeSolidFillPaint(&sink.device, &fill, 0x3366CC);
      ApplyFillPaint(&sink.device, fill);
      SetPenWidth(&sink.device, 2, false);
      // Two rows of 5000 rectangles, each 40 by 30 and one unit right of the last. For i = 5001
      // the row is 1, which gives left 1, top 100, right 41, bottom 130.
      RECTL r{i % 5000, i / 5000 * 100, i % 5000 + 40, i / 5000 * 100 + 30};
      FillRectangle(&sink.device, &r);
    }
  }
  state.counters["bytes"] = benchmark::Counter(double(sink.bytes) / double(state.iterations()));
}
BENCHMARK(BM_GlRepeatedRectangles)->Unit(benchmark::kMillisecond);

void BM_GlPathInFiftyRectangles(benchmark::State& state) {
  Sink sink;
  std::vector<RECTL> rects;
  // Bands 90 high at a pitch of 100, so the clip has gaps of 10 and cannot be taken as one
  // rectangle.
  for (LONG i = 0; i < 50; ++i) rects.push_back({0, 100 * i, 5000, 100 * i + 90});
  CLIPOBJ* clip = kvgdi::MakeClip(rects);
  PATHOBJ* path = EngCreatePath();
  PATHOBJ_bMoveTo(path, kvgdi::Fix(0, 0));
  std::vector<POINTFIX> points;
  // A sawtooth that crosses the bands again and again: y climbs by 37 a point and wraps at 5000,
  // so i = 135 gives 4995 and i = 136 gives 32.
  for (LONG i = 1; i <= 2000; ++i) points.push_back(kvgdi::Fix(i * 2, (i * 37) % 5000));
  PATHOBJ_bPolyLineTo(path, points.data(), ULONG(points.size()));
  VectorPaint line{kPaintSolid, 0, 2, 0, 0, 0};
  sink.pdev.lastRop = 252;
  for (auto _ : state) {
    // Set before each call, so that every DrawPath starts with the clip whatever the last one left
    // in pdev.
    sink.pdev.complexClip = clip;
    DrawPath(&sink.device, path, &line, nullptr);
  }
  state.counters["bytes"] = benchmark::Counter(double(sink.bytes) / double(state.iterations()));
  EngDeletePath(path);
  EngDeleteClip(clip);
}
BENCHMARK(BM_GlPathInFiftyRectangles)->Unit(benchmark::kMillisecond);

}  // namespace
