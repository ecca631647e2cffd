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

// The stream form names the class before the object's parts: the first
// object made for the reference must be of the kind before it is restored;
// its parts then pass the filter that stands outside.
struct KindRule {
  RWClassID fKind;
  KindRule* fOuter;
  const RWRestoreFilter* fFilter = nullptr;
  bool fDecided = false;
};
thread_local KindRule* tRule = nullptr;

bool AdmitOfKind(const RWCollectable* made);

bool Admit(KindRule* rule, const RWCollectable* made) {
  if (!rule) return true;
  if (!rule->fDecided) {
    rule->fDecided = true;
    const auto* persistent = dynamic_cast<const MPersistentObject*>(made);
    if (!persistent || !persistent->IsKindOf(rule->fKind)) return false;
  }
  // A reference read inside an allowed object stands in front of that
  // object's rule.
  const RWMakeFilter outer = rule->fFilter->Outer();
  if (outer == &AdmitOfKind) return Admit(rule->fOuter, made);
  return !outer || outer(made);
}

bool AdmitOfKind(const RWCollectable* made) { return Admit(tRule, made); }

class KindScope {
 public:
  explicit KindScope(RWClassID kind) : fRule{kind, tRule}, fFilter(&AdmitOfKind) {
    fRule.fFilter = &fFilter;
    tRule = &fRule;
  }
  ~KindScope() { tRule = fRule.fOuter; }
  KindScope(const KindScope&) = delete;
  KindScope& operator=(const KindScope&) = delete;

 private:
  KindRule fRule;
  RWRestoreFilter fFilter;
};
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
  // Every failure of a restore below, of the input or of a stored form
  // that cannot be, is this reference's failure.
  try {
    return ReadObjectOfKind(f, id, out, fresh);
  } catch (const RWxmsg&) {
    out = nullptr;
    return Refuse(f);
  }
}

bool ReadAllowedObject(RWvistream& s, RWClassID id, MPersistentObject*& out, bool* fresh, bool) {
  try {
    KindScope kind(id);
    return ReadObjectOfKind(s, id, out, fresh);
  } catch (const RWxmsg&) {
    out = nullptr;
    if (fresh) *fresh = false;
    RWRejectObject(s);
    return false;
  }
}

}  // namespace kvpipe
