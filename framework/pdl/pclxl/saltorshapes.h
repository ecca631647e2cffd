// The shape part of the graphics that only the rendering driver makes
// (ellipses, polylines and their continuing forms). Their classes live with
// that driver; until it defines them these answer none (saltorgraphics.cpp)
// and nothing is drawn.
#pragma once

#include "framework/pipeline/commands/jobobjects.h"

class GShapeGraphic;

GShapeGraphic* PointShapeOf(GEllipseGraphic* graphic);
GShapeGraphic* PointShapeOf(GPolyLineGraphic* graphic);
GShapeGraphic* PointShapeOf(GPolyLineToGraphic* graphic);
GShapeGraphic* PointShapeOf(GPolyBezierToGraphic* graphic);
