// Small TrueType files for tests (layouts as the published format gives
// them).
#include "testing/sfntbuilder.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace ttftest {

// Builds TrueType tables as big-endian byte strings and joins them into font files for tests. BE
// appends values and returns itself, so a table's layout reads as one chain of calls, and the
// table functions return finished strings. TinyFont::Tables gathers them into a map by tag, which
// BuildSfnt turns into a directory followed by the table data. Tables that describe each other
// must be given matching numbers by the caller, such as the glyph count or the offset format.
// RenamedSfnt works the other way round: it takes a file apart, replaces its name table and builds
// it again.
BE& BE::U8(uint8_t v) {
  fBytes.push_back(static_cast<char>(v));
  return *this;
}
// Wider values are split into halves with the high one first, so 0x4000 is written as 40 00.
BE& BE::U16(uint16_t v) { return U8(v >> 8).U8(v & 0xFF); }
BE& BE::U32(uint32_t v) { return U16(v >> 16).U16(v & 0xFFFF); }
// Takes exactly four bytes, so a shorter tag must be padded with spaces by the caller.
BE& BE::Tag(const char* four) {
  fBytes.append(four, 4);
  return *this;
}
BE& BE::Raw(const std::string& bytes) {
  fBytes += bytes;
  return *this;
}
BE& BE::Zeros(size_t n) {
  fBytes.append(n, '\0');
  return *this;
}

// The map keeps the tags in ascending order, as the directory requires. Data starts after 12
// header bytes and 16 per table: with two tables of 5 and 8 bytes the first lies at 44 and, padded
// to 8, puts the second at 52. Search fields and checksums stay 0.
std::string BuildSfnt(const std::map<std::string, std::string>& tables,
                      const std::map<std::string, std::pair<uint32_t, uint32_t>>& overrides) {
  const uint16_t n = static_cast<uint16_t>(tables.size());
  BE file;
  file.U32(0x00010000).U16(n).U16(0).U16(0).U16(0);
  uint32_t at = 12 + 16u * n;
  std::string body;
  for (const auto& [tag, bytes] : tables) {
    uint32_t offset = at, length = static_cast<uint32_t>(bytes.size());
    // An override changes only the directory entry. The table's bytes stay where they are, so a
    // test can make an entry point outside the file or claim a wrong length.
    if (auto it = overrides.find(tag); it != overrides.end()) {
      offset = it->second.first;
      length = it->second.second;
    }
    file.Tag(tag.c_str()).U32(0).U32(offset).U32(length);
    std::string padded = bytes;
    // Rounds up to a multiple of four, 5 to 8, while the directory keeps the unpadded length.
    padded.resize((bytes.size() + 3) & ~size_t{3}, '\0');
    body += padded;
    at += static_cast<uint32_t>(padded.size());
  }
  return file.Str() + body;
}

// Returns an empty string when the file is not plain TrueType or when a directory entry reaches
// past its end.
std::string RenamedSfnt(const std::string& file, const std::u16string& family) {
  // Reads past the end give 0 rather than touching memory outside the string.
  auto u16 = [&](size_t at) -> uint32_t {
    return at + 2 <= file.size() ? uint32_t(uint8_t(file[at])) << 8 | uint8_t(file[at + 1]) : 0;
  };
  auto u32 = [&](size_t at) { return u16(at) << 16 | u16(at + 2); };
  if (file.size() < 12 || u32(0) != 0x00010000) return {};
  std::map<std::string, std::string> tables;
  for (uint32_t i = 0, n = u16(4); i < n; ++i) {
    const size_t record = 12 + 16 * size_t{i};
    if (record + 16 > file.size()) return {};
    const uint32_t offset = u32(record + 8), length = u32(record + 12);
    // The length is compared with what is left after the offset, because the sum of two 32-bit
    // values could wrap and pass.
    if (offset > file.size() || length > file.size() - offset) return {};
    tables[file.substr(record, 4)] = file.substr(offset, length);
  }
  // A PostScript name may not contain spaces, so they are dropped.
  std::u16string postscript;
  for (char16_t c : family)
    if (c != u' ') postscript.push_back(c);
  // Name ids 1, 2, 4 and 6 are family, style, full name and PostScript name. They stay in
  // ascending order, as the records must be sorted, and their number must equal kCount.
  const std::pair<uint16_t, std::u16string> names[] = {
      {1, family}, {2, u"Regular"}, {4, family}, {6, postscript}};
  BE strings;
  BE records;
  for (const auto& [id, text] : names) {
    // Windows platform, Unicode, US English. The length counts bytes, two per UTF-16 unit.
    records.U16(3).U16(1).U16(0x409).U16(id).U16(static_cast<uint16_t>(text.size() * 2));
    // The offset is the size of the strings so far, so it must be taken before this text is added.
    records.U16(static_cast<uint16_t>(strings.Size()));
    for (char16_t c : text) strings.U16(c);
  }
  constexpr uint16_t kCount = 4;
  BE name;
  // The third field is where the strings begin: 6 header bytes and four records of 12, so 54.
  name.U16(0).U16(kCount).U16(6 + 12 * kCount).Raw(records.Str()).Raw(strings.Str());
  tables["name"] = name.Str();
  return BuildSfnt(tables);
}

// A source that can't be read arrives as an empty string, which RenamedSfnt rejects, so the result
// is false. A folder that can't be created is not reported here but shows up as a failed write.
bool InstallRenamedFont(const std::string& machineDir, const std::string& source,
                        const std::u16string& family, const std::string& fileName) {
  std::ifstream in(source, std::ios::binary);
  const std::string renamed =
      RenamedSfnt(std::string(std::istreambuf_iterator<char>(in), {}), family);
  if (renamed.empty()) return false;
  const std::filesystem::path fonts = std::filesystem::path(machineDir) / "fonts";
  std::error_code ec;
  std::filesystem::create_directories(fonts, ec);
  std::ofstream out(fonts / fileName, std::ios::binary);
  out << renamed;
  return static_cast<bool>(out.flush());
}

// Ten header bytes, then filler that counts on from the current size (0x0A, 0x0B and so on), not
// real outline data. Below 10 the header itself is cut short.
std::string SimpleGlyphOfSize(size_t n) {
  BE b;
  b.I16(1).Zeros(8);
  std::string s = b.Str();
  while (s.size() < n) s += static_cast<char>(s.size() & 0x7F);
  return s.substr(0, n);
}

// Each component takes 8 bytes with zero arguments given as words (0x0001). 0x20 says that another
// component follows, so the last one must not have it.
std::string CompositeGlyphOf(const std::vector<uint16_t>& components) {
  BE b;
  b.I16(-1).Zeros(8);
  for (size_t i = 0; i < components.size(); ++i) {
    const uint16_t more = i + 1 < components.size() ? 0x20 : 0;
    b.U16(static_cast<uint16_t>(0x0001 | more)).U16(components[i]).U16(0).U16(0);
  }
  return b.Str();
}

// The location format must match the offsets GlyfLoca wrote: 0 for halved 16-bit entries, 1 for
// 32-bit ones.
std::string HeadTable(int16_t locationFormat, int16_t xMin, int16_t yMin, int16_t xMax,
                      int16_t yMax) {
  BE t;
  t.U32(0x00010000).U32(0x00010000).U32(0).U32(0x5F0F3CF5).U16(0).U16(1000);
  t.Zeros(16);  // created, modified
  t.I16(xMin).I16(yMin).I16(xMax).I16(yMax);
  t.U16(0).U16(8).I16(2).I16(locationFormat).I16(0);
  return t.Str();  // 54 bytes, indexToLocFormat at 50
}

// Version 0.5, the short form that holds nothing but the glyph count.
std::string MaxpTable(uint16_t glyphs) { return BE().U32(0x00005000).U16(glyphs).Str(); }

// Serves as both hhea and vhea, whose layouts agree in size and in the place of the count.
std::string MetricsHeader(uint16_t longMetrics) {
  BE t;
  t.U32(0x00010000).I16(800).I16(-200).I16(0).U16(1000);
  t.Zeros(22);
  t.U16(longMetrics);
  return t.Str();  // 36 bytes, the count at 34
}

// Glyphs after the last long entry have only a bearing and share that entry's advance. In
// TinyFont's hmtx glyph 4 has advance 700 and bearing 42. MetricsHeader must be given the number
// of long entries.
std::string MetricsTable(const std::vector<std::pair<uint16_t, int16_t>>& longMetrics,
                         const std::vector<int16_t>& bearings) {
  BE t;
  for (const auto& [advance, bearing] : longMetrics) t.U16(advance).I16(bearing);
  for (int16_t b : bearings) t.I16(b);
  return t.Str();
}

// Comes to 96 bytes, the full length of a version 3 table.
std::string Os2Table(uint16_t firstChar, uint16_t lastChar, int16_t typoDescender) {
  BE t;
  t.U16(3).Zeros(62);              // version and the fields up to ulUnicodeRange
  t.U16(firstChar).U16(lastChar);  // 64, 66
  t.I16(800).I16(typoDescender);   // 68, 70
  t.Zeros(24);
  return t.Str();
}

// Segments must come in ascending order of their end codes, as they are not sorted here. One
// without glyphs maps by its delta: 0x41 with delta 1 - 0x41 gives glyph 1.
std::string CmapFormat4(const std::vector<Segment>& input) {
  std::vector<Segment> segments = input;
  // The format requires a last segment ending at 0xFFFF; its delta of 1 wraps that code to glyph
  // 0.
  segments.push_back({0xFFFF, 0xFFFF, 1, {}});
  const uint16_t n = static_cast<uint16_t>(segments.size());
  std::vector<uint16_t> glyphArray;
  std::vector<uint16_t> rangeOffsets(n, 0);
  for (uint16_t i = 0; i < n; ++i) {
    if (segments[i].glyphs.empty()) continue;
    // From the segment's idRangeOffset word to its first glyph array entry.
    rangeOffsets[i] = static_cast<uint16_t>(2 * (n - i) + 2 * glyphArray.size());
    // Added only after the offset is taken, since the offset counts the entries already there.
    // TinyFont's third segment of four gets 2 * (4 - 2) + 0 = 4, which steps over its own word and
    // the next one.
    glyphArray.insert(glyphArray.end(), segments[i].glyphs.begin(), segments[i].glyphs.end());
  }
  BE t;
  t.U16(4).U16(static_cast<uint16_t>(16 + 8 * n + 2 * glyphArray.size())).U16(0);
  t.U16(2 * n).U16(0).U16(0).U16(0);
  for (const Segment& s : segments) t.U16(s.end);
  t.U16(0);
  for (const Segment& s : segments) t.U16(s.start);
  for (const Segment& s : segments) t.I16(s.delta);
  for (uint16_t r : rangeOffsets) t.U16(r);
  for (uint16_t g : glyphArray) t.U16(g);
  return t.Str();
}

// A key is the subheader's index times 8, and 0 marks a byte that stands alone. High bytes must be
// distinct, or the later entry takes the key.
std::string CmapFormat2(const std::vector<HighByte>& highs) {
  std::vector<uint16_t> keys(256, 0);
  for (size_t i = 0; i < highs.size(); ++i)
    keys[highs[i].high] = static_cast<uint16_t>(8 * (i + 1));
  const size_t headers = highs.size() + 1;
  BE body;
  for (uint16_t k : keys) body.U16(k);
  body.U16(0).U16(0).I16(0).U16(0);  // subheader 0: no single-byte codes
  size_t glyphsBefore = 0;
  for (size_t i = 0; i < highs.size(); ++i) {
    // From this subheader's idRangeOffset word to its first glyph entry.
    const size_t wordAt = 8 * (i + 1) + 6;
    // Both positions count from the end of the keys. With two high bytes, the first having three
    // glyphs, the offsets are 24 - 14 = 10 and 30 - 22 = 8.
    const size_t glyphAt = 8 * headers + 2 * glyphsBefore;
    body.U16(highs[i].first).U16(static_cast<uint16_t>(highs[i].glyphs.size())).I16(0);
    body.U16(static_cast<uint16_t>(glyphAt - wordAt));
    glyphsBefore += highs[i].glyphs.size();
  }
  for (const HighByte& h : highs)
    for (uint16_t g : h.glyphs) body.U16(g);
  BE t;
  t.U16(2).U16(static_cast<uint16_t>(6 + body.Size())).U16(0).Raw(body.Str());
  return t.Str();
}

// Offsets count from the start of the table, so a single subtable lies at 4 + 8 = 12. Records keep
// the caller's order.
std::string CmapTable(const std::vector<CmapRecord>& records) {
  BE t;
  t.U16(0).U16(static_cast<uint16_t>(records.size()));
  uint32_t at = 4 + 8 * static_cast<uint32_t>(records.size());
  for (const CmapRecord& r : records) {
    t.U16(r.platform).U16(r.encoding).U32(at);
    at += static_cast<uint32_t>(r.subtable.size());
  }
  for (const CmapRecord& r : records) t.Raw(r.subtable);
  return t.Str();
}

// One contour whose last point has index 2, hence three flag bytes. The x steps are written as
// positive single bytes, so xMin and the width must lie in 0 to 255: 5 to 60 is stored as 5, 55,
// 0.
std::string SimpleGlyph(int16_t xMin, int16_t yMin, int16_t xMax, int16_t yMax) {
  BE t;
  t.I16(1).I16(xMin).I16(yMin).I16(xMax).I16(yMax);
  t.U16(2).U16(0);  // endPtsOfContours, no instructions
  t.U8(0x01 | 0x02 | 0x10).U8(0x01 | 0x02 | 0x10).U8(0x01 | 0x02 | 0x10);  // on-curve, short
  t.U8(static_cast<uint8_t>(xMin)).U8(static_cast<uint8_t>(xMax - xMin)).U8(0);
  t.U8(static_cast<uint8_t>(yMin)).U8(static_cast<uint8_t>(yMax - yMin)).U8(0);
  return t.Str();
}

std::string CompositeGlyph(const std::vector<uint16_t>& components, bool words, bool scaled) {
  BE t;
  t.I16(-1).I16(0).I16(0).I16(100).I16(100);
  for (size_t i = 0; i < components.size(); ++i) {
    uint16_t flags = 0x0002;  // ARGS_ARE_XY_VALUES
    if (words) flags |= 0x0001;
    if (scaled) flags |= 0x0008;
    if (i + 1 < components.size()) flags |= 0x0020;
    t.U16(flags).U16(components[i]);
    if (words) {
      t.I16(10).I16(0);
    } else {
      t.U8(10).U8(0);
    }
    // 0x4000 is 1.0 in 2.14 fixed point, so the scale lengthens the record without changing the
    // size drawn.
    if (scaled) t.U16(0x4000);
  }
  return t.Str();
}

// Writes one entry more than there are glyphs, so that each length is the difference of two
// neighbours; an empty glyph shows as two equal entries.
std::pair<std::string, std::string> GlyfLoca(const std::vector<std::string>& glyphs,
                                             bool longOffsets) {
  BE glyf, loca;
  auto entry = [&](size_t at) {
    if (longOffsets) {
      loca.U32(static_cast<uint32_t>(at));
    } else {
      loca.U16(static_cast<uint16_t>(at / 2));
    }
  };
  for (const std::string& g : glyphs) {
    entry(glyf.Size());
    glyf.Raw(g);
    // Short entries store half the offset, so every glyph must start at an even one: after a
    // 23-byte glyph the next lies at 24 and is stored as 12.
    if (g.size() % 2) glyf.U8(0);
  }
  entry(glyf.Size());
  return {glyf.Str(), loca.Str()};
}

std::string MortTable(const std::vector<std::pair<uint16_t, uint16_t>>& pairs) {
  BE t;
  t.U32(0x00010000).U32(1).U32(1).U32(0x4C);  // version, chains, default flags, chain length
  t.U16(3).U16(1);                            // feature entries, subtables
  t.U16(3).U16(0).U32(1).U32(0xFFFFFFFF);
  t.U16(3).U16(1).U32(0).U32(0xFFFFFFFE);
  t.U16(8).Zeros(10);
  t.U16(static_cast<uint16_t>(8 + 4 * pairs.size()));  // subtable length (any)
  // A non-contextual subtable for vertical text, whose lookup in format 6 has units of 4 bytes, a
  // glyph and its substitute. The units start at byte 76 and should be sorted by glyph, since this
  // format is made for binary search.
  t.U16(0x8004).U32(1).U16(6).U16(4);
  t.U16(static_cast<uint16_t>(pairs.size())).Zeros(6);  // 68: entries, then search fields
  for (const auto& [glyph, substitute] : pairs) t.U16(glyph).U16(substitute);
  t.U16(0xFFFF).U16(0);  // the terminating entry
  return t.Str();
}

namespace {
// Header, a script list of nothing, one feature naming lookup 0, one
// lookup of type 1 with the given subtable.
std::string Gsub(const char* featureTag, const std::string& subtable) {
  BE t;
  // Offsets inside the table count from the structure that holds them: the feature's 8 from 12
  // gives 20, the lookup's 4 from 26 gives 30, the subtable's 8 from 30 gives 38. Resizing one
  // part means adjusting these. With no scripts listed, the feature can be found only by its tag.
  const uint16_t scriptList = 10, featureList = 12, lookupList = 26;
  t.U32(0x00010000).U16(scriptList).U16(featureList).U16(lookupList);
  t.U16(0);                         // 10: script count
  t.U16(1).Tag(featureTag).U16(8);  // 12: one feature record
  t.U16(0).U16(1).U16(0);           // 20: feature: params, one lookup, index 0
  t.U16(1).U16(4);                  // 26: one lookup at +4
  t.U16(1).U16(0).U16(1).U16(8);    // 30: type 1, flags, one subtable at +8
  return t.Raw(subtable).Str();     // 38: the subtable
}
}  // namespace

// Substitution format 1 adds the delta to a covered glyph: 5 with delta 3 becomes 8. The coverage
// list follows the 6 header bytes and must be in ascending order.
std::string GsubDelta(const char* featureTag, const std::vector<uint16_t>& covered, int16_t delta) {
  BE sub;
  sub.U16(1).U16(6).I16(delta);
  sub.U16(1).U16(static_cast<uint16_t>(covered.size()));
  for (uint16_t g : covered) sub.U16(g);
  return Gsub(featureTag, sub.Str());
}

// Format 2 picks the substitute by coverage index. Each glyph forms a range of its own that starts
// at index i, so pairs must be sorted by their first glyph. With two pairs the coverage table lies
// at 6 + 2 * 2 = 10.
std::string GsubPairs(const char* featureTag,
                      const std::vector<std::pair<uint16_t, uint16_t>>& pairs) {
  const uint16_t n = static_cast<uint16_t>(pairs.size());
  BE sub;
  sub.U16(2).U16(static_cast<uint16_t>(6 + 2 * n)).U16(n);
  for (const auto& p : pairs) sub.U16(p.second);
  sub.U16(2).U16(n);
  for (uint16_t i = 0; i < n; ++i) sub.U16(pairs[i].first).U16(pairs[i].first).U16(i);
  return Gsub(featureTag, sub.Str());
}

std::map<std::string, std::string> TinyFont::Tables() const {
  std::map<std::string, std::string> t;
  // Glyph 3 is empty and is what the space maps to. The last composite names glyph 40, although
  // the font has only six.
  const std::vector<std::string> glyphs = {SimpleGlyph(0, 0, 50, 70),  SimpleGlyph(5, 0, 60, 72),
                                           SimpleGlyph(7, -3, 55, 71), std::string(),
                                           CompositeGlyph({1, 2}),     CompositeGlyph({1, 40})};
  auto [glyf, loca] = GlyfLoca(glyphs, longOffsets);
  t["glyf"] = glyf;
  t["loca"] = loca;
  t["head"] = HeadTable(longOffsets ? 1 : 0, -11, -22, 333, 444);
  t["maxp"] = MaxpTable(static_cast<uint16_t>(glyphs.size()));
  t["hhea"] = MetricsHeader(3);
  t["hmtx"] = MetricsTable({{500, 10}, {600, 20}, {700, 30}}, {41, 42, 43});
  t["OS/2"] = Os2Table(0x0020, 0x2461, -217);
  t["cmap"] = CmapTable({{3, 1,
                          CmapFormat4({{0x20, 0x20, int16_t(3 - 0x20), {}},
                                       {0x41, 0x42, int16_t(1 - 0x41), {}},
                                       {0x2460, 0x2461, 0, {2, 1}}})}});
  // Six zero bytes form a valid name table without any records.
  t["name"] = std::string(6, '\0');
  t["post"] = BE().U32(0x00030000).Zeros(28).Str();
  if (!noVertical) {
    t["vhea"] = MetricsHeader(2);
    t["vmtx"] = MetricsTable({{1000, 100}, {900, 90}}, {81, 82, 83, 84});
  }
  // Comes last so that a test's own tables replace the ones built above. An empty string leaves a
  // table of length 0 rather than removing it.
  for (const auto& [tag, bytes] : extra) t[tag] = bytes;
  return t;
}

std::string TinyFont::Build() const { return BuildSfnt(Tables()); }

}  // namespace ttftest
