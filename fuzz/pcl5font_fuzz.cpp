// Runs font files through the PCL 5 device's soft-font downloads: the
// TrueType header and its table directory, the glyph index and space
// advance of 'cmap' and 'hmtx', glyph records through 'loca' and 'glyf'
// and the walk of composite glyphs. Every header and character the device
// writes must read back as its published format.
// Input: flags:u8 (bit 0 universal support, bit 1 the font also gives
// bitmaps, bit 2 a two-byte text), codes:4 x u16 (big-endian), then the
// font file's bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/pdl/pcl5/pcl5testhelp.h"
#include "framework/pipeline/text/textgraphic.h"
#include "testing/fontfiletest.h"
#include "testing/pcl5fontdecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 9) return 0;
  const uint8_t flags = data[0];
  std::vector<uint16_t> codes;
  for (int i = 0; i < 4; ++i)
    codes.push_back(static_cast<uint16_t>(data[1 + 2 * i] << 8 | data[2 + 2 * i]));
  const ttftest::TTFontBytes file(std::string(reinterpret_cast<const char*>(data + 9), size - 9));

  Pcl5Fixture f;
  f.Capabilities((flags & 1) ? std::initializer_list<uint32_t>{0, 1, 2}
                             : std::initializer_list<uint32_t>{1, 2});
  f.PageSizes({{2, "#1B&l2A", 2}});
  f.PageMedium(LetterMedium());
  if (f.StartDocument() != 0 || f.StartPage() != 0) return 0;
  fonttest::FileFontSpec spec;
  const bool wide = (flags & 4) != 0;
  if (wide) {
    spec.description.lastChar = 0xFFFF;
    spec.description.encoding = 16;
  } else {
    for (uint16_t& c : codes) c = static_cast<uint16_t>(32 + c % 224);
  }
  auto prototype = fonttest::MakeFileFont(spec, &file, (flags & 2) ? 3 : 2);
  for (int round = 0; round < 2; ++round) {
    std::vector<int16_t> widths(codes.size(), 40);
    std::vector<uint8_t> bytes(codes.begin(), codes.end());
    std::unique_ptr<GFont> font(prototype->Copy());
    GTextStringGraphic g(std::move(font), wide ? 16 : 4,
                         wide ? static_cast<const void*>(codes.data()) : bytes.data(),
                         widths.data(), 1, static_cast<uint16_t>(codes.size()),
                         GShortPoint{1000, static_cast<int16_t>(1000 + 200 * round)}, nullptr,
                         nullptr);
    f.device->DrawTextString(&g);
  }
  f.EndPage();
  f.EndDocument();
  PclFontDownloads d = PclReadFontDownloads(f.Bytes());
  if (!d.ok) {
    std::fprintf(stderr, "a soft font that does not read back: %s\n", d.error.c_str());
    std::abort();
  }
  for (const PclFontHeader& h : d.headers) {
    for (const PclFontSegment& s : h.segments) {
      PclTrueTypeTables t;
      std::string why;
      if (s.id == "GT" && !PclDecodeTrueTypeSegment(s.data, &t, &why)) {
        std::fprintf(stderr, "a GT segment that does not read back: %s\n", why.c_str());
        std::abort();
      }
    }
  }
  return 0;
}
