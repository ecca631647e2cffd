// Paths, shapes, scan lines and the graphics-state operators of the PCL XL
// device, over plain points and values.
#pragma once

#include <cstdint>
#include <optional>

#include "framework/pdl/pclxl/xlencoders.h"
#include "framework/pdl/pclxl/xlstream.h"

struct XLPoint {
  int16_t x, y;
};

// Paint kinds of the pen and the brush.
enum XLPaintKind : int32_t {
  kXLPaintColour = 0,
  kXLPaintPattern = 1,       // a pattern paint whose own flag is set
  kXLPaintPatternPlain = 2,  // a pattern paint whose own flag is clear
  kXLPaintNone = 3,
};

// Line steps from `current` through `points`, as LineRelPath chunks of byte
// or word steps; `current` becomes the last point.
void XLWriteRelativeLines(XLStream& s, XLPoint& current, const XLPoint* points, uint32_t count);

// Bézier steps over whole segments of three points (two control points and an
// end point), as BezierRelPath chunks; `current` becomes the last end point.
void XLWriteRelativeBeziers(XLStream& s, XLPoint& current, const XLPoint* points, uint32_t count);

// PaintPath; solid colours and plain patterns are painted opaque while a
// transparent raster operation is in force.
void XLWritePaintPath(XLStream& s, bool transparent, XLPaintKind pen, XLPaintKind brush);

// Where the current point is after an arc that ends at `end` on the ellipse of `box`.
XLPoint XLArcEndPoint(const XLBox& box, XLPoint end);

// One scan line at `y`: `spans` pairs of start and end x, as ScanLineRel
// operators of at most 65,535 spans each.
struct XLSpan {
  int16_t start, end;
};
void XLWriteScanLine(XLStream& s, int16_t y, const XLSpan* spans, uint32_t count);

// Transfer modes for the scan-line block: opaque on begin, transparent on end,
// when a transparent raster operation is in force and the brush is solid or a
// plain pattern.
void XLWriteBeginScan(XLStream& s, bool transparent, XLPaintKind brush);
void XLWriteEndScan(XLStream& s, bool transparent, XLPaintKind brush);

// Attribute mappings; none where the system's value has no PCL XL form.
std::optional<uint8_t> XLLineCapFor(int32_t capStyle);
std::optional<uint8_t> XLLineJoinFor(int32_t jointStyle);
std::optional<uint8_t> XLFillModeFor(int32_t fillMode);
std::optional<uint8_t> XLClipModeFor(int32_t fillRule);
uint8_t XLClipRegionFor(int32_t region);

// The pen: SetLineDash solid (or dashed) and SetPenWidth.
void XLWritePen(XLStream& s, uint16_t width);
void XLWriteDashedPen(XLStream& s, uint16_t width, const uint16_t* dashes, uint32_t count,
                      uint16_t offset);
// SetMiterLimit (the limit truncated to 16 bits) and SetLineJoin miter.
void XLWriteMiterJoint(XLStream& s, float miterLimit);

// A raster operation: mode 0 writes SetROP; mode 1 also sets `transparent`
// (codes 0xA000..0xAFFF) and writes both transfer modes first. Other modes
// write nothing.
void XLWriteRasterOperation(XLStream& s, int32_t mode, uint16_t code, bool& transparent);

// The page transform: SetPageDefaultCTM, origin, rotation and scale.
void XLWriteTransform(XLStream& s, int16_t originX, int16_t originY, int16_t rotation, float scaleX,
                      float scaleY);

// A clip to rectangles: one as SetClipRectangle, more as a path of rectangles
// with SetClipReplace, none as nothing.
void XLWriteClipRectangles(XLStream& s, const XLBox* boxes, uint32_t count, uint8_t region);
