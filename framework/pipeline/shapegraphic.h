// What a path asks of the shapes among its pieces: their bounding
// rectangle. The shapes themselves (rectangles, polygons, curves) derive
// from this.
#pragma once

#include "framework/pipeline/graphic.h"

class GShapeGraphic : public GGraphic {
 public:
  using GGraphic::GGraphic;
  bool IsKindOf(RWClassID id) const override;  // 651, 602, 601, 751
  // The first slot after the command's: the shape's bounding rectangle.
  virtual const ShortRect* GetBounds() = 0;
};
