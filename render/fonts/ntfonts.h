// The renderer's fonts: GBitmapFont, whose glyphs are bitmaps the engine
// rasterises (fetched through a GBitmapFontManagerNT), and GTTFont, a
// TrueType font whose tables, glyph data and outlines come from the pooled
// reader of the engine font's file (a GTTFontFile handle). Each handle has
// its use-counted implementation (GBitmapFontImp, GTTFontImp).
//
// The text path makes a font from the engine font, the logical font it
// matched (GFontDescription) and the rendering choice (GFontRequest):
//   auto* font = new GTTFont(fontobj, description, choice, device);
//   if (!font->CanDownload()) { delete font; font = new GBitmapFont(...); }
// and keeps it in the device's font cache (GFontCacheNT::PutEngineFont).
// Before each use it attaches the call's engine font (SetCreatorFont):
// every engine query passes the implementation's current engine font.
//
// Glyphs are emboldened when the choice's weight is above the request's
// (simulated bold); the escapement is the choice's second angle, em height
// and scales (scale1 horizontal, scale2 vertical) the description's.
//
// Stored parts, each after its base's (GFont's or GFontImp's):
//   GBitmapFont, GTTFont  version:u32 (1)
//   GBitmapFontImp        version:u32 (1) provider:object-reference (865 or nil)
//   GTTFontImp            version:u32 (1) file:object-reference (859 or nil)
// Saving a GTTFont marks its reader as used by the owner's job.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/pipeline/text/font.h"
#include "framework/pipeline/text/fontimp.h"
#include "framework/pipeline/text/ttftfile.h"
#include "platform/ddi/winddi.h"
#include "render/fonts/bmfontmgr.h"

class GBitmapFontImp : public GFontImp {
  KV_DECLARE_PERSISTENT(GBitmapFontImp)

 public:
  GBitmapFontImp();
  // The base's construction, then the glyph provider from the OS factory.
  GBitmapFontImp(FONTOBJ* font, const GFontDescription& request, const GFontRequest& choice);
  // A copy has a provider of its own (without glyphs).
  GBitmapFontImp(const GBitmapFontImp& other);
  ~GBitmapFontImp() override;

  RWspace BinaryStoreSize() const override;  // the base's + 4 + the provider's
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 858, 852, 751
  // The base's equality, then the same provider or equal providers.
  bool IsEqualTo(const MPersistentObject* other) const override;

  // Technology: 1 bitmap, 3 TrueType (bitmap and outline).
  uint32_t GetFontKind() const override { return 1; }
  int32_t IsUsable() const override { return CanDownload(); }
  virtual int32_t CanDownload() const { return 1; }
  // Fetches the character's glyph into the provider's cache: 1 when it is
  // there afterwards (the measured-glyph counter advances when the cache
  // grew), 0 when the engine cannot give it.
  int32_t PrepareGlyph(uint32_t code, int32_t encoding) override;
  // With flags bit 0: every code 32-255, stopping with 0 at the first
  // failure; else 1 at once.
  int32_t SecureFace(int32_t flags, int32_t encoding) override;
  // With flags bit 0: every character of the text, stopping at the first
  // failure; else 1.
  int32_t SecureTextGlyphs(const GTextString& text, int32_t flags) override;
  // The glyph's image and record (the provider's GetGlyph): the byte count.
  virtual uint32_t GetGlyphImage(uint16_t glyph, int32_t cacheFlag, GGlyphRecord* record,
                                 std::unique_ptr<GTableData>* bits);
  // The glyph's record: 1 done, 0 none.
  virtual int32_t GetGlyphRecord(uint16_t glyph, GGlyphRecord* record);
  // Destroys this provider and takes the other's; the other keeps none.
  virtual void TakeProvider(GBitmapFontImp& other);

  // 1 when the choice's weight is above the request's.
  int32_t IsEmboldened() const;
  GBitmapFontManager* GetProvider() const { return fProvider.get(); }

 protected:
  FONTOBJ* EngineFont() const { return static_cast<FONTOBJ*>(GetCreatorFont()); }

 private:
  template <class In>
  void Restore(In& in);
  template <class Out>
  void Save(Out& out) const;

  std::unique_ptr<GBitmapFontManager> fProvider;
};

class GTTFontImp : public GBitmapFontImp {
  KV_DECLARE_PERSISTENT(GTTFontImp)

 public:
  GTTFontImp();
  // GBitmapFontImp's construction, then the file handle from the pool.
  GTTFontImp(FONTOBJ* font, const GFontDescription& request, const GFontRequest& choice);
  // A copy holds a handle of its own on the same reader.
  GTTFontImp(const GTTFontImp& other);
  ~GTTFontImp() override;

  RWspace BinaryStoreSize() const override;  // GBitmapFontImp's + 4 + the handle's
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 854, 858, 852, 751
  bool IsEqualTo(const MPersistentObject* other) const override;

  uint32_t GetFontKind() const override { return 3; }
  // Whether the pooled reader has the tables a download needs.
  int32_t CanDownload() const override;
  // Loads the character's glyph through the reader (and the engine's
  // outline): 1 done.
  int32_t PrepareGlyph(uint32_t code, int32_t encoding) override;
  // With flags bit 1: every code 32-255, all tried; 1 only when all
  // succeeded.
  int32_t SecureFace(int32_t flags, int32_t encoding) override;
  int32_t SecureTextGlyphs(const GTextString& text, int32_t flags) override;

  // Underline and strike-out position and size in device pixels: 1 known.
  // The base's mark, then the file handle's: the job used the font's
  // reader (so that the job's font spool file carries it).
  void MarkUsed(uint32_t jobId);
  int32_t GetUnderline(int16_t* position, int16_t* size);
  // The strike-out output starts as the description's ascent.
  int32_t GetStrikeout(int16_t* position, int16_t* size);
  int32_t Preload();

  // The TrueType queries, each on the current engine font. Table indices
  // are those of GTTFontReader's list.
  uint32_t GetTable(uint32_t index, std::unique_ptr<GTableData>* out);
  uint32_t ReadTableBytes(uint32_t index, uint32_t offset, uint8_t* destination, uint32_t length);
  uint32_t GetGlyphData(uint16_t glyph, std::unique_ptr<GTableData>* out);
  uint32_t GetGlyphOutline(uint16_t glyph, std::unique_ptr<GTableData>* out);
  uint32_t GetGlyphOutlineSize(uint16_t glyph);
  uint32_t GetGlyphOffset(uint16_t glyph);
  int32_t GetFontBoundingBox(int16_t box[4]);
  uint16_t GetGlyphIndex(uint32_t code, int32_t codeType);
  int32_t GetGlyphCount(uint16_t* count);
  int32_t GetTypoDescender(int16_t* descender);
  int32_t GetHorizontalMetrics(uint16_t glyph, int16_t* advance, int16_t* bearing);
  int32_t GetVerticalMetrics(uint16_t glyph, int16_t* advance, int16_t* bearing);
  // GetTable through the reader's table cache.
  uint32_t LoadTable(uint32_t index, std::unique_ptr<GTableData>* out);

  GTTFontFile* GetFile() const { return fFile.get(); }

 private:
  template <class In>
  void Restore(In& in);
  template <class Out>
  void Save(Out& out) const;

  std::unique_ptr<GTTFontFile> fFile;
};

class GBitmapFont : public GFont {
  KV_DECLARE_PERSISTENT(GBitmapFont)

 public:
  GBitmapFont() = default;
  // A GBitmapFontImp of the first three, held by the handle for the owner.
  GBitmapFont(FONTOBJ* font, const GFontDescription& request, const GFontRequest& choice,
              GJobState* owner);
  GBitmapFont(const GBitmapFont& other) = default;

  RWspace BinaryStoreSize() const override;  // the base's + 4
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 857, 851, 751

  uint32_t GetFontKind() const override;
  int32_t CanDownload() const;
  uint32_t GetGlyphImage(uint16_t glyph, int32_t cacheFlag, GGlyphRecord* record,
                         std::unique_ptr<GTableData>* bits);
  int32_t GetGlyphRecord(uint16_t glyph, GGlyphRecord* record);
  // The framework's bitmap query: box is left, top, width, height.
  uint32_t GetGlyphBitmap(uint32_t glyph, int32_t cacheFlag, int16_t box[4],
                          std::unique_ptr<GTableData>* out) override;

 protected:
  // The handle on a given implementation (one use of it taken).
  GBitmapFont(GFontImp* imp, GJobState* owner) : GFont(imp, owner) {}
  GBitmapFontImp* BitmapImp() const { return dynamic_cast<GBitmapFontImp*>(GetImp()); }
};

class GTTFont : public GBitmapFont {
  KV_DECLARE_PERSISTENT(GTTFont)

 public:
  GTTFont() = default;
  GTTFont(FONTOBJ* font, const GFontDescription& request, const GFontRequest& choice,
          GJobState* owner);
  GTTFont(const GTTFont& other) = default;

  bool IsKindOf(RWClassID id) const override;  // 853, 857, 851, 751
  // GBitmapFont's stored part; the owner's job is marked as a user of the
  // reader.
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;

  // GTTFontImp's TrueType queries (zeros without a TrueType implementation).
  uint32_t GetTable(uint32_t index, std::unique_ptr<GTableData>* out);
  uint32_t ReadTableBytes(uint32_t index, uint32_t offset, uint8_t* destination, uint32_t length);
  uint32_t GetGlyphData(uint16_t glyph, std::unique_ptr<GTableData>* out);
  uint32_t GetGlyphOutlineBlock(uint16_t glyph, std::unique_ptr<GTableData>* out);
  uint32_t GetGlyphOutlineSize(uint16_t glyph);
  uint32_t GetGlyphOffset(uint16_t glyph);
  int32_t GetFontBoundingBox(int16_t box[4]);
  uint16_t GetGlyphIndex(uint32_t code, int32_t codeType);
  int32_t GetGlyphCount(uint16_t* count);
  int32_t GetTypoDescender(int16_t* descender) override;
  int32_t GetHorizontalMetrics(uint16_t glyph, int16_t* advance, int16_t* bearing);
  int32_t GetVerticalMetrics(uint16_t glyph, int16_t* advance, int16_t* bearing);
  uint32_t LoadTable(uint32_t index, std::unique_ptr<GTableData>* out);

  // The framework's font-data queries over the reader.
  uint32_t GetFontTableSize(uint32_t position) override;
  uint32_t GetFontTableData(uint32_t position, uint32_t offset,
                            std::unique_ptr<GTableData>* out) override;
  int32_t GetNumGlyphs(uint16_t* count) override;
  uint16_t GetGlyphId(uint32_t code, int32_t encoding) override;
  uint32_t GetGlyphBytes(uint32_t offset, uint16_t glyph,
                         std::unique_ptr<GTableData>* out) override;
  int32_t GetHorizontalGlyphMetrics(uint16_t glyph, int16_t* advance, int16_t* bearing) override;
  int32_t GetVerticalGlyphMetrics(uint16_t glyph, int16_t* advance, int16_t* bearing) override;
  std::unique_ptr<GTableData> GetGlyphOutline(uint32_t glyph) override;

 private:
  GTTFontImp* TTImp() const { return dynamic_cast<GTTFontImp*>(GetImp()); }
};

// The font, glyph-provider, reader and metrics classes of the renderer.
void RegisterRenderFontClasses();
