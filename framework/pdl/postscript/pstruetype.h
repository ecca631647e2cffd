// What the font download reads of a TrueType font and what it builds from
// it: glyph locations, the character map, the glyf chunks of a Type 42
// string array, the sfnts header block, composite components, and the Type 1
// charstrings and cipher. Fonts are outside input: every read is checked
// against the end of its table.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace psfont {

// The glyph offsets of 'loca', by the index-to-location format of 'head'
// and the glyph count of 'maxp'. The readers view the tables they are
// given, which must outlive them.
class Locations {
 public:
  Locations() = default;
  Locations(std::string_view head, std::string_view maxp, std::string_view loca);
  bool IsValid() const { return fValid; }
  uint16_t GlyphCount() const { return fCount; }
  // The glyph's offset and length in 'glyf'; false for a glyph beyond the
  // count or the table, or one that ends before it starts.
  bool Get(uint32_t glyph, uint32_t* offset, uint32_t* length) const;

 private:
  uint32_t At(uint32_t index, bool* ok) const;

  std::string_view fLoca;
  bool fLong = false;
  bool fValid = false;
  uint16_t fCount = 0;
};

// The Windows Unicode subtable (3, 1) of 'cmap', else the Macintosh Roman
// one (1, 0); formats 4 and 0 are read.
class CharMap {
 public:
  CharMap() = default;
  explicit CharMap(std::string_view cmap);
  bool IsValid() const { return fFormat == 0 || fFormat == 4; }
  int32_t Format() const { return fFormat; }
  // The glyph of character c; 0 when it has none.
  uint16_t Glyph(uint32_t c) const;

 private:
  uint16_t Glyph4(uint32_t c) const;

  std::string_view fTable;  // the subtable to the end of 'cmap'
  int32_t fFormat = -1;
};

// One entry of a block's glyph table, indexed by the low byte of the code.
struct GlyphEntry {
  uint16_t code = 0;
  uint16_t length = 0;
  uint32_t offset = 0;
  uint16_t glyph = 0;  // 0: no glyph
};
using GlyphTable = std::array<GlyphEntry, 256>;

// A piece of 'glyf' that goes into one PostScript string.
struct Chunk {
  uint32_t size = 0;
  uint32_t start = 0;
  uint32_t end = 0;
};

// The longest PostScript string.
inline constexpr uint32_t kStringLimit = 65535;

// Cuts 'glyf' at glyph boundaries so that no chunk reaches 65,536 bytes
// (a glyph longer than that is a chunk of its own); the chunks run from 0
// to the largest glyph end without gaps.
std::vector<Chunk> BuildChunks(const Locations& locations);
// The array element (1 + chunk index) that holds the bytes offset to
// offset + length wholly, or 0 when no chunk does.
uint32_t FindChunk(const std::vector<Chunk>& chunks, uint32_t offset, uint32_t length);

// The Unicode value of a Windows-1252 code: 0 below 32, for 127, for the
// five undefined codes and for 160.
uint16_t Cp1252ToUnicode(uint8_t code);

// How a block's codes become characters of the map.
struct BlockCodes {
  int32_t whole = 0;        // the codes are Windows-1252 (whole-font download)
  int32_t unicodeText = 0;  // the text's codes are Unicode
  // The code in Unicode from the font's code page (texts that are not).
  uint16_t (*toUnicode)(uint16_t code, void* user) = nullptr;
  void* user = nullptr;
};

// Fills the block's table: block 0 covers 32 to 255, block b the codes
// b * 256 to b * 256 + 255. false without a usable map or locations.
bool BuildGlyphTable(const CharMap& map, const Locations& locations, int32_t block,
                     const BlockCodes& codes, GlyphTable* table);

// The components of a composite glyph, depth first, each once; a glyph
// that names itself or an ancestor, a component beyond the glyph count and
// records beyond the glyph's bytes end the walk there.
std::vector<uint16_t> CompositeComponents(std::string_view glyf, const Locations& locations,
                                          uint16_t glyph);

// The TrueType table checksum: the sum of the big-endian words, the last
// one zero-padded.
uint32_t TableChecksum(const uint8_t* bytes, uint32_t length);
// The same over whole words as stored (big-endian), answered in the same
// byte order.
uint32_t TableChecksum(const uint32_t* words, uint32_t count);

// A table of the sfnts header block (its bytes are viewed, not copied).
struct SfntTable {
  char tag[5];
  std::string_view data;
};
// The font file without glyf data: offset table, directory (the tables in
// the order given, then "glyf" at the end of the block with its length and
// checksum), then the tables, each padded to four bytes.
std::string BuildSfntHeader(const std::vector<SfntTable>& tables, uint32_t glyfLength,
                            uint32_t glyfChecksum);
// Where the header block is cut into PostScript strings: at table ends
// while a string stays below the limit, a longer table in even-length
// pieces. Answers the end offsets of the strings.
std::vector<uint32_t> SplitSfntHeader(const std::string& header, uint32_t limit = kStringLimit - 1);

// ---- Type 1
// A charstring number.
void EncodeCharstringNumber(std::string& out, int32_t v);
// The Type 1 cipher from key r: with key 55665 (eexec) two upper-case hex
// digits per byte, any other key binary bytes.
std::string EncryptType1(const uint8_t* bytes, size_t count, uint16_t key);
inline constexpr uint16_t kEexecKey = 55665;
inline constexpr uint16_t kCharstringKey = 4330;
// The four bytes that open every encrypted text (discarded by the reader).
inline constexpr char kLeadBytes[4] = {0, 0, 0, 0};

// The plain charstring (lead bytes first) of an outline in the engine's
// record form: a 2-byte prefix; left side bearing, advance, an unused value
// and the origin's y (signed 16-bit, least significant byte first); then
// contours of a header (byte length including the header, type, start
// point as two 16.16 values) and curve records (type, point count, points).
// false when the data hold no metrics.
bool OutlineToCharstring(const uint8_t* data, size_t size, std::string* plain);

}  // namespace psfont
