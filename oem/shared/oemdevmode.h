// The plug-ins' private device mode: a fixed 4,732-byte block that the
// universal driver keeps behind its own private part and hands to both
// plug-ins. Byte layout (little-endian; texts UTF-16 terminated inside their
// field, the host-application field UTF-8 bytes):
//   0 size 4732 | 4 signature "KVUI" as 0x4B565549 | 8 version 0x110002
//   12-47 general words | 48-107 layout | 108-171 colour | 172-1775 effects
//   1776-1827 finishing | 1828-2955 job storage | 2956-3835 paper
//   3836 help file | 4348 Quick Set name | 4512 manual-duplex item positions
//   4608 TrueType handling | 4612 start tab | 4616 host application
//   4632 poster tiles (finishing)
// The struct is packed to one byte: the driver places the block at any
// offset of its private part.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/win32/base/windef.h"

static_assert(std::endian::native == std::endian::little, "the block is read in place");

inline constexpr DWORD kOemDevmodeSize = 4732;
inline constexpr DWORD kOemSignature = 0x4B565549;  // "KVUI"
inline constexpr DWORD kOemVersion = 0x110002;
inline constexpr DWORD kOemInterfaceVersion = 0x10000;

// Widths of the text fields, in characters (bytes for the host application).
inline constexpr size_t kOemNameChars = 256;
inline constexpr size_t kOemJobTextChars = 257;
inline constexpr size_t kOemShortNameChars = 50;
inline constexpr size_t kOemQuickSetChars = 82;
inline constexpr size_t kOemFormSnapshotBytes = 32;
inline constexpr size_t kOemHostAppBytes = 16;
inline constexpr size_t kOemPosterTiles = 25;

// Page-description languages of offset 20.
enum OemPdl : DWORD { INVALID_PDL = 0, PDL_PCL5 = 1, PDL_PCL6 = 2, PDL_PS = 3, PDL_PCL3 = 4 };
// TrueType handling of offset 4608.
inline constexpr DWORD kOemTTModeBitmap = 1, kOemTTModeDownload = 2;

#pragma pack(push, 1)
struct OemPrivateDevmode {
  // Header.
  DWORD dwSize;
  DWORD dwSignature;
  DWORD dwVersion;
  // General block.
  DWORD printerCode;
  DWORD colorMode;
  DWORD pdlType;
  DWORD printProcessor;
  DWORD reserved28;
  DWORD reserved32;
  DWORD printPathLevel;
  DWORD thirdItemSelection;
  DWORD sheetOpened;
  // Layout group.
  SHORT orientation;
  SHORT duplex;
  SHORT layoutPercent;
  SHORT snapCopies;
  SHORT snapCollate;
  SHORT snapTTOption;
  SHORT snapColor;
  BYTE unused62[2];
  DWORD snapICMMethod;
  DWORD snapICMIntent;
  BYTE snapFormName[kOemFormSnapshotBytes];
  DWORD pageOrder;
  // Colour group.
  DWORD colorAdjustment;
  DWORD manualColor112;
  DWORD manualColor116;
  DWORD manualColor120;
  DWORD manualColor124;
  DWORD manualColor128;
  DWORD manualColor132;
  DWORD manualColor136;
  DWORD manualColor140;
  DWORD manualColor144;
  DWORD manualColor148;
  DWORD manualColor152;
  DWORD manualColor156;
  DWORD manualColor160;
  DWORD printAsGray;
  DWORD manualColor168;
  // Effects group.
  BYTE wmName[kOemNameChars * 2];
  BYTE wmText[kOemNameChars * 2];
  BYTE wmFont[kOemNameChars * 2];
  DWORD wmAngle;
  DWORD wmFontSize;
  DWORD wmDirection;
  DWORD wmShadeLevel;
  DWORD wmFontStyle;
  DWORD wmColorWord1728;
  DWORD wmColor;
  DWORD wmColorWord1736;
  DWORD unused1740;
  DWORD reserved1744;
  DWORD wmSelected;
  DWORD fitToOtherSize;
  DWORD fitPaperSize;
  DWORD scaleToFit;
  DWORD scalePercent;
  DWORD wmFirstPageOnly;
  float scaleFactor;
  // Finishing group (with the poster tiles at the end).
  DWORD nupBorders;
  DWORD nupPageOrder;
  DWORD rotatedOrientation;
  DWORD booklet;
  DWORD nupChoice;
  DWORD straightPaperPath;
  DWORD flipPagesUp;
  DWORD manualDuplex;
  DWORD manualFeedBin;
  DWORD tray1Bin;
  DWORD manualFeedFaceUp;
  DWORD outputFaceUp;
  DWORD manualDuplexAvailable;
  // Job-storage group.
  DWORD jobRetentionAvailable;
  DWORD reserved1832;
  DWORD requirePin;
  DWORD jobPin;  // never shown in a log, a transcript or a dump
  BYTE jobUserName[kOemJobTextChars * 2];
  BYTE jobName[kOemJobTextChars * 2];
  DWORD retentionMode;
  LONG hardDiskConstraint;
  DWORD hdInstalledList[5];
  DWORD hdNotInstalledList[5];
  DWORD jobRetentionConstraint;
  LONG memoryForRetention;
  DWORD hardDiskInstalled;
  DWORD jobRetentionInstalled;
  LONG installedMemory;
  DWORD hasOutputBin;
  DWORD customUserName;
  DWORD useCustomJobName;
  DWORD showJobStorageDlg;
  // Paper group.
  DWORD rememberedSource;
  DWORD rememberedMediaType;
  DWORD differentFirstPage;
  DWORD firstPageSource;
  DWORD firstPageMediaType;
  DWORD backCover;
  LONG printQualityGroup;
  DWORD econoMode;
  DWORD reserved2988;
  DWORD backCoverSource;
  DWORD backCoverMediaType;
  DWORD otherPagesSource;
  DWORD otherPagesMediaType;
  DWORD maxResolution;
  DWORD savedSource;
  DWORD appResolutionOverride;
  BYTE resolutionName[kOemNameChars * 2];
  BYTE keptNames[3][kOemShortNameChars * 2];
  DWORD metricUnits;
  // Remaining fields.
  BYTE helpFile[kOemNameChars * 2];
  BYTE quickSetName[kOemQuickSetChars * 2];
  LONG duplexItems[3][4][2];
  DWORD trueTypeMode;
  LONG startTab;
  BYTE hostApp[kOemHostAppBytes];
  DWORD posterTiles[kOemPosterTiles];
};
#pragma pack(pop)

#define KV_OEM_AT(field, offset) static_assert(offsetof(OemPrivateDevmode, field) == (offset))
KV_OEM_AT(dwSize, 0);
KV_OEM_AT(dwSignature, 4);
KV_OEM_AT(dwVersion, 8);
KV_OEM_AT(printerCode, 12);
KV_OEM_AT(colorMode, 16);
KV_OEM_AT(pdlType, 20);
KV_OEM_AT(printProcessor, 24);
KV_OEM_AT(reserved28, 28);
KV_OEM_AT(reserved32, 32);
KV_OEM_AT(printPathLevel, 36);
KV_OEM_AT(thirdItemSelection, 40);
KV_OEM_AT(sheetOpened, 44);
KV_OEM_AT(orientation, 48);
KV_OEM_AT(duplex, 50);
KV_OEM_AT(layoutPercent, 52);
KV_OEM_AT(snapCopies, 54);
KV_OEM_AT(snapCollate, 56);
KV_OEM_AT(snapTTOption, 58);
KV_OEM_AT(snapColor, 60);
KV_OEM_AT(unused62, 62);
KV_OEM_AT(snapICMMethod, 64);
KV_OEM_AT(snapICMIntent, 68);
KV_OEM_AT(snapFormName, 72);
KV_OEM_AT(pageOrder, 104);
KV_OEM_AT(colorAdjustment, 108);
KV_OEM_AT(manualColor112, 112);
KV_OEM_AT(manualColor116, 116);
KV_OEM_AT(manualColor120, 120);
KV_OEM_AT(manualColor124, 124);
KV_OEM_AT(manualColor128, 128);
KV_OEM_AT(manualColor132, 132);
KV_OEM_AT(manualColor136, 136);
KV_OEM_AT(manualColor140, 140);
KV_OEM_AT(manualColor144, 144);
KV_OEM_AT(manualColor148, 148);
KV_OEM_AT(manualColor152, 152);
KV_OEM_AT(manualColor156, 156);
KV_OEM_AT(manualColor160, 160);
KV_OEM_AT(printAsGray, 164);
KV_OEM_AT(manualColor168, 168);
KV_OEM_AT(wmName, 172);
KV_OEM_AT(wmText, 684);
KV_OEM_AT(wmFont, 1196);
KV_OEM_AT(wmAngle, 1708);
KV_OEM_AT(wmFontSize, 1712);
KV_OEM_AT(wmDirection, 1716);
KV_OEM_AT(wmShadeLevel, 1720);
KV_OEM_AT(wmFontStyle, 1724);
KV_OEM_AT(wmColorWord1728, 1728);
KV_OEM_AT(wmColor, 1732);
KV_OEM_AT(wmColorWord1736, 1736);
KV_OEM_AT(unused1740, 1740);
KV_OEM_AT(reserved1744, 1744);
KV_OEM_AT(wmSelected, 1748);
KV_OEM_AT(fitToOtherSize, 1752);
KV_OEM_AT(fitPaperSize, 1756);
KV_OEM_AT(scaleToFit, 1760);
KV_OEM_AT(scalePercent, 1764);
KV_OEM_AT(wmFirstPageOnly, 1768);
KV_OEM_AT(scaleFactor, 1772);
KV_OEM_AT(nupBorders, 1776);
KV_OEM_AT(nupPageOrder, 1780);
KV_OEM_AT(rotatedOrientation, 1784);
KV_OEM_AT(booklet, 1788);
KV_OEM_AT(nupChoice, 1792);
KV_OEM_AT(straightPaperPath, 1796);
KV_OEM_AT(flipPagesUp, 1800);
KV_OEM_AT(manualDuplex, 1804);
KV_OEM_AT(manualFeedBin, 1808);
KV_OEM_AT(tray1Bin, 1812);
KV_OEM_AT(manualFeedFaceUp, 1816);
KV_OEM_AT(outputFaceUp, 1820);
KV_OEM_AT(manualDuplexAvailable, 1824);
KV_OEM_AT(jobRetentionAvailable, 1828);
KV_OEM_AT(reserved1832, 1832);
KV_OEM_AT(requirePin, 1836);
KV_OEM_AT(jobPin, 1840);
KV_OEM_AT(jobUserName, 1844);
KV_OEM_AT(jobName, 2358);
KV_OEM_AT(retentionMode, 2872);
KV_OEM_AT(hardDiskConstraint, 2876);
KV_OEM_AT(hdInstalledList, 2880);
KV_OEM_AT(hdNotInstalledList, 2900);
KV_OEM_AT(jobRetentionConstraint, 2920);
KV_OEM_AT(memoryForRetention, 2924);
KV_OEM_AT(hardDiskInstalled, 2928);
KV_OEM_AT(jobRetentionInstalled, 2932);
KV_OEM_AT(installedMemory, 2936);
KV_OEM_AT(hasOutputBin, 2940);
KV_OEM_AT(customUserName, 2944);
KV_OEM_AT(useCustomJobName, 2948);
KV_OEM_AT(showJobStorageDlg, 2952);
KV_OEM_AT(rememberedSource, 2956);
KV_OEM_AT(rememberedMediaType, 2960);
KV_OEM_AT(differentFirstPage, 2964);
KV_OEM_AT(firstPageSource, 2968);
KV_OEM_AT(firstPageMediaType, 2972);
KV_OEM_AT(backCover, 2976);
KV_OEM_AT(printQualityGroup, 2980);
KV_OEM_AT(econoMode, 2984);
KV_OEM_AT(reserved2988, 2988);
KV_OEM_AT(backCoverSource, 2992);
KV_OEM_AT(backCoverMediaType, 2996);
KV_OEM_AT(otherPagesSource, 3000);
KV_OEM_AT(otherPagesMediaType, 3004);
KV_OEM_AT(maxResolution, 3008);
KV_OEM_AT(savedSource, 3012);
KV_OEM_AT(appResolutionOverride, 3016);
KV_OEM_AT(resolutionName, 3020);
KV_OEM_AT(keptNames, 3532);
KV_OEM_AT(keptNames[1], 3632);
KV_OEM_AT(keptNames[2], 3732);
KV_OEM_AT(metricUnits, 3832);
KV_OEM_AT(helpFile, 3836);
KV_OEM_AT(quickSetName, 4348);
KV_OEM_AT(duplexItems, 4512);
KV_OEM_AT(trueTypeMode, 4608);
KV_OEM_AT(startTab, 4612);
KV_OEM_AT(hostApp, 4616);
KV_OEM_AT(posterTiles, 4632);
#undef KV_OEM_AT
static_assert(sizeof(OemPrivateDevmode) == kOemDevmodeSize);

// A text field's characters up to its terminator (or its whole width).
template <size_t N>
std::u16string OemFieldText(const BYTE (&field)[N]) {
  std::u16string text;
  for (size_t i = 0; i + 1 < N; i += 2) {
    const char16_t c = static_cast<char16_t>(field[i] | field[i + 1] << 8);
    if (c == 0) break;
    text.push_back(c);
  }
  return text;
}
// Stores at most the field's width less one character and a terminator,
// and zeroes the rest of the field, so that nothing of an earlier text
// stays behind the terminator.
template <size_t N>
void OemSetFieldText(BYTE (&field)[N], std::u16string_view text) {
  const size_t n = std::min(text.size(), N / 2 - 1);
  for (size_t i = 0; i < n; ++i) {
    field[2 * i] = static_cast<BYTE>(text[i]);
    field[2 * i + 1] = static_cast<BYTE>(text[i] >> 8);
  }
  std::memset(field + 2 * n, 0, N - 2 * n);
}
// Copies a text field "to its terminator", never past the field, always
// terminated inside it and zeroed after the terminator. `to` and `from`
// may be the same field.
template <size_t N>
void OemCopyFieldText(BYTE (&to)[N], const BYTE (&from)[N]) {
  size_t n = 0;
  while (n + 2 < N && (from[n] | from[n + 1]) != 0) n += 2;
  std::memmove(to, from, n);
  std::memset(to + n, 0, N - n);
}
