// One cell of the n-up grid, or one logical page, as a placement: its angle,
// origin, size and turn, with the rectangle the turn gives.
#pragma once

#include <cstdint>

#include "framework/object/paper/mediapool.h"
#include "framework/pipeline/gstate/transform.h"

class GNupPlacement {
 public:
  GNupPlacement() = default;
  // The angle and the turn are brought into 0 to 359.
  GNupPlacement(int32_t angle, GPoint16 origin, GSize16 size, int32_t turn);
  GNupPlacement(const GNupPlacement&) = default;
  GNupPlacement& operator=(const GNupPlacement&) = default;
  virtual ~GNupPlacement() = default;

  // Equal angles, origins and sizes.
  virtual bool IsEqual(const GNupPlacement& other) const;

  // The transform that scales, turns and centres the page into this cell.
  // Only turns that are multiples of 90 are meaningful; a page of no size
  // gets the identity scale.
  GTransformAttribute FitInto(const GNupPlacement& page) const;

  int32_t GetAngle() const { return fAngle; }
  GPoint16 GetOrigin() const { return fOrigin; }
  GSize16 GetSize() const { return fSize; }
  int32_t GetTurn() const { return fTurn; }
  GPoint16 GetCorner() const { return fCorner; }
  GSize16 GetExtent() const { return fExtent; }

 private:
  int32_t fAngle = 0;
  GPoint16 fOrigin;
  GSize16 fSize;
  int32_t fTurn = 0;
  GPoint16 fCorner;
  GSize16 fExtent;
};
