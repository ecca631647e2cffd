// The raster hooks of colour vector mode and the raster writer behind
// them: a bitmap's rows at the destination as PCL raster graphics.
//
//   ESC*p#X ESC*p#Y  ESC*t#h#V (destination, decipoints)  ESC*r#s#T
//   ESC*r3A  { ESC*b#M ESC*b#W row }  ESC*rC
//
// Rows go out in the source's bits for 1-, 4- and 8-bit bitmaps and as
// 24-bit RGB for 16-, 24- and 32-bit ones, each padded to 4 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/ddi/gdi/engobj.h"
#include "platform/ddi/winddi.h"
#include "platform/unidrv/renderoem.h"

// How a colour translation turns a direct source's pixels into the rows'
// red, green and blue, probed with each byte alone: bit 4 exchanges the
// first and third bytes, bit 8 keeps the bytes as they are, and neither
// translates each pixel through the engine. Sources of 15 bits or fewer
// need nothing special.
inline constexpr uint32_t kTranslationNone = 0, kTranslationEngine = 2, kTranslationSwap = 6,
                          kTranslationCopy = 10;
inline constexpr uint32_t kTranslationSwapsRedBlue = 4, kTranslationKeepsBytes = 8;
uint32_t ClassifyTranslation(XLATEOBJ* translation, int bits);

// Bytes of an output row of `width` pixels of `bits` each.
size_t RasterRowBytes(LONG width, int bits);

// The destination size in decipoints at the device mode's resolution (150,
// 600 or 1200 dpi, else 300).
SIZEL DestinationDecipoints(PDEVOBJ device, LONG width, LONG height);

// Sends the source's extent at sourcePoint to the destination point,
// stretched to destWidth x destHeight, inside the clip.
bool SendBitmap(PDEVOBJ device, SURFOBJ* source, BRUSHOBJ* brush, POINTL destination,
                SIZEL sourceExtent, POINTL sourcePoint, LONG destWidth, LONG destHeight,
                CLIPOBJ* clip, XLATEOBJ* translation, POINTL* brushOrigin);
// One rectangle of the bitmap at its own size, each row with the smallest
// compression.
bool SendBitmapRect(PDEVOBJ device, SURFOBJ* source, const RECTL& rect, POINTL sourcePoint,
                    XLATEOBJ* translation);

BOOL OemBitBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
               XLATEOBJ* translation, RECTL* targetRect, POINTL* sourcePoint, POINTL* maskPoint,
               BRUSHOBJ* brush, POINTL* brushOrigin, ROP4 rop4);
BOOL OemCopyBits(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* translation,
                 RECTL* targetRect, POINTL* sourcePoint);
BOOL OemStretchBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
                   XLATEOBJ* translation, COLORADJUSTMENT* adjustment, POINTL* halftoneOrigin,
                   RECTL* targetRect, RECTL* sourceRect, POINTL* maskPoint, ULONG mode);
BOOL OemStretchBltROP(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
                      XLATEOBJ* translation, COLORADJUSTMENT* adjustment, POINTL* halftoneOrigin,
                      RECTL* targetRect, RECTL* sourceRect, POINTL* maskPoint, ULONG mode,
                      BRUSHOBJ* brush, DWORD rop4);
