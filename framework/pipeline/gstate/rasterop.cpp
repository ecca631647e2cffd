// The raster operation and the fill mode (stored forms in rasterop.h).
#include "framework/pipeline/gstate/rasterop.h"

#include "framework/pipeline/chain/peripheral.h"
#include "framework/pipeline/chain/pipeio.h"

// Stores, compares and dispatches two small graphics-state attributes. Each save or restore runs
// the base's part first and then a shared template, which works on a stream or a file alike.
// Accept passes the object to the peripheral's matching handler and returns its answer.
KV_DEFINE_PERSISTENT(GRasterOperation)
KV_DEFINE_PERSISTENT(GFillMode)
KV_DEFINE_ISKINDOF(GRasterOperation, GStateAttribute)
KV_DEFINE_ISKINDOF(GFillMode, GStateAttribute)

using namespace kvpipe;

namespace {
constexpr uint32_t kVersion = 1;

// Being one template for both outputs, it keeps the field order of the stream and file forms the
// same. RestoreRop must read in this order.
template <class Out>
void SaveRop(Out& out, uint16_t operation, int32_t mode) {
  Put(out, kVersion);
  Put(out, operation);
  Put(out, mode);
}
template <class In>
void RestoreRop(In& in, uint16_t& operation, int32_t& mode) {
  if (GetVersion(in) != kVersion) return;
  uint16_t op = 0;
  int32_t m = 0;
  // Both values are read before either is assigned. If the data ends after the operation, the
  // object keeps its old operation and mode rather than a mix of the two.
  if (!Get(in, op) || !Get(in, m)) return;
  operation = op;
  mode = m;
}
template <class Out>
void SaveMode(Out& out, int32_t mode) {
  Put(out, kVersion);
  Put(out, mode);
}
template <class In>
void RestoreMode(In& in, int32_t& mode) {
  if (GetVersion(in) != kVersion) return;
  int32_t m = 0;
  // A failed read keeps the present mode, 2 in a default object.
  if (Get(in, m)) mode = m;
}
}  // namespace

RWspace GRasterOperation::BinaryStoreSize() const {
  // Version 4, operation 2 and mode 4 bytes.
  return GStateAttribute::BinaryStoreSize() + 10;
}
void GRasterOperation::SaveToStream(RWvostream& s) const {
  GStateAttribute::SaveToStream(s);
  SaveRop(s, fOperation, fMode);
}
void GRasterOperation::SaveToFile(RWFile& f) const {
  GStateAttribute::SaveToFile(f);
  SaveRop(f, fOperation, fMode);
}
void GRasterOperation::RestoreFromStream(RWvistream& s) {
  GStateAttribute::RestoreFromStream(s);
  RestoreRop(s, fOperation, fMode);
}
void GRasterOperation::RestoreFromFile(RWFile& f) {
  GStateAttribute::RestoreFromFile(f);
  RestoreRop(f, fOperation, fMode);
}
bool GRasterOperation::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  auto* o = dynamic_cast<const GRasterOperation*>(other);
  // Keys take no part, unlike in GCap and GJoint: two operations stored under different keys can
  // be equal.
  return o && o->IsA() == IsA() && fOperation == o->fOperation && fMode == o->fMode;
}
uint32_t GRasterOperation::Accept(GPeripheral* peripheral) {
  // Without a peripheral nothing is dispatched and the answer is 0.
  return peripheral ? peripheral->SetRasterOperation(this) : 0;
}

// Version 4 and mode 4 bytes.
RWspace GFillMode::BinaryStoreSize() const { return GStateAttribute::BinaryStoreSize() + 8; }
void GFillMode::SaveToStream(RWvostream& s) const {
  GStateAttribute::SaveToStream(s);
  SaveMode(s, fMode);
}
void GFillMode::SaveToFile(RWFile& f) const {
  GStateAttribute::SaveToFile(f);
  SaveMode(f, fMode);
}
void GFillMode::RestoreFromStream(RWvistream& s) {
  GStateAttribute::RestoreFromStream(s);
  RestoreMode(s, fMode);
}
void GFillMode::RestoreFromFile(RWFile& f) {
  GStateAttribute::RestoreFromFile(f);
  RestoreMode(f, fMode);
}
bool GFillMode::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  auto* o = dynamic_cast<const GFillMode*>(other);
  // The key is ignored here too.
  return o && o->IsA() == IsA() && fMode == o->fMode;
}
uint32_t GFillMode::Accept(GPeripheral* peripheral) {
  return peripheral ? peripheral->SetFillMode(this) : 0;
}
