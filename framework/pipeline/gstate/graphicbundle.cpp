// The graphics bundle: fixed slots by key (stored form in graphicbundle.h).
#include "framework/pipeline/gstate/graphicbundle.h"

#include "framework/pipeline/chain/pipeio.h"

// Keeps a drawing's attributes as children of a state, using the child's key as the slot. The
// public store, take and get methods each bind one slot key and pass it to Store, Take or Get,
// which do the work through the state's child functions. Saving adds only a version word after the
// state's part. Both constructors and both restores force the bundle's own key to the same
// constant.
KV_DEFINE_PERSISTENT(GGraphicBundle)
KV_DEFINE_ISKINDOF(GGraphicBundle, GState)

using namespace kvpipe;

namespace {
constexpr uint32_t kVersion = 1;
constexpr uint32_t kBundleKey = kvkeys::kGraphicsGroup;
}  // namespace

GGraphicBundle::GGraphicBundle() : GState(&kBundleKey) {}
// The argument is dropped, so callers can't give the bundle another key.
GGraphicBundle::GGraphicBundle(const uint32_t*) : GState(&kBundleKey) {}
GGraphicBundle::GGraphicBundle(const GGraphicBundle& other) = default;

RWspace GGraphicBundle::BinaryStoreSize() const { return GState::BinaryStoreSize() + 4; }
void GGraphicBundle::SaveToStream(RWvostream& s) const {
  GState::SaveToStream(s);
  Put(s, kVersion);
}
void GGraphicBundle::SaveToFile(RWFile& f) const {
  GState::SaveToFile(f);
  Put(f, kVersion);
}
void GGraphicBundle::RestoreFromStream(RWvistream& s) {
  GState::RestoreFromStream(s);
  // Read only to move past the word; the value is not used.
  GetVersion(s);
  // The base restore may have brought in a different key from the stored data, so the fixed one is
  // set again afterwards.
  SetKey(kBundleKey);
}
void GGraphicBundle::RestoreFromFile(RWFile& f) {
  GState::RestoreFromFile(f);
  GetVersion(f);
  SetKey(kBundleKey);
}

RWClassID GGraphicBundle::TypeId() const { return kGGraphicBundleID; }

// A null attribute is ignored, so storing null does not empty a slot.
void GGraphicBundle::Store(GAttribute* attribute, uint32_t key) {
  if (!attribute) return;
  // Must come before AddChild, so that the state sees the slot's key and not the one the attribute
  // arrived with. The caller's object itself is changed.
  attribute->SetKey(key);
  AddChild(attribute);
}

GAttribute* GGraphicBundle::Take(uint32_t key) {
  // An empty slot ends here, before any removal is tried.
  if (!FindByKey(&key)) return nullptr;
  return dynamic_cast<GAttribute*>(RemoveDescendantByKey(&key));
}

// Leaves the attribute in place. Null means an empty slot or a child that is not a GAttribute.
GAttribute* GGraphicBundle::Get(uint32_t key) { return dynamic_cast<GAttribute*>(FindByKey(&key)); }

void GGraphicBundle::StoreBrush(GAttribute* a) { Store(a, kBrushKey); }
void GGraphicBundle::StoreCap(GAttribute* a) { Store(a, kCapKey); }
void GGraphicBundle::StoreClip(GAttribute* a) { Store(a, kClipKey); }
void GGraphicBundle::StoreFillMode(GAttribute* a) { Store(a, kFillModeKey); }
void GGraphicBundle::StoreJoint(GAttribute* a) { Store(a, kJointKey); }
void GGraphicBundle::StorePen(GAttribute* a) { Store(a, kPenKey); }
void GGraphicBundle::StoreRasterOperation(GAttribute* a) { Store(a, kRasterOperationKey); }
GAttribute* GGraphicBundle::TakeBrush() { return Take(kBrushKey); }
GAttribute* GGraphicBundle::TakeCap() { return Take(kCapKey); }
GAttribute* GGraphicBundle::TakeClip() { return Take(kClipKey); }
GAttribute* GGraphicBundle::TakeFillMode() { return Take(kFillModeKey); }
GAttribute* GGraphicBundle::TakeJoint() { return Take(kJointKey); }
GAttribute* GGraphicBundle::TakePen() { return Take(kPenKey); }
GAttribute* GGraphicBundle::TakeRasterOperation() { return Take(kRasterOperationKey); }
GAttribute* GGraphicBundle::GetBrush() { return Get(kBrushKey); }
GAttribute* GGraphicBundle::GetCap() { return Get(kCapKey); }
GAttribute* GGraphicBundle::GetClip() { return Get(kClipKey); }
GAttribute* GGraphicBundle::GetFillMode() { return Get(kFillModeKey); }
GAttribute* GGraphicBundle::GetJoint() { return Get(kJointKey); }
GAttribute* GGraphicBundle::GetPen() { return Get(kPenKey); }
GAttribute* GGraphicBundle::GetRasterOperation() { return Get(kRasterOperationKey); }
