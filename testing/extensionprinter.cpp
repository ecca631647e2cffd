/*
 * Adds a tray association list to the configuration of a printer's device child and a bin list to
 * that of its PJL child. A child that does not cast to GPeripheral is skipped silently.
 */
#include "testing/extensionprinter.h"

#include "framework/object/settings/association.h"
#include "framework/object/settings/configuration.h"
#include "framework/object/settings/settingkeys.h"
#include "framework/pipeline/chain/peripheral.h"
#include "framework/pipeline/store/setstore.h"

void KvAddExtensionPaperMaps(MPersistentObject* printer) {
  // Locals, because the list's constructor takes its key by address.
  uint32_t trayMap = kvkeys::kTrayAssociations, binMap = kvkeys::kBinAssociations;
  if (auto* device = dynamic_cast<GPeripheral*>(StoreChild(printer, kvkeys::kDeviceChild)))
    device->GetConfiguration()->AddChild(new MAssociationList(&trayMap));
  if (auto* pjl = dynamic_cast<GPeripheral*>(StoreChild(printer, kvkeys::kPjlChild)))
    pjl->GetConfiguration()->AddChild(new MAssociationList(&binMap));
}
