// The glyph provider over the engine: glyph bitmaps and their records
// fetched with FONTOBJ_cGetGlyphs, repadded to 4-byte rows, emboldened on
// request and kept in the provider's glyph cache.
//
// Stored part after GBitmapFontManager's: version:u32 (1).
#pragma once

#include "render/fonts/bmfontmgr.h"

class GBitmapFontManagerNT : public GBitmapFontManager {
  KV_DECLARE_PERSISTENT(GBitmapFontManagerNT)

 public:
  GBitmapFontManagerNT() = default;
  GBitmapFontManagerNT(const GBitmapFontManagerNT& other) = default;

  RWspace BinaryStoreSize() const override;  // the base's + 4
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 865, 863, 751

  // The glyph (from the cache when it holds it): the bits' byte count.
  // Without a font, or when the engine gives no glyph or no bitmap can be
  // made, a zeroed record, an empty block and 0. A glyph whose image would
  // be absurdly large is refused the same way.
  uint32_t GetGlyph(FONTOBJ* font, uint16_t glyph, int32_t cacheFlag, const GReal& escapement,
                    int32_t emHeight, const GReal& xScale, const GReal& yScale,
                    GGlyphRecord* record, std::unique_ptr<GTableData>* bits,
                    int32_t embolden) override;
  // The glyph's record (cached, or fetched from the engine): 1, or 0 when
  // the engine gives none.
  int32_t GetGlyphMetrics(FONTOBJ* font, uint16_t glyph, int32_t a, int32_t b,
                          GGlyphRecord* record) override;

 private:
  // The engine's glyph in a 1-bit top-down bitmap: its record and the
  // bitmap's bytes (when bits is given); false when there is none.
  bool Fetch(FONTOBJ* font, uint16_t glyph, FLONG flags, GGlyphRecord* record,
             std::unique_ptr<uint8_t[]>* bits, uint32_t* byteCount);
};
