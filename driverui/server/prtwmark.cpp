// The per-user (local) watermark pool of the printer object base: local
// watermarks of the shared settings are kept in the user's own stored pool.
#include <string>
#include <vector>

#include "driverui/server/peruser.h"
#include "driverui/server/prtbase.h"
#include "framework/object/os/gosfactory.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/attributecomposite.h"
#include "framework/object/settings/settingkeys.h"

using namespace kvkeys;

namespace {

constexpr int16_t kShared = 1;
constexpr int16_t kLocal = 2;

// An entry without the attribute gives 0, which is neither kShared nor kLocal, so extraction
// leaves an unmarked entry in the shared list.
int16_t Scope(MPersistentObject* entry) {
  int16_t v = 0;
  auto* mark = dynamic_cast<GValueAttribute*>(StoreChild(entry, kWatermarkScope));
  if (mark) v = mark->GetValue();
  return v;
}

// With onlyWhenMissing an existing mark stays as it is; without it the mark is overwritten. An
// entry that has none gets a new attribute either way.
void Mark(MPersistentObject* entry, int16_t scope, bool onlyWhenMissing) {
  auto* mark = dynamic_cast<GValueAttribute*>(StoreChild(entry, kWatermarkScope));
  if (mark) {
    if (!onlyWhenMissing) mark->SetValue(scope);
    return;
  }
  uint32_t key = kWatermarkScope;
  entry->AddChild(new GValueAttribute(scope, &key));
}

const RWCString* NameOf(MPersistentObject* entry) {
  auto* s = dynamic_cast<GStringAttribute*>(StoreChild(entry, kWatermarkName));
  return s ? &s->GetString() : nullptr;
}

}  // namespace

std::u16string GPrinterBase::LocalWatermarkPoolName() {
  return PerUserObjectName(this, u"LocalWatermarkPoolData\\LocalWatermarkPool");
}

std::vector<MPersistentObject*> GPrinterBase::ExtractLocalWatermarks(MPersistentObject* shared) {
  // The entries are gathered first and detached afterwards, so the list is not changed under its
  // own iterator.
  std::vector<MPersistentObject*> local;
  MPersistentObject* list = StoreFind(shared, kWatermarks);
  if (!list) return local;
  uint32_t key = kWatermarks;
  GAttributeComposite pool(&key);
  std::unique_ptr<GIterator> it = list->CreateIterator();
  while (it->Next())
    if (MPersistentObject* entry = it->Current(); entry && Scope(entry) == kLocal)
      local.push_back(entry);
  for (MPersistentObject*& entry : local) {
    // The stored pool gets a copy, while the detached entry goes back to the caller, who passes it
    // to RestoreLocalWatermarks.
    pool.AddChild(entry->DeepCopy());
    entry = list->RemoveDescendant(entry);  // the detached entry (or its copy) is ours now
  }
  std::erase(local, nullptr);
  // Without a well-formed printer UUID there is no per-user store.
  if (const std::u16string name = LocalWatermarkPoolName(); !name.empty())
    SaveNamedObject(name.c_str(), &pool);
  return local;
}

// Takes the entries over from the caller: they go back into the list, or are released when there
// is none. The vector's pointers are no longer the caller's afterwards.
void GPrinterBase::RestoreLocalWatermarks(MPersistentObject* shared,
                                          const std::vector<MPersistentObject*>& local) {
  MPersistentObject* list = StoreFind(shared, kWatermarks);
  for (MPersistentObject* entry : local) {
    if (list)
      list->AddChild(entry);
    else
      StoreRelease(entry);
  }
}

void GPrinterBase::MergeLocalWatermarks(MPersistentObject* shared) {
  MPersistentObject* list = StoreFind(shared, kWatermarks);
  if (!list) return;
  {
    std::unique_ptr<GIterator> it = list->CreateIterator();
    // Entries from before the marks count as shared; this runs before the user's own are added,
    // and leaves existing marks alone.
    while (it->Next())
      if (MPersistentObject* entry = it->Current()) Mark(entry, kShared, true);
  }
  const std::u16string poolName = LocalWatermarkPoolName();
  MPersistentObject* pool = poolName.empty() ? nullptr : LoadNamedObject(poolName.c_str());
  if (!pool) return;
  std::unique_ptr<GIterator> stored = pool->CreateIterator();
  while (stored->Next()) {
    MPersistentObject* entry = stored->Current();
    const RWCString* name = entry ? NameOf(entry) : nullptr;
    if (!entry) continue;
    if (name) {
      std::unique_ptr<GIterator> it = list->CreateIterator();
      MPersistentObject* same = nullptr;
      while (!same && it->Next())
        if (const RWCString* other = NameOf(it->Current()); other && *other == *name)
          same = it->Current();
      // The user's watermark replaces the first list entry of the same name; a nameless one is
      // added without this search.
      if (same) StoreRelease(list->RemoveDescendant(same));
    }
    MPersistentObject* copy = entry->DeepCopy();
    // The mark is forced, whatever the stored copy carried, so that the next
    // ExtractLocalWatermarks finds the entry again.
    Mark(copy, kLocal, false);
    list->AddChild(copy);
  }
  StoreRelease(pool);
}
