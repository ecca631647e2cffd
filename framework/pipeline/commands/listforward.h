// The composite operations that a composite class forwards unchanged to the
// persistent composite it holds (Member): the command and graphic lists
// (fList) and the peripheral composite (fChildren). Used inside the .cpp of
// such a class only.
#pragma once

// Searches and counts.
#define KV_FORWARD_CHILD_FINDS(X, Member)                                                          \
  MPersistentObject* X::FindByKey(const uint32_t* key) { return Member.FindByKey(key); }           \
  MPersistentObject* X::FindByClass(const RWClassID* id) { return Member.FindByClass(id); }        \
  MPersistentObject* X::FindEqual(const MPersistentObject* obj) { return Member.FindEqual(obj); }  \
  MPersistentObject* X::FindKindOf(const RWClassID* id) { return Member.FindKindOf(id); }          \
  MPersistentComposite* X::CollectByClass(const RWClassID* id, MPersistentComposite* result) {     \
    return Member.CollectByClass(id, result);                                                      \
  }                                                                                                \
  MPersistentComposite* X::CollectByKey(const uint32_t* key, MPersistentComposite* result) {       \
    return Member.CollectByKey(key, result);                                                       \
  }                                                                                                \
  MPersistentComposite* X::FindAllByKey(const uint32_t* key) { return Member.FindAllByKey(key); }  \
  MPersistentComposite* X::FindAllByClass(const RWClassID* id) {                                   \
    return Member.FindAllByClass(id);                                                              \
  }                                                                                                \
  MPersistentComposite* X::CollectKindOf(const RWClassID* id, MPersistentComposite* result) {      \
    return Member.CollectKindOf(id, result);                                                       \
  }                                                                                                \
  MPersistentComposite* X::FindAllKindOf(const RWClassID* id) { return Member.FindAllKindOf(id); } \
  uint32_t X::Count() const { return Member.Count(); }                                             \
  uint32_t X::NodeCount() const { return Member.NodeCount(); }

// Replacements, each followed by Changed(result) (a no-op macro argument for
// classes that keep no changed flag).
#define KV_FORWARD_CHILD_REPLACES(X, Member, Changed)                                    \
  int X::ReplaceDescendantByKey(const uint32_t* key, const MPersistentObject* obj) {     \
    int r = Member.ReplaceDescendantByKey(key, obj);                                     \
    Changed(r != 0);                                                                     \
    return r;                                                                            \
  }                                                                                      \
  int X::ReplaceDescendantByClass(const RWClassID* id, const MPersistentObject* obj) {   \
    int r = Member.ReplaceDescendantByClass(id, obj);                                    \
    Changed(r != 0);                                                                     \
    return r;                                                                            \
  }                                                                                      \
  int X::ReplaceDescendant(const MPersistentObject* old, const MPersistentObject* obj) { \
    int r = Member.ReplaceDescendant(old, obj);                                          \
    Changed(r != 0);                                                                     \
    return r;                                                                            \
  }                                                                                      \
  int X::ReplaceDescendantKindOf(const RWClassID* id, const MPersistentObject* obj) {    \
    int r = Member.ReplaceDescendantKindOf(id, obj);                                     \
    Changed(r != 0);                                                                     \
    return r;                                                                            \
  }

// For classes that keep no changed flag.
#define KV_NO_FLAG(changed) (void)(changed)

// The lists: searches, counts and an iterator over fList.
#define KV_FORWARD_LIST_FINDS(X)   \
  KV_FORWARD_CHILD_FINDS(X, fList) \
  std::unique_ptr<GIterator> X::CreateIterator() { return std::make_unique<GIterator>(&fList); }

// The lists: removal and replacement, each followed by Changed(result).
#define KV_FORWARD_LIST_CHANGES(X, Changed)                              \
  MPersistentObject* X::RemoveDescendant(const MPersistentObject* obj) { \
    MPersistentObject* r = fList.RemoveDescendant(obj);                  \
    Changed(r != nullptr);                                               \
    return r;                                                            \
  }                                                                      \
  MPersistentObject* X::RemoveDescendantByKey(const uint32_t* key) {     \
    MPersistentObject* r = fList.RemoveDescendantByKey(key);             \
    Changed(r != nullptr);                                               \
    return r;                                                            \
  }                                                                      \
  MPersistentObject* X::RemoveDescendantByClass(const RWClassID* id) {   \
    MPersistentObject* r = fList.RemoveDescendantByClass(id);            \
    Changed(r != nullptr);                                               \
    return r;                                                            \
  }                                                                      \
  KV_FORWARD_CHILD_REPLACES(X, fList, Changed)
