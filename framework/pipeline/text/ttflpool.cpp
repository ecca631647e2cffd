// The TrueType reader pool.
#include "framework/pipeline/text/ttflpool.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "framework/object/os/gfileinstream.h"
#include "framework/object/os/gosfactory.h"
#include "framework/object/persist/fatal.h"
#include "framework/object/persist/glock.h"
#include "framework/pipeline/text/ttftfile.h"

namespace {
// Keeps one shared reader per font identity and moves the readers a job used to and from spool
// files. Readers come in through Add or a restore and go out through Release, ReleaseJob, Discard,
// Remove, ReleaseAll or Reset. Their use count steers most of this: a pooled reader with a count
// of 1 is used by the pool alone and may be destroyed or replaced. The keyed collection calls back
// into Callback to clear and merge readers and into SaveFilter to choose what a job writes. Savers
// mark readers still to be written for a job, while holders keep restored readers alive until that
// job is released.
std::unique_ptr<GTTFontFilePool> gPool;

// Prefers the factory's lock and falls back to a user-mode one, so a pool can be made with no
// factory installed. The choice is made once, when the pool is constructed.
std::unique_ptr<GLock> MakeLock() {
  if (GOSFactory* factory = GOSFactory::Instance()) {
    if (GLock* lock = factory->CreateLock()) return std::unique_ptr<GLock>(lock);
  }
  return CreateUserModeLock();
}

// Null for a null object as well as for one of another class.
GTTFontReader* AsReader(MPersistentObject* object) { return dynamic_cast<GTTFontReader*>(object); }

// The reader's lock for a scope; held() is false when it could not be taken
// (reported by Lock).
class ReaderHold {
 public:
  // A null reader is allowed and simply counts as not held.
  explicit ReaderHold(GTTFontReader* reader)
      : fReader(reader && reader->Lock() ? reader : nullptr) {}
  ~ReaderHold() {
    if (fReader) fReader->Unlock();
  }
  ReaderHold(const ReaderHold&) = delete;
  ReaderHold& operator=(const ReaderHold&) = delete;
  bool held() const { return fReader != nullptr; }
  // From here on the destructor leaves the reader alone, so the caller has to unlock it.
  void Let() { fReader = nullptr; }  // the reader was unlocked and destroyed

 private:
  GTTFontReader* fReader;
};
}  // namespace

GTTFontPoolEntry::~GTTFontPoolEntry() = default;

// The pool's lock for a scope. On the thread that runs the pool's restore
// the lock is already taken and the pool is half-restored: nothing is held
// there, so the operation answers without waiting for itself.
class GTTFontFilePool::Hold {
 public:
  explicit Hold(GTTFontFilePool& pool) : fLock(pool.fLock.get()) {
    // The id is atomic because other threads read it here before they own the lock. Outside a
    // restore it is the default id, which matches no running thread.
    if (pool.fRestoringThread.load() == std::this_thread::get_id()) {
      fLock = nullptr;
      fHeld = false;
    } else if (fLock && fLock->Acquire() != 0) {
      ReportFatal(2, kFatalLockAcquire, "ttflpool", __LINE__);
      fLock = nullptr;
      fHeld = false;
    }
  }
  ~Hold() {
    if (fLock && fLock->Release() == -2) ReportFatal(2, kFatalLockRelease, "ttflpool", __LINE__);
  }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;
  bool held() const { return fHeld; }

 private:
  GLock* fLock;
  // Starts true so that a pool without a lock object still counts as held; only a restoring thread
  // or a failed Acquire clears it.
  bool fHeld = true;
};

GTTFontFilePool::GTTFontFilePool() : fLock(MakeLock()), fReaders(MakeCollection()) {}

GTTFontFilePool::~GTTFontFilePool() {
  // Entries point to readers without owning them, so they go first. The readers are destroyed
  // whatever their use count, so handles on them must be gone by now.
  fEntries.clear();
  fReaders.reset();
}

// The callback captures this, which ties the collection to one pool object. The accepted kind
// makes a restore refuse an object that is not a reader.
std::unique_ptr<GKeyedCollection> GTTFontFilePool::MakeCollection() {
  auto collection =
      std::make_unique<GKeyedCollection>([this](MPersistentObject* a, MPersistentObject* b,
                                                int32_t mode) { return Callback(a, b, mode); });
  collection->SetAcceptedKind(kGTTFontReaderID);
  return collection;
}

// Must run whenever a reader loses its last handle or is destroyed; otherwise FindEntry could hand
// out an entry that points to a reader already gone.
void GTTFontFilePool::DropEntries(const GTTFontReader* reader) {
  std::erase_if(fEntries, [reader](const std::unique_ptr<GTTFontPoolEntry>& e) {
    return e->GetReader() == reader;
  });
}

int32_t GTTFontFilePool::Add(GTTFontReader* reader) {
  Hold hold(*this);
  // An identity already present answers 0 even if it belongs to a different reader object; the
  // reader passed in then stays with the caller.
  if (!hold.held() || !reader || fReaders->Contains(reader->GetIdentity())) return 0;
  ReaderHold lock(reader);
  if (!lock.held()) return 0;
  // The collection owns what it holds; a pooled reader is given up (not
  // destroyed) whenever it leaves by its use count.
  std::unique_ptr<MPersistentObject> entry(reader);
  fReaders->Insert(reader->GetIdentity(), std::move(entry));
  // The pool's own use: a reader with one handle goes from 1 to 2, a fresh one from 0 to 1.
  reader->TakeUse();
  return 1;
}

GTTFontReader* GTTFontFilePool::Find(uint32_t identity, uint32_t generation) {
  Hold hold(*this);
  if (!hold.held()) return nullptr;
  GTTFontReader* reader = AsReader(fReaders->Find(identity));
  if (!reader) return nullptr;
  ReaderHold lock(reader);
  if (!lock.held() || reader->GetGeneration() < generation) return nullptr;
  // Counted before the locks are given back, so the reader cannot be destroyed between the lookup
  // and its use. The caller returns this use through Release.
  reader->TakeUse();
  return reader;
}

int32_t GTTFontFilePool::Contains(uint32_t identity) {
  Hold hold(*this);
  return hold.held() ? fReaders->Contains(identity) : 0;
}

GTTFontReader* GTTFontFilePool::Remove(uint32_t identity) {
  Hold hold(*this);
  if (!hold.held()) return nullptr;
  // Gives up ownership without destroying, so the caller must now return the pool's use.
  return AsReader(fReaders->Remove(identity).release());
}

int32_t GTTFontFilePool::Discard(uint32_t identity) {
  Hold hold(*this);
  if (!hold.held()) return 0;
  std::unique_ptr<MPersistentObject> object = fReaders->Remove(identity);
  GTTFontReader* reader = AsReader(object.get());
  if (!reader) return 0;
  // The count before the pool's use is given back decides: 0 or 1 means nobody else uses the
  // reader.
  uint32_t before = 0;
  {
    // The inner scope ends the reader's lock before the reader can be destroyed at the end of the
    // function.
    ReaderHold lock(reader);
    before = reader->GetUseCount();
    reader->GiveUse();
  }
  if (before <= 1) {
    // The object still owns the reader and destroys it on return, while the pool's lock is held.
    DropEntries(reader);
  } else {
    object.release();  // its handles keep it
  }
  return 1;
}

// With two handles and the pool the count is 3. The first release makes it 2; the second finds 2
// and pooled, drops the entries and leaves 1, so the reader stays for later jobs. An unpooled
// reader goes from 2 to 1 and is destroyed by the next release.
int32_t GTTFontFilePool::Release(GTTFontReader* reader) {
  Hold hold(*this);
  if (!hold.held() || !reader) return 0;
  ReaderHold lock(reader);
  if (!lock.held()) return 0;
  const uint32_t uses = reader->GetUseCount();
  // Compares the object and not just the identity, since another reader may be pooled under the
  // same one.
  const bool pooled = fReaders->Find(reader->GetIdentity()) == reader;
  if (uses == 2 && pooled) {
    DropEntries(reader);
    reader->SetUseCount(1);
    return 0;
  }
  if (uses == 1) {
    DropEntries(reader);
    reader->SetUseCount(0);
    // A reader must never stay in the collection once it is gone.
    if (pooled) fReaders->Remove(reader->GetIdentity()).release();
    // The guard must forget the reader before the delete, or its destructor would unlock freed
    // memory.
    lock.Let();
    reader->Unlock();
    // The only delete on this path: the collection's pointer was released above, not destroyed.
    delete reader;
    return 1;
  }
  reader->GiveUse();
  return 0;
}

void GTTFontFilePool::ReleaseJob(uint32_t jobId) {
  Hold hold(*this);
  if (!hold.held()) return;
  // Clear takes no job, so the id reaches the kClearCheck branch of Callback through this field.
  // With 0 that branch answers 0 for every reader and none is destroyed.
  fCallbackJob = jobId;
  fReaders->Clear();
  fCallbackJob = 0;
}

void GTTFontFilePool::ReleaseAll() {
  Hold hold(*this);
  if (!hold.held()) return;
  // The collection is emptied first, then each reader is settled as in Discard.
  for (auto& [identity, object] : fReaders->TakeAll()) {
    GTTFontReader* reader = AsReader(object.get());
    uint32_t before = 0;
    {
      ReaderHold lock(reader);
      before = reader->GetUseCount();
      reader->GiveUse();
    }
    if (before <= 1) {
      DropEntries(reader);
    } else {
      // Other users remain, so ownership passes to them and their last release destroys the
      // reader.
      object.release();
    }
  }
}

void GTTFontFilePool::Reset() {
  Hold hold(*this);
  if (!hold.held()) return;
  fEntries.clear();
  // Replacing the collection destroys its readers whatever their use counts, so handles on them
  // must be gone before a reset.
  fReaders = MakeCollection();
  fNextId = 0;
}

// The collection's questions about readers, told apart by mode. The meaning of the answer depends
// on the mode, and so does the argument that carries the reader.
int32_t GTTFontFilePool::Callback(MPersistentObject* object, MPersistentObject* other,
                                  int32_t mode) {
  switch (mode) {
    case GKeyedCollection::kClearCheck: {
      GTTFontReader* reader = AsReader(other);
      if (!reader || fCallbackJob == 0) return 0;
      ReaderHold lock(reader);
      if (!lock.held()) return 0;
      // The job is removed as holder even when the reader stays. With job 6 as only holder and a
      // count of 1, releasing job 5 changes nothing, while releasing job 6 leaves no holder and
      // answers 1, which lets the reader go.
      reader->RemoveHolder(fCallbackJob);
      if (reader->HolderCount() == 0 && reader->GetUseCount() == 1) {
        reader->SetUseCount(0);
        DropEntries(reader);
        return 1;
      }
      return 0;
    }
    case GKeyedCollection::kRestored: {
      GTTFontReader* reader = AsReader(object);
      if (!reader) return 0;
      // A reader just read in has one user, the pool, whatever it had when it was saved.
      reader->SetUseCount(1);
      if (fCallbackJob) reader->AddHolder(fCallbackJob);
      return 0;
    }
    // A restored reader meets a pooled one of the same identity. Answer 1 puts the restored one in
    // its place, 0 keeps the pooled one. With generations 4 restored and 2 pooled, a pooled count
    // of 1 leads to replacement and a count of 2 to a merge; a pooled generation of 4 or more is
    // kept as it is.
    case GKeyedCollection::kSettle: {
      GTTFontReader* restored = AsReader(object);
      GTTFontReader* pooled = AsReader(other);
      if (!restored || !pooled) return 0;
      ReaderHold lock(pooled);
      if (!lock.held()) return 0;
      if (pooled->GetGeneration() < restored->GetGeneration()) {
        if (pooled->GetUseCount() < 2) {
          pooled->GiveUse();
          DropEntries(pooled);
          restored->SetUseCount(1);
          if (fCallbackJob) restored->AddHolder(fCallbackJob);
          return 1;
        }
        // Handles point straight at the pooled object, so it must stay where it is and take over
        // the restored contents instead.
        pooled->Assign(*restored);
        pooled->SetGeneration(restored->GetGeneration());
      }
      // Reached after a merge and also when the pooled reader was already new enough: either way
      // the job now relies on it.
      if (fCallbackJob) pooled->AddHolder(fCallbackJob);
      return 0;
    }
    case GKeyedCollection::kEquality: {
      GTTFontReader* a = AsReader(object);
      GTTFontReader* b = AsReader(other);
      return a && b && a->GetGeneration() == b->GetGeneration() && a->IsEqualTo(b) ? 1 : 0;
    }
    case 0:
    case 2:
    case 4:
      return 1;
    default:
      return 0;
  }
}

// The collection first counts the job's readers, then brackets each write with kSaveBefore and
// either kSaveAfter or kSaveAbandoned. The reader's lock spans those separate calls, so it is
// taken and given back by hand.
int32_t GTTFontFilePool::SaveFilter(uint32_t jobId, MPersistentObject* object, int32_t mode) {
  GTTFontReader* reader = AsReader(object);
  if (!reader) return 0;
  switch (mode) {
    case GKeyedCollection::kSaveCount:
      return reader->HasSaver(jobId);
    case GKeyedCollection::kSaveBefore:
      // The count was taken from the same savers: a reader that cannot be
      // locked would leave the file's count wrong, so the save ends.
      if (!reader->Lock()) return GKeyedCollection::kSaveAbort;
      if (reader->HasSaver(jobId)) return 1;  // held while it is written
      reader->Unlock();
      return 0;
    case GKeyedCollection::kSaveAfter:
      // Removed only once the reader is written, so a second save skips it until MarkUsed names
      // the job again.
      reader->RemoveSaver(jobId);
      reader->Unlock();
      return 1;
    case GKeyedCollection::kSaveAbandoned:
      // The job stays a saver, so a later save still writes this reader.
      reader->Unlock();
      return 0;
    default:
      return 0;
  }
}

// The caller must hold the pool's lock. The job id travels in the lambda, not in fCallbackJob.
template <class Out>
int32_t GTTFontFilePool::SaveUnlocked(Out& out, uint32_t jobId) {
  return fReaders->Save(out, [this, jobId](MPersistentObject* object, int32_t mode) {
    return SaveFilter(jobId, object, mode);
  });
}

template <class In>
int32_t GTTFontFilePool::RestoreUnlocked(In& in, uint32_t jobId) {
  // Marks this thread as the restoring one for the restore's extent (also
  // when it throws).
  struct Restoring {
    std::atomic<std::thread::id>& thread;
    explicit Restoring(std::atomic<std::thread::id>& t) : thread(t) {
      thread.store(std::this_thread::get_id());
    }
    ~Restoring() { thread.store(std::thread::id()); }
  } restoring(fRestoringThread);
  // Read by the kRestored and kSettle branches to record a holder; 0 records none.
  fCallbackJob = jobId;
  const int32_t done = fReaders->Restore(in);
  fCallbackJob = 0;
  return done;
}

int32_t GTTFontFilePool::SaveJob(RWvostream& s, uint32_t jobId) {
  Hold hold(*this);
  return hold.held() ? SaveUnlocked(s, jobId) : 0;
}
int32_t GTTFontFilePool::SaveJob(RWFile& f, uint32_t jobId) {
  Hold hold(*this);
  return hold.held() ? SaveUnlocked(f, jobId) : 0;
}
int32_t GTTFontFilePool::RestoreJob(RWvistream& s) {
  Hold hold(*this);
  return hold.held() ? RestoreUnlocked(s, 0) : 0;
}
int32_t GTTFontFilePool::RestoreJob(RWFile& f) {
  Hold hold(*this);
  return hold.held() ? RestoreUnlocked(f, 0) : 0;
}

int32_t GTTFontFilePool::SaveJobToFileId(const char16_t* fileId, uint32_t jobId) {
  GOSFactory* factory = GOSFactory::Instance();
  if (!factory || !fileId) return 0;
  // Opened before the pool's lock is taken, so other threads do not wait for the pool while the
  // file opens.
  std::unique_ptr<GFileOutStream> out(factory->OpenFileWriter(fileId, 1));
  if (!out || !out->IsGood() || !out->GetStream()) return 0;
  Hold hold(*this);
  if (!hold.held()) return 0;
  const int32_t done = SaveUnlocked(*out->GetStream(), jobId);
  out->Flush();
  // Checked after Flush, so that a write failing only at that point still answers 0.
  return done && out->IsGood() ? 1 : 0;
}

int32_t GTTFontFilePool::RestoreJobFromFileId(const char16_t* fileId, uint32_t jobId) {
  GOSFactory* factory = GOSFactory::Instance();
  if (!factory || !fileId) return 0;
  std::unique_ptr<GFileInStream> in(factory->OpenFileReader(fileId, 1));
  if (!in || !in->IsGood() || !in->GetStream()) return 0;
  Hold hold(*this);
  return hold.held() ? RestoreUnlocked(*in->GetStream(), jobId) : 0;
}

// Never null, but the handle has no reader when the reader is null or cannot be locked.
std::unique_ptr<GTTFontFile> GTTFontFilePool::MakeHandle(GTTFontReader* reader) {
  return std::make_unique<GTTFontFile>(this, reader);
}

uint32_t GTTFontFilePool::NextId() {
  Hold hold(*this);
  return hold.held() ? fNextId++ : 0;
}

void GTTFontFilePool::AddEntry(std::unique_ptr<GTTFontPoolEntry> entry) {
  Hold hold(*this);
  if (hold.held() && entry) fEntries.push_back(std::move(entry));
}

// The pool keeps ownership, so the pointer is good only until the entry's reader loses its last
// handle or the pool is reset.
GTTFontPoolEntry* GTTFontFilePool::FindEntry(
    const std::function<bool(const GTTFontPoolEntry&)>& accept) {
  Hold hold(*this);
  if (!hold.held()) return nullptr;
  for (const auto& entry : fEntries) {
    if (accept(*entry)) return entry.get();
  }
  return nullptr;
}

GTTFontFilePool* GetTTFontFilePool() { return gPool.get(); }

// Keeps a pool that is already there, including one a platform installed, so repeated calls answer
// the same object.
GTTFontFilePool* CreateTTFontFilePool() {
  if (!gPool) gPool = std::make_unique<GTTFontFilePool>();
  return gPool.get();
}

// The previous pool and its readers are destroyed here, so pointers obtained from
// GetTTFontFilePool must not be kept across this call. A null argument leaves the process without
// a pool.
void InstallTTFontFilePool(std::unique_ptr<GTTFontFilePool> pool) { gPool = std::move(pool); }

void DestroyTTFontFilePool() { gPool.reset(); }

void ResetTTFontFilePool() {
  if (GTTFontFilePool* pool = gPool.get()) pool->Reset();
}
