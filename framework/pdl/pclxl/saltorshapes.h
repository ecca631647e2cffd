// The shape part of the graphics that only the rendering driver makes
// (ellipses, polylines and their continuing forms). Their classes live with
// that driver; the unit that defines each class defines its function here,
// and until one does, the weak default answers none and nothing is drawn.
#pragma once

#include "framework/pipeline/jobobjects.h"

class GPointShapeGraphic;

GPointShapeGraphic* PointShapeOf(GEllipseGraphic* graphic);
GPointShapeGraphic* PointShapeOf(GPolyLineGraphic* graphic);
GPointShapeGraphic* PointShapeOf(GPolyLineToGraphic* graphic);
GPointShapeGraphic* PointShapeOf(GPolyBezierToGraphic* graphic);
