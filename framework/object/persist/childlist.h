// The depth-first child operations that every in-memory composite shares
// (the persistent composite and the attribute composite keep their children
// in the same counted list). Searches test each child, then ask it to
// search its own subtree through the same operation (pre-order).
#pragma once

#include <cstdint>

#include "framework/object/persist/countptr.h"
#include "platform/rw/defs.h"

class MPersistentComposite;
class MPersistentObject;
class RWFile;
class RWvistream;
class RWvostream;

namespace childlist {

// The removals answer an object the caller owns: the child itself when the
// list was its only holder, else a copy; null when nothing matched.
MPersistentObject* RemoveDescendant(GCountedPtrVector& list, const MPersistentObject* obj);
MPersistentObject* RemoveDescendantByKey(GCountedPtrVector& list, const uint32_t* key);
MPersistentObject* RemoveDescendantByClass(GCountedPtrVector& list, const RWClassID* id);

// The replacements put a deep copy of obj in the first match's place and
// answer 1; 0 when nothing matched (or obj is null).
int ReplaceDescendantByKey(GCountedPtrVector& list, const uint32_t* key,
                           const MPersistentObject* obj);
int ReplaceDescendantByClass(GCountedPtrVector& list, const RWClassID* id,
                             const MPersistentObject* obj);
int ReplaceDescendant(GCountedPtrVector& list, const MPersistentObject* old,
                      const MPersistentObject* obj);
int ReplaceDescendantKindOf(GCountedPtrVector& list, const RWClassID* id,
                            const MPersistentObject* obj);

// The finds answer a plain pointer that stays owned by the tree.
MPersistentObject* FindByKey(GCountedPtrVector& list, const uint32_t* key);
MPersistentObject* FindByClass(GCountedPtrVector& list, const RWClassID* id);
MPersistentObject* FindKindOf(GCountedPtrVector& list, const RWClassID* id);

// Each child adds its matches to result (shared references); answers result.
MPersistentComposite* CollectByClass(GCountedPtrVector& list, const RWClassID* id,
                                     MPersistentComposite* result);
MPersistentComposite* CollectByKey(GCountedPtrVector& list, const uint32_t* key,
                                   MPersistentComposite* result);
MPersistentComposite* CollectKindOf(GCountedPtrVector& list, const RWClassID* id,
                                    MPersistentComposite* result);

// A new composite of the matches, or null (nothing leaked) when none.
MPersistentComposite* FindAllByKey(GCountedPtrVector& list, const uint32_t* key);
MPersistentComposite* FindAllByClass(GCountedPtrVector& list, const RWClassID* id);
MPersistentComposite* FindAllKindOf(GCountedPtrVector& list, const RWClassID* id);

// 1 plus the node count of every child.
uint32_t NodeCount(const GCountedPtrVector& list);

// The list's stored part: version:u32 (1) count:u32 child-reference{count}.
// Restore leaves the list as it was when the version is not 1; otherwise
// it clears the list to the capacity and reads until the count or the
// first failed read (the count is outside data), keeping no null child.
RWspace StoreSize(const GCountedPtrVector& list);
void Save(RWvostream& s, const GCountedPtrVector& list);
void Save(RWFile& f, const GCountedPtrVector& list);
void Restore(RWvistream& s, GCountedPtrVector& list, size_t capacity);
void Restore(RWFile& f, GCountedPtrVector& list, size_t capacity);

// Pre-order depth-first search: each child is tested, then asked to search
// its own subtree through recurse.
template <class Test, class Recurse>
MPersistentObject* SearchChildren(GCountedPtrVector& list, Test test, Recurse recurse) {
  for (size_t i = 0; i < list.Entries(); ++i) {
    MPersistentObject* child = list.Data()[i].Get();
    if (!child) continue;
    if (test(child)) return child;
    if (MPersistentObject* found = recurse(child)) return found;
  }
  return nullptr;
}

}  // namespace childlist

// The child operations of a composite class X that keeps its children in
// its own counted list fChildren, defined over the operations above (in the
// .cpp of such a class only). AddChild, RemoveAllChildren, FindEqual and
// CreateIterator stay the class's own.
#define KV_CHILDLIST_OPERATIONS(X)                                                             \
  MPersistentObject* X::RemoveDescendant(const MPersistentObject* obj) {                       \
    return childlist::RemoveDescendant(fChildren, obj);                                        \
  }                                                                                            \
  MPersistentObject* X::RemoveDescendantByKey(const uint32_t* key) {                           \
    return childlist::RemoveDescendantByKey(fChildren, key);                                   \
  }                                                                                            \
  MPersistentObject* X::RemoveDescendantByClass(const RWClassID* id) {                         \
    return childlist::RemoveDescendantByClass(fChildren, id);                                  \
  }                                                                                            \
  int X::ReplaceDescendantByKey(const uint32_t* key, const MPersistentObject* obj) {           \
    return childlist::ReplaceDescendantByKey(fChildren, key, obj);                             \
  }                                                                                            \
  int X::ReplaceDescendantByClass(const RWClassID* id, const MPersistentObject* obj) {         \
    return childlist::ReplaceDescendantByClass(fChildren, id, obj);                            \
  }                                                                                            \
  int X::ReplaceDescendant(const MPersistentObject* old, const MPersistentObject* obj) {       \
    return childlist::ReplaceDescendant(fChildren, old, obj);                                  \
  }                                                                                            \
  int X::ReplaceDescendantKindOf(const RWClassID* id, const MPersistentObject* obj) {          \
    return childlist::ReplaceDescendantKindOf(fChildren, id, obj);                             \
  }                                                                                            \
  MPersistentObject* X::FindByKey(const uint32_t* key) {                                       \
    return childlist::FindByKey(fChildren, key);                                               \
  }                                                                                            \
  MPersistentObject* X::FindByClass(const RWClassID* id) {                                     \
    return childlist::FindByClass(fChildren, id);                                              \
  }                                                                                            \
  MPersistentObject* X::FindKindOf(const RWClassID* id) {                                      \
    return childlist::FindKindOf(fChildren, id);                                               \
  }                                                                                            \
  MPersistentComposite* X::CollectByClass(const RWClassID* id, MPersistentComposite* result) { \
    return childlist::CollectByClass(fChildren, id, result);                                   \
  }                                                                                            \
  MPersistentComposite* X::CollectByKey(const uint32_t* key, MPersistentComposite* result) {   \
    return childlist::CollectByKey(fChildren, key, result);                                    \
  }                                                                                            \
  MPersistentComposite* X::CollectKindOf(const RWClassID* id, MPersistentComposite* result) {  \
    return childlist::CollectKindOf(fChildren, id, result);                                    \
  }                                                                                            \
  MPersistentComposite* X::FindAllByKey(const uint32_t* key) {                                 \
    return childlist::FindAllByKey(fChildren, key);                                            \
  }                                                                                            \
  MPersistentComposite* X::FindAllByClass(const RWClassID* id) {                               \
    return childlist::FindAllByClass(fChildren, id);                                           \
  }                                                                                            \
  MPersistentComposite* X::FindAllKindOf(const RWClassID* id) {                                \
    return childlist::FindAllKindOf(fChildren, id);                                            \
  }                                                                                            \
  MPersistentObject* X::AsComposite() { return this; }                                         \
  uint32_t X::Count() const { return static_cast<uint32_t>(fChildren.Entries()); }             \
  uint32_t X::NodeCount() const { return childlist::NodeCount(fChildren); }                    \
  void X::ForEachChild(GChildFunction fn, void* user) {                                        \
    if (!fn) return;                                                                           \
    for (size_t i = 0; i < fChildren.Entries(); ++i) fn(fChildren.Data()[i], user);            \
  }                                                                                            \
  MPersistentObject* X::FindChildIf(GChildPredicate fn, void* user) {                          \
    if (!fn) return nullptr;                                                                   \
    for (size_t i = 0; i < fChildren.Entries(); ++i)                                           \
      if (fn(fChildren.Data()[i], user)) return fChildren.Data()[i].Get();                     \
    return nullptr;                                                                            \
  }
