// The universal driver's rendering side as its plug-ins see it: the device
// object handed to every call and the driver's table of helper calls.
#pragma once

#include "platform/com/objbase.h"
#include "platform/ddi/winddi.h"
#include "platform/win32/base/windef.h"
#include "platform/win32/base/wingdi.h"

struct DEVOBJ;
using PDEVOBJ = DEVOBJ*;

// The helper calls the driver offers through the device object.
struct DRVPROCS {
  // Bytes into the job; answers the count written.
  DWORD (*DrvWriteSpoolBuf)(PDEVOBJ device, const void* buffer, DWORD size);
  // Cursor moves in the driver's units; answer the residue.
  INT (*DrvXMoveTo)(PDEVOBJ device, INT x, DWORD flags);
  INT (*DrvYMoveTo)(PDEVOBJ device, INT y, DWORD flags);
  // The current option keyword of a printer-description feature.
  BOOL(*DrvGetDriverSetting)
  (PVOID driver, const char* feature, PVOID output, DWORD size, DWORD* needed,
   DWORD* optionsReturned);
  BOOL(*DrvGetStandardVariable)
  (PDEVOBJ device, DWORD index, PVOID buffer, DWORD size, DWORD* needed);
  BOOL(*DrvUnidriverTextOut)
  (SURFOBJ* surface, STROBJ* text, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra, RECTL* opaque,
   BRUSHOBJ* fore, BRUSHOBJ* back, POINTL* origin, ULONG mix);
};

// What the driver hands the plug-in for one enabled device context.
struct DEVOBJ {
  DWORD dwSize;
  PVOID pdevOEM;  // the plug-in's own device state
  HANDLE hEngine;
  HANDLE hPrinter;
  HANDLE hOEM;
  DEVMODEW* pPublicDM;
  PVOID pOEMDM;  // the plug-in's private device mode
  const DRVPROCS* pDrvProcs;
};

// Cursor-move flags of DrvXMoveTo / DrvYMoveTo.
inline constexpr DWORD MV_UPDATE = 0x0001;
inline constexpr DWORD MV_RELATIVE = 0x0002;
inline constexpr DWORD MV_GRAPHICS = 0x0004;
inline constexpr DWORD MV_PHYSICAL = 0x0008;
inline constexpr DWORD MV_SENDXMOVECMD = 0x0010;
inline constexpr DWORD MV_SENDYMOVECMD = 0x0020;

// --- Device fonts -------------------------------------------------------

struct UNIFONTOBJ;
using PUNIFONTOBJ = UNIFONTOBJ*;

// What a plug-in may ask of a device font through its information callback.
inline constexpr DWORD UFO_GETINFO_FONTOBJ = 1;
inline constexpr DWORD UFO_GETINFO_STDVARIABLE = 6;

// Standard font variables.
inline constexpr DWORD FNT_INFO_FONTHEIGHT = 4;
inline constexpr DWORD FNT_INFO_FONTWIDTH = 5;

// The record of a standard-variable query: its size, the number of
// variables, and each variable's id with room for its value.
struct GETINFO_STDVAR {
  DWORD dwSize;
  DWORD dwNumOfVariable;
  struct {
    DWORD dwStdVarID;
    LONG lStdVariable;
  } StdVar[1];
};
static_assert(sizeof(GETINFO_STDVAR) == 16);

// A device font as the driver hands it to the plug-in.
struct UNIFONTOBJ {
  ULONG ulFontID;
  DWORD dwFlags;
  void* pIFIMetrics;
  BOOL (*pfnGetInfo)(PUNIFONTOBJ font, DWORD kind, PVOID data, DWORD size, DWORD* needed);
};

// A command of the printer description: its bytes.
struct FINVOCATION {
  DWORD dwCount;
  const BYTE* pubCommand;
};

// --- The plug-in interfaces ----------------------------------------------

// {D67EBBF1-78BF-11D1-9480-00A0C90640B8}: the driver's services to a
// rendering plug-in.
inline constexpr IID IID_IPrintOemDriverUni = {
    0xD67EBBF1, 0x78BF, 0x11D1, {0x94, 0x80, 0x00, 0xA0, 0xC9, 0x06, 0x40, 0xB8}};
// {D67EBBF0-78BF-11D1-9480-00A0C90640B8}: a rendering plug-in.
inline constexpr IID IID_IPrintOemUni = {
    0xD67EBBF0, 0x78BF, 0x11D1, {0x94, 0x80, 0x00, 0xA0, 0xC9, 0x06, 0x40, 0xB8}};

// Data types of DrvGetGPDData.
inline constexpr DWORD GPD_OEMCUSTOMDATA = 1;

// The driver's services, in the published slot order.
struct IPrintOemDriverUni : IUnknown {
  virtual HRESULT DrvGetDriverSetting(PVOID driver, const char* feature, PVOID output, DWORD size,
                                      DWORD* needed, DWORD* optionsReturned) = 0;
  virtual HRESULT DrvWriteSpoolBuf(PDEVOBJ device, const void* buffer, DWORD size,
                                   DWORD* written) = 0;
  virtual HRESULT DrvXMoveTo(PDEVOBJ device, INT x, DWORD flags, INT* residue) = 0;
  virtual HRESULT DrvYMoveTo(PDEVOBJ device, INT y, DWORD flags, INT* residue) = 0;
  virtual HRESULT DrvGetStandardVariable(PDEVOBJ device, DWORD index, PVOID buffer, DWORD size,
                                         DWORD* needed) = 0;
  virtual HRESULT DrvGetGPDData(PDEVOBJ device, DWORD type, PVOID input, PVOID buffer, DWORD size,
                                DWORD* needed) = 0;
  virtual HRESULT DrvUniTextOut(SURFOBJ* surface, STROBJ* text, FONTOBJ* font, CLIPOBJ* clip,
                                RECTL* extra, RECTL* opaque, BRUSHOBJ* fore, BRUSHOBJ* back,
                                POINTL* origin, ULONG mix) = 0;

 protected:
  ~IPrintOemDriverUni() = default;
};

struct OEMDMPARAM;

// A rendering plug-in, in the published slot order.
struct IPrintOemUni : IUnknown {
  virtual HRESULT GetInfo(DWORD mode, PVOID buffer, DWORD size, DWORD* needed) = 0;
  virtual HRESULT DevMode(DWORD mode, OEMDMPARAM* param) = 0;
  virtual HRESULT EnableDriver(DWORD version, DWORD size, DRVENABLEDATA* data) = 0;
  virtual HRESULT DisableDriver() = 0;
  virtual HRESULT EnablePDEV(PDEVOBJ device, PWSTR printerName, ULONG patternCount, HSURF* patterns,
                             ULONG gdiInfoSize, GDIINFO* gdiInfo, ULONG devInfoSize,
                             DEVINFO* devInfo, DRVENABLEDATA* driverData, PVOID* state) = 0;
  virtual HRESULT DisablePDEV(PDEVOBJ device) = 0;
  virtual HRESULT ResetPDEV(PDEVOBJ oldDevice, PDEVOBJ newDevice) = 0;
  virtual HRESULT PublishDriverInterface(IUnknown* services) = 0;
  virtual HRESULT GetImplementedMethod(const char* name) = 0;
  virtual HRESULT DriverDMS(PVOID device, PVOID buffer, DWORD size, DWORD* needed) = 0;
  virtual HRESULT CommandCallback(PDEVOBJ device, DWORD id, DWORD count, DWORD* params,
                                  INT* result) = 0;
  virtual HRESULT ImageProcessing(PDEVOBJ device, BYTE* source, void* header, BYTE* colors,
                                  DWORD callbackId, void* params, BYTE** out) = 0;
  virtual HRESULT FilterGraphics(PDEVOBJ device, BYTE* data, DWORD size) = 0;
  virtual HRESULT Compression(PDEVOBJ device, BYTE* in, BYTE* out, DWORD inSize, DWORD outSize,
                              INT* result) = 0;
  virtual HRESULT HalftonePattern(PDEVOBJ device, BYTE* pattern, DWORD width, DWORD height,
                                  DWORD count, DWORD callbackId, BYTE* resource,
                                  DWORD resourceSize) = 0;
  virtual HRESULT MemoryUsage(PDEVOBJ device, void* usage) = 0;
  virtual HRESULT TTYGetInfo(PDEVOBJ device, DWORD index, PVOID output, DWORD size,
                             DWORD* needed) = 0;
  virtual HRESULT DownloadFontHeader(PDEVOBJ device, PUNIFONTOBJ font, DWORD* result) = 0;
  virtual HRESULT DownloadCharGlyph(PDEVOBJ device, PUNIFONTOBJ font, HGLYPH glyph, DWORD* width,
                                    DWORD* result) = 0;
  virtual HRESULT TTDownloadMethod(PDEVOBJ device, PUNIFONTOBJ font, DWORD* result) = 0;
  virtual HRESULT OutputCharStr(PDEVOBJ device, PUNIFONTOBJ font, DWORD type, DWORD count,
                                PVOID glyphs) = 0;
  virtual HRESULT SendFontCmd(PDEVOBJ device, PUNIFONTOBJ font, const FINVOCATION* invocation) = 0;
  virtual HRESULT TextOutAsBitmap(SURFOBJ* surface, STROBJ* text, FONTOBJ* font, CLIPOBJ* clip,
                                  RECTL* extra, RECTL* opaque, BRUSHOBJ* fore, BRUSHOBJ* back,
                                  POINTL* origin, ULONG mix) = 0;

 protected:
  ~IPrintOemUni() = default;
};
