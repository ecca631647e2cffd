// PCL 5 text: the soft-font formats read back through the tests' decoder,
// font selection, text output and page bitmap text, disassembled.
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

namespace {

using fonttest::FileFont;
using fonttest::FileFontSpec;

const ttftest::TTFontBytes& DejaVu() {
  static const ttftest::TTFontBytes bytes = ttftest::TTFontBytes::FromFile(fonttest::kDejaVu);
  return bytes;
}

using ttftest::CompositeGlyphOf;
using ttftest::SimpleGlyphOfSize;

// A font of these glyphs (long 'loca'), code 'A' + i to glyph i + 1 and the
// space to glyph 1; without 'cvt ', 'fpgm', 'prep', 'vhea' and 'vmtx'.
std::string BuiltFont(const std::vector<std::string>& glyphs) {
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

GDeviceFontDescription Resident(const char* face, const char* deviceName, int32_t storage,
                                int32_t scalable = 1, int16_t pointSize = 0,
                                std::vector<uint32_t> sets = {3, 4}) {
  return GDeviceFontDescription(face, deviceName, 4, sets, 400, 0, 0, 0, scalable, pointSize, 0,
                                storage);
}

void AddResidents(GConfiguration* configuration, const std::vector<GDeviceFontDescription>& ds) {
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

int Count(const std::vector<std::string>& lines, const std::string& prefix) {
  return static_cast<int>(std::count_if(
      lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

// Character blocks (ESC(s#W), not the size commands of the same group.
int Records(const std::vector<std::string>& lines) {
  return static_cast<int>(std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
    return l.rfind("ESC(s", 0) == 0 && l.find("W [") != std::string::npos;
  }));
}

// ---- Formats ----

TEST(PclFontFormat, SymbolSetsAndDownloadKinds) {
  const struct {
    int32_t encoding;
    uint16_t value;
  } cases[] = {{1, 1},      {2, 2},    {3, 621},  {4, 629},  {5, 293},  {6, 180},  {7, 295},
               {8, 296},    {9, 310},  {12, 620}, {14, 306}, {15, 628}, {16, 590}, {17, 619},
               {18, 579},   {19, 643}, {20, 616}, {21, 616}, {22, 584}, {23, 596}, {53, 18540},
               {54, 18604}, {55, 460}, {10, 0},   {0, 0},    {24, 0}};
  for (auto c : cases) EXPECT_EQ(c.value, PclSymbolSetValue(c.encoding)) << c.encoding;
  // 19M, 19U, 579L from number x 32 + letter - 64.
  EXPECT_EQ(19 * 32 + 'M' - 64, PclSymbolSetValue(3));
  EXPECT_EQ(579 * 32 + 'L' - 64, PclSymbolSetValue(53));
  for (int32_t e : {1, 16, 17, 20, 23}) EXPECT_EQ(2, PclDownloadKind(e)) << e;
  for (int32_t e : {3, 4, 15, 24, 53}) EXPECT_EQ(e, PclDownloadKind(e)) << e;
}

TEST(PclFontFormat, StrokeWeights) {
  const struct {
    uint16_t weight;
    uint8_t stroke;
  } cases[] = {{100, 0xFB}, {200, 0xFC}, {300, 0xFD}, {301, 0}, {400, 0}, {550, 0}, {599, 0},
               {600, 1},    {650, 0},    {700, 3},    {800, 4}, {900, 5}, {0, 0},   {1000, 0}};
  for (auto c : cases) EXPECT_EQ(c.stroke, PclStrokeWeight(c.weight)) << c.weight;
}

TEST(PclFontFormat, PointSizeRangesAndMemoryCharges) {
  EXPECT_EQ(10, PclPointSize(42, 300));
  EXPECT_EQ(166u, uint32_t{PclPointSize(42, 300)} * 1200 / 72);
  EXPECT_EQ(0, PclPointSize(42, 0));
  const PclCharRange wide = PclRangeOf(32, 65535);
  EXPECT_EQ(1024, wide.capacity);
  EXPECT_EQ(4u, wide.blocks);
  EXPECT_EQ(1u, wide.wide);
  const PclCharRange latin = PclRangeOf(32, 126);
  EXPECT_EQ(95, latin.capacity);
  EXPECT_EQ(1u, latin.blocks);
  EXPECT_EQ(0u, latin.wide);
}

TEST(PclFontFormat, HeightAndPitchRoundToQuarterPoints) {
  const struct {
    int32_t a;
    const char* height;
    const char* pitch;
  } cases[] = {{1200, "12.00", "10.00"},
               {1210, "12.00", "10.00"},
               {1215, "12.25", "9.79"},
               {1000, "10.00", "12.00"}};
  for (auto c : cases) {
    GPclTemplateExpander x;
    uint8_t out[32] = {};
    x.A = static_cast<float>(c.a);
    x.templateText = KV_PCL5_HEIGHT_EXPRESSION;
    uint32_t n = x.ExpandToBuffer(out, sizeof out);
    EXPECT_EQ(c.height, std::string(reinterpret_cast<char*>(out), n)) << c.a;
    x.templateText = KV_PCL5_PITCH_EXPRESSION;
    n = x.ExpandToBuffer(out, sizeof out);
    EXPECT_EQ(c.pitch, std::string(reinterpret_cast<char*>(out), n)) << c.a;
  }
}

TEST(PclFontFormat, GlyphRecordsAndTheirLimits) {
  const std::string glyph = SimpleGlyphOfSize(100);
  std::vector<uint8_t> r = PclGlyphRecord(7, reinterpret_cast<const uint8_t*>(glyph.data()), 100);
  ASSERT_EQ(110u, r.size());
  EXPECT_EQ((std::vector<uint8_t>{15, 0, 2, 15, 0, 104, 0, 7}),
            std::vector<uint8_t>(r.begin(), r.begin() + 8));
  PclCharacterDecoder d;
  std::string why;
  ASSERT_TRUE(d.Block(r.data(), r.size(), &why)) << why;
  EXPECT_EQ(glyph, d.Characters()[0].glyph);
  EXPECT_EQ((std::vector<uint8_t>{15, 0, 2, 15, 0, 4, 0, 9, 0, 0xF3}),
            PclGlyphRecord(9, nullptr, 0));
  // A glyph whose record would not fit one command is not sent.
  std::string big(32758, '\0');
  EXPECT_TRUE(PclGlyphRecord(1, reinterpret_cast<const uint8_t*>(big.data()), 32758).empty());
  EXPECT_EQ(32767u, PclGlyphRecord(1, reinterpret_cast<const uint8_t*>(big.data()), 32757).size());
}

TEST(PclFontFormat, CompositeWalkStopsAtTheEndOfItsData) {
  const std::string g = CompositeGlyphOf({3, 4});
  auto* p = reinterpret_cast<const uint8_t*>(g.data());
  EXPECT_EQ((std::vector<uint16_t>{3, 4}),
            PclCompositeComponents(p, static_cast<uint32_t>(g.size())));
  // Cut inside the second record: only the first is whole.
  EXPECT_EQ((std::vector<uint16_t>{3}), PclCompositeComponents(p, 10 + 8 + 3));
  const std::string s = SimpleGlyphOfSize(20);
  EXPECT_TRUE(PclCompositeComponents(reinterpret_cast<const uint8_t*>(s.data()), 20).empty());
  EXPECT_TRUE(PclCompositeComponents(nullptr, 0).empty());
}

// ---- Headers ----

TEST(PclFontHeaders, BitmapFormat20WithoutUniversalSupport) {
  TextFixture f;
  ASSERT_TRUE(f.Start(false));
  FileFont* font = f.Font(1);
  ASSERT_EQ(0, f.DrawText(font, "Hi", 1000, 1000));
  PclFontDownloads d = f.Downloads();
  ASSERT_TRUE(d.ok) << d.error;
  ASSERT_EQ(1u, d.headers.size());
  const PclFontHeader& h = d.headers[0];
  EXPECT_EQ(68, h.descriptorSize);
  EXPECT_EQ(20, h.format);
  EXPECT_EQ(2, h.fontType);
  EXPECT_EQ(21, h.symbolSet);
  EXPECT_EQ(255, h.lastCode);
  EXPECT_EQ(600, h.xResolution);
  EXPECT_EQ(600, h.yResolution);
  EXPECT_EQ(80, h.baseline);
  EXPECT_EQ(90, h.cellWidth);
  EXPECT_EQ(120, h.cellHeight);
  EXPECT_EQ(108, h.pitch);
  // (100 x 72 + 72) / 600 = 12 points; 12 x 1200 / 72 = 200.
  EXPECT_EQ(200, h.height);
  EXPECT_EQ(0xF0, h.typefaceMsb);
  EXPECT_EQ(1001 & 0xFF, h.typefaceLsb);
  EXPECT_EQ(-7, h.underlinePosition);
  EXPECT_EQ(2, h.quality);
  EXPECT_EQ("DejaVu Sans", h.fontName);
  const std::vector<std::string> lines = f.Sent();
  EXPECT_EQ(2, Count(lines, "ESC*c1001D"));  // the header's and the characters'
  EXPECT_EQ(1, Count(lines, "ESC)s68W"));
  // Both characters, each a descriptor and its rows.
  ASSERT_EQ(2u, d.characters.size());
  EXPECT_EQ(4, d.characters[0].format);
  EXPECT_EQ(32, d.characters[0].width);
  EXPECT_EQ(128, d.characters[0].deltaX);
}

TEST(PclFontHeaders, BitmapFormat16WithUniversalSupportAndItsCharge) {
  TextFixture f;
  ASSERT_TRUE(f.Start(true));
  FileFontSpec spec;
  spec.description.lastChar = 65535;
  FileFont* font = f.Font(1, spec);
  const uint32_t before = f.device->GetMemoryAccount().GetRemaining();
  ASSERT_EQ(0, f.DrawText(font, "A", 1000, 1000));
  PclFontDownloads d = f.Downloads();
  ASSERT_TRUE(d.ok) << d.error;
  ASSERT_EQ(1u, d.headers.size());
  const PclFontHeader& h = d.headers[0];
  EXPECT_EQ(72, h.descriptorSize);
  EXPECT_EQ(16, h.format);
  EXPECT_EQ(3, h.fontType);
  EXPECT_EQ(65535, h.lastCode);
  EXPECT_EQ(254, h.scalingTechnology);
  ASSERT_EQ(2u, h.segments.size());
  EXPECT_EQ("BR", h.segments[0].id);
  EXPECT_EQ(std::string("\x02\x58\x02\x58", 4), h.segments[0].data);
  EXPECT_EQ(1, Count(f.Sent(), "ESC)s90W"));
  // 90 header bytes, (1 + 4 + 1) x 1024 + 650 for a range to 65535, then
  // the character's 16 + 80 bytes.
  EXPECT_EQ(90u + 6 * 1024 + 650 + 16 + 80, before - f.device->GetMemoryAccount().GetRemaining());
}

TEST(PclFontHeaders, TrueTypeHeaderOfTheTestFontReadsBackTableByTable) {
  ASSERT_TRUE(DejaVu().IsOpen());
  for (bool universal : {false, true}) {
    TextFixture f;
    ASSERT_TRUE(f.Start(universal));
    FileFont* font = f.Font(2);
    ASSERT_EQ(0, f.DrawText(font, "Ab", 1000, 1000));
    PclFontDownloads d = f.Downloads();
    ASSERT_TRUE(d.ok) << d.error;
    ASSERT_EQ(1u, d.headers.size());
    const PclFontHeader& h = d.headers[0];
    EXPECT_EQ(universal ? 16 : 15, h.format);
    EXPECT_EQ(universal ? 3 : 2, h.fontType);
    EXPECT_EQ(3, h.styleMsb);
    EXPECT_EQ(0xE0, h.styleLsb);
    EXPECT_EQ(513, h.symbolSet);
    EXPECT_EQ(1, h.scalingTechnology);
    EXPECT_EQ(2048, h.scaleFactor);  // unitsPerEm
    EXPECT_EQ(universal ? 65535 : 255, h.lastCode);
    std::vector<std::string> ids;
    for (const PclFontSegment& s : h.segments) ids.push_back(s.id);
    if (universal) {
      EXPECT_EQ((std::vector<std::string>{"CE", "CC", "GC", "PA", "GT", "\xFF\xFF"}), ids);
      EXPECT_EQ(std::string("\x00\x00\x00\x02\xFF\xFF\x00\x00", 8), h.segments[0].data);
    } else {
      EXPECT_EQ((std::vector<std::string>{"PA", "GT", "\xFF\xFF"}), ids);
    }
    const std::string os2 = DejaVu().Table("OS/2");
    EXPECT_EQ(os2.substr(32, 10), h.segments[ids.size() - 3].data);
    PclTrueTypeTables t;
    std::string why;
    ASSERT_TRUE(PclDecodeTrueTypeSegment(h.segments[ids.size() - 2].data, &t, &why)) << why;
    EXPECT_EQ(
        (std::vector<std::string>{"cvt ", "fpgm", "gdir", "head", "hhea", "hmtx", "maxp", "prep"}),
        t.tags);
    for (const char* tag : {"cvt ", "fpgm", "head", "hhea", "hmtx", "maxp", "prep"})
      EXPECT_EQ(DejaVu().Table(tag), t.tables[tag]) << tag;
    EXPECT_EQ(128, t.searchRange);
    EXPECT_EQ(3, t.entrySelector);
    EXPECT_EQ(0, t.rangeShift);
  }
}

TEST(PclFontHeaders, FiveTablesAndMissingRequiredTables) {
  const ttftest::TTFontBytes built(BuiltFont({SimpleGlyphOfSize(0), SimpleGlyphOfSize(20)}));
  TextFixture f;
  ASSERT_TRUE(f.Start(false));
  FileFont* font = f.Font(2, FileFontSpec(), &built);
  ASSERT_EQ(0, f.DrawText(font, "A", 1000, 1000));
  PclFontDownloads d = f.Downloads();
  ASSERT_TRUE(d.ok) << d.error;
  ASSERT_EQ(1u, d.headers.size());
  PclTrueTypeTables t;
  std::string why;
  ASSERT_TRUE(
      PclDecodeTrueTypeSegment(d.headers[0].segments.back().data.empty()
                                   ? d.headers[0].segments[d.headers[0].segments.size() - 2].data
                                   : d.headers[0].segments.back().data,
                               &t, &why))
      << why;
  EXPECT_EQ(5, t.numTables);
  EXPECT_EQ(64, t.searchRange);
  EXPECT_EQ(2, t.entrySelector);
  EXPECT_EQ(16, t.rangeShift);
  // No 'PCLT': the pitch is the space's advance (glyph 1: 501).
  EXPECT_EQ(501, d.headers[0].pitch);
  EXPECT_EQ(1000, d.headers[0].cellWidth);

  // Without 'hmtx' no header: nothing of the font goes out.
  TextFixture g;
  ASSERT_TRUE(g.Start(false));
  FileFont* broken = g.Font(2, FileFontSpec(), &built);
  broken->replaced["hmtx"] = "";
  ASSERT_EQ(0, g.DrawText(broken, "A", 1000, 1000));
  EXPECT_EQ(0, Count(g.Sent(), "ESC)s"));
  EXPECT_EQ(0, g.Downloads().characters.size());
}

TEST(PclFontHeaders, HeaderPastOneCommandGoesAsBitmapFontWhenTheFontHasBitmaps) {
  const ttftest::TTFontBytes built(BuiltFont({SimpleGlyphOfSize(0), SimpleGlyphOfSize(20)}));
  for (uint32_t kind : {2u, 3u}) {
    TextFixture f;
    ASSERT_TRUE(f.Start(false));
    FileFont* font = f.Font(kind, FileFontSpec(), &built);
    font->replaced["prep"] = std::string(40000, '\x01');
    ASSERT_EQ(0, f.DrawText(font, "A", 1000, 1000));
    PclFontDownloads d = f.Downloads();
    ASSERT_TRUE(d.ok) << d.error;
    if (kind == 2) {
      EXPECT_TRUE(d.headers.empty());
    } else {
      ASSERT_EQ(1u, d.headers.size());
      EXPECT_EQ(20, d.headers[0].format);
      EXPECT_EQ(1u, d.characters.size());
    }
  }
}

// ---- Characters ----

TEST(PclFontCharacters, LargeBitmapInContinuationBlocks) {
  TextFixture f;
  ASSERT_TRUE(f.Start(false));
  FileFont* font = f.Font(1);
  FileFont::Glyph big;
  big.box[0] = 0;
  big.box[1] = 100;
  big.box[2] = 320;  // 40 bytes a row
  big.box[3] = 1000;
  for (size_t i = 0; i < 40000; ++i) big.bits.push_back(static_cast<uint8_t>(i * 7));
  font->glyphs['B'] = big;
  ASSERT_EQ(0, f.DrawText(font, "B", 1000, 1000));
  const std::vector<std::string> lines = f.Sent();
  EXPECT_EQ(1, Count(lines, "ESC(s16400W"));
  EXPECT_EQ(1, Count(lines, "ESC(s16402W [04 01"));
  EXPECT_EQ(1, Count(lines, "ESC(s7218W [04 01"));
  PclFontDownloads d = f.Downloads();
  ASSERT_TRUE(d.ok) << d.error;
  ASSERT_EQ(1u, d.characters.size());
  EXPECT_EQ(3, d.characters[0].blocks);
  EXPECT_EQ(std::string(big.bits.begin(), big.bits.end()), d.characters[0].bitmap);
}

TEST(PclFontCharacters, TrueTypeGlyphsAndComposites) {
  // 'A' + i is glyph i + 1: 'A' 100 bytes, 'B' a composite of 4 and 5,
  // 'C' empty, 'F' a composite of 2 (sent by then), itself, 99 (past the
  // glyph count) and 5.
  const ttftest::TTFontBytes built(
      BuiltFont({"", SimpleGlyphOfSize(100), CompositeGlyphOf({4, 5}), "", SimpleGlyphOfSize(30),
                 SimpleGlyphOfSize(40), CompositeGlyphOf({2, 6, 99, 5})}));
  TextFixture f;
  ASSERT_TRUE(f.Start(false));
  FileFont* font = f.Font(2, FileFontSpec(), &built);
  ASSERT_EQ(0, f.DrawText(font, "A", 1000, 1000));
  EXPECT_EQ(1, Count(f.Sent(), "ESC(s110W [0f 00 02 0f 00 68 00 01"));
  ASSERT_EQ(0, f.DrawText(font, "C", 1000, 1000));
  EXPECT_EQ(1, Count(f.Sent(), "ESC(s10W [0f 00 02 0f 00 04 00 03 00 f9]"));
  // Two unsent components: three records, the components as code 65535.
  ASSERT_EQ(0, f.DrawText(font, "B", 1000, 1000));
  std::vector<std::string> lines = f.Sent();
  EXPECT_EQ(3, Records(lines));
  EXPECT_EQ(2, Count(lines, "ESC*c65535E"));
  // Components sent, referring to itself or past the count: its own record.
  ASSERT_EQ(0, f.DrawText(font, "F", 1000, 1000));
  lines = f.Sent();
  EXPECT_EQ(1, Records(lines));
  EXPECT_EQ(0, Count(lines, "ESC*c65535E"));
  PclFontDownloads d = f.Downloads();
  ASSERT_TRUE(d.ok) << d.error;
}

TEST(PclFontCharacters, NestedComponentsAreSentOnce) {
  // 'A' (1): composite of 2 (composite of 3 and 4) and 3.
  const ttftest::TTFontBytes built(
      BuiltFont({"", CompositeGlyphOf({2, 3}), CompositeGlyphOf({3, 4}), SimpleGlyphOfSize(12),
                 SimpleGlyphOfSize(14)}));
  TextFixture f;
  ASSERT_TRUE(f.Start(false));
  FileFont* font = f.Font(2, FileFontSpec(), &built);
  font->replaced["cmap"] =
      ttftest::CmapTable({{3, 1, ttftest::CmapFormat4({{'A', 'A', int16_t(1 - 'A'), {}}})}});
  ASSERT_EQ(0, f.DrawText(font, "A", 1000, 1000));
  PclFontDownloads d = f.Downloads();
  ASSERT_TRUE(d.ok) << d.error;
  std::vector<int> ids;
  for (const PclFontCharacter& c : d.characters) ids.push_back(c.glyphId);
  EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), ids);
}

TEST(PclFontCharacters, CapacityReleaseSendsNoMoreThanTheFontTakes) {
  TextFixture f;
  ASSERT_TRUE(f.Start(false));
  FileFontSpec spec;
  spec.description.firstChar = 'A';
  spec.description.lastChar = 'D';  // capacity 4
  FileFont* font = f.Font(1, spec);
  ASSERT_EQ(0, f.DrawText(font, "AB", 1000, 1000));
  EXPECT_EQ(2u, f.Downloads().characters.size());
  f.Sent();
  // Six positions, five distinct codes: the font is deleted, and after
  // its new header four characters go out.
  ASSERT_EQ(0, f.DrawText(font, "CCDEFG", 1000, 1200));
  const std::vector<std::string> lines = f.Sent();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ("ESC*c1001D", lines[0]);
  EXPECT_EQ("ESC*c2F", lines[1]);
  EXPECT_EQ(1, Count(lines, "ESC)s68W"));
  EXPECT_EQ(4, Records(lines));
  ASSERT_TRUE(f.Downloads().ok);
}

// ---- Selection ----

TEST(PclFontSelection, ResidentMatching) {
  GFontDescription s = fonttest::Description();
  s.faceName = "Corbel";
  s.emHeight = 12;
  const struct {
    const char* what;
    GDeviceFontDescription e;
    void (*change)(GFontDescription&);
    int32_t match;
  } cases[] = {
      {"scalable", Resident("Corbel", "x", 0), nullptr, 1},
      {"other face", Resident("Corbe", "x", 0), nullptr, 0},
      {"unicode request", Resident("Corbel", "x", 0), [](GFontDescription& d) { d.encoding = 16; },
       0},
      {"bold request", Resident("Corbel", "x", 0), [](GFontDescription& d) { d.weight = 700; }, 0},
      {"italic request", Resident("Corbel", "x", 0), [](GFontDescription& d) { d.italic = 1; }, 0},
      {"symbol set missing", Resident("Corbel", "x", 0, 1, 0, {3}), nullptr, 0},
      {"fixed size equal", Resident("Corbel", "x", 0, 0, 12), nullptr, 1},
      {"fixed size other", Resident("Corbel", "x", 0, 0, 10), nullptr, 0},
      {"fixed size scaled", Resident("Corbel", "x", 0, 0, 12),
       [](GFontDescription& d) { d.scale2 = 1.5f; }, 0},
  };
  for (const auto& c : cases) {
    GFontDescription r = s;
    if (c.change) c.change(r);
    EXPECT_EQ(c.match, GPcl5e::MatchResidentFont(c.e, r)) << c.what;
  }
}

TEST(PclFontSelection, ResidentFontsWithSubstitutionsAndAlphanumericIds) {
  TextFixture f;
  f.Residents({Resident("Corbel", "#1B(s1p#HEIGHTv0s0b4148T", 0),
               Resident("Tall", "#1B(s0p#PITCHh#HEIGHTv3T", 0), Resident("Named", "ID#41%", 2),
               Resident("Bad", "#1B(s%", 0)});
  ASSERT_TRUE(f.Start(false));
  FileFontSpec spec;
  spec.description.faceName = "Corbel";
  FileFont* corbel = f.Font(2, spec);
  ASSERT_EQ(0, f.DrawText(corbel, "Hi", 1000, 1000));
  std::vector<std::string> lines = f.Sent();
  // Em height 100 at 600 dots per inch: 12 points.
  EXPECT_EQ(1, Count(lines, "ESC(19U"));
  EXPECT_EQ(1, Count(lines, "ESC(s12.00V"));
  EXPECT_EQ(0, Count(lines, "ESC)s"));
  // The same font again sends no font command.
  ASSERT_EQ(0, f.DrawText(corbel, "Hi", 1000, 1100));
  lines = f.Sent();
  EXPECT_EQ(0, Count(lines, "ESC(s"));
  EXPECT_EQ(0, Count(lines, "ESC(19"));
  // A symbol text in the same font selects 19M and the size again.
  ASSERT_EQ(0, f.Draw(corbel, {'a'}, 1000, 1150, 40, 1, 3));
  lines = f.Sent();
  EXPECT_EQ(1, Count(lines, "ESC(19M"));
  EXPECT_EQ(1, Count(lines, "ESC(s12.00V"));

  spec.description.faceName = "Tall";
  ASSERT_EQ(0, f.DrawText(f.Font(2, spec), "x", 1000, 1200));
  lines = f.Sent();
  EXPECT_EQ(1, Count(lines, "ESC(s10.00H"));
  EXPECT_EQ(1, Count(lines, "ESC(s12.00V"));

  // The id follows as data, never expanded ("#41" stays three bytes).
  spec.description.faceName = "Named";
  ASSERT_EQ(0, f.DrawText(f.Font(2, spec), "x", 1000, 1300));
  lines = f.Sent();
  EXPECT_EQ(1, Count(lines, "ESC&n7W [00 49 44 23 34 31 25]"));
  EXPECT_EQ(1, Count(lines, "ESC&n7W [01 49 44 23 34 31 25]"));
  EXPECT_EQ(1, Count(lines, "ESC&n7W [02 49 44 23 34 31 25]"));

  // A selection text the expander refuses is not used: the font goes down.
  spec.description.faceName = "Bad";
  ASSERT_EQ(0, f.DrawText(f.Font(2, spec), "x", 1000, 1400));
  EXPECT_EQ(1, Count(f.Sent(), "ESC)s"));
}

TEST(PclFontSelection, TrueTypeSizeIdAndBoldEmulation) {
  TextFixture f;
  ASSERT_TRUE(f.Start(true));
  FileFontSpec spec;
  spec.description.fixedPitch = 1;
  spec.description.averageWidth = 0;  // the pitch divides by 50 then
  spec.request.requestedWeight = 700;
  FileFont* bold = f.Font(2, spec);
  ASSERT_EQ(0, f.DrawText(bold, "Ab", 1000, 1000));
  std::vector<std::string> lines = f.Sent();
  EXPECT_EQ(1, Count(lines, "ESC(16A"));
  EXPECT_EQ(1, Count(lines, "ESC(s0P"));
  EXPECT_EQ(1, Count(lines, "ESC(s12.00H"));  // 600 / 50
  EXPECT_EQ(1, Count(lines, "ESC(1001X"));
  EXPECT_EQ(1, Count(lines, "ESC(s3B"));
  // The same face without bold: size and ESC(16A again, the id not, and
  // the bold emulation ends once.
  FileFontSpec plain = spec;
  plain.request.requestedWeight = 400;
  FileFont* regular = f.Font(2, plain);
  ASSERT_EQ(0, f.DrawText(regular, "Ab", 1000, 1100));
  lines = f.Sent();
  EXPECT_EQ(1, Count(lines, "ESC(16A"));
  EXPECT_EQ(0, Count(lines, "ESC(1001X"));
  EXPECT_EQ(1, Count(lines, "ESC(s0B"));
  ASSERT_EQ(0, f.DrawText(regular, "Ab", 1000, 1200));
  EXPECT_EQ(0, Count(f.Sent(), "ESC(s0B"));
}

TEST(PclFontSelection, FontHandlingAndDeviceFontAnswers) {
  const struct {
    const char* what;
    bool universal;
    uint32_t kind;
    void (*change)(FileFontSpec&);
    uint8_t handling;
  } cases[] = {
      {"outline", true, 2, nullptr, 20},
      {"bitmap", true, 1, nullptr, 32},
      {"both", true, 3, nullptr, 48},
      {"bold without universal support", false, 2,
       [](FileFontSpec& s) { s.request.requestedWeight = 700; }, 128},
      {"italic without universal support", false, 2,
       [](FileFontSpec& s) { s.request.requestedItalic = 1; }, 128},
      {"rotated italic", true, 2,
       [](FileFontSpec& s) {
         s.request.requestedItalic = 1;
         s.request.secondAngle.Set(30.0f);
       },
       128},
      {"wide codes without universal support", false, 2,
       [](FileFontSpec& s) { s.description.lastChar = 300; }, 128},
      {"encoding 17 without universal support", false, 2,
       [](FileFontSpec& s) { s.description.encoding = 17; }, 128},
  };
  for (const auto& c : cases) {
    TextFixture f;
    ASSERT_TRUE(f.Start(c.universal));
    FileFontSpec spec;
    if (c.change) c.change(spec);
    EXPECT_EQ(c.handling, f.device->GetFontHandling(f.Font(c.kind, spec))) << c.what;
  }
  // Glyph mode 3 answers 4 without a search; 0 and 1 answer 32 and 48, and
  // 8 with a matching resident font.
  TextFixture f;
  f.Residents({Resident("Corbel", "#1B(s4148T", 0)});
  ASSERT_TRUE(f.Start(false));
  FileFontSpec spec;
  uint16_t code = 7;
  EXPECT_EQ(4, f.device->SelectDeviceFont(f.Font(2, spec), 3, 0, &code, 0, 400, nullptr));
  EXPECT_EQ(0, code);
  EXPECT_EQ(32, f.device->SelectDeviceFont(f.Font(2, spec), 0, 0, &code, 0, 400, nullptr));
  EXPECT_EQ(48, f.device->SelectDeviceFont(f.Font(2, spec), 1, 0, &code, 0, 400, nullptr));
  spec.description.lastChar = 300;
  EXPECT_EQ(128, f.device->SelectDeviceFont(f.Font(2, spec), 3, 0, &code, 0, 400, nullptr));
  spec.description.lastChar = 255;
  spec.description.faceName = "Corbel";
  const GDeviceFontDescription* found = nullptr;
  EXPECT_EQ(8, f.device->SelectDeviceFont(f.Font(2, spec), 0, 1, &code, 0, 400, &found));
  ASSERT_NE(nullptr, found);
  EXPECT_EQ(4, code);  // the font's encoding
  EXPECT_EQ(128, f.device->SelectDeviceFont(f.Font(2, spec), 0, 0, &code, 0, 700, nullptr));
}

// ---- Text ----

TEST(PclTextOutput, FixedPitchRunAsOneMoveAndOneRun) {
  TextFixture f;
  ASSERT_TRUE(f.Start(false));
  FileFontSpec spec;
  spec.description.fixedPitch = 1;
  FileFont* font = f.Font(2, spec);
  ASSERT_EQ(0, f.DrawText(font, "Hello", 1000, 1000));
  std::vector<std::string> lines = f.Sent();
  EXPECT_EQ(1, Count(lines, "ESC*p850X"));
  EXPECT_EQ(1, Count(lines, "ESC*p1000Y"));
  EXPECT_EQ(2, Count(lines, "ESC*p"));
  EXPECT_EQ(1, Count(lines, "TEXT \"Hello\""));
  // With a control code the run is one transparent-print block.
  ASSERT_EQ(0, f.Draw(font, {'a', 9, 'b'}, 1000, 1100));
  lines = f.Sent();
  EXPECT_EQ(1, Count(lines, "ESC&p3X [61 09 62]"));
}

TEST(PclTextOutput, FirstGlyphCutByThePageEdgeIsALabel) {
  TextFixture f;
  ASSERT_TRUE(f.Start(false));
  FileFontSpec spec;
  spec.description.fixedPitch = 1;
  FileFont* font = f.Font(2, spec);
  ASSERT_EQ(0, f.DrawText(font, "Hey", 100, 1000, 60));
  const std::vector<std::string> lines = f.Sent();
  const std::string all = f.Joined(lines);
  const size_t lo = all.find("GL LO21"), fi = all.find("GL FI1001"), ss = all.find("GL SS"),
               pu = all.find("GL PU100,1000"), lb = all.find("GL LB\"H\"");
  ASSERT_NE(std::string::npos, lb) << all;
  EXPECT_TRUE(lo < fi && fi < ss && ss < pu && pu < lb) << all;
  EXPECT_NE(std::string::npos, all.find("GL SD4,12.00"));
  // The others follow as PCL text, each after its cursor move (the first
  // with both coordinates after KV-GL/2).
  EXPECT_EQ(3, Count(lines, "ESC*p"));
  EXPECT_EQ(1, Count(lines, "TEXT \"e\""));
  EXPECT_EQ(1, Count(lines, "TEXT \"y\""));
}

TEST(PclTextOutput, ARectangleClipNarrowsTheVisibleBox) {
  TextFixture f;
  ASSERT_TRUE(f.Start(false));
  uint32_t key = 0;
  f.device->FindAttributeGroup(GPeripheral::kGraphicsGroupKey)
      ->AddChild(new GClipToSingleRectangle(ShortRect{1000, 900, 2000, 1200}, 0, 0, &key));
  ShortRect box;
  f.device->GetVisibleBox(&box);
  EXPECT_EQ(1000, box.left);
  EXPECT_EQ(900, box.top);
  EXPECT_EQ(2000, box.right);
  EXPECT_EQ(1200, box.bottom);
  // A glyph across the clip's left edge is a label; one wholly left of
  // it with its reference point outside too is left out.
  FileFont* font = f.Font(2);
  ASSERT_EQ(0, f.DrawText(font, "ab", 960, 1000, 40));
  std::vector<std::string> lines = f.Sent();
  EXPECT_EQ(1, Count(lines, "GL LB\"a\""));
  EXPECT_EQ(1, Count(lines, "TEXT \"b\""));
  ASSERT_EQ(0, f.DrawText(font, "c", 500, 1000, 40));
  lines = f.Sent();
  EXPECT_EQ(0, Count(lines, "GL LB"));
  EXPECT_EQ(0, Count(lines, "TEXT"));
}

TEST(PclTextOutput, CharacterMovesRepeatTheCoordinateAlongThePath) {
  TextFixture f;
  ASSERT_TRUE(f.Start(false));
  FileFont* font = f.Font(1);  // proportional: each character placed
  ASSERT_EQ(0, f.DrawText(font, "abc", 1000, 1000, 40));
  std::vector<std::string> lines = f.Sent();
  EXPECT_EQ(1, Count(lines, "ESC*p850X"));
  EXPECT_EQ(1, Count(lines, "ESC*p890X"));
  EXPECT_EQ(1, Count(lines, "ESC*p930X"));

  // A vertical TrueType font sets the path and repeats y.
  TextFixture g;
  ASSERT_TRUE(g.Start(false));
  FileFontSpec spec;
  spec.description.vertical = 1;
  FileFont* vertical = g.Font(2, spec);
  std::vector<uint16_t> codes = {'a', 'b'};
  std::vector<int16_t> widths = {0, 0};
  std::unique_ptr<GFont> handle(vertical->Copy());
  const uint16_t n = 2;
  std::unique_ptr<GValueArray> ys = GValueArray::Zeros(n, 2);
  ys->SetAt(0, 50);
  GTextStringGraphic text(std::move(handle), codes.data(), 1, 4,
                          std::vector<GShortPoint>{{1000, 1000}, {1000, 1050}}.data(), 1, n,
                          nullptr);
  ASSERT_EQ(0, g.device->DrawTextString(&text));
  lines = g.Sent();
  EXPECT_EQ(1, Count(lines, "ESC&c-1T")) << g.Joined(lines);
  EXPECT_EQ(1, Count(lines, "ESC*p1000Y"));
  EXPECT_EQ(1, Count(lines, "ESC*p1050Y"));
}

TEST(PclTextOutput, PendingBytesFlushPast95) {
  TextFixture f;
  ASSERT_TRUE(f.Start(false));
  FileFont* font = f.Font(1);
  const std::string text(60, 'x');
  ASSERT_EQ(0, f.DrawText(font, text, 1000, 1000, 10));
  // Each character is a move of 9 bytes (ESC*p1850X) and its byte: ten
  // characters fill 100 bytes, so the stream is written in six parts.
  const std::string bytes = f.Bytes();
  const std::vector<std::string> lines = f.Sent();
  EXPECT_EQ(61, Count(lines, "ESC*p"));  // x of each, and y once
  EXPECT_EQ(60, Count(lines, "TEXT \"x\""));
  EXPECT_NE(std::string::npos, bytes.find("\x1B*p1440Xx"));
}

TEST(PclTextOutput, RotatedTextIsAllLabels) {
  TextFixture f;
  ASSERT_TRUE(f.Start(false));
  FileFontSpec spec;
  spec.request.secondAngle.Set(90.0f);
  FileFont* font = f.Font(2, spec);
  ASSERT_EQ(0, f.Draw(font, {'a', 2, 'b'}, 1000, 1000));
  const std::vector<std::string> lines = f.Sent();
  EXPECT_EQ(1, Count(lines, "GL DI0,8192"));
  EXPECT_EQ(2, Count(lines, "GL LB"));  // code 2 sends nothing
  EXPECT_EQ(1, Count(lines, "GL LB\"a\""));
  EXPECT_EQ(0, Count(lines, "TEXT"));
}

TEST(PclTextOutput, TwoByteRunsInChunksOfAtMost127Bytes) {
  TextFixture f;
  ASSERT_TRUE(f.Start(true));
  FileFontSpec spec;
  spec.description.fixedPitch = 1;
  spec.description.lastChar = 0xFFFF;
  spec.description.encoding = 16;
  FileFont* font = f.Font(2, spec);
  // A tab, then 200 codes that map to 0x8000 and up: 401 bytes.
  std::vector<uint16_t> codes = {9};
  for (uint16_t c = 0x4E00; c < 0x4E00 + 200; ++c) codes.push_back(c);
  ASSERT_EQ(0, f.Draw(font, codes, 200, 1000, 20, 1, 16));
  const std::vector<std::string> lines = f.Sent();
  EXPECT_EQ(1, Count(lines, "ESC&t38P"));
  size_t total = 0;
  int runs = 0;
  for (const std::string& l : lines) {
    if (l.rfind("ESC&p", 0) != 0) continue;
    const long n = std::strtol(l.c_str() + 5, nullptr, 10);
    EXPECT_LE(n, 127) << l;
    total += static_cast<size_t>(n);
    ++runs;
  }
  EXPECT_EQ(401u, total);
  EXPECT_EQ(4, runs);                   // 127, 126, 126 and the rest
  EXPECT_EQ(2, Count(lines, "ESC*p"));  // one move
}

TEST(PclTextOutput, BoldWithoutUniversalSupportGoesToPageBitmaps) {
  TextFixture f;
  ASSERT_TRUE(f.Start(false));
  FileFontSpec spec;
  spec.request.requestedWeight = 700;
  FileFont* font = f.Font(2, spec);
  ASSERT_EQ(0, f.DrawText(font, "ab", 1000, 1000));
  PclFontDownloads d = f.Downloads();
  ASSERT_TRUE(d.ok) << d.error;
  ASSERT_EQ(1u, d.headers.size());
  EXPECT_EQ(309, d.headers[0].symbolSet);
  EXPECT_EQ(0xFE, d.headers[0].typefaceLsb);
}

// ---- Page bitmap text ----

TEST(PclPageBitmapText, OneHeaderThenCharactersOnce) {
  TextFixture f;
  ASSERT_TRUE(f.Start(false));
  FileFontSpec spec;
  spec.request.requestedItalic = 1;
  FileFont* font = f.Font(2, spec);
  ASSERT_EQ(0, f.DrawText(font, "abcdefghij", 1000, 1000));
  std::vector<std::string> lines = f.Sent();
  EXPECT_EQ(1, Count(lines, "ESC)s68W"));
  EXPECT_EQ(10, Records(lines));
  PclFontDownloads d = f.Downloads();
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_EQ(10u, d.characters.size());
  ASSERT_EQ(0, f.DrawText(font, "abcdefghij", 1000, 1200));
  lines = f.Sent();
  EXPECT_EQ(0, Count(lines, "ESC)s"));
  EXPECT_EQ(0, Count(lines, "ESC(s"));
  EXPECT_EQ(20, Count(lines, "ESC*p"));  // both coordinates of every move
}

// The font's bitmaps are of glyphs: a text of characters takes the bitmap
// of each character's glyph, a text of glyph handles that of each handle.
TEST(PclPageBitmapText, EachCharacterTakesTheBitmapOfItsGlyph) {
  FT_Library library;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face face;
  ASSERT_EQ(FT_New_Face(library, fonttest::kDejaVu, 0, &face), 0);
  const auto glyphA = static_cast<uint16_t>(FT_Get_Char_Index(face, 'A'));
  const auto glyphB = static_cast<uint16_t>(FT_Get_Char_Index(face, 'B'));
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  ASSERT_NE(glyphA, 'A');
  ASSERT_NE(glyphB, 'B');
  struct Case {
    int32_t encoding;
    std::vector<uint16_t> codes;
  };
  const Case cases[] = {{4, {'A', 'B'}}, {16, {'A', 'B'}}, {1, {glyphA, glyphB}}};
  for (const Case& c : cases) {
    TextFixture f;
    ASSERT_TRUE(f.Start(false));
    FileFontSpec spec;
    spec.request.requestedItalic = 1;
    FileFont* font = f.Font(2, spec);
    // Every other glyph has rows of its own number's low byte.
    font->glyphs[glyphA] = {{0, 2, 32, 2}, {0xF0, 0, 0, 0, 0x0F, 0, 0, 0}};
    font->glyphs[glyphB] = {{0, 3, 32, 3}, {0xC0, 0, 0, 0, 0x30, 0, 0, 0, 0x0C, 0, 0, 0}};
    ASSERT_EQ(0, f.Draw(font, c.codes, 1000, 1000, 40, 1, c.encoding));
    const PclFontDownloads d = f.Downloads();
    ASSERT_TRUE(d.ok) << d.error;
    ASSERT_EQ(2u, d.characters.size()) << "encoding " << c.encoding;
    for (size_t i = 0; i < 2; ++i) {
      const FileFont::Glyph& g = font->glyphs[i == 0 ? glyphA : glyphB];
      const PclFontCharacter& sent = d.characters[i];
      EXPECT_EQ(std::string(g.bits.begin(), g.bits.end()), sent.bitmap)
          << "encoding " << c.encoding << ", character " << i;
      EXPECT_EQ(g.box[3], sent.height) << "encoding " << c.encoding << ", character " << i;
    }
  }
}

TEST(PclPageBitmapText, WideCodesMapToPageOne) {
  TextFixture f;
  ASSERT_TRUE(f.Start(false));
  FileFontSpec spec;
  spec.description.lastChar = 0xFFFF;
  spec.description.encoding = 16;
  FileFont* font = f.Font(2, spec);
  ASSERT_EQ(0, f.Draw(font, {0x4E00, 0x4E8C}, 1000, 1000, 40, 1, 16));
  const std::vector<std::string> lines = f.Sent();
  // Page 0 would be the first id, page 1 draws the next: 1001.
  EXPECT_EQ(1, Count(lines, "ESC)s68W"));
  EXPECT_EQ(1, Count(lines, "ESC*c0E"));
  EXPECT_EQ(1, Count(lines, "ESC*c1E"));
  EXPECT_EQ(1, Count(lines, "ESC(1001X"));
  EXPECT_TRUE(f.Downloads().ok);
}

TEST(PclPageBitmapText, CutCharacterLabelsAndTheirRotation) {
  for (int16_t rotation : {0, 90}) {
    TextFixture f;
    ASSERT_TRUE(f.Start(false));
    if (rotation) f.device->SetVectorRotation(rotation);
    FileFontSpec spec;
    spec.request.requestedWeight = 700;
    FileFont* font = f.Font(2, spec);
    ASSERT_EQ(0, f.DrawText(font, "a", 100, 1000));
    const std::string all = f.Joined(f.Sent());
    // The rotation is taken back for the label and sent again after it.
    const std::string expect = rotation ? "GL RO\nGL SB1\nGL FI1001\nGL LB\"a\"\nGL RO90\nGL SB\n"
                                        : "GL SB1\nGL FI1001\nGL LB\"a\"\nGL SB\n";
    EXPECT_NE(std::string::npos, all.find("GL DI\nGL PU100,1000\nGL LO21\n" + expect)) << all;
  }
}

TEST(PclPageBitmapText, CutCharacterWithLowByteBelowFourGoesAsText) {
  TextFixture f;
  ASSERT_TRUE(f.Start(false));
  FileFontSpec spec;
  spec.request.requestedWeight = 700;
  FileFont* font = f.Font(2, spec);
  ASSERT_EQ(0, f.Draw(font, {2}, 160, 1000));
  std::vector<std::string> lines = f.Sent();
  EXPECT_EQ(0, Count(lines, "GL LB"));
  EXPECT_EQ(1, Count(lines, "ESC&p1X [02]"));
  EXPECT_EQ(1, Count(lines, "ESC*p10X"));
  EXPECT_EQ(1, Count(lines, "ESC*p1000Y"));
  // Past the page's left edge it is left out.
  ASSERT_EQ(0, f.Draw(font, {2}, 100, 1100));
  lines = f.Sent();
  EXPECT_EQ(0, Count(lines, "ESC&p1X"));
}

// ---- Through the chain ----

// A page with text in a resident font, a TrueType soft font and a bitmap
// soft font: the job state, the printer object, the PJL wrapper and the
// device to a capture port; every header, character and command reads back.
TEST(PclTextChain, PageWithResidentTrueTypeAndBitmapText) {
  GPrinter printer;
  uint32_t pjlKey = GPrinter::kPJLKey, deviceKey = GPrinter::kDeviceKey;
  printer.AddChild(new GPJL(&pjlKey));
  auto* configuration = new GConfiguration();
  AddPageSizes(configuration, {{2, "#1B&l2A", 2}});
  AddCapabilities(configuration, {1, 2});
  AddResidents(configuration, {Resident("Corbel", "#1B(s1p#HEIGHTv0s0b4148T", 0)});
  printer.AddChild(new GPcl5e(u"pcl5", new GState(), configuration, &deviceKey));
  ChainJobState job;
  CapturePort port;
  port.Open(u"job");
  job.SetHead(&printer);
  job.SetPort(&port);
  uint32_t mediumKey = 259;
  GMedia* medium = LetterMedium();
  medium->SetKey(mediumKey);
  job.Node(363)->AddChild(medium);
  job.Prepare(u"Text");
  ASSERT_EQ(job.SendDocumentStart(), 0);
  job.MarkPageStart();
  auto text = [&](const char* face, uint32_t kind, const std::string& s, int16_t y) {
    FileFontSpec spec;
    spec.description.faceName = face;
    auto font = fonttest::MakeFileFont(spec, &DejaVu(), kind);
    std::vector<int16_t> widths(s.size(), 40);
    auto* g = new GTextStringGraphic(std::move(font), 4, s.data(), widths.data(), 1,
                                     static_cast<uint16_t>(s.size()), GShortPoint{1000, y}, nullptr,
                                     nullptr);
    g->MakeOwnCopy();  // the codes and widths outlive this call
    return g;
  };
  ASSERT_EQ(job.Submit(text("Corbel", 2, "Resident", 1000)), 0);
  ASSERT_EQ(job.Submit(text("DejaVu Sans", 2, "Outline", 1200)), 0);
  ASSERT_EQ(job.Submit(text("Pixels", 1, "Bitmap", 1400)), 0);
  ASSERT_EQ(job.Submit(job.CreatePageEnd()), 0);
  ASSERT_EQ(job.Submit(job.CreateDocumentEnd()), 0);
  EXPECT_EQ(job.GetErrorState(), 0);

  PclFontDownloads d = PclReadFontDownloads(port.Bytes());
  ASSERT_TRUE(d.ok) << d.error;
  ASSERT_EQ(2u, d.headers.size());
  EXPECT_EQ(15, d.headers[0].format);
  EXPECT_EQ("DejaVu Sans", d.headers[0].fontName);
  EXPECT_EQ(20, d.headers[1].format);
  EXPECT_EQ("Pixels", d.headers[1].fontName);
  // "Outline" has 7 distinct codes, "Bitmap" 6.
  EXPECT_EQ(13u, d.characters.size());
  const std::string all = PclDisassembleText(port.Bytes());
  for (const char* landmark : {"ESC(19U", "ESC(s12.00V", "ESC(s4148T", "ESC*c1001D", "ESC(16A",
                               "ESC(1001X", "ESC*c1002D", "ESC)s68W", "ESC(1002X", "FF", "UEL"})
    EXPECT_NE(std::string::npos, all.find(landmark)) << landmark << "\n" << all;
}

// The text path's resident-font query. It cannot serve (0x80 alone) a
// weight asked above the request's or italic asked of an upright request;
// without universal support also the double-byte sets 17 to 23 and a
// request reaching past code 255 that matched nothing. Otherwise mode 0
// starts from 0x20, modes 1 and 2 from 0x30, others 4; a printer font
// answers 8, one of kind 4 to 6 0x48.
TEST(PclFontSelection, ResidentFontQueryAnswers) {
  const struct {
    bool universal;
    const char* face;
    uint16_t weight;  // the request's
    int32_t italic;
    int32_t encoding;
    uint16_t lastChar;
    int32_t mode;
    uint16_t askedWeight;
    int32_t askedItalic;
    uint32_t answer;
    const char* resident;
  } cases[] = {
      {false, "Mono", 400, 0, 4, 255, 0, 400, 0, 0x08, "M400"},
      {false, "Mono", 400, 0, 4, 255, 1, 400, 0, 0x08, "M400"},
      {false, "Mono", 700, 0, 3, 255, 2, 700, 0, 0x08, "M700"},
      {false, "Mono", 400, 1, 4, 255, 1, 400, 1, 0x08, "M400I"},
      {false, "Five", 400, 0, 4, 255, 1, 400, 0, 0x48, "K5"},
      {false, "Other", 400, 0, 4, 255, 0, 400, 0, 0x20, nullptr},
      {false, "Other", 400, 0, 4, 255, 2, 400, 0, 0x30, nullptr},
      {false, "Mono", 400, 0, 4, 255, 3, 400, 0, 0x04, nullptr},
      {false, "Mono", 400, 0, 4, 255, -1, 400, 0, 0x04, nullptr},
      {false, "Mono", 400, 0, 4, 255, 1, 700, 0, 0x80, nullptr},  // simulated bold
      {false, "Mono", 400, 0, 4, 255, 1, 400, 1, 0x80, nullptr},  // simulated italic
      {true, "Mono", 400, 0, 4, 255, 1, 700, 0, 0x80, nullptr},
      {true, "Mono", 400, 0, 4, 255, 1, 400, 1, 0x80, nullptr},
      {false, "Mono", 400, 0, 17, 255, 1, 400, 0, 0x80, nullptr},
      {false, "Mono", 400, 0, 23, 255, 1, 400, 0, 0x80, nullptr},
      {true, "Mono", 400, 0, 18, 255, 1, 400, 0, 0x30, nullptr},
      {false, "Mono", 400, 0, 24, 255, 1, 400, 0, 0x30, nullptr},
      {false, "Other", 400, 0, 4, 256, 1, 400, 0, 0x80, nullptr},
      {false, "Other", 400, 0, 4, 256, 3, 400, 0, 0x80, nullptr},
      {false, "Mono", 400, 0, 4, 0xFFFF, 1, 400, 0, 0x08, "M400"},
      {true, "Other", 400, 0, 4, 256, 1, 400, 0, 0x30, nullptr},
  };
  for (bool universal : {false, true}) {
    TextFixture f;
    auto resident = [](const char* face, const char* name, uint16_t weight, int32_t italic,
                       int32_t storage) {
      return GDeviceFontDescription(face, name, 4, {3, 4}, weight, italic, 0, 0, 1, 0, 0, storage);
    };
    f.Residents({resident("Mono", "M400", 400, 0, 0), resident("Mono", "M700", 700, 0, 0),
                 resident("Mono", "M400I", 400, 1, 0), resident("Five", "K5", 400, 0, 5)});
    ASSERT_TRUE(f.Start(universal));
    for (const auto& c : cases) {
      if (c.universal != universal) continue;
      GFontDescription request;
      request.faceName = RWCString(c.face);
      request.weight = c.weight;
      request.italic = c.italic;
      request.encoding = c.encoding;
      request.lastChar = c.lastChar;
      const GDeviceFontDescription* found = nullptr;
      const uint16_t* coverage = nullptr;
      const std::string label = std::string(c.face) + " encoding " + std::to_string(c.encoding) +
                                " mode " + std::to_string(c.mode) + " weight " +
                                std::to_string(c.askedWeight) + " italic " +
                                std::to_string(c.askedItalic) + (universal ? " universal" : "");
      EXPECT_EQ(f.device->QueryResidentFont(request, c.mode, 0, &coverage, c.askedItalic,
                                            c.askedWeight, &found),
                c.answer)
          << label;
      EXPECT_EQ(found ? std::string(found->GetDeviceName().data()) : "",
                c.resident ? c.resident : "")
          << label;
      if (!c.resident) {
        EXPECT_EQ(coverage, nullptr) << label;
      }
    }
  }
}

}  // namespace
