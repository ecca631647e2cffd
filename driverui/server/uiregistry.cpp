// Registration for the driver core: the agent provider is its one class.
#include "driverui/server/uiregistry.h"

#include <mutex>

#include "driverui/ext/nraprovider.h"
#include "framework/object/persist/registry.h"
#include "framework/pdl/pdlregistry.h"

void RegisterDriverUILibraryClasses() {
  RegisterPdlLibraryClasses();
  static std::once_flag once;
  std::call_once(once, [] { KV_REGISTER_CLASS(GNRAProvider); });
}
