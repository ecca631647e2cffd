// The glyph provider base and its glyph transforms.
#include "render/fonts/bmfontmgr.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "framework/pipeline/chain/pipeio.h"
#include "framework/pipeline/text/allowedread.h"

// Keeps glyph bitmaps and their metrics in a cache that is created on the first store and is saved
// and restored with its provider, and thickens glyph bits to embolden them. The base lookups that
// would produce a glyph answer 0 with an empty record. For emboldening, a pixel offset is derived
// from the size, turned to the text angle as two vectors, and the bitmap is smeared along one and
// then the other in an enlarged frame. The smearing rests on one routine that ORs a shifted bitmap
// into another.
KV_DEFINE_PERSISTENT(GBitmapGlyphCacheNode)
KV_DEFINE_ISKINDOF(GBitmapGlyphCacheNode, GGlyphCacheNode)

namespace {
constexpr uint32_t kVersion = 1;

std::unique_ptr<GTableData> EmptyOwned() { return std::make_unique<GTableData>(nullptr, 0, 1); }

int32_t Positive(int32_t v) { return v > 0 ? v : 0; }
int32_t NegativeAmount(int32_t v) { return v < 0 ? -v : 0; }
}  // namespace

// --- GBitmapGlyphCacheNode ----------------------------------------------------

GBitmapGlyphCacheNode::GBitmapGlyphCacheNode(std::unique_ptr<GTableData> bits,
                                             const GGlyphRecord& record)
    : GGlyphCacheNode(std::move(bits), nullptr),
      fLeft(record.left),
      fTop(record.top),
      fRowWidth(record.rowWidth),
      fHeight(record.height) {}

GBitmapGlyphCacheNode::GBitmapGlyphCacheNode(const GBitmapGlyphCacheNode& other)
    : GGlyphCacheNode(other),
      fLeft(other.fLeft),
      fTop(other.fTop),
      fRowWidth(other.fRowWidth),
      fHeight(other.fHeight) {}

// The node keeps four of the record's values; the fifth is not stored and comes back as 0.
void GBitmapGlyphCacheNode::GetMetrics(GGlyphRecord* out) const {
  if (!out) return;
  *out = GGlyphRecord{fLeft, fTop, fRowWidth, fHeight, 0};
}

bool GBitmapGlyphCacheNode::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  auto* o = dynamic_cast<const GBitmapGlyphCacheNode*>(other);
  // The class ids must match too, so a node of a derived class is not equal to a plain one with
  // the same values.
  if (!o || o->IsA() != IsA()) return false;
  if (fLeft != o->fLeft || fTop != o->fTop || fRowWidth != o->fRowWidth || fHeight != o->fHeight)
    return false;
  return GGlyphCacheNode::IsEqualTo(other);
}

RWspace GBitmapGlyphCacheNode::BinaryStoreSize() const {
  // Four bytes of version and four 16-bit metrics: 4 + 4 * 2 = 12. This has to change together
  // with Save.
  return GGlyphCacheNode::BinaryStoreSize() + 12;
}

template <class Out>
void GBitmapGlyphCacheNode::Save(Out& out) const {
  kvpipe::Put(out, kVersion);
  kvpipe::Put(out, fLeft);
  kvpipe::Put(out, fTop);
  kvpipe::Put(out, fRowWidth);
  kvpipe::Put(out, fHeight);
}

template <class In>
void GBitmapGlyphCacheNode::Restore(In& in) {
  if (kvpipe::GetVersion(in) != kVersion) return;
  // The values are read into locals and assigned together, so input that ends early leaves the
  // node's metrics as they were.
  int16_t left = 0, top = 0;
  uint16_t rowWidth = 0, height = 0;
  if (!kvpipe::Get(in, left) || !kvpipe::Get(in, top) || !kvpipe::Get(in, rowWidth) ||
      !kvpipe::Get(in, height))
    return;
  fLeft = left, fTop = top, fRowWidth = rowWidth, fHeight = height;
}

void GBitmapGlyphCacheNode::SaveToStream(RWvostream& s) const {
  GGlyphCacheNode::SaveToStream(s);
  Save(s);
}
void GBitmapGlyphCacheNode::SaveToFile(RWFile& f) const {
  GGlyphCacheNode::SaveToFile(f);
  Save(f);
}
void GBitmapGlyphCacheNode::RestoreFromStream(RWvistream& s) {
  GGlyphCacheNode::RestoreFromStream(s);
  if (!s.fail()) Restore(s);
}
void GBitmapGlyphCacheNode::RestoreFromFile(RWFile& f) {
  GGlyphCacheNode::RestoreFromFile(f);
  if (!f.Error()) Restore(f);
}

// --- GBitmapFontManager: cache and persistence --------------------------------

GBitmapFontManager::GBitmapFontManager() = default;
// The cached glyphs are not copied; the new provider starts without a cache.
GBitmapFontManager::GBitmapFontManager(const GBitmapFontManager& other)
    : MPersistentObject(other) {}
GBitmapFontManager::~GBitmapFontManager() = default;

RWClassID GBitmapFontManager::IsA() const { return kGBitmapFontManagerID; }
bool GBitmapFontManager::IsKindOf(RWClassID id) const {
  return id == kGBitmapFontManagerID || MPersistentObject::IsKindOf(id);
}

bool GBitmapFontManager::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  auto* o = dynamic_cast<const GBitmapFontManager*>(other);
  if (!o || !MPersistentObject::IsEqualTo(other)) return false;
  // Two providers without a cache are equal. One without a cache differs from one that has a
  // cache, even an empty one.
  if (!fGlyphs || !o->fGlyphs) return !fGlyphs && !o->fGlyphs;
  return fGlyphs->IsEqualTo(o->fGlyphs.get());
}

RWspace GBitmapFontManager::BinaryStoreSize() const {
  return MPersistentObject::BinaryStoreSize() + 4 + RWReferenceStoreSize(fGlyphs.get());
}

template <class Out>
void GBitmapFontManager::Save(Out& out) const {
  kvpipe::Put(out, kVersion);
  RWWriteObject(out, fGlyphs.get());
}

template <class In>
void GBitmapFontManager::Restore(In& in) {
  if (kvpipe::GetVersion(in) != kVersion) return;
  MPersistentObject* object = nullptr;
  bool fresh = false;
  if (!kvpipe::ReadAllowedObject(in, kGGlyphCacheID, object, &fresh)) return;
  // An object that is not fresh was met earlier in the input and belongs elsewhere, so it is
  // refused but not deleted here.
  if (object && !fresh) return RWRejectObject(in);  // a cache belongs to one provider
  auto* glyphs = dynamic_cast<GGlyphCache*>(object);
  // A fresh object of the wrong type has no other owner, so it is deleted before the input is
  // rejected.
  if (object && !glyphs) {
    delete object;
    return RWRejectObject(in);
  }
  // A stored null reference also arrives here and removes the cache held so far.
  fGlyphs.reset(glyphs);
}

void GBitmapFontManager::SaveToStream(RWvostream& s) const {
  MPersistentObject::SaveToStream(s);
  Save(s);
}
void GBitmapFontManager::SaveToFile(RWFile& f) const {
  MPersistentObject::SaveToFile(f);
  Save(f);
}
void GBitmapFontManager::RestoreFromStream(RWvistream& s) {
  MPersistentObject::RestoreFromStream(s);
  if (!s.fail()) Restore(s);
}
void GBitmapFontManager::RestoreFromFile(RWFile& f) {
  MPersistentObject::RestoreFromFile(f);
  if (!f.Error()) Restore(f);
}

void GBitmapFontManager::StoreGlyph(uint16_t glyph, std::unique_ptr<GTableData> bits,
                                    const GGlyphRecord& record) {
  if (!fGlyphs) fGlyphs = std::make_unique<GGlyphCache>();
  fGlyphs->Put(glyph, std::make_unique<GBitmapGlyphCacheNode>(std::move(bits), record));
}

// On a hit the caller gets its own clone of the bits, or an empty table if there are none, so the
// pointer is not null. On a miss neither output is touched. Either output may be null when it is
// not wanted.
int32_t GBitmapFontManager::FindGlyph(uint16_t glyph, std::unique_ptr<GTableData>* bits,
                                      GGlyphRecord* record) const {
  auto* node = fGlyphs ? dynamic_cast<GBitmapGlyphCacheNode*>(fGlyphs->Find(glyph)) : nullptr;
  if (!node) return 0;
  if (record) node->GetMetrics(record);
  if (bits) {
    std::unique_ptr<GTableData> view = node->GetFirst();
    *bits = view ? view->Clone() : EmptyOwned();
    if (!*bits) *bits = EmptyOwned();
  }
  return 1;
}

int32_t GBitmapFontManager::FindGlyphMetrics(uint16_t glyph, GGlyphRecord* record) const {
  return FindGlyph(glyph, nullptr, record);
}

uint32_t GBitmapFontManager::GetGlyphCount() const { return fGlyphs ? fGlyphs->GetCount() : 0; }

uint32_t GBitmapFontManager::GetGlyph(FONTOBJ*, uint16_t, int32_t, const GReal&, int32_t,
                                      const GReal&, const GReal&, GGlyphRecord* record,
                                      std::unique_ptr<GTableData>* bits, int32_t) {
  if (record) *record = GGlyphRecord{};
  if (bits) bits->reset();
  return 0;
}

int32_t GBitmapFontManager::GetGlyphMetrics(FONTOBJ*, uint16_t, int32_t, int32_t,
                                            GGlyphRecord* record) {
  if (record) *record = GGlyphRecord{};
  return 0;
}

int32_t GBitmapFontManager::MeasureGlyph(FONTOBJ* font, uint16_t glyph, const GReal& escapement,
                                         int32_t emHeight, const GReal& xScale, const GReal& yScale,
                                         int32_t embolden) {
  GGlyphRecord record;
  std::unique_ptr<GTableData> bits;
  // The record and bits are thrown away: the call is made for whatever GetGlyph does on the way,
  // and its result does not affect the answer.
  GetGlyph(font, glyph, 1, escapement, emHeight, xScale, yScale, &record, &bits, embolden);
  return 1;
}

// --- Glyph transforms ---------------------------------------------------------

void GBitmapFontManager::OrShifted(const uint8_t* src, uint8_t* dst, uint32_t rowBytes,
                                   uint32_t rows, int32_t dy, int32_t dx) {
  if (!src || !dst || rowBytes == 0 || rows == 0) return;
  // A move within one buffer reads the bytes as they were.
  std::vector<uint8_t> copy;
  if (src == dst) {
    copy.assign(src, src + size_t{rowBytes} * rows);
    src = copy.data();
  }
  // The shift is reduced to less than the row count and keeps its sign: 12 over 10 rows acts as 2.
  // The 64-bit cast keeps a negative dy from being converted to unsigned.
  const int32_t v = dy % static_cast<int64_t>(rows);
  // Negated in 64 bits, since the lowest 32-bit value has no positive counterpart. A dx of 11 then
  // splits into 1 whole byte and 3 bits.
  const uint32_t magnitude = static_cast<uint32_t>(dx < 0 ? -int64_t{dx} : dx);
  const uint32_t bytes = (magnitude / 8) % rowBytes;
  const uint32_t bits = magnitude % 8;
  const bool right = dx > 0;
  // Destination row r takes source row r + v (moved v rows up).
  const uint32_t first = v > 0 ? 0 : static_cast<uint32_t>(-v);
  // With 10 rows, v = 2 fills rows 0 to 7 from source rows 2 to 9, and v = -2 fills rows 2 to 9
  // from 0 to 7. Rows pushed past an edge are lost.
  const uint32_t last = v > 0 ? rows - static_cast<uint32_t>(v) : rows;
  for (uint32_t r = first; r < last; ++r) {
    // The sum is made in 32 bits before it is widened, so a negative v wraps round to the intended
    // smaller row.
    const uint8_t* s = src + size_t{r + static_cast<uint32_t>(v)} * rowBytes;
    uint8_t* d = dst + size_t{r} * rowBytes;
    for (uint32_t j = 0; j < rowBytes; ++j) {
      uint32_t value = 0;
      if (right) {
        if (j >= bytes) {
          value = s[j - bytes] >> bits;
          // For dx = 11, byte j takes s[j - 1] >> 3 and the low 3 bits of s[j - 2] moved up by 5.
          // The test keeps the read inside the row, so no bits cross from one row into the next.
          if (bits && j >= bytes + 1)
            value |= static_cast<uint32_t>(s[j - bytes - 1]) << (8 - bits);
        }
      } else {
        if (j + bytes < rowBytes) {
          value = static_cast<uint32_t>(s[j + bytes]) << bits;
          if (bits && j + bytes + 1 < rowBytes) value |= s[j + bytes + 1] >> (8 - bits);
        }
      }
      // ORed in, so what the destination already holds stays. Callers that want a plain copy must
      // clear it first.
      d[j] |= static_cast<uint8_t>(value);
    }
  }
}

// ORs src into dst once unshifted and once for each step of a line from the origin to (dx, dy),
// which thickens the shape along that line. The longer of the two distances sets the number of
// steps, so no pixel along it is skipped. The result says whether the diagonal fill was done, for
// the next call to pass on.
int32_t GBitmapFontManager::Smear(uint8_t* src, uint8_t* dst, uint32_t rowBytes, uint32_t rows,
                                  int32_t dx, int32_t dy, int32_t filled) {
  OrShifted(src, dst, rowBytes, rows, 0, 0);
  const int64_t ax = std::llabs(int64_t{dx}), ay = std::llabs(int64_t{dy});
  const int64_t n = std::max(ax, ay);
  if (n == 0) return 0;
  // Rounds k * d / n to the nearest integer, halves away from zero. For dx = 3 and dy = 1 the
  // offsets are (1,0), (2,1) and (3,1).
  auto step = [n](int64_t k, int64_t d) {
    return d >= 0 ? (2 * k * d + n) / (2 * n) : (2 * k * d - n) / (2 * n);
  };
  for (int64_t k = 1; k <= n; ++k) {
    const int32_t ox = static_cast<int32_t>(step(k, dx));
    const int32_t oy = static_cast<int32_t>(step(k, dy));
    // A pixel and its copy one step away on the diagonal touch only at a corner. Widening the
    // shape by one pixel to the right joins them. The widened shape is written back into src, so
    // the later steps use it and the caller's source buffer changes.
    if (!filled && std::abs(ox) == 1 && std::abs(oy) == 1) {
      OrShifted(src, dst, rowBytes, rows, 0, 1);
      OrShifted(dst, src, rowBytes, rows, 0, 0);
      filled = 1;
    }
    OrShifted(src, dst, rowBytes, rows, oy, ox);
  }
  return filled;
}

void GBitmapFontManager::GetBoldOffsets(int32_t* x, int32_t* y, int32_t size) {
  const GReal factor = GReal::FromBits(0x3CF503B8);  // 0.029909
  int32_t v = (GReal(size) * factor).ToInteger();
  // Small sizes would give no offset at all: 10 * 0.029909 is below one half. At least one pixel
  // is added.
  if (v == 0) v = 1;
  if (x) *x = v;
  if (y) *y = v;
}

void GBitmapFontManager::RotateOffsets(int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2,
                                       const GReal& angle, const GReal& xScale, const GReal& yScale,
                                       int32_t dx, int32_t dy) {
  int32_t out[4];
  // Point 1 is the horizontal offset after turning, point 2 the vertical one, with y counted
  // upwards. At 90 degrees, dx = 2 and dy = 3 give (0,2) and (-3,0). The quarter turns avoid sine
  // and cosine and do not apply the scales.
  if (angle == GReal(0)) {
    out[0] = dx, out[1] = 0, out[2] = 0, out[3] = dy;
  } else if (angle == GReal(90)) {
    out[0] = 0, out[1] = dx, out[2] = -dy, out[3] = 0;
  } else if (angle == GReal(180)) {
    out[0] = -dx, out[1] = 0, out[2] = 0, out[3] = -dy;
  } else if (angle == GReal(270)) {
    out[0] = 0, out[1] = -dx, out[2] = dy, out[3] = 0;
  } else {
    const GReal c = CosineDegrees(angle), s = SineDegrees(angle);
    // Only the low 16 bits are used here, so the offsets have to lie between 0 and 65,535.
    const GReal ux(static_cast<int32_t>(static_cast<uint16_t>(dx)));
    const GReal uy(static_cast<int32_t>(static_cast<uint16_t>(dy)));
    out[0] = (ux * xScale * c).ToInteger();
    out[1] = (ux * xScale * s).ToInteger();
    out[2] = (-(uy * yScale * s)).ToInteger();
    out[3] = (uy * yScale * c).ToInteger();
  }
  if (x1) *x1 = out[0];
  if (y1) *y1 = out[1];
  if (x2) *x2 = out[2];
  if (y2) *y2 = out[3];
}

// Thickens the source along both vectors inside the frame given by the record, which must already
// have the enlarged size. The finished bitmap is left in work; dst is only scratch space. Both
// must hold the full frame, and a frame too small for the source gives 0 before either is written.
int32_t GBitmapFontManager::EmboldenBits(const uint8_t* src, uint32_t srcWidth, uint32_t srcRows,
                                         uint8_t* work, GGlyphRecord* record, uint8_t* dst,
                                         int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (!src || !work || !record || !dst) return 0;
  const uint32_t rowBytes = GlyphRowBytes(record->rowWidth);
  const uint32_t rows = record->height;
  const uint32_t pad = static_cast<uint32_t>(std::abs(y1) + std::abs(y2));
  const uint32_t srcRowBytes = GlyphRowBytes(srcWidth);
  if (rowBytes < srcRowBytes || rows < pad + srcRows) return 0;
  const size_t total = size_t{rowBytes} * rows;
  std::memset(dst, 0, total);
  std::memset(work, 0, total);
  // The source goes to the bottom of the frame, with the extra rows above it as room for upward
  // offsets.
  for (uint32_t r = 0; r < srcRows; ++r)
    std::memcpy(dst + size_t{pad + r} * rowBytes, src + size_t{r} * srcRowBytes, srcRowBytes);
  // Offsets to the left need free columns and downward ones need free rows below, so the shape is
  // first moved right by m and up by f. For (0,2) and (-3,0), m is 3, f is 0 and e is 2: left
  // drops by 3 and top rises by 2.
  const int32_t m = NegativeAmount(x1) + NegativeAmount(x2);
  const int32_t e = Positive(y1) + Positive(y2);
  const int32_t f = NegativeAmount(y1) + NegativeAmount(y2);
  if (m || f) {
    OrShifted(dst, work, rowBytes, rows, f, m);
    // OrShifted only adds bits, so the old position has to be wiped before the moved shape is
    // copied back.
    std::memset(dst, 0, total);
    OrShifted(work, dst, rowBytes, rows, 0, 0);
    std::memset(work, 0, total);
  }
  if (m || e) {
    record->left = static_cast<int16_t>(record->left - m);
    record->top = static_cast<int16_t>(record->top + e);
  }
  const int32_t filled = Smear(dst, work, rowBytes, rows, x1, y1, 0);
  // The second smear starts from the shape already thickened by the first, so the two vectors
  // together cover a whole parallelogram and not just two lines.
  OrShifted(work, dst, rowBytes, rows, 0, 0);
  Smear(dst, work, rowBytes, rows, x2, y2, filled);
  return 1;
}

uint32_t GBitmapFontManager::TransformGlyph(std::unique_ptr<GTableData>* bits, GGlyphRecord* record,
                                            const GReal& angle, const GReal& xScale,
                                            const GReal& yScale, int32_t size,
                                            uint32_t* byteCount) {
  if (!bits || !record || !byteCount) return 0;
  int32_t bx = 0, by = 0;
  GetBoldOffsets(&bx, &by, size);
  if (bx == 0 && by == 0) return *byteCount;
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  RotateOffsets(&x1, &y1, &x2, &y2, angle, xScale, yScale, bx, by);
  // Added up in 64 bits so that large offsets cannot wrap before the limits are checked. A glyph
  // of 20 by 30 with offsets of 1 at angle 0 becomes 21 by 31.
  const uint64_t width = uint64_t{record->width} + std::llabs(x1) + std::llabs(x2);
  const uint64_t height = uint64_t{record->height} + std::llabs(y1) + std::llabs(y2);
  const uint64_t bytes =
      uint64_t{GlyphRowBytes(static_cast<uint32_t>(std::min<uint64_t>(width, 0xFFFFFFFFu)))} *
      height;
  const uint32_t srcBytes = GlyphRowBytes(record->width) * uint32_t{record->height};
  const bool sourceShort = !*bits || (*bits)->GetLength() < srcBytes;
  // 0x7FE0 is a multiple of 32, so rounding the row width up below stays within it and fits 16
  // bits. A source shorter than its record claims would be read past its end, so it is answered
  // with an empty glyph as well.
  if (width > 0x7FE0 || height > 0x7FFF || bytes > kMaxGlyphBytes || sourceShort) {
    *bits = EmptyOwned();
    *record = GGlyphRecord{};
    *byteCount = 0;
    return 0;
  }
  const size_t n = static_cast<size_t>(bytes);
  std::unique_ptr<uint8_t[]> work(new (std::nothrow) uint8_t[n ? n : 1]);
  std::unique_ptr<uint8_t[]> other(new (std::nothrow) uint8_t[n ? n : 1]);
  if (!work || !other) return *byteCount;  // the source stays the result
  // The work is done on a copy of the record, so if EmboldenBits refuses, the caller keeps its
  // bits and metrics unchanged.
  GGlyphRecord grown = *record;
  grown.rowWidth = static_cast<uint16_t>(width);
  grown.height = static_cast<uint16_t>(height);
  if (!EmboldenBits((*bits)->GetData(), record->width, record->height, work.get(), &grown,
                    other.get(), x1, y1, x2, y2))
    return *byteCount;
  record->left = grown.left;
  record->top = grown.top;
  // Rounded up to whole 32-pixel units: 21 becomes 32 and 33 becomes 64.
  record->rowWidth = static_cast<uint16_t>((width + 31) / 32 * 32);
  record->height = grown.height;
  *byteCount = static_cast<uint32_t>(n);
  *bits = std::make_unique<GTableData>(std::move(work), static_cast<uint32_t>(n));
  return *byteCount;
}
