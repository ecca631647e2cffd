// On-disk persistent composites: composites whose children live in a record
// file and come back one at a time. Finding a child takes it out of the
// file; the match operations read it and leave it there.
//
// MPersistentCompositeOnDisk is the handle callers hold: it names the file
// and forwards every counted child operation to the implementation of that
// file, MPersistentCompositeOnDiskImp, which owns the opened record file
// (file manager and B-tree, platform/rw) and the index of records in memory
// (a GRecordComposite). Composites that name one file share one
// implementation through the process-wide loaded-file table; the last one
// to unload writes the index back and closes the file.
//
// Stored parts (after the root part; file and virtual stream alike):
//   MPersistentCompositeOnDisk     version:u32 (1) state:u32 name:narrow-text
//                                  delete-on-destroy:u32
//   MPersistentCompositeOnDiskImp  version:u32 (1)
// A stored composite names its file; the file's content is not in the
// stream. Either restores only while a record file of this process is read
// (GRecordFileScope), and a restored name opens (or deletes) only a file
// this process made; anywhere else the restore fails.
//
// Record file content (the file manager's blocks, B-tree keys of 16
// characters compared by strncmp): under "IndexOfRecords", while the file
// is closed, the index as one object reference in the file form; under each
// record's key text, the stored object as one object reference in the file
// form. A stored composite is written as an empty shell of its class with
// its key and instance number, each child as an object of its own; a
// stored on-disk composite is written as itself (naming its own file).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/object/persist/composite.h"
#include "framework/object/persist/record.h"
#include "platform/rw/cstring.h"
#include "platform/rw/wstring.h"

class RWFileManager;
class RWBTreeOnDisk;

// The composite lock: one process-wide recursive lock, held by every load,
// unload, add, find and replace of an on-disk composite, and by the reads,
// counts and iterator steps too, so that a read never meets a half-done add
// of another thread. Callers may hold it across several operations.
std::recursive_mutex& OnDiskCompositeLock();

class MPersistentCompositeOnDiskImp : public MPersistentObject {
  KV_DECLARE_PERSISTENT(MPersistentCompositeOnDiskImp)

 public:
  // Past this many top-level entries only a page end is stored.
  static constexpr uint32_t kEntryLimit = 0x3FFFFFEF;
  // Composite records nested deeper than this in a file's index are damage.
  static constexpr unsigned kMaxIndexDepth = 64;
  static constexpr const char* kIndexKey = "IndexOfRecords";

  MPersistentCompositeOnDiskImp();  // no file, opens nothing
  // Opens the file (creates it when create is set and the name is new).
  MPersistentCompositeOnDiskImp(const RWCString& name, const uint32_t* key, bool create = true);
  MPersistentCompositeOnDiskImp(const MPersistentCompositeOnDiskImp& other);  // opens nothing
  MPersistentCompositeOnDiskImp& operator=(const MPersistentCompositeOnDiskImp&) = delete;
  ~MPersistentCompositeOnDiskImp() override;  // Close

  RWspace BinaryStoreSize() const override;  // root + 4
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 782, 751
  bool IsEqualTo(const MPersistentObject* other) const override;

  // The counted child operations (composite lock held by each).
  void AddCounted(const GCountedPtr& child) override;
  void InsertCountedFirst(const GCountedPtr& child) override;  // appends, as AddCounted
  GCountedPtr FindCounted(const MPersistentObject* obj) override;
  GCountedPtr FindCountedByKey(const uint32_t* key) override;
  GCountedPtr FindCountedByClass(const RWClassID* id) override;
  int ReplaceCountedByKey(const uint32_t* key, const GCountedPtr& obj) override;
  int ReplaceCountedByClass(const RWClassID* id, const GCountedPtr& obj) override;
  void RemoveAllChildren() override;  // an empty file again
  GCountedPtr MatchKeyCounted(const uint32_t* key) override;
  GCountedPtr MatchClassCounted(const RWClassID* id) override;
  GCountedPtr MatchEqualCounted(const MPersistentObject* obj) override;
  uint32_t Count() const override;      // stored objects other than composites
  uint32_t NodeCount() const override;  // the same
  // Iterates the top-level entries; CurrentCounted reads without taking.
  std::unique_ptr<GIterator> CreateIterator() override;
  // Added after the root's operations.
  virtual int ReplaceCounted(const MPersistentObject* old, const GCountedPtr& obj);

  // The store. StoreObject answers the object's record, or null (file
  // error, the limit, an object filed already, nothing to store).
  GRecordPtr StoreObject(MPersistentObject* obj, bool limit = false);
  GCountedPtr TakeObject(GRecord* record);  // removes it only once read and checked
  GCountedPtr ReadObject(GRecord* record);
  // Writes the new object before the old one's blocks go; 0 (nothing
  // changed) when the old is not filed or the new cannot be written. The
  // new record waits in TakeReplacement for the caller to put in place.
  int ReplaceObject(GRecord* record, const GCountedPtr& obj);
  GRecordPtr TakeReplacement();
  void Open();
  void Close();

  // The file's error when a file is open, else the error flag.
  int32_t HasError() const;
  bool ErrorFlag() const;
  const RWCString& FileName() const { return fFileName; }
  GRecordComposite& Index() { return fIndex; }
  const GRecordComposite& Index() const { return fIndex; }
  // The class id of the last object stored by any store (0xFFFF at first).
  static RWClassID LastStoredClassId();

 private:
  struct PendingWrite {
    std::string key;
    std::string bytes;
  };
  GRecordPtr Prepare(MPersistentObject* obj, bool limit, std::vector<PendingWrite>& writes);
  bool Commit(const std::vector<PendingWrite>& writes, const std::vector<std::string>& replaced,
              std::vector<uint32_t>* oldBlocks);
  GCountedPtr ReadTree(GRecord* record, unsigned depth);
  void RemoveTree(GRecord* record);
  MPersistentObject* Decode(const std::string& bytes, const GRecord& record);
  bool RestoreIndex(const std::string& bytes);
  void Fail();
  bool Usable() const;

  std::unique_ptr<RWFileManager> fManager;
  std::unique_ptr<RWBTreeOnDisk> fTree;
  GRecordComposite fIndex;
  RWCString fFileName;
  int32_t fError = 0;
  bool fCreate = true;
  GRecordPtr fReplacement;
};

class MPersistentCompositeOnDisk : public MPersistentObject {
  KV_DECLARE_PERSISTENT(MPersistentCompositeOnDisk)

 public:
  static constexpr int32_t kLoaded = 1;
  static constexpr int32_t kUnloaded = 2;

  explicit MPersistentCompositeOnDisk(int32_t deleteOnDestroy = 0);  // no file, unloaded
  // Bound to the file and loaded at once: the file is made (or reopened)
  // now, so that a failure shows in HasError.
  MPersistentCompositeOnDisk(const RWWString& name, int32_t deleteOnDestroy, const uint32_t* key);
  MPersistentCompositeOnDisk(const RWCString& name, int32_t deleteOnDestroy, const uint32_t* key);
  // Shares the other's file; a loaded copy has a table entry of its own, so
  // that unloading it never drops the original's.
  MPersistentCompositeOnDisk(const MPersistentCompositeOnDisk& other);
  MPersistentCompositeOnDisk& operator=(const MPersistentCompositeOnDisk&) = delete;
  // Unloads; the file goes with the last composite naming it once one of
  // them was made with delete-on-destroy (never while another names it).
  ~MPersistentCompositeOnDisk() override;

  RWspace BinaryStoreSize() const override;  // root + name length + 16
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 781, 751
  bool IsEqualTo(const MPersistentObject* other) const override;

  // Forwarded to the implementation (loaded on first use).
  void AddCounted(const GCountedPtr& child) override;
  void InsertCountedFirst(const GCountedPtr& child) override;
  GCountedPtr FindCounted(const MPersistentObject* obj) override;
  GCountedPtr FindCountedByKey(const uint32_t* key) override;
  GCountedPtr FindCountedByClass(const RWClassID* id) override;
  int ReplaceCountedByKey(const uint32_t* key, const GCountedPtr& obj) override;
  int ReplaceCountedByClass(const RWClassID* id, const GCountedPtr& obj) override;
  void RemoveAllChildren() override;
  GCountedPtr MatchKeyCounted(const uint32_t* key) override;
  GCountedPtr MatchClassCounted(const RWClassID* id) override;
  GCountedPtr MatchEqualCounted(const MPersistentObject* obj) override;
  MPersistentObject* AsComposite() override;  // itself
  uint32_t Count() const override;
  uint32_t NodeCount() const override;
  std::unique_ptr<GIterator> CreateIterator() override;
  // Added after the root's operations.
  virtual int ReplaceCounted(const MPersistentObject* old, const GCountedPtr& obj);
  virtual void Reserved();  // does nothing
  // Calls fn with each top-level child, read from the file.
  virtual void ForEachChild(GChildFunction fn, void* user);

  // Attaches the implementation of the named file (when not loaded).
  void Load(const RWCString& name);
  // Detaches it; the last composite of a file writes the index and closes it.
  void Unload();
  GCountedPtr GetImplementation();
  int32_t HasError();
  RWCString FileName() const;
  int32_t GetLoadState() const { return fState; }
  int32_t GetDeleteOnDestroy() const { return fDeleteOnDestroy; }
  // The child count, kept from the last time the composite was loaded.
  uint32_t ChildCount() const;

  // A record file stored in another one's is kept by the stored form: the
  // file stays until the stored composite is taken back (and then goes with
  // its last holder when it was made with delete-on-destroy).
  static void StoredInRecordFile(MPersistentObject* obj);
  static void TakenFromRecordFile(MPersistentObject* obj);

 private:
  MPersistentCompositeOnDiskImp* Imp() const;
  template <class In>
  void Restore(In& in);

  RWCString fFileName;
  int32_t fState = kUnloaded;
  GCountedPtr fImp;
  int32_t fDeleteOnDestroy = 0;
  int32_t fErrorState = 0;
  bool fCreate = true;  // false once restored: only an existing own file
  uint32_t fChildCount = 0;
};

// The on-disk composite inside an object that is one (a command list holds
// one as a member), or null. The pipeline installs the lookup for its list.
MPersistentCompositeOnDisk* OnDiskPartOf(MPersistentObject* obj);
using GOnDiskPartLookup = MPersistentCompositeOnDisk* (*)(MPersistentObject* obj);
void SetOnDiskPartLookup(GOnDiskPartLookup lookup);

// Enters the on-disk composite classes and the records in the factory.
void RegisterOnDiskClasses();
