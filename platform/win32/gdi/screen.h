// Drawing on memory contexts of the stand-in GDI: bitmaps made or loaded
// with pixels that can be read and changed, copies between them, brushes,
// rectangles and the text background mode. Enough for owner-drawn items.
#pragma once

#include "platform/win32/gdi/gdi.h"
#include "platform/win32/window/controls.h"

struct HBRUSH__;
using HBRUSH = HBRUSH__*;

inline constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
  return static_cast<COLORREF>(r | g << 8 | b << 16);
}
inline constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c); }
inline constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>(c >> 8); }
inline constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>(c >> 16); }
inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFFu;
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;

// A black bitmap of that size (at most 32768 pixels each way).
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// Pixels of the bitmap selected into a memory context; CLR_INVALID outside.
COLORREF GetPixel(HDC dc, int x, int y);
COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour);
// Copies between the bitmaps of memory contexts, clipped to both.
BOOL BitBlt(HDC target, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
            DWORD rop);
HBRUSH CreateSolidBrush(COLORREF colour);
// Fills the rectangle (right and bottom edges excluded) of a memory context.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);

namespace kvgdi {
struct Image;
}

namespace kvwin {

class DcObject;

// The scaled copy of StretchBlt into a memory context.
BOOL StretchIntoMemory(DcObject& target, int x, int y, int width, int height,
                       const kvgdi::Image& source, int sourceX, int sourceY, int sourceWidth,
                       int sourceHeight);

}  // namespace kvwin
