// The engine's fonts: realised fonts (FONTOBJ) over the TrueType files
// installed on the machine, their metrics (IFIMETRICS), transforms, glyph
// bitmaps and outlines, mapped files, and the strings (STROBJ) the engine
// hands to a driver's text call. Glyph handles are the fonts' glyph indices.
//
// Coordinates: a font's transform maps notional space (font units, y down
// as in device space) to device pixels; glyph paths are 28.4 device units
// relative to the glyph origin, y down.
#pragma once

#include <string>
#include <vector>

#include "platform/ddi/gdi/engobj.h"
#include "platform/ddi/winddi.h"

using FWORD = SHORT;

struct PANOSE {
  BYTE bFamilyType;
  BYTE bSerifStyle;
  BYTE bWeight;
  BYTE bProportion;
  BYTE bContrast;
  BYTE bStrokeVariation;
  BYTE bArmStyle;
  BYTE bLetterform;
  BYTE bMidline;
  BYTE bXHeight;
};

// Offsets (dp*) count from the start of the structure; the names are
// zero-terminated 16-bit strings, the charset list a byte list ended by
// DEFAULT_CHARSET.
struct IFIMETRICS {
  ULONG cjThis;
  ULONG cjIfiExtra;
  LONG dpwszFamilyName;
  LONG dpwszStyleName;
  LONG dpwszFaceName;
  LONG dpwszUniqueName;
  LONG dpFontSim;
  LONG lEmbedId;
  LONG lItalicAngle;
  LONG lCharBias;
  LONG dpCharSets;
  BYTE jWinCharSet;
  BYTE jWinPitchAndFamily;
  USHORT usWinWeight;
  ULONG flInfo;
  USHORT fsSelection;
  USHORT fsType;
  FWORD fwdUnitsPerEm;
  FWORD fwdLowestPPEm;
  FWORD fwdWinAscender;
  FWORD fwdWinDescender;
  FWORD fwdMacAscender;
  FWORD fwdMacDescender;
  FWORD fwdMacLineGap;
  FWORD fwdTypoAscender;
  FWORD fwdTypoDescender;
  FWORD fwdTypoLineGap;
  FWORD fwdAveCharWidth;
  FWORD fwdMaxCharInc;
  FWORD fwdCapHeight;
  FWORD fwdXHeight;
  FWORD fwdSubscriptXSize;
  FWORD fwdSubscriptYSize;
  FWORD fwdSubscriptXOffset;
  FWORD fwdSubscriptYOffset;
  FWORD fwdSuperscriptXSize;
  FWORD fwdSuperscriptYSize;
  FWORD fwdSuperscriptXOffset;
  FWORD fwdSuperscriptYOffset;
  FWORD fwdUnderscoreSize;
  FWORD fwdUnderscorePosition;
  FWORD fwdStrikeoutSize;
  FWORD fwdStrikeoutPosition;
  BYTE chFirstChar;
  BYTE chLastChar;
  BYTE chDefaultChar;
  BYTE chBreakChar;
  WCHAR wcFirstChar;
  WCHAR wcLastChar;
  WCHAR wcDefaultChar;
  WCHAR wcBreakChar;
  POINTL ptlBaseline;
  POINTL ptlAspect;
  POINTL ptlCaret;
  RECTL rclFontBox;
  BYTE achVendId[4];
  ULONG cKerningPairs;
  ULONG ulPanoseCulture;
  PANOSE panose;
};

// IFIMETRICS::flInfo.
inline constexpr FLONG FM_INFO_TECH_TRUETYPE = 0x00000001;
inline constexpr FLONG FM_INFO_ARB_XFORMS = 0x00000010;
inline constexpr FLONG FM_INFO_1BPP = 0x00000100;
inline constexpr FLONG FM_INFO_RETURNS_OUTLINES = 0x00000800;
inline constexpr FLONG FM_INFO_RETURNS_BITMAPS = 0x00002000;
inline constexpr FLONG FM_INFO_UNICODE_COMPLIANT = 0x00004000;
inline constexpr FLONG FM_INFO_RIGHT_HANDED = 0x00008000;
inline constexpr FLONG FM_INFO_INTEGRAL_SCALING = 0x00010000;
inline constexpr FLONG FM_INFO_OPTICALLY_FIXED_PITCH = 0x00200000;
inline constexpr FLONG FM_INFO_NONNEGATIVE_AC = 0x02000000;

// IFIMETRICS::fsSelection.
inline constexpr USHORT FM_SEL_ITALIC = 0x0001;
inline constexpr USHORT FM_SEL_UNDERSCORE = 0x0002;
inline constexpr USHORT FM_SEL_STRIKEOUT = 0x0010;
inline constexpr USHORT FM_SEL_BOLD = 0x0020;
inline constexpr USHORT FM_SEL_REGULAR = 0x0040;

// FONTOBJ_cGetGlyphs modes.
inline constexpr ULONG FO_HGLYPHS = 0;
inline constexpr ULONG FO_GLYPHBITS = 1;
inline constexpr ULONG FO_PATHOBJ = 2;

// XFORMOBJ_bApplyXform modes: notional to device and back, points as
// POINTL (the caller's units pass through unchanged, e.g. 28.4).
inline constexpr ULONG XF_LTOL = 0;
inline constexpr ULONG XF_INV_LTOL = 1;
inline constexpr ULONG XF_LTOFX = 2;
inline constexpr ULONG XF_INV_FXTOL = 3;
// XFORMOBJ_iGetXform answers.
inline constexpr ULONG GX_IDENTITY = 0;
inline constexpr ULONG GX_OFFSET = 1;
inline constexpr ULONG GX_SCALE = 2;
inline constexpr ULONG GX_GENERAL = 3;

// --- Services a driver calls ---------------------------------------------

// The font's metrics; valid as long as the font.
IFIMETRICS* FONTOBJ_pifi(FONTOBJ* font);
XFORMOBJ* FONTOBJ_pxoGetXform(FONTOBJ* font);
// The transform's matrix (without offset); GX_* or 0xFFFFFFFF on error.
ULONG XFORMOBJ_iGetXform(XFORMOBJ* transform, XFORML* matrix);
BOOL XFORMOBJ_bApplyXform(XFORMOBJ* transform, ULONG mode, ULONG count, PVOID in, PVOID out);
// The font's TrueType file as the engine maps it, and its size in bytes.
PVOID FONTOBJ_pvTrueTypeFontFile(FONTOBJ* font, ULONG* size);
// FO_GLYPHBITS: a GLYPHBITS with byte-aligned rows, most significant bit
// leftmost, top row first; FO_PATHOBJ: the glyph's path (quadratic
// segments raised to cubic Beziers). One glyph a call; the answer's data
// stay valid until the next call on the font. 0 when the glyph cannot be
// made.
ULONG FONTOBJ_cGetGlyphs(FONTOBJ* font, ULONG mode, ULONG count, HGLYPH* glyphs, PVOID* out);

void STROBJ_vEnumStart(STROBJ* string);
// The next batch of glyph positions; TRUE while more batches follow.
BOOL STROBJ_bEnum(STROBJ* string, ULONG* count, GLYPHPOS** positions);
DWORD STROBJ_dwGetCodePage(STROBJ* string);

// The engine's own text on a bitmap surface: the string's glyph bitmaps as
// masks through which the foreground brush goes with the mix's low byte,
// clipped; the opaque rectangle first with the opaque brush, the extra
// rectangles (up to an all-zero one) last.
BOOL EngTextOut(SURFOBJ* target, STROBJ* string, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra,
                RECTL* opaque, BRUSHOBJ* foreground, BRUSHOBJ* opaqueBrush, POINTL* brushOrigin,
                MIX mix);

// --- Makers of the engine side ---------------------------------------------

namespace kvddi {

// Where the font mapper looks for TrueType files (searched recursively;
// until set, the system's shared TrueType folder and the simulated
// machine's "fonts" folder under KV_MACHINE_DIR).
void SetFontFolders(const std::vector<std::string>& folders);

struct LogicalFont {
  std::u16string face;  // family name, compared without case
  LONG height = 0;      // em height in device pixels (its magnitude)
  LONG weight = 400;    // 1-1000
  BOOL italic = FALSE;
  LONG escapement = 0;  // tenths of a degree, counter-clockwise
  SIZE resolution{600, 600};
};

// Realises the font on the installed file of the family whose style is
// nearest (FO_SIM_BOLD / FO_SIM_ITALIC when the file lacks the asked
// weight or slant). A face no file has is mapped to the nearest installed
// family (a substitute of its kind, else the default face); when the face
// is one of the device's faces (the printer's own fonts), the stand-in
// keeps the face's name, so that the driver prints it in the printer's
// font. Null only when no font is installed. Every realisation has its own
// iUniq; realisations of one file share iTTUniq.
FONTOBJ* RealizeFont(const LogicalFont& logical,
                     const std::vector<std::u16string>& deviceFaces = {});
// A font over the given file (a single font or the first face of a
// collection); null when FreeType cannot read it.
FONTOBJ* RealizeFontFile(const std::string& path, LONG height, SIZE resolution = {600, 600});
// A font object over the caller's bytes (kept valid by the caller) that
// has a file view and nothing else: no metrics, transform or glyphs. For
// reading files that no font engine would realise.
FONTOBJ* CreateRawFont(const void* bytes, ULONG size);
// The engine drops the font: the realisation's memory is freed. The host
// calls the driver's DrvDestroyFont first.
void DeleteFont(FONTOBJ* font);
// The file the font was realised on.
std::string FontFilePath(FONTOBJ* font);

// A string of the font at the origin (device pixels): glyph handles and
// positions from the font's character map and advances. With glyphIndices
// the text holds glyph indices (pwszOrg is then null). Enumerated in
// batches of at most `batch` glyphs.
STROBJ* CreateString(FONTOBJ* font, const std::u16string& text, POINTL origin,
                     BOOL glyphIndices = FALSE, ULONG batch = 16, DWORD codePage = 1252);
// The same with the caller's advances (device pixels along the baseline,
// one a character; a missing one is the glyph's own).
STROBJ* CreateStringWithAdvances(FONTOBJ* font, const std::u16string& text, POINTL origin,
                                 const std::vector<LONG>& advances, ULONG batch = 16,
                                 DWORD codePage = 1252);
void DeleteString(STROBJ* string);

}  // namespace kvddi
