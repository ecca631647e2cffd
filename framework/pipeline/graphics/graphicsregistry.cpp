// Registration of the graphic-object and font-cache classes.
#include "framework/pipeline/graphicsregistry.h"

#include "framework/object/registry.h"
#include "framework/pipeline/fontcache.h"
#include "framework/pipeline/rastergraphic.h"
#include "framework/pipeline/shapes.h"
#include "framework/pipeline/textgraphic.h"
#include "framework/pipeline/textstring.h"

void RegisterGraphicObjectClasses() {
  KV_REGISTER_CLASS(GRectangleGraphic);
  KV_REGISTER_CLASS(GPolygonGraphic);
  KV_REGISTER_CLASS(GPolyBezierGraphic);
  KV_REGISTER_CLASS(GRasterGraphic);
  KV_REGISTER_CLASS(GPreScaledRasterGraphic);
  KV_REGISTER_CLASS(GTextStringGraphic);
  KV_REGISTER_CLASS(GTextString);
  KV_REGISTER_CLASS(GTextEscapements);
  KV_REGISTER_CLASS(GTTTableCache);
  KV_REGISTER_CLASS(GGlyphCache);
  KV_REGISTER_CLASS(GGlyphCacheNode);
}
