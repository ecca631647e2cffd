// Registration of the layout and spooling filters and the null command they send.
#include "framework/object/persist/registry.h"
#include "framework/pipeline/chain/pipelineregistry.h"
#include "framework/pipeline/commands/nullcommand.h"
#include "framework/pipeline/filters/bookletfilters.h"
#include "framework/pipeline/filters/copypagefilter.h"
#include "framework/pipeline/filters/fitscalefilters.h"
#include "framework/pipeline/filters/marginfilters.h"
#include "framework/pipeline/filters/nupfilter.h"
#include "framework/pipeline/filters/orderfilters.h"
#include "framework/pipeline/filters/reducingfilter.h"
#include "framework/pipeline/filters/tintwisefilter.h"
#include "framework/pipeline/filters/watermarkfilter.h"

// Enters the null command and the page filters' classes in the class registry, one macro call for
// each class, so that stored objects of these classes can be created again when they are read. It
// keeps no state of its own and hands nothing back.
void RegisterLayoutFilterClasses() {
  // NullCarrying creates this command to carry a graphics bundle down the chain, so it is
  // registered with the filters although it is not one.
  KV_REGISTER_CLASS(GNullCommand);
  KV_REGISTER_CLASS(GNupFilter);
  KV_REGISTER_CLASS(GEmulateMarginsFilter);
  KV_REGISTER_CLASS(GSymetricalDuplexFilter);
  KV_REGISTER_CLASS(GFitToSizeFilter);
  KV_REGISTER_CLASS(GScalePageFilter);
  KV_REGISTER_CLASS(GWatermarkFilter);
  KV_REGISTER_CLASS(GReducingFilter);
  KV_REGISTER_CLASS(GTintwiseFilter);
  KV_REGISTER_CLASS(GCopyPageFilter);
  KV_REGISTER_CLASS(GBackCoverFilter);
  KV_REGISTER_CLASS(GManualDuplexFilter);
  KV_REGISTER_CLASS(GReverseFilter);
  KV_REGISTER_CLASS(GLetterheadFilter);
  KV_REGISTER_CLASS(GBookletFilter);
}
