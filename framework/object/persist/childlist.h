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

}  // namespace childlist
