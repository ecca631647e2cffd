// The root of every persistent object (stored form in persist.h).
#include "framework/object/persist/persist.h"

#include <atomic>
#include <cassert>

#include "framework/object/persist/composite.h"
#include "framework/object/persist/countptr.h"
#include "framework/object/persist/registry.h"
#include "platform/rw/rwfile.h"
#include "platform/rw/vstream.h"

namespace {
// Holds the next number to hand out, not the last one used. Relaxed ordering is enough in
// NextInstanceNumber because the atomic exchange alone keeps two threads from taking the same
// value, and no other data is published through the counter.
std::atomic<uint32_t> gInstanceCounter{0};

// Takes the counter's value and increments it; 0 is raised to 1 first.
uint32_t NextInstanceNumber() {
  uint32_t v = gInstanceCounter.load(std::memory_order_relaxed);
  uint32_t take;
  do {
    // A failed exchange reloads v, so take has to be worked out again on each pass. From 0 the
    // result is 1 and the counter becomes 2; from 0xFFFFFFFF that value is handed out, the counter
    // wraps to 0, and the next call answers 1 again. Numbers are therefore unique only until the
    // counter wraps or is set back.
    take = v == 0 ? 1 : v;
  } while (!gInstanceCounter.compare_exchange_weak(v, take + 1, std::memory_order_relaxed));
  return take;
}
}  // namespace

MPersistentObject::MPersistentObject() : fRefCount(-1), fKey(0), fInstance(NextInstanceNumber()) {}

MPersistentObject::MPersistentObject(const uint32_t* key)
    : fRefCount(-1), fKey(key ? *key : 0), fInstance(NextInstanceNumber()) {}

// A copy shares the original's instance number and takes none from the counter, so equal numbers
// do not mean the same object. The count restarts at -1 because nobody holds the new object yet.
MPersistentObject::MPersistentObject(const MPersistentObject& other)
    : RWCollectable(other), fRefCount(-1), fKey(other.fKey), fInstance(other.fInstance) {}

MPersistentObject& MPersistentObject::operator=(const MPersistentObject& other) {
  if (this != &other) {
    // fRefCount is left out on purpose: it describes who holds this object, which assigning new
    // contents does not change.
    fKey = other.fKey;
    fInstance = other.fInstance;
  }
  return *this;
}

MPersistentObject* MPersistentObject::NewSpecies() const { return new MPersistentObject(); }
MPersistentObject* MPersistentObject::Copy() const { return new MPersistentObject(*this); }
MPersistentObject::~MPersistentObject() = default;
// Three 4-byte words: version, key and instance number.
RWspace MPersistentObject::BinaryStoreSize() const { return 12; }

int MPersistentObject::CompareTo(const RWCollectable* other) const {
  return RWCollectable::CompareTo(other);
}

bool MPersistentObject::IsEqual(const RWCollectable* other) const {
  // Requires the exact same class before IsEqualTo runs. As IsEqualTo is virtual, a class that
  // overrides it to compare its own part changes this result too.
  if (!other || IsA() != other->IsA()) return false;
  auto* o = dynamic_cast<const MPersistentObject*>(other);
  return o && IsEqualTo(o);
}

void MPersistentObject::RestoreFromStream(RWvistream& s) {
  RWCollectable::RestoreFromStream(s);
  uint32_t version = 0;
  s >> version;
  if (s.fail() || version != ClassVersion()) return;
  int32_t key = 0;
  uint32_t instance = 0;
  // Both values go into locals first, so a read that fails halfway leaves the key and instance
  // number as they were.
  s >> key >> instance;
  if (s.fail()) return;
  fKey = static_cast<uint32_t>(key);
  // A stored 0 means no number was kept, as after ClearInstanceNumbers; the object then keeps the
  // one it already has, normally from its constructor.
  if (instance != 0) fInstance = instance;
}

void MPersistentObject::RestoreFromFile(RWFile& f) {
  RWCollectable::RestoreFromFile(f);
  uint32_t version = 0;
  if (!f.Read(version) || version != ClassVersion()) return;
  int32_t key = 0;
  uint32_t instance = 0;
  if (!f.Read(key) || !f.Read(instance)) return;
  fKey = static_cast<uint32_t>(key);
  if (instance != 0) fInstance = instance;
}

void MPersistentObject::SaveToStream(RWvostream& s) const {
  RWCollectable::SaveToStream(s);
  // The order must match RestoreFromStream. The key travels as signed: 0xFFFFFFFF is written as
  // -1, and the cast on reading turns it back into 0xFFFFFFFF.
  s << ClassVersion() << static_cast<int32_t>(fKey) << fInstance;
}

void MPersistentObject::SaveToFile(RWFile& f) const {
  RWCollectable::SaveToFile(f);
  f.Write(ClassVersion());
  f.Write(static_cast<int32_t>(fKey));
  f.Write(fInstance);
}

// The end of the chain that KV_DEFINE_ISKINDOF builds: each class tests its own id, then asks its
// base, until the call arrives here.
bool MPersistentObject::IsKindOf(RWClassID id) const { return id == kMPersistentObjectID; }
bool MPersistentObject::IsEqualTo(const MPersistentObject* other) const {
  // Null equals nothing, so IsNotEqualTo(nullptr) answers true.
  return other && fKey == other->fKey;
}
bool MPersistentObject::IsNotEqualTo(const MPersistentObject* other) const {
  return !IsEqualTo(other);
}
// The defaults for an object without children: adding ignores the argument, which is neither held
// nor deleted, while removing, replacing and finding counted children answer null, 0 or an empty
// pointer.
void MPersistentObject::AddChild(MPersistentObject*) {}
void MPersistentObject::InsertChildFirst(MPersistentObject*) {}
MPersistentObject* MPersistentObject::RemoveDescendant(const MPersistentObject*) { return nullptr; }
MPersistentObject* MPersistentObject::RemoveDescendantByKey(const uint32_t*) { return nullptr; }
MPersistentObject* MPersistentObject::RemoveDescendantByClass(const RWClassID*) { return nullptr; }
int MPersistentObject::ReplaceDescendantByKey(const uint32_t*, const MPersistentObject*) {
  return 0;
}
int MPersistentObject::ReplaceDescendantByClass(const RWClassID*, const MPersistentObject*) {
  return 0;
}
int MPersistentObject::ReplaceDescendant(const MPersistentObject*, const MPersistentObject*) {
  return 0;
}
int MPersistentObject::ReplaceDescendantKindOf(const RWClassID*, const MPersistentObject*) {
  return 0;
}
void MPersistentObject::AddCounted(const GCountedPtr&) {}
void MPersistentObject::InsertCountedFirst(const GCountedPtr&) {}
GCountedPtr MPersistentObject::FindCounted(const MPersistentObject*) { return GCountedPtr(); }
GCountedPtr MPersistentObject::FindCountedByKey(const uint32_t*) { return GCountedPtr(); }
GCountedPtr MPersistentObject::FindCountedByClass(const RWClassID*) { return GCountedPtr(); }
int MPersistentObject::ReplaceCountedByKey(const uint32_t*, const GCountedPtr&) { return 0; }
int MPersistentObject::ReplaceCountedByClass(const RWClassID*, const GCountedPtr&) { return 0; }
void MPersistentObject::RemoveAllChildren() {}

// The root's searches test this object alone. A null key or id matches nothing.
MPersistentObject* MPersistentObject::FindByKey(const uint32_t* key) {
  return key && fKey == *key ? this : nullptr;
}
MPersistentObject* MPersistentObject::FindByClass(const RWClassID* id) {
  // Compares the exact class id, whereas FindKindOf also accepts the ids of base classes.
  return id && IsA() == *id ? this : nullptr;
}
MPersistentObject* MPersistentObject::FindEqual(const MPersistentObject* obj) {
  return IsEqualTo(obj) ? this : nullptr;
}
MPersistentObject* MPersistentObject::FindKindOf(const RWClassID* id) {
  return id && IsKindOf(*id) ? this : nullptr;
}

MPersistentComposite* MPersistentObject::CollectByClass(const RWClassID* id,
                                                        MPersistentComposite* result) {
  // Appends to the caller's composite and hands the same pointer back, match or not, so one result
  // can be passed through many objects.
  if (result && id && IsA() == *id) result->AddChild(this);
  return result;
}
MPersistentComposite* MPersistentObject::CollectByKey(const uint32_t* key,
                                                      MPersistentComposite* result) {
  if (result && key && fKey == *key) result->AddChild(this);
  return result;
}
MPersistentComposite* MPersistentObject::CollectKindOf(const RWClassID* id,
                                                       MPersistentComposite* result) {
  if (result && id && IsKindOf(*id)) result->AddChild(this);
  return result;
}

namespace {
// Called only after a match, so a failed FindAll* allocates nothing and answers null rather than
// an empty composite.
MPersistentComposite* Holding(MPersistentObject* obj) {
  auto* result = new MPersistentComposite();
  result->AddChild(obj);
  return result;
}
}  // namespace

MPersistentComposite* MPersistentObject::FindAllByKey(const uint32_t* key) {
  return key && fKey == *key ? Holding(this) : nullptr;
}
MPersistentComposite* MPersistentObject::FindAllByClass(const RWClassID* id) {
  return id && IsA() == *id ? Holding(this) : nullptr;
}
MPersistentComposite* MPersistentObject::FindAllKindOf(const RWClassID* id) {
  return id && IsKindOf(*id) ? Holding(this) : nullptr;
}

GCountedPtr MPersistentObject::MatchKeyCounted(const uint32_t* key) {
  return key && fKey == *key ? GCountedPtr(this) : GCountedPtr();
}
GCountedPtr MPersistentObject::MatchClassCounted(const RWClassID* id) {
  return id && IsA() == *id ? GCountedPtr(this) : GCountedPtr();
}
GCountedPtr MPersistentObject::MatchEqualCounted(const MPersistentObject* obj) {
  return IsEqualTo(obj) ? GCountedPtr(this) : GCountedPtr();
}

// Null marks a leaf. DeepCopy and ClearInstanceNumbers ask this before iterating, so a class that
// answers non-null here must also override CreateIterator, or its children are never visited.
MPersistentObject* MPersistentObject::AsComposite() { return nullptr; }
uint32_t MPersistentObject::InstanceNumber() const { return fInstance; }
uint32_t MPersistentObject::Count() const { return 1; }
uint32_t MPersistentObject::NodeCount() const { return 1; }
std::unique_ptr<GIterator> MPersistentObject::CreateIterator() {
  return std::make_unique<GIterator>(nullptr);
}
RWClassID MPersistentObject::TypeId() const { return IsA(); }

MPersistentObject* MPersistentObject::DeepCopy() const {
  auto* self = const_cast<MPersistentObject*>(this);  // AsComposite and iteration are not const
  // A leaf goes through Copy and keeps its instance number. A composite is built by NewSpecies
  // instead, so its copy normally gets a new number and needs the key set by hand.
  if (!self->AsComposite()) return Copy();
  MPersistentObject* copy = NewSpecies();
  copy->SetKey(fKey);
  std::unique_ptr<GIterator> it = self->CreateIterator();
  while (it->Next()) {
    MPersistentObject* child = it->Current();
    // The recursion gives the new tree its own child objects instead of pointers into the old one.
    if (child) copy->AddChild(child->DeepCopy());
  }
  return copy;
}

void MPersistentObject::ClearInstanceNumbers() {
  fInstance = 0;
  if (!AsComposite()) return;
  std::unique_ptr<GIterator> it = CreateIterator();
  while (it->Next()) {
    // An entry is either a plain child or one held by a counted pointer, which is tried when
    // Current answers null. A counted child is cleared in place, so its other holders see the 0 as
    // well.
    if (MPersistentObject* child = it->Current()) {
      child->ClearInstanceNumbers();
    } else if (GCountedPtr held = it->CurrentCounted()) {
      held->ClearInstanceNumbers();
    }
  }
}

int32_t MPersistentObject::ReferenceCount() const {
  // The const_cast is needed because std::atomic_ref is made here over a non-const int32_t; the
  // load changes nothing.
  return std::atomic_ref<int32_t>(const_cast<int32_t&>(fRefCount)).load();
}
void MPersistentObject::AddReference() { std::atomic_ref<int32_t>(fRefCount).fetch_add(1); }
int32_t MPersistentObject::RemoveReference() {
  // Answers the old value: with two holders the count is 1, the first release answers 1 and the
  // last answers 0, leaving -1. An answer of 0 thus tells the caller it was the last holder.
  return std::atomic_ref<int32_t>(fRefCount).fetch_sub(1);
}
void MPersistentObject::SetReferenceCount(int32_t count) {
  std::atomic_ref<int32_t>(fRefCount).store(count);
}

uint32_t MPersistentObject::GetInstanceCounter() { return gInstanceCounter.load(); }
// After setting 5 the next new object gets 5; after setting 0 it gets 1.
void MPersistentObject::SetInstanceCounter(uint32_t value) { gInstanceCounter.store(value); }

namespace kvobject_detail {
RWCollectable* ReadChecked(RWvistream& s, bool (*accept)(const RWCollectable*)) {
  // Registration has to be done before the first read; this checks it only in builds with
  // assertions enabled.
  assert(ObjectClassesRegistered());
  bool fresh = false;
  RWCollectable* obj = RWReadObject(s, &fresh);
  // Null is passed on without asking accept or rejecting the stream.
  if (!obj || accept(obj)) return obj;
  // Only an object created by this read is deleted. One that was restored earlier may already be
  // in use elsewhere, so it is left alone, though the restore is still rejected.
  if (fresh) delete obj;
  RWRejectObject(s);
  return nullptr;
}

RWCollectable* ReadChecked(RWFile& f, bool (*accept)(const RWCollectable*)) {
  assert(ObjectClassesRegistered());
  bool fresh = false;
  RWCollectable* obj = RWReadObject(f, &fresh);
  if (!obj || accept(obj)) return obj;
  if (fresh) delete obj;
  RWRejectObject(f);
  return nullptr;
}
}  // namespace kvobject_detail

namespace {
bool IsPersistent(const RWCollectable* o) {
  return dynamic_cast<const MPersistentObject*>(o) != nullptr;
}
}  // namespace

bool MPersistentObject::VersionOk(RWvistream& s) {
  uint32_t version = 0;
  s >> version;
  // Consumes the version word even when it does not match. ClassVersion is static, so the root's
  // value is compared whichever derived class makes the call.
  return !s.fail() && version == ClassVersion();
}

bool MPersistentObject::VersionOk(RWFile& f) {
  uint32_t version = 0;
  return f.Read(version) && version == ClassVersion();
}

void MPersistentObject::ReadFromStream(RWvistream& s, MPersistentObject*& out) {
  // Overwrites out in every case without deleting what it pointed to before.
  out = dynamic_cast<MPersistentObject*>(kvobject_detail::ReadChecked(s, IsPersistent));
}

void MPersistentObject::ReadFromFile(RWFile& f, MPersistentObject*& out) {
  out = dynamic_cast<MPersistentObject*>(kvobject_detail::ReadChecked(f, IsPersistent));
}
