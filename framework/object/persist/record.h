// Records: the index entries of a record file. Each record stands for one
// stored object (its class id, instance number and key) and finds it again
// through the store it is given; a proxy record holds a live copy of a
// stored on-disk composite, a composite record the records of a stored
// composite's children. Records are class-library collectables with their
// own reference count, not persistent framework objects.
//
// Stored parts (record files only; file and virtual stream alike):
//   GRecord           version:u32 (1) class-id:i16 instance:u32 key:u32
//   GRecordProxy      record-part version:u32 (1) held:object-reference
//   GRecordComposite  record-part version:u32 (1) count:u32
//                     entry:object-reference{count}
// Another version stops the part. Records restore only while a record file
// of this process is read (GRecordFileScope); anywhere else, and for a
// count the bytes left cannot hold, the restore fails.
//
// A record's key text (its name in the file's B-tree) is the instance
// number in lower-case hexadecimal without leading zeros.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "framework/object/persist/countptr.h"
#include "platform/rw/collect.h"

class GRecordComposite;
class MPersistentCompositeOnDiskImp;

// True on this thread while a record file of this process is being read:
// only then may records and on-disk composites be restored.
bool InRecordFileScope();
class GRecordFileScope {
 public:
  GRecordFileScope();
  ~GRecordFileScope();
  GRecordFileScope(const GRecordFileScope&) = delete;
  GRecordFileScope& operator=(const GRecordFileScope&) = delete;
};

// The classes a record file may hold, and everything inside them: commands
// and graphics, their bundles and attributes, fonts, the resources graphics
// carry, records and plain composites. The filter of a record file's
// restores (RWRestoreFilter).
bool IsRecordFileClass(const RWCollectable* made);
// The same without on-disk composites: what a stored object other than a
// proxy's may hold (on-disk composites come back only through proxies).
bool IsRecordFileClassBesideProxies(const RWCollectable* made);
// Lets a further kind pass that filter (tests' own classes).
void AllowRecordFileKind(RWClassID kind);

class GRecord;

// Counted handle of a record (the semantics of GCountedPtr).
class GRecordPtr {
 public:
  GRecordPtr() = default;
  GRecordPtr(GRecord* record);  // NOLINT: takes a reference
  GRecordPtr(const GRecordPtr& other);
  GRecordPtr(GRecordPtr&& other) noexcept;
  GRecordPtr& operator=(const GRecordPtr& other);
  GRecordPtr& operator=(GRecordPtr&& other) noexcept;
  ~GRecordPtr();
  GRecord* Get() const { return fRecord; }
  GRecord* operator->() const { return fRecord; }
  explicit operator bool() const { return fRecord != nullptr; }

 private:
  GRecord* fRecord = nullptr;
};

// What a search looks for: a class id, a key, or the same object (by
// instance number).
struct GRecordRequest {
  enum Kind { kClass, kKey, kSame };
  Kind kind;
  RWClassID id = 0;
  uint32_t key = 0;
  const MPersistentObject* object = nullptr;
  bool Matches(const GRecord& record) const;
};

class GRecord : public RWCollectable {
 public:
  GRecord();
  explicit GRecord(const MPersistentObject& object);
  GRecord(const GRecord& other);  // same fields, no holder
  GRecord& operator=(const GRecord&) = delete;

  // The collectable operations, in slot order.
  GRecord* NewSpecies() const override;
  GRecord* Copy() const override;
  RWClassID IsA() const override;  // 783
  ~GRecord() override;
  RWspace BinaryStoreSize() const override;  // 14
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;

  // The record's own operations, in slot order. Takes hand the object over
  // (counted) and remove it from the store; reads leave it there; replaces
  // answer 1 when the first matching object was replaced, else 0.
  virtual GRecordComposite* AsRecordComposite();     // null
  virtual void AddRecord(const GRecordPtr& record);  // ignored
  virtual GCountedPtr TakeByClass(const RWClassID* id, MPersistentCompositeOnDiskImp* store);
  virtual GCountedPtr TakeByKey(const uint32_t* key, MPersistentCompositeOnDiskImp* store);
  virtual GCountedPtr TakeSame(const MPersistentObject* obj, MPersistentCompositeOnDiskImp* store);
  virtual int ReplaceByClass(const RWClassID* id, const GCountedPtr& obj,
                             MPersistentCompositeOnDiskImp* store);
  virtual int ReplaceByKey(const uint32_t* key, const GCountedPtr& obj,
                           MPersistentCompositeOnDiskImp* store);
  virtual int ReplaceSame(const MPersistentObject* old, const GCountedPtr& obj,
                          MPersistentCompositeOnDiskImp* store);
  virtual GCountedPtr ReadByClass(const RWClassID* id, MPersistentCompositeOnDiskImp* store);
  virtual GCountedPtr ReadByKey(const uint32_t* key, MPersistentCompositeOnDiskImp* store);
  virtual GCountedPtr ReadSame(const MPersistentObject* obj, MPersistentCompositeOnDiskImp* store);
  virtual uint32_t RecordCount() const;  // 1

  // The searches behind the slots above, one per kind of operation.
  virtual GCountedPtr Take(const GRecordRequest& request, MPersistentCompositeOnDiskImp* store);
  virtual GCountedPtr Read(const GRecordRequest& request, MPersistentCompositeOnDiskImp* store);
  virtual int Replace(const GRecordRequest& request, const GCountedPtr& obj,
                      MPersistentCompositeOnDiskImp* store);

  RWClassID ClassId() const { return fClassId; }
  uint32_t InstanceNumber() const { return fInstance; }
  uint32_t Key() const { return fKey; }
  std::string KeyText() const;
  static std::string KeyText(uint32_t instance);

  // The class library's count: -1 no holder, n n + 1 holders. Atomic.
  int32_t ReferenceCount() const;
  void AddReference();
  int32_t RemoveReference();  // the count before the change

  static RWClassID StaticIsA() { return kGRecordID; }
  static const char* StaticClassName() { return "GRecord"; }
  static RWCollectable* Create();

 protected:
  template <class In>
  bool RestoreRecord(In& in);
  template <class Out>
  void SaveRecord(Out& out) const;

 private:
  int32_t fRefCount = -1;
  RWClassID fClassId = 0;
  uint32_t fInstance = 0;
  uint32_t fKey = 0;
};

class GRecordProxy : public GRecord {
 public:
  GRecordProxy() = default;
  explicit GRecordProxy(const MPersistentObject& object);  // holds object.Copy()
  GRecordProxy(const GRecordProxy& other);                 // its own Copy of the held one
  ~GRecordProxy() override;

  GRecordProxy* NewSpecies() const override;
  GRecordProxy* Copy() const override;
  RWClassID IsA() const override;  // 784
  RWspace BinaryStoreSize() const override;
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;

  // Matching the proxy itself acts as a record; any other request goes on
  // inside the held composite.
  GCountedPtr Take(const GRecordRequest& request, MPersistentCompositeOnDiskImp* store) override;
  GCountedPtr Read(const GRecordRequest& request, MPersistentCompositeOnDiskImp* store) override;
  int Replace(const GRecordRequest& request, const GCountedPtr& obj,
              MPersistentCompositeOnDiskImp* store) override;

  MPersistentObject* Held() const { return fHeld.get(); }

  static RWClassID StaticIsA() { return kGRecordProxyID; }
  static const char* StaticClassName() { return "GRecordProxy"; }
  static RWCollectable* Create();

 private:
  template <class In>
  void Restore(In& in);
  std::unique_ptr<MPersistentObject> fHeld;
};

class GRecordComposite : public GRecord {
 public:
  GRecordComposite() = default;
  explicit GRecordComposite(const MPersistentObject& object);  // no entries
  GRecordComposite(const GRecordComposite& other);             // shares the entries
  ~GRecordComposite() override;

  GRecordComposite* NewSpecies() const override;
  GRecordComposite* Copy() const override;
  RWClassID IsA() const override;  // 785
  RWspace BinaryStoreSize() const override;
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;

  GRecordComposite* AsRecordComposite() override;
  void AddRecord(const GRecordPtr& record) override;
  uint32_t RecordCount() const override;  // the sum of the entries' counts
  // Added after the record's slots.
  virtual void RemoveAllRecords();
  virtual uint32_t EntryCount() const;

  // One search order for take, read and replace: this record itself, then
  // each entry: an entry that matches ends the search (a take removes it),
  // one that does not is searched in turn.
  GCountedPtr Take(const GRecordRequest& request, MPersistentCompositeOnDiskImp* store) override;
  GCountedPtr Read(const GRecordRequest& request, MPersistentCompositeOnDiskImp* store) override;
  int Replace(const GRecordRequest& request, const GCountedPtr& obj,
              MPersistentCompositeOnDiskImp* store) override;

  // A deque: the takes of a replay remove entries from the front.
  const std::deque<GRecordPtr>& Entries() const { return fEntries; }
  // The entry at the position leaves the list (for the store's iterator).
  void RemoveEntryAt(size_t position);
  void SetEntryAt(size_t position, const GRecordPtr& record);
  // Depth of nested composite records below this one (0 none).
  unsigned Depth() const;

  static RWClassID StaticIsA() { return kGRecordCompositeID; }
  static const char* StaticClassName() { return "GRecordComposite"; }
  static RWCollectable* Create();

 private:
  template <class In>
  void Restore(In& in);
  template <class Out>
  void Save(Out& out) const;
  std::deque<GRecordPtr> fEntries;
};

// Enters the three record classes in the class factory.
void RegisterRecordClasses();
