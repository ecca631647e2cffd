// The page that the images of a PCL XL stream put together, for tests that
// compare where raster ink lands.
#pragma once

#include <cstdint>
#include <vector>

#include "testing/xldisasm.h"

struct Canvas {
  uint32_t width = 0, height = 0, components = 0;
  std::vector<uint8_t> bytes;
  // The components of pixel (x, y); white outside the canvas.
  std::vector<uint8_t> At(uint32_t x, uint32_t y) const;
};

// Every image at its cursor, ANDed onto white (the bands are recorded with
// a source-and operation), one byte a component; patterns left out.
Canvas Compose(const XLDisassembly& d);
