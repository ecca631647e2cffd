// The graphics engine's objects and services as the rendering driver sees
// them: plain structures in the engine's field order, the driver-function
// table, and the Eng* services of the stand-in engine.
#pragma once

#include <cstdarg>

#include "platform/win32/base/windef.h"
#include "platform/win32/base/wingdi.h"

using PVOID = void*;
using FLONG = ULONG;
using PFN = void (*)();
using PWSTR = WCHAR*;
using PSTR = char*;
using PCHAR = char*;
using HGLYPH = ULONG;
using FIX = LONG;  // 28.4 fixed point
using FLOATL = float;
using LDECI4 = LONG;
using NTSTATUS = LONG;

// Engine handles: opaque to the driver.
struct HSURF__;
using HSURF = HSURF__*;
struct HBITMAP__;
using HBITMAP = HBITMAP__*;
struct HPALETTE__;
using HPALETTE = HPALETTE__*;
struct HDEV__;
using HDEV = HDEV__*;
struct HSEMAPHORE__;
using HSEMAPHORE = HSEMAPHORE__*;
using DHPDEV = void*;  // the driver's own PDEV
using DHSURF = void*;  // the driver's own surface

struct POINTL {
  LONG x;
  LONG y;
};
// Sixteen units make a pixel: 2.5 pixels is stored as 40 and -0.25 as -4. Shifting right by 4
// gives the floor, so add 8 first to round to the nearest pixel.
struct POINTFIX {
  FIX x;
  FIX y;
};
// The upper 32 bits are the whole part: 1.5 is 0x180000000. The extra fraction bits keep long runs
// of added advances from drifting as 28.4 values would.
struct POINTQF {
  LONGLONG x;  // 32.32 fixed point
  LONGLONG y;
};
struct RECTFX {
  FIX xLeft;
  FIX yTop;
  FIX xRight;
  FIX yBottom;
};
struct SIZE {
  LONG cx;
  LONG cy;
};

// The engine's real number: 8 bytes, opaque to the driver.
struct FLOATOBJ {
  ULONG ul1;
  ULONG ul2;
};
// FLOATOBJ_XFORM embeds six of these, so a change of size here would move its later fields away
// from where the engine puts them.
static_assert(sizeof(FLOATOBJ) == 8);

// Nothing in the union tells which member is live. In LINEATTRS the LA_GEOMETRIC flag decides: e
// when it is set, l when it is clear.
union FLOAT_LONG {
  FLOATL e;
  LONG l;
};

// A point maps as x' = x*eM11 + y*eM21 + eDx and y' = x*eM12 + y*eM22 + eDy. With eM11 = 2, eM21 =
// 0 and eDx = 5, x = 10 becomes 25.
struct XFORML {
  FLOATL eM11;
  FLOATL eM12;
  FLOATL eM21;
  FLOATL eM22;
  FLOATL eDx;
  FLOATL eDy;
};
// Same matrix layout as XFORML but in the engine's number format, so the elements are read and
// changed through the FLOATOBJ_ calls, not by C++ arithmetic.
struct FLOATOBJ_XFORM {
  FLOATOBJ eM11;
  FLOATOBJ eM12;
  FLOATOBJ eM21;
  FLOATOBJ eM22;
  FLOATOBJ eDx;
  FLOATOBJ eDy;
};
struct XFORMOBJ {
  ULONG ulReserved;
};

// --- Surfaces ---------------------------------------------------------

inline constexpr ULONG BMF_1BPP = 1;
inline constexpr ULONG BMF_4BPP = 2;
// The value is a code, not a depth: 8 bits per pixel is 3. Map it to a bit count before computing
// a row size.
inline constexpr ULONG BMF_8BPP = 3;
inline constexpr ULONG BMF_16BPP = 4;
inline constexpr ULONG BMF_24BPP = 5;
inline constexpr ULONG BMF_32BPP = 6;
// From here on the data is compressed, so rows have no fixed length and the pvScan0 and lDelta
// arithmetic doesn't apply.
inline constexpr ULONG BMF_4RLE = 7;
inline constexpr ULONG BMF_8RLE = 8;
inline constexpr ULONG BMF_JPEG = 9;
inline constexpr ULONG BMF_PNG = 10;

// With this flag the top row has the lowest address and lDelta is positive; without it the rows
// are stored bottom up and lDelta is negative.
inline constexpr FLONG BMF_TOPDOWN = 0x0001;
inline constexpr FLONG BMF_NOZEROINIT = 0x0002;
inline constexpr FLONG BMF_DONTCACHE = 0x0004;
inline constexpr FLONG BMF_USERMEM = 0x0008;
inline constexpr FLONG BMF_KMSECTION = 0x0010;
inline constexpr FLONG BMF_NOTSYSMEM = 0x0020;
inline constexpr FLONG BMF_WINDOW_BLT = 0x0040;

inline constexpr USHORT STYPE_BITMAP = 0;
inline constexpr USHORT STYPE_DEVICE = 1;
inline constexpr USHORT STYPE_DEVBITMAP = 3;

// Row y starts at pvScan0 + y * lDelta in bytes, whichever way the rows are stored. For a 24bpp
// bitmap 101 pixels wide, 303 bytes round up to a step of 304; stored bottom up with 10 rows,
// lDelta is -304 and pvScan0 lies 9 * 304 = 2736 bytes after pvBits. Starting from pvBits instead
// would flip such an image.
struct SURFOBJ {
  // The driver's own value, as passed to EngCreateDeviceSurface; it is how a drawing call finds
  // its way back to the driver's data.
  DHSURF dhsurf;
  HSURF hsurf;
  DHPDEV dhpdev;
  HDEV hdev;
  SIZEL sizlBitmap;
  ULONG cjBits;
  PVOID pvBits;
  PVOID pvScan0;
  // Signed, so keep pointer arithmetic signed too: converted to an unsigned 32-bit value, -304
  // becomes a huge forward step on a 64-bit build.
  LONG lDelta;
  ULONG iUniq;
  ULONG iBitmapFormat;
  USHORT iType;
  USHORT fjBitmap;
};

// Hooks a driver asks for in EngAssociateSurface.
inline constexpr FLONG HOOK_BITBLT = 0x00000001;
inline constexpr FLONG HOOK_STRETCHBLT = 0x00000002;
inline constexpr FLONG HOOK_PLGBLT = 0x00000004;
inline constexpr FLONG HOOK_TEXTOUT = 0x00000008;
inline constexpr FLONG HOOK_PAINT = 0x00000010;
inline constexpr FLONG HOOK_STROKEPATH = 0x00000020;
inline constexpr FLONG HOOK_FILLPATH = 0x00000040;
inline constexpr FLONG HOOK_STROKEANDFILLPATH = 0x00000080;
inline constexpr FLONG HOOK_LINETO = 0x00000100;
// Bit 0x200 is skipped here, and the hook bits don't follow the INDEX_Drv numbers, so neither can
// be computed from the other.
inline constexpr FLONG HOOK_COPYBITS = 0x00000400;
inline constexpr FLONG HOOK_MOVEPANNING = 0x00000800;
inline constexpr FLONG HOOK_SYNCHRONIZE = 0x00001000;
inline constexpr FLONG HOOK_STRETCHBLTROP = 0x00002000;
inline constexpr FLONG HOOK_SYNCHRONIZEACCESS = 0x00004000;
inline constexpr FLONG HOOK_TRANSPARENTBLT = 0x00008000;
inline constexpr FLONG HOOK_ALPHABLEND = 0x00010000;
inline constexpr FLONG HOOK_GRADIENTFILL = 0x00020000;

// --- Palettes ---------------------------------------------------------

inline constexpr ULONG PAL_INDEXED = 0x00000001;
// The three masks given to EngCreatePalette then say where each colour sits in a pixel; a 5-6-5
// layout uses 0xF800, 0x07E0 and 0x001F.
inline constexpr ULONG PAL_BITFIELDS = 0x00000002;
inline constexpr ULONG PAL_RGB = 0x00000004;
inline constexpr ULONG PAL_BGR = 0x00000008;
inline constexpr ULONG PAL_CMYK = 0x00000010;

// --- Clipping ---------------------------------------------------------

inline constexpr BYTE DC_TRIVIAL = 0;
inline constexpr BYTE DC_RECT = 1;
// Value 2 is skipped, so compare for equality rather than counting upwards. In this case rclBounds
// is just the enclosing box, and drawing must go through the enumerated rectangles.
inline constexpr BYTE DC_COMPLEX = 3;

inline constexpr BYTE FC_RECT = 1;
inline constexpr BYTE FC_RECT4 = 2;
inline constexpr BYTE FC_COMPLEX = 3;

inline constexpr BYTE TC_RECTANGLES = 0;
inline constexpr BYTE TC_PATHOBJ = 2;

inline constexpr BYTE OC_BANK_CLIP = 1;

inline constexpr ULONG CT_RECTANGLES = 0;
inline constexpr ULONG CD_RIGHTDOWN = 0;
// Bit 0 of the order means leftwards and bit 1 upwards, so CD_LEFTUP is 1 | 2 = 3. For a copy
// within one surface the order matters, as a wrong one overwrites source rectangles before they
// are read.
inline constexpr ULONG CD_LEFTDOWN = 1;
inline constexpr ULONG CD_RIGHTUP = 2;
inline constexpr ULONG CD_LEFTUP = 3;
inline constexpr ULONG CD_ANY = 4;

// Look at iDComplexity first: DC_TRIVIAL needs no clipping, DC_RECT needs rclBounds alone, and
// DC_COMPLEX needs an enumeration.
struct CLIPOBJ {
  ULONG iUniq;
  RECTL rclBounds;
  BYTE iDComplexity;
  BYTE iFComplexity;
  BYTE iMode;
  BYTE fjOptions;
};

// The array is a variable tail of c rectangles. A buffer for 20 of them takes 4 + 20 * 16 = 324
// bytes; sizeof(ENUMRECTS) has room for just one.
struct ENUMRECTS {
  ULONG c;
  RECTL arcl[1];
};

// --- Paths ------------------------------------------------------------

inline constexpr FLONG PO_BEZIERS = 0x00000001;
inline constexpr FLONG PO_ELLIPSE = 0x00000002;
inline constexpr FLONG PO_ALL_INTEGERS = 0x00000004;
inline constexpr FLONG PO_ENUM_AS_INTEGERS = 0x00000008;

inline constexpr FLONG PD_BEGINSUBPATH = 0x00000001;
inline constexpr FLONG PD_ENDSUBPATH = 0x00000002;
inline constexpr FLONG PD_RESETSTYLE = 0x00000004;
inline constexpr FLONG PD_CLOSEFIGURE = 0x00000008;
inline constexpr FLONG PD_BEZIERS = 0x00000010;

struct PATHOBJ {
  FLONG fl;
  ULONG cCurves;
};

// A subpath can span several records: PD_BEGINSUBPATH marks its first and PD_ENDSUBPATH its last,
// so the current point must be carried from one record to the next. With PD_BEZIERS the points
// come in threes after the current point; if the record also begins the subpath, its first point
// is the start, so a count of 7 is one start and two curves.
struct PATHDATA {
  FLONG flags;
  ULONG count;
  POINTFIX* pptfx;
};

// --- Brushes, colour translation, line attributes ---------------------

struct BRUSHOBJ {
  ULONG iSolidColor;  // 0xFFFFFFFF: a pattern brush
  // The driver's realization of a pattern brush, which stays null until the brush has been
  // realized. For a solid brush iSolidColor is enough.
  PVOID pvRbrush;
  FLONG flColorType;
};

inline constexpr FLONG XO_TRIVIAL = 0x00000001;
inline constexpr FLONG XO_TABLE = 0x00000002;
inline constexpr FLONG XO_TO_MONO = 0x00000004;
inline constexpr FLONG XO_FROM_CMYK = 0x00000008;
inline constexpr FLONG XO_DEVICE_ICM = 0x00000010;
inline constexpr FLONG XO_HOST_ICM = 0x00000020;

// With XO_TRIVIAL the source value is used unchanged and the table must not be consulted. With
// XO_TABLE source index i becomes pulXlate[i], where i must be below cEntries, so an 8bpp source
// needs up to 256 entries.
struct XLATEOBJ {
  ULONG iUniq;
  FLONG flXlate;
  USHORT iSrcType;
  USHORT iDstType;
  ULONG cEntries;
  ULONG* pulXlate;
};

inline constexpr FLONG LA_GEOMETRIC = 0x00000001;
inline constexpr FLONG LA_ALTERNATE = 0x00000002;
// Starts the style pattern with a gap instead of a dash, which swaps the role of each pstyle
// entry.
inline constexpr FLONG LA_STARTGAP = 0x00000004;
inline constexpr FLONG LA_STYLED = 0x00000008;

inline constexpr ULONG JOIN_ROUND = 0;
inline constexpr ULONG JOIN_BEVEL = 1;
inline constexpr ULONG JOIN_MITER = 2;
inline constexpr ULONG ENDCAP_ROUND = 0;
inline constexpr ULONG ENDCAP_SQUARE = 1;
inline constexpr ULONG ENDCAP_BUTT = 2;

// For a geometric line the width and style lengths are floats (e); for a cosmetic line they are
// integers (l). Reading the wrong member gives nonsense: a float width of 1.0 read as l is
// 1065353216.
struct LINEATTRS {
  FLONG fl;
  ULONG iJoin;
  ULONG iEndCap;
  FLOAT_LONG elWidth;
  FLOATL eMiterLimit;
  ULONG cstyle;
  FLOAT_LONG* pstyle;
  // Position reached within the style pattern. It is carried into the next line so that dashes run
  // on across calls unless a figure resets them.
  FLOAT_LONG elStyleState;
};

// --- Fonts and strings ------------------------------------------------

inline constexpr FLONG FO_TYPE_RASTER = 0x00000001;
inline constexpr FLONG FO_TYPE_DEVICE = 0x00000002;
inline constexpr FLONG FO_TYPE_TRUETYPE = 0x00000004;
inline constexpr FLONG FO_TYPE_OPENTYPE = 0x00000008;
inline constexpr FLONG FO_SIM_BOLD = 0x00002000;
inline constexpr FLONG FO_SIM_ITALIC = 0x00004000;
inline constexpr FLONG FO_EM_HEIGHT = 0x00008000;
// Glyph bitmaps of such a font have 4 bits per pixel instead of 1, so both row size and drawing
// differ; see GLYPHBITS.
inline constexpr FLONG FO_GRAY16 = 0x00010000;
inline constexpr FLONG FO_NOGRAY16 = 0x00020000;
inline constexpr FLONG FO_NOHINTS = 0x00040000;
inline constexpr FLONG FO_NO_CHOICE = 0x00080000;
inline constexpr FLONG FO_VERT_FACE = 0x00800000;

struct FONTOBJ {
  // Changes with the font realization, which makes it the value to compare before reusing cached
  // glyph data.
  ULONG iUniq;
  ULONG iFace;
  ULONG cxMax;
  FLONG flFontType;
  ULONG_PTR iTTUniq;
  ULONG_PTR iFile;
  SIZE sizLogResPpi;
  ULONG ulStyleSize;
  // Left for the driver that draws with the font, while pvProducer belongs to the one that
  // supplies it; writing the other's field would break its data.
  PVOID pvConsumer;
  PVOID pvProducer;
};

// The bits run on past aj[1], with rows padded to whole bytes, not to 4 bytes as in a surface. A
// glyph 10 pixels wide and 12 high takes 2 * 12 = 24 bytes at 1 bit per pixel and 5 * 12 = 60 with
// FO_GRAY16. ptlOrigin is the offset from the glyph's position to the bitmap's top left corner and
// is often negative.
struct GLYPHBITS {
  POINTL ptlOrigin;
  SIZEL sizlBitmap;
  BYTE aj[1];
};

// Carries no tag: whether the glyph is a bitmap or an outline follows from the form that was asked
// for.
union GLYPHDEF {
  GLYPHBITS* pgb;
  PATHOBJ* ppo;
};

struct GLYPHPOS {
  HGLYPH hg;
  GLYPHDEF* pgdf;
  POINTL ptl;
};

// fxD is the advance along the baseline, and fxA and fxAB are the near and far edges of the ink,
// all in 28.4 units. ptqD is the same advance as a vector, for text that isn't horizontal.
struct GLYPHDATA {
  GLYPHDEF gdf;
  HGLYPH hg;
  FIX fxD;
  FIX fxA;
  FIX fxAB;
  FIX fxInkTop;
  FIX fxInkBottom;
  RECTL rclInk;
  POINTQF ptqD;
};

inline constexpr FLONG SO_FLAG_DEFAULT_PLACEMENT = 0x00000001;
inline constexpr FLONG SO_HORIZONTAL = 0x00000002;
inline constexpr FLONG SO_VERTICAL = 0x00000004;
inline constexpr FLONG SO_REVERSED = 0x00000008;
inline constexpr FLONG SO_ZERO_BEARINGS = 0x00000010;
inline constexpr FLONG SO_CHAR_INC_EQUAL_BM_BASE = 0x00000020;
inline constexpr FLONG SO_MAXEXT_EQUAL_BM_SIDE = 0x00000040;
inline constexpr FLONG SO_DO_NOT_SUBSTITUTE_DEVICE_FONT = 0x00000080;
inline constexpr FLONG SO_GLYPHINDEX_TEXTOUT = 0x00000100;
inline constexpr FLONG SO_ESC_NOT_ORIENT = 0x00000200;
inline constexpr FLONG SO_DXDY = 0x00000400;
inline constexpr FLONG SO_CHARACTER_EXTRA = 0x00000800;
inline constexpr FLONG SO_BREAK_EXTRA = 0x00001000;

struct STROBJ {
  ULONG cGlyphs;
  FLONG flAccel;
  // When not zero, the glyphs are evenly spaced by this amount and positions are computed from the
  // first glyph: starting at x = 100 with 8, the third glyph stands at 116. When zero, take each
  // position from its GLYPHPOS.
  ULONG ulCharInc;
  RECTL rclBkGround;
  // Can be null, in which case the glyphs have to be enumerated in batches.
  GLYPHPOS* pgp;
  LPWSTR pwszOrg;
};

// --- Device description -----------------------------------------------

struct CIECHROMA {
  // Values carry four decimal digits in an integer, so 0.3127 is stored as 3127.
  LDECI4 x;
  LDECI4 y;
  LDECI4 Y;
};

struct COLORINFO {
  CIECHROMA Red;
  CIECHROMA Green;
  CIECHROMA Blue;
  CIECHROMA Cyan;
  CIECHROMA Magenta;
  CIECHROMA Yellow;
  CIECHROMA AlignmentWhite;
  // Uses the same scale of 10000: a gamma of 2.2 is 22000.
  LDECI4 RedGamma;
  LDECI4 GreenGamma;
  LDECI4 BlueGamma;
  LDECI4 MagentaInCyanDye;
  LDECI4 YellowInCyanDye;
  LDECI4 CyanInMagentaDye;
  LDECI4 YellowInMagentaDye;
  LDECI4 CyanInYellowDye;
  LDECI4 MagentaInYellowDye;
};

struct GDIINFO {
  ULONG ulVersion;
  ULONG ulTechnology;
  ULONG ulHorzSize;
  ULONG ulVertSize;
  ULONG ulHorzRes;
  ULONG ulVertRes;
  // Colour depth is this times cPlanes, so neither field alone tells the depth of a planar device.
  ULONG cBitsPixel;
  ULONG cPlanes;
  ULONG ulNumColors;
  ULONG flRaster;
  ULONG ulLogPixelsX;
  ULONG ulLogPixelsY;
  ULONG flTextCaps;
  ULONG ulDACRed;
  ULONG ulDACGreen;
  ULONG ulDACBlue;
  ULONG ulAspectX;
  ULONG ulAspectY;
  // Length of the diagonal of a pixel with sides ulAspectX and ulAspectY: 36 and 36 give 51, the
  // rounded root of 2592.
  ULONG ulAspectXY;
  LONG xStyleStep;
  LONG yStyleStep;
  // Divisor for the two steps above. With xStyleStep 1 and a divisor of 3, three pixels across
  // make one style unit; different x and y steps keep dashes equally long when the resolutions
  // differ.
  LONG denStyleStep;
  // For a printer, the margin the device cannot reach, in device pixels. szlPhysSize is the whole
  // sheet, while ulHorzRes and ulVertRes cover the printable part.
  POINTL ptlPhysOffset;
  SIZEL szlPhysSize;
  ULONG ulNumPalReg;
  COLORINFO ciDevice;
  ULONG ulDevicePelsDPI;
  ULONG ulPrimaryOrder;
  ULONG ulHTPatternSize;
  ULONG ulHTOutputFormat;
  ULONG flHTFlags;
  ULONG ulVRefresh;
  ULONG ulBltAlignment;
  ULONG ulPanningHorzRes;
  ULONG ulPanningVertRes;
  ULONG xPanningAlignment;
  ULONG yPanningAlignment;
  ULONG cxHTPat;
  ULONG cyHTPat;
  LPBYTE pHTPatA;
  LPBYTE pHTPatB;
  LPBYTE pHTPatC;
  ULONG flShadeBlend;
  ULONG ulPhysicalPixelCharacteristics;
  ULONG ulPhysicalPixelGamma;
};

// Graphics capabilities (DEVINFO::flGraphicsCaps).
inline constexpr FLONG GCAPS_BEZIERS = 0x00000001;
inline constexpr FLONG GCAPS_GEOMETRICWIDE = 0x00000002;
inline constexpr FLONG GCAPS_ALTERNATEFILL = 0x00000004;
inline constexpr FLONG GCAPS_WINDINGFILL = 0x00000008;
inline constexpr FLONG GCAPS_HALFTONE = 0x00000010;
inline constexpr FLONG GCAPS_COLOR_DITHER = 0x00000020;
inline constexpr FLONG GCAPS_HORIZSTRIKE = 0x00000040;
inline constexpr FLONG GCAPS_VERTSTRIKE = 0x00000080;
inline constexpr FLONG GCAPS_OPAQUERECT = 0x00000100;
inline constexpr FLONG GCAPS_VECTORFONT = 0x00000200;
inline constexpr FLONG GCAPS_MONO_DITHER = 0x00000400;
inline constexpr FLONG GCAPS_ASYNCCHANGE = 0x00000800;
inline constexpr FLONG GCAPS_ASYNCMOVE = 0x00001000;
inline constexpr FLONG GCAPS_DONTJOURNAL = 0x00002000;
inline constexpr FLONG GCAPS_DIRECTDRAW = 0x00004000;
inline constexpr FLONG GCAPS_ARBRUSHOPAQUE = 0x00008000;
inline constexpr FLONG GCAPS_PANNING = 0x00010000;
inline constexpr FLONG GCAPS_HIGHRESTEXT = 0x00040000;
inline constexpr FLONG GCAPS_PALMANAGED = 0x00080000;
inline constexpr FLONG GCAPS_DITHERONREALIZE = 0x00200000;
inline constexpr FLONG GCAPS_NO64BITMEMACCESS = 0x00400000;
inline constexpr FLONG GCAPS_FORCEDITHER = 0x00800000;
inline constexpr FLONG GCAPS_GRAY16 = 0x01000000;
inline constexpr FLONG GCAPS_ICM = 0x02000000;
inline constexpr FLONG GCAPS_CMYKCOLOR = 0x04000000;
inline constexpr FLONG GCAPS_LAYERED = 0x08000000;
inline constexpr FLONG GCAPS_ARBRUSHTEXT = 0x10000000;
inline constexpr FLONG GCAPS_SCREENPRECISION = 0x20000000;
inline constexpr FLONG GCAPS_FONT_RASTERIZER = 0x40000000;
// Uses the top bit, so capability words must stay in the unsigned FLONG; in a LONG a test such as
// flags > 0 would go wrong.
inline constexpr FLONG GCAPS_NUP = 0x80000000;

struct DEVINFO {
  FLONG flGraphicsCaps;
  LOGFONTW lfDefaultFont;
  LOGFONTW lfAnsiVarFont;
  LOGFONTW lfAnsiFixFont;
  ULONG cFonts;
  // A BMF_ code, not a number of bits per pixel.
  ULONG iDitherFormat;
  USHORT cxDither;
  USHORT cyDither;
  // Made with EngCreatePalette and still the driver's own, so the driver has to delete it when the
  // device is disabled.
  HPALETTE hpalDefault;
  FLONG flGraphicsCaps2;
};

// --- The driver-function table ----------------------------------------

struct DRVFN {
  ULONG iFunc;
  // Stored under a generic type. It must be cast back to the function's true signature before a
  // call, since C++ leaves a call through another type undefined.
  PFN pfn;
};

// Entries are identified by iFunc rather than by place, so the table needs no order and can leave
// out functions; c must match the number of entries.
struct DRVENABLEDATA {
  ULONG iDriverVersion;
  ULONG c;
  DRVFN* pdrvfn;
};

inline constexpr ULONG DDI_DRIVER_VERSION_NT4 = 0x00020000;
// The values rise with the interface level, so a driver can test for a minimum with >=.
inline constexpr ULONG DDI_DRIVER_VERSION_SP3 = 0x00020003;
inline constexpr ULONG DDI_DRIVER_VERSION_NT5 = 0x00030000;
inline constexpr ULONG DDI_DRIVER_VERSION_NT5_01 = 0x00030100;

// Driver-function indices (DRVFN::iFunc).
inline constexpr ULONG INDEX_DrvEnablePDEV = 0;
inline constexpr ULONG INDEX_DrvCompletePDEV = 1;
inline constexpr ULONG INDEX_DrvDisablePDEV = 2;
inline constexpr ULONG INDEX_DrvEnableSurface = 3;
inline constexpr ULONG INDEX_DrvDisableSurface = 4;
inline constexpr ULONG INDEX_DrvAssertMode = 5;
inline constexpr ULONG INDEX_DrvOffset = 6;
inline constexpr ULONG INDEX_DrvResetPDEV = 7;
inline constexpr ULONG INDEX_DrvDisableDriver = 8;
// The numbering has gaps, 9 being the first, so a table indexed by iFunc needs empty slots and a
// null check.
inline constexpr ULONG INDEX_DrvCreateDeviceBitmap = 10;
inline constexpr ULONG INDEX_DrvDeleteDeviceBitmap = 11;
inline constexpr ULONG INDEX_DrvRealizeBrush = 12;
inline constexpr ULONG INDEX_DrvDitherColor = 13;
inline constexpr ULONG INDEX_DrvStrokePath = 14;
inline constexpr ULONG INDEX_DrvFillPath = 15;
inline constexpr ULONG INDEX_DrvStrokeAndFillPath = 16;
inline constexpr ULONG INDEX_DrvPaint = 17;
inline constexpr ULONG INDEX_DrvBitBlt = 18;
inline constexpr ULONG INDEX_DrvCopyBits = 19;
inline constexpr ULONG INDEX_DrvStretchBlt = 20;
inline constexpr ULONG INDEX_DrvSetPalette = 22;
inline constexpr ULONG INDEX_DrvTextOut = 23;
inline constexpr ULONG INDEX_DrvEscape = 24;
inline constexpr ULONG INDEX_DrvDrawEscape = 25;
inline constexpr ULONG INDEX_DrvQueryFont = 26;
inline constexpr ULONG INDEX_DrvQueryFontTree = 27;
inline constexpr ULONG INDEX_DrvQueryFontData = 28;
inline constexpr ULONG INDEX_DrvSetPointerShape = 29;
inline constexpr ULONG INDEX_DrvMovePointer = 30;
inline constexpr ULONG INDEX_DrvLineTo = 31;
inline constexpr ULONG INDEX_DrvSendPage = 32;
inline constexpr ULONG INDEX_DrvStartPage = 33;
inline constexpr ULONG INDEX_DrvEndDoc = 34;
inline constexpr ULONG INDEX_DrvStartDoc = 35;
inline constexpr ULONG INDEX_DrvGetGlyphMode = 37;
inline constexpr ULONG INDEX_DrvSynchronize = 38;
inline constexpr ULONG INDEX_DrvSaveScreenBits = 40;
inline constexpr ULONG INDEX_DrvGetModes = 41;
inline constexpr ULONG INDEX_DrvFree = 42;
inline constexpr ULONG INDEX_DrvDestroyFont = 43;
inline constexpr ULONG INDEX_DrvQueryFontCaps = 44;
inline constexpr ULONG INDEX_DrvLoadFontFile = 45;
inline constexpr ULONG INDEX_DrvUnloadFontFile = 46;
inline constexpr ULONG INDEX_DrvFontManagement = 47;
inline constexpr ULONG INDEX_DrvQueryTrueTypeTable = 48;
inline constexpr ULONG INDEX_DrvQueryTrueTypeOutline = 49;
inline constexpr ULONG INDEX_DrvGetTrueTypeFile = 50;
inline constexpr ULONG INDEX_DrvQueryFontFile = 51;
inline constexpr ULONG INDEX_DrvMovePanning = 52;
inline constexpr ULONG INDEX_DrvQueryAdvanceWidths = 53;
inline constexpr ULONG INDEX_DrvSetPixelFormat = 54;
inline constexpr ULONG INDEX_DrvDescribePixelFormat = 55;
inline constexpr ULONG INDEX_DrvSwapBuffers = 56;
inline constexpr ULONG INDEX_DrvStartBanding = 57;
inline constexpr ULONG INDEX_DrvNextBand = 58;
inline constexpr ULONG INDEX_DrvGetDirectDrawInfo = 59;
inline constexpr ULONG INDEX_DrvEnableDirectDraw = 60;
inline constexpr ULONG INDEX_DrvDisableDirectDraw = 61;
inline constexpr ULONG INDEX_DrvQuerySpoolType = 62;
inline constexpr ULONG INDEX_DrvIcmCreateColorTransform = 64;
inline constexpr ULONG INDEX_DrvIcmDeleteColorTransform = 65;
inline constexpr ULONG INDEX_DrvIcmCheckBitmapBits = 66;
inline constexpr ULONG INDEX_DrvIcmSetDeviceGammaRamp = 67;
inline constexpr ULONG INDEX_DrvGradientFill = 68;
inline constexpr ULONG INDEX_DrvStretchBltROP = 69;
inline constexpr ULONG INDEX_DrvPlgBlt = 70;
inline constexpr ULONG INDEX_DrvAlphaBlend = 71;
inline constexpr ULONG INDEX_DrvTransparentBlt = 74;
inline constexpr ULONG INDEX_DrvQueryPerBandInfo = 75;
inline constexpr ULONG INDEX_DrvQueryDeviceSupport = 76;
inline constexpr ULONG INDEX_DrvNotify = 87;
inline constexpr ULONG INDEX_LAST = 89;

// --- Engine time ------------------------------------------------------

struct ENG_TIME_FIELDS {
  USHORT usYear;
  USHORT usMonth;
  USHORT usDay;
  USHORT usHour;
  USHORT usMinute;
  USHORT usSecond;
  USHORT usMilliseconds;
  USHORT usWeekday;  // 0 is Sunday
};
// As large as the Win32 SYSTEMTIME but ordered differently: the weekday is last here and third
// there, so copy field by field, not as a block.
static_assert(sizeof(ENG_TIME_FIELDS) == 16);

// --- Engine services --------------------------------------------------

inline constexpr ULONG FL_ZERO_MEMORY = 0x00000001;
inline constexpr ULONG FL_NONPAGED_MEMORY = 0x00000002;

// Pool memory with a four-byte tag; null when the pool (or an injected
// failure, see ddistate.h) refuses.
PVOID EngAllocMem(ULONG flags, ULONG bytes, ULONG tag);
void EngFreeMem(PVOID block);

HSEMAPHORE EngCreateSemaphore();
// Must not happen while a thread still holds the semaphore or waits for it.
void EngDeleteSemaphore(HSEMAPHORE semaphore);
// Recursive, as the engine's semaphores are.
void EngAcquireSemaphore(HSEMAPHORE semaphore);
// Needs one call for each acquire: after two nested acquires, a single release still leaves other
// threads locked out.
void EngReleaseSemaphore(HSEMAPHORE semaphore);

ULONG EngGetLastError();
void EngSetLastError(ULONG code);

// Prints prefix and formatted text to the engine's debugger (the stand-in
// keeps the last lines for tests).
void EngDebugPrint(PCHAR prefix, PCHAR format, va_list arguments);

// a * b / c rounded to nearest, with a 64-bit intermediate; c == 0 gives -1.
INT EngMulDiv(INT a, INT b, INT c);
// TRUE when the job of the surface's device was cancelled.
BOOL EngCheckAbort(SURFOBJ* surface);
void EngQueryLocalTime(ENG_TIME_FIELDS* time);

// Surfaces.
HSURF EngCreateDeviceSurface(DHSURF driverSurface, SIZEL size, ULONG format);
// Here width is the number of bytes from row to row, not pixels. TestBitmap passes 0 with null
// bits to leave row size and memory to the engine, and casts the result to HSURF for locking and
// deleting.
HBITMAP EngCreateBitmap(SIZEL size, LONG width, ULONG format, FLONG flags, PVOID bits);
BOOL EngDeleteSurface(HSURF surface);
BOOL EngAssociateSurface(HSURF surface, HDEV device, FLONG hooks);
// The SURFOBJ pointer is for use until the matching EngUnlockSurface. TestBitmap shows the order:
// check the handle, lock, use, unlock, then delete.
SURFOBJ* EngLockSurface(HSURF surface);
void EngUnlockSurface(SURFOBJ* surface);
BOOL EngMarkBandingSurface(HSURF surface);
BOOL EngEraseSurface(SURFOBJ* surface, RECTL* rectangle, ULONG colour);

// Palettes.
HPALETTE EngCreatePalette(ULONG mode, ULONG count, ULONG* colours, FLONG red, FLONG green,
                          FLONG blue);
BOOL EngDeletePalette(HPALETTE palette);
ULONG EngQueryPalette(HPALETTE palette, ULONG* mode, ULONG count, ULONG* colours);

// Printer, printer data and forms, over the spooler of the simulated machine.
BOOL EngGetPrinter(HANDLE printer, DWORD level, BYTE* buffer, DWORD size, DWORD* needed);
// Returns an error code rather than a BOOL, so 0 means success, the opposite of EngGetPrinter.
DWORD EngGetPrinterData(HANDLE printer, LPWSTR name, DWORD* type, BYTE* buffer, DWORD size,
                        DWORD* needed);
DWORD EngSetPrinterData(HANDLE printer, LPWSTR name, DWORD type, BYTE* data, DWORD size);
LPWSTR EngGetPrinterDataFileName(HDEV device);
LPWSTR EngGetDriverName(HDEV device);
// With too small a buffer the call fails and reports the size through needed, so callers ask once
// for the size, allocate, and ask again.
BOOL EngGetForm(HANDLE printer, LPWSTR name, DWORD level, BYTE* buffer, DWORD size, DWORD* needed);
BOOL EngEnumForms(HANDLE printer, DWORD level, BYTE* buffer, DWORD size, DWORD* needed,
                  DWORD* returned);
// Check written as well as the result, since fewer bytes than size may have been taken.
BOOL EngWritePrinter(HANDLE printer, PVOID data, DWORD size, DWORD* written);

// Modules: files mapped into memory. Paths are in the kernel's name space
// ("\SystemRoot\..." or "\??\C:\..."; see ddipath.h).
HANDLE EngLoadModule(LPWSTR path);
// Opens or creates the file and sets its size to `size` bytes (0 keeps it).
HANDLE EngLoadModuleForWrite(LPWSTR path, ULONG size);
// The view belongs to the module: stop using the pointer before EngFreeModule.
PVOID EngMapModule(HANDLE module, ULONG* size);
void EngFreeModule(HANDLE module);
// Takes a pointer to a whole array, so the compiler rejects a buffer of any other length than
// MAX_PATH + 1.
BOOL EngGetFilePath(HANDLE module, WCHAR (*path)[MAX_PATH + 1]);

// Images: libraries of native calls found by name.
HANDLE EngLoadImage(LPWSTR name);
// Cast the result to the matching Pfn type from ntnative.h, and check it for null first. The
// address is good just as long as the image stays loaded.
PVOID EngFindImageProcAddress(HANDLE image, LPSTR name);
void EngUnloadImage(HANDLE image);

// Code pages.
void EngGetCurrentCodePage(USHORT* oemCodePage, USHORT* ansiCodePage);
// Both sizes are bytes: 10 single-byte characters need maxBytes of 20. bytesInUnicode reports
// bytes too, so halve it for a character count.
void EngMultiByteToUnicodeN(LPWSTR unicode, ULONG maxBytes, ULONG* bytesInUnicode, PCHAR text,
                            ULONG bytes);
void EngUnicodeToMultiByteN(PCHAR text, ULONG maxBytes, ULONG* bytesInText, PWSTR unicode,
                            ULONG unicodeBytes);
INT EngMultiByteToWideChar(UINT codePage, LPWSTR wide, INT wideBytes, LPSTR text, INT textBytes);
// The wide buffer comes first here as well, though it is now the source and text the target; the
// order of arguments doesn't show the direction.
INT EngWideCharToMultiByte(UINT codePage, LPWSTR wide, INT wideBytes, LPSTR text, INT textBytes);

// Real numbers.
void FLOATOBJ_SetFloat(FLOATOBJ* value, FLOATL single);
// This and the arithmetic calls below write their result into value, so copy the FLOATOBJ first if
// the old number is still needed.
void FLOATOBJ_SetLong(FLOATOBJ* value, LONG integer);
FLOATL FLOATOBJ_GetFloat(FLOATOBJ* value);
LONG FLOATOBJ_GetLong(FLOATOBJ* value);
void FLOATOBJ_AddFloat(FLOATOBJ* value, FLOATL single);
void FLOATOBJ_AddLong(FLOATOBJ* value, LONG integer);
void FLOATOBJ_Add(FLOATOBJ* value, FLOATOBJ* other);
void FLOATOBJ_SubFloat(FLOATOBJ* value, FLOATL single);
void FLOATOBJ_SubLong(FLOATOBJ* value, LONG integer);
// Order matters: value becomes value - other, as FLOATOBJ_Div makes it value / other.
void FLOATOBJ_Sub(FLOATOBJ* value, FLOATOBJ* other);
void FLOATOBJ_MulFloat(FLOATOBJ* value, FLOATL single);
void FLOATOBJ_MulLong(FLOATOBJ* value, LONG integer);
void FLOATOBJ_Mul(FLOATOBJ* value, FLOATOBJ* other);
void FLOATOBJ_DivFloat(FLOATOBJ* value, FLOATL single);
void FLOATOBJ_DivLong(FLOATOBJ* value, LONG integer);
void FLOATOBJ_Div(FLOATOBJ* value, FLOATOBJ* other);
void FLOATOBJ_Neg(FLOATOBJ* value);
// The comparisons read value as the left side: with value 3, FLOATOBJ_GreaterThanLong against 2 is
// TRUE.
BOOL FLOATOBJ_EqualLong(FLOATOBJ* value, LONG integer);
BOOL FLOATOBJ_GreaterThanLong(FLOATOBJ* value, LONG integer);
BOOL FLOATOBJ_LessThanLong(FLOATOBJ* value, LONG integer);
BOOL FLOATOBJ_Equal(FLOATOBJ* value, FLOATOBJ* other);
BOOL FLOATOBJ_GreaterThan(FLOATOBJ* value, FLOATOBJ* other);
BOOL FLOATOBJ_LessThan(FLOATOBJ* value, FLOATOBJ* other);
