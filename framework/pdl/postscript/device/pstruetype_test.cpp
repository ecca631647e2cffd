// The font download's table reads and Type 1 building blocks, checked
// against independent readers: a decrypter and charstring reader written
// from the Type 1 format, and the font file read back by its directory.
#include "framework/pdl/postscript/pstruetype.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/pipeline/text/textgraphic.h"
#include "testing/postscript/psdevicetest.h"
#include "testing/postscript/psfonttest.h"
#include "testing/sfntbuilder.h"

namespace {

using namespace psfont;

// The Type 1 decryption: p = c ^ (r >> 8), r = (c + r) * 52845 + 22719.
std::string Decrypt(const std::string& cipher, uint16_t key) {
  std::string plain;
  uint16_t r = key;
  for (char ch : cipher) {
    // The byte is made unsigned first, because a negative char would spoil both the exclusive or
    // and the sum that feeds the key.
    const uint8_t c = static_cast<uint8_t>(ch);
    plain += static_cast<char>(c ^ (r >> 8));
    // The key moves on with the cipher byte, not the plain one, so an encrypter has to feed back
    // its own output to stay in step. The unsigned factor makes the product wrap, and the cast
    // keeps its low 16 bits.
    r = static_cast<uint16_t>((c + r) * 52845u + 22719u);
  }
  return plain;
}

std::string FromHex(const std::string& hex) {
  std::string out;
  // Two digits make one byte, and a single digit left at the end is ignored.
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// The charstring read back as numbers and operator names.
std::string ReadCharstring(const std::string& bytes) {
  std::string out;
  // The loop header has no increment because the items differ in length: a number takes 1, 2 or 5
  // bytes and an operator 1 or 2. Each branch moves i past what it has read.
  for (size_t i = 0; i < bytes.size();) {
    const int v = uint8_t(bytes[i]);
    if (v >= 32) {
      int32_t n;
      if (v <= 246) {
        n = v - 139;
        i += 1;
      } else if (v <= 250) {
        // The two-byte form starts where the one-byte form ends: 247, 0 gives 108 and 250, 255
        // gives 3 * 256 + 255 + 108 = 1131.
        n = (v - 247) * 256 + uint8_t(bytes[i + 1]) + 108;
        i += 2;
      } else if (v <= 254) {
        // This mirrors the positive form: 254, 255 gives -3 * 256 - 255 - 108 = -1131.
        n = -(v - 251) * 256 - uint8_t(bytes[i + 1]) - 108;
        i += 2;
      } else {
        // Lead byte 255 announces four bytes, highest first. They are joined unsigned, so that no
        // shift runs into the sign bit, and then cast: FF FF FB 94 becomes -1132.
        n = int32_t(uint32_t(uint8_t(bytes[i + 1])) << 24 | uint32_t(uint8_t(bytes[i + 2])) << 16 |
                    uint32_t(uint8_t(bytes[i + 3])) << 8 | uint8_t(bytes[i + 4]));
        i += 5;
      }
      out += std::to_string(n) + " ";
      continue;
    }
    static const std::map<int, const char*> kOps = {
        {4, "vmoveto"},   {5, "rlineto"},  {6, "hlineto"},  {7, "vlineto"}, {8, "rrcurveto"},
        {9, "closepath"}, {14, "endchar"}, {21, "rmoveto"}, {22, "hmoveto"}};
    // Byte 12 opens a two-byte operator. An unknown one is written with a question mark, so that
    // it shows up as a text mismatch in the failing test.
    if (v == 12) {
      out += uint8_t(bytes[i + 1]) == 7 ? "sbw " : "escape? ";
      i += 2;
      continue;
    }
    auto it = kOps.find(v);
    out += it == kOps.end() ? "? " : std::string(it->second) + " ";
    ++i;
  }
  if (!out.empty()) out.pop_back();
  return out;
}

TEST(PSType1Test, CharstringNumbers) {
  // The values sit on both sides of each change of length: 107 is the last to fit one byte, 108
  // the first to need two, 1131 the last to fit two and 1132 the first to need five. The negative
  // values do the same.
  struct Case {
    int32_t value;
    std::vector<uint8_t> bytes;
  } cases[] = {{0, {139}},
               {107, {246}},
               {-107, {32}},
               {108, {247, 0}},
               {-108, {251, 0}},
               {1131, {250, 255}},
               {-1131, {254, 255}},
               {1132, {255, 0, 0, 4, 108}},
               {-1132, {255, 0xFF, 0xFF, 0xFB, 0x94}}};
  for (const Case& c : cases) {
    std::string out;
    EncodeCharstringNumber(out, c.value);
    EXPECT_EQ(out, std::string(c.bytes.begin(), c.bytes.end())) << c.value;
    EXPECT_EQ(ReadCharstring(out), std::to_string(c.value));
  }
}

TEST(PSType1Test, CipherRoundTripsInBothForms) {
  std::string plain;
  // As 7 is odd, i * 7 + 3 passes through all 256 byte values in every 256 steps, so zero bytes
  // and bytes above 127 are covered as well.
  for (int i = 0; i < 600; ++i) plain += char(i * 7 + 3);
  // The key also selects the form of the output: the charstring key gives raw bytes, one for one,
  // and the eexec key gives two uppercase hexadecimal digits per byte.
  const std::string binary =
      EncryptType1(reinterpret_cast<const uint8_t*>(plain.data()), plain.size(), kCharstringKey);
  ASSERT_EQ(binary.size(), plain.size());
  EXPECT_EQ(Decrypt(binary, kCharstringKey), plain);
  const std::string hex =
      EncryptType1(reinterpret_cast<const uint8_t*>(plain.data()), plain.size(), kEexecKey);
  ASSERT_EQ(hex.size(), plain.size() * 2);
  EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  EXPECT_EQ(Decrypt(FromHex(hex), kEexecKey), plain);
  // The published first bytes: four zeros under the eexec key.
  const uint8_t zeros[4] = {0, 0, 0, 0};
  // A zero byte encrypts to the high byte of the current key, so the four results show how the key
  // advances from its start.
  EXPECT_EQ(EncryptType1(zeros, 4, kEexecKey), "D9D66F63");
}

// Outline records: prefix, metrics, then contours.
struct Outline {
  pstest::RecordWriter w;
  Outline(int16_t bearing, int16_t advance) {
    // Five 16-bit values make a prefix of ten bytes, so the first contour starts at byte 10. The
    // test of a cut outline relies on that offset.
    w.I16(0);
    w.I16(bearing);
    w.I16(advance);
    w.I16(0);
    w.I16(0);
  }
  // The tests show the types in use: 1 is a run of line points, 2 a run of quadratic controls
  // ending in a curve point, and 0x83 a cubic with two controls and its end point.
  struct Curve {
    uint16_t type;
    std::vector<std::pair<int32_t, int32_t>> points;
  };
  void Contour(int32_t x, int32_t y, const std::vector<Curve>& curves) {
    pstest::RecordWriter c;
    // This holds the place of the contour's size, which is known only when all its curves have
    // been written.
    c.U32(0);
    c.U32(24);
    c.Fixed(x);
    c.Fixed(y);
    for (const Curve& k : curves) {
      c.I16(k.type);
      c.I16(int32_t(k.points.size()));
      for (auto [px, py] : k.points) {
        c.Fixed(px);
        c.Fixed(py);
      }
    }
    std::string bytes = c.Bytes();
    // The size goes over the four zero bytes, lowest byte first. It counts the whole contour, its
    // own four bytes included.
    for (int i = 0; i < 4; ++i) bytes[i] = char((bytes.size() >> (8 * i)) & 0xFF);
    w.Bytes() += bytes;
  }
  std::string Charstring() {
    std::string plain;
    // A refused outline is reported as "none", which keeps it apart from a glyph that is accepted
    // but has no contours.
    if (!OutlineToCharstring(reinterpret_cast<const uint8_t*>(w.Bytes().data()), w.Bytes().size(),
                             &plain))
      return "none";
    // Through the cipher and back, as the printer reads it.
    const std::string sent =
        EncryptType1(reinterpret_cast<const uint8_t*>(plain.data()), plain.size(), kCharstringKey);
    const std::string back = Decrypt(sent, kCharstringKey);
    // The plain charstring starts with four lead bytes that a Type 1 interpreter discards after
    // decryption, so they are dropped before reading.
    return ReadCharstring(back.substr(4));
  }
};

TEST(PSType1Test, OutlinesBecomeCharstrings) {
  {
    // Bearing 10 and advance 500 go into sbw. The pen then stands at x 10, so the contour's start
    // at (10, 0) is a move of 0. The last side, back to the start, is left to closepath.
    Outline square(10, 500);
    square.Contour(10, 0, {{1, {{410, 0}, {410, 400}, {10, 400}}}});
    EXPECT_EQ(square.Charstring(),
              "10 0 500 0 sbw 0 vmoveto 400 hlineto 400 vlineto -400 hlineto closepath endchar");
  }
  {
    // P0 (0, 0), Q (300, 600), P1 (600, 0): controls (200, 400) and (400, 400).
    Outline quadratic(0, 600);
    // Operands are relative to the point before them: (200, 400), (400, 400) and (600, 0) come out
    // as 200 400, 200 0 and 200 -400.
    quadratic.Contour(0, 0, {{2, {{300, 600}, {600, 0}}}});
    EXPECT_EQ(quadratic.Charstring(),
              "0 0 600 0 sbw 0 vmoveto 200 400 200 0 200 -400 rrcurveto closepath endchar");
  }
  {
    // Two controls in a row: the implied point between them is on the curve.
    Outline implied(0, 600);
    // The implied point is the middle of (0, 300) and (300, 300), which is (150, 300). The first
    // curve's cubic controls are therefore (0, 200) and (50, 300), and the second curve's are
    // (250, 300) and (300, 200).
    implied.Contour(0, 0, {{2, {{0, 300}, {300, 300}, {300, 0}}}});
    EXPECT_EQ(implied.Charstring(),
              "0 0 600 0 sbw 0 vmoveto 0 200 50 100 100 0 rrcurveto 100 0 50 -100 0 -200 "
              "rrcurveto closepath endchar");
  }
  {
    Outline cubic(5, 700);
    // The start at x 100 less the bearing of 5 gives 95, and with y 50 both directions change, so
    // the move is an rmoveto. The line from (400, 50) to (250, 20) gives -150 -30.
    cubic.Contour(100, 50, {{0x83, {{100, 300}, {400, 300}, {400, 50}}}, {1, {{250, 20}}}});
    EXPECT_EQ(cubic.Charstring(),
              "5 0 700 0 sbw 95 50 rmoveto 0 250 300 0 0 -250 rrcurveto -150 -30 rlineto "
              "closepath endchar");
  }
  {
    // A contour claiming more bytes than there are ends the outline.
    Outline cut(0, 100);
    cut.Contour(0, 0, {{1, {{50, 50}}}});
    // Byte 10 is the lowest byte of the contour's size, which now claims at least 255 bytes. The
    // contour is dropped, but sbw and endchar remain, so the glyph keeps its advance of 100.
    cut.w.Bytes()[10] = char(0xFF);
    EXPECT_EQ(cut.Charstring(), "0 0 100 0 sbw endchar");
    std::string none;
    EXPECT_FALSE(OutlineToCharstring(nullptr, 0, &none));
  }
}

// ---- TrueType tables

std::string Glyph(size_t bytes, uint8_t fill) { return std::string(bytes, char(fill)); }

TEST(PSTrueTypeTest, GlyfIsCutAtGlyphBoundaries) {
  // 0 empty, 1 of 40,000 bytes, 2 of 30,000.
  auto [glyf, loca] = ttftest::GlyfLoca({"", Glyph(40000, 1), Glyph(30000, 2)}, true);
  // The first value of the head table has to agree with the flag given to GlyfLoca, 1 with true
  // and 0 with false, or the location entries would be read at the wrong width.
  Locations l(ttftest::HeadTable(1, 0, 0, 100, 100), ttftest::MaxpTable(3), loca);
  ASSERT_TRUE(l.IsValid());
  auto chunks = BuildChunks(l);
  // The two glyphs make 70,000 bytes, more than the 65,535 a PostScript string can hold, so the
  // data is cut where glyph 2 starts.
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_EQ(chunks[0].start, 0u);
  EXPECT_EQ(chunks[0].size, 40000u);
  EXPECT_EQ(chunks[1].start, 40000u);
  EXPECT_EQ(chunks[1].size, 30000u);
  // The answer counts from 1, which leaves 0 to mean that no chunk holds the whole range. Bytes
  // 39990 to 40010 cross the cut at 40000 and so get 0.
  EXPECT_EQ(FindChunk(chunks, 40000, 30000), 2u);
  EXPECT_EQ(FindChunk(chunks, 0, 40000), 1u);
  EXPECT_EQ(FindChunk(chunks, 39990, 20), 0u) << "a range across two chunks is in none";
  // More than 256 chunks: the table grows.
  std::vector<std::string> many(300, Glyph(60000, 3));
  auto [bigGlyf, bigLoca] = ttftest::GlyfLoca(many, true);
  Locations big(ttftest::HeadTable(1, 0, 0, 1, 1), ttftest::MaxpTable(300), bigLoca);
  // Two glyphs of 60,000 bytes do not fit one string together, so each of the 300 gets its own
  // chunk.
  EXPECT_EQ(BuildChunks(big).size(), 300u);
}

TEST(PSTrueTypeTest, BlockGlyphTables) {
  using ttftest::Segment;
  // 'A' -> 1, 'B' -> 2, U+0141 -> 3, euro -> 4.
  const std::string cmap =
      ttftest::CmapTable({{3, 1,
                           ttftest::CmapFormat4({{0x41, 0x42, -0x40, {}},
                                                 {0x141, 0x141, -0x13E, {}},
                                                 {0x20AC, 0x20AC, int16_t(4 - 0x20AC), {}}})}});
  auto [glyf, loca] =
      ttftest::GlyfLoca({"", Glyph(20, 1), Glyph(30, 2), Glyph(40, 3), Glyph(8, 4)}, false);
  Locations l(ttftest::HeadTable(0, 0, 0, 1, 1), ttftest::MaxpTable(5), loca);
  CharMap map(cmap);
  ASSERT_TRUE(map.IsValid());
  EXPECT_EQ(map.Glyph(0x41), 1);
  EXPECT_EQ(map.Glyph(0x141), 3);
  EXPECT_EQ(map.Glyph(0x43), 0);
  GlyphTable t;
  BlockCodes whole;
  whole.whole = 1;
  // With the whole flag set, the table is indexed by the plain character code. Glyph 2 starts at
  // 20 because glyph 0 is empty and glyph 1 takes 20 bytes.
  ASSERT_TRUE(BuildGlyphTable(map, l, 0, whole, &t));
  EXPECT_EQ(t[0x41].glyph, 1);
  EXPECT_EQ(t[0x42].offset, 20u);
  EXPECT_EQ(t[0x42].length, 30u);
  EXPECT_EQ(t[0x80].glyph, 4) << "code 128 is the euro in the whole-font table";
  for (int c = 0; c < 32; ++c) EXPECT_EQ(t[c].glyph, 0) << c;
  BlockCodes text;
  text.unicodeText = 1;
  // For Unicode text the block number is the high byte of the character: code 0x41 in block 1
  // stands for U+0141, which the map sends to glyph 3.
  ASSERT_TRUE(BuildGlyphTable(map, l, 1, text, &t));
  EXPECT_EQ(t[0x41].glyph, 3);
  EXPECT_EQ(t[0x41].code, 0x141);
  // Without a valid character map or valid locations no table is built, and the caller learns it
  // from the return value.
  EXPECT_FALSE(BuildGlyphTable(CharMap(""), l, 0, text, &t));
  EXPECT_FALSE(BuildGlyphTable(map, Locations("", "", ""), 0, text, &t));
  // Damaged maps answer no glyph rather than reading past the table.
  for (size_t cut = 0; cut < cmap.size(); cut += 3) {
    const std::string part = cmap.substr(0, cut);  // the map views its bytes
    CharMap damaged(part);
    for (uint32_t c : {0x41u, 0x141u, 0x20ACu, 0xFFFFu}) (void)damaged.Glyph(c);
  }
}

TEST(PSTrueTypeTest, CompositeWalksEnd) {
  const std::string self = ttftest::CompositeGlyph({1});      // glyph 1 names itself
  const std::string loop = ttftest::CompositeGlyph({3, 1});   // 2 -> 3, 1
  const std::string back = ttftest::CompositeGlyph({2});      // 3 -> 2
  const std::string beyond = ttftest::CompositeGlyph({200});  // past the glyph count
  auto [glyf, loca] =
      ttftest::GlyfLoca({ttftest::SimpleGlyph(0, 0, 1, 1), self, loop, back, beyond}, false);
  Locations l(ttftest::HeadTable(0, 0, 0, 1, 1), ttftest::MaxpTable(5), loca);
  // A glyph is never listed as a component of itself, so a glyph that names only itself has none.
  EXPECT_EQ(CompositeComponents(glyf, l, 1), std::vector<uint16_t>{});
  // The walk from 2 meets 3 and 1. Glyph 3 leads back to 2, and glyph 1 to itself, and neither is
  // taken again, so the walk ends with each component listed once.
  EXPECT_EQ(CompositeComponents(glyf, l, 2), (std::vector<uint16_t>{3, 1}));
  // Component 200 is not below the glyph count of 5 and is left out.
  EXPECT_EQ(CompositeComponents(glyf, l, 4), std::vector<uint16_t>{});
  EXPECT_EQ(CompositeComponents(glyf, l, 0), std::vector<uint16_t>{});
  // Cut glyph data ends the walk.
  EXPECT_EQ(CompositeComponents(glyf.substr(0, glyf.size() - 4), l, 4), std::vector<uint16_t>{});
}

TEST(PSTrueTypeTest, HeaderBlockReadsBackAsAFontFile) {
  const std::string head = ttftest::HeadTable(0, 0, 0, 100, 100);
  const std::string maxp = ttftest::MaxpTable(2);
  const std::string hhea = ttftest::MetricsHeader(2);
  const std::string hmtx = ttftest::MetricsTable({{500, 0}, {600, 10}}, {});
  auto [glyf, loca] = ttftest::GlyfLoca({"", ttftest::SimpleGlyph(0, 0, 50, 50)}, false);
  const std::string cvt = "\x00\x01\x00";  // odd length: padded
  std::vector<SfntTable> tables = {{"cvt ", cvt},  {"head", head}, {"hhea", hhea},
                                   {"hmtx", hmtx}, {"maxp", maxp}, {"loca", loca}};
  // The glyf table is handed over only as a size and a checksum. The header gives it a directory
  // entry without holding its bytes, so six tables go in, and appending the glyph data gives a
  // file with seven.
  const std::string block = BuildSfntHeader(
      tables, uint32_t(glyf.size()),
      TableChecksum(reinterpret_cast<const uint8_t*>(glyf.data()), uint32_t(glyf.size())));
  const std::string file = block + glyf;
  auto read = fonttest::SfntTables(file);
  ASSERT_EQ(read.size(), 7u);
  EXPECT_EQ(read["glyf"], glyf);
  EXPECT_EQ(read["cvt "], cvt);
  EXPECT_EQ(read["loca"], loca);
  // Every directory checksum is the sum of its table's words.
  auto u32 = [&](size_t at) {
    return uint32_t(uint8_t(file[at])) << 24 | uint32_t(uint8_t(file[at + 1])) << 16 |
           uint32_t(uint8_t(file[at + 2])) << 8 | uint8_t(file[at + 3]);
  };
  for (size_t i = 0; i < 7; ++i) {
    // The directory follows a header of 12 bytes and has 16 bytes per entry, with the tag first
    // and the checksum 4 bytes in.
    const size_t at = 12 + 16 * i;
    const std::string tag = file.substr(at, 4);
    uint32_t sum = 0;
    const std::string& t = read[tag];
    for (size_t k = 0; k < t.size(); k += 4) {
      uint32_t word = 0;
      // A table is summed as big-endian words, and a short last word is filled with zeros at its
      // low end: 01 02 03 counts as 0x01020300.
      for (size_t b = 0; b < 4; ++b) word = word << 8 | (k + b < t.size() ? uint8_t(t[k + b]) : 0);
      sum += word;
    }
    EXPECT_EQ(u32(at + 4), sum) << tag;
  }
  // The table count is the 16-bit value at byte 4, which is the upper half of the word read there.
  EXPECT_EQ(u32(4) >> 16, 7u);  // table count
  // The word form answers in stored byte order.
  const uint32_t words[2] = {0x01000000, 0x02000000};  // big-endian 1 and 2 on a little-endian host
  const uint32_t sum = TableChecksum(words, 2);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(&sum)[3], 3);
}

TEST(PSTrueTypeTest, LongHeaderBlocksSplitAtTables) {
  // The middle table is longer than any single string may be, so cutting between tables is not
  // enough and the table itself has to be divided.
  const std::string big(70001, 'x'), head(54, 'h'), maxp(32, 'm');
  std::vector<SfntTable> tables = {{"head", head}, {"hmtx", big}, {"maxp", maxp}};
  const std::string block = BuildSfntHeader(tables, 0, 0);
  auto ends = SplitSfntHeader(block);
  ASSERT_GE(ends.size(), 3u);
  EXPECT_EQ(ends.back(), block.size());
  uint32_t start = 0;
  // The split gives end offsets, not lengths, so the previous end is carried along to get the size
  // of each piece. Each piece must have an even length and stay below the string limit.
  for (uint32_t end : ends) {
    EXPECT_LE(end - start, kStringLimit - 1);
    EXPECT_EQ((end - start) % 2, 0u);
    start = end;
  }
  // A block that fits stays one string.
  EXPECT_EQ(SplitSfntHeader(BuildSfntHeader({{"head", head}}, 0, 0)).size(), 1u);
}

// The Part's two glyphs of 40,000 and 30,000 bytes through the device.
TEST(PSTrueTypeTest, SecondGlyphGoesIntoTheSecondGlyphString) {
  // Zero fill makes each glyph start with a contour count of 0. A composite would have a negative
  // count, so no components are looked for in this data.
  auto [glyf, loca] = ttftest::GlyfLoca({"", Glyph(40000, 0), Glyph(30000, 0)}, true);
  std::map<std::string, std::string> tables = {
      {"head", ttftest::HeadTable(1, 0, 0, 100, 100)},
      {"maxp", ttftest::MaxpTable(3)},
      {"hhea", ttftest::MetricsHeader(3)},
      {"hmtx", ttftest::MetricsTable({{500, 0}, {500, 0}, {500, 0}}, {})},
      {"cmap", ttftest::CmapTable({{3, 1, ttftest::CmapFormat4({{0x41, 0x42, -0x40, {}}})}})},
      {"glyf", glyf},
      {"loca", loca}};
  auto file = std::make_shared<const std::string>(ttftest::BuildSfnt(tables));
  GFontDescription d = fonttest::Description();
  d.emHeight = 100;
  auto* imp = fonttest::MakeImp(nullptr, d);
  imp->kind = 2;
  pstest::PSTestFont font(imp, file);
  PSDeviceFixture f;
  f.OpenPage();
  const int16_t widths[] = {50};
  GTextStringGraphic a(std::unique_ptr<GFont>(font.Copy()), 4, "A", widths, 0, 1, {600, 600},
                       nullptr, nullptr);
  GTextStringGraphic b(std::unique_ptr<GFont>(font.Copy()), 4, "B", widths, 0, 1, {700, 600},
                       nullptr, nullptr);
  // The mark is taken after the page has been opened, so the text compared below holds only what
  // the two draws write.
  const size_t mark = f.Mark();
  f.device->DrawTextString(&a);
  f.device->DrawTextString(&b);
  const std::string written = f.Since(mark);
  // The font's string array is the header string followed by one empty string per chunk, sized to
  // be filled later. The header has index 0, so the glyph strings have 1 and 2.
  EXPECT_NE(written.find("> 40000 string 30000 string ] def"), std::string::npos);
  EXPECT_NE(written.find("fontstring000000 1 get<"), std::string::npos);
  const size_t second = written.find("fontstring000000 2 get<");
  ASSERT_NE(second, std::string::npos);
  // Offsets in a glyph string count from the start of its chunk. Glyph 2 lies at 40000 in the
  // glyph data and its chunk starts there too, so it is put at 0.
  EXPECT_NE(written.find("> 0 exch putinterval", second), std::string::npos);
}

}  // namespace
