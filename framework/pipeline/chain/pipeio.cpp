// Typed object reads shared by the pipeline's stored forms.
#include "framework/pipeline/chain/pipeio.h"

#include <cassert>

#include "framework/object/persist/registry.h"

namespace kvpipe {
namespace {
// Reads an object reference from a stream or a file through one template and hands it out only if
// it is of the wanted kind; the two overloads below merely choose the source type.
template <class In>
bool ReadKind(In& in, RWClassID id, MPersistentObject*& out, bool* freshOut) {
  out = nullptr;
  if (freshOut) *freshOut = false;
  assert(ObjectClassesRegistered());
  bool fresh = false;
  RWCollectable* object = RWReadObject(in, &fresh);
  if (Failed(in)) return false;
  if (!object) return true;
  auto* persistent = dynamic_cast<MPersistentObject*>(object);
  if (persistent && persistent->IsKindOf(id)) {
    out = persistent;
    if (freshOut) *freshOut = fresh;
    return true;
  }
  // A fresh object has no other owner yet, so it is deleted here; an earlier one belongs to
  // whoever read it first.
  if (fresh) {
    delete object;
    RWRejectObject(in);
    return false;
  }
  return true;
}
}  // namespace

bool ReadObjectOfKind(RWvistream& s, RWClassID id, MPersistentObject*& out, bool* fresh) {
  return ReadKind(s, id, out, fresh);
}
bool ReadObjectOfKind(RWFile& f, RWClassID id, MPersistentObject*& out, bool* fresh) {
  return ReadKind(f, id, out, fresh);
}
}  // namespace kvpipe
