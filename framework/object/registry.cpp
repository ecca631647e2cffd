// Registration of the framework's classes. Each family's Register...Classes()
// is called from EnsureClassesRegistered(), so that its creators are linked
// in even from static libraries.
#include "framework/object/registry.h"

#include <mutex>

#include "framework/object/composite.h"
#include "framework/object/countptr.h"

void RegisterObjectClasses() {
  KV_REGISTER_CLASS(MPersistentComposite);
  KV_REGISTER_CLASS(GCountedPtr);
}

void EnsureClassesRegistered() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterObjectClasses();
  });
}
