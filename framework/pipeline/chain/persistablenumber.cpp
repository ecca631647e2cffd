// Persistable numbers (stored form in persistablenumber.h).
#include "framework/pipeline/chain/persistablenumber.h"

#include "platform/rw/rwfile.h"
#include "platform/rw/vstream.h"

// Stores, restores and compares the signed and unsigned number keys through one set of template
// bodies. Saving and restoring go through the root part first, then the version word, then the
// value, so the two sides must change together.
KV_DEFINE_PERSISTENT(GPersistableLong)
KV_DEFINE_ISKINDOF(GPersistableLong, MPersistentObject)
KV_DEFINE_PERSISTENT(GPersistableULong)
KV_DEFINE_ISKINDOF(GPersistableULong, MPersistentObject)

namespace {
constexpr uint32_t kVersion = 1;
}

template <class Value>
void GPersistableNumber<Value>::SaveToStream(RWvostream& s) const {
  MPersistentObject::SaveToStream(s);
  s << kVersion << fValue;
}

template <class Value>
void GPersistableNumber<Value>::SaveToFile(RWFile& f) const {
  MPersistentObject::SaveToFile(f);
  f.Write(kVersion);
  f.Write(fValue);
}

template <class Value>
void GPersistableNumber<Value>::RestoreFromStream(RWvistream& s) {
  MPersistentObject::RestoreFromStream(s);
  uint32_t version = 0;
  s >> version;
  if (!s.good() || version != kVersion) return;
  // Read into a local, so that a failed read leaves the old value in place.
  Value value = 0;
  s >> value;
  if (s.good()) fValue = value;
}

template <class Value>
void GPersistableNumber<Value>::RestoreFromFile(RWFile& f) {
  MPersistentObject::RestoreFromFile(f);
  uint32_t version = 0;
  if (!f.Read(version) || version != kVersion) return;
  Value value = 0;
  if (f.Read(value)) fValue = value;
}

template <class Value>
int GPersistableNumber<Value>::CompareTo(const RWCollectable* other) const {
  if (!other || other->IsA() != IsA()) return MPersistentObject::CompareTo(other);
  Value v = static_cast<const GPersistableNumber*>(other)->fValue;
  // Compares instead of subtracting: -2000000000 against 2000000000 gives -1, where the int32_t
  // difference would overflow.
  return fValue == v ? 0 : (fValue > v ? 1 : -1);
}

template <class Value>
bool GPersistableNumber<Value>::IsEqual(const RWCollectable* other) const {
  return other && other->IsA() == IsA() &&
         static_cast<const GPersistableNumber*>(other)->fValue == fValue;
}

template <class Value>
bool GPersistableNumber<Value>::IsEqualTo(const MPersistentObject* other) const {
  // Stricter than IsEqual, as the root's comparison must agree too.
  return other && other->IsA() == IsA() && MPersistentObject::IsEqualTo(other) &&
         static_cast<const GPersistableNumber*>(other)->fValue == fValue;
}

// The member bodies are visible only here, so other translation units link against these two
// instantiations.
template class GPersistableNumber<int32_t>;
template class GPersistableNumber<uint32_t>;
