// Pattern brushes in KV-GL/2: the engine's pattern realised into a record
// of the plug-in's own (an indexed bitmap and its palette), which a fill or
// a line downloads as a raster-fill pattern whose pixels are pen numbers:
//
//   NP<n>;  PC<pen>,<r>,<g>,<b>; ...  RF<index>,<width>,<height>,<pen>,...;
//   AC<x>,<y>;  FT11,4; (fills)  or  SV2,3; (lines)
//
// The paints of solid brushes come from the pen caches.
#pragma once

#include <cstdint>

#include "oem/render/glemitter.h"
#include "platform/ddi/gdi/engobj.h"
#include "platform/ddi/winddi.h"
#include "platform/unidrv/renderoem.h"

// The bitmap of a realised brush: its pixels are palette indexes of 1, 4 or
// 8 bits, rows `step` bytes apart, and its palette 3 bytes an entry (red,
// green, blue for the vector palette).
struct RealizedPattern {
  BYTE* bits = nullptr;
  BYTE* bitsAgain = nullptr;
  ULONG size = 0;
  LONG width = 0;
  LONG height = 0;
  LONG step = 0;
  ULONG bitsPerPixel = 0;
  ULONG hasPalette = 0;
  ULONG reserved = 0;
  ULONG two = 2;
  ULONG paletteBits = 24;
  ULONG paletteCount = 0;
  BYTE* palette = nullptr;
};

// The record the engine keeps for a realised brush; the pixels and then the
// palette follow it in the same allocation.
struct RealizedBrush {
  ULONG uniq = 0;
  ULONG two = 2;
  LONG originX = 0;  // the brush origin of its last paint
  LONG originY = 0;
  RealizedPattern* bitmap = nullptr;
  ULONG hatch = 0;
  RealizedPattern pattern;
};

// Patterns of more colours cannot be indexed.
inline constexpr ULONG kMaxPatternColours = 256;

// The realisation hook. Monochrome devices leave it to the driver; else an
// indexed pattern keeps its pixels and takes its translation's table, and a
// 24-bit one is indexed by its colours. At 600 dpi and above the record
// holds the pattern at twice its size.
BOOL OemRealizeBrush(BRUSHOBJ* brush, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ* mask,
                     XLATEOBJ* translation, ULONG hatch);

// The pixel of the realised bitmap (its palette index), 0 outside it.
uint32_t RealizedPixel(const RealizedPattern& bitmap, LONG x, LONG y);
// Pens 0 to n-1 take the palette's colours (at least 12 pens).
bool ProgramPatternPens(PDEVOBJ device, const RealizedPattern& bitmap);
// The bitmap as raster-fill pattern `index`, one pen number a pixel.
bool DownloadRasterFill(PDEVOBJ device, const RealizedPattern& bitmap, int32_t index);
// ProgramPatternPens, then both pen caches start again.
bool LoadPatternPalette(PDEVOBJ device, const RealizedPattern& bitmap);

// The pen colour (red in the low byte) of a solid brush, by the device
// palette's format.
uint32_t BrushColor(PDEVOBJ device, const BRUSHOBJ& brush);
// The paints of a brush: none without one, a cached pen for a solid
// colour, a downloaded raster fill for a pattern (black when it cannot be
// realised, nothing when its bitmap is not indexed).
bool MakeLinePaint(PDEVOBJ device, VectorPaint* paint, const POINTL* brushOrigin, BRUSHOBJ* brush);
bool MakeFillPaint(PDEVOBJ device, VectorPaint* paint, const POINTL* brushOrigin, BRUSHOBJ* brush,
                   FLONG fillOptions);
