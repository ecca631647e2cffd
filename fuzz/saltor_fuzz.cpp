// Drives the PCL XL device with job objects restored from arbitrary bytes:
// graphics-state attributes, graphics (paths, shapes, text, raster images
// through the row filters and encoders) and commands inside one page. The
// stream the device writes must always disassemble, its images included.
// Input: mode:u8 (raster method and colour), then objects in the binary
// stream kind, one after another.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "framework/pipeline/chain/peripheral.h"
#include "framework/pipeline/commands/command.h"
#include "framework/pipeline/graphics/graphic.h"
#include "fuzz/fuzzsupport.h"
#include "platform/rw/bstream.h"
#include "testing/saltortest.h"

namespace {

constexpr int kMaxObjects = 64;
constexpr int16_t kRasterMethods[] = {0, 1, 4, 8, 512};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  SaltorFixture f;
  f.Doc(296, data[0] & 1 ? 0 : 1);
  f.Doc(297, kRasterMethods[(data[0] >> 1) % 5]);
  f.Config(561, 2);
  f.Config(562, 1);
  if (f.StartDocument() != 0 || f.StartPage() != 0) return 0;
  RWbistream in(data + 1, size - 1);
  for (int i = 0; i < kMaxObjects; ++i) {
    MPersistentObject* obj = fuzz::ReadObject(in);
    if (!obj) break;
    if (obj->ReferenceCount() < 0) fuzz::Offer(f.device.get(), GCountedPtr(obj));
  }
  f.EndPage();
  f.EndDocument();
  XLDisassembly d = XLDisassemble(f.Bytes());
  if (!d.ok) {
    std::fprintf(stderr, "the device wrote a stream that does not disassemble: %s\n",
                 d.error.c_str());
    std::abort();
  }
  return 0;
}
