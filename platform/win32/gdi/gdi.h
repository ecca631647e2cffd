// GDI of the stand-in layer: device contexts, fonts and bitmaps.
//
// A printer context whose driver is installed on the machine goes through
// the engine stand-in (kvgdi::PrinterDC) into the driver, so its job is the
// driver's own stream, spooled at EndDoc. Text reaches the driver as the
// glyph images of the selected font (FreeType over the DejaVu faces), and
// bitmaps as images. A printer without an installed driver gets a
// recording context instead, whose calls are kept as lines of text
// (PrinterCallRecords), as is a connection, whose printer is another
// machine's; memory contexts hold a bitmap and draw nothing.
#pragma once

#include <string>
#include <vector>

#include "platform/ddi/gdi/engobj.h"
#include "platform/ddi/winddi.h"
#include "platform/win32/base/wingdi.h"
#include "platform/win32/window/winuser.h"

// The engine's header shares HBITMAP, SIZE and the technology values.
struct HDC__;
using HDC = HDC__*;
using HGDIOBJ = void*;
struct HFONT__;
using HFONT = HFONT__*;
using COLORREF = DWORD;

struct LOGFONTA {
  LONG lfHeight;
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  CHAR lfFaceName[LF_FACESIZE];
};
static_assert(sizeof(LOGFONTA) == 60);

struct TEXTMETRICA {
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
  BYTE tmFirstChar;
  BYTE tmLastChar;
  BYTE tmDefaultChar;
  BYTE tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
};

struct BITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits;
};

struct DOCINFOA {
  int cbSize;
  LPCSTR lpszDocName;
  LPCSTR lpszOutput;
  LPCSTR lpszDatatype;
  DWORD fwType;
};
// The record's size on the system the format comes from; StartDocA takes
// this or the structure's own size.
inline constexpr int kDocInfoSize = 20;

// GetDeviceCaps indices.
inline constexpr int TECHNOLOGY = 2;
inline constexpr int HORZSIZE = 4;
inline constexpr int VERTSIZE = 6;
inline constexpr int HORZRES = 8;
inline constexpr int VERTRES = 10;
inline constexpr int BITSPIXEL = 12;
inline constexpr int PLANES = 14;
inline constexpr int LOGPIXELSX = 88;
inline constexpr int LOGPIXELSY = 90;
inline constexpr int PHYSICALWIDTH = 110;
inline constexpr int PHYSICALHEIGHT = 111;
inline constexpr int PHYSICALOFFSETX = 112;
inline constexpr int PHYSICALOFFSETY = 113;

// Text alignment.
// DT_RASPRINTER comes with the engine objects.
inline constexpr int DT_RASDISPLAY = 1;

inline constexpr UINT TA_NOUPDATECP = 0;
inline constexpr UINT TA_LEFT = 0;
inline constexpr UINT TA_RIGHT = 2;
inline constexpr UINT TA_CENTER = 6;
inline constexpr UINT TA_TOP = 0;
inline constexpr UINT TA_BOTTOM = 8;
inline constexpr UINT TA_BASELINE = 24;
inline constexpr UINT TA_RTLREADING = 256;
inline constexpr UINT GDI_ERROR = 0xFFFFFFFFu;

// Fonts.
inline constexpr LONG FW_NORMAL = 400;
inline constexpr LONG FW_BOLD = 700;
inline constexpr BYTE OUT_DEFAULT_PRECIS = 0;
inline constexpr BYTE CLIP_DEFAULT_PRECIS = 0;
inline constexpr BYTE DEFAULT_QUALITY = 0;
inline constexpr BYTE DEFAULT_PITCH = 0;
inline constexpr BYTE FIXED_PITCH = 1;
inline constexpr BYTE VARIABLE_PITCH = 2;
inline constexpr BYTE FF_DONTCARE = 0x00;
inline constexpr BYTE FF_ROMAN = 0x10;
inline constexpr BYTE FF_SWISS = 0x20;
inline constexpr BYTE FF_MODERN = 0x30;

// Raster operations and images.
inline constexpr DWORD SRCCOPY = 0x00CC0020u;
inline constexpr UINT IMAGE_BITMAP = 0;
inline constexpr UINT LR_DEFAULTCOLOR = 0x0000;
inline constexpr UINT LR_LOADFROMFILE = 0x0010;
inline constexpr UINT LR_DEFAULTSIZE = 0x0040;
inline constexpr UINT LR_CREATEDIBSECTION = 0x2000;
inline constexpr WORD kRtBitmap = 2;

// Contexts. CreateDCA/W take a printer's name as the device (the driver
// name is ignored, as the system does); an unknown printer answers null.
HDC CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR output, const void* devMode);
HDC CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR output, const DEVMODEW* devMode);
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
int GetDeviceCaps(HDC dc, int index);

// Documents and pages: StartDoc answers the job id (> 0) or <= 0; the page
// calls answer > 0 or <= 0. A document is spooled at EndDoc; AbortDoc
// drops it.
int StartDocA(HDC dc, const DOCINFOA* info);
int StartPage(HDC dc);
int EndPage(HDC dc);
int EndDoc(HDC dc);
int AbortDoc(HDC dc);

// Objects.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
BOOL DeleteObject(HGDIOBJ object);
int GetObjectA(HGDIOBJ object, int size, LPVOID out);
HFONT CreateFontIndirectA(const LOGFONTA* font);
HFONT CreateFontIndirectW(const LOGFONTW* font);

// Text, in the ANSI code page for the A forms.
UINT SetTextAlign(HDC dc, UINT align);
UINT GetTextAlign(HDC dc);
BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics);
BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int length, SIZE* size);
BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int length, SIZE* size);
BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int length);
BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int length);

// Bitmaps: a resource of type RT_BITMAP (a DIB: header, colour table,
// rows), or with LR_LOADFROMFILE a .bmp file; 1, 4, 8, 24 and 32 bits,
// uncompressed.
HANDLE LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int width, int height, UINT flags);
// The module file and resource number a bitmap was loaded from by number;
// false for any other bitmap.
bool KvBitmapSource(HGDIOBJ bitmap, std::u16string* module, WORD* id);
BOOL StretchBlt(HDC target, int x, int y, int width, int height, HDC source, int sourceX,
                int sourceY, int sourceWidth, int sourceHeight, DWORD rop);

namespace kvwin {

// Device values of a printer whose driver is not installed (a recording
// context), kept with the machine; `failAt` names a call ("StartDoc",
// "StartPage", "EndPage", "EndDoc") that then fails, for tests of a
// program's error paths. The printer name is compared without case.
struct PrinterCaps {
  int logPixelsX = 300;
  int logPixelsY = 300;
  int physicalWidth = 2550;
  int physicalHeight = 3300;
  int physicalOffsetX = 50;
  int physicalOffsetY = 50;
  int horzRes = 2450;
  int vertRes = 3200;
  std::string failAt;
};
void SetRecordingPrinterCaps(const std::u16string& printer, const PrinterCaps& caps);

// The calls on the contexts of a printer since the last reset (on every
// printer context, the driver's too), one line each (numbers in decimal, texts in UTF-8 within
// quotes):
//   StartDoc "<name>" | StartPage | EndPage | EndDoc | AbortDoc
//   Font <height> <weight> <pitch and family> "<face>"   (at each select)
//   Align <alignment>
//   Text <x> <y> "<text>"
//   Image <x> <y> <width> <height> <source width> <source height>
//   Escape <code, 8 hex digits> "<input>"     (ExtEscape; DrawEscape the same)
// (in an escape's input, bytes outside 32-126, the quote and the backslash
// are written \xNN)
const std::vector<std::string>& PrinterCallRecords(const std::u16string& printer);

// A document's job is spooled as kvspool::SpoolJobs() lists it: the
// driver's job stream, or for a recording context its lines joined by
// newlines. ResetGdi deletes the queued jobs.
void ResetGdi();

// The host folder of the driver modules: KV_DRIVER_DIR, else the program's
// own folder. A driver installed by file name (such as "kvdrvgfx") is
// loaded from lib<name>.so there.
std::string DriverFolder();

}  // namespace kvwin
