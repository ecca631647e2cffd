// The PCL 5 and KV-GL/2 commands of job, page and mode control.
#include "framework/pdl/pcl5/pcl5commands.h"

#include "framework/pdl/pcl5/pcl5templates.h"
#include "framework/pdl/pcl5/pcltemplate.h"

// Turns each command into a choice of template and a set of argument values, which the expander
// writes to its output. The wrappers with values go through PclExpand, which overwrites all seven
// arguments; those a wrapper does not name are 0 by the defaults of PclArgs, so nothing carries
// over from the command before. The template text fixes which letter a value travels in, so a
// wrapper and its template must change together. No wrapper checks a range or answers a result: a
// failed expansion stays with the expander until its owner asks for it.
void PclExpand(GPclTemplateExpander& x, const char* text, const PclArgs& v) {
  x.A = v.a;
  x.B = v.b;
  x.C = v.c;
  x.D = v.d;
  x.E = v.e;
  x.F = v.f;
  x.G = v.g;
  x.templateText = text;
  x.ExpandToStream();
}

// Leaves A to G as the previous command set them, so a template that reads an argument has to go
// through PclExpand, or it would print a stale value.
void PclSend(GPclTemplateExpander& x, const char* text) {
  x.templateText = text;
  x.ExpandToStream();
}

// The resolution is passed as A with either template; the flag only decides which of the two is
// expanded.
void PclPrinterReset(GPclTemplateExpander& x, bool rasterReset, uint16_t resolution) {
  PclExpand(x, rasterReset ? kPclResetWithRaster : kPclReset, {.a = resolution});
}

void PclJobSetting901(GPclTemplateExpander& x, int16_t value) {
  PclExpand(x, kPclJobSetting901, {.a = value});
}

void PclJobSetting900(GPclTemplateExpander& x, int16_t value) {
  PclExpand(x, kPclJobSetting900, {.a = value});
}

// Modes 1 and 2 change places, and every other value, 0 or 3 alike, is sent as 0.
void PclDuplex(GPclTemplateExpander& x, int32_t mode) {
  // The setting counts the two bindings the other way round from PCL.
  PclExpand(x, kPclDuplex, {.a = mode == 1 ? 2 : mode == 2 ? 1 : 0});
}

void PclPaperSource(GPclTemplateExpander& x, int32_t source) {
  PclExpand(x, kPclPaperSource, {.a = source});
}

void PclMediaType(GPclTemplateExpander& x, int32_t type) {
  PclExpand(x, kPclMediaType, {.a = type});
}

// A name of 5 bytes gives a count of 6. The count must agree with what the caller sends next,
// because the printer takes that many bytes as data, whatever they are. The cast is needed since
// brace initialisation refuses to narrow an unsigned value.
void PclMediaTypeNameHead(GPclTemplateExpander& x, uint32_t nameLength) {
  // The count includes the operation byte 'd'.
  PclExpand(x, kPclMediaTypeName, {.a = static_cast<int32_t>(nameLength + 1)});
}

void PclCustomPageSize(GPclTemplateExpander& x, int32_t width, int32_t length, uint16_t xResolution,
                       uint16_t yResolution) {
  PclExpand(x, kPclCustomPageSize, {.a = width, .b = length, .c = xResolution, .d = yResolution});
}

// Uses all seven letters, with G fixed at 0, so a caller has no say in the template's last value.
void PclTemplateLogicalPage(GPclTemplateExpander& x, int32_t orientation, int32_t width,
                            int32_t height, uint16_t xResolution, uint16_t yResolution,
                            int32_t left) {
  PclExpand(x, kPclTemplateLogicalPage,
            {.a = orientation,
             .b = width,
             .c = height,
             .d = xResolution,
             .e = yResolution,
             .f = left,
             .g = 0});
}

void PclPictureFrame(GPclTemplateExpander& x, int32_t width, int32_t height, uint16_t xResolution,
                     uint16_t yResolution) {
  PclExpand(x, kPclPictureFrame, {.a = width, .b = height, .c = xResolution, .d = yResolution});
}

void PclRegistration(GPclTemplateExpander& x, int32_t decipoints) {
  PclExpand(x, kPclRegistration, {.a = decipoints});
}

// The first two values are unsigned and the last two signed, and widening keeps both: 65535 stays
// 65535 in A, and -1 stays -1 in C.
void PclCustomMediaOffsets(GPclTemplateExpander& x, uint16_t a, uint16_t b, int16_t c, int16_t d) {
  PclExpand(x, kPclCustomMediaOffsets, {.a = a, .b = b, .c = c, .d = d});
}

void PclEndPage(GPclTemplateExpander& x, int16_t copies) {
  PclExpand(x, kPclEndPage, {.a = copies});
}

void PclOrientation(GPclTemplateExpander& x, int32_t index) {
  PclExpand(x, kPclOrientation, {.a = index});
}

void PclPrintDirection(GPclTemplateExpander& x, int32_t degrees) {
  PclExpand(x, kPclPrintDirection, {.a = degrees});
}

// The palette travels in E; A to D are 0 here.
void PclSelectPalette(GPclTemplateExpander& x, int32_t palette) {
  PclExpand(x, kPclSelectPalette, {.e = palette});
}

void PclDeleteFont(GPclTemplateExpander& x, int32_t id) { PclExpand(x, kPclDeleteFont, {.a = id}); }

// The three refreshes use a letter each: the operation A, the source base B and the pattern base
// C.
void PclRasterOperation(GPclTemplateExpander& x, uint16_t rop) {
  PclExpand(x, kPclRefreshRop, {.a = rop});
}

void PclSourceTransparencyBase(GPclTemplateExpander& x, int32_t base) {
  PclExpand(x, kPclRefreshSourceTransparency, {.b = base});
}

void PclPatternTransparencyBase(GPclTemplateExpander& x, int32_t base) {
  PclExpand(x, kPclRefreshPatternTransparency, {.c = base});
}

void PclCursorXY(GPclTemplateExpander& x, int32_t cx, int32_t cy) {
  PclExpand(x, kPclCursorXY, {.a = cx, .b = cy});
}

void PclCursorX(GPclTemplateExpander& x, int32_t cx) { PclExpand(x, kPclCursorX, {.a = cx}); }

void PclCursorY(GPclTemplateExpander& x, int32_t cy) {
  // The template reads A: it carries the y coordinate here.
  PclExpand(x, kPclCursorY, {.a = cy});
}

void GlScaleToDots(GPclTemplateExpander& x, uint16_t xResolution, uint16_t yResolution) {
  PclExpand(x, kGlScaleDots, {.a = xResolution, .b = yResolution});
}

// The anchor goes in C and D, while A and B stay 0. The flag picks the template and is not itself
// an argument.
void GlSetup(GPclTemplateExpander& x, bool penPlacement, int32_t anchorX, int32_t anchorY) {
  PclExpand(x, penPlacement ? kGlSetupWithPenPlace : kGlSetup, {.c = anchorX, .d = anchorY});
}

void GlSetupWithoutAnchor(GPclTemplateExpander& x, bool penPlacement) {
  PclSend(x, penPlacement ? kGlSetupNoAnchorWithPenPlace : kGlSetupNoAnchor);
}

void GlMergeControl(GPclTemplateExpander& x, uint16_t rop) {
  PclExpand(x, kGlMergeControl, {.a = rop});
}

void GlTransparency(GPclTemplateExpander& x, int32_t base) {
  PclExpand(x, kGlTransparency, {.b = base});
}

// The edges take C to F in the order of the parameters: 0, 0, 4800, 6600 gives C = 0, D = 0, E =
// 4800, F = 6600.
void GlWindow(GPclTemplateExpander& x, int16_t left, int16_t top, int16_t right, int16_t bottom) {
  PclExpand(x, kGlWindow, {.c = left, .d = top, .e = right, .f = bottom});
}

void GlPenWidth(GPclTemplateExpander& x, int32_t dots) { PclExpand(x, kGlPenWidth, {.a = dots}); }

void GlRotate(GPclTemplateExpander& x, int32_t degrees) { PclExpand(x, kGlRotate, {.a = degrees}); }

void GlUserLineDash(GPclTemplateExpander& x, int32_t length) {
  PclExpand(x, kGlUserLineDash, {.a = length});
}

void GlDashedLine(GPclTemplateExpander& x, uint16_t patternLength, int32_t resolution) {
  PclExpand(x, kGlDashedLine, {.a = patternLength, .b = resolution});
}

void GlLineEnd(GPclTemplateExpander& x, int32_t kind) { PclExpand(x, kGlLineEnd, {.a = kind}); }

void GlLineJoin(GPclTemplateExpander& x, int32_t kind) { PclExpand(x, kGlLineJoin, {.a = kind}); }

void GlMiterLimit(GPclTemplateExpander& x, uint16_t limit) {
  PclExpand(x, kGlMiterLimit, {.a = limit});
}

// The parameters come in pairs per axis, but the letters do not follow their order: a call with
// 10, 2, 20, 3 sets E = 10, A = 2, F = 20 and B = 3.
void GlScaleTransform(GPclTemplateExpander& x, int32_t e, int32_t xFactor, int32_t f,
                      int32_t yFactor) {
  PclExpand(x, kGlScaleTransform, {.a = xFactor, .b = yFactor, .e = e, .f = f});
}

void GlFillPolygon(GPclTemplateExpander& x, int32_t fillRule) {
  PclExpand(x, kGlFillPolygon, {.a = fillRule});
}
