// The PCL 5 and KV-GL/2 commands of job, page and mode control: one function
// per command, each setting the template's arguments and expanding it into
// the expander's output buffer. Dots and decipoints as the callers give them.
#pragma once

#include <cstdint>

class GPclTemplateExpander;

// Expands a template that takes no arguments.
void PclSend(GPclTemplateExpander& x, const char* text);

// The arguments A to G of a template.
struct PclArgs {
  int32_t a = 0, b = 0, c = 0, d = 0, e = 0, f = 0, g = 0;
};
// Expands a template with these arguments.
void PclExpand(GPclTemplateExpander& x, const char* text, const PclArgs& v);

// Job.
void PclPrinterReset(GPclTemplateExpander& x, bool rasterReset, uint16_t resolution);
void PclJobSetting901(GPclTemplateExpander& x, int16_t value);  // ESC*o#M
void PclJobSetting900(GPclTemplateExpander& x, int16_t value);  // ESC&b#F

// Page.
void PclDuplex(GPclTemplateExpander& x, int32_t mode);  // 0 simplex, 1 long, 2 short edge
void PclPaperSource(GPclTemplateExpander& x, int32_t source);
void PclMediaType(GPclTemplateExpander& x, int32_t type);
// The head of a media-type name command: the name's bytes follow raw.
void PclMediaTypeNameHead(GPclTemplateExpander& x, uint32_t nameLength);
void PclCustomPageSize(GPclTemplateExpander& x, int32_t width, int32_t length, uint16_t xResolution,
                       uint16_t yResolution);
void PclTemplateLogicalPage(GPclTemplateExpander& x, int32_t orientation, int32_t width,
                            int32_t height, uint16_t xResolution, uint16_t yResolution,
                            int32_t left);
void PclPictureFrame(GPclTemplateExpander& x, int32_t width, int32_t height, uint16_t xResolution,
                     uint16_t yResolution);
void PclRegistration(GPclTemplateExpander& x, int32_t decipoints);
void PclCustomMediaOffsets(GPclTemplateExpander& x, uint16_t a, uint16_t b, int16_t c, int16_t d);
void PclEndPage(GPclTemplateExpander& x, int16_t copies);
void PclOrientation(GPclTemplateExpander& x, int32_t index);
void PclPrintDirection(GPclTemplateExpander& x, int32_t degrees);
void PclSelectPalette(GPclTemplateExpander& x, int32_t palette);
void PclDeleteFont(GPclTemplateExpander& x, int32_t id);

// Refreshes on the return to PCL.
void PclRasterOperation(GPclTemplateExpander& x, uint16_t rop);
void PclSourceTransparencyBase(GPclTemplateExpander& x, int32_t base);
void PclPatternTransparencyBase(GPclTemplateExpander& x, int32_t base);

// Cursor: both coordinates, or one.
void PclCursorXY(GPclTemplateExpander& x, int32_t cx, int32_t cy);
void PclCursorX(GPclTemplateExpander& x, int32_t cx);
void PclCursorY(GPclTemplateExpander& x, int32_t cy);

// KV-GL/2.
void GlScaleToDots(GPclTemplateExpander& x, uint16_t xResolution, uint16_t yResolution);
void GlSetup(GPclTemplateExpander& x, bool penPlacement, int32_t anchorX, int32_t anchorY);
// The set-up without the anchor corner, for a device without a dither matrix.
void GlSetupWithoutAnchor(GPclTemplateExpander& x, bool penPlacement);
void GlMergeControl(GPclTemplateExpander& x, uint16_t rop);
void GlTransparency(GPclTemplateExpander& x, int32_t base);
void GlWindow(GPclTemplateExpander& x, int16_t left, int16_t top, int16_t right, int16_t bottom);
void GlPenWidth(GPclTemplateExpander& x, int32_t dots);
void GlRotate(GPclTemplateExpander& x, int32_t degrees);
void GlUserLineDash(GPclTemplateExpander& x, int32_t length);
void GlDashedLine(GPclTemplateExpander& x, uint16_t patternLength, int32_t resolution);
void GlLineEnd(GPclTemplateExpander& x, int32_t kind);
void GlLineJoin(GPclTemplateExpander& x, int32_t kind);
void GlMiterLimit(GPclTemplateExpander& x, uint16_t limit);
void GlScaleTransform(GPclTemplateExpander& x, int32_t e, int32_t xFactor, int32_t f,
                      int32_t yFactor);
void GlFillPolygon(GPclTemplateExpander& x, int32_t fillRule);
