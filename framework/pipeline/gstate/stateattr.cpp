// Graphics-state attribute base, caps and joints (stored forms in stateattr.h).
#include "framework/pipeline/gstate/stateattr.h"

#include "framework/pipeline/chain/peripheral.h"
#include "framework/pipeline/chain/pipeio.h"

// Implements the common base of the graphics-state attributes and three line styles built on it.
// Stored data is layered: each class calls its base's save or restore first, then handles its own
// version and value through templates shared by streams and files. A miter joint thus carries the
// attribute, state, joint and limit parts in that order. Equality goes through one helper that
// demands the same class id, and Accept picks the peripheral handler for the class.
KV_DEFINE_PERSISTENT(GCap)
KV_DEFINE_PERSISTENT(GJoint)
KV_DEFINE_PERSISTENT(GMiterJoint)
KV_DEFINE_ISKINDOF(GCap, GStateAttribute)
KV_DEFINE_ISKINDOF(GJoint, GStateAttribute)
KV_DEFINE_ISKINDOF(GMiterJoint, GJoint)

using namespace kvpipe;

namespace {
constexpr uint32_t kVersion = 1;
constexpr uint32_t kMiter = 0;
constexpr uint32_t kNoJoint = 3;
}  // namespace

// GStateAttribute

GStateAttribute::~GStateAttribute() = default;
// Counts the version word, the only thing this level stores.
RWspace GStateAttribute::BinaryStoreSize() const { return GAttribute::BinaryStoreSize() + 4; }

void GStateAttribute::SaveToStream(RWvostream& s) const {
  GAttribute::SaveToStream(s);
  Put(s, kVersion);
}
void GStateAttribute::SaveToFile(RWFile& f) const {
  GAttribute::SaveToFile(f);
  Put(f, kVersion);
}
void GStateAttribute::RestoreFromStream(RWvistream& s) {
  GAttribute::RestoreFromStream(s);
  // The word must be consumed so that the derived part starts at the right place. Its value is
  // dropped, so another version here does not stop the restore.
  GetVersion(s);
}
void GStateAttribute::RestoreFromFile(RWFile& f) {
  GAttribute::RestoreFromFile(f);
  GetVersion(f);
}

bool GStateAttribute::IsKindOf(RWClassID id) const {
  return id == kGStateAttributeID || GAttribute::IsKindOf(id);
}
bool GStateAttribute::IsEqualTo(const MPersistentObject* other) const {
  // Names MPersistentObject directly, which passes over any comparison in GAttribute.
  return MPersistentObject::IsEqualTo(other);
}

namespace {
// Same object, or same class and the given further test.
template <class T, class Test>
bool SameClassAnd(const T* self, const MPersistentObject* other, Test test) {
  if (other == self) return true;
  auto* o = dynamic_cast<const T*>(other);
  // The cast alone would let a GMiterJoint pass as a GJoint; comparing IsA rejects objects whose
  // class ids differ. A null other fails the cast and compares unequal.
  return o && o->IsA() == self->IsA() && test(*o);
}

// Style attributes: version and one 32-bit style.
template <class Out>
void SaveStyle(Out& out, uint32_t style) {
  Put(out, kVersion);
  Put(out, style);
}
template <class In>
void RestoreStyle(In& in, uint32_t& style) {
  if (GetVersion(in) != kVersion) return;
  uint32_t v = 0;
  // The style changes only after a complete read, so short data or another version keeps the
  // earlier one.
  if (Get(in, v)) style = v;
}
}  // namespace

// GCap

RWspace GCap::BinaryStoreSize() const { return GStateAttribute::BinaryStoreSize() + 8; }
void GCap::SaveToStream(RWvostream& s) const {
  GStateAttribute::SaveToStream(s);
  SaveStyle(s, fStyle);
}
void GCap::SaveToFile(RWFile& f) const {
  GStateAttribute::SaveToFile(f);
  SaveStyle(f, fStyle);
}
void GCap::RestoreFromStream(RWvistream& s) {
  GStateAttribute::RestoreFromStream(s);
  RestoreStyle(s, fStyle);
}
void GCap::RestoreFromFile(RWFile& f) {
  GStateAttribute::RestoreFromFile(f);
  RestoreStyle(f, fStyle);
}
bool GCap::IsEqualTo(const MPersistentObject* other) const {
  // The key counts as well as the style: two square caps under different keys are unequal.
  return SameClassAnd(this, other,
                      [&](const GCap& o) { return GetKey() == o.GetKey() && fStyle == o.fStyle; });
}
uint32_t GCap::Accept(GPeripheral* peripheral) { return peripheral ? peripheral->SetCap(this) : 0; }
uint32_t GCap::GetStyle() const { return fStyle; }

// GJoint

GJoint::GJoint(uint32_t style, const uint32_t* key)
    : GStateAttribute(key), fStyle(style == kMiter ? kNoJoint : style) {}

// Version 4 and style 4 bytes, matching SaveStyle.
RWspace GJoint::BinaryStoreSize() const { return GStateAttribute::BinaryStoreSize() + 8; }
void GJoint::SaveToStream(RWvostream& s) const {
  GStateAttribute::SaveToStream(s);
  SaveStyle(s, fStyle);
}
void GJoint::SaveToFile(RWFile& f) const {
  GStateAttribute::SaveToFile(f);
  SaveStyle(f, fStyle);
}
void GJoint::RestoreFromStream(RWvistream& s) {
  GStateAttribute::RestoreFromStream(s);
  // Sets the field directly, so a stored 0 stays 0 and is not turned into 3 as in the constructor.
  // A miter joint needs this to get its style back.
  RestoreStyle(s, fStyle);
}
void GJoint::RestoreFromFile(RWFile& f) {
  GStateAttribute::RestoreFromFile(f);
  RestoreStyle(f, fStyle);
}
bool GJoint::IsEqualTo(const MPersistentObject* other) const {
  return SameClassAnd(
      this, other, [&](const GJoint& o) { return GetKey() == o.GetKey() && fStyle == o.fStyle; });
}
// GMiterJoint does not override this, so it answers the joint's type id too, while IsA still
// serves to compare classes.
RWClassID GJoint::TypeId() const { return kGJointID; }
uint32_t GJoint::Accept(GPeripheral* peripheral) {
  return peripheral ? peripheral->SetJoint(this) : 0;
}
void GJoint::SetStyle(uint32_t style) { fStyle = style; }
uint32_t GJoint::GetStyle() const { return fStyle; }

// GMiterJoint

GMiterJoint::GMiterJoint(float limit, const uint32_t* key) : GJoint(kNoJoint, key), fLimit(limit) {
  // Set in the body because the GJoint constructor turns style 0 into 3; passing kMiter to it
  // would lose the miter style.
  fStyle = kMiter;
}

// With the state's 4 and the joint's 8, a miter joint stores 20 bytes beyond the GAttribute part.
RWspace GMiterJoint::BinaryStoreSize() const { return GJoint::BinaryStoreSize() + 8; }

namespace {
template <class Out>
void SaveLimit(Out& out, float limit) {
  Put(out, kVersion);
  Put(out, limit);
}
template <class In>
void RestoreLimit(In& in, float& limit) {
  if (GetVersion(in) != kVersion) return;
  float v = 0;
  // As with styles, the old limit stays unless a whole new one was read.
  if (Get(in, v)) limit = v;
}
}  // namespace

void GMiterJoint::SaveToStream(RWvostream& s) const {
  GJoint::SaveToStream(s);
  SaveLimit(s, fLimit);
}
void GMiterJoint::SaveToFile(RWFile& f) const {
  GJoint::SaveToFile(f);
  SaveLimit(f, fLimit);
}
void GMiterJoint::RestoreFromStream(RWvistream& s) {
  // Brings back key and style before the limit, in the order SaveToStream wrote them.
  GJoint::RestoreFromStream(s);
  RestoreLimit(s, fLimit);
}
void GMiterJoint::RestoreFromFile(RWFile& f) {
  GJoint::RestoreFromFile(f);
  RestoreLimit(f, fLimit);
}
bool GMiterJoint::IsEqualTo(const MPersistentObject* other) const {
  return SameClassAnd(this, other, [&](const GMiterJoint& o) {
    // The qualified call compares key and style. Unqualified, it would dispatch back to this
    // method and recurse without end. Limits must match exactly, so a NaN limit equals only the
    // same object, through the pointer test in SameClassAnd.
    return GJoint::IsEqualTo(&o) && fLimit == o.fLimit;
  });
}
uint32_t GMiterJoint::Accept(GPeripheral* peripheral) {
  // Overrides the joint's dispatch; without it a miter joint would arrive at SetJoint.
  return peripheral ? peripheral->SetMiterJoint(this) : 0;
}
