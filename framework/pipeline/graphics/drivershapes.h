// The shapes that only the rendering driver makes from the engine's paths
// (an ellipse; line and Bezier runs that start or continue a sub-path).
// Declared here so that every device can reach their shape part; the
// rendering driver defines and registers them.
//
// Stored part: the shape's part (shapegraphic.h), then version:u32 (1);
// a restore reads the version and ignores its value.
#pragma once

#include "framework/pipeline/graphics/shapegraphic.h"

#define KV_DRIVER_SHAPE_STORAGE                             \
  RWspace BinaryStoreSize() const override; /* shape + 4 */ \
  void RestoreFromStream(RWvistream& s) override;           \
  void RestoreFromFile(RWFile& f) override;                 \
  void SaveToStream(RWvostream& s) const override;          \
  void SaveToFile(RWFile& f) const override;                \
  bool IsKindOf(RWClassID id) const override;               \
  uint16_t Accept(GPeripheral* peripheral) override;

// A rectangle-form shape; nothing in the driver draws one, it comes from a
// restored stream or a copy.
class GEllipseGraphic : public GShapeGraphic {
  KV_DECLARE_PERSISTENT(GEllipseGraphic)

 public:
  GEllipseGraphic() = default;
  GEllipseGraphic(const ShortRect& bounds, int32_t shapeValue, GGraphicBundle* bundle,
                  const uint32_t* key)
      : GShapeGraphic(bounds, shapeValue, bundle, key) {}
  GEllipseGraphic(const GEllipseGraphic& other) = default;
  KV_DRIVER_SHAPE_STORAGE  // 655; DrawEllipse
};

// Beziers that continue the current point: three points a segment.
class GPolyBezierToGraphic : public GShapeGraphic {
  KV_DECLARE_PERSISTENT(GPolyBezierToGraphic)

 public:
  GPolyBezierToGraphic() = default;
  GPolyBezierToGraphic(const GPointList& points, GGraphicBundle* bundle, const uint32_t* key);
  GPolyBezierToGraphic(const GPolyBezierToGraphic& other) = default;
  KV_DRIVER_SHAPE_STORAGE  // 662; DrawPolyBezierTo
};

// Lines that continue the current point.
class GPolyLineToGraphic : public GShapeGraphic {
  KV_DECLARE_PERSISTENT(GPolyLineToGraphic)

 public:
  GPolyLineToGraphic() = default;
  GPolyLineToGraphic(const GPointList& points, GGraphicBundle* bundle, const uint32_t* key);
  GPolyLineToGraphic(const GPolyLineToGraphic& other) = default;
  KV_DRIVER_SHAPE_STORAGE  // 663; DrawPolylineTo
};

// Lines that begin a sub-path: the first point is the start point, the
// list holds the rest.
class GPolyLineGraphic : public GShapeGraphic {
  KV_DECLARE_PERSISTENT(GPolyLineGraphic)

 public:
  GPolyLineGraphic() = default;
  GPolyLineGraphic(const GPointList& points, GGraphicBundle* bundle, const uint32_t* key);
  GPolyLineGraphic(const GPolyLineGraphic& other) = default;
  KV_DRIVER_SHAPE_STORAGE  // 658; DrawPolyline
};

#undef KV_DRIVER_SHAPE_STORAGE
