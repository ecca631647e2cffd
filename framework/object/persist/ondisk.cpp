// The on-disk composite handle, the loaded-file table and the composite
// lock (stored form in ondisk.h).
#include "framework/object/persist/ondisk.h"

#include <atomic>
#include <map>

#include "framework/object/os/unicode.h"
#include "framework/object/persist/registry.h"
#include "platform/rw/filemgr.h"
#include "platform/rw/rwfile.h"
#include "platform/rw/vstream.h"

// Keeps handles and record files in step through two process-wide structures under one lock. The
// table has an entry for each loaded handle, and entries of one file stand side by side and share
// one implementation. The holders count the living handles of each name, loaded or not, and decide
// when the file is deleted. A named handle is counted and loaded when it is made; unloading drops
// one entry and closes the file with the last. Child operations fetch the implementation, loading
// it if needed, and forward to it.
KV_DEFINE_PERSISTENT(MPersistentCompositeOnDisk)
KV_DEFINE_ISKINDOF(MPersistentCompositeOnDisk, MPersistentObject)

namespace {

constexpr uint32_t kVersion = 1;

// The process-wide state, made on first use and never destroyed (a
// composite may go after static destruction began). All under the lock.
struct LoadedFile {
  std::string name;
  GCountedPtr imp;
};
// Composites alive per file name, and whether one of them was made with
// delete-on-destroy: the file goes with the last of them.
struct Holders {
  int count = 0;
  bool remove = false;
};
struct OnDiskState {
  // Recursive because the constructors, the destructor and Restore hold it while they call Load or
  // Unload, which take it again.
  std::recursive_mutex lock;
  std::vector<LoadedFile> table;
  std::map<std::string, Holders> holders;
};
OnDiskState& State() {
  static OnDiskState* state = new OnDiskState();
  return *state;
}

// The caller holds the lock. The mark is only ever set here, so handles made with 0, 1 and 0 leave
// it true for all three.
void Hold(const RWCString& name, bool removeAtEnd) {
  if (name.isNull()) return;
  Holders& h = State().holders[name.str()];
  ++h.count;
  if (removeAtEnd) h.remove = true;
}

void Release(const RWCString& name) {
  if (name.isNull()) return;
  auto found = State().holders.find(name.str());
  if (found == State().holders.end()) return;
  if (--found->second.count > 0) return;
  // Copied out first, because the erase ends the life of the entry.
  bool remove = found->second.remove;
  State().holders.erase(found);
  // Only a file this process made goes (the file manager checks).
  if (remove) RWFileManager::Remove(name.data());
}

// The iterator is good only until the next insert or erase on the table, so callers keep the lock
// while they use it.
std::vector<LoadedFile>::iterator FirstEntry(const std::string& name) {
  auto& table = State().table;
  for (auto it = table.begin(); it != table.end(); ++it)
    if (it->name == name) return it;
  return table.end();
}

RWCString Narrow(const RWWString& name) {
  RWCString narrow;
  ToNarrowString(name, narrow);
  return narrow;
}

}  // namespace

std::recursive_mutex& OnDiskCompositeLock() { return State().lock; }

namespace {
// Atomic because the lookup is installed and read without the composite lock.
std::atomic<GOnDiskPartLookup> gPartLookup{nullptr};
}  // namespace

MPersistentCompositeOnDisk* OnDiskPartOf(MPersistentObject* obj) {
  if (!obj) return nullptr;
  if (auto* own = dynamic_cast<MPersistentCompositeOnDisk*>(obj)) return own;
  GOnDiskPartLookup lookup = gPartLookup.load();
  return lookup ? lookup(obj) : nullptr;
}

void SetOnDiskPartLookup(GOnDiskPartLookup lookup) { gPartLookup.store(lookup); }

void MPersistentCompositeOnDisk::StoredInRecordFile(MPersistentObject* obj) {
  MPersistentCompositeOnDisk* part = OnDiskPartOf(obj);
  if (!part) return;
  std::lock_guard<std::recursive_mutex> hold(OnDiskCompositeLock());
  auto found = State().holders.find(part->fFileName.str());
  // The mark belongs to the name, not to one handle, so clearing it keeps the file even when other
  // handles of that name were made with delete-on-destroy.
  if (found != State().holders.end()) found->second.remove = false;
}

void MPersistentCompositeOnDisk::TakenFromRecordFile(MPersistentObject* obj) {
  MPersistentCompositeOnDisk* part = OnDiskPartOf(obj);
  // A composite made without the flag leaves the mark as it stands.
  if (!part || part->fDeleteOnDestroy != 1) return;
  std::lock_guard<std::recursive_mutex> hold(OnDiskCompositeLock());
  auto found = State().holders.find(part->fFileName.str());
  if (found != State().holders.end()) found->second.remove = true;
}

MPersistentCompositeOnDisk::MPersistentCompositeOnDisk(int32_t deleteOnDestroy)
    : fDeleteOnDestroy(deleteOnDestroy) {}

MPersistentCompositeOnDisk::MPersistentCompositeOnDisk(const RWWString& name,
                                                       int32_t deleteOnDestroy, const uint32_t* key)
    : MPersistentCompositeOnDisk(Narrow(name), deleteOnDestroy, key) {}

MPersistentCompositeOnDisk::MPersistentCompositeOnDisk(const RWCString& name,
                                                       int32_t deleteOnDestroy, const uint32_t* key)
    : MPersistentObject(key), fFileName(name), fDeleteOnDestroy(deleteOnDestroy) {
  // Counting and opening happen under one hold of the lock, so another thread's last release of
  // the same name cannot delete the file between them.
  std::lock_guard<std::recursive_mutex> hold(OnDiskCompositeLock());
  Hold(fFileName, fDeleteOnDestroy == 1);
  Load(fFileName);
}

MPersistentCompositeOnDisk::MPersistentCompositeOnDisk(const MPersistentCompositeOnDisk& other)
    : MPersistentObject(other),
      fFileName(other.fFileName),
      fState(other.fState),
      fImp(other.fImp),
      fDeleteOnDestroy(other.fDeleteOnDestroy),
      fErrorState(other.fErrorState),
      fCreate(other.fCreate),
      fChildCount(other.fChildCount) {
  std::lock_guard<std::recursive_mutex> hold(OnDiskCompositeLock());
  // The copy asks for no removal of its own, but a mark already set on the name stays and applies
  // to it too.
  Hold(fFileName, false);
  if (fState == kLoaded) {
    // A loaded copy counts in the table like the original.
    auto first = FirstEntry(fFileName.str());
    if (first != State().table.end()) {
      fImp = first->imp;
      State().table.insert(first + 1, LoadedFile{fFileName.str(), fImp});
    } else {
      State().table.push_back(LoadedFile{fFileName.str(), fImp});
    }
  } else {
    // The original was unloaded; the copy attaches by itself and ends up loaded.
    Load(fFileName);
  }
}

MPersistentCompositeOnDisk::~MPersistentCompositeOnDisk() {
  std::lock_guard<std::recursive_mutex> hold(OnDiskCompositeLock());
  // Unload comes first: it closes the file if this was the last loaded handle, and only then may
  // Release delete it.
  Unload();
  fImp.Release();
  Release(fFileName);
}

RWspace MPersistentCompositeOnDisk::BinaryStoreSize() const {
  // The three 32-bit fields take 12 of the 16 bytes; a 10-character name adds 26 bytes to the
  // root's part.
  return MPersistentObject::BinaryStoreSize() + static_cast<RWspace>(fFileName.length()) + 16;
}

void MPersistentCompositeOnDisk::SaveToStream(RWvostream& s) const {
  MPersistentObject::SaveToStream(s);
  // This field order is shared with SaveToFile and both ReadFields overloads, so a change must be
  // made in all four.
  s << kVersion << static_cast<uint32_t>(fState) << fFileName
    << static_cast<uint32_t>(fDeleteOnDestroy);
}

void MPersistentCompositeOnDisk::SaveToFile(RWFile& f) const {
  MPersistentObject::SaveToFile(f);
  f.Write(kVersion);
  f.Write(static_cast<uint32_t>(fState));
  f << fFileName;
  f.Write(static_cast<uint32_t>(fDeleteOnDestroy));
}

namespace {
bool ReadFields(RWvistream& s, uint32_t& version, uint32_t& state, RWCString& name,
                uint32_t& flag) {
  s >> version;
  if (s.fail() || version != kVersion) return false;
  s >> state >> name >> flag;
  return !s.fail();
}
bool ReadFields(RWFile& f, uint32_t& version, uint32_t& state, RWCString& name, uint32_t& flag) {
  if (!f.Read(version) || version != kVersion) return false;
  f.Read(state);
  f >> name;
  f.Read(flag);
  return !f.Error();
}
// The two overloads let the one Restore template mark a failure on either kind of input.
void Fail(RWvistream& s) { s.setstate(RWvios::failbit); }
void Fail(RWFile& f) { f.SetError(); }
}  // namespace

template <class In>
void MPersistentCompositeOnDisk::Restore(In& in) {
  // Only a record file of this process may name a record file.
  if (!InRecordFileScope()) {
    Fail(in);
    return;
  }
  uint32_t version = 0, state = 0, flag = 0;
  RWCString name;
  // The fields go into locals, so a failed read leaves the present file attached and counted.
  if (!ReadFields(in, version, state, name, flag)) return;
  std::lock_guard<std::recursive_mutex> hold(OnDiskCompositeLock());
  // The old file is let go before fFileName changes, because Unload and Release find their entries
  // by the old name.
  Unload();
  fImp.Release();
  Release(fFileName);
  fFileName = name;
  // Kept although it sets no mark here: TakenFromRecordFile reads it later to decide whether to
  // set the mark again.
  fDeleteOnDestroy = static_cast<int32_t>(flag);
  fCreate = false;
  // Reading a stored composite is no new reason to remove its file.
  Hold(fFileName, false);
  // Loaded whatever state was stored.
  Load(fFileName);
}

void MPersistentCompositeOnDisk::RestoreFromStream(RWvistream& s) {
  MPersistentObject::RestoreFromStream(s);
  if (!s.fail()) Restore(s);
}

void MPersistentCompositeOnDisk::RestoreFromFile(RWFile& f) {
  MPersistentObject::RestoreFromFile(f);
  if (!f.Error()) Restore(f);
}

// A loaded and an unloaded handle of one file are not equal. Two unloaded ones can be, as both
// have a null implementation.
bool MPersistentCompositeOnDisk::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  auto* o = dynamic_cast<const MPersistentCompositeOnDisk*>(other);
  return o && o->IsA() == IsA() && o->fFileName == fFileName && o->fState == fState &&
         o->fImp.Get() == fImp.Get() && o->fDeleteOnDestroy == fDeleteOnDestroy;
}

void MPersistentCompositeOnDisk::Load(const RWCString& name) {
  std::lock_guard<std::recursive_mutex> hold(OnDiskCompositeLock());
  if (fState == kLoaded) return;
  fState = kLoaded;
  auto first = FirstEntry(name.str());
  if (first != State().table.end()) {
    fImp = first->imp;
    // Placed beside the entry it was found by, sharing its implementation: three loaded handles of
    // one file make three entries and one open file.
    State().table.insert(first + 1, LoadedFile{name.str(), fImp});
    return;
  }
  // The implementation gets the key of the handle that opens the file first; later handles share
  // it whatever their own key is.
  uint32_t key = GetKey();
  fImp = GCountedPtr(new MPersistentCompositeOnDiskImp(name, &key, fCreate));
  State().table.push_back(LoadedFile{name.str(), fImp});
}

void MPersistentCompositeOnDisk::Unload() {
  std::lock_guard<std::recursive_mutex> hold(OnDiskCompositeLock());
  if (fState == kUnloaded) return;
  fState = kUnloaded;
  auto* imp = Imp();
  // Counted while the file is still open, so that ChildCount can answer after the unload.
  if (imp) fChildCount = imp->Count();
  auto first = FirstEntry(fFileName.str());
  // Any entry of this name will do, since they share one implementation. With three loaded
  // handles, the first two unloads leave 2 and then 1 entries and close nothing; the third leaves
  // none and closes the file.
  if (first != State().table.end()) State().table.erase(first);
  // The last holder closes the file now, so that a failed write of the
  // index shows in this composite's error state.
  if (imp && FirstEntry(fFileName.str()) == State().table.end()) imp->Close();
  if (imp) fErrorState = imp->HasError();
  // An unloaded composite holds nothing: the table alone keeps a file open.
  fImp.Release();
}

GCountedPtr MPersistentCompositeOnDisk::GetImplementation() {
  std::lock_guard<std::recursive_mutex> hold(OnDiskCompositeLock());
  if (fState != kLoaded) Load(fFileName);
  return fImp;
}

MPersistentCompositeOnDiskImp* MPersistentCompositeOnDisk::Imp() const {
  // The cast needs no check: fImp is filled only from Load, the table or another handle, and those
  // hold nothing but this class.
  return static_cast<MPersistentCompositeOnDiskImp*>(fImp.Get());
}

int32_t MPersistentCompositeOnDisk::HasError() {
  std::lock_guard<std::recursive_mutex> hold(OnDiskCompositeLock());
  // An unloaded composite is not loaded for this; it answers the error saved by its last Unload.
  if (fState == kLoaded && Imp()) fErrorState = Imp()->HasError();
  return fErrorState;
}

RWCString MPersistentCompositeOnDisk::FileName() const {
  return Imp() ? Imp()->FileName() : fFileName;
}

uint32_t MPersistentCompositeOnDisk::ChildCount() const {
  if (fState == kLoaded && Imp()) return Imp()->Count();
  return fChildCount;
}

// ---- Forwarded child operations

namespace {
MPersistentCompositeOnDiskImp* Loaded(MPersistentCompositeOnDisk* c, GCountedPtr& keep) {
  // keep holds a count for the length of the caller's operation, so the raw pointer stays valid if
  // another thread unloads this handle meanwhile.
  keep = c->GetImplementation();
  return static_cast<MPersistentCompositeOnDiskImp*>(keep.Get());
}
}  // namespace

// Void functions pass an empty none, which leaves a bare return; their last line then returns a
// void call, which C++ allows. The macro declares keep and imp, so it can stand only once in a
// scope.
#define KV_ON_IMP(call, none)     \
  GCountedPtr keep;               \
  auto* imp = Loaded(this, keep); \
  if (!imp) return none;          \
  return imp->call

void MPersistentCompositeOnDisk::AddCounted(const GCountedPtr& child) {
  KV_ON_IMP(AddCounted(child), );
}
void MPersistentCompositeOnDisk::InsertCountedFirst(const GCountedPtr& child) {
  KV_ON_IMP(InsertCountedFirst(child), );
}
GCountedPtr MPersistentCompositeOnDisk::FindCounted(const MPersistentObject* obj) {
  KV_ON_IMP(FindCounted(obj), GCountedPtr());
}
GCountedPtr MPersistentCompositeOnDisk::FindCountedByKey(const uint32_t* key) {
  KV_ON_IMP(FindCountedByKey(key), GCountedPtr());
}
GCountedPtr MPersistentCompositeOnDisk::FindCountedByClass(const RWClassID* id) {
  KV_ON_IMP(FindCountedByClass(id), GCountedPtr());
}
int MPersistentCompositeOnDisk::ReplaceCountedByKey(const uint32_t* key, const GCountedPtr& obj) {
  KV_ON_IMP(ReplaceCountedByKey(key, obj), 0);
}
int MPersistentCompositeOnDisk::ReplaceCountedByClass(const RWClassID* id, const GCountedPtr& obj) {
  KV_ON_IMP(ReplaceCountedByClass(id, obj), 0);
}
int MPersistentCompositeOnDisk::ReplaceCounted(const MPersistentObject* old,
                                               const GCountedPtr& obj) {
  KV_ON_IMP(ReplaceCounted(old, obj), 0);
}
void MPersistentCompositeOnDisk::RemoveAllChildren() { KV_ON_IMP(RemoveAllChildren(), ); }
GCountedPtr MPersistentCompositeOnDisk::MatchKeyCounted(const uint32_t* key) {
  KV_ON_IMP(MatchKeyCounted(key), GCountedPtr());
}
GCountedPtr MPersistentCompositeOnDisk::MatchClassCounted(const RWClassID* id) {
  KV_ON_IMP(MatchClassCounted(id), GCountedPtr());
}
GCountedPtr MPersistentCompositeOnDisk::MatchEqualCounted(const MPersistentObject* obj) {
  KV_ON_IMP(MatchEqualCounted(obj), GCountedPtr());
}
uint32_t MPersistentCompositeOnDisk::Count() const {
  // Unlike ChildCount, this loads an unloaded composite and so may open its file; loading changes
  // the handle, hence the cast.
  auto* self = const_cast<MPersistentCompositeOnDisk*>(this);
  GCountedPtr keep;
  auto* imp = Loaded(self, keep);
  return imp ? imp->Count() : 0;
}
uint32_t MPersistentCompositeOnDisk::NodeCount() const { return Count(); }
std::unique_ptr<GIterator> MPersistentCompositeOnDisk::CreateIterator() {
  GCountedPtr keep;
  auto* imp = Loaded(this, keep);
  // Without an implementation the caller still gets an iterator object, as ForEachChild calls Next
  // with no null check.
  if (!imp) return std::make_unique<GIterator>(nullptr);
  return imp->CreateIterator();
}
#undef KV_ON_IMP

MPersistentObject* MPersistentCompositeOnDisk::AsComposite() { return this; }
void MPersistentCompositeOnDisk::Reserved() {}

void MPersistentCompositeOnDisk::ForEachChild(GChildFunction fn, void* user) {
  if (!fn) return;
  std::unique_ptr<GIterator> it = CreateIterator();
  while (it->Next()) {
    GCountedPtr child = it->CurrentCounted();
    // A null child is skipped and the walk goes on. The loop itself takes no lock, so a caller
    // that needs the children unchanged throughout holds OnDiskCompositeLock around the call.
    if (child) fn(child, user);
  }
}

void RegisterOnDiskClasses() {
  KV_REGISTER_CLASS(MPersistentCompositeOnDisk);
  KV_REGISTER_CLASS(MPersistentCompositeOnDiskImp);
  // The records are entered too, since a closed file keeps its index as a stored object.
  RegisterRecordClasses();
}
