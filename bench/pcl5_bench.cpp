// Benchmarks of the PCL command-template expander: a cursor move, a
// fixed-point pen width and polyline-encoded coordinates, into the device's
// 8,192-byte stream.
#include <benchmark/benchmark.h>

#include "framework/pdl/pcl5/pcl5templates.h"
#include "framework/pdl/pcl5/pcltemplate.h"
#include "framework/pdl/pclxl/xlstream.h"

namespace {

// Expands one PCL template repeatedly through a stream whose sink counts the bytes and drops them.
// The benchmarks differ only in the template text they hand to Expand, which varies two operands
// on each pass and sums the expander's return values for the byte rate.
class DiscardingSink : public XLStreamSink {
 public:
  int16_t WriteBuffer(XLStream& stream, uint32_t, const uint8_t*, uint32_t count) override {
    bytes += count;
    // Hands the whole buffer back to the stream, so later output overwrites the bytes just
    // counted.
    stream.fPosition = stream.fBuffer.get();
    stream.fFree = static_cast<int32_t>(stream.fSize);
    return 0;
  }
  uint64_t bytes = 0;
};

void Expand(benchmark::State& state, const char* text) {
  DiscardingSink sink;
  XLStreamPtr stream = XLCreateStream(8192, &sink, 0);
  GPclTemplateExpander x;
  x.output = stream.get();
  x.templateText = text;
  uint64_t bytes = 0;
  int32_t i = 0;
  for (auto _ : state) {
    // The masks keep both operands at four digits however long the run: pass 1500 gives 1000 + 476
    // and 2000 - 476.
    x.A = 1000 + (i & 1023);
    x.B = 2000 - (i & 511);
    ++i;
    bytes += x.ExpandToStream();
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void BM_PclCursorMove(benchmark::State& state) { Expand(state, kPclCursorXY); }
void BM_PclPenWidth(benchmark::State& state) { Expand(state, kGlPenWidth); }
void BM_PclEncodedPair(benchmark::State& state) { Expand(state, "%fA%G0%fB%G0"); }

BENCHMARK(BM_PclCursorMove);
BENCHMARK(BM_PclPenWidth);
BENCHMARK(BM_PclEncodedPair);

}  // namespace
