// Builds small TrueType files for tests: the tables that installed fonts
// lack (symbol and Big5 character maps, format 2, short 'hmtx', composite
// glyphs, the one 'mort' layout the reader knows, 'GSUB' with and without
// 'vert') and damaged files (offsets past the end, overlapping tables).
// Values are written big-endian, as the published format lays them out.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ttftest {

// Appends big-endian values.
class BE {
 public:
  BE& U8(uint8_t v);
  BE& U16(uint16_t v);
  BE& I16(int16_t v) { return U16(static_cast<uint16_t>(v)); }
  BE& U32(uint32_t v);
  BE& Tag(const char* four);
  BE& Raw(const std::string& bytes);
  BE& Zeros(size_t n);
  const std::string& Str() const { return fBytes; }
  size_t Size() const { return fBytes.size(); }

 private:
  std::string fBytes;
};

// A table directory entry as written, so that a test can damage it.
struct DirectoryEntry {
  std::string tag;
  uint32_t offset;
  uint32_t length;
};

// The font file of these tables (directory sorted by tag, each table on a
// four-byte boundary). overrides replaces the written offset and length of
// the tables named in it.
std::string BuildSfnt(const std::map<std::string, std::string>& tables,
                      const std::map<std::string, std::pair<uint32_t, uint32_t>>& overrides = {});

// A copy of a TrueType file (its bytes) whose 'name' table names the given
// family (family, style "Regular", full and PostScript names, platform 3
// in US English), every other table as it stands; empty when the bytes are
// no single TrueType font.
std::string RenamedSfnt(const std::string& file, const std::u16string& family);
// Puts a copy of the TrueType file at source, renamed to the family, in the
// fonts folder of a simulated machine's folder as fileName (the folder made
// when missing); false when the file is no single TrueType font or the copy
// could not be written.
bool InstallRenamedFont(const std::string& machineDir, const std::string& source,
                        const std::u16string& family, const std::string& fileName);

// Glyph data: a simple glyph (one contour) of n bytes, the bytes past its
// header counting up; or a composite of these components at offset (0, 0),
// word arguments, each but the last flagged as followed by more.
std::string SimpleGlyphOfSize(size_t n);
std::string CompositeGlyphOf(const std::vector<uint16_t>& components);

std::string HeadTable(int16_t locationFormat, int16_t xMin, int16_t yMin, int16_t xMax,
                      int16_t yMax);
std::string MaxpTable(uint16_t glyphs);
// 'hhea' or 'vhea' (the same layout) with the metric count at offset 34.
std::string MetricsHeader(uint16_t longMetrics);
// Long metrics (advance, bearing), then the trailing bearings.
std::string MetricsTable(const std::vector<std::pair<uint16_t, int16_t>>& longMetrics,
                         const std::vector<int16_t>& bearings);
std::string Os2Table(uint16_t firstChar, uint16_t lastChar, int16_t typoDescender);

// A format 4 segment: codes start..end map to code + delta, or, with
// glyphs, through the glyph array (glyph + delta).
struct Segment {
  uint16_t start;
  uint16_t end;
  int16_t delta;
  std::vector<uint16_t> glyphs;
};
// The segments must be sorted; the final 0xFFFF segment is added.
std::string CmapFormat4(const std::vector<Segment>& segments);
// A format 2 subtable with one subheader per listed high byte: each maps
// two-byte codes (high, first..first+glyphs-1) to the glyphs. Single bytes
// map nothing.
struct HighByte {
  uint8_t high;
  uint8_t first;
  std::vector<uint16_t> glyphs;
};
std::string CmapFormat2(const std::vector<HighByte>& highs);
struct CmapRecord {
  uint16_t platform;
  uint16_t encoding;
  std::string subtable;
};
std::string CmapTable(const std::vector<CmapRecord>& records);

// Glyph data: a simple glyph of one contour, and a composite of components
// (ARG_1_AND_2_ARE_WORDS set when words, WE_HAVE_A_SCALE when scaled).
std::string SimpleGlyph(int16_t xMin, int16_t yMin, int16_t xMax, int16_t yMax);
std::string CompositeGlyph(const std::vector<uint16_t>& components, bool words = false,
                           bool scaled = false);
// 'glyf' and 'loca' for the glyphs (each padded to an even length).
std::pair<std::string, std::string> GlyfLoca(const std::vector<std::string>& glyphs,
                                             bool longOffsets);

// The vertical-substitution 'mort' the reader understands.
std::string MortTable(const std::vector<std::pair<uint16_t, uint16_t>>& pairs);
// A 'GSUB' with one feature (tag given) and one single-substitution lookup:
// format 1 (delta) with a format 1 coverage of the glyphs, or format 2
// (pairs) with a format 2 coverage of ranges of one glyph.
std::string GsubDelta(const char* featureTag, const std::vector<uint16_t>& covered, int16_t delta);
std::string GsubPairs(const char* featureTag,
                      const std::vector<std::pair<uint16_t, uint16_t>>& pairs);

// A small complete font: 6 glyphs (0 notdef, 1 'A', 2 'B', 3 empty space,
// 4 a composite of 1 and 2, 5 a composite naming a missing glyph), 'hmtx'
// with 3 long metrics, a Unicode cmap mapping 'A' 'B' ' ' and 0x2460..0x2461
// through a glyph array, 'vhea'/'vmtx' unless noVertical.
struct TinyFont {
  bool noVertical = false;
  bool longOffsets = false;
  std::map<std::string, std::string> extra;  // tables added or replaced
  std::string Build() const;
  std::map<std::string, std::string> Tables() const;
};

}  // namespace ttftest
