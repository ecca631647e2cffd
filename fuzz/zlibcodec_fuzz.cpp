// Fuzz target: the zlib codec's expander on hostile data, and its
// compressor into a bounded memory output (a device mode's 902 bytes).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "framework/object/codec/gzlibcodec.h"
#include "framework/object/os/gfileinstream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  GZlibCodec codec;
  {
    std::vector<char> plain(16000);
    GFileInStream in(data, static_cast<uint32_t>(size), 1);
    GFileOutStream out(plain.data(), static_cast<uint32_t>(plain.size()), 1);
    codec.Expand(in.GetByteStream(), out.GetByteStream());
  }
  std::vector<char> area(902);
  GFileInStream in(data, static_cast<uint32_t>(size), 1);
  GFileOutStream out(area.data(), 902, 1);
  if (codec.Compress(in.GetByteStream(), out.GetByteStream()) == 1) {
    std::vector<char> back(16000);
    uint32_t written = out.GetPosition();
    GFileInStream packed(area.data(), written, 1);
    GFileOutStream plain(back.data(), static_cast<uint32_t>(back.size()), 1);
    if (size <= 16000 && codec.Expand(packed.GetByteStream(), plain.GetByteStream()) != 1)
      std::abort();
  }
  return 0;
}
