// Whole-stream compression with zlib.
#pragma once

#include <iosfwd>

class GZlibCodec {
 public:
  static constexpr unsigned long kExpandBufferSize = 16000;

  // Compresses the whole input and writes it from the output's start when
  // it fits the output (measured by seeking to its end: a memory output's
  // capacity). 1 on success; 0 when zlib fails or the result does not fit,
  // in which case nothing is written.
  int Compress(std::istream& input, std::ostream& output);
  // Expands the whole input through a 16,000-byte buffer into the output;
  // 1 on success, 0 otherwise (callers then discard the output).
  int Expand(std::istream& input, std::ostream& output);
};
