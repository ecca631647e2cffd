// Fuzz target: font bytes as GDI would hand them, walked as the watermark's
// TrueType soft font is built: the header with its "GT" tables, the
// character map and the glyphs of a short text. Every read stays inside
// the bytes; a header that goes out reads back as a sound one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "oem/render/watermarkfont.h"
#include "testing/oemdevice.h"
#include "testing/pcl5fontdecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The file in a block of exactly its size, so that a read past it shows.
  std::vector<uint8_t> file(data, data + size);
  const FontBytes font{file.data(), file.size()};
  KvOemTestDevice dev;
  DEVMODEW pub{};
  pub.dmPrintQuality = 600;
  pub.dmYResolution = 600;
  dev.fDevice.pPublicDM = &pub;
  WatermarkFontRecord record;
  record.glyphCount =
      FontGlyphCount(font) < kMaxOutlineGlyphs ? FontGlyphCount(font) : kMaxOutlineGlyphs;
  record.weight = 400;
  record.faceName = "Fuzzed Face Name 20";
  if (DownloadOutlineFontHeader(dev.Device(), font, record) == 1) {
    const PclFontDownloads d = PclReadFontDownloads(dev.fBytes);
    if (!d.ok || d.headers.size() != 1) std::abort();
  }
  BuildCharacterMap(dev.Device(), font, record);
  for (uint32_t glyph : record.charMap)
    if (glyph > 0xFFFF) std::abort();
  dev.fBytes.clear();
  DownloadWatermarkGlyphs(dev.Device(), font, record, "Draft 7!");
  const PclFontDownloads glyphs = PclReadFontDownloads(dev.fBytes);
  if (!glyphs.ok) std::abort();
  return 0;
}
