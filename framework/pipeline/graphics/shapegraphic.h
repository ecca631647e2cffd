// The drawn shapes' common part: the point list, bounds, arc direction,
// radial points and corner size of rectangles, polygons, Bezier curves and
// the other shapes, and the bounding rectangle a path asks of them.
//
// Stored part of every shape, after the graphic's part:
//   version:u32 (1) arc-direction:i32 count:u32 points:count x (x:i16 y:i16)
//   bounds-valid:i32 bounds:4 x i16 (left top right bottom)
//   start:2 x i16 end:2 x i16 corner:2 x i16
// then the concrete shape's own version:u32 (1). Another version leaves the
// fields as they were.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/pipeline/graphics/graphic.h"

struct GShortPoint {
  int16_t x = 0;
  int16_t y = 0;
  bool operator==(const GShortPoint&) const = default;
};

// Points handed to a shape: with copy set the shape copies them, else it
// borrows them until MakeOwnCopy.
struct GPointList {
  const GShortPoint* points = nullptr;
  uint32_t count = 0;
  int32_t copy = 0;
};

// The state every drawn shape shares.
class GShapeGraphic : public GGraphic {
 public:
  static constexpr int32_t kDefaultArcDirection = 2;

  GShapeGraphic();
  GShapeGraphic(const ShortRect& rect, GGraphicBundle* bundle, const uint32_t* key);
  GShapeGraphic(const GPointList& points, GGraphicBundle* bundle, const uint32_t* key);
  GShapeGraphic(const ShortRect& rect, const GPointList& points, GGraphicBundle* bundle,
                const uint32_t* key);
  GShapeGraphic(const ShortRect& rect, const GPointList& points, int32_t arcDirection,
                GGraphicBundle* bundle, const uint32_t* key);
  GShapeGraphic(const ShortRect& rect, int32_t arcDirection, GGraphicBundle* bundle,
                const uint32_t* key);
  // Owned points are copied, borrowed ones stay borrowed; bounds are
  // computed again.
  GShapeGraphic(const GShapeGraphic& other);
  GShapeGraphic& operator=(const GShapeGraphic&) = delete;
  ~GShapeGraphic() override;
  bool IsKindOf(RWClassID id) const override;  // 651, 602, 601, 751

  RWspace BinaryStoreSize() const override;
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsEqualTo(const MPersistentObject* other) const override;
  int32_t MakeOwnCopy() override;
  // The stored rectangle, or the points' bounds (with the start point) the
  // first time they are asked for.
  virtual const ShortRect* GetBounds();  // the first slot after the command's

  const GShortPoint* GetStartPoint() const { return &fStart; }
  const GShortPoint* GetEndPoint() const { return &fEnd; }
  const GShortPoint* GetCornerSize() const { return &fCorner; }
  int32_t GetArcDirection() const { return fArcDirection; }
  uint32_t GetPointCount() const { return fCount; }
  uint32_t GetSegmentCount() const { return fCount / 3; }
  // No range check: i below the count.
  const GShortPoint* GetPoint(uint32_t i) const { return fPoints + i; }
  GPointList GetPoints() const { return {fPoints, fCount, 0}; }
  int32_t OwnsPoints() const { return fOwnsPoints; }
  int32_t HasValidBounds() const { return fBoundsValid; }
  void SetArcDirection(int32_t d) { fArcDirection = d; }
  void SetStartPoint(const GShortPoint& p) { fStart = p; }
  void SetEndPoint(const GShortPoint& p) { fEnd = p; }
  void SetCornerSize(const GShortPoint& p) { fCorner = p; }
  void SetPoints(const GPointList& points);

 protected:
  // Takes an owned list whose first point may lie after the storage's start.
  void AdoptPoints(std::unique_ptr<GShortPoint[]> storage, const GShortPoint* first,
                   uint32_t count);
  // Drops the first point from the list (not from the storage).
  void MoveFirstPoint() {
    if (fCount == 0) return;
    ++fPoints;
    if (--fCount == 0) fPoints = nullptr;
  }

 private:
  void TakePoints(const GPointList& points);
  template <class In>
  void Restore(In& in);
  template <class Out>
  void Save(Out& out) const;

  int32_t fArcDirection = kDefaultArcDirection;
  int32_t fOwnsPoints = 1;
  std::unique_ptr<GShortPoint[]> fStorage;
  const GShortPoint* fPoints = nullptr;
  uint32_t fCount = 0;
  int32_t fBoundsValid = 0;
  ShortRect fBounds;
  GShortPoint fStart;
  GShortPoint fEnd;
  GShortPoint fCorner;
};
