// Small helpers of the fuzz targets: reading one object the way a hostile
// stream can refuse it, and the in-memory simulated machine.
#pragma once

#include <cstdlib>

#include "framework/object/persist/persist.h"
#include "platform/rw/rwfile.h"
#include "platform/rw/vstream.h"

namespace fuzz {

// One object from a stream or a file; null when there is none or the class
// library refused it (its exceptions included).
inline MPersistentObject* ReadObject(RWvistream& in) {
  MPersistentObject* obj = nullptr;
  try {
    MPersistentObject::ReadFromStream(in, obj);
  } catch (const RWxmsg&) {
    return nullptr;
  }
  return obj;
}
inline MPersistentObject* ReadObject(RWFile& in) {
  MPersistentObject* obj = nullptr;
  try {
    MPersistentObject::ReadFromFile(in, obj);
  } catch (const RWxmsg&) {
    return nullptr;
  }
  return obj;
}

// The simulated machine lives in memory only, whatever the environment.
inline void UseInMemoryMachine() {
  static const bool done = [] {
    ::unsetenv("KV_MACHINE_DIR");
    return true;
  }();
  (void)done;
}

}  // namespace fuzz
