// Helpers of the PCL XL writer tests: run writes into a captured stream.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/pdl/pclxl/xlstream.h"
#include "testing/xlcapturesink.h"

// Writes through `body` into a fresh stream of `size` bytes, flushes, and
// answers every byte that reached the sink.
inline std::vector<uint8_t> XLCapture(const std::function<void(XLStream&)>& body,
                                      uint32_t size = 8192) {
  XLCaptureSink sink;
  XLStreamPtr s = XLCreateStream(size, &sink, 0);
  body(*s);
  XLFlushStream(*s);
  return sink.fBytes;
}

inline std::vector<uint8_t> Bytes(std::initializer_list<int> v) {
  std::vector<uint8_t> out;
  for (int b : v) out.push_back(static_cast<uint8_t>(b));
  return out;
}

inline std::string Hex(const std::vector<uint8_t>& v) {
  static const char* kDigits = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    if (i) out += ' ';
    out += kDigits[v[i] >> 4];
    out += kDigits[v[i] & 15];
  }
  return out;
}
