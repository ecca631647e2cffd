// Setting attributes (stored forms in attribute.h).
#include "framework/object/settings/attribute.h"

#include <new>

#include "platform/rw/rwfile.h"
#include "platform/rw/vstream.h"

// ---- GAttribute

GAttribute::GAttribute() = default;
// The flag isn't passed in, so it keeps its initial 1: a newly built attribute counts as changed
// until someone clears it.
GAttribute::GAttribute(const uint32_t* key) : MPersistentObject(key) {}
GAttribute::GAttribute(const GAttribute& other)
    : MPersistentObject(other), fChanged(other.fChanged) {}

// The flag is copied as it stands, so assigning from an attribute that is not marked also unmarks
// this one.
GAttribute& GAttribute::operator=(const GAttribute& other) {
  if (this != &other) {
    MPersistentObject::operator=(other);
    fChanged = other.fChanged;
  }
  return *this;
}

GAttribute::~GAttribute() = default;

// The 8 bytes are the 4-byte version word and the 4-byte flag. Every derived size adds its own
// part to this, so a change to what is saved here needs the same change in this sum.
RWspace GAttribute::BinaryStoreSize() const { return MPersistentObject::BinaryStoreSize() + 8; }

// The base's part comes first because the parts lie in that order. VersionOk takes the version
// word written by SaveToStream, and the flag goes through a local so that a failed read leaves
// fChanged at its earlier value.
void GAttribute::RestoreFromStream(RWvistream& s) {
  MPersistentObject::RestoreFromStream(s);
  if (!VersionOk(s)) return;
  int32_t changed = 0;
  s >> changed;
  if (!s.fail()) fChanged = changed;
}

void GAttribute::RestoreFromFile(RWFile& f) {
  MPersistentObject::RestoreFromFile(f);
  if (!VersionOk(f)) return;
  int32_t changed = 0;
  if (f.Read(changed)) fChanged = changed;
}

// Must write in exactly the order RestoreFromStream reads: base part, version word, flag. The file
// pair below follows the same order.
void GAttribute::SaveToStream(RWvostream& s) const {
  MPersistentObject::SaveToStream(s);
  s << ClassVersion() << fChanged;
}

void GAttribute::SaveToFile(RWFile& f) const {
  MPersistentObject::SaveToFile(f);
  f.Write(ClassVersion());
  f.Write(fChanged);
}

// Answers for this class and then asks the base, so a derived class that passes unknown ids up to
// here matches the whole chain.
bool GAttribute::IsKindOf(RWClassID id) const {
  return id == kGAttributeID || MPersistentObject::IsKindOf(id);
}

// Moves only what the attribute base holds. An attribute with value 3 and key 1, assigned from one
// with value 7 and key 2, ends with key 2 and still value 3. If the two don't report themselves as
// different, nothing is taken, not even a differing flag.
void GAttribute::Assign(const GAttribute* other) {
  if (!other || !IsNotEqualTo(other)) return;
  MPersistentObject::operator=(*other);
  fChanged = other->fChanged;
}

// ---- GValueAttribute

KV_DEFINE_PERSISTENT(GValueAttribute)
KV_DEFINE_ISKINDOF(GValueAttribute, GAttribute)

GValueAttribute::GValueAttribute() = default;
GValueAttribute::GValueAttribute(int16_t value, const uint32_t* key)
    : GAttribute(key), fValue(value) {}
GValueAttribute::GValueAttribute(const GValueAttribute& other)
    : GAttribute(other), fValue(other.fValue) {}

GValueAttribute& GValueAttribute::operator=(const GValueAttribute& other) {
  if (this != &other) {
    GAttribute::operator=(other);
    fValue = other.fValue;
  }
  return *this;
}

// 4 bytes of version and 2 of value. With 12 for the root and 8 for GAttribute the whole attribute
// comes to 26.
RWspace GValueAttribute::BinaryStoreSize() const { return GAttribute::BinaryStoreSize() + 6; }

void GValueAttribute::RestoreFromStream(RWvistream& s) {
  GAttribute::RestoreFromStream(s);
  if (!VersionOk(s)) return;
  int16_t value = 0;
  s >> value;
  if (!s.fail()) fValue = value;
}

// The file form tells success by the result of Read rather than by a stream state, but keeps the
// same rule: no value is replaced by a failed read.
void GValueAttribute::RestoreFromFile(RWFile& f) {
  GAttribute::RestoreFromFile(f);
  if (!VersionOk(f)) return;
  int16_t value = 0;
  if (f.Read(value)) fValue = value;
}

void GValueAttribute::SaveToStream(RWvostream& s) const {
  GAttribute::SaveToStream(s);
  s << ClassVersion() << fValue;
}

void GValueAttribute::SaveToFile(RWFile& f) const {
  GAttribute::SaveToFile(f);
  f.Write(ClassVersion());
  f.Write(fValue);
}

// The cast alone would let a derived class through, so IsA must match too. A null other fails the
// cast and compares unequal. The changed flag and the instance number don't take part.
bool GValueAttribute::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  auto* o = dynamic_cast<const GValueAttribute*>(other);
  return o && o->IsA() == IsA() && o->GetKey() == GetKey() && o->fValue == fValue;
}

RWClassID GValueAttribute::TypeId() const { return kGValueAttributeID; }

// ---- GValue32Attribute

KV_DEFINE_PERSISTENT(GValue32Attribute)
KV_DEFINE_ISKINDOF(GValue32Attribute, GAttribute)

GValue32Attribute::GValue32Attribute() = default;
GValue32Attribute::GValue32Attribute(int32_t value, const uint32_t* key)
    : GAttribute(key), fValue(value) {}
GValue32Attribute::GValue32Attribute(const GValue32Attribute& other)
    : GAttribute(other), fValue(other.fValue) {}

GValue32Attribute& GValue32Attribute::operator=(const GValue32Attribute& other) {
  if (this != &other) {
    GAttribute::operator=(other);
    fValue = other.fValue;
  }
  return *this;
}

// 4 bytes of version and 4 of value, 2 more than the 16-bit attribute.
RWspace GValue32Attribute::BinaryStoreSize() const { return GAttribute::BinaryStoreSize() + 8; }

void GValue32Attribute::RestoreFromStream(RWvistream& s) {
  GAttribute::RestoreFromStream(s);
  if (!VersionOk(s)) return;
  int32_t value = 0;
  s >> value;
  if (!s.fail()) fValue = value;
}

void GValue32Attribute::RestoreFromFile(RWFile& f) {
  GAttribute::RestoreFromFile(f);
  if (!VersionOk(f)) return;
  int32_t value = 0;
  if (f.Read(value)) fValue = value;
}

void GValue32Attribute::SaveToStream(RWvostream& s) const {
  GAttribute::SaveToStream(s);
  s << ClassVersion() << fValue;
}

void GValue32Attribute::SaveToFile(RWFile& f) const {
  GAttribute::SaveToFile(f);
  f.Write(ClassVersion());
  f.Write(fValue);
}

// A GValueAttribute with the same key and number is not equal to this one, since the cast fails
// between the two classes.
bool GValue32Attribute::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  auto* o = dynamic_cast<const GValue32Attribute*>(other);
  return o && o->IsA() == IsA() && o->GetKey() == GetKey() && o->fValue == fValue;
}

RWClassID GValue32Attribute::TypeId() const { return kGValue32AttributeID; }
// The flag stays as it was. In a composite's Accept this 0 never replaces an earlier child's
// result.
uint32_t GValue32Attribute::Accept(GPeripheral*) { return 0; }

// ---- GStringAttribute

KV_DEFINE_PERSISTENT(GStringAttribute)
KV_DEFINE_ISKINDOF(GStringAttribute, GAttribute)

GStringAttribute::GStringAttribute() = default;
GStringAttribute::GStringAttribute(const char* text, const uint32_t* key)
    : GAttribute(key), fText(text) {}
GStringAttribute::GStringAttribute(const RWCString& text, const uint32_t* key)
    : GAttribute(key), fText(text) {}
GStringAttribute::GStringAttribute(const GStringAttribute& other)
    : GAttribute(other), fText(other.fText) {}

GStringAttribute& GStringAttribute::operator=(const GStringAttribute& other) {
  if (this != &other) {
    GAttribute::operator=(other);
    fText = other.fText;
  }
  return *this;
}

// The 8 bytes are the version word and the 4-byte length in front of the characters. "abc"
// therefore adds 11 bytes to the base's size.
RWspace GStringAttribute::BinaryStoreSize() const {
  return GAttribute::BinaryStoreSize() + 8 + static_cast<RWspace>(fText.length());
}

// The text is read into a local and taken over only when the stream is still good, so a text cut
// short never reaches fText.
void GStringAttribute::RestoreFromStream(RWvistream& s) {
  GAttribute::RestoreFromStream(s);
  if (!VersionOk(s)) return;
  RWCString text;
  s >> text;
  if (!s.fail()) fText = text;
}

void GStringAttribute::RestoreFromFile(RWFile& f) {
  GAttribute::RestoreFromFile(f);
  if (!VersionOk(f)) return;
  RWCString text;
  f >> text;
  // The extraction above hands back no success value to test, so the file's error state decides
  // whether the text is taken.
  if (!f.Error()) fText = text;
}

void GStringAttribute::SaveToStream(RWvostream& s) const {
  GAttribute::SaveToStream(s);
  s << ClassVersion() << fText;
}

void GStringAttribute::SaveToFile(RWFile& f) const {
  GAttribute::SaveToFile(f);
  f.Write(ClassVersion());
  f << fText;
}

bool GStringAttribute::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  auto* o = dynamic_cast<const GStringAttribute*>(other);
  return o && o->IsA() == IsA() && o->GetKey() == GetKey() && o->fText == fText;
}

// ---- GRangeAttribute

KV_DEFINE_PERSISTENT(GRangeAttribute)
KV_DEFINE_ISKINDOF(GRangeAttribute, GAttribute)

GRangeAttribute::GRangeAttribute() = default;

GRangeAttribute::GRangeAttribute(int16_t minimum, int16_t maximum, int16_t step, int16_t value,
                                 const uint32_t* key)
    : GAttribute(key), fMinimum(minimum), fMaximum(maximum), fStep(step), fValue(value) {
  // The range is put right before the value is fitted into it. For (5, 2, 1, 0) the maximum rises
  // to 5 and the value then becomes 5; with the old maximum of 2 the last clamp would pull the
  // value below the minimum.
  if (fMaximum < fMinimum) fMaximum = fMinimum;
  if (fValue < fMinimum) fValue = fMinimum;
  if (fMaximum < fValue) fValue = fMaximum;
  // A step of 0 would leave Increment and Decrement without effect. Only 0 is replaced: a negative
  // step is kept and turns the direction of both round.
  if (fStep == 0) fStep = 1;
}

GRangeAttribute::GRangeAttribute(const GRangeAttribute& other)
    : GAttribute(other),
      fMinimum(other.fMinimum),
      fMaximum(other.fMaximum),
      fStep(other.fStep),
      fValue(other.fValue) {}

GRangeAttribute& GRangeAttribute::operator=(const GRangeAttribute& other) {
  if (this != &other) {
    GAttribute::operator=(other);
    fMinimum = other.fMinimum;
    fMaximum = other.fMaximum;
    fStep = other.fStep;
    fValue = other.fValue;
  }
  return *this;
}

// Takes 32 bits so that callers can pass a sum that no longer fits in 16. The cast loses nothing,
// because by then the value lies between two 16-bit bounds.
int16_t GRangeAttribute::Clamp(int32_t value) const {
  if (value < fMinimum) return fMinimum;
  if (value > fMaximum) return fMaximum;
  return static_cast<int16_t>(value);
}

// With the range [1, 10] and value 9, SetMinimum(12) stops at 10 and the value stays 9, now
// outside the range. The next SetValue, Increment or Decrement brings it back in.
void GRangeAttribute::SetMinimum(int16_t minimum) {
  fMinimum = minimum < fMaximum ? minimum : fMaximum;
}
void GRangeAttribute::SetMaximum(int16_t maximum) {
  fMaximum = maximum > fMinimum ? maximum : fMinimum;
}
void GRangeAttribute::SetValue(int16_t value) { fValue = Clamp(value); }
// Worked in 32 bits, so a step past the 16-bit limits clamps instead of
// wrapping round.
void GRangeAttribute::Increment() { fValue = Clamp(int32_t{fValue} + fStep); }
// Also worked in 32 bits: -30000 less a step of 30000 gives -60000, which clamps to -32768 when
// that is the minimum.
void GRangeAttribute::Decrement() { fValue = Clamp(int32_t{fValue} - fStep); }

// 4 bytes of version and four 16-bit numbers.
RWspace GRangeAttribute::BinaryStoreSize() const { return GAttribute::BinaryStoreSize() + 12; }

void GRangeAttribute::RestoreFromStream(RWvistream& s) {
  GAttribute::RestoreFromStream(s);
  if (!VersionOk(s)) return;
  int16_t v[4] = {};
  // All four numbers are read before any field changes, so a stream that ends early can't leave a
  // mix of old and new bounds.
  s >> v[0] >> v[1] >> v[2] >> v[3];
  if (s.fail()) return;
  // Set directly, not through the setters, which would clamp against the old bounds: on a default
  // [0, 0] object SetMinimum(1) would give 0.
  fMinimum = v[0];
  fMaximum = v[1];
  fStep = v[2];
  fValue = v[3];
}

void GRangeAttribute::RestoreFromFile(RWFile& f) {
  GAttribute::RestoreFromFile(f);
  if (!VersionOk(f)) return;
  int16_t v[4] = {};
  // The tests run left to right and stop at the first failure, which keeps the reads in stored
  // order and the fields untouched.
  if (!f.Read(v[0]) || !f.Read(v[1]) || !f.Read(v[2]) || !f.Read(v[3])) return;
  fMinimum = v[0];
  fMaximum = v[1];
  fStep = v[2];
  fValue = v[3];
}

void GRangeAttribute::SaveToStream(RWvostream& s) const {
  GAttribute::SaveToStream(s);
  s << ClassVersion() << fMinimum << fMaximum << fStep << fValue;
}

void GRangeAttribute::SaveToFile(RWFile& f) const {
  GAttribute::SaveToFile(f);
  f.Write(ClassVersion());
  f.Write(fMinimum);
  f.Write(fMaximum);
  f.Write(fStep);
  f.Write(fValue);
}

// The bounds and the step count as well, so two settings with the same value but different ranges
// are unequal.
bool GRangeAttribute::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  auto* o = dynamic_cast<const GRangeAttribute*>(other);
  return o && o->IsA() == IsA() && o->GetKey() == GetKey() && o->fMinimum == fMinimum &&
         o->fMaximum == fMaximum && o->fStep == fStep && o->fValue == fValue;
}

RWClassID GRangeAttribute::TypeId() const { return kGRangeAttributeID; }
