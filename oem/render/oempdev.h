// The rendering plug-in's state of one enabled device context, from
// EnablePDEV to DisablePDEV, and the small records it holds.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ddi/winddi.h"
#include "platform/win32/base/windef.h"

struct IPrintOemDriverUni;
class JobEnvironment;

// Number of display-driver entries the plug-in hooks.
inline constexpr int kHookCount = 23;

// KV-GL/2 pens of one use (line or fill colours): five slots after a first pen.
struct PenCache {
  int32_t firstPen = 0;
  int32_t lastPen = 0;
  struct Slot {
    int32_t uses = -1;
    int32_t color = -1;
  } slots[5];
};

// Raster colour state: the palette entries the bitmap being sent needs.
struct RasterColorState {
  uint32_t sourceFormat = 0;
  uint32_t indexed8 = 0;
  uint32_t entryCount = 0;
  uint32_t mustProgram[256] = {};
  uint32_t entryColor[256] = {};
};

// One colour map that the printer description carries for a kind of object.
struct ColorMapNode {
  WCHAR objectType[256] = {};
  WCHAR mapKind[256] = {};
  WCHAR optionKeyword[256] = {};
  WCHAR command[256] = {};
};

// The page words that escape 3888 hands in for the page watermark.
struct PageWatermarkWords {
  int32_t wmPage = 0;
  int32_t wmArea[4] = {};
  int32_t wmWord5 = 0;
  int32_t wmWord6 = 0;
  int32_t wmPageWidth = 0;
  int32_t wmPageHeight = 0;
  int16_t wmOrientation = 0;
  int32_t wmWord10 = 0;
  int32_t wmWord14 = 0;
};

// One slot of the watermark's bitmap-font cache: the angle and page
// orientation its glyphs were turned for (0 and 0 while free), and whether
// the second font of its characters beyond the 223rd went out.
struct WatermarkFontSlot {
  float angle = 0;
  int16_t orientation = 0;
  uint32_t secondFontSent = 0;
};

struct OemPdev {
  OemPdev();
  ~OemPdev();
  OemPdev(const OemPdev&) = delete;
  OemPdev& operator=(const OemPdev&) = delete;

  PFN savedHooks[kHookCount] = {};
  uint32_t inGlContext = 0;
  uint32_t pendingGlSetup = 0;
  uint8_t modeFlags = 0;
  uint8_t pageFlags = 0;
  uint32_t glyphBlit = 0;
  uint32_t glyphBlitColor = 0;
  // KV-GL/2 output caches.
  uint32_t pixelPlacement = 0;
  int32_t inputWindow[4] = {};
  float penWidth = 0;
  uint32_t lineEnds = 0;
  uint32_t lineJoins = 0;
  float miterLimit = 0;
  uint32_t userLineType = 0;
  float linePatternLength = 0;
  PenCache fillPens;
  PenCache linePens;
  const CLIPOBJ* complexClip = nullptr;
  uint32_t fillOption = 0;
  uint32_t fillType = 0;
  int32_t penCount = 0;

  RasterColorState rasterColor;
  uint32_t paletteKind = 0;
  int32_t currentPalette = 0;
  int32_t currentColor = 0;
  int32_t lastRop = 0;
  int32_t colorFormat = 0;
  uint32_t sourceTransparency = 0;
  uint32_t patternTransparency = 0;
  uint32_t textAsBlack = 0;
  uint32_t vectorOutput = 0;
  int32_t pageCount = 0;
  uint32_t watermarkFontLoaded = 0;
  PageWatermarkWords pageWatermark;
  uint32_t retentionSent = 0;
  uint32_t jobAccounting = 0;
  uint32_t autoDuplexScaling = 0;
  uint32_t emulateMargins = 0;
  uint32_t symmetricMargins = 0;
  int32_t printableWidth = 0;
  int32_t printableHeight = 0;
  int32_t offsetX = 0;
  int32_t offsetY = 0;
  int32_t actualWidth = 0;
  int32_t actualHeight = 0;
  uint32_t pjlEncoding = 0;
  uint32_t jobDataType = 0;
  uint32_t jobId = 0;
  int16_t lastOrientation = 0;
  uint32_t hasColorMaps = 0;
  WCHAR lastColorMapObject[256] = {};
  std::vector<ColorMapNode> colorMaps;
  // Watermark font cache.
  std::array<WatermarkFontSlot, 4> fontCache{};
  uint32_t fontCached = 0;
  uint32_t fontCacheSlot = 0;
  IPrintOemDriverUni* driverServices = nullptr;  // a counted reference
  HPALETTE palette = nullptr;
  uint32_t outputOrderReverse = 0;
  uint32_t manualDuplexAllowed = 0;
  uint32_t mapManualFeedToTray1 = 0;
  uint32_t manualDuplexModal = 0;
  uint32_t manualDuplexPageOrder = 0;
  int16_t duplexOrientation = 0;
  uint32_t forcedManualDuplex = 0;
  uint32_t userRotate = 0;
  uint32_t jobStorageDialogShown = 0;
  WCHAR userName[17] = {};
  WCHAR jobName[17] = {};
  WCHAR documentName[256] = {};
  uint32_t deviceIsReplicon = 0;
  uint32_t smartDuplexSinglePage = 0;
  uint32_t smartDuplexOddPage = 0;
  uint32_t posterPrinting = 0;
  uint32_t posterOption = 0;
  uint32_t shiftMarginsForRotate180 = 0;
  // The device context's world: device modes, spooler, description.
  std::unique_ptr<JobEnvironment> environment;
};

// The device state of a device object, or null.
struct DEVOBJ;
OemPdev* DeviceState(const DEVOBJ* device);
