// Fuzz target: the dither pattern of the printer description's custom data
// with pattern sizes from the input; a pattern that parses has exactly the
// padded size, and a refused one leaves the output alone.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "oem/render/halftone.h"
#include "platform/win32/system/codepage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  // Small sizes mostly, now and then a huge one.
  DWORD width = data[0] & 0x80 ? DWORD(data[0]) << 20 : data[0] & 0x1F;
  DWORD height = data[1] & 0x1F;
  DWORD count = data[2] & 0x07;
  std::string bytes(reinterpret_cast<const char*>(data + 3), size - 3);
  std::u16string text = KvFromCodePage(CP_ACP, bytes);
  std::vector<uint8_t> out = {0x5A};
  if (ParseDitherPattern(text, width, height, count, out)) {
    if (out.size() != DitherPatternSize(width, height, count)) std::abort();
  } else if (out != std::vector<uint8_t>{0x5A}) {
    std::abort();
  }
  return 0;
}
