// The store of persistent objects by value name, shared by both OS
// factories: an object's bytes kept as one chunked printer-data value
// through the factory's chunked-value operations.
#pragma once

#include <cstdint>

class GOSFactory;
class GSettingsStore;
class MPersistentObject;

// The codec mode of the store's configuration (node 359 / 366 / 940).
uint16_t ReadObjectStoreCodecMode(GSettingsStore* store);
// 1 when the object was stored.
int32_t SaveObjectAsChunks(GOSFactory& factory, GSettingsStore* store, const char16_t* name,
                           MPersistentObject* object, uint16_t codecMode);
// A new object the caller owns, or null.
MPersistentObject* LoadObjectFromChunks(GOSFactory& factory, GSettingsStore* store,
                                        const char16_t* name, int flag, uint16_t codecMode);
