// The font download database (spool font file grammar in ftdtabse.h).
#include "framework/pipeline/text/ftdtabse.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "framework/object/os/gosfactory.h"
#include "framework/object/os/unicode.h"
#include "framework/object/persist/fatal.h"
#include "framework/object/persist/glock.h"
#include "framework/pipeline/chain/pipeio.h"
#include "framework/pipeline/job/jobstate.h"
#include "framework/pipeline/text/fontimp.h"
#include "framework/pipeline/text/ttflpool.h"
#include "platform/rw/rwfile.h"

using namespace kvpipe;

namespace {
// NextDownloadId holds this guard for its whole run, even while it waits for the OS lock, so
// DestroyFontDownloadLock cannot delete the lock between the test for it and its release.
std::mutex gIdGuard;  // guards the lock slot, and the counter while no lock is made
GLock* gIdLock = nullptr;
uint32_t gNextId = 1;
std::atomic<GFontTableLookup> gLookup{nullptr};

// Null for a null object as well as for one of another class, so callers need a single test.
GFontImp* AsRecord(MPersistentObject* object) { return dynamic_cast<GFontImp*>(object); }

bool Failed(RWvostream& s) { return s.fail(); }
bool Failed(RWFile& f) { return f.Error(); }

// The pool part when the process has no pool: no readers.
template <class Out>
int32_t SaveNoPool(Out& out) {
  Put(out, uint32_t{0});
  return Failed(out) ? 0 : 1;
}
template <class In>
int32_t RestoreNoPool(In& in) {
  uint32_t count = 0;
  // Without a pool there is nowhere to put readers, so a count other than 0 fails the load.
  return Get(in, count) && count == 0 ? 1 : 0;
}
}  // namespace

void CreateFontDownloadLock() {
  std::lock_guard<std::mutex> guard(gIdGuard);
  if (gIdLock) return;
  // With no factory the slot stays null and ids are still drawn, under the guard alone.
  if (GOSFactory* factory = GOSFactory::Instance()) gIdLock = factory->CreateLock();
}

void DestroyFontDownloadLock() {
  std::lock_guard<std::mutex> guard(gIdGuard);
  delete gIdLock;
  // The counter is not reset, so ids go on rising after the lock has gone.
  gIdLock = nullptr;
}

uint32_t GFontDownloadTable::NextDownloadId() {
  std::lock_guard<std::mutex> guard(gIdGuard);
  if (!gIdLock) return gNextId++;
  if (gIdLock->Acquire() != 0) {
    ReportFatal(2, kFatalLockAcquire, "ftdtabse", __LINE__);
    // The counter has not moved yet, so a failed acquire uses up no id.
    return 0;
  }
  const uint32_t id = gNextId++;
  if (gIdLock->Release() == -2) ReportFatal(2, kFatalLockRelease, "ftdtabse", __LINE__);
  return id;
}

GFontTableLookup SetFontTableLookup(GFontTableLookup lookup) { return gLookup.exchange(lookup); }

GFontDownloadTable* FindFontDownloadTable(GJobState* device) {
  if (!device) return nullptr;
  if (GFontTableLookup lookup = gLookup.load()) return lookup(device);
  return device->GetFontDownloadTable();
}

// The callback captures this, so the table must stay at its address while fRecords lives; the
// deleted copy operations keep it there.
GFontDownloadTable::GFontDownloadTable(GJobState* owner)
    : fRecords([this](MPersistentObject* a, MPersistentObject* b, int32_t mode) {
        return Callback(a, b, mode);
      }),
      fOwner(owner) {
  fRecords.SetAcceptedKind(kGFontImpID);
}

GFontDownloadTable::~GFontDownloadTable() { Dispose(); }

uint32_t GFontDownloadTable::JobId() {
  // The last answer is kept, so the job id is still known once the owner is detached.
  if (fOwner) fJobId = fOwner->GetJobId();
  return fJobId;
}

void GFontDownloadTable::DetachOwner(bool askJobId) {
  if (askJobId) JobId();
  fOwner = nullptr;
}

int32_t GFontDownloadTable::Add(GFontImp* imp) {
  if (!imp) return 1;
  // An entry that holds the id already stays; the handles keep this one.
  if (fRecords.Contains(imp->GetFontId())) return 1;
  // The collection owns the pointer although handles share the object; the use count decides who
  // deletes it. With one handle the count goes from 1 to 2 here.
  std::unique_ptr<MPersistentObject> entry(imp);
  fRecords.Insert(imp->GetFontId(), std::move(entry));
  imp->TakeUse();
  return 1;
}

GFontImp* GFontDownloadTable::Find(uint32_t fontId, uint32_t serial) {
  GFontImp* imp = AsRecord(fRecords.Find(fontId));
  if (!imp || imp->GetSerial() < serial) return nullptr;
  imp->TakeUse();
  return imp;
}

GFontImp* GFontDownloadTable::Remove(uint32_t fontId) {
  return AsRecord(fRecords.Remove(fontId).release());
}

int32_t GFontDownloadTable::Discard(uint32_t fontId) {
  std::unique_ptr<MPersistentObject> object = fRecords.Remove(fontId);
  GFontImp* imp = AsRecord(object.get());
  if (!imp) return 0;
  // Read before the use is given back: 2 means a handle remains and the pointer must be released,
  // 1 means the table was the last user and the object is destroyed on return.
  const uint32_t before = imp->GetUseCount();
  imp->GiveUse();
  if (before > 1) object.release();  // its handles keep it
  return 1;
}

int32_t GFontDownloadTable::Callback(MPersistentObject* object, MPersistentObject* other,
                                     int32_t mode) {
  switch (mode) {
    // Only a record whose single use is the table's may go. One that a handle still uses stays in
    // the table and can meet its restored copy in kSettle.
    case GKeyedCollection::kClearCheck: {
      GFontImp* stored = AsRecord(other);
      if (!stored || stored->GetUseCount() != 1) return 0;
      stored->SetUseCount(0);
      return 1;
    }
    case GKeyedCollection::kRestored:
      // The stored form carries no use count, so the restored record starts with the table's one
      // use.
      if (GFontImp* restored = AsRecord(object)) restored->SetUseCount(1);
      return 0;
    case GKeyedCollection::kSettle: {
      GFontImp* restored = AsRecord(object);
      GFontImp* stored = AsRecord(other);
      // The restored copy counts only when it is newer: stored serial 5 or 9 against a restored 5
      // keeps the stored record, stored 1 goes on.
      if (!restored || !stored || restored->GetSerial() <= stored->GetSerial()) return 0;
      // Handles point at the stored object, so it takes over the newer contents in place rather
      // than being replaced.
      if (stored->GetUseCount() > 1) {
        stored->Assign(*restored);
        stored->SetSerial(restored->GetSerial());
        return 0;
      }
      // Only the table used the stored record, so the restored one takes its place together with
      // that use.
      stored->GiveUse();
      restored->SetUseCount(1);
      return 1;
    }
    case 2:
      return 1;
    case GKeyedCollection::kEquality: {
      GFontImp* a = AsRecord(object);
      return a && other && a->IsEqualTo(other) ? 1 : 0;
    }
    default:
      return 0;
  }
}

// Records still used by handles survive the Clear. Resetting fCurrentHeld makes the next load of
// the same name read the file again.
void GFontDownloadTable::ReleaseContents() {
  fRecords.Clear();
  if (GTTFontFilePool* pool = GetTTFontFilePool()) pool->ReleaseJob(JobId());
  fCurrentHeld = 0;
}

template <class Out>
int32_t GFontDownloadTable::SaveParts(Out& out) {
  GTTFontFilePool* pool = GetTTFontFilePool();
  // The pool part goes first because RestoreParts reads it first.
  if (!(pool ? pool->SaveJob(out, JobId()) : SaveNoPool(out))) return 0;
  return fRecords.Save(out, [](MPersistentObject* object, int32_t mode) -> int32_t {
    GFontImp* imp = AsRecord(object);
    if (!imp) return 0;
    // Counting and writing must give the same answer for a record, or the count in the file would
    // not match the entries after it.
    if (mode == GKeyedCollection::kSaveCount || mode == GKeyedCollection::kSaveBefore)
      return imp->IsSaved() == 1 ? 1 : 0;
    // Clearing the mark keeps the record out of later saves until it is marked again; with no
    // newly used readers either, such a save is just two zero counts, 8 bytes.
    if (mode == GKeyedCollection::kSaveAfter) imp->ClearSaved();
    return 0;
  });
}

template <class In>
int32_t GFontDownloadTable::RestoreParts(In& in) {
  ReleaseContents();
  GTTFontFilePool* pool = GetTTFontFilePool();
  if (!(pool ? pool->RestoreJob(in) : RestoreNoPool(in))) return 0;
  return fRecords.Restore(in);
}

int32_t GFontDownloadTable::Save(RWvostream& s) { return SaveParts(s); }

int32_t GFontDownloadTable::Restore(RWvistream& s) {
  const int32_t done = RestoreParts(s);
  // A failed read may already have entered some records, so they are released again.
  if (!done) ReleaseContents();
  return done;
}

int32_t GFontDownloadTable::SaveToFile(const RWWString& name) {
  RWCString narrow;
  ToNarrowString(name, narrow);
  RWFile file(narrow.data(), "wb");
  if (!file.IsValid()) return 0;
  // Listed before anything is written, so that Dispose also deletes a file whose save failed.
  fWrittenFiles.push_back(name);
  int32_t done = SaveParts(file);
  // Buffered data may fail only here, so the contents are not released before the flush has
  // succeeded.
  if (!file.Flush()) done = 0;
  if (done) ReleaseContents();
  return done;
}

int32_t GFontDownloadTable::LoadFromFile(const RWWString& name) {
  // The name alone is not enough: after a save has released the contents, fCurrentFile can still
  // match while the table no longer holds them.
  if (fCurrentHeld && name == fCurrentFile) return 1;
  // Spool folders are shared: only a file this table wrote is read.
  bool ours = false;
  for (const RWWString& written : fWrittenFiles) ours = ours || written == name;
  if (!ours) return 0;
  RWCString narrow;
  ToNarrowString(name, narrow);
  RWFile file(narrow.data(), "rb");
  // Nothing has been released yet, so a file that cannot be opened leaves the table as it was.
  if (!file.IsValid()) return 0;
  const int32_t done = RestoreParts(file);
  if (done) {
    fCurrentFile = name;
    fCurrentHeld = 1;
  } else {
    ReleaseContents();
    fCurrentFile = RWWString();
  }
  return done;
}

// Can run again, as it does from the destructor after an explicit call: the records and the file
// list are emptied by the first run.
void GFontDownloadTable::Dispose() {
  for (auto& [id, object] : fRecords.TakeAll()) {
    GFontImp* imp = AsRecord(object.get());
    if (imp && !imp->GiveUse()) object.release();  // its handles keep it
  }
  // Asks the owner if it is still attached, so an owner that goes first must be detached before
  // this runs.
  const uint32_t jobId = JobId();
  if (jobId != 0) {
    if (GTTFontFilePool* pool = GetTTFontFilePool()) pool->ReleaseJob(jobId);
  }
  for (const RWWString& written : fWrittenFiles) {
    RWCString narrow;
    ToNarrowString(written, narrow);
    // The result is ignored, so a file that is already gone does not keep the others from being
    // deleted.
    std::remove(narrow.data());
  }
  fWrittenFiles.clear();
  fCurrentFile = RWWString();
  fCurrentHeld = 0;
}
