// The universal driver's rendering side as its plug-ins see it: the device
// object handed to every call and the driver's table of helper calls.
#pragma once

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
