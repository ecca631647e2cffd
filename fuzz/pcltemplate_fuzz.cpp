// Fuzz target: the PCL command-template expander on arbitrary templates and
// arguments, into a small stream and into an array of exactly the given
// capacity; a template that passes the check must expand cleanly.
//
// Input: arguments A to H (eight 32-bit values, least significant byte
// first), one capacity byte, then the template text (up to a NUL or the end).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "framework/pdl/pcl5/pcltemplate.h"
#include "framework/pdl/pclxl/xlstream.h"
#include "support/lebytes.h"

namespace {

class KeepingSink : public XLStreamSink {
 public:
  int16_t WriteBuffer(XLStream& stream, uint32_t, const uint8_t* start, uint32_t count) override {
    bytes.append(reinterpret_cast<const char*>(start), count);
    stream.fPosition = stream.fBuffer.get();
    stream.fFree = static_cast<int32_t>(stream.fSize);
    return 0;
  }
  std::string bytes;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int32_t args[8] = {};
  size_t at = 0;
  for (int i = 0; i < 8 && at + 4 <= size; ++i, at += 4)
    args[i] = static_cast<int32_t>(LoadU32(data + at));
  uint32_t capacity = at < size ? data[at++] : 0;
  std::string text(reinterpret_cast<const char*>(data + at), size - at);
  text = text.c_str();  // up to the first NUL

  auto setUp = [&args](GPclTemplateExpander& x) {
    x.A = args[0], x.B = args[1], x.C = args[2], x.D = args[3];
    x.E = args[4], x.F = args[5], x.G = args[6], x.H = args[7];
  };

  KeepingSink sink;
  XLStreamPtr stream = XLCreateStream(16, &sink, 0);
  if (!stream) std::abort();
  GPclTemplateExpander x;
  setUp(x);
  x.output = stream.get();
  x.templateText = text.c_str();
  uint32_t length = x.ExpandToStream();
  XLFlushStream(*stream);
  if (sink.bytes.size() != length) std::abort();
  if (x.templateText != text.c_str()) std::abort();

  // An array of exactly the capacity: the sanitizer sees any byte past it.
  std::unique_ptr<uint8_t[]> array(new uint8_t[capacity ? capacity : 1]);
  GPclTemplateExpander y;
  setUp(y);
  y.templateText = text.c_str();
  uint32_t n = y.ExpandToBuffer(capacity ? array.get() : nullptr, capacity);
  if (n != length) std::abort();
  if (n <= capacity && !y.HasFailed() && std::memcmp(array.get(), sink.bytes.data(), n) != 0)
    std::abort();
  if (n > capacity && !y.HasFailed()) std::abort();

  if (GPclTemplateExpander::Check(text.c_str())) {
    // A checked template never runs the stack over, fits an array of its
    // own length, and never leaves PCL for the job language.
    if (x.HasFailed()) std::abort();
    std::unique_ptr<uint8_t[]> exact(new uint8_t[length ? length : 1]);
    GPclTemplateExpander z;
    setUp(z);
    z.templateText = text.c_str();
    if (z.ExpandToBuffer(exact.get(), length) != length || z.HasFailed()) std::abort();
    if (sink.bytes.find("\x1b%-") != std::string::npos) std::abort();
  }
  return 0;
}
