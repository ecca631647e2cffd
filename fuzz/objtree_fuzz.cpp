// Restores an object tree from arbitrary bytes in every stream kind and in
// the file form. Errors must surface as the class library's exceptions or a
// failed stream, never as a crash, an overrun or a leak.
#include <cstddef>
#include <cstdint>

#include "framework/object/persist/persist.h"
#include "framework/object/persist/registry.h"
#include "fuzz/fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ReadInEveryForm(data, size, true, [](MPersistentObject* obj) {
    obj->NodeCount();  // walk what was built
    delete obj;
  });
  return 0;
}
