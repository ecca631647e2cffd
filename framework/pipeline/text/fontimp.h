// The shared, use-counted font implementation behind the font handles: the
// font's description, the realisation request, the metrics object, the
// glyphs waiting to be secured and what is downloaded to the device.
//
// Stored part, after the root part (the concrete fonts add theirs):
//   version:u32 (1)
//   vertical-resolution:i16 horizontal-resolution:i16 ascent:i16
//   internal-leading:i16 external-leading:i16
//   italic:i32 underline:i32 strikeout:i32 weight:u16 encoding:i32
//   scale1:f32 scale2:f32 em-height:i16 fixed-pitch:i32 family:i32
//   average-width:i16 maximum-width:i16
//   first-char:u16 last-char:u16 default-char:u16 break-char:u16
//   face-name-length:u32 face-name:u8[length] vertical:i32 units-per-em:i16
//   escapement:i32 second-angle:i32 (truncated degrees)
//   requested-weight:u16 requested-italic:i32 requested-underline:i32
//   requested-strikeout:i32 flags:u32 third-angle:i32
//   request-value1:i32 request-value2:u32
//   metrics:object-reference (nil allowed) font-id:u32 serial:u32
// Another version leaves the fields as they were.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/object/persist/persist.h"
#include "framework/pipeline/gstate/angle.h"
#include "framework/pipeline/text/sparsebitset.h"
#include "platform/rw/cstring.h"

class GDownloadedFontRef;
class GTextString;
class GValueArray;

inline constexpr RWClassID kGFontClassId = kGFontID;
inline constexpr RWClassID kGFontImpClassId = kGFontImpID;

// The font as realised: metrics, character range and face name.
struct GFontDescription {
  int16_t verticalResolution = 0;
  int16_t horizontalResolution = 0;
  int16_t ascent = 0;
  int16_t internalLeading = 0;
  int16_t externalLeading = 0;
  int32_t italic = 0;
  int32_t underline = 0;
  int32_t strikeout = 0;
  uint16_t weight = 0;
  int32_t encoding = 0;
  float scale1 = 0.0f;
  float scale2 = 0.0f;
  int16_t emHeight = 0;
  int32_t fixedPitch = 0;
  int32_t family = 0;
  int16_t averageWidth = 0;
  int16_t maximumWidth = 0;
  uint16_t firstChar = 0;
  uint16_t lastChar = 0;
  uint16_t defaultChar = 0;
  uint16_t breakChar = 0;
  RWCString faceName;
  int32_t vertical = 0;
  int16_t unitsPerEm = 0;
};

// What the realisation asked for.
struct GFontRequest {
  static constexpr uint32_t kNoLoading = 2;  // flags: glyphs need no securing

  GAngle escapement;
  GAngle secondAngle;
  uint16_t requestedWeight = 0;
  int32_t requestedItalic = 0;
  int32_t requestedUnderline = 0;
  int32_t requestedStrikeout = 0;
  uint32_t flags = 0;
  GAngle thirdAngle;
  int32_t requestValue1 = 0;
  uint32_t requestValue2 = 0;
};

class GFontImp : public MPersistentObject {
 public:
  GFontImp();
  // Copies both records; draws a font id; the OS factory makes the metrics.
  GFontImp(const GFontDescription& description, const GFontRequest& request, void* creatorFont);
  // The root part only; the concrete fonts copy the rest.
  GFontImp(const GFontImp& other);
  ~GFontImp() override;

  RWspace BinaryStoreSize() const override;
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 852, 751
  bool IsEqualTo(const MPersistentObject* other) const override;

  // What only the concrete fonts know: a small bit set (bit 0 bitmap, bit 1
  // outline).
  virtual uint32_t GetFontKind() const = 0;
  virtual const GFontDescription* GetDescription() const { return &fDescription; }
  virtual const GFontRequest* GetRequest() const { return &fRequest; }
  virtual void* GetCreatorFont() const { return fCreatorFont; }
  virtual int16_t GetHorizontalResolution() const { return fDescription.horizontalResolution; }
  virtual int16_t GetVerticalResolution() const { return fDescription.verticalResolution; }
  virtual int16_t GetAscent() const { return fDescription.ascent; }
  virtual int16_t GetInternalLeading() const { return fDescription.internalLeading; }
  virtual int16_t GetExternalLeading() const { return fDescription.externalLeading; }
  virtual int32_t IsItalic() const { return fDescription.italic; }
  virtual int32_t IsUnderline() const { return fDescription.underline; }
  virtual int32_t IsStrikeout() const { return fDescription.strikeout; }
  virtual uint16_t GetWeight() const { return fDescription.weight; }
  virtual int32_t GetEncoding() const { return fDescription.encoding; }
  virtual float GetScale1() const { return fDescription.scale1; }
  virtual float GetScale2() const { return fDescription.scale2; }
  virtual int16_t GetEmHeight() const { return fDescription.emHeight; }
  virtual int32_t IsFixedPitch() const { return fDescription.fixedPitch; }
  virtual int32_t GetFamily() const { return fDescription.family; }
  virtual int16_t GetAverageWidth() const { return fDescription.averageWidth; }
  virtual int16_t GetMaximumWidth() const { return fDescription.maximumWidth; }
  virtual uint16_t GetFirstChar() const { return fDescription.firstChar; }
  virtual uint16_t GetLastChar() const { return fDescription.lastChar; }
  virtual uint16_t GetDefaultChar() const { return fDescription.defaultChar; }
  virtual uint16_t GetBreakChar() const { return fDescription.breakChar; }
  virtual const RWCString* GetFaceName() const { return &fDescription.faceName; }
  virtual int32_t IsVertical() const { return fDescription.vertical; }
  virtual void GetEscapement(GAngle* out) const { *out = fRequest.escapement; }
  virtual void GetSecondAngle(GAngle* out) const { *out = fRequest.secondAngle; }
  virtual void GetThirdAngle(GAngle* out) const { *out = fRequest.thirdAngle; }
  virtual int32_t GetRequestedItalic() const { return fRequest.requestedItalic; }
  virtual int32_t GetRequestedUnderline() const { return fRequest.requestedUnderline; }
  virtual int32_t GetRequestedStrikeout() const { return fRequest.requestedStrikeout; }
  virtual uint16_t GetRequestedWeight() const { return fRequest.requestedWeight; }
  virtual uint32_t GetFlags() const { return fRequest.flags; }
  virtual void MarkSaved() { fSaved = 1; }
  virtual void Touch() {}
  // Raises the serial unless it is -1; answers the serial.
  virtual uint32_t BumpSerial();
  // One width per character of the text into widths (made its own first);
  // a character the metrics cannot measure takes the default character's
  // width. 0 when that cannot be measured either.
  virtual int32_t GetCharWidths(const GTextString& text, GValueArray& widths);
  // Widths of codes first to last into widths[code - first].
  virtual int32_t GetCharWidthRange(uint16_t first, uint16_t last, int16_t* widths);
  virtual int32_t GetMetricA(int32_t a, int32_t b);
  virtual int32_t GetMetricB(int32_t a, int32_t b);
  virtual int32_t IsUsable() const { return 1; }
  // Secure (load) glyph data so that it can be saved and downloaded later.
  virtual int32_t PrepareGlyph(uint32_t code, int32_t encoding) = 0;
  virtual int32_t SecureFace(int32_t charSize, int32_t encoding) = 0;
  virtual int32_t SecureTextGlyphs(const GTextString& text, int32_t charSize) = 0;
  virtual int16_t GetDeviceValue1() const { return fDeviceValue1; }
  virtual void SetDeviceValue1(int16_t v) { fDeviceValue1 = v; }
  virtual int32_t GetDeviceValue2() const { return fDeviceValue2; }
  virtual void SetDeviceValue2(int32_t v) { fDeviceValue2 = v; }

  int16_t GetUnitsPerEm() const { return fDescription.unitsPerEm; }
  void SetUnitsPerEm(int16_t v) { fDescription.unitsPerEm = v; }
  // Adds every code of the text to the pending glyphs; the text's length.
  uint16_t MarkTextGlyphs(const GTextString& text);
  // Prepares every pending glyph in ascending order.
  int32_t SecurePendingGlyphs();
  void SetCreatorFont(void* font) { fCreatorFont = font; }
  GDownloadedFontRef* GetDownloadedFont() const { return fDownloaded.get(); }
  void SetDownloadedFont(std::unique_ptr<GDownloadedFontRef> ref);
  std::unique_ptr<GDownloadedFontRef> TakeDownloadedFont();
  GFontMetrics* GetMetrics() const { return fMetrics.get(); }
  void SetMetrics(std::unique_ptr<GFontMetrics> metrics);

  uint32_t GetFontId() const { return fFontId; }
  uint32_t GetSerial() const { return fSerial; }
  void SetSerial(uint32_t serial) { fSerial = serial; }
  int32_t IsSaved() const { return fSaved; }
  void ClearSaved() { fSaved = 0; }
  // Takes over the other implementation's description, request, metrics
  // (a copy) and device values, as a newer copy of the same font; the
  // concrete fonts add theirs.
  virtual void Assign(const GFontImp& other);
  // Uses by handles and table entries: 32-bit, pinned at the maximum so that
  // the count never wraps (a pinned implementation is never deleted).
  void TakeUse();
  // Answers 1 when the last use went and the implementation must go.
  int32_t GiveUse();
  uint32_t GetUseCount() const { return fUseCount; }
  void SetUseCount(uint32_t count) { fUseCount = count; }

 protected:
  GFontDescription& Description() { return fDescription; }
  GFontRequest& Request() { return fRequest; }

 private:
  int32_t WidthOf(uint16_t code, int16_t* out);
  template <class In>
  void Restore(In& in);
  template <class Out>
  void Save(Out& out) const;

  int32_t fSaved = 0;
  void* fCreatorFont = nullptr;
  uint32_t fSerial = 0;
  uint32_t fFontId = 0;
  uint32_t fUseCount = 0;
  GFontDescription fDescription;
  GFontRequest fRequest;
  std::unique_ptr<GFontMetrics> fMetrics;
  std::unique_ptr<GDownloadedFontRef> fDownloaded;
  GSparseBitSet fPending;
  int16_t fDeviceValue1 = 0;
  int32_t fDeviceValue2 = 0;
};
