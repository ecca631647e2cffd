// The PCL 5 text tests' fonts and device: soft fonts built from glyphs, resident
// font lists, and a device on a Letter page that draws texts and reads back
// what it sent.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iostream>

#include "framework/pdl/pcl5/pcl5templates.h"
#include "framework/pdl/pcl5/pcl5testhelp.h"
#include "framework/pdl/pcl5/pclfontformat.h"
#include "framework/pipeline/gstate/clip.h"
#include "framework/pipeline/printer/pjl.h"
#include "framework/pipeline/printer/printer.h"
#include "framework/pipeline/text/devicefontlist.h"
#include "framework/pipeline/text/scaledfont.h"
#include "framework/pipeline/text/textgraphic.h"
#include "framework/pipeline/text/textstring.h"
#include "testing/fontfiletest.h"
#include "testing/pcl5fontdecode.h"
#include "testing/sfntbuilder.h"

namespace pcl5texttest {

using fonttest::FileFont;
using fonttest::FileFontSpec;

inline const ttftest::TTFontBytes& DejaVu() {
  static const ttftest::TTFontBytes bytes = ttftest::TTFontBytes::FromFile(fonttest::kDejaVu);
  return bytes;
}

using ttftest::CompositeGlyphOf;
using ttftest::SimpleGlyphOfSize;

// A font of these glyphs (long 'loca'), code 'A' + i to glyph i + 1 and the
// space to glyph 1; without 'cvt ', 'fpgm', 'prep', 'vhea' and 'vmtx'.
inline std::string BuiltFont(const std::vector<std::string>& glyphs) {
  std::string glyf, loca;
  ttftest::BE l;
  l.U32(0);
  for (const std::string& g : glyphs) {
    glyf += g;
    while (glyf.size() % 4) glyf += '\0';
    l.U32(static_cast<uint32_t>(glyf.size()));
  }
  const auto count = static_cast<uint16_t>(glyphs.size());
  std::vector<std::pair<uint16_t, int16_t>> metrics;
  for (uint16_t i = 0; i < count; ++i) metrics.push_back({static_cast<uint16_t>(500 + i), 0});
  return ttftest::BuildSfnt(
      {{"head", ttftest::HeadTable(1, -100, -200, 900, 800)},
       {"maxp", ttftest::MaxpTable(count)},
       {"hhea", ttftest::MetricsHeader(count)},
       {"hmtx", ttftest::MetricsTable(metrics, {})},
       {"loca", l.Str()},
       {"glyf", glyf},
       {"cmap", ttftest::CmapTable({{3, 1,
                                     ttftest::CmapFormat4({{32, 32, -31, {}},
                                                           {'A', 'Z', int16_t(1 - 'A'), {}}})}})}});
}

inline GDeviceFontDescription Resident(const char* face, const char* deviceName, int32_t storage,
                                       int32_t scalable = 1, int16_t pointSize = 0,
                                       std::vector<uint32_t> sets = {3, 4}) {
  return GDeviceFontDescription(face, deviceName, 4, sets, 400, 0, 0, 0, scalable, pointSize, 0,
                                storage);
}

inline void AddResidents(GConfiguration* configuration,
                         const std::vector<GDeviceFontDescription>& ds) {
  auto* composite = new GDeviceFontListComposite();
  uint32_t key = 415;
  auto* list = new GDeviceFontList(&key);
  for (const auto& d : ds) list->AddFont(d);
  composite->AddChild(list);
  configuration->AddChild(composite);
}

// The PCL 5 device on a Letter page, and the fonts and texts of the tests.
class TextFixture : public Pcl5Fixture {
 public:
  // Universal support is capability bit 0.
  bool Start(bool universal) {
    if (universal) {
      Capabilities({0, 1, 2});
    }
    PageSizes({{2, "#1B&l2A", 2}});
    DitherMatrix(16);
    PageMedium(LetterMedium());
    if (!universal) Capabilities({1, 2});
    if (StartDocument() != 0 || StartPage() != 0) return false;
    mark = Mark();
    return true;
  }
  // A new device whose configuration holds one list of these resident fonts.
  void Residents(const std::vector<GDeviceFontDescription>& ds) {
    configuration = new GConfiguration();
    AddResidents(configuration, ds);
    device = std::make_unique<GPcl5e>(u"pcl5", new GState(), configuration, nullptr);
  }
  FileFont* Font(uint32_t kind, const FileFontSpec& spec = FileFontSpec(),
                 const ttftest::TTFontBytes* file = &DejaVu()) {
    fonts.push_back(fonttest::MakeFileFont(spec, file, kind));
    return fonts.back().get();
  }
  // A text of one-byte (or, with codes above 255, two-byte) codes at its
  // origin, each advance apart, through the device.
  uint16_t Draw(FileFont* font, const std::vector<uint16_t>& codes, int16_t x, int16_t y,
                int16_t advance = 40, int32_t textFlag = 1, int32_t encoding = 4) {
    const auto n = static_cast<uint16_t>(codes.size());
    std::vector<int16_t> widths(n, advance);
    std::vector<uint8_t> bytes(codes.begin(), codes.end());
    const bool wide = encoding == 16 || encoding == 1;  // two-byte codes
    std::unique_ptr<GFont> handle(font->Copy());
    GTextStringGraphic g(std::move(handle), encoding,
                         wide ? static_cast<const void*>(codes.data()) : bytes.data(),
                         widths.data(), textFlag, n, GShortPoint{x, y}, nullptr, nullptr);
    return device->DrawTextString(&g);
  }
  uint16_t DrawText(FileFont* font, const std::string& text, int16_t x, int16_t y,
                    int16_t advance = 40, int32_t textFlag = 1) {
    return Draw(font, std::vector<uint16_t>(text.begin(), text.end()), x, y, advance, textFlag);
  }
  PclFontDownloads Downloads() { return PclReadFontDownloads(Bytes()); }
  std::vector<std::string> Sent() {
    std::vector<std::string> lines = Pcl5Fixture::Sent();
    if (std::getenv("KV_DEBUG")) std::cerr << Joined(lines) << "----\n";
    return lines;
  }
  std::string Joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
  }

  std::vector<std::unique_ptr<FileFont>> fonts;
};

inline int Count(const std::vector<std::string>& lines, const std::string& prefix) {
  return static_cast<int>(std::count_if(
      lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

// Character blocks (ESC(s#W), not the size commands of the same group.
inline int Records(const std::vector<std::string>& lines) {
  return static_cast<int>(std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
    return l.rfind("ESC(s", 0) == 0 && l.find("W [") != std::string::npos;
  }));
}

}  // namespace pcl5texttest
