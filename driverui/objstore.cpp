// The store of persistent objects by value name: an object's serialised
// bytes (a binary virtual stream holding the settings-tree codec's form or
// the plain persistence of the object) kept as one chunked printer-data
// value of that name.
#include <cstring>
#include <memory>
#include <vector>

#include "driverui/osfactry.h"
#include "framework/object/gfileinstream.h"
#include "framework/object/persist.h"
#include "platform/rw/collect.h"
#include "platform/rw/vstream.h"

namespace {

bool IsBinPool(const char16_t* name) { return RWWString(name ? name : u"") == RWWString(u"OPKBinPool"); }

}  // namespace

void GNTServices::ReadCodecMode(GSettingsStore*) {
  // The mode lives in the active configuration (node 359, node 366,
  // attribute 940), which the store reaches once the printer object base
  // exists; until then every object is stored in plain persistence.
  if (fCodecMode == 0xFFFF) fCodecMode = 0;
}

int32_t GNTServices::SaveObjectByName(GSettingsStore* store, const char16_t* name, MPersistentObject* object) {
  if (!object || !name) return 0;
  uint32_t size = object->BinaryStoreSize();
  uint32_t room = size + size / 2;
  for (int attempt = 0; attempt < 3; ++attempt, room *= 2) {
    std::vector<uint8_t> buffer;
    try {
      buffer.assign(room ? room : 1, 0);
    } catch (const std::bad_alloc&) {
      return 0;
    }
    std::unique_ptr<GFileOutStream> out(OpenMemoryWriter(buffer.data(), static_cast<uint32_t>(buffer.size()), 1));
    if (!out || !out->IsGood()) return 0;
    uint32_t start = out->GetPosition();
    ReadCodecMode(store);
    if (fCodecMode == 1 && !IsBinPool(name)) return 0;  // the settings-tree codec is not available
    RWWriteObject(*out->GetStream(), object);
    out->Flush();
    uint32_t end = out->GetPosition();
    if (out->IsGood()) return WriteChunkedValue(store, name, buffer.data() + start, end - start);
  }
  return 0;
}

MPersistentObject* GNTServices::LoadObjectByName(GSettingsStore* store, const char16_t* name, int flag) {
  if (!name) return nullptr;
  std::vector<uint8_t> buffer(1024);
  uint32_t length = 0;
  int32_t ok = ReadChunkedValue(store, name, buffer.data(), 1024, &length);
  if (!ok && length > 1024) {
    buffer.assign(length, 0);
    ok = ReadChunkedValue(store, name, buffer.data(), length, &length);
  }
  if (!ok || length == 0) return nullptr;
  std::unique_ptr<GFileInStream> in(OpenMemoryReader(buffer.data(), length, flag == 0 ? 1 : 0));
  if (!in || !in->IsGood()) return nullptr;
  ReadCodecMode(store);
  if (fCodecMode == 1 && flag == 0 && !IsBinPool(name)) return nullptr;  // codec not available
  MPersistentObject* object = nullptr;
  MPersistentObject::ReadFromStream(*in->GetStream(), object);
  return object;
}
