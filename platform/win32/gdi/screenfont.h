// Screen fonts of the stand-in GDI: the machine's TrueType faces as
// fontconfig finds them in the DejaVu and Liberation folders, opened by
// face name, style and escapement; their file bytes, metrics, character
// widths and glyph bitmaps turned by the escapement (FreeType, one bit a
// pixel, rows padded to 32 bits, top row first).
//
// GetDC(NULL) is a context on the screen: it draws nothing and measures in
// the fonts selected into it, as the driver side needs for its watermark.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/gdi/gdi.h"

struct TEXTMETRICW {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  WCHAR tmFirstChar;
  WCHAR tmLastChar;
  WCHAR tmDefaultChar;
  WCHAR tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
};

struct FIXED {
  WORD fract;
  SHORT value;
};
struct MAT2 {
  FIXED eM11, eM12, eM21, eM22;
};
struct GLYPHMETRICS {
  UINT gmBlackBoxX;
  UINT gmBlackBoxY;
  POINT gmptGlyphOrigin;  // left and top of the black box from the pen, y upwards
  SHORT gmCellIncX;
  SHORT gmCellIncY;
};

inline constexpr UINT GGO_METRICS = 0;
inline constexpr UINT GGO_BITMAP = 1;
inline constexpr BYTE OUT_TT_PRECIS = 4;
inline constexpr BYTE THAI_CHARSET = 222;

// The bytes of the selected font's file (table 0) or of one of its tables
// (its tag as the 32-bit word of its four bytes, first byte lowest), from
// offset on; with no buffer the size. GDI_ERROR when there is none.
DWORD GetFontData(HDC dc, DWORD table, DWORD offset, void* buffer, DWORD size);
// GGO_METRICS or GGO_BITMAP of one character, turned by the font's
// escapement; the bitmap's size in bytes (0 for a blank glyph, whose black
// box is then 0 by 0), GDI_ERROR on failure or when the buffer is smaller.
DWORD GetGlyphOutlineW(HDC dc, UINT character, UINT format, GLYPHMETRICS* metrics, DWORD size,
                       void* buffer, const MAT2* matrix);
BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* metrics);
// The advances of the characters first to last, in pixels.
BOOL GetCharWidth32W(HDC dc, UINT first, UINT last, INT* widths);

namespace kvwin {

// One TrueType face of the machine.
struct ScreenFace {
  std::u16string family;
  std::string file;
  bool bold = false;
  bool italic = false;
};
// The faces fontconfig finds in the folders of the machine's DejaVu and
// Liberation packages (KV_FONT_DIR stands for the DejaVu folder), by
// family, regular before bold and italic.
const std::vector<ScreenFace>& ScreenFaces();
// The file of a face named by a logical font (caseless family, the style
// nearest its weight and italic); empty when no face has that family.
std::string NamedFaceFile(const LOGFONTW& font);

}  // namespace kvwin
