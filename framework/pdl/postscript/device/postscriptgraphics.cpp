// The PostScript device's graphics state, paths and shapes: every attribute
// and drawing handler, and the pen and brush paints.
#include <iterator>
#include <utility>

#include "framework/object/settings/attribute.h"
#include "framework/object/settings/attributecomposite.h"
#include "framework/pdl/postscript/device/postscript.h"
#include "framework/pdl/postscript/psoperators.h"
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
// The renderer's point shapes are shape graphics.
GShapeGraphic* PointShapeOf(GShapeGraphic* graphic) { return graphic; }
}  // namespace

namespace {

// SetValueAttribute compares keys with this one. A match updates fDefaultSpace; any other key just
// has its changed mark cleared.
constexpr uint32_t kDefaultSpaceKey = kvkeys::kPassThroughBundle;

// A shape without bounds gives a default ShortRect, so the shape handlers can read the four edges
// without a null check of their own.
ShortRect BoundsOf(GShapeGraphic* shape) {
  const ShortRect* r = shape->GetBounds();
  return r ? *r : ShortRect{};
}

// "AH" codes of the caps 0 round, 1 square, 2 flat.
constexpr int16_t kCapCodes[] = {1, 2, 0};

}  // namespace

// The grey comes from the job's colour converter when the job state is a GJobState. The cast gives
// null for a missing state or one of another type, and the luma formula is used instead. Both
// colour paint handlers come here when fColorMode is 0; the tests expect 200, 30, 10 to end up as
// 79.
uint8_t GPostScript::ToGray(uint8_t red, uint8_t green, uint8_t blue) const {
  if (auto* job = dynamic_cast<GJobState*>(fJobState))
    return static_cast<uint8_t>(job->GetColorConverter().Convert(red, green, blue));
  return LumaToGray(red, green, blue);
}

// --- Attributes ---------------------------------------------------------

uint16_t GPostScript::SetBrush(GBrush* brush) {
  // PassThrough can leave the device in its pass-through mode, so a handler that writes drawing
  // operators switches back before its first word.
  SwitchOutputMode(kDeviceDrawing);
  if (brush) {
    // The brush has no words of its own: what is written depends on its paint, which is handed the
    // device. The mark is cleared even when there is no paint, since nothing remains to be sent.
    if (GPaint* paint = brush->GetPaint()) paint->AcceptAsBrush(this);
    brush->SetChanged(0);
  }
  return Done();
}

uint16_t GPostScript::SetPen(GPen* pen) {
  SwitchOutputMode(kDeviceDrawing);
  if (pen) {
    // The solid line comes first because a dash set by an earlier SetDashedPen would otherwise
    // stay in force. A pen of width 7 without a paint therefore writes "[]W 7 V".
    fLib->SetSolidLine();
    fLib->SetLineWidth(static_cast<int16_t>(pen->GetWidth()));
    if (GPaint* paint = pen->GetPaint()) paint->AcceptAsPen(this);
    pen->SetChanged(0);
  }
  return Done();
}

uint16_t GPostScript::SetDashedPen(GDashedPen* pen) {
  SwitchOutputMode(kDeviceDrawing);
  if (pen) {
    // The dash array takes the place of the solid line that SetPen writes; width and paint follow
    // in the same order as there. Dashes 6, 3, 2 with width 5 give "[6 3 2 ]W 5 V".
    fLib->SetDash(pen->GetDashes(), pen->GetDashCount());
    fLib->SetLineWidth(static_cast<int16_t>(pen->GetWidth()));
    if (GPaint* paint = pen->GetPaint()) paint->AcceptAsPen(this);
    pen->SetChanged(0);
  }
  return Done();
}

uint16_t GPostScript::SetNoPen(GNoPen* pen) {
  SwitchOutputMode(kDeviceDrawing);
  // Written even for a null argument: the call itself means that nothing is to be stroked, and the
  // object is needed only for its changed mark.
  fLib->SetNullPen();
  if (pen) pen->SetChanged(0);
  return Done();
}

uint16_t GPostScript::SetNoBrush(GNoBrush* brush) {
  SwitchOutputMode(kDeviceDrawing);
  fLib->SetNullBrush();
  if (brush) brush->SetChanged(0);
  return Done();
}

uint16_t GPostScript::SetCap(GCap* cap) {
  SwitchOutputMode(kDeviceDrawing);
  if (cap) {
    // The style is unsigned and checked against the table size before it is used as an index. A
    // style such as 7 writes nothing and leaves the former cap in force, yet its mark is still
    // cleared so that it is not offered again.
    if (uint32_t style = cap->GetStyle(); style < std::size(kCapCodes))
      fLib->SetLineCap(kCapCodes[style]);
    cap->SetChanged(0);
  }
  return Done();
}

uint16_t GPostScript::SetJoint(GJoint* joint) {
  SwitchOutputMode(kDeviceDrawing);
  if (joint) {
    // Joint styles 0 to 3 go out unchanged, with no table as for the caps. Anything above 3 writes
    // nothing and keeps the former joint.
    if (uint32_t style = joint->GetStyle(); style <= 3)
      fLib->SetLineJoin(static_cast<int16_t>(style));
    joint->SetChanged(0);
  }
  return Done();
}

uint16_t GPostScript::SetMiterJoint(GMiterJoint* joint) {
  SwitchOutputMode(kDeviceDrawing);
  if (joint) {
    // The lower test is negated so that a NaN, which fails every comparison, is pinned as well;
    // converting a NaN or an out-of-range float to int16_t is undefined behaviour. A limit of
    // 10.75 becomes 10.
    float limit = joint->GetMiterLimit();
    // Truncated to 16 bits; a limit the field cannot hold is pinned.
    int16_t value = !(limit >= -32768.0f) ? int16_t{-32768}
                    : limit > 32767.0f    ? int16_t{32767}
                                          : static_cast<int16_t>(limit);
    fLib->SetMiterLimit(value);
    // A miter limit has an effect only on miter joins, so join 0 is selected along with it.
    // SetJoint is not needed as well.
    fLib->SetLineJoin(0);
    joint->SetChanged(0);
  }
  return Done();
}

uint16_t GPostScript::SetFillMode(GFillMode* mode) {
  SwitchOutputMode(kDeviceDrawing);
  if (mode) {
    // The attribute's numbering is the reverse of the operator's: mode 0 is written as 1 and mode
    // 1 as 0. Any other mode writes nothing.
    if (mode->GetMode() == 0) fLib->SetFillMode(1);
    if (mode->GetMode() == 1) fLib->SetFillMode(0);
    mode->SetChanged(0);
  }
  return Done();
}

uint16_t GPostScript::SetTransform(GTransformAttribute* transform) {
  SwitchOutputMode(kDeviceDrawing);
  // Between pages the transform waits, still marked, for the next page.
  if (!transform || !IsInPage()) return Done();
  // The page matrix is set up first so that the transform starts from a known base instead of
  // adding to the previous one. Translate, rotate and scale do not commute, so their order must
  // stay as it is. The rotation is negated on its way to the library.
  fLib->SetupPageMatrix();
  fLib->Translate(transform->GetOffset().x, transform->GetOffset().y);
  fLib->Rotate(-static_cast<double>(transform->GetRotation()));
  fLib->Scale(transform->GetScale().x, transform->GetScale().y);
  transform->SetChanged(0);
  return Done();
}

// Fill rules 0 and 1 are written as they are; a higher value writes nothing and so keeps the rule
// already in force. The clip handlers call this before they write the clip itself.
void GPostScript::WriteClipFillRule(const GClip& clip) {
  if (clip.GetFillRule() <= 1) fLib->SetClipMode(static_cast<int16_t>(clip.GetFillRule()));
}

uint16_t GPostScript::ClipToPage(GClipToPage* clip) {
  SwitchOutputMode(kDeviceDrawing);
  fLib->InitClip();
  if (clip) clip->SetChanged(0);
  return Done();
}

uint16_t GPostScript::ClipToPath(GClipToPath* clip) {
  SwitchOutputMode(kDeviceDrawing);
  if (!clip) return Done();
  // While this flag is set, DrawPath leaves out its final paint. Without it the clip outline would
  // be painted on the page before it could be used as a clip.
  fBuildingClipPath = 1;
  WriteClipFillRule(*clip);
  // The path's pieces become the current path; nothing is painted.
  if (GPathGraphic* path = clip->GetPath()) path->Accept(this);
  fLib->ClipToPath(clip->GetClipRegion() == 1 ? 1 : 0);
  // Cleared as soon as the clip is taken, because a flag left set would keep later paths from
  // being painted.
  fBuildingClipPath = 0;
  clip->SetChanged(0);
  return Done();
}

uint16_t GPostScript::ClipToRectangle(GClipToRectangle* clip) {
  SwitchOutputMode(kDeviceDrawing);
  if (!clip) return Done();
  WriteClipFillRule(*clip);
  const int16_t region = clip->GetClipRegion() == 1 ? 1 : 0;
  // A single rectangle has a direct clip operator. Several are gathered into one path first, each
  // added without painting, and then clipped together; clipping to them one after another could
  // not give the same combined area. An empty list writes no clip at all, though the fill rule may
  // already have gone out.
  if (clip->GetCount() == 1) {
    ShortRect r = clip->GetRectangle(0);
    fLib->ClipToRectangle(r.left, r.top, r.right, r.bottom, region);
  } else if (clip->GetCount() > 1) {
    fLib->NewPath();
    for (uint32_t i = 0; i < clip->GetCount(); ++i) {
      ShortRect r = clip->GetRectangle(i);
      fLib->Rectangle(r.left, r.top, r.right, r.bottom, false);
    }
    fLib->ClipToPath(region);
  }
  clip->SetChanged(0);
  return Done();
}

uint16_t GPostScript::ClipToSingleRectangle(GClipToSingleRectangle* clip) {
  SwitchOutputMode(kDeviceDrawing);
  if (!clip) return Done();
  WriteClipFillRule(*clip);
  const ShortRect& r = clip->GetRectangle();
  fLib->ClipToRectangle(r.left, r.top, r.right, r.bottom, clip->GetClipRegion() == 1 ? 1 : 0);
  clip->SetChanged(0);
  return Done();
}

uint16_t GPostScript::SetColorMap(GColorMap* attribute) {
  SwitchOutputMode(kDeviceDrawing);
  // Colour maps and halftones write nothing to the library here. Clearing the mark records that
  // the attribute has been dealt with.
  if (attribute) attribute->SetChanged(0);
  return Done();
}

uint16_t GPostScript::SetHalftone(GHalftone* attribute) {
  SwitchOutputMode(kDeviceDrawing);
  if (attribute) attribute->SetChanged(0);
  return Done();
}

uint16_t GPostScript::SetValueAttribute(GValueAttribute* attribute) {
  if (attribute) {
    // No output mode switch is needed in this handler: it updates device state and writes no
    // words.
    if (attribute->GetKey() == kDefaultSpaceKey) fDefaultSpace = attribute->GetValue() != 0;
    attribute->SetChanged(0);
  }
  return Done();
}

uint16_t GPostScript::SetStringAttribute(GStringAttribute* attribute) {
  if (attribute) attribute->SetChanged(0);
  return Done();
}

uint16_t GPostScript::SetRangeAttribute(GRangeAttribute* attribute) {
  if (attribute) attribute->SetChanged(0);
  return Done();
}

uint16_t GPostScript::SetEnumAttribute(GEnumAttribute* attribute) {
  // The deep form also clears the marks of nested attributes, where the other handlers clear just
  // the attribute itself.
  if (attribute) attribute->ClearChangedDeep();
  return Done();
}

// --- Paints -------------------------------------------------------------

namespace {
// False means that there is no paint or no colour in it; rgb then holds nothing useful, and the
// callers write nothing.
bool ColourOf(GColorPaint* paint, GRGBColor& rgb) {
  GColor* colour = paint ? paint->GetColor() : nullptr;
  if (!colour) return false;
  colour->ToRGB(&rgb);
  return true;
}
}  // namespace

uint16_t GPostScript::SetPenColorPaint(GColorPaint* paint) {
  GRGBColor rgb;
  if (!ColourOf(paint, rgb)) return 0;
  // The image colour space is kept in step with the pen's: 1 goes with an RGB pen and 0 with a
  // grey one. In colour, 200, 30, 10 gives "1 AK 200 30 10 L"; in grey, "0 AK 79 J".
  fLib->SetImageColorSpace(fColorMode ? 1 : 0);
  if (fColorMode)
    fLib->SetPenRGB(rgb.GetRed(), rgb.GetGreen(), rgb.GetBlue());
  else
    fLib->SetPenGray(ToGray(rgb.GetRed(), rgb.GetGreen(), rgb.GetBlue()));
  return 0;
}

uint16_t GPostScript::SetBrushColorPaint(GColorPaint* paint) {
  GRGBColor rgb;
  if (!ColourOf(paint, rgb)) return 0;
  fLib->SetImageColorSpace(fColorMode ? 1 : 0);
  if (fColorMode)
    fLib->SetBrushRGB(rgb.GetRed(), rgb.GetGreen(), rgb.GetBlue());
  else
    fLib->SetBrushGray(ToGray(rgb.GetRed(), rgb.GetGreen(), rgb.GetBlue()));
  return 0;
}

uint16_t GPostScript::SetPenRasterPaint(GPaint* paint) {
  // The number 2 asks for a pen pattern, where the brush handler passes 1. If the pattern cannot
  // be downloaded the pen is set to none, so that strokes do not go on with whatever pen was set
  // before.
  if (DownloadPattern(paint, 2))
    fLib->SetPatternPen(2);
  else
    fLib->SetNullPen();
  return 0;
}

uint16_t GPostScript::SetBrushRasterPaint(GPaint* paint) {
  if (DownloadPattern(paint, 1))
    fLib->SetPatternBrush();
  else
    fLib->SetNullBrush();
  return 0;
}

// --- Paths and shapes ---------------------------------------------------

void GPostScript::Open() {
  // Open and Finish bracket a shape. At depth 0 the shape is a path of its own and gets a new path
  // and a paint; deeper down it is a piece of an enclosing path, and a new path here would throw
  // away the pieces already written.
  if (fPathDepth == 0) fLib->NewPath();
}

void GPostScript::Finish() {
  if (fPathDepth == 0) fLib->Paint();
}

void GPostScript::WritePoint(const GShortPoint& point) {
  fLib->WriteShort(point.x);
  fLib->WriteShort(point.y);
}

void GPostScript::WritePoints(const GShapeGraphic& shape, uint32_t count) {
  // The points are raw operands, so the caller must already have written the operator and the
  // matching data length. With a count of 0 the current point stays as it was.
  for (uint32_t i = 0; i < count; ++i) WritePoint(*shape.GetPoint(i));
  if (count > 0) fCurrentPoint = *shape.GetPoint(count - 1);
}

uint16_t GPostScript::DrawArc(GGraphic* graphic) {
  SwitchOutputMode(kDeviceDrawing);
  auto* shape = dynamic_cast<GShapeGraphic*>(graphic);
  if (!shape) return Done();
  ShortRect b = BoundsOf(shape);
  // Both end points must be present, as they are read without a check.
  const GShortPoint &s = *shape->GetStartPoint(), &e = *shape->GetEndPoint();
  Open();
  fLib->Arc(b.left, b.top, b.right, b.bottom, s.x, s.y, e.x, e.y,
            static_cast<int16_t>(shape->GetArcDirection()));
  Finish();
  fCurrentPoint = e;
  return Done();
}

uint16_t GPostScript::ChordOrPie(GGraphic* graphic, uint32_t code) {
  SwitchOutputMode(kDeviceDrawing);
  auto* shape = dynamic_cast<GShapeGraphic*>(graphic);
  if (!shape) return Done();
  ShortRect b = BoundsOf(shape);
  GShortPoint first = *shape->GetStartPoint(), second = *shape->GetEndPoint();
  // Chord and pie take no direction operand, unlike the arc, so direction 0 is expressed by
  // swapping the two ends. Ends 5 6 and 7 8 are then written as "7 8 5 6".
  if (shape->GetArcDirection() == 0) std::swap(first, second);
  Open();
  if (code == kPSOpChord)
    fLib->Chord(b.left, b.top, b.right, b.bottom, first.x, first.y, second.x, second.y);
  else
    fLib->Pie(b.left, b.top, b.right, b.bottom, first.x, first.y, second.x, second.y);
  Finish();
  // A closed shape has no natural end, so the top left corner of its bounds is recorded as the
  // current point. Ellipses, round rectangles and rectangles do the same.
  fCurrentPoint = GShortPoint{b.left, b.top};
  return Done();
}

uint16_t GPostScript::DrawChord(GGraphic* graphic) { return ChordOrPie(graphic, kPSOpChord); }
uint16_t GPostScript::DrawPie(GGraphic* graphic) { return ChordOrPie(graphic, kPSOpPie); }

uint16_t GPostScript::WriteEllipse(GShapeGraphic* shape) {
  SwitchOutputMode(kDeviceDrawing);
  if (!shape) return Done();
  ShortRect b = BoundsOf(shape);
  Open();
  fLib->Ellipse(b.left, b.top, b.right, b.bottom);
  Finish();
  fCurrentPoint = GShortPoint{b.left, b.top};
  return Done();
}

uint16_t GPostScript::DrawEllipse(GEllipseGraphic* graphic) {
  return WriteEllipse(PointShapeOf(graphic));
}

uint16_t GPostScript::DrawRoundRect(GGraphic* graphic) {
  SwitchOutputMode(kDeviceDrawing);
  auto* shape = dynamic_cast<GShapeGraphic*>(graphic);
  if (!shape) return Done();
  ShortRect b = BoundsOf(shape);
  const GShortPoint& corner = *shape->GetCornerSize();
  Open();
  fLib->RoundRect(b.left, b.top, b.right, b.bottom, corner.x, corner.y);
  Finish();
  fCurrentPoint = GShortPoint{b.left, b.top};
  return Done();
}

uint16_t GPostScript::DrawRectangle(GRectangleGraphic* graphic) {
  SwitchOutputMode(kDeviceDrawing);
  if (!graphic) return Done();
  ShortRect r = BoundsOf(graphic);
  // An empty rectangle draws nothing.
  if (r.left == r.right || r.top == r.bottom) return Done();
  // The library's rectangle call paints by itself when told that it stands outside a path, so
  // there is no Finish here. Inside a path the same call only adds the outline. For 11, 22, 133,
  // 244 the words are "122 222 11 22 B" outside and "122 222 11 22 BP" inside.
  const bool outside = fPathDepth == 0;
  if (outside) fLib->NewPath();
  fLib->Rectangle(r.left, r.top, r.right, r.bottom, outside);
  fCurrentPoint = GShortPoint{r.left, r.top};
  return Done();
}

uint16_t GPostScript::WritePolylineTo(GShapeGraphic* shape) {
  SwitchOutputMode(kDeviceDrawing);
  if (!shape) return Done();
  uint32_t n = shape->GetPointCount();
  // Each point is two 16-bit numbers, hence 4 bytes. There is no Open, because the line continues
  // from the point already reached.
  fLib->SetDataLength(static_cast<int32_t>(4 * n));
  fLib->Polyline(static_cast<uint16_t>(n));
  WritePoints(*shape, n);
  Finish();
  return Done();
}

uint16_t GPostScript::WritePolyline(GShapeGraphic* shape) {
  SwitchOutputMode(kDeviceDrawing);
  if (!shape) return Done();
  Open();
  const GShortPoint& first = *shape->GetStartPoint();
  fLib->MoveOrLine(first.x, first.y);
  // The raised depth keeps the Finish inside WritePolylineTo from painting, so that the line is
  // painted once, by the Finish below.
  ++fPathDepth;
  WritePolylineTo(shape);
  --fPathDepth;
  Finish();
  return Done();
}

uint16_t GPostScript::DrawPolyline(GPolyLineGraphic* graphic) {
  return WritePolyline(PointShapeOf(graphic));
}
uint16_t GPostScript::DrawPolylineTo(GPolyLineToGraphic* graphic) {
  return WritePolylineTo(PointShapeOf(graphic));
}

uint16_t GPostScript::DrawPolygon(GPolygonGraphic* graphic) {
  SwitchOutputMode(kDeviceDrawing);
  if (!graphic || graphic->GetPointCount() == 0) return Done();
  uint32_t n = graphic->GetPointCount();
  Open();
  const GShortPoint& first = *graphic->GetPoint(0);
  fLib->MoveOrLine(first.x, first.y);
  fLib->SetDataLength(static_cast<int32_t>(4 * n));
  fLib->Polyline(static_cast<uint16_t>(n));
  // Point 0 has already been used for the move and is written again with the others, so that the
  // data agree with the announced count n.
  WritePoints(*graphic, n);
  fLib->ClosePath();
  Finish();
  return Done();
}

uint16_t GPostScript::WritePolyBezierTo(GShapeGraphic* shape) {
  SwitchOutputMode(kDeviceDrawing);
  if (!shape) return Done();
  // Each Bezier segment takes three points: two control points and an end. The start is the
  // current point and is not part of the data.
  uint32_t n = shape->GetSegmentCount() * 3;
  fLib->SetDataLength(static_cast<int32_t>(4 * n));
  fLib->PolyBezier(static_cast<uint16_t>(n));
  WritePoints(*shape, n);
  Finish();
  return Done();
}

uint16_t GPostScript::DrawPolyBezier(GPolyBezierGraphic* graphic) {
  SwitchOutputMode(kDeviceDrawing);
  if (!graphic) return Done();
  Open();
  const GShortPoint first = *graphic->GetStartPoint();
  fLib->MoveOrLine(first.x, first.y);
  ++fPathDepth;
  WritePolyBezierTo(graphic);
  --fPathDepth;
  uint32_t n = graphic->GetSegmentCount() * 3;
  // The curve is closed when its last end point equals its start, as with 40 50 in both places.
  // The test of n guards the index n - 1 when there are no segments.
  if (n > 0 && *graphic->GetPoint(n - 1) == first) fLib->ClosePath();
  Finish();
  return Done();
}

uint16_t GPostScript::DrawPolyBezierTo(GPolyBezierToGraphic* graphic) {
  return WritePolyBezierTo(PointShapeOf(graphic));
}

uint16_t GPostScript::DrawPath(GPathGraphic* path) {
  SwitchOutputMode(kDeviceDrawing);
  if (!path) return Done();
  // With the depth raised, the pieces add to one common path and neither open nor paint one
  // themselves. A path nested in another comes back to a depth above 0 and leaves the painting to
  // the outermost one.
  ++fPathDepth;
  std::unique_ptr<GIterator> it = path->CreatePieceIterator();
  while (it->Next()) {
    if (auto* piece = dynamic_cast<GCommand*>(it->Current())) {
      uint16_t code = piece->Accept(this);
      // A port error found inside the path is kept for the path's own answer.
      if (code != 0 && fPendingError == 0) fPendingError = code;
    }
  }
  --fPathDepth;
  if (fPathDepth > 0) {
    if (path->IsClosed()) fLib->ClosePath();
  } else if (!fBuildingClipPath) {
    fLib->Paint();
  }
  return Done();
}

uint16_t GPostScript::BeginStream(GCommand*) {
  SwitchOutputMode(kDeviceDrawing);
  fRasterScanOpen = 1;
  return Done();
}

uint16_t GPostScript::EndStream(GCommand*) {
  SwitchOutputMode(kDeviceDrawing);
  fRasterScanOpen = 0;
  return Done();
}

uint16_t GPostScript::FillScanLines(GGraphic* graphic) {
  SwitchOutputMode(kDeviceDrawing);
  auto* shape = dynamic_cast<GShapeGraphic*>(graphic);
  if (!shape || shape->GetPointCount() < 2) return Done();
  // Point 0 holds the line's y; each later point a run's start and end.
  const uint32_t runs = shape->GetPointCount() - 1;
  int16_t y = shape->GetPoint(0)->y;
  fLib->ScanLines(y, shape->GetPoint(1)->x, static_cast<uint16_t>(runs));
  int16_t end = shape->GetPoint(1)->x;
  for (uint32_t i = 1; i <= runs; ++i) {
    const GShortPoint& run = *shape->GetPoint(i);
    // Runs are written as a gap from the previous end and a length, the first gap being 0 because
    // its x is already in the ScanLines call. Runs 10-25, 40-42 and 50-90 give 0 15, 15 2 and 8
    // 40. The differences are ints, as that of two 16-bit values may not fit 16 bits.
    fLib->WriteInt(i == 1 ? 0 : run.x - end);
    fLib->WriteInt(run.y - run.x);
    end = run.y;
  }
  return Done();
}
