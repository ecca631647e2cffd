/*
 * Stores the part of a paint that sits between the root part and whatever a concrete paint adds.
 * Saving and restoring both take the root part first and then a version number, and the static
 * readers hand out only objects that are paints.
 */
#include "framework/pipeline/raster/paint.h"

#include "framework/pipeline/raster/rasterio.h"

bool GPaint::IsKindOf(RWClassID id) const {
  return id == kPaintClassId || MPersistentObject::IsKindOf(id);
}

// The 4 bytes are the version that both save methods write; size and saves must change together.
RWspace GPaint::BinaryStoreSize() const { return MPersistentObject::BinaryStoreSize() + 4; }

void GPaint::RestoreFromStream(RWvistream& s) {
  MPersistentObject::RestoreFromStream(s);
  // The value is not used, but reading it moves the stream on to the derived class's data.
  uint32_t version = 0;
  raster_io::Get(s, version);
}

void GPaint::RestoreFromFile(RWFile& f) {
  MPersistentObject::RestoreFromFile(f);
  uint32_t version = 0;
  raster_io::Get(f, version);
}

void GPaint::SaveToStream(RWvostream& s) const {
  MPersistentObject::SaveToStream(s);
  raster_io::Put(s, uint32_t(1));
}

void GPaint::SaveToFile(RWFile& f) const {
  MPersistentObject::SaveToFile(f);
  raster_io::Put(f, uint32_t(1));
}

namespace {
bool IsPaint(const RWCollectable* o) { return dynamic_cast<const GPaint*>(o) != nullptr; }
}  // namespace

void GPaint::ReadFromStream(RWvistream& s, GPaint*& out) {
  out = dynamic_cast<GPaint*>(kvobject_detail::ReadChecked(s, IsPaint));
}

void GPaint::ReadFromFile(RWFile& f, GPaint*& out) {
  out = dynamic_cast<GPaint*>(kvobject_detail::ReadChecked(f, IsPaint));
}
