// The 23 display-driver entries the plug-in hooks, in the order of its hook
// table: their positions in the device state's saved functions, their
// engine indices and their signatures.
#pragma once

#include "oem/render/oempdev.h"
#include "platform/ddi/gdi/engobj.h"
#include "platform/ddi/winddi.h"
#include "platform/unidrv/renderoem.h"

enum HookPosition : int {
  kHookRealizeBrush = 0,
  kHookDitherColor = 1,
  kHookCopyBits = 2,
  kHookBitBlt = 3,
  kHookStretchBlt = 4,
  kHookStretchBltROP = 5,
  kHookPlgBlt = 6,
  kHookTransparentBlt = 7,
  kHookAlphaBlend = 8,
  kHookGradientFill = 9,
  kHookTextOut = 10,
  kHookStrokePath = 11,
  kHookFillPath = 12,
  kHookStrokeAndFillPath = 13,
  kHookPaint = 14,
  kHookLineTo = 15,
  kHookStartPage = 16,
  kHookSendPage = 17,
  kHookEscape = 18,
  kHookStartDoc = 19,
  kHookEndDoc = 20,
  kHookNextBand = 21,
  kHookStartBanding = 22,
};

// The engine index of each position.
inline constexpr ULONG kHookDdiIndex[kHookCount] = {
    INDEX_DrvRealizeBrush, INDEX_DrvDitherColor,       INDEX_DrvCopyBits,
    INDEX_DrvBitBlt,       INDEX_DrvStretchBlt,        INDEX_DrvStretchBltROP,
    INDEX_DrvPlgBlt,       INDEX_DrvTransparentBlt,    INDEX_DrvAlphaBlend,
    INDEX_DrvGradientFill, INDEX_DrvTextOut,           INDEX_DrvStrokePath,
    INDEX_DrvFillPath,     INDEX_DrvStrokeAndFillPath, INDEX_DrvPaint,
    INDEX_DrvLineTo,       INDEX_DrvStartPage,         INDEX_DrvSendPage,
    INDEX_DrvEscape,       INDEX_DrvStartDoc,          INDEX_DrvEndDoc,
    INDEX_DrvNextBand,     INDEX_DrvStartBanding};

using PFN_DrvStartDoc = BOOL (*)(SURFOBJ*, LPWSTR, DWORD);
using PFN_DrvEndDoc = BOOL (*)(SURFOBJ*, FLONG);
using PFN_DrvStartPage = BOOL (*)(SURFOBJ*);
using PFN_DrvSendPage = BOOL (*)(SURFOBJ*);
using PFN_DrvNextBand = BOOL (*)(SURFOBJ*, POINTL*);
using PFN_DrvStartBanding = BOOL (*)(SURFOBJ*, POINTL*);
using PFN_DrvDitherColor = ULONG (*)(DHPDEV, ULONG, ULONG, ULONG*);

// The device object behind a surface the engine hands a hook.
inline PDEVOBJ DeviceOfSurface(SURFOBJ* surface) {
  return surface ? static_cast<PDEVOBJ>(surface->dhpdev) : nullptr;
}

// The plug-in's page and banding hooks.
BOOL OemStartDoc(SURFOBJ* surface, LPWSTR documentName, DWORD jobId);
BOOL OemStartPage(SURFOBJ* surface);
BOOL OemSendPage(SURFOBJ* surface);
BOOL OemEndDoc(SURFOBJ* surface, FLONG flags);
BOOL OemNextBand(SURFOBJ* surface, POINTL* point);
BOOL OemStartBanding(SURFOBJ* surface, POINTL* point);
ULONG OemDitherColor(DHPDEV device, ULONG mode, ULONG color, ULONG* dither);
// The path hooks draw in KV-GL/2 when the device draws vectors; the other
// four hand the call to the driver once the printer is back in PCL.
BOOL OemFillPath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush,
                 POINTL* brushOrigin, MIX mix, FLONG options);
BOOL OemStrokePath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* transform,
                   BRUSHOBJ* brush, POINTL* brushOrigin, LINEATTRS* line, MIX mix);
BOOL OemStrokeAndFillPath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* transform,
                          BRUSHOBJ* strokeBrush, LINEATTRS* line, BRUSHOBJ* fillBrush,
                          POINTL* brushOrigin, MIX mix, FLONG options);
BOOL OemAlphaBlend(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* translation,
                   RECTL* targetRect, RECTL* sourceRect, void* blend);
BOOL OemGradientFill(SURFOBJ* target, CLIPOBJ* clip, XLATEOBJ* translation, void* vertices,
                     ULONG vertexCount, PVOID mesh, ULONG meshCount, RECTL* extents,
                     POINTL* ditherOrigin, ULONG mode);
BOOL OemPaint(SURFOBJ* surface, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin, MIX mix);
BOOL OemLineTo(SURFOBJ* surface, CLIPOBJ* clip, BRUSHOBJ* brush, LONG x1, LONG y1, LONG x2, LONG y2,
               RECTL* bounds, MIX mix);
// In colour vector mode the engine draws these blits itself.
BOOL OemPlgBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
               XLATEOBJ* translation, COLORADJUSTMENT* adjustment, POINTL* brushOrigin,
               POINTFIX* points, RECTL* sourceRect, POINTL* maskPoint, ULONG mode);
BOOL OemTransparentBlt(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* translation,
                       RECTL* targetRect, RECTL* sourceRect, ULONG transparentColour,
                       ULONG reserved);
