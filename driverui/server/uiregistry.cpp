// Registration for the driver core: it has no persistent classes of its own.
#include "driverui/server/uiregistry.h"

#include "framework/pdl/pdlregistry.h"

void RegisterDriverUILibraryClasses() { RegisterPdlLibraryClasses(); }
