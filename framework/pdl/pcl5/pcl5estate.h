// The PCL 5 device's resettable state: what it last told the printer, what
// it must send on the next switch between PCL and KV-GL/2, and the job and
// page values it keeps. Every value starts at the one a new device has;
// ResetState returns the whole block to it.
#pragma once

#include <cstdint>
#include <string>

#include "framework/pipeline/gstate/shortrect.h"

// Bits of the state to send on the next return to PCL.
inline constexpr uint32_t kPclPendingSourceTransparency = 1;
inline constexpr uint32_t kPclPendingPatternTransparency = 2;
inline constexpr uint32_t kPclPendingRop = 4;

// Bits of the state to send on the next entry to KV-GL/2.
inline constexpr uint32_t kGlPendingTransparency = 2;
inline constexpr uint32_t kGlPendingRop = 4;
inline constexpr uint32_t kGlPendingClipWindow = 8;

// Pending paint bits.
inline constexpr uint32_t kPclPenSet = 1;
inline constexpr uint32_t kPclBrushSet = 2;

// Clip kinds.
inline constexpr int32_t kPclClipPage = 0;
inline constexpr int32_t kPclClipRectangle = 1;
inline constexpr int32_t kPclClipRectangleList = 2;

// The colour last defined for the pen or the brush, and its palette.
struct PclColorCache {
  uint8_t red = 0, green = 0, blue = 0, palette = 10;
};

// The font the printer was last told to use.
struct PclCurrentFont {
  std::string name;  // a resident font's expanded template, "No Font" for a soft font
  int32_t softFontId = 0;
  float height = 0.0f;
  uint16_t symbolSet = 0;
  float bold = 0.0f, italic = 0.0f, third = 0.0f;
  float scale1 = 1.0f, scale2 = 1.0f;
  float angle = 0.0f;  // the label direction last set
  int16_t vertical = 0;
};

struct GPcl5eState {
  int32_t colorOptionKind = 0;
  uint32_t pendingPcl = 0;
  uint32_t pendingVector = 0;

  // Language modes and graphics state.
  int32_t inVectorMode = 0;
  int32_t vectorSetupDone = 0;
  int32_t transformSet = 0;
  uint32_t pendingPaint = kPclPenSet;
  uint8_t fillRule = 0;  // 0 even-odd, 1 non-zero winding
  int32_t reserved = 0;
  uint16_t rasterOperation = 240;
  int32_t patternTransparency = 1;  // base values: 1 transparent, 0 opaque
  int32_t sourceTransparency = 1;
  int32_t clipKind = kPclClipPage;
  int32_t clipKindSent = kPclClipPage;
  ShortRect clip{0, 0, 0, 0};
  int32_t penPaintKind = 3;
  int32_t brushPaintKind = 3;

  // Job and page.
  int16_t paperIdSent = -1;
  int16_t sideCounter = -1;  // page starts in the document; odd: a front side
  int16_t duplexMode = -1;
  int32_t logicalPageByTemplate = 0;
  uint8_t currentPalette = 10;
  uint8_t downloadedPalette = 10;
  uint8_t selectedPen = 1;
  int16_t fillType = 0;
  int16_t penWidthSent = -1;
  int32_t dashedLine = 0;
  PclColorCache penColor;
  PclColorCache brushColor;
  int16_t currentPattern = 1;
  uint8_t orientationSent = 0;
  int16_t vectorRotationSent = -1;
  uint8_t textPathSent = 0;
  int16_t selectedFontId = -1;
  int32_t cursorStaleX = 1;
  int32_t cursorStaleY = 1;
  uint16_t pendingError = 0;
  int32_t outputEnabled = 1;
  int32_t sentInVectorMode = 0;
  int32_t sentInPclMode = 0;
  int32_t palette1Only = 1;
  uint16_t xResolution = 0;
  uint16_t yResolution = 0;
  int32_t colorMode = 2;
  int32_t colorModeOption = 2;
  int32_t patternScaling = 1;    // document setting 277 is 1
  int32_t deviceHalftoning = 0;  // document setting 325 is 2
  int16_t documentSetting297 = 1;
  float scaleX = 1.0f;
  float scaleY = 1.0f;
  int16_t penX = 0;
  int16_t penY = 0;
  int16_t rasterPresentation = -1;
  int16_t traySent = 0;
  std::string lastMediaName;
  uint32_t portCountKept = 0;
  PclCurrentFont currentFont;
  uint8_t polygonFlags = 0;  // bit 0 fill requested, bit 1 polygon mode open
  int16_t copies = 1;
  int32_t italicEmulation = 0;
  int32_t boldEmulation = 0;
  int32_t forceBlack = 0;
};

// Polygon flag bits.
inline constexpr uint8_t kPclFillRequested = 1;
inline constexpr uint8_t kPclPolygonOpen = 2;
