// Registration of the paper model's classes (paperregistry.h).
#include "framework/object/paper/paperregistry.h"

#include "framework/object/paper/custommediasize.h"
#include "framework/object/paper/formtotraydatabase.h"
#include "framework/object/paper/marginpool.h"
#include "framework/object/paper/mediapool.h"
#include "framework/object/paper/optmediacomposite.h"
#include "framework/object/paper/paperhandlingdevice.h"
#include "framework/object/paper/tray.h"
#include "framework/object/persist/registry.h"

// Makes each persistent paper class known by one macro line, so that a stored reference to a tray,
// medium or device can be turned back into an object. It has to run before such a restore, and a
// new stored class needs its own line here.
void RegisterPaperClasses() {
  KV_REGISTER_CLASS(GTray);
  KV_REGISTER_CLASS(GMedia);
  KV_REGISTER_CLASS(GMediaPool);
  KV_REGISTER_CLASS(GBin);
  KV_REGISTER_CLASS(GPaperHandlingDevice);
  KV_REGISTER_CLASS(GFormToTrayDatabase);
  KV_REGISTER_CLASS(GFormToTrayAssociation);
  KV_REGISTER_CLASS(GMarginPool);
  KV_REGISTER_CLASS(GCustomMediaSize);
  KV_REGISTER_CLASS(GOptMediaComposite);
  KV_REGISTER_CLASS(GBookletComposite);
}
