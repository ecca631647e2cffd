// Registration of the pipeline's classes (see framework/object/registry.h).
#include "framework/pipeline/chain/pipelineregistry.h"

#include <mutex>

#include "framework/object/persist/registry.h"
#include "framework/pipeline/chain/state.h"
#include "framework/pipeline/commands/cmdcomposite.h"
#include "framework/pipeline/commands/cmdondisk.h"
#include "framework/pipeline/commands/command.h"
#include "framework/pipeline/commands/downloadface.h"
#include "framework/pipeline/commands/nullcommand.h"
#include "framework/pipeline/commands/passthru.h"
#include "framework/pipeline/graphics/graphic.h"
#include "framework/pipeline/gstate/brushpen.h"
#include "framework/pipeline/gstate/clip.h"
#include "framework/pipeline/gstate/color.h"
#include "framework/pipeline/gstate/coloroption.h"
#include "framework/pipeline/gstate/graphicbundle.h"
#include "framework/pipeline/gstate/rasterop.h"
#include "framework/pipeline/gstate/transform.h"

// Enters the pipeline's persistent classes in the class factory, so that restoring can make
// objects from their stored class. RegisterPipelineLibraryClasses is the entry for the whole
// library: it registers the object library's classes, then runs this function and the other
// families under a once flag. Called directly, this function has no such guard.
void RegisterPipelineClasses() {
  KV_REGISTER_CLASS(GState);
  KV_REGISTER_CLASS(GGraphicBundle);
  KV_REGISTER_CLASS(GDocumentStart);
  KV_REGISTER_CLASS(GDocumentEnd);
  KV_REGISTER_CLASS(GPageStart);
  KV_REGISTER_CLASS(GPageEnd);
  KV_REGISTER_CLASS(GJobAbort);
  KV_REGISTER_CLASS(GErrorCommand);
  KV_REGISTER_CLASS(GNoCommand);
  KV_REGISTER_CLASS(GPassThroughCommand);
  KV_REGISTER_CLASS(GDownloadHeaderCommand);
  KV_REGISTER_CLASS(GCommandComposite);
  KV_REGISTER_CLASS(GCommandCompositeOnDisk);
  // Registers no class but passes on the address of ListOf, so it belongs with the composite
  // registered just above.
  SetOnDiskPartLookup(&GCommandCompositeOnDisk::ListOf);
  KV_REGISTER_CLASS(GNullCommand);
  KV_REGISTER_CLASS(GDownloadFace);
  KV_REGISTER_CLASS(GGraphicComposite);
  KV_REGISTER_CLASS(GPathGraphic);
  KV_REGISTER_CLASS(GCap);
  KV_REGISTER_CLASS(GJoint);
  KV_REGISTER_CLASS(GMiterJoint);
  KV_REGISTER_CLASS(GBrush);
  KV_REGISTER_CLASS(GNoBrush);
  KV_REGISTER_CLASS(GPen);
  KV_REGISTER_CLASS(GNoPen);
  KV_REGISTER_CLASS(GDashedPen);
  KV_REGISTER_CLASS(GTransformAttribute);
  KV_REGISTER_CLASS(GClipToPage);
  KV_REGISTER_CLASS(GClipToPath);
  KV_REGISTER_CLASS(GClipToSingleRectangle);
  KV_REGISTER_CLASS(GClipToRectangle);
  KV_REGISTER_CLASS(GRasterOperation);
  KV_REGISTER_CLASS(GFillMode);
  KV_REGISTER_CLASS(GRGBColor);
  KV_REGISTER_CLASS(GPaletteTable);
  KV_REGISTER_CLASS(GColorPaint);
  RegisterColorOptionClasses();
}

void RegisterPipelineLibraryClasses() {
  // Stands outside the once flag and so runs on every call, ahead of the families.
  RegisterObjectLibraryClasses();
  static std::once_flag once;
  // Concurrent callers wait here until the first has finished, so each returns with all families
  // registered. If a registration throws, the flag stays unset and the next call runs the whole
  // list again.
  std::call_once(once, [] {
    RegisterPipelineClasses();
    RegisterRasterClasses();
    RegisterChainClasses();
    RegisterGraphicObjectClasses();
    RegisterDeviceFontClasses();
    RegisterTrueTypeClasses();
    RegisterLayoutFilterClasses();
  });
}
