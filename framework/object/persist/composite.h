// In-memory persistent composites and their child iterator.
//
// Stored form (after the root part):
//   version:u32 (1) count:u32 child-reference{count}
// A child reference read back as null is skipped.
#pragma once

#include "framework/object/persist/countptr.h"

class MPersistentComposite;

// The child iterator. Made on a composite it walks that composite's list
// (holding no reference: it must not outlive it); made on null it is the
// empty iterator that leaves hand out. The on-disk composites derive their
// iterator from it and supply the last four operations.
class GIterator {
 public:
  explicit GIterator(MPersistentComposite* composite = nullptr);
  GIterator(const GIterator&) = delete;
  GIterator& operator=(const GIterator&) = delete;

  virtual ~GIterator();
  // The child at the position; RWBoundsErr before the first Next or after
  // Next answered false. The empty iterator answers null.
  virtual MPersistentObject* Current();
  // The object (taken by a handle) takes the place of the current child;
  // appended when the list is empty.
  virtual void ReplaceCurrent(MPersistentObject* obj);
  // Position + 1; false (and position -1) past the last child.
  virtual bool Next();
  virtual void Reset();
  virtual GCountedPtr CurrentCounted();                    // empty handle here
  virtual void RemoveCurrent();                            // nothing here
  virtual void ReplaceCurrentCounted(const GCountedPtr&);  // nothing here
  virtual bool Previous();                                 // false here

  int32_t Position() const { return fPosition; }

 protected:
  MPersistentComposite* fComposite;
  GCountedPtrVector* fList;
  int32_t fPosition = -1;
};

using GChildFunction = void (*)(GCountedPtr& child, void* user);
using GChildPredicate = int (*)(GCountedPtr& child, void* user);

// The overrides of a class that answers the child operations itself (its
// own list, or a list it holds: listforward.h has the bodies that only
// forward). Each is written with a semicolon after it.
#define KV_DECLARE_CHILD_REMOVES                                              \
  MPersistentObject* RemoveDescendant(const MPersistentObject* obj) override; \
  MPersistentObject* RemoveDescendantByKey(const uint32_t* key) override;     \
  MPersistentObject* RemoveDescendantByClass(const RWClassID* id) override

#define KV_DECLARE_CHILD_REPLACES                                                             \
  int ReplaceDescendantByKey(const uint32_t* key, const MPersistentObject* obj) override;     \
  int ReplaceDescendantByClass(const RWClassID* id, const MPersistentObject* obj) override;   \
  int ReplaceDescendant(const MPersistentObject* old, const MPersistentObject* obj) override; \
  int ReplaceDescendantKindOf(const RWClassID* id, const MPersistentObject* obj) override

// Searches, counts and the iterator.
#define KV_DECLARE_CHILD_FINDS                                                                     \
  MPersistentObject* FindByKey(const uint32_t* key) override;                                      \
  MPersistentObject* FindByClass(const RWClassID* id) override;                                    \
  MPersistentObject* FindEqual(const MPersistentObject* obj) override;                             \
  MPersistentObject* FindKindOf(const RWClassID* id) override;                                     \
  MPersistentComposite* CollectByClass(const RWClassID* id, MPersistentComposite* result)          \
      override;                                                                                    \
  MPersistentComposite* CollectByKey(const uint32_t* key, MPersistentComposite* result) override;  \
  MPersistentComposite* CollectKindOf(const RWClassID* id, MPersistentComposite* result) override; \
  MPersistentComposite* FindAllByKey(const uint32_t* key) override;                                \
  MPersistentComposite* FindAllByClass(const RWClassID* id) override;                              \
  MPersistentComposite* FindAllKindOf(const RWClassID* id) override;                               \
  MPersistentObject* AsComposite() override;                                                       \
  uint32_t Count() const override;                                                                 \
  uint32_t NodeCount() const override;                                                             \
  std::unique_ptr<GIterator> CreateIterator() override

class MPersistentComposite : public MPersistentObject {
  KV_DECLARE_PERSISTENT(MPersistentComposite)

 public:
  static constexpr uint32_t kMaxChildren = 0x1FFFFFBF;  // AddChild refuses at this count
  static constexpr size_t kInitialCapacity = 10;

  MPersistentComposite();
  explicit MPersistentComposite(const uint32_t* key);
  MPersistentComposite(const MPersistentComposite& other);  // shares the children
  MPersistentComposite& operator=(const MPersistentComposite& other);
  ~MPersistentComposite() override;

  RWspace BinaryStoreSize() const override;
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;

  bool IsKindOf(RWClassID id) const override;
  bool IsEqualTo(const MPersistentObject* other) const override;
  void AddChild(MPersistentObject* child) override;
  void InsertChildFirst(MPersistentObject* child) override;
  KV_DECLARE_CHILD_REMOVES;
  KV_DECLARE_CHILD_REPLACES;
  void RemoveAllChildren() override;
  KV_DECLARE_CHILD_FINDS;
  // Added after DeepCopy.
  virtual void ForEachChild(GChildFunction fn, void* user);
  virtual MPersistentObject* FindChildIf(GChildPredicate fn, void* user);

  GCountedPtrVector& Children() { return fChildren; }
  const GCountedPtrVector& Children() const { return fChildren; }

 protected:
  GCountedPtrVector fChildren;
};

// A composite whose own stored part is only its version word, read and not
// checked: the configuration and the association and mapping lists.
//   part := composite-part version:u32
class MVersionWordComposite : public MPersistentComposite {
 public:
  using MPersistentComposite::MPersistentComposite;
  MVersionWordComposite(const MVersionWordComposite& other) = default;  // shares the children

  RWspace BinaryStoreSize() const override;  // composite + 4
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
};
