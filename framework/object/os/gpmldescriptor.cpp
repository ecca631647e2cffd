// A named data block.
#include "framework/object/os/gpmldescriptor.h"

#include <new>

#include "platform/rw/rwfile.h"
#include "platform/rw/vstream.h"

KV_DEFINE_PERSISTENT(GPMLDescriptor)
KV_DEFINE_ISKINDOF(GPMLDescriptor, MPersistentObject)

GPMLDescriptor::GPMLDescriptor(const RWWString& name, uint32_t number)
    : fName(name), fNumber(number) {}

GPMLDescriptor::GPMLDescriptor(const RWWString& name, uint32_t number, const RWCString& data)
    : fName(name), fNumber(number), fData(data) {}

// The data block stays as it is; SetNarrowText replaces that separately.
void GPMLDescriptor::SetNameAndNumber(const RWWString& name, uint32_t number) {
  fName = name;
  fNumber = number;
}

bool GPMLDescriptor::IsEqualTo(const MPersistentObject* other) const {
  auto* o = dynamic_cast<const GPMLDescriptor*>(other);
  // A null or unrelated object fails the cast and gives false.
  return o && o->IsA() == IsA() && o->GetKey() == GetKey() && o->fName == fName;
}

RWspace GPMLDescriptor::BinaryStoreSize() const {
  // Wide characters count 2 bytes each: "Tray" with "abc" gives 12 for the root, then 8 + 3 + 16,
  // so 39.
  return MPersistentObject::BinaryStoreSize() +
         static_cast<RWspace>(2 * fName.length() + fData.length() + 16);
}

void GPMLDescriptor::SaveToStream(RWvostream& s) const {
  MPersistentObject::SaveToStream(s);
  // The restore methods read in this order, so a change here needs the same change there and a new
  // class version.
  s << ClassVersion() << fName << fNumber << fData;
}

void GPMLDescriptor::RestoreFromStream(RWvistream& s) {
  MPersistentObject::RestoreFromStream(s);
  uint32_t version = 0;
  s >> version;
  // With another version the layout is unknown, so the fields keep their values and the rest stays
  // unread.
  if (s.fail() || version != ClassVersion()) return;
  RWWString name;
  uint32_t number = 0;
  RWCString data;
  s >> name >> number >> data;
  // The three values are taken over together or not at all, so a name never ends up with another
  // record's data.
  if (s.fail()) return;
  fName = name;
  fNumber = number;
  fData = data;
}

void GPMLDescriptor::SaveToFile(RWFile& f) const {
  MPersistentObject::SaveToFile(f);
  f.Write(ClassVersion());
  f << fName;
  f.Write(fNumber);
  f << fData;
}

void GPMLDescriptor::RestoreFromFile(RWFile& f) {
  MPersistentObject::RestoreFromFile(f);
  uint32_t version = 0;
  if (!f.Read(version) || version != ClassVersion()) return;
  RWWString name;
  uint32_t number = 0;
  RWCString data;
  f >> name;
  f.Read(number);
  f >> data;
  // One check covers the three reads above, before any field is touched.
  if (f.Error()) return;
  fName = name;
  fNumber = number;
  fData = data;
}
