// The engine glyph provider.
#include "render/fonts/bmfontnt.h"

#include <cstring>
#include <new>

#include "framework/pipeline/chain/pipeio.h"
#include "platform/ddi/font/engfont.h"

// Fetches glyph images through the engine's font calls and hands them out as owned blocks, keeping
// them in the base's cache on request. GetGlyph and GetGlyphMetrics ask the cache first and go to
// Fetch only on a miss; Fetch copies the engine's byte-packed rows into a temporary bitmap whose
// rows have the padding glyph images need. GetGlyph then emboldens if asked, and stores after
// that, so the cache holds the finished image. The stored form is the base's followed by a version
// number.
KV_DEFINE_PERSISTENT(GBitmapFontManagerNT)
KV_DEFINE_ISKINDOF(GBitmapFontManagerNT, GBitmapFontManager)

namespace {
constexpr uint32_t kVersion = 1;
// Stands in wherever there is no image, so that callers get a block of length 0 and not a null
// pointer.
std::unique_ptr<GTableData> EmptyOwned() { return std::make_unique<GTableData>(nullptr, 0, 1); }

// Unlocks and deletes an engine bitmap.
struct EngineBitmap {
  HBITMAP handle = nullptr;
  SURFOBJ* surface = nullptr;
  // Runs on every way out of Fetch, including the early failures, so either member may still be
  // null. The lock is released before the surface it belongs to is deleted.
  ~EngineBitmap() {
    if (surface) EngUnlockSurface(surface);
    if (handle) EngDeleteSurface(reinterpret_cast<HSURF>(handle));
  }
};
}  // namespace

RWspace GBitmapFontManagerNT::BinaryStoreSize() const {
  // The 4 bytes are the version, a u32 written after the base's part.
  return GBitmapFontManager::BinaryStoreSize() + 4;
}
void GBitmapFontManagerNT::SaveToStream(RWvostream& s) const {
  GBitmapFontManager::SaveToStream(s);
  kvpipe::Put(s, kVersion);
}
void GBitmapFontManagerNT::SaveToFile(RWFile& f) const {
  GBitmapFontManager::SaveToFile(f);
  kvpipe::Put(f, kVersion);
}
void GBitmapFontManagerNT::RestoreFromStream(RWvistream& s) {
  GBitmapFontManager::RestoreFromStream(s);
  // After a failed base restore the stream position means nothing, so no version is read.
  if (!s.fail()) kvpipe::GetVersion(s);
}
void GBitmapFontManagerNT::RestoreFromFile(RWFile& f) {
  GBitmapFontManager::RestoreFromFile(f);
  if (!f.Error()) kvpipe::GetVersion(f);
}

// With bits null only the record and byte count are filled. A false answer may come after the
// record is written, so callers reset it themselves.
bool GBitmapFontManagerNT::Fetch(FONTOBJ* font, uint16_t glyph, FLONG flags, GGlyphRecord* record,
                                 std::unique_ptr<uint8_t[]>* bits, uint32_t* byteCount) {
  HGLYPH handle = glyph;
  PVOID data = nullptr;
  if (FONTOBJ_cGetGlyphs(font, FO_GLYPHBITS, 1, &handle, &data) != 1 || !data) return false;
  const auto* gb = static_cast<const GLYPHBITS*>(data);
  const LONG width = gb->sizlBitmap.cx, height = gb->sizlBitmap.cy;
  // Records are 16-bit; an image past them or past the size limit is none.
  if (width <= 0 || height <= 0 || width > 0x7FE0 || height > 0x7FFF ||
      uint64_t{GlyphRowBytes(static_cast<uint32_t>(width))} * height > kMaxGlyphBytes)
    return false;
  // A width of 10 gives 4 bytes, so the record's rowWidth is 32 while its width stays 10.
  const ULONG rowBytes = GlyphRowBytes(static_cast<uint32_t>(width));
  EngineBitmap bitmap;
  // With flags 0 the engine clears the new bitmap; the row copies below do not reach the padding
  // bytes and depend on that.
  bitmap.handle = EngCreateBitmap(SIZEL{width, height}, static_cast<LONG>(rowBytes), BMF_1BPP,
                                  BMF_TOPDOWN | flags, nullptr);
  if (!bitmap.handle) return false;
  bitmap.surface = EngLockSurface(reinterpret_cast<HSURF>(bitmap.handle));
  if (!bitmap.surface || !bitmap.surface->pvScan0) return false;
  *record =
      GGlyphRecord{static_cast<int16_t>(gb->ptlOrigin.x), static_cast<int16_t>(-gb->ptlOrigin.y),
                   static_cast<uint16_t>(rowBytes * 8), static_cast<uint16_t>(height),
                   static_cast<uint16_t>(width)};
  *byteCount = bitmap.surface->cjBits;
  if (!bits) return true;
  // The engine's glyph rows are padded only to a byte: 10 pixels take 2 bytes there but 4 in the
  // bitmap, so rows are copied one at a time.
  const size_t n = (static_cast<size_t>(width) + 7) / 8;
  auto* scan = static_cast<uint8_t*>(bitmap.surface->pvScan0);
  for (LONG y = 0; y < height; ++y)
    std::memcpy(scan + y * bitmap.surface->lDelta, gb->aj + size_t(y) * n, n);
  // An allocation failure is answered as false, like any other missing glyph, and does not throw.
  bits->reset(new (std::nothrow) uint8_t[*byteCount]);
  if (!*bits) return false;
  std::memcpy(bits->get(), bitmap.surface->pvBits, *byteCount);
  return true;
}

uint32_t GBitmapFontManagerNT::GetGlyph(FONTOBJ* font, uint16_t glyph, int32_t cacheFlag,
                                        const GReal& escapement, int32_t emHeight,
                                        const GReal& xScale, const GReal& yScale,
                                        GGlyphRecord* record, std::unique_ptr<GTableData>* bits,
                                        int32_t embolden) {
  GGlyphRecord local;
  if (!record) record = &local;
  std::unique_ptr<GTableData> sink;
  if (!bits) bits = &sink;
  // The glyph index alone is the key: a hit ignores font, size, scales and embolden, so one
  // manager's cache suits one such combination. The record's width comes back 0 on a hit, as nodes
  // do not keep it.
  if (FindGlyph(glyph, bits, record)) return (*bits)->GetLength();
  *record = GGlyphRecord{};
  *bits = EmptyOwned();
  if (!font) return 0;
  std::unique_ptr<uint8_t[]> copied;
  uint32_t count = 0;
  if (!Fetch(font, glyph, 0, record, &copied, &count)) {
    *record = GGlyphRecord{};
    return 0;
  }
  std::unique_ptr<GTableData> result = std::make_unique<GTableData>(std::move(copied), count);
  // Replaces the image and updates record and count together. A refused glyph becomes an empty
  // block with count 0, which is cached like any other.
  if (embolden) TransformGlyph(&result, record, escapement, xScale, yScale, emHeight, &count);
  if (cacheFlag && result) {
    // StoreGlyph consumes its block, so the cache gets a clone and the caller keeps the original.
    if (auto copy = result->Clone())
      StoreGlyph(glyph, std::move(copy), *record);
    else
      StoreGlyph(glyph, EmptyOwned(), *record);
  }
  *bits = result ? std::move(result) : EmptyOwned();
  return count;
}

// On a miss the record describes the plain engine glyph, and nothing is added to the cache.
int32_t GBitmapFontManagerNT::GetGlyphMetrics(FONTOBJ* font, uint16_t glyph, int32_t, int32_t,
                                              GGlyphRecord* record) {
  GGlyphRecord local;
  if (!record) record = &local;
  if (FindGlyphMetrics(glyph, record)) return 1;
  *record = GGlyphRecord{};
  if (!font) return 0;
  uint32_t count = 0;
  // No pixels are copied when bits is null, so clearing the bitmap would be wasted work.
  if (!Fetch(font, glyph, BMF_NOZEROINIT, record, nullptr, &count)) {
    *record = GGlyphRecord{};
    return 0;
  }
  return 1;
}
