// TrueType reads and Type 1 charstrings of the font download.
#include "framework/pdl/postscript/pstruetype.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace psfont {
namespace {

// Reads big-endian TrueType tables through a bounds-checked view and builds the parts of a font
// download from them. Locations and CharMap view 'loca' and 'cmap', and BuildGlyphTable joins the
// two into code, glyph and offset entries. BuildChunks cuts 'glyf' into string-sized ranges that
// FindChunk searches, while BuildSfntHeader lays out the other tables and SplitSfntHeader finds
// where that block may be cut. For Type 1, OutlineToCharstring turns an outline into plain
// charstring bytes, the form EncryptType1 takes as input.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : fBytes(bytes) {}
  // The sum is formed in 64 bits, so an offset taken from a 32-bit field cannot wrap round and
  // pass the test.
  bool Has(uint64_t at, uint64_t n) const { return at + n <= fBytes.size(); }
  // A failed read clears ok and a good one leaves it alone, so one flag can run through several
  // reads and be tested once at the end.
  uint16_t U16(uint64_t at, bool* ok) const {
    if (!Has(at, 2)) {
      *ok = false;
      return 0;
    }
    return static_cast<uint16_t>(Byte(at) << 8 | Byte(at + 1));
  }
  uint32_t U32(uint64_t at, bool* ok) const {
    uint32_t hi = U16(at, ok);
    return hi << 16 | U16(at + 2, ok);
  }
  // Unchecked: the caller must have tested the position with Has first.
  uint8_t Byte(uint64_t at) const { return static_cast<uint8_t>(fBytes[at]); }
  size_t Size() const { return fBytes.size(); }

 private:
  std::string_view fBytes;
};

void PutU16(std::string& out, uint32_t v) {
  out += static_cast<char>(v >> 8 & 0xFF);
  out += static_cast<char>(v & 0xFF);
}
void PutU32(std::string& out, uint32_t v) {
  PutU16(out, v >> 16);
  PutU16(out, v & 0xFFFF);
}

// Windows-1252 codes 0x80 to 0x9F; 0 where the code page has none.
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Bounds the recursion of WalkComponents, since a chain of distinct nested glyphs is not stopped
// by the set of glyphs already seen.
constexpr int kMaxCompositeDepth = 16;
}  // namespace

Locations::Locations(std::string_view head, std::string_view maxp, std::string_view loca)
    : fLoca(loca) {
  bool ok = true;
  const uint16_t format = Reader(head).U16(50, &ok);
  fCount = Reader(maxp).U16(4, &ok);
  fLong = format == 1;
  // Two entries are the least that describe one glyph: 8 bytes in the long format, 4 in the short
  // one. A table too short for its glyph count still passes here; Get then fails for the glyphs
  // beyond its end.
  fValid = ok && format <= 1 && fCount > 0 && fLoca.size() >= (fLong ? 8u : 4u);
}

uint32_t Locations::At(uint32_t index, bool* ok) const {
  Reader r(fLoca);
  // The short format stores half the offset, so an entry of 100 means byte 200.
  return fLong ? r.U32(uint64_t{index} * 4, ok) : uint32_t{r.U16(uint64_t{index} * 2, ok)} * 2;
}

bool Locations::Get(uint32_t glyph, uint32_t* offset, uint32_t* length) const {
  if (!fValid || glyph >= fCount) return false;
  bool ok = true;
  const uint32_t start = At(glyph, &ok);
  // A glyph ends where the next one starts, so 'loca' holds one entry more than there are glyphs.
  // Equal entries mean an empty glyph, which is answered as true with length 0.
  const uint32_t end = At(glyph + 1, &ok);
  if (!ok || end < start) return false;
  *offset = start;
  *length = end - start;
  return true;
}

CharMap::CharMap(std::string_view cmap) {
  Reader r(cmap);
  bool ok = true;
  const uint16_t count = r.U16(2, &ok);
  uint32_t windows = 0, mac = 0;
  for (uint32_t i = 0; ok && i < count; ++i) {
    const uint64_t at = 4 + uint64_t{i} * 8;
    const uint16_t platform = r.U16(at, &ok), encoding = r.U16(at + 2, &ok);
    const uint32_t offset = r.U32(at + 4, &ok);
    if (!ok) break;
    // The first matching record wins. Offset 0 can stand for "not found" because the 'cmap' header
    // itself lies there.
    if (platform == 3 && encoding == 1 && !windows) windows = offset;
    if (platform == 1 && encoding == 0 && !mac) mac = offset;
  }
  const uint32_t offset = windows ? windows : mac;
  if (!offset || offset >= cmap.size()) return;
  fTable = cmap.substr(offset);
  bool fine = true;
  const uint16_t format = Reader(fTable).U16(0, &fine);
  if (!fine) return;
  // The 256 glyph bytes are checked once here, which is what lets Glyph read them without a test
  // of its own.
  if (format == 0 && Reader(fTable).Has(6, 256)) fFormat = 0;
  if (format == 4 && Reader(fTable).U16(6, &fine) >= 2 && fine) fFormat = 4;
}

uint16_t CharMap::Glyph(uint32_t c) const {
  if (c == 0) return 0;
  if (fFormat == 0) return c < 256 ? Reader(fTable).Byte(6 + c) : 0;
  if (fFormat == 4) return Glyph4(c);
  return 0;
}

// The parallel arrays of format 4 follow a 14-byte header, with two bytes of padding after the
// ends. With 3 segments the ends lie at 14, the starts at 22, the deltas at 28 and the range
// offsets at 34.
uint16_t CharMap::Glyph4(uint32_t c) const {
  if (c > 0xFFFF) return 0;
  Reader r(fTable);
  bool ok = true;
  const uint32_t segments = r.U16(6, &ok) / 2;
  const uint64_t ends = 14, starts = 16 + uint64_t{segments} * 2;
  const uint64_t deltas = starts + uint64_t{segments} * 2;
  const uint64_t ranges = deltas + uint64_t{segments} * 2;
  // The first segment whose end is at or beyond c (the ends ascend).
  uint32_t lo = 0, hi = segments;
  while (lo < hi) {
    const uint32_t mid = (lo + hi) / 2;
    const uint16_t end = r.U16(ends + uint64_t{mid} * 2, &ok);
    if (!ok) return 0;
    if (end < c)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo >= segments) return 0;
  const uint64_t i = lo;
  const uint16_t start = r.U16(starts + i * 2, &ok);
  const uint16_t delta = r.U16(deltas + i * 2, &ok);
  const uint16_t range = r.U16(ranges + i * 2, &ok);
  // The search only proves that c is not beyond the segment's end; a start above c means it falls
  // in the gap before the segment.
  if (!ok || start > c) return 0;
  // The delta is added modulo 65536, so 0xFFE2 acts as -30 and character 65 becomes glyph 35.
  if (range == 0) return static_cast<uint16_t>(c + delta);
  // The range offset counts from the position of its own word. With the offsets at 34, segment 1,
  // range 4 and c two past the start, the glyph is read at 34 + 2 + 4 + 4 = 44.
  const uint16_t glyph = r.U16(ranges + i * 2 + range + uint64_t{c - start} * 2, &ok);
  // A stored 0 means no glyph and must not have the delta added, or it would turn into a real
  // glyph number.
  if (!ok || glyph == 0) return 0;
  return static_cast<uint16_t>(glyph + delta);
}

// Grows the current chunk glyph by glyph and closes it before the glyph that would take it past
// the limit. Glyphs at 0 to 40000 and 40000 to 70000 give two chunks cut at 40000.
std::vector<Chunk> BuildChunks(const Locations& locations) {
  std::vector<Chunk> chunks;
  if (!locations.IsValid()) return chunks;
  Chunk current;
  uint32_t largest = 0;
  for (uint32_t g = 0; g < locations.GlyphCount(); ++g) {
    uint32_t offset, length;
    if (!locations.Get(g, &offset, &length)) continue;
    const uint64_t end = uint64_t{offset} + length;
    // The cut must leave bytes in the closed chunk, so an oversized glyph at the chunk's start
    // adds no empty chunk before it. It must also not fall before the end of an earlier glyph,
    // which would split that glyph.
    if (offset >= current.start && end - current.start > kStringLimit && offset > current.start &&
        offset >= largest) {
      current.end = offset;
      current.size = current.end - current.start;
      chunks.push_back(current);
      current = Chunk{0, offset, 0};
    }
    largest = std::max<uint32_t>(largest, static_cast<uint32_t>(end));
  }
  current.end = std::max(largest, current.start);
  current.size = current.end - current.start;
  chunks.push_back(current);
  return chunks;
}

uint32_t FindChunk(const std::vector<Chunk>& chunks, uint32_t offset, uint32_t length) {
  const uint64_t end = uint64_t{offset} + length;
  for (size_t i = 0; i < chunks.size(); ++i) {
    // The first chunk reaching the end of the range is the only candidate. With chunks cut at
    // 40000, the range 39000 to 41000 stops at the second chunk, starts before it and gives 0.
    if (chunks[i].end >= end) {
      return offset >= chunks[i].start ? static_cast<uint32_t>(i + 1) : 0;
    }
  }
  return 0;
}

uint16_t Cp1252ToUnicode(uint8_t code) {
  if (code < 32 || code == 127 || code == 160) return 0;
  if (code >= 0x80 && code < 0xA0) return kCp1252High[code - 0x80];
  return code;
}

bool BuildGlyphTable(const CharMap& map, const Locations& locations, int32_t block,
                     const BlockCodes& codes, GlyphTable* table) {
  *table = GlyphTable{};
  if (!map.IsValid() || !locations.IsValid() || block < 0 || block > 255) return false;
  // Block 0 leaves out the control codes; their entries keep glyph 0.
  const uint32_t first = block == 0 ? 32 : static_cast<uint32_t>(block) * 256;
  const uint32_t last = static_cast<uint32_t>(block) * 256 + 255;
  for (uint32_t code = first; code <= last; ++code) {
    uint32_t c;
    if (codes.whole) {
      // A format 4 map is asked by Unicode value, so the code is translated first. Code 160 is
      // passed on directly because Cp1252ToUnicode answers 0 for it, which would skip it.
      if (map.Format() == 4 && code < 256)
        c = code == 160 ? 160 : Cp1252ToUnicode(static_cast<uint8_t>(code));
      else
        c = code;
    } else if (codes.unicodeText || !codes.toUnicode) {
      c = code;
    } else {
      c = codes.toUnicode(static_cast<uint16_t>(code), codes.user);
    }
    if (c == 0) continue;
    const uint16_t glyph = map.Glyph(c);
    uint32_t offset, length;
    // A code without a usable glyph leaves its entry zeroed. Lengths above 0xFFFF are left out
    // because the entry keeps the length in 16 bits.
    if (glyph == 0 || !locations.Get(glyph, &offset, &length) || length > 0xFFFF) continue;
    // The low byte picks the slot while the entry keeps the full code: 0x241 in block 2 goes to
    // slot 0x41.
    GlyphEntry& e = (*table)[code & 0xFF];
    e.code = static_cast<uint16_t>(code);
    e.glyph = glyph;
    e.offset = offset;
    e.length = static_cast<uint16_t>(length);
  }
  return true;
}

namespace {
// Appends each component before its own components. Sharing seen across the whole walk keeps a
// glyph from being listed twice and ends cycles.
void WalkComponents(std::string_view glyf, const Locations& locations, uint16_t glyph, int depth,
                    std::set<uint16_t>& seen, std::vector<uint16_t>& out) {
  uint32_t offset, length;
  if (depth > kMaxCompositeDepth || !locations.Get(glyph, &offset, &length)) return;
  if (uint64_t{offset} + length > glyf.size() || length < 10) return;
  Reader r(glyf.substr(offset, length));
  bool ok = true;
  // The contour count opens the 10-byte glyph header; a negative count marks a composite.
  if (static_cast<int16_t>(r.U16(0, &ok)) >= 0) return;  // a simple glyph
  uint64_t at = 10;
  for (;;) {
    const uint16_t flags = r.U16(at, &ok);
    const uint16_t component = r.U16(at + 2, &ok);
    if (!ok || component >= locations.GlyphCount()) return;
    // Flag 0x0001 makes the two arguments words instead of bytes, and the flags below add one, two
    // or four 2-byte scale values. Flags 0x0009 thus give a record of 4 + 4 + 2 = 10 bytes.
    at += 4 + ((flags & 0x0001) ? 4 : 2);
    if (flags & 0x0008)
      at += 2;
    else if (flags & 0x0040)
      at += 4;
    else if (flags & 0x0080)
      at += 8;
    // The whole record, arguments and scale included, must lie within the glyph before its
    // component is accepted.
    if (!r.Has(0, at)) return;
    if (seen.insert(component).second) {
      out.push_back(component);
      WalkComponents(glyf, locations, component, depth + 1, seen, out);
    }
    // Flag 0x0020 announces another record.
    if (!(flags & 0x0020)) return;
  }
}
}  // namespace

std::vector<uint16_t> CompositeComponents(std::string_view glyf, const Locations& locations,
                                          uint16_t glyph) {
  std::vector<uint16_t> out;
  // The glyph itself counts as seen, so it is never among its own components.
  std::set<uint16_t> seen{glyph};
  WalkComponents(glyf, locations, glyph, 0, seen, out);
  return out;
}

uint32_t TableChecksum(const uint8_t* bytes, uint32_t length) {
  uint32_t sum = 0;
  for (uint32_t i = 0; i < length; i += 4) {
    uint32_t word = 0;
    // Bytes past the end count as zero: 00 01 00 02 03 sums to 0x00010002 + 0x03000000 =
    // 0x03010002. The sum wraps modulo 2^32.
    for (uint32_t k = 0; k < 4; ++k) word = word << 8 | (i + k < length ? bytes[i + k] : 0);
    sum += word;
  }
  return sum;
}

uint32_t TableChecksum(const uint32_t* words, uint32_t count) {
  const uint32_t sum = TableChecksum(reinterpret_cast<const uint8_t*>(words), count * 4);
  // Laying the sum out high byte first and copying it back gives a value whose bytes in memory are
  // big-endian on any host.
  uint8_t out[4] = {static_cast<uint8_t>(sum >> 24), static_cast<uint8_t>(sum >> 16),
                    static_cast<uint8_t>(sum >> 8), static_cast<uint8_t>(sum)};
  uint32_t stored;
  std::memcpy(&stored, out, 4);
  return stored;
}

std::string BuildSfntHeader(const std::vector<SfntTable>& tables, uint32_t glyfLength,
                            uint32_t glyfChecksum) {
  // The extra entry is 'glyf', which has a directory record here but no data.
  const uint32_t count = static_cast<uint32_t>(tables.size()) + 1;
  uint32_t power = 1, log = 0;
  // Finds the largest power of two within count for the search fields. 10 tables give power 8 and
  // log 3, so 128, 3 and 32 are written.
  while (power * 2 <= count) {
    power *= 2;
    ++log;
  }
  std::string out;
  PutU32(out, 0x00010000);
  PutU16(out, count);
  PutU16(out, power * 16);
  PutU16(out, log);
  PutU16(out, count * 16 - power * 16);
  uint32_t offset = 12 + 16 * count;
  for (const SfntTable& t : tables) {
    out.append(t.tag, 4);
    PutU32(out, TableChecksum(reinterpret_cast<const uint8_t*>(t.data.data()),
                              static_cast<uint32_t>(t.data.size())));
    PutU32(out, offset);
    PutU32(out, static_cast<uint32_t>(t.data.size()));
    // Offsets advance by the padded size while the directory keeps the true length: 13 bytes are
    // recorded as 13 but take up 16. The padding loop below must round the same way or the offsets
    // would be wrong.
    offset += (static_cast<uint32_t>(t.data.size()) + 3) & ~3u;
  }
  out.append("glyf", 4);
  PutU32(out, glyfChecksum);
  PutU32(out, offset);
  PutU32(out, glyfLength);
  for (const SfntTable& t : tables) {
    out.append(t.data);
    out.append((4 - t.data.size() % 4) % 4, '\0');
  }
  return out;
}

std::vector<uint32_t> SplitSfntHeader(const std::string& header, uint32_t limit) {
  limit &= ~1u;  // strings of even length
  std::vector<uint32_t> ends;
  const uint32_t size = static_cast<uint32_t>(header.size());
  // Table boundaries: the end of the directory, then each table's padded end.
  std::vector<uint32_t> cuts;
  bool ok = true;
  Reader r(header);
  const uint16_t count = r.U16(4, &ok);
  const uint32_t directoryEnd = 12 + 16 * uint32_t{count};
  cuts.push_back(std::min(directoryEnd, size));
  // The last record is skipped: it is 'glyf', whose data lies after this block.
  for (uint32_t i = 0; i + 1 < count; ++i) {
    const uint32_t at = 12 + 16 * i;
    const uint32_t offset = r.U32(at + 8, &ok), length = r.U32(at + 12, &ok);
    if (ok && offset + uint64_t{length} <= size) cuts.push_back((offset + length + 3) & ~3u);
  }
  cuts.push_back(size);
  std::sort(cuts.begin(), cuts.end());
  uint32_t start = 0, last = 0;
  // Here last is the latest boundary that still fits the open string. With limit 100 and cuts 60,
  // 80 and 152, the cut at 152 closes a string at 80, and the rest ends at 152.
  for (uint32_t cut : cuts) {
    if (cut <= last) continue;
    if (cut - start > limit && last > start) {
      ends.push_back(last);
      start = last;
    }
    while (cut - start > limit) {  // one table longer than a string
      start += limit;
      ends.push_back(start);
    }
    last = cut;
  }
  // An empty header still gets one end, 0.
  if (last > start || ends.empty()) ends.push_back(size);
  return ends;
}

// Uses the shortest of the Type 1 forms. 100 becomes the byte 239, 500 becomes 248 136 and -500
// becomes 252 136; values beyond 1131 either way take 255 and four bytes, high byte first.
void EncodeCharstringNumber(std::string& out, int32_t v) {
  if (v >= -107 && v <= 107) {
    out += static_cast<char>(v + 139);
  } else if (v >= 108 && v <= 1131) {
    out += static_cast<char>((v - 108) / 256 + 247);
    out += static_cast<char>((v - 108) % 256);
  } else if (v >= -1131 && v <= -108) {
    out += static_cast<char>((-v - 108) / 256 + 251);
    out += static_cast<char>((-v - 108) % 256);
  } else {
    out += static_cast<char>(255);
    PutU32(out, static_cast<uint32_t>(v));
  }
}

std::string EncryptType1(const uint8_t* bytes, size_t count, uint16_t key) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(key == kEexecKey ? count * 2 : count);
  uint16_t r = key;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t c = static_cast<uint8_t>(bytes[i] ^ (r >> 8));
    // The key moves on with the cipher byte, not the plain one, so a reader can follow it. Under
    // kEexecKey (0xD971) a first byte 0x41 is combined with 0xD9 and comes out as "98".
    r = static_cast<uint16_t>((c + r) * 52845u + 22719u);
    if (key == kEexecKey) {
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

namespace {
struct Point {
  int32_t x, y;
};

// Unlike Reader, this takes the least significant byte first. The value readers do no checking, so
// Has must cover their bytes beforehand; its subtraction form cannot overflow.
class OutlineReader {
 public:
  OutlineReader(const uint8_t* data, size_t size) : fData(data), fSize(size) {}
  bool Has(size_t at, size_t n) const { return at <= fSize && n <= fSize - at; }
  int16_t I16(size_t at) const { return static_cast<int16_t>(fData[at] | fData[at + 1] << 8); }
  uint32_t U32(size_t at) const {
    return uint32_t{fData[at]} | uint32_t{fData[at + 1]} << 8 | uint32_t{fData[at + 2]} << 16 |
           uint32_t{fData[at + 3]} << 24;
  }
  // The integer part of a 16.16 value.
  int32_t Fixed(size_t at) const { return static_cast<int32_t>(U32(at)) >> 16; }
  Point PointAt(size_t at) const { return {Fixed(at), Fixed(at + 4)}; }

 private:
  const uint8_t* fData;
  size_t fSize;
};

// Charstring operators take distances from the current point, so the writer follows that point in
// fAt and turns absolute points into differences.
class CharstringWriter {
 public:
  explicit CharstringWriter(std::string& out) : fOut(out) {}
  void Number(int32_t v) { EncodeCharstringNumber(fOut, v); }
  void Op(uint8_t op) { fOut += static_cast<char>(op); }
  void MoveTo(Point p) { Step(p, 4, 22, 21); }
  void LineTo(Point p) { Step(p, 7, 6, 5); }
  // Each pair is relative to the point before it: a to the current point, b to a, and c to b.
  void CurveTo(Point a, Point b, Point c) {
    Number(a.x - fAt.x);
    Number(a.y - fAt.y);
    Number(b.x - a.x);
    Number(b.y - a.y);
    Number(c.x - b.x);
    Number(c.y - b.y);
    Op(8);
    fAt = c;
  }
  void Set(Point p) { fAt = p; }
  Point At() const { return fAt; }

 private:
  // vertical, horizontal, general operators of a move or line.
  void Step(Point p, uint8_t vertical, uint8_t horizontal, uint8_t general) {
    // A vertical or horizontal step saves one operand. A move from (10, 20) to (10, 50) is just 30
    // and operator 4; a step of no length takes the vertical form with 0.
    const int32_t dx = p.x - fAt.x, dy = p.y - fAt.y;
    if (dx == 0) {
      Number(dy);
      Op(vertical);
    } else if (dy == 0) {
      Number(dx);
      Op(horizontal);
    } else {
      Number(dx);
      Number(dy);
      Op(general);
    }
    fAt = p;
  }

  std::string& fOut;
  Point fAt{0, 0};
};
}  // namespace

bool OutlineToCharstring(const uint8_t* data, size_t size, std::string* plain) {
  OutlineReader r(data, size);
  if (!data || !r.Has(0, 10)) return false;
  const int16_t bearing = r.I16(2), advance = r.I16(4), originY = r.I16(8);
  std::string& out = *plain;
  out.assign(kLeadBytes, sizeof kLeadBytes);
  CharstringWriter w(out);
  w.Number(bearing);
  w.Number(originY);
  w.Number(advance);
  w.Number(0);
  // The two bytes 12 7 are sbw, which takes the side bearing point and the advance vector. It also
  // sets the current point, so Set must follow for the first move to be measured from there.
  w.Op(12);
  w.Op(7);
  w.Set({bearing, originY});
  size_t at = 10;
  while (r.Has(at, 16)) {
    const uint32_t length = r.U32(at);
    // A length below the 16-byte header could keep the loop from advancing. Damaged data end the
    // reading, and the contours written so far are kept.
    if (length < 16 || !r.Has(at, length)) break;
    const size_t end = at + length;
    w.MoveTo(r.PointAt(at + 8));
    size_t record = at + 16;
    while (record + 4 <= end) {
      const uint16_t type = static_cast<uint16_t>(r.I16(record));
      const uint16_t count = static_cast<uint16_t>(r.I16(record + 2));
      const size_t points = record + 4;
      if (uint64_t{count} * 8 > end - points) break;
      auto P = [&](uint32_t i) { return r.PointAt(points + size_t{i} * 8); };
      if (type == 1) {
        for (uint32_t i = 0; i < count; ++i) w.LineTo(P(i));
      } else if (type & 0x80) {
        // Cubic points come in threes; one or two left over are dropped.
        for (uint32_t i = 0; i + 2 < count; i += 3) w.CurveTo(P(i), P(i + 1), P(i + 2));
      } else if (count == 1) {
        w.LineTo(P(0));
      } else {
        // The remaining records are quadratic: all points but the last are controls, and a curve
        // between two controls ends at their midpoint.
        for (uint32_t i = 0; i + 1 < count; ++i) {
          const Point p0 = w.At(), q = P(i);
          const Point p1 =
              i + 2 == count ? P(i + 1) : Point{(q.x + P(i + 1).x) / 2, (q.y + P(i + 1).y) / 2};
          // Raises the quadratic curve to a cubic with controls two thirds of the way to q. From
          // (0, 0) by (30, 60) to (60, 0) they are (20, 40) and (40, 40).
          w.CurveTo({(p0.x + 2 * q.x) / 3, (p0.y + 2 * q.y) / 3},
                    {(2 * q.x + p1.x) / 3, (2 * q.y + p1.y) / 3}, p1);
        }
      }
      record = points + size_t{count} * 8;
    }
    // Type 1 closepath leaves the current point where it was, so fAt stays right for the next
    // contour's move.
    w.Op(9);
    at = end;
  }
  w.Op(14);
  return true;
}

}  // namespace psfont
