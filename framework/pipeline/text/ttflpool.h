// The process-wide pool of TrueType readers: one reader per font identity,
// shared by every handle and job; it writes the readers a job used into the
// job's font spool file and reads them back.
//
// Every operation holds the pool's lock; where it also touches a reader it
// takes the reader's lock inside the pool's, never the other way round.
// An operation that the pool's own restore reaches on the restoring thread
// (a handle read inside a reader asking for its reader) does not wait for
// that lock: it answers as when the lock could not be taken.
// A reader in the pool counts the pool as one of its users.
//
// Pool part of a spool font file: the keyed collection's form
// (keyedcollection.h) with the identity as key and the reader as object.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "framework/pipeline/text/keyedcollection.h"

class GLock;
class GTTFontFile;
class GTTFontReader;

// What the pool keeps beside a reader for whoever made it (a platform's
// pool finds its readers by face through these). An entry lives until its
// reader loses its last handle.
class GTTFontPoolEntry {
 public:
  explicit GTTFontPoolEntry(GTTFontReader* reader) : fReader(reader) {}
  virtual ~GTTFontPoolEntry();
  GTTFontReader* GetReader() const { return fReader; }

 private:
  GTTFontReader* fReader;  // not owned
};

class GTTFontFilePool {
 public:
  GTTFontFilePool();
  GTTFontFilePool(const GTTFontFilePool&) = delete;
  GTTFontFilePool& operator=(const GTTFontFilePool&) = delete;
  // Destroys the entries and the pooled readers.
  virtual ~GTTFontFilePool();

  // Inserts the reader under its identity when the identity is absent, and
  // then counts the pool as a user; answers whether it inserted.
  int32_t Add(GTTFontReader* reader);
  // The reader of that identity when its generation is at least the given
  // one, with one more use for the caller; else null.
  GTTFontReader* Find(uint32_t identity, uint32_t generation);
  int32_t Contains(uint32_t identity);
  // Takes the reader out, its use count unchanged: the pool's use passes to
  // the caller.
  GTTFontReader* Remove(uint32_t identity);
  // Takes the reader out and gives back the pool's use, destroying the
  // reader when that was the last; whether one was found.
  int32_t Discard(uint32_t identity);
  // A handle of the reader goes: 1 when the reader was destroyed.
  int32_t Release(GTTFontReader* reader);
  // The job holds none of the readers any more; readers nobody holds or
  // uses besides the pool are destroyed.
  void ReleaseJob(uint32_t jobId);
  // Gives back the pool's use of every reader.
  void ReleaseAll();
  // Destroys every entry and pooled reader and sets the id counter to 0.
  void Reset();

  // Writes the readers the job used since its last save; 1 done.
  int32_t SaveJob(RWvostream& s, uint32_t jobId);
  int32_t SaveJob(RWFile& f, uint32_t jobId);
  // Reads readers back and merges them; no job becomes a holder. 1 done.
  int32_t RestoreJob(RWvistream& s);
  int32_t RestoreJob(RWFile& f);
  // The same through the OS factory's file streams (binary kind); the
  // restore records the job as holder. 0 when the stream is not good.
  int32_t SaveJobToFileId(const char16_t* fileId, uint32_t jobId);
  int32_t RestoreJobFromFileId(const char16_t* fileId, uint32_t jobId);

  // A new handle of this pool on the reader.
  std::unique_ptr<GTTFontFile> MakeHandle(GTTFontReader* reader);
  // The id counter before it is raised.
  uint32_t NextId();

  // Entries, kept in order.
  void AddEntry(std::unique_ptr<GTTFontPoolEntry> entry);
  // The first entry the predicate accepts, or null; the predicate runs
  // under the pool's lock.
  GTTFontPoolEntry* FindEntry(const std::function<bool(const GTTFontPoolEntry&)>& accept);
  uint32_t EntryCount() const { return static_cast<uint32_t>(fEntries.size()); }
  uint32_t ReaderCount() const { return fReaders->Count(); }

 private:
  class Hold;
  int32_t Callback(MPersistentObject* object, MPersistentObject* other, int32_t mode);
  int32_t SaveFilter(uint32_t jobId, MPersistentObject* object, int32_t mode);
  std::unique_ptr<GKeyedCollection> MakeCollection();
  void DropEntries(const GTTFontReader* reader);
  template <class Out>
  int32_t SaveUnlocked(Out& out, uint32_t jobId);
  template <class In>
  int32_t RestoreUnlocked(In& in, uint32_t jobId);

  std::vector<std::unique_ptr<GTTFontPoolEntry>> fEntries;
  std::unique_ptr<GLock> fLock;
  std::unique_ptr<GKeyedCollection> fReaders;
  uint32_t fNextId = 0;
  uint32_t fCallbackJob = 0;                        // the job of the running release or restore
  std::atomic<std::thread::id> fRestoringThread{};  // runs a restore under the lock
};

// The process's pool: null until one is made or installed.
GTTFontFilePool* GetTTFontFilePool();
// Makes a plain pool when there is none; answers the process's pool.
GTTFontFilePool* CreateTTFontFilePool();
// Installs a platform's pool in place of the current one (destroyed).
void InstallTTFontFilePool(std::unique_ptr<GTTFontFilePool> pool);
void DestroyTTFontFilePool();
// Resets the process's pool when there is one (the driver server's hook
// for an emptied device table).
void ResetTTFontFilePool();
