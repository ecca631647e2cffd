// Associations and association lists (stored forms in association.h).
#include "framework/object/settings/association.h"

#include <new>

#include "platform/rw/rwfile.h"
#include "platform/rw/vstream.h"

// ---- MPersistentAssociation

KV_DEFINE_PERSISTENT(MPersistentAssociation)
KV_DEFINE_ISKINDOF(MPersistentAssociation, MPersistentObject)

MPersistentAssociation::MPersistentAssociation() = default;

// The 32-bit key goes to the root part. The two objects go into counted pointers, which let go of
// them when the association is destroyed.
MPersistentAssociation::MPersistentAssociation(MPersistentObject* keyObject,
                                               MPersistentObject* value, const uint32_t* key)
    : MPersistentObject(key), fKeyObject(keyObject), fValue(value) {}

MPersistentAssociation::MPersistentAssociation(const MPersistentAssociation& other)
    : MPersistentObject(other),
      fKeyObject(other.fKeyObject ? other.fKeyObject->Copy() : nullptr),
      fValue(other.fValue ? other.fValue->Copy() : nullptr) {}

MPersistentAssociation& MPersistentAssociation::operator=(const MPersistentAssociation& other) {
  // Without this check, assigning an association to itself would put copies in place of both
  // objects, and pointers handed out earlier by GetKey or GetValue would no longer be the ones it
  // holds.
  if (this != &other) {
    MPersistentObject::operator=(other);
    fKeyObject = GCountedPtr(other.fKeyObject ? other.fKeyObject->Copy() : nullptr);
    fValue = GCountedPtr(other.fValue ? other.fValue->Copy() : nullptr);
  }
  return *this;
}

MPersistentAssociation::~MPersistentAssociation() = default;

RWspace MPersistentAssociation::BinaryStoreSize() const {
  // The 4 is the version word. A null reference takes room too: a key reference of 28 bytes with a
  // null value gives 12 + 4 + 28 + 6 = 50.
  return MPersistentObject::BinaryStoreSize() + 4 + RWReferenceStoreSize(fKeyObject.Get()) +
         RWReferenceStoreSize(fValue.Get());
}

void MPersistentAssociation::RestoreFromStream(RWvistream& s) {
  MPersistentObject::RestoreFromStream(s);
  // The version word follows the root part, as SaveToStream writes it. On failure the root part
  // has already been read, but both objects stay as they were.
  if (!VersionOk(s)) return;
  fKeyObject.Release();
  MPersistentObject* read = nullptr;
  MPersistentObject::ReadFromStream(s, read);
  fKeyObject = GCountedPtr(read);
  fValue.Release();
  // Cleared so that the key's pointer cannot end up in fValue as well if the second read sets
  // nothing.
  read = nullptr;
  MPersistentObject::ReadFromStream(s, read);
  fValue = GCountedPtr(read);
}

// Reads in the same order as RestoreFromStream; a change to the stored form has to be made in
// both, and in both save methods.
void MPersistentAssociation::RestoreFromFile(RWFile& f) {
  MPersistentObject::RestoreFromFile(f);
  if (!VersionOk(f)) return;
  fKeyObject.Release();
  MPersistentObject* read = nullptr;
  MPersistentObject::ReadFromFile(f, read);
  fKeyObject = GCountedPtr(read);
  fValue.Release();
  read = nullptr;
  MPersistentObject::ReadFromFile(f, read);
  fValue = GCountedPtr(read);
}

void MPersistentAssociation::SaveToStream(RWvostream& s) const {
  MPersistentObject::SaveToStream(s);
  // The order of version, key and value is fixed by the restore, which has no tags of its own to
  // tell the two references apart.
  s << ClassVersion();
  RWWriteObject(s, fKeyObject.Get());
  RWWriteObject(s, fValue.Get());
}

void MPersistentAssociation::SaveToFile(RWFile& f) const {
  MPersistentObject::SaveToFile(f);
  f.Write(ClassVersion());
  RWWriteObject(f, fKeyObject.Get());
  RWWriteObject(f, fValue.Get());
}

namespace {
// Whether b is not unequal to a (both may be null).
bool SameObject(const MPersistentObject* a, const MPersistentObject* b) {
  // When either is null the two are equal only if both are, so the call below never goes through a
  // null pointer.
  if (!a || !b) return a == b;
  return !b->IsNotEqualTo(a);
}
}  // namespace

// A null argument fails the cast and compares unequal. The IsA test also rejects an object of a
// derived class, even when its key and both objects match.
bool MPersistentAssociation::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  auto* o = dynamic_cast<const MPersistentAssociation*>(other);
  return o && o->IsA() == IsA() && o->MPersistentObject::GetKey() == MPersistentObject::GetKey() &&
         SameObject(fKeyObject.Get(), o->fKeyObject.Get()) &&
         SameObject(fValue.Get(), o->fValue.Get());
}

// ---- MAssociationList

KV_DEFINE_PERSISTENT(MAssociationList)
KV_DEFINE_ISKINDOF(MAssociationList, MVersionWordComposite)

MAssociationList::MAssociationList() = default;
MAssociationList::MAssociationList(const uint32_t* key) : MVersionWordComposite(key) {}
MAssociationList::MAssociationList(const MAssociationList& other) : MVersionWordComposite(other) {}
MAssociationList::~MAssociationList() = default;

void MAssociationList::AddChild(MPersistentObject* child) {
  // A null child fails the cast as well and is ignored.
  if (auto* association = dynamic_cast<MPersistentAssociation*>(child)) Insert(association);
}

namespace {
// The test FindChildIf applies to a child; user is the key object sought. A null on either side
// never matches, so a pair without a key object cannot be found, and Insert does not replace one
// by another. The cast passes over restored children that are not associations.
int KeyMatches(GCountedPtr& child, void* user) {
  auto* association = dynamic_cast<MPersistentAssociation*>(child.Get());
  auto* keyObject = static_cast<const MPersistentObject*>(user);
  return association && association->GetKey() && keyObject &&
         association->GetKey()->IsEqualTo(keyObject);
}
}  // namespace

void MAssociationList::Insert(MPersistentAssociation* association) {
  if (!association) return;
  // The old pair goes before the new one is appended, so a list with keys 1, 2 that is given
  // another 1 ends up as 2, 1.
  if (MPersistentObject* old = FindChildIf(KeyMatches, association->GetKey()))
    delete RemoveDescendant(old);
  // Calls the base version by name, because this class's own AddChild would lead straight back to
  // Insert.
  MPersistentComposite::AddChild(association);
}

// Only the key object of the argument counts: the pair removed may be a different one with an
// equal key, and the argument itself need not be in the list.
MPersistentAssociation* MAssociationList::Remove(const MPersistentAssociation* association) {
  return association ? Remove(association->GetKey()) : nullptr;
}

MPersistentAssociation* MAssociationList::Remove(const MPersistentObject* keyObject) {
  // The const_cast only fits the key through the untyped user pointer; KeyMatches turns it back to
  // const.
  MPersistentObject* found = FindChildIf(KeyMatches, const_cast<MPersistentObject*>(keyObject));
  // The static_cast relies on KeyMatches accepting nothing but associations.
  return found ? static_cast<MPersistentAssociation*>(RemoveDescendant(found)) : nullptr;
}

MPersistentAssociation* MAssociationList::Find(const MPersistentObject* keyObject) {
  return static_cast<MPersistentAssociation*>(
      FindChildIf(KeyMatches, const_cast<MPersistentObject*>(keyObject)));
}

// Null means either no such pair or a pair whose value is null; Find tells the two apart.
MPersistentObject* MAssociationList::FindValue(const MPersistentObject* keyObject) {
  MPersistentAssociation* found = Find(keyObject);
  return found ? found->GetValue() : nullptr;
}
