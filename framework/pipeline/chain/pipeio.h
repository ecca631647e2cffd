// One shape for the two stored forms: typed reads and writes that work on a
// virtual stream and on a file alike, so that each class writes its fields
// once. Reads answer false after the first failure.
#pragma once

#include <cstdint>

#include "framework/object/persist/persist.h"
#include "platform/rw/collect.h"
#include "platform/rw/rwfile.h"
#include "platform/rw/vstream.h"

namespace kvpipe {

template <class T>
inline bool Get(RWvistream& s, T& v) {
  s >> v;
  return !s.fail();
}
template <class T>
inline bool Get(RWFile& f, T& v) {
  return f.Read(v);
}
template <class T>
inline void Put(RWvostream& s, T v) {
  s << v;
}
template <class T>
inline void Put(RWFile& f, T v) {
  f.Write(v);
}
inline bool Failed(RWvistream& s) { return s.fail(); }
inline bool Failed(RWFile& f) { return f.Error(); }

// The version word; 0 when it could not be read.
template <class In>
inline uint32_t GetVersion(In& in) {
  uint32_t v = 0;
  return Get(in, v) ? v : 0;
}

inline void ReadObject(RWvistream& s, MPersistentObject*& out) {
  MPersistentObject::ReadFromStream(s, out);
}
inline void ReadObject(RWFile& f, MPersistentObject*& out) {
  MPersistentObject::ReadFromFile(f, out);
}

// Reads an object reference that must be of kind id (or null). A fresh
// object of another kind is deleted and fails the restore; an earlier
// object of another kind reads as null. Answers false when the read failed.
// *fresh tells whether the object was made for this reference.
bool ReadObjectOfKind(RWvistream& s, RWClassID id, MPersistentObject*& out, bool* fresh = nullptr);
bool ReadObjectOfKind(RWFile& f, RWClassID id, MPersistentObject*& out, bool* fresh = nullptr);

}  // namespace kvpipe

// The stored part of a class whose own part is a version word (the kVersion
// where the macro stands), read and not tested.
#define KV_DEFINE_VERSION_ONLY_PART(X, Base)                                 \
  RWspace X::BinaryStoreSize() const { return Base::BinaryStoreSize() + 4; } \
  void X::SaveToStream(RWvostream& s) const {                                \
    Base::SaveToStream(s);                                                   \
    kvpipe::Put(s, kVersion);                                                \
  }                                                                          \
  void X::SaveToFile(RWFile& f) const {                                      \
    Base::SaveToFile(f);                                                     \
    kvpipe::Put(f, kVersion);                                                \
  }                                                                          \
  void X::RestoreFromStream(RWvistream& s) {                                 \
    Base::RestoreFromStream(s);                                              \
    kvpipe::GetVersion(s);                                                   \
  }                                                                          \
  void X::RestoreFromFile(RWFile& f) {                                       \
    Base::RestoreFromFile(f);                                                \
    kvpipe::GetVersion(f);                                                   \
  }
