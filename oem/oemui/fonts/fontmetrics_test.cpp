// Font metrics: which metric files a language accepts and under what name,
// the cartridge walk, and the UFM record, checked against values worked out
// by hand from the record's layout.
#include "oem/oemui/fonts/fontmetrics.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstring>

#include "testing/pfmbuilder.h"

namespace {

using kvfonts::PfmReader;
using kvtest::PfmSpec;

const char kPcl5[] = "\x1B(s0p10h12v0s0b4099T";

PfmSpec Fixed(const std::string& selection) {
  PfmSpec s;
  s.selection = selection;
  return s;
}

std::string NameFor(const std::vector<uint8_t>& pfm, DWORD pdl) {
  std::string name;
  if (!kvfonts::PfmDisplayName(PfmReader(pfm.data(), pfm.size()), pdl, &name)) return "<refused>";
  return name;
}

uint32_t U32(const std::vector<BYTE>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t U16(const std::vector<BYTE>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

TEST(FontMetrics, EachLanguageAcceptsItsOwnCommandsUnderItsName) {
  struct Case {
    const char* selection;
    const char* face;
    DWORD pdl;
    const char* name;
  };
  const Case cases[] = {
      {kPcl5, "Courier", 1, "Courier 12pt"},
      {kPcl5, "Courier", 2, "<refused>"},
      {"\x1B(s1p12.5v0s3b4148T", "Univers", 1, "Univers 13pt"},  // 12.5 rounds up
      {"\x1B(s1p12.4V0s3b4148T", "Univers", 1, "Univers 12pt"},  // capital V
      {"\x1B(s1p#HEIGHTv0s3b4148T", "Univers", 1, "Univers"},    // scalable
      {"\x1B(s1p0v0s3b4148T", "Univers", 1, "Univers"},          // height 0
      {"\x1B(s1p4148T", "Univers", 1, "Univers"},                // no height
      {"!R!FONT!Univers!", "Univers", 2, "Univers"},
      {"!R!FONT!Univers!", "Univers", 1, "<refused>"},
      {"\x1B(s1p10v4148T~XL~!R!Univers!", "Univers", 1, "Univers 10pt"},
      {"\x1B(s1p10v4148T~XL~!R!Univers!", "Univers", 2, "Univers"},
      {"xx~XL~\x1B(s9v", "Odd", 1, "Odd 9pt"},  // the command after the marker
      {kPcl5, "Courier", 3, "<refused>"},       // PostScript
      {kPcl5, "Courier", 4, "<refused>"},       // PCL 3
  };
  for (const Case& c : cases) {
    PfmSpec s = Fixed(c.selection);
    s.face = c.face;
    EXPECT_EQ(NameFor(kvtest::BuildPfm(s), c.pdl), c.name) << c.selection << " " << c.pdl;
  }
  PfmSpec none = Fixed(kPcl5);
  none.driverInfo = false;
  EXPECT_EQ(NameFor(kvtest::BuildPfm(none), 1), "<refused>");
  none.driverInfo = true;
  none.selectionString = false;
  EXPECT_EQ(NameFor(kvtest::BuildPfm(none), 1), "<refused>");
  // Face names are cut at 79 characters.
  PfmSpec longFace = Fixed("\x1B(s#HEIGHTv");
  longFace.face = std::string(100, 'F');
  EXPECT_EQ(NameFor(kvtest::BuildPfm(longFace), 1), std::string(79, 'F'));
}

TEST(FontMetrics, SelectionCommandsPerLanguage) {
  const std::string both = "\x1B(s1p10v4148T~XL~!R!FONT!Univers!";
  EXPECT_EQ(kvfonts::SelectionCommand(both, 1), "\x1B(s1p10v4148T");
  EXPECT_EQ(kvfonts::SelectionCommand(both, 2), "FONT");
  EXPECT_EQ(kvfonts::SelectionCommand("!R!FONT", 2), "FONT");  // to the end
  EXPECT_EQ(kvfonts::SelectionCommand("!R", 2), "");           // no second "!"
  EXPECT_EQ(kvfonts::SelectionCommand("ab~XL~\x1B(s3B", 1), "\x1B(s3B");
}

TEST(FontMetrics, OffsetsPastTheFontOrItsDeclaredSizeAreAbsent) {
  std::vector<uint8_t> pfm = kvtest::BuildPfm(Fixed(kPcl5));
  // dfSize cut before the driver information: the PFM has none.
  std::vector<uint8_t> cut = pfm;
  kvtest::Put32(&cut, 2, 140);
  EXPECT_EQ(NameFor(cut, 1), "<refused>");
  // A dfSize past the file is bounded by the file.
  std::vector<uint8_t> big = pfm;
  kvtest::Put32(&big, 2, 0xFFFFFFF0u);
  EXPECT_EQ(NameFor(big, 1), "Courier 12pt");
  // A face name running to the end of the file stops there.
  std::vector<uint8_t> open = pfm;
  open.pop_back();
  kvtest::Put32(&open, 2, static_cast<uint32_t>(open.size()));
  EXPECT_EQ(NameFor(open, 1), "Courier 12pt");
  EXPECT_EQ(NameFor(std::vector<uint8_t>(pfm.begin(), pfm.begin() + 5), 1), "<refused>");
}

TEST(FontMetrics, TheCartridgeWalkStaysInsideTheFile) {
  const std::vector<uint8_t> a = kvtest::BuildPfm(Fixed(kPcl5));
  PfmSpec second = Fixed("\x1B(s1p14v4148T");
  second.face = "Univers";
  const std::vector<uint8_t> b = kvtest::BuildPfm(second);
  std::vector<uint8_t> pcm = kvtest::BuildPcm("Cartridge A", {a, b});
  std::string title;
  std::vector<kvfonts::PcmMember> members;
  ASSERT_TRUE(kvfonts::ReadPcm(pcm.data(), pcm.size(), &title, &members));
  EXPECT_EQ(title, "Cartridge A");
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[1].offset, 16 + a.size());
  // An end offset past the file is cut to it; a member of size 0 or one
  // shorter than a header ends the walk.
  std::vector<uint8_t> wide = pcm;
  kvtest::Put32(&wide, 4, 0x7FFFFFFF);
  ASSERT_TRUE(kvfonts::ReadPcm(wide.data(), wide.size(), &title, &members));
  EXPECT_EQ(members.size(), 2u);
  for (uint32_t size : {0u, 100u, 0x7FFFFFFFu}) {
    std::vector<uint8_t> bad = pcm;
    kvtest::Put32(&bad, 16 + a.size() + 2, size);
    ASSERT_TRUE(kvfonts::ReadPcm(bad.data(), bad.size(), &title, &members));
    EXPECT_EQ(members.size(), 1u) << size;
  }
  std::vector<uint8_t> notPcm = pcm;
  notPcm[0] = 0xAD;
  EXPECT_FALSE(kvfonts::ReadPcm(notPcm.data(), notPcm.size(), &title, &members));
}

// A fixed-pitch PCL 5 font: "Courier" 12 points, 300 dpi, characters 32 to
// 126, no EXTTEXTMETRIC and no kerning.
TEST(FontMetrics, AFixedPitchPcl5FontsUfmByteForByte) {
  const std::vector<uint8_t> pfm = kvtest::BuildPfm(Fixed(kPcl5));
  const std::vector<BYTE> ufm = kvfonts::BuildUfm(PfmReader(pfm.data(), pfm.size()), 1,
                                                  kvfonts::AnsiTable::Current(), u"Courier 12pt");
  std::vector<BYTE> want(400, 0);
  auto w16 = [&](size_t at, uint16_t v) { kvtest::Put16(&want, at, v); };
  auto w32 = [&](size_t at, uint32_t v) { kvtest::Put32(&want, at, v); };
  // Header: size, version, code page, glyph set, then the parts' offsets.
  w32(0, 400), w32(4, 0x10000), w32(8, 1252), w32(16, 48), w32(20, 120), w32(28, 384);
  // Driver information at 48: 48 + 20 command bytes + 1; flags 2; type 1;
  // 300 x 300; the command's length and offset; the command at 96.
  w32(48, 69), w32(52, 2), w16(56, 1), w16(60, 300), w16(62, 300), w32(72, 20), w32(76, 48);
  std::memcpy(&want[96], kPcl5, 20);
  // IFIMETRICS at 120: 184 + 24 + two names of 13 characters = 260.
  const size_t i = 120;
  w32(i + 0, 260), w32(i + 4, 24), w32(i + 8, 234), w32(i + 16, 208);
  want[i + 44] = 0;        // jWinCharSet
  want[i + 45] = 2;        // fixed pitch
  w16(i + 46, 400);        // usWinWeight
  w32(i + 48, 0x1483822);  // 0x82822 | 0x401000 | 0x1000000
  w16(i + 52, 0x20), w16(i + 54, 2);
  w16(i + 56, 45);                  // 50 - 5
  w16(i + 60, 40), w16(i + 62, 0);  // |40 + 5 - 45|
  w16(i + 64, 40), w16(i + 66, 0), w16(i + 68, 2), w16(i + 70, 40), w16(i + 72, 0), w16(i + 74, 2);
  w16(i + 76, 30), w16(i + 78, 30);
  w16(i + 84, 7), w16(i + 88, 22), w16(i + 92, 7), w16(i + 96, 22);
  want[i + 108] = 32, want[i + 109] = 126, want[i + 110] = 63, want[i + 111] = 32;
  w16(i + 112, 0x20), w16(i + 114, 0x7E), w16(i + 116, 0x3F), w16(i + 118, 0x20);
  w32(i + 120, 1), w32(i + 128, 300), w32(i + 132, 300), w32(i + 140, 1);
  w32(i + 148, 40), w32(i + 152, 30), w32(i + 156, 0);
  std::memcpy(&want[i + 160], "Unkn", 4);
  want[i + 174] = 5;     // 400 / 100 + 1
  w32(i + 184 + 8, 94);  // glyphs 126 - 32
  const char16_t name[] = u"Courier 12pt";
  for (size_t c = 0; c < 12; ++c) w16(i + 208 + 2 * c, name[c]), w16(i + 234 + 2 * c, name[c]);
  // The width table at 384: one run of 0 glyphs.
  w32(384, 16), w32(388, 1), w16(392, 1), w16(394, 0), w32(396, 16);
  EXPECT_EQ(ufm, want);
}

TEST(FontMetrics, ProportionalWidthsKerningAndTheExtendedMetrics) {
  PfmSpec s = Fixed("!R!FONT!Tms!");
  s.pitchAndFamily = 1;
  s.pixWidth = 0;
  s.weight = 0;
  s.italic = 1;
  s.firstChar = 0x20;
  s.lastChar = 0x99;  // the trade mark sign in code page 1252
  s.defaultChar = 0x79;
  for (int c = 0; c < 0x99 - 0x20 + 2; ++c) s.widths.push_back(static_cast<uint16_t>(10 + c));
  s.etm = true;
  s.etmFields[4] = 8, s.etmFields[5] = 96, s.etmFields[6] = 1000;  // scales, master units
  s.etmFields[11] = -120;                                          // slant
  s.etmFields[16] = 110, s.etmFields[17] = 50;                     // underline offset, width
  s.etmFields[24] = 3;                                             // kern pairs
  s.kerning = {{'T', 'o', -40}, {'A', 'V', -70}, {'L', 'T', -60}, {0x93, 'A', -5}};
  const std::vector<uint8_t> pfm = kvtest::BuildPfm(s);
  const std::vector<BYTE> u = kvfonts::BuildUfm(PfmReader(pfm.data(), pfm.size()), 2,
                                                kvfonts::AnsiTable::Current(), u"Tms");
  ASSERT_FALSE(u.empty());
  EXPECT_EQ(U32(u, 48 + 4), 6u);  // flags 2 | 4 without a pixel width
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&u[96]), 4), "FONT");
  const size_t ifi = U32(u, 20), etm = U32(u, 24), widths = U32(u, 28), kern = U32(u, 32);
  EXPECT_EQ(ifi % 8 + etm % 8 + widths % 8 + kern % 8, 0u);
  EXPECT_EQ(U16(u, ifi + 46), 400);         // weight 0 reads as 400
  EXPECT_EQ(U32(u, ifi + 48), 0x1483822u);  // proportional, scales differ
  EXPECT_EQ(U16(u, ifi + 52), 0x1);         // italic, weight 0 < 400
  EXPECT_EQ(U16(u, ifi + 56), 1000);        // master units
  EXPECT_EQ(static_cast<int16_t>(U16(u, ifi + 102)), -110);
  EXPECT_EQ(U32(u, ifi + 136), 3153u);
  EXPECT_EQ(U32(u, ifi + 140), 10000u);
  EXPECT_EQ(U32(u, ifi + 164), 3u);
  EXPECT_EQ(u[ifi + 175], 9);
  // The ANSI range in UTF-16, as iconv converts code page 1252.
  iconv_t cd = iconv_open("UTF-16LE", "CP1252");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  auto viaIconv = [&](unsigned char c) {
    char in[1] = {static_cast<char>(c)}, out[4] = {};
    char *ip = in, *op = out;
    size_t il = 1, ol = 4;
    iconv(cd, &ip, &il, &op, &ol);
    return static_cast<uint16_t>(static_cast<unsigned char>(out[0]) |
                                 static_cast<unsigned char>(out[1]) << 8);
  };
  EXPECT_EQ(U16(u, ifi + 114), 0x2122);
  EXPECT_EQ(U16(u, ifi + 114), viaIconv(0x99));
  EXPECT_EQ(U16(u, ifi + 116), viaIconv(0x99));  // 0x20 + 0x79
  iconv_close(cd);
  // The EXTTEXTMETRIC with its underline offset negated.
  EXPECT_EQ(static_cast<int16_t>(U16(u, etm + 32)), -110);
  EXPECT_EQ(U16(u, etm + 12), 1000);
  // 123 widths, then a zero.
  EXPECT_EQ(U16(u, widths + 10), 0x99 - 0x20 + 2);
  EXPECT_EQ(U16(u, widths + 16), 10);
  EXPECT_EQ(U16(u, widths + 16 + 2 * 122), 132);
  EXPECT_EQ(U16(u, widths + 16 + 2 * 123), 0);
  // Pairs by second character, then first; code page 1252's 0x93 is U+201C.
  EXPECT_EQ(U32(u, kern), 6u * 4 + 16);
  EXPECT_EQ(U32(u, kern + 4), 4u);
  const uint16_t pairs[][3] = {
      {0x201C, 'A', 0xFFFB}, {'L', 'T', 0xFFC4}, {'A', 'V', 0xFFBA}, {'T', 'o', 0xFFD8}};
  for (int p = 0; p < 4; ++p)
    for (int f = 0; f < 3; ++f) EXPECT_EQ(U16(u, kern + 8 + 6 * p + 2 * f), pairs[p][f]) << p;
  EXPECT_EQ(U32(u, 0), u.size());
  EXPECT_EQ(u.size() % 8, 0u);
}

}  // namespace
