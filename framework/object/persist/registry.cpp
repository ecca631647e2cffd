// Registration of the object library's classes.
#include "framework/object/persist/registry.h"

#include <atomic>
#include <mutex>

#include "framework/object/persist/composite.h"
#include "framework/object/persist/countptr.h"
#include "framework/object/persist/ondisk.h"

namespace {
// Goes from false to true once and is not reset.
std::atomic<bool> gRegistered{false};
}

void RegisterObjectClasses() {
  KV_REGISTER_CLASS(MPersistentComposite);
  KV_REGISTER_CLASS(GCountedPtr);
  RegisterOnDiskClasses();
}

void RegisterObjectLibraryClasses() {
  static std::once_flag once;
  // Concurrent callers wait here until the first one has entered all four families.
  std::call_once(once, [] {
    RegisterObjectClasses();
    RegisterSettingsClasses();
    RegisterPaperClasses();
    RegisterPlatformInfoClasses();
    // Stored last: a thread that reads true through the acquire load also sees the factory entries
    // made above.
    gRegistered.store(true, std::memory_order_release);
  });
}

bool ObjectClassesRegistered() { return gRegistered.load(std::memory_order_acquire); }
