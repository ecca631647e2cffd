// The PCL XL font reader of the tests, over streams written by hand from the
// published format: a TrueType download with its global data, characters of
// both classes, a bitmap download, and streams whose lengths lie.
#include "testing/xlfontdecode.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "testing/sfntbuilder.h"

namespace {

// Operators and attributes of a binary (little-endian) PCL XL stream.
class XLBytes {
 public:
  // The value comes before the id of its attribute: a type byte, the value, 0xF8, the id. An
  // operator takes the attributes chained ahead of it, so their calls must come before Op, as in
  // Name(name).UByte(0, 0xA9).Op(0x4F).
  XLBytes& UByte(uint8_t v, uint8_t attribute) { return Raw({0xC0, v, 0xF8, attribute}); }
  // The low byte goes first: UInt16(300, 0xA3) writes C1 2C 01 F8 A3.
  XLBytes& UInt16(uint16_t v, uint8_t attribute) {
    return Raw({0xC1, uint8_t(v), uint8_t(v >> 8), 0xF8, attribute});
  }
  XLBytes& Bytes(const std::string& s, uint8_t attribute) {
    // The array carries its own 16-bit count, low byte first, so s must stay below 65536 bytes for
    // the count to match what follows. Zero bytes inside s are kept, because the copy runs over
    // the string's size.
    Raw({0xC8, 0xC1, uint8_t(s.size()), uint8_t(s.size() >> 8)});
    fBytes.insert(fBytes.end(), s.begin(), s.end());
    return Raw({0xF8, attribute});
  }
  XLBytes& Name(const std::string& s) { return Bytes(s, 0xA8); }
  XLBytes& Op(uint8_t tag) { return Raw({tag}); }
  XLBytes& Data(const std::string& d) {
    // The length comes from d alone and not from an attribute. That lets a test announce one size
    // through UInt16 and deliver another, as the case with FontHeaderLength 100 and 3 bytes does.
    const uint32_t n = static_cast<uint32_t>(d.size());
    Raw({0xFA, uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)});
    fBytes.insert(fBytes.end(), d.begin(), d.end());
    return *this;
  }
  // BeginFontHeader, the data in ReadFontHeader blocks of at most split bytes, EndFontHeader.
  XLBytes& Header(const std::string& name, const std::string& data, size_t split = 65535) {
    Name(name).UByte(0, 0xA9).Op(0x4F);
    // Each block announces its own length, so segments may straddle blocks and the reader has to
    // join them before parsing. The 180 bytes of TrueTypeHeader() with a split of 50 go out as 50,
    // 50, 50 and 30. Empty data writes no block at all. The split must lie in 1 to 65535: 0 would
    // loop forever, and a larger block would not fit the 16-bit length.
    for (size_t at = 0; at < data.size(); at += split) {
      const std::string block = data.substr(at, split);
      UInt16(uint16_t(block.size()), 0xA7).Op(0x50).Data(block);
    }
    return Op(0x51);
  }
  XLBytes& Char(uint16_t code, const std::string& block) {
    // Writes the character alone. The caller opens the sequence with the font's Name and Op(0x52)
    // and closes it with Op(0x54); several characters may stand between the two.
    return UInt16(code, 0xA2).UInt16(uint16_t(block.size()), 0xA3).Op(0x53).Data(block);
  }
  XLBytes& Text(const std::string& font, const std::string& codes) {
    // An empty font name leaves the selection out, so a test can put a bare text operator where it
    // does not belong, such as inside an open font header.
    if (!font.empty()) Name(font).Op(0x6F);
    return Bytes(codes, 0xAB).Op(0xA8);
  }
  // The test that cuts the stream builds the same pieces apart and adds up their sizes to find
  // where each one ends.
  size_t Size() const { return fBytes.size(); }
  const std::vector<uint8_t>& Stream() const { return fBytes; }

 private:
  XLBytes& Raw(std::initializer_list<uint8_t> b) {
    fBytes.insert(fBytes.end(), b);
    return *this;
  }
  std::vector<uint8_t> fBytes;
};

using ttftest::BE;

// The length is no multiple of four, so the headers built from this table add two zero bytes and
// declare it as 56 long.
const std::string kHead = ttftest::HeadTable(0, -50, -200, 900, 800);  // 54 bytes
// Version 1.0, 5 glyphs of at most 3 points in 1 contour, 2 zones: 32 bytes.
const std::string kMaxp =
    BE().U32(0x00010000).U16(5).U16(3).U16(1).U16(0).U16(0).U16(2).Zeros(16).Str();
// One contour of three on-curve points, (10, 0), (90, 120), (90, 120), with
// short positive coordinates.
const std::string kGlyphA = BE().I16(1)
                                .I16(10)
                                .I16(0)
                                .I16(90)
                                .I16(120)
                                .U16(2)
                                .U16(0)
                                .Raw("\x37\x37\x37")
                                .Raw(std::string("\x0A\x50\x00\x00\x78\x00", 6))
                                .Str();

// A TrueType font header: 224 characters of symbol set 629, the global data
// of 'gdir', 'head' and 'maxp', a galley segment without regions.
std::string TrueTypeHeader() {
  // The font data is big-endian, unlike the little-endian stream that carries it. These first
  // eight bytes precede the segments; the fifth is the technology, 1 here and 254 in
  // BitmapHeader().
  BE b;
  b.U8(0).U8(0).U16(629).U8(1).U8(0).U16(224);
  // The size adds the 12-byte offset table, three directory records of 16 bytes, the padded head
  // and maxp: 148. The two type bytes and the size field itself are not counted.
  b.Raw("GT").U32(12 + 48 + 56 + 32);
  // The search values must fit the table count, or the reader refuses the segment. For 3 tables
  // the largest power of two is 2, which gives 2 * 16 = 32, the exponent 1, and 3 * 16 - 32 = 16.
  b.U32(0x00010000).U16(3).U16(32).U16(1).U16(16);
  // The records have to stay sorted by tag. This one has neither offset nor length and reads as an
  // empty table, although a table with data at offset 0 would lie over the directory.
  b.Tag("gdir").U32(0).U32(0).U32(0);
  // Offsets count from the start of the segment's data, after its type and size: head begins at 12
  // + 48 = 60, and maxp at 60 + 56 = 116.
  b.Tag("head").U32(0).U32(60).U32(56);
  b.Tag("maxp").U32(0).U32(116).U32(32);
  b.Raw(kHead).Zeros(2).Raw(kMaxp);
  b.Raw("GC").U32(6).U16(0).U16(0xFFFF).U16(0);
  // The null segment, type 0xFFFF and size 0, ends the list. Nothing may follow it, and leaving it
  // out is an error too.
  b.U16(0xFFFF).U32(0);
  return b.Str();
}
std::string Class1(int16_t lsb, uint16_t advance, uint16_t glyph, const std::string& data) {
  // The size field counts itself, the three metrics fields and the data, but not the two bytes in
  // front of it. For the 23 bytes of kGlyphA it holds 31, in a block of 33.
  return BE()
      .U8(1)
      .U8(1)
      .U16(uint16_t(data.size() + 8))
      .I16(lsb)
      .U16(advance)
      .U16(glyph)
      .Raw(data)
      .Str();
}
std::string Class2(int16_t lsb, uint16_t advance, int16_t tsb, uint16_t glyph,
                   const std::string& data) {
  // The top side bearing makes this header two bytes longer than that of class 1, so the size
  // field adds 10: without data it holds 10, in a block of 12.
  return BE()
      .U8(1)
      .U8(2)
      .U16(uint16_t(data.size() + 10))
      .I16(lsb)
      .U16(advance)
      .I16(tsb)
      .U16(glyph)
      .Raw(data)
      .Str();
}
std::string BitmapHeader() {
  BE b;
  b.U8(0).U8(0).U16(629).U8(254).U8(0).U16(224);
  // The resolution segment has just the two values, x before y. They differ so that a reader
  // swapping them is noticed.
  b.Raw("BR").U32(4).U16(600).U16(300);
  b.U16(0xFFFF).U32(0);
  return b.Str();
}
// 10 dots wide, 2 rows: 2 bytes a row.
const std::string kBitmapA =
    BE().U8(0).U8(0).I16(-1).I16(2).U16(10).U16(2).Raw("\xAA\x80\x55\x40").Str();

// Two downloads, their characters, texts and a removal.
XLBytes SampleJob() {
  XLBytes x;
  x.Header("0TTTiny", TrueTypeHeader(), 50);  // three ReadFontHeader blocks
  x.Name("0TTTiny").Op(0x52);
  // Code 0xFFFF marks a glyph sent without a character code. It can be found by its glyph id but
  // not by code, so several such glyphs can share one font.
  x.Char(0xFFFF, Class1(0, 500, 0, ""));
  x.Char('A', Class1(10, 600, 1, kGlyphA));
  // Class 2 with a negative left side bearing and no outline data, so that signed fields, the
  // extra bearing and an empty glyph are covered together.
  x.Char('B', Class2(-3, 700, 45, 2, ""));
  x.Op(0x54);
  x.Text("0TTTiny", "AB");
  x.Header("1BMTiny", BitmapHeader());
  x.Name("1BMTiny").Op(0x52).Char('A', kBitmapA).Op(0x54);
  x.Text("1BMTiny", "A");
  // The first font is removed after the second was used, which lets the order check see a removal
  // that is not about the latest download.
  x.Name("0TTTiny").Op(0x55);
  return x;
}

// The expected values are those written by SampleJob() and its helpers, so a change there has to
// be repeated here. The ASSERT lines guard the indexing and pointer use that follows them.
TEST(XLFontDecode, HandWrittenDownloadsDecodeField_by_field) {
  const xlfont::Job job = xlfont::Decode(SampleJob().Stream());
  ASSERT_TRUE(job.ok) << job.error;
  ASSERT_EQ(job.fonts.size(), 2u);

  const xlfont::Font& tt = job.fonts[0];
  EXPECT_EQ(tt.name, "0TTTiny");
  EXPECT_EQ(tt.FaceName(), "Tiny");
  EXPECT_EQ(tt.symbolSet, 629);
  EXPECT_EQ(tt.technology, 1);
  EXPECT_EQ(tt.characterCount, 224);
  EXPECT_EQ(tt.segments, (std::vector<std::string>{"GT", "GC", "NULL"}));
  EXPECT_EQ(tt.sfntVersion, 0x00010000u);
  ASSERT_EQ(tt.tables.size(), 3u);
  EXPECT_EQ(tt.tables[0].tag, "gdir");
  EXPECT_TRUE(tt.tables[0].bytes.empty());
  ASSERT_NE(tt.FindTable("head"), nullptr);
  // The table comes back with the length its directory record declares, hence the two padding
  // bytes after kHead.
  EXPECT_EQ(std::string(tt.FindTable("head")->bytes.begin(), tt.FindTable("head")->bytes.end()),
            kHead + std::string(2, '\0'));
  EXPECT_EQ(tt.FindTable("maxp")->offset, 116u);
  EXPECT_TRUE(tt.hasGalley);
  EXPECT_EQ(tt.defaultGalley, 0xFFFF);
  EXPECT_TRUE(tt.galleyRegions.empty());
  ASSERT_EQ(tt.characters.size(), 3u);
  const xlfont::Character* a = tt.FindCode('A');
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->characterClass, 1);
  EXPECT_EQ(a->leftSideBearing, 10);
  EXPECT_EQ(a->advanceWidth, 600);
  EXPECT_EQ(a->glyphId, 1);
  EXPECT_EQ(std::string(a->glyphData.begin(), a->glyphData.end()), kGlyphA);
  const xlfont::Character* b = tt.FindCode('B');
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->characterClass, 2);
  EXPECT_EQ(b->leftSideBearing, -3);
  EXPECT_EQ(b->advanceWidth, 700);
  EXPECT_EQ(b->topSideBearing, 45);
  EXPECT_EQ(b->glyphId, 2);
  // 0xFFFF is no code to look up, even though a character with that value was sent; the next line
  // reaches the same character through glyph 0.
  EXPECT_EQ(tt.FindCode(0xFFFF), nullptr);
  EXPECT_EQ(tt.FindGlyph(0)->code, 0xFFFF);

  const xlfont::Font& bm = job.fonts[1];
  EXPECT_EQ(bm.technology, 254);
  EXPECT_TRUE(bm.hasResolution);
  EXPECT_EQ(bm.xResolution, 600);
  EXPECT_EQ(bm.yResolution, 300);
  ASSERT_EQ(bm.characters.size(), 1u);
  const xlfont::Character& c = bm.characters[0];
  EXPECT_EQ(c.left, -1);
  EXPECT_EQ(c.top, 2);
  EXPECT_EQ(c.width, 10);
  EXPECT_EQ(c.height, 2);
  EXPECT_EQ(c.bits, (std::vector<uint8_t>{0xAA, 0x80, 0x55, 0x40}));

  // The events in stream order, texts tied to the download their name names.
  std::string order;
  for (const xlfont::Event& e : job.events) {
    // The kind serves as an index, so this string depends on the numbering of the event kinds: D
    // download, C character, R removal, T text. The font's index follows as one digit, which holds
    // for up to ten fonts.
    order += "DCRT"[e.kind];
    order += e.font == xlfont::Event::kNone ? '-' : char('0' + e.font);
  }
  EXPECT_EQ(order, "D0C0C0C0T0D1C1T1R0");
  // Event 4 is the first text: the download of font 0 is event 0 and its three characters are
  // events 1 to 3.
  EXPECT_EQ(job.events[4].codes, (std::vector<uint16_t>{'A', 'B'}));
  EXPECT_TRUE(xlfont::DownloadOrderFaults(job).empty());
}

// The wrapping must change nothing: the job inside the PJL lines gives as many fonts and events as
// the bare stream.
TEST(XLFontDecode, AJobReadsBetweenItsPjlHeaderAndTrailer) {
  const std::vector<uint8_t> xl = SampleJob().Stream();
  const std::string header = "\x1b%-12345X@PJL JOB\r\n@PJL ENTER LANGUAGE=PCLXL\r\n";
  const std::string trailer = "\x1b%-12345X@PJL EOJ\r\n\x1b%-12345X";
  std::vector<uint8_t> job(header.begin(), header.end());
  job.insert(job.end(), xl.begin(), xl.end());
  job.insert(job.end(), trailer.begin(), trailer.end());
  const xlfont::Job read = xlfont::Decode(job);
  ASSERT_TRUE(read.ok) << read.error;
  EXPECT_EQ(read.fonts.size(), 2u);
  EXPECT_EQ(read.events.size(), xlfont::Decode(xl).events.size());
  // Cuts off exactly the trailer, so the XL data is still whole and the missing end marker is the
  // one thing left to complain about.
  job.resize(job.size() - trailer.size());
  EXPECT_FALSE(xlfont::Decode(job).ok);  // no closing UEL
}

TEST(XLFontDecode, VerticalSegmentsAndGalleyRegions) {
  BE b;
  b.U8(0).U8(0).U16(590).U8(1).U8(0).U16(10);
  // One table this time: 12 bytes of offset table, one 16-byte record and 56 bytes of head. The
  // table therefore starts at 28, and the search values are 16, 0 and 0.
  b.Raw("GT").U32(12 + 16 + 56);
  b.U32(0x00010000).U16(1).U16(16).U16(0).U16(0);
  b.Tag("head").U32(0).U32(28).U32(56).Raw(kHead).Zeros(2);
  // Sizes grow with the counts inside: a galley segment has 6 bytes plus 6 for each region, here
  // 12, and the VE segment has 2 bytes plus 4 for each range, here 10 for two ranges.
  b.Raw("GC").U32(12).U16(0).U16(0xFFFF).U16(1).U16(0).U16(0xFF).U16(0xA5);
  b.Raw("VE").U32(10).U16(2).U16(0).U16(0x7F).U16(0xFF60).U16(0xFFDF);
  b.Raw("VR").U32(4).U16(0).I16(-200);
  b.U16(0xFFFF).U32(0);
  xlfont::Font f;
  // The reference is enough: b outlives it, and if Str() returns a temporary, binding it here
  // extends its life to the end of the test.
  const std::string& d = b.Str();
  ASSERT_EQ(xlfont::DecodeFontHeader(reinterpret_cast<const uint8_t*>(d.data()), d.size(), &f), "");
  ASSERT_EQ(f.galleyRegions.size(), 1u);
  EXPECT_EQ(f.galleyRegions[0].last, 0xFF);
  EXPECT_EQ(f.galleyRegions[0].galley, 0xA5);
  EXPECT_EQ(f.exclusions,
            (std::vector<std::pair<uint16_t, uint16_t>>{{0, 0x7F}, {0xFF60, 0xFFDF}}));
  EXPECT_TRUE(f.hasRotation);
  EXPECT_EQ(f.descender, -200);
}

// Damaged header and character data: each answers its error and reads
// nothing outside the bytes given (each case is copied into a block of its
// own size, so that AddressSanitizer sees any read past it).
TEST(XLFontDecode, LyingLengthsAreErrors) {
  // The explicit length is needed because the literal contains zero bytes; without it the string
  // would stop after the second 0xFF.
  const std::string null("\xFF\xFF\0\0\0\0", 6);
  // An empty tail stands for the regular null segment, so a case that does not pass one is damaged
  // in its segments alone.
  auto header = [&](const std::string& gt, const std::string& tail = "") {
    BE b;
    b.U8(0).U8(0).U16(629).U8(1).U8(0).U16(224).Raw(gt).Raw(tail.empty() ? null : tail);
    return b.Str();
  };
  // The size and the search values are parameters and not computed from the directory, so that a
  // case can make any one of them disagree with the rest.
  auto gt = [](uint16_t n, uint16_t search, uint16_t selector, uint16_t shift,
               const std::string& directory, uint32_t size) {
    return BE()
        .Raw("GT")
        .U32(size)
        .U32(0x00010000)
        .U16(n)
        .U16(search)
        .U16(selector)
        .U16(shift)
        .Raw(directory)
        .Str();
  };
  // The sound record the cases start from: head at 12 + 16 = 28 with 56 bytes, which needs a
  // segment of 84. Declaring 48 instead puts the table's end past the segment.
  const std::string one = BE().Tag("head").U32(0).U32(28).U32(56).Str();
  // Each case should break one rule and keep the others, so that the expected check answers first.
  // The 200-table directory has search values right for 200, and fails because 12 + 3200 bytes do
  // not fit in 28. The wrapping offset 0xFFFFFFF0 plus 0x20 is 0x10 in 32 bits, which a sum of
  // that width would take for a position inside the segment.
  const struct {
    const char* what;
    std::string data;
    const char* error;  // the start of the expected error
  } headers[] = {
      {"short header", std::string("\0\0\x02\x75\x01", 5), "font header shorter"},
      {"no null segment", header("").substr(0, 8), "segment header past"},
      {"segment larger than the data", header(gt(1, 16, 0, 0, one, 5000)), "segment of 5000"},
      {"directory past the segment", header(gt(200, 16 * 128, 7, 16 * 72, one, 28)),
       "GT directory past"},
      {"table past the segment", header(gt(1, 16, 0, 0, one + std::string(20, 'h'), 48)),
       "GT table 'head' outside"},
      {"table offset wrapping",
       header(gt(1, 16, 0, 0, BE().Tag("head").U32(0).U32(0xFFFFFFF0).U32(0x20).Str(), 28)),
       "GT table 'head' outside"},
      {"table over the directory",
       header(gt(1, 16, 0, 0, BE().Tag("head").U32(0).U32(4).U32(8).Str(), 28)),
       "GT table 'head' outside"},
      {"wrong search values", header(gt(1, 32, 1, 0, one + std::string(56, 'h'), 84)),
       "GT offset table of 1 tables"},
      {"unsorted directory",
       header(gt(2, 32, 1, 0,
                 BE().Tag("maxp").U32(0).U32(44).U32(4).Tag("head").U32(0).U32(48).U32(4).Str() +
                     "mmmmhhhh",
                 52)),
       "GT directory not sorted"},
      {"bytes after the null segment",
       header(gt(1, 16, 0, 0, one + std::string(56, 'h'), 84)) + "x", "1 bytes after"},
      {"null segment with data",
       header(gt(1, 16, 0, 0, one + std::string(56, 'h'), 84),
              std::string("\xFF\xFF\0\0\0\x01", 6)) +
           "z",
       "null segment of 1"},
      {"TrueType without GT", header(""), "TrueType font without GT"},
      {"VE counting more ranges", header(BE().Raw("VE").U32(6).U16(9).U16(0).U16(1).Str()),
       "VE segment of 6 bytes for 9"},
  };
  for (const auto& c : headers) {
    std::vector<uint8_t> exact(c.data.begin(), c.data.end());
    xlfont::Font f;
    const std::string error = xlfont::DecodeFontHeader(exact.data(), exact.size(), &f);
    // Searching backwards from position 0 can match only at the very start, so this tests a
    // prefix; the rest of the message is free to change.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.what << ": " << error;
  }

  // The first block has 14 bytes, for which the size field should be 12; 40 and 2 miss it on
  // either side. A class 2 header needs 12 bytes and gets 10. kBitmapA is a 10-byte header with 4
  // bytes of dots, so keeping 12 leaves 2 bytes, one row of two, and keeping 9 cuts the header
  // itself.
  const struct {
    const char* what;
    uint8_t technology;
    std::string data;
    const char* error;
  } characters[] = {
      {"class 1 size field too large", 1, BE().U8(1).U8(1).U16(40).Zeros(6).Raw("abcd").Str(),
       "size field 40"},
      {"class 1 size field too small", 1, BE().U8(1).U8(1).U16(2).Zeros(6).Raw("abcd").Str(),
       "size field 2"},
      {"class 2 shorter than its header", 1, BE().U8(1).U8(2).U16(8).Zeros(6).Str(),
       "TrueType character shorter"},
      {"class 3", 1, BE().U8(1).U8(3).U16(8).Zeros(6).Str(),
       "TrueType character of format 1 class 3"},
      {"bitmap format in a TrueType font", 1, kBitmapA, "TrueType character of format 0"},
      {"bitmap rows missing", 254, kBitmapA.substr(0, 12), "2 bitmap bytes for 10 x 2"},
      {"bitmap larger than its box", 254, kBitmapA + "x", "5 bitmap bytes"},
      {"bitmap header cut", 254, kBitmapA.substr(0, 9), "bitmap character shorter"},
      {"one byte", 1, "\x01", "character block shorter"},
  };
  for (const auto& c : characters) {
    std::vector<uint8_t> exact(c.data.begin(), c.data.end());
    xlfont::Character ch;
    const std::string error =
        xlfont::DecodeCharacter(exact.data(), exact.size(), c.technology, &ch);
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.what << ": " << error;
  }
}

TEST(XLFontDecode, StreamsWhoseBlocksLieOrEndEarlyAreErrors) {
  // These streams are wrong in how operators, attributes and data fit together, while the tables
  // of the previous test damage the font data itself. The last case joins the two: 30 bytes hold
  // the 8-byte start and a segment header announcing 148 bytes, of which 16 are there.
  const struct {
    const char* what;
    XLBytes stream;
    const char* error;  // contained in the job's error
  } cases[] = {
      {"header length above its data",
       XLBytes().Name("0TTX").UByte(0, 0xA9).Op(0x4F).UInt16(100, 0xA7).Op(0x50).Data("abc").Op(
           0x51),
       "FontHeaderLength 100 with 3 bytes"},
      {"ReadFontHeader without data",
       XLBytes().Name("0TTX").UByte(0, 0xA9).Op(0x4F).UInt16(3, 0xA7).Op(0x50).Op(0x51),
       "ReadFontHeader without its data"},
      {"character size above its data",
       XLBytes()
           .Header("0TTX", TrueTypeHeader())
           .Name("0TTX")
           .Op(0x52)
           .UInt16('A', 0xA2)
           .UInt16(30, 0xA3)
           .Op(0x53)
           .Data(Class1(0, 1, 1, ""))
           .Op(0x54),
       "CharDataSize 30 with 10 bytes"},
      {"characters of a font never downloaded",
       XLBytes().Name("0TTY").Op(0x52).Char('A', Class1(0, 1, 1, "")).Op(0x54), "not downloaded"},
      {"characters after the font's removal",
       XLBytes().Header("0TTX", TrueTypeHeader()).Name("0TTX").Op(0x55).Name("0TTX").Op(0x52),
       "not downloaded"},
      {"header without its end",
       XLBytes().Header("0TTX", TrueTypeHeader()).Name("0TTX").UByte(0, 0xA9).Op(0x4F),
       "font header without EndFontHeader"},
      {"another operator inside a header",
       XLBytes().Name("0TTX").UByte(0, 0xA9).Op(0x4F).Text("", "A"),
       "operator inside a font header"},
      {"a lying header inside a good stream",
       XLBytes().Header("0TTX", TrueTypeHeader().substr(0, 30)), "font \"0TTX\": segment of"},
  };
  for (const auto& c : cases) {
    const xlfont::Job job = xlfont::Decode(c.stream.Stream());
    EXPECT_FALSE(job.ok) << c.what;
    // The message is searched as a whole and not from its start, because the job may put context
    // such as the font's name before the cause.
    EXPECT_NE(job.error.find(c.error), std::string::npos) << c.what << ": " << job.error;
  }

  // Every cut inside a download, from its BeginFontHeader's first attribute
  // to its EndChar, leaves a block open or data short: an error, and no read
  // past the cut.
  const XLBytes whole = SampleJob();
  XLBytes first;
  first.Header("0TTTiny", TrueTypeHeader(), 50);
  // The added 1 makes the last cut fall right after the data of 'B', where every block is complete
  // but the closing operator is still missing. The pieces must repeat those of SampleJob()
  // exactly, or the sum no longer matches its stream.
  const size_t end = 1 + first.Size() + XLBytes().Name("0TTTiny").Op(0x52).Size() +
                     XLBytes().Char(0xFFFF, Class1(0, 500, 0, "")).Size() +
                     XLBytes().Char('A', Class1(10, 600, 1, kGlyphA)).Size() +
                     XLBytes().Char('B', Class2(-3, 700, 45, 2, "")).Size();
  for (size_t cut = 1; cut < end; ++cut) {
    if (cut == first.Size()) continue;  // right after EndFontHeader: a whole stream
    std::vector<uint8_t> prefix(whole.Stream().begin(), whole.Stream().begin() + cut);
    const xlfont::Job job = xlfont::Decode(prefix);
    EXPECT_FALSE(job.ok) << "cut at " << cut;
  }
}

// Any byte of a job changed to 0x00, 0x7F or 0xFF: the reader, the order
// check and the rebuild answer without reading outside what they were given.
TEST(XLFontDecode, ADamagedByteAnywhereIsReadSafely) {
  const std::vector<uint8_t> whole = SampleJob().Stream();
  size_t failed = 0;
  for (size_t at = 0; at < whole.size(); ++at) {
    for (uint8_t value : {0x00, 0x7F, 0xFF}) {
      // A fresh copy for each value keeps the damage to a single byte.
      std::vector<uint8_t> damaged = whole;
      damaged[at] = value;
      const xlfont::Job job = xlfont::Decode(damaged);
      failed += !job.ok;
      // The check and the rebuild run even when decoding failed, since the job may then hold fonts
      // that were read only in part. Their answers are ignored; what counts is that they return.
      xlfont::DownloadOrderFaults(job);
      for (const xlfont::Font& f : job.fonts) {
        std::string error;
        xlfont::RebuildTrueType(f, &error);
      }
    }
  }
  // There are three tries for each byte, so more than a third of them must fail. A reader that
  // accepted nearly everything would not pass, while harmless changes, or a value equal to the old
  // byte, are allowed for.
  EXPECT_GT(failed, whole.size());
}

TEST(XLFontDecode, OrderFaultsOfAJob) {
  // Leaves the character sequence open, so each user adds its characters and then closes it with
  // Op(0x54).
  auto header = [](XLBytes& x, const char* name) {
    x.Header(name, TrueTypeHeader()).Name(name).Op(0x52).Char(0xFFFF, Class1(0, 500, 0, ""));
  };
  // A composite 'C' (glyph 3) of glyphs 1 and 4.
  const std::string composite = ttftest::CompositeGlyph({1, 4});
  // Each stream decodes without error and is wrong, if at all, only in the order of its parts. A
  // case with a fault expects exactly one, so a single mistake must not be reported twice.
  const struct {
    const char* what;
    XLBytes stream;
    const char* fault;  // empty: none
  } cases[] = {
      {"a code shown before it is sent",
       [&] {
         XLBytes x;
         header(x, "0TTA");
         x.Op(0x54)
             .Text("0TTA", "A")
             .Name("0TTA")
             .Op(0x52)
             .Char('A', Class1(0, 1, 1, kGlyphA))
             .Op(0x54);
         return x;
       }(),
       "code 65 shown before it was sent"},
      {"a code sent twice",
       [&] {
         XLBytes x;
         header(x, "0TTA");
         x.Char('A', Class1(0, 1, 1, kGlyphA)).Char('A', Class1(0, 1, 1, kGlyphA)).Op(0x54);
         return x;
       }(),
       "code 65 sent twice"},
      {"a code sent again after RemoveFont and a new header",
       [&] {
         // The removal has to clear what was recorded as sent: the same name, glyph and code then
         // go out again without a fault.
         XLBytes x;
         header(x, "0TTA");
         x.Char('A', Class1(0, 1, 1, kGlyphA)).Op(0x54).Text("0TTA", "A").Name("0TTA").Op(0x55);
         header(x, "0TTA");
         x.Char('A', Class1(0, 1, 1, kGlyphA)).Op(0x54).Text("0TTA", "A");
         return x;
       }(),
       ""},
      {"a header again while the font is on the printer",
       [&] {
         // The repeated header also brings glyph 0 a second time, yet the header is the single
         // fault expected.
         XLBytes x;
         header(x, "0TTA");
         x.Op(0x54);
         header(x, "0TTA");
         x.Op(0x54);
         return x;
       }(),
       "header sent again while on the printer"},
      {"a text in a removed font",
       [&] {
         XLBytes x;
         header(x, "0TTA");
         x.Char('A', Class1(0, 1, 1, kGlyphA)).Op(0x54).Name("0TTA").Op(0x55).Text("0TTA", "A");
         return x;
       }(),
       "text after its removal"},
      {"a composite whose component is missing",
       [&] {
         // The composite's components matter when it is shown, not when it is sent. Glyph 1
         // arrives after 'C' but before the text and is fine; glyph 4 never arrives.
         XLBytes x;
         header(x, "0TTA");
         x.Char('C', Class1(0, 1, 3, composite)).Char(0xFFFF, Class1(0, 1, 1, kGlyphA)).Op(0x54);
         x.Text("0TTA", "C");
         return x;
       }(),
       "component glyph 4 of code 67 shown before it was sent"},
      {"a composite with its components",
       [&] {
         // Glyph 4 is a composite that names itself, so following components must stop at a glyph
         // already visited or it would not end.
         XLBytes x;
         header(x, "0TTA");
         x.Char('C', Class1(0, 1, 3, composite)).Char(0xFFFF, Class1(0, 1, 1, kGlyphA));
         x.Char(0xFFFF, Class1(0, 1, 4, ttftest::CompositeGlyph({4}))).Op(0x54).Text("0TTA", "C");
         return x;
       }(),
       ""},
      {"a component glyph sent twice",
       [&] {
         // Both have code 0xFFFF, which may repeat, so the duplicate has to be recognised by its
         // glyph id.
         XLBytes x;
         header(x, "0TTA");
         x.Char(0xFFFF, Class1(0, 1, 1, kGlyphA)).Char(0xFFFF, Class1(0, 1, 1, kGlyphA)).Op(0x54);
         return x;
       }(),
       "glyph 1 sent twice"},
      {"a printer font", XLBytes().Text("Courier", "AB"), ""},
  };
  for (const auto& c : cases) {
    const xlfont::Job job = xlfont::Decode(c.stream.Stream());
    ASSERT_TRUE(job.ok) << c.what << ": " << job.error;
    const std::vector<std::string> faults = xlfont::DownloadOrderFaults(job);
    if (*c.fault == 0) {
      // faults.front() is evaluated only when the expectation fails, which is when the list has an
      // element.
      EXPECT_TRUE(faults.empty()) << c.what << ": " << faults.front();
    } else {
      ASSERT_EQ(faults.size(), 1u) << c.what;
      EXPECT_NE(faults[0].find(c.fault), std::string::npos) << c.what << ": " << faults[0];
    }
  }
}

// The rebuilt file of the hand-written download loads with FreeType, with
// the glyph outline and metrics of the character blocks.
TEST(XLFontDecode, RebuiltTrueTypeLoadsWithTheCharactersGlyphsAndMetrics) {
  const xlfont::Job job = xlfont::Decode(SampleJob().Stream());
  ASSERT_TRUE(job.ok) << job.error;
  std::string error;
  // FreeType reads a memory face straight from this buffer and does not copy it, so the string
  // must stay alive and unchanged until FT_Done_Face.
  const std::string file = xlfont::RebuildTrueType(job.fonts[0], &error);
  ASSERT_FALSE(file.empty()) << error;
  FT_Library library;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face face;
  ASSERT_EQ(FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(file.data()),
                               static_cast<FT_Long>(file.size()), 0, &face),
            0);
  // The count comes from maxp, not from the characters sent, which were just three.
  EXPECT_EQ(face->num_glyphs, 5);
  EXPECT_EQ(FT_Get_Char_Index(face, 'A'), 1u);
  EXPECT_EQ(FT_Get_Char_Index(face, 'B'), 2u);
  // FT_LOAD_NO_SCALE keeps font units, so the advance and the points compare directly with the
  // numbers in the character blocks.
  ASSERT_EQ(FT_Load_Glyph(face, 1, FT_LOAD_NO_SCALE), 0);
  EXPECT_EQ(face->glyph->metrics.horiAdvance, 600);
  EXPECT_EQ(face->glyph->outline.n_points, 3);
  EXPECT_EQ(face->glyph->outline.points[1].x, 90);
  EXPECT_EQ(face->glyph->outline.points[1].y, 120);
  ASSERT_EQ(FT_Load_Glyph(face, 2, FT_LOAD_NO_SCALE), 0);
  EXPECT_EQ(face->glyph->metrics.horiAdvance, 700);
  // Vertical metrics must be in the rebuilt file; 'B', the class 2 character, is the one that
  // carries a top side bearing.
  EXPECT_TRUE(FT_HAS_VERTICAL(face));
  FT_Done_Face(face);
  FT_Done_FreeType(library);

  // A bitmap font has no tables to rebuild from: the answer is an empty string, with the reason in
  // error.
  EXPECT_EQ(xlfont::RebuildTrueType(job.fonts[1], &error), "");
  EXPECT_EQ(error, "not a TrueType download");
}

// One face in two styles, two downloads from two files: each download's
// glyphs are compared with the file its own name maps to, not with the
// first file loaded under the shared face name.
TEST(XLFontDecode, EachDownloadOfAFaceRendersAgainstItsOwnFile) {
  // A triangle (10, 0), (right, 0), (right, 120) of on-curve points.
  auto triangle = [](uint8_t right) {
    // Coordinates are stored as steps from the previous point, in one unsigned byte each, so right
    // must be at least 10. For 60 the x steps are 10, 50 and 0, and the y steps 0, 0 and 120.
    return BE()
        .I16(1)
        .I16(10)
        .I16(0)
        .I16(right)
        .I16(120)
        .U16(2)
        .U16(0)
        .Raw("\x37\x37\x37")
        .U8(10)
        .U8(uint8_t(right - 10))
        .U8(0)
        .U8(0)
        .U8(0)
        .U8(120)
        .Str();
  };
  // The regular style's 'A' is narrow, the bold one's wide.
  XLBytes x;
  // Both fonts use the same code, glyph id and advance width, so nothing but the outline tells
  // them apart.
  for (auto [name, right] : {std::pair<std::string, uint8_t>{"0TTTiny", 60}, {"1TTTiny", 200}}) {
    x.Header(name, TrueTypeHeader());
    x.Name(name).Op(0x52);
    x.Char(0xFFFF, Class1(0, 500, 0, ""));
    x.Char('A', Class1(10, 600, 1, triangle(right)));
    x.Op(0x54);
    x.Text(name, "A");
  }
  const xlfont::Job job = xlfont::Decode(x.Stream());
  ASSERT_TRUE(job.ok) << job.error;
  ASSERT_EQ(job.fonts.size(), 2u);
  ASSERT_EQ(job.fonts[0].FaceName(), job.fonts[1].FaceName());
  // mkdtemp writes the final name into this array, so it must be writable and not a pointer to a
  // literal.
  char folder[] = "/tmp/kvxlfont-XXXXXX";
  ASSERT_TRUE(mkdtemp(folder));
  std::vector<std::string> files;
  for (const xlfont::Font& f : job.fonts) {
    std::string error;
    const std::string bytes = xlfont::RebuildTrueType(f, &error);
    ASSERT_FALSE(bytes.empty()) << error;
    // The first three characters of the names, 0TT and 1TT, differ, so the two files do not
    // overwrite each other although the face name is the same.
    files.push_back(std::string(folder) + "/" + f.name.substr(0, 3) + ".ttf");
    FILE* out = std::fopen(files.back().c_str(), "wb");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), out), bytes.size());
    std::fclose(out);
  }
  // The comparison takes paths, which is why the rebuilt fonts were written to disk. With each
  // name mapped to its own file, both downloads must match.
  EXPECT_EQ(xlfont::ExpectDownloadsRenderLikeOriginal(
                x.Stream(), {{"0TTTiny", files[0]}, {"1TTTiny", files[1]}}, {13, 50}),
            2u);
  {
    // Each file named for the other download: both differ.
    ::testing::TestPartResultArray failures;
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
    // The reporter collects this thread's failures in the array while it is in scope, so the
    // mismatches provoked here do not count against the test.
    xlfont::ExpectDownloadsRenderLikeOriginal(x.Stream(),
                                              {{"0TTTiny", files[1]}, {"1TTTiny", files[0]}}, {50});
    bool first = false, second = false;
    for (int i = 0; i < failures.size(); ++i) {
      const std::string message = failures.GetTestPartResult(i).message();
      first = first || message.find("0TTTiny code 65") != std::string::npos;
      second = second || message.find("1TTTiny code 65") != std::string::npos;
    }
    EXPECT_TRUE(first && second) << failures.size() << " failures";
  }
  // The files go first, because rmdir removes only an empty directory.
  for (const std::string& file : files) unlink(file.c_str());
  rmdir(folder);
}

}  // namespace
