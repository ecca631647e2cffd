// Screen drawing of the stand-in GDI: window contexts over a bitmap surface
// per window, stock objects, pens and brushes, lines, polygons, focus
// rectangles and 3-D edges, flood fills, monochrome bitmaps and the mask
// blits, text on memory contexts through FreeType, and the window's pixels
// written as PNG with cairo. Pixels are exact (no antialiasing), as the
// system's raster drawing is.
//
// Every drawing call on a window's context is also kept as a line of that
// window's record (WindowDrawRecords), numbers in decimal, colours as
// #RRGGBB, texts in UTF-8 within quotes:
//   FillRect <l> <t> <r> <b> <colour>       Line <x0> <y0> <x1> <y1> <colour> <style>
//   Polygon <points> <fill or -> <pen or -> FocusRect <l> <t> <r> <b>
//   Edge <l> <t> <r> <b> <edge> <flags>     FloodFill <x> <y> <colour> <type>
//   Blit <x> <y> <w> <h> <rop, 8 hex digits> Text <x> <y> "<text>"
// (coordinates as the caller gave them, in logical units). Text follows
// its font's escapement (tenths of a degree, counter-clockwise).
#pragma once

#include <string>
#include <vector>

#include "platform/win32/gdi/screen.h"

struct HPEN__;
using HPEN = HPEN__*;

inline constexpr int WHITE_BRUSH = 0;
inline constexpr int BLACK_BRUSH = 4;
inline constexpr int NULL_BRUSH = 5;
inline constexpr int WHITE_PEN = 6;
inline constexpr int BLACK_PEN = 7;
inline constexpr int NULL_PEN = 8;
inline constexpr int ANSI_FIXED_FONT = 11;
inline constexpr int DEFAULT_GUI_FONT = 17;
inline constexpr int PS_SOLID = 0;
inline constexpr int PS_DOT = 2;
inline constexpr int PS_NULL = 5;
inline constexpr UINT FLOODFILLBORDER = 0;
inline constexpr UINT FLOODFILLSURFACE = 1;
inline constexpr DWORD SRCAND = 0x008800C6u;
inline constexpr DWORD SRCINVERT = 0x00660046u;
inline constexpr DWORD SRCPAINT = 0x00EE0086u;
inline constexpr DWORD NOTSRCCOPY = 0x00330008u;
inline constexpr DWORD DSTINVERT = 0x00550009u;
inline constexpr UINT BDR_RAISEDOUTER = 0x1, BDR_SUNKENOUTER = 0x2;
inline constexpr UINT BDR_RAISEDINNER = 0x4, BDR_SUNKENINNER = 0x8;
inline constexpr UINT EDGE_RAISED = 0x5, EDGE_SUNKEN = 0xA;
inline constexpr UINT BF_RECT = 0xF;
inline constexpr UINT ODS_SELECTED = 0x0001;
inline constexpr UINT ODS_FOCUS = 0x0010;
inline constexpr int MM_ISOTROPIC = 7;
inline constexpr int MM_ANISOTROPIC = 8;

// A window's context draws into the window's surface (its client size,
// first filled with COLOR_BTNFACE); it keeps the surface between calls.
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
HGDIOBJ GetStockObject(int object);
HPEN CreatePen(int style, int width, COLORREF colour);
HBRUSH GetSysColorBrush(int index);
// A bitmap of one bit a pixel (white) or, with more, a compatible one.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name);
COLORREF SetBkColor(HDC dc, COLORREF colour);
COLORREF GetBkColor(HDC dc);
BOOL MoveToEx(HDC dc, int x, int y, POINT* previous);
// From the current point to (x, y), the end point not drawn.
BOOL LineTo(HDC dc, int x, int y);
BOOL Polygon(HDC dc, const POINT* points, int count);
// Inverts every other pixel of the rectangle's edges.
BOOL DrawFocusRect(HDC dc, const RECT* rect);
BOOL DrawEdge(HDC dc, RECT* rect, UINT edge, UINT flags);
BOOL ExtFloodFill(HDC dc, int x, int y, COLORREF colour, UINT type);
// The extents of MM_ISOTROPIC and MM_ANISOTROPIC (1 by 1 until set). In
// MM_ISOTROPIC a logical unit is as long across as down: the viewport
// extent on the axis of the larger scale shrinks to the other's. Drawing on
// memory and window contexts maps every point (device = (logical - window
// origin) x viewport extent / window extent + viewport origin); the other
// modes keep their units as pixels. BitBlt takes device pixels.
BOOL SetWindowExtEx(HDC dc, int x, int y, SIZE* previous);
BOOL SetViewportExtEx(HDC dc, int x, int y, SIZE* previous);
BOOL LPtoDP(HDC dc, POINT* points, int count);
BOOL DPtoLP(HDC dc, POINT* points, int count);

// The machine's font families (its TrueType faces), or the one family
// named; the callback's answer 0 stops the enumeration and is answered.
struct ENUMLOGFONTW {
  LOGFONTW elfLogFont;
  WCHAR elfFullName[64];
  WCHAR elfStyle[32];
};
struct TEXTMETRICW;
inline constexpr DWORD TRUETYPE_FONTTYPE = 0x0004;
using FONTENUMPROCW = int (*)(const ENUMLOGFONTW* font, const TEXTMETRICW* metrics, DWORD type,
                              LPARAM param);
int EnumFontFamiliesW(HDC dc, LPCWSTR family, FONTENUMPROCW proc, LPARAM param);
// The machine's fonts, or those of one face name: each TrueType family is
// one face here.
int EnumFontsW(HDC dc, LPCWSTR face, FONTENUMPROCW proc, LPARAM param);

namespace kvwin {

class DcObject;
// TextOutW on a memory context.
BOOL TextIntoMemory(HDC handle, DcObject& dc, int x, int y, const std::u16string& text);

// The drawing calls on the window's contexts since the last reset.
std::vector<std::string> WindowDrawRecords(HWND window);
// Adds a line to the record of a window context's window (nothing for
// another context).
void RecordWindowDraw(HDC dc, const std::string& line);
// The window's surface as PNG (its client size); false when it has none
// or the file cannot be written.
bool WriteWindowPng(HWND window, const std::string& path);
// A pixel of the window's surface (CLR_INVALID outside or without one).
COLORREF WindowPixel(HWND window, int x, int y);
// Forgets the window surfaces and their records (between tests).
void ResetWindowSurfaces();

}  // namespace kvwin
