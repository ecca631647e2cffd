// The PCL XL device's graphics state, paths and shapes: every attribute and
// drawing handler, and the pen and brush paints.
#include <vector>

#include "framework/object/settings/attribute.h"
#include "framework/object/settings/attributecomposite.h"
#include "framework/object/settings/configuration.h"
#include "framework/pdl/pclxl/saltor.h"
#include "framework/pdl/pclxl/xlcolor.h"
#include "framework/pdl/pclxl/xlencoders.h"
#include "framework/pdl/pclxl/xlenums.h"
#include "framework/pdl/rasterpaintsource.h"
#include "framework/pipeline/graphics/drivershapes.h"
#include "framework/pipeline/graphics/graphic.h"
#include "framework/pipeline/graphics/shapes.h"
#include "framework/pipeline/gstate/brushpen.h"
#include "framework/pipeline/gstate/clip.h"
#include "framework/pipeline/gstate/color.h"
#include "framework/pipeline/gstate/coloroption.h"
#include "framework/pipeline/gstate/rasterop.h"
#include "framework/pipeline/gstate/stateattr.h"
#include "framework/pipeline/gstate/transform.h"
#include "framework/pipeline/job/jobstate.h"
#include "framework/pipeline/raster/paint.h"

namespace {
// Turns a pointer to a particular shape into one to the base class. Null passes through and is
// caught by the function that gets it.
GShapeGraphic* PointShapeOf(GShapeGraphic* graphic) { return graphic; }
}  // namespace

namespace {

XLBox BoxOf(const ShortRect& r) { return XLBox{r.left, r.top, r.right, r.bottom}; }
XLPoint PointOf(const GShortPoint& p) { return XLPoint{p.x, p.y}; }

// Reads count points without checking them against the shape, so the caller must not ask for more
// than it holds. The count is a parameter because Bezier shapes derive theirs from the number of
// segments.
std::vector<XLPoint> PointsOf(const GShapeGraphic& shape, uint32_t count) {
  std::vector<XLPoint> points(count);
  for (uint32_t i = 0; i < count; ++i) points[i] = PointOf(*shape.GetPoint(i));
  return points;
}

// A shape without bounds gives a default rectangle, which spares the drawing methods a null check.
ShortRect BoundsOf(GShapeGraphic* shape) {
  const ShortRect* r = shape->GetBounds();
  return r ? *r : ShortRect{};
}

}  // namespace

// Used for pens and brushes when the output is not in colour. The job's own converter decides the
// grey value; if the job state is of another type, the luma formula stands in.
uint8_t GSaltor::ToGray(uint8_t red, uint8_t green, uint8_t blue) const {
  if (auto* job = dynamic_cast<GJobState*>(fJobState))
    return static_cast<uint8_t>(job->GetColorConverter().Convert(red, green, blue));
  return LumaToGray(red, green, blue);
}

// --- Attributes ---------------------------------------------------------

uint16_t GSaltor::SetBrush(GBrush* brush) {
  if (brush) {
    // The paint is handed the device, so its own type and not this method decides how the brush is
    // set. A brush without a paint writes nothing but still counts as handled.
    if (GPaint* paint = brush->GetPaint()) paint->AcceptAsBrush(this);
    brush->SetChanged(0);
  }
  return Done();
}

uint16_t GSaltor::SetPen(GPen* pen) {
  if (pen) {
    XLWritePen(*fStream, pen->GetWidth());
    // The paint follows the width, and its handler also sets fPenKind, which Paint needs later.
    if (GPaint* paint = pen->GetPaint()) paint->AcceptAsPen(this);
    pen->SetChanged(0);
  }
  return Done();
}

uint16_t GSaltor::SetDashedPen(GDashedPen* pen) {
  if (pen) {
    std::vector<uint16_t> dashes(pen->GetDashCount());
    for (uint32_t i = 0; i < pen->GetDashCount(); ++i)
      dashes[i] = static_cast<uint16_t>(pen->GetDashes()[i]);
    XLWriteDashedPen(*fStream, pen->GetWidth(), dashes.data(), static_cast<uint32_t>(dashes.size()),
                     static_cast<uint16_t>(pen->GetDashOffset()));
    if (GPaint* paint = pen->GetPaint()) paint->AcceptAsPen(this);
    pen->SetChanged(0);
  }
  return Done();
}

uint16_t GSaltor::SetNoPen(GNoPen* pen) {
  // Paint passes this kind on with the next shape, so it has to change together with the source in
  // the stream. Both happen even when the attribute is null.
  fPenKind = kXLPaintNone;
  XLSetPenSourceNull(*fStream, 0);
  if (pen) pen->SetChanged(0);
  return Done();
}

uint16_t GSaltor::SetNoBrush(GNoBrush* brush) {
  fBrushKind = kXLPaintNone;
  XLSetBrushSourceNull(*fStream, 0);
  if (brush) brush->SetChanged(0);
  return Done();
}

uint16_t GSaltor::SetCap(GCap* cap) {
  if (cap) {
    // A style without a counterpart in the format writes nothing and leaves the former cap in
    // force. The attribute is marked as handled all the same. Joints and fill modes work in the
    // same way.
    if (auto v = XLLineCapFor(static_cast<int32_t>(cap->GetStyle()))) XLSetLineCap(*fStream, *v);
    cap->SetChanged(0);
  }
  return Done();
}

uint16_t GSaltor::SetJoint(GJoint* joint) {
  if (joint) {
    if (auto v = XLLineJoinFor(static_cast<int32_t>(joint->GetStyle())))
      XLSetLineJoin(*fStream, *v);
    joint->SetChanged(0);
  }
  return Done();
}

uint16_t GSaltor::SetMiterJoint(GMiterJoint* joint) {
  if (joint) {
    XLWriteMiterJoint(*fStream, joint->GetMiterLimit());
    joint->SetChanged(0);
  }
  return Done();
}

uint16_t GSaltor::SetFillMode(GFillMode* mode) {
  if (mode) {
    if (auto v = XLFillModeFor(mode->GetMode())) XLSetFillMode(*fStream, *v);
    mode->SetChanged(0);
  }
  return Done();
}

uint16_t GSaltor::SetRasterOperation(GRasterOperation* operation) {
  if (operation) {
    // The call takes the current transparency and its result is read back below. Paint and the
    // scan line methods depend on the stored value, so a local copy that was not written back
    // would leave them with the old mode.
    bool transparent = fTransparent != 0;
    XLWriteRasterOperation(*fStream, operation->GetMode(), operation->GetRop(), transparent);
    fTransparent = transparent ? 1 : 0;
    operation->SetChanged(0);
  }
  return Done();
}

uint16_t GSaltor::SetTransform(GTransformAttribute* transform) {
  // Between pages the transform waits, still marked, for the next page.
  if (!transform || !IsInPage()) return Done();
  XLWriteTransform(*fStream, transform->GetOffset().x, transform->GetOffset().y,
                   transform->GetRotation(), transform->GetScale().x, transform->GetScale().y);
  // Cleared only once the transform is written. The early return above leaves the mark in place,
  // which is what lets the next page pick the transform up.
  transform->SetChanged(0);
  return Done();
}

// The clip methods call this before they write their region, so that the fill rule is in force
// when the region is built. A rule without a counterpart leaves the mode as it was.
void GSaltor::WriteClipMode(const GClip& clip) {
  if (auto mode = XLClipModeFor(static_cast<int32_t>(clip.GetFillRule())))
    XLSetClipMode(*fStream, *mode);
}

uint16_t GSaltor::ClipToPage(GClipToPage* clip) {
  // Goes out even when the attribute is null, unlike the other clip methods, which then write
  // nothing.
  XLSetClipToPage(*fStream);
  if (clip) clip->SetChanged(0);
  return Done();
}

uint16_t GSaltor::ClipToPath(GClipToPath* clip) {
  if (!clip) return Done();
  // While this is set, Paint(true) returns early, so the shapes of the path reach the stream
  // without being stroked or filled.
  fBuildingClipPath = 1;
  WriteClipMode(*clip);
  // The path's pieces become the current path; nothing is painted.
  if (GPathGraphic* path = clip->GetPath()) path->Accept(this);
  // Turns the path just built into the clip region, so it must come after the pieces and before
  // another path is begun. The flag is cleared afterwards and painting works again.
  XLSetClipReplace(*fStream, XLClipRegionFor(static_cast<int32_t>(clip->GetClipRegion())));
  fBuildingClipPath = 0;
  clip->SetChanged(0);
  return Done();
}

uint16_t GSaltor::ClipToRectangle(GClipToRectangle* clip) {
  if (!clip) return Done();
  WriteClipMode(*clip);
  // Collects the rectangles first, as they are written together as one clip and not as a series
  // that would replace one another.
  std::vector<XLBox> boxes(clip->GetCount());
  for (uint32_t i = 0; i < clip->GetCount(); ++i) boxes[i] = BoxOf(clip->GetRectangle(i));
  XLWriteClipRectangles(*fStream, boxes.data(), static_cast<uint32_t>(boxes.size()),
                        XLClipRegionFor(static_cast<int32_t>(clip->GetClipRegion())));
  clip->SetChanged(0);
  return Done();
}

uint16_t GSaltor::ClipToSingleRectangle(GClipToSingleRectangle* clip) {
  if (!clip) return Done();
  WriteClipMode(*clip);
  XLSetClipRectangle(*fStream, BoxOf(clip->GetRectangle()),
                     XLClipRegionFor(static_cast<int32_t>(clip->GetClipRegion())));
  clip->SetChanged(0);
  return Done();
}

uint16_t GSaltor::SetColorMap(GColorMap* attribute) {
  if (attribute) {
    // The attribute picks its value from the current configuration, and the result is narrowed to
    // the one byte that the vendor command takes. SetHalftone does the same with its own selector.
    uint8_t v = static_cast<uint8_t>(attribute->MapChoice(GCountedPtr(GetConfiguration())));
    XLWriteVendorUnique(*fStream, kXLVUColorMap, v);
    attribute->SetChanged(0);
  }
  return Done();
}

uint16_t GSaltor::SetHalftone(GHalftone* attribute) {
  if (attribute) {
    uint8_t v = static_cast<uint8_t>(attribute->MapChoice(GCountedPtr(GetConfiguration())));
    XLWriteVendorUnique(*fStream, kXLVUHalftone, v);
    attribute->SetChanged(0);
  }
  return Done();
}

uint16_t GSaltor::SetValueAttribute(GValueAttribute* attribute) {
  // Nothing is written for plain value, string and range attributes. Clearing the mark is still
  // needed to record that the device has dealt with them.
  if (attribute) attribute->SetChanged(0);
  return Done();
}

uint16_t GSaltor::SetStringAttribute(GStringAttribute* attribute) {
  if (attribute) attribute->SetChanged(0);
  return Done();
}

uint16_t GSaltor::SetRangeAttribute(GRangeAttribute* attribute) {
  if (attribute) attribute->SetChanged(0);
  return Done();
}

uint16_t GSaltor::SetEnumAttribute(GEnumAttribute* attribute) {
  // An enumeration may hold further attributes, so the marks below it are cleared as well.
  if (attribute) attribute->ClearChangedDeep();
  return Done();
}

// --- Paints -------------------------------------------------------------

uint16_t GSaltor::SetPenColorPaint(GColorPaint* paint) {
  // Paint uses this kind for the next shape. The paint handlers return 0 and leave the call to
  // Done() to SetPen or SetBrush, which run them through the paint.
  fPenKind = kXLPaintColour;
  GColor* colour = paint ? paint->GetColor() : nullptr;
  if (!colour) return 0;
  GRGBColor rgb;
  colour->ToRGB(&rgb);
  if (fColorOutput) {
    XLWritePenColor(*fStream, true, XLRgb{rgb.GetRed(), rgb.GetGreen(), rgb.GetBlue()}, nullptr);
  } else {
    // The grey space has to be set before the source, because the printer reads a grey level in
    // the colour space that is current.
    XLSetColorSpace(*fStream, kXLGray);
    XLSetPenSourceGray(*fStream, ToGray(rgb.GetRed(), rgb.GetGreen(), rgb.GetBlue()));
  }
  return 0;
}

uint16_t GSaltor::SetBrushColorPaint(GColorPaint* paint) {
  fBrushKind = kXLPaintColour;
  GColor* colour = paint ? paint->GetColor() : nullptr;
  if (!colour) return 0;
  GRGBColor rgb;
  colour->ToRGB(&rgb);
  if (fColorOutput) {
    XLWriteBrushColor(*fStream, true, XLRgb{rgb.GetRed(), rgb.GetGreen(), rgb.GetBlue()}, nullptr);
  } else {
    XLSetColorSpace(*fStream, kXLGray);
    XLSetBrushSourceGray(*fStream, ToGray(rgb.GetRed(), rgb.GetGreen(), rgb.GetBlue()));
  }
  return 0;
}

uint16_t GSaltor::SetPenRasterPaint(GPaint* paint) {
  auto* source = dynamic_cast<GRasterPaintSource*>(paint);
  // The plain kind needs a raster source whose second value is 0. A paint of another type fails
  // the cast and gets the general pattern kind.
  fPenKind = source && source->GetSecondValue() == 0 ? kXLPaintPatternPlain : kXLPaintPattern;
  if (DownloadPattern(paint, 1))
    XLSetPenSourcePattern(*fStream, 1);
  else
    XLSetPenSourceNull(*fStream, 0);
  return 0;
}

uint16_t GSaltor::SetBrushRasterPaint(GPaint* paint) {
  auto* source = dynamic_cast<GRasterPaintSource*>(paint);
  // Follows SetPenRasterPaint step by step, but for the fill; a change to the choice of kind
  // belongs in both.
  fBrushKind = source && source->GetSecondValue() == 0 ? kXLPaintPatternPlain : kXLPaintPattern;
  if (DownloadPattern(paint, 1))
    XLSetBrushSourcePattern(*fStream, 1);
  else
    XLSetBrushSourceNull(*fStream, 0);
  return 0;
}

// --- Paths and shapes ---------------------------------------------------

void GSaltor::Open() {
  // At depth 0 a shape stands alone and starts a new path. Inside a path it adds to the one
  // already begun, and a new path here would throw away the earlier pieces.
  if (fPathDepth == 0) XLNewPath(*fStream);
}

void GSaltor::Paint(bool unlessClip) {
  // Inside a path the painting waits for the outermost shape, and while a clip is built it is left
  // out. Otherwise the kinds set by the pen and brush handlers decide what is stroked and filled.
  if (fPathDepth != 0 || (unlessClip && fBuildingClipPath)) return;
  XLWritePaintPath(*fStream, fTransparent != 0, fPenKind, fBrushKind);
}

uint16_t GSaltor::DrawArc(GGraphic* graphic) {
  auto* shape = dynamic_cast<GShapeGraphic*>(graphic);
  if (!shape) return Done();
  XLBox box = BoxOf(BoundsOf(shape));
  XLPoint start = PointOf(*shape->GetStartPoint()), end = PointOf(*shape->GetEndPoint());
  Open();
  XLArcPath(*fStream, box, start.x, start.y, end.x, end.y, shape->GetArcDirection() != 0 ? 1 : 0);
  Paint(true);
  // The end is worked out from the box and the given end point, not taken over as it stands. Line
  // and curve pieces that follow in the same path start from here.
  fCurrentPoint = XLArcEndPoint(box, end);
  return Done();
}

uint16_t GSaltor::ChordOrPie(GGraphic* graphic, bool pie) {
  auto* shape = dynamic_cast<GShapeGraphic*>(graphic);
  if (!shape) return Done();
  XLBox box = BoxOf(BoundsOf(shape));
  XLPoint a = PointOf(*shape->GetStartPoint()), b = PointOf(*shape->GetEndPoint());
  // The format draws one way round; the other direction swaps the ends.
  if (shape->GetArcDirection() == 0) std::swap(a, b);
  Open();
  if (pie)
    XLPiePath(*fStream, box, a.x, a.y, b.x, b.y);
  else
    XLChordPath(*fStream, box, a.x, a.y, b.x, b.y);
  Paint(true);
  // A closed shape leaves the current point at the first corner of its box. Ellipses and rounded
  // rectangles do the same.
  fCurrentPoint = XLPoint{box.x1, box.y1};
  return Done();
}

uint16_t GSaltor::DrawChord(GGraphic* graphic) { return ChordOrPie(graphic, false); }
uint16_t GSaltor::DrawPie(GGraphic* graphic) { return ChordOrPie(graphic, true); }

uint16_t GSaltor::WriteEllipse(GShapeGraphic* shape) {
  if (!shape) return Done();
  XLBox box = BoxOf(BoundsOf(shape));
  Open();
  XLEllipsePath(*fStream, box);
  Paint(true);
  fCurrentPoint = XLPoint{box.x1, box.y1};
  return Done();
}

uint16_t GSaltor::DrawEllipse(GEllipseGraphic* graphic) {
  return WriteEllipse(PointShapeOf(graphic));
}

uint16_t GSaltor::DrawRectangle(GRectangleGraphic* graphic) {
  if (!graphic) return Done();
  ShortRect r = BoundsOf(graphic);
  Open();
  // A rectangle without width or height adds nothing, is not painted and leaves the current point
  // alone. The path has been opened by then, so an empty one remains.
  if (r.left != r.right && r.top != r.bottom) {
    XLRectanglePath(*fStream, BoxOf(r));
    Paint(true);
    fCurrentPoint = XLPoint{r.left, r.top};
  }
  return Done();
}

uint16_t GSaltor::DrawRoundRect(GGraphic* graphic) {
  auto* shape = dynamic_cast<GShapeGraphic*>(graphic);
  if (!shape) return Done();
  XLBox box = BoxOf(BoundsOf(shape));
  const GShortPoint* corner = shape->GetCornerSize();
  Open();
  XLRoundRectanglePath(*fStream, box, static_cast<uint16_t>(corner->x),
                       static_cast<uint16_t>(corner->y));
  Paint(true);
  fCurrentPoint = XLPoint{box.x1, box.y1};
  return Done();
}

// Continues from the current point and begins no path of its own. The piece before it must
// therefore have left fCurrentPoint where the lines are to start.
uint16_t GSaltor::WritePolylineTo(GShapeGraphic* shape) {
  if (!shape) return Done();
  std::vector<XLPoint> points = PointsOf(*shape, shape->GetPointCount());
  XLWriteRelativeLines(*fStream, fCurrentPoint, points.data(),
                       static_cast<uint32_t>(points.size()));
  Paint(true);
  return Done();
}

uint16_t GSaltor::WritePolyline(GShapeGraphic* shape) {
  if (!shape) return Done();
  Open();
  fCurrentPoint = PointOf(*shape->GetStartPoint());
  XLSetCursor(*fStream, fCurrentPoint.x, fCurrentPoint.y);
  // The raised depth keeps WritePolylineTo from painting. The line is painted once, by the call
  // below, after the depth is back; inside a larger path that call does nothing either.
  ++fPathDepth;
  WritePolylineTo(shape);
  --fPathDepth;
  Paint(true);
  return Done();
}

uint16_t GSaltor::DrawPolyline(GPolyLineGraphic* graphic) {
  return WritePolyline(PointShapeOf(graphic));
}
uint16_t GSaltor::DrawPolylineTo(GPolyLineToGraphic* graphic) {
  return WritePolylineTo(PointShapeOf(graphic));
}

uint16_t GSaltor::DrawPolygon(GPolygonGraphic* graphic) {
  if (!graphic) return Done();
  Open();
  // The first point is read only if there is one. A polygon without points still opens a path and
  // reaches Paint.
  if (graphic->GetPointCount() > 0) {
    std::vector<XLPoint> points = PointsOf(*graphic, graphic->GetPointCount());
    fCurrentPoint = points[0];
    XLSetCursor(*fStream, fCurrentPoint.x, fCurrentPoint.y);
    XLWriteRelativeLines(*fStream, fCurrentPoint, points.data(),
                         static_cast<uint32_t>(points.size()));
    // Draws the last side back to the first point, so the shape need not repeat that point at its
    // end.
    XLCloseSubPath(*fStream);
  }
  Paint(true);
  return Done();
}

uint16_t GSaltor::WritePolyBezierTo(GShapeGraphic* shape) {
  if (!shape) return Done();
  // A segment takes three points, two controls and an end, while its start is the current point: 2
  // segments read 6 points.
  std::vector<XLPoint> points = PointsOf(*shape, shape->GetSegmentCount() * 3);
  XLWriteRelativeBeziers(*fStream, fCurrentPoint, points.data(),
                         static_cast<uint32_t>(points.size()));
  Paint(true);
  return Done();
}

uint16_t GSaltor::WritePolyBezier(GShapeGraphic* shape) {
  if (!shape) return Done();
  Open();
  // Without segments the cursor and the current point stay as they are. The raised depth serves
  // the same purpose as in WritePolyline.
  if (shape->GetSegmentCount() > 0) {
    fCurrentPoint = PointOf(*shape->GetStartPoint());
    XLSetCursor(*fStream, fCurrentPoint.x, fCurrentPoint.y);
    ++fPathDepth;
    WritePolyBezierTo(shape);
    --fPathDepth;
  }
  Paint(true);
  return Done();
}

uint16_t GSaltor::DrawPolyBezier(GPolyBezierGraphic* graphic) { return WritePolyBezier(graphic); }
uint16_t GSaltor::DrawPolyBezierTo(GPolyBezierToGraphic* graphic) {
  return WritePolyBezierTo(PointShapeOf(graphic));
}

// Sends the pieces of a path back through this device's own drawing methods. Entries that are not
// commands are skipped, and an error does not stop the loop; the first one is kept.
void GSaltor::DrawPieces(GPathGraphic* path) {
  std::unique_ptr<GIterator> it = path->CreatePieceIterator();
  while (it->Next()) {
    if (auto* piece = dynamic_cast<GCommand*>(it->Current())) {
      uint16_t code = piece->Accept(this);
      // A port error found inside the path is kept for the path's own answer.
      if (code != 0 && fPendingError == 0) fPendingError = code;
    }
  }
}

uint16_t GSaltor::DrawPath(GPathGraphic* path) {
  if (!path) return Done();
  Open();
  // Pieces see a depth above 0, so their Open and Paint calls do nothing. A path with a rectangle
  // and a polyline thus becomes one path in the stream and is painted once, after the depth has
  // returned to 0.
  ++fPathDepth;
  DrawPieces(path);
  --fPathDepth;
  // Still above 0 means this path is a piece of another. It may close its own sub-path but leaves
  // the painting to the outer one.
  if (fPathDepth > 0) {
    if (path->IsClosed()) XLCloseSubPath(*fStream);
  } else {
    Paint(true);
  }
  return Done();
}

uint16_t GSaltor::BeginStream(GCommand*) {
  // Opens a run of scan lines that FillScanLines fills and EndStream closes. Both ends pass the
  // transparency and the brush kind, so these should not change in between.
  fRasterScanOpen = 1;
  XLWriteBeginScan(*fStream, fTransparent != 0, fBrushKind);
  return Done();
}

uint16_t GSaltor::EndStream(GCommand*) {
  fRasterScanOpen = 0;
  XLWriteEndScan(*fStream, fTransparent != 0, fBrushKind);
  return Done();
}

uint16_t GSaltor::FillScanLines(GGraphic* graphic) {
  auto* shape = dynamic_cast<GShapeGraphic*>(graphic);
  // The first point carries the line's position and the spans start with the second, so fewer than
  // two points draw nothing.
  if (!shape || shape->GetPointCount() < 2) return Done();
  int16_t y = shape->GetPoint(0)->y;
  std::vector<XLSpan> spans(shape->GetPointCount() - 1);
  for (uint32_t i = 1; i < shape->GetPointCount(); ++i)
    spans[i - 1] = XLSpan{shape->GetPoint(i)->x, shape->GetPoint(i)->y};
  XLWriteScanLine(*fStream, y, spans.data(), static_cast<uint32_t>(spans.size()));
  return Done();
}
