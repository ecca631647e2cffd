// BeginPage attribute list of the PCL XL device.
#include "framework/pdl/pclxl/xlpage.h"

#include "framework/pdl/pclxl/xlattributes.h"
#include "framework/pdl/pclxl/xlencoders.h"
#include "framework/pdl/pclxl/xlenums.h"
#include "framework/pdl/pclxl/xloperators.h"

// Writes the attributes of BeginPage and then the operator, leaving out values that XLPageMemory
// says are already in force. XLWriteBeginPage checks the string lengths, then writes orientation,
// duplex, media source and media in that order. Duplex and Media share the memory's side counter:
// even on entry means a front side, and Media advances it. Pages must therefore be written in
// document order with the same memory. XLPaperKey folds the custom ids onto 0x4000 for the
// size-list lookup, so 0x4005 gives 0x4000 while 0x43E8 stays itself.
uint32_t XLPaperKey(uint32_t paperId) {
  return paperId > 0x4000 && paperId <= 0x43E7 ? 0x4000 : paperId;
}

uint8_t XLOrientationFor(std::optional<int32_t> degrees) {
  static constexpr struct {
    int32_t degrees;
    uint8_t orientation;
  } kTable[] = {
      {0, kXLPortrait}, {90, kXLLandscape}, {180, kXLReversePortrait}, {270, kXLReverseLandscape}};
  if (degrees) {
    for (const auto& e : kTable) {
      // Angles are matched exactly and not reduced by full turns, so -90 or 450 falls through to
      // portrait.
      if (e.degrees == *degrees) return e.orientation;
    }
  }
  return kXLPortrait;
}

namespace {

void Duplex(XLStream& s, XLPageMemory& m, const XLPageSetup& page) {
  if (!page.duplexAllowed || !page.duplex) return;
  // With mode 1 and counter 1, a request for 2 is dropped and the memory keeps 1, so the same
  // request is taken on the next page at counter 2.
  int16_t d = *page.duplex;
  // A change takes effect only on a front side, unless it is back to simplex.
  if (d == m.duplexMode || !(d == 0 || m.sideCounter % 2 == 0)) return;
  m.duplexMode = d;
  if (d == 1 || d == 2) {
    XLWriteUByte(s, d == 1 ? kXLDuplexHorizontalBinding : kXLDuplexVerticalBinding);
    XLWriteAttribute(s, kXLAttrDuplexPageMode);
  } else {
    XLWriteUByte(s, kXLSimplexFrontSide);
    XLWriteAttribute(s, kXLAttrSimplexPageMode);
  }
}

void Media(XLStream& s, XLPageMemory& m, const XLPageMedia& media, uint8_t orientation) {
  // An empty type writes nothing and keeps the remembered one, so a later page with that same type
  // does not repeat it.
  if (!media.mediaType.empty() && media.mediaType != m.lastMediaType) {
    XLWriteUByteArray(s, reinterpret_cast<const uint8_t*>(media.mediaType.data()),
                      static_cast<uint32_t>(media.mediaType.size()));
    XLWriteAttribute(s, kXLAttrMediaType);
    m.lastMediaType = media.mediaType;
  }
  ++m.sideCounter;
  if (media.mediaSizeName) {
    const std::string& name = *media.mediaSizeName;
    XLWriteUByteArray(s, reinterpret_cast<const uint8_t*>(name.data()),
                      static_cast<uint32_t>(name.size()));
    XLWriteAttribute(s, kXLAttrMediaSize);
    return;
  }
  // A custom size in inches; a media without a resolution has no size to give.
  float w = media.xResolution != 0
                ? static_cast<float>(media.paperWidth) / static_cast<float>(media.xResolution)
                : 0.0f;
  float h = media.yResolution != 0
                ? static_cast<float>(media.paperHeight) / static_cast<float>(media.yResolution)
                : 0.0f;
  bool across = orientation == kXLLandscape || orientation == kXLReverseLandscape;
  // 5100 x 6600 units at 600 per inch are 8.5 x 11 inches, written as 11 x 8.5 in either
  // landscape.
  XLWriteReal32XY(s, across ? h : w, across ? w : h);
  XLWriteAttribute(s, kXLAttrCustomMediaSize);
  XLWriteUByte(s, kXLInch);
  XLWriteAttribute(s, kXLAttrCustomMediaSizeUnits);
  if (m.duplexMode != 0 && m.sideCounter % 2 == 0) ++m.sideCounter;
}

}  // namespace

void XLWriteBeginPage(XLStream& s, XLPageMemory& m, const XLPageSetup& page) {
  if (s.fStatus != kXLNoError) return;
  // The media strings are the only counted values; check them before the first byte.
  if (page.media) {
    // Returning here also leaves the page memory untouched, so it does not record a page that was
    // not written.
    if (!XLCheckCount(s, page.media->mediaType.size())) return;
    if (page.media->mediaSizeName && !XLCheckCount(s, page.media->mediaSizeName->size())) return;
  }
  uint8_t orientation = XLOrientationFor(page.orientationDegrees);
  XLWriteUByte(s, orientation);
  XLWriteAttribute(s, kXLAttrOrientation);

  // A simplex page after an odd count starts a new sheet.
  if (m.duplexMode == 0 && m.sideCounter % 2 != 0) ++m.sideCounter;
  // Must follow the step above: in simplex at counter 5, the move to 6 makes this a front side,
  // and a request for duplex is accepted.
  Duplex(s, m, page);

  bool custom = page.media && XLIsCustomPaper(page.media->paperId);
  // The setting is compared, not the printer byte. A custom page writes the byte even when the
  // setting is unchanged or absent.
  if ((page.mediaSource && *page.mediaSource != m.lastMediaSource) || custom) {
    XLWriteUByte(s, page.mediaSourceByte);
    XLWriteAttribute(s, kXLAttrMediaSource);
    if (page.mediaSource) m.lastMediaSource = *page.mediaSource;
  }
  if (page.media) Media(s, m, *page.media, orientation);
  XLWriteOperator(s, kXLOpBeginPage);
}

void XLWriteDitherMatrix(XLStream& s, uint16_t columns, uint16_t rows, const uint8_t* matrix) {
  XLSetHalftoneMethodDither(s, columns, rows, kXL8Bit, kXLDitherUByte);
  // The cast keeps the product unsigned; two uint16_t values would multiply as int and could
  // overflow. The matrix must hold columns x rows bytes.
  XLWriteEmbeddedBlock(s, matrix, static_cast<uint32_t>(columns) * rows);
}
