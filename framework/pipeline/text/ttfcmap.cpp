// The reader's character-to-glyph mapping: the cmap subtable choice, the
// preparation of the code for the subtable's encoding, the format 4 and 2
// lookups, and the vertical substitutions of 'mort' and 'GSUB'. Every
// offset and count read from a table is checked against that table: what
// points outside it gives glyph 0, or leaves a substituted glyph unchanged.
#include <array>
#include <cstring>

#include "framework/object/os/gosfactory.h"
#include "framework/object/os/unicode.h"
#include "framework/pipeline/text/fontcache.h"
#include "framework/pipeline/text/tabledata.h"
#include "framework/pipeline/text/ttfbytes.h"
#include "framework/pipeline/text/ttftfile.h"

namespace {
constexpr uint16_t kWindowsPlatform = 3;
constexpr uint16_t kSymbolEncoding = 0;
constexpr uint16_t kUnicodeEncoding = 1;
// Symbol fonts keep their characters at 0xF000 and up, so a byte such as 0x41 is found at 0xF041.
constexpr uint16_t kSymbolArea = 0xF000;
constexpr uint32_t kFirstCharIndexOffset = 64;  // 'OS/2' usFirstCharIndex
constexpr uint32_t kLastCharIndexOffset = 66;   // 'OS/2' usLastCharIndex

// Preferred platform-3 encodings of each code type, best first.
struct Preference {
  int32_t codeType;
  std::array<uint16_t, 2> encodings;
  uint32_t count;
};
// Only the first count encodings are looked at, so the second 0 of the symbol entry is filler. The
// East Asian types fall back to the Unicode encoding 1 when their own subtable is absent.
constexpr Preference kPreferences[] = {
    {kCodeSymbol, {0, 0}, 1}, {kCodeShiftJis, {2, 1}, 2}, {kCodeGb1, {3, 1}, 2},
    {kCodeGb2, {3, 1}, 2},    {kCodeWansung1, {5, 1}, 2}, {kCodeWansung2, {5, 1}, 2},
    {kCodeJohab, {6, 1}, 2},  {kCodeBig5, {4, 1}, 2},
};
// Serves the code types not listed above, Unicode among them; its codeType of 0 is never compared.
constexpr Preference kOtherTypes = {0, {1, 0}, 1};

// The code type of each encoding 2 to 6.
constexpr int32_t kEncodingCodeType[] = {kCodeShiftJis, kCodeGb1, kCodeBig5, kCodeWansung2,
                                         kCodeJohab};

const Preference& PreferenceOf(int32_t codeType) {
  for (const Preference& p : kPreferences) {
    if (p.codeType == codeType) return p;
  }
  return kOtherTypes;
}

// A lower rank is better, and an encoding outside the list ranks as count. For Shift-JIS, encoding
// 2 has rank 0, encoding 1 has rank 1 and encoding 3 has rank 2.
uint32_t RankOf(const Preference& p, uint16_t encoding) {
  for (uint32_t i = 0; i < p.count; ++i) {
    if (p.encodings[i] == encoding) return i;
  }
  return p.count;
}

// The major version is in the high 16 bits, so 0x00040000 gives 4. When the version cannot be had,
// 5 is assumed, which puts the system on the newer side of the test in PrepareCode.
uint32_t OsMajorVersion() {
  OsVersionRecord record{};
  GOSFactory* factory = GOSFactory::Instance();
  if (!factory || !factory->GetOsVersion(&record)) return 5;
  return record.version >> 16;
}

// A missing converter gives 0, which PrepareCode also takes as a failed conversion.
uint16_t ToUnicode(uint16_t code, int32_t codeType) {
  GCodePageConverterList* converter = GetCodePageConverter();
  return converter ? converter->ToUnicode(code, codeType) : 0;
}

uint16_t FromUnicode(uint16_t code, int32_t codeType) {
  GCodePageConverterList* converter = GetCodePageConverter();
  return converter ? converter->FromUnicode(code, codeType) : 0;
}

// High-byte mapping through subheaders.
uint16_t LookupFormat2(const ttf::Span& cmap, uint32_t at, uint16_t code) {
  const uint16_t high = code >> 8;
  uint16_t key = 0;
  // The 256 keys start 6 bytes into the subtable, one for each high byte. A key is the subheader's
  // index times 8.
  if (!cmap.U16At(at + 6 + 2u * high, &key)) return 0;
  const uint32_t header = key / 8u;
  // Subheader 0 is for single-byte codes. A code of 256 or more whose high byte leads there is
  // looked up by that high byte alone: 0x4142 is treated as 0x41.
  const uint16_t byte = header == 0 && code >= 256 ? high : (code & 0xFF);
  // Subheaders of 8 bytes follow the 6-byte header and the 512 bytes of keys, so subheader 2
  // starts at at + 534.
  const uint64_t headerAt = at + 6 + 512 + 8u * header;
  uint16_t first = 0, count = 0, delta = 0, rangeOffset = 0;
  if (!cmap.U16At(headerAt, &first) || !cmap.U16At(headerAt + 2, &count) ||
      !cmap.U16At(headerAt + 4, &delta) || !cmap.U16At(headerAt + 6, &rangeOffset))
    return 0;
  if (byte < first || uint32_t{byte} - first >= count) return 0;
  uint16_t glyph = 0;
  // The range offset counts from its own position, headerAt + 6. A stored 0 means no glyph and
  // must return before the delta is added, or it would turn into a real glyph number.
  if (!cmap.U16At(headerAt + 6 + rangeOffset + 2u * (byte - first), &glyph) || glyph == 0) return 0;
  return static_cast<uint16_t>(glyph + delta);
}

// The first 68 bytes of the one 'mort' layout that is understood: one chain
// with the vertical-substitution feature and one non-contextual lookup
// subtable of format 6. -1 marks bytes that may hold anything.
constexpr int16_t kMortHeader[68] = {
    0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, -1,   -1,
    -1,   -1,   0x00, 0x03, 0x00, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01,
    0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF,
    0xFF, 0xFE, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    -1,   -1,   0x80, 0x04, 0x00, 0x00, 0x00, 0x01, 0x00, 0x06, 0x00, 0x04};
constexpr uint32_t kMortMinimum = 77;
constexpr uint32_t kMortEntries = 76;

uint16_t MortSubstitute(const ttf::Span& mort, uint16_t glyph) {
  if (mort.Length() < kMortMinimum) return glyph;
  // The layout is compared as a whole because the entries below are read at fixed positions, which
  // hold only for this one layout.
  for (uint32_t i = 0; i < 68; ++i) {
    if (kMortHeader[i] >= 0 && mort.Data()[i] != kMortHeader[i]) return glyph;
  }
  uint16_t n = 0;
  // The whole entry array is checked once, so the loop can read through the raw pointer: 10
  // entries need 76 + 40 = 116 bytes. An entry is a glyph followed by its replacement.
  if (!mort.U16At(68, &n) || !mort.Has(kMortEntries, 4u * n)) return glyph;
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t* entry = mort.Data() + kMortEntries + 4 * i;
    if (ttf::U16(entry) == glyph) return ttf::U16(entry + 2);
  }
  return glyph;
}

// The glyph's index in a coverage table; false when it is not covered.
bool CoverageIndex(const ttf::Span& t, uint64_t at, uint16_t glyph, uint32_t* index) {
  uint16_t format = 0, count = 0;
  if (!t.U16At(at, &format) || !t.U16At(at + 2, &count)) return false;
  if (format == 1) {
    // In format 1 the glyph's position in the list is its coverage index.
    for (uint32_t i = 0; i < count; ++i) {
      uint16_t g = 0;
      if (!t.U16At(at + 4 + 2u * i, &g)) return false;
      if (g == glyph) {
        *index = i;
        return true;
      }
    }
  } else if (format == 2) {
    for (uint32_t i = 0; i < count; ++i) {
      const uint64_t r = at + 4 + 6u * i;
      uint16_t start = 0, end = 0, first = 0;
      if (!t.U16At(r, &start) || !t.U16At(r + 2, &end) || !t.U16At(r + 4, &first)) return false;
      // A range gives the index of its first glyph and the others count on from there: with start
      // 100, end 110 and first 5, glyph 103 has index 8.
      if (glyph >= start && glyph <= end) {
        *index = uint32_t{first} + (glyph - start);
        return true;
      }
    }
  }
  return false;
}

constexpr uint32_t kVertTag = 0x76657274;  // 'vert'

uint16_t GsubSubstitute(const ttf::Span& t, uint16_t glyph) {
  uint32_t version = 0;
  uint16_t featureList = 0, lookupList = 0;
  if (t.Length() < 10 || !t.U32At(0, &version) || (version != 0x00010000 && version != 0x00001000))
    return glyph;
  // These two reads need no test of their own, since the length of at least 10 checked above
  // covers both.
  t.U16At(6, &featureList);
  t.U16At(8, &lookupList);
  uint16_t features = 0;
  if (!t.U16At(featureList, &features)) return glyph;
  uint64_t feature = 0;
  for (uint32_t i = 0; i < features; ++i) {
    const uint64_t record = uint64_t{featureList} + 2 + 6u * i;
    uint32_t tag = 0;
    uint16_t offset = 0;
    if (!t.U32At(record, &tag) || !t.U16At(record + 4, &offset)) return glyph;
    // The first 'vert' record is taken; the script list is not consulted, so script and language
    // make no difference.
    if (tag == kVertTag) {
      feature = uint64_t{featureList} + offset;
      break;
    }
  }
  uint16_t lookupCount = 0, lookups = 0;
  if (!feature || !t.U16At(feature + 2, &lookupCount) || !t.U16At(lookupList, &lookups))
    return glyph;
  for (uint32_t i = 0; i < lookupCount; ++i) {
    uint16_t index = 0, lookupOffset = 0;
    if (!t.U16At(feature + 4 + 2u * i, &index)) return glyph;
    // An index outside the lookup list is passed over and the next one tried, while a read past
    // the table's end gives up with the glyph unchanged.
    if (index >= lookups) continue;
    if (!t.U16At(uint64_t{lookupList} + 2 + 2u * index, &lookupOffset)) return glyph;
    const uint64_t lookup = uint64_t{lookupList} + lookupOffset;
    uint16_t type = 0, subtables = 0;
    // Only lookup type 1, one glyph for one glyph, is handled. Meeting another type ends the
    // search, even if later lookups would match.
    if (!t.U16At(lookup, &type) || type != 1 || !t.U16At(lookup + 4, &subtables)) return glyph;
    for (uint32_t s = 0; s < subtables; ++s) {
      uint16_t subOffset = 0, format = 0, coverage = 0;
      if (!t.U16At(lookup + 6 + 2u * s, &subOffset)) return glyph;
      const uint64_t sub = lookup + subOffset;
      if (!t.U16At(sub, &format) || (format != 1 && format != 2) || !t.U16At(sub + 2, &coverage))
        return glyph;
      uint32_t covered = 0;
      // Coverage offsets count from the subtable, not from the lookup. A glyph not covered goes on
      // to the next subtable; the first one that covers it decides the result.
      if (!CoverageIndex(t, sub + coverage, glyph, &covered)) continue;
      uint16_t value = 0;
      if (format == 1) {
        // Format 1 adds one delta modulo 65536, so glyph 100 with 0xFFFE becomes 98. Format 2
        // below instead picks the replacement by coverage index.
        return t.U16At(sub + 4, &value) ? static_cast<uint16_t>(glyph + value) : glyph;
      }
      uint16_t count = 0;
      if (!t.U16At(sub + 4, &count) || covered >= count) return glyph;
      return t.U16At(sub + 6 + 2u * covered, &value) ? value : glyph;
    }
  }
  return glyph;
}

// A missing block becomes an empty span, whose reads fail, so the substitutions return the glyph
// as it was. The span does not own the bytes: the block has to outlive it.
ttf::Span SpanOf(const std::unique_ptr<GTableData>& block) {
  return block ? ttf::Span(block->GetData(), block->GetLength()) : ttf::Span(nullptr, 0);
}
}  // namespace

// Segment mapping to delta values.
uint16_t ttf::LookupFormat4(const ttf::Span& cmap, uint32_t at, uint16_t code) {
  uint16_t segX2 = 0;
  if (!cmap.U16At(at + 6, &segX2)) return 0;
  const uint32_t segments = segX2 / 2u;
  // Four arrays of 2-byte values lie one after another, with 2 padding bytes after the end codes.
  // With 3 segments they begin at 14, 22, 28 and 34 from the subtable's start.
  const uint64_t ends = at + 14;
  const uint64_t starts = ends + 2u * segments + 2;
  const uint64_t deltas = starts + 2u * segments;
  const uint64_t ranges = deltas + 2u * segments;
  // This one check spans the four arrays, which is what permits the unchecked reads through p
  // below.
  if (segments == 0 || !cmap.Has(ends, ranges + 2u * segments - ends)) return 0;
  const uint8_t* p = cmap.Data();
  uint32_t lo = 0, hi = segments;
  // Finds the first segment whose end code is not below the code; this relies on the end codes
  // being in ascending order.
  while (lo < hi) {
    const uint32_t mid = (lo + hi) / 2;
    if (ttf::U16(p + ends + 2 * mid) < code) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (lo == segments) return 0;
  const uint16_t start = ttf::U16(p + starts + 2 * lo);
  // The code falls in the gap before this segment and is unmapped.
  if (code < start) return 0;
  const uint16_t delta = ttf::U16(p + deltas + 2 * lo);
  const uint64_t rangeAt = ranges + 2 * lo;
  const uint16_t rangeOffset = ttf::U16(p + rangeAt);
  // The sum wraps at 65536 by design of the format: code 0x41 with delta 0xFFE3 gives glyph 0x24.
  if (rangeOffset == 0) return static_cast<uint16_t>(code + delta);
  uint16_t glyph = 0;
  // The offset counts from the range entry itself and usually lands beyond the four arrays, so
  // this read needs its own check.
  if (!cmap.U16At(rangeAt + rangeOffset + 2u * (code - start), &glyph) || glyph == 0) return 0;
  return static_cast<uint16_t>(glyph + delta);
}

// A cached block of length 0 gives null without another call to GetTable. Callers test the pointer
// to learn whether the table is there.
std::unique_ptr<GTableData> GTTFontReader::TableView(void* font, uint32_t index) {
  // A view of the cached bytes saves copying the table for each character.
  if (auto cached = FindCachedTable(index))
    return cached->GetLength() ? std::move(cached) : nullptr;
  std::unique_ptr<GTableData> held;
  GetTable(font, index, 1, &held);
  return held;
}

int32_t GTTFontReader::SelectCmapSubtable(const GTableData& cmap, int32_t codeType,
                                          CmapChoice* out) {
  const ttf::Span t(cmap.GetData(), cmap.GetLength());
  const Preference& preference = PreferenceOf(codeType);
  uint16_t count = 0;
  if (!t.U16At(2, &count)) return 0;
  bool chosen = false;
  CmapChoice choice;
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t record = 4 + 8u * i;
    uint16_t platform = 0, encoding = 0;
    uint32_t offset = 0;
    // A directory cut short ends the search but keeps a subtable already chosen.
    if (!t.U16At(record, &platform) || !t.U16At(record + 2, &encoding) ||
        !t.U32At(record + 4, &offset))
      break;
    if (platform != kWindowsPlatform) continue;
    // The first platform-3 subtable is taken whatever its encoding, and only a strictly better
    // rank replaces it. For Shift-JIS, encoding 1 gives way to a later encoding 2, but not the
    // reverse.
    if (!chosen || RankOf(preference, encoding) < RankOf(preference, choice.encoding)) {
      choice = {offset, 0, platform, encoding};
      chosen = true;
    }
    if (RankOf(preference, choice.encoding) == 0) break;
  }
  // The format is the first value of the subtable, so an offset past the end fails here and the
  // caller's choice stays untouched.
  if (!chosen || !t.U16At(choice.offset, &choice.format)) return 0;
  *out = choice;
  return 1;
}

uint16_t GTTFontReader::PrepareCode(const CmapChoice& choice, const GTableData& os2, uint16_t code,
                                    int32_t codeType, int32_t* ok) {
  const ttf::Span t(os2.GetData(), os2.GetLength());
  uint16_t first = 0, last = 0;
  // If 'OS/2' is too short, first and last stay 0, which selects the branches for a font without a
  // high-nibble offset.
  t.U16At(kFirstCharIndexOffset, &first);
  t.U16At(kLastCharIndexOffset, &last);
  const uint16_t h = first & 0xF000;
  *ok = 1;
  uint16_t prepared = code;
  if (choice.encoding == kSymbolEncoding) {
    if (h != 0) {
      // Only single-byte codes are moved into the font's area; with h 0xF000, 0x41 becomes 0xF041,
      // while a code of 256 or more is used as given.
      if (code < 256) prepared = code | h;
    } else if (last >= 256 && codeType != kCodeUnicode &&
               !(codeType == kCodeSymbol && OsMajorVersion() <= 4)) {
      prepared = ToUnicode(code, codeType);
      *ok = prepared != 0;
    }
  } else if (choice.encoding == kUnicodeEncoding) {
    if (codeType == kCodeUnicode || codeType == kCodeSymbol) {
      prepared = code;
    } else if (h == kSymbolArea && code < 256) {
      prepared = code | kSymbolArea;
    } else {
      prepared = ToUnicode(code, codeType);
      *ok = prepared != 0;
    }
  } else if (codeType == kCodeUnicode) {
    // The bounds protect the index into the code type table: encoding 3 uses entry 1, kCodeGb1. A
    // Unicode code has no conversion for other encodings, so ok becomes 0.
    if (choice.encoding >= 2 && choice.encoding <= 6) {
      prepared = FromUnicode(code, kEncodingCodeType[choice.encoding - 2]);
      *ok = prepared != 0;
    } else {
      *ok = 0;
    }
  }
  // A code that is not Unicode reaches this point unchanged for encodings above 1, taken to be in
  // the subtable's own code page already.
  return prepared;
}

uint16_t GTTFontReader::GetGlyphIndex(void* font, int32_t vertical, uint16_t code,
                                      int32_t codeType) {
  if (codeType == kCodeGlyphIndex) {
    uint16_t count = 0;
    // If the glyph count cannot be read, the index is accepted as it is. An index at or above the
    // count goes on through the cmap like a character code.
    if (!GetGlyphCount(font, &count) || code < count) return code;
  }
  // Both blocks stay in these locals until the lookup is done, because the spans made from them
  // only point at their bytes.
  std::unique_ptr<GTableData> os2Held = TableView(font, kOS2);
  std::unique_ptr<GTableData> cmapHeld = TableView(font, kCmap);
  if (!os2Held || !cmapHeld) return 0;
  CmapChoice choice;
  if (!SelectCmapSubtable(*cmapHeld, codeType, &choice)) return 0;
  int32_t ok = 0;
  const uint16_t prepared = PrepareCode(choice, *os2Held, code, codeType, &ok);
  if (!ok) return 0;
  const ttf::Span cmap(cmapHeld->GetData(), cmapHeld->GetLength());
  uint16_t glyph = 0;
  // A subtable of another format leaves glyph at 0.
  if (choice.format == 4) {
    glyph = ttf::LookupFormat4(cmap, choice.offset, prepared);
  } else if (choice.format == 2) {
    glyph = LookupFormat2(cmap, choice.offset, prepared);
  }
  return vertical ? VerticalGlyph(font, glyph) : glyph;
}

uint16_t GTTFontReader::VerticalGlyph(void* font, uint16_t glyph) {
  // 'mort' takes precedence: when it is present, 'GSUB' is not tried even if 'mort' leaves the
  // glyph unchanged. The temporary block lives until the substitution has returned, so the span
  // stays valid.
  if (GetKnownTableLength(font, kMort) != 0)
    return MortSubstitute(SpanOf(TableView(font, kMort)), glyph);
  if (GetKnownTableLength(font, kGSUB) != 0)
    return GsubSubstitute(SpanOf(TableView(font, kGSUB)), glyph);
  return glyph;
}
