// Attribute composites and enumerations (stored forms in
// attributecomposite.h).
#include "framework/object/settings/attributecomposite.h"

#include <new>
#include <unordered_set>

#include "framework/object/persist/childlist.h"
#include "platform/rw/rwfile.h"
#include "platform/rw/vstream.h"

// Keeps attributes in an ordered list of counted pointers and builds an enumeration on top of it,
// which adds a current choice. Saving and restoring handle the base's part, then the child list,
// then, for the enumeration, its choice and the class its choices must have. Accept hands the
// peripheral to the changed children in list order and then clears the composite's own flag. The
// enumeration's current choice is a plain pointer that owns nothing, so it has to be checked
// against the children after a removal or a restore.
KV_DEFINE_PERSISTENT(GAttributeComposite)
KV_DEFINE_ISKINDOF(GAttributeComposite, GAttribute)

namespace {

// Used by both restores and by RemoveAllChildren, so an emptied list has the same capacity as the
// one asked for in a restore.
constexpr size_t kRestoreCapacity = 64;

// Walks one attribute composite's list.
class GAttributeIterator : public GIterator {
 public:
  // Points at the composite's own list, not at a copy, so the iterator must not be used after the
  // composite is gone.
  explicit GAttributeIterator(GCountedPtrVector& list) : GIterator(nullptr) { fList = &list; }
};

// Whether obj is a descendant of root (pointer identity), visiting each
// shared node once.
bool HasDescendant(MPersistentObject* root, const MPersistentObject* obj,
                   std::unordered_set<const MPersistentObject*>& seen) {
  // Only composites have children to walk. The root itself is not compared, so an object doesn't
  // count as its own descendant unless it turns up below itself.
  if (!root->AsComposite()) return false;
  std::unique_ptr<GIterator> it = root->CreateIterator();
  while (it->Next()) {
    MPersistentObject* child = it->Current();
    // Each child goes into seen before it is compared or entered. A repeated node has had its
    // comparison already, so skipping it loses nothing, and a list that leads back to itself can't
    // make the walk endless.
    if (!child || !seen.insert(child).second) continue;
    if (child == obj || HasDescendant(child, obj, seen)) return true;
  }
  return false;
}

}  // namespace

// ---- GAttributeComposite

GAttributeComposite::GAttributeComposite() : fChildren(kInitialCapacity) {}
GAttributeComposite::GAttributeComposite(const uint32_t* key)
    : GAttribute(key), fChildren(kInitialCapacity) {}
GAttributeComposite::GAttributeComposite(const GAttributeComposite& other)
    : GAttribute(other), fChildren(other.fChildren) {}

GAttributeComposite& GAttributeComposite::operator=(const GAttributeComposite& other) {
  if (this != &other) {
    GAttribute::operator=(other);
    fChildren = other.fChildren;
  }
  return *this;
}

GAttributeComposite::~GAttributeComposite() = default;

// Covers the children too, through childlist, so the result grows with the content of the list.
RWspace GAttributeComposite::BinaryStoreSize() const {
  return GAttribute::BinaryStoreSize() + childlist::StoreSize(fChildren);
}

void GAttributeComposite::SaveToStream(RWvostream& s) const {
  GAttribute::SaveToStream(s);
  childlist::Save(s, fChildren);
}

void GAttributeComposite::SaveToFile(RWFile& f) const {
  GAttribute::SaveToFile(f);
  childlist::Save(f, fChildren);
}

void GAttributeComposite::RestoreFromStream(RWvistream& s) {
  GAttribute::RestoreFromStream(s);
  childlist::Restore(s, fChildren, kRestoreCapacity);
}

void GAttributeComposite::RestoreFromFile(RWFile& f) {
  GAttribute::RestoreFromFile(f);
  childlist::Restore(f, fChildren, kRestoreCapacity);
}

// Takes any persistent object, where AddChild insists on attributes. That is why the loops over
// the children cast each one before using it as an attribute.
void GAttributeComposite::AppendChild(MPersistentObject* child) {
  if (child) fChildren.Append(GCountedPtr(child));
}

// The order of the children counts: each is compared with the one at the same place. The lengths
// are compared first, so the index is valid in both lists, and a child shared by both needs no
// comparison.
bool GAttributeComposite::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  auto* o = dynamic_cast<const GAttributeComposite*>(other);
  if (!o || o->IsA() != IsA() || o->GetKey() != GetKey() ||
      o->fChildren.Entries() != fChildren.Entries())
    return false;
  for (size_t i = 0; i < fChildren.Entries(); ++i) {
    const MPersistentObject* a = fChildren.Data()[i].Get();
    const MPersistentObject* b = o->fChildren.Data()[i].Get();
    if (a != b && a->IsNotEqualTo(b)) return false;
  }
  return true;
}

// Doesn't look for duplicates: adding the same child twice lists it twice.
void GAttributeComposite::AddChild(MPersistentObject* child) {
  if (!child) return;
  if (!dynamic_cast<GAttribute*>(child)) {
    GCountedPtr discard(child);  // destroyed here unless someone else holds it
    return;
  }
  fChildren.Append(GCountedPtr(child));
}

KV_CHILDLIST_OPERATIONS(GAttributeComposite)

void GAttributeComposite::RemoveAllChildren() {
  fChildren.Clear();
  // Runs after Clear, so there are no children left to move. A list that had grown beyond 64
  // shrinks back and a smaller one is enlarged.
  if (fChildren.Capacity() != kRestoreCapacity) fChildren.Resize(kRestoreCapacity);
}

// Identity, not equality: a leaf is never asked (its FindEqual compares
// values), only the subtrees of composites.
MPersistentObject* GAttributeComposite::FindEqual(const MPersistentObject* obj) {
  if (!obj) return nullptr;
  return childlist::SearchChildren(
      fChildren, [&](MPersistentObject* c) { return c == obj; },
      [&](MPersistentObject* c) { return c->AsComposite() ? c->FindEqual(obj) : nullptr; });
}

std::unique_ptr<GIterator> GAttributeComposite::CreateIterator() {
  return std::make_unique<GAttributeIterator>(fChildren);
}

// Merges instead of replacing. Take a composite with key 5 and two children: another composite
// with key 5 and three children makes it five, while one with key 6 is copied whole and becomes
// the third child. The composite's own children stay in both cases.
void GAttributeComposite::Assign(const GAttribute* other) {
  if (!other) return;
  auto* o = dynamic_cast<const GAttributeComposite*>(other);
  if (!o || other->TypeId() != TypeId() || other->GetKey() != GetKey()) {
    AddChild(other->Copy());
    return;
  }
  // A snapshot of the other's list, in case the other is this composite.
  GCountedPtrVector children(o->fChildren);
  for (size_t i = 0; i < children.Entries(); ++i)
    if (MPersistentObject* c = children.Data()[i].Get()) AddChild(c->Copy());
}

// Answers the last result that is not 0 after masking: children answering 0, 5 and 0 give 5. An
// unmarked child is passed over together with everything below it, so a nested composite must be
// marked itself for its changed children to be reached.
uint32_t GAttributeComposite::Accept(GPeripheral* peripheral) {
  uint32_t last = 0;
  // The count is read anew on each pass, since a handler may shorten the list while it runs.
  for (size_t i = 0; i < fChildren.Entries(); ++i) {
    GCountedPtr hold = fChildren.Data()[i];  // a handler may change the list
    auto* attribute = dynamic_cast<GAttribute*>(hold.Get());
    if (!attribute || !attribute->IsChanged()) continue;
    uint32_t result = attribute->Accept(peripheral) & 0xFFFF;
    if (result != 0) last = result;
  }
  // Cleared whatever the children answered. Their own flags are left to their own Accept.
  SetChanged(0);
  return last;
}

// Reaches the direct children only: a nested composite gets its flag set, but the attributes below
// it keep theirs.
void GAttributeComposite::MarkChangedDeep() {
  for (size_t i = 0; i < fChildren.Entries(); ++i)
    if (auto* a = dynamic_cast<GAttribute*>(fChildren.Data()[i].Get())) a->SetChanged(1);
  SetChanged(1);
}

void GAttributeComposite::ClearChangedDeep() {
  for (size_t i = 0; i < fChildren.Entries(); ++i)
    if (auto* a = dynamic_cast<GAttribute*>(fChildren.Data()[i].Get())) a->SetChanged(0);
  SetChanged(0);
}

// ---- GEnumAttribute

KV_DEFINE_PERSISTENT(GEnumAttribute)
KV_DEFINE_ISKINDOF(GEnumAttribute, GAttributeComposite)

GEnumAttribute::GEnumAttribute() = default;
GEnumAttribute::GEnumAttribute(const uint32_t* key) : GAttributeComposite(key) {}
// The current choice is taken as the same pointer. It belongs to this object's children only
// because the list refers to the same child objects, so copying the children deeply would also
// need a new current choice.
GEnumAttribute::GEnumAttribute(const GEnumAttribute& other)
    : GAttributeComposite(other), fCurrent(other.fCurrent), fChoiceClass(other.fChoiceClass) {}

GEnumAttribute& GEnumAttribute::operator=(const GEnumAttribute& other) {
  if (this != &other) {
    GAttributeComposite::operator=(other);
    fCurrent = other.fCurrent;
    fChoiceClass = other.fChoiceClass;
  }
  return *this;
}

GEnumAttribute::~GEnumAttribute() = default;

// 6 is the version word and the 16-bit choice class; the current choice adds the size of a
// reference.
RWspace GEnumAttribute::BinaryStoreSize() const {
  return GAttributeComposite::BinaryStoreSize() + 6 + RWReferenceStoreSize(fCurrent);
}

void GEnumAttribute::SaveToStream(RWvostream& s) const {
  // The children must go out before fCurrent. The choice is then already known to the stream and
  // is written as a reference to it, which the restore depends on when it refuses a new object.
  GAttributeComposite::SaveToStream(s);
  s << ClassVersion();
  RWWriteObject(s, fCurrent);
  s << fChoiceClass;
}

void GEnumAttribute::SaveToFile(RWFile& f) const {
  GAttributeComposite::SaveToFile(f);
  f.Write(ClassVersion());
  RWWriteObject(f, fCurrent);
  f.Write(fChoiceClass);
}

// The current choice must be one of the children just read. A stored new
// object in its place is not held by anyone: it is refused (the restore
// fails) rather than kept half-owned.
void GEnumAttribute::RestoreFromStream(RWvistream& s) {
  GAttributeComposite::RestoreFromStream(s);
  if (!VersionOk(s)) {
    // The child list has been read anew by now, so a choice kept from before may no longer belong
    // to it.
    ValidateCurrent();
    return;
  }
  bool fresh = false;
  // fresh tells whether this call created the object. One that was read earlier, with the
  // children, must not be deleted here.
  RWCollectable* read = RWReadObject(s, &fresh);
  if (fresh) {
    delete read;
    RWRejectObject(s);
    read = nullptr;
  }
  uint16_t choiceClass = 0;
  s >> choiceClass;
  // A null reference, a refused object or one of another kind all end as null, and ValidateCurrent
  // then picks the first child.
  fCurrent = dynamic_cast<MPersistentObject*>(read);
  if (!s.fail()) fChoiceClass = choiceClass;
  ValidateCurrent();
}

void GEnumAttribute::RestoreFromFile(RWFile& f) {
  GAttributeComposite::RestoreFromFile(f);
  if (!VersionOk(f)) {
    ValidateCurrent();
    return;
  }
  bool fresh = false;
  RWCollectable* read = RWReadObject(f, &fresh);
  if (fresh) {
    delete read;
    RWRejectObject(f);
    read = nullptr;
  }
  uint16_t choiceClass = 0;
  fCurrent = dynamic_cast<MPersistentObject*>(read);
  if (f.Read(choiceClass)) fChoiceClass = choiceClass;
  ValidateCurrent();
}

// Looks at the direct children only, so a choice that lies deeper gives npos.
size_t GEnumAttribute::IndexOfCurrent() const {
  for (size_t i = 0; i < fChildren.Entries(); ++i)
    if (fChildren.Data()[i].Get() == fCurrent) return i;
  return GCountedPtrVector::npos;
}

// Keeps the current choice among the children: the first child takes over
// from one that is gone (or was never one of them).
void GEnumAttribute::ValidateCurrent() {
  if (fCurrent && IndexOfCurrent() != GCountedPtrVector::npos) return;
  if (fCurrent) {
    std::unordered_set<const MPersistentObject*> seen;
    // Select also accepts a choice further down, so such a one is kept. The pointer is only
    // compared, not followed, because the object may already have been destroyed by a removal.
    if (HasDescendant(this, fCurrent, seen)) return;
  }
  fCurrent = fChildren.IsEmpty() ? nullptr : fChildren.Data()[0].Get();
}

bool GEnumAttribute::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  auto* o = dynamic_cast<const GEnumAttribute*>(other);
  if (!o || o->IsA() != IsA() || !GAttributeComposite::IsEqualTo(o) ||
      o->fChoiceClass != fChoiceClass)
    return false;
  // Without a current choice on one side the two are equal only if the other has none either; this
  // also keeps the comparison below from using a null.
  if (!fCurrent || !o->fCurrent) return !fCurrent && !o->fCurrent;
  return fCurrent->IsEqualTo(o->fCurrent);
}

RWClassID GEnumAttribute::TypeId() const { return kGEnumAttributeID; }

void GEnumAttribute::AddChild(MPersistentObject* choice) {
  if (!choice) return;
  GCountedPtr hold(choice);  // destroys a refused choice unless someone else holds it
  if (!dynamic_cast<GAttribute*>(choice)) return;
  // 0 means that no class is fixed yet. The first accepted choice fixes it: after a
  // GValueAttribute (763) a GStringAttribute (776) is refused.
  if (fChoiceClass != 0 && choice->IsA() != fChoiceClass) return;
  if (fChoiceClass == 0) fChoiceClass = choice->IsA();
  for (size_t i = 0; i < fChildren.Entries(); ++i)
    if (fChildren.Data()[i].Get() == choice) return;
  // The first choice becomes the current one, so a list filled through AddChild has a selection
  // from the start.
  if (!fCurrent) fCurrent = choice;
  fChildren.Append(hold);
}

MPersistentObject* GEnumAttribute::RemoveDescendant(const MPersistentObject* obj) {
  MPersistentObject* removed = GAttributeComposite::RemoveDescendant(obj);
  // Must come after the removal, since the check goes by the list as it is now.
  if (removed) ValidateCurrent();
  return removed;
}

// Finds first and then goes through RemoveDescendant, so that the current choice is put right here
// too.
MPersistentObject* GEnumAttribute::RemoveDescendantByKey(const uint32_t* key) {
  MPersistentObject* found = FindByKey(key);
  return found ? RemoveDescendant(found) : nullptr;
}

MPersistentObject* GEnumAttribute::RemoveDescendantByClass(const RWClassID* id) {
  MPersistentObject* found = FindByClass(id);
  return found ? RemoveDescendant(found) : nullptr;
}

void GEnumAttribute::RemoveAllChildren() {
  GAttributeComposite::RemoveAllChildren();
  // With no children left there is nothing to choose. fChoiceClass stays, so later additions must
  // still be of the same class.
  fCurrent = nullptr;
}

// Does nothing on purpose of its signature alone: the key, the choices and the current one all
// stay as they are.
void GEnumAttribute::Assign(const GAttribute*) {}

// Takes a descendant at any depth. Null or an object from elsewhere gives null and leaves the
// current choice alone; the changed flag is not touched in either case.
MPersistentObject* GEnumAttribute::Select(MPersistentObject* choice) {
  if (!choice) return nullptr;
  std::unordered_set<const MPersistentObject*> seen;
  if (!HasDescendant(this, choice, seen)) return nullptr;
  fCurrent = choice;
  return choice;
}

// Stops at the last child instead of going round to the first, and does nothing when the current
// choice is not a direct child.
void GEnumAttribute::SelectNext() {
  size_t i = IndexOfCurrent();
  if (i != GCountedPtrVector::npos && i + 1 < fChildren.Entries())
    fCurrent = fChildren.Data()[i + 1].Get();
}

void GEnumAttribute::SelectPrevious() {
  size_t i = IndexOfCurrent();
  if (i != GCountedPtrVector::npos && i > 0) fCurrent = fChildren.Data()[i - 1].Get();
}
