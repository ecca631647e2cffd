// PCL XL font reader for tests.
//
// Operators read (published tags): BeginFontHeader 0x4F, ReadFontHeader
// 0x50, EndFontHeader 0x51, BeginChar 0x52, ReadChar 0x53, EndChar 0x54,
// RemoveFont 0x55, SetFont 0x6F, Text 0xA8. Attributes: CharCode 0xA2,
// CharDataSize 0xA3, CharSize 0xA6, FontHeaderLength 0xA7, FontName 0xA8, FontFormat 0xA9,
// TextData 0xAB. Font data is big-endian:
//   header    := format:u8 orientation:u8 symbolSet:u16 technology:u8 variety:u8 count:u16
//                segment* null-segment
//   segment   := id:u16 size:u32 data[size]
//   GT data   := version:u32 numTables:u16 searchRange:u16 entrySelector:u16 rangeShift:u16
//                (tag:u32 checksum:u32 offset:u32 length:u32)*numTables table-bytes
//   class 1   := 1:u8 1:u8 size:u16 lsb:s16 advance:u16 glyphId:u16 glyf-data   (size = 8 + data)
//   class 2   := 1:u8 2:u8 size:u16 lsb:s16 advance:u16 tsb:s16 glyphId:u16 data (size = 10 + data)
//   bitmap    := 0:u8 0:u8 left:s16 top:s16 width:u16 height:u16 rows (height x ceil(width/8))
#include "testing/xlfontdecode.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <tuple>

#include "testing/jobstream.h"
#include "testing/sfntbuilder.h"
#include "testing/xldisasm.h"

namespace xlfont {
namespace {

// Published operator tags and attribute ids.
constexpr uint8_t kBeginFontHeader = 0x4F, kReadFontHeader = 0x50, kEndFontHeader = 0x51,
                  kBeginChar = 0x52, kReadChar = 0x53, kEndChar = 0x54, kRemoveFont = 0x55,
                  kSetFont = 0x6F, kText = 0xA8;
constexpr uint8_t kCharCode = 0xA2, kCharDataSize = 0xA3, kCharSize = 0xA6,
                  kFontHeaderLength = 0xA7, kFontName = 0xA8, kFontFormat = 0xA9, kTextData = 0xAB;

// Reads two big-endian bytes with no bounds check, as do the two readers below, so a caller has to
// compare the length first.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
// The same two bytes taken as two's complement: FF FE gives 65534 from U16 and -2 here.
int16_t S16(const uint8_t* p) { return static_cast<int16_t>(U16(p)); }
// The first byte is widened before its shift because a byte of 0x80 or more moved up 24 places
// would overflow a signed int.
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}

std::string Tag(const uint8_t* p) { return std::string(reinterpret_cast<const char*>(p), 4); }

// Decodes the table directory of a GT segment and copies out each table's bytes. Offsets count
// from the segment's first byte, and an empty answer means success. On an error the font keeps
// what was read up to that point.
std::string GlobalData(const uint8_t* d, size_t n, Font* font) {
  if (n < 12) return "GT segment shorter than its offset table";
  font->hasGlobalData = true;
  font->sfntVersion = U32(d);
  const uint16_t count = U16(d + 4);
  font->searchRange = U16(d + 6);
  font->entrySelector = U16(d + 8);
  font->rangeShift = U16(d + 10);
  // Finds the largest power of two not above the table count, and its logarithm, to check the
  // three search fields. For 10 tables power ends at 8 and log at 3, so the fields must be 128, 3
  // and 160 - 128 = 32.
  uint16_t power = 1, log = 0;
  while (count > 0 && power * 2 <= count) power = static_cast<uint16_t>(power * 2), ++log;
  if (count == 0 || font->searchRange != 16 * power || font->entrySelector != log ||
      font->rangeShift != 16 * count - 16 * power)
    return "GT offset table of " + std::to_string(count) + " tables with search values " +
           std::to_string(font->searchRange) + "/" + std::to_string(font->entrySelector) + "/" +
           std::to_string(font->rangeShift);
  // Must come before the loop, which reads 16 bytes per entry without looking at n again.
  if (12 + 16 * size_t{count} > n) return "GT directory past its segment";
  for (uint16_t i = 0; i < count; ++i) {
    const uint8_t* e = d + 12 + 16 * size_t{i};
    Table t;
    t.tag = Tag(e);
    t.checksum = U32(e + 4);
    t.offset = U32(e + 8);
    t.length = U32(e + 12);
    // The comparison is strict, so a repeated tag fails as well as a misplaced one. FindTable can
    // therefore take the first match as the only one.
    if (!font->tables.empty() && !(font->tables.back().tag < t.tag))
      return "GT directory not sorted at '" + t.tag + "'";
    // A table of length zero stays in the list with empty bytes, and its offset is not checked.
    // Other tables must start after the directory, at 60 or later when there are 3 tables. Testing
    // the offset against n first keeps n - t.offset from wrapping.
    if (t.length > 0) {
      if (t.offset < 12 + 16 * size_t{count} || t.offset > n || t.length > n - t.offset)
        return "GT table '" + t.tag + "' outside its segment";
      t.bytes.assign(d + t.offset, d + t.offset + t.length);
    }
    font->tables.push_back(std::move(t));
  }
  return {};
}

// Decodes one segment by its two-letter id into the matching fields of the font. The has... flag
// set in each branch tells a segment that was present with zero values from one that never came.
std::string Segment(const std::string& id, const uint8_t* d, size_t n, Font* font) {
  if (id == "GT") return GlobalData(d, n, font);
  if (id == "GC") {
    if (n < 6) return "GC segment shorter than 6 bytes";
    font->hasGalley = true;
    font->galleyFormat = U16(d);
    font->defaultGalley = U16(d + 2);
    const size_t regions = U16(d + 4);
    // The size must match the region count exactly: 2 regions need 6 + 12 = 18 bytes. Besides
    // catching stray bytes, this is what keeps the reads in the loop within the segment.
    if (n != 6 + 6 * regions)
      return "GC segment of " + std::to_string(n) + " bytes for " + std::to_string(regions) +
             " regions";
    for (size_t i = 0; i < regions; ++i) {
      const uint8_t* r = d + 6 + 6 * i;
      font->galleyRegions.push_back({U16(r), U16(r + 2), U16(r + 4)});
    }
    return {};
  }
  if (id == "VE") {
    if (n < 2) return "VE segment shorter than 2 bytes";
    font->hasExclusion = true;
    const size_t ranges = U16(d);
    // Exact again: 3 ranges take 2 + 12 = 14 bytes, each a pair of 16-bit values.
    if (n != 2 + 4 * ranges)
      return "VE segment of " + std::to_string(n) + " bytes for " + std::to_string(ranges) +
             " ranges";
    for (size_t i = 0; i < ranges; ++i)
      font->exclusions.emplace_back(U16(d + 2 + 4 * i), U16(d + 4 + 4 * i));
    return {};
  }
  if (id == "VR") {
    if (n != 4) return "VR segment of " + std::to_string(n) + " bytes";
    font->hasRotation = true;
    font->rotationFormat = U16(d);
    font->descender = S16(d + 2);
    return {};
  }
  if (id == "BR") {
    if (n != 4) return "BR segment of " + std::to_string(n) + " bytes";
    font->hasResolution = true;
    font->xResolution = U16(d);
    font->yResolution = U16(d + 2);
    return {};
  }
  return {};  // other segments of the format are listed only
}

// The name arrives as a list of numbers, one per byte. Without the attribute the result is empty,
// which BeginFontHeader rejects, while BeginChar and RemoveFont just look it up.
std::string FontNameOf(const XLOperatorObserver::Values& a) {
  std::string name;
  if (auto it = a.find(kFontName); it != a.end())
    for (double v : it->second) name += static_cast<char>(static_cast<uint8_t>(v));
  return name;
}

// Accepts a single value only. On false *out keeps its old value, so a caller may preset a default
// or ignore the answer.
bool Number(const XLOperatorObserver::Values& a, uint8_t id, uint32_t* out) {
  auto it = a.find(id);
  if (it == a.end() || it->second.size() != 1) return false;
  *out = static_cast<uint32_t>(it->second[0]);
  return true;
}

// Follows the font operators of the disassembler's walk.
class Reader : public XLOperatorObserver {
 public:
  explicit Reader(Job* job) : fJob(job) {}

  // The checks ahead of the switch enforce nesting: data owed by the previous operator must have
  // arrived, an open font header admits only its read and end operators, and an open character
  // block likewise. The cases below can then rely on no other block being open.
  std::string Operator(uint8_t tag, const Values& a) override {
    if (fExpect != kNoData) return Missing();
    if (fHeaderOpen && tag != kReadFontHeader && tag != kEndFontHeader)
      return "operator inside a font header";
    if (fCharFont != Event::kNone && tag != kReadChar && tag != kEndChar)
      return "operator inside a character block";
    switch (tag) {
      case kBeginFontHeader: {
        Font f;
        f.name = FontNameOf(a);
        if (f.name.empty()) return "BeginFontHeader without FontName";
        // The answer is ignored on purpose of the flow: without a FontFormat attribute the field
        // keeps its initial value and the download goes on.
        Number(a, kFontFormat, &f.fontFormat);
        // The font joins the job before its header is read. EndFontHeader finds it again with
        // back(), which holds because nothing that could add another font is accepted in between.
        fJob->fonts.push_back(std::move(f));
        fHeaderOpen = true;
        fHeader.clear();
        return {};
      }
      case kReadFontHeader:
        if (!fHeaderOpen) return "ReadFontHeader outside a font header";
        if (!Number(a, kFontHeaderLength, &fLength)) return "ReadFontHeader without its length";
        // Only notes that data is due; Data() checks and stores it when the disassembler hands it
        // over.
        fExpect = kHeaderData;
        return {};
      case kEndFontHeader: {
        if (!fHeaderOpen) return "EndFontHeader without BeginFontHeader";
        fHeaderOpen = false;
        Font& f = fJob->fonts.back();
        // Decoding waits for the end operator because the header may come in several
        // ReadFontHeader pieces, and a segment may be split between two of them.
        std::string error = DecodeFontHeader(fHeader.data(), fHeader.size(), &f);
        if (!error.empty()) return "font \"" + f.name + "\": " + error;
        const size_t index = fJob->fonts.size() - 1;
        // A second download under the same name appends a new font and redirects the name to it.
        // Earlier events hold indexes, not names alone, so they still refer to the font that was
        // current when they happened.
        fLive[f.name] = index;
        Event e;
        e.kind = Event::kDownload;
        e.fontName = f.name;
        e.font = index;
        fJob->events.push_back(std::move(e));
        return {};
      }
      case kBeginChar: {
        const std::string name = FontNameOf(a);
        auto it = fLive.find(name);
        if (it == fLive.end()) return "BeginChar for \"" + name + "\", which is not downloaded";
        // The index also serves as the mark of an open character block, until EndChar sets it back
        // to kNone.
        fCharFont = it->second;
        return {};
      }
      case kReadChar: {
        if (fCharFont == Event::kNone) return "ReadChar outside BeginChar";
        if (!Number(a, kCharCode, &fCode) || !Number(a, kCharDataSize, &fLength))
          return "ReadChar without CharCode or CharDataSize";
        fExpect = kCharData;
        return {};
      }
      case kEndChar:
        if (fCharFont == Event::kNone) return "EndChar without BeginChar";
        fCharFont = Event::kNone;
        return {};
      case kRemoveFont: {
        Event e;
        e.kind = Event::kRemove;
        e.fontName = FontNameOf(a);
        // Removing a name that is not downloaded is still recorded, with the event's font left at
        // its initial value. The font itself stays in the job, since earlier events index it.
        if (auto it = fLive.find(e.fontName); it != fLive.end()) {
          e.font = it->second;
          fLive.erase(it);
        }
        fJob->events.push_back(std::move(e));
        return {};
      }
      case kSetFont:
        // Each attribute is optional: a SetFont with only a size keeps the selected name, and one
        // with only a name keeps the size.
        if (a.count(kFontName)) fSelected = FontNameOf(a);
        if (auto it = a.find(kCharSize); it != a.end() && it->second.size() == 1)
          fCharSize = it->second[0];
        return {};
      case kText: {
        Event e;
        e.kind = Event::kText;
        e.fontName = fSelected;
        e.charSize = fCharSize;
        // The name is resolved when text is shown, not when SetFont selects it, so a download or
        // removal between the two counts. A name with no live download leaves the event's font at
        // its initial value, which DownloadOrderFaults compares with kNone.
        if (auto it = fLive.find(fSelected); it != fLive.end()) e.font = it->second;
        if (auto it = a.find(kTextData); it != a.end())
          for (double v : it->second) e.codes.push_back(static_cast<uint16_t>(v));
        fJob->events.push_back(std::move(e));
        return {};
      }
      default:
        return {};
    }
  }

  // Receives the bytes that follow an operator and uses fExpect to tell whose they are.
  std::string Data(const uint8_t* d, size_t n) override {
    const Expect expect = fExpect;
    // Cleared before any check, so one read operator accepts one block of data and the next
    // operator does not report it missing.
    fExpect = kNoData;
    // Data of operators this reader does not follow, images for example, passes unread, but not
    // while a font header or character block is open.
    if (expect == kNoData) {
      if (fHeaderOpen || fCharFont != Event::kNone) return "embedded data of another operator";
      return {};
    }
    if (n != fLength)
      return std::string(expect == kHeaderData ? "FontHeaderLength " : "CharDataSize ") +
             std::to_string(fLength) + " with " + std::to_string(n) + " bytes of data";
    if (expect == kHeaderData) {
      fHeader.insert(fHeader.end(), d, d + n);
      return {};
    }
    Font& f = fJob->fonts[fCharFont];
    Character c;
    // The character layout depends on the technology byte of the font's header, which is known by
    // now because BeginChar accepts only names whose header has been decoded.
    std::string error = DecodeCharacter(d, n, f.technology, &c);
    if (!error.empty())
      return "font \"" + f.name + "\" code " + std::to_string(fCode) + ": " + error;
    c.code = static_cast<uint16_t>(fCode);
    f.characters.push_back(std::move(c));
    Event e;
    e.kind = Event::kCharacter;
    e.fontName = f.name;
    e.font = fCharFont;
    // Taken after the push, so it is the position of the character just added. DownloadOrderFaults
    // uses it to reach this very character even when its code was sent twice.
    e.character = f.characters.size() - 1;
    e.codes = {static_cast<uint16_t>(fCode)};
    fJob->events.push_back(std::move(e));
    return {};
  }

  // Catches what the end of the stream leaves open. Operator() notices missing data only when
  // another operator follows, so Decode has to call this once the walk has succeeded.
  std::string Finish() {
    if (fExpect != kNoData) return Missing();
    if (fHeaderOpen) return "font header without EndFontHeader";
    if (fCharFont != Event::kNone) return "BeginChar without EndChar";
    return {};
  }

 private:
  enum Expect { kNoData, kHeaderData, kCharData };
  // Meaningful only while fExpect is not kNoData; both callers test that first.
  std::string Missing() const {
    return fExpect == kHeaderData ? "ReadFontHeader without its data" : "ReadChar without its data";
  }

  Job* fJob;
  bool fHeaderOpen = false;
  std::vector<uint8_t> fHeader;
  size_t fCharFont = Event::kNone;
  Expect fExpect = kNoData;
  // Values of the latest read operator, kept until its data arrives: the declared length and the
  // character code.
  uint32_t fLength = 0, fCode = 0;
  // Downloaded fonts by name, as indexes into the job's fonts; RemoveFont takes a name out again.
  std::map<std::string, size_t> fLive;
  std::string fSelected;
  double fCharSize = 0;
};

}  // namespace

const Table* Font::FindTable(const char* tag) const {
  for (const Table& t : tables)
    if (t.tag == tag) return &t;
  return nullptr;
}

// 0xFFFF marks a character sent without a code of its own, such as a component of another glyph,
// so it never matches. When a code was sent twice, the first one wins.
const Character* Font::FindCode(uint16_t code) const {
  if (code == 0xFFFF) return nullptr;
  for (const Character& c : characters)
    if (c.code == code) return &c;
  return nullptr;
}

// Bitmap characters have format 0 and carry no glyph id, hence the format test. The first
// character sent with the glyph is returned.
const Character* Font::FindGlyph(uint16_t glyphId) const {
  for (const Character& c : characters)
    if (c.format == 1 && c.glyphId == glyphId) return &c;
  return nullptr;
}

std::string Font::FaceName() const {
  size_t i = 0;
  while (i < name.size() && name[i] >= '0' && name[i] <= '9') ++i;
  // Strips a prefix of digits followed by TT or BM: "12TTArial" gives "Arial". A name without
  // leading digits, such as "TTArial", is returned whole.
  if (i > 0 && (name.compare(i, 2, "TT") == 0 || name.compare(i, 2, "BM") == 0))
    return name.substr(i + 2);
  return name;
}

// Reads the 8 fixed bytes and then segments up to the null segment, appending to the font's lists,
// so the font passed in should be fresh. The answer is empty on success; after an error the font
// is partly filled.
std::string DecodeFontHeader(const uint8_t* d, size_t n, Font* font) {
  if (n < 8) return "font header shorter than 8 bytes";
  font->format = d[0];
  font->orientation = d[1];
  font->symbolSet = U16(d + 2);
  font->technology = d[4];
  font->variety = d[5];
  font->characterCount = U16(d + 6);
  if (font->format != 0) return "font header format " + std::to_string(font->format);
  if (font->technology != 1 && font->technology != 254)
    return "font scaling technology " + std::to_string(font->technology);
  size_t at = 8;
  while (true) {
    // at never exceeds n here: it starts at 8 with n at least 8, and grows only by amounts checked
    // against what is left. The subtraction therefore cannot wrap.
    if (n - at < 6) return "segment header past the font header's data";
    const uint16_t id = U16(d + at);
    const uint32_t size = U32(d + at + 2);
    at += 6;
    if (size > n - at) return "segment of " + std::to_string(size) + " bytes past the data";
    // The null segment ends the header and must be empty and last, so trailing bytes are reported
    // instead of being skipped.
    if (id == 0xFFFF) {
      font->segments.push_back("NULL");
      if (size != 0) return "null segment of " + std::to_string(size) + " bytes";
      if (at != n) return std::to_string(n - at) + " bytes after the null segment";
      break;
    }
    // The id is two characters in one number: 0x4754 becomes "GT".
    const std::string name{static_cast<char>(id >> 8), static_cast<char>(id & 0xFF)};
    // Repeats are refused because Segment appends: a second GT would add its tables to those of
    // the first.
    if (std::find(font->segments.begin(), font->segments.end(), name) != font->segments.end())
      return "second " + name + " segment";
    font->segments.push_back(name);
    std::string error = Segment(name, d + at, size, font);
    if (!error.empty()) return error;
    at += size;
  }
  // Presence is judged after the loop since segments may come in any order.
  if (font->technology == 1 && !font->hasGlobalData) return "TrueType font without GT segment";
  if (font->technology == 254 && !font->hasResolution) return "bitmap font without BR segment";
  return {};
}

// Fills *c from one character block. The technology selects the layout, and the format and class
// bytes must agree with it.
std::string DecodeCharacter(const uint8_t* d, size_t n, uint8_t technology, Character* c) {
  if (n < 2) return "character block shorter than its format and class";
  c->format = d[0];
  c->characterClass = d[1];
  if (technology == 254) {
    if (c->format != 0 || c->characterClass != 0)
      return "bitmap character of format " + std::to_string(c->format) + " class " +
             std::to_string(c->characterClass);
    if (n < 10) return "bitmap character shorter than its header";
    c->left = S16(d + 2);
    c->top = S16(d + 4);
    c->width = U16(d + 6);
    c->height = U16(d + 8);
    // Rows are padded to whole bytes: 9 pixels take 2 bytes, so a 9 x 3 bitmap needs exactly 6
    // bytes after the 10-byte header.
    const size_t rows = size_t{c->height} * ((size_t{c->width} + 7) / 8);
    if (rows != n - 10)
      return std::to_string(n - 10) + " bitmap bytes for " + std::to_string(c->width) + " x " +
             std::to_string(c->height);
    c->bits.assign(d + 10, d + n);
    return {};
  }
  if (c->format != 1 || (c->characterClass != 1 && c->characterClass != 2))
    return "TrueType character of format " + std::to_string(c->format) + " class " +
           std::to_string(c->characterClass);
  // Class 2 has two more bytes than class 1, for the top side bearing ahead of the glyph id.
  const size_t header = c->characterClass == 1 ? 10 : 12;
  if (n < header) return "TrueType character shorter than its header";
  // The size field counts itself and all that follows, leaving out only the format and class
  // bytes. A class 1 block with 20 bytes of glyph data is 30 bytes long and states 28.
  if (U16(d + 2) != n - 2)
    return "size field " + std::to_string(U16(d + 2)) + " in a block of " + std::to_string(n);
  c->leftSideBearing = S16(d + 4);
  c->advanceWidth = U16(d + 6);
  if (c->characterClass == 2) c->topSideBearing = S16(d + 8);
  // The glyph id is the last field of either header, at byte 8 for class 1 and byte 10 for class
  // 2.
  c->glyphId = U16(d + header - 2);
  c->glyphData.assign(d + header, d + n);
  return {};
}

Job Decode(const uint8_t* data, size_t size) {
  static const char kUel[] = "\x1b%-12345X";
  // A stream that starts with the 9-byte UEL is a whole PJL job; its XL part is cut out and
  // decoded by a second call. Offsets in errors then count from the start of that part.
  if (size >= 9 && std::memcmp(data, kUel, 9) == 0) {
    const KvJobStream split = KvSplitJob(std::vector<uint8_t>(data, data + size));
    if (!split.ok) {
      Job job;
      job.ok = false;
      job.error = "a PJL job without ENTER LANGUAGE or its closing UEL";
      return job;
    }
    return Decode(split.xl.data(), split.xl.size());
  }
  Job job;
  Reader reader(&job);
  XLDisassembly d = XLDisassemble(data, size, &reader);
  // The job keeps the fonts and events gathered before the error, so callers must look at ok
  // first.
  if (!d.ok) {
    job.ok = false;
    job.error = d.error;
    return job;
  }
  std::string error = reader.Finish();
  if (!error.empty()) {
    job.ok = false;
    job.error = "at end: " + error;
  }
  return job;
}

Job Decode(const std::vector<uint8_t>& bytes) { return Decode(bytes.data(), bytes.size()); }

// Lists the glyph ids a composite TrueType glyph refers to directly; DownloadOrderFaults follows
// them deeper. A simple glyph, marked by a contour count of zero or more, or data shorter than the
// 10-byte glyph header gives an empty list.
std::vector<uint16_t> ComponentGlyphs(const std::vector<uint8_t>& g) {
  std::vector<uint16_t> ids;
  if (g.size() < 10 || S16(g.data()) >= 0) return ids;
  size_t at = 10;
  while (g.size() - at >= 4) {
    const uint16_t flags = U16(&g[at]);
    ids.push_back(U16(&g[at + 2]));
    // Flag 0x0001 makes the two arguments 16-bit, 4 bytes instead of 2. The next line adds the
    // transform: four, two or one 2-byte values, or nothing. Flags 0x0021 thus step over 4 + 4 = 8
    // bytes to the next component.
    at += 4 + ((flags & 0x0001) ? 4 : 2);
    at += (flags & 0x0080) ? 8 : (flags & 0x0040) ? 4 : (flags & 0x0008) ? 2 : 0;
    // Flag 0x0020 announces another component. Leaving when at has passed the end also keeps
    // g.size() - at in the loop condition from wrapping.
    if (!(flags & 0x0020) || at > g.size()) break;
  }
  return ids;
}

// Builds a complete TrueType file from a download so that FreeType can load it: downloaded tables
// are copied, while glyph data, metrics and character map are made anew from the characters.
// Failure gives an empty string and a reason in *error.
std::string RebuildTrueType(const Font& font, std::string* error) {
  auto fail = [&](const std::string& why) {
    *error = why;
    return std::string();
  };
  if (font.technology != 1) return fail("not a TrueType download");
  const Table* head = font.FindTable("head");
  const Table* maxp = font.FindTable("maxp");
  if (!head || head->bytes.size() < 54) return fail("no 'head' of 54 bytes");
  if (!maxp || maxp->bytes.size() < 6) return fail("no 'maxp'");
  // The glyph count from 'maxp' sizes all the per-glyph arrays below. Ids without a character keep
  // empty data and zero metrics.
  const uint16_t glyphs = U16(&maxp->bytes[4]);
  if (glyphs == 0) return fail("'maxp' counts no glyphs");

  std::map<std::string, std::string> tables;
  for (const Table& t : font.tables)
    if (t.tag != "gdir" && t.length > 0) tables[t.tag].assign(t.bytes.begin(), t.bytes.end());

  // Glyphs and metrics by glyph id from the first character carrying each.
  std::vector<std::string> data(glyphs);
  // Each pair is advance and side bearing, in the order the metrics tables store them.
  std::vector<std::pair<uint16_t, int16_t>> horizontal(glyphs, {0, 0}), vertical(glyphs, {0, 0});
  const uint16_t unitsPerEm = U16(&head->bytes[18]);
  bool anyClass2 = false;
  std::vector<bool> seen(glyphs, false);
  for (const Character& c : font.characters) {
    if (c.glyphId >= glyphs) return fail("glyph " + std::to_string(c.glyphId) + " past 'maxp'");
    // A glyph may be sent under several codes; the later copies add nothing here, and
    // DownloadOrderFaults compares their data.
    if (seen[c.glyphId]) continue;
    seen[c.glyphId] = true;
    data[c.glyphId].assign(c.glyphData.begin(), c.glyphData.end());
    horizontal[c.glyphId] = {c.advanceWidth, c.leftSideBearing};
    // Class 2 gives the top side bearing only: the advance height is the em.
    vertical[c.glyphId] = {unitsPerEm, c.topSideBearing};
    anyClass2 = anyClass2 || c.characterClass == 2;
  }
  std::string& h = tables["head"];
  // Bytes 50 and 51 of 'head' state the 'loca' offset format. The downloaded value describes the
  // original file, whereas 'loca' is built afresh below.
  h[50] = 0;
  h[51] = 1;  // long 'loca' offsets
  auto [glyf, loca] = ttftest::GlyfLoca(data, true);
  tables["glyf"] = glyf;
  tables["loca"] = loca;

  // One layout of 36 bytes serves both 'hhea' and 'vhea'. The last field is the number of full
  // metrics, set to the glyph count so that each glyph has its own advance.
  auto metricsHeader = [&](int16_t ascender, int16_t descender, uint16_t advanceMax) {
    ttftest::BE b;
    b.U32(0x00010000).I16(ascender).I16(descender).I16(0).U16(advanceMax);
    b.I16(0).I16(0).I16(0).I16(1).I16(0).I16(0).Zeros(8).I16(0).U16(glyphs);
    return b.Str();
  };
  uint16_t widest = 0;
  for (const auto& m : horizontal) widest = std::max(widest, m.first);
  const int16_t yMin = S16(&head->bytes[38]), yMax = S16(&head->bytes[42]);
  tables["hhea"] = metricsHeader(yMax, yMin, widest);
  tables["hmtx"] = ttftest::MetricsTable(horizontal, {});
  // Vertical tables are written only if some character used carries a top side bearing.
  if (anyClass2) {
    tables["vhea"] = metricsHeader(static_cast<int16_t>(unitsPerEm / 2),
                                   static_cast<int16_t>(-(unitsPerEm / 2)), unitsPerEm);
    tables["vmtx"] = ttftest::MetricsTable(vertical, {});
  }

  std::map<uint16_t, uint16_t> codes;
  // emplace keeps the first glyph for a repeated code, as FindCode does. The map also yields the
  // codes in rising order, which a format 4 'cmap' needs.
  for (const Character& c : font.characters)
    if (c.code != 0xFFFF) codes.emplace(c.code, c.glyphId);
  std::vector<ttftest::Segment> segments;
  // One segment per code, with a delta that format 4 adds modulo 65536. Code 65 for glyph 36 gives
  // -29; code 0xF041 for glyph 3 gives 4034 after the cast, and 61505 + 4034 wraps to 3.
  for (auto [code, glyph] : codes)
    segments.push_back({code, code, static_cast<int16_t>(glyph - code), {}});
  tables["cmap"] = ttftest::CmapTable({{3, 1, ttftest::CmapFormat4(segments)}});
  error->clear();
  return ttftest::BuildSfnt(tables);
}

// Replays the events in order, tracking what each download has received so far, and returns one
// message per problem. An empty list means every shown code and the components reached from it
// were sent beforehand.
std::vector<std::string> DownloadOrderFaults(const Job& job) {
  if (!job.ok) return {"the stream does not decode: " + job.error};
  struct Sent {
    std::set<uint16_t> codes, glyphs, uncoded;
  };
  // Keyed by download index, so a font sent again under an old name starts with nothing sent.
  std::map<size_t, Sent> sent;  // by download
  std::map<std::string, size_t> live;
  std::set<std::string> everDownloaded;
  std::vector<std::string> faults;
  for (size_t i = 0; i < job.events.size(); ++i) {
    const Event& e = job.events[i];
    const std::string where = "event " + std::to_string(i) + ", font \"" + e.fontName + "\": ";
    switch (e.kind) {
      case Event::kDownload:
        if (live.count(e.fontName))
          faults.push_back(where + "header sent again while on the printer");
        live[e.fontName] = e.font;
        everDownloaded.insert(e.fontName);
        sent[e.font] = {};
        break;
      case Event::kRemove:
        live.erase(e.fontName);
        break;
      case Event::kCharacter: {
        const Character& c = job.fonts[e.font].characters[e.character];
        Sent& s = sent[e.font];
        if (c.code != 0xFFFF && !s.codes.insert(c.code).second)
          faults.push_back(where + "code " + std::to_string(c.code) + " sent twice");
        // Characters without a code can only be told apart by glyph id, so they have a set of
        // their own. Sending a glyph once with a code and once without is no repeat.
        if (c.code == 0xFFFF && c.format == 1 && !s.uncoded.insert(c.glyphId).second)
          faults.push_back(where + "glyph " + std::to_string(c.glyphId) + " sent twice");
        // The same glyph under another code is accepted if it is identical. The failed insert
        // proves that an earlier character carries it, so FindGlyph returns that one and not null.
        if (c.format == 1 && !s.glyphs.insert(c.glyphId).second) {
          const Character* first = job.fonts[e.font].FindGlyph(c.glyphId);
          if (first->glyphData != c.glyphData || first->advanceWidth != c.advanceWidth ||
              first->leftSideBearing != c.leftSideBearing)
            faults.push_back(where + "glyph " + std::to_string(c.glyphId) +
                             " sent again with other data or metrics");
        }
        break;
      }
      case Event::kText: {
        // Text in a font that is not downloaded is a problem only if the name was downloaded at
        // some time before.
        if (e.font == Event::kNone) {
          if (everDownloaded.count(e.fontName)) faults.push_back(where + "text after its removal");
          break;  // a printer font
        }
        const Font& f = job.fonts[e.font];
        const Sent& s = sent[e.font];
        for (uint16_t code : e.codes) {
          if (!s.codes.count(code)) {
            faults.push_back(where + "code " + std::to_string(code) + " shown before it was sent");
            continue;
          }
          if (f.technology != 1) continue;
          // The components, and theirs, down to 16 levels.
          std::vector<std::pair<uint16_t, int>> todo;
          // FindCode cannot return null here, as the code is in s.codes. The same reasoning covers
          // FindGlyph below, reached only for glyphs in s.glyphs.
          for (uint16_t g : ComponentGlyphs(f.FindCode(code)->glyphData)) todo.push_back({g, 1});
          std::set<uint16_t> walked;
          while (!todo.empty()) {
            auto [g, depth] = todo.back();
            todo.pop_back();
            // The walked set ends the walk when composites refer to each other in a circle, and
            // reports a shared component once per code.
            if (!walked.insert(g).second || depth > 16) continue;
            if (!s.glyphs.count(g)) {
              faults.push_back(where + "component glyph " + std::to_string(g) + " of code " +
                               std::to_string(code) + " shown before it was sent");
              continue;
            }
            for (uint16_t n : ComponentGlyphs(f.FindGlyph(g)->glyphData))
              todo.push_back({n, depth + 1});
          }
        }
        break;
      }
    }
  }
  return faults;
}

// Turns each problem into a test failure. The returned number of text events lets a test also
// require that the stream showed text at all.
size_t ExpectShownGlyphsDownloadedOnceBeforeUse(const std::vector<uint8_t>& stream) {
  const Job job = Decode(stream);
  for (const std::string& fault : DownloadOrderFaults(job)) ADD_FAILURE() << fault;
  return static_cast<size_t>(std::count_if(job.events.begin(), job.events.end(),
                                           [](const Event& e) { return e.kind == Event::kText; }));
}

namespace {

struct Library {
  Library() { FT_Init_FreeType(&library); }
  ~Library() { FT_Done_FreeType(library); }
  FT_Library library = nullptr;
};

// Held through unique_ptr in the maps below, since a copy would release the same FreeType face
// twice.
struct Face {
  ~Face() {
    if (face) FT_Done_Face(face);
  }
  FT_Face face = nullptr;
};

struct Rendering {
  int left = 0, top = 0;
  unsigned width = 0, rows = 0;
  long advance = 0;  // unscaled
  std::vector<uint8_t> pixels;
  std::string error;
};

// Loads the glyph twice: unscaled for its advance in font units, free of rounding, then rendered
// at the pixel size for box and bitmap. On failure error is set and the remaining fields keep
// their zeros.
Rendering Render(FT_Face face, uint16_t glyph, uint32_t pixels) {
  Rendering r;
  if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE)) {
    r.error = "does not load unscaled";
    return r;
  }
  r.advance = face->glyph->metrics.horiAdvance;
  if (FT_Set_Pixel_Sizes(face, 0, pixels) || FT_Load_Glyph(face, glyph, FT_LOAD_RENDER)) {
    r.error = "does not render";
    return r;
  }
  const FT_Bitmap& b = face->glyph->bitmap;
  r.left = face->glyph->bitmap_left;
  r.top = face->glyph->bitmap_top;
  r.width = b.width;
  r.rows = b.rows;
  for (unsigned y = 0; y < b.rows; ++y) {
    // Steps by pitch but copies width bytes, so padding at the row ends does not enter the
    // comparison.
    const uint8_t* row = b.buffer + static_cast<ptrdiff_t>(y) * b.pitch;
    r.pixels.insert(r.pixels.end(), row, row + b.width);
  }
  return r;
}

}  // namespace

// Rebuilds each TrueType download that text uses and compares its shown glyphs with those of the
// original file. The result counts distinct glyphs per download, not codes or sizes, so zero tells
// a test that nothing was compared.
size_t ExpectDownloadsRenderLikeOriginal(const std::vector<uint8_t>& stream,
                                         const std::map<std::string, std::string>& originals,
                                         const std::vector<uint32_t>& pixelSizes) {
  const Job job = Decode(stream);
  if (!job.ok) {
    ADD_FAILURE() << "the stream does not decode: " << job.error;
    return 0;
  }
  // Declared ahead of the face maps so that it is destroyed after them: closing the library first
  // would release faces their own destructors release again.
  Library ft;
  // Also declared before the faces, since it must outlive them. Adding entries to a std::map does
  // not move the strings already in it.
  std::map<size_t, std::string> rebuilt;  // file bytes by download; FreeType reads them in place
  std::map<size_t, std::unique_ptr<Face>> faces;
  // By file, not by face name: one family's styles are several files.
  std::map<std::string, std::unique_ptr<Face>> originalFaces;
  std::set<std::pair<size_t, uint16_t>> counted;
  std::set<std::tuple<size_t, uint16_t, uint32_t>> compared;
  for (const Event& e : job.events) {
    if (e.kind != Event::kText || e.font == Event::kNone) continue;
    const Font& f = job.fonts[e.font];
    if (f.technology != 1) continue;
    const std::string face = f.FaceName();
    // The full download name is tried first, so a test can give one download its own file; the
    // face name without its prefix is the fallback.
    auto path = originals.find(f.name);
    if (path == originals.end()) path = originals.find(face);
    if (path == originals.end()) {
      ADD_FAILURE() << "no original file for the face \"" << face << "\" of " << f.name;
      continue;
    }
    if (!faces.count(e.font)) {
      std::string error;
      rebuilt[e.font] = RebuildTrueType(f, &error);
      auto loaded = std::make_unique<Face>();
      const std::string& bytes = rebuilt[e.font];
      if (bytes.empty() ||
          FT_New_Memory_Face(ft.library, reinterpret_cast<const FT_Byte*>(bytes.data()),
                             static_cast<FT_Long>(bytes.size()), 0, &loaded->face)) {
        ADD_FAILURE() << f.name << " does not rebuild into a font FreeType loads: " << error;
        loaded->face = nullptr;
      }
      // Stored even when the face is null, so a failed rebuild is reported once per download and
      // not again for each text event. The originals below work the same way.
      faces[e.font] = std::move(loaded);
    }
    const std::string& file = path->second;
    if (!originalFaces.count(file)) {
      auto loaded = std::make_unique<Face>();
      if (FT_New_Face(ft.library, file.c_str(), 0, &loaded->face)) {
        ADD_FAILURE() << "FreeType cannot load " << file;
        loaded->face = nullptr;
      }
      originalFaces[file] = std::move(loaded);
    }
    FT_Face mine = faces[e.font]->face, theirs = originalFaces[file]->face;
    if (!mine || !theirs) continue;
    for (uint16_t code : e.codes) {
      const Character* c = f.FindCode(code);
      if (!c) continue;  // the order check's concern
      // Windows Latin 1 (19U) codes outside 0x80-0x9F are their Unicode
      // values: the character must be the one the original maps them to.
      if (f.symbolSet == 629 && code >= 0x20 && code < 0x100 && (code < 0x7F || code >= 0xA0)) {
        // Index 0 means the original has no mapping for the character, in which case there is
        // nothing to check against.
        const FT_UInt mapped = FT_Get_Char_Index(theirs, code);
        EXPECT_TRUE(mapped == 0 || mapped == c->glyphId)
            << f.name << " code " << code << " carries glyph " << c->glyphId
            << " where the original maps the character to glyph " << mapped;
      }
      counted.insert({e.font, c->glyphId});
      // The given sizes and the text's own, in dots (bounded: a hostile size
      // must not make huge bitmaps).
      std::vector<uint32_t> sizes = pixelSizes;
      // The text's size is rounded to whole pixels: 41.6 is rendered at 42.
      if (e.charSize >= 1 && e.charSize <= 1024)
        sizes.push_back(static_cast<uint32_t>(e.charSize + 0.5));
      for (uint32_t px : sizes) {
        // The first insert wins, so a glyph shown again, under another code or at a size already
        // given, is rendered once per size.
        if (!compared.insert({e.font, c->glyphId, px}).second) continue;
        const Rendering a = Render(mine, c->glyphId, px), b = Render(theirs, c->glyphId, px);
        const std::string what = f.name + " code " + std::to_string(code) + " glyph " +
                                 std::to_string(c->glyphId) + " at " + std::to_string(px) + " px";
        EXPECT_EQ(a.error, "") << what << ": the rebuilt glyph " << a.error;
        EXPECT_EQ(b.error, "") << what << ": the original glyph " << b.error;
        EXPECT_EQ(a.advance, b.advance) << what;
        EXPECT_TRUE(a.left == b.left && a.top == b.top && a.width == b.width && a.rows == b.rows)
            << what << ": box " << a.left << "," << a.top << " " << a.width << "x" << a.rows
            << " against the original's " << b.left << "," << b.top << " " << b.width << "x"
            << b.rows;
        if (a.pixels != b.pixels) {
          size_t differ = 0;
          // The count covers only the length both bitmaps share. When the boxes differ it may be
          // low or even zero, and the box message above tells more.
          for (size_t i = 0; i < std::min(a.pixels.size(), b.pixels.size()); ++i)
            differ += a.pixels[i] != b.pixels[i];
          ADD_FAILURE() << what << ": " << differ << " of " << b.pixels.size()
                        << " pixels differ from the original's";
        }
      }
    }
  }
  return counted.size();
}

}  // namespace xlfont
