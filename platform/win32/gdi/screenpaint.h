// Painting on screen contexts beyond lines and fills: rectangles drawn with
// the selected pen and brush, rectangular clip regions, the pattern
// inversion of PatBlt, the display's colour depth, MulDiv, and the count of
// live GDI objects that a paint must leave as it found it.
#pragma once

#include "platform/win32/gdi/gdiraster.h"

struct HRGN__;
using HRGN = HRGN__*;

inline constexpr DWORD PATINVERT = 0x005A0049u;
inline constexpr int LTGRAY_BRUSH = 1;
inline constexpr int GRAY_BRUSH = 2;
inline constexpr int DKGRAY_BRUSH = 3;

// The interior with the selected brush, then the edge with the selected pen
// (right and bottom exclusive, as the system draws it). Recorded as
//   Rectangle <l> <t> <r> <b> <fill or -> <pen and its style, or ->
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);

// A rectangular region in device pixels (right and bottom excluded).
HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const RECT* rect);
// The context's clip becomes a copy of the region; a null region removes
// the clip. Answers the region kind (RGN_ERROR for a bad handle).
int SelectClipRgn(HDC dc, HRGN region);
// The region's bounding box and kind.
int GetRgnBox(HRGN region, RECT* box);

// number x numerator / denominator, rounded half away from zero; -1 when
// the denominator is 0 or the result leaves 32 bits.
int MulDiv(int number, int numerator, int denominator);

namespace kvwin {

// The colour depth that screen and memory contexts report (BITSPIXEL),
// 24 until a test sets another.
void SetScreenBitsPerPixel(int bits);
int ScreenBitsPerPixel();

// Pens, brushes, fonts, bitmaps, regions and device contexts alive now
// (stock objects included, which live as long as the process).
long LiveGdiObjects();

// PatBlt's PATINVERT: each pixel of the rectangle exclusive-or the brush's
// colour. FALSE without a drawable context.
BOOL InvertWithBrush(HDC dc, const RECT& rect, COLORREF brush);

// What the system does to draw an owner-drawn button: WM_DRAWITEM to its
// parent with a context on the button and its client rectangle, in the
// state given (ODS_FOCUS, ODS_SELECTED). Answers what SendMessageW answers.
LRESULT DrawOwnerDrawnButton(HWND button, UINT state);
// What the system does to draw an owner-drawn combo box: one WM_DRAWITEM to
// its parent per entry, in order, the selected entry with ODS_SELECTED and
// ODS_FOCUS, each on a context of the box and a rectangle of the entry's
// height. Answers how many entries it sent.
int DrawOwnerDrawnComboEntries(HWND combo);

// Counts itself among the live objects for as long as it lives.
struct LiveGdiCount {
  LiveGdiCount();
  LiveGdiCount(const LiveGdiCount&);
  LiveGdiCount& operator=(const LiveGdiCount&) = default;
  ~LiveGdiCount();
};

}  // namespace kvwin
