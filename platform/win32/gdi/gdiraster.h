// More of the stand-in GDI on memory contexts: pattern fills with the
// selected brush, window painting, and the context's layout, whose call programs find by
// name in "GDI32.DLL" (it is missing on older systems).
#pragma once

#include "platform/win32/gdi/screendraw.h"

inline constexpr DWORD PATCOPY = 0x00F00021u;
inline constexpr DWORD BLACKNESS = 0x00000042u;
inline constexpr DWORD WHITENESS = 0x00FF0062u;
inline constexpr DWORD LAYOUT_RTL = 0x00000001u;
inline constexpr DWORD LAYOUT_BITMAPORIENTATIONPRESERVED = 0x00000008u;
inline constexpr DWORD GDI_ERROR_LAYOUT = 0xFFFFFFFFu;

// Fills the rectangle with the selected brush (PATCOPY; the white brush
// when none is selected), black or white; FALSE for another operation.
BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);
// The previous layout, GDI_ERROR_LAYOUT for no context.
DWORD SetLayout(HDC dc, DWORD layout);
DWORD GetLayout(HDC dc);
using SETLAYOUTPROC = DWORD (*)(HDC dc, DWORD layout);

// Painting a window: its context (GetDC's) for the length of WM_PAINT.
struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);

namespace kvwin {

// Enters "GDI32.DLL" with its "SetLayout" among the machine's modules; a
// test of an older system removes it again.
void InstallGdi32Module();
void RemoveGdi32Module();

}  // namespace kvwin
