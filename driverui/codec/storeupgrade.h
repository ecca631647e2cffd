// The upgrade of a printer's stored objects through the settings-tree codec.
#pragma once

#include <cstdint>

class GSettingsStore;

// The stored object read in codec mode 3, passed through the settings-tree
// codec and saved again by the same name; 1 when saved.
int32_t UpgradeNamedObject(GSettingsStore& store, const char16_t* name);
// The same for the object stored under its key as decimal text; saved under
// the key of what the codec gives back.
int32_t UpgradeObjectByKey(GSettingsStore& store, uint32_t key);
