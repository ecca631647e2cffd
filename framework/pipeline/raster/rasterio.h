// One set of typed reads and writes over both stored forms (virtual streams
// and files), so that each raster record has a single encode and decode.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/rw/collect.h"
#include "platform/rw/rwfile.h"
#include "platform/rw/vstream.h"

namespace raster_io {

template <class T>
bool Get(RWvistream& s, T& v) {
  s >> v;
  return !s.fail();
}
template <class T>
bool Get(RWFile& f, T& v) {
  return f.Read(v);
}
inline bool GetBlock(RWvistream& s, uint8_t* p, size_t n) {
  s.get(reinterpret_cast<char*>(p), n);
  return !s.fail();
}
inline bool GetBlock(RWFile& f, uint8_t* p, size_t n) {
  return f.Read(reinterpret_cast<char*>(p), n);
}
template <class T>
void Put(RWvostream& s, T v) {
  s << v;
}
template <class T>
void Put(RWFile& f, T v) {
  f.Write(v);
}
inline void PutBlock(RWvostream& s, const uint8_t* p, size_t n) {
  s.put(reinterpret_cast<const char*>(p), n);
}
inline void PutBlock(RWFile& f, const uint8_t* p, size_t n) {
  f.Write(reinterpret_cast<const char*>(p), n);
}
// Marks the restore as failed: the stored values do not describe an object.
inline void Fail(RWvistream& s) { RWRejectObject(s); }
inline void Fail(RWFile& f) { RWRejectObject(f); }

}  // namespace raster_io
