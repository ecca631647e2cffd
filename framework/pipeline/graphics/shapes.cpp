// Rectangles, polygons and Bezier curves (stored form in shapes.h).
#include "framework/pipeline/graphics/shapes.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "framework/pipeline/chain/peripheral.h"
#include "framework/pipeline/chain/pipeio.h"
#include "framework/pipeline/gstate/graphicbundle.h"

// Keeps the geometry that the drawn shapes share and adds the constructors, storage and dispatch
// of the three concrete ones. Points enter through TakePoints, which borrows the caller's array or
// copies it; arrays the shape owns are installed by AdoptPoints, which keeps storage, list start,
// count and ownership flag in step. Bounds are computed by GetBounds when first needed and marked
// stale by SetPoints. A borrowing shape needs MakeOwnCopy before the caller's array goes away.
KV_DEFINE_PERSISTENT(GRectangleGraphic)
KV_DEFINE_PERSISTENT(GPolygonGraphic)
KV_DEFINE_PERSISTENT(GPolyBezierGraphic)
KV_DEFINE_ISKINDOF(GRectangleGraphic, GShapeGraphic)
KV_DEFINE_ISKINDOF(GPolygonGraphic, GShapeGraphic)
KV_DEFINE_ISKINDOF(GPolyBezierGraphic, GShapeGraphic)

using namespace kvpipe;

namespace {
// Serves both the common part and the concrete shapes' own version words, so changing it changes
// both in the stored form.
constexpr uint32_t kVersion = 1;

// Null stands for an empty list as well as for a failed allocation; AdoptPoints turns either into
// a shape without points.
std::unique_ptr<GShortPoint[]> CopyPoints(const GShortPoint* points, uint32_t count) {
  if (!points || count == 0) return nullptr;
  std::unique_ptr<GShortPoint[]> copy(new (std::nothrow) GShortPoint[count]);
  if (copy) std::copy(points, points + count, copy.get());
  return copy;
}
}  // namespace

// GShapeGraphic

GShapeGraphic::GShapeGraphic() = default;

// A rectangle given here counts as valid bounds, so GetBounds returns it without looking at
// points.
GShapeGraphic::GShapeGraphic(const ShortRect& rect, GGraphicBundle* bundle, const uint32_t* key)
    : GGraphic(bundle, key), fBoundsValid(1), fBounds(rect) {}

GShapeGraphic::GShapeGraphic(const GPointList& points, GGraphicBundle* bundle, const uint32_t* key)
    : GGraphic(bundle, key) {
  TakePoints(points);
}

GShapeGraphic::GShapeGraphic(const ShortRect& rect, const GPointList& points,
                             GGraphicBundle* bundle, const uint32_t* key)
    : GGraphic(bundle, key), fBoundsValid(1), fBounds(rect) {
  TakePoints(points);
}

GShapeGraphic::GShapeGraphic(const ShortRect& rect, const GPointList& points, int32_t arcDirection,
                             GGraphicBundle* bundle, const uint32_t* key)
    : GGraphic(bundle, key), fArcDirection(arcDirection), fBoundsValid(1), fBounds(rect) {
  TakePoints(points);
}

GShapeGraphic::GShapeGraphic(const ShortRect& rect, int32_t arcDirection, GGraphicBundle* bundle,
                             const uint32_t* key)
    : GGraphic(bundle, key), fArcDirection(arcDirection), fBoundsValid(1), fBounds(rect) {}

// The valid flag is left out of the list and so starts at 0, while the rectangle itself is copied.
// A copied rectangle shape has no points, so its GetBounds still returns that rectangle; a shape
// with two or more points computes it anew.
GShapeGraphic::GShapeGraphic(const GShapeGraphic& other)
    : GGraphic(other),
      fArcDirection(other.fArcDirection),
      fOwnsPoints(0),
      fPoints(other.fPoints),
      fCount(other.fCount),
      fBounds(other.fBounds),
      fStart(other.fStart),
      fEnd(other.fEnd),
      fCorner(other.fCorner) {
  if (other.fOwnsPoints && fPoints) {
    // Without memory for the copy the shape is left without points: the
    // source's list goes with the source.
    AdoptPoints(CopyPoints(fPoints, fCount), nullptr, fCount);
  } else if (!fPoints) {
    fOwnsPoints = 1;
  }
}

GShapeGraphic::~GShapeGraphic() = default;

// A null first means the list starts where the storage does. The old array is freed here, so the
// new one must be filled before the call.
void GShapeGraphic::AdoptPoints(std::unique_ptr<GShortPoint[]> storage, const GShortPoint* first,
                                uint32_t count) {
  // Must come before the move, which leaves storage null.
  fPoints = first ? first : storage.get();
  fStorage = std::move(storage);
  fCount = fPoints ? count : 0;
  fOwnsPoints = 1;
}

// The list must not point into this shape's own storage, which is released first. An empty list
// counts as owned, so MakeOwnCopy has nothing to do for it.
void GShapeGraphic::TakePoints(const GPointList& list) {
  fStorage.reset();
  fPoints = list.count ? list.points : nullptr;
  fCount = fPoints ? list.count : 0;
  fOwnsPoints = 0;
  if (!fPoints) {
    fOwnsPoints = 1;
    return;
  }
  // Without memory for the copy the shape is left without points rather
  // than holding an array the caller means to free.
  if (list.copy) AdoptPoints(CopyPoints(fPoints, fCount), nullptr, fCount);
}

// Takes the list as given: closing a polygon and splitting off a curve's start point are steps of
// their constructors.
void GShapeGraphic::SetPoints(const GPointList& points) {
  TakePoints(points);
  fBoundsValid = 0;
}

int32_t GShapeGraphic::MakeOwnCopy() {
  if (fOwnsPoints || !fPoints) return 1;
  auto copy = CopyPoints(fPoints, fCount);
  // Noted before the move below empties copy.
  const bool copied = copy != nullptr;
  // A failed copy drops the borrowed list: the caller's array is about to go.
  AdoptPoints(std::move(copy), nullptr, fCount);
  return copied ? 1 : 0;
}

// The box grows from the start point: start (5, 5) with points (10, 2) and (3, 8) gives left 3,
// top 2, right 10, bottom 8. With fewer than two points the stored rectangle stays and is marked
// valid. The pointer leads to the member, so a later recomputation changes what the caller sees.
const ShortRect* GShapeGraphic::GetBounds() {
  if (fBoundsValid == 1) return &fBounds;
  if (fCount > 1) {
    ShortRect r{fStart.x, fStart.y, fStart.x, fStart.y};
    for (uint32_t i = 0; i < fCount; ++i) {
      r.left = std::min(r.left, fPoints[i].x);
      r.right = std::max(r.right, fPoints[i].x);
      r.top = std::min(r.top, fPoints[i].y);
      r.bottom = std::max(r.bottom, fPoints[i].y);
    }
    fBounds = r;
  }
  fBoundsValid = 1;
  return &fBounds;
}

bool GShapeGraphic::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  if (!other || other->IsA() != IsA() || !GGraphic::IsEqualTo(other)) return false;
  auto* o = dynamic_cast<const GShapeGraphic*>(other);
  if (!o) return false;
  // Rectangles are compared only when both are valid, since a shape whose bounds were never asked
  // for may hold an old or empty one.
  if (fBoundsValid && o->fBoundsValid && !(fBounds == o->fBounds)) return false;
  if (fArcDirection != o->fArcDirection || !(fStart == o->fStart) || !(fEnd == o->fEnd) ||
      !(fCorner == o->fCorner) || fCount != o->fCount)
    return false;
  // The same pointer means both borrow one array, so the points need no comparing.
  return fCount == 0 || fPoints == o->fPoints || std::equal(fPoints, fPoints + fCount, o->fPoints);
}

// 12 covers version, arc direction and count, 24 the valid flag and ten values of two bytes. A
// shape with one point adds 12 + 4 + 24 = 40 bytes.
RWspace GShapeGraphic::BinaryStoreSize() const {
  return GGraphic::BinaryStoreSize() + 12 + 4 * fCount + 24;
}

template <class Out>
void GShapeGraphic::Save(Out& out) const {
  Put(out, kVersion);
  Put(out, fArcDirection);
  Put(out, fCount);
  for (uint32_t i = 0; i < fCount; ++i) {
    Put(out, fPoints[i].x);
    Put(out, fPoints[i].y);
  }
  Put(out, fBoundsValid);
  for (int16_t v : {fBounds.left, fBounds.top, fBounds.right, fBounds.bottom, fStart.x, fStart.y,
                    fEnd.x, fEnd.y, fCorner.x, fCorner.y})
    Put(out, v);
}

template <class In>
void GShapeGraphic::Restore(In& in) {
  if (GetVersion(in) != kVersion) return;
  int32_t arc = 0;
  uint32_t count = 0;
  if (!Get(in, arc) || !Get(in, count)) return;
  // Grows with the points actually read: a hostile count costs no memory.
  std::vector<GShortPoint> points;
  for (uint32_t i = 0; i < count; ++i) {
    GShortPoint p;
    if (!Get(in, p.x) || !Get(in, p.y)) return;
    points.push_back(p);
  }
  int32_t valid = 0;
  ShortRect bounds;
  GShortPoint start, end, corner;
  if (!Get(in, valid)) return;
  for (int16_t* v : {&bounds.left, &bounds.top, &bounds.right, &bounds.bottom, &start.x, &start.y,
                     &end.x, &end.y, &corner.x, &corner.y}) {
    if (!Get(in, *v)) return;
  }
  fArcDirection = arc;
  // By now count equals the number of points read. The restored shape owns its list, whatever the
  // stored one did.
  AdoptPoints(CopyPoints(points.data(), count), nullptr, count);
  fBoundsValid = valid;
  fBounds = bounds;
  fStart = start;
  fEnd = end;
  fCorner = corner;
}

void GShapeGraphic::SaveToStream(RWvostream& s) const {
  GGraphic::SaveToStream(s);
  Save(s);
}
void GShapeGraphic::SaveToFile(RWFile& f) const {
  GGraphic::SaveToFile(f);
  Save(f);
}
void GShapeGraphic::RestoreFromStream(RWvistream& s) {
  GGraphic::RestoreFromStream(s);
  Restore(s);
}
void GShapeGraphic::RestoreFromFile(RWFile& f) {
  GGraphic::RestoreFromFile(f);
  Restore(f);
}

// The concrete shapes add only their version word.
#define KV_SHAPE_STORAGE(X)                                                           \
  RWspace X::BinaryStoreSize() const { return GShapeGraphic::BinaryStoreSize() + 4; } \
  void X::SaveToStream(RWvostream& s) const {                                         \
    GShapeGraphic::SaveToStream(s);                                                   \
    Put(s, kVersion);                                                                 \
  }                                                                                   \
  void X::SaveToFile(RWFile& f) const {                                               \
    GShapeGraphic::SaveToFile(f);                                                     \
    Put(f, kVersion);                                                                 \
  }                                                                                   \
  void X::RestoreFromStream(RWvistream& s) {                                          \
    GShapeGraphic::RestoreFromStream(s);                                              \
    GetVersion(s);                                                                    \
  }                                                                                   \
  void X::RestoreFromFile(RWFile& f) {                                                \
    GShapeGraphic::RestoreFromFile(f);                                                \
    GetVersion(f);                                                                    \
  }

// The concrete version word comes last and its value is not checked; reading it moves the input
// past this shape to whatever follows.
KV_SHAPE_STORAGE(GRectangleGraphic)
KV_SHAPE_STORAGE(GPolygonGraphic)
KV_SHAPE_STORAGE(GPolyBezierGraphic)
#undef KV_SHAPE_STORAGE

uint16_t GRectangleGraphic::Accept(GPeripheral* peripheral) {
  return peripheral->DrawRectangle(this);
}
uint16_t GPolygonGraphic::Accept(GPeripheral* peripheral) { return peripheral->DrawPolygon(this); }
uint16_t GPolyBezierGraphic::Accept(GPeripheral* peripheral) {
  return peripheral->DrawPolyBezier(this);
}

// An open outline gets its last point put in front, so (0,0) (10,0) (10,10) becomes (10,10) (0,0)
// (10,0) (10,10). A closed or single-point list is left alone and may stay borrowed. The check for
// zero points comes first because n - 1 would wrap.
GPolygonGraphic::GPolygonGraphic(const GPointList& points, GGraphicBundle* bundle,
                                 const uint32_t* key)
    : GShapeGraphic(points, bundle, key) {
  const uint32_t n = GetPointCount();
  if (n == 0 || *GetPoint(0) == *GetPoint(n - 1)) return;
  std::unique_ptr<GShortPoint[]> closed(new (std::nothrow) GShortPoint[n + 1]);
  if (!closed) return;
  closed[0] = *GetPoint(n - 1);
  std::copy(GetPoint(0), GetPoint(0) + n, closed.get() + 1);
  // Comes after the copying, because it frees an owned old list that GetPoint was still reading.
  AdoptPoints(std::move(closed), nullptr, n + 1);
}

// Seven points become a start point and six list points, which is two segments. A single point
// leaves just the start and an empty list.
GPolyBezierGraphic::GPolyBezierGraphic(const GPointList& points, GGraphicBundle* bundle,
                                       const uint32_t* key)
    : GShapeGraphic(points, bundle, key) {
  const uint32_t n = GetPointCount();
  if (n == 0) return;
  // Must precede MoveFirstPoint, or the second point would be taken as the start.
  SetStartPoint(*GetPoint(0));
  // The list moves on by one point; owned storage still starts at the old
  // first point and is freed from there.
  MoveFirstPoint();
}
