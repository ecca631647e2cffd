// The command list (stored form in cmdcomposite.h).
#include "framework/pipeline/commands/cmdcomposite.h"

#include "framework/pipeline/chain/state.h"
#include "framework/pipeline/commands/listforward.h"
#include "platform/rw/rwfile.h"
#include "platform/rw/vstream.h"

// Wraps a persistent composite in a command, so that a group of commands can be stored, compared
// and handed on as one. Additions and insertions pass a test for command classes before they reach
// the embedded list, and a restored list is filtered by the same test afterwards. Changes made
// through the command set the changed-by-processing flag; a complete restore clears it. The base
// command's part is written and read ahead of the version and the list.
KV_DEFINE_PERSISTENT(GCommandComposite)
KV_DEFINE_ISKINDOF(GCommandComposite, GCommand)

namespace {
constexpr uint32_t kVersion = 1;
}  // namespace

GCommandComposite::GCommandComposite(const uint32_t* key) : GCommand(key) {}
GCommandComposite::GCommandComposite(GState* bundle, const uint32_t* key) : GCommand(bundle, key) {}
// Copying the embedded composite shares its child objects, so a change to a part shows in both
// lists.
GCommandComposite::GCommandComposite(const GCommandComposite& other)
    : GCommand(other), fList(other.fList) {}

RWspace GCommandComposite::BinaryStoreSize() const {
  return GCommand::BinaryStoreSize() + 4 + fList.BinaryStoreSize();
}

void GCommandComposite::SaveToStream(RWvostream& s) const {
  GCommand::SaveToStream(s);
  s << kVersion;
  fList.SaveToStream(s);
}

void GCommandComposite::SaveToFile(RWFile& f) const {
  GCommand::SaveToFile(f);
  f.Write(kVersion);
  fList.SaveToFile(f);
}

namespace {
// Only commands may stay in a restored list.
void DropNonCommands(MPersistentComposite& list) {
  GCountedPtrVector& children = list.Children();
  // Walks from the end so that RemoveAt shifts only entries already seen. With strangers at 1 and
  // 2 of four, 2 goes first and 1 is still in place.
  for (size_t i = children.Entries(); i-- > 0;)
    if (!children.Data()[i] || !children.Data()[i]->IsKindOf(kGCommandID)) children.RemoveAt(i);
}
}  // namespace

void GCommandComposite::RestoreFromStream(RWvistream& s) {
  GCommand::RestoreFromStream(s);
  uint32_t version = 0;
  s >> version;
  // Leaves before the list and the flag are touched, so fList stays as it was.
  if (s.fail() || version != kVersion) return;
  fList.RestoreFromStream(s);
  DropNonCommands(fList);
  // Comes last, so that a freshly restored list counts as unchanged.
  SetChangedByProcessing(0);
}

void GCommandComposite::RestoreFromFile(RWFile& f) {
  GCommand::RestoreFromFile(f);
  uint32_t version = 0;
  if (!f.Read(version) || version != kVersion) return;
  fList.RestoreFromFile(f);
  DropNonCommands(fList);
  SetChangedByProcessing(0);
}

bool GCommandComposite::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  auto* o = dynamic_cast<const GCommandComposite*>(other);
  // The IsA test keeps a derived class from equalling a plain list with the same parts.
  return o && o->IsA() == IsA() && GCommand::IsEqualTo(o) && fList.IsEqualTo(&o->fList);
}

void GCommandComposite::AddChild(MPersistentObject* child) {
  if (!child) return;
  if (!child->IsKindOf(kGCommandID)) {
    // Taking hold and letting go destroys a stranger nobody else holds, so the caller must not use
    // the pointer afterwards.
    GCountedPtr discard(child);
    return;
  }
  fList.AddChild(child);
  SetChangedByProcessing(1);
}

void GCommandComposite::InsertChildFirst(MPersistentObject* child) {
  if (!child) return;
  if (!child->IsKindOf(kGCommandID)) {
    GCountedPtr discard(child);
    return;
  }
  fList.InsertChildFirst(child);
  SetChangedByProcessing(1);
}

// Sets the flag only for a true result, so a call that changed nothing leaves it alone.
#define KV_MARK_CHANGED(changed) \
  if (changed) SetChangedByProcessing(1)
KV_FORWARD_LIST_CHANGES(GCommandComposite, KV_MARK_CHANGED)
#undef KV_MARK_CHANGED
KV_FORWARD_LIST_FINDS(GCommandComposite)

MPersistentObject* GCommandComposite::AsComposite() { return this; }

int32_t GCommandComposite::MakeOwnCopy() {
  int32_t result = 1;
  GCountedPtrVector& children = fList.Children();
  // A failing part does not stop the loop: the later ones still make their copies and the answer
  // is 0. An empty list answers 1, and a nested list handles its own parts through the same
  // virtual call.
  for (size_t i = 0; i < children.Entries(); ++i)
    if (auto* command = dynamic_cast<GCommand*>(children.Data()[i].Get()))
      if (!command->MakeOwnCopy()) result = 0;
  return result;
}

uint16_t GCommandComposite::Accept(GPeripheral*) { return 0; }
