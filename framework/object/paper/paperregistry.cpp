// Registration of the paper model's classes (paperregistry.h).
#include "framework/object/paperregistry.h"

#include "framework/object/custommediasize.h"
#include "framework/object/formtotraydatabase.h"
#include "framework/object/marginpool.h"
#include "framework/object/mediapool.h"
#include "framework/object/optmediacomposite.h"
#include "framework/object/paperhandlingdevice.h"
#include "framework/object/registry.h"
#include "framework/object/tray.h"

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
