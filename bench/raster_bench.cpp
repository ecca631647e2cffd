// Raster encoders and the raster chain over a US Letter page at 600 dpi, in
// 24-bit colour and in 1 bit, on text-like rows, a noisy gradient and a
// halftoned image. Reports bytes per second of raw rows, the compression
// ratio (encoded / raw), and memcpy over the same rows as the reference.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "framework/pipeline/raster/bitmap.h"
#include "framework/pipeline/raster/dithermatrix.h"
#include "framework/pipeline/raster/jpegrowencoder.h"
#include "framework/pipeline/raster/rowencoders.h"
#include "framework/pipeline/raster/rowfilterchain.h"

namespace {

constexpr int kWidth = 5100;   // 8.5 in x 600 dpi
constexpr int kHeight = 6600;  // 11 in x 600 dpi
constexpr int kPool = 97;      // distinct rows, cycled down the page

enum Content { kText, kPhoto, kHalftone };

uint8_t Bayer(int x, int y) {
  static const uint8_t m[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  return uint8_t(m[y & 3][x & 3] * 16 + 8);
}

// The gray level of pixel (x, y) of each kind of content.
uint8_t Level(Content c, int x, int y, std::mt19937& rng) {
  switch (c) {
    case kText: {
      // Lines of glyph-like strokes on white, with white margins.
      int line = y % 100;
      if (line > 60 || x < 300 || x > kWidth - 300) return 255;
      return ((x / 7 + y / 9) % 5 == 0 || (x % 40) < 3) ? 0 : 255;
    }
    case kPhoto:
      return uint8_t(std::clamp<int>(
          (x * 255 / kWidth + y * 255 / kHeight) / 2 + int(rng() % 17) - 8, 0, 255));
    case kHalftone:
      return (x * 255 / kWidth) >= Bayer(x, y) ? 255 : 0;
  }
  return 0;
}

std::vector<std::vector<uint8_t>> MakeRows(Content c, int bits) {
  std::mt19937 rng(1);
  std::vector<std::vector<uint8_t>> rows(kPool);
  for (int r = 0; r < kPool; ++r) {
    int y = r * (kHeight / kPool) + r;  // rows of every phase of the dither
    auto& row = rows[r];
    row.assign(bits == 24 ? kWidth * 3 : (kWidth + 7) / 8, 0);
    for (int x = 0; x < kWidth; ++x) {
      uint8_t v = Level(c, x, y, rng);
      if (bits == 24) {
        row[3 * x] = v;
        row[3 * x + 1] = uint8_t(std::min(255, v + int(rng() % 3)));
        row[3 * x + 2] = uint8_t(v / 2 + 64);
        if (c != kPhoto) row[3 * x + 1] = row[3 * x + 2] = v;
      } else if (v >= 128) {
        row[x / 8] |= uint8_t(0x80 >> (x % 8));
      }
    }
  }
  return rows;
}

// Delivers the page's rows from the pool, one after the other.
class PageSource : public GRowFilter {
 public:
  PageSource(const std::vector<std::vector<uint8_t>>& rows, int bits)
      : fRows(rows), fBits(uint8_t(bits)) {}
  int32_t ReadRow(uint8_t* buffer, uint16_t& number, uint32_t& length, uint8_t& repeat,
                  uint8_t& count) override {
    repeat = 1;
    count = 1;
    if (fNext >= kHeight) {
      length = 0;
      return 0;
    }
    const auto& row = fRows[fNext % kPool];
    std::memcpy(buffer, row.data(), row.size());
    length = uint32_t(row.size());
    number = uint16_t(fNext++);
    return 0;
  }
  uint32_t GetMaxRowBytes() override { return uint32_t(fRows[0].size()); }
  GRasterRect GetBounds() override { return {0, 0, kWidth, kHeight}; }
  uint8_t GetBitsPerPixel() override { return fBits; }

 private:
  const std::vector<std::vector<uint8_t>>& fRows;
  uint8_t fBits;
  int fNext = 0;
};

const std::vector<std::vector<uint8_t>>& Rows(Content c, int bits) {
  static std::vector<std::vector<uint8_t>> cache[3][2];
  auto& slot = cache[c][bits == 24];
  if (slot.empty()) slot = MakeRows(c, bits);
  return slot;
}

enum Encoder { kPlain, kRunLength, kDelta, kAdaptive, kJpeg };

std::unique_ptr<GRowEncoder> Make(Encoder e) {
  switch (e) {
    case kPlain:
      return std::make_unique<GPlainRowEncoder>(4, 0);
    case kRunLength:
      return std::make_unique<GRunLengthRowEncoder>(4, 0);
    case kDelta:
      return std::make_unique<GDeltaRowEncoder>(4, 0, 1);
    case kAdaptive:
      return std::make_unique<GAdaptiveRowEncoder>(4, 0);
    case kJpeg:
      return std::make_unique<GJpegRowEncoder>(1, 0);
  }
  return nullptr;
}

void BM_Encoder(benchmark::State& state) {
  const auto encoderKind = Encoder(state.range(0));
  const auto content = Content(state.range(1));
  const int bits = int(state.range(2));
  const auto& rows = Rows(content, bits);
  const uint64_t raw = uint64_t(rows[0].size()) * kHeight;
  uint64_t encoded = 0;
  std::vector<uint8_t> jpeg;
  for (auto _ : state) {
    PageSource source(rows, bits);
    auto encoder = Make(encoderKind);
    encoder->SetNext(&source);
    encoder->Start();
    std::vector<uint8_t> buffer(std::max<uint32_t>(encoder->GetMaxRowBytes(), 1));
    encoded = 0;
    if (encoderKind == kJpeg) {
      jpeg.clear();
      static_cast<GJpegRowEncoder*>(encoder.get())->SetJpegOutput(&jpeg);
    }
    for (;;) {
      uint16_t n;
      uint32_t length = 0;
      uint8_t repeat = 1, count = 0;
      encoder->ReadRow(buffer.data(), n, length, repeat, count);
      encoded += length;
      if (length == 0 || encoderKind == kJpeg) break;
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations() * raw));
  state.counters["ratio"] = double(encoded) / double(raw);
}

void EncoderArgs(benchmark::internal::Benchmark* b) {
  for (int e = kPlain; e <= kJpeg; ++e)
    for (int bits : {24, 1})
      for (int c = kText; c <= kHalftone; ++c)
        if (e != kJpeg || bits == 24) b->Args({e, c, bits});
  b->ArgNames({"encoder", "content", "bits"});
  b->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_Encoder)->Apply(EncoderArgs);

// The floor of every raster road: a whole page of the content copied from
// one page-sized buffer to another, each far larger than the caches, as a
// band's rows leave the band for the encoder.
void BM_Memcpy(benchmark::State& state) {
  const auto content = Content(state.range(0));
  const int bits = int(state.range(1));
  const auto& rows = Rows(content, bits);
  const size_t rowBytes = rows[0].size();
  std::vector<uint8_t> page(rowBytes * kHeight), out(page.size());
  for (int y = 0; y < kHeight; ++y)
    std::memcpy(page.data() + size_t(y) * rowBytes, rows[y % kPool].data(), rowBytes);
  for (auto _ : state) {
    for (int y = 0; y < kHeight; ++y)
      std::memcpy(out.data() + size_t(y) * rowBytes, page.data() + size_t(y) * rowBytes, rowBytes);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations() * rowBytes * kHeight));
}
BENCHMARK(BM_Memcpy)
    ->ArgsProduct({{kText, kPhoto, kHalftone}, {24, 1}})
    ->ArgNames({"content", "bits"})
    ->Unit(benchmark::kMillisecond);

// The whole chain over a page bitmap: 24-bit photo halftoned (mode 1) into
// adaptive rows, and a 1-bit page placed (mode 0, forced) into run-length rows.
void BM_Chain(benchmark::State& state) {
  const int bits = int(state.range(0));
  const auto content = Content(state.range(1));
  const auto& rows = Rows(content, bits);
  const size_t rowBytes = rows[0].size();
  static std::vector<uint8_t> page;
  page.resize(rowBytes * kHeight);
  for (int y = 0; y < kHeight; ++y)
    std::memcpy(page.data() + y * rowBytes, rows[y % kPool].data(), rowBytes);
  GBitmapDescription d;
  d.data = page.data();
  d.dataSize = uint32_t(page.size());
  d.right = kWidth;
  d.bottom = kHeight;
  d.bitsPerComponent = uint32_t(bits);
  GBitmap bitmap(d);
  std::vector<uint8_t> t(16);
  for (int i = 0; i < 16; ++i) t[i] = Bayer(i % 4, i / 4);
  GDitherMatrix matrix(4, 4, t.data(), 600, nullptr);
  uint64_t encoded = 0;
  for (auto _ : state) {
    GRasterRect dest{0, 0, kWidth, kHeight};
    std::unique_ptr<GRowEncoder> encoder;
    if (bits == 24)
      encoder = std::make_unique<GAdaptiveRowEncoder>(4, 0);
    else
      encoder = std::make_unique<GRunLengthRowEncoder>(4, 0);
    auto chain = BuildRowFilterChain({0, 0, kWidth, kHeight}, &dest, nullptr, bitmap, 0,
                                     bits == 24 ? 1 : 0, &matrix, std::move(encoder), 1, nullptr);
    std::vector<uint8_t> buffer(chain->GetMaxRowBytes());
    encoded = 0;
    for (int y = 0; y < kHeight; ++y) {
      uint16_t n;
      uint32_t length = 0;
      uint8_t repeat = 1, count = 1;
      chain->ReadRow(buffer.data(), n, length, repeat, count);
      encoded += length;
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations() * page.size()));
  state.counters["ratio"] = double(encoded) / double(page.size());
}
BENCHMARK(BM_Chain)
    ->Args({24, kPhoto})
    ->Args({24, kText})
    ->Args({1, kText})
    ->Args({1, kHalftone})
    ->ArgNames({"bits", "content"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
