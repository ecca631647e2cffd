// Resource mappings and their lists (stored forms in resourcemapping.h).
#include "framework/object/settings/resourcemapping.h"

#include <new>

#include "platform/rw/rwfile.h"
#include "platform/rw/vstream.h"

// ---- GResourceMapping

KV_DEFINE_PERSISTENT(GResourceMapping)
KV_DEFINE_ISKINDOF(GResourceMapping, MPersistentObject)

GResourceMapping::GResourceMapping() = default;
// The key goes to the root part; the three numbers are stored as given, and duplicates are checked
// only when the mapping is added to a list.
GResourceMapping::GResourceMapping(uint32_t stringId, uint16_t systemId, uint16_t driverId,
                                   const uint32_t* key)
    : MPersistentObject(key), fStringId(stringId), fSystemId(systemId), fDriverId(driverId) {}
GResourceMapping::GResourceMapping(const GResourceMapping& other)
    : MPersistentObject(other),
      fStringId(other.fStringId),
      fSystemId(other.fSystemId),
      fDriverId(other.fDriverId) {}

GResourceMapping& GResourceMapping::operator=(const GResourceMapping& other) {
  if (this != &other) {
    MPersistentObject::operator=(other);
    fStringId = other.fStringId;
    fSystemId = other.fSystemId;
    fDriverId = other.fDriverId;
  }
  return *this;
}

GResourceMapping::~GResourceMapping() = default;

// 12 is the version word (4), the string id (4) and two 16-bit ids (2 + 2).
RWspace GResourceMapping::BinaryStoreSize() const {
  return MPersistentObject::BinaryStoreSize() + 12;
}

void GResourceMapping::RestoreFromStream(RWvistream& s) {
  MPersistentObject::RestoreFromStream(s);
  if (!VersionOk(s)) return;
  // Values are read into locals first, so a stream that ends early leaves the three ids as they
  // were. The root part has already been restored by then and is not rolled back.
  uint32_t stringId = 0;
  uint16_t systemId = 0, driverId = 0;
  s >> stringId >> systemId >> driverId;
  if (s.fail()) return;
  fStringId = stringId;
  fSystemId = systemId;
  fDriverId = driverId;
}

void GResourceMapping::RestoreFromFile(RWFile& f) {
  MPersistentObject::RestoreFromFile(f);
  if (!VersionOk(f)) return;
  uint32_t stringId = 0;
  uint16_t systemId = 0, driverId = 0;
  // The reads run left to right and stop at the first failure, so this order must match the one in
  // SaveToFile.
  if (!f.Read(stringId) || !f.Read(systemId) || !f.Read(driverId)) return;
  fStringId = stringId;
  fSystemId = systemId;
  fDriverId = driverId;
}

void GResourceMapping::SaveToStream(RWvostream& s) const {
  MPersistentObject::SaveToStream(s);
  // The ids go out with their own widths, 32, 16 and 16 bits; RestoreFromStream reads them back in
  // the same order and widths.
  s << ClassVersion() << fStringId << fSystemId << fDriverId;
}

void GResourceMapping::SaveToFile(RWFile& f) const {
  MPersistentObject::SaveToFile(f);
  f.Write(ClassVersion());
  f.Write(fStringId);
  f.Write(fSystemId);
  f.Write(fDriverId);
}

bool GResourceMapping::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  auto* o = dynamic_cast<const GResourceMapping*>(other);
  // Comparing IsA as well keeps an object of a derived class from equalling a plain mapping, which
  // the cast alone would allow. A null argument fails the cast and gives false.
  return o && o->IsA() == IsA() && o->GetKey() == GetKey() && o->fStringId == fStringId &&
         o->fSystemId == fSystemId && o->fDriverId == fDriverId;
}

// ---- GResourceMappingList

KV_DEFINE_PERSISTENT(GResourceMappingList)
KV_DEFINE_ISKINDOF(GResourceMappingList, MVersionWordComposite)

GResourceMappingList::GResourceMappingList() = default;
GResourceMappingList::GResourceMappingList(const uint32_t* key) : MVersionWordComposite(key) {}
GResourceMappingList::GResourceMappingList(const GResourceMappingList& other)
    : MVersionWordComposite(other) {}
GResourceMappingList::~GResourceMappingList() = default;

void GResourceMappingList::AddChild(MPersistentObject*) {}

MPersistentObject* GResourceMappingList::DeepCopy() const {
  // The constructor takes the key by address, so it needs a local variable to point to.
  uint32_t key = GetKey();
  return new GResourceMappingList(&key);
}

namespace {
// Carries the field to compare and the wanted value through the untyped user pointer, so one
// callback serves all three searches. 16-bit ids are widened to fit the value.
struct Probe {
  enum Field { kSystem, kDriver, kString } field;
  uint32_t value;
};

int FieldMatches(GCountedPtr& child, void* user) {
  auto* mapping = dynamic_cast<GResourceMapping*>(child.Get());
  // Restored lists may hold children of other classes; answering 0 for them keeps them out of
  // every search.
  if (!mapping) return 0;
  auto* probe = static_cast<const Probe*>(user);
  switch (probe->field) {
    case Probe::kSystem:
      return mapping->GetSystemId() == probe->value;
    case Probe::kDriver:
      return mapping->GetDriverId() == probe->value;
    case Probe::kString:
      return mapping->GetStringId() == probe->value;
  }
  return 0;
}
}  // namespace

GResourceMapping* GResourceMappingList::FindBySystemId(uint16_t systemId) {
  Probe probe{Probe::kSystem, systemId};
  // The static_cast holds because FieldMatches answers nonzero only for children it has itself
  // cast to GResourceMapping.
  return static_cast<GResourceMapping*>(FindChildIf(FieldMatches, &probe));
}

GResourceMapping* GResourceMappingList::FindByDriverId(uint16_t driverId) {
  Probe probe{Probe::kDriver, driverId};
  return static_cast<GResourceMapping*>(FindChildIf(FieldMatches, &probe));
}

GResourceMapping* GResourceMappingList::FindByStringId(uint32_t stringId) {
  Probe probe{Probe::kString, stringId};
  return static_cast<GResourceMapping*>(FindChildIf(FieldMatches, &probe));
}

// With string id 5 and driver id 7 in the list, a mapping that repeats either one is refused,
// while a repeated system id is accepted. Mappings without a string id all share kNoStringId, so
// only one of them can enter this way.
int GResourceMappingList::Add(GResourceMapping* mapping) {
  if (!mapping || FindByDriverId(mapping->GetDriverId()) || FindByStringId(mapping->GetStringId()))
    return 0;
  // The qualified call is needed: the list's own AddChild does nothing, and the mapping would be
  // lost to the list while 1 is answered.
  MPersistentComposite::AddChild(mapping);
  return 1;
}

// Suits mappings that share a string id, such as several with kNoStringId, which Add would refuse
// after the first.
int GResourceMappingList::AddUniqueDriverId(GResourceMapping* mapping) {
  if (!mapping || FindByDriverId(mapping->GetDriverId())) return 0;
  MPersistentComposite::AddChild(mapping);
  return 1;
}

// System ids may repeat in a list, and one call takes out only the first match; to clear them all,
// call until null comes back.
MPersistentObject* GResourceMappingList::RemoveBySystemId(uint16_t systemId) {
  GResourceMapping* found = FindBySystemId(systemId);
  return found ? RemoveDescendant(found) : nullptr;
}

MPersistentObject* GResourceMappingList::RemoveByStringId(uint32_t stringId) {
  GResourceMapping* found = FindByStringId(stringId);
  return found ? RemoveDescendant(found) : nullptr;
}

// Null means that no mapping had the id and the list is unchanged.
MPersistentObject* GResourceMappingList::RemoveByDriverId(uint16_t driverId) {
  GResourceMapping* found = FindByDriverId(driverId);
  return found ? RemoveDescendant(found) : nullptr;
}
