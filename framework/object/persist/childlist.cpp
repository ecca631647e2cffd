// The shared depth-first child operations of the in-memory composites.
#include "framework/object/persist/childlist.h"

#include "framework/object/persist/composite.h"
#include "framework/object/persist/countptr.h"
#include "platform/rw/collect.h"
#include "platform/rw/rwfile.h"
#include "platform/rw/vstream.h"

namespace childlist {
namespace {

// Takes element i out of the list: the child itself when nobody else held
// it (its count is then -1 again), else a copy of it.
MPersistentObject* TakeOut(GCountedPtrVector& list, size_t i) {
  // The list's own reference moves into the handle, and the entries after i close up, so an index
  // into the list taken earlier no longer names the same child.
  GCountedPtr handle = list.RemoveAt(i);
  // The handle gives up the pointer before the count is lowered by hand below; otherwise its
  // destructor would release the same reference a second time.
  MPersistentObject* child = handle.Detach();
  if (child->RemoveReference() == 0) return child;
  // Other holders still count on this child, so the caller, who will own the result, gets a
  // separate object and theirs stays untouched.
  return child->Copy();
}

template <class Test, class Recurse>
MPersistentObject* RemoveFirst(GCountedPtrVector& list, Test test, Recurse recurse) {
  // Removal shifts the entries, which does no harm here because the loop returns as soon as one
  // child has been taken out.
  for (size_t i = 0; i < list.Entries(); ++i) {
    MPersistentObject* child = list.Data()[i].Get();
    if (!child) continue;
    if (test(child)) return TakeOut(list, i);
    // A child's whole subtree is tried before its next sibling. With children A (key 1, holding C
    // with key 7) and B (key 7), removing key 7 takes C out of A and leaves B in place.
    if (MPersistentObject* removed = recurse(child)) return removed;
  }
  return nullptr;
}

template <class Test, class Recurse>
int ReplaceFirst(GCountedPtrVector& list, const MPersistentObject* obj, Test test,
                 Recurse recurse) {
  // Checked before the walk, since a match would call DeepCopy on obj.
  if (!obj) return 0;
  for (size_t i = 0; i < list.Entries(); ++i) {
    MPersistentObject* child = list.Data()[i].Get();
    if (!child) continue;
    if (test(child)) {
      // The copy is made only once a match is found, and it takes the same slot, so the order of
      // the siblings is kept. The caller keeps obj, and the list's reference to the old child is
      // dropped by the assignment.
      list.Data()[i] = GCountedPtr(obj->DeepCopy());
      return 1;
    }
    // A replacement deeper down ends the walk at each level above it, so one call replaces at most
    // one object.
    if (recurse(child)) return 1;
  }
  return 0;
}

// Runs collect on a fresh composite and hands that composite to the caller, who owns it. An empty
// one is deleted, so callers test for null rather than for a zero count.
template <class Collect>
MPersistentComposite* GatherAll(Collect collect) {
  auto* result = new MPersistentComposite();
  collect(result);
  if (result->Count() != 0) return result;
  delete result;
  return nullptr;
}

}  // namespace

// Matches by address, not by equality. A null obj matches nothing, because RemoveFirst skips empty
// slots before it tests.
MPersistentObject* RemoveDescendant(GCountedPtrVector& list, const MPersistentObject* obj) {
  return RemoveFirst(
      list, [&](MPersistentObject* c) { return c == obj; },
      [&](MPersistentObject* c) { return c->RemoveDescendant(obj); });
}

MPersistentObject* RemoveDescendantByKey(GCountedPtrVector& list, const uint32_t* key) {
  // The lambda below dereferences key, so null has to be turned away first; the same holds for the
  // id and key checks in the functions that follow.
  if (!key) return nullptr;
  return RemoveFirst(
      list, [&](MPersistentObject* c) { return c->GetKey() == *key; },
      [&](MPersistentObject* c) { return c->RemoveDescendantByKey(key); });
}

MPersistentObject* RemoveDescendantByClass(GCountedPtrVector& list, const RWClassID* id) {
  if (!id) return nullptr;
  return RemoveFirst(
      list, [&](MPersistentObject* c) { return c->IsA() == *id; },
      [&](MPersistentObject* c) { return c->RemoveDescendantByClass(id); });
}

int ReplaceDescendantByKey(GCountedPtrVector& list, const uint32_t* key,
                           const MPersistentObject* obj) {
  if (!key) return 0;
  return ReplaceFirst(
      list, obj, [&](MPersistentObject* c) { return c->GetKey() == *key; },
      [&](MPersistentObject* c) { return c->ReplaceDescendantByKey(key, obj); });
}

int ReplaceDescendantByClass(GCountedPtrVector& list, const RWClassID* id,
                             const MPersistentObject* obj) {
  if (!id) return 0;
  return ReplaceFirst(
      list, obj, [&](MPersistentObject* c) { return c->IsA() == *id; },
      [&](MPersistentObject* c) { return c->ReplaceDescendantByClass(id, obj); });
}

// old is only compared, never dereferenced, so it needs no null check: a null old walks the tree
// and answers 0.
int ReplaceDescendant(GCountedPtrVector& list, const MPersistentObject* old,
                      const MPersistentObject* obj) {
  return ReplaceFirst(
      list, obj, [&](MPersistentObject* c) { return c == old; },
      [&](MPersistentObject* c) { return c->ReplaceDescendant(old, obj); });
}

// IsKindOf also accepts classes derived from id, where ReplaceDescendantByClass accepts the exact
// class only.
int ReplaceDescendantKindOf(GCountedPtrVector& list, const RWClassID* id,
                            const MPersistentObject* obj) {
  if (!id) return 0;
  return ReplaceFirst(
      list, obj, [&](MPersistentObject* c) { return c->IsKindOf(*id); },
      [&](MPersistentObject* c) { return c->ReplaceDescendantKindOf(id, obj); });
}

MPersistentObject* FindByKey(GCountedPtrVector& list, const uint32_t* key) {
  if (!key) return nullptr;
  return SearchChildren(
      list, [&](MPersistentObject* c) { return c->GetKey() == *key; },
      [&](MPersistentObject* c) { return c->FindByKey(key); });
}

MPersistentObject* FindByClass(GCountedPtrVector& list, const RWClassID* id) {
  if (!id) return nullptr;
  return SearchChildren(
      list, [&](MPersistentObject* c) { return c->IsA() == *id; },
      [&](MPersistentObject* c) { return c->FindByClass(id); });
}

MPersistentObject* FindKindOf(GCountedPtrVector& list, const RWClassID* id) {
  if (!id) return nullptr;
  return SearchChildren(
      list, [&](MPersistentObject* c) { return c->IsKindOf(*id); },
      [&](MPersistentObject* c) { return c->FindKindOf(id); });
}

// No child is tested here: each one gets the call and decides for itself what to add. Unlike the
// finds, the walk doesn't stop at a match, and id and result are passed on unchecked.
MPersistentComposite* CollectByClass(GCountedPtrVector& list, const RWClassID* id,
                                     MPersistentComposite* result) {
  for (size_t i = 0; i < list.Entries(); ++i)
    if (MPersistentObject* c = list.Data()[i].Get()) c->CollectByClass(id, result);
  return result;
}

MPersistentComposite* CollectByKey(GCountedPtrVector& list, const uint32_t* key,
                                   MPersistentComposite* result) {
  for (size_t i = 0; i < list.Entries(); ++i)
    if (MPersistentObject* c = list.Data()[i].Get()) c->CollectByKey(key, result);
  return result;
}

MPersistentComposite* CollectKindOf(GCountedPtrVector& list, const RWClassID* id,
                                    MPersistentComposite* result) {
  for (size_t i = 0; i < list.Entries(); ++i)
    if (MPersistentObject* c = list.Data()[i].Get()) c->CollectKindOf(id, result);
  return result;
}

MPersistentComposite* FindAllByKey(GCountedPtrVector& list, const uint32_t* key) {
  return GatherAll([&](MPersistentComposite* r) { CollectByKey(list, key, r); });
}

MPersistentComposite* FindAllByClass(GCountedPtrVector& list, const RWClassID* id) {
  return GatherAll([&](MPersistentComposite* r) { CollectByClass(list, id, r); });
}

MPersistentComposite* FindAllKindOf(GCountedPtrVector& list, const RWClassID* id) {
  return GatherAll([&](MPersistentComposite* r) { CollectKindOf(list, id, r); });
}

// The 1 stands for the composite that holds the list, so an empty list gives 1. Null slots add
// nothing, and a child held in two places is counted in both.
uint32_t NodeCount(const GCountedPtrVector& list) {
  uint32_t n = 1;
  for (size_t i = 0; i < list.Entries(); ++i)
    if (const MPersistentObject* c = list.Data()[i].Get()) n += c->NodeCount();
  return n;
}

RWspace StoreSize(const GCountedPtrVector& list) {
  // Four bytes of version and four of count. Null slots are sized too, because Save writes a
  // reference for every slot; the two must change together.
  RWspace size = 8;
  for (size_t i = 0; i < list.Entries(); ++i) size += RWReferenceStoreSize(list.Data()[i].Get());
  return size;
}

void Save(RWvostream& s, const GCountedPtrVector& list) {
  // The cast fixes the stored count at 32 bits whatever the width of size_t. It includes null
  // slots, matching the number of references written below.
  s << MPersistentObject::ClassVersion() << static_cast<uint32_t>(list.Entries());
  for (size_t i = 0; i < list.Entries(); ++i) RWWriteObject(s, list.Data()[i].Get());
}

void Save(RWFile& f, const GCountedPtrVector& list) {
  f.Write(MPersistentObject::ClassVersion());
  f.Write(static_cast<uint32_t>(list.Entries()));
  for (size_t i = 0; i < list.Entries(); ++i) RWWriteObject(f, list.Data()[i].Get());
}

void Restore(RWvistream& s, GCountedPtrVector& list, size_t capacity) {
  if (!MPersistentObject::VersionOk(s)) return;
  list.Clear();
  // The capacity comes from the caller; the count read below only bounds the loop and never sizes
  // the list.
  list.Resize(capacity);
  uint32_t count = 0;
  s >> count;
  for (uint32_t i = 0; i < count && !s.fail(); ++i) {
    MPersistentObject* child = nullptr;
    MPersistentObject::ReadFromStream(s, child);
    // Skipping nulls can leave fewer entries than count: three stored references with a null in
    // the middle restore as two.
    if (child) list.Append(GCountedPtr(child));
  }
}

void Restore(RWFile& f, GCountedPtrVector& list, size_t capacity) {
  if (!MPersistentObject::VersionOk(f)) return;
  list.Clear();
  list.Resize(capacity);
  uint32_t count = 0;
  // The list has already been cleared here, so a failed read of the count leaves it empty, not as
  // it was.
  if (!f.Read(count)) return;
  for (uint32_t i = 0; i < count && !f.Error(); ++i) {
    MPersistentObject* child = nullptr;
    MPersistentObject::ReadFromFile(f, child);
    if (child) list.Append(GCountedPtr(child));
  }
}

}  // namespace childlist
