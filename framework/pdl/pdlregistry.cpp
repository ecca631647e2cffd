// Registration of the page-description devices' classes.
#include "framework/pdl/pdlregistry.h"

#include <mutex>

#include "framework/object/persist/registry.h"
#include "framework/pdl/pcl5/pcl5e.h"
#include "framework/pdl/pclxl/saltor.h"
#include "framework/pdl/postscript/device/postscript.h"
#include "framework/pipeline/chain/pipelineregistry.h"

// Puts the three devices in the persistence registry; the library entry point runs the pipeline
// registration on every call, then guards this list with a once flag that concurrent callers wait
// on.
void RegisterPdlClasses() {
  KV_REGISTER_CLASS(GSaltor);
  KV_REGISTER_CLASS(GPcl5e);
  KV_REGISTER_CLASS(GPostScript);
}

void RegisterPdlLibraryClasses() {
  RegisterPipelineLibraryClasses();
  static std::once_flag once;
  std::call_once(once, [] { RegisterPdlClasses(); });
}
