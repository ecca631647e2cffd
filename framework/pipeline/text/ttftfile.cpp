// The TrueType reader's tables, header values, metrics, glyph data and
// stored form (grammar in ttftfile.h). The character map and the vertical
// substitutions are in ttfcmap.cpp, the handle in ttfhandle.cpp.
#include "framework/pipeline/text/ttftfile.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "framework/object/os/gosfactory.h"
#include "framework/object/persist/fatal.h"
#include "framework/object/persist/glock.h"
#include "framework/pipeline/chain/pipeio.h"
#include "framework/pipeline/text/allowedread.h"
#include "framework/pipeline/text/fontcache.h"
#include "framework/pipeline/text/tabledata.h"
#include "framework/pipeline/text/ttfbytes.h"

using namespace kvpipe;

namespace {
// Save writes this number first, and Restore gives up on a part that carries another one. A change
// to the fields, their order or their widths needs a new number.
constexpr uint32_t kVersion = 1;

// Row i must name the table whose enum value is i, since TagOf indexes this array directly. Tags
// are four characters, so the space in "cvt " is part of the tag; the fifth char holds the
// terminator.
constexpr char kTags[GTTFontReader::kKnownTableCount][5] = {
    "cmap", "head", "glyf", "loca", "maxp", "mort", "name", "OS/2", "post",
    "cvt ", "edt0", "edt1", "cryp", "fpgm", "gdir", "hdmx", "hhea", "hmtx",
    "vhea", "vmtx", "kern", "LTSH", "GSUB", "prep", "PCLT"};

// In the order the required-table test asks for them.
constexpr uint32_t kRequired[] = {GTTFontReader::kCmap, GTTFontReader::kGlyf, GTTFontReader::kHead,
                                  GTTFontReader::kHhea, GTTFontReader::kHmtx, GTTFontReader::kLoca,
                                  GTTFontReader::kMaxp, GTTFontReader::kName, GTTFontReader::kPost,
                                  GTTFontReader::kOS2};

// 'glyf' and 'loca' are not listed, but the glyph loads at the end of PreloadTables read them
// through ReadTableRange, which may still cache them whole.
constexpr uint32_t kPreloaded[] = {GTTFontReader::kCmap, GTTFontReader::kMaxp, GTTFontReader::kMort,
                                   GTTFontReader::kName, GTTFontReader::kOS2,  GTTFontReader::kCvt,
                                   GTTFontReader::kHead, GTTFontReader::kFpgm, GTTFontReader::kHhea,
                                   GTTFontReader::kHmtx, GTTFontReader::kVhea, GTTFontReader::kVmtx,
                                   GTTFontReader::kGSUB, GTTFontReader::kPrep};

// 'head' indexToLocFormat, 'maxp' numGlyphs, 'OS/2' sTypoDescender and the
// metric counts of 'hhea' and 'vhea'.
constexpr uint32_t kBoundingBoxOffset = 36;
constexpr uint32_t kLocationFormatOffset = 50;
constexpr uint32_t kGlyphCountOffset = 4;
constexpr uint32_t kTypoDescenderOffset = 70;
// 'vhea' has the same layout as 'hhea' here, so one offset serves both and Metrics needs only the
// table index.
constexpr uint32_t kMetricCountOffset = 34;

// Composite glyph flags.
constexpr uint16_t kArgsAreWords = 0x0001;
// A component record ends with an optional transform: 2 bytes for a single scale, 4 for separate x
// and y scales, 8 for a two-by-two matrix. LoadGlyphAt uses these flags only to find the record's
// length.
constexpr uint16_t kHaveScale = 0x0008;
constexpr uint16_t kMoreComponents = 0x0020;
constexpr uint16_t kHaveXYScale = 0x0040;
constexpr uint16_t kHaveTwoByTwo = 0x0080;
// Deeper nesting than any real font uses; a deeper chain is refused.
constexpr size_t kMaxComponentDepth = 16;

// A block of length 0 is an answer, unlike a null pointer: in the table cache it marks a table the
// font lacks, and from GetGlyphData it means a glyph without data.
std::unique_ptr<GTableData> EmptyBlock() {
  return std::make_unique<GTableData>(std::unique_ptr<uint8_t[]>(), 0);
}

// The platform's factory is asked first. With no factory, or one that returns no lock, the
// user-mode lock is used.
std::unique_ptr<GLock> MakeLock() {
  if (GOSFactory* factory = GOSFactory::Instance()) {
    if (GLock* lock = factory->CreateLock()) return std::unique_ptr<GLock>(lock);
  }
  return CreateUserModeLock();
}

// Each job appears once however often it is added, so one RemoveId is enough and HolderCount
// counts jobs, not uses.
void AddId(std::vector<uint32_t>& ids, uint32_t id) {
  if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
}
void RemoveId(std::vector<uint32_t>& ids, uint32_t id) {
  ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
}
}  // namespace

uint32_t GTTFontReader::TagOf(uint32_t index) {
  if (index >= kKnownTableCount) return 0;
  const char* t = kTags[index];
  // Each char goes through uint8_t first so that a negative char cannot spread its sign into the
  // higher bytes. "cmap" gives 0x636D6170.
  return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 |
         uint32_t(uint8_t(t[2])) << 8 | uint8_t(t[3]);
}

GTTFontReader::GTTFontReader() : fLock(MakeLock()) {}

GTTFontReader::GTTFontReader(uint32_t identity) : fLock(MakeLock()), fIdentity(identity) {}

// The copy gets its own lock and starts with a use count of 0 and not preloaded, although it keeps
// the generation and identity of the source.
GTTFontReader::GTTFontReader(const GTTFontReader& other)
    : MPersistentObject(other),
      fLock(MakeLock()),
      fGeneration(other.fGeneration),
      fIdentity(other.fIdentity),
      fLocationFormat(other.fLocationFormat),
      fSpare{other.fSpare[0], other.fSpare[1]},
      fGlyphCount(other.fGlyphCount),
      fTypoDescender(other.fTypoDescender),
      fHorizontalCount(other.fHorizontalCount),
      fVerticalCount(other.fVerticalCount) {}

GTTFontReader::~GTTFontReader() = default;

RWClassID GTTFontReader::IsA() const { return kGTTFontReaderID; }
KV_DEFINE_ISKINDOF(GTTFontReader, MPersistentObject)

bool GTTFontReader::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  if (!other || !MPersistentObject::IsEqualTo(other)) return false;
  auto* o = dynamic_cast<const GTTFontReader*>(other);
  if (!o) return false;
  // Generation, identity, use count and job lists are left out of the comparison, so two readers
  // that differ only in those are equal.
  if (fLocationFormat != o->fLocationFormat || !(fSpare[0] == o->fSpare[0]) ||
      !(fSpare[1] == o->fSpare[1]) || !(fGlyphCount == o->fGlyphCount) ||
      !(fTypoDescender == o->fTypoDescender) || !(fHorizontalCount == o->fHorizontalCount) ||
      !(fVerticalCount == o->fVerticalCount))
    return false;
  // Two null pointers are equal through a == b; one null and one object are not.
  auto same = [](const MPersistentObject* a, const MPersistentObject* b) {
    return a == b || (a && b && a->IsEqualTo(b));
  };
  return same(fTables.get(), o->fTables.get()) && same(fGlyphs.get(), o->fGlyphs.get());
}

// This reader keeps its own identity, generation, users, job lists and preload state. A cache the
// other reader lacks leaves this one's untouched.
void GTTFontReader::Assign(GTTFontReader& other) {
  if (&other == this) return;
  if (other.fTables) {
    if (!fTables) fTables = std::make_unique<GTTTableCache>();
    fTables->MergeFrom(*other.fTables);
  }
  if (other.fGlyphs) {
    if (!fGlyphs) fGlyphs = std::make_unique<GGlyphCache>();
    fGlyphs->MergeFrom(*other.fGlyphs);
  }
  fLocationFormat = other.fLocationFormat;
  fSpare[0] = other.fSpare[0];
  fSpare[1] = other.fSpare[1];
  fGlyphCount = other.fGlyphCount;
  fTypoDescender = other.fTypoDescender;
  fHorizontalCount = other.fHorizontalCount;
  fVerticalCount = other.fVerticalCount;
}

// Locking

int32_t GTTFontReader::Lock() {
  // Acquire answers 0 on success. fLocked is set only after that, so it never reads 1 on account
  // of a failed attempt.
  if (fLock && fLock->Acquire() != 0) {
    // Running unlocked would let two jobs change the caches at once.
    ReportFatal(2, kFatalLockAcquire, "ttftfile", __LINE__);
    return 0;
  }
  fLocked = 1;
  return 1;
}

void GTTFontReader::Unlock() {
  // The flag is cleared while the lock is still held. Clearing it after the release could wipe out
  // the 1 that the next holder has just set.
  fLocked = 0;
  if (fLock && fLock->Release() == -2) ReportFatal(2, kFatalLockRelease, "ttftfile", __LINE__);
}

// Users and job lists

void GTTFontReader::TakeUse() {
  // A count that has reached the maximum no longer tells how many users there are, so neither
  // TakeUse nor GiveUse moves it again.
  if (fUseCount != std::numeric_limits<uint32_t>::max()) ++fUseCount;
}

uint32_t GTTFontReader::GiveUse() {
  if (fUseCount != 0 && fUseCount != std::numeric_limits<uint32_t>::max()) --fUseCount;
  return fUseCount;
}

void GTTFontReader::AddSaver(uint32_t jobId) { AddId(fSavers, jobId); }
int32_t GTTFontReader::HasSaver(uint32_t jobId) const {
  return std::find(fSavers.begin(), fSavers.end(), jobId) != fSavers.end();
}
void GTTFontReader::RemoveSaver(uint32_t jobId) { RemoveId(fSavers, jobId); }
void GTTFontReader::AddHolder(uint32_t jobId) { AddId(fHolders, jobId); }
void GTTFontReader::RemoveHolder(uint32_t jobId) { RemoveId(fHolders, jobId); }

// Caches

void GTTFontReader::RaiseGeneration() {
  // The number stops at the maximum instead of wrapping to 0, where a fuller reader would look
  // like a new one.
  if (fGeneration != std::numeric_limits<uint32_t>::max()) ++fGeneration;
}

void GTTFontReader::CacheTable(uint32_t index, std::unique_ptr<GTableData> block) {
  if (index >= kKnownTableCount || !block) return;
  if (!fTables) fTables = std::make_unique<GTTTableCache>();
  // This has to be asked before Put, which would make the answer yes in any case. Replacing an
  // entry leaves the generation alone.
  const bool grew = !fTables->Get(index);
  if (fTables->Put(index, std::move(block)) && grew) RaiseGeneration();
}

std::unique_ptr<GTableData> GTTFontReader::FindCachedTable(uint32_t index) const {
  return fTables ? fTables->Get(index) : nullptr;
}

void GTTFontReader::CacheGlyph(uint16_t glyph, std::unique_ptr<GTableData> data,
                               std::unique_ptr<GTableData> extra) {
  // Data and extra block travel in one node, so a caller with both must pass them in the same
  // call. As with tables, only a glyph new to the cache raises the generation.
  if (!fGlyphs) fGlyphs = std::make_unique<GGlyphCache>();
  const bool grew = fGlyphs->Find(glyph) == nullptr;
  fGlyphs->Put(glyph, std::make_unique<GGlyphCacheNode>(std::move(data), std::move(extra)));
  if (grew) RaiseGeneration();
}

std::unique_ptr<GTableData> GTTFontReader::FindCachedGlyph(uint16_t glyph) const {
  GGlyphCacheNode* node = fGlyphs ? fGlyphs->Find(glyph) : nullptr;
  return node ? node->GetFirst() : nullptr;
}

std::unique_ptr<GTableData> GTTFontReader::FindCachedGlyphExtra(uint16_t glyph) const {
  GGlyphCacheNode* node = fGlyphs ? fGlyphs->Find(glyph) : nullptr;
  return node ? node->GetSecond() : nullptr;
}

// Tables

int32_t GTTFontReader::HasRequiredTables(void* font) {
  // A table of length 0 counts as missing. The loop stops at the first one that is absent.
  for (uint32_t index : kRequired) {
    if (GetKnownTableLength(font, index) == 0) return 0;
  }
  return 1;
}

uint32_t GTTFontReader::GetKnownTableLength(void* font, uint32_t index) {
  // A cached empty block answers 0 here, so the source is not asked again about a table known to
  // be absent.
  if (auto cached = FindCachedTable(index)) return cached->GetLength();
  const uint32_t tag = TagOf(index);
  return tag ? GetTableLength(font, tag) : 0;
}

// Tries the cached table first, then reads and caches the whole table if that is allowed and it is
// small enough, and otherwise reads just the range from the source. The answer is either the full
// length or 0.
uint32_t GTTFontReader::ReadTableRange(void* font, uint32_t index, uint32_t offset, int32_t cache,
                                       uint8_t* destination, uint32_t length) {
  const uint32_t tag = TagOf(index);
  if (!tag || !destination || length == 0) return 0;
  // The sum is taken in 64 bits: offset 0xFFFFFFFE with length 4 would wrap to 2 in 32 bits and
  // pass the length checks below.
  const uint64_t end = uint64_t{offset} + length;
  if (auto cached = FindCachedTable(index)) {
    if (cached->GetLength() >= end) {
      std::memcpy(destination, cached->GetData() + offset, length);
      return length;
    }
  }
  if (cache && IsCachingAllowed()) {
    const uint32_t size = GetTableLength(font, tag);
    if (size == 0) {
      CacheTable(index, EmptyBlock());  // the absence is remembered
      return 0;
    }
    if (size < end) return 0;
    // A table at or above the limit falls through to the range read at the end, so a few bytes of
    // a big 'glyf' do not bring in all of it.
    if (size < kWholeTableLimit) {
      std::unique_ptr<GTableData> whole;
      if (GetTableData(font, tag, &whole, size) != size || !whole || whole->GetLength() != size)
        return 0;
      // The bytes must be copied out before the next line moves the block away and leaves this
      // pointer null.
      std::memcpy(destination, whole->GetData() + offset, length);
      CacheTable(index, std::move(whole));
      return length;
    }
  }
  const uint32_t read = ReadTableBytes(font, tag, offset, destination, length);
  // A short read counts as failure, though part of the destination may have been overwritten by
  // then.
  return read == length ? length : 0;
}

// The caller receives a block of its own: a clone of the cached table, or the block just read, of
// which the cache keeps a clone. On failure *out is empty, because it is reset first.
uint32_t GTTFontReader::GetTable(void* font, uint32_t index, int32_t cache,
                                 std::unique_ptr<GTableData>* out) {
  if (!out) return 0;
  out->reset();
  const uint32_t tag = TagOf(index);
  if (!tag) return 0;
  if (auto cached = FindCachedTable(index)) {
    // The cached empty block means the font lacks the table, so the answer is 0 and no block.
    if (cached->GetLength() == 0) return 0;
    *out = cached->Clone();
    return (*out)->GetLength();
  }
  const bool keep = cache && IsCachingAllowed();
  const uint32_t size = GetTableLength(font, tag);
  if (size == 0) {
    if (keep) CacheTable(index, EmptyBlock());
    return 0;
  }
  std::unique_ptr<GTableData> whole;
  if (GetTableData(font, tag, &whole, size) != size || !whole || whole->GetLength() != size)
    return 0;
  // The block must own its bytes before it is cached or handed out; if that fails, the table
  // counts as unreadable.
  if (!whole->MakeOwned()) return 0;
  // Too large a table is still returned to the caller in full; it is just not kept.
  if (keep && size < kWholeTableLimit) CacheTable(index, whole->Clone());
  *out = std::move(whole);
  return size;
}

// Runs once per reader and answers 1 even when some tables or glyphs could not be loaded. A table
// that fails to read is not cached, so a later request asks the source again.
int32_t GTTFontReader::PreloadTables(void* font, int32_t codeType) {
  if (fPreloaded) return 1;
  // This loop consults neither IsCachingAllowed nor kWholeTableLimit, so the listed tables are
  // cached whatever their size. Tables already there, as after a restore, are skipped.
  for (uint32_t index : kPreloaded) {
    if (FindCachedTable(index)) continue;
    const uint32_t tag = TagOf(index);
    const uint32_t size = GetTableLength(font, tag);
    if (size == 0) {
      CacheTable(index, EmptyBlock());
      continue;
    }
    std::unique_ptr<GTableData> whole;
    if (GetTableData(font, tag, &whole, size) == size && whole && whole->GetLength() == size &&
        whole->MakeOwned())
      CacheTable(index, std::move(whole));
  }
  // The default request names glyph 0 with value 0, so this brings glyph 0 and its components into
  // the glyph cache without asking the platform for an outline.
  GGlyphRequest request;
  request.font = font;
  LoadGlyph(request);
  // For this code type the glyph that code 0xA5 maps to is loaded as well. The lookup uses the
  // cmap, which the loop above has already tried to cache.
  if (codeType == 17) {
    request.code = 0xA5;
    request.codeType = codeType;
    request.glyph = GetGlyphIndex(font, 0, request.code, codeType);
    LoadGlyph(request);
  }
  fPreloaded = 1;
  return 1;
}

// Header values and metrics

int32_t GTTFontReader::ReadU16(void* font, uint32_t index, uint32_t offset, uint16_t* out) {
  uint8_t bytes[2];
  if (ReadTableRange(font, index, offset, 1, bytes, 2) != 2) return 0;
  *out = ttf::U16(bytes);
  return 1;
}

// The first successful read fills the slot, and later calls answer from it without touching the
// table. A failed read leaves the slot empty, so the next call tries again.
int32_t GTTFontReader::CachedHeaderValue(void* font, uint32_t index, uint32_t offset,
                                         GTTCachedValue<uint16_t>& slot, uint16_t* out) {
  if (!slot.present) {
    uint16_t value = 0;
    if (!ReadU16(font, index, offset, &value)) return 0;
    slot = {1, value};
    // The slots are part of the stored form, so filling one raises the generation just as a new
    // cache entry does.
    RaiseGeneration();
  }
  *out = slot.value;
  return 1;
}

// Success is answered with 8, the number of bytes read, not 1. The box is in the font's order,
// xMin, yMin, xMax, yMax, and is left alone on failure.
int32_t GTTFontReader::GetFontBoundingBox(void* font, int16_t box[4]) {
  uint8_t bytes[8];
  if (ReadTableRange(font, kHead, kBoundingBoxOffset, 1, bytes, 8) != 8) return 0;
  for (int i = 0; i < 4; ++i) box[i] = static_cast<int16_t>(ttf::U16(bytes + 2 * i));
  return 8;
}

int32_t GTTFontReader::GetGlyphCount(void* font, uint16_t* count) {
  return CachedHeaderValue(font, kMaxp, kGlyphCountOffset, fGlyphCount, count);
}

int32_t GTTFontReader::GetTypoDescender(void* font, int16_t* descender) {
  uint16_t v = 0;
  if (!CachedHeaderValue(font, kOS2, kTypoDescenderOffset, fTypoDescender, &v)) return 0;
  *descender = static_cast<int16_t>(v);
  // The slot holds the raw 16 bits and the sign appears only in the cast: 0xFF38 is kept as 65336
  // and handed out as -200.
  return 1;
}

// The metrics table holds n records of advance and bearing, 4 bytes each, followed by bare 2-byte
// bearings for the remaining glyphs, which share the last advance. Outputs are written only when
// both reads succeed.
int32_t GTTFontReader::Metrics(void* font, uint32_t countTable, uint32_t metricsTable,
                               GTTCachedValue<uint16_t>& count, uint16_t glyph, int16_t* advance,
                               int16_t* bearing) {
  uint16_t n = 0;
  if (!CachedHeaderValue(font, countTable, kMetricCountOffset, count, &n)) return 0;
  // Without long metrics there is no advance to fall back on.
  if (n == 0) return 0;
  const uint32_t g = glyph;
  // With n = 3, glyph 2 has its advance at 8 and bearing at 10. Glyph 5 takes the last advance, at
  // 3 * 4 - 4 = 8, and its bearing at (3 + 5) * 2 = 16, which is 12 bytes of records plus two
  // bearings.
  const uint32_t advanceAt = g < n ? g * 4 : uint32_t{n} * 4 - 4;
  const uint32_t bearingAt = g < n ? g * 4 + 2 : (uint32_t{n} + g) * 2;
  uint16_t a = 0, b = 0;
  if (!ReadU16(font, metricsTable, advanceAt, &a) || !ReadU16(font, metricsTable, bearingAt, &b))
    return 0;
  *advance = static_cast<int16_t>(a);
  *bearing = static_cast<int16_t>(b);
  return 1;
}

int32_t GTTFontReader::GetHorizontalMetrics(void* font, uint16_t glyph, int16_t* advance,
                                            int16_t* bearing) {
  return Metrics(font, kHhea, kHmtx, fHorizontalCount, glyph, advance, bearing);
}

int32_t GTTFontReader::GetVerticalMetrics(void* font, uint16_t glyph, int16_t* advance,
                                          int16_t* bearing) {
  // A font without 'vhea' or 'vmtx' fails in the table reads and answers 0; no default metrics are
  // made up here.
  return Metrics(font, kVhea, kVmtx, fVerticalCount, glyph, advance, bearing);
}

// Glyph data

int32_t GTTFontReader::EnsureLocationFormat(void* font) {
  if (fLocationFormat != kUnknownLocationFormat) return 1;
  uint16_t v = 0;
  if (!ReadU16(font, kHead, kLocationFormatOffset, &v)) return 0;
  // Only the low byte is kept, which is enough for the two defined formats, 0 and 1. A failed read
  // leaves the unknown mark in place, so the next call tries again.
  fLocationFormat = static_cast<uint8_t>(v & 0xFF);
  return 1;
}

int32_t GTTFontReader::GlyphBounds(void* font, uint16_t glyph, uint32_t* start, uint32_t* end) {
  if (!EnsureLocationFormat(font)) return 0;
  uint8_t bytes[8];
  // 'loca' has one entry more than there are glyphs, so a glyph ends where the next entry starts
  // and two neighbours are read at once. Format 1 stores 32-bit offsets.
  if (fLocationFormat == 1) {
    if (ReadTableRange(font, kLoca, uint32_t{glyph} * 4, 1, bytes, 8) != 8) return 0;
    *start = ttf::U32(bytes);
    *end = ttf::U32(bytes + 4);
  } else {
    // Any other format is read as the short one, which stores half the offset in 16 bits. For
    // glyph 3 the read starts at byte 6; entries 0x0010 and 0x0018 give start 32 and end 48.
    if (ReadTableRange(font, kLoca, uint32_t{glyph} * 2, 1, bytes, 4) != 4) return 0;
    *start = uint32_t{ttf::U16(bytes)} * 2;
    *end = uint32_t{ttf::U16(bytes + 2)} * 2;
  }
  return 1;
}

uint32_t GTTFontReader::GetGlyphData(void* font, int32_t cacheFlag, uint16_t glyph,
                                     std::unique_ptr<GTableData>* out) {
  if (!out) return 0;
  out->reset();
  if (auto cached = FindCachedGlyph(glyph)) {
    *out = cached->Clone();
    return (*out)->GetLength();
  }
  uint32_t start = 0, end = 0;
  if (!GlyphBounds(font, glyph, &start, &end)) return 0;
  // Equal offsets mean a glyph without data, such as a space. Offsets in falling order are treated
  // the same way, which keeps the subtraction from wrapping.
  const uint32_t length = end > start ? end - start : 0;
  std::unique_ptr<GTableData> block;
  if (length == 0) {
    block = EmptyBlock();
  } else {
    // A 'loca' entry past the end of 'glyf' names no data; the length is
    // checked before anything is allocated for it.
    if (uint64_t{start} + length > GetKnownTableLength(font, kGlyf)) return 0;
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[length]);
    if (!bytes || ReadTableRange(font, kGlyf, start, 1, bytes.get(), length) != length) return 0;
    block = std::make_unique<GTableData>(std::move(bytes), length);
  }
  // Only data are cached; an empty glyph needs no node.
  if (cacheFlag && length != 0) CacheGlyph(glyph, block->Clone(), nullptr);
  *out = std::move(block);
  return length;
}

// The first glyph may really start at 0, so a caller cannot tell failure from that offset by the
// result alone.
uint32_t GTTFontReader::GetGlyphOffset(void* font, uint16_t glyph) {
  uint32_t start = 0, end = 0;
  return GlyphBounds(font, glyph, &start, &end) ? start : 0;
}

// Each load starts with an empty list of ancestors. Its lasting effect is on the glyph cache,
// which receives the glyph and the components it is built from.
int32_t GTTFontReader::LoadGlyph(const GGlyphRequest& request) {
  std::vector<uint16_t> ancestors;
  return LoadGlyphAt(request, ancestors);
}

// Works depth first: the glyph's data are cached, then each component is loaded the same way, and
// only then is the platform asked, if the request wants it. One failing component fails the whole
// glyph.
int32_t GTTFontReader::LoadGlyphAt(const GGlyphRequest& request, std::vector<uint16_t>& ancestors) {
  // A component that names the glyph itself or one of the glyphs that
  // contain it would never end.
  if (ancestors.size() >= kMaxComponentDepth ||
      std::find(ancestors.begin(), ancestors.end(), request.glyph) != ancestors.end())
    return 0;
  std::unique_ptr<GTableData> data;
  GetGlyphData(request.font, 1, request.glyph, &data);
  // No block means the data could not be read. An empty glyph comes back as a block of length 0
  // and goes on.
  if (!data) return 0;
  const uint8_t* p = data->GetData();
  const uint32_t n = data->GetLength();
  // A glyph starts with a 10-byte header, the contour count and four box values. A negative count
  // marks a composite, whose component records begin at byte 10.
  if (n >= 10 && static_cast<int16_t>(ttf::U16(p)) < 0) {
    // The list holds only the path from the outermost glyph down to this one, and the entry is
    // popped after the last component. The same component may therefore be used twice side by
    // side. Returns on failure skip the pop, since the failure ends the whole load and the list
    // with it.
    ancestors.push_back(request.glyph);
    uint32_t at = 10;
    uint16_t flags = 0;
    do {
      if (at + 4 > n) return 0;
      flags = ttf::U16(p + at);
      // The copy carries the code, code type, value and parameters along, so the platform question
      // at the end is put for each component too.
      GGlyphRequest component = request;
      component.glyph = ttf::U16(p + at + 2);
      if (!LoadGlyphAt(component, ancestors)) return 0;
      at += 4;
      // After flags and glyph index come two arguments, as words or as bytes. A first record with
      // word arguments and a single scale takes 4 + 4 + 2 bytes, so the next one starts at 20.
      at += (flags & kArgsAreWords) ? 4 : 2;
      if (flags & kHaveTwoByTwo) {
        at += 8;
      } else if (flags & kHaveXYScale) {
        at += 4;
      } else if (flags & kHaveScale) {
        at += 2;
      }
      // The last record must also end inside the data, since no further pass of the loop would
      // check it.
      if (at > n) return 0;
    } while (flags & kMoreComponents);
    ancestors.pop_back();
  }
  if (request.finalFlag == 0 && request.value != 0) {
    const int32_t t = request.codeType;
    // For code type 1 and types 16 to 23 the platform receives the glyph index; for others it
    // receives the character code in that place. The code is passed separately in both cases.
    const bool byIndex = t == kCodeGlyphIndex || (t >= 16 && t <= 23);
    std::unique_ptr<GTableData> outline;
    const uint16_t first = byIndex ? request.glyph : request.code;
    GetGlyphOutline(request.font, 1, first, &outline, request.params, request.code, request.value);
    if (!outline || outline->GetLength() == 0) return 0;
  }
  return 1;
}

// Stored form

RWspace GTTFontReader::BinaryStoreSize() const {
  // The 57 bytes are 13 for version, generation, identity and location format, 2 * 10 for the
  // spare groups and 4 * 6 for the header values. It must change together with Save.
  return MPersistentObject::BinaryStoreSize() + 57 + RWReferenceStoreSize(fTables.get()) +
         RWReferenceStoreSize(fGlyphs.get());
}

template <class Out>
void GTTFontReader::Save(Out& out) const {
  Put(out, kVersion);
  Put(out, fGeneration);
  Put(out, fIdentity);
  Put(out, fLocationFormat);
  for (const GTTSpareGroup& g : fSpare) {
    Put(out, g.value);
    Put(out, g.first);
    Put(out, g.second);
    Put(out, g.third);
  }
  // Restore fills values[0] to values[3] in this same order, so the two lists must stay in step.
  for (const auto* v : {&fGlyphCount, &fTypoDescender, &fHorizontalCount, &fVerticalCount}) {
    Put(out, v->present);
    // The cast changes only the type written; Restore casts back, so a count above 32767 keeps its
    // bits.
    Put(out, static_cast<int16_t>(v->value));
  }
  RWWriteObject(out, fTables.get());
  RWWriteObject(out, fGlyphs.get());
}

template <class In>
void GTTFontReader::Restore(In& in) {
  if (GetVersion(in) != kVersion) return;
  // Everything is read into locals and taken over at the end, so input that breaks off or is
  // refused leaves this reader's own fields as they were.
  uint32_t generation = 0, identity = 0;
  uint8_t format = 0;
  GTTSpareGroup spare[2];
  GTTCachedValue<uint16_t> values[4];
  if (!Get(in, generation) || !Get(in, identity) || !Get(in, format)) return;
  for (GTTSpareGroup& g : spare) {
    if (!Get(in, g.value) || !Get(in, g.first) || !Get(in, g.second) || !Get(in, g.third)) return;
  }
  for (auto& v : values) {
    int16_t value = 0;
    if (!Get(in, v.present) || !Get(in, value)) return;
    // Any non-zero flag becomes 1, because equality compares the flags as numbers.
    v.present = v.present ? 1 : 0;
    v.value = static_cast<uint16_t>(value);
  }
  // Each cache belongs to one reader: a reference to one read earlier is
  // refused.
  std::unique_ptr<GTTTableCache> tables;
  std::unique_ptr<GGlyphCache> glyphs;
  MPersistentObject* object = nullptr;
  bool fresh = false;
  if (!ReadAllowedObject(in, kGTTTableCacheID, object, &fresh)) return;
  // An object that is not fresh already belongs to someone else, so it is refused without being
  // deleted.
  if (object && !fresh) return RWRejectObject(in);
  tables.reset(dynamic_cast<GTTTableCache*>(object));
  if (object && !tables) {
    // A fresh object of the wrong class has no owner yet and must be freed here.
    delete object;
    return RWRejectObject(in);
  }
  if (!ReadAllowedObject(in, kGGlyphCacheID, object, &fresh)) return;
  if (object && !fresh) return RWRejectObject(in);
  glyphs.reset(dynamic_cast<GGlyphCache*>(object));
  if (object && !glyphs) {
    delete object;
    return RWRejectObject(in);
  }
  // From here on nothing can fail. Use count, job lists and the preload state are not stored and
  // keep their present values.
  fGeneration = generation;
  fIdentity = identity;
  fLocationFormat = format;
  fSpare[0] = spare[0];
  fSpare[1] = spare[1];
  fGlyphCount = values[0];
  fTypoDescender = values[1];
  fHorizontalCount = values[2];
  fVerticalCount = values[3];
  fTables = std::move(tables);
  fGlyphs = std::move(glyphs);
}

void GTTFontReader::SaveToStream(RWvostream& s) const {
  // The base part goes first, and the restoring methods read it first. Streams and files share the
  // Save and Restore templates, so both have the same layout.
  MPersistentObject::SaveToStream(s);
  Save(s);
}
void GTTFontReader::SaveToFile(RWFile& f) const {
  MPersistentObject::SaveToFile(f);
  Save(f);
}
void GTTFontReader::RestoreFromStream(RWvistream& s) {
  MPersistentObject::RestoreFromStream(s);
  Restore(s);
}
void GTTFontReader::RestoreFromFile(RWFile& f) {
  MPersistentObject::RestoreFromFile(f);
  Restore(f);
}
