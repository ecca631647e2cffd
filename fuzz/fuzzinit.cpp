// Start-up of every fuzz target, as a program's: the classes of every
// library are registered before the first input.
#include "driverui/server/uiregistry.h"

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  RegisterDriverUILibraryClasses();
  return 0;
}
