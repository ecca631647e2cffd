// The TrueType reader over the engine's file view and its pool.
#include "render/fonts/ttfontnt.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "framework/object/persist/unitlock.h"
#include "framework/pipeline/chain/pipeio.h"
#include "framework/pipeline/text/fontimp.h"
#include "framework/pipeline/text/tabledata.h"
#include "framework/pipeline/text/ttfbytes.h"
#include "platform/ddi/font/engfont.h"
#include "platform/ddi/gdi/engobj.h"
#include "render/fonts/fontconsumer.h"

// Reads TrueType tables, glyph data and outlines for a font straight from the engine's view of its
// file, and pools the readers so that fonts on the same file and face share one. Table access goes
// through one path: ViewOf finds the view and the directory, Locate finds a table in it, and
// GetFontBytesAddress or CopyFontBytes clip or refuse a request against the table's bounds. Glyph
// data and outlines are looked up in the reader's cache first, so a cached glyph can be served
// with no engine font. Outlines come from the engine's path, walked once to count and once to
// write. The pool holds a lock while it searches and adds.
KV_DEFINE_PERSISTENT(GTTFontFileNT)
KV_DEFINE_ISKINDOF(GTTFontFileNT, GTTFontReader)

namespace {

constexpr uint32_t kVersion = 1;
constexpr uint32_t kTagHead = 0x68656164;  // 'head'
constexpr uint32_t kTagLoca = 0x6C6F6361;  // 'loca'
constexpr uint32_t kTagGlyf = 0x676C7966;  // 'glyf'
constexpr uint32_t kTagMaxp = 0x6D617870;  // 'maxp'

// A block without bytes, as opposed to a null pointer: callers use it for an empty glyph or a
// missing font, and leave the result null when a lookup fails.
std::unique_ptr<GTableData> EmptyOwned() { return std::make_unique<GTableData>(nullptr, 0, 1); }

// The engine's view of the font's file and where the font's directory is.
struct FileView {
  const uint8_t* bytes = nullptr;
  uint64_t size = 0;
  uint64_t directory = 0;  // offset of the font's table directory
};

// Fills in where the font's data lies. A font with a consumer record takes its directory offset
// from the record, which also notes the view; without one the directory is at offset 0.
bool ViewOf(void* font, FileView* out) {
  auto* fo = static_cast<FONTOBJ*>(font);
  if (!fo) return false;
  ULONG size = 0;
  const void* view = FONTOBJ_pvTrueTypeFontFile(fo, &size);
  if (!view || size == 0) return false;
  int64_t member = 0;
  if (auto* record = static_cast<FontConsumerRecord*>(fo->pvConsumer)) {
    record->trueTypeFile = view;
    member = record->collectionOffset;
  }
  // Rejecting an offset outside the view here lets callers compute size - directory without
  // wrapping below zero.
  if (member < 0 || uint64_t(member) >= size) return false;
  *out = FileView{static_cast<const uint8_t*>(view), size, uint64_t(member)};
  return true;
}

// Little-endian words of the outline record.
struct OutlineWriter {
  uint8_t* block = nullptr;  // none: only counted
  uint32_t capacity = 0;
  uint32_t at = 0;
  bool full = false;
  bool Reserve(uint32_t n) {
    if (!block) return true;
    // The comma expression marks the writer full and returns false. The sum is taken in 64 bits so
    // that it cannot wrap, and once full the writer stays full, so no smaller piece lands after a
    // missing one.
    if (full || uint64_t{at} + n > capacity) return full = true, false;
    return true;
  }
  void Word(uint16_t v) {
    if (block) {
      block[at] = static_cast<uint8_t>(v);
      block[at + 1] = static_cast<uint8_t>(v >> 8);
    }
    at += 2;
  }
  void Long(uint32_t v) {
    Word(static_cast<uint16_t>(v));
    Word(static_cast<uint16_t>(v >> 16));
  }
  // A point takes eight bytes: each coordinate is a zero word followed by its low 16 bits.
  void Point(POINTL p) {
    Word(0);
    Word(static_cast<uint16_t>(p.x));
    Word(0);
    Word(static_cast<uint16_t>(p.y));
  }
  // Overwrites four bytes already written, without moving the position; used for a length that is
  // known only once the contour ends.
  void PatchLong(uint32_t where, uint32_t v) {
    if (!block || uint64_t{where} + 4 > capacity) return;
    for (int i = 0; i < 4; ++i) block[where + i] = static_cast<uint8_t>(v >> (8 * i));
  }
};

}  // namespace

// Returns the table's length, or -1 when it is absent, so an empty table with length 0 still
// counts as found. The offset is given as the directory states it, and is 0 when nothing is found.
int64_t FindTableInDirectory(const uint8_t* directory, uint64_t available, uint32_t tag,
                             uint32_t* offset) {
  if (offset) *offset = 0;
  // The directory starts with 12 bytes, with the table count at byte 4. Each table then has 16
  // bytes: tag, checksum, offset at +8 and length at +12.
  if (!directory || available < 12) return -1;
  const uint32_t count = ttf::U16(directory + 4);
  int64_t found = -1;
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t at = 12 + uint64_t{i} * 16;
    // A count larger than the data ends the search at the last whole entry; entry 2, for example,
    // needs bytes 44 to 59.
    if (at + 16 > available) break;
    // The search goes on after a match, so with duplicate tags the last entry counts.
    if (ttf::U32(directory + at) != tag) continue;
    found = ttf::U32(directory + at + 12);
    if (offset) *offset = ttf::U32(directory + at + 8);
  }
  if (found < 0 && offset) *offset = 0;
  return found;
}

// --- GTTFontFileNT --------------------------------------------------------------

GTTFontFileNT::GTTFontFileNT() = default;
GTTFontFileNT::GTTFontFileNT(uint32_t identity) : GTTFontReader(identity) {}
// The copy takes over the index format, so it need not read 'head' again if the original already
// had.
GTTFontFileNT::GTTFontFileNT(const GTTFontFileNT& other)
    : GTTFontReader(other), fIndexFormat(other.fIndexFormat) {}

// Four bytes for the version, which is all that this class stores beyond its base; the index
// format is not saved.
RWspace GTTFontFileNT::BinaryStoreSize() const { return GTTFontReader::BinaryStoreSize() + 4; }
void GTTFontFileNT::SaveToStream(RWvostream& s) const {
  GTTFontReader::SaveToStream(s);
  kvpipe::Put(s, kVersion);
}
void GTTFontFileNT::SaveToFile(RWFile& f) const {
  GTTFontReader::SaveToFile(f);
  kvpipe::Put(f, kVersion);
}
void GTTFontFileNT::RestoreFromStream(RWvistream& s) {
  GTTFontReader::RestoreFromStream(s);
  // The version is read only while the stream is still good, after the base part, in the order in
  // which it was saved.
  if (!s.fail()) kvpipe::GetVersion(s);
}
void GTTFontFileNT::RestoreFromFile(RWFile& f) {
  GTTFontReader::RestoreFromFile(f);
  if (!f.Error()) kvpipe::GetVersion(f);
}

bool GTTFontFileNT::Locate(void* font, uint32_t tag, Located* out) {
  FileView v;
  if (!ViewOf(font, &v)) return false;
  uint32_t offset = 0;
  const int64_t length =
      FindTableInDirectory(v.bytes + v.directory, v.size - v.directory, tag, &offset);
  // A table reaching past the end of the view is treated as missing. The 64-bit sum keeps a large
  // offset plus length from wrapping into range.
  if (length < 0 || uint64_t{offset} + uint64_t(length) > v.size) return false;
  *out = Located{v.bytes + offset, static_cast<uint32_t>(length)};
  return true;
}

int32_t GTTFontFileNT::CopyFontBytes(void* font, uint32_t tag, uint32_t offset,
                                     uint8_t* destination, uint32_t length) {
  const uint8_t* address = nullptr;
  // Zero length with a tag asks about the whole table: without a destination the answer is its
  // length, and with one the whole table is copied, so the buffer must hold that many bytes.
  if (tag != 0 && length == 0) {
    Located t;
    if (!Locate(font, tag, &t) || t.length > 0x7FFFFFFF) return -1;
    if (!destination) return static_cast<int32_t>(t.length);
    if (offset != 0) return 0;
    std::memcpy(destination, t.bytes, t.length);
    return static_cast<int32_t>(t.length);
  }
  const int32_t usable = GetFontBytesAddress(font, tag, offset, &address, length);
  // A partial copy counts as failure: if fewer bytes are left than were asked for, nothing is
  // written and the result is -1.
  if (usable < 0 || uint32_t(usable) < length || length > 0x7FFFFFFF) return -1;
  if (length && destination) std::memcpy(destination, address, length);
  return static_cast<int32_t>(length);
}

// Gives a pointer into the engine's view, without copying, and the number of bytes usable there,
// which may be fewer than asked: offset 50 in a 54-byte table with length 8 returns 4. Tag 0
// addresses the data from the font's directory to the end of the file.
int32_t GTTFontFileNT::GetFontBytesAddress(void* font, uint32_t tag, uint32_t offset,
                                           const uint8_t** address, uint32_t length) {
  if (address) *address = nullptr;
  const uint8_t* start = nullptr;
  uint64_t held = 0;
  if (tag != 0) {
    Located t;
    if (!Locate(font, tag, &t)) return -1;
    start = t.bytes, held = t.length;
  } else {
    FileView v;
    if (!ViewOf(font, &v)) return -1;
    start = v.bytes + v.directory, held = v.size - v.directory;
  }
  if (offset > held) return -1;
  // The result is a signed 32-bit count with -1 for failure, so larger amounts are capped at its
  // maximum.
  const uint64_t usable = std::min<uint64_t>(held - offset, 0x7FFFFFFF);
  if (address) *address = start + offset;
  return static_cast<int32_t>(usable >= length ? length : usable);
}

// Returns 0 for a missing table as well as for an empty one.
uint32_t GTTFontFileNT::GetTableLength(void* font, uint32_t tag) {
  Located t;
  return font && Locate(font, tag, &t) ? t.length : 0;
}

// The first length bytes of a table, all or nothing. On failure the result stays null, except that
// a missing font gives an empty block.
uint32_t GTTFontFileNT::GetTableData(void* font, uint32_t tag, std::unique_ptr<GTableData>* out,
                                     uint32_t length) {
  if (!out) return 0;
  out->reset();
  if (!font) {
    *out = EmptyOwned();
    return 0;
  }
  const uint8_t* address = nullptr;
  // Comparing in 64 bits matters: as unsigned 32-bit values, the failure result -1 would equal a
  // length of 0xFFFFFFFF.
  if (GetFontBytesAddress(font, tag, 0, &address, length) != static_cast<int64_t>(length) ||
      tag == 0)
    return 0;
  *out = std::make_unique<GTableData>(address, length, 0);
  return length;
}

uint32_t GTTFontFileNT::ReadTableBytes(void* font, uint32_t tag, uint32_t offset,
                                       uint8_t* destination, uint32_t length) {
  // A zero length must stop here, because CopyFontBytes would take it as a request for the whole
  // table and write more than the caller has room for.
  if (!font || !destination || length == 0 || tag == 0) return 0;
  return CopyFontBytes(font, tag, offset, destination, length) == static_cast<int64_t>(length)
             ? length
             : 0;
}

// The em height in device pixels: the vertical scale times the units per em, rounded by adding a
// half. A scale of 0.01953125 with 2048 units gives 40.5, cut to 40. Without metrics or a
// transform the result is 0.
int32_t GTTFontFileNT::GetEmPixels(void* font) {
  auto* fo = static_cast<FONTOBJ*>(font);
  IFIMETRICS* ifi = fo ? FONTOBJ_pifi(fo) : nullptr;
  XFORML m{};
  if (!ifi || XFORMOBJ_iGetXform(FONTOBJ_pxoGetXform(fo), &m) == 0xFFFFFFFF) return 0;
  const double v = double(m.eM22) * ifi->fwdUnitsPerEm + 0.5;
  // The range is checked before the cast, since converting a double that does not fit an int32 is
  // undefined.
  return v >= 2147483647.0 || v <= -2147483648.0 ? 0 : static_cast<int32_t>(v);
}

int16_t GTTFontFileNT::ScaleToDevice(int16_t value, int16_t em, uint16_t units) {
  if (units == 0) return 0;
  // Adding units - 1 rounds a positive value up, so a thin line does not vanish: value 1 at em 40
  // with 2048 units is 2087 / 2048 = 1. The product of two 16-bit values fits in 32 bits.
  const int32_t n = int32_t{value} * em + units - 1;
  return static_cast<int16_t>(n / int32_t{units});
}

// Scales the font's own underline position and size from font units to pixels. If the em height
// cannot be found it is 0, and both results become 0 while the call still returns 1; only missing
// metrics return 0.
int32_t GTTFontFileNT::GetUnderlineMetrics(void* font, int32_t, int16_t* position, int16_t* size) {
  IFIMETRICS* ifi = font ? FONTOBJ_pifi(static_cast<FONTOBJ*>(font)) : nullptr;
  if (!ifi) {
    if (position) *position = 0;
    if (size) *size = 0;
    return 0;
  }
  const auto em = static_cast<int16_t>(GetEmPixels(font));
  const auto units = static_cast<uint16_t>(ifi->fwdUnitsPerEm);
  if (position) *position = ScaleToDevice(ifi->fwdUnderscorePosition, em, units);
  if (size) *size = ScaleToDevice(ifi->fwdUnderscoreSize, em, units);
  return 1;
}

// Takes the same steps as GetUnderlineMetrics, with the strikeout fields of the metrics.
int32_t GTTFontFileNT::GetStrikeoutMetrics(void* font, int32_t, int16_t* position, int16_t* size) {
  IFIMETRICS* ifi = font ? FONTOBJ_pifi(static_cast<FONTOBJ*>(font)) : nullptr;
  if (!ifi) {
    if (position) *position = 0;
    if (size) *size = 0;
    return 0;
  }
  const auto em = static_cast<int16_t>(GetEmPixels(font));
  const auto units = static_cast<uint16_t>(ifi->fwdUnitsPerEm);
  if (position) *position = ScaleToDevice(ifi->fwdStrikeoutPosition, em, units);
  if (size) *size = ScaleToDevice(ifi->fwdStrikeoutSize, em, units);
  return 1;
}

// Finds where the glyph's data starts and ends within 'glyf' by reading two neighbouring 'loca'
// entries; equal values mean a glyph without data.
bool GTTFontFileNT::GlyphRange(void* font, uint16_t glyph, uint32_t* start, uint32_t* end) {
  // 0xFF means the format has not been read yet. It is the big-endian word at byte 50 of 'head',
  // of which the low byte is enough, and it is kept for later glyphs.
  if (fIndexFormat == 0xFF) {
    uint8_t head[2];
    if (CopyFontBytes(font, kTagHead, 50, head, 2) != 2) return false;
    fIndexFormat = head[1];
  }
  // A glyph at or past the font's count has no 'loca' entry of its own.
  uint8_t maxp[2];
  if (CopyFontBytes(font, kTagMaxp, 4, maxp, 2) == 2 && glyph >= ttf::U16(maxp)) return false;
  uint8_t bytes[8];
  if (fIndexFormat == 1) {
    // Long format, with four bytes an entry: glyph 36 reads bytes 144 to 151.
    if (CopyFontBytes(font, kTagLoca, uint32_t{glyph} * 4, bytes, 8) != 8) return false;
    *start = ttf::U32(bytes);
    *end = ttf::U32(bytes + 4);
  } else {
    // Short format, with two bytes an entry holding half the offset: glyph 36 reads bytes 72 to
    // 75, and stored values 100 and 150 stand for 200 and 300.
    if (CopyFontBytes(font, kTagLoca, uint32_t{glyph} * 2, bytes, 4) != 4) return false;
    *start = uint32_t{ttf::U16(bytes)} * 2;
    *end = uint32_t{ttf::U16(bytes + 2)} * 2;
  }
  // Entries in falling order are refused, because the length end - start would wrap to a huge
  // number.
  return *end >= *start;
}

// Returns 0 on failure, which is also a valid offset for a glyph at the start of 'glyf'.
uint32_t GTTFontFileNT::GetGlyphOffset(void* font, uint16_t glyph) {
  uint32_t start = 0, end = 0;
  return font && GlyphRange(font, glyph, &start, &end) ? start : 0;
}

uint32_t GTTFontFileNT::GetGlyphData(void* font, int32_t cacheFlag, uint16_t glyph,
                                     std::unique_ptr<GTableData>* out) {
  if (!out) return 0;
  out->reset();
  // The cache is asked before the font is checked, so a glyph stored earlier is found even when
  // font is null. The caller gets a clone and the cached block stays with the reader.
  if (auto cached = FindCachedGlyph(glyph)) {
    *out = cached->Clone();
    if (*out) return (*out)->GetLength();
  }
  if (!font) {
    *out = EmptyOwned();
    return 0;
  }
  uint32_t start = 0, end = 0;
  if (!GlyphRange(font, glyph, &start, &end)) return 0;
  const uint32_t length = end - start;
  // A glyph such as the space has no data: the block is empty and not null, which tells it apart
  // from a failed lookup, though both return 0.
  if (length == 0) {
    *out = EmptyOwned();
    return 0;
  }
  const uint8_t* address = nullptr;
  if (GetFontBytesAddress(font, kTagGlyf, start, &address, length) != static_cast<int64_t>(length))
    return 0;
  auto block = std::make_unique<GTableData>(address, length, 0);
  // Only the data slot is filled; the outline has its own slot, written by GetGlyphOutline.
  if (cacheFlag) CacheGlyph(glyph, block->Clone(), nullptr);
  *out = std::move(block);
  return length;
}

// Walks the engine's path of the glyph, handing the records to the sink
// (an OutlineWriter, counting or writing). false when there is no path.
template <class Sink>
bool GTTFontFileNT::WalkOutline(void* font, uint16_t glyph, int16_t emHeight, Sink& sink) {
  auto* fo = static_cast<FONTOBJ*>(font);
  HGLYPH handle = glyph;
  PVOID data = nullptr;
  if (!fo || FONTOBJ_cGetGlyphs(fo, FO_PATHOBJ, 1, &handle, &data) != 1 || !data) return false;
  auto* path = static_cast<PATHOBJ*>(data);
  XFORMOBJ* xform = FONTOBJ_pxoGetXform(fo);
  RECTFX bounds{};
  PATHOBJ_vGetBounds(path, &bounds);
  // 28.4 device units back to font units, y up.
  auto convert = [xform](FIX x, FIX y) {
    POINTL in{x, y}, out{0, 0};
    if (!XFORMOBJ_bApplyXform(xform, XF_INV_LTOL, 1, &in, &out)) out = POINTL{0, 0};
    // Shifts by 3, adds 1 and shifts by 1 more, which divides by 16 and rounds to nearest: 24, or
    // 1.5 units, gives 2, while 23 gives 1. The sign of y is turned after rounding.
    return POINTL{((out.x >> 3) + 1) >> 1, -(((out.y >> 3) + 1) >> 1)};
  };
  PATHDATA run{};
  PATHOBJ_vEnumStart(path);
  bool any = false;
  // A path without points gives no outline.
  for (bool more = true; more;) {
    // The call fills in a run and says whether more follow, so the last run arrives together with
    // false and must still be handled.
    more = PATHOBJ_bEnum(path, &run);
    if (run.count) any = true;
  }
  if (!any) return false;
  const POINTL lt = convert(bounds.xLeft, bounds.yTop);
  const POINTL rb = convert(bounds.xRight, bounds.yBottom);
  // Ten bytes of header: the em height, then left, right, top and bottom. A full sink ends the
  // walk but still returns true, so what was written so far stands.
  if (!sink.Reserve(10)) return true;
  sink.Word(static_cast<uint16_t>(emHeight));
  sink.Word(static_cast<uint16_t>(lt.x));
  sink.Word(static_cast<uint16_t>(rb.x));
  sink.Word(static_cast<uint16_t>(lt.y));
  sink.Word(static_cast<uint16_t>(rb.y));
  bool contourDue = true, lineOpen = false;
  uint32_t contourStart = 0, lineCount = 0, lineAt = 0;
  PATHOBJ_vEnumStart(path);
  for (bool more = true; more;) {
    more = PATHOBJ_bEnum(path, &run);
    ULONG first = 0;
    if ((run.flags & PD_BEGINSUBPATH) && contourDue && run.count > 0) {
      // A contour opens with 16 bytes: a length filled in at the close, a zero long and the start
      // point. The run's first point is used up here, so the segments below begin at index 1.
      if (!sink.Reserve(16)) return true;
      contourStart = sink.at;
      sink.Long(0);
      sink.Long(0);
      sink.Point(convert(run.pptfx[0].x, run.pptfx[0].y));
      contourDue = false;
      lineOpen = false;
      first = 1;
    }
    const ULONG points = run.count - first;
    if (run.flags & PD_BEZIERS) {
      // An incomplete group of three is left out.
      for (ULONG i = first; i + 3 <= run.count; i += 3) {
        // A curve takes 28 bytes: two words and three points of eight bytes. A run of 7 points
        // that opens a contour leaves 6, which make two curves.
        if (!sink.Reserve(28)) return true;
        sink.Word(0x82);
        sink.Word(3);
        for (ULONG k = 0; k < 3; ++k) sink.Point(convert(run.pptfx[i + k].x, run.pptfx[i + k].y));
      }
      lineOpen = false;
    } else if (points > 0) {
      // Consecutive line runs share one record, so a polyline that the engine splits over several
      // runs still has a single count.
      if (!lineOpen) {
        if (!sink.Reserve(4)) return true;
        lineAt = sink.at;
        lineCount = 0;
        sink.Word(1);
        sink.Word(0);
        lineOpen = true;
      }
      for (ULONG i = first; i < run.count; ++i) {
        if (!sink.Reserve(8)) return true;
        sink.Point(convert(run.pptfx[i].x, run.pptfx[i].y));
        ++lineCount;
      }
      // The count is rewritten after each run, because a later run may extend the same record.
      if (sink.block && uint64_t{lineAt} + 4 <= sink.capacity) {
        sink.block[lineAt + 2] = static_cast<uint8_t>(lineCount);
        sink.block[lineAt + 3] = static_cast<uint8_t>(lineCount >> 8);
      }
    }
    if (run.flags & PD_CLOSEFIGURE) {
      // The length covers the contour's own 16 bytes. A closed triangle in one run takes 16 + 4 +
      // 2 * 8 = 36, and with the header the outline is 46 bytes.
      if (!contourDue) sink.PatchLong(contourStart, sink.at - contourStart);
      contourDue = true;
      lineOpen = false;
    }
  }
  return true;
}

// Walks the path without a block to count the bytes, then adds 64 spare ones: a 46-byte outline
// gives 110. This is a buffer size, not the exact length, and 0 stands for no outline or one above
// the limit.
uint32_t GTTFontFileNT::GetGlyphOutlineSize(void* font, uint16_t glyph, const void* params) {
  if (!font) return 0;
  const auto* request = static_cast<const GFontDescription*>(params);
  OutlineWriter counter;
  if (!WalkOutline(font, glyph, request ? request->emHeight : 0, counter)) return 0;
  const uint64_t total = uint64_t{counter.at} + 64;
  return total > kMaxOutlineBytes ? 0 : static_cast<uint32_t>(total);
}

// Returns the outline's exact length and, if out is given, a block of its own for the caller. With
// the cache flag set it is worth calling without out, just to fill the cache for later use.
uint32_t GTTFontFileNT::GetGlyphOutline(void* font, int32_t cacheFlag, uint16_t glyph,
                                        std::unique_ptr<GTableData>* out, const void* params,
                                        uint16_t, int32_t) {
  if (out) out->reset();
  if (auto cached = FindCachedGlyphExtra(glyph)) {
    const uint32_t length = cached->GetLength();
    if (out) *out = cached->Clone();
    return length;
  }
  if (!font) return 0;
  const uint32_t n = GetGlyphOutlineSize(font, glyph, params);
  if (n == 0) return 0;
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[n]());
  if (!block) return 0;
  const auto* request = static_cast<const GFontDescription*>(params);
  OutlineWriter writer{block.get(), n};
  if (!WalkOutline(font, glyph, request ? request->emHeight : 0, writer) || writer.at == 0)
    return 0;
  const uint32_t written = writer.at;
  // Only the written bytes are copied, so the spare room from GetGlyphOutlineSize does not reach
  // the result.
  auto result = std::make_unique<GTableData>(CopyBytes(block.get(), written), written);
  if (cacheFlag) CacheGlyph(glyph, nullptr, result->Clone());
  if (out) *out = std::move(result);
  return written;
}

// --- The pool --------------------------------------------------------------------

namespace {
// Initialised at compile time, so it is ready even for code that runs during static
// initialisation.
constinit GUnitLock sPoolLock;

// The name's place is given as a byte offset from the start of the metrics. The copy stops at a
// zero character or at the end of the structure, so a name without a terminator cannot run past
// it.
std::u16string FamilyOf(FONTOBJ* font) {
  IFIMETRICS* ifi = FONTOBJ_pifi(font);
  if (!ifi || ifi->dpwszFamilyName <= 0 || ULONG(ifi->dpwszFamilyName) >= ifi->cjThis) return {};
  const auto* base = reinterpret_cast<const uint8_t*>(ifi);
  std::u16string name;
  for (ULONG at = ULONG(ifi->dpwszFamilyName); at + 2 <= ifi->cjThis; at += 2) {
    char16_t c;
    // Copied bytewise because the offset need not be aligned for a 16-bit read.
    std::memcpy(&c, base + at, 2);
    if (c == 0) break;
    name.push_back(c);
  }
  return name;
}
}  // namespace

GTTFontPoolEntryNT::GTTFontPoolEntryNT(GTTFontReader* reader, std::u16string face, int32_t italic,
                                       uint16_t weight, const void* view, uint32_t size)
    : GTTFontPoolEntry(reader),
      fFace(std::move(face)),
      fItalic(italic),
      fWeight(weight),
      fView(view),
      fSize(size) {}

bool GTTFontPoolEntryNT::operator==(const GTTFontPoolEntryNT& other) const {
  if (this == &other) return true;
  return GetReader() == other.GetReader() && fFace == other.fFace && fItalic == other.fItalic &&
         fWeight == other.fWeight && fView == other.fView && fSize == other.fSize;
}

// View and size alone are not enough: the members of a collection share one file, so family,
// italic bit and weight tell them apart. The bit is masked just as it was when the entry was made.
bool GTTFontPoolEntryNT::Matches(FONTOBJ* font) const {
  IFIMETRICS* ifi = FONTOBJ_pifi(font);
  if (!ifi) return false;
  ULONG size = 0;
  const void* view = FONTOBJ_pvTrueTypeFontFile(font, &size);
  return view == fView && size == fSize && (ifi->fsSelection & 1) == fItalic &&
         ifi->usWinWeight == fWeight && FamilyOf(font) == fFace;
}

// Returns a new handle on the reader for this font's file and makes the reader on first use. The
// result is null when the engine has no metrics or no file view for the font, or when the reader
// cannot be made.
std::unique_ptr<GTTFontFile> GTTFontFilePoolNT::FindFontFile(FONTOBJ* font) {
  IFIMETRICS* ifi = font ? FONTOBJ_pifi(font) : nullptr;
  ULONG size = 0;
  const void* view = font ? FONTOBJ_pvTrueTypeFontFile(font, &size) : nullptr;
  if (!ifi || !view) return nullptr;
  // Held from the search to the insertion, so two threads asking for the same new font cannot both
  // add a reader.
  GUnitLock::Holder hold(sPoolLock);
  GTTFontPoolEntry* entry = FindEntry([font](const GTTFontPoolEntry& e) {
    auto* nt = dynamic_cast<const GTTFontPoolEntryNT*>(&e);
    return nt && nt->Matches(font);
  });
  if (!entry) {
    auto* reader = new (std::nothrow) GTTFontFileNT(NextId());
    if (!reader) return nullptr;
    // Until Add succeeds the reader still belongs to this function, which therefore deletes it on
    // failure.
    if (!Add(reader)) {
      delete reader;
      return nullptr;
    }
    auto made = std::make_unique<GTTFontPoolEntryNT>(reader, FamilyOf(font), ifi->fsSelection & 1,
                                                     ifi->usWinWeight, view, size);
    // The plain pointer is taken before the entry is moved into the pool, since made is empty
    // afterwards.
    entry = made.get();
    AddEntry(std::move(made));
  }
  return MakeHandle(entry->GetReader());
}

GTTFontFilePool* CreateTTFontFilePoolNT() {
  GTTFontFilePool* pool = GetTTFontFilePool();
  // A pool of another kind is replaced only while it has neither readers nor entries; one in use
  // stays and is returned as it is, so the caller may get a pool that is not a GTTFontFilePoolNT.
  if (!pool || (!dynamic_cast<GTTFontFilePoolNT*>(pool) && pool->ReaderCount() == 0 &&
                pool->EntryCount() == 0))
    InstallTTFontFilePool(std::make_unique<GTTFontFilePoolNT>());
  return GetTTFontFilePool();
}
