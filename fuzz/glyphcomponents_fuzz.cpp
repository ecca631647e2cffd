// Fuzz target: a composite glyph's component records as a hostile font
// holds them, walked within the glyph's data.
#include <cstddef>
#include <cstdint>

#include "framework/pdl/pclxl/xlglyphcomponents.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFF) return 0;
  XLGlyphComponents(data, static_cast<uint32_t>(size));
  return 0;
}
