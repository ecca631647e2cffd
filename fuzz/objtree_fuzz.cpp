// Restores an object tree from arbitrary bytes in every stream kind and in
// the file form. Errors must surface as the class library's exceptions or a
// failed stream, never as a crash, an overrun or a leak.
#include <cstddef>
#include <cstdint>

#include "framework/object/persist/persist.h"
#include "framework/object/persist/registry.h"
#include "platform/rw/bstream.h"
#include "platform/rw/estream.h"
#include "platform/rw/pstream.h"
#include "platform/rw/rwfile.h"

namespace {

void Restore(RWvistream& in) {
  MPersistentObject* obj = nullptr;
  try {
    MPersistentObject::ReadFromStream(in, obj);
  } catch (const RWxmsg&) {
    return;
  }
  if (obj) {
    obj->NodeCount();  // walk what was built
    delete obj;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    RWbistream in(data, size);
    Restore(in);
  }
  {
    RWpistream in(data, size);
    Restore(in);
  }
  {
    RWeistream in(data, size);
    Restore(in);
  }
  {
    RWFile file(data, size);
    MPersistentObject* obj = nullptr;
    try {
      MPersistentObject::ReadFromFile(file, obj);
    } catch (const RWxmsg&) {
      return 0;
    }
    if (obj) {
      obj->NodeCount();
      delete obj;
    }
  }
  return 0;
}
