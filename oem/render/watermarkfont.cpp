// The watermark's soft fonts: the TrueType font from the face's file and
// the turned bitmap fonts.
#include "oem/render/watermarkfont.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string_view>
#include <vector>

#include "oem/render/pclwriters.h"
#include "platform/win32/gdi/screenfont.h"

namespace {

// Turns a TrueType file, or glyph images already drawn, into soft font commands for the spooler.
// Table lookups go through Directory, which keeps the entries that lie inside the file, so later
// reads can add offsets to the file's start without checking them again. For an outline font the
// caller sets the record's glyph count, has BuildCharacterMap fill its charMap, sends the header,
// and then sends the text's glyphs, whose codes are looked up in that map. The bitmap functions
// stand apart: they take metrics from a screen context and pixels from the caller. Outline headers
// and characters are assembled whole in memory, so a missing table is noticed before their first
// byte is sent.
uint16_t Be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
uint32_t Be32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
// Keeps the low 16 bits, so a negative number goes out in two's complement (-3 becomes FF FD) and
// a value above 65535 loses its top; sizes have to be checked beforehand.
void Put16(std::string& out, uint32_t v) {
  out.push_back(char(v >> 8 & 0xFF));
  out.push_back(char(v & 0xFF));
}
void Put32(std::string& out, uint32_t v) {
  Put16(out, v >> 16);
  Put16(out, v & 0xFFFF);
}
void Set16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}

// A short write counts as a failure, because the printer would take the following command for the
// bytes still owed.
bool Send(PDEVOBJ device, std::string_view bytes) {
  return WriteSpool(device, bytes.data(), DWORD(bytes.size())) == bytes.size();
}

template <typename... Args>
bool SendFormatted(PDEVOBJ device, const char* format, Args... args) {
  char buffer[64];
  const int n = std::snprintf(buffer, sizeof buffer, format, args...);
  // snprintf returns the length it wanted to write, so a command cut off by the 64-byte buffer is
  // refused, not sent in part.
  return n > 0 && size_t(n) < sizeof buffer && Send(device, std::string_view(buffer, size_t(n)));
}

// One entry of the font's table directory.
struct DirectoryEntry {
  char tag[4];
  uint32_t checksum, offset, length;
};

// The entries of the directory that lie inside the file, in directory order.
std::vector<DirectoryEntry> Directory(FontBytes font) {
  std::vector<DirectoryEntry> entries;
  // The fixed head of the file is 12 bytes. An empty list here makes each table lookup fail, so
  // callers need no null check of their own.
  if (!font.data || font.size < 12) return entries;
  const size_t count = Be16(font.data + 4);
  // The claimed count is not enough: an entry's 16 bytes must also end inside the file, so a count
  // of 65535 in a small file stops at the last entry that fits.
  for (size_t i = 0; i < count && 12 + 16 * (i + 1) <= font.size; ++i) {
    const uint8_t* r = font.data + 12 + 16 * i;
    DirectoryEntry e{
        {char(r[0]), char(r[1]), char(r[2]), char(r[3])}, Be32(r + 4), Be32(r + 8), Be32(r + 12)};
    // The sum is taken in 64 bits because offset 0xFFFFFFF0 with length 0x20 would wrap to 0x10 in
    // 32 bits and seem to fit.
    if (uint64_t{e.offset} + e.length <= font.size) entries.push_back(e);
  }
  return entries;
}

bool TagIs(const char a[4], const char b[4]) {
  for (int i = 0; i < 4; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// A table's 16-bit word; 0 past the table's end.
uint16_t TableU16(FontBytes font, const std::optional<FontTable>& t, uint32_t at) {
  // The offset itself needs no check, since FindFontTable returns only tables inside the file. The
  // word comes back unsigned; callers cast it where the field is signed.
  return t && uint64_t{at} + 2 <= t->length ? Be16(font.data + t->offset + at) : 0;
}

constexpr const char* kHeaderTables[] = {"cvt ", "fpgm", "head", "hhea", "hmtx", "maxp", "prep"};

// The tables of the "GT" segment in file order with their stored sizes.
struct SegmentTable {
  DirectoryEntry entry;
  uint32_t stored;
};
std::vector<SegmentTable> SegmentTables(FontBytes font) {
  std::vector<DirectoryEntry> all = Directory(font);
  // The distance to the next table only means something in file order. The sort is stable so that
  // tables sharing an offset keep their directory order.
  std::stable_sort(all.begin(), all.end(), [](const DirectoryEntry& a, const DirectoryEntry& b) {
    return a.offset < b.offset;
  });
  std::vector<SegmentTable> chosen;
  for (size_t i = 0; i < all.size(); ++i) {
    const DirectoryEntry& e = all[i];
    if (std::none_of(std::begin(kHeaderTables), std::end(kHeaderTables),
                     [&](const char* tag) { return TagIs(e.tag, tag); }))
      continue;
    // Up to the next table in the file, or for the last one to the file's end.
    uint32_t stored = 0;
    // Entries with the same offset are passed over, otherwise the distance would be 0. A table of
    // 602 bytes followed by 2 alignment bytes gets a stored size of 604.
    auto next = std::find_if(all.begin() + long(i) + 1, all.end(),
                             [&](const DirectoryEntry& n) { return n.offset > e.offset; });
    if (next != all.end())
      stored = next->offset - e.offset;
    else
      stored =
          uint64_t{e.offset} + e.length < font.size ? uint32_t(font.size - e.offset) : e.length;
    // Overlapping tables of a damaged file still send each table whole.
    chosen.push_back({e, std::max(stored, e.length)});
  }
  return chosen;
}

uint32_t SegmentSizeOf(const std::vector<SegmentTable>& tables) {
  // 12 bytes of head plus 16 for each table and 16 more for the added "gdir" entry: 16t + 28,
  // which is 140 for seven tables.
  uint32_t s = 16 * uint32_t(tables.size()) + 28;
  for (const SegmentTable& t : tables) s += t.stored;
  return s;
}

int8_t StrokeWeight(uint16_t weight) {
  switch (weight) {
    case 100:
      return -5;
    case 200:
      return -4;
    case 300:
      return -3;
    case 400:
    case 500:
      return 0;
    case 600:
      return 2;
    case 700:
      return 3;
    case 800:
      return 4;
    case 900:
      return 6;
    default:
      return int8_t(weight);
  }
}

// A font without "OS/2" reads as class 0 and falls to the default, which gives 0, the same style
// as class 5.
uint32_t WidthStyle(uint16_t widthClass) {
  switch (widthClass) {
    case 1:
      return 3;
    case 2:
      return 2;
    case 3:
    case 4:
      return 1;
    case 5:
      return 0;
    case 6:
    case 7:
      return 6;
    case 8:
    case 9:
      return 7;
    default:
      return widthClass;
  }
}

// Windows code page 1252 to Unicode; its five undefined codes stand for themselves.
uint16_t Cp1252(uint32_t c) {
  static constexpr uint16_t k80[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  // Only 0x80 to 0x9F differ from Unicode: 0x80 becomes U+20AC, while 0xE9 stays U+00E9.
  return c >= 0x80 && c < 0xA0 ? k80[c - 0x80] : uint16_t(c);
}

// A format-4 subtable read inside its table.
struct Format4 {
  FontBytes font;
  uint64_t begin = 0, end = 0;  // file offsets of the subtable's bounds
  uint32_t segments = 0;
  // File offsets of four parallel arrays, one 16-bit word a segment in each.
  uint64_t ends = 0, starts = 0, deltas = 0, ranges = 0;

  // A read past the end gives 0, which Glyph passes on as glyph 0, so a damaged map yields the
  // missing glyph and no stray read.
  uint16_t At(uint64_t at) const { return at + 2 <= end ? Be16(font.data + at) : 0; }
  uint16_t Start(uint32_t i) const { return At(starts + 2 * i); }
  uint16_t End(uint32_t i) const { return At(ends + 2 * i); }
  // The glyph of character u in segment i, whose first character is first.
  uint32_t Glyph(uint32_t i, uint32_t u, uint32_t first) const {
    const uint16_t delta = At(deltas + 2 * i), range = At(ranges + 2 * i);
    if (range == 0) return (delta + u) & 0xFFFF;
    // The range is a byte distance counted from its own word. With four segments, range 6 in
    // segment 1 leads to the first word after the array, which is the glyph of that segment's
    // first character.
    const uint64_t entry = ranges + 2 * uint64_t(i) + range + 2 * uint64_t(u - first);
    const uint16_t glyph = At(entry);
    // The delta is not added to a 0, so a character without a glyph stays glyph 0.
    return glyph == 0 ? 0 : (glyph + delta) & 0xFFFF;
  }
};

std::optional<Format4> FindFormat4(FontBytes font, uint32_t* encoding) {
  const std::optional<FontTable> cmap = FindFontTable(font, "cmap");
  if (!cmap || cmap->length < 4) return std::nullopt;
  const uint8_t* c = font.data + cmap->offset;
  const uint32_t records = Be16(c + 2);
  for (uint32_t i = 0; i < records && 4 + 8 * (i + 1) <= cmap->length; ++i) {
    const uint8_t* r = c + 4 + 8 * i;
    const uint32_t at = Be32(r + 4);
    // The first platform 3 record with a format 4 subtable is taken, whatever its encoding; the
    // caller decides by the encoding. The 14 bytes are the fixed fields in front of the end codes.
    if (Be16(r) != 3 || uint64_t{at} + 14 > cmap->length || Be16(c + at) != 4) continue;
    Format4 f;
    f.font = font;
    f.begin = cmap->offset + uint64_t{at};
    // The bound is the end of the whole "cmap" table; the subtable's own length field is not
    // consulted.
    f.end = cmap->offset + uint64_t{cmap->length};
    f.segments = Be16(c + at + 6) / 2u;
    f.ends = f.begin + 14;
    // The extra 2 skips the padding word between the end codes and the start codes.
    f.starts = f.ends + 2 * uint64_t{f.segments} + 2;
    f.deltas = f.starts + 2 * uint64_t{f.segments};
    f.ranges = f.deltas + 2 * uint64_t{f.segments};
    *encoding = Be16(r + 2);
    return f;
  }
  return std::nullopt;
}

}  // namespace

std::optional<FontTable> FindFontTable(FontBytes font, const char tag[4]) {
  for (const DirectoryEntry& e : Directory(font))
    if (TagIs(e.tag, tag)) return FontTable{e.offset, e.length};
  return std::nullopt;
}

uint32_t FontGlyphCount(FontBytes font) { return TableU16(font, FindFontTable(font, "maxp"), 4); }

std::optional<uint32_t> OutlineSegmentSize(FontBytes font) {
  if (!FindFontTable(font, "head") || !FindFontTable(font, "hhea")) return std::nullopt;
  return SegmentSizeOf(SegmentTables(font));
}

bool OutlineHeaderFits(FontBytes font) {
  const std::optional<uint32_t> s = OutlineSegmentSize(font);
  // The 96 bytes around the "GT" data are the descriptor (72), the whole "PA" segment (14), the
  // "GT" id and size (4), the null segment (4) and the two closing bytes. The data may therefore
  // take at most 65439 bytes. WriteOutlineFontHeader must keep to this sum.
  return s && *s + 96 <= 0xFFFF;
}

int DownloadOutlineFontHeader(PDEVOBJ device, FontBytes font, const WatermarkFontRecord& record) {
  const std::optional<FontTable> head = FindFontTable(font, "head");
  const std::optional<FontTable> hhea = FindFontTable(font, "hhea");
  const std::optional<FontTable> os2 = FindFontTable(font, "OS/2");
  if (!head || !hhea) return 0;
  const uint16_t selection = TableU16(font, os2, 62);
  const uint32_t posture = selection & 1;
  // Bit 3 is tested first and wins when both bits are set.
  const uint32_t structure = (selection & 8) ? 1 : (selection & 4) ? 16 : 31;
  // Posture 1, width class 7 (style 6) and structure 31 give 1 + 24 + 992 = 1017, or 0x3F9; the
  // high byte 3 goes to d[4] and the low byte 0xF9 to d[23].
  const uint32_t style = posture + 4 * WidthStyle(TableU16(font, os2, 6)) + 32 * structure;
  const uint16_t average = TableU16(font, os2, 2);
  const uint16_t unitsPerEm = TableU16(font, head, 18);
  uint8_t d[72] = {};
  Set16(d, 72);
  d[2] = 15;
  d[3] = 2;
  d[4] = uint8_t(style >> 8);
  // The widest advance less the two smallest bearings, which are signed: 2000, -100 and -50 give
  // 2150.
  Set16(d + 8, uint32_t(TableU16(font, hhea, 10) - int16_t(TableU16(font, hhea, 12)) -
                        int16_t(TableU16(font, hhea, 14))));
  Set16(d + 10, 2723);
  d[13] = 1;
  Set16(d + 14, 629);
  Set16(d + 16, average);
  Set16(d + 20, 512);
  d[22] = 0xE1;
  d[23] = uint8_t(style);
  d[24] = uint8_t(StrokeWeight(record.weight));
  d[25] = 100;
  Set16(d + 32, unitsPerEm);
  Set16(d + 34, average);
  Set16(d + 38, 255);
  // The array starts zeroed, so a shorter name is padded with zeros, and one of 16 bytes or more
  // has no terminator.
  std::copy_n(record.faceName.begin(), std::min<size_t>(record.faceName.size(), 16), d + 48);
  Set16(d + 64, unitsPerEm);
  Set16(d + 66, 0xFE67);
  Set16(d + 68, 102);
  d[70] = 1;
  return WriteOutlineFontHeader(device, font, d);
}

int WriteOutlineFontHeader(PDEVOBJ device, FontBytes font, const uint8_t descriptor[72]) {
  // Checked here as well, because this function can be called directly with a finished descriptor;
  // from here on the segment size is known to fit Put16.
  if (!font.data || font.size < 12 || !OutlineHeaderFits(font)) return 0;
  const std::vector<SegmentTable> tables = SegmentTables(font);
  const uint32_t s = SegmentSizeOf(tables);
  std::string body(reinterpret_cast<const char*>(descriptor), 72);
  // PANOSE: bytes 32 to 41 of "OS/2" (zeros without one).
  const std::optional<FontTable> os2 = FindFontTable(font, "OS/2");
  body += "PA";
  Put16(body, 10);
  for (uint32_t i = 32; i < 42; ++i)
    body.push_back(char(os2 && i < os2->length ? font.data[os2->offset + i] : 0));
  body += "GT";
  Put16(body, s);
  body.append(reinterpret_cast<const char*>(font.data), 4);
  Put16(body, uint32_t(tables.size()) + 1);
  // The three search words are copied as they stand in the file, although the count before them is
  // a new one.
  body.append(reinterpret_cast<const char*>(font.data) + 6, 6);
  body += "gdir";
  Put32(body, 0);
  Put32(body, 0);
  Put32(body, 0);
  // Offsets count from the start of the "GT" data, and the first table follows the directory. They
  // advance by the stored size while the entry states the true length, so the loop that copies the
  // tables must use the same order and sizes.
  uint32_t offset = 16 * uint32_t(tables.size()) + 28;
  for (const SegmentTable& t : tables) {
    body.append(t.entry.tag, 4);
    Put32(body, t.entry.checksum);
    Put32(body, offset);
    Put32(body, t.entry.length);
    offset += t.stored;
  }
  for (const SegmentTable& t : tables) {
    // A stored size past the file's end (the last table of a damaged file)
    // is filled with zeros.
    const size_t have = std::min<size_t>(t.stored, font.size - t.entry.offset);
    body.append(reinterpret_cast<const char*>(font.data) + t.entry.offset, have);
    body.append(t.stored - have, '\0');
  }
  body += "\xFF\xFF";
  Put16(body, 0);
  body.push_back('\0');
  uint32_t sum = 0;
  for (size_t i = 64; i < body.size(); ++i) sum += uint8_t(body[i]);
  // Makes the bytes from 64 on add up to a multiple of 256: a sum of 1000 leaves 232, so 24 is
  // added. The outer remainder turns 256 into 0.
  body.push_back(char((256 - sum % 256) % 256));
  // The header goes out under the constant, while the glyphs use record.fontId; they meet because
  // the record's default is that same constant.
  return SendFormatted(device, "\x1b*c%uD", kWatermarkFontId) &&
                 SendFormatted(device, "\x1b)s%uW", unsigned(body.size())) && Send(device, body)
             ? 1
             : 0;
}

void BuildCharacterMap(PDEVOBJ, FontBytes font, WatermarkFontRecord& record) {
  // The identity map stands when no format 4 subtable is found. Codes from the glyph count up are
  // not written here or in the Unicode branch, but the low-byte branch fills all 255.
  const uint32_t count = std::min<uint32_t>(record.glyphCount, 255);
  for (uint32_t c = 0; c < count; ++c) record.charMap[c] = c;
  uint32_t encoding = 0;
  const std::optional<Format4> f = FindFormat4(font, &encoding);
  if (!f) return;
  if (encoding == 1 && record.glyphCount >= 95) {
    for (uint32_t c = 0; c < count; ++c) {
      const uint32_t u = Cp1252(c);
      // 32 is a glyph index here, the fallback for a code in no segment. A code that a segment
      // covers but gives no glyph becomes 0 instead.
      record.charMap[c] = 32;
      for (uint32_t i = 0; i < f->segments; ++i) {
        const uint16_t start = f->Start(i);
        if (start <= u && u <= f->End(i)) {
          record.charMap[c] = f->Glyph(i, u, start);
          break;
        }
      }
    }
    return;
  }
  for (uint32_t c = 0; c < 255; ++c) {
    record.charMap[c] = 32;
    for (uint32_t i = 0; i < f->segments; ++i) {
      const uint32_t low = f->Start(i) & 0xFF;
      if (low <= c && c <= (f->End(i) & 0xFFu)) {
        const uint16_t delta = f->At(f->deltas + 2 * i), range = f->At(f->ranges + 2 * i);
        // Symbol fonts keep their characters at 0xF000 and up, so that base is added before the
        // delta: code 0x41 with delta 0x0FE3 gives 0x10024, cut to glyph 36. Through the glyph
        // array only the distance from the segment's start counts, so the low bytes are enough.
        record.charMap[c] = range == 0 ? (delta + 0xF000 + c) & 0xFFFF : f->Glyph(i, c, low);
        break;
      }
    }
  }
}

std::optional<FontTable> FindGlyphData(FontBytes font, uint32_t glyph) {
  const std::optional<FontTable> glyf = FindFontTable(font, "glyf");
  const std::optional<FontTable> loca = FindFontTable(font, "loca");
  const std::optional<FontTable> head = FindFontTable(font, "head");
  if (!glyf || !loca || !head || !FindFontTable(font, "maxp")) return std::nullopt;
  const bool longOffsets = TableU16(font, head, 50) != 0;
  const uint64_t step = longOffsets ? 4 : 2;
  // A glyph ends where the next one starts, so two entries are needed: with 602 bytes of short
  // offsets glyph 299 is the last that can be read.
  if ((uint64_t{glyph} + 2) * step > loca->length) return std::nullopt;
  const uint8_t* l = font.data + loca->offset;
  auto offsetOf = [&](uint64_t g) {
    return longOffsets ? uint64_t{Be32(l + 4 * g)} : uint64_t{Be16(l + 2 * g)} * 2;
  };
  const uint64_t first = offsetOf(glyph), next = offsetOf(uint64_t{glyph} + 1);
  // Equal offsets are an empty glyph, such as a space, and succeed with length 0, unless both are
  // 0.
  if (next == 0 || next < first || next > glyf->length) return std::nullopt;
  return FontTable{uint32_t(glyf->offset + first), uint32_t(next - first)};
}

int DownloadWatermarkGlyphs(PDEVOBJ device, FontBytes font, const WatermarkFontRecord& record,
                            const std::string& text) {
  for (unsigned char c : text) {
    if (!SendFormatted(device, "\x1b*c%uD", record.fontId)) return 0;
    // The map ends at code 254, so code 255 takes glyph 0.
    const uint32_t glyph = c < 255 ? record.charMap[c] : 0;
    if (!DownloadOutlineCharacter(device, font, record, c, glyph)) return 0;
  }
  return 1;
}

int DownloadOutlineCharacter(PDEVOBJ device, FontBytes font, const WatermarkFontRecord&,
                             uint32_t code, uint32_t glyph) {
  const std::optional<FontTable> data = FindGlyphData(font, glyph);
  // The data size is a 16-bit field: a longer glyph cannot be sent whole.
  if (!data || data->length + 4 > 0xFFFF) return 0;
  std::string c = {15, 0, 2, 15};
  // The size field counts itself, the glyph index and the data, so an empty glyph has size 4.
  Put16(c, data->length + 4);
  Put16(c, glyph);
  c.append(reinterpret_cast<const char*>(font.data) + data->offset, data->length);
  uint32_t sum = 0;
  // The sum skips the four fixed bytes in front. With those, two size bytes, two index bytes and
  // two closing bytes the command's count is the data length plus 10.
  for (size_t i = 4; i < c.size(); ++i) sum += uint8_t(c[i]);
  c.push_back('\0');
  c.push_back(char((256 - sum % 256) % 256));
  return SendFormatted(device, "\x1b*c%dE", int(code)) &&
                 SendFormatted(device, "\x1b(s%uW", unsigned(data->length + 10)) && Send(device, c)
             ? 1
             : 0;
}

int DownloadBitmapFontHeader(PDEVOBJ device, HDC screen, const WatermarkFontRecord& record,
                             uint32_t slot) {
  TEXTMETRICW m{};
  if (!device || !device->pPublicDM || !GetTextMetricsW(screen, &m)) return 0;
  const uint32_t id = record.fontId + slot;
  uint8_t d[68] = {};
  Set16(d, 68);
  d[2] = 20;
  d[3] = 2;
  Set16(d + 6, uint32_t(m.tmAscent));
  Set16(d + 8, uint32_t(m.tmMaxCharWidth));
  Set16(d + 10, uint32_t(m.tmHeight));
  d[13] = 1;
  Set16(d + 14, 309);
  // Heights and widths multiplied by 4 are in quarter dots: a height of 50 dots is sent as 200.
  Set16(d + 18, uint32_t(4 * m.tmHeight));
  Set16(d + 20, uint32_t(m.tmHeight));
  d[23] = 1;
  d[30] = 0xFF;
  d[31] = 3;
  Set16(d + 32, uint32_t(3 * m.tmHeight));
  Set16(d + 34, uint32_t(4 * m.tmAveCharWidth));
  char name[17] = {};
  std::snprintf(name, sizeof name, "Cache %u", id);
  std::copy_n(name, 16, d + 48);
  Set16(d + 64, uint32_t(uint16_t(device->pPublicDM->dmPrintQuality)));
  Set16(d + 66, uint32_t(uint16_t(device->pPublicDM->dmYResolution)));
  return SendFormatted(device, "\x1b*c%uD", id) && Send(device, "\x1b)s68W") &&
                 Send(device, std::string_view(reinterpret_cast<const char*>(d), sizeof d))
             ? 1
             : 0;
}

void DownloadBitmapCharacter(PDEVOBJ device, uint32_t width, uint32_t height, int32_t left,
                             int32_t top, const uint8_t* bitmap) {
  if (width == 0 || height == 0 || !bitmap) return;
  // Both limits fill a block to 32767 bytes: 16 bytes precede the data of the first one, 2 that of
  // each later one.
  constexpr size_t kFirstData = 32751, kNextData = 32765;
  // Rows are rounded up to 4 bytes: width 40 gives 71 / 8 = 8, and width 1 gives 4.
  const size_t size = size_t{height} * (((size_t{width} + 31) / 8) & ~size_t{3});
  std::string d = {4, 0, 14, 1, 0, 0};
  Put16(d, uint32_t(left));
  Put16(d, uint32_t(top));
  // The padding bits are sent as part of the row, so the stated width is the padded one (40
  // becomes 64), while the advance below uses the real width.
  Put16(d, (width + 31) / 32 * 32);
  Put16(d, height);
  Put16(d, uint32_t(4 * (int64_t{width} + 2 * int64_t{left})));
  size_t sent = std::min(size, kFirstData);
  if (!SendFormatted(device, "\x1b(s%uW", unsigned(size > kFirstData ? 32767 : size + 16)) ||
      !Send(device, d) ||
      !Send(device, std::string_view(reinterpret_cast<const char*>(bitmap), sent)))
    return;
  // Each further block is a continuation: its second byte is the format's
  // continuation flag, 1, whichever block it is.
  while (sent < size) {
    const size_t n = std::min(size - sent, kNextData);
    const char head[2] = {4, 1};
    if (!SendFormatted(device, "\x1b(s%uW", unsigned(n + 2)) ||
        !Send(device, std::string_view(head, 2)) ||
        !Send(device, std::string_view(reinterpret_cast<const char*>(bitmap) + sent, n)))
      return;
    sent += n;
  }
}
