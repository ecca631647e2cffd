// A font printed at another size than it was realised for: the metrics and
// glyph bitmaps that the font answers, scaled by two factors.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/pipeline/text/font.h"

class GScaledFont {
 public:
  // A factor of 0 or -0 stands for 1.0. The font stays the caller's.
  GScaledFont(GFont* font, float xFactor, float yFactor);
  virtual ~GScaledFont();

  GDownloadedFontRef* GetDownloadedFont() const { return fFont->GetDownloadedFont(); }
  int16_t GetHorizontalResolution() const { return fFont->GetHorizontalResolution(); }
  int16_t GetVerticalResolution() const { return fFont->GetVerticalResolution(); }
  uint16_t GetFirstChar() const { return fFont->GetFirstChar(); }
  uint16_t GetLastChar() const { return fFont->GetLastChar(); }
  const RWCString* GetFaceName() const { return fFont->GetFaceName(); }
  void GetSecondAngle(GAngle* out) const { fFont->GetSecondAngle(out); }
  int16_t GetEmHeight() const;
  // The font's description with the heights scaled by y and the widths by x.
  void GetDescription(GFontDescription* out) const;
  // The font's glyph bitmap, scaled; box (x, y, width, height) scaled with
  // the width rounded up to whole 32-bit rows. Answers the bitmap's size.
  uint32_t GetGlyphBitmap(uint32_t glyph, int32_t value, int16_t box[4],
                          std::unique_ptr<GTableData>* out);

  float GetXFactor() const { return fX; }
  float GetYFactor() const { return fY; }

 private:
  bool IsUnscaled() const { return fX == 1.0f && fY == 1.0f; }

  GFont* fFont;
  float fX;
  float fY;
};
