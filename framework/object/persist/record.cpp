// Records of a record file (stored form in record.h).
#include "framework/object/persist/record.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "framework/object/persist/ondisk.h"
#include "framework/object/persist/registry.h"
#include "platform/rw/rwfile.h"
#include "platform/rw/vstream.h"

namespace {

// Keeps the index of a record file: small records that remember an object's class id, instance
// number and key, and turn to the store passed in for the object itself. The typed calls pack
// their argument into a GRecordRequest for one virtual Take, Read or Replace, which a proxy passes
// on into its held composite and a composite record runs over its entries in order. Restoring
// needs a GRecordFileScope on the same thread and reads the record part before any derived part.
// Handles share records through an atomic count.
constexpr uint32_t kVersion = 1;
constexpr RWspace kNullReference = 6;
constexpr size_t kSmallestReference = 6;  // a null reference, the least an entry takes

// A depth rather than a flag, so that leaving an inner scope does not close the outer one. Being
// per thread, a scope opened on one thread does not permit restores on another.
thread_local int tRecordFileDepth = 0;

// The kinds a record file may hold (and every object inside them).
constexpr RWClassID kAllowedKinds[] = {
    kGCommandID,    // commands, graphics, command lists
    kGAttributeID,  // attributes, states, bundles' attributes
    kGGraphicBundleID,   kGFontID,   kGFontImpID,   kGFontMetricsID,  kGTextStringID,
    kGTextEscapementsID, kGBitmapID, kGBitmapImpID, kGPaletteTableID, kGPaintID,
    kGColorID,
};

// Kinds added at run time; hold the lock for every access to the list.
struct ExtraKinds {
  std::mutex lock;
  std::vector<RWClassID> kinds;
};
// Built on first use and not deleted, so the list stays usable while other statics are being
// destroyed at exit.
ExtraKinds& Extra() {
  static ExtraKinds* extra = new ExtraKinds();
  return *extra;
}

// These overloads give streams and files the same four operations, so that each stored part is
// written once as a template and both media keep the same layout.
bool Failed(RWvistream& s) { return s.fail(); }
bool Failed(RWFile& f) { return f.Error(); }
void Fail(RWvistream& s) { s.setstate(RWvios::failbit); }
void Fail(RWFile& f) { f.SetError(); }
template <class T>
bool Get(RWvistream& s, T& v) {
  s >> v;
  return !s.fail();
}
template <class T>
bool Get(RWFile& f, T& v) {
  return f.Read(v);
}
template <class T>
void Put(RWvostream& s, T v) {
  s << v;
}
template <class T>
void Put(RWFile& f, T v) {
  f.Write(v);
}

// The bytes an entry list may still take: a virtual stream cannot tell, a
// file can.
uint64_t BytesLeft(RWvistream&) { return UINT64_MAX; }
// A position at or past the end counts as 0 bytes left, since a negative difference would turn
// into a huge unsigned number.
uint64_t BytesLeft(RWFile& f) {
  int64_t left = f.Size() - f.CurOffset();
  return left > 0 ? static_cast<uint64_t>(left) : 0;
}

}  // namespace

bool InRecordFileScope() { return tRecordFileDepth > 0; }
GRecordFileScope::GRecordFileScope() { ++tRecordFileDepth; }
GRecordFileScope::~GRecordFileScope() { --tRecordFileDepth; }

// Plain composites and the non-persistent classes must match by exact id, so a class derived from
// them does not pass on that ground. The other kinds are tested with IsKindOf and let derived
// classes through. The object must not be null.
bool IsRecordFileClass(const RWCollectable* made) {
  if (made->IsA() == kMPersistentCompositeID) return true;
  auto* object = dynamic_cast<const MPersistentObject*>(made);
  if (!object) {
    RWClassID id = made->IsA();
    return id == kGRecordID || id == kGRecordProxyID || id == kGRecordCompositeID ||
           id == kGCountedPtrID;
  }
  if (object->IsKindOf(kMPersistentCompositeOnDiskID)) return true;
  for (RWClassID kind : kAllowedKinds)
    if (object->IsKindOf(kind)) return true;
  std::lock_guard<std::mutex> hold(Extra().lock);
  for (RWClassID kind : Extra().kinds)
    if (object->IsKindOf(kind)) return true;
  return false;
}

// The on-disk kinds are turned away before the general filter is asked, because that filter
// accepts on-disk composites.
bool IsRecordFileClassBesideProxies(const RWCollectable* made) {
  auto* object = dynamic_cast<const MPersistentObject*>(made);
  if (object && (object->IsKindOf(kMPersistentCompositeOnDiskID) ||
                 object->IsKindOf(kMPersistentCompositeOnDiskImpID) ||
                 object->IsKindOf(kGCommandCompositeOnDiskID)))
    return false;
  return IsRecordFileClass(made);
}

// A kind already listed is not added again, so repeated calls do not lengthen the search.
void AllowRecordFileKind(RWClassID kind) {
  std::lock_guard<std::mutex> hold(Extra().lock);
  if (std::find(Extra().kinds.begin(), Extra().kinds.end(), kind) == Extra().kinds.end())
    Extra().kinds.push_back(kind);
}

// ---- GRecordPtr

GRecordPtr::GRecordPtr(GRecord* record) : fRecord(record) {
  if (fRecord) fRecord->AddReference();
}
GRecordPtr::GRecordPtr(const GRecordPtr& other) : GRecordPtr(other.fRecord) {}
// Takes over the reference the other handle held; the count does not change, so the source must be
// emptied or it would release that reference too.
GRecordPtr::GRecordPtr(GRecordPtr&& other) noexcept : fRecord(other.fRecord) {
  other.fRecord = nullptr;
}
// The copy takes its reference before the old record is released, so assigning a handle to itself
// cannot drop the last reference. The old record goes when the local copy is destroyed.
GRecordPtr& GRecordPtr::operator=(const GRecordPtr& other) {
  GRecordPtr copy(other);
  std::swap(fRecord, copy.fRecord);
  return *this;
}
// The old record moves into the other handle and is released when that one is destroyed or
// reassigned, not here.
GRecordPtr& GRecordPtr::operator=(GRecordPtr&& other) noexcept {
  std::swap(fRecord, other.fRecord);
  return *this;
}
GRecordPtr::~GRecordPtr() {
  // RemoveReference answers the count before the change, and 0 stands for one holder. With two
  // holders the count is 1: the first release answers 1 and keeps the record, the second answers 0
  // and deletes it.
  if (fRecord && fRecord->RemoveReference() == 0) delete fRecord;
}

// Sameness is decided by instance number, not by address, so a copy that kept its number matches
// too. A null object matches no record.
bool GRecordRequest::Matches(const GRecord& record) const {
  switch (kind) {
    case kClass:
      return record.ClassId() == id;
    case kKey:
      return record.Key() == key;
    case kSame:
      return object && record.InstanceNumber() == object->InstanceNumber();
  }
  return false;
}

namespace {
// A null id becomes 0, the class id of a default record; ByKey likewise turns a null key into key
// 0.
GRecordRequest ByClass(const RWClassID* id) {
  GRecordRequest r{GRecordRequest::kClass};
  r.id = id ? *id : 0;
  return r;
}
GRecordRequest ByKey(const uint32_t* key) {
  GRecordRequest r{GRecordRequest::kKey};
  r.key = key ? *key : 0;
  return r;
}
GRecordRequest Same(const MPersistentObject* obj) {
  GRecordRequest r{GRecordRequest::kSame};
  r.object = obj;
  return r;
}
}  // namespace

// ---- GRecord

GRecord::GRecord() = default;
GRecord::GRecord(const MPersistentObject& object)
    : fClassId(object.IsA()), fInstance(object.InstanceNumber()), fKey(object.GetKey()) {}
// The reference count is left out on purpose of the list and starts at -1: with the source's count
// the copy would outlive its last holder.
GRecord::GRecord(const GRecord& other)
    : RWCollectable(other),
      fClassId(other.fClassId),
      fInstance(other.fInstance),
      fKey(other.fKey) {}
GRecord::~GRecord() = default;

GRecord* GRecord::NewSpecies() const { return new GRecord(); }
GRecord* GRecord::Copy() const { return new GRecord(*this); }
RWClassID GRecord::IsA() const { return kGRecordID; }
// Answers null instead of throwing when memory runs out.
RWCollectable* GRecord::Create() { return new (std::nothrow) GRecord(); }
// The 14 bytes are version 4, class id 2, instance number 4 and key 4. Keep this in step with
// SaveRecord.
RWspace GRecord::BinaryStoreSize() const { return RWCollectable::BinaryStoreSize() + 14; }

// Reads into locals and assigns only once everything has arrived, so a short read leaves the
// record as it was. Outside a scope it marks the source as failed; another version only answers
// false. A derived restore must stop on false, since the position is then not at its own part.
template <class In>
bool GRecord::RestoreRecord(In& in) {
  if (!InRecordFileScope()) {
    Fail(in);
    return false;
  }
  uint32_t version = 0;
  if (!Get(in, version) || version != kVersion) return false;
  int16_t id = 0;
  uint32_t instance = 0, key = 0;
  if (!Get(in, id) || !Get(in, instance) || !Get(in, key)) return false;
  fClassId = static_cast<RWClassID>(id);
  fInstance = instance;
  fKey = key;
  return true;
}

// The field order and widths must stay those of RestoreRecord; the class id is stored in 16 bits.
template <class Out>
void GRecord::SaveRecord(Out& out) const {
  Put(out, kVersion);
  Put(out, static_cast<int16_t>(fClassId));
  Put(out, fInstance);
  Put(out, fKey);
}

void GRecord::RestoreFromStream(RWvistream& s) { RestoreRecord(s); }
void GRecord::RestoreFromFile(RWFile& f) { RestoreRecord(f); }
void GRecord::SaveToStream(RWvostream& s) const { SaveRecord(s); }
void GRecord::SaveToFile(RWFile& f) const { SaveRecord(f); }

GRecordComposite* GRecord::AsRecordComposite() { return nullptr; }
void GRecord::AddRecord(const GRecordPtr&) {}

// The typed calls are thin wrappers. A subclass changes the search by overriding Take, Read or
// Replace, and all three request kinds follow.
GCountedPtr GRecord::TakeByClass(const RWClassID* id, MPersistentCompositeOnDiskImp* store) {
  return Take(ByClass(id), store);
}
GCountedPtr GRecord::TakeByKey(const uint32_t* key, MPersistentCompositeOnDiskImp* store) {
  return Take(ByKey(key), store);
}
GCountedPtr GRecord::TakeSame(const MPersistentObject* obj, MPersistentCompositeOnDiskImp* store) {
  return Take(Same(obj), store);
}
int GRecord::ReplaceByClass(const RWClassID* id, const GCountedPtr& obj,
                            MPersistentCompositeOnDiskImp* store) {
  return Replace(ByClass(id), obj, store);
}
int GRecord::ReplaceByKey(const uint32_t* key, const GCountedPtr& obj,
                          MPersistentCompositeOnDiskImp* store) {
  return Replace(ByKey(key), obj, store);
}
int GRecord::ReplaceSame(const MPersistentObject* old, const GCountedPtr& obj,
                         MPersistentCompositeOnDiskImp* store) {
  return Replace(Same(old), obj, store);
}
GCountedPtr GRecord::ReadByClass(const RWClassID* id, MPersistentCompositeOnDiskImp* store) {
  return Read(ByClass(id), store);
}
GCountedPtr GRecord::ReadByKey(const uint32_t* key, MPersistentCompositeOnDiskImp* store) {
  return Read(ByKey(key), store);
}
GCountedPtr GRecord::ReadSame(const MPersistentObject* obj, MPersistentCompositeOnDiskImp* store) {
  return Read(Same(obj), store);
}
uint32_t GRecord::RecordCount() const { return 1; }

// A plain record has nothing below it: it either matches and asks the store for its object, or
// answers empty. A null store also gives an empty answer.
GCountedPtr GRecord::Take(const GRecordRequest& request, MPersistentCompositeOnDiskImp* store) {
  if (!store || !request.Matches(*this)) return GCountedPtr();
  return store->TakeObject(this);
}

GCountedPtr GRecord::Read(const GRecordRequest& request, MPersistentCompositeOnDiskImp* store) {
  if (!store || !request.Matches(*this)) return GCountedPtr();
  return store->ReadObject(this);
}

// Only 1 means replaced; a mismatch or a null store answers 0, and otherwise the store's answer is
// passed on.
int GRecord::Replace(const GRecordRequest& request, const GCountedPtr& obj,
                     MPersistentCompositeOnDiskImp* store) {
  if (!store || !request.Matches(*this)) return 0;
  return store->ReplaceObject(this, obj);
}

std::string GRecord::KeyText() const { return KeyText(fInstance); }

// Takes the lowest four bits each time and puts the digit in front: 418 (0x1a2) yields 2, a, 1 and
// so "1a2". The test comes after the first digit so that 0 gives "0" and not an empty text.
std::string GRecord::KeyText(uint32_t instance) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  do {
    text.insert(text.begin(), kDigits[instance & 0xF]);
    instance >>= 4;
  } while (instance);
  return text;
}

// The atomic view needs a non-const integer, hence the cast; the load changes nothing.
int32_t GRecord::ReferenceCount() const {
  return std::atomic_ref<int32_t>(const_cast<int32_t&>(fRefCount)).load();
}
void GRecord::AddReference() { std::atomic_ref<int32_t>(fRefCount).fetch_add(1); }
int32_t GRecord::RemoveReference() { return std::atomic_ref<int32_t>(fRefCount).fetch_sub(1); }

// ---- GRecordProxy

GRecordProxy::GRecordProxy(const MPersistentObject& object)
    : GRecord(object), fHeld(object.Copy()) {}
// Each proxy is the sole owner of its held object, so the copy needs one of its own; sharing the
// pointer would delete it twice.
GRecordProxy::GRecordProxy(const GRecordProxy& other)
    : GRecord(other), fHeld(other.fHeld ? other.fHeld->Copy() : nullptr) {}
GRecordProxy::~GRecordProxy() = default;

GRecordProxy* GRecordProxy::NewSpecies() const { return new GRecordProxy(); }
GRecordProxy* GRecordProxy::Copy() const { return new GRecordProxy(*this); }
RWClassID GRecordProxy::IsA() const { return kGRecordProxyID; }
RWCollectable* GRecordProxy::Create() { return new (std::nothrow) GRecordProxy(); }

// The 4 bytes are the proxy part's own version. An empty proxy still stores a reference, the null
// one.
RWspace GRecordProxy::BinaryStoreSize() const {
  return GRecord::BinaryStoreSize() + 4 +
         (fHeld ? RWReferenceStoreSize(fHeld.get()) : kNullReference);
}

namespace {
// Null is not on disk, so a read object that failed the cast to MPersistentObject is rejected by
// the same test.
bool IsOnDisk(const MPersistentObject* obj) {
  return obj && (obj->IsKindOf(kMPersistentCompositeOnDiskID) ||
                 obj->IsKindOf(kGCommandCompositeOnDiskID));
}
}  // namespace

template <class In>
void GRecordProxy::Restore(In& in) {
  if (!RestoreRecord(in)) return;
  uint32_t version = 0;
  if (!Get(in, version) || version != kVersion) return;
  // Dropped before the read, so that a rejected object does not leave the previous one in place.
  fHeld.reset();
  bool fresh = false;
  RWCollectable* read = RWReadObject(in, &fresh);
  auto* held = dynamic_cast<MPersistentObject*>(read);
  // A null reference passes and leaves the proxy empty. An object that is not fresh was not made
  // by this read, so it is refused but not deleted; adopting it would give it a second owner.
  if (read && (!fresh || !IsOnDisk(held))) {
    // Only an on-disk composite of its own may stand behind a proxy.
    if (fresh) delete read;
    RWRejectObject(in);
    return;
  }
  fHeld.reset(held);
}

void GRecordProxy::RestoreFromStream(RWvistream& s) { Restore(s); }
void GRecordProxy::RestoreFromFile(RWFile& f) { Restore(f); }

// The held object is written after the version, in the order Restore reads them; a proxy without
// one writes a null reference.
void GRecordProxy::SaveToStream(RWvostream& s) const {
  SaveRecord(s);
  s << kVersion;
  RWWriteObject(s, fHeld.get());
}

void GRecordProxy::SaveToFile(RWFile& f) const {
  SaveRecord(f);
  f.Write(kVersion);
  RWWriteObject(f, fHeld.get());
}

GCountedPtr GRecordProxy::Take(const GRecordRequest& request,
                               MPersistentCompositeOnDiskImp* store) {
  // A match on the proxy means the on-disk composite as a whole, which the store hands over. Any
  // other request is answered by the held composite without using this store.
  if (request.Matches(*this)) return GRecord::Take(request, store);
  if (!fHeld) return GCountedPtr();
  switch (request.kind) {
    case GRecordRequest::kClass:
      return fHeld->FindCountedByClass(&request.id);
    case GRecordRequest::kKey:
      return fHeld->FindCountedByKey(&request.key);
    case GRecordRequest::kSame:
      return fHeld->FindCounted(request.object);
  }
  return GCountedPtr();
}

// Same routing as Take, but through the Match calls of the held composite, which go with reading
// where Take uses its Find calls.
GCountedPtr GRecordProxy::Read(const GRecordRequest& request,
                               MPersistentCompositeOnDiskImp* store) {
  if (request.Matches(*this)) return GRecord::Read(request, store);
  if (!fHeld) return GCountedPtr();
  switch (request.kind) {
    case GRecordRequest::kClass:
      return fHeld->MatchClassCounted(&request.id);
    case GRecordRequest::kKey:
      return fHeld->MatchKeyCounted(&request.key);
    case GRecordRequest::kSame:
      return fHeld->MatchEqualCounted(request.object);
  }
  return GCountedPtr();
}

int GRecordProxy::Replace(const GRecordRequest& request, const GCountedPtr& obj,
                          MPersistentCompositeOnDiskImp* store) {
  if (request.Matches(*this)) return GRecord::Replace(request, obj, store);
  if (!fHeld) return 0;
  switch (request.kind) {
    case GRecordRequest::kClass:
      return fHeld->ReplaceCountedByClass(&request.id, obj);
    case GRecordRequest::kKey:
      return fHeld->ReplaceCountedByKey(&request.key, obj);
    case GRecordRequest::kSame:
      return 0;  // not delegated
  }
  return 0;
}

// ---- GRecordComposite

GRecordComposite::GRecordComposite(const MPersistentObject& object) : GRecord(object) {}
// The lists are separate but the records are shared: adding or removing an entry here does not
// touch the source, while a change inside a nested record shows in both.
GRecordComposite::GRecordComposite(const GRecordComposite& other)
    : GRecord(other), fEntries(other.fEntries) {}
GRecordComposite::~GRecordComposite() = default;

GRecordComposite* GRecordComposite::NewSpecies() const { return new GRecordComposite(); }
GRecordComposite* GRecordComposite::Copy() const { return new GRecordComposite(*this); }
RWClassID GRecordComposite::IsA() const { return kGRecordCompositeID; }
RWCollectable* GRecordComposite::Create() { return new (std::nothrow) GRecordComposite(); }

// The 8 bytes are this part's version and the entry count; each entry then adds the size of its
// reference.
RWspace GRecordComposite::BinaryStoreSize() const {
  RWspace size = GRecord::BinaryStoreSize() + 8;
  for (const GRecordPtr& e : fEntries) size += RWReferenceStoreSize(e.Get());
  return size;
}

template <class In>
void GRecordComposite::Restore(In& in) {
  if (!RestoreRecord(in)) return;
  uint32_t version = 0;
  if (!Get(in, version) || version != kVersion) return;
  fEntries.clear();
  uint32_t count = 0;
  if (!Get(in, count)) return;
  // A count the bytes left cannot hold is damage, not an allocation.
  if (count > BytesLeft(in) / kSmallestReference) {
    Fail(in);
    return;
  }
  for (uint32_t i = 0; i < count && !Failed(in); ++i) {
    bool fresh = false;
    RWCollectable* read = RWReadObject(in, &fresh);
    auto* record = dynamic_cast<GRecord*>(read);
    if (read && (!fresh || !record)) {
      // An entry is a record of its own, listed once.
      if (fresh) delete read;
      RWRejectObject(in);
      return;
    }
    // Null entries are skipped, so the list may end up shorter than the stored count and holds no
    // empty handle.
    if (record) fEntries.emplace_back(record);
  }
}

template <class Out>
void GRecordComposite::Save(Out& out) const {
  SaveRecord(out);
  Put(out, kVersion);
  Put(out, static_cast<uint32_t>(fEntries.size()));
  for (const GRecordPtr& e : fEntries) RWWriteObject(out, e.Get());
}

void GRecordComposite::RestoreFromStream(RWvistream& s) { Restore(s); }
void GRecordComposite::RestoreFromFile(RWFile& f) { Restore(f); }
void GRecordComposite::SaveToStream(RWvostream& s) const { Save(s); }
void GRecordComposite::SaveToFile(RWFile& f) const { Save(f); }

GRecordComposite* GRecordComposite::AsRecordComposite() { return this; }
// Empty handles are dropped because counting and searching call through every entry without a
// check. SetEntryAt keeps the same rule.
void GRecordComposite::AddRecord(const GRecordPtr& record) {
  if (record) fEntries.push_back(record);
}

// Counts the plain records and proxies at every level, not the composites: two plain records
// beside a composite of three give 5, though EntryCount is 3. An empty composite adds 0.
uint32_t GRecordComposite::RecordCount() const {
  uint32_t count = 0;
  for (const GRecordPtr& e : fEntries) count += e->RecordCount();
  return count;
}

void GRecordComposite::RemoveAllRecords() { fEntries.clear(); }
uint32_t GRecordComposite::EntryCount() const { return static_cast<uint32_t>(fEntries.size()); }

// Later entries move down by one, so a caller walking by position must not step past the one that
// slid in. A position out of range is ignored.
void GRecordComposite::RemoveEntryAt(size_t position) {
  if (position < fEntries.size())
    fEntries.erase(fEntries.begin() + static_cast<ptrdiff_t>(position));
}

void GRecordComposite::SetEntryAt(size_t position, const GRecordPtr& record) {
  if (position < fEntries.size() && record) fEntries[position] = record;
}

// A composite holding only plain records has depth 0; put inside another, it makes that one 1
// deep. The composites inside a proxy's held object are not counted.
unsigned GRecordComposite::Depth() const {
  unsigned depth = 0;
  for (const GRecordPtr& e : fEntries)
    if (auto* c = const_cast<GRecord*>(e.Get())->AsRecordComposite())
      depth = std::max(depth, c->Depth() + 1);
  return depth;
}

// The default record (class id 0) stands for no object: the index of a
// store is never tried as a record of its own.
GCountedPtr GRecordComposite::Take(const GRecordRequest& request,
                                   MPersistentCompositeOnDiskImp* store) {
  if (!store) return GCountedPtr();
  if (ClassId() != 0 && request.Matches(*this)) {
    // An empty answer from the store does not end the search; the entries are tried next.
    if (GCountedPtr whole = GRecord::Take(request, store)) return whole;
  }
  for (size_t i = 0; i < fEntries.size(); ++i) {
    // This handle keeps the entry alive while its own take runs and after it has left the list.
    GRecordPtr entry = fEntries[i];
    if (request.Matches(*entry.Get())) {
      // For entries with keys 5, 7 and 7, a take of key 7 passes the first, takes the second and
      // removes position 1; the other 7 stays for the next take.
      GCountedPtr taken = entry->Take(request, store);
      // Removed whatever the answer, unless the file failed: then the
      // record stays so that nothing is lost.
      if (!store->ErrorFlag()) RemoveEntryAt(i);
      return taken;
    }
    // An entry that does not match may still hold the object deeper down; a plain record simply
    // answers empty.
    if (GCountedPtr found = entry->Take(request, store)) return found;
  }
  return GCountedPtr();
}

GCountedPtr GRecordComposite::Read(const GRecordRequest& request,
                                   MPersistentCompositeOnDiskImp* store) {
  if (!store) return GCountedPtr();
  if (ClassId() != 0 && request.Matches(*this)) {
    if (GCountedPtr whole = GRecord::Read(request, store)) return whole;
  }
  for (size_t i = 0; i < fEntries.size(); ++i) {
    GRecordPtr entry = fEntries[i];
    // The first matching entry decides, even when its answer is empty; a later match is not tried.
    if (request.Matches(*entry.Get())) return entry->Read(request, store);
    if (GCountedPtr found = entry->Read(request, store)) return found;
  }
  return GCountedPtr();
}

int GRecordComposite::Replace(const GRecordRequest& request, const GCountedPtr& obj,
                              MPersistentCompositeOnDiskImp* store) {
  if (!store) return 0;
  // Here the record itself is not exchanged, since it cannot replace itself in its parent's list.
  // The parent does that after its matching entry answers 1.
  if (ClassId() != 0 && request.Matches(*this) && GRecord::Replace(request, obj, store) == 1)
    return 1;
  for (size_t i = 0; i < fEntries.size(); ++i) {
    GRecordPtr entry = fEntries[i];
    if (request.Matches(*entry.Get())) {
      int replaced = entry->Replace(request, obj, store);
      // The new object's record takes the old one's place.
      if (replaced == 1)
        if (GRecordPtr record = store->TakeReplacement()) fEntries[i] = record;
      return replaced;
    }
    // The entry did not match, so the replacement happened further down and the list there has
    // already been updated; this list must keep its entry.
    if (entry->Replace(request, obj, store) == 1) return 1;
  }
  return 0;
}

void RegisterRecordClasses() {
  KV_REGISTER_CLASS(GRecord);
  KV_REGISTER_CLASS(GRecordProxy);
  KV_REGISTER_CLASS(GRecordComposite);
}
