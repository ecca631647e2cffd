// Registration of the graphic-object and font-cache classes.
#include "framework/pipeline/graphics/graphicsregistry.h"

#include "framework/object/persist/registry.h"
#include "framework/pipeline/graphics/rastergraphic.h"
#include "framework/pipeline/graphics/shapes.h"
#include "framework/pipeline/text/fontcache.h"
#include "framework/pipeline/text/textgraphic.h"
#include "framework/pipeline/text/textstring.h"

// Makes one registration call per concrete class, so that a stored class number can be turned back
// into an object when a file or stream is restored. It must run before such a restore. The shapes'
// common base is not listed, as it is not stored by itself.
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
