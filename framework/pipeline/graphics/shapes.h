// The drawn shapes: rectangles, polygons and Bezier curves (their common
// part and its stored form are in shapegraphic.h).
#pragma once

#include <cstdint>
#include <memory>

#include "framework/pipeline/graphics/shapegraphic.h"

class GRectangleGraphic : public GShapeGraphic {
  KV_DECLARE_PERSISTENT(GRectangleGraphic)

 public:
  GRectangleGraphic() = default;
  GRectangleGraphic(const ShortRect& rect, GGraphicBundle* bundle, const uint32_t* key)
      : GShapeGraphic(rect, bundle, key) {}
  GRectangleGraphic(const GRectangleGraphic& other) = default;

  RWspace BinaryStoreSize() const override;  // + 4
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;         // 659, 651, 602, 601, 751
  uint16_t Accept(GPeripheral* peripheral) override;  // DrawRectangle
};

// A polygon always starts and ends on the same point.
class GPolygonGraphic : public GShapeGraphic {
  KV_DECLARE_PERSISTENT(GPolygonGraphic)

 public:
  GPolygonGraphic() = default;
  GPolygonGraphic(const GPointList& points, GGraphicBundle* bundle, const uint32_t* key);
  GPolygonGraphic(const GPolygonGraphic& other) = default;

  RWspace BinaryStoreSize() const override;  // + 4
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;         // 657, 651, 602, 601, 751
  uint16_t Accept(GPeripheral* peripheral) override;  // DrawPolygon
};

// The first point is the start point; the list holds three points a segment.
class GPolyBezierGraphic : public GShapeGraphic {
  KV_DECLARE_PERSISTENT(GPolyBezierGraphic)

 public:
  GPolyBezierGraphic() = default;
  GPolyBezierGraphic(const GPointList& points, GGraphicBundle* bundle, const uint32_t* key);
  GPolyBezierGraphic(const GPolyBezierGraphic& other) = default;

  RWspace BinaryStoreSize() const override;  // + 4
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;         // 653, 651, 602, 601, 751
  uint16_t Accept(GPeripheral* peripheral) override;  // DrawPolyBezier
};
