// The store behind an on-disk composite: one opened record file and its
// index (content in ondisk.h).
#include <algorithm>
#include <cstring>
#include <set>

#include "framework/object/persist/ondisk.h"
#include "platform/rw/diskbtree.h"
#include "platform/rw/filemgr.h"
#include "platform/rw/rwfile.h"
#include "platform/rw/vstream.h"

// Keeps objects in a record file: fManager stores blocks of bytes, fTree maps a record's key text
// to its block, and fIndex holds the ordered records in memory. A store runs through Prepare,
// which builds records and encoded bytes, then Commit, which writes blocks and files keys, and
// last adds the record to fIndex. Searches start in fIndex, which is handed this store to read,
// take or replace what a record names. Close files the encoded index under kIndexKey and Open
// takes it out again, so the two must stay in step. One recursive lock guards the work of all
// stores.
KV_DEFINE_PERSISTENT(MPersistentCompositeOnDiskImp)
KV_DEFINE_ISKINDOF(MPersistentCompositeOnDiskImp, MPersistentObject)

namespace {

constexpr uint32_t kVersion = 1;
constexpr unsigned kBuffers = 10;
constexpr unsigned kKeyLength = 16;
constexpr unsigned kHalfOrder = 10;
constexpr unsigned kMinFill = 10;
// Record files reopened inside one another (a proxy naming another file)
// beyond this are refused, and so is a file inside itself.
constexpr size_t kMaxOpening = 8;

RWClassID gLastStored = 0xFFFF;  // under the composite lock
// The files being opened, under the lock (never destroyed).
std::vector<std::string>& Opening() {
  static auto* opening = new std::vector<std::string>();
  return *opening;
}

bool IsOnDisk(const MPersistentObject* obj) {
  return obj->IsKindOf(kMPersistentCompositeOnDiskID) || obj->IsKindOf(kGCommandCompositeOnDiskID);
}

// Each block is read back alone by Decode or RestoreIndex, so the object is written to a memory
// file with tables of its own and cannot refer to objects written elsewhere.
std::string Encode(const RWCollectable* obj) {
  RWSeparateTables separate;
  RWFile memory;
  RWWriteObject(memory, obj);
  return memory.MemoryContents();
}

// The comparison stops at a terminator, so whatever follows a short key in its slot does not
// matter: "12" and "123" differ at the third byte. Texts that agree in the first length bytes are
// the same key.
int CompareKeys(const char* a, const char* b, size_t length) { return std::strncmp(a, b, length); }

// Every key text a record stands for: its own and those of a composite
// record's entries (a proxy's nested objects live in their own file).
void CollectKeys(GRecord* record, std::vector<std::string>& keys) {
  // A composite record of three leaves yields four texts, its own first, which matches the four
  // blocks Prepare makes for it.
  keys.push_back(record->KeyText());
  if (GRecordComposite* composite = record->AsRecordComposite())
    for (const GRecordPtr& e : composite->Entries()) CollectKeys(e.Get(), keys);
}

// The on-disk iterator: the store's top-level entries, read on demand.
class GOnDiskIterator : public GIterator {
 public:
  explicit GOnDiskIterator(MPersistentCompositeOnDiskImp* store)
      : GIterator(nullptr), fStore(store) {}
  // The objects live in the file, so there is no lasting one to point to. Callers that get null
  // here go on to CurrentCounted, as Prepare does.
  MPersistentObject* Current() override { return nullptr; }
  void ReplaceCurrent(MPersistentObject* obj) override { ReplaceCurrentCounted(GCountedPtr(obj)); }
  // Running off the end goes back to the start position. With two entries the positions are 0, 1,
  // then -1 with false, and a further call begins again at 0.
  bool Next() override {
    std::lock_guard<std::recursive_mutex> hold(OnDiskCompositeLock());
    ++fPosition;
    if (fPosition >= 0 && static_cast<size_t>(fPosition) < Entries().size()) return true;
    fPosition = -1;
    return false;
  }
  void Reset() override { fPosition = -1; }
  // Decodes a new object on each call, so a change to it reaches the file only through a replace.
  GCountedPtr CurrentCounted() override {
    std::lock_guard<std::recursive_mutex> hold(OnDiskCompositeLock());
    GRecord* entry = At();
    if (!entry) return GCountedPtr();
    return Store()->ReadObject(entry);
  }
  // The store removes by object, so the current one is read first; if it cannot be read, nothing
  // is removed and the position stays. With A B C at position 1, the removal leaves A C and
  // position 0, and Next lands on C.
  void RemoveCurrent() override {
    std::lock_guard<std::recursive_mutex> hold(OnDiskCompositeLock());
    GCountedPtr current = CurrentCounted();
    if (!current) return;
    Store()->FindCounted(current.Get());
    // The next entry moved into this place: Next must reach it.
    if (fPosition >= 0) --fPosition;
  }
  void ReplaceCurrentCounted(const GCountedPtr& obj) override {
    std::lock_guard<std::recursive_mutex> hold(OnDiskCompositeLock());
    GCountedPtr current = CurrentCounted();
    if (current) Store()->ReplaceCounted(current.Get(), obj);
  }
  bool Previous() override {
    if (fPosition < 0) return false;
    --fPosition;
    return fPosition >= 0;
  }

 private:
  MPersistentCompositeOnDiskImp* Store() const {
    return static_cast<MPersistentCompositeOnDiskImp*>(fStore.Get());
  }
  const std::deque<GRecordPtr>& Entries() const { return Store()->Index().Entries(); }
  GRecord* At() const {
    // Checked at each use, because the index may have shrunk since Next through another holder of
    // the store.
    if (fPosition < 0 || static_cast<size_t>(fPosition) >= Entries().size()) return nullptr;
    return Entries()[static_cast<size_t>(fPosition)].Get();
  }
  // Held, so that an iterator outliving its composite's unload stays safe.
  GCountedPtr fStore;
};

}  // namespace

MPersistentCompositeOnDiskImp::MPersistentCompositeOnDiskImp() = default;

// A file that cannot be opened does not throw: the object exists in the error state, and HasError
// tells the caller.
MPersistentCompositeOnDiskImp::MPersistentCompositeOnDiskImp(const RWCString& name,
                                                             const uint32_t* key, bool create)
    : MPersistentObject(key), fFileName(name), fCreate(create) {
  Open();
}

// Copies the base part alone. The file name, the index and the open file stay with the other
// store, so this one is not Usable.
MPersistentCompositeOnDiskImp::MPersistentCompositeOnDiskImp(
    const MPersistentCompositeOnDiskImp& other)
    : MPersistentObject(other) {}

MPersistentCompositeOnDiskImp::~MPersistentCompositeOnDiskImp() {
  std::lock_guard<std::recursive_mutex> hold(OnDiskCompositeLock());
  // Releasing the last holder is therefore what writes the index and commits the file.
  Close();
}

RWspace MPersistentCompositeOnDiskImp::BinaryStoreSize() const {
  // The four bytes are the version that the save methods add after the base part.
  return MPersistentObject::BinaryStoreSize() + 4;
}

void MPersistentCompositeOnDiskImp::RestoreFromStream(RWvistream& s) {
  MPersistentObject::RestoreFromStream(s);
  // Restoring is accepted only inside a record file scope, such as the ones RestoreIndex and
  // Decode set up. Anywhere else the stream is made to fail, after the base part has been read.
  if (!InRecordFileScope()) {
    s.setstate(RWvios::failbit);
    return;
  }
  uint32_t version = 0;
  s >> version;
}

void MPersistentCompositeOnDiskImp::RestoreFromFile(RWFile& f) {
  MPersistentObject::RestoreFromFile(f);
  if (!InRecordFileScope()) {
    // Decode and RestoreIndex look at this error on their memory file and reject what was read.
    f.SetError();
    return;
  }
  uint32_t version = 0;
  f.Read(version);
}

void MPersistentCompositeOnDiskImp::SaveToStream(RWvostream& s) const {
  MPersistentObject::SaveToStream(s);
  s << kVersion;
}

void MPersistentCompositeOnDiskImp::SaveToFile(RWFile& f) const {
  MPersistentObject::SaveToFile(f);
  f.Write(kVersion);
}

bool MPersistentCompositeOnDiskImp::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  auto* o = dynamic_cast<const MPersistentCompositeOnDiskImp*>(other);
  if (!o || o->IsA() != IsA() || o->GetKey() != GetKey() ||
      o->fIndex.RecordCount() != fIndex.RecordCount())
    return false;
  const auto& a = fIndex.Entries();
  const auto& b = o->fIndex.Entries();
  if (a.size() != b.size()) return false;
  // Records are compared by identity, not by content: two files holding equal leaves are unequal,
  // while two empty stores of the same class and key are equal.
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].Get() != b[i].Get()) return false;
  return true;
}

RWClassID MPersistentCompositeOnDiskImp::LastStoredClassId() {
  std::lock_guard<std::recursive_mutex> hold(OnDiskCompositeLock());
  return gLastStored;
}

// The precondition for Commit, ReadTree and RemoveTree, which use fManager and fTree without
// checking them.
bool MPersistentCompositeOnDiskImp::Usable() const { return fManager && fTree && !ErrorFlag(); }

bool MPersistentCompositeOnDiskImp::ErrorFlag() const {
  return fError != 0 || (fManager && fManager->Error());
}

int32_t MPersistentCompositeOnDiskImp::HasError() const {
  // The condition takes in both flags, so either one gives 1. Without a manager fError answers
  // alone, which is why Open and Close copy the manager's error into it.
  if (fManager) return fManager->Error() || fError ? 1 : 0;
  return fError;
}

// From here on Usable is false: stores and reads answer null, replaces answer 0, and Close writes
// no index. The state lasts until Open runs again.
void MPersistentCompositeOnDiskImp::Fail() {
  fError = 1;
  if (fManager) fManager->SetError();
}

// ---- Open and close

void MPersistentCompositeOnDiskImp::Open() {
  std::lock_guard<std::recursive_mutex> hold(OnDiskCompositeLock());
  fError = 0;
  fIndex.RemoveAllRecords();
  const std::string& name = fFileName.str();
  // Opening a file can open others, since restoring its index may restore proxies that name
  // further files. With eight names in progress a ninth is refused, and a name already in the list
  // means the files form a circle.
  if (Opening().size() >= kMaxOpening ||
      std::find(Opening().begin(), Opening().end(), name) != Opening().end()) {
    fError = 1;
    return;
  }
  Opening().push_back(name);
  struct Opened {
    // Takes the name off on each way out, early returns included. Nested opens have removed theirs
    // by then, so the last name is this one.
    ~Opened() { Opening().pop_back(); }
  } opened;

  fManager = std::make_unique<RWFileManager>(fFileName.data(), fCreate);
  if (!fManager->IsValid()) {
    fManager.reset();
    fError = 1;
    return;
  }
  fTree = std::make_unique<RWBTreeOnDisk>(*fManager, kBuffers, kKeyLength, kHalfOrder, kMinFill,
                                          &CompareKeys);
  // A newly made file has no index yet, so looking for one would wrongly mark it as damaged.
  if (!fManager->Error() && fManager->Reopened()) {
    uint32_t at = 0;
    std::string bytes;
    // The order matters. The index key leaves the tree first, because RestoreIndex compares the
    // number of keys with the tree's entries: a file of two leaves has three entries, and two
    // after the removal. The block is freed last, when its content has been restored.
    if (!fTree->RemoveKeyAndValue(kIndexKey, at) || !fManager->Read(at, bytes) ||
        !RestoreIndex(bytes) || !fManager->Free(at))
      Fail();
  }
  // RestoreIndex may have added records before a later step failed. Emptying the index makes a
  // damaged file count 0, and fError keeps the error once the manager is gone.
  if (ErrorFlag()) {
    fIndex.RemoveAllRecords();
    fError = 1;
  }
}

// The index must name exactly the keys of the tree, each once, and nest no
// deeper than kMaxIndexDepth.
bool MPersistentCompositeOnDiskImp::RestoreIndex(const std::string& bytes) {
  RWSeparateTables separate;
  GRecordFileScope scope;
  RWRestoreFilter filter(&IsRecordFileClass);
  RWFile memory(bytes.data(), bytes.size());
  RWCollectable* read = nullptr;
  bool fresh = false;
  try {
    read = RWReadObject(memory, &fresh);
  } catch (const RWxmsg&) {
    return false;
  }
  if (!read) return false;
  // Ownership is taken just for an object that this read made; otherwise the pointer is left
  // undeleted.
  if (!fresh) return false;
  std::unique_ptr<RWCollectable> owned(read);
  auto* index = dynamic_cast<GRecordComposite*>(read);
  if (!index || memory.Error() || index->Depth() > kMaxIndexDepth) return false;
  std::vector<std::string> keys;
  for (const GRecordPtr& e : index->Entries()) CollectKeys(e.Get(), keys);
  std::sort(keys.begin(), keys.end());
  // Distinct keys, equal in number to the tree's entries and each found in the tree below, prove
  // both sets the same. Keys A and B against a tree of A, B and C fail on the count; A listed
  // twice fails as a neighbour after the sort.
  if (std::adjacent_find(keys.begin(), keys.end()) != keys.end() || keys.size() != fTree->Entries())
    return false;
  uint32_t at = 0;
  for (const std::string& k : keys)
    if (!fTree->FindKeyAndValue(k.c_str(), at)) return false;
  // The records are shared with fIndex by counted pointers, so they outlive the composite that is
  // deleted on return.
  for (const GRecordPtr& e : index->Entries()) fIndex.AddRecord(e);
  return true;
}

void MPersistentCompositeOnDiskImp::Close() {
  std::lock_guard<std::recursive_mutex> hold(OnDiskCompositeLock());
  // A store in error skips all writing, so a half-changed index is not committed.
  if (Usable()) {
    uint32_t at = fManager->Store(Encode(&fIndex));
    if (!at || fTree->InsertKeyAndValue(kIndexKey, at) != 1) {
      Fail();
    } else {
      // The tree is written first and yields its root; the manager commits that root only if no
      // write failed. The other way round, the file could name a tree that is not there.
      uint32_t root = fTree->Commit();
      if (!fManager->Error()) fManager->Commit(root);
    }
    // Copied before the manager goes, so that HasError still answers while unloaded.
    if (fManager->Error()) fError = 1;
  }
  // The tree was built on a reference to the manager, so it goes first.
  fTree.reset();
  fManager.reset();
  fIndex.RemoveAllRecords();
}

// ---- Store

GRecordPtr MPersistentCompositeOnDiskImp::Prepare(MPersistentObject* obj, bool limit,
                                                  std::vector<PendingWrite>& writes) {
  if (!obj) return GRecordPtr();
  // The count is that of the top-level entries before this store, also for children of a
  // composite. A store is still accepted when the count equals the limit, and an object of class
  // kGPageEndID passes beyond it. Replaces pass false, since they add no entry.
  if (limit && fIndex.EntryCount() > kEntryLimit && obj->IsA() != kGPageEndID) return GRecordPtr();
  // Set before anything is written, so it names the last class tried, even if the store is then
  // refused. For a composite that is the class of the last child visited.
  gLastStored = obj->IsA();
  GRecordPtr record;
  std::string bytes;
  if (IsOnDisk(obj)) {
    // A file kept inside itself would hold itself open for ever.
    auto* composite = dynamic_cast<MPersistentCompositeOnDisk*>(obj);
    if (composite && composite->GetImplementation().Get() == this) return GRecordPtr();
    record = GRecordPtr(new GRecordProxy(*obj));
    // Encodes the composite itself; its children stay in the file it names.
    bytes = Encode(obj);
    MPersistentCompositeOnDisk::StoredInRecordFile(obj);
  } else if (obj->AsComposite()) {
    auto* composite = new GRecordComposite(*obj);
    record = GRecordPtr(composite);
    std::unique_ptr<GIterator> it = obj->CreateIterator();
    while (it->Next()) {
      MPersistentObject* child = it->Current();
      // Iterators over objects in memory answer Current; one over a file answers null there and
      // reads the object through CurrentCounted.
      GCountedPtr held = child ? GCountedPtr(child) : it->CurrentCounted();
      if (!held) continue;
      GRecordPtr childRecord = Prepare(held.Get(), limit, writes);
      // One refused child refuses the whole composite. Nothing has reached the file yet, as the
      // writes are still just collected.
      if (!childRecord) return GRecordPtr();
      composite->AddRecord(childRecord);
    }
    // The children have blocks of their own, so the composite's block holds an empty object of its
    // class. Key and instance number are copied because Decode rejects an object whose instance
    // differs from its record's.
    std::unique_ptr<MPersistentObject> shell(obj->NewSpecies());
    shell->SetKey(obj->GetKey());
    shell->SetInstanceNumber(obj->InstanceNumber());
    bytes = Encode(shell.get());
  } else {
    record = GRecordPtr(new GRecord(*obj));
    bytes = Encode(obj);
  }
  // Children come before their parent: a composite of three leaves gives four writes, its shell
  // last.
  writes.push_back({record->KeyText(), std::move(bytes)});
  return record;
}

// Writes the blocks, then files them under their keys. A key filed already
// (other than one being replaced) or listed twice refuses the whole store
// and changes nothing; a failed write sets the error.
bool MPersistentCompositeOnDiskImp::Commit(const std::vector<PendingWrite>& writes,
                                           const std::vector<std::string>& replaced,
                                           std::vector<uint32_t>* oldBlocks) {
  std::set<std::string> keys;
  uint32_t at = 0;
  for (const PendingWrite& w : writes) {
    if (!keys.insert(w.key).second) return false;
    if (fTree->FindKeyAndValue(w.key.c_str(), at) &&
        std::find(replaced.begin(), replaced.end(), w.key) == replaced.end())
      return false;
  }
  // All blocks are written before the tree changes, so a failed write leaves the old keys pointing
  // to their old blocks.
  std::vector<uint32_t> blocks;
  for (const PendingWrite& w : writes) {
    uint32_t block = fManager->Store(w.bytes);
    if (!block) {
      Fail();
      return false;
    }
    blocks.push_back(block);
  }
  // Old keys go before the new ones come, since a replacement of the same instance uses the same
  // key text. The old blocks are handed back and not freed here.
  for (const std::string& k : replaced)
    if (fTree->RemoveKeyAndValue(k.c_str(), at) && oldBlocks) oldBlocks->push_back(at);
  for (size_t i = 0; i < writes.size(); ++i)
    fTree->InsertKeyAndValue(writes[i].key.c_str(), blocks[i]);
  return true;
}

GRecordPtr MPersistentCompositeOnDiskImp::StoreObject(MPersistentObject* obj, bool limit) {
  std::lock_guard<std::recursive_mutex> hold(OnDiskCompositeLock());
  if (!obj || !Usable()) return GRecordPtr();
  std::vector<PendingWrite> writes;
  GRecordPtr record = Prepare(obj, limit, writes);
  if (!record || !Commit(writes, {}, nullptr)) return GRecordPtr();
  // Added after the keys are filed, so that index and tree name the same objects, as RestoreIndex
  // demands on reopening.
  fIndex.AddRecord(record);
  return record;
}

MPersistentObject* MPersistentCompositeOnDiskImp::Decode(const std::string& bytes,
                                                         const GRecord& record) {
  RWSeparateTables separate;
  GRecordFileScope scope;
  // An on-disk composite may come back only through a proxy record. One found inside the bytes of
  // another object is refused, and the read fails.
  RWRestoreFilter filter(record.IsA() == kGRecordProxyID ? &IsRecordFileClass
                                                         : &IsRecordFileClassBesideProxies);
  RWFile memory(bytes.data(), bytes.size());
  RWCollectable* read = nullptr;
  bool fresh = false;
  try {
    read = RWReadObject(memory, &fresh);
  } catch (const RWxmsg&) {
    return nullptr;
  }
  if (!read || !fresh) return nullptr;
  auto* obj = dynamic_cast<MPersistentObject*>(read);
  // Never a wrong object: the one read must be the one the record names.
  if (!obj || memory.Error() || obj->IsA() != record.ClassId() ||
      (record.InstanceNumber() != 0 && obj->InstanceNumber() != record.InstanceNumber())) {
    // Deleted through the pointer that was read, because obj is null when the cast failed.
    delete read;
    return nullptr;
  }
  return obj;
}

// Tells two failures apart: a missing key or too great a depth gives null without an error, while
// an unreadable or mismatched block calls Fail. The loop below therefore passes over a null child
// but gives up the whole tree once the error is set.
GCountedPtr MPersistentCompositeOnDiskImp::ReadTree(GRecord* record, unsigned depth) {
  uint32_t at = 0;
  if (depth > kMaxIndexDepth || !fTree->FindKeyAndValue(record->KeyText().c_str(), at))
    return GCountedPtr();
  std::string bytes;
  if (!fManager->Read(at, bytes)) {
    Fail();
    return GCountedPtr();
  }
  MPersistentObject* decoded = Decode(bytes, *record);
  if (!decoded) {
    Fail();
    return GCountedPtr();
  }
  GCountedPtr obj(decoded);
  if (GRecordComposite* composite = record->AsRecordComposite()) {
    for (const GRecordPtr& e : composite->Entries()) {
      GCountedPtr child = ReadTree(e.Get(), depth + 1);
      if (ErrorFlag()) return GCountedPtr();
      // In-memory composites take every child through AddChild (their
      // counted slots do nothing).
      if (child) obj->AddChild(child.Get());
    }
  }
  return obj;
}

void MPersistentCompositeOnDiskImp::RemoveTree(GRecord* record) {
  uint32_t at = 0;
  // Frees the block only if the key was still filed. fIndex is not changed here, so the caller
  // must drop the record itself.
  if (fTree->RemoveKeyAndValue(record->KeyText().c_str(), at)) fManager->Free(at);
  if (GRecordComposite* composite = record->AsRecordComposite())
    for (const GRecordPtr& e : composite->Entries()) RemoveTree(e.Get());
}

GCountedPtr MPersistentCompositeOnDiskImp::TakeObject(GRecord* record) {
  std::lock_guard<std::recursive_mutex> hold(OnDiskCompositeLock());
  if (!record || !Usable()) return GCountedPtr();
  // The whole tree is read before anything is removed, so a damaged child leaves its composite in
  // the file.
  GCountedPtr obj = ReadTree(record, 0);
  if (!obj || ErrorFlag()) return GCountedPtr();
  RemoveTree(record);
  if (record->IsA() == kGRecordProxyID) MPersistentCompositeOnDisk::TakenFromRecordFile(obj.Get());
  return obj;
}

GCountedPtr MPersistentCompositeOnDiskImp::ReadObject(GRecord* record) {
  std::lock_guard<std::recursive_mutex> hold(OnDiskCompositeLock());
  if (!record || !Usable()) return GCountedPtr();
  GCountedPtr obj = ReadTree(record, 0);
  if (ErrorFlag()) return GCountedPtr();
  return obj;
}

int MPersistentCompositeOnDiskImp::ReplaceObject(GRecord* record, const GCountedPtr& obj) {
  std::lock_guard<std::recursive_mutex> hold(OnDiskCompositeLock());
  uint32_t at = 0;
  if (!record || !obj || !Usable() || !fTree->FindKeyAndValue(record->KeyText().c_str(), at))
    return 0;
  std::vector<std::string> oldKeys;
  // Covers the whole old tree, so a replaced composite gives up its children's blocks too, and the
  // new object may reuse any of these keys.
  CollectKeys(record, oldKeys);
  std::vector<PendingWrite> writes;
  GRecordPtr replacement = Prepare(obj.Get(), false, writes);
  std::vector<uint32_t> oldBlocks;
  if (!replacement || !Commit(writes, oldKeys, &oldBlocks)) return 0;
  // Freed only now that the new blocks are filed; a refused or failed replace has returned above
  // with the old object in place.
  for (uint32_t block : oldBlocks) fManager->Free(block);
  // The old object is dropped: a stored file of its goes with its last holder.
  if (auto* proxy = dynamic_cast<GRecordProxy*>(record))
    MPersistentCompositeOnDisk::TakenFromRecordFile(proxy->Held());
  // Kept for TakeReplacement, which hands it out once, so that the new record can take the old
  // one's place in the index.
  fReplacement = replacement;
  return 1;
}

GRecordPtr MPersistentCompositeOnDiskImp::TakeReplacement() {
  GRecordPtr r = fReplacement;
  fReplacement = GRecordPtr();
  return r;
}

// ---- The counted child operations

void MPersistentCompositeOnDiskImp::AddCounted(const GCountedPtr& child) {
  std::lock_guard<std::recursive_mutex> hold(OnDiskCompositeLock());
  // The result is dropped, so a refused child shows only in an unchanged Count.
  if (child) StoreObject(child.Get(), true);
}

void MPersistentCompositeOnDiskImp::InsertCountedFirst(const GCountedPtr& child) {
  AddCounted(child);
}

GCountedPtr MPersistentCompositeOnDiskImp::FindCounted(const MPersistentObject* obj) {
  std::lock_guard<std::recursive_mutex> hold(OnDiskCompositeLock());
  // The index finds the record and gets this store to take the object with. The lock is recursive,
  // so the store's own locking methods can be called while it is held.
  return fIndex.TakeSame(obj, this);
}

GCountedPtr MPersistentCompositeOnDiskImp::FindCountedByKey(const uint32_t* key) {
  std::lock_guard<std::recursive_mutex> hold(OnDiskCompositeLock());
  return fIndex.TakeByKey(key, this);
}

GCountedPtr MPersistentCompositeOnDiskImp::FindCountedByClass(const RWClassID* id) {
  std::lock_guard<std::recursive_mutex> hold(OnDiskCompositeLock());
  return fIndex.TakeByClass(id, this);
}

int MPersistentCompositeOnDiskImp::ReplaceCountedByKey(const uint32_t* key,
                                                       const GCountedPtr& obj) {
  std::lock_guard<std::recursive_mutex> hold(OnDiskCompositeLock());
  return fIndex.ReplaceByKey(key, obj, this);
}

int MPersistentCompositeOnDiskImp::ReplaceCountedByClass(const RWClassID* id,
                                                         const GCountedPtr& obj) {
  std::lock_guard<std::recursive_mutex> hold(OnDiskCompositeLock());
  return fIndex.ReplaceByClass(id, obj, this);
}

int MPersistentCompositeOnDiskImp::ReplaceCounted(const MPersistentObject* old,
                                                  const GCountedPtr& obj) {
  std::lock_guard<std::recursive_mutex> hold(OnDiskCompositeLock());
  return fIndex.ReplaceSame(old, obj, this);
}

// The reads take the lock too: the index they walk is what adds change.
GCountedPtr MPersistentCompositeOnDiskImp::MatchKeyCounted(const uint32_t* key) {
  std::lock_guard<std::recursive_mutex> hold(OnDiskCompositeLock());
  return fIndex.ReadByKey(key, this);
}

GCountedPtr MPersistentCompositeOnDiskImp::MatchClassCounted(const RWClassID* id) {
  std::lock_guard<std::recursive_mutex> hold(OnDiskCompositeLock());
  return fIndex.ReadByClass(id, this);
}

GCountedPtr MPersistentCompositeOnDiskImp::MatchEqualCounted(const MPersistentObject* obj) {
  std::lock_guard<std::recursive_mutex> hold(OnDiskCompositeLock());
  return fIndex.ReadSame(obj, this);
}

uint32_t MPersistentCompositeOnDiskImp::Count() const {
  std::lock_guard<std::recursive_mutex> hold(OnDiskCompositeLock());
  // Counts records and not top-level entries: two leaves beside a composite of three give 5,
  // though there are three entries. A proxy counts as one.
  return fIndex.RecordCount();
}

uint32_t MPersistentCompositeOnDiskImp::NodeCount() const { return Count(); }

std::unique_ptr<GIterator> MPersistentCompositeOnDiskImp::CreateIterator() {
  return std::make_unique<GOnDiskIterator>(this);
}

void MPersistentCompositeOnDiskImp::RemoveAllChildren() {
  std::lock_guard<std::recursive_mutex> hold(OnDiskCompositeLock());
  // A file that was refused or is in error is not removed; Open below then tries it again as it
  // is.
  bool clean = fManager && !fManager->Error();
  if (clean && fTree) fTree->Clear();
  // Dropped without a commit, as Close would write an index into a file about to go. Open empties
  // fIndex.
  fTree.reset();
  fManager.reset();
  if (clean) RWFileManager::Remove(fFileName.data());
  // The file is gone, so Open must be allowed to make a new one.
  fCreate = true;
  Open();
}
