// The rendering driver's own job objects (stored forms in rendergraphics.h
// and drivershapes.h).
#include "render/graphics/rendergraphics.h"

#include "framework/object/persist/registry.h"
#include "framework/pipeline/chain/peripheral.h"
#include "framework/pipeline/chain/pipeio.h"

// Gives the rendering driver's job objects their class identity, stored form and dispatch. A job
// object is handed to a peripheral through Accept, which calls the one handler meant for its class
// and returns that handler's answer unchanged. The shapes keep their points in GShapeGraphic, the
// text graphic keeps its pieces as children, and the duplex marker builds on a document event. A
// new class needs its entries in the macro lists, an Accept and a line in the registration
// function.
KV_DEFINE_PERSISTENT(GEllipseGraphic)
KV_DEFINE_PERSISTENT(GPolyBezierToGraphic)
KV_DEFINE_PERSISTENT(GPolyLineToGraphic)
KV_DEFINE_PERSISTENT(GPolyLineGraphic)
KV_DEFINE_PERSISTENT(GTextGraphic)
KV_DEFINE_PERSISTENT(GManualDuplexFirstHalf)
KV_DEFINE_ISKINDOF(GEllipseGraphic, GShapeGraphic)
KV_DEFINE_ISKINDOF(GPolyBezierToGraphic, GShapeGraphic)
KV_DEFINE_ISKINDOF(GPolyLineToGraphic, GShapeGraphic)
KV_DEFINE_ISKINDOF(GPolyLineGraphic, GShapeGraphic)
KV_DEFINE_ISKINDOF(GTextGraphic, GGraphicComposite)
KV_DEFINE_ISKINDOF(GManualDuplexFirstHalf, GDocumentEvent)

using namespace kvpipe;

namespace {
constexpr uint32_t kVersion = 1;
}  // namespace

KV_DEFINE_VERSION_ONLY_PART(GEllipseGraphic, GShapeGraphic)
KV_DEFINE_VERSION_ONLY_PART(GPolyBezierToGraphic, GShapeGraphic)
KV_DEFINE_VERSION_ONLY_PART(GPolyLineToGraphic, GShapeGraphic)
KV_DEFINE_VERSION_ONLY_PART(GPolyLineGraphic, GShapeGraphic)
KV_DEFINE_VERSION_ONLY_PART(GTextGraphic, GGraphicComposite)
KV_DEFINE_VERSION_ONLY_PART(GManualDuplexFirstHalf, GDocumentEvent)

uint16_t GEllipseGraphic::Accept(GPeripheral* peripheral) { return peripheral->DrawEllipse(this); }
// The second half of a double dispatch: the virtual call has already picked the class, so the
// handler receives the exact type without a cast.
uint16_t GPolyBezierToGraphic::Accept(GPeripheral* peripheral) {
  return peripheral->DrawPolyBezierTo(this);
}
uint16_t GPolyLineToGraphic::Accept(GPeripheral* peripheral) {
  return peripheral->DrawPolylineTo(this);
}
uint16_t GPolyLineGraphic::Accept(GPeripheral* peripheral) {
  return peripheral->DrawPolyline(this);
}
uint16_t GTextGraphic::Accept(GPeripheral* peripheral) { return peripheral->DrawText(this); }
uint16_t GManualDuplexFirstHalf::Accept(GPeripheral* peripheral) {
  return peripheral->ManualDuplexFirstHalf(this);
}

GPolyBezierToGraphic::GPolyBezierToGraphic(const GPointList& points, GGraphicBundle* bundle,
                                           const uint32_t* key)
    : GShapeGraphic(points, bundle, key) {}

// All points stay in the list, and unlike in GPolyLineGraphic none is taken as the start: three
// points in give three points kept.
GPolyLineToGraphic::GPolyLineToGraphic(const GPointList& points, GGraphicBundle* bundle,
                                       const uint32_t* key)
    : GShapeGraphic(points, bundle, key) {}

// Splits the first point off as the start. (10,10), (20,10), (20,20) becomes start (10,10) with
// two points left; a single point leaves the list empty.
GPolyLineGraphic::GPolyLineGraphic(const GPointList& points, GGraphicBundle* bundle,
                                   const uint32_t* key)
    : GShapeGraphic(points, bundle, key) {
  // An empty list has no point 0 to read, so the start point is left as the base set it.
  if (GetPointCount() == 0) return;
  // Must come before MoveFirstPoint, after which point 0 is the second point of the caller's list.
  SetStartPoint(*GetPoint(0));
  MoveFirstPoint();
}

GTextGraphic::GTextGraphic(GGraphic* first, const uint32_t* key) : GGraphicComposite(nullptr, key) {
  // The base is given no child, and a null `first` leaves the composite empty.
  if (first) AddChild(first);
}

bool GManualDuplexFirstHalf::IsEqualTo(const MPersistentObject* other) const {
  // The null test comes first because IsA is called on `other`; the class test keeps another kind
  // of document event from comparing equal.
  return other && other->IsA() == IsA() && GDocumentEvent::IsEqualTo(other);
}

void RegisterRenderGraphicClasses() {
  KV_REGISTER_CLASS(GEllipseGraphic);
  KV_REGISTER_CLASS(GPolyBezierToGraphic);
  KV_REGISTER_CLASS(GPolyLineToGraphic);
  KV_REGISTER_CLASS(GPolyLineGraphic);
  KV_REGISTER_CLASS(GTextGraphic);
  KV_REGISTER_CLASS(GManualDuplexFirstHalf);
}
