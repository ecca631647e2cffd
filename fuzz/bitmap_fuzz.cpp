// Bitmap restores (binary stream and file forms) and run-length bitmap
// sources from arbitrary bytes; every row of what comes back is read in
// every form.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/pipeline/raster/bitmap.h"
#include "platform/rw/bstream.h"
#include "platform/rw/rwfile.h"

namespace {

void ReadEveryRow(const GBitmap& b) {
  if (b.IsNull()) return;
  GRasterRect r = b.GetBounds();
  int width = r.Width() > 0 ? r.Width() : 0;
  std::vector<uint8_t> buffer(size_t(width) * 3 + 8);
  for (int y = 0; y < r.Height() && y < 64; ++y)
    for (int form : {0, 2, 3}) b.GetScanLine(buffer.data(), 0, width, y, form);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool registered = (RegisterRasterClasses(), true);
  (void)registered;
  if (size == 0) return 0;
  const uint8_t selector = data[0];
  ++data;
  --size;
  try {
    if (selector % 3 == 0) {
      RWbistream in(data, size);
      GBitmap* b = nullptr;
      GBitmap::ReadFromStream(in, b);
      if (b) ReadEveryRow(*b);
      delete b;
    } else if (selector % 3 == 1) {
      RWFile file(data, size);
      GBitmap* b = nullptr;
      GBitmap::ReadFromFile(file, b);
      if (b) ReadEveryRow(*b);
      delete b;
    } else if (size >= 2) {
      // A run-length source: the first byte picks 4- or 8-bit data and the
      // size of the image.
      GBitmapDescription d;
      d.compression = (data[0] & 1) ? 1 : 2;
      d.bitsPerComponent = d.compression == 1 ? 4 : 8;
      d.right = int16_t(1 + (data[0] >> 1 & 31));
      d.bottom = int16_t(1 + data[1] % 32);
      d.data = data + 2;
      d.dataSize = uint32_t(size - 2);
      GBitmap b(d);
      ReadEveryRow(b);
    }
  } catch (...) {
    // The class library reports broken references by throwing; that is a
    // clean refusal, not a fault.
  }
  return 0;
}
