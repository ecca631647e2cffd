// The rendering driver's entry: DrvEnableDriver hands the engine the table
// of 26 driver functions, each a thin guarded call into the device behind
// the engine's handles; DrvDisableDriver takes everything down again.
#pragma once

#include "platform/ddi/gdi/engobj.h"
#include "platform/ddi/winddi.h"

// Declares what the engine and the tests can call. The engine finds two exported functions by name
// and the rest through kDriverFunctionTable, which DrvEnableDriver hands out. A PDEV handle from
// DrvEnablePDEV is needed before surfaces and jobs, and DrvDisablePDEV ends its life.
// ClassifySurface answers with a SurfaceClass that tells a drawing entry where its call goes.
class GNTDevice;

extern "C" {
// C linkage and default visibility keep the plain name exported for the loader. Answers 1 on
// success; on 0 the record's contents must not be relied on.
__attribute__((visibility("default"))) BOOL DrvEnableDriver(ULONG engineVersion, ULONG size,
                                                            DRVENABLEDATA* data);
// Also the counterpart of a refused or failed DrvEnableDriver, which may already have started the
// runtime.
__attribute__((visibility("default"))) void DrvDisableDriver();
}

// The 26 entries, in the table's order, with their engine indices.
inline constexpr ULONG kDriverFunctionCount = 26;
// The extern matters: a namespace-scope const array would otherwise have internal linkage and not
// be shared with the tests.
extern const DRVFN kDriverFunctionTable[kDriverFunctionCount];

// Results of ClassifySurface.
enum SurfaceClass : int32_t {
  // The surface pointer is left as it was and the device records the call.
  kRecordOnDevice = 0,
  // Also the answer for a null pointer or a null surface.
  kEngineSurface = 1,
  // The only result for which *surface has been replaced, now naming the band bitmap.
  kDrawIntoBand = 2,
  // The call should be rasterised but there is no bitmap; *surface is unchanged.
  kNoBandSurface = 4,
};
// Kinds of the question: 0 none, 2 text, 3 brush realisation, 4 paths and
// blits, 5 paint.
int32_t ClassifySurface(GNTDevice* device, SURFOBJ** surface, int32_t kind);

// The driver functions (also called directly by tests).
DHPDEV DrvEnablePDEV(DEVMODEW* devmode, LPWSTR logicalAddress, ULONG patternCount, HSURF* patterns,
                     ULONG capsSize, ULONG* gdiInfo, ULONG devInfoSize, DEVINFO* devInfo, HDEV hdev,
                     LPWSTR deviceName, HANDLE printer);
BOOL DrvResetPDEV(DHPDEV oldPdev, DHPDEV newPdev);
void DrvCompletePDEV(DHPDEV pdev, HDEV hdev);
// Frees the record behind the handle, so the handle must not be used afterwards, nor a surface
// that still leads to it.
void DrvDisablePDEV(DHPDEV pdev);
HSURF DrvEnableSurface(DHPDEV pdev);
void DrvDisableSurface(DHPDEV pdev);
BOOL DrvStartDoc(SURFOBJ* surface, LPWSTR documentName, DWORD jobId);
BOOL DrvEndDoc(SURFOBJ* surface, FLONG flags);
BOOL DrvStartPage(SURFOBJ* surface);
BOOL DrvSendPage(SURFOBJ* surface);
BOOL DrvRealizeBrush(BRUSHOBJ* brush, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ* mask,
                     XLATEOBJ* translation, ULONG hatch);
BOOL DrvStrokePath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* transform,
                   BRUSHOBJ* brush, POINTL* brushOrigin, LINEATTRS* line, MIX mix);
BOOL DrvFillPath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush,
                 POINTL* brushOrigin, MIX mix, FLONG options);
BOOL DrvStrokeAndFillPath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* transform,
                          BRUSHOBJ* strokeBrush, LINEATTRS* line, BRUSHOBJ* fillBrush,
                          POINTL* brushOrigin, MIX mix, FLONG options);
// Inside a watermark bracket on a rasterising device, the brush's colour is changed for the
// duration of the call and then restored, so the brush must be writable.
BOOL DrvPaint(SURFOBJ* surface, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin, MIX mix);
BOOL DrvBitBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
               XLATEOBJ* translation, RECTL* targetRect, POINTL* sourcePoint, POINTL* maskPoint,
               BRUSHOBJ* brush, POINTL* brushOrigin, ROP4 rop4);
BOOL DrvStretchBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
                   XLATEOBJ* translation, COLORADJUSTMENT* adjustment, POINTL* halftoneOrigin,
                   RECTL* targetRect, RECTL* sourceRect, POINTL* maskPoint, ULONG mode);
// A target that is not a device surface is filled with white over targetRect; the source is not
// read.
BOOL DrvCopyBits(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* translation,
                 RECTL* targetRect, POINTL* sourcePoint);
BOOL DrvTextOut(SURFOBJ* surface, STROBJ* string, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra,
                RECTL* opaque, BRUSHOBJ* foreground, BRUSHOBJ* opaqueBrush, POINTL* brushOrigin,
                MIX mix);
// Also deletes the consumer record attached to the font, so it has to run while the FONTOBJ still
// exists.
void DrvDestroyFont(FONTOBJ* font);
// The only surface entry that gives a meaningful answer for a null surface, and only for the
// face-name query.
ULONG DrvFontManagement(SURFOBJ* surface, FONTOBJ* font, ULONG mode, ULONG inSize, PVOID in,
                        ULONG outSize, PVOID out);
ULONG DrvEscape(SURFOBJ* surface, ULONG escape, ULONG inSize, PVOID in, ULONG outSize, PVOID out);
ULONG DrvDrawEscape(SURFOBJ* surface, ULONG escape, CLIPOBJ* clip, RECTL* rectangle, ULONG inSize,
                    PVOID in);
BOOL DrvStartBanding(SURFOBJ* surface, POINTL* origin);
BOOL DrvNextBand(SURFOBJ* surface, POINTL* origin);
ULONG DrvDitherColor(DHPDEV pdev, ULONG mode, ULONG colour, ULONG* dither);
