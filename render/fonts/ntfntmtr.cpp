// The engine font registry and the renderer's font-metrics object.
#include "render/fonts/ntfntmtr.h"

#include <algorithm>

#include "framework/object/os/gosfactory.h"
#include "framework/object/persist/fatal.h"
#include "framework/object/persist/glock.h"
#include "framework/pipeline/chain/pipeio.h"

// Keeps one process-wide table of which owner holds which engine font in which slot. A key hashes
// to a bucket, a bucket lists its keys, and each key lists owner records with one flag per slot.
// Register fills these levels, the other operations search or clear them, and ForgetFont reports
// what it cleared through sDrop. FindKey and FindRecord take no lock, so they are called under a
// Hold. The metrics object at the end only adds a version number to its base's stored form.
KV_DEFINE_PERSISTENT(GFontMetricsNT)
KV_DEFINE_ISKINDOF(GFontMetricsNT, GFontMetrics)

namespace {
EngineFontMetrics* sRegistry = nullptr;
EngineFontMetrics::DropHandler sDrop = nullptr;
constexpr char kUnit[] = "ntfntmtr";
}  // namespace

// Keeps the lock for one scope, so that each return path of a method releases it. A null lock is
// accepted, and then nothing is locked.
class EngineFontMetrics::Hold {
 public:
  explicit Hold(GLock* lock) : fLock(lock) {
    if (fLock && fLock->Acquire() != 0) ReportFatal(2, kFatalLockAcquire, kUnit, __LINE__);
  }
  ~Hold() {
    // Only -2 from Release is fatal, whereas Acquire is fatal on any nonzero result.
    if (fLock && fLock->Release() == -2) ReportFatal(2, kFatalLockRelease, kUnit, __LINE__);
  }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

 private:
  GLock* fLock;
};

EngineFontMetrics* EngineFontMetrics::Instance() { return sRegistry; }

EngineFontMetrics* EngineFontMetrics::Create() {
  auto* made = new (std::nothrow) EngineFontMetrics();
  if (!made) return nullptr;
  // A failed allocation has left the old registry in place. Its entries are not carried over to
  // the new one.
  EngineFontMetrics* old = sRegistry;
  sRegistry = made;
  delete old;
  return made;
}

void EngineFontMetrics::Destroy() {
  EngineFontMetrics* old = sRegistry;
  sRegistry = nullptr;
  delete old;
}

void EngineFontMetrics::SetDropHandler(DropHandler handler) { sDrop = handler; }

EngineFontMetrics::EngineFontMetrics() {
  if (GOSFactory* factory = GOSFactory::Instance()) factory->EnsureLock(&fLock);
}

EngineFontMetrics::~EngineFontMetrics() {
  for (auto& bucket : fBuckets) bucket.clear();
  fKeyCount = 0;
  delete fLock;
}

// The answer points into the bucket's vector, so adding or erasing a key there makes it stale. Key
// 160, for example, is looked up in bucket 160 >> 3 = 20.
EngineFontMetrics::Key* EngineFontMetrics::FindKey(uint32_t key) {
  for (Key& k : fBuckets[BucketOf(key)])
    if (k.key == key) return &k;
  return nullptr;
}

EngineFontMetrics::Record* EngineFontMetrics::FindRecord(Key* entry, GJobState* owner) {
  if (!entry) return nullptr;
  for (Record& r : entry->owners)
    if (r.owner == owner) return &r;
  return nullptr;
}

void EngineFontMetrics::Register(uint32_t key, uint32_t slot, GJobState* owner) {
  if (slot >= kSlotCount) return;
  Hold hold(fLock);
  Key* entry = FindKey(key);
  if (!entry) {
    fBuckets[BucketOf(key)].push_back(Key{key, {}});
    entry = &fBuckets[BucketOf(key)].back();
    ++fKeyCount;
  }
  Record* record = FindRecord(entry, owner);
  if (!record) {
    // The empty braces zero all the slot flags of the new record.
    entry->owners.push_back(Record{owner, {}});
    record = &entry->owners.back();
  }
  record->slots[slot] = 1;
}

int32_t EngineFontMetrics::Unregister(uint32_t key, uint32_t slot, GJobState* owner) {
  Hold hold(fLock);
  Record* record = FindRecord(FindKey(key), owner);
  if (!record) return 0;
  // The record stays even when its last flag is cleared, so a repeated call still answers 1.
  if (slot < kSlotCount) record->slots[slot] = 0;
  return 1;
}

int32_t EngineFontMetrics::IsRegistered(uint32_t key, uint32_t slot, GJobState* owner) {
  Hold hold(fLock);
  Record* record = FindRecord(FindKey(key), owner);
  return record && slot < kSlotCount && record->slots[slot] == 1 ? 1 : 0;
}

void EngineFontMetrics::ForgetOwner(GJobState* owner) {
  Hold hold(fLock);
  for (auto& bucket : fBuckets)
    for (Key& k : bucket)
      std::erase_if(k.owners, [owner](const Record& r) { return r.owner == owner; });
}

int32_t EngineFontMetrics::ForgetFont(uint32_t key) {
  Hold hold(fLock);
  auto& bucket = fBuckets[BucketOf(key)];
  auto it =
      std::find_if(bucket.begin(), bucket.end(), [key](const Key& k) { return k.key == key; });
  if (it == bucket.end()) return 0;
  // The entry is moved out and its key erased first, so the table no longer lists the font when
  // the call-backs run.
  Key entry = std::move(*it);
  bucket.erase(it);
  --fKeyCount;
  for (Record& r : entry.owners)
    for (uint32_t slot = 0; slot < kSlotCount; ++slot) {
      if (r.slots[slot] != 1) continue;
      r.slots[slot] = 0;
      if (sDrop) sDrop(r.owner, key, slot);
    }
  return 1;
}

void EngineFontMetrics::CollectHeld(GJobState* a, GJobState* b,
                                    std::vector<std::pair<uint32_t, uint32_t>>* list) {
  if (!list) return;
  Hold hold(fLock);
  for (auto& bucket : fBuckets)
    for (Key& k : bucket) {
      const Record* ra = FindRecord(&k, a);
      if (!ra) continue;
      const Record* rb = FindRecord(&k, b);
      // No record for b counts as holding nothing. If a holds slots 0 and 2 and b holds slot 2,
      // only (key, 0) is appended.
      for (uint32_t slot = 0; slot < kSlotCount; ++slot)
        if (ra->slots[slot] == 1 && !(rb && rb->slots[slot] == 1)) list->emplace_back(k.key, slot);
    }
}

// GFontMetricsNT

RWspace GFontMetricsNT::BinaryStoreSize() const { return GFontMetrics::BinaryStoreSize() + 4; }

void GFontMetricsNT::SaveToStream(RWvostream& s) const {
  GFontMetrics::SaveToStream(s);
  kvpipe::Put(s, uint32_t{1});
}
void GFontMetricsNT::SaveToFile(RWFile& f) const {
  GFontMetrics::SaveToFile(f);
  kvpipe::Put(f, uint32_t{1});
}
void GFontMetricsNT::RestoreFromStream(RWvistream& s) {
  GFontMetrics::RestoreFromStream(s);
  kvpipe::GetVersion(s);
}
void GFontMetricsNT::RestoreFromFile(RWFile& f) {
  GFontMetrics::RestoreFromFile(f);
  kvpipe::GetVersion(f);
}
