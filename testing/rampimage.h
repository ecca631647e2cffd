// A colour image for raster tests whose red, green and blue are distinct
// ramps over a width unlike its height, so that a swapped component, a
// swapped axis or a lost row shows; and the stored forms a device is handed
// it in (either component order, plain or compressed).
#pragma once

#include <cstdint>
#include <vector>

#include "framework/pipeline/raster/bitmap.h"

namespace rampimage {

// 61 x 47: above the 40-pixel sides of the JPEG test, smooth enough for it.
inline constexpr int16_t kWidth = 61, kHeight = 47;

struct StoredForm {
  const char* name;
  int32_t order;  // the bitmap's order flag: 1 stores red first
  bool compressed;
};
inline constexpr StoredForm kStoredForms[] = {
    {"blue first", 0, false},
    {"red first", 1, false},
    {"blue first, compressed", 0, true},
    {"red first, compressed", 1, true},
};

// The red, green and blue of the image, rows from the top, no padding.
std::vector<uint8_t> RgbPixels(int16_t width = kWidth);
// The image as a 24-bit bitmap in the given form (owning its data).
GBitmap StoredImage(const StoredForm& form, int16_t width = kWidth);
// Any red, green and blue pixels as a 24-bit bitmap in the given form.
GBitmap StoredImage(const std::vector<uint8_t>& rgb, int16_t width, int16_t height,
                    const StoredForm& form);

}  // namespace rampimage
