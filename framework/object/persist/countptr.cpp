// Counted pointers (stored form in countptr.h).
#include "framework/object/persist/countptr.h"

#include "platform/rw/rwfile.h"
#include "platform/rw/vstream.h"

GCountedPtr::GCountedPtr(MPersistentObject* target) : fTarget(target) {
  // The count is kept in the object, so several handles can be made from the same raw pointer. The
  // first brings it from -1 to 0.
  if (fTarget) fTarget->AddReference();
}

GCountedPtr::GCountedPtr(const GCountedPtr& other) : RWCollectable(other), fTarget(other.fTarget) {
  if (fTarget) fTarget->AddReference();
}

GCountedPtr::GCountedPtr(GCountedPtr&& other) noexcept
    : RWCollectable(other), fTarget(other.fTarget) {
  // The reference passes over with the pointer, so the count is not touched.
  other.fTarget = nullptr;
}

GCountedPtr& GCountedPtr::operator=(const GCountedPtr& other) {
  if (fTarget == other.fTarget) return *this;
  // The new target's reference is taken before the old one goes, in case
  // the old target is what keeps the other handle alive.
  MPersistentObject* target = other.fTarget;
  if (target) target->AddReference();
  Release();
  fTarget = target;
  return *this;
}

GCountedPtr& GCountedPtr::operator=(GCountedPtr&& other) noexcept {
  if (this == &other) return *this;
  MPersistentObject* target = other.fTarget;
  other.fTarget = nullptr;
  // The source is already empty here. If both handles had the same target, this drops one of its
  // two references and the object survives.
  Release();
  fTarget = target;
  return *this;
}

GCountedPtr::~GCountedPtr() { Release(); }

void GCountedPtr::Release() {
  MPersistentObject* target = fTarget;
  if (!target) return;
  // Cleared before the delete, so code run by the target's destructor finds this handle empty.
  fTarget = nullptr;
  // With two holders the first release takes the count from 1 to 0 and the object stays; the next
  // one answers 0 and deletes it.
  if (target->RemoveReference() == 0) delete target;
}

MPersistentObject* GCountedPtr::Detach() {
  MPersistentObject* target = fTarget;
  fTarget = nullptr;
  return target;
}

RWCollectable* GCountedPtr::NewSpecies() const { return nullptr; }
RWCollectable* GCountedPtr::Copy() const { return nullptr; }
RWClassID GCountedPtr::IsA() const { return kGCountedPtrID; }
RWspace GCountedPtr::BinaryStoreSize() const { return RWReferenceStoreSize(fTarget); }

void GCountedPtr::RestoreFromStream(RWvistream& s) {
  MPersistentObject* read = nullptr;
  // The new object is read before the old target is let go. A null reference leaves the handle
  // empty.
  MPersistentObject::ReadFromStream(s, read);
  *this = GCountedPtr(read);
}

void GCountedPtr::RestoreFromFile(RWFile& f) {
  MPersistentObject* read = nullptr;
  MPersistentObject::ReadFromFile(f, read);
  *this = GCountedPtr(read);
}

void GCountedPtr::SaveToStream(RWvostream& s) const { RWWriteObject(s, fTarget); }
void GCountedPtr::SaveToFile(RWFile& f) const { RWWriteObject(f, fTarget); }

bool GCountedPtr::IsKindOf(RWClassID id) const {
  return id == kGCountedPtrID || id == kMPersistentObjectID;
}

MPersistentObject* GCountedPtr::CloneTarget() const {
  if (!fTarget) return nullptr;
  MPersistentObject* copy = fTarget->DeepCopy();
  // No handle holds the copy yet; starting at -1 makes its first handle bring it to 0.
  if (copy) copy->SetReferenceCount(-1);
  return copy;
}
