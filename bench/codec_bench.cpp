// The LZW expander on ordinary compressed text and on a stream made only of
// restart codes (a byte, then "start the dictionary again", over and over):
// both should cost about the same per input byte.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>
#include <vector>

#include "framework/object/codec/glzwcodec.h"

namespace {

// 9-bit codes, most significant bit first, the last byte padded with zeros.
std::string NineBitCodes(const std::vector<uint32_t>& codes) {
  std::string out;
  uint32_t acc = 0;
  int bits = 0;
  for (uint32_t code : codes) {
    acc = (acc << 9) | code;
    bits += 9;
    while (bits >= 8) {
      out.push_back(static_cast<char>((acc >> (bits - 8)) & 0xFF));
      bits -= 8;
    }
  }
  if (bits > 0) out.push_back(static_cast<char>((acc << (8 - bits)) & 0xFF));
  return out;
}

std::string Ordinary(size_t size) {
  std::string text;
  for (int i = 0; text.size() < size * 3; ++i)
    text += "settings " + std::to_string(i * 7 % 101) + ";";
  std::istringstream in(text);
  std::ostringstream out;
  GLzwCodec codec;
  codec.Compress(in, out);
  return out.str().substr(0, size);
}

std::string Restarts(size_t size) {
  std::vector<uint32_t> codes;
  while (codes.size() * 9 / 8 < size) {
    codes.push_back('A');
    codes.push_back(258);
  }
  codes.push_back(256);
  return NineBitCodes(codes);
}

void Expand(benchmark::State& state, const std::string& input) {
  GLzwCodec codec;
  for (auto _ : state) {
    std::istringstream in(input);
    std::ostringstream out;
    benchmark::DoNotOptimize(codec.Expand(in, out));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}

void BM_LzwExpandOrdinary(benchmark::State& state) { Expand(state, Ordinary(4096)); }
void BM_LzwExpandRestarts(benchmark::State& state) { Expand(state, Restarts(4096)); }

}  // namespace

BENCHMARK(BM_LzwExpandOrdinary);
BENCHMARK(BM_LzwExpandRestarts);
