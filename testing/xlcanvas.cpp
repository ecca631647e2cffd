/*
 * Rebuilds a page from disassembled images in two passes. The first finds the extent and component
 * count that hold the non-pattern images; the second ANDs their rows onto a white page.
 */
#include "testing/xlcanvas.h"

#include <algorithm>

std::vector<uint8_t> Canvas::At(uint32_t x, uint32_t y) const {
  if (x >= width || y >= height) return std::vector<uint8_t>(components, 0xFF);
  const uint8_t* p = bytes.data() + (size_t(y) * width + x) * components;
  return std::vector<uint8_t>(p, p + components);
}

Canvas Compose(const XLDisassembly& d) {
  Canvas page;
  for (const XLImage& image : d.images) {
    if (image.pattern) continue;
    page.width = std::max<uint32_t>(page.width, uint32_t(image.x) + image.width);
    page.height = std::max<uint32_t>(page.height, uint32_t(image.y) + image.height);
    page.components = std::max(page.components, image.components);
  }
  page.bytes.assign(size_t(page.width) * page.height * page.components, 0xFF);
  for (const XLImage& image : d.images) {
    // Images skipped here for their depth or component count have still enlarged the page in the
    // first pass.
    if (image.pattern || image.bitsPerComponent != 8 || image.components != page.components)
      continue;
    for (uint32_t y = 0; y < image.rows.size(); ++y) {
      uint8_t* to =
          page.bytes.data() +
          (size_t(uint32_t(image.y) + y) * page.width + uint32_t(image.x)) * page.components;
      const std::vector<uint8_t>& row = image.rows[y];
      // A short row leaves the rest of its line as it was, and a long one is cut at the image's
      // width. Overlaps only darken: 0xF0 and 0x3C give 0x30.
      for (size_t i = 0; i < row.size() && i < size_t(image.width) * image.components; ++i)
        to[i] &= row[i];
    }
  }
  return page;
}
