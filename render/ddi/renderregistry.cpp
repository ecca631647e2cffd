/*
 * Runs five registration functions, the driver UI library's before the renderer's own, under one
 * flag: a concurrent caller waits in call_once until they have finished.
 */
#include "render/ddi/renderregistry.h"

#include <mutex>

#include "driverui/server/uiregistry.h"
#include "render/fonts/ntfonts.h"
#include "render/graphics/rasterpaint.h"
#include "render/graphics/rendergraphics.h"
#include "render/output/spoolport.h"

void RegisterRenderLibraryClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterDriverUILibraryClasses();
    RegisterRenderGraphicClasses();
    RegisterRasterPaintClasses();
    RegisterSpoolerProviderClass();
    RegisterRenderFontClasses();
  });
}
