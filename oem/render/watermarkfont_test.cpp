// The watermark's soft fonts, read back with the project's font decoder:
// a small TrueType file built here (its values asymmetric, one table
// followed by alignment bytes), the machine's DejaVu Sans checked against
// FreeType, and bitmap characters in blocks.
#include "oem/render/watermarkfont.h"

#include <ft2build.h>
#include <gtest/gtest.h>
#include <iconv.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>

#include "testing/oemdevice.h"
#include "testing/pcl5fontdecode.h"

namespace {

// Checks the soft font downloads by decoding the bytes they send. BuildFont and TestTables make a
// small font file whose numbers are known, FontJob supplies a recording device and decodes what it
// received, and Record prepares the record the functions expect. Tests that send glyphs from the
// text fill the character map first, since the glyph indices come from it. The last two tests use
// a real font and take FreeType, and iconv for the code page, as independent judges.
void Put16(std::string& s, uint32_t v) {
  s.push_back(char(v >> 8));
  s.push_back(char(v));
}
void Put32(std::string& s, uint32_t v) {
  Put16(s, v >> 16);
  Put16(s, v);
}
// Overwrites two bytes in place, so the string must already reach past at + 1.
void Set16(std::string& s, size_t at, uint32_t v) {
  s[at] = char(v >> 8);
  s[at + 1] = char(v);
}

// A TrueType file of the tables given, in that order, each at a 4-byte
// boundary; the directory keeps the search values given (not those of the
// count) so that a copy of them shows.
std::string BuildFont(const std::vector<std::pair<std::string, std::string>>& tables) {
  std::string f;
  Put32(f, 0x00010000);
  Put16(f, uint32_t(tables.size()));
  Put16(f, 0x0102);
  Put16(f, 0x0304);
  Put16(f, 0x0506);
  // The data starts right after the directory. 12 + 16n is a multiple of 4 for every n, so
  // aligning the data on its own also aligns the offsets in the file.
  size_t offset = 12 + 16 * tables.size();
  std::string data;
  for (const auto& [tag, bytes] : tables) {
    f += tag;
    // The low half holds the length and the top byte is 0xC0, which the header test looks for to
    // see that checksums are copied and not computed anew.
    Put32(f, 0xC0DE0000u + uint32_t(bytes.size()));  // a checksum the file claims
    Put32(f, uint32_t(offset + data.size()));
    Put32(f, uint32_t(bytes.size()));
    data += bytes;
    // The outer remainder adds nothing when the data is already aligned; without it four needless
    // zeros would follow.
    data.append((4 - data.size() % 4) % 4, '\0');
  }
  return f + data;
}

// The tables of the test font: 300 glyphs, 'A' as glyph 36 with data,
// the space as glyph 3 without, "hmtx" of 602 bytes (2 alignment bytes
// follow it), a cmap of four segments.
std::vector<std::pair<std::string, std::string>> TestTables() {
  std::string head(54, '\0');
  Set16(head, 18, 2048);  // unitsPerEm
  std::string hhea(36, '\0');
  Set16(hhea, 10, 2000);                     // advanceWidthMax
  Set16(hhea, 12, uint16_t(int16_t(-100)));  // minLeftSideBearing
  Set16(hhea, 14, uint16_t(int16_t(-50)));   // minRightSideBearing
  std::string maxp(6, '\0');
  Set16(maxp, 0, 0);
  Set16(maxp, 2, 0x5000);
  Set16(maxp, 4, 300);
  std::string os2(96, '\0');
  Set16(os2, 2, 1100);                                        // xAvgCharWidth
  Set16(os2, 6, 7);                                           // usWidthClass: 6
  for (int i = 0; i < 10; ++i) os2[32 + i] = char(0x21 + i);  // PANOSE
  Set16(os2, 62, 0x0021);  // italic: posture 1; no bit 2 or 3: structure 31
  // 602 leaves a remainder of 2 by 4, so the table's stored size (604) differs from its length and
  // the header test can tell the two apart.
  std::string hmtx(602, '\x11');
  std::string cmap;
  Put16(cmap, 0);
  Put16(cmap, 2);
  Put16(cmap, 1);  // a Macintosh record first, not taken
  Put16(cmap, 0);
  Put32(cmap, 20);
  Put16(cmap, 3);
  Put16(cmap, 1);
  // Both records point to the same subtable, 4 + 2 x 8 = 20 bytes in, so only the platform number
  // sets them apart.
  Put32(cmap, 20);
  // Format 4 at 20: 4 segments.
  const uint16_t ends[] = {0x7E, 0xE9, 0x20AC, 0xFFFF};
  const uint16_t starts[] = {0x20, 0xE9, 0x20AC, 0xFFFF};
  // The deltas work modulo 65536: 'A' is 65 - 29 = 36, the space 32 - 29 = 3, the euro sign 260,
  // and 0xFFFF + 1 wraps to glyph 0.
  const uint16_t deltas[] = {uint16_t(-29), 0, uint16_t(260 - 0x20AC), 1};
  // Only the second segment uses the glyph array. From its own range word 6 bytes lead past the
  // last two words to the single entry written after the array.
  const uint16_t ranges[] = {0, 6, 0, 0};
  Put16(cmap, 4);
  // 14 bytes of fixed fields and 2 of padding, four arrays of four words, and the one glyph word:
  // 50 bytes.
  Put16(cmap, 16 + 8 * 4 + 2);
  Put16(cmap, 0);
  // The field holds twice the number of segments, so 8 stands for four.
  Put16(cmap, 8);
  Put16(cmap, 8);
  Put16(cmap, 2);
  Put16(cmap, 0);
  for (uint16_t v : ends) Put16(cmap, v);
  Put16(cmap, 0);
  for (uint16_t v : starts) Put16(cmap, v);
  for (uint16_t v : deltas) Put16(cmap, v);
  for (uint16_t v : ranges) Put16(cmap, v);
  Put16(cmap, 250);  // the glyph of U+00E9
  // Glyphs: 0 of 12 bytes, 36 of 22 bytes, every other one empty.
  std::string glyf(12, '\x05');
  std::string letter;
  // The bytes run from '@' to 'U', so the downloaded glyph can be compared with readable text.
  for (int i = 0; i < 22; ++i) letter.push_back(char(0x40 + i));
  glyf += letter;
  std::string loca;
  // Short offsets are stored halved. Glyph 0 spans 0 to 12 and glyph 36 spans 12 to 34; any other
  // glyph starts where it ends and is empty. The 301st entry closes the last glyph.
  for (uint32_t g = 0; g <= 300; ++g) Put16(loca, (g == 0 ? 0 : g <= 36 ? 12 : 34) / 2);
  // The order matters twice: stored sizes run to the next table in the file, and other tests
  // change tables by position (2 is "head", 4 "hmtx", 5 "maxp").
  return {{"cvt ", std::string(8, '\x01')},
          {"OS/2", os2},
          {"head", head},
          {"hhea", hhea},
          {"hmtx", hmtx},
          {"maxp", maxp},
          {"fpgm", std::string(12, '\x02')},
          {"cmap", cmap},
          {"loca", loca},
          {"glyf", glyf},
          {"prep", std::string(4, '\x03')},
          {"post", std::string(32, '\x04')}};
}

struct FontJob {
  KvOemTestDevice device;
  DEVMODEW pub{};
  FontJob() {
    pub.dmPrintQuality = 600;
    pub.dmYResolution = 300;
    // The device points into this same object, so a FontJob must stay where it was made; a copy
    // would still refer to the first one's settings.
    device.fDevice.pPublicDM = &pub;
  }
  PDEVOBJ Device() { return device.Device(); }
  PclFontDownloads Read() { return PclReadFontDownloads(device.fBytes); }
};

// Only a view: the string must outlive it. A temporary passed within one call expression lives
// long enough.
FontBytes Bytes(const std::string& f) {
  return {reinterpret_cast<const uint8_t*>(f.data()), f.size()};
}

WatermarkFontRecord Record(FontBytes font, std::string face = "Caslon") {
  WatermarkFontRecord r;
  // Capped at 255, the number of codes the record's map can hold.
  r.glyphCount = std::min(FontGlyphCount(font), kMaxOutlineGlyphs);
  r.weight = 700;
  r.faceName = std::move(face);
  return r;
}

TEST(WatermarkFont, TheTrueTypeHeaderFromTheFontsTables) {
  const std::string file = BuildFont(TestTables());
  const FontBytes font = Bytes(file);
  FontJob job;
  // The name has 19 characters, three more than the descriptor's field takes.
  WatermarkFontRecord record = Record(font, "Twenty Characters!!");
  EXPECT_EQ(record.glyphCount, 255u) << "300 glyphs give 255";
  ASSERT_EQ(DownloadOutlineFontHeader(job.Device(), font, record), 1);
  // rfind with position 0 tests for a prefix only.
  ASSERT_EQ(job.device.fBytes.rfind("\x1b*c16385D\x1b)s", 0), 0u);
  const PclFontDownloads d = job.Read();
  ASSERT_TRUE(d.ok) << d.error;
  ASSERT_EQ(d.headers.size(), 1u);
  const PclFontHeader& h = d.headers[0];
  EXPECT_EQ(h.format, 15);
  EXPECT_EQ(h.fontType, 2);
  EXPECT_EQ(h.styleMsb, 0x03);
  EXPECT_EQ(h.styleLsb, 0xF9) << "posture 1 + 4 x 6 + 32 x 31";
  // 2000 + 100 + 50: both bearings are negative, so they widen the cell.
  EXPECT_EQ(h.cellWidth, 2150);
  EXPECT_EQ(h.cellHeight, 2723);
  EXPECT_EQ(h.spacing, 1);
  EXPECT_EQ(h.symbolSet, 629);
  EXPECT_EQ(h.pitch, 1100);
  EXPECT_EQ(h.xHeight, 512);
  EXPECT_EQ(h.widthType, int8_t(0xE1));
  EXPECT_EQ(h.strokeWeight, 3) << "weight 700";
  EXPECT_EQ(h.typefaceLsb, 100);
  EXPECT_EQ(h.lastCode, 255);
  EXPECT_EQ(h.fontName, "Twenty Character") << "the first 16 bytes, no terminator";
  EXPECT_EQ(h.scaleFactor, 2048);
  EXPECT_EQ(h.scalingTechnology, 1);
  ASSERT_EQ(h.segments.size(), 3u);
  EXPECT_EQ(h.segments[0].id, "PA");
  EXPECT_EQ(h.segments[0].data, "!\"#$%&'()*");
  EXPECT_EQ(h.segments[1].id, "GT");
  EXPECT_EQ(h.segments[2].id, "\xFF\xFF");
  const std::string& gt = h.segments[1].data;
  // The file's search values as they stand, "gdir" first, the tables in
  // file order.
  EXPECT_EQ(gt.substr(4, 8), std::string("\x00\x08\x01\x02\x03\x04\x05\x06", 8));
  PclTrueTypeTables strict;
  std::string why;
  // The decoder's default check wants search values that agree with the table count, so its
  // refusal shows that the file's own values were kept.
  EXPECT_FALSE(PclDecodeTrueTypeSegment(gt, &strict, &why)) << "the copied search values";
  const uint8_t* g = reinterpret_cast<const uint8_t*>(gt.data());
  const char* order[] = {"gdir", "cvt ", "head", "hhea", "hmtx", "maxp", "fpgm", "prep"};
  // Stored sizes: to the next table of the file; hmtx keeps its 2 alignment bytes.
  const uint32_t stored[] = {0, 8, 56, 36, 604, 8, 12, 4};
  const uint32_t lengths[] = {0, 8, 54, 36, 602, 6, 12, 4};
  // The first table follows a directory of seven entries and "gdir", at 140. The stored sizes add
  // 728, so the segment must end at 868.
  uint32_t offset = 16 * 7 + 28;
  for (int i = 0; i < 8; ++i) {
    const uint8_t* r = g + 12 + 16 * i;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r), 4), order[i]);
    const uint32_t at = uint32_t(r[8]) << 24 | r[9] << 16 | r[10] << 8 | r[11];
    const uint32_t length = uint32_t(r[12]) << 24 | r[13] << 16 | r[14] << 8 | r[15];
    EXPECT_EQ(length, lengths[i]) << order[i];
    // The "gdir" entry has zeros for checksum, offset and length, so the checks below apply from
    // the second entry on.
    if (i == 0) continue;
    EXPECT_EQ(at, offset) << order[i];
    EXPECT_EQ(r[4], 0xC0) << "the file's own checksum";
    offset += stored[i];
  }
  EXPECT_EQ(gt.size(), offset) << "S = 16t + 28 + the stored sizes";
}

TEST(WatermarkFont, TheCharacterMapByCodePage1252) {
  const std::string file = BuildFont(TestTables());
  WatermarkFontRecord record = Record(Bytes(file));
  BuildCharacterMap(nullptr, Bytes(file), record);
  // Expected values are glyph indices. The 32 in the third row is the fallback index for a code no
  // segment covers, not the code of the space.
  const std::pair<int, uint32_t> cases[] = {
      {'A', 36},   {' ', 3},   {0x7E, 0x7E - 29}, {0xE9, 250},  // by the glyph array
      {0x80, 260},                                              // the euro sign
      {0x81, 32},  {0x10, 32}, {0xEA, 32},                      // in no segment
  };
  for (auto [code, glyph] : cases) EXPECT_EQ(record.charMap[code], glyph) << code;
  // Fewer than 95 glyphs: the symbol map by low bytes (0xF000 + c).
  std::vector<std::pair<std::string, std::string>> tables = TestTables();
  // 94 is one below the limit for the Unicode branch, so the same "cmap", still marked with
  // encoding 1, is now read by low bytes.
  Set16(tables[5].second, 4, 94);
  const std::string symbol = BuildFont(tables);
  WatermarkFontRecord few = Record(Bytes(symbol));
  BuildCharacterMap(nullptr, Bytes(symbol), few);
  // 0xF000 + 65 - 29 is 0xF024: the base is added although the test segment starts at 0x20, so the
  // value shows which branch ran.
  EXPECT_EQ(few.charMap[int('A')], (0xF000u + 'A' - 29) & 0xFFFF);
  // Only the third segment has 0xAC as the low byte of both bounds; the sum comes to 0xD104.
  EXPECT_EQ(few.charMap[0xAC], (260u - 0x20AC + 0xF000 + 0xAC) & 0xFFFF) << "the euro's low byte";
  EXPECT_EQ(few.charMap[0x10], 32u);
}

TEST(WatermarkFont, EachCharacterOfTheTextGoesWithItsGlyph) {
  const std::string file = BuildFont(TestTables());
  const FontBytes font = Bytes(file);
  WatermarkFontRecord record = Record(font);
  BuildCharacterMap(nullptr, font, record);
  FontJob job;
  EXPECT_EQ(DownloadWatermarkGlyphs(job.Device(), font, record, "A A"), 1);
  const PclFontDownloads d = job.Read();
  ASSERT_TRUE(d.ok) << d.error;
  ASSERT_EQ(d.characters.size(), 3u);
  EXPECT_EQ(d.characters[0].glyphId, 36);
  EXPECT_EQ(d.characters[0].glyph, std::string("@ABCDEFGHIJKLMNOPQRSTU"));
  EXPECT_EQ(d.characters[1].glyphId, 3);
  EXPECT_EQ(d.characters[1].glyph, "");
  EXPECT_EQ(d.characters[2].glyphId, 36) << "a letter twice goes twice";
  const std::string& b = job.device.fBytes;
  // The length is given because the expected text holds zero bytes, where a plain literal would
  // end. The count 32 is the glyph's 22 bytes plus 10.
  EXPECT_EQ(b.substr(0, 24), std::string("\x1b*c16385D\x1b*c65E\x1b(s32W\x0f\x00\x02\x0f", 24));
  EXPECT_NE(b.find(std::string("\x1b*c32E\x1b(s10W\x0f\x00\x02\x0f\x00\x04\x00\x03", 20)),
            std::string::npos)
      << "the space: data size 4";
  size_t ids = 0;
  // Stepping one byte past each match keeps find from returning the same one again.
  for (size_t at = 0; (at = b.find("\x1b*c16385D", at)) != std::string::npos; ++at) ++ids;
  EXPECT_EQ(ids, 3u) << "the identifier before each character";
}

TEST(WatermarkFont, BadFontFilesEndTheDownloadWithZero) {
  const std::string good = BuildFont(TestTables());
  // Cut inside the tables: "post" and "glyf" lie past the end.
  const std::string cut = good.substr(0, good.size() - 40);
  FontJob job;
  WatermarkFontRecord record = Record(Bytes(cut));
  EXPECT_FALSE(FindFontTable(Bytes(cut), "glyf"));
  EXPECT_EQ(DownloadOutlineCharacter(job.Device(), Bytes(cut), record, 'A', 36), 0);
  EXPECT_EQ(job.device.fBytes, "") << "nothing sent for a missing glyph";
  // A glyph index past "loca", and one whose next offset is 0.
  EXPECT_FALSE(FindGlyphData(Bytes(good), 300));
  // Glyph 300 would need a 302nd offset, 604 bytes of a table that has 602; 9999 lies far beyond
  // it.
  EXPECT_FALSE(FindGlyphData(Bytes(good), 9999));
  // Without "head" no header; a directory count past the file's bytes reads
  // only the entries inside it.
  std::vector<std::pair<std::string, std::string>> tables = TestTables();
  // Renaming keeps the layout and all offsets as they were, so the missing tag is the only reason
  // to fail.
  tables[2].first = "xxxx";
  EXPECT_EQ(DownloadOutlineFontHeader(job.Device(), Bytes(BuildFont(tables)), record), 0);
  std::string counted = good;
  Set16(counted, 4, 0xFFFF);
  // The true entries come first in the directory, so "maxp" is still found before table data is
  // read as if it were entries.
  EXPECT_EQ(FontGlyphCount(Bytes(counted)), 300u);
  // 11 bytes are one short of the file's fixed head, so no directory is read.
  EXPECT_EQ(FontGlyphCount(Bytes(good.substr(0, 11))), 0u);
  EXPECT_EQ(job.device.fBytes, "");
  // A segment over 16 bits does not fit its header.
  tables = TestTables();
  tables[4].second.assign(70000, '\x11');
  EXPECT_FALSE(OutlineHeaderFits(Bytes(BuildFont(tables))));
  EXPECT_EQ(DownloadOutlineFontHeader(job.Device(), Bytes(BuildFont(tables)), record), 0);
  EXPECT_EQ(job.device.fBytes, "");
}

TEST(WatermarkFont, BitmapCharactersGoInBlocks) {
  // The sizes lie around the block limits: 8187 rows of 4 bytes fit into the first block, 8188
  // leave one byte over, and 16400 rows make 65600 = 32751 + 32765 + 84.
  const struct {
    uint32_t width, height;
    std::vector<size_t> blocks;  // data bytes a block
  } cases[] = {
      {1, 1, {4}},                // 1 pixel: a row of 4 bytes
      {40, 5000, {32751, 7249}},  // 8 bytes a row: 40,000 bytes
      {32, 8188, {32751, 1}},     // 32,752 bytes: one past the first block
      {32, 8187, {32748}},
      {32, 16400, {32751, 32765, 84}},  // a third block: a continuation like the second
      {0, 10, {}},
      {10, 0, {}},
  };
  for (const auto& c : cases) {
    FontJob job;
    const size_t size = size_t(c.height) * ((c.width + 31) / 32 * 4);
    std::vector<uint8_t> bits(size);
    // Steps of 7 give 256 different values before repeating, so a lost or shifted byte shows.
    // Neighbouring bytes also differ by 7, so the data can never contain the ESC ( s that the
    // search below counts.
    for (size_t i = 0; i < size; ++i) bits[i] = uint8_t(i * 7);
    DownloadBitmapCharacter(job.Device(), c.width, c.height, -3, 17, bits.data());
    std::vector<size_t> blocks;
    const std::string& b = job.device.fBytes;
    // stoul stops at the W, so each match yields the byte count its command states.
    for (size_t at = 0; (at = b.find("\x1b(s", at)) != std::string::npos; ++at)
      blocks.push_back(std::stoul(b.substr(at + 3)));
    std::vector<size_t> expected;
    // The stated count includes what precedes the data: 16 bytes in the first block and 2 in the
    // others.
    for (size_t i = 0; i < c.blocks.size(); ++i) expected.push_back(c.blocks[i] + (i ? 2 : 16));
    EXPECT_EQ(blocks, expected) << c.width << " x " << c.height;
    if (c.blocks.empty()) continue;
    const PclFontDownloads d = job.Read();
    ASSERT_TRUE(d.ok) << d.error;
    ASSERT_EQ(d.characters.size(), 1u);
    const PclFontCharacter& ch = d.characters[0];
    EXPECT_EQ(ch.leftOffset, -3);
    EXPECT_EQ(ch.topOffset, 17);
    EXPECT_EQ(ch.width, int((c.width + 31) / 32 * 32));
    EXPECT_EQ(ch.height, int(c.height));
    // The left offset of -3 counts on both sides, so 6 is taken off the real width. Width 1 gives
    // -20, which shows that the field is read as signed.
    EXPECT_EQ(ch.deltaX, 4 * (int(c.width) - 6));
    EXPECT_EQ(ch.blocks, int(c.blocks.size()));
    EXPECT_EQ(ch.bitmap, std::string(bits.begin(), bits.end()));
    if (c.width == 40) {
      EXPECT_NE(b.find(std::string("\x1b(s7251W\x04\x01", 10)), std::string::npos)
          << "the second block: a continuation";
    }
    if (c.blocks.size() == 3) {
      EXPECT_NE(b.find(std::string("\x1b(s86W\x04\x01", 8)), std::string::npos)
          << "the third block: a continuation too";
    }
  }
}

// The machine's DejaVu Sans, as GDI hands it.
std::string DejaVuSans() {
  // A file that cannot be opened gives an empty string, which the size check in the outline test
  // turns into a clear failure.
  std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A TrueType file of the "GT" tables with "glyf" and "loca" of the
// downloaded glyphs, for FreeType to open.
std::string Reassemble(const PclTrueTypeTables& t, const std::vector<PclFontCharacter>& glyphs) {
  std::map<std::string, std::string> tables;
  // BuildFont writes a directory of its own, so the placeholder entry is dropped.
  for (const auto& [tag, bytes] : t.tables)
    if (tag != "gdir") tables[tag] = bytes;
  // The reference stays valid while more tables are added, since inserting into a map does not
  // move its elements.
  std::string& head = tables["head"];
  // The offsets are written below as 32-bit values, and this field of "head" must say so or
  // FreeType would read them as halved 16-bit ones.
  Set16(head, 50, 1);  // long offsets
  const uint32_t count = uint8_t(tables["maxp"][4]) << 8 | uint8_t(tables["maxp"][5]);
  std::map<int, std::string> byId;
  // A letter that occurs twice in the text arrives twice; the later copy replaces the earlier
  // under the same index.
  for (const PclFontCharacter& c : glyphs) byId[c.glyphId] = c.glyph;
  std::string glyf, loca;
  // One round more than there are glyphs, because the last offset only closes the last glyph. A
  // glyph that was not downloaded gets two equal offsets and is empty.
  for (uint32_t g = 0; g <= count; ++g) {
    Put32(loca, uint32_t(glyf.size()));
    if (g < count && byId.count(int(g))) {
      glyf += byId[int(g)];
      glyf.append((4 - glyf.size() % 4) % 4, '\0');
    }
  }
  tables["glyf"] = glyf;
  tables["loca"] = loca;
  std::vector<std::pair<std::string, std::string>> list(tables.begin(), tables.end());
  return BuildFont(list);
}

TEST(WatermarkFont, FreeTypeOpensTheDownloadedFontWithTheSourcesOutlines) {
  const std::string file = DejaVuSans();
  ASSERT_GT(file.size(), 100000u);
  const FontBytes font = Bytes(file);
  FontJob job;
  WatermarkFontRecord record = Record(font, "DejaVu Sans");
  ASSERT_EQ(DownloadOutlineFontHeader(job.Device(), font, record), 1);
  BuildCharacterMap(nullptr, font, record);
  const std::string text = "Confidential";
  ASSERT_EQ(DownloadWatermarkGlyphs(job.Device(), font, record, text), 1);
  const PclFontDownloads d = job.Read();
  ASSERT_TRUE(d.ok) << d.error;
  ASSERT_EQ(d.headers.size(), 1u);
  PclTrueTypeTables t;
  std::string why;
  // Segment 1 is "GT", after "PA". The check is kCopied here because the segment carries the
  // source file's search values.
  ASSERT_TRUE(
      PclDecodeTrueTypeSegment(d.headers[0].segments[1].data, &t, &why, PclDirectoryCheck::kCopied))
      << why;
  ASSERT_EQ(d.characters.size(), text.size());
  const std::string rebuilt = Reassemble(t, d.characters);
  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face source = nullptr, copy = nullptr;
  // FreeType reads from the given memory without copying it, so file and rebuilt must live until
  // their faces are closed.
  ASSERT_EQ(FT_New_Memory_Face(library, font.data, FT_Long(file.size()), 0, &source), 0);
  ASSERT_EQ(FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(rebuilt.data()),
                               FT_Long(rebuilt.size()), 0, &copy),
            0);
  for (size_t i = 0; i < text.size(); ++i) {
    // The text is plain ASCII, so each character is its own Unicode value.
    const FT_UInt glyph = FT_Get_Char_Index(source, FT_ULong(text[i]));
    EXPECT_EQ(FT_UInt(d.characters[i].glyphId), glyph) << text[i];
    // Without scaling the points are in font units, so no size has to be set and the two outlines
    // must agree exactly.
    const FT_Int32 load = FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING;
    ASSERT_EQ(FT_Load_Glyph(source, glyph, load), 0);
    const FT_Outline a = source->glyph->outline;
    const FT_Pos advance = source->glyph->advance.x;
    // The outline struct holds only pointers into the face's glyph slot, so the points and
    // contours are copied out before the next glyph is loaded.
    std::vector<FT_Vector> points(a.points, a.points + a.n_points);
    std::vector<short> contours(a.contours, a.contours + a.n_contours);
    ASSERT_EQ(FT_Load_Glyph(copy, glyph, load), 0) << text[i];
    const FT_Outline b = copy->glyph->outline;
    // The advance comes from "hmtx", so this checks the tables of the header, not just the glyph
    // data.
    EXPECT_EQ(copy->glyph->advance.x, advance) << text[i];
    ASSERT_EQ(b.n_points, a.n_points) << text[i];
    for (int p = 0; p < b.n_points; ++p) {
      EXPECT_EQ(b.points[p].x, points[size_t(p)].x);
      EXPECT_EQ(b.points[p].y, points[size_t(p)].y);
    }
    EXPECT_EQ(std::vector<short>(b.contours, b.contours + b.n_contours), contours);
  }
  FT_Done_Face(copy);
  FT_Done_Face(source);
  FT_Done_FreeType(library);
}

TEST(WatermarkFont, TheCharacterMapAgreesWithFreeTypeOverCodePage1252) {
  const std::string file = DejaVuSans();
  const FontBytes font = Bytes(file);
  WatermarkFontRecord record = Record(font);
  BuildCharacterMap(nullptr, font, record);
  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face face = nullptr;
  ASSERT_EQ(FT_New_Memory_Face(library, font.data, FT_Long(file.size()), 0, &face), 0);
  // Selects the Unicode map of platform 3, the platform FindFormat4 reads, so both sides look up
  // the same kind of code.
  for (int i = 0; i < face->num_charmaps; ++i)
    if (face->charmaps[i]->platform_id == 3 && face->charmaps[i]->encoding_id == 1)
      FT_Set_Charmap(face, face->charmaps[i]);
  // UTF-32BE always gives four bytes and no byte order mark, so the output can be put together the
  // same way on any machine.
  iconv_t cd = iconv_open("UTF-32BE", "CP1252");
  ASSERT_NE(cd, iconv_t(-1));
  for (uint32_t c = 0; c < 255; ++c) {
    char in = char(c), out[4] = {};
    char* ip = &in;
    char* op = out;
    size_t il = 1, ol = 4;
    // The five codes the code page leaves undefined stand for themselves.
    uint32_t u = c;
    // On failure u keeps the code itself, which is what the map's own table does for the undefined
    // codes.
    if (iconv(cd, &ip, &il, &op, &ol) != size_t(-1))
      u = uint32_t(uint8_t(out[0])) << 24 | uint8_t(out[1]) << 16 | uint8_t(out[2]) << 8 |
          uint8_t(out[3]);
    const FT_UInt glyph = FT_Get_Char_Index(face, u);
    // For a character without a glyph the map holds 0 when a segment covers it and 32 when none
    // does; FreeType answers 0 for both.
    if (glyph == 0)
      EXPECT_TRUE(record.charMap[c] == 0 || record.charMap[c] == 32) << c;
    else
      EXPECT_EQ(record.charMap[c], glyph) << c;
  }
  iconv_close(cd);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

}  // namespace
