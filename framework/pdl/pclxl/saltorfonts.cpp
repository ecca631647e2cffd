// The PCL XL device's font downloads: TrueType and bitmap font headers with
// their segments, the character blocks, and the printer memory they take.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "framework/pdl/pclxl/saltor.h"
#include "framework/pdl/pclxl/xldownloadedfont.h"
#include "framework/pdl/pclxl/xlencoders.h"
#include "framework/pdl/pclxl/xlglyphcomponents.h"
#include "framework/pipeline/text/font.h"
#include "framework/pipeline/text/scaledfont.h"
#include "framework/pipeline/text/tabledata.h"
#include "framework/pipeline/text/textstring.h"
#include "framework/pipeline/text/ttftfile.h"

namespace {

// Glyph 0 and the parts of composite glyphs go out under this code, which keeps them off the codes
// used for the text's characters.
constexpr uint16_t kUnusedCode = 0xFFFF;
// A record keeps character codes and glyph ids in one set. Codes end at 0xFFFF, so adding 0x10000
// keeps the two apart: character 65 is stored as 0x41, glyph 65 as 0x10041.
constexpr uint32_t kGlyphMark = 0x10000;  // glyph ids in the glyph set
constexpr uint32_t kMaxCapacity = 1024;
// The largest block whose length still fits the 16-bit size that WriteFontData passes to
// XLReadFontHeader.
constexpr uint32_t kBlockLimit = 65535;
// Bounds the recursion of SendGlyph through composites that refer to further composites.
constexpr int kMaxComponentDepth = 16;

// Appends the high byte first, whatever the byte order of the host: 0x1234 becomes 0x12, 0x34.
// Bits above the lower 16 are dropped, so a caller must keep larger values out or use Put32.
void Put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(static_cast<uint8_t>(x >> 8));
  v.push_back(static_cast<uint8_t>(x));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  Put16(v, x >> 16);
  Put16(v, x & 0xFFFF);
}
// Rounds up to a multiple of 4: 5 gives 8, while 0 and 8 stay as they are.
uint32_t Round4(uint32_t n) { return (n + 3) & ~3u; }

// The declared character capacity, and the pages and extra block of the
// memory estimate, of a character range.
struct Capacity {
  uint32_t count, pages, extra;
};
// Both ends of the range are included, and a reversed range counts as one character. The 32-bit
// arithmetic matters because 0 to 0xFFFF holds 65536 characters, one more than 16 bits can hold.
// That range is cut to 1024 and gives 4 pages and 1 extra; 0x20 to 0xFF gives 224, 1 page and no
// extra.
Capacity CapacityOf(uint16_t first, uint16_t last) {
  const uint32_t n = last >= first ? static_cast<uint32_t>(last) - first + 1 : 1;
  const uint32_t c = std::min(n, kMaxCapacity);
  return {c, c >= 256 ? (c + 255) / 256 : 1, c >= 256 ? 1u : 0u};
}

// Builds the 8 bytes that open a font header. The callers pass technology 1 for TrueType and 254
// for bitmap fonts, and a count that must match the capacity kept in the record.
std::vector<uint8_t> FontHeader(uint16_t symbolSet, uint8_t technology, uint32_t count) {
  std::vector<uint8_t> h = {0, 0};
  Put16(h, symbolSet);
  h.push_back(technology);
  h.push_back(0);
  Put16(h, count);
  return h;
}

struct Range {
  uint16_t first, last;
};
// In these lists both ends belong to the range, and the ranges ascend without overlapping. A
// single code has equal ends. WriteTrueTypeFontHeader copies them out in this order.
constexpr Range kListA[] = {{0x0000, 0x00A6}, {0x00A9, 0x00AF}, {0x00B2, 0x00B3}, {0x00B5, 0x00B5},
                            {0x00B7, 0x00F6}, {0x00F8, 0x00FF}, {0x20A9, 0x20A9}, {0x2195, 0x2195},
                            {0x21B5, 0x21B5}, {0x22A0, 0x22A0}, {0x2550, 0x2551}, {0x2554, 0x2554},
                            {0x2557, 0x2557}, {0x255A, 0x255A}, {0x255D, 0x255D}, {0x2560, 0x2560},
                            {0x2563, 0x2563}, {0x2566, 0x2566}, {0x2569, 0x2569}, {0x256C, 0x256C},
                            {0x2591, 0x2592}, {0xFF60, 0xFFDF}, {0xFFE7, 0xFFFF}};
constexpr Range kListB[] = {{0x0000, 0x00A1}, {0x00A4, 0x00A4}, {0x00A6, 0x00A6}, {0x00A9, 0x00AF},
                            {0x00B2, 0x00B3}, {0x00B6, 0x00B6}, {0x00B9, 0x00D6}, {0x00D8, 0x00F6},
                            {0x00F8, 0x00FF}, {0x20A9, 0x20A9}, {0xFF60, 0xFFDF}, {0xFFE7, 0xFFFF}};
constexpr Range kListC[] = {{0x0000, 0x00A6}, {0x00A9, 0x00AF}, {0x00B2, 0x00DF}, {0x00E2, 0x00E7},
                            {0x00EB, 0x00EB}, {0x00EE, 0x00F1}, {0x00F4, 0x00F6}, {0x00F8, 0x00F8},
                            {0x00FB, 0x00FB}, {0x00FD, 0x00FF}, {0x20A9, 0x20A9}, {0xFF60, 0xFFDF},
                            {0xFFE7, 0xFFFF}};
constexpr Range kListD[] = {{0x0000, 0x00FF}, {0x20A9, 0x20A9}, {0xFF60, 0xFFDF}, {0xFFE7, 0xFFFF}};
constexpr Range kAscii[] = {{0x0000, 0x007F}};
constexpr Range kLatin[] = {{0x0000, 0x00FF}};

template <size_t N>
std::vector<Range> Ranges(const Range (&r)[N]) {
  return std::vector<Range>(r, r + N);
}

// The vertical exclusion ranges by the font's and the text's encodings;
// none when no segment goes out.
std::vector<Range> ExclusionRanges(int32_t k, int32_t e) {
  auto in = [](int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; };
  // The font's encoding k picks the row and the text's encoding e the list within it. An unmatched
  // pair gives an empty list, such as k 17 with e 19, and the caller then writes no exclusion
  // segment.
  if (k == 17) return e == 17 ? Ranges(kLatin) : e == 16 ? Ranges(kListA) : std::vector<Range>{};
  if (k == 23) return e == 23 ? Ranges(kAscii) : e == 16 ? Ranges(kListB) : std::vector<Range>{};
  if (k == 18 || k == 19)
    return in(e, 18, 19) ? Ranges(kAscii) : e == 16 ? Ranges(kListC) : std::vector<Range>{};
  if (in(k, 20, 22))
    return in(e, 20, 22) ? Ranges(kAscii) : e == 16 ? Ranges(kListD) : std::vector<Range>{};
  // From here on the text's encoding plays no part: 16 has its own list, and encodings outside 16
  // to 23 fall back to ASCII.
  if (k == 16) return Ranges(kListD);
  return Ranges(kAscii);
}

// The positions whose codes the printer lacks; when they exceed what the
// font declared the download is released and every position counts.
uint32_t MissingPositions(GDownloadedFontRef& record, const GTextString& sent, uint32_t length) {
  uint32_t m = 0;
  // Counts positions, not distinct characters: a new character that occurs twice adds 2. The
  // result is therefore an upper bound on what has to be sent.
  for (uint32_t i = 0; i < length; ++i) m += record.HasGlyph(sent.CharAt(i)) ? 0 : 1;
  if (m == 0) return 0;
  // The device font id holds the declared capacity, as the header writers store it there. With a
  // capacity of 256 and 250 glyphs counted, 6 missing positions still fit, while 7 make 257 and
  // release the record. The full length is then returned because the released download can no
  // longer supply the characters it had.
  if (static_cast<uint32_t>(static_cast<uint16_t>(record.GetDeviceFontId())) <
      m + static_cast<uint16_t>(record.GetGlyphCount())) {
    record.Release();
    return length;
  }
  return m;
}

}  // namespace

// Makes the download record of a font and sends its header, plus the first glyphs for an outline
// font. Returns null if the font is of neither kind or takes no record. If an outline header
// cannot be built, the record is still returned, but with a device font id of 0.
GDownloadedFontRef* GSaltor::CreateDownload(GFont* font, int32_t downloadEncoding,
                                            int32_t textEncoding) {
  const uint32_t kinds = font->GetFontKind();
  if (!(kinds & 3)) return nullptr;
  GDownloadedFontRef* record =
      font->SetDownloadedFont(std::make_unique<GXLDownloadedFontRef>(this));
  if (!record) return nullptr;
  // Bit 2 wins when both bits are set, so a font that offers both kinds is sent as an outline.
  const bool outline = (kinds & 2) != 0;
  char head[24];
  // The counter leads the name, so two fonts with the same face get different names: 7 and a face
  // called Text give "7TTText". Ten digits, two letters and the closing null fit well within the
  // 24 bytes.
  std::snprintf(head, sizeof head, outline ? "%uTT" : "%uBM", fDownloadNameCounter++);
  std::u16string name(head, head + std::strlen(head));
  // The cast through uint8_t stops sign extension where char is signed: byte 0xE9 becomes 0x00E9
  // and not 0xFFE9.
  if (const RWCString* face = font->GetFaceName())
    for (size_t i = 0; i < face->length(); ++i) name += static_cast<char16_t>(uint8_t((*face)[i]));
  record->SetName(RWWString(name.c_str()));
  record->SetPermanent(outline ? GDownloadedFont::kOutline : GDownloadedFont::kBitmap);
  record->SetValue3(downloadEncoding);
  // The list holds its copy before anything goes out, so that an eviction
  // during the header can find every record.
  const GFontDescription* d = font->GetDescription();
  fDownloadList->Add(d ? *d : GFontDescription(),
                     font->GetRequest() ? *font->GetRequest() : GFontRequest(),
                     std::unique_ptr<GDownloadedFontRef>(record->Copy()));
  if (outline) {
    if (WriteTrueTypeFontHeader(font, textEncoding)) {
      DownloadInitialGlyphs(font);
    } else {
      // An id of 0 marks the font as not downloadable, and DownloadTrueTypeGlyphs leaves at once
      // when it sees it. The use stamp is set here because the header writer sets it only when it
      // succeeds.
      record->SetDeviceFontId(0);
      record->SetValue2(static_cast<int32_t>(fUseStampCounter++));
    }
  } else {
    float sx = 1.0f, sy = 1.0f;
    const GFontRequest* request = font->GetRequest();
    // Without this flag the bitmap font is taken at a scale of 1 in both directions.
    if (request && (request->flags & 0x10000)) GetCurrentScale(&sx, &sy);
    GScaledFont scaled(font, sx, sy);
    WriteBitmapFontHeader(&scaled);
  }
  return record;
}

// Splits the data into blocks of at most 65535 bytes and, with pad set, adds zeros up to a
// multiple of 4. For 70001 bytes the padding is 3, so the blocks hold 65535 and 4466 + 3 bytes.
// Empty data writes nothing.
void GSaltor::WriteFontData(const uint8_t* data, uint32_t length, bool pad) {
  // Taken from the whole length before the loop shortens it. A full block of 65535 is not a
  // multiple of 4, so working it out from the remainder would give a wrong padding.
  const uint32_t p = pad ? (4 - length % 4) % 4 : 0;
  static const uint8_t kZeros[4] = {0, 0, 0, 0};
  auto block = [&](const uint8_t* bytes, uint32_t n, uint32_t zeros) {
    XLReadFontHeader(*fStream, static_cast<uint16_t>(n + zeros));
    XLWriteEmbeddedLength(*fStream, n + zeros);
    if (n) XLWriteRawBytes(*fStream, bytes, n);
    if (zeros) XLWriteRawBytes(*fStream, kZeros, zeros);
  };
  while (length > kBlockLimit) {
    block(data, kBlockLimit, 0);
    data += kBlockLimit;
    length -= kBlockLimit;
  }
  if (length == 0) return;
  if (length + p <= kBlockLimit) {
    block(data, length, p);
  } else {
    // The padding no longer fits: 65534 bytes need 2 zeros and would make 65536. The zeros then
    // follow in a block of their own.
    block(data, length, 0);
    block(nullptr, 0, p);
  }
}

// Sends the header of a bitmap font: the 8 fixed bytes, the resolution segment and the closing
// segment. No glyphs are sent here; DownloadBitmapGlyphs adds them as the text needs them.
void GSaltor::WriteBitmapFontHeader(GScaledFont* font) {
  GDownloadedFontRef* record = font->GetDownloadedFont();
  if (!record) return;
  const Capacity c = CapacityOf(font->GetFirstChar(), font->GetLastChar());
  // The capacity goes into the record as well as the header, because the glyph writers stop at
  // this number.
  record->SetDeviceFontId(static_cast<int16_t>(c.count));
  const uint32_t estimate = (fMemory.GetFlag() + c.pages + c.extra) * 1024;
  // Room is made before the first byte goes out, so that whatever this call has to write to free
  // memory does not land inside the open font header.
  FreeFontMemory(estimate + 658);
  const std::string name = DownloadName(record);
  XLBeginFontHeader(*fStream, reinterpret_cast<const uint8_t*>(name.data()),
                    static_cast<uint32_t>(name.size()), 0);
  const std::vector<uint8_t> header = FontHeader(GetSymbolSet(record->GetValue3()), 254, c.count);
  WriteFontData(header.data(), static_cast<uint32_t>(header.size()), false);
  std::vector<uint8_t> br = {0x42, 0x52};
  // The size field counts the bytes after itself: two 16-bit resolutions make 4.
  Put32(br, 4);
  Put16(br, fXResolution);
  Put16(br, fYResolution);
  WriteFontData(br.data(), static_cast<uint32_t>(br.size()), false);
  static const uint8_t kNull[6] = {0xFF, 0xFF, 0, 0, 0, 0};
  WriteFontData(kNull, 6, false);
  XLEndFontHeader(*fStream);
  // The 24 bytes are the three pieces just written: 8 of header, 10 of resolution and 6 of closing
  // segment. The next call adds the estimated printer memory.
  record->AddBytes(24);
  record->AddBytes(estimate + 650);
  record->SetValue2(static_cast<int32_t>(fUseStampCounter++));
}

// Sends one table, padded to a multiple of 4, and returns the padded size. That is the size the
// table directory declares, so both must round in the same way. An empty table sends nothing and
// returns 0.
uint32_t GSaltor::WriteFontTable(GFont* font, uint32_t position) {
  const uint32_t size = font->GetFontTableSize(position);
  if (size == 0) return 0;
  std::unique_ptr<GTableData> data;
  font->GetFontTableData(position, 0, &data);
  const uint32_t have = data && data->GetData() ? std::min(size, data->GetLength()) : 0;
  // A table that cannot be read whole makes the printer's copy of the font
  // wrong: the job fails. The zeros keep every later offset true so that
  // the stream itself stays whole.
  if (have < size) Fail(kTextUnprintable);
  std::vector<uint8_t> bytes(size, 0);
  if (have) std::memcpy(bytes.data(), data->GetData(), have);
  WriteFontData(bytes.data(), size, true);
  return Round4(size);
}

// Sends the TrueType header with its table directory, tables and segments. Each return of 0 comes
// before the first write, so a font that lacks something leaves the stream untouched.
int32_t GSaltor::WriteTrueTypeFontHeader(GFont* font, int32_t textEncoding) {
  GDownloadedFontRef* record = font->GetDownloadedFont();
  if (!record) return 0;
  using R = GTTFontReader;
  const uint32_t headSize = font->GetFontTableSize(R::kHead);
  const uint32_t maxpSize = font->GetFontTableSize(R::kMaxp);
  uint16_t glyphs = 0;
  // The hhea and hmtx tables are required but not sent: SendGlyph puts the horizontal metrics into
  // each glyph's own block.
  if (!headSize || !maxpSize || !font->GetFontTableSize(R::kHhea) ||
      !font->GetFontTableSize(R::kHmtx) || !font->GetNumGlyphs(&glyphs))
    return 0;
  int16_t descender = 0;
  const bool vertical = font->IsVertical() != 0;
  if (vertical) {
    if (!font->GetTypoDescender(&descender)) return 0;
    // Only when both vertical tables exist is the record marked, and SendGlyph then writes the
    // longer glyph header with a top side bearing.
    if (font->GetFontTableSize(R::kVhea) && font->GetFontTableSize(R::kVmtx)) {
      if (auto* xl = dynamic_cast<GXLDownloadedFontRef*>(record)) xl->SetVerticalMetrics(1);
    }
  }
  struct Entry {
    const char* tag;
    uint32_t position;
    uint32_t size;
  };
  std::vector<Entry> tables;
  auto optional = [&](const char* tag, uint32_t position) {
    if (const uint32_t n = font->GetFontTableSize(position)) tables.push_back({tag, position, n});
  };
  // The tables are listed in ascending order of their tags, as a TrueType directory requires for
  // binary search. A new table must be put in its sorted place.
  optional("cvt ", R::kCvt);
  optional("fpgm", R::kFpgm);
  // This entry stays empty, with offset and length 0, because the outlines follow later as
  // separate character blocks.
  tables.push_back({"gdir", R::kGdir, 0});
  tables.push_back({"head", R::kHead, headSize});
  tables.push_back({"maxp", R::kMaxp, maxpSize});
  optional("prep", R::kPrep);
  const uint32_t n = static_cast<uint32_t>(tables.size());
  const Capacity c = CapacityOf(font->GetFirstChar(), font->GetLastChar());
  record->SetDeviceFontId(static_cast<int16_t>(c.count));
  // Size of the font data: 12 fixed bytes, 16 for each directory entry and the padded tables. It
  // is announced in the segment before the tables are sent, so it must match what WriteFontTable
  // writes.
  uint32_t g = 12 + 16 * n;
  for (const Entry& t : tables) g += Round4(t.size);
  // The same page estimate as for bitmap fonts, in units of 4 bytes, plus 4 bytes for each glyph
  // of the font.
  const uint32_t estimate = ((fMemory.GetFlag() + c.pages + c.extra) * 256 + glyphs) * 4;
  FreeFontMemory(estimate + g + 682);

  const std::string name = DownloadName(record);
  XLBeginFontHeader(*fStream, reinterpret_cast<const uint8_t*>(name.data()),
                    static_cast<uint32_t>(name.size()), 0);
  const std::vector<uint8_t> header = FontHeader(GetSymbolSet(record->GetValue3()), 1, c.count);
  WriteFontData(header.data(), static_cast<uint32_t>(header.size()), false);
  std::vector<uint8_t> gt = {0x47, 0x54};
  Put32(gt, g);
  Put32(gt, 0x00010000);
  Put16(gt, n);
  uint32_t power = 1, log = 0;
  // Finds the largest power of two not above n for the directory's search fields. With 6 tables
  // power is 4 and log is 2, so the fields become 64, 2 and 32.
  while (power * 2 <= n) {
    power *= 2;
    ++log;
  }
  Put16(gt, 16 * power);
  Put16(gt, log);
  Put16(gt, 16 * n - 16 * power);
  WriteFontData(gt.data(), static_cast<uint32_t>(gt.size()), false);
  std::vector<uint8_t> directory;
  // Offsets count from the version number, not from the start of the segment. With 6 tables the
  // first one starts at 108. The checksum field is written as 0.
  uint32_t offset = 12 + 16 * n;
  for (const Entry& t : tables) {
    directory.insert(directory.end(), t.tag, t.tag + 4);
    Put32(directory, 0);
    Put32(directory, t.size ? offset : 0);
    Put32(directory, Round4(t.size));
    offset += Round4(t.size);
  }
  WriteFontData(directory.data(), static_cast<uint32_t>(directory.size()), false);
  // Must run in the order of the directory, as the offsets above were added up in that order.
  for (const Entry& t : tables)
    if (t.size) WriteFontTable(font, t.position);

  uint32_t segments = 0;
  const int32_t k = font->GetEncoding();
  std::vector<uint8_t> gc;
  // The same test stands in DownloadInitialGlyphs, which sends the glyph for code 165, the 0xA5
  // that ends this segment. The two have to change together. A font with encoding 17 and another
  // download encoding gets no such segment.
  if (k == 17 && record->GetValue3() == 2) {
    gc = {0x47, 0x43, 0, 0, 0, 0x0C, 0, 0, 0xFF, 0xFF, 0, 1, 0, 0, 0, 0xFF, 0, 0xA5};
  } else if (k != 17) {
    gc = {0x47, 0x43, 0, 0, 0, 0x06, 0, 0, 0xFF, 0xFF, 0, 0};
  }
  if (!gc.empty()) WriteFontData(gc.data(), static_cast<uint32_t>(gc.size()), false);
  segments += static_cast<uint32_t>(gc.size());
  if (vertical) {
    const std::vector<Range> ranges = ExclusionRanges(k, textEncoding);
    if (!ranges.empty()) {
      std::vector<uint8_t> ve = {0x56, 0x45};
      // The size covers the 2-byte count and 4 bytes for each range: one range gives 6, the 23
      // ranges of kListA give 94.
      Put32(ve, 2 + 4 * static_cast<uint32_t>(ranges.size()));
      Put16(ve, static_cast<uint32_t>(ranges.size()));
      for (const Range& r : ranges) {
        Put16(ve, r.first);
        Put16(ve, r.last);
      }
      WriteFontData(ve.data(), static_cast<uint32_t>(ve.size()), false);
      segments += static_cast<uint32_t>(ve.size());
    }
    if (descender != -36) {
      std::vector<uint8_t> vr = {0x56, 0x52};
      Put32(vr, 4);
      Put16(vr, 0);
      // The cast keeps a negative descender in two's complement: -200 goes out as 0xFF38.
      Put16(vr, static_cast<uint16_t>(descender));
      WriteFontData(vr.data(), static_cast<uint32_t>(vr.size()), false);
      segments += static_cast<uint32_t>(vr.size());
    }
  }
  static const uint8_t kNull[6] = {0xFF, 0xFF, 0, 0, 0, 0};
  WriteFontData(kNull, 6, false);
  XLEndFontHeader(*fStream);
  record->AddBytes(8 + g + segments + 6);
  record->AddBytes(estimate + 650);
  record->SetValue2(static_cast<int32_t>(fUseStampCounter++));
  return 1;
}

// Opens a character run for the glyphs a new download starts with. The header must have been sent
// before, since the run refers to the font by its name.
void GSaltor::DownloadInitialGlyphs(GFont* font) {
  GDownloadedFontRef* record = font->GetDownloadedFont();
  if (!record) return;
  const std::string name = DownloadName(record);
  XLBeginChar(*fStream, reinterpret_cast<const uint8_t*>(name.data()),
              static_cast<uint32_t>(name.size()));
  // Marks the code as present, so a text that contains 0xFFFF does not ask for it again. It is not
  // added to the glyph count and takes no capacity.
  record->AddGlyph(kUnusedCode);
  uint32_t bytes = DownloadGlyph(font, record, 0, kUnusedCode);
  if (font->GetEncoding() == 17 && record->GetValue3() == 2) {
    record->AddGlyph(165);
    if (const uint16_t glyph = font->GetGlyphId(165, 17)) {
      bytes += DownloadGlyph(font, record, glyph, 165);
      record->AddGlyphCount(1);
    }
  }
  XLEndChar(*fStream);
  record->AddBytes(bytes);
}

// Sends the glyphs that a text needs and the printer lacks. The two strings run in parallel: text
// gives the code for the glyph lookup, sent the code under which the printer stores the glyph. If
// their lengths differ, the shorter one counts.
void GSaltor::DownloadTrueTypeGlyphs(GFont* font, const GTextString& text,
                                     const GTextString& sent) {
  GDownloadedFontRef* record = font->GetDownloadedFont();
  if (!record || record->GetDeviceFontId() == 0) return;
  const uint32_t length = std::min<uint32_t>(text.GetLength(), sent.GetLength());
  const uint32_t m = MissingPositions(*record, sent, length);
  if (m == 0) return;
  FreeFontMemory(250 * m);
  // A record without bytes has no header at the printer. The test comes after MissingPositions and
  // FreeFontMemory, as the first may have released this very record.
  if (record->GetBytes() == 0) {
    if (!WriteTrueTypeFontHeader(font, text.GetEncoding())) return;
    DownloadInitialGlyphs(font);
  }
  const std::string name = DownloadName(record);
  const uint32_t capacity = static_cast<uint16_t>(record->GetDeviceFontId());
  bool begun = false;
  uint32_t bytes = 0;
  for (uint32_t i = 0; i < length; ++i) {
    const uint16_t u = sent.CharAt(i);
    if (record->HasGlyph(u)) continue;
    // A text of more new characters than the font declares sends what fits.
    if (static_cast<uint16_t>(record->GetGlyphCount()) >= capacity) break;
    // Counted and marked before the lookup, so a repeat later in the same text is skipped, and a
    // character without a glyph is not looked up again.
    record->AddGlyphCount(1);
    record->AddGlyph(u);
    const uint16_t glyph = font->GetGlyphId(text.CharAt(i), text.GetEncoding());
    if (glyph == 0) continue;
    // The run opens with the first block written: a glyph too long for a
    // block writes none and opens nothing.
    const uint32_t sent = SendGlyph(font, record, glyph, u, 0, begun ? nullptr : &name);
    begun = begun || sent != 0;
    bytes += sent;
  }
  if (begun) XLEndChar(*fStream);
  record->AddBytes(bytes);
}

uint32_t GSaltor::DownloadGlyph(GFont* font, GDownloadedFontRef* record, uint16_t glyph,
                                uint16_t code) {
  return SendGlyph(font, record, glyph, code, 0, nullptr);
}

// Writes one glyph block and then, by recursion, the parts of a composite that are not yet at the
// printer. Returns the bytes written, or 0 if the glyph is too long. A character run must be open,
// unless beginName is given to open one.
uint32_t GSaltor::SendGlyph(GFont* font, GDownloadedFontRef* record, uint16_t glyph, uint16_t code,
                            int depth, const std::string* beginName) {
  // Marked before the parts are visited, so a composite that leads back to itself is not sent
  // without end.
  record->AddGlyph(kGlyphMark + glyph);
  std::unique_ptr<GTableData> data;
  const uint32_t got = font->GetGlyphBytes(0, glyph, &data);
  const uint8_t* bytes = data && data->GetData() ? data->GetData() : nullptr;
  // Takes the smaller of the two lengths, so the copy into the block stays within the data that
  // was delivered.
  uint32_t length = bytes ? std::min(got, data->GetLength()) : 0;
  int16_t advance = 0, lsb = 0, tsb = 0, value = 0;
  bool metrics = font->GetHorizontalGlyphMetrics(glyph, &advance, &lsb) != 0;
  auto* xl = dynamic_cast<GXLDownloadedFontRef*>(record);
  const bool class2 = font->IsVertical() && xl && xl->GetVerticalMetrics() == 1;
  if (class2) metrics = metrics && font->GetVerticalGlyphMetrics(glyph, &value, &tsb) == 1;
  if (!metrics) {
    // Without metrics the outline is dropped and the header stays 0.
    length = 0;
    advance = lsb = tsb = 0;
  }
  const uint32_t headerSize = class2 ? 12 : 10;
  // A glyph too long for the block's 16-bit size field cannot be sent: the
  // text would print without it.
  if (length + headerSize - 2 > 0xFFFF) {
    Fail(kTextUnprintable);
    return 0;
  }
  std::vector<uint8_t> block;
  block.reserve(headerSize + length);
  block.push_back(1);
  block.push_back(class2 ? 2 : 1);
  Put16(block, length + headerSize - 2);
  Put16(block, static_cast<uint16_t>(lsb));
  Put16(block, static_cast<uint16_t>(advance));
  if (class2) Put16(block, static_cast<uint16_t>(tsb));
  Put16(block, glyph);
  if (length) block.insert(block.end(), bytes, bytes + length);
  // Opened only now, past the length check, so that a refused glyph leaves no empty run behind.
  if (beginName)
    XLBeginChar(*fStream, reinterpret_cast<const uint8_t*>(beginName->data()),
                static_cast<uint32_t>(beginName->size()));
  XLReadChar(*fStream, code, static_cast<uint32_t>(block.size()));
  XLWriteEmbeddedLength(*fStream, static_cast<uint32_t>(block.size()));
  XLWriteRawBytes(*fStream, block.data(), block.size());
  uint32_t total = static_cast<uint32_t>(block.size());
  if (depth >= kMaxComponentDepth) return total;
  // Parts get the unused code and no run name, because the block of their parent has already
  // opened the run. They do not count against the declared capacity.
  for (uint16_t component : XLGlyphComponents(bytes, length))
    if (!record->HasGlyph(kGlyphMark + component))
      total += SendGlyph(font, record, component, kUnusedCode, depth + 1, nullptr);
  return total;
}

// The bitmap counterpart of DownloadTrueTypeGlyphs, with the same pairing of text and sent.
// Characters without bits write no block.
void GSaltor::DownloadBitmapGlyphs(GScaledFont* font, const GTextString& text,
                                   const GTextString& sent) {
  GDownloadedFontRef* record = font->GetDownloadedFont();
  if (!record) return;
  const uint32_t length = std::min<uint32_t>(text.GetLength(), sent.GetLength());
  const uint32_t m = MissingPositions(*record, sent, length);
  if (m == 0) return;
  // A rough guess at the bitmap bytes: a square of the em height at one bit per pixel. A height of
  // 50 gives 50 * 6 = 300 bytes for each position. A negative height counts as 0, and the 64-bit
  // product is capped before it is narrowed.
  const int64_t h = std::max<int16_t>(font->GetEmHeight(), 0);
  FreeFontMemory(static_cast<uint32_t>(std::min<int64_t>(h * (h / 8) * m, UINT32_MAX)));
  if (record->GetBytes() == 0) WriteBitmapFontHeader(font);
  const std::string name = DownloadName(record);
  const uint32_t capacity = static_cast<uint16_t>(record->GetDeviceFontId());
  bool begun = false;
  uint32_t bytes = 0;
  for (uint32_t i = 0; i < length; ++i) {
    const uint16_t u = sent.CharAt(i);
    if (record->HasGlyph(u)) continue;
    if (static_cast<uint16_t>(record->GetGlyphCount()) >= capacity) break;
    record->AddGlyphCount(1);
    int16_t box[4] = {0, 0, 0, 0};
    std::unique_ptr<GTableData> bits;
    const uint32_t size = font->GetGlyphBitmap(text.CharAt(i), 0, box, &bits);
    const uint32_t n = bits && bits->GetData() ? std::min(size, bits->GetLength()) : 0;
    if (n == 0) continue;
    // The run opens with the first character that has bits, so a text without any writes neither a
    // begin nor an end.
    if (!begun) {
      XLBeginChar(*fStream, reinterpret_cast<const uint8_t*>(name.data()),
                  static_cast<uint32_t>(name.size()));
      begun = true;
    }
    // Two zero bytes and the four 16-bit box values make the 10 bytes that are added to n below.
    // The announced length must equal what the two raw writes send.
    std::vector<uint8_t> head = {0, 0};
    for (int16_t v : box) Put16(head, static_cast<uint16_t>(v));
    XLReadChar(*fStream, u, n + 10);
    XLWriteEmbeddedLength(*fStream, n + 10);
    XLWriteRawBytes(*fStream, head.data(), head.size());
    XLWriteRawBytes(*fStream, bits->GetData(), n);
    record->AddGlyph(u);
    bytes += n + 10;
  }
  if (begun) XLEndChar(*fStream);
  record->AddBytes(bytes);
}
