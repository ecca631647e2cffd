// Registration of the page-description devices' classes.
#include "framework/pdl/pdlregistry.h"

#include "framework/object/registry.h"
#include "framework/pdl/pclxl/saltor.h"

void RegisterPdlClasses() { KV_REGISTER_CLASS(GSaltor); }
