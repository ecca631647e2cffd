// PCL 5 soft fonts: their formats, headers and characters read back through
// the tests' decoder.
#include <gtest/gtest.h>

#include "framework/pdl/pcl5/pcl5texttest.h"

namespace {

using namespace pcl5texttest;

// ---- Formats ----

TEST(PclFontFormat, SymbolSetsAndDownloadKinds) {
  // Most pairs check the mapping one by one; encodings 20 and 21 share the value 616, and 10, 0
  // and 24 stand for encodings with no symbol set, which answer 0.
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
  // Several encodings fall together as download kind 2, while those in the next loop come back
  // unchanged. A new encoding has to be placed in one group or the other.
  for (int32_t e : {1, 16, 17, 20, 23}) EXPECT_EQ(2, PclDownloadKind(e)) << e;
  for (int32_t e : {3, 4, 15, 24, 53}) EXPECT_EQ(e, PclDownloadKind(e)) << e;
}

TEST(PclFontFormat, StrokeWeights) {
  // The lookup goes by exact weight and not by range: 300 gives 0xFD but 301 gives 0, and 600
  // gives 1 but 650 gives 0. Light weights are negative numbers held in a byte, so 0xFB, 0xFC and
  // 0xFD are -5, -4 and -3.
  const struct {
    uint16_t weight;
    uint8_t stroke;
  } cases[] = {{100, 0xFB}, {200, 0xFC}, {300, 0xFD}, {301, 0}, {400, 0}, {550, 0}, {599, 0},
               {600, 1},    {650, 0},    {700, 3},    {800, 4}, {900, 5}, {0, 0},   {1000, 0}};
  for (auto c : cases) EXPECT_EQ(c.stroke, PclStrokeWeight(c.weight)) << c.weight;
}

TEST(PclFontFormat, PointSizeRangesAndMemoryCharges) {
  // By the sum used for the header's height further down, (42 x 72 + 72) / 300 is 10.32, cut to
  // 10.
  EXPECT_EQ(10, PclPointSize(42, 300));
  EXPECT_EQ(166u, uint32_t{PclPointSize(42, 300)} * 1200 / 72);
  // A resolution of 0 must answer 0 and not be divided by.
  EXPECT_EQ(0, PclPointSize(42, 0));
  // A range reaching 65535 is not given a place for each code: its capacity stops at 1024. The
  // blocks and the wide flag enter the memory charge checked in the format 16 test.
  const PclCharRange wide = PclRangeOf(32, 65535);
  EXPECT_EQ(1024, wide.capacity);
  EXPECT_EQ(4u, wide.blocks);
  EXPECT_EQ(1u, wide.wide);
  // Both ends count, so 126 - 32 + 1 is 95 characters.
  const PclCharRange latin = PclRangeOf(32, 126);
  EXPECT_EQ(95, latin.capacity);
  EXPECT_EQ(1u, latin.blocks);
  EXPECT_EQ(0u, latin.wide);
}

TEST(PclFontFormat, HeightAndPitchRoundToQuarterPoints) {
  // Sizes are in hundredths of a point and go to the nearest 25. 1210 plus 12.5 is 48.9 steps, cut
  // to 48, which is 12.00; 1215 gives 49.1 steps, cut to 49, which is 12.25. The pitch is 12000 /
  // 1225 = 9.7959, and the expected 9.79 shows that the last digit is cut and not rounded.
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
    // The returned length bounds the string, so the comparison does not depend on a terminating
    // zero in the buffer.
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
  // A record adds 10 bytes to its glyph: 8 in front and 2 behind. The length field within it reads
  // 104, the glyph's 100 bytes plus 4, and the glyph id 7 follows it.
  ASSERT_EQ(110u, r.size());
  EXPECT_EQ((std::vector<uint8_t>{15, 0, 2, 15, 0, 104, 0, 7}),
            std::vector<uint8_t>(r.begin(), r.begin() + 8));
  PclCharacterDecoder d;
  std::string why;
  ASSERT_TRUE(d.Block(r.data(), r.size(), &why)) << why;
  EXPECT_EQ(glyph, d.Characters()[0].glyph);
  // An empty glyph still makes a record of 10 bytes. The last byte is a checksum: the length and
  // id bytes add up to 4 + 9 = 13, and 0xF3 (243) brings the sum to 256, which is 0 in a byte.
  EXPECT_EQ((std::vector<uint8_t>{15, 0, 2, 15, 0, 4, 0, 9, 0, 0xF3}),
            PclGlyphRecord(9, nullptr, 0));
  // A glyph whose record would not fit one command is not sent.
  std::string big(32758, '\0');
  EXPECT_TRUE(PclGlyphRecord(1, reinterpret_cast<const uint8_t*>(big.data()), 32758).empty());
  // The longest glyph that fits: 32757 + 10 is exactly 32767, while the 32758 bytes above come to
  // one too many and give an empty record.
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
  // A simple glyph has no components, and neither has a null pointer with length 0; both give an
  // empty list, so callers need no test of their own.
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
  // 21 is 0 x 32 + 'U' - 64, by the rule in the symbol set test.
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
  // Only the low byte of the font id 1001 goes here, 233; the commands below carry the whole id.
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
  // Read after the font is made and before the text is drawn, so that the difference at the end
  // holds only what the download was charged.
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
  // Two big-endian values of 0x0258, which is 600: the resolution in both directions. The explicit
  // length 4 sets the size of the string apart from any terminator.
  EXPECT_EQ(std::string("\x02\x58\x02\x58", 4), h.segments[0].data);
  EXPECT_EQ(1, Count(f.Sent(), "ESC)s90W"));
  // 90 header bytes, (1 + 4 + 1) x 1024 + 650 for a range to 65535, then
  // the character's 16 + 80 bytes.
  EXPECT_EQ(90u + 6 * 1024 + 650 + 16 + 80, before - f.device->GetMemoryAccount().GetRemaining());
}

TEST(PclFontHeaders, TrueTypeHeaderOfTheTestFontReadsBackTableByTable) {
  ASSERT_TRUE(DejaVu().IsOpen());
  // The same font is sent both ways, since universal support changes the header's format, its font
  // type, its last code and the list of segments, but not the font's tables.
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
    // Counted from the end, the places are the same in both lists: 'PA' third from last, 'GT'
    // second from last and the closing segment last. The data of 'PA' is the 10 bytes at offset 32
    // of the font's 'OS/2' table.
    EXPECT_EQ(os2.substr(32, 10), h.segments[ids.size() - 3].data);
    PclTrueTypeTables t;
    std::string why;
    ASSERT_TRUE(PclDecodeTrueTypeSegment(h.segments[ids.size() - 2].data, &t, &why)) << why;
    EXPECT_EQ(
        (std::vector<std::string>{"cvt ", "fpgm", "gdir", "head", "hhea", "hmtx", "maxp", "prep"}),
        t.tags);
    // 'gdir' is left out because it is no table of an ordinary TrueType file, so there is nothing
    // to compare it with. The other seven must match the font byte for byte.
    for (const char* tag : {"cvt ", "fpgm", "head", "hhea", "hmtx", "maxp", "prep"})
      EXPECT_EQ(DejaVu().Table(tag), t.tables[tag]) << tag;
    // Search fields for 8 tables: 8 x 16 is 128, 2 to the power 3 is 8, and 8 x 16 - 128 leaves 0.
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
  // The closing segment carries no data, in which case the tables are in the segment before it.
  ASSERT_TRUE(
      PclDecodeTrueTypeSegment(d.headers[0].segments.back().data.empty()
                                   ? d.headers[0].segments[d.headers[0].segments.size() - 2].data
                                   : d.headers[0].segments.back().data,
                               &t, &why))
      << why;
  EXPECT_EQ(5, t.numTables);
  // With 5 tables the largest power of two within the count is 4, so the range is 4 x 16 = 64, the
  // selector is 2 and the shift is 5 x 16 - 64 = 16.
  EXPECT_EQ(64, t.searchRange);
  EXPECT_EQ(2, t.entrySelector);
  EXPECT_EQ(16, t.rangeShift);
  // No 'PCLT': the pitch is the space's advance (glyph 1: 501).
  EXPECT_EQ(501, d.headers[0].pitch);
  EXPECT_EQ(1000, d.headers[0].cellWidth);

  // Without 'hmtx' no header: nothing of the font goes out, and the text
  // fails rather than print blank.
  TextFixture g;
  ASSERT_TRUE(g.Start(false));
  FileFont* broken = g.Font(2, FileFontSpec(), &built);
  broken->replaced["hmtx"] = "";
  ASSERT_EQ(GPdlDevice::kTextUnprintable, g.DrawText(broken, "A", 1000, 1000));
  EXPECT_EQ(0, Count(g.Sent(), "ESC)s"));
  EXPECT_EQ(0, g.Downloads().characters.size());
}

// A header too long for its command goes as a bitmap font when the font
// has bitmaps; without, the text fails (it once printed blank and answered
// 0: font id 0, no glyphs).
TEST(PclFontHeaders, HeaderPastOneCommandGoesAsBitmapFontOrFailsTheText) {
  const ttftest::TTFontBytes built(BuiltFont({SimpleGlyphOfSize(0), SimpleGlyphOfSize(20)}));
  // Kind 2 has only the TrueType form to offer; kind 3 has bitmaps as well and can fall back on
  // them.
  for (uint32_t kind : {2u, 3u}) {
    TextFixture f;
    ASSERT_TRUE(f.Start(false));
    FileFont* font = f.Font(kind, FileFontSpec(), &built);
    // 40000 bytes in a single table are already more than the 32767 that one command can carry,
    // whatever the other tables add.
    font->replaced["prep"] = std::string(40000, '\x01');
    ASSERT_EQ(kind == 2 ? GPdlDevice::kTextUnprintable : 0, f.DrawText(font, "A", 1000, 1000));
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
  // The values change from byte to byte, so bytes lost, doubled or out of order where two blocks
  // meet would show in the comparison at the end.
  for (size_t i = 0; i < 40000; ++i) big.bits.push_back(static_cast<uint8_t>(i * 7));
  font->glyphs['B'] = big;
  ASSERT_EQ(0, f.DrawText(font, "B", 1000, 1000));
  const std::vector<std::string> lines = f.Sent();
  // The 40 x 1000 = 40000 bytes split into three blocks. The first holds 16 descriptor bytes and
  // 16384 of data, the second 2 and 16400, the third 2 and the remaining 7216. The continuation
  // blocks start with 04 01 in place of the full descriptor.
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
  // 110 is the glyph's 100 bytes plus 10; 00 68 is 104 in hexadecimal, and 00 01 is the glyph id.
  EXPECT_EQ(1, Count(f.Sent(), "ESC(s110W [0f 00 02 0f 00 68 00 01"));
  ASSERT_EQ(0, f.DrawText(font, "C", 1000, 1000));
  EXPECT_EQ(1, Count(f.Sent(), "ESC(s10W [0f 00 02 0f 00 04 00 03 00 f9]"));
  // Two unsent components: three records, the components as code 65535.
  ASSERT_EQ(0, f.DrawText(font, "B", 1000, 1000));
  std::vector<std::string> lines = f.Sent();
  // The composite's own record and one each for glyphs 4 and 5. This count relies on Sent() giving
  // only the lines since its last call; Downloads() at the end still covers all four texts.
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

// A glyph whose record would not fit one character command (over 32,767
// bytes) fails the text; the longest that fits goes out (the long one was
// once left out and the text answered as printed). The font's 'loca' keeps
// glyphs at even lengths.
TEST(PclFontCharacters, AGlyphPastOneCommandFailsTheText) {
  // With the 10 bytes around the glyph, 32756 makes a record of 32766, which fits, and 32758 makes
  // one of 32768, which does not.
  for (const uint32_t length : {32756u, 32758u}) {
    SCOPED_TRACE(length);
    const ttftest::TTFontBytes built(BuiltFont({"", SimpleGlyphOfSize(length)}));
    TextFixture f;
    ASSERT_TRUE(f.Start(false));
    FileFont* font = f.Font(2, FileFontSpec(), &built);
    const bool fits = length == 32756;
    ASSERT_EQ(fits ? 0 : GPdlDevice::kTextUnprintable, f.DrawText(font, "A", 1000, 1000));
    EXPECT_EQ(fits ? 1 : 0, Count(f.Sent(), "ESC(s32766W"));
  }
}

TEST(PclFontCharacters, NestedComponentsAreSentOnce) {
  // 'A' (1): composite of 2 (composite of 3 and 4) and 3.
  const ttftest::TTFontBytes built(
      BuiltFont({"", CompositeGlyphOf({2, 3}), CompositeGlyphOf({3, 4}), SimpleGlyphOfSize(12),
                 SimpleGlyphOfSize(14)}));
  TextFixture f;
  ASSERT_TRUE(f.Start(false));
  FileFont* font = f.Font(2, FileFontSpec(), &built);
  // Only 'A' stays mapped: the delta 1 - 'A' added to the code 'A' gives glyph 1. Glyphs 2 to 4
  // can then be reached only as components.
  font->replaced["cmap"] =
      ttftest::CmapTable({{3, 1, ttftest::CmapFormat4({{'A', 'A', int16_t(1 - 'A'), {}}})}});
  ASSERT_EQ(0, f.DrawText(font, "A", 1000, 1000));
  PclFontDownloads d = f.Downloads();
  ASSERT_TRUE(d.ok) << d.error;
  std::vector<int> ids;
  for (const PclFontCharacter& c : d.characters) ids.push_back(c.glyphId);
  // A composite goes out ahead of its components. Glyph 3 is named by both 1 and 2 but must appear
  // once.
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
  // Drops the lines of the first text, so that those taken below begin with the deletion.
  f.Sent();
  // Six positions, five distinct codes: the font is deleted, and after
  // its new header four characters go out.
  ASSERT_EQ(0, f.DrawText(font, "CCDEFG", 1000, 1200));
  const std::vector<std::string> lines = f.Sent();
  ASSERT_GE(lines.size(), 2u);
  // The delete template is one combined sequence, ESC*c1001d2F; the decoder lists it as two
  // commands, the id first and then the deletion.
  EXPECT_EQ("ESC*c1001D", lines[0]);
  EXPECT_EQ("ESC*c2F", lines[1]);
  EXPECT_EQ(1, Count(lines, "ESC)s68W"));
  // Four records for five distinct codes: one character stays unsent, and the text still answers
  // 0.
  EXPECT_EQ(4, Records(lines));
  ASSERT_TRUE(f.Downloads().ok);
}

}  // namespace
