// The composite operations that a command list forwards unchanged to the
// persistent composite it holds (fList). Used inside the .cpp of a list
// class only.
#pragma once

#define KV_FORWARD_LIST_FINDS(X)                                                                  \
  MPersistentObject* X::FindByKey(const uint32_t* key) { return fList.FindByKey(key); }           \
  MPersistentObject* X::FindByClass(const RWClassID* id) { return fList.FindByClass(id); }        \
  MPersistentObject* X::FindEqual(const MPersistentObject* obj) { return fList.FindEqual(obj); }  \
  MPersistentObject* X::FindKindOf(const RWClassID* id) { return fList.FindKindOf(id); }          \
  MPersistentComposite* X::CollectByClass(const RWClassID* id, MPersistentComposite* result) {    \
    return fList.CollectByClass(id, result);                                                      \
  }                                                                                               \
  MPersistentComposite* X::CollectByKey(const uint32_t* key, MPersistentComposite* result) {      \
    return fList.CollectByKey(key, result);                                                       \
  }                                                                                               \
  MPersistentComposite* X::FindAllByKey(const uint32_t* key) { return fList.FindAllByKey(key); }  \
  MPersistentComposite* X::FindAllByClass(const RWClassID* id) {                                  \
    return fList.FindAllByClass(id);                                                              \
  }                                                                                               \
  MPersistentComposite* X::CollectKindOf(const RWClassID* id, MPersistentComposite* result) {     \
    return fList.CollectKindOf(id, result);                                                       \
  }                                                                                               \
  MPersistentComposite* X::FindAllKindOf(const RWClassID* id) { return fList.FindAllKindOf(id); } \
  uint32_t X::Count() const { return fList.Count(); }                                             \
  uint32_t X::NodeCount() const { return fList.NodeCount(); }                                     \
  std::unique_ptr<GIterator> X::CreateIterator() { return std::make_unique<GIterator>(&fList); }

// Removal and replacement, each followed by Changed(result) (a no-op macro
// argument for lists that keep no changed flag).
#define KV_FORWARD_LIST_CHANGES(X, Changed)                                              \
  MPersistentObject* X::RemoveDescendant(const MPersistentObject* obj) {                 \
    MPersistentObject* r = fList.RemoveDescendant(obj);                                  \
    Changed(r != nullptr);                                                               \
    return r;                                                                            \
  }                                                                                      \
  MPersistentObject* X::RemoveDescendantByKey(const uint32_t* key) {                     \
    MPersistentObject* r = fList.RemoveDescendantByKey(key);                             \
    Changed(r != nullptr);                                                               \
    return r;                                                                            \
  }                                                                                      \
  MPersistentObject* X::RemoveDescendantByClass(const RWClassID* id) {                   \
    MPersistentObject* r = fList.RemoveDescendantByClass(id);                            \
    Changed(r != nullptr);                                                               \
    return r;                                                                            \
  }                                                                                      \
  int X::ReplaceDescendantByKey(const uint32_t* key, const MPersistentObject* obj) {     \
    int r = fList.ReplaceDescendantByKey(key, obj);                                      \
    Changed(r != 0);                                                                     \
    return r;                                                                            \
  }                                                                                      \
  int X::ReplaceDescendantByClass(const RWClassID* id, const MPersistentObject* obj) {   \
    int r = fList.ReplaceDescendantByClass(id, obj);                                     \
    Changed(r != 0);                                                                     \
    return r;                                                                            \
  }                                                                                      \
  int X::ReplaceDescendant(const MPersistentObject* old, const MPersistentObject* obj) { \
    int r = fList.ReplaceDescendant(old, obj);                                           \
    Changed(r != 0);                                                                     \
    return r;                                                                            \
  }                                                                                      \
  int X::ReplaceDescendantKindOf(const RWClassID* id, const MPersistentObject* obj) {    \
    int r = fList.ReplaceDescendantKindOf(id, obj);                                      \
    Changed(r != 0);                                                                     \
    return r;                                                                            \
  }
