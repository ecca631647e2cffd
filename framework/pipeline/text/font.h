// The font handle that a graphic owns. Handles share one implementation
// (GFontImp) and forward every query to it; a saved handle is only a
// reference into the device's font download table.
//
// Stored part, after the root part:
//   version:u32 (1) device-ticket:u32 font-id:u32 serial:u32
// Saving enters the implementation into the device's font download table;
// restoring takes it from there (a handle without implementation when the
// device, the table or an entry of a recent enough serial is missing).
#pragma once

#include <cstdint>
#include <memory>

#include "framework/pipeline/text/fontimp.h"

class GJobState;
class GTableData;

class GFont : public MPersistentObject {
 public:
  GFont();
  // Takes a use of the implementation.
  GFont(GFontImp* imp, GJobState* device);
  GFont(const GFont& other);
  GFont& operator=(const GFont&) = delete;
  // Gives the use back; the last one deletes the implementation, any other
  // clears its creator's font object.
  ~GFont() override;

  RWspace BinaryStoreSize() const override;  // + 16
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 851, 751
  // Keys, then the same or equal implementations. Two handles without an
  // implementation are equal; one without is equal to no other.
  bool IsEqualTo(const MPersistentObject* other) const override;

  // What only the concrete fonts know: bit 0 bitmap font, bit 1 outline.
  virtual uint32_t GetFontKind() const = 0;

  // Queries forwarded to the implementation (zeros without one).
  virtual const GFontDescription* GetDescription() const;
  virtual const GFontRequest* GetRequest() const;
  virtual void* GetCreatorFont() const;
  virtual int16_t GetHorizontalResolution() const;
  virtual int16_t GetVerticalResolution() const;
  virtual int16_t GetAscent() const;
  virtual int16_t GetInternalLeading() const;
  virtual int16_t GetExternalLeading() const;
  virtual int32_t IsItalic() const;
  virtual int32_t IsUnderline() const;
  virtual int32_t IsStrikeout() const;
  virtual uint16_t GetWeight() const;
  virtual int32_t GetEncoding() const;
  virtual float GetScale1() const;
  virtual float GetScale2() const;
  virtual int16_t GetEmHeight() const;
  virtual int32_t IsFixedPitch() const;
  virtual int32_t GetFamily() const;
  virtual int16_t GetAverageWidth() const;
  virtual int16_t GetMaximumWidth() const;
  virtual uint16_t GetFirstChar() const;
  virtual uint16_t GetLastChar() const;
  virtual uint16_t GetDefaultChar() const;
  virtual uint16_t GetBreakChar() const;
  virtual const RWCString* GetFaceName() const;
  virtual int32_t IsVertical() const;
  virtual void GetEscapement(GAngle* out) const;
  virtual void GetThirdAngle(GAngle* out) const;
  virtual void GetSecondAngle(GAngle* out) const;
  virtual int32_t GetRequestedItalic() const;
  virtual int32_t GetRequestedUnderline() const;
  virtual int32_t GetRequestedStrikeout() const;
  virtual uint16_t GetRequestedWeight() const;
  virtual uint32_t GetFlags() const;
  virtual int32_t GetCharWidths(const GTextString& text, GValueArray& widths);
  virtual int32_t GetCharWidthRange(uint16_t first, uint16_t last, int16_t* widths);
  virtual int32_t GetMetricA(int32_t a, int32_t b);
  virtual int32_t GetMetricB(int32_t a, int32_t b);
  virtual int16_t GetDeviceValue1() const;
  virtual void SetDeviceValue1(int16_t v);
  virtual int32_t GetDeviceValue2() const;
  virtual void SetDeviceValue2(int32_t v);

  // The engine font's data, which only the concrete fonts reach; these
  // answer nothing. Table positions are those of the reader's list of known
  // TrueType tables; blocks are the fonts' byte blocks.
  virtual uint32_t GetFontTableSize(uint32_t position);
  virtual uint32_t GetFontTableData(uint32_t position, uint32_t offset,
                                    std::unique_ptr<GTableData>* out);
  virtual int32_t GetNumGlyphs(uint16_t* count);
  virtual int32_t GetTypoDescender(int16_t* descender);
  virtual uint16_t GetGlyphId(uint32_t code, int32_t encoding);
  virtual uint32_t GetGlyphBytes(uint32_t offset, uint16_t glyph, std::unique_ptr<GTableData>* out);
  virtual int32_t GetHorizontalGlyphMetrics(uint16_t glyph, int16_t* advance, int16_t* leftBearing);
  virtual int32_t GetVerticalGlyphMetrics(uint16_t glyph, int16_t* value, int16_t* topBearing);
  // A 1-bit bitmap with rows padded to 32 bits; box is x, y, width, height.
  virtual uint32_t GetGlyphBitmap(uint32_t glyph, int32_t value, int16_t box[4],
                                  std::unique_ptr<GTableData>* out);
  virtual std::unique_ptr<GTableData> GetGlyphOutline(uint32_t glyph);
  virtual int32_t GetGlyphBox(uint32_t code, int16_t box[4]);

  GFontImp* GetImp() const { return fImp; }
  GJobState* GetDevice() const { return fDevice; }
  GJobState* SetDevice(GJobState* device);
  GDownloadedFontRef* GetDownloadedFont() const;
  // Stored once by the device after the download. Answers the record the
  // font now holds, or null when the font lost its realisation (a replayed
  // page whose job is gone) and the record with it.
  GDownloadedFontRef* SetDownloadedFont(std::unique_ptr<GDownloadedFontRef> ref);
  std::unique_ptr<GDownloadedFontRef> TakeDownloadedFont();
  void SetCreatorFont(void* font);
  uint16_t MarkTextGlyphs(const GTextString& text);
  int32_t SecurePendingGlyphs();
  // Secures what the text needs (1 at once for a font that needs no loading;
  // 0 when the implementation is not usable).
  int32_t SecureTextGlyphs(const GTextString& text, int32_t charSize);
  int32_t SecureFace(int32_t charSize, int32_t encoding);
  int16_t GetUnitsPerEm() const;
  void SetUnitsPerEm(int16_t v);

 private:
  void Release();
  template <class In>
  void Restore(In& in);
  template <class Out>
  void Save(Out& out) const;

  GFontImp* fImp = nullptr;  // shared through its use count
  GJobState* fDevice = nullptr;
};
