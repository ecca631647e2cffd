// The one-call operator encoders of the PCL XL writer.
#include "framework/pdl/pclxl/xlencoders.h"

#include <initializer_list>

#include "framework/pdl/pclxl/xlattributes.h"
#include "framework/pdl/pclxl/xlenums.h"
#include "framework/pdl/pclxl/xloperators.h"

namespace {

// An operator starts only on a healthy stream whose counts all fit, so that a
// refused call leaves nothing of itself behind.
bool Ready(XLStream& s, std::initializer_list<uint64_t> counts = {}) {
  // After an error each encoder that asks here writes nothing more, so a caller can issue a run of
  // operators and look at the status afterwards.
  if (s.fStatus != kXLNoError) return false;
  // All counts are tested before the first byte goes out; testing them during writing could leave
  // values without their operator.
  for (uint64_t c : counts) {
    if (!XLCheckCount(s, c)) return false;
  }
  return true;
}

// Stream order is value, then the attribute that names it, and the operator after its last
// attribute. The encoders below follow it, so moving one of these calls ties a value to the wrong
// name.
inline void A(XLStream& s, uint8_t attribute) { XLWriteAttribute(s, attribute); }
inline void Op(XLStream& s, uint8_t op) { XLWriteOperator(s, op); }

// Does not test the stream itself: the caller must have passed Ready before the first attribute of
// the operator.
void UByteAttr(XLStream& s, uint8_t v, uint8_t attribute) {
  XLWriteUByte(s, v);
  A(s, attribute);
}

// Writes the corners as x1, y1, x2, y2 under BoundingBox. Like UByteAttr it relies on the caller's
// Ready and leaves the operator to the caller.
void Box(XLStream& s, const XLBox& b) {
  XLWriteSInt16Box(s, b.x1, b.y1, b.x2, b.y2);
  A(s, kXLAttrBoundingBox);
}

// Shared by the operators that take one setting each for text, vector and raster objects. It is a
// complete call, with its own Ready and operator, so it must not be used in the middle of another
// operator.
void ThreeObjects(XLStream& s, uint8_t text, uint8_t vector, uint8_t raster, uint8_t op) {
  if (!Ready(s)) return;
  UByteAttr(s, text, kXLAttrTextObjects);
  UByteAttr(s, vector, kXLAttrVectorObjects);
  UByteAttr(s, raster, kXLAttrRasterObjects);
  Op(s, op);
}

// The whole of an operator with a single ubyte attribute. Values are written as given, with no
// range check against the enumeration they belong to.
void OneUByte(XLStream& s, uint8_t v, uint8_t attribute, uint8_t op) {
  if (!Ready(s)) return;
  UByteAttr(s, v, attribute);
  Op(s, op);
}

// For operators without attributes. The Ready test still matters, because after an error even a
// lone operator must not reach the stream.
void Bare(XLStream& s, uint8_t op) {
  if (Ready(s)) Op(s, op);
}

// For operators whose one attribute is a font name. The length is the only count that can be
// refused, and the name is counted in bytes with no terminator needed.
void NameOnly(XLStream& s, const uint8_t* name, uint32_t length, uint8_t op) {
  if (!Ready(s, {length})) return;
  XLWriteUByteArray(s, name, length);
  A(s, kXLAttrFontName);
  Op(s, op);
}

// Shared by chord and pie, which differ only in the operator. The arc has a direction attribute to
// fit in before its operator and so writes its own sequence.
void ThreePoints(XLStream& s, const XLBox& box, int16_t sx, int16_t sy, int16_t ex, int16_t ey,
                 uint8_t op) {
  if (!Ready(s)) return;
  Box(s, box);
  XLWriteSInt16XY(s, sx, sy);
  A(s, kXLAttrStartPoint);
  XLWriteSInt16XY(s, ex, ey);
  A(s, kXLAttrEndPoint);
  Op(s, op);
}

// The attributes that images and raster patterns have in common. It ends without an operator so
// that the pattern version can add its id and persistence first.
void ImageHead(XLStream& s, uint8_t mapping, uint8_t depth, uint16_t sw, uint16_t sh, uint16_t dw,
               uint16_t dh) {
  UByteAttr(s, mapping, kXLAttrColorMapping);
  UByteAttr(s, depth, kXLAttrColorDepth);
  XLWriteUInt16(s, sw);
  A(s, kXLAttrSourceWidth);
  XLWriteUInt16(s, sh);
  A(s, kXLAttrSourceHeight);
  // The destination size is one xy pair, while the source width and height are two separate
  // attributes.
  XLWriteUInt16XY(s, dw, dh);
  A(s, kXLAttrDestinationSize);
}

// Announces a block of rows for an image or a pattern. The row data is not written here: the
// caller has to send it as embedded data straight after the operator.
void ReadBlock(XLStream& s, uint16_t start, uint16_t height, uint8_t mode, uint8_t op) {
  if (!Ready(s)) return;
  XLWriteUInt16(s, start);
  A(s, kXLAttrStartLine);
  XLWriteUInt16(s, height);
  A(s, kXLAttrBlockHeight);
  UByteAttr(s, mode, kXLAttrCompressMode);
  Op(s, op);
}

// Announces a run of relative points by count and type. The points themselves follow as embedded
// data from the caller and must agree with both values.
void RelPath(XLStream& s, uint16_t points, uint8_t type, uint8_t op) {
  if (!Ready(s)) return;
  XLWriteUInt16(s, points);
  A(s, kXLAttrNumberOfPoints);
  UByteAttr(s, type, kXLAttrPointType);
  Op(s, op);
}

// Tells whether spacing values can go out as ubytes. A negative value must fail as well, since -1
// cut to its low byte would read as 255. An empty array passes.
bool AllBytes(const int16_t* v, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    if (v[i] < 0 || v[i] > 255) return false;
  }
  return true;
}

// The spacing arrays and the Text operator that follow TextData.
void Spacing(XLStream& s, uint32_t count, const int16_t* xs, const int16_t* ys) {
  // With both axes present the two arrays go out as sint16, without trying the shorter byte form.
  if (xs != nullptr && ys != nullptr) {
    XLWriteSInt16Array(s, xs, count);
    A(s, kXLAttrXSpacingData);
    XLWriteSInt16Array(s, ys, count);
    A(s, kXLAttrYSpacingData);
  } else if (xs != nullptr || ys != nullptr) {
    // Only one axis moves, so one array is enough and the other attribute is left out.
    const int16_t* v = xs != nullptr ? xs : ys;
    // Spacings 10 and 20 take two data bytes this way instead of four; 10 and 300 need the sint16
    // form.
    if (AllBytes(v, count)) {
      // Every value is 0..255, so the low byte of each is the value.
      XLWriteUByteArrayFrom16(s, reinterpret_cast<const uint16_t*>(v), count);
    } else {
      XLWriteSInt16Array(s, v, count);
    }
    // The attribute alone tells the printer which axis the values belong to, so it must follow the
    // same choice as the array above.
    A(s, xs != nullptr ? kXLAttrXSpacingData : kXLAttrYSpacingData);
  }
  // Written on every path: with neither array, the text goes out with no spacing attribute.
  Op(s, kXLOpText);
}

}  // namespace

// Opens the session with the units per measure in x and y, the measure they refer to and the error
// reporting mode. Coordinates written later are integers, so these units set how fine they can be.
void XLBeginSession(XLStream& s, uint16_t unitsX, uint16_t unitsY, uint8_t measure,
                    uint8_t errorReport) {
  if (!Ready(s)) return;
  XLWriteUInt16XY(s, unitsX, unitsY);
  A(s, kXLAttrUnitsPerMeasure);
  UByteAttr(s, measure, kXLAttrMeasure);
  UByteAttr(s, errorReport, kXLAttrErrorReport);
  Op(s, kXLOpBeginSession);
}
void XLEndSession(XLStream& s) { Bare(s, kXLOpEndSession); }
void XLEndPage(XLStream& s, uint16_t copies) {
  if (!Ready(s)) return;
  XLWriteUInt16(s, copies);
  A(s, kXLAttrPageCopies);
  Op(s, kXLOpEndPage);
}
// The extension number is fixed to the document start value; the caller chooses only the first
// attribute.
void XLVendorUnique(XLStream& s, uint8_t attr1) {
  if (!Ready(s)) return;
  XLWriteUInt32(s, kXLVUDocumentStart);
  A(s, kXLAttrVUExtension);
  UByteAttr(s, attr1, kXLAttrVUAttr1);
  Op(s, kXLOpVendorUnique);
}
void XLOpenDataSource(XLStream& s, uint8_t sourceType, uint8_t dataOrg) {
  if (!Ready(s)) return;
  UByteAttr(s, sourceType, kXLAttrSourceType);
  UByteAttr(s, dataOrg, kXLAttrDataOrg);
  Op(s, kXLOpOpenDataSource);
}
void XLCloseDataSource(XLStream& s) { Bare(s, kXLOpCloseDataSource); }

// Opens a font definition. The header bytes come next through XLReadFontHeader and their embedded
// data, and XLEndFontHeader closes it.
void XLBeginFontHeader(XLStream& s, const uint8_t* name, uint32_t nameLength, uint8_t format) {
  if (!Ready(s, {nameLength})) return;
  XLWriteUByteArray(s, name, nameLength);
  A(s, kXLAttrFontName);
  UByteAttr(s, format, kXLAttrFontFormat);
  Op(s, kXLOpBeginFontHeader);
}
// The length is 16 bits wide, so one call can announce at most 65535 bytes and a longer header
// needs several calls. The bytes themselves are sent by the caller after the operator.
void XLReadFontHeader(XLStream& s, uint16_t length) {
  if (!Ready(s)) return;
  XLWriteUInt16(s, length);
  A(s, kXLAttrFontHeaderLength);
  Op(s, kXLOpReadFontHeader);
}
void XLEndFontHeader(XLStream& s) { Bare(s, kXLOpEndFontHeader); }
// Names the font that the following XLReadChar calls add characters to, until XLEndChar.
void XLBeginChar(XLStream& s, const uint8_t* name, uint32_t nameLength) {
  NameOnly(s, name, nameLength, kXLOpBeginChar);
}
// Unlike a font header block, the size of a character is 32 bits wide. The character data must
// follow as embedded data of that size.
void XLReadChar(XLStream& s, uint16_t code, uint32_t dataSize) {
  if (!Ready(s)) return;
  XLWriteUInt16(s, code);
  A(s, kXLAttrCharCode);
  XLWriteUInt32(s, dataSize);
  A(s, kXLAttrCharDataSize);
  Op(s, kXLOpReadChar);
}
void XLEndChar(XLStream& s) { Bare(s, kXLOpEndChar); }
void XLRemoveFont(XLStream& s, const uint8_t* name, uint32_t nameLength) {
  NameOnly(s, name, nameLength, kXLOpRemoveFont);
}
void XLSetCharAttributes(XLStream& s, uint8_t writingMode) {
  OneUByte(s, writingMode, kXLAttrWritingMode, kXLOpSetCharAttributes);
}
void XLSetCharAngle(XLStream& s, float angle) {
  if (!Ready(s)) return;
  XLWriteReal32(s, angle);
  A(s, kXLAttrCharAngle);
  Op(s, kXLOpSetCharAngle);
}
void XLSetCharScale(XLStream& s, float x, float y) {
  if (!Ready(s)) return;
  XLWriteReal32XY(s, x, y);
  A(s, kXLAttrCharScale);
  Op(s, kXLOpSetCharScale);
}
void XLSetCharShear(XLStream& s, float x, float y) {
  if (!Ready(s)) return;
  XLWriteReal32XY(s, x, y);
  A(s, kXLAttrCharShear);
  Op(s, kXLOpSetCharShear);
}
void XLSetCharBoldValue(XLStream& s, float value) {
  if (!Ready(s)) return;
  XLWriteReal32(s, value);
  A(s, kXLAttrCharBoldValue);
  Op(s, kXLOpSetCharBoldValue);
}
void XLSetCharSubMode(XLStream& s, const uint8_t* modes, uint32_t count) {
  if (!Ready(s, {count})) return;
  XLWriteUByteArray(s, modes, count);
  A(s, kXLAttrCharSubModeArray);
  Op(s, kXLOpSetCharSubMode);
}
// Selects a font by name, size and symbol set. XLSetFontPCL ends in the same operator but gives a
// PCL selection string in place of all three.
void XLSetFont(XLStream& s, const uint8_t* name, uint32_t nameLength, float size,
               uint16_t symbolSet) {
  if (!Ready(s, {nameLength})) return;
  XLWriteUByteArray(s, name, nameLength);
  A(s, kXLAttrFontName);
  XLWriteReal32(s, size);
  A(s, kXLAttrCharSize);
  XLWriteUInt16(s, symbolSet);
  A(s, kXLAttrSymbolSet);
  Op(s, kXLOpSetFont);
}
void XLSetFontPCL(XLStream& s, const uint8_t* select, uint32_t length) {
  if (!Ready(s, {length})) return;
  XLWriteUByteArray(s, select, length);
  A(s, kXLAttrPCLSelectFont);
  Op(s, kXLOpSetFont);
}

// Each spacing array may be null; one that is given must hold at least `count` values, because
// Spacing reads one for each code.
void XLText(XLStream& s, const uint8_t* codes, uint32_t count, const int16_t* xSpacing,
            const int16_t* ySpacing) {
  if (!Ready(s, {count})) return;
  XLWriteUByteArray(s, codes, count);
  A(s, kXLAttrTextData);
  Spacing(s, count, xSpacing, ySpacing);
}
// Same as XLText but with 16-bit codes. `count` is the number of codes, not bytes, and again the
// length of the spacing arrays.
void XLText16(XLStream& s, const uint16_t* codes, uint32_t count, const int16_t* xSpacing,
              const int16_t* ySpacing) {
  if (!Ready(s, {count})) return;
  XLWriteUInt16Array(s, codes, count);
  A(s, kXLAttrTextData);
  Spacing(s, count, xSpacing, ySpacing);
}

// One treatment for all objects; the overload below sets text, vector and raster apart under the
// same operator.
void XLSetColorTreatment(XLStream& s, uint8_t treatment) {
  OneUByte(s, treatment, kXLAttrColorTreatment, kXLOpSetColorTreatment);
}
void XLSetColorTreatment(XLStream& s, uint8_t text, uint8_t vector, uint8_t raster) {
  ThreeObjects(s, text, vector, raster, kXLOpSetColorTreatment);
}
void XLSetHalftoneMethod(XLStream& s, uint8_t text, uint8_t vector, uint8_t raster) {
  ThreeObjects(s, text, vector, raster, kXLOpSetHalftoneMethod);
}
// Describes a downloaded dither matrix with the operator that XLSetHalftoneMethod uses for its
// per-object settings. The matrix bytes are not written here and must follow from the caller.
void XLSetHalftoneMethodDither(XLStream& s, uint16_t columns, uint16_t rows, uint8_t depth,
                               uint8_t dataType) {
  if (!Ready(s)) return;
  XLWriteUInt16XY(s, columns, rows);
  A(s, kXLAttrDitherMatrixSize);
  UByteAttr(s, depth, kXLAttrDitherMatrixDepth);
  UByteAttr(s, dataType, kXLAttrDitherMatrixDataType);
  Op(s, kXLOpSetHalftoneMethod);
}
void XLSetNeutralAxis(XLStream& s, uint8_t text, uint8_t vector, uint8_t raster) {
  ThreeObjects(s, text, vector, raster, kXLOpSetNeutralAxis);
}
void XLSetColorTrapping(XLStream& s, uint8_t all) {
  OneUByte(s, all, kXLAttrAllObjectTypes, kXLOpSetColorTrapping);
}
void XLSetAdaptiveHalftoning(XLStream& s, uint8_t text, uint8_t vector, uint8_t raster) {
  ThreeObjects(s, text, vector, raster, kXLOpSetAdaptiveHalftoning);
}
// The short form: a single AllObjectTypes value instead of the three separate ones.
void XLSetAdaptiveHalftoning(XLStream& s, uint8_t all) {
  OneUByte(s, all, kXLAttrAllObjectTypes, kXLOpSetAdaptiveHalftoning);
}

void XLSetColorSpace(XLStream& s, uint8_t space) {
  OneUByte(s, space, kXLAttrColorSpace, kXLOpSetColorSpace);
}
// The palette form. `paletteLength` counts bytes, not entries, so 16 RGB entries at 8 bits give
// 48.
void XLSetColorSpace(XLStream& s, uint8_t space, uint8_t paletteDepth, const uint8_t* palette,
                     uint32_t paletteLength) {
  if (!Ready(s, {paletteLength})) return;
  UByteAttr(s, space, kXLAttrColorSpace);
  UByteAttr(s, paletteDepth, kXLAttrPaletteDepth);
  XLWriteUByteArray(s, palette, paletteLength);
  A(s, kXLAttrPaletteData);
  Op(s, kXLOpSetColorSpace);
}

namespace {

// These helpers serve both pen and brush: the value is encoded the same way, and the operator
// passed in decides which of the two it sets.
void SourceGray(XLStream& s, uint8_t gray, uint8_t op) { OneUByte(s, gray, kXLAttrGrayLevel, op); }
// The null source needs the attribute passed in too, as pen and brush each have their own.
void SourceNull(XLStream& s, uint8_t value, uint8_t attribute, uint8_t op) {
  OneUByte(s, value, attribute, op);
}
// The id refers to a pattern defined earlier with the same number through XLBeginRastPattern.
void SourcePattern(XLStream& s, int16_t id, uint8_t op) {
  if (!Ready(s)) return;
  XLWriteSInt16(s, id);
  A(s, kXLAttrPatternSelectID);
  Op(s, op);
}
void SourceRGB(XLStream& s, const uint8_t* rgb, uint32_t count, uint8_t op) {
  if (!Ready(s, {count})) return;
  XLWriteUByteArray(s, rgb, count);
  A(s, kXLAttrRGBColor);
  Op(s, op);
}

}  // namespace

void XLSetBrushSourceGray(XLStream& s, uint8_t gray) { SourceGray(s, gray, kXLOpSetBrushSource); }
void XLSetBrushSourceNull(XLStream& s, uint8_t value) {
  SourceNull(s, value, kXLAttrNullBrush, kXLOpSetBrushSource);
}
void XLSetBrushSourcePattern(XLStream& s, int16_t patternId) {
  SourcePattern(s, patternId, kXLOpSetBrushSource);
}
void XLSetBrushSourceRGB(XLStream& s, const uint8_t* rgb, uint32_t count) {
  SourceRGB(s, rgb, count, kXLOpSetBrushSource);
}
void XLSetPenSourceGray(XLStream& s, uint8_t gray) { SourceGray(s, gray, kXLOpSetPenSource); }
void XLSetPenSourceNull(XLStream& s, uint8_t value) {
  SourceNull(s, value, kXLAttrNullPen, kXLOpSetPenSource);
}
void XLSetPenSourcePattern(XLStream& s, int16_t patternId) {
  SourcePattern(s, patternId, kXLOpSetPenSource);
}
void XLSetPenSourceRGB(XLStream& s, const uint8_t* rgb, uint32_t count) {
  SourceRGB(s, rgb, count, kXLOpSetPenSource);
}

// `count` is the number of dash array elements, and the offset into the pattern goes out in the
// same operator.
void XLSetLineDash(XLStream& s, const uint16_t* dashes, uint32_t count, uint16_t offset) {
  if (!Ready(s, {count})) return;
  XLWriteUInt16Array(s, dashes, count);
  A(s, kXLAttrLineDashStyle);
  XLWriteUInt16(s, offset);
  A(s, kXLAttrDashOffset);
  Op(s, kXLOpSetLineDash);
}
// Returns to an unbroken line with the dash operator itself, using SolidLine in place of a dash
// array.
void XLSetLineDashSolid(XLStream& s, uint8_t solid) {
  OneUByte(s, solid, kXLAttrSolidLine, kXLOpSetLineDash);
}
void XLSetLineCap(XLStream& s, uint8_t cap) {
  OneUByte(s, cap, kXLAttrLineCapStyle, kXLOpSetLineCap);
}
void XLSetLineJoin(XLStream& s, uint8_t join) {
  OneUByte(s, join, kXLAttrLineJoinStyle, kXLOpSetLineJoin);
}
void XLSetMiterLimit(XLStream& s, uint16_t length) {
  if (!Ready(s)) return;
  XLWriteUInt16(s, length);
  A(s, kXLAttrMiterLength);
  Op(s, kXLOpSetMiterLimit);
}
void XLSetPenWidth(XLStream& s, uint16_t width) {
  if (!Ready(s)) return;
  XLWriteUInt16(s, width);
  A(s, kXLAttrPenWidth);
  Op(s, kXLOpSetPenWidth);
}
void XLSetFillMode(XLStream& s, uint8_t mode) {
  OneUByte(s, mode, kXLAttrFillMode, kXLOpSetFillMode);
}
// Paint and source transparency share the TxMode attribute; only the operator tells them apart.
void XLSetPaintTxMode(XLStream& s, uint8_t mode) {
  OneUByte(s, mode, kXLAttrTxMode, kXLOpSetPaintTxMode);
}
void XLSetSourceTxMode(XLStream& s, uint8_t mode) {
  OneUByte(s, mode, kXLAttrTxMode, kXLOpSetSourceTxMode);
}
void XLSetROP(XLStream& s, uint8_t rop3) { OneUByte(s, rop3, kXLAttrROP3, kXLOpSetROP); }

void XLSetClipReplace(XLStream& s, uint8_t region) {
  OneUByte(s, region, kXLAttrClipRegion, kXLOpSetClipReplace);
}
// Box writes the corners first, then the region joins them before the operator closes the call.
void XLSetClipRectangle(XLStream& s, const XLBox& box, uint8_t region) {
  if (!Ready(s)) return;
  Box(s, box);
  UByteAttr(s, region, kXLAttrClipRegion);
  Op(s, kXLOpSetClipRectangle);
}
void XLSetClipToPage(XLStream& s) { Bare(s, kXLOpSetClipToPage); }
void XLSetClipMode(XLStream& s, uint8_t mode) {
  OneUByte(s, mode, kXLAttrClipMode, kXLOpSetClipMode);
}

void XLSetCursor(XLStream& s, int16_t x, int16_t y) {
  if (!Ready(s)) return;
  XLWriteSInt16XY(s, x, y);
  A(s, kXLAttrPoint);
  Op(s, kXLOpSetCursor);
}
void XLSetPageDefaultCTM(XLStream& s) { Bare(s, kXLOpSetPageDefaultCTM); }
void XLSetPageOrigin(XLStream& s, int16_t x, int16_t y) {
  if (!Ready(s)) return;
  XLWriteSInt16XY(s, x, y);
  A(s, kXLAttrPageOrigin);
  Op(s, kXLOpSetPageOrigin);
}
void XLSetPageRotation(XLStream& s, int16_t angle) {
  if (!Ready(s)) return;
  XLWriteSInt16(s, angle);
  A(s, kXLAttrPageAngle);
  Op(s, kXLOpSetPageRotation);
}
void XLSetPageScale(XLStream& s, float x, float y) {
  if (!Ready(s)) return;
  XLWriteReal32XY(s, x, y);
  A(s, kXLAttrPageScale);
  Op(s, kXLOpSetPageScale);
}

void XLNewPath(XLStream& s) { Bare(s, kXLOpNewPath); }
void XLPaintPath(XLStream& s) { Bare(s, kXLOpPaintPath); }
void XLCloseSubPath(XLStream& s) { Bare(s, kXLOpCloseSubPath); }
// Start and end are points, not angles, so the direction is needed to say which way round the
// box's ellipse the arc runs.
void XLArcPath(XLStream& s, const XLBox& box, int16_t startX, int16_t startY, int16_t endX,
               int16_t endY, uint8_t direction) {
  if (!Ready(s)) return;
  Box(s, box);
  XLWriteSInt16XY(s, startX, startY);
  A(s, kXLAttrStartPoint);
  XLWriteSInt16XY(s, endX, endY);
  A(s, kXLAttrEndPoint);
  UByteAttr(s, direction, kXLAttrArcDirection);
  Op(s, kXLOpArcPath);
}
void XLChordPath(XLStream& s, const XLBox& box, int16_t startX, int16_t startY, int16_t endX,
                 int16_t endY) {
  ThreePoints(s, box, startX, startY, endX, endY, kXLOpChordPath);
}
void XLPiePath(XLStream& s, const XLBox& box, int16_t startX, int16_t startY, int16_t endX,
               int16_t endY) {
  ThreePoints(s, box, startX, startY, endX, endY, kXLOpPiePath);
}
void XLEllipsePath(XLStream& s, const XLBox& box) {
  if (!Ready(s)) return;
  Box(s, box);
  Op(s, kXLOpEllipsePath);
}
void XLRectanglePath(XLStream& s, const XLBox& box) {
  if (!Ready(s)) return;
  Box(s, box);
  Op(s, kXLOpRectanglePath);
}
// The ellipse dimension is an unsigned xy pair, unlike the signed corners of the box.
void XLRoundRectanglePath(XLStream& s, const XLBox& box, uint16_t ellipseX, uint16_t ellipseY) {
  if (!Ready(s)) return;
  Box(s, box);
  XLWriteUInt16XY(s, ellipseX, ellipseY);
  A(s, kXLAttrEllipseDimension);
  Op(s, kXLOpRoundRectanglePath);
}
// A single segment that runs from the current cursor to the given point, so the cursor must have
// been set first.
void XLLinePath(XLStream& s, int16_t endX, int16_t endY) {
  if (!Ready(s)) return;
  XLWriteSInt16XY(s, endX, endY);
  A(s, kXLAttrEndPoint);
  Op(s, kXLOpLinePath);
}
// The start is the current cursor; the two control points must keep their order or the curve
// changes shape.
void XLBezierPath(XLStream& s, int16_t c1x, int16_t c1y, int16_t c2x, int16_t c2y, int16_t endX,
                  int16_t endY) {
  if (!Ready(s)) return;
  XLWriteSInt16XY(s, c1x, c1y);
  A(s, kXLAttrControlPoint1);
  XLWriteSInt16XY(s, c2x, c2y);
  A(s, kXLAttrControlPoint2);
  XLWriteSInt16XY(s, endX, endY);
  A(s, kXLAttrEndPoint);
  Op(s, kXLOpBezierPath);
}
void XLLineRelPath(XLStream& s, uint16_t points, uint8_t pointType) {
  RelPath(s, points, pointType, kXLOpLineRelPath);
}
void XLBezierRelPath(XLStream& s, uint16_t points, uint8_t pointType) {
  RelPath(s, points, pointType, kXLOpBezierRelPath);
}

void XLBeginImage(XLStream& s, uint8_t colorMapping, uint8_t colorDepth, uint16_t sourceWidth,
                  uint16_t sourceHeight, uint16_t destWidth, uint16_t destHeight) {
  if (!Ready(s)) return;
  ImageHead(s, colorMapping, colorDepth, sourceWidth, sourceHeight, destWidth, destHeight);
  Op(s, kXLOpBeginImage);
}
void XLReadImage(XLStream& s, uint16_t startLine, uint16_t blockHeight, uint8_t compressMode) {
  ReadBlock(s, startLine, blockHeight, compressMode, kXLOpReadImage);
}
void XLEndImage(XLStream& s) { Bare(s, kXLOpEndImage); }
// Image attributes plus the id that XLSetPenSourcePattern or XLSetBrushSourcePattern later
// selects, and how long the pattern is kept.
void XLBeginRastPattern(XLStream& s, uint8_t colorMapping, uint8_t colorDepth, uint16_t sourceWidth,
                        uint16_t sourceHeight, uint16_t destWidth, uint16_t destHeight,
                        int16_t patternId, uint8_t persistence) {
  if (!Ready(s)) return;
  ImageHead(s, colorMapping, colorDepth, sourceWidth, sourceHeight, destWidth, destHeight);
  XLWriteSInt16(s, patternId);
  A(s, kXLAttrPatternDefineID);
  UByteAttr(s, persistence, kXLAttrPatternPersistence);
  Op(s, kXLOpBeginRastPattern);
}
void XLReadRastPattern(XLStream& s, uint16_t startLine, uint16_t blockHeight,
                       uint8_t compressMode) {
  ReadBlock(s, startLine, blockHeight, compressMode, kXLOpReadRastPattern);
}
void XLEndRastPattern(XLStream& s) { Bare(s, kXLOpEndRastPattern); }

void XLBeginScan(XLStream& s) { Bare(s, kXLOpBeginScan); }
void XLEndScan(XLStream& s) { Bare(s, kXLOpEndScan); }
// Here the operator comes first, since a scan line has no attributes, only embedded data. This
// writes the head; the caller must then add exactly `pairs` pairs of four bytes each, or the
// announced length is wrong.
void XLScanLineRel(XLStream& s, uint32_t pairs, uint16_t y, uint16_t x) {
  if (!Ready(s, {pairs})) return;
  Op(s, kXLOpScanLineRel);
  // The fixed 8 bytes are the start byte, three 16-bit fields and the end byte. Three pairs give 3
  // * 4 + 8 = 20.
  XLWriteEmbeddedLength(s, pairs * 4 + 8);
  XLWriteRawByte(s, kXLScanHeadStart);
  // The stream takes x before y, the reverse of the parameter order.
  XLWriteRawUInt16(s, x);
  XLWriteRawUInt16(s, y);
  XLWriteRawUInt16(s, static_cast<uint16_t>(pairs));
  XLWriteRawByte(s, kXLScanHeadEnd);
}

// The bytes follow the operator as one embedded block and carry no attribute.
void XLPassThrough(XLStream& s, const uint8_t* data, uint32_t count) {
  if (!Ready(s)) return;
  Op(s, kXLOpPassThrough);
  XLWriteEmbeddedBlock(s, data, count);
}
