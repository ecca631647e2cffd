// The class table as data (ids and names are in classtable.h).
#include "framework/object/persist/classtable.h"

#include <cstring>

#define KV_CLASS_ENTRY(name, id) {id, #name},
// The common classes come before the rendering ones, and lookups take the first match, so this
// order decides shared ids: 551 finds GBitmap, not GHatchPattern.
const GClassEntry kConcreteClasses[] = {KV_CONCRETE_CLASSES(KV_CLASS_ENTRY)
                                            KV_RENDER_CONCRETE_CLASSES(KV_CLASS_ENTRY)};
#undef KV_CLASS_ENTRY
const size_t kConcreteClassCount = sizeof kConcreteClasses / sizeof kConcreteClasses[0];

const GClassEntry* FindClassEntry(RWClassID id) {
  for (const GClassEntry& e : kConcreteClasses)
    if (e.id == id) return &e;
  return nullptr;
}

const GClassEntry* FindClassEntry(const char* name) {
  // strcmp must not be given a null pointer.
  if (!name) return nullptr;
  for (const GClassEntry& e : kConcreteClasses)
    if (std::strcmp(e.name, name) == 0) return &e;
  return nullptr;
}
