// The PCL 5 device's shapes as KV-GL/2 vectors: arcs as Bezier curves from
// the integer trigonometry, polylines and polygons polyline-encoded from
// the pen position, rectangles and rounded rectangles, the spans of filled
// scan lines, and the last polygon, which the printer still holds.
#include <algorithm>

#include "framework/pdl/pcl5/pcl5commands.h"
#include "framework/pdl/pcl5/pcl5e.h"
#include "framework/pdl/pcl5/pcl5templates.h"
#include "framework/pdl/pcl5/pcl5trig.h"
#include "framework/pipeline/chain/state.h"
#include "framework/pipeline/graphics/drivershapes.h"
#include "framework/pipeline/graphics/graphic.h"
#include "framework/pipeline/graphics/shapes.h"
#include "framework/pipeline/gstate/clip.h"

namespace {

// Refresh sets of the vector-mode entry: source transparency, merge
// control and the input window; fills leave the window out.
constexpr uint32_t kShapeRefresh =
    kPclPendingSourceTransparency | kGlPendingRop | kGlPendingClipWindow;
constexpr uint32_t kFillRefresh = kPclPendingSourceTransparency | kGlPendingRop;
constexpr RWClassID kRectangleListClip = 501;

ShortRect BoundsOf(GShapeGraphic* shape) {
  const ShortRect* r = shape->GetBounds();
  return r ? *r : ShortRect{};
}

// Uses the formula of ComputeArcPoints, so a pie's straight sides meet at the point its angles
// were measured from.
GShortPoint Centre(const ShortRect& r) {
  return GShortPoint{static_cast<int16_t>((r.left + r.right) / 2),
                     static_cast<int16_t>((r.top + r.bottom) / 2)};
}

// The curve's points after the first: "x,y," each, the last without comma.
void WriteCurvePoints(GPclTemplateExpander& x, const GShortPoint* points, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i)
    PclExpand(x, i + 1 < count ? kGlPointNext : kGlPointLast, {.a = points[i].x, .b = points[i].y});
}

// The arc points of an arc-form shape; false for anything else and for an
// arc without sweep, which has no curve.
bool ArcOf(GGraphic* graphic, PclArcPoints* arc, ShortRect* bounds) {
  auto* shape = dynamic_cast<GShapeGraphic*>(graphic);
  if (!shape) return false;
  *bounds = BoundsOf(shape);
  *arc = ComputeArcPoints(*bounds, *shape->GetEndPoint(), *shape->GetStartPoint(),
                          shape->GetArcDirection());
  return arc->count >= 2;
}

}  // namespace

// --- Arcs ----------------------------------------------------------------

void GPcl5e::WriteArcCurve(const PclArcPoints& arc, int32_t fill, bool backToStart) {
  // Moves to the first point with the pen up, sends the other points as one Bezier run and, for a
  // chord, draws the line back. The flags are read before BeginPolygon: a filled figure ends with
  // those, an open one with the flags as they stand by then.
  ClosePolygonPart();
  PclExpand(fExpander, kGlPenUpAt, {.a = arc.points[0].x, .b = arc.points[0].y});
  const uint8_t saved = fState.polygonFlags;
  BeginPolygon(fill);
  PclSend(fExpander, kGlPenDownBezier);
  WriteCurvePoints(fExpander, arc.points + 1, arc.count - 1);
  if (backToStart) PclExpand(fExpander, kGlPenDownAt, {.a = arc.points[0].x, .b = arc.points[0].y});
  EndPolygon(fill ? saved : fState.polygonFlags);
  // Line runs are encoded as differences from this position, so it must be where the pen stopped:
  // the first point after a closing line, otherwise the last.
  const GShortPoint& end = backToStart ? arc.points[0] : arc.points[arc.count - 1];
  fState.penX = end.x;
  fState.penY = end.y;
}

uint16_t GPcl5e::DrawArc(GGraphic* graphic) {
  EnterVectorMode(kShapeRefresh);
  PclArcPoints arc;
  ShortRect bounds;
  if (ArcOf(graphic, &arc, &bounds)) WriteArcCurve(arc, 0, false);
  return TakeError();
}

uint16_t GPcl5e::DrawChord(GGraphic* graphic) {
  EnterVectorMode(kShapeRefresh);
  PclArcPoints arc;
  ShortRect bounds;
  if (ArcOf(graphic, &arc, &bounds)) WriteArcCurve(arc, 1, true);
  return TakeError();
}

uint16_t GPcl5e::DrawEllipse(GEllipseGraphic* graphic) { return WriteEllipse(graphic); }

uint16_t GPcl5e::WriteEllipse(GShapeGraphic* graphic) {
  EnterVectorMode(kShapeRefresh);
  if (!graphic) return TakeError();
  const ShortRect bounds = BoundsOf(graphic);
  const GShortPoint top{static_cast<int16_t>((bounds.left + bounds.right) / 2), bounds.top};
  // One point passed as both start and end makes ComputeArcPoints add a full turn, so the curve
  // closes by itself and no line back is needed. The shape's own start and end points play no
  // part.
  WriteArcCurve(ComputeArcPoints(bounds, top, top, graphic->GetArcDirection()), 1, false);
  return TakeError();
}

// Outlines the slice as one polygon: pen up to the centre, a line to the arc's start, the curve,
// and a line back to the centre, where the pen position is left. Without sweep nothing is drawn,
// not even the two sides.
uint16_t GPcl5e::DrawPie(GGraphic* graphic) {
  EnterVectorMode(kShapeRefresh);
  PclArcPoints arc;
  ShortRect bounds;
  if (!ArcOf(graphic, &arc, &bounds)) return TakeError();
  const GShortPoint centre = Centre(bounds);
  ClosePolygonPart();
  PclExpand(fExpander, kGlPenUpAt, {.a = centre.x, .b = centre.y});
  const uint8_t saved = fState.polygonFlags;
  BeginPolygon(1);
  PclExpand(fExpander, kGlPenDownAtThenDown, {.a = arc.points[0].x, .b = arc.points[0].y});
  PclSend(fExpander, kGlBezier);
  WriteCurvePoints(fExpander, arc.points + 1, arc.count - 1);
  PclExpand(fExpander, kGlPenDownAt, {.a = centre.x, .b = centre.y});
  EndPolygon(saved);
  fState.penX = centre.x;
  fState.penY = centre.y;
  return TakeError();
}

// --- Paths, curves and lines ----------------------------------------------

uint16_t GPcl5e::DrawPath(GPathGraphic* path) {
  EnterVectorMode(kShapeRefresh);
  if (!path) return TakeError();
  const int32_t fill = (fState.pendingPaint & kPclBrushSet) ? 1 : path->IsClosed();
  const uint8_t saved = fState.polygonFlags;
  // While this flag is set, WriteRectangle adds outlines to the figure instead of filling on its
  // own, and DrawPolygon does not remember its polygon.
  if (fill) fState.polygonFlags |= kPclFillRequested;
  std::unique_ptr<GIterator> it = path->CreatePieceIterator();
  while (it && it->Next()) {
    if (auto* piece = dynamic_cast<GCommand*>(it->Current())) {
      const uint16_t code = piece->Accept(this);
      // A port error met inside the path is the path's own answer.
      if (code != 0 && fState.pendingError == 0) fState.pendingError = code;
    }
  }
  EndPolygon(saved);
  return TakeError();
}

// A segment is two control points and an end point, and it starts at the current pen position, so
// n segments need 3 * n points. They are read through a pointer to the first and must lie next to
// one another. Returning on 0 keeps 3 * n - 1 from wrapping below zero.
void GPcl5e::WriteBezierRun(GShapeGraphic* shape) {
  const uint32_t n = shape->GetSegmentCount();
  if (n == 0) return;
  BeginPolygon(0);
  PclSend(fExpander, kGlPenDownBezier);
  WriteCurvePoints(fExpander, shape->GetPoint(0), 3 * n);
  fState.penX = shape->GetPoint(3 * n - 1)->x;
  fState.penY = shape->GetPoint(3 * n - 1)->y;
  EndPolygon(fState.polygonFlags);
}

// Sends differences from the pen and moves the recorded pen along, so that position must be right
// on entry. From (10, 10), the points (15, 10) and (15, 30) go out as 5,0 and 0,20.
void GPcl5e::WriteLineRun(GShapeGraphic* shape) {
  const uint32_t n = shape->GetPointCount();
  if (n == 0) return;
  BeginPolygon(0);
  PclSend(fExpander, kGlEncoded);
  for (uint32_t i = 0; i < n; ++i) {
    const GShortPoint& p = *shape->GetPoint(i);
    PclExpand(fExpander, i + 1 < n ? kGlEncodedPair : kGlEncodedLastPair,
              {.a = p.x - fState.penX, .b = p.y - fState.penY});
    fState.penX = p.x;
    fState.penY = p.y;
  }
  EndPolygon(fState.polygonFlags);
}

uint16_t GPcl5e::DrawPolyBezier(GPolyBezierGraphic* graphic) {
  EnterVectorMode(kShapeRefresh);
  if (!graphic || graphic->GetSegmentCount() == 0) return TakeError();
  ClosePolygonPart();
  const GShortPoint start = *graphic->GetStartPoint();
  PclExpand(fExpander, kGlPenUpAt, {.a = start.x, .b = start.y});
  const uint8_t saved = fState.polygonFlags;
  BeginPolygon(0);
  fState.penX = start.x;
  fState.penY = start.y;
  ++fPathDepth;
  WriteBezierRun(graphic);
  --fPathDepth;
  EndPolygon(saved);
  return TakeError();
}

uint16_t GPcl5e::DrawPolyBezierTo(GPolyBezierToGraphic* graphic) {
  return WritePolyBezierTo(graphic);
}

// Continues the figure from where the last shape left the pen: unlike DrawPolyBezier, it closes no
// polygon part and sends no pen-up move.
uint16_t GPcl5e::WritePolyBezierTo(GShapeGraphic* graphic) {
  EnterVectorMode(kShapeRefresh);
  if (graphic) WriteBezierRun(graphic);
  return TakeError();
}

uint16_t GPcl5e::DrawPolyline(GPolyLineGraphic* graphic) { return WritePolyline(graphic); }

uint16_t GPcl5e::WritePolyline(GShapeGraphic* graphic) {
  EnterVectorMode(kShapeRefresh);
  if (!graphic || graphic->GetPointCount() == 0) return TakeError();
  ClosePolygonPart();
  const GShortPoint start = *graphic->GetStartPoint();
  PclExpand(fExpander, kGlEncodedMove, {.a = start.x, .b = start.y});
  // WriteLineRun takes its first difference from the recorded pen, so the start must be stored
  // before the call.
  fState.penX = start.x;
  fState.penY = start.y;
  ++fPathDepth;
  WriteLineRun(graphic);
  --fPathDepth;
  return TakeError();
}

uint16_t GPcl5e::DrawPolylineTo(GPolyLineToGraphic* graphic) { return WritePolylineTo(graphic); }

// The first difference is taken from the position the previous shape recorded; a shape that drew
// without updating penX and penY would shift this whole line.
uint16_t GPcl5e::WritePolylineTo(GShapeGraphic* graphic) {
  EnterVectorMode(kShapeRefresh);
  if (graphic) WriteLineRun(graphic);
  return TakeError();
}

// --- Polygons --------------------------------------------------------------

uint16_t GPcl5e::DrawPolygon(GPolygonGraphic* graphic) {
  EnterVectorMode(kShapeRefresh);
  if (!graphic) return TakeError();
  // An equal polygon needs only a new fill and edge, so none of its points is sent again.
  if (IsSameAsLastPolygon(graphic)) return RefillLastPolygon();
  const uint32_t n = graphic->GetPointCount();
  if (n == 0) return TakeError();
  const GShortPoint first = *graphic->GetPoint(0);
  ClosePolygonPart();
  PclExpand(fExpander, kGlEncodedMove, {.a = first.x, .b = first.y});
  const uint8_t saved = fState.polygonFlags;
  BeginPolygon(1);
  PclSend(fExpander, kGlEncoded);
  // Differences run from point to point, starting with 0,0 for the first, and a last pair leads
  // back to it. The triangle (0, 0), (10, 0), (10, 5) goes out as 0,0, then 10,0, then 0,5 and
  // finally -10,-5.
  int32_t x = first.x, y = first.y;
  for (uint32_t i = 0; i < n; ++i) {
    const GShortPoint& p = *graphic->GetPoint(i);
    PclExpand(fExpander, kGlEncodedPair, {.a = p.x - x, .b = p.y - y});
    x = p.x;
    y = p.y;
  }
  PclExpand(fExpander, kGlEncodedLastPair, {.a = first.x - x, .b = first.y - y});
  fState.penX = graphic->GetPoint(n - 1)->x;
  fState.penY = graphic->GetPoint(n - 1)->y;
  EndPolygon(saved);
  // Within a figure collected for filling, the polygon is only one part of the whole, so it cannot
  // be refilled by itself and is not remembered.
  if (!(fState.polygonFlags & kPclFillRequested)) RememberPolygon(graphic);
  return TakeError();
}

void GPcl5e::RememberPolygon(GPolygonGraphic* polygon) {
  ForgetLastPolygon();
  if (!polygon) return;
  auto copy = std::make_unique<GPolygonGraphic>(*polygon);
  copy->MakeOwnCopy();
  fLastPolygon = std::move(copy);
}

// Answers 1 only for the same points in the same order; the same outline started at another corner
// counts as new. After a mismatch, a null polygon or a polygon inside a filled figure, the
// remembered copy is dropped.
int32_t GPcl5e::IsSameAsLastPolygon(GPolygonGraphic* polygon) {
  if (!fLastPolygon) return 0;
  if ((fState.polygonFlags & kPclFillRequested) || !polygon) {
    ForgetLastPolygon();
    return 0;
  }
  const uint32_t n = polygon->GetPointCount();
  bool same = n == fLastPolygon->GetPointCount();
  if (same && polygon->GetPoint(0) != fLastPolygon->GetPoint(0))
    for (uint32_t i = n; same && i-- > 0;)
      same = *polygon->GetPoint(i) == *fLastPolygon->GetPoint(i);
  if (!same) ForgetLastPolygon();
  return same ? 1 : 0;
}

uint16_t GPcl5e::RefillLastPolygon() {
  FillAndEdge();
  return TakeError();
}

void GPcl5e::ForgetLastPolygon() { fLastPolygon.reset(); }

// --- Rectangles --------------------------------------------------------------

uint16_t GPcl5e::DrawRectangle(GRectangleGraphic* graphic) {
  if (!graphic) return TakeError();
  GClipToRectangle* list = nullptr;
  if (fState.clipKind == kPclClipRectangleList) {
    RWClassID id = kRectangleListClip;
    GState* graphics = FindAttributeGroup(kGraphicsGroupKey);
    list = graphics ? dynamic_cast<GClipToRectangle*>(graphics->FindByClass(&id)) : nullptr;
  }
  // Also taken when the state names a rectangle list but no such clip is found: the rectangle is
  // then drawn whole.
  if (!list) {
    const ShortRect r = BoundsOf(graphic);
    return WriteRectangle(r.left, r.top, r.right, r.bottom);
  }
  // The clip's rectangles are the visible pieces of the rectangle.
  for (uint32_t i = 0; i < list->GetCount(); ++i) {
    const ShortRect r = list->GetRectangle(i);
    if (uint16_t code = WriteRectangle(r.left, r.top, r.right, r.bottom); code != 0) return code;
  }
  return TakeError();
}

// Chooses between two forms. In a path, with a pen set or in a filled figure, the rectangle
// becomes a polygon outline; with just a brush set it is filled directly; otherwise nothing is
// sent and the pen position stays. Without width or height it draws nothing in either form.
uint16_t GPcl5e::WriteRectangle(int16_t left, int16_t top, int16_t right, int16_t bottom) {
  if (left == right || top == bottom) return TakeError();
  // Inside a figure being collected for filling the rectangle is one more
  // outline of the polygon: a filled rectangle of its own there would be lost.
  if (IsInPath() || (fState.pendingPaint & kPclPenSet) ||
      (fState.polygonFlags & kPclFillRequested)) {
    EnterVectorMode(kShapeRefresh);
    ClosePolygonPart();
    PclExpand(fExpander, kGlEncodedMove, {.a = left, .b = top});
    const uint8_t saved = fState.polygonFlags;
    BeginPolygon(1);
    PclExpand(fExpander, kGlEncodedBox, {.c = right - left, .d = bottom - top});
    EndPolygon(saved);
  } else if (fState.pendingPaint == kPclBrushSet) {
    ShortRect r{left, top, right, bottom};
    if (fState.clipKind == kPclClipRectangle) {
      // The rectangle is cut to the clip here, because kFillRefresh does not refresh the window.
      // If nothing is left to paint, the recorded pen still moves.
      r = IntersectShortRects(r, fState.clip);
      if (r.left == r.right || r.top == r.bottom) {
        fState.penX = r.left;
        fState.penY = r.top;
        return TakeError();
      }
    }
    // Without rectangleFill the remembered polygon is dropped, so an equal polygon drawn next is
    // sent in full rather than refilled.
    if (!fCaps.rectangleFill) ForgetLastPolygon();
    EnterVectorMode(kFillRefresh);
    SelectPaint(fState.brushPaintKind, 2);
    // Asks which window was last sent, not which clip the state wants now; the two differ when a
    // clip has been removed but its window is still set.
    const bool window = fState.clipKindSent == kPclClipRectangle;
    const char* text = fCaps.rectangleFill ? (window ? kGlWindowRectangleQ : kGlRectangleQ)
                                           : (window ? kGlWindowRectangleR : kGlRectangleR);
    PclExpand(fExpander, text,
              {.a = r.left,
               .b = r.top,
               .c = static_cast<int16_t>(r.right - r.left),
               .d = static_cast<int16_t>(r.bottom - r.top)});
    if (window) {
      // The rectangle is clipped already; the next shape sends the window.
      if (fState.clipKind == kPclClipRectangle)
        fState.pendingVector |= kGlPendingClipWindow;
      else
        fState.pendingVector &= ~kGlPendingClipWindow;
      fState.clipKindSent = kPclClipPage;
    }
    left = r.left;
    top = r.top;
  } else {
    return TakeError();
  }
  fState.penX = left;
  fState.penY = top;
  return TakeError();
}

uint16_t GPcl5e::DrawRoundRect(GGraphic* graphic) {
  EnterVectorMode(kShapeRefresh);
  auto* shape = dynamic_cast<GShapeGraphic*>(graphic);
  if (!shape) return TakeError();
  const ShortRect r = BoundsOf(shape);
  const GShortPoint corner = *shape->GetCornerSize();
  // The corner size is halved to radii: 20 by 10 gives 10 and 5. The template is chosen by the
  // size before halving, so 21 by 20 counts as elliptical though both radii are 10.
  const int32_t e = corner.x / 2, f = corner.y / 2;
  ClosePolygonPart();
  PclExpand(fExpander, kGlRoundStart,
            {.a = r.left, .b = r.top, .c = r.right, .d = r.bottom, .e = e, .f = f});
  const uint8_t saved = fState.polygonFlags;
  BeginPolygon(1);
  PclExpand(fExpander, corner.x == corner.y ? kGlRoundCircular : kGlRoundElliptical,
            {.a = r.left, .b = r.top, .c = r.right, .d = r.bottom, .e = e, .f = f});
  EndPolygon(saved);
  fState.penX = r.left;
  fState.penY = r.top;
  return TakeError();
}

// --- Scan lines --------------------------------------------------------------

void GPcl5e::BeginScanLines() {
  // Mode and brush are set up once for the whole run of scan lines; FillScanLines enters vector
  // mode again only if it was left in between.
  fRasterScanOpen = 1;
  EnterVectorMode(kFillRefresh);
  SelectPaint(fState.brushPaintKind, 2);
}

void GPcl5e::EndScanLines() { fRasterScanOpen = 0; }

uint16_t GPcl5e::BeginStream(GCommand*) {
  BeginScanLines();
  return TakeError();
}

uint16_t GPcl5e::EndStream(GCommand*) {
  EndScanLines();
  return TakeError();
}

uint16_t GPcl5e::FillScanLines(GGraphic* graphic) {
  auto* shape = dynamic_cast<GShapeGraphic*>(graphic);
  if (!shape || shape->GetPointCount() < 2) return TakeError();
  const int16_t y = shape->GetPoint(0)->y;
  const bool clipped = fState.clipKind == kPclClipRectangle;
  if (clipped && (y < fState.clip.top || y > fState.clip.bottom)) return TakeError();
  // Vectors written in PCL mode would print as text.
  if (!fState.inVectorMode) EnterVectorMode(0);
  const int32_t kind = fState.brushPaintKind;
  SetPatternTransparency(kind != 0 && kind != 2 ? fState.patternTransparency : 0);
  // The loop below cuts the spans to the clip itself, so a window still set in the printer is
  // first opened to the page. With a rectangle clip the window is marked pending again for a later
  // shape.
  if (fState.clipKindSent == kPclClipRectangle) {
    if (clipped)
      fState.pendingVector |= kGlPendingClipWindow;
    else
      fState.pendingVector &= ~kGlPendingClipWindow;
    PclSend(fExpander, kGlWindowPage);
    fState.clipKindSent = kPclClipPage;
  }
  // A scale below 0.01 would make the height a division by zero.
  const int32_t d = std::max(PclTruncate(static_cast<double>(fState.scaleY) * 100.0), 1);
  for (uint32_t i = 1; i < shape->GetPointCount(); ++i) {
    int32_t start = shape->GetPoint(i)->x, end = shape->GetPoint(i)->y;
    if (clipped) {
      // Skips this span but not those after it, so spans may come in any order. With a clip from
      // 20 to 100, the span 10 to 30 is cut to 20 to 30 and goes out with width 10.
      if (end < fState.clip.left || start > fState.clip.right) continue;
      start = std::max<int32_t>(start, fState.clip.left);
      end = std::min<int32_t>(end, fState.clip.right);
    }
    PclExpand(fExpander, kGlScanLine, {.a = start, .b = y, .c = end - start, .d = d});
  }
  return TakeError();
}
