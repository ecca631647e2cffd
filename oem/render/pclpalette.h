// The PCL palettes the plug-in keeps for its kinds of output, and the
// entries and foreground colour of the raster it sends.
//
//   palette control  ESC&p<id>i6c<id>S   (id, copy the active one, select)
//   configure image  ESC*v6W <space> <encoding> <bits> 8 8 8
//   entry            ESC*v<r>a<g>b<b>c<index>I
//   foreground       ESC*v0t<index>S
#pragma once

#include <cstdint>

#include "platform/ddi/winddi.h"
#include "platform/unidrv/renderoem.h"

struct RasterColorState;

// Palette kinds: 1, 4 and 8 bits indexed; 4 to 6 direct.
inline constexpr int32_t kPaletteIndexed1 = 1, kPaletteIndexed4 = 2, kPaletteIndexed8 = 3,
                         kPaletteDirect = 5;

// ESC&p#S unless the palette is the current one; a change of the palette's
// kind forgets the foreground colour.
bool SelectPclPalette(PDEVOBJ device, int32_t id);

// Makes palette `id` (5 to 9 are first copied from the active palette and
// selected) and configures its image data for the kind.
bool CreatePclPalette(PDEVOBJ device, int32_t id, uint8_t colorSpace, int32_t kind);
// Selects the raster palette of an engine bitmap format; the first raster
// of a page makes the palettes first and sends the photo colour maps.
bool SetupRasterPalette(PDEVOBJ device, ULONG format);
// Forgets every programmed entry.
void ResetPaletteCache(PDEVOBJ device);
// Programs the entries an indexed bitmap needs: its translation's table,
// or white and the brush's colour without one.
bool LoadBitmapPalette(PDEVOBJ device, XLATEOBJ* translation, RasterColorState& raster,
                       ULONG format, BRUSHOBJ* brush);
// The foreground colour of the raster (GDI 0x00BBGGRR).
bool SelectRasterColor(PDEVOBJ device, RasterColorState& raster, uint32_t colour);
// The brush's colour as the foreground (black for text as black unless
// white; black without a brush).
bool SelectBrushColor(PDEVOBJ device, BRUSHOBJ* brush, POINTL* brushOrigin,
                      RasterColorState& raster, ULONG format);
