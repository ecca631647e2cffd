// Helpers of the paper units (paperio.h).
#include "framework/object/paper/paperio.h"

namespace kvpaper {

MPersistentObject* TakeFromHandle(GCountedPtr& handle) {
  MPersistentObject* obj = handle.Detach();
  if (!obj) return nullptr;
  if (obj->RemoveReference() == 0) return obj;  // count is now -1
  return obj->Copy();
}

}  // namespace kvpaper
