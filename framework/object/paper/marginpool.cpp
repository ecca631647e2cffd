// The margin pool (stored form in marginpool.h).
#include "framework/object/paper/marginpool.h"

#include <new>

#include "framework/object/paper/paperio.h"

using kvpaper::Get;
using kvpaper::Put;

KV_DEFINE_PERSISTENT(GMarginPool)
KV_DEFINE_ISKINDOF(GMarginPool, MPersistentObject)

GMarginPool::GMarginPool() = default;
GMarginPool::GMarginPool(const uint32_t* key) : MPersistentObject(key) {}
GMarginPool::GMarginPool(const GMarginPool& other) = default;
GMarginPool& GMarginPool::operator=(const GMarginPool& other) = default;
GMarginPool::~GMarginPool() = default;

int32_t GMarginPool::Add(const GMarginRecord* record) {
  if (!record || fRecords.size() >= static_cast<size_t>(INT32_MAX)) return -1;
  try {
    fRecords.push_back(*record);
  } catch (const std::bad_alloc&) {
    return -1;  // push_back leaves the vector as it was
  }
  return static_cast<int32_t>(fRecords.size() - 1);
}

const GMarginRecord* GMarginPool::GetRecord(uint32_t index) const {
  return index < fRecords.size() ? &fRecords[index] : nullptr;
}

RWspace GMarginPool::BinaryStoreSize() const {
  return MPersistentObject::BinaryStoreSize() + 8 + 64 * static_cast<RWspace>(fRecords.size());
}

template <class Out>
void GMarginPool::SaveOwn(Out& out) const {
  Put(out, ClassVersion());
  Put(out, static_cast<uint32_t>(fRecords.size()));
  for (const GMarginRecord& r : fRecords)
    for (const GMarginGroup& g : r.groups) {
      Put(out, g.left);
      Put(out, g.top);
      Put(out, g.right);
      Put(out, g.bottom);
    }
}

// The stored count is outside data and is never used to size the array:
// records are appended as they are read, so a count beyond the input ends
// with the input (and the pool empty, as after any failed read).
template <class In>
void GMarginPool::RestoreOwn(In& in) {
  fRecords.clear();
  uint32_t version = 0;
  if (!Get(in, version) || version != ClassVersion()) return;
  uint32_t count = 0;
  if (!Get(in, count)) return;
  for (uint32_t i = 0; i < count; ++i) {
    GMarginRecord r;
    for (GMarginGroup& g : r.groups) {
      if (!(Get(in, g.left) && Get(in, g.top) && Get(in, g.right) && Get(in, g.bottom))) {
        fRecords.clear();
        return;
      }
    }
    fRecords.push_back(r);
  }
}

void GMarginPool::RestoreFromStream(RWvistream& s) {
  MPersistentObject::RestoreFromStream(s);
  RestoreOwn(s);
}

void GMarginPool::RestoreFromFile(RWFile& f) {
  MPersistentObject::RestoreFromFile(f);
  RestoreOwn(f);
}

void GMarginPool::SaveToStream(RWvostream& s) const {
  MPersistentObject::SaveToStream(s);
  SaveOwn(s);
}

void GMarginPool::SaveToFile(RWFile& f) const {
  MPersistentObject::SaveToFile(f);
  SaveOwn(f);
}
