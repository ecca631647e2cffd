// The peripheral composite (stored form in peripheralcomposite.h).
#include "framework/pipeline/chain/peripheralcomposite.h"

#include <new>

#include "framework/object/settings/configuration.h"
#include "framework/pipeline/chain/peripheralproxy.h"
#include "framework/pipeline/chain/state.h"
#include "framework/pipeline/commands/command.h"
#include "framework/pipeline/commands/listforward.h"
#include "platform/rw/rwfile.h"
#include "platform/rw/vstream.h"

// Runs several child peripherals as one by passing each command through them in order, the result
// of one being the input of the next. A document start fixes which children take part; later
// commands go to that active list until a document end or job abort empties it. Two layers of
// state and configuration are kept: the own members here, and the merged objects in the
// GPeripheral part, which are rebuilt from the own ones and the children's. The composite observes
// its children, so adding or removing one must keep the registration and the merged configuration
// in step. Storing and restoring walk the same members in the same order.
KV_DEFINE_PERSISTENT(GPeripheralComposite)
KV_DEFINE_ISKINDOF(GPeripheralComposite, GPeripheral)

namespace {
// Restoring accepts just this value, so a change to the stored layout needs a new number here and
// a branch in both restore methods.
constexpr uint32_t kVersion = 1;
// A named object is needed because the GConfiguration constructor takes its key by address.
constexpr uint32_t kConfigKey = GPeripheral::kConfigurationKey;

// Null equals null and nothing else; the pointer test spares a content comparison when both sides
// share the object.
bool SameOrEqual(const MPersistentObject* a, const MPersistentObject* b) {
  if (!a || !b) return a == b;
  return a == b || a->IsEqualTo(b);
}

// Position counts: the same children in another order make the lists unequal.
bool ListsEqual(const MPersistentComposite& a, const MPersistentComposite& b) {
  const GCountedPtrVector& x = a.Children();
  const GCountedPtrVector& y = b.Children();
  if (x.Entries() != y.Entries()) return false;
  for (size_t i = 0; i < x.Entries(); ++i)
    if (!SameOrEqual(x.Data()[i].Get(), y.Data()[i].Get())) return false;
  return true;
}
}  // namespace

// A composite command counts as the class when a part of it is found inside, so a document start
// packed with other commands is still noticed by Process.
bool IsOrHolds(MPersistentObject* command, RWClassID id) {
  if (!command) return false;
  return command->IsA() == id || command->FindByClass(&id) != nullptr;
}

// Gives the composite its own empty states and configuration, separate from those in the
// GPeripheral part. The merge methods read these as their first source.
void GPeripheralComposite::InitOwnMembers() {
  fOwnCurrent = GCountedPtr(new GState(&kStateKey));
  fOwnSaved = GCountedPtr(new GState(&kStateKey));
  fOwnConfiguration = GCountedPtr(new GConfiguration(&kConfigKey));
}

GPeripheralComposite::GPeripheralComposite() : GPeripheralComposite(nullptr) {}

GPeripheralComposite::GPeripheralComposite(const uint32_t* key) : GPeripheral(key) {
  InitOwnMembers();
}

// The given state and configuration go to the GPeripheral part; the own members begin as fresh
// objects.
GPeripheralComposite::GPeripheralComposite(const RWWString& name, GState* initialState,
                                           GConfiguration* configuration, const uint32_t* key,
                                           const uint32_t* addOnListKey, uint32_t addOnKind,
                                           uint32_t addOnMode)
    : GPeripheral(name, initialState, configuration, key, addOnListKey, addOnKind, addOnMode) {
  InitOwnMembers();
}

GPeripheralComposite::GPeripheralComposite(const GPeripheralComposite& other)
    : GPeripheral(other),
      fOwnCurrent(other.fOwnCurrent),
      fOwnSaved(other.fOwnSaved),
      fOwnConfiguration(other.fOwnConfiguration),
      fChildren(other.fChildren),
      fActive(other.fActive) {}

GPeripheralComposite& GPeripheralComposite::operator=(const GPeripheralComposite& other) {
  // An equal source is skipped as well as the same object, so the present children then stay in
  // place and stay observed.
  if (this == &other || IsEqualTo(&other)) return *this;
  GPeripheral::operator=(other);
  // Unregistering has to come before the list is replaced, since afterwards the old children can
  // no longer be reached from here.
  for (size_t i = 0; i < fChildren.Children().Entries(); ++i)
    if (auto* p = dynamic_cast<GPeripheral*>(fChildren.Children().Data()[i].Get()))
      p->RemoveObserver(this);
  fOwnCurrent = other.fOwnCurrent;
  fOwnSaved = other.fOwnSaved;
  fOwnConfiguration = other.fOwnConfiguration;
  fChildren = other.fChildren;
  fActive = other.fActive;
  return *this;
}

// A child may outlive the composite through another counted reference, and would then notify a
// destroyed observer if it were still registered.
GPeripheralComposite::~GPeripheralComposite() {
  for (size_t i = 0; i < fChildren.Children().Entries(); ++i)
    if (auto* p = dynamic_cast<GPeripheral*>(fChildren.Children().Data()[i].Get()))
      p->RemoveObserver(this);
}

GState* GPeripheralComposite::GetOwnCurrentState() const {
  return static_cast<GState*>(fOwnCurrent.Get());
}
GState* GPeripheralComposite::GetOwnSavedState() const {
  return static_cast<GState*>(fOwnSaved.Get());
}
GConfiguration* GPeripheralComposite::GetOwnConfiguration() const {
  return static_cast<GConfiguration*>(fOwnConfiguration.Get());
}

RWspace GPeripheralComposite::BinaryStoreSize() const {
  // The 4 is the version word. The sum has to cover exactly what the save methods write, so a new
  // stored member belongs in both.
  return GPeripheral::BinaryStoreSize() + 4 + fChildren.BinaryStoreSize() +
         fOwnCurrent.BinaryStoreSize() + fOwnSaved.BinaryStoreSize() +
         fOwnConfiguration.BinaryStoreSize();
}

void GPeripheralComposite::SaveToStream(RWvostream& s) const {
  // The GPeripheral part comes first and the version word follows it, because the version covers
  // this class's part alone.
  GPeripheral::SaveToStream(s);
  s << kVersion;
  fChildren.SaveToStream(s);
  fOwnCurrent.SaveToStream(s);
  fOwnSaved.SaveToStream(s);
  fOwnConfiguration.SaveToStream(s);
}

void GPeripheralComposite::SaveToFile(RWFile& f) const {
  GPeripheral::SaveToFile(f);
  f.Write(kVersion);
  fChildren.SaveToFile(f);
  fOwnCurrent.SaveToFile(f);
  fOwnSaved.SaveToFile(f);
  fOwnConfiguration.SaveToFile(f);
}

void GPeripheralComposite::RestoreFromStream(RWvistream& s) {
  GPeripheral::RestoreFromStream(s);
  uint32_t version = 0;
  s >> version;
  // On a failed read or another version the members below keep their present values, and no
  // further bytes are taken from the stream.
  if (!s.good() || version != kVersion) return;
  fChildren.RestoreFromStream(s);
  fOwnCurrent.RestoreFromStream(s);
  fOwnSaved.RestoreFromStream(s);
  fOwnConfiguration.RestoreFromStream(s);
}

void GPeripheralComposite::RestoreFromFile(RWFile& f) {
  GPeripheral::RestoreFromFile(f);
  uint32_t version = 0;
  // Same rule as for the stream, but here the read itself reports failure.
  if (!f.Read(version) || version != kVersion) return;
  fChildren.RestoreFromFile(f);
  fOwnCurrent.RestoreFromFile(f);
  fOwnSaved.RestoreFromFile(f);
  fOwnConfiguration.RestoreFromFile(f);
}

bool GPeripheralComposite::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  if (!other || other->IsA() != IsA() || !GPeripheral::IsEqualTo(other)) return false;
  auto* o = static_cast<const GPeripheralComposite*>(other);
  // The own members are compared by identity, the lists by content: two composites with separate
  // but equal own states are different. The pointer tests come first as they are cheap and can
  // spare the walk through the children.
  return fOwnCurrent.Get() == o->fOwnCurrent.Get() && fOwnSaved.Get() == o->fOwnSaved.Get() &&
         fOwnConfiguration.Get() == o->fOwnConfiguration.Get() && ListsEqual(fActive, o->fActive) &&
         ListsEqual(fChildren, o->fChildren);
}

void GPeripheralComposite::AddChild(MPersistentObject* child) {
  if (!child) return;
  auto* peripheral = child->IsKindOf(kGPeripheralID) ? dynamic_cast<GPeripheral*>(child) : nullptr;
  if (!peripheral) {
    // A negative count means that nobody holds the object, so it would leak if it were merely
    // ignored. A held one is left to its holders.
    if (child->ReferenceCount() < 0) delete child;
    return;
  }
  fChildren.AddChild(peripheral);
  // Registration lets a later change in the child lead to a rebuild of the merged configuration
  // here; the call after it takes in the child's present configuration.
  peripheral->AddObserver(this);
  NotifyChanged(this);
}

// Shared last step of the three removals. The object handed back may be a copy that differs from
// the child once observed, so it is unregistered in its own right; the merged configuration is
// then rebuilt without it. Null passes through with no notification.
MPersistentObject* GPeripheralComposite::AfterRemove(MPersistentObject* removed) {
  if (auto* p = removed ? dynamic_cast<GPeripheral*>(removed) : nullptr) {
    p->RemoveObserver(this);
    NotifyChanged(this);
  }
  return removed;
}

MPersistentObject* GPeripheralComposite::RemoveDescendant(const MPersistentObject* obj) {
  if (!obj || !obj->IsKindOf(kGPeripheralID)) return nullptr;
  // The child is unregistered first: a shared child comes back as a copy.
  auto* original = const_cast<GPeripheral*>(dynamic_cast<const GPeripheral*>(obj));
  MPersistentObject* removed = fChildren.RemoveDescendant(obj);
  if (removed && original) original->RemoveObserver(this);
  return AfterRemove(removed);
}

MPersistentObject* GPeripheralComposite::RemoveDescendantByKey(const uint32_t* key) {
  // The child is looked up before the removal, because afterwards the list no longer leads to it
  // and the returned object may be a copy.
  MPersistentObject* found = fChildren.FindByKey(key);
  auto* original = found ? dynamic_cast<GPeripheral*>(found) : nullptr;
  MPersistentObject* removed = fChildren.RemoveDescendantByKey(key);
  if (removed && original) original->RemoveObserver(this);
  return AfterRemove(removed);
}

MPersistentObject* GPeripheralComposite::RemoveDescendantByClass(const RWClassID* id) {
  MPersistentObject* found = fChildren.FindByClass(id);
  auto* original = found ? dynamic_cast<GPeripheral*>(found) : nullptr;
  MPersistentObject* removed = fChildren.RemoveDescendantByClass(id);
  // Nothing is unregistered when the removal yields null, since the child is then still in the
  // list.
  if (removed && original) original->RemoveObserver(this);
  return AfterRemove(removed);
}

KV_FORWARD_CHILD_REPLACES(GPeripheralComposite, fChildren, KV_NO_FLAG)

void GPeripheralComposite::RemoveAllChildren() {
  // The children are unregistered while the list still holds them; emptying it may destroy those
  // with no other holder.
  for (size_t i = 0; i < fChildren.Children().Entries(); ++i)
    if (auto* p = dynamic_cast<GPeripheral*>(fChildren.Children().Data()[i].Get()))
      p->RemoveObserver(this);
  fChildren.RemoveAllChildren();
}

KV_FORWARD_CHILD_FINDS(GPeripheralComposite, fChildren)
MPersistentObject* GPeripheralComposite::AsComposite() { return fChildren.AsComposite(); }
std::unique_ptr<GIterator> GPeripheralComposite::CreateIterator() {
  return fChildren.CreateIterator();
}

MPersistentObject* GPeripheralComposite::DeepCopy() const {
  auto* copy = static_cast<GPeripheralComposite*>(Copy());
  // The copy must neither share nor observe this composite's children.
  copy->fChildren.RemoveAllChildren();
  copy->fActive.RemoveAllChildren();
  // The calls are qualified to reach the GPeripheral part alone. The overrides here would also
  // store the merged states as the copy's own ones, which are copied separately below.
  copy->GPeripheral::SetCurrentState(static_cast<GState*>(GetCurrentState()->DeepCopy()));
  copy->GPeripheral::SetSavedState(static_cast<GState*>(GetSavedState()->DeepCopy()));
  copy->fOwnCurrent = GCountedPtr(fOwnCurrent ? fOwnCurrent->DeepCopy() : nullptr);
  copy->fOwnSaved = GCountedPtr(fOwnSaved ? fOwnSaved->DeepCopy() : nullptr);
  copy->fOwnConfiguration =
      GCountedPtr(fOwnConfiguration ? fOwnConfiguration->DeepCopy() : nullptr);
  // Going through AddChild makes the copy observe its new children.
  for (size_t i = 0; i < fChildren.Children().Entries(); ++i)
    if (MPersistentObject* child = fChildren.Children().Data()[i].Get())
      copy->AddChild(child->DeepCopy());
  // Needed even without children: the merged configuration must be refilled from the copy's new
  // own configuration.
  copy->NotifyChanged(copy);
  return copy;
}

GCountedPtr GPeripheralComposite::Process(const GCountedPtr& command) {
  GCountedPtr result(command);
  if (IsOrHolds(result.Get(), kGDocumentStartID)) {
    // Add-ons are installed before the snapshot is taken, so that whatever this puts into the
    // child list also sees the document start.
    InstallAddOns(*this);
    fActive.RemoveAllChildren();
    // Walk a snapshot: a child may change the list while it works.
    GCountedPtrVector children(fChildren.Children());
    for (size_t i = 0; i < children.Entries(); ++i) {
      auto* child = dynamic_cast<GPeripheral*>(children.Data()[i].Get());
      if (!child || !child->IsEnabled()) continue;
      result = child->Process(result);
      // Enabled is asked again because a child may switch itself off while handling the start.
      // With children A, B and C, where B switches itself off, the active list becomes A, C;
      // enabling B later has no effect until the next document start.
      if (child->IsEnabled()) fActive.Children().Append(GCountedPtr(child));
    }
    return result;
  }
  {
    // The snapshot is let go before the add-ons are removed below.
    GCountedPtrVector active(fActive.Children());
    for (size_t i = 0; i < active.Entries(); ++i) {
      auto* child = dynamic_cast<GPeripheral*>(active.Data()[i].Get());
      // A child disabled during the document is passed over but keeps its place, so it takes
      // commands again once enabled.
      if (!child || !child->IsEnabled()) continue;
      result = child->Process(result);
      // Null, a no-command or an error ends the chain: the children further down don't see the
      // command. The null test must precede the class query.
      if (!result) return result;
      RWClassID id = result->IsA();
      if (id == kGNoCommandID || id == kGErrorCommandID) return result;
    }
  }
  // The test looks at what the children returned, not at the command that came in.
  if (IsOrHolds(result.Get(), kGDocumentEndID) || IsOrHolds(result.Get(), kGJobAbortID)) {
    // The active list lets go first, so each proxy is its own last holder
    // and hands its add-on back itself.
    fActive.RemoveAllChildren();
    RemoveAddOns(*this);
  }
  return result;
}

void GPeripheralComposite::SetSavedState(GState* state) {
  if (!state) return;
  // The merged and the own saved state become the same object here, unlike in ShareMergedStates,
  // which sets the GPeripheral part alone.
  GPeripheral::SetSavedState(state);
  fOwnSaved = GCountedPtr(state);
}

void GPeripheralComposite::SetCurrentState(GState* state) {
  if (!state) return;
  GPeripheral::SetCurrentState(state);
  fOwnCurrent = GCountedPtr(state);
}

void GPeripheralComposite::SetConfiguration(GConfiguration* configuration) {
  if (!configuration) return;
  // Only the own configuration is replaced; the merged one is refilled by the notification. That
  // runs even for the same object, so changes made inside it are picked up.
  if (configuration != fOwnConfiguration.Get()) fOwnConfiguration = GCountedPtr(configuration);
  NotifyChanged(this);
}

GState* GPeripheralComposite::TakeSavedState() { return GPeripheral::TakeSavedState(); }

GState* GPeripheralComposite::TakeCurrentState() { return GPeripheral::TakeCurrentState(); }

GConfiguration* GPeripheralComposite::TakeConfiguration() {
  GConfiguration* config = GetOwnConfiguration();
  // A count of 0 means this composite is the sole holder, so the object itself can be handed over;
  // -1 then marks it as held by nobody. With a higher count others still use it, and the caller
  // gets a copy instead.
  if (config && config->ReferenceCount() == 0) {
    fOwnConfiguration.Detach();
    config->SetReferenceCount(-1);
  } else if (config) {
    config = static_cast<GConfiguration*>(config->Copy());
    fOwnConfiguration.Release();
  }
  // A fresh, empty configuration takes its place, so the own member is never left null here.
  fOwnConfiguration = GCountedPtr(new GConfiguration(&kConfigKey));
  NotifyChanged(this);
  return config;
}

void GPeripheralComposite::ResetState() {
  GCountedPtrVector children(fChildren.Children());
  for (size_t i = 0; i < children.Entries(); ++i)
    if (auto* child = dynamic_cast<GPeripheral*>(children.Data()[i].Get())) child->ResetState();
  fOwnSaved = GCountedPtr(GetSavedState());
  // The current state is a deep copy, so later changes to it leave the saved state as it was.
  fOwnCurrent = GCountedPtr(fOwnSaved ? fOwnSaved->DeepCopy() : new GState(&kStateKey));
  GPeripheral::ResetState();
}

void GPeripheralComposite::RebuildConfiguration() {
  GConfiguration* merged = GPeripheral::GetConfiguration();
  if (!merged) return;
  // The merged object is emptied and refilled rather than replaced, so holders of it see the new
  // contents.
  merged->RemoveAllChildren();
  if (fOwnConfiguration) merged->AddChild(fOwnConfiguration.Get());
  for (size_t i = 0; i < fChildren.Children().Entries(); ++i) {
    auto* child = dynamic_cast<GPeripheral*>(fChildren.Children().Data()[i].Get());
    GConfiguration* config = child ? child->GetConfiguration() : nullptr;
    // The identity test keeps the merged configuration from becoming its own child.
    if (config && config != merged) merged->AddChild(config);
  }
}

void GPeripheralComposite::ShareMergedStates() {
  auto* current = new GState(&kStateKey);
  auto* saved = new GState(&kStateKey);
  // These references keep both new states alive until the last child has been given them, whatever
  // the setters do.
  GCountedPtr holdCurrent(current);
  GCountedPtr holdSaved(saved);
  if (GState* own = GetOwnCurrentState()) current->Merge(own);
  if (GState* own = GetOwnSavedState()) saved->Merge(own);
  GCountedPtrVector children(fChildren.Children());
  for (size_t i = 0; i < children.Entries(); ++i) {
    auto* child = dynamic_cast<GPeripheral*>(children.Data()[i].Get());
    if (!child) continue;
    if (GState* s = child->GetCurrentState(); s && s != current) current->Merge(s);
    if (GState* s = child->GetSavedState(); s && s != saved) saved->Merge(s);
  }
  // Qualified so that the own states stay apart from the merged ones; the next merge again starts
  // from the own ones.
  GPeripheral::SetCurrentState(current);
  GPeripheral::SetSavedState(saved);
  ClearGroupCache();
  for (size_t i = 0; i < children.Entries(); ++i) {
    auto* child = dynamic_cast<GPeripheral*>(children.Data()[i].Get());
    if (!child) continue;
    // These calls are virtual: a child that is itself a composite also takes the shared state as
    // its own.
    child->SetSavedState(saved);
    child->SetCurrentState(current);
  }
}

void GPeripheralComposite::NotifyChanged(GPeripheral* changed) {
  // The rebuild comes first so that an observer that asks for the configuration in reply sees the
  // new contents.
  RebuildConfiguration();
  GPeripheral::NotifyChanged(changed);
}

int32_t GPeripheralComposite::AllowsPageScaling() {
  for (size_t i = 0; i < fChildren.Children().Entries(); ++i) {
    auto* child = dynamic_cast<GPeripheral*>(fChildren.Children().Data()[i].Get());
    // One child with any answer but 1 is enough to forbid scaling. Disabled children are asked
    // too, and an empty composite allows it.
    if (child && child->AllowsPageScaling() != 1) return 0;
  }
  return 1;
}

float* GPeripheralComposite::GetScaleFactors(float* result, GState* documentState,
                                             GState* pageState, uint32_t pageNumber,
                                             uint32_t* extra) {
  float x = 1.0f;
  float y = 1.0f;
  for (size_t i = 0; i < fChildren.Children().Entries(); ++i) {
    auto* child = dynamic_cast<GPeripheral*>(fChildren.Children().Data()[i].Get());
    if (!child || !child->IsEnabled()) continue;
    float factors[2] = {1.0f, 1.0f};
    child->GetScaleFactors(factors, documentState, pageState, pageNumber, extra);
    // Factors multiply: children giving 0.5 and 0.5 yield 0.25 on that axis. A child that leaves
    // its factors alone counts as 1, and so does an empty list. The caller's array must have room
    // for two floats.
    x *= factors[0];
    y *= factors[1];
    // Once both products are 0 further factors can't alter them; with one axis still non-zero the
    // walk goes on.
    if (x == 0.0f && y == 0.0f) break;
  }
  result[0] = x;
  result[1] = y;
  return result;
}

uint32_t GPeripheralComposite::GetProcessingFlags() {
  uint32_t flags = 0;
  for (size_t i = 0; i < fChildren.Children().Entries(); ++i) {
    auto* child = dynamic_cast<GPeripheral*>(fChildren.Children().Data()[i].Get());
    // Flags are joined bit by bit: 0x1 and 0x4 give 0x5. Disabled children add nothing.
    if (child && child->IsEnabled()) flags |= child->GetProcessingFlags();
  }
  return flags;
}

GPeripheral* GPeripheralComposite::FindChildPeripheral(uint32_t key) const {
  for (size_t i = 0; i < fChildren.Children().Entries(); ++i) {
    MPersistentObject* child = fChildren.Children().Data()[i].Get();
    // The first child with the key decides: if it is not a peripheral the answer is null, even
    // when a later child has the same key.
    if (child && child->GetKey() == key) return dynamic_cast<GPeripheral*>(child);
  }
  return nullptr;
}

#include "framework/object/persist/registry.h"
#include "framework/pipeline/chain/dynamiclibrary.h"
#include "framework/pipeline/chain/persistablenumber.h"
#include "framework/pipeline/filters/aafilter.h"
#include "framework/pipeline/printer/pjl.h"
#include "framework/pipeline/printer/printer.h"

// The chain's family: composites, printer, wrapper, proxy, filters and the
// small persistent values. Called from RegisterPipelineLibraryClasses.
void RegisterChainClasses() {
  KV_REGISTER_CLASS(GPeripheralComposite);
  KV_REGISTER_CLASS(GPrinter);
  KV_REGISTER_CLASS(GPJL);
  KV_REGISTER_CLASS(GPeripheralProxy);
  KV_REGISTER_CLASS(GDynamicLibrary);
  KV_REGISTER_CLASS(GPersistableLong);
  KV_REGISTER_CLASS(GPersistableULong);
  KV_REGISTER_CLASS(GAAFilter1);
  KV_REGISTER_CLASS(GAAFilter2);
}
