// A text string drawn in a font: the characters, their advances, the
// origin of the first character and the string's total advance.
//
// Stored part, after the graphic's part:
//   version:u32 (1) font:object-reference (nil allowed; a reference into
//   the font download table) text:object-reference (nil allowed)
//   escapements:object-reference (nil allowed) width:u16 text-flag:i32
//   origin-x:i16 origin-y:i16
// Before it is written the font secures the glyphs of the text. Another
// version leaves the fields as they were.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/pipeline/graphics/graphic.h"
#include "framework/pipeline/graphics/shapes.h"

class GFont;
class GTextEscapements;
class GTextJustification;
class GTextString;
class GValueArray;

class GTextStringGraphic : public GGraphic {
  KV_DECLARE_PERSISTENT(GTextStringGraphic)

 public:
  GTextStringGraphic();
  // From glyph positions (count of each): the advances are the differences
  // of neighbouring positions. With copy set the graphic copies the
  // characters, else it views them until MakeOwnCopy.
  GTextStringGraphic(std::unique_ptr<GFont> font, const uint16_t* chars, int32_t copy,
                     int32_t encoding, const GShortPoint* positions, int32_t textFlag,
                     uint16_t count, GGraphicBundle* bundle);
  GTextStringGraphic(std::unique_ptr<GFont> font, const uint16_t* chars, int32_t copy,
                     int32_t encoding, const GPointList& positions, int32_t textFlag,
                     uint16_t count, GGraphicBundle* bundle);
  // From a string of the encoding: length 16-bit characters for encodings 1
  // and 16, else length bytes (pairs of an East Asian encoding become one
  // character). Without byte widths the font measures the characters.
  GTextStringGraphic(std::unique_ptr<GFont> font, int32_t encoding, const void* bytes,
                     const int16_t* byteWidths, int32_t textFlag, uint16_t length,
                     GShortPoint origin, GTextJustification* justification, GGraphicBundle* bundle);
  GTextStringGraphic(const GTextStringGraphic& other);
  ~GTextStringGraphic() override;

  RWspace BinaryStoreSize() const override;
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 804, 602, 601, 751
  bool IsEqualTo(const MPersistentObject* other) const override;
  int32_t MakeOwnCopy() override;
  uint16_t Accept(GPeripheral* peripheral) override;  // DrawTextString

  GFont* GetFont() const { return fFont.get(); }
  GTextString* GetText() const { return fText.get(); }
  GTextEscapements* GetEscapements() const { return fEscapements.get(); }
  int16_t GetWidth() const { return fWidth; }
  int32_t GetTextFlag() const { return fTextFlag; }
  const GShortPoint& GetOrigin() const { return fOrigin; }
  void SetFont(std::unique_ptr<GFont> font);
  // 1 when a 2-byte character lies in a user-defined range of the encoding.
  int32_t HasUserDefinedChars() const;
  // 1 when a character is in the list: a count, then that many ascending
  // 16-bit values.
  int32_t ContainsAnyChar(const uint16_t* list) const;

  // 0 single bytes, 1 16-bit characters, 2 multi-byte.
  static int32_t GetCharKind(int32_t encoding);
  static int32_t IsLeadByte(int32_t encoding, uint8_t byte);
  // Adds the justification's extra spacing to the widths (break characters
  // get the break extra); the sum of the widths in 16-bit arithmetic.
  static int16_t AddExtraSpacing(GTextJustification* justification, const GFont* font,
                                 const GTextString& text, GValueArray& widths);

 private:
  int32_t SecureCharSize() const;
  template <class In>
  void Restore(In& in);
  template <class Out>
  void Save(Out& out) const;

  std::unique_ptr<GFont> fFont;
  std::unique_ptr<GTextString> fText;
  std::unique_ptr<GTextEscapements> fEscapements;
  int16_t fWidth = 0;
  int32_t fTextFlag = 0;
  GShortPoint fOrigin;
};
