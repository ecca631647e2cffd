// The settings-store part of printer-bound driver objects.
#include "driverui/setstore.h"

#include "framework/object/persist.h"

GSettingsStore::GSettingsStore() = default;
GSettingsStore::~GSettingsStore() = default;

// Gives up one reference and deletes the node only when none is left, so a node with other holders
// outlives the store.
void GSettingsStore::NodeDeleter::operator()(MPersistentObject* node) const {
  if (node && node->RemoveReference() <= 0) delete node;
}

void GSettingsStore::InvalidateMediaCache(const GPrinterKey*) { fOptionCacheDirty = 1; }

int32_t GSettingsStore::FreeMemory() { return 0; }

// The setters take over the caller's reference without adding one; null just empties the slot.
void GSettingsStore::SetSettingsTree(MPersistentObject* node) { fSettingsTree.reset(node); }
void GSettingsStore::SetResourceMappings(MPersistentObject* node) { fResourceMappings.reset(node); }
void GSettingsStore::SetOSTrayMap(MPersistentObject* node) { fOSTrayMap.reset(node); }
void GSettingsStore::SetExtraSourceMappings(MPersistentObject* node) { fExtraSources.reset(node); }
