// Drives the PCL 5 device with job objects restored from arbitrary bytes:
// graphics-state attributes, paints, shapes and paths as KV-GL/2, raster
// images through the row filters and encoders, inside one page. The stream
// the device writes must always disassemble, and every raster transfer must
// hold exactly the bytes it announces.
// Input: mode:u8 (bits 0-1 the colour setting: 0 colour, 1 gray, other
// monochrome; bit 2 filled rectangles by RQ), then objects in the binary
// stream kind, one after another.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "framework/pdl/pcl5/pcl5testhelp.h"
#include "framework/pipeline/chain/peripheral.h"
#include "framework/pipeline/commands/command.h"
#include "framework/pipeline/graphics/graphic.h"
#include "fuzz/fuzzsupport.h"
#include "platform/rw/bstream.h"

namespace {

constexpr int kMaxObjects = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Pcl5Fixture f;
  if ((data[0] & 3) < 2) f.Doc(296, data[0] & 3);
  if (data[0] & 4)
    f.Capabilities({1, 2, 8});
  else
    f.Capabilities({1, 2});
  f.PageSizes({{2, "#1B&l2A", 2}});
  f.SquareMatrix(8, 4);
  f.PageMedium(LetterMedium());
  if (f.StartDocument() != 0 || f.StartPage() != 0) return 0;
  RWbistream in(data + 1, size - 1);
  for (int i = 0; i < kMaxObjects; ++i) {
    MPersistentObject* obj = fuzz::ReadObject(in);
    if (!obj) break;
    if (obj->ReferenceCount() < 0) fuzz::Offer(f.device.get(), GCountedPtr(obj));
  }
  f.EndPage();
  f.EndDocument();
  const std::string bytes = f.Bytes();
  PclDisassembly d = PclDisassemble(bytes);
  if (!d.ok) {
    std::fprintf(stderr, "the device wrote a stream that does not disassemble: %s\n",
                 d.error.c_str());
    std::abort();
  }
  for (const PclRasterImage& image : PclRasterImages(bytes)) {
    if (!image.ended) {
      std::fprintf(stderr, "a raster image without its end\n");
      std::abort();
    }
    for (const auto& transfer : image.transfers)
      if (transfer.size() >= 32767) {
        std::fprintf(stderr, "a transfer of %zu bytes\n", transfer.size());
        std::abort();
      }
  }
  return 0;
}
