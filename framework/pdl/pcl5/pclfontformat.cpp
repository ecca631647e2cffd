/*
 * Builds the byte images of PCL soft fonts and reads the TrueType tables they are made from. Fixed
 * header fields are put by offset into zero-filled buffers, so a field that is not set goes out as
 * zero, while segments and glyph records are appended to a growing vector. PclTrueTypeHeader
 * fetches tables through the caller's source, sizes the whole header, writes directory and data,
 * and has PclBuildTrueTypeHeader fill the first 72 bytes before the checksum closes it. The later
 * readers work on table bytes alone, from character code to glyph, advance, outline and
 * components. No state is kept between calls.
 */
#include "framework/pdl/pcl5/pclfontformat.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "framework/pipeline/text/ttfbytes.h"
#include "framework/pipeline/text/ttftfile.h"

namespace {

// Keeps the low 16 bits, high byte first; Put32 relies on the cut for its second half, so
// 0x00010002 goes out as 00 01 00 02.
void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v >> 16);
  Put16(p + 2, v);
}
void Append16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}
void Append32(std::vector<uint8_t>& out, uint32_t v) {
  Append16(out, v >> 16);
  Append16(out, v);
}
// Copies up to 16 bytes without a terminator. A shorter name relies on the caller having cleared
// the buffer, which leaves zeros behind it.
void PutName(uint8_t* p, const RWCString& name) {
  const size_t n = std::min<size_t>(name.length(), 16);
  std::memcpy(p, name.data(), n);
}
const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// A segment: its id, its size in the header's width and its data.
void AppendSegment(std::vector<uint8_t>& out, const char id[2], const uint8_t* data,
                   uint32_t length, bool universal) {
  out.push_back(static_cast<uint8_t>(id[0]));
  out.push_back(static_cast<uint8_t>(id[1]));
  if (universal) {
    // The size counts the data alone, not the id or the size field itself. In the 16-bit form the
    // caller must keep the length below 65536; PclTrueTypeHeader does so through its limit on the
    // total.
    Append32(out, length);
  } else {
    Append16(out, length);
  }
  out.insert(out.end(), data, data + length);
}

}  // namespace

// The light weights are negative numbers in two's complement: 0xFB is -5, 0xFC is -4 and 0xFD is
// -3. 400, 500 and weights off the hundreds give 0.
uint8_t PclStrokeWeight(uint16_t weight) {
  switch (weight) {
    case 100:
      return 0xFB;
    case 200:
      return 0xFC;
    case 300:
      return 0xFD;
    case 600:
      return 1;
    case 700:
      return 3;
    case 800:
      return 4;
    case 900:
      return 5;
    default:
      return 0;
  }
}

// A linear search that answers 0 for an encoding not in the table. The values follow number x 32 +
// letter - 64: 621 is 19 x 32 + 13, so 19M, and 18540 is 579 x 32 + 12, so 579L.
uint16_t PclSymbolSetValue(int32_t encoding) {
  struct Entry {
    int32_t encoding;
    uint16_t value;
  };
  static constexpr Entry kTable[] = {
      {1, 1},    {2, 2},    {3, 621},  {4, 629},  {5, 293},    {6, 180},    {7, 295},  {8, 296},
      {9, 310},  {12, 620}, {14, 306}, {15, 628}, {16, 590},   {17, 619},   {18, 579}, {19, 643},
      {20, 616}, {21, 616}, {22, 584}, {23, 596}, {53, 18540}, {54, 18604}, {55, 460}};
  for (const Entry& e : kTable)
    if (e.encoding == encoding) return e.value;
  return 0;
}

// Encodings 1 and 16 to 23 fold into 2, so fonts in these encodings get the same download kind;
// the rest come back unchanged.
int32_t PclDownloadKind(int32_t encoding) {
  return encoding == 1 || (encoding >= 16 && encoding <= 23) ? 2 : encoding;
}

uint16_t PclPointSize(int16_t emHeight, int16_t yResolution) {
  if (yResolution == 0) return 0;
  // Adding 72 counts the em as one unit taller before the division truncates: 49 at 300 dpi gives
  // 3600 / 300 = 12, where 49 x 72 / 300 alone would give 11.
  return static_cast<uint16_t>((int32_t{emHeight} * 72 + 72) / yResolution);
}

PclCharRange PclRangeOf(uint16_t first, uint16_t last) {
  PclCharRange r;
  uint16_t count = static_cast<uint16_t>(last - first + 1);
  // The limit comes before the block count, so there are at most 4 blocks. Codes 32 to 255 are 224
  // and stay narrow; 0 to 255 are 256, already wide but still one block; 300 codes take 555 / 256
  // = 2 blocks.
  if (count > 1024) count = 1024;
  r.capacity = count;
  if (count > 255) {
    r.wide = 1;
    r.blocks = (count + 255u) / 256u;
  }
  return r;
}

// Adding the result to the summed bytes gives 0 modulo 256: the bytes 01 02 give FD.
uint8_t PclByteChecksum(const uint8_t* data, size_t count) {
  uint32_t sum = 0;
  for (size_t i = 0; i < count; ++i) sum += data[i];
  return static_cast<uint8_t>(0u - sum);
}

uint32_t PclTableChecksum(const uint8_t* data, size_t count) {
  uint32_t sum = 0;
  // Up to three bytes left over at the end are not summed, so callers pad the table first. The sum
  // wraps modulo 2^32.
  for (size_t i = 0; i + 4 <= count; i += 4) sum += ttf::U32(data + i);
  return sum;
}

std::vector<uint8_t> PclBitmapHeader(const PclBitmapFontValues& font, PclBitmapHeaderKind kind) {
  const bool wide = kind == PclBitmapHeaderKind::kFormat16;
  // 90 is the 72-byte header, "BR" with 2 + 4 + 4 bytes, the null segment with 2 + 4, and the two
  // closing bytes.
  std::vector<uint8_t> h(wide ? 90 : 68, 0);
  const GFontDescription& d = font.description;
  uint8_t* p = h.data();
  Put16(p, wide ? 72 : 68);
  p[2] = wide ? 16 : 20;
  p[3] = wide ? 3 : 2;
  Put16(p + 6, static_cast<uint16_t>(d.ascent));
  Put16(p + 8, static_cast<uint16_t>(d.maximumWidth));
  Put16(p + 10, static_cast<uint16_t>(d.emHeight + d.internalLeading));
  p[13] = 1;
  // By the symbol-set formula 309 is 9U (9 x 32 + 21) and 21 is 0U.
  Put16(p + 14, kind == PclBitmapHeaderKind::kPage ? 309 : 21);
  Put16(p + 16, 108);
  const uint16_t points = PclPointSize(d.emHeight, font.yResolution);
  // Points become units of 1/1200 inch: 12 points give 12 x 1200 / 72 = 200.
  Put16(p + 18, static_cast<uint16_t>(uint32_t{points} * 1200 / 72));
  p[24] = PclStrokeWeight(d.weight);
  p[25] = kind == PclBitmapHeaderKind::kPage ? 0xFE : static_cast<uint8_t>(font.fontId);
  p[26] = 0xF0;
  p[28] = 2;
  p[30] = 0xF9;
  Put16(p + 38, wide ? 65535 : 255);
  PutName(p + 48, d.faceName);
  // The short forms end with the resolution in bytes 64 to 67. Format 16 carries it in the "BR"
  // segment instead, behind byte 72.
  if (!wide) {
    Put16(p + 64, static_cast<uint16_t>(font.xResolution));
    Put16(p + 66, static_cast<uint16_t>(font.yResolution));
    return h;
  }
  p[70] = 254;
  p[72] = 'B';
  p[73] = 'R';
  Put32(p + 74, 4);
  Put16(p + 78, static_cast<uint16_t>(font.xResolution));
  Put16(p + 80, static_cast<uint16_t>(font.yResolution));
  Put16(p + 82, 0xFFFF);
  // Sums bytes 64 to 87. Byte 88, the reserved one, is zero, so leaving it out does not change the
  // sum. This must come last, after the fields it covers.
  p[89] = PclByteChecksum(p + 64, 24);
  return h;
}

void PclBuildTrueTypeHeader(const PclTrueTypeFontValues& font, const std::string& pclt,
                            const std::string& head, bool universal, uint8_t out[72]) {
  std::memset(out, 0, 72);
  Put16(out, 72);
  out[2] = universal ? 16 : 15;
  out[3] = universal ? 3 : 2;
  out[4] = 3;
  const ttf::Span h(Bytes(head), static_cast<uint32_t>(head.size()));
  uint16_t xMin = 0, yMin = 0, xMax = 0, yMax = 0, unitsPerEm = 0;
  h.U16At(18, &unitsPerEm);
  h.U16At(36, &xMin);
  h.U16At(38, &yMin);
  h.U16At(40, &xMax);
  h.U16At(42, &yMax);
  // The box corners are signed: xMin 0xFF38 is -200, so with xMax 1000 the width is 1200.
  // Subtracting them as unsigned values in int would give a negative number before the cut to 16
  // bits.
  Put16(out + 8, static_cast<uint16_t>(int16_t(xMax) - int16_t(xMin)));
  Put16(out + 10, static_cast<uint16_t>(int16_t(yMax) - int16_t(yMin)));
  out[13] = 1;
  Put16(out + 14, 513);
  // 'PCLT': version 4, font number 4, pitch 2, x-height 2, style 2,
  // type family 2, cap height 2.
  const ttf::Span t(Bytes(pclt), static_cast<uint32_t>(pclt.size()));
  // The font's space advance stands as the pitch unless a 'PCLT' table is there to replace it; the
  // two heights stay zero without one.
  uint16_t pitch = font.spaceAdvance, xHeight = 0, capHeight = 0;
  if (t.Length() > 0) {
    t.U16At(8, &pitch);
    t.U16At(10, &xHeight);
    t.U16At(16, &capHeight);
  }
  Put16(out + 16, pitch);
  Put16(out + 20, xHeight);
  out[23] = 0xE0;
  out[24] = PclStrokeWeight(font.weight);
  out[25] = static_cast<uint8_t>(font.fontId);
  out[26] = 0xF0;
  out[28] = 2;
  Put16(out + 38, universal ? 65535 : 255);
  Put16(out + 42, capHeight);
  PutName(out + 48, font.faceName);
  Put16(out + 64, unitsPerEm);
  out[70] = 1;
}

std::vector<uint8_t> PclTrueTypeHeader(const PclTrueTypeFontValues& font,
                                       const PclTableSource& tables, bool universal) {
  using R = GTTFontReader;
  struct Table {
    const char* tag;
    uint32_t position;
    bool required;
    std::string bytes;
  };
  // Directory order (ascending tags); 'gdir' is a record without data.
  std::array<Table, 10> dir = {{{"cvt ", R::kCvt, false, {}},
                                {"fpgm", R::kFpgm, false, {}},
                                {"gdir", R::kGdir, false, {}},
                                {"head", R::kHead, true, {}},
                                {"hhea", R::kHhea, true, {}},
                                {"hmtx", R::kHmtx, true, {}},
                                {"maxp", R::kMaxp, true, {}},
                                {"prep", R::kPrep, false, {}},
                                {"vhea", R::kVhea, false, {}},
                                {"vmtx", R::kVmtx, false, {}}}};
  for (Table& t : dir) {
    // 'gdir' is not fetched, so its bytes stay empty. It is still counted below and gets a
    // directory record with zero checksum, offset and length.
    if (std::strcmp(t.tag, "gdir") == 0) continue;
    t.bytes = tables(t.position);
    if (t.required && t.bytes.empty()) return {};
  }
  uint32_t numTables = 0;
  for (const Table& t : dir) numTables += !t.bytes.empty() || std::strcmp(t.tag, "gdir") == 0;
  uint32_t power = 1, selector = 0;
  // Finds the largest power of two not above the table count. Ten tables give power 8 and selector
  // 3, so the directory header holds a search range of 128 and a range shift of 160 - 128 = 32.
  while (power * 2 <= numTables) {
    power *= 2;
    ++selector;
  }
  // The data follow the directory in this order.
  static constexpr int kDataOrder[] = {0, 1, 3, 4, 5, 6, 7, 9, 8};
  std::array<uint32_t, 10> offsets{};
  // 12 bytes of directory header and 16 for each record come before the data; offsets count from
  // the start of the "GT" data.
  uint64_t at = 12 + 16ull * numTables;
  for (int i : kDataOrder) {
    if (dir[i].bytes.empty()) continue;
    offsets[i] = static_cast<uint32_t>(at);
    // Tables start on 4-byte bounds, so one of 5 bytes takes 8, while its directory record keeps
    // the true length 5.
    at += (dir[i].bytes.size() + 3) & ~size_t{3};
  }
  // 72 + the optional segments + "GT" + null + reserved and checksum.
  const uint64_t sizeField = universal ? 4 : 2;
  const std::string os2 = tables(R::kOS2);
  // The ten PANOSE bytes lie at 32 to 41 of 'OS/2', so a shorter table gets no "PA" segment.
  const bool panose = os2.size() >= 42;
  uint64_t total = 72 + (universal ? 3 * (2 + sizeField) + 8 + 8 + 12 : 0) +
                   (panose ? 2 + sizeField + 10 : 0) + 2 + sizeField + at + 2 + sizeField + 2;
  // Tested before anything is built. The limit also keeps the "GT" length within the 16-bit size
  // field of format 15. A universal header without "PA" comes to 132 bytes plus the "GT" data.
  if (total > kPclMaxCommandData) return {};

  std::vector<uint8_t> gt;
  gt.reserve(static_cast<size_t>(at));
  Append32(gt, 0x00010000);
  Append16(gt, numTables);
  Append16(gt, power * 16);
  Append16(gt, selector);
  Append16(gt, numTables * 16 - power * 16);
  // Zero-padded copies serve both the checksum and the output, so the checksum covers exactly the
  // bytes sent.
  std::array<std::vector<uint8_t>, 10> padded;
  for (size_t i = 0; i < dir.size(); ++i) {
    padded[i].assign(dir[i].bytes.begin(), dir[i].bytes.end());
    padded[i].resize((padded[i].size() + 3) & ~size_t{3}, 0);
  }
  for (size_t i = 0; i < dir.size(); ++i) {
    const bool gdir = std::strcmp(dir[i].tag, "gdir") == 0;
    if (dir[i].bytes.empty() && !gdir) continue;
    gt.insert(gt.end(), dir[i].tag, dir[i].tag + 4);
    Append32(gt, gdir ? 0 : PclTableChecksum(padded[i].data(), padded[i].size()));
    Append32(gt, offsets[i]);
    Append32(gt, static_cast<uint32_t>(dir[i].bytes.size()));
  }
  for (int i : kDataOrder) gt.insert(gt.end(), padded[i].begin(), padded[i].end());

  std::vector<uint8_t> out(72);
  // Index 3 is 'head' in dir; reordering the array means changing this and kDataOrder.
  PclBuildTrueTypeHeader(font, tables(R::kPCLT), dir[3].bytes, universal, out.data());
  if (universal) {
    static constexpr uint8_t kCE[8] = {0x00, 0x00, 0x00, 0x02, 0xFF, 0xFF, 0x00, 0x00};
    static constexpr uint8_t kCC[8] = {0x00, 0x00, 0xFF, 0xFE, 0x00, 0x00, 0xFF, 0xFE};
    static constexpr uint8_t kGC[12] = {0x00, 0x00, 0xFF, 0xFF, 0x00, 0x01,
                                        0x00, 0x00, 0xFF, 0xFE, 0xFF, 0xFF};
    AppendSegment(out, "CE", kCE, 8, true);
    AppendSegment(out, "CC", kCC, 8, true);
    AppendSegment(out, "GC", kGC, 12, true);
  }
  if (panose) AppendSegment(out, "PA", Bytes(os2) + 32, 10, universal);
  AppendSegment(out, "GT", gt.data(), static_cast<uint32_t>(gt.size()), universal);
  AppendSegment(out, "\xFF\xFF", nullptr, 0, universal);
  out.push_back(0);
  // The sum starts at byte 64 and stops before the reserved byte just added, which is zero and
  // would not change it.
  out.push_back(PclByteChecksum(out.data() + 64, out.size() - 65));
  return out;
}

std::vector<uint8_t> PclGlyphRecord(uint16_t glyph, const uint8_t* data, uint32_t length) {
  // The 10 extra bytes are 4 of record header, 2 of size, 2 of glyph id and 2 at the end. Widening
  // to 64 bits keeps a huge length from wrapping below the limit.
  if (uint64_t{length} + 10 > kPclMaxCommandData) return {};
  std::vector<uint8_t> r = {15, 0, 2, 15};
  // The size counts itself, the glyph id and the data: 20 bytes of outline give 24 in a record of
  // 30.
  Append16(r, length + 4);
  Append16(r, glyph);
  if (length) r.insert(r.end(), data, data + length);
  r.push_back(0);
  r.push_back(PclByteChecksum(r.data() + 4, r.size() - 4));
  return r;
}

std::vector<uint16_t> PclCompositeComponents(const uint8_t* data, uint32_t length) {
  std::vector<uint16_t> out;
  const ttf::Span g(data, length);
  uint16_t contours = 0;
  // A negative contour count marks a composite glyph; the components start at 10, behind the count
  // and the four box values.
  if (!g.U16At(0, &contours) || static_cast<int16_t>(contours) >= 0) return out;
  uint64_t at = 10;
  for (;;) {
    uint16_t flags = 0, glyph = 0;
    if (!g.U16At(at, &flags) || !g.U16At(at + 2, &glyph)) break;
    out.push_back(glyph);
    // Flag 1 makes the two placement arguments words instead of bytes. A component with word
    // arguments and no scale takes 8 bytes, so the next one is read at 18.
    at += 4 + ((flags & 1) ? 4 : 2);
    // The flags tell the size of the transform: 0x80 a 2 x 2 matrix of four words, 0x40 separate x
    // and y scales, 0x08 a single scale.
    if (flags & 0x80) {
      at += 8;
    } else if (flags & 0x40) {
      at += 4;
    } else if (flags & 0x08) {
      at += 2;
    }
    // Without the flag for more components the list is complete. A read past the end also stops
    // the walk and keeps what was found.
    if (!(flags & 0x20)) break;
  }
  return out;
}

uint16_t PclCmapGlyph(const std::string& cmap, uint16_t code) {
  const ttf::Span c(Bytes(cmap), static_cast<uint32_t>(cmap.size()));
  uint16_t count = 0;
  if (!c.U16At(2, &count)) return 0;
  uint32_t chosen = 0;
  bool windows = false, found = false;
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t platform = 0, encoding = 0;
    uint32_t offset = 0;
    if (!c.U16At(4 + 8ull * i, &platform) || !c.U16At(6 + 8ull * i, &encoding) ||
        !c.U32At(8 + 8ull * i, &offset))
      break;
    // Platform 3 encoding 1 wins at once, wherever it stands in the list. The first platform 1
    // encoding 0 record is kept as a fallback while the search goes on.
    if (platform == 3 && encoding == 1) {
      chosen = offset;
      windows = found = true;
      break;
    }
    if (platform == 1 && encoding == 0 && !found) {
      chosen = offset;
      found = true;
    }
  }
  (void)windows;
  uint16_t format = 0;
  if (!found || !c.U16At(chosen, &format)) return 0;
  if (format == 4) return ttf::LookupFormat4(c, chosen, code);
  // Format 0 has a 6-byte header and then one glyph byte per code, so code 65 is read at 71 of the
  // subtable.
  if (format == 0 && code < 256 && c.Has(chosen + 6ull + code, 1))
    return c.Data()[chosen + 6 + code];
  return 0;
}

uint16_t PclAdvanceOf(const std::string& hhea, const std::string& hmtx, uint16_t glyph) {
  const ttf::Span h(Bytes(hhea), static_cast<uint32_t>(hhea.size()));
  const ttf::Span m(Bytes(hmtx), static_cast<uint32_t>(hmtx.size()));
  uint16_t longMetrics = 0, advance = 0;
  if (!h.U16At(34, &longMetrics) || longMetrics == 0) return 0;
  // Glyphs past the long metrics share the last advance: with 3 metrics glyph 7 uses index 2, at
  // byte 8. The zero test above keeps the subtraction from wrapping.
  const uint32_t index = glyph < longMetrics ? glyph : longMetrics - 1u;
  m.U16At(4ull * index, &advance);
  return advance;
}

// On success the pointer leads into the caller's glyf string, so it lasts only as long as that
// string is left unchanged. On failure the outputs are not written.
bool PclGlyphBytes(const std::string& head, const std::string& loca, const std::string& glyf,
                   uint16_t glyph, const uint8_t** data, uint32_t* length) {
  const ttf::Span h(Bytes(head), static_cast<uint32_t>(head.size()));
  const ttf::Span l(Bytes(loca), static_cast<uint32_t>(loca.size()));
  uint16_t format = 0;
  if (!h.U16At(50, &format)) return false;
  uint32_t start = 0, end = 0;
  if (format == 0) {
    // The short format stores half offsets: glyph 5 is read at bytes 10 and 12, and a stored 100
    // means byte 200. A glyph ends where the next entry starts, so two entries are needed.
    uint16_t a = 0, b = 0;
    if (!l.U16At(2ull * glyph, &a) || !l.U16At(2ull * glyph + 2, &b)) return false;
    start = a * 2u;
    end = b * 2u;
  } else {
    if (!l.U32At(4ull * glyph, &start) || !l.U32At(4ull * glyph + 4, &end)) return false;
  }
  if (start > end || end > glyf.size()) return false;
  *data = Bytes(glyf) + start;
  *length = end - start;
  return true;
}

void PclBitmapCharDescriptor(const int16_t box[4], uint8_t out[16]) {
  std::memset(out, 0, 16);
  out[0] = 4;
  out[2] = 14;
  out[3] = 1;
  Put16(out + 6, static_cast<uint16_t>(box[0]));
  Put16(out + 8, static_cast<uint16_t>(box[1]));
  Put16(out + 10, static_cast<uint16_t>(box[2]));
  Put16(out + 12, static_cast<uint16_t>(box[3]));
  // The third box value goes out twice, as it stands and here in quarter units: 20 gives 80.
  Put16(out + 14, static_cast<uint16_t>(box[2] * 4));
}
