/*
 * Builds a test picture from position ramps and packs it, or other pixels given, into a 24-bit
 * bitmap. Components are reordered before any compression, and the bitmap receives its own heap
 * copy of the result.
 */
#include "testing/rampimage.h"

#include <cstring>
#include <sstream>
#include <string>

#include "framework/object/codec/glzwcodec.h"
#include "support/lebytes.h"

namespace rampimage {

std::vector<uint8_t> RgbPixels(int16_t width) {
  std::vector<uint8_t> rgb;
  rgb.reserve(size_t(width) * kHeight * 3);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < width; ++x) {
      // At 61 by 47, red runs 0 to 240, green 250 down to 20 and blue 40 to 146, so nothing wraps;
      // red wraps from x = 64 on.
      rgb.push_back(static_cast<uint8_t>(x * 4));
      rgb.push_back(static_cast<uint8_t>(250 - y * 5));
      rgb.push_back(static_cast<uint8_t>(40 + x + y));
    }
  return rgb;
}

GBitmap StoredImage(const StoredForm& form, int16_t width) {
  return StoredImage(RgbPixels(width), width, kHeight, form);
}

GBitmap StoredImage(const std::vector<uint8_t>& rgb, int16_t width, int16_t height,
                    const StoredForm& form) {
  std::vector<uint8_t> pixels = rgb;
  if (form.order != 1)
    for (size_t i = 0; i < pixels.size(); i += 3) std::swap(pixels[i], pixels[i + 2]);
  if (form.compressed) {
    // The expanded size, then the LZW stream.
    std::istringstream in(std::string(pixels.begin(), pixels.end()));
    std::ostringstream out;
    GLzwCodec codec;
    codec.Compress(in, out);
    const std::string codes = std::move(out).str();
    std::vector<uint8_t> stored(4);
    // Must be taken while pixels still holds the expanded bytes: 61 x 47 x 3 = 8601 at the default
    // size.
    StoreU32(stored.data(), static_cast<uint32_t>(pixels.size()));
    stored.insert(stored.end(), codes.begin(), codes.end());
    pixels = std::move(stored);
  }
  GBitmapDescription d;
  auto* data = new uint8_t[pixels.size()];
  std::memcpy(data, pixels.data(), pixels.size());
  d.ownsData = 1;
  d.data = data;
  // Counts the stored bytes, so a compressed form includes its four-byte prefix.
  d.dataSize = static_cast<uint32_t>(pixels.size());
  d.right = width;
  d.bottom = height;
  d.bitsPerComponent = 24;
  d.rowUnit = 1;
  d.order = form.order;
  d.compression = form.compressed ? 3 : 0;
  return GBitmap(d);
}

}  // namespace rampimage
