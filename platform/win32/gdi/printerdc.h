// Printer contexts of the stand-in GDI beyond drawing: the driver's
// document events around the context's life (through the spooler's
// DocumentEvent, which reaches the printer's user-interface library),
// escapes to the driver, and the context state a caller saves, changes and
// restores around its own drawing (clip, text colour, mapping and graphics
// modes, origins, character extra).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/gdi/gdi.h"
#include "platform/win32/window/controls.h"

struct DOCINFOW {
  int cbSize;
  LPCWSTR lpszDocName;
  LPCWSTR lpszOutput;
  LPCWSTR lpszDatatype;
  DWORD fwType;
};

inline constexpr int GM_COMPATIBLE = 1, GM_ADVANCED = 2;
inline constexpr int MM_TEXT = 1;
inline constexpr int NULLREGION = 1, SIMPLEREGION = 2, COMPLEXREGION = 3, RGN_ERROR = 0;
inline constexpr UINT ETO_OPAQUE = 0x2, ETO_CLIPPED = 0x4;

int StartDocW(HDC dc, const DOCINFOW* info);
// A printer context over a driver takes the new device mode between
// documents (the driver's user interface hears of it before and after);
// inside a document, or when the driver refuses the mode, null and the
// context keeps its mode. Other contexts are answered as they are.
HDC ResetDCW(HDC dc, const DEVMODEW* devMode);

// An escape to the context's driver (DrvEscape) and a drawing escape
// (DrvDrawEscape); a context without a driver answers 0.
int ExtEscape(HDC dc, int escape, int inSize, LPCSTR in, int outSize, LPSTR out);
int DrawEscape(HDC dc, int escape, int inSize, LPCSTR in);

// The saved state: font, alignment, background mode, text colour, clip,
// modes, origins and character extra. SaveDC answers the new level (> 0);
// RestoreDC takes a level or a negative count back from the top.
int SaveDC(HDC dc);
BOOL RestoreDC(HDC dc, int saved);
// Narrows the clip to the rectangle (right and bottom excluded); answers
// the region kind, NULLREGION when nothing is left.
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
COLORREF SetTextColor(HDC dc, COLORREF colour);
COLORREF GetTextColor(HDC dc);
int SetMapMode(HDC dc, int mode);
int GetMapMode(HDC dc);
int SetGraphicsMode(HDC dc, int mode);
int GetGraphicsMode(HDC dc);
BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* previous);
BOOL SetWindowOrgEx(HDC dc, int x, int y, POINT* previous);
int SetTextCharacterExtra(HDC dc, int extra);
int GetTextCharacterExtra(HDC dc);
// Text at a point, as TextOutW draws it; ETO_CLIPPED with a rectangle
// clips to it, character advances are not taken.
BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                 const INT* dx);

namespace kvgdi {
class PrinterDriver;
class PrinterDC;
}  // namespace kvgdi

namespace kvwin {

class DcObject;

// A printer context over a driver the caller has loaded (an in-process
// host), with the document events of CreateDCW: the printer opened by
// name, its default device mode when none is given. Null on failure (the
// last error set).
HDC CreatePrinterDC(const kvgdi::PrinterDriver& driver, const std::u16string& printer,
                    const DEVMODEW* devMode);
// The same for an information context: it answers questions (device
// capabilities, escapes) but prints no document.
HDC CreatePrinterIC(const kvgdi::PrinterDriver& driver, const std::u16string& printer,
                    const DEVMODEW* devMode);
// The engine side of a printer context over a driver, or null.
kvgdi::PrinterDC* DriverContext(HDC dc);

// The steps CreateDCW, the document calls and DeleteDC take.
// Makes the driver's context for `dc` (already entered in the handle
// table) between CREATEDCPRE and CREATEDCPOST; false when the driver or
// the user interface refused (the last error set).
bool OpenDriverContext(DcObject& dc, HDC handle, const kvgdi::PrinterDriver& driver,
                       const std::vector<uint8_t>& devMode, bool information = false);
// A document event of a driver's context; 0 for other contexts.
int SendDocumentEvent(DcObject& dc, HDC handle, int event, ULONG inSize, const void* in,
                      ULONG outSize = 0, void* out = nullptr);
// Forgets the context's saved state (DeleteDC).
void ForgetContextState(HDC dc);
// The context's clip rectangle, when one was set (IntersectClipRect).
bool ContextClip(HDC dc, RECT* clip);
// Sets the context's clip rectangle, or removes it when null (SelectClipRgn).
void SetContextClip(HDC dc, const RECT* clip);
// The context's mapping mode and its viewport and window origins.
void ContextMapping(HDC dc, int* mode, POINT* viewport, POINT* window);

}  // namespace kvwin
