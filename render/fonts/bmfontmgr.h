// The glyph provider base of the bitmap fonts: a glyph cache of the bitmaps
// fetched from the engine, and the bit operations that make simulated bold
// glyphs (shifted OR, smear along a vector, emboldening along two vectors,
// the emboldening offsets of a font size and their rotation).
//
// Glyph images: one bit a pixel, the most significant bit of a byte
// leftmost, rows top to bottom, each row padded to a multiple of 4 bytes.
//
// Stored parts, each after its base's:
//   GBitmapFontManager     version:u32 (1) glyph-cache:object-reference (869 or nil)
//   GBitmapGlyphCacheNode  version:u32 (1) left:i16 top:i16 row-width:u16 height:u16
//                          (the node's bits are its base's first block)
#pragma once

#include <cstdint>
#include <memory>

#include "framework/pipeline/text/fontcache.h"
#include "framework/pipeline/text/tabledata.h"
#include "platform/ddi/winddi.h"
#include "render/kernel/real.h"

// What goes with a glyph image.
struct GGlyphRecord {
  int16_t left = 0;       // the origin's x inside the image, negated
  int16_t top = 0;        // rows above the baseline
  uint16_t rowWidth = 0;  // bits a stored row: a multiple of 32
  uint16_t height = 0;    // rows
  uint16_t width = 0;     // pixels of ink a row (unpadded)
  bool operator==(const GGlyphRecord&) const = default;
};

// Bytes a row of `width` pixels takes in a glyph image.
inline uint32_t GlyphRowBytes(uint32_t width) { return (width + 31) / 32 * 4; }

class GBitmapGlyphCacheNode : public GGlyphCacheNode {
  KV_DECLARE_PERSISTENT(GBitmapGlyphCacheNode)

 public:
  GBitmapGlyphCacheNode() = default;
  // The node on the bits (consumed) with the record's first four values.
  GBitmapGlyphCacheNode(std::unique_ptr<GTableData> bits, const GGlyphRecord& record);
  GBitmapGlyphCacheNode(const GBitmapGlyphCacheNode& other);

  RWspace BinaryStoreSize() const override;  // the base's + 12
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 871, 870, 751
  bool IsEqualTo(const MPersistentObject* other) const override;

  // Left, top, row width and height; the width is not kept (0).
  void GetMetrics(GGlyphRecord* out) const;

 private:
  template <class In>
  void Restore(In& in);
  template <class Out>
  void Save(Out& out) const;

  int16_t fLeft = 0;
  int16_t fTop = 0;
  uint16_t fRowWidth = 0;
  uint16_t fHeight = 0;
};

class GBitmapFontManager : public MPersistentObject {
 public:
  // A glyph image larger than this, plain or emboldened, is refused.
  static constexpr uint32_t kMaxGlyphBytes = 16u << 20;

  GBitmapFontManager();
  // A copy starts without glyphs.
  GBitmapFontManager(const GBitmapFontManager& other);
  GBitmapFontManager& operator=(const GBitmapFontManager&) = delete;
  ~GBitmapFontManager() override;

  RWClassID IsA() const override;            // 863
  RWspace BinaryStoreSize() const override;  // the base's + 4 + the cache's
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 863, 751
  bool IsEqualTo(const MPersistentObject* other) const override;

  // 1. The glyph's image from the engine font: the byte count, the record
  // and the bits (an empty block when the engine gives none); with
  // cacheFlag the glyph goes into the cache. Emboldened (TransformGlyph)
  // when embolden is set. The base has no engine and answers 0.
  virtual uint32_t GetGlyph(FONTOBJ* font, uint16_t glyph, int32_t cacheFlag,
                            const GReal& escapement, int32_t emHeight, const GReal& xScale,
                            const GReal& yScale, GGlyphRecord* record,
                            std::unique_ptr<GTableData>* bits, int32_t embolden);
  // 2. ORs into dst the src moved dx pixels right (negative: left) and dy
  // rows up (negative: down); what moves outside a row or the image is
  // dropped. src and dst may be the same buffer.
  virtual void OrShifted(const uint8_t* src, uint8_t* dst, uint32_t rowBytes, uint32_t rows,
                         int32_t dy, int32_t dx);
  // 3. ORs into dst the src at every step along (dx, dy); a diagonal first
  // step first widens src by a pixel (filled becomes 1). Answers filled (0
  // when the vector is 0).
  virtual int32_t Smear(uint8_t* src, uint8_t* dst, uint32_t rowBytes, uint32_t rows, int32_t dx,
                        int32_t dy, int32_t filled);
  // 4. The source image (srcWidth pixels, srcRows rows) smeared along
  // (x1, y1) and (x2, y2) into work; record holds the new width in
  // rowWidth and the new height in height, and its left and top move with
  // the image. dst and work hold record.height rows of the new row size.
  virtual int32_t EmboldenBits(const uint8_t* src, uint32_t srcWidth, uint32_t srcRows,
                               uint8_t* work, GGlyphRecord* record, uint8_t* dst, int32_t x1,
                               int32_t y1, int32_t x2, int32_t y2);
  // 5. The emboldening offsets of a font size (both at least 1).
  virtual void GetBoldOffsets(int32_t* x, int32_t* y, int32_t size);
  // 6. The offsets (dx, 0) and (0, dy) turned by the angle (degrees) and
  // scaled (not at 0, 90, 180 and 270 degrees).
  virtual void RotateOffsets(int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2, const GReal& angle,
                             const GReal& xScale, const GReal& yScale, int32_t dx, int32_t dy);
  // 7. Emboldens the glyph: *bits becomes the new image, *byteCount its
  // size and the record its new left, top, row width and height (the width
  // stays). A glyph whose emboldened image would be absurdly large, or
  // whose bits are shorter than its record says, gives 0 and an empty
  // block. Answers the byte count.
  virtual uint32_t TransformGlyph(std::unique_ptr<GTableData>* bits, GGlyphRecord* record,
                                  const GReal& angle, const GReal& xScale, const GReal& yScale,
                                  int32_t size, uint32_t* byteCount);
  // 8. Glyphs in the cache.
  virtual uint32_t GetGlyphCount() const;
  // 9. The glyph's record from the engine font: 1 done, 0 none. The base
  // answers 0.
  virtual int32_t GetGlyphMetrics(FONTOBJ* font, uint16_t glyph, int32_t a, int32_t b,
                                  GGlyphRecord* record);

  // Makes the cache when there is none and stores a node of the bits
  // (consumed) and record under the glyph.
  void StoreGlyph(uint16_t glyph, std::unique_ptr<GTableData> bits, const GGlyphRecord& record);
  // 1 with a copy of the bits and the record when the cache holds the glyph.
  int32_t FindGlyph(uint16_t glyph, std::unique_ptr<GTableData>* bits, GGlyphRecord* record) const;
  int32_t FindGlyphMetrics(uint16_t glyph, GGlyphRecord* record) const;
  // Fetches the glyph into the cache (GetGlyph with the cache flag) and
  // drops what it answers: 1.
  int32_t MeasureGlyph(FONTOBJ* font, uint16_t glyph, const GReal& escapement, int32_t emHeight,
                       const GReal& xScale, const GReal& yScale, int32_t embolden);
  const GGlyphCache* GetGlyphCache() const { return fGlyphs.get(); }

 private:
  template <class In>
  void Restore(In& in);
  template <class Out>
  void Save(Out& out) const;

  std::unique_ptr<GGlyphCache> fGlyphs;
};
