// Expansion of compressed bitmaps (see compressedbitmap.h).
#include "framework/pdl/compressedbitmap.h"

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>

#include "framework/object/codec/glzwcodec.h"
#include "framework/pipeline/raster/rasterbridge.h"
#include "support/lebytes.h"

// Expands a bitmap whose data is a 32-bit size followed by an LZW stream into a new bitmap with
// its own pixels. The geometry, pixel layout and palette are taken from the source, and the size
// is checked against the expanded data and then against the rows. A failed check gives a null
// bitmap.
GBitmap ExpandCompressedBitmap(const GBitmap& compressed) {
  GBitmapImp* imp = compressed.GetImp();
  if (!imp || compressed.GetDataSize() < 4) return GBitmap();
  uint32_t size = LoadU32(compressed.GetBits());
  std::istringstream in(std::string(reinterpret_cast<const char*>(compressed.GetBits()) + 4,
                                    compressed.GetDataSize() - 4));
  std::ostringstream out;
  GLzwCodec codec;
  if (!codec.Expand(in, out)) return GBitmap();
  std::string bytes = std::move(out).str();
  if (bytes.size() != size) return GBitmap();

  GBitmapDescription d;
  GRasterRect b = imp->GetBounds();
  d.left = b.x0;
  d.top = b.y0;
  d.right = b.x1;
  d.bottom = b.y1;
  d.bitsPerComponent = imp->GetBitsPerComponent();
  d.planes = imp->GetPlanes();
  d.rowUnit = imp->GetRowUnit();
  d.bottomUp = imp->IsBottomUp();
  d.mirrored = imp->IsMirrored();
  // The pixels keep their layout: component order and channel masks.
  d.order = imp->GetOrder();
  d.masksGiven = imp->HasChannelMasks();
  for (int i = 0; i < 3; ++i) d.masks[i] = imp->GetChannelMask(i).mask;
  if (const GPaletteTable* palette = imp->GetPalette()) d.palette = CopyPalette(*palette).release();
  // At least one byte is allocated, so an empty expansion still has a real buffer to hand over.
  auto data = std::make_unique<uint8_t[]>(std::max<size_t>(bytes.size(), 1));
  std::copy(bytes.begin(), bytes.end(), data.get());
  d.data = data.get();
  d.dataSize = size;
  d.ownsData = 1;
  GBitmap result(d);
  data.release();  // the bitmap owns it now
  GBitmapImp* made = result.GetImp();
  // 100 padded bytes per row and 50 rows need 5000 bytes, so 4999 are refused and extra bytes are
  // accepted. The 64-bit product avoids overflow, and a result without an implementation gets the
  // largest value and is refused.
  uint64_t needed =
      made ? uint64_t(made->GetPaddedRowBytes()) * uint64_t(std::max(b.Height(), 0)) : UINT64_MAX;
  if (needed > size) return GBitmap();
  return result;
}
