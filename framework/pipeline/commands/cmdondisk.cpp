// The on-disk command list and its replay iterator (stored form in
// cmdondisk.h).
#include "framework/pipeline/commands/cmdondisk.h"

#include <atomic>

#include "platform/rw/rwfile.h"
#include "platform/rw/vstream.h"

// Keeps a list of commands in a record file by forwarding to an embedded on-disk composite. Adding
// filters for commands, while the page's attribute bundle enters by SetAttributes, which bypasses
// that filter. A replay starts in CreateIterator: the hook runs, then an inner iterator loads the
// file and stays in charge of it until it is deleted. Storing the command writes an object
// reference to the composite, not the commands, and restoring accepts that reference only under
// strict conditions. The replay hook is shared by all lists of the process.
KV_DEFINE_PERSISTENT(GCommandCompositeOnDisk)
KV_DEFINE_ISKINDOF(GCommandCompositeOnDisk, GCommand)

namespace {

constexpr uint32_t kVersion = 1;
// Atomic, so that one thread can exchange the hook while another starts a replay.
std::atomic<GReplayFontHook> gReplayHook{nullptr};

// Holds the list loaded for the life of the iteration and walks the
// composite's own iterator; unloads the list when deleted.
class GReplayInner : public GIterator {
 public:
  explicit GReplayInner(MPersistentCompositeOnDisk* list)
      : fList(list), fChild(list->CreateIterator()) {
    // Loads from the list's own file name once the child iterator exists, so the commands are in
    // memory before the first Next.
    fList->Load(fList->FileName());
  }
  ~GReplayInner() override {
    fList->Unload();
    fChild.reset();
  }
  MPersistentObject* Current() override { return fChild->Current(); }
  void ReplaceCurrent(MPersistentObject* obj) override { fChild->ReplaceCurrent(obj); }
  bool Next() override { return fChild->Next(); }
  void Reset() override { fChild->Reset(); }
  GCountedPtr CurrentCounted() override { return fChild->CurrentCounted(); }
  void RemoveCurrent() override { fChild->RemoveCurrent(); }
  void ReplaceCurrentCounted(const GCountedPtr& obj) override {
    fChild->ReplaceCurrentCounted(obj);
  }
  bool Previous() override { return fChild->Previous(); }

 private:
  // Not owned: the command that holds this composite must outlive the iterator, whose destructor
  // still calls Unload on it.
  MPersistentCompositeOnDisk* fList;
  std::unique_ptr<GIterator> fChild;
};

// The iterator handed out: forwards to the inner one and deletes it.
class GReplayIterator : public GIterator {
 public:
  explicit GReplayIterator(std::unique_ptr<GReplayInner> inner) : fInner(std::move(inner)) {}
  MPersistentObject* Current() override { return fInner->Current(); }
  void ReplaceCurrent(MPersistentObject* obj) override { fInner->ReplaceCurrent(obj); }
  bool Next() override { return fInner->Next(); }
  void Reset() override { fInner->Reset(); }
  GCountedPtr CurrentCounted() override { return fInner->CurrentCounted(); }
  void RemoveCurrent() override { fInner->RemoveCurrent(); }
  void ReplaceCurrentCounted(const GCountedPtr& obj) override {
    fInner->ReplaceCurrentCounted(obj);
  }
  bool Previous() override { return fInner->Previous(); }

 private:
  // Sole owner of the inner iterator, so deleting the outer one is what unloads the list.
  std::unique_ptr<GReplayInner> fInner;
};

}  // namespace

// Swaps in one step and answers the previous hook, so a caller can put it back later.
GReplayFontHook SetReplayFontHook(GReplayFontHook hook) { return gReplayHook.exchange(hook); }

MPersistentCompositeOnDisk* GCommandCompositeOnDisk::ListOf(MPersistentObject* obj) {
  auto* list = dynamic_cast<GCommandCompositeOnDisk*>(obj);
  // Null and objects of other classes both answer null. The pointer stays owned by the command.
  return list ? list->fList.get() : nullptr;
}

GCommandCompositeOnDisk::GCommandCompositeOnDisk()
    : fList(std::make_unique<MPersistentCompositeOnDisk>(0)) {}

GCommandCompositeOnDisk::GCommandCompositeOnDisk(const RWWString& name, int32_t deleteOnDestroy,
                                                 const uint32_t* key)
    : GCommand(key),
      fList(std::make_unique<MPersistentCompositeOnDisk>(name, deleteOnDestroy, key)) {}

GCommandCompositeOnDisk::GCommandCompositeOnDisk(const RWWString& name, MPersistentObject* bundle,
                                                 int32_t deleteOnDestroy, const uint32_t* key)
    : GCommand(bundle, key),
      fList(std::make_unique<MPersistentCompositeOnDisk>(name, deleteOnDestroy, key)) {}

GCommandCompositeOnDisk::GCommandCompositeOnDisk(const GCommandCompositeOnDisk& other)
    : GCommand(other), fList(std::make_unique<MPersistentCompositeOnDisk>(*other.fList)) {}

GCommandCompositeOnDisk::~GCommandCompositeOnDisk() = default;

RWspace GCommandCompositeOnDisk::BinaryStoreSize() const {
  return GCommand::BinaryStoreSize() + 4 + RWReferenceStoreSize(fList.get());
}

void GCommandCompositeOnDisk::SaveToStream(RWvostream& s) const {
  GCommand::SaveToStream(s);
  s << kVersion;
  // Written as an object of its own with its class, which is why Restore reads it back through
  // ReadReference instead of letting fList restore itself.
  RWWriteObject(s, fList.get());
}

void GCommandCompositeOnDisk::SaveToFile(RWFile& f) const {
  GCommand::SaveToFile(f);
  f.Write(kVersion);
  RWWriteObject(f, fList.get());
}

namespace {
// These overload pairs hide the differences between stream and file, so that Restore can be
// written once for both.
void Fail(RWvistream& s) { s.setstate(RWvios::failbit); }
void Fail(RWFile& f) { f.SetError(); }
bool Failed(RWvistream& s) { return s.fail(); }
bool Failed(RWFile& f) { return f.Error(); }
uint32_t Version(RWvistream& s) {
  uint32_t v = 0;
  s >> v;
  // A failed read answers 0, which differs from kVersion, so the caller's one comparison also
  // catches a short input.
  return s.fail() ? 0 : v;
}
uint32_t Version(RWFile& f) {
  uint32_t v = 0;
  return f.Read(v) ? v : 0;
}
RWCollectable* ReadReference(RWvistream& s, bool* fresh) { return RWReadObject(s, fresh); }
RWCollectable* ReadReference(RWFile& f, bool* fresh) { return RWReadObject(f, fresh); }
void Reject(RWvistream& s) { RWRejectObject(s); }
void Reject(RWFile& f) { RWRejectObject(f); }
}  // namespace

template <class In>
void GCommandCompositeOnDisk::Restore(In& in) {
  // Only a record file of this process may name a record file.
  if (!InRecordFileScope()) {
    // Marks the input as failed rather than just returning, so the reader of the whole object
    // learns that the list was refused.
    Fail(in);
    return;
  }
  if (Failed(in) || Version(in) != kVersion) return;
  bool fresh = false;
  RWCollectable* read = ReadReference(in, &fresh);
  if (!read) return;
  auto* list = dynamic_cast<MPersistentCompositeOnDisk*>(read);
  // Three conditions must hold. The object must be new from this read, since one met earlier in
  // the input may have another owner and fList would delete it too; it must be an on-disk
  // composite; and its class must be exactly that one, not a derived one.
  if (!fresh || !list || list->IsA() != kMPersistentCompositeOnDiskID) {
    // Only a new object is ours to delete; one already known to the input is left alone.
    if (fresh) delete read;
    Reject(in);
    return;
  }
  // Takes ownership and destroys the empty composite made by the constructor. Pointers got earlier
  // from List or ListOf end here.
  fList.reset(list);
}

void GCommandCompositeOnDisk::RestoreFromStream(RWvistream& s) {
  // While this is set, SetAttributes puts the bundle in the command's field. Otherwise the bundle
  // read with the GCommand part would get key 406 and land in the list as a page bundle.
  fRestoring = true;
  GCommand::RestoreFromStream(s);
  // Cleared before the list is read, so later calls of SetAttributes mean the page's bundle again.
  fRestoring = false;
  Restore(s);
}

void GCommandCompositeOnDisk::RestoreFromFile(RWFile& f) {
  fRestoring = true;
  GCommand::RestoreFromFile(f);
  fRestoring = false;
  Restore(f);
}

bool GCommandCompositeOnDisk::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  auto* o = dynamic_cast<const GCommandCompositeOnDisk*>(other);
  return o && o->IsA() == IsA() && GCommand::IsEqualTo(o) && fList->IsEqualTo(o->fList.get());
}

void GCommandCompositeOnDisk::AddCounted(const GCountedPtr& child) {
  // Null and anything that is no command are ignored without a sign to the caller, who still holds
  // the object.
  if (child && child->IsKindOf(kGCommandID)) fList->AddCounted(child);
}

GCountedPtr GCommandCompositeOnDisk::FindCounted(const MPersistentObject* obj) {
  return fList->FindCounted(obj);
}
GCountedPtr GCommandCompositeOnDisk::FindCountedByKey(const uint32_t* key) {
  return fList->FindCountedByKey(key);
}
GCountedPtr GCommandCompositeOnDisk::FindCountedByClass(const RWClassID* id) {
  return fList->FindCountedByClass(id);
}
int GCommandCompositeOnDisk::ReplaceCountedByKey(const uint32_t* key, const GCountedPtr& obj) {
  return fList->ReplaceCountedByKey(key, obj);
}
int GCommandCompositeOnDisk::ReplaceCountedByClass(const RWClassID* id, const GCountedPtr& obj) {
  return fList->ReplaceCountedByClass(id, obj);
}
GCountedPtr GCommandCompositeOnDisk::MatchKeyCounted(const uint32_t* key) {
  return fList->MatchKeyCounted(key);
}
GCountedPtr GCommandCompositeOnDisk::MatchClassCounted(const RWClassID* id) {
  return fList->MatchClassCounted(id);
}
GCountedPtr GCommandCompositeOnDisk::MatchEqualCounted(const MPersistentObject* obj) {
  return fList->MatchEqualCounted(obj);
}
MPersistentObject* GCommandCompositeOnDisk::AsComposite() { return this; }
uint32_t GCommandCompositeOnDisk::Count() const { return fList->Count(); }
uint32_t GCommandCompositeOnDisk::NodeCount() const { return fList->NodeCount(); }
void GCommandCompositeOnDisk::ForEachChild(GChildFunction fn, void* user) {
  fList->ForEachChild(fn, user);
}

std::unique_ptr<GIterator> GCommandCompositeOnDisk::CreateIterator() {
  // The hook is loaded once into a local, so the pointer tested is the pointer called even if it
  // is exchanged in between. It must run before the next line, which loads the record file.
  if (GReplayFontHook hook = gReplayHook.load()) hook(*this);
  return std::make_unique<GReplayIterator>(std::make_unique<GReplayInner>(fList.get()));
}

void GCommandCompositeOnDisk::SetAttributes(MPersistentObject* bundle) {
  if (fRestoring) {
    StoreBundle(bundle);
    return;
  }
  if (!bundle) return;
  // Takes hold before anything else, so the bundle stays alive through the calls below.
  GCountedPtr held(bundle);
  // The key has to be set before the bundle is added, because GetAttributes finds it by key 406
  // alone.
  bundle->SetKey(kPageBundleKey);
  // Goes to the composite directly: this class's AddCounted would turn the bundle away, as it is
  // no command.
  fList->AddCounted(held);
}

GCountedPtr GCommandCompositeOnDisk::GetAttributes() const {
  // A local copy of the key, since the lookup takes the address of one.
  uint32_t key = kPageBundleKey;
  return fList->MatchKeyCounted(&key);
}

uint16_t GCommandCompositeOnDisk::Accept(GPeripheral*) { return 0; }

void GCommandCompositeOnDisk::Load() { fList->Load(fList->FileName()); }
void GCommandCompositeOnDisk::Unload() { fList->Unload(); }
