// The text path's angles, lengths, charsets and font-file lookups.
#include "render/device/nttextmath.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks the text path's arithmetic and font lookups against small tables of expected values and
// against font files built in memory. The helpers stack: Bytes appends big-endian numbers,
// NameTable uses it to lay out one 'name' table, and FontFile wraps such tables in directories
// and, on request, a collection header. Data then hands the finished string to the lookups as raw
// bytes. The strings hold real offsets, so the expected directory positions in the tests follow
// from the sizes written here.
struct Bytes {
  std::string s;
  // The high byte goes first, as TrueType files store numbers: 0x0409 becomes 04 09. Bits above
  // the lower sixteen are dropped.
  Bytes& U16(uint32_t v) {
    s += char(v >> 8);
    s += char(v);
    return *this;
  }
  Bytes& U32(uint32_t v) { return U16(v >> 16).U16(v & 0xFFFF); }
  Bytes& Text(const std::string& t) {
    s += t;
    return *this;
  }
};

// A 'name' table of (platform, encoding, language, name id, UTF-16 text) records.
struct NameRecord {
  uint16_t platform, encoding, language, id;
  std::u16string text;
};
std::string NameTable(const std::vector<NameRecord>& records) {
  Bytes head, strings;
  // The last header word is where the string area starts: 6 header bytes plus 12 per record, so 18
  // for one record and 30 for two.
  head.U16(0)
      .U16(static_cast<uint32_t>(records.size()))
      .U16(static_cast<uint32_t>(6 + 12 * records.size()));
  for (const NameRecord& r : records) {
    // The length counts bytes, not characters, so "Alpha Sans" gives 20. The offset is the string
    // area's size before this text is appended, which is why the record must be written first.
    head.U16(r.platform)
        .U16(r.encoding)
        .U16(r.language)
        .U16(r.id)
        .U16(static_cast<uint32_t>(2 * r.text.size()))
        .U16(static_cast<uint32_t>(strings.s.size()));
    for (char16_t c : r.text) strings.U16(c);
  }
  return head.s + strings.s;
}

// A file of fonts, each only a directory with its 'name' table; a
// collection when there is more than one member or `collection` is set.
std::string FontFile(const std::vector<std::string>& names, bool collection) {
  Bytes out;
  std::vector<uint32_t> dirs;
  // A two-member collection starts with 20 bytes: 12 fixed ones and a 4-byte directory offset per
  // member. A single font has no such header, and its directory sits at 0.
  const uint32_t header = collection ? 12 + 4 * static_cast<uint32_t>(names.size()) : 0;
  uint32_t at = header;
  for (const std::string& n : names) {
    dirs.push_back(at);
    // A member takes 12 bytes of directory header, 16 for its one table record, then the table
    // itself. These sizes must match what the second loop writes, or the offsets in dirs point at
    // the wrong bytes.
    at += 12 + 16 + static_cast<uint32_t>(n.size());
  }
  if (collection) {
    out.Text("ttcf").U32(0x00010000).U32(static_cast<uint32_t>(names.size()));
    for (uint32_t d : dirs) out.U32(d);
  }
  for (size_t i = 0; i < names.size(); ++i) {
    out.U32(0x00010000).U16(1).U16(16).U16(0).U16(0);
    // The table offset counts from the start of the file, not of the member, hence dirs[i] plus
    // the 28 directory bytes.
    out.Text("name").U32(0).U32(dirs[i] + 28).U32(static_cast<uint32_t>(names[i].size()));
    out.Text(names[i]);
  }
  return out.s;
}
// The pointer borrows the string's storage, so the string has to outlive the lookup; the tests
// keep it in a named variable.
const uint8_t* Data(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

TEST(TextMath, VectorAngleInEightDirections) {
  const struct {
    int32_t x, y, degrees;
  } cases[] = {{0, 5760, 0},     {5760, 0, 90},       {0, -5760, 180}, {-5760, 0, 270},
               {1, 1, 45},       {1, -1, 135},        {-1, -1, 225},   {-1, 1, 315},
               {2886, 4999, 30}, {100000, 100000, 45}};
  // Angles grow clockwise from the positive y axis, so (5760, 0) is 90. The vector (2886, 4999)
  // lies a hair under 30 degrees and must still give 30, which plain truncation would miss.
  for (const auto& c : cases) EXPECT_EQ(VectorAngle(c.x, c.y), c.degrees) << c.x << "," << c.y;
}

TEST(TextMath, VectorLengthIsTheSmallestCoveringInteger) {
  const struct {
    int32_t x, y, r;
  } cases[] = {
      {3, 4, 5}, {1, 1, 2}, {0, -7, 7}, {-9, 0, 9}, {65535, 65535, 92681}, {2000000, 1, 2000001}};
  // Lengths round up: 65535 by 65535 is about 92680.49 and gives 92681, and (2000000, 1) is barely
  // longer than 2000000 yet gives 2000001.
  for (const auto& c : cases) EXPECT_EQ(VectorLength(c.x, c.y), c.r) << c.x << "," << c.y;
}

TEST(TextMath, CharsetsCodePagesAndSymbolSets) {
  const std::pair<uint8_t, int32_t> sets[] = {{0, 4},    {2, 3},    {128, 17}, {129, 21}, {130, 22},
                                              {136, 23}, {238, 5},  {161, 7},  {162, 6},  {177, 8},
                                              {178, 9},  {186, 12}, {204, 14}, {222, 15}, {77, 0}};
  for (auto [c, s] : sets) EXPECT_EQ(CharsetToSymbolSet(c, ""), s) << int(c);
  // The second name's literal is split because a hex escape takes in every hex digit that follows,
  // so the digits 2312 would otherwise join \xC2. "Song" has no GB marking at all and shows that
  // 19 is the fallback.
  const std::pair<const char*, int32_t> gb[] = {
      {"Song GB2312", 18},
      {"@\xA3\xC7\xA3\xC2"
       "2312",
       18},
      {"\xA3\xC7\xA3\xC2\xA3\xB2\xA3\xB3\xA3\xB1\xA3\xB2", 18},
      {"\xA3\xC7\xA3\xC2 GB2312", 19},  // the first wide GB decides
      {"Song", 19}};
  for (auto [name, s] : gb) EXPECT_EQ(CharsetToSymbolSet(134, name), s) << name;
  // The results feed the table above: page 932 gives charset 128, which maps to symbol set 17.
  // Page 437 stands for the unknown ones.
  const std::pair<uint32_t, uint8_t> pages[] = {{874, 222},  {932, 128},  {936, 134},  {949, 129},
                                                {950, 136},  {1250, 238}, {1251, 204}, {1252, 0},
                                                {1253, 161}, {1254, 162}, {1255, 177}, {1256, 178},
                                                {1257, 186}, {1361, 130}, {437, 255}};
  for (auto [p, c] : pages) EXPECT_EQ(CodePageToCharset(p), c) << p;
}

TEST(TextMath, CoverageTableSegments) {
  // Segments 0x20-0x7E, 0xA0-0xFF, 0xFFFF-0xFFFF.
  const uint16_t table[] = {5 + 3 + 1 + 3, 6, 4, 1, 2, 0x7E, 0xFF, 0xFFFF, 0, 0x20, 0xA0, 0xFFFF};
  for (uint16_t c : {0x20, 0x41, 0x7E, 0xA0, 0xFF, 0xFFFF})
    EXPECT_TRUE(IsCharacterCovered(c, table)) << c;
  // These values sit just outside the segments: 0x9F is below the end 0xFF but also below that
  // segment's start 0xA0.
  for (uint16_t c : {0x1F, 0x7F, 0x9F, 0x100}) EXPECT_FALSE(IsCharacterCovered(c, table)) << c;
  EXPECT_FALSE(IsCharacterCovered(0x41, nullptr));
  // With 100 segments the start codes would begin at word 106, far past the six words that exist.
  const uint16_t lying[] = {6, 200, 0, 0, 0, 0xFF};  // claims 100 segments
  EXPECT_FALSE(IsCharacterCovered(0x41, lying));
}

TEST(TextMath, CollectionMemberByFullName) {
  const std::string first = NameTable({{3, 1, 0x409, 4, u"Alpha Sans"}});
  // The platform 1 record comes first, so the lookup has to go past it to reach the platform 3
  // name.
  const std::string second = NameTable({{1, 0, 0, 4, u"Beta"}, {3, 1, 0x409, 4, u"Beta Serif"}});
  const std::string ttc = FontFile({first, second}, true);
  // The 20-byte collection header, the first member's 28 directory bytes and its 38-byte name
  // table put the second directory at 86.
  const uint32_t secondDirectory = 12 + 8 + 28 + static_cast<uint32_t>(first.size());
  EXPECT_EQ(FindFontInCollection(Data(ttc), ttc.size(), u"Beta Serif"), secondDirectory);
  // A leading @, which Windows puts before the names of vertical faces, does not take part in the
  // match.
  EXPECT_EQ(FindFontInCollection(Data(ttc), ttc.size(), u"@Beta Serif"), secondDirectory);
  EXPECT_EQ(FindFontInCollection(Data(ttc), ttc.size(), u"Alpha Sans"), 20u);
  EXPECT_EQ(FindFontInCollection(Data(ttc), ttc.size(), u"Gamma"), 0u);
  const std::string single = FontFile({second}, false);
  EXPECT_EQ(FindFontInCollection(Data(single), single.size(), u"Beta Serif"), 0u);
  // Cut anywhere, the file answers 0 and is never read past its end.
  for (size_t n = 0; n < ttc.size(); ++n) {
    // The copy is exactly n bytes long, so a read past the cut leaves the allocation, where a
    // memory checker can see it. "Beta Serif" ends the file, so even the loss of one byte breaks
    // the match.
    std::vector<uint8_t> cut(ttc.begin(), ttc.begin() + static_cast<std::ptrdiff_t>(n));
    const uint32_t got = FindFontInCollection(cut.data(), cut.size(), u"Beta Serif");
    EXPECT_TRUE(got == 0 || n == ttc.size()) << n;
  }
}

TEST(TextMath, CodePageFromTheNameTablesLanguage) {
  const struct {
    uint16_t language;
    uint32_t page;
  } cases[] = {{0x0404, 950}, {0x0C04, 950}, {0x0804, 936}, {0x1004, 936},
               {0x0411, 932}, {0x0412, 949}, {0x0409, 0}};
  for (const auto& c : cases) {
    // The name id is 1 here and 4 in the collection below, so the page must not depend on the
    // record being a full name.
    const std::string file = FontFile({NameTable({{3, 1, c.language, 1, u"x"}})}, false);
    EXPECT_EQ(CodePageFromNameTable(Data(file), file.size()), c.page) << c.language;
  }
  // The second member of a collection gives the page when the first has none.
  const std::string ttc =
      FontFile({NameTable({{3, 1, 0x0409, 4, u"a"}}), NameTable({{3, 1, 0x0804, 4, u"b"}})}, true);
  EXPECT_EQ(CodePageFromNameTable(Data(ttc), ttc.size()), 936u);
  // A string area offset outside the table, or a count of 0, is no table.
  std::string bad = NameTable({{3, 1, 0x0804, 1, u"x"}});
  // Byte 5 is the low half of the string area offset: 18 becomes 240, beyond the 20-byte table.
  bad[5] = char(0xF0);
  const std::string file = FontFile({bad}, false);
  EXPECT_EQ(CodePageFromNameTable(Data(file), file.size()), 0u);
}

}  // namespace
