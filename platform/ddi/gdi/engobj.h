// The engine's path, clip, brush and colour-translation objects and the
// services a driver calls on them (PATHOBJ_*, CLIPOBJ_*, BRUSHOBJ_*,
// XLATEOBJ_*), with the makers the engine side of a printer context uses.
#pragma once

#include <vector>

#include "platform/ddi/winddi.h"

// --- Types and constants of the drawing calls ----------------------------

using MIX = ULONG;   // foreground binary raster operation, background in bits 8-15
using ROP4 = ULONG;  // foreground ROP3 low byte, background high byte

struct COLORADJUSTMENT {
  WORD caSize;
  WORD caFlags;
  WORD caIlluminantIndex;
  WORD caRedGamma;
  WORD caGreenGamma;
  WORD caBlueGamma;
  WORD caReferenceBlack;
  WORD caReferenceWhite;
  SHORT caContrast;
  SHORT caBrightness;
  SHORT caColorfulness;
  SHORT caRedGreenTint;
};

inline constexpr FLONG FP_ALTERNATEMODE = 1;
inline constexpr FLONG FP_WINDINGMODE = 2;
inline constexpr FLONG ED_ABORTDOC = 1;
inline constexpr ULONG DCR_SOLID = 0;
inline constexpr ULONG DCR_DRIVER = 1;
inline constexpr ULONG DCR_HALFTONE = 2;
inline constexpr ULONG QUERYESCSUPPORT = 8;
inline constexpr ULONG GETFACENAME = 513;
inline constexpr ULONG HS_HORIZONTAL = 0, HS_VERTICAL = 1, HS_FDIAGONAL = 2, HS_BDIAGONAL = 3,
                       HS_CROSS = 4, HS_DIAGCROSS = 5;
inline constexpr ULONG BLACKONWHITE = 1, COLORONCOLOR = 3, HALFTONE = 4;
inline constexpr ULONG DT_RASPRINTER = 2;
inline constexpr ULONG HT_FLAG_HAS_BLACK_DYE = 2;
// Text capabilities (GDIINFO::flTextCaps).
inline constexpr FLONG TC_OP_CHARACTER = 0x0001, TC_OP_STROKE = 0x0002, TC_CP_STROKE = 0x0004,
                       TC_CR_90 = 0x0008, TC_CR_ANY = 0x0010, TC_SF_X_YINDEP = 0x0020,
                       TC_SA_DOUBLE = 0x0040, TC_SA_INTEGER = 0x0080, TC_SA_CONTIN = 0x0100,
                       TC_EA_DOUBLE = 0x0200, TC_IA_ABLE = 0x0400, TC_UA_ABLE = 0x0800,
                       TC_SO_ABLE = 0x1000, TC_RA_ABLE = 0x2000, TC_VA_ABLE = 0x4000;

// --- Services a driver calls --------------------------------------------

PATHOBJ* EngCreatePath();
void EngDeletePath(PATHOBJ* path);
BOOL PATHOBJ_bMoveTo(PATHOBJ* path, POINTFIX point);
BOOL PATHOBJ_bPolyLineTo(PATHOBJ* path, POINTFIX* points, ULONG count);
BOOL PATHOBJ_bPolyBezierTo(PATHOBJ* path, POINTFIX* points, ULONG count);
BOOL PATHOBJ_bCloseFigure(PATHOBJ* path);
void PATHOBJ_vEnumStart(PATHOBJ* path);
// One run of points a call: flags, count and points valid until the next
// call; TRUE while more runs follow.
BOOL PATHOBJ_bEnum(PATHOBJ* path, PATHDATA* data);
void PATHOBJ_vGetBounds(PATHOBJ* path, RECTFX* bounds);

// A clip of complexity DC_TRIVIAL whose bounds the caller may set.
CLIPOBJ* EngCreateClip();
void EngDeleteClip(CLIPOBJ* clip);
// The number of rectangles, or 0xFFFFFFFF when more than the limit (0: no
// limit).
ULONG CLIPOBJ_cEnumStart(CLIPOBJ* clip, BOOL all, ULONG type, ULONG direction, ULONG limit);
// Fills an ENUMRECTS of `bytes` bytes; TRUE while more rectangles follow.
BOOL CLIPOBJ_bEnum(CLIPOBJ* clip, ULONG bytes, ULONG* buffer);
// The region as a path of its rectangles (EngDeletePath frees it).
PATHOBJ* CLIPOBJ_ppoGetPath(CLIPOBJ* clip);

PVOID BRUSHOBJ_pvAllocRbrush(BRUSHOBJ* brush, ULONG bytes);
PVOID BRUSHOBJ_pvGetRbrush(BRUSHOBJ* brush);
ULONG BRUSHOBJ_ulGetBrushColor(BRUSHOBJ* brush);

ULONG XLATEOBJ_iXlate(XLATEOBJ* translation, ULONG colour);
ULONG* XLATEOBJ_piVector(XLATEOBJ* translation);

// --- Makers of the engine side --------------------------------------------

namespace kvgdi {

// A clip of the rectangles: none is DC_TRIVIAL, one DC_RECT, more
// DC_COMPLEX (enumerated as rectangles). The bounds are their union.
CLIPOBJ* MakeClip(const std::vector<RECTL>& rectangles);

// A solid brush of 0x00RRGGBB, handed to the driver in the form of its
// palette (paletteMode: PAL_RGB puts red in the low byte); its realisation
// (if any) dies with it.
struct Brush : BRUSHOBJ {
  explicit Brush(ULONG colour, ULONG mode = PAL_BGR);
  ~Brush();
  Brush(const Brush&) = delete;
  Brush& operator=(const Brush&) = delete;
  std::vector<BYTE> realisation;
  ULONG paletteMode = PAL_BGR;

  // Pattern and hatch brushes (iSolidColor 0xFFFFFFFF; made by the makers
  // of engdraw.h). The engine's own image of the pattern: colours
  // 0x00RRGGBB and, for each pixel, whether it is foreground (1) or the
  // background of a hatch (0).
  LONG patternWidth = 0;
  LONG patternHeight = 0;
  std::vector<ULONG> patternColours;
  std::vector<BYTE> patternForeground;
  // What the driver is asked to realise: the hatch index (HS_*, 6 or more
  // for a pattern bitmap), the pattern bitmap (owned) and the translation
  // of its colours (a hatch's: foreground, background).
  ULONG hatch = 0;
  HSURF patternSurface = nullptr;
  std::vector<ULONG> translationEntries;
  XLATEOBJ translation{};
  // The driver's brush realisation and the surface it is asked for, called
  // by the first BRUSHOBJ_pvGetRbrush; none realises nothing.
  using RealizeFunction = BOOL (*)(BRUSHOBJ*, SURFOBJ*, SURFOBJ*, SURFOBJ*, XLATEOBJ*, ULONG);
  RealizeFunction realize = nullptr;
  SURFOBJ* realizeTarget = nullptr;
};

// The engine brush behind a brush object, or none when the object is not
// one the engine made.
Brush* EngineBrushOf(BRUSHOBJ* brush);

// A colour of 0x00RRGGBB in the form of a device palette's mode, and back.
// Direct palettes of PAL_RGB hold red in the low byte; every other mode
// keeps the engine's own order.
ULONG DeviceColourOf(ULONG paletteMode, ULONG colour);
ULONG EngineColourOf(ULONG paletteMode, ULONG colour);
// The solid colour of a brush as 0x00RRGGBB, read in the palette form the
// engine handed it in (a driver's own brush is taken as it stands).
ULONG SolidColourOf(BRUSHOBJ* brush);
// The mode of a device's palette; PAL_BGR when there is none.
ULONG PaletteModeOf(HPALETTE palette);

// Points in pixels to 28.4 fixed point.
inline POINTFIX Fix(LONG x, LONG y) { return POINTFIX{x * 16, y * 16}; }

}  // namespace kvgdi
