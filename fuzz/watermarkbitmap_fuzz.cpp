// Fuzz target: a watermark glyph bitmap of any size sent as a bitmap
// character in blocks; the blocks read back as one character holding the
// whole bitmap.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "oem/render/watermarkfont.h"
#include "testing/oemdevice.h"
#include "testing/pcl5fontdecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  const uint32_t width = (uint32_t(data[0]) << 8 | data[1]) % 1024;
  const uint32_t height = (uint32_t(data[2]) << 8 | data[3]) % 700;
  const int32_t left = int8_t(data[4]), top = int8_t(data[5]);
  const size_t bytes = size_t(height) * ((width + 31) / 32 * 4);
  std::vector<uint8_t> bitmap(bytes);
  for (size_t i = 0; size > 6 && i < bytes; ++i) bitmap[i] = data[6 + i % (size - 6)];
  KvOemTestDevice dev;
  DownloadBitmapCharacter(dev.Device(), width, height, left, top, bitmap.data());
  if (width == 0 || height == 0) {
    if (!dev.fBytes.empty()) std::abort();
    return 0;
  }
  const PclFontDownloads d = PclReadFontDownloads(dev.fBytes);
  if (!d.ok || d.characters.size() != 1) {
    std::fprintf(stderr, "%s %zu\n", d.error.c_str(), d.characters.size());
    std::abort();
  }
  const PclFontCharacter& c = d.characters[0];
  if (c.bitmap != std::string(bitmap.begin(), bitmap.end()) || c.height != int(height) ||
      c.width != int((width + 31) / 32 * 32) || c.leftOffset != left || c.topOffset != top)
    std::abort();
  return 0;
}
