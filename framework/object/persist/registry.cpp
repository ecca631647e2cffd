// Registration of the framework's classes: every family, in one place.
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
    RegisterSettingsClasses();
    RegisterPaperClasses();
    RegisterPlatformInfoClasses();
    RegisterPipelineClasses();
    RegisterRasterClasses();
    RegisterChainClasses();
    RegisterGraphicObjectClasses();
    RegisterPdlClasses();
    RegisterDeviceFontClasses();
  });
}
