// In-memory persistent composites and their iterator (stored form in
// composite.h).
#include "framework/object/persist/composite.h"

#include "framework/object/persist/childlist.h"
#include "platform/rw/rwfile.h"
#include "platform/rw/vstream.h"

KV_DEFINE_PERSISTENT(MPersistentComposite)
KV_DEFINE_ISKINDOF(MPersistentComposite, MPersistentObject)

namespace {
// Used as the capacity for restores and as what RemoveAllChildren leaves behind, so an emptied
// composite has room for 64 children, not the 10 of a new one.
constexpr size_t kRestoreCapacity = 64;
}  // namespace

MPersistentComposite::MPersistentComposite() : fChildren(kInitialCapacity) {}
MPersistentComposite::MPersistentComposite(const uint32_t* key)
    : MPersistentObject(key), fChildren(kInitialCapacity) {}
MPersistentComposite::MPersistentComposite(const MPersistentComposite& other)
    : MPersistentObject(other), fChildren(other.fChildren) {}

MPersistentComposite& MPersistentComposite::operator=(const MPersistentComposite& other) {
  // Equal content is left alone: this composite then keeps its own child objects instead of
  // sharing those of the other.
  if (this != &other && IsNotEqualTo(&other)) {
    MPersistentObject::operator=(other);
    // Copies handles, not objects, so each child gains a holder and both composites see later
    // changes to it.
    fChildren = other.fChildren;
  }
  return *this;
}

MPersistentComposite::~MPersistentComposite() = default;

RWspace MPersistentComposite::BinaryStoreSize() const {
  // An empty composite takes 20 bytes: 12 for the root part and 8 for the version and count.
  return MPersistentObject::BinaryStoreSize() + childlist::StoreSize(fChildren);
}

void MPersistentComposite::SaveToStream(RWvostream& s) const {
  MPersistentObject::SaveToStream(s);
  childlist::Save(s, fChildren);
}

void MPersistentComposite::SaveToFile(RWFile& f) const {
  MPersistentObject::SaveToFile(f);
  childlist::Save(f, fChildren);
}

void MPersistentComposite::RestoreFromStream(RWvistream& s) {
  MPersistentObject::RestoreFromStream(s);
  childlist::Restore(s, fChildren, kRestoreCapacity);
}

void MPersistentComposite::RestoreFromFile(RWFile& f) {
  MPersistentObject::RestoreFromFile(f);
  childlist::Restore(f, fChildren, kRestoreCapacity);
}

bool MPersistentComposite::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  // The class must match exactly; a derived class with the same key and children is unequal.
  if (!other || other->IsA() != IsA() || other->GetKey() != GetKey()) return false;
  auto* o = dynamic_cast<const MPersistentComposite*>(other);
  if (!o || o->fChildren.Entries() != fChildren.Entries()) return false;
  for (size_t i = 0; i < fChildren.Entries(); ++i) {
    const MPersistentObject* a = fChildren.Data()[i].Get();
    const MPersistentObject* b = o->fChildren.Data()[i].Get();
    // The same object, or null on both sides, needs no deeper comparison. Null on one side only is
    // a difference.
    if (a == b) continue;
    if (!a || !b || a->IsNotEqualTo(b)) return false;
  }
  return true;
}

void MPersistentComposite::AddChild(MPersistentObject* child) {
  if (!child) return;
  if (fChildren.Entries() >= kMaxChildren) {
    // The temporary handle takes and drops a reference, so a fresh object is not leaked when the
    // list is full.
    GCountedPtr discard(child);  // destroyed here unless someone else holds it
    return;
  }
  fChildren.Append(GCountedPtr(child));
}

void MPersistentComposite::InsertChildFirst(MPersistentObject* child) {
  if (!child) return;
  // Existing children move up one place, so an iterator at position 1 now stands on the child that
  // was at 0.
  fChildren.InsertAt(0, GCountedPtr(child));
}

KV_CHILDLIST_OPERATIONS(MPersistentComposite)

void MPersistentComposite::RemoveAllChildren() {
  fChildren.Clear();
  if (fChildren.Capacity() != kRestoreCapacity) fChildren.Resize(kRestoreCapacity);
}

MPersistentObject* MPersistentComposite::FindEqual(const MPersistentObject* obj) {
  // The first function tests a child itself, the second searches below it. This composite is not
  // compared with obj.
  return childlist::SearchChildren(
      fChildren, [&](MPersistentObject* c) { return c->IsEqualTo(obj); },
      [&](MPersistentObject* c) { return c->FindEqual(obj); });
}

std::unique_ptr<GIterator> MPersistentComposite::CreateIterator() {
  return std::make_unique<GIterator>(this);
}

GIterator::GIterator(MPersistentComposite* composite)
    : fComposite(composite), fList(composite ? &composite->Children() : nullptr) {}

GIterator::~GIterator() = default;

MPersistentObject* GIterator::Current() {
  if (!fList) return nullptr;
  // The cast through 32 bits makes position -1 show up in the error as 4294967295.
  if (fPosition < 0)
    RWThrowIndexError(static_cast<size_t>(static_cast<uint32_t>(fPosition)), fList->Entries());
  return (*fList)[static_cast<size_t>(fPosition)].Get();
}

void GIterator::ReplaceCurrent(MPersistentObject* obj) {
  if (!fList) return;
  // Taken before the removal so that obj survives even when it is the current child. If the index
  // error is thrown, this handle lets obj go.
  GCountedPtr handle(obj);
  if (fPosition >= 0 && static_cast<size_t>(fPosition) < fList->Entries())
    fList->RemoveAt(static_cast<size_t>(fPosition));
  // True for a list that was empty and for one whose only child was just removed. Testing it
  // before the position lets an iterator at -1 fill an empty list.
  if (fList->IsEmpty()) {
    fList->Append(handle);
    return;
  }
  if (fPosition < 0)
    RWThrowIndexError(static_cast<size_t>(static_cast<uint32_t>(fPosition)), fList->Entries());
  // The removal closed the gap, so the same index restores the order: [1, 2, 3] at position 1
  // becomes [1, 3], then [1, 7, 3].
  fList->InsertAt(static_cast<size_t>(fPosition), handle);
}

bool GIterator::Next() {
  if (!fList) return false;
  ++fPosition;
  if (fPosition >= 0 && static_cast<size_t>(fPosition) < fList->Entries()) return true;
  // Back before the first child, so a further Next starts the walk again.
  fPosition = -1;
  return false;
}

void GIterator::Reset() { fPosition = -1; }
GCountedPtr GIterator::CurrentCounted() { return GCountedPtr(); }
void GIterator::RemoveCurrent() {}
void GIterator::ReplaceCurrentCounted(const GCountedPtr&) {}
bool GIterator::Previous() { return false; }

RWspace MVersionWordComposite::BinaryStoreSize() const {
  return MPersistentComposite::BinaryStoreSize() + 4;
}

void MVersionWordComposite::RestoreFromStream(RWvistream& s) {
  MPersistentComposite::RestoreFromStream(s);
  uint32_t version = 0;
  // The word must still be read, or whatever follows in the stream would start four bytes early.
  s >> version;  // not checked
}

void MVersionWordComposite::RestoreFromFile(RWFile& f) {
  MPersistentComposite::RestoreFromFile(f);
  uint32_t version = 0;
  f.Read(version);  // not checked
}

void MVersionWordComposite::SaveToStream(RWvostream& s) const {
  MPersistentComposite::SaveToStream(s);
  s << ClassVersion();
}

void MVersionWordComposite::SaveToFile(RWFile& f) const {
  MPersistentComposite::SaveToFile(f);
  f.Write(ClassVersion());
}
