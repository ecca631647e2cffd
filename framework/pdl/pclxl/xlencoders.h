// One-call PCL XL operator encoders: each writes its attributes in a fixed
// order (typed value, 0xF8, attribute id) and then the operator byte.
//
// An encoder checks its counts before its first byte, so a refused call
// writes nothing; arrays and 16-bit counts above 65,535 fail the stream.
#pragma once

#include <cstdint>

#include "framework/pdl/pclxl/xlstream.h"

// A box of 16-bit device units (x1, y1, x2, y2).
struct XLBox {
  int16_t x1, y1, x2, y2;
};

// Session, pages and data sources.
void XLBeginSession(XLStream& s, uint16_t unitsX, uint16_t unitsY, uint8_t measure,
                    uint8_t errorReport);
void XLEndSession(XLStream& s);
void XLEndPage(XLStream& s, uint16_t copies);
// VendorUnique with the document-start extension and one attribute byte.
void XLVendorUnique(XLStream& s, uint8_t attr1);
void XLOpenDataSource(XLStream& s, uint8_t sourceType, uint8_t dataOrg);
void XLCloseDataSource(XLStream& s);

// Fonts and characters.
void XLBeginFontHeader(XLStream& s, const uint8_t* name, uint32_t nameLength, uint8_t format);
void XLReadFontHeader(XLStream& s, uint16_t length);
void XLEndFontHeader(XLStream& s);
void XLBeginChar(XLStream& s, const uint8_t* name, uint32_t nameLength);
void XLReadChar(XLStream& s, uint16_t code, uint32_t dataSize);
void XLEndChar(XLStream& s);
void XLRemoveFont(XLStream& s, const uint8_t* name, uint32_t nameLength);
void XLSetCharAttributes(XLStream& s, uint8_t writingMode);
void XLSetCharAngle(XLStream& s, float angle);
void XLSetCharScale(XLStream& s, float x, float y);
void XLSetCharShear(XLStream& s, float x, float y);
void XLSetCharBoldValue(XLStream& s, float value);
void XLSetCharSubMode(XLStream& s, const uint8_t* modes, uint32_t count);
void XLSetFont(XLStream& s, const uint8_t* name, uint32_t nameLength, float size,
               uint16_t symbolSet);
void XLSetFontPCL(XLStream& s, const uint8_t* select, uint32_t length);

// Text: codes as bytes or 16-bit values; either spacing array may be none.
void XLText(XLStream& s, const uint8_t* codes, uint32_t count, const int16_t* xSpacing,
            const int16_t* ySpacing);
void XLText16(XLStream& s, const uint16_t* codes, uint32_t count, const int16_t* xSpacing,
              const int16_t* ySpacing);

// Colour treatment, halftoning, trapping, neutral axis (text, vector, raster).
void XLSetColorTreatment(XLStream& s, uint8_t treatment);
void XLSetColorTreatment(XLStream& s, uint8_t text, uint8_t vector, uint8_t raster);
void XLSetHalftoneMethod(XLStream& s, uint8_t text, uint8_t vector, uint8_t raster);
// The caller then writes the matrix as embedded data.
void XLSetHalftoneMethodDither(XLStream& s, uint16_t columns, uint16_t rows, uint8_t depth,
                               uint8_t dataType);
void XLSetNeutralAxis(XLStream& s, uint8_t text, uint8_t vector, uint8_t raster);
void XLSetColorTrapping(XLStream& s, uint8_t all);
void XLSetAdaptiveHalftoning(XLStream& s, uint8_t text, uint8_t vector, uint8_t raster);
void XLSetAdaptiveHalftoning(XLStream& s, uint8_t all);

// Colour space, pen and brush sources.
void XLSetColorSpace(XLStream& s, uint8_t space);
void XLSetColorSpace(XLStream& s, uint8_t space, uint8_t paletteDepth, const uint8_t* palette,
                     uint32_t paletteLength);
void XLSetBrushSourceGray(XLStream& s, uint8_t gray);
void XLSetBrushSourceNull(XLStream& s, uint8_t value);
void XLSetBrushSourcePattern(XLStream& s, int16_t patternId);
void XLSetBrushSourceRGB(XLStream& s, const uint8_t* rgb, uint32_t count);
void XLSetPenSourceGray(XLStream& s, uint8_t gray);
void XLSetPenSourceNull(XLStream& s, uint8_t value);
void XLSetPenSourcePattern(XLStream& s, int16_t patternId);
void XLSetPenSourceRGB(XLStream& s, const uint8_t* rgb, uint32_t count);

// Line attributes, paint modes and raster operation.
void XLSetLineDash(XLStream& s, const uint16_t* dashes, uint32_t count, uint16_t offset);
void XLSetLineDashSolid(XLStream& s, uint8_t solid);
void XLSetLineCap(XLStream& s, uint8_t cap);
void XLSetLineJoin(XLStream& s, uint8_t join);
void XLSetMiterLimit(XLStream& s, uint16_t length);
void XLSetPenWidth(XLStream& s, uint16_t width);
void XLSetFillMode(XLStream& s, uint8_t mode);
void XLSetPaintTxMode(XLStream& s, uint8_t mode);
void XLSetSourceTxMode(XLStream& s, uint8_t mode);
void XLSetROP(XLStream& s, uint8_t rop3);

// Clips.
void XLSetClipReplace(XLStream& s, uint8_t region);
void XLSetClipRectangle(XLStream& s, const XLBox& box, uint8_t region);
void XLSetClipToPage(XLStream& s);
void XLSetClipMode(XLStream& s, uint8_t mode);

// Page transform and cursor.
void XLSetCursor(XLStream& s, int16_t x, int16_t y);
void XLSetPageDefaultCTM(XLStream& s);
void XLSetPageOrigin(XLStream& s, int16_t x, int16_t y);
void XLSetPageRotation(XLStream& s, int16_t angle);
void XLSetPageScale(XLStream& s, float x, float y);

// Paths.
void XLNewPath(XLStream& s);
void XLPaintPath(XLStream& s);
void XLCloseSubPath(XLStream& s);
void XLArcPath(XLStream& s, const XLBox& box, int16_t startX, int16_t startY, int16_t endX,
               int16_t endY, uint8_t direction);
void XLChordPath(XLStream& s, const XLBox& box, int16_t startX, int16_t startY, int16_t endX,
                 int16_t endY);
void XLPiePath(XLStream& s, const XLBox& box, int16_t startX, int16_t startY, int16_t endX,
               int16_t endY);
void XLEllipsePath(XLStream& s, const XLBox& box);
void XLRectanglePath(XLStream& s, const XLBox& box);
void XLRoundRectanglePath(XLStream& s, const XLBox& box, uint16_t ellipseX, uint16_t ellipseY);
void XLLinePath(XLStream& s, int16_t endX, int16_t endY);
void XLBezierPath(XLStream& s, int16_t c1x, int16_t c1y, int16_t c2x, int16_t c2y, int16_t endX,
                  int16_t endY);
// The caller then writes the points as embedded data.
void XLLineRelPath(XLStream& s, uint16_t points, uint8_t pointType);
void XLBezierRelPath(XLStream& s, uint16_t points, uint8_t pointType);

// Images and raster patterns; Read* is followed by the rows as embedded data.
void XLBeginImage(XLStream& s, uint8_t colorMapping, uint8_t colorDepth, uint16_t sourceWidth,
                  uint16_t sourceHeight, uint16_t destWidth, uint16_t destHeight);
void XLReadImage(XLStream& s, uint16_t startLine, uint16_t blockHeight, uint8_t compressMode);
void XLEndImage(XLStream& s);
void XLBeginRastPattern(XLStream& s, uint8_t colorMapping, uint8_t colorDepth, uint16_t sourceWidth,
                        uint16_t sourceHeight, uint16_t destWidth, uint16_t destHeight,
                        int16_t patternId, uint8_t persistence);
void XLReadRastPattern(XLStream& s, uint16_t startLine, uint16_t blockHeight, uint8_t compressMode);
void XLEndRastPattern(XLStream& s);

// Scan lines: ScanLineRel writes the head of its embedded data for `pairs`
// x pairs at line y starting at x; the caller then writes the pairs raw.
void XLBeginScan(XLStream& s);
void XLEndScan(XLStream& s);
void XLScanLineRel(XLStream& s, uint32_t pairs, uint16_t y, uint16_t x);

// The caller's bytes as one embedded block after the PassThrough operator.
void XLPassThrough(XLStream& s, const uint8_t* data, uint32_t count);
