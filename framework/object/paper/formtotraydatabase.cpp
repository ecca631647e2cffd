// The form-to-tray database (stored forms in formtotraydatabase.h).
#include "framework/object/paper/formtotraydatabase.h"

#include <new>

#include "framework/object/os/unicode.h"
#include "framework/object/paper/paperio.h"

using kvpaper::Get;
using kvpaper::Put;

namespace {
// Keeps a list of associations, each tying a tray to a form, a type and a name, and answers
// questions about them. The database searches the list from the front and takes the first match,
// or its default form or type when there is none, so list order decides between equal candidates.
// Assigning drops the tray's earlier entry and appends a new one. An association holds its three
// numbers as value objects behind handles, and ValueOf reads a handle without such an object as 0.
// Both classes save their attribute part, a version and then their contents, and restore in the
// same order.
int16_t ValueOf(const GCountedPtr& handle) {
  auto* v = dynamic_cast<const GValueAttribute*>(handle.Get());
  return v ? v->GetValue() : 0;
}
// Each call makes a separate value object without a key, so associations built or copied through
// it share none.
GCountedPtr NewValue(int16_t value) { return GCountedPtr(new GValueAttribute(value, nullptr)); }
// Compares contents, not handles, since equal associations hold separate value objects. The first
// handle must not be null; constructors, assignment and restoring keep that true for the three
// members.
bool SameValue(const GCountedPtr& a, const GCountedPtr& b) { return a.Get()->IsEqualTo(b.Get()); }
}  // namespace

// ---- GFormToTrayAssociation

KV_DEFINE_PERSISTENT(GFormToTrayAssociation)
KV_DEFINE_ISKINDOF(GFormToTrayAssociation, GAttribute)

GFormToTrayAssociation::GFormToTrayAssociation() : GFormToTrayAssociation(0, 0, 0) {}

// The order of arguments is tray, form, type, whereas the stored order is form, tray, type. All
// three are int16_t, so the compiler will not notice a swap.
GFormToTrayAssociation::GFormToTrayAssociation(int16_t tray, int16_t form, int16_t type)
    : GFormToTrayAssociation(tray, form, type, RWWString()) {}

GFormToTrayAssociation::GFormToTrayAssociation(int16_t tray, int16_t form, int16_t type,
                                               const RWWString& name)
    : fForm(NewValue(form)), fTray(NewValue(tray)), fType(NewValue(type)), fName(name) {}

// Builds new value objects from the numbers, so the copy shares no handle with its source. Only
// the numbers carry over, not a key that a restored value may have.
GFormToTrayAssociation::GFormToTrayAssociation(const GFormToTrayAssociation& other)
    : GAttribute(other),
      fForm(NewValue(other.GetForm())),
      fTray(NewValue(other.GetTray())),
      fType(NewValue(other.GetType())),
      fName(other.fName) {}

// Puts new objects into the handles and does not write into the old ones, so another holder of an
// old value sees no change.
GFormToTrayAssociation& GFormToTrayAssociation::operator=(const GFormToTrayAssociation& other) {
  if (this != &other) {
    GAttribute::operator=(other);
    fForm = NewValue(other.GetForm());
    fTray = NewValue(other.GetTray());
    fType = NewValue(other.GetType());
    fName = other.fName;
  }
  return *this;
}

GFormToTrayAssociation::~GFormToTrayAssociation() = default;

int16_t GFormToTrayAssociation::GetTray() const { return ValueOf(fTray); }
int16_t GFormToTrayAssociation::GetForm() const { return ValueOf(fForm); }
int16_t GFormToTrayAssociation::GetType() const { return ValueOf(fType); }

uint32_t GFormToTrayAssociation::Accept(GPeripheral*) { return 1; }

// The cast alone would accept a derived class; comparing IsA on both sides demands exactly the
// same class.
bool GFormToTrayAssociation::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  auto* o = dynamic_cast<const GFormToTrayAssociation*>(other);
  return o && o->IsA() == IsA() && GAttribute::IsEqualTo(o) && SameValue(o->fForm, fForm) &&
         SameValue(o->fTray, fTray) && SameValue(o->fType, fType) && o->fName == fName;
}

// Must match SaveOwn term by term: 4 bytes of version, three references, then the name as 4 bytes
// plus 2 per character. A name of four characters thus adds 12. A change to what is saved needs
// the same change here.
RWspace GFormToTrayAssociation::BinaryStoreSize() const {
  return GAttribute::BinaryStoreSize() + 4 + RWReferenceStoreSize(fForm.Get()) +
         RWReferenceStoreSize(fTray.Get()) + RWReferenceStoreSize(fType.Get()) + 4 +
         2 * static_cast<RWspace>(fName.length());
}

template <class Out>
void GFormToTrayAssociation::SaveOwn(Out& out) const {
  // The version goes first so that RestoreOwn can stop before reading contents of another layout.
  Put(out, ClassVersion());
  RWWriteObject(out, fForm.Get());
  RWWriteObject(out, fTray.Get());
  RWWriteObject(out, fType.Get());
  Put(out, fName);
}

// A null reference keeps the value the association has.
template <class In>
void GFormToTrayAssociation::RestoreOwn(In& in) {
  uint32_t version = 0;
  if (!Get(in, version) || version != ClassVersion()) return;
  // The order must be the one SaveOwn writes, because all three references have the same type and
  // a swap would go unnoticed.
  for (GCountedPtr* member : {&fForm, &fTray, &fType}) {
    // Reads into a temporary handle, so a failed read leaves this member as it was. Members read
    // before the failure keep their new values.
    GCountedPtr read = kvpaper::ReadHeld<GValueAttribute>(in);
    if (kvpaper::Failed(in)) return;
    if (read) *member = read;
  }
  Get(in, fName);
}

// The attribute part comes first in the stored data, so the base class must read it before
// RestoreOwn can find its version word.
void GFormToTrayAssociation::RestoreFromStream(RWvistream& s) {
  GAttribute::RestoreFromStream(s);
  RestoreOwn(s);
}

void GFormToTrayAssociation::RestoreFromFile(RWFile& f) {
  GAttribute::RestoreFromFile(f);
  RestoreOwn(f);
}

void GFormToTrayAssociation::SaveToStream(RWvostream& s) const {
  GAttribute::SaveToStream(s);
  SaveOwn(s);
}

void GFormToTrayAssociation::SaveToFile(RWFile& f) const {
  GAttribute::SaveToFile(f);
  SaveOwn(f);
}

// ---- GFormToTrayDatabase

KV_DEFINE_PERSISTENT(GFormToTrayDatabase)
KV_DEFINE_ISKINDOF(GFormToTrayDatabase, GAttribute)

GFormToTrayDatabase::GFormToTrayDatabase() = default;
GFormToTrayDatabase::GFormToTrayDatabase(const uint32_t* key) : GAttribute(key) {}
GFormToTrayDatabase::GFormToTrayDatabase(const GFormToTrayDatabase& other) = default;

GFormToTrayDatabase& GFormToTrayDatabase::operator=(const GFormToTrayDatabase& other) {
  if (this != &other) {
    GAttribute::operator=(other);
    fAssociations = other.fAssociations;
  }
  return *this;
}

GFormToTrayDatabase::~GFormToTrayDatabase() = default;

uint32_t GFormToTrayDatabase::Accept(GPeripheral*) { return 1; }

bool GFormToTrayDatabase::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  auto* o = dynamic_cast<const GFormToTrayDatabase*>(other);
  return o && o->IsA() == IsA() && GAttribute::IsEqualTo(o) &&
         fAssociations.IsEqualTo(&o->fAssociations);
}

// The list is saved in place by its own SaveToStream and not as a reference, so its plain
// BinaryStoreSize is added to the 4 version bytes.
RWspace GFormToTrayDatabase::BinaryStoreSize() const {
  return GAttribute::BinaryStoreSize() + 4 + fAssociations.BinaryStoreSize();
}

void GFormToTrayDatabase::RestoreFromStream(RWvistream& s) {
  GAttribute::RestoreFromStream(s);
  uint32_t version = 0;
  // With another version or a failed read the list is not touched, so associations already in the
  // object stay.
  if (Get(s, version) && version == ClassVersion()) fAssociations.RestoreFromStream(s);
}

void GFormToTrayDatabase::RestoreFromFile(RWFile& f) {
  GAttribute::RestoreFromFile(f);
  uint32_t version = 0;
  if (Get(f, version) && version == ClassVersion()) fAssociations.RestoreFromFile(f);
}

void GFormToTrayDatabase::SaveToStream(RWvostream& s) const {
  GAttribute::SaveToStream(s);
  Put(s, ClassVersion());
  fAssociations.SaveToStream(s);
}

void GFormToTrayDatabase::SaveToFile(RWFile& f) const {
  GAttribute::SaveToFile(f);
  Put(f, ClassVersion());
  fAssociations.SaveToFile(f);
}

// Children that are not associations (a hostile stream may hold them) are
// passed over.
template <class Pred>
const GFormToTrayAssociation* GFormToTrayDatabase::FindFirst(Pred pred) const {
  // Searches in list order. The pointer returned belongs to the list, so it must not be kept
  // across a call that removes entries.
  const GCountedPtrVector& list = fAssociations.Children();
  for (size_t i = 0; i < list.Entries(); ++i) {
    auto* a = dynamic_cast<const GFormToTrayAssociation*>(list.Data()[i].Get());
    if (a && pred(*a)) return a;
  }
  return nullptr;
}

// Does not look for an existing entry of the same tray. If there are two, tray lookups see the
// earlier one; Assign and AssignNamed avoid this by calling RemoveTray first.
void GFormToTrayDatabase::Append(GFormToTrayAssociation* association) {
  fAssociations.AddChild(association);
}

// Removes only the first entry for the tray and returns at once, so the loop never goes on with
// indexes shifted by RemoveAt. A second entry for that tray would then become the one lookups
// find.
bool GFormToTrayDatabase::RemoveTray(int16_t tray) {
  GCountedPtrVector& list = fAssociations.Children();
  for (size_t i = 0; i < list.Entries(); ++i) {
    auto* a = dynamic_cast<const GFormToTrayAssociation*>(list.Data()[i].Get());
    if (a && a->GetTray() == tray) {
      list.RemoveAt(i);
      return true;
    }
  }
  return false;
}

// Reassigning moves the tray to the end of the list. With trays 1, 2, 3, assigning tray 1 gives 2,
// 3, 1, so a lookup by form or type now prefers tray 2 over tray 1 if both match.
void GFormToTrayDatabase::Assign(int16_t tray, int16_t form, int16_t type) {
  RemoveTray(tray);
  Append(new GFormToTrayAssociation(tray, form, type));
}

void GFormToTrayDatabase::AssignNamed(int16_t tray, int16_t form, int16_t type, const char* name) {
  RWWString wide;
  // A null name is treated as an empty one.
  ToWideString(name ? name : "", wide);
  RemoveTray(tray);
  Append(new GFormToTrayAssociation(tray, form, type, wide));
}

// The tray stays in the list with the default form and type: HasTray still finds it, but
// HasAssignments does not count it. Unassign removes the entry instead.
void GFormToTrayDatabase::ResetTray(int16_t tray) { Assign(tray, fDefaultForm, fDefaultType); }
// Returns the number of entries removed, 0 or 1.
int GFormToTrayDatabase::Unassign(int16_t tray) { return RemoveTray(tray) ? 1 : 0; }
void GFormToTrayDatabase::Clear() { fAssociations.RemoveAllChildren(); }

// Adds to whatever the caller's list already holds, in list order, including trays that have only
// the defaults.
void GFormToTrayDatabase::CollectTrays(GTrayIdList& trays) const {
  const GCountedPtrVector& list = fAssociations.Children();
  for (size_t i = 0; i < list.Entries(); ++i)
    if (auto* a = dynamic_cast<const GFormToTrayAssociation*>(list.Data()[i].Get()))
      trays.Append(a->GetTray());
}

// An unlisted tray and one reset to the defaults give the same answer; HasTray tells them apart.
int16_t GFormToTrayDatabase::GetFormForTray(int16_t tray) const {
  auto* a = FindFirst([&](const GFormToTrayAssociation& x) { return x.GetTray() == tray; });
  return a ? a->GetForm() : fDefaultForm;
}

int16_t GFormToTrayDatabase::GetTypeForTray(int16_t tray) const {
  auto* a = FindFirst([&](const GFormToTrayAssociation& x) { return x.GetTray() == tray; });
  return a ? a->GetType() : fDefaultType;
}

// Several trays may hold the same form with different types. If tray 1 has form 9 with type 2 and
// tray 4 has form 9 with type 5, the answer is 2 while tray 1 comes first.
int16_t GFormToTrayDatabase::GetTypeForForm(int16_t form) const {
  auto* a = FindFirst([&](const GFormToTrayAssociation& x) { return x.GetForm() == form; });
  return a ? a->GetType() : fDefaultType;
}

int16_t GFormToTrayDatabase::GetFormForType(int16_t type) const {
  auto* a = FindFirst([&](const GFormToTrayAssociation& x) { return x.GetType() == type; });
  return a ? a->GetForm() : fDefaultForm;
}

// Skips entries with the default form, so getting the default back means that no entry has another
// form.
int16_t GFormToTrayDatabase::FirstAssignedForm() const {
  auto* a = FindFirst([&](const GFormToTrayAssociation& x) { return x.GetForm() != fDefaultForm; });
  return a ? a->GetForm() : fDefaultForm;
}

// Searches independently of FirstAssignedForm, so the two results may come from different trays.
// With a first entry of default form and type 3, and a second of form 7 and default type, they
// give 7 and 3.
int16_t GFormToTrayDatabase::FirstAssignedType() const {
  auto* a = FindFirst([&](const GFormToTrayAssociation& x) { return x.GetType() != fDefaultType; });
  return a ? a->GetType() : fDefaultType;
}

// One differing value is enough: a tray with the default form but another type counts as assigned.
bool GFormToTrayDatabase::HasAssignments() const {
  return FindFirst([&](const GFormToTrayAssociation& x) {
           return x.GetForm() != fDefaultForm || x.GetType() != fDefaultType;
         }) != nullptr;
}

bool GFormToTrayDatabase::HasTray(int16_t tray) const {
  return FindFirst([&](const GFormToTrayAssociation& x) { return x.GetTray() == tray; }) != nullptr;
}

bool GFormToTrayDatabase::HasForm(int16_t form) const {
  return FindFirst([&](const GFormToTrayAssociation& x) { return x.GetForm() == form; }) != nullptr;
}

bool GFormToTrayDatabase::HasType(int16_t type) const {
  return FindFirst([&](const GFormToTrayAssociation& x) { return x.GetType() == type; }) != nullptr;
}

// Both values must be in the same association; HasForm and HasType together could be satisfied by
// two different trays.
bool GFormToTrayDatabase::HasFormAndType(int16_t form, int16_t type) const {
  return FindFirst([&](const GFormToTrayAssociation& x) {
           return x.GetForm() == form && x.GetType() == type;
         }) != nullptr;
}

// Form and name must match in one association. Entries made by Assign have an empty name, so an
// empty name finds those.
bool GFormToTrayDatabase::HasFormNamed(int16_t form, const RWWString& name) const {
  return FindFirst([&](const GFormToTrayAssociation& x) {
           return x.GetForm() == form && x.GetName() == name;
         }) != nullptr;
}
