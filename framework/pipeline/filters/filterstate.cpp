// The page filters' work on command states.
#include "framework/pipeline/filters/filterstate.h"

#include "framework/object/paper/mediapool.h"
#include "framework/pipeline/chain/settinglookup.h"
#include "framework/pipeline/chain/state.h"
#include "framework/pipeline/commands/cmdcomposite.h"
#include "framework/pipeline/commands/nullcommand.h"
#include "framework/pipeline/gstate/graphicbundle.h"
#include "framework/pipeline/gstate/transform.h"
#include "platform/rw/collect.h"

namespace kvfilters {

// Reads and changes the attribute states that commands carry, on behalf of the page filters. A
// change takes the old attribute out, composes a new one and puts it back under the same key; raw
// pointers pass ownership between TakeTransform, Put and Dispose. Stored objects go through PartIn
// and PartOut, which work on whichever of stream or file they were built with.
GState* StateOf(const GCountedPtr& command) {
  auto* cmd = dynamic_cast<GCommand*>(command.Get());
  return cmd ? cmd->PeekState() : nullptr;
}

bool Value(GState* state, uint32_t key, int16_t& out) { return kvsettings::Value(state, key, out); }

GMedia* MediumAt(GState* state, uint32_t key) {
  return dynamic_cast<GMedia*>(kvsettings::Child(state, key));
}

MPersistentObject* ChildOfClass(GState* state, uint16_t classId) {
  if (!state) return nullptr;
  std::unique_ptr<GIterator> it = state->CreateIterator();
  // The class id has to match exactly, so an object of a derived class with its own id is passed
  // over. The first match wins.
  while (it && it->Next())
    if (MPersistentObject* child = it->Current(); child && child->IsA() == classId) return child;
  return nullptr;
}

GTransformAttribute* TransformOf(GState* state) {
  return dynamic_cast<GTransformAttribute*>(ChildOfClass(state, kGTransformAttributeID));
}

bool IsIdentity(const GTransformAttribute& t) {
  return t.GetRotation() == 0 && t.GetOffset().x == 0 && t.GetOffset().y == 0 &&
         t.GetScale().x == 1.0f && t.GetScale().y == 1.0f;
}

GTransformAttribute* TakeTransform(GState* state) {
  GTransformAttribute* found = TransformOf(state);
  if (!found) return nullptr;
  MPersistentObject* removed = state->RemoveDescendant(found);
  auto* transform = dynamic_cast<GTransformAttribute*>(removed);
  // Callers can only receive a transform, so anything else that came out is released here instead
  // of being lost.
  if (!transform) Dispose(removed);
  return transform;
}

void Dispose(MPersistentObject* object) {
  // A negative count means that no counted pointer holds the object; one that is still held is
  // left to its holders.
  if (object && object->ReferenceCount() < 0) delete object;
}

void Remove(GState* state, uint32_t key) { kvsettings::Destroy(state, key); }

// Ownership passes in both cases: without a state the attribute is released.
void Put(GState* state, MPersistentObject* attribute) {
  if (state)
    state->AddChild(attribute);
  else
    Dispose(attribute);
}

void ChainTransform(GState* state, const GTransformAttribute& filter) {
  GTransformAttribute* own = TakeTransform(state);
  if (!own) return;
  GTransformAttribute* chained = GTransformAttribute::Compose(filter, *own);
  // The key has to be copied before own is disposed of, which may delete it.
  chained->SetKey(own->GetKey());
  Dispose(own);
  Put(state, chained);
}

GCountedPtr WithTransform(const GCountedPtr& command, const GTransformAttribute& transform) {
  auto* bundle = new GGraphicBundle();
  bundle->AddChild(new GTransformAttribute(transform));
  auto* composite = new GCommandComposite();
  composite->AddChild(command.Get());
  // Only a temporary holds the null command here, so the composite's own hold on it must begin
  // inside this call.
  composite->AddChild(NullCarrying(bundle).Get());
  return GCountedPtr(composite);
}

MPersistentObject* PartIn::Object() {
  MPersistentObject* read = nullptr;
  if (!fOk) return nullptr;
  if (fStream) {
    MPersistentObject::ReadFromStream(*fStream, read);
    fOk = !fStream->fail();
  } else {
    MPersistentObject::ReadFromFile(*fFile, read);
    fOk = !fFile->Error();
  }
  // The object is handed back even when the read failed, so callers test Ok() before using it and
  // dispose of it either way.
  return read;
}

void PartOut::Object(const MPersistentObject* object) {
  if (fStream)
    RWWriteObject(*fStream, object);
  else
    RWWriteObject(*fFile, object);
}

void ReadMediumInto(PartIn& in, GMedia& target) {
  MPersistentObject* read = in.Object();
  if (auto* medium = dynamic_cast<GMedia*>(read); medium && in.Ok()) target = *medium;
  Dispose(read);
}

GCountedPtr NullCarrying(MPersistentObject* bundle) {
  GCountedPtr command(new GNullCommand());
  static_cast<GNullCommand*>(command.Get())->SetAttributes(bundle);
  return command;
}

}  // namespace kvfilters
