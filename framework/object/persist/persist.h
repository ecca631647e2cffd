// The root of every persistent framework object.
//
// Declaring a persistent class X (id kXID and name "X" in classtable.h):
//   class X : public Base {
//     KV_DECLARE_PERSISTENT(X)
//    public:
//     bool IsKindOf(RWClassID id) const override;  // KV_DEFINE_ISKINDOF(X, Base)
//     ...
//   };
// and in x.cpp: KV_DEFINE_PERSISTENT(X) and KV_DEFINE_ISKINDOF(X, Base).
//
// Registration is explicit, so that it survives static linking: each family
// has one Register...Classes() function that calls KV_REGISTER_CLASS(X) for
// each of its classes, and each library's Register...LibraryClasses()
// (registry.h) calls its families' functions once. Add a new family's call
// to its library's function.
//
// Stored form of the root part (after the class library's framing):
//   version:u32 (1) key:i32 instance-number:u32
// Each class writes its base's part first, then its own part beginning with
// its version word (ClassVersion, 1).
#pragma once

#include <cstdint>
#include <memory>
#include <new>

#include "framework/object/persist/classtable.h"
#include "platform/rw/collect.h"

class GCountedPtr;
class GIterator;
class MPersistentComposite;

class MPersistentObject : public RWCollectable {
 public:
  MPersistentObject();                                // count -1, key 0, next instance number
  explicit MPersistentObject(const uint32_t* key);    // the same with *key
  MPersistentObject(const MPersistentObject& other);  // key and instance number copied
  MPersistentObject& operator=(const MPersistentObject& other);  // never the count

  // The collectable operations (slots 1-12). IsA stays the class library's
  // (32775) and Hash stays the address hash.
  MPersistentObject* NewSpecies() const override;
  MPersistentObject* Copy() const override;
  ~MPersistentObject() override;
  RWspace BinaryStoreSize() const override;  // 12: the root part
  int CompareTo(const RWCollectable* other) const override;
  bool IsEqual(const RWCollectable* other) const override;  // same IsA and IsEqualTo
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;

  // The framework's operations, in slot order. Keys and class ids of the
  // search operations come by address. Remove* answer an object the caller
  // owns (count -1): the child itself, or a Copy when it was shared. Find*
  // answer plain pointers that stay owned by the tree. FindAll* answer a new
  // composite the caller owns, or null.
  virtual bool IsKindOf(RWClassID id) const;                     // id == 751
  virtual bool IsEqualTo(const MPersistentObject* other) const;  // keys equal
  virtual bool IsNotEqualTo(const MPersistentObject* other) const;
  virtual void AddChild(MPersistentObject* child);
  virtual void InsertChildFirst(MPersistentObject* child);
  virtual MPersistentObject* RemoveDescendant(const MPersistentObject* obj);
  virtual MPersistentObject* RemoveDescendantByKey(const uint32_t* key);
  virtual MPersistentObject* RemoveDescendantByClass(const RWClassID* id);
  virtual int ReplaceDescendantByKey(const uint32_t* key, const MPersistentObject* obj);
  virtual int ReplaceDescendantByClass(const RWClassID* id, const MPersistentObject* obj);
  virtual int ReplaceDescendant(const MPersistentObject* old, const MPersistentObject* obj);
  virtual int ReplaceDescendantKindOf(const RWClassID* id, const MPersistentObject* obj);
  virtual void AddCounted(const GCountedPtr& child);
  virtual void InsertCountedFirst(const GCountedPtr& child);
  virtual GCountedPtr FindCounted(const MPersistentObject* obj);
  virtual GCountedPtr FindCountedByKey(const uint32_t* key);
  virtual GCountedPtr FindCountedByClass(const RWClassID* id);
  virtual int ReplaceCountedByKey(const uint32_t* key, const GCountedPtr& obj);
  virtual int ReplaceCountedByClass(const RWClassID* id, const GCountedPtr& obj);
  virtual void RemoveAllChildren();
  virtual MPersistentObject* FindByKey(const uint32_t* key);
  virtual MPersistentObject* FindByClass(const RWClassID* id);
  virtual MPersistentObject* FindEqual(const MPersistentObject* obj);
  virtual MPersistentObject* FindKindOf(const RWClassID* id);
  virtual MPersistentComposite* CollectByClass(const RWClassID* id, MPersistentComposite* result);
  virtual MPersistentComposite* CollectByKey(const uint32_t* key, MPersistentComposite* result);
  virtual MPersistentComposite* FindAllByKey(const uint32_t* key);
  virtual MPersistentComposite* FindAllByClass(const RWClassID* id);
  virtual MPersistentComposite* CollectKindOf(const RWClassID* id, MPersistentComposite* result);
  virtual MPersistentComposite* FindAllKindOf(const RWClassID* id);
  virtual GCountedPtr MatchKeyCounted(const uint32_t* key);
  virtual GCountedPtr MatchClassCounted(const RWClassID* id);
  virtual GCountedPtr MatchEqualCounted(const MPersistentObject* obj);
  virtual MPersistentObject* AsComposite();  // null; composites answer themselves
  virtual uint32_t InstanceNumber() const;
  virtual uint32_t Count() const;                       // 1
  virtual uint32_t NodeCount() const;                   // 1
  virtual std::unique_ptr<GIterator> CreateIterator();  // an empty iterator
  virtual RWClassID TypeId() const;                     // IsA()
  virtual MPersistentObject* DeepCopy() const;          // caller owns; count -1

  // Non-virtual.
  uint32_t GetKey() const { return fKey; }
  void SetKey(uint32_t key) { fKey = key; }
  void SetInstanceNumber(uint32_t number) { fInstance = number; }
  void ClearInstanceNumbers();  // 0 here and in the whole subtree
  static uint32_t ClassVersion() { return 1; }
  // Reads a version word: true when the read succeeded and the word is
  // ClassVersion() (the stored parts of version 1 check theirs this way).
  static bool VersionOk(RWvistream& s);
  static bool VersionOk(RWFile& f);

  // Reference count: -1 no holder, 0 one holder, n n + 1 holders. Atomic.
  int32_t ReferenceCount() const;
  void AddReference();
  int32_t RemoveReference();  // answers the count before the change
  void SetReferenceCount(int32_t count);

  // Process-wide instance-number counter (the next number handed out; 0 is
  // skipped). Setting it is for tests.
  static uint32_t GetInstanceCounter();
  static void SetInstanceCounter(uint32_t value);

  // Reads one object reference; stores the object, or null, in out. An
  // object that is not an MPersistentObject is rejected (fail state).
  static void ReadFromStream(RWvistream& s, MPersistentObject*& out);
  static void ReadFromFile(RWFile& f, MPersistentObject*& out);

 private:
  int32_t fRefCount;  // changed only through std::atomic_ref
  uint32_t fKey;
  uint32_t fInstance;
};

namespace kvobject_detail {
// Registers the classes, reads one reference and answers an object that
// accept() takes, or null: a fresh object it refuses is deleted and the
// restore failed (RWRejectObject); an earlier one it refuses yields null.
RWCollectable* ReadChecked(RWvistream& s, bool (*accept)(const RWCollectable*));
RWCollectable* ReadChecked(RWFile& f, bool (*accept)(const RWCollectable*));
}  // namespace kvobject_detail

// Per-class boilerplate, in the class body.
#define KV_DECLARE_PERSISTENT(X)                      \
 public:                                              \
  X* NewSpecies() const override;                     \
  X* Copy() const override;                           \
  RWClassID IsA() const override;                     \
  static RWClassID StaticIsA() { return k##X##ID; }   \
  static const char* StaticClassName() { return #X; } \
  static RWCollectable* Create();                     \
  static void ReadFromStream(RWvistream& s, X*& out); \
  static void ReadFromFile(RWFile& f, X*& out);

// The overrides of a class that stores a part of its own: its size, the
// saves and restores (file and virtual stream) and the equality that
// compares it. Written with a semicolon after it.
#define KV_DECLARE_STORED_PART                     \
  RWspace BinaryStoreSize() const override;        \
  void RestoreFromStream(RWvistream& s) override;  \
  void RestoreFromFile(RWFile& f) override;        \
  void SaveToStream(RWvostream& s) const override; \
  void SaveToFile(RWFile& f) const override;       \
  bool IsEqualTo(const MPersistentObject* other) const override

// Definitions, in the class's .cpp.
#define KV_DEFINE_PERSISTENT(X)                                                           \
  X* X::NewSpecies() const { return new X(); }                                            \
  X* X::Copy() const { return new X(*this); }                                             \
  RWClassID X::IsA() const { return k##X##ID; }                                           \
  RWCollectable* X::Create() { return new (std::nothrow) X(); }                           \
  void X::ReadFromStream(RWvistream& s, X*& out) {                                        \
    out = dynamic_cast<X*>(kvobject_detail::ReadChecked(                                  \
        s, [](const RWCollectable* o) { return dynamic_cast<const X*>(o) != nullptr; })); \
  }                                                                                       \
  void X::ReadFromFile(RWFile& f, X*& out) {                                              \
    out = dynamic_cast<X*>(kvobject_detail::ReadChecked(                                  \
        f, [](const RWCollectable* o) { return dynamic_cast<const X*>(o) != nullptr; })); \
  }

// IsKindOf of a class whose kind chain is its own id then its base's.
#define KV_DEFINE_ISKINDOF(X, Base) \
  bool X::IsKindOf(RWClassID id) const { return id == k##X##ID || Base::IsKindOf(id); }
