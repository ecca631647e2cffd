// The attribute state: the store rule and the merge (stored form in state.h).
#include "framework/pipeline/chain/state.h"

#include "framework/pipeline/chain/pipelineregistry.h"
#include "platform/rw/rwfile.h"
#include "platform/rw/vstream.h"

// Links the class registration in with any program that uses this unit.
[[maybe_unused]] __attribute__((used)) static void (*const kLinkRegistration)() =
    &RegisterPipelineClasses;

// Keeps attributes in a list where kind (TypeId) and key together identify a slot. AddChild and
// Merge both look a slot up through IndexOfKind; AddChild only swaps or appends the object, while
// Merge also flags what it brought in and descends into nested groups. Assign leads to Merge.
// Saving and restoring run the composite part first, then one version word.
KV_DEFINE_PERSISTENT(GState)
KV_DEFINE_ISKINDOF(GState, GAttributeComposite)

GState::GState() = default;
GState::GState(const uint32_t* key) : GAttributeComposite(key) {}
GState::GState(const GState& other) = default;
GState::~GState() = default;

RWspace GState::BinaryStoreSize() const { return GAttributeComposite::BinaryStoreSize() + 4; }

void GState::SaveToStream(RWvostream& s) const {
  GAttributeComposite::SaveToStream(s);
  s << ClassVersion();
}

void GState::SaveToFile(RWFile& f) const {
  GAttributeComposite::SaveToFile(f);
  f.Write(ClassVersion());
}

void GState::RestoreFromStream(RWvistream& s) {
  GAttributeComposite::RestoreFromStream(s);
  uint32_t version = 0;
  s >> version;
}

void GState::RestoreFromFile(RWFile& f) {
  GAttributeComposite::RestoreFromFile(f);
  // The value goes unused, but the read must stay: it moves the file past the word to where the
  // next part begins.
  uint32_t version = 0;
  f.Read(version);
}

size_t GState::IndexOfKind(RWClassID kind, uint32_t key) const {
  for (size_t i = 0; i < fChildren.Entries(); ++i) {
    // TypeId rather than IsA is compared, so classes that share a kind compete for one slot; empty
    // slots are passed over.
    const MPersistentObject* child = fChildren.Data()[i].Get();
    if (child && child->TypeId() == kind && child->GetKey() == key) return i;
  }
  return GCountedPtrVector::npos;
}

void GState::AddChild(MPersistentObject* child) {
  if (!child) return;
  GCountedPtr offered(child);  // released at the end unless stored
  size_t i = IndexOfKind(child->TypeId(), child->GetKey());
  if (i == GCountedPtrVector::npos) {
    GAttributeComposite::AddChild(child);
    return;
  }
  MPersistentObject* found = fChildren.Data()[i].Get();
  if (found == child || found->IsEqualTo(child)) return;
  // Writing into the slot keeps the order: a new pen for index 1 of 3 leaves indexes 0 and 2
  // alone.
  fChildren.Data()[i] = offered;
}

void GState::Assign(const GAttribute* other) {
  // The const is cast away because Merge sets flags on the objects it shares. An attribute that is
  // no state turns into null, which Merge ignores.
  Merge(dynamic_cast<GState*>(const_cast<GAttribute*>(other)));
}

void GState::Merge(GState* other) {
  if (!other || other == this) return;
  if (other->TypeId() != TypeId() || other->GetKey() != GetKey()) {
    size_t before = IndexOfKind(other->TypeId(), other->GetKey());
    MPersistentObject* old =
        before == GCountedPtrVector::npos ? nullptr : fChildren.Data()[before].Get();
    // Tested ahead of AddChild, which would drop an equal state and perhaps destroy it before
    // SetChanged below touches it.
    bool equal = old && (old == other || old->IsEqualTo(other));
    if (equal) return;
    AddChild(other);
    other->SetChanged(1);
    return;
  }
  // The other's children may be ours after a replace; walk a snapshot.
  GCountedPtrVector theirs(other->Children());
  for (size_t j = 0; j < theirs.Entries(); ++j) {
    MPersistentObject* object = theirs.Data()[j].Get();
    auto* attribute = dynamic_cast<GAttribute*>(object);
    if (!attribute) continue;
    size_t i = IndexOfKind(attribute->TypeId(), attribute->GetKey());
    if (i == GCountedPtrVector::npos) {
      fChildren.Append(theirs.Data()[j]);
      attribute->SetChanged(1);
      continue;
    }
    MPersistentObject* found = fChildren.Data()[i].Get();
    // Only an object whose own class is GState is merged into; a derived state is compared and
    // replaced as one attribute below.
    if (auto* nested = dynamic_cast<GState*>(found); nested && found->IsA() == kGStateID) {
      // Kind and key already match here, so the nested call goes straight to its attribute walk,
      // or returns at once when both are the same object.
      if (auto* inner = dynamic_cast<GState*>(attribute)) nested->Merge(inner);
      continue;
    }
    if (found != attribute && found->IsNotEqualTo(attribute)) {
      fChildren.Data()[i] = theirs.Data()[j];
      attribute->SetChanged(1);
    }
  }
}
