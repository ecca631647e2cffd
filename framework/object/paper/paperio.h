// Reading and writing helpers of the paper units (devices, trays, media,
// forms, custom sizes): one spelling for the virtual streams and the file
// form, so that each class has a single encode and a single decode.
#pragma once

#include <cstdint>

#include "framework/object/persist/countptr.h"
#include "platform/rw/cstring.h"
#include "platform/rw/rwfile.h"
#include "platform/rw/vstream.h"
#include "platform/rw/wstring.h"

namespace kvpaper {

// Typed reads; false (and the value untouched) once the source has failed.
template <class T>
bool Get(RWvistream& s, T& v) {
  T t{};
  s >> t;
  if (s.fail()) return false;
  v = t;
  return true;
}
template <class T>
bool Get(RWFile& f, T& v) {
  T t{};
  if (!f.Read(t)) return false;
  v = t;
  return true;
}
inline bool Get(RWvistream& s, RWCString& v) {
  RWCString t;
  s >> t;
  if (s.fail()) return false;
  v = t;
  return true;
}
inline bool Get(RWFile& f, RWCString& v) {
  RWCString t;
  f >> t;
  if (f.Error()) return false;
  v = t;
  return true;
}
inline bool Get(RWvistream& s, RWWString& v) {
  RWWString t;
  s >> t;
  if (s.fail()) return false;
  v = t;
  return true;
}
inline bool Get(RWFile& f, RWWString& v) {
  RWWString t;
  f >> t;
  if (f.Error()) return false;
  v = t;
  return true;
}

template <class T>
void Put(RWvostream& s, const T& v) {
  s << v;
}
template <class T>
void Put(RWFile& f, const T& v) {
  f.Write(v);
}
inline void Put(RWFile& f, const RWCString& v) { f << v; }
inline void Put(RWFile& f, const RWWString& v) { f << v; }

inline bool Failed(const RWvistream& s) { return s.fail(); }
inline bool Failed(RWFile& f) { return f.Error(); }

// Reads one object reference and answers a handle to it when it is a T.
// A new object becomes the handle's; an object read earlier in the same
// restore already has a holder, so the handle gets a copy and no object
// ends up with two owners. A new object of another class is deleted and
// the restore fails; a null reference or an earlier one of another class
// answers an empty handle.
template <class T, class Source>
GCountedPtr ReadHeld(Source& in) {
  bool fresh = false;
  RWCollectable* read = RWReadObject(in, &fresh);
  if (!read) return GCountedPtr();
  auto* obj = dynamic_cast<T*>(read);
  if (!obj) {
    if (fresh) {
      delete read;
      RWRejectObject(in);
    }
    return GCountedPtr();
  }
  if (fresh) return GCountedPtr(obj);
  return GCountedPtr(obj->Copy());
}

// Hands the target of a handle to the caller: the object itself when the
// handle was its only holder (its count goes back to -1), else a copy.
MPersistentObject* TakeFromHandle(GCountedPtr& handle);

}  // namespace kvpaper
