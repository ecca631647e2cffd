// The BeginPage attribute list (orientation, duplex, media source, type and
// size), computed from plain page settings and the session's page memory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "framework/pdl/pclxl/xlstream.h"

// What the session remembers between pages.
struct XLPageMemory {
  int16_t sideCounter = -1;     // 0 after document start
  int16_t duplexMode = -1;      // the duplex setting in force
  int16_t lastMediaSource = 0;  // -1 after document start
  std::string lastMediaType;
};

// The page's media, when it has one and the configuration has a media-size list.
struct XLPageMedia {
  std::string mediaType;                     // the media's second text
  uint32_t paperId = 0;                      // as the media gives it
  std::optional<std::string> mediaSizeName;  // the size list's entry for XLPaperKey(paperId)
  int32_t paperWidth = 0, paperHeight = 0;   // in the media's own units
  int32_t xResolution = 0, yResolution = 0;  // those units per inch
};

struct XLPageSetup {
  std::optional<int32_t> orientationDegrees;  // 0, 90, 180, 270
  bool duplexAllowed = true;                  // the job does not suppress duplex commands
  std::optional<int16_t> duplex;              // 0 simplex, 1 long edge, 2 short edge
  std::optional<int16_t> mediaSource;         // the media-source setting
  uint8_t mediaSourceByte = 0;                // its printer value (0 when not mapped)
  std::optional<XLPageMedia> media;
};

// Custom paper ids 0x4000..0x43E7 share one size-list entry, 0x4000.
inline bool XLIsCustomPaper(uint32_t paperId) { return paperId >= 0x4000 && paperId <= 0x43E7; }
uint32_t XLPaperKey(uint32_t paperId);

// The Orientation byte for a page rotation in degrees (others give portrait).
uint8_t XLOrientationFor(std::optional<int32_t> degrees);

// Writes the BeginPage attributes and the operator, updating `memory`.
void XLWriteBeginPage(XLStream& s, XLPageMemory& memory, const XLPageSetup& page);

// The downloadable dither matrix after BeginPage: SetHalftoneMethod and the
// rows x columns matrix bytes as one embedded block.
void XLWriteDitherMatrix(XLStream& s, uint16_t columns, uint16_t rows, const uint8_t* matrix);
