// Fuzz target: the LZW expander on hostile streams, and the coder's round
// trip of the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "framework/object/codec/glzwcodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static GLzwCodec* codec = new GLzwCodec();
  std::string bytes(reinterpret_cast<const char*>(data), size);
  {
    std::istringstream in(bytes);
    std::ostringstream out;
    codec->Expand(in, out);
  }
  std::istringstream in(bytes);
  std::ostringstream packed;
  if (codec->Compress(in, packed) != 1) std::abort();
  std::istringstream again(packed.str());
  std::ostringstream plain;
  if (codec->Expand(again, plain) != 1 || plain.str() != bytes) std::abort();
  return 0;
}
