// Integer trigonometry of the KV-GL/2 arcs: sine and cosine of tenths of a
// degree on a one-degree table with linear steps, the angle of a vector on
// a hundredth table, and the Bezier segments that trace an elliptical arc.
// Angles are tenths of a degree, counter-clockwise on the page from the
// positive x axis (device y grows downward).
#pragma once

#include <cstdint>

#include "framework/pipeline/graphics/shapegraphic.h"
#include "framework/pipeline/gstate/shortrect.h"

// sin(i degrees) x 65536 for i = 0 to 90 (entry 90 does not fit: 0).
extern const uint16_t kPclSineTable[91];
// atan(i / 100) in hundredths of a degree for i = 0 to 100.
extern const int16_t kPclArctangentTable[101];

// The sine and cosine scaled by 32768 (-32768 to 32768).
int32_t SinTenths(int32_t angle);
int32_t CosTenths(int32_t angle);
// The angle of (dx, dy) on the page (dy grows downward), 0 to 3599.
int32_t AtanTenths(int32_t dx, int32_t dy);

struct PclArcSegments {
  int32_t step = 1;   // the sweep of each segment
  int32_t count = 0;  // 0 to 4
  int16_t k = 0;      // control length: k / 5000 = 4/3 tan(step / 4)
};
PclArcSegments ArcSegments(int32_t start, int32_t end);

// The points of one arc: 3 x segments + 1 of them (at most 13).
struct PclArcPoints {
  static constexpr uint32_t kCapacity = 50;
  GShortPoint points[kCapacity] = {};
  uint32_t count = 0;
};

// Traces the ellipse from angle second back to angle first.
void BuildArcBeziers(PclArcPoints& out, int32_t cx, int32_t cy, int32_t rx, int32_t ry,
                     int32_t first, int32_t second);
// The arc of a shape from its start point's angle to its end point's:
// clockwise on the page for direction 0, counter-clockwise for 1. Equal
// start and end points give the whole ellipse.
PclArcPoints ComputeArcPoints(const ShortRect& bounds, const GShortPoint& end,
                              const GShortPoint& start, int32_t direction);
