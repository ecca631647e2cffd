// The page transform (stored form in transform.h).
#include "framework/pipeline/gstate/transform.h"

#include "framework/pipeline/chain/peripheral.h"
#include "framework/pipeline/chain/pipeio.h"

// Stores, restores, compares and chains the page transform. The stream and file methods let
// GAttribute handle its part first and then share one template per direction, so both forms keep
// the same field order. Compose builds a new transform from two others, with ScaledOffset bringing
// the inner offset into the outer scale.
KV_DEFINE_PERSISTENT(GTransformAttribute)
KV_DEFINE_ISKINDOF(GTransformAttribute, GAttribute)

using namespace kvpipe;

namespace {
constexpr uint32_t kVersion = 1;

template <class Out>
void SaveTransform(Out& out, int16_t rotation, GShortPair offset, GFloatPair scale) {
  Put(out, kVersion);
  Put(out, rotation);
  Put(out, offset.x);
  Put(out, offset.y);
  Put(out, scale.x);
  Put(out, scale.y);
}

// Values are read into locals and assigned together, so a short read leaves the members as they
// were. On another version only the version word has been consumed.
template <class In>
void RestoreTransform(In& in, int16_t& rotation, GShortPair& offset, GFloatPair& scale) {
  if (GetVersion(in) != kVersion) return;
  int16_t r = 0, x = 0, y = 0;
  float sx = 0, sy = 0;
  if (!Get(in, r) || !Get(in, x) || !Get(in, y) || !Get(in, sx) || !Get(in, sy)) return;
  rotation = r;
  offset = {x, y};
  scale = {sx, sy};
}

// The product truncated toward zero and kept to 16 bits; out-of-range and
// NaN products (from stored scales) give 0 instead of undefined behaviour.
int16_t ScaledOffset(int16_t offset, float scale) {
  double product = static_cast<double>(offset) * static_cast<double>(scale);
  // Written as a negated range test because a NaN fails both comparisons and so ends up here as
  // well.
  if (!(product > -2147483648.0 && product < 2147483648.0)) return 0;
  // Going through 32 bits keeps the low 16 bits: 30000 scaled by 2 is 60000, which becomes -5536.
  return static_cast<int16_t>(static_cast<int32_t>(product));
}
}  // namespace

GTransformAttribute::GTransformAttribute(int16_t rotation, GShortPair offset, GFloatPair scale)
    : fRotation(rotation), fOffset(offset), fScale(scale) {}

// 18 is 4 for the version, 6 for the three 16-bit values and 8 for the two floats. It must change
// together with SaveTransform.
RWspace GTransformAttribute::BinaryStoreSize() const { return GAttribute::BinaryStoreSize() + 18; }
void GTransformAttribute::SaveToStream(RWvostream& s) const {
  GAttribute::SaveToStream(s);
  SaveTransform(s, fRotation, fOffset, fScale);
}
void GTransformAttribute::SaveToFile(RWFile& f) const {
  GAttribute::SaveToFile(f);
  SaveTransform(f, fRotation, fOffset, fScale);
}
void GTransformAttribute::RestoreFromStream(RWvistream& s) {
  GAttribute::RestoreFromStream(s);
  RestoreTransform(s, fRotation, fOffset, fScale);
}
void GTransformAttribute::RestoreFromFile(RWFile& f) {
  GAttribute::RestoreFromFile(f);
  RestoreTransform(f, fRotation, fOffset, fScale);
}

// The IsA check keeps a derived class from being equal to this one. Scales are compared exactly,
// so a NaN scale equals nothing except through the identity test at the top.
bool GTransformAttribute::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  auto* o = dynamic_cast<const GTransformAttribute*>(other);
  return o && o->IsA() == IsA() && MPersistentObject::IsEqualTo(o) && fRotation == o->fRotation &&
         fScale.x == o->fScale.x && fScale.y == o->fScale.y && fOffset.x == o->fOffset.x &&
         fOffset.y == o->fOffset.y;
}

uint32_t GTransformAttribute::Accept(GPeripheral* peripheral) {
  return peripheral ? peripheral->SetTransform(this) : 0;
}

// With outer offset 10 and scale 2, and inner offset 5 and scale 3, the result has offset 10 + 5 *
// 2 = 20 and scale 6. Rotations are added without reducing them to one turn, so 270 and 180 give
// 450. The caller receives a new object.
GTransformAttribute* GTransformAttribute::Compose(const GTransformAttribute& outer,
                                                  const GTransformAttribute& inner) {
  auto rotation = static_cast<int16_t>(outer.fRotation + inner.fRotation);
  GShortPair offset{
      static_cast<int16_t>(outer.fOffset.x + ScaledOffset(inner.fOffset.x, outer.fScale.x)),
      static_cast<int16_t>(outer.fOffset.y + ScaledOffset(inner.fOffset.y, outer.fScale.y))};
  GFloatPair scale{inner.fScale.x * outer.fScale.x, inner.fScale.y * outer.fScale.y};
  return new GTransformAttribute(rotation, offset, scale);
}
