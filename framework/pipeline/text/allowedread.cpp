// Kind-checked object references.
#include "framework/pipeline/text/allowedread.h"

#include <memory>

#include "framework/pipeline/chain/pipeio.h"
#include "platform/rw/collect.h"
#include "platform/rw/factory.h"
#include "platform/rw/rwfile.h"
#include "platform/rw/vstream.h"

namespace kvpipe {
namespace {
constexpr uint16_t kFileReference = 0xFFFF;

bool Refuse(RWFile& f) {
  RWRejectObject(f);
  return false;
}
}  // namespace

bool ReadAllowedObject(RWFile& f, RWClassID id, MPersistentObject*& out, bool* fresh, bool outer) {
  out = nullptr;
  if (fresh) *fresh = false;
  const int64_t at = f.CurOffset();
  uint32_t magic = 0;
  uint16_t classId = 0;
  if (f.Error() || (outer && !f.Read(magic)) || !f.Read(classId)) return false;
  if (outer && magic != kRWFileMagic) return Refuse(f);
  if (classId != kFileReference) {
    // A default object of the class tells its kind without reading input.
    std::unique_ptr<RWCollectable> probe(RWFactory::Instance().Create(classId));
    auto* persistent = dynamic_cast<MPersistentObject*>(probe.get());
    if (!persistent || !persistent->IsKindOf(id)) return Refuse(f);
  }
  if (!f.SeekTo(at)) return Refuse(f);
  try {
    return ReadObjectOfKind(f, id, out, fresh);
  } catch (const RWExternalErr&) {
    return Refuse(f);
  }
}

bool ReadAllowedObject(RWvistream& s, RWClassID id, MPersistentObject*& out, bool* fresh, bool) {
  try {
    return ReadObjectOfKind(s, id, out, fresh);
  } catch (const RWExternalErr&) {
    out = nullptr;
    RWRejectObject(s);
    return false;
  }
}

}  // namespace kvpipe
