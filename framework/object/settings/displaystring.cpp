// Display strings and the attribute that carries one (stored forms in
// displaystring.h).
#include "framework/object/settings/displaystring.h"

#include <new>

#include "platform/rw/rwfile.h"
#include "platform/rw/vstream.h"

namespace {
// Stores, restores, copies and compares a string id with two texts, and an attribute that holds
// such an object through a counted handle. Saving and restoring run base part first, then a
// version word, then the class's own fields, and both sides must keep that order. Restores read
// into locals and take the values over once the reads have succeeded. The attribute passes the
// check below to ReadChecked, so its handle can be cast without testing; its constructors fill the
// handle, and a null reference never replaces it.
bool IsDisplayString(const RWCollectable* o) {
  return dynamic_cast<const GDisplayString*>(o) != nullptr;
}
}  // namespace

// ---- GDisplayString

KV_DEFINE_PERSISTENT(GDisplayString)
KV_DEFINE_ISKINDOF(GDisplayString, MPersistentObject)

GDisplayString::GDisplayString() = default;
GDisplayString::GDisplayString(uint16_t stringId, const char* text, const char* secondText)
    : fStringId(stringId), fText(text), fSecondText(secondText) {}
GDisplayString::GDisplayString(const GDisplayString& other)
    : MPersistentObject(other),
      fStringId(other.fStringId),
      fText(other.fText),
      fSecondText(other.fSecondText) {}

GDisplayString& GDisplayString::operator=(const GDisplayString& other) {
  // Self-assignment has nothing to copy.
  if (this != &other) {
    MPersistentObject::operator=(other);
    fStringId = other.fStringId;
    fText = other.fText;
    fSecondText = other.fSecondText;
  }
  return *this;
}

RWspace GDisplayString::BinaryStoreSize() const {
  // The 14 is the version word (4), the id (2) and a 4-byte length for each text. With a 12-byte
  // root part, "ab" and "c" give 12 + 14 + 3 = 29.
  return MPersistentObject::BinaryStoreSize() + 14 +
         static_cast<RWspace>(fText.length() + fSecondText.length());
}

void GDisplayString::RestoreFromStream(RWvistream& s) {
  MPersistentObject::RestoreFromStream(s);
  // VersionOk also moves past the version word, so it must run before the fields are read. On a
  // mismatch the id and texts stay as they were.
  if (!VersionOk(s)) return;
  // Locals keep a read that breaks off half-way from leaving a new second text beside an old id.
  RWCString second, text;
  uint16_t id = 0;
  s >> second >> text >> id;
  if (s.fail()) return;
  fSecondText = second;
  fText = text;
  fStringId = id;
}

void GDisplayString::RestoreFromFile(RWFile& f) {
  MPersistentObject::RestoreFromFile(f);
  if (!VersionOk(f)) return;
  RWCString second, text;
  uint16_t id = 0;
  f >> second >> text;
  // The text reads report failure through Error(), so that is tested before the id is read.
  if (f.Error() || !f.Read(id)) return;
  fSecondText = second;
  fText = text;
  fStringId = id;
}

void GDisplayString::SaveToStream(RWvostream& s) const {
  MPersistentObject::SaveToStream(s);
  s << ClassVersion() << fSecondText << fText << fStringId;
}

void GDisplayString::SaveToFile(RWFile& f) const {
  MPersistentObject::SaveToFile(f);
  // Numbers go through Write and texts through the << operator; the resulting order matches the
  // stream form.
  f.Write(ClassVersion());
  f << fSecondText << fText;
  f.Write(fStringId);
}

bool GDisplayString::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  // A null or foreign object makes the cast yield null and the answer false. The IsA test also
  // refuses a derived class. The instance number is not compared.
  auto* o = dynamic_cast<const GDisplayString*>(other);
  return o && o->IsA() == IsA() && o->GetKey() == GetKey() && o->fStringId == fStringId &&
         o->fText == fText && o->fSecondText == fSecondText;
}

// ---- GDisplayStringAttribute

KV_DEFINE_PERSISTENT(GDisplayStringAttribute)
KV_DEFINE_ISKINDOF(GDisplayStringAttribute, GAttribute)

GDisplayStringAttribute::GDisplayStringAttribute() : fDisplay(new GDisplayString()) {}

GDisplayStringAttribute::GDisplayStringAttribute(const uint32_t* key, uint16_t stringId,
                                                 const char* text, const char* secondText)
    : GAttribute(key), fDisplay(new GDisplayString(stringId, text, secondText)) {}

// The new attribute gets a display string of its own, so editing one attribute leaves the other
// alone.
GDisplayStringAttribute::GDisplayStringAttribute(const GDisplayStringAttribute& other)
    : GAttribute(other), fDisplay(new GDisplayString(other.GetDisplayString())) {}

GDisplayStringAttribute& GDisplayStringAttribute::operator=(const GDisplayStringAttribute& other) {
  if (this != &other) {
    GAttribute::operator=(other);
    // Assigns into the object already held and keeps the handle, so whoever shares that object
    // sees the new values too.
    GetDisplayString() = other.GetDisplayString();
  }
  return *this;
}

GDisplayStringAttribute::~GDisplayStringAttribute() = default;

GDisplayString& GDisplayStringAttribute::GetDisplayString() {
  // The unchecked cast relies on fDisplay holding a GDisplayString and never being null; new code
  // that sets the handle must keep to this.
  return *static_cast<GDisplayString*>(fDisplay.Get());
}
const GDisplayString& GDisplayStringAttribute::GetDisplayString() const {
  return *static_cast<const GDisplayString*>(fDisplay.Get());
}
void GDisplayStringAttribute::SetDisplayString(const GDisplayString& display) {
  GetDisplayString() = display;
}

RWspace GDisplayStringAttribute::BinaryStoreSize() const {
  // The 4 is this class's version word, which comes on top of the one counted inside the display
  // string's size.
  return GAttribute::BinaryStoreSize() + 4 + GetDisplayString().BinaryStoreSize();
}

// A stored reference of another class is refused (the restore fails); a
// null reference keeps the display string the attribute has.
void GDisplayStringAttribute::RestoreFromStream(RWvistream& s) {
  GAttribute::RestoreFromStream(s);
  if (!VersionOk(s)) return;
  // A new handle is made instead of assigning the contents, because later references in the same
  // stream may resolve to this very object.
  if (RWCollectable* read = kvobject_detail::ReadChecked(s, IsDisplayString))
    fDisplay = GCountedPtr(static_cast<GDisplayString*>(read));
}

void GDisplayStringAttribute::RestoreFromFile(RWFile& f) {
  GAttribute::RestoreFromFile(f);
  if (!VersionOk(f)) return;
  if (RWCollectable* read = kvobject_detail::ReadChecked(f, IsDisplayString))
    fDisplay = GCountedPtr(static_cast<GDisplayString*>(read));
}

void GDisplayStringAttribute::SaveToStream(RWvostream& s) const {
  GAttribute::SaveToStream(s);
  s << ClassVersion();
  // Written as an object reference, not as bare fields, since the restore reads it back with
  // ReadChecked.
  RWWriteObject(s, fDisplay.Get());
}

void GDisplayStringAttribute::SaveToFile(RWFile& f) const {
  GAttribute::SaveToFile(f);
  f.Write(ClassVersion());
  RWWriteObject(f, fDisplay.Get());
}

bool GDisplayStringAttribute::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  auto* o = dynamic_cast<const GDisplayStringAttribute*>(other);
  // Compares the contents of the display strings, not the handles, so separately built attributes
  // can be equal.
  return o && o->IsA() == IsA() && GAttribute::IsEqualTo(o) &&
         GetDisplayString().IsEqualTo(&o->GetDisplayString());
}

// The peripheral is not called.
uint32_t GDisplayStringAttribute::Accept(GPeripheral*) { return 0; }
