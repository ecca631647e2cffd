// The store of persistent objects by value name: an object's serialised
// bytes kept as one chunked printer-data value of that name.
//
// Value bytes: the settings-tree codec's SettingsTreeStream in its 32-bit
// form (setcodec.h) when the codec mode is 1 and the name is not
// "OPKBinPool", else the plain persistence of the object on a binary
// virtual stream.
#include "driverui/os/objstore.h"

#include <cstring>
#include <memory>
#include <vector>

#include "driverui/codec/classfilter.h"
#include "driverui/codec/setcodec.h"
#include "driverui/os/osfactry.h"
#include "framework/object/os/gfileinstream.h"
#include "framework/object/persist/persist.h"
#include "framework/object/settings/settingkeys.h"
#include "framework/pipeline/store/setstore.h"
#include "platform/rw/collect.h"
#include "platform/rw/defs.h"
#include "platform/rw/vstream.h"
#include "support/lebytes.h"

using namespace kvkeys;

namespace {

constexpr int kObjectStoreCodecForm = 1;  // ids and versions 32 bits wide
constexpr int kUpgradeRead = 3;           // the driver upgrade's reads, in portable text

bool IsBinPool(const char16_t* name) {
  return RWWString(name ? name : u"") == RWWString(u"OPKBinPool");
}

}  // namespace

uint16_t ReadObjectStoreCodecMode(GSettingsStore* store) {
  // The mode lives in the active configuration (node 359, node 366,
  // attribute 940; 0 when absent).
  MPersistentObject* configuration = store ? store->GetConfiguration() : nullptr;
  int16_t mode = 0;
  StoreValue(StoreFind(StoreFind(configuration, kDefaultSettings), kSharedSettings), kCodecMode,
             &mode);
  return static_cast<uint16_t>(mode);
}

void GNTServices::ReadCodecMode(GSettingsStore* store) {
  // Read once per process.
  if (fCodecMode == 0xFFFF) fCodecMode = ReadObjectStoreCodecMode(store);
}

int32_t GNTServices::SaveObjectByName(GSettingsStore* store, const char16_t* name,
                                      MPersistentObject* object) {
  if (!object || !name) return 0;
  ReadCodecMode(store);
  return SaveObjectAsChunks(*this, store, name, object, fCodecMode);
}

MPersistentObject* GNTServices::LoadObjectByName(GSettingsStore* store, const char16_t* name,
                                                 int flag) {
  if (!name) return nullptr;
  ReadCodecMode(store);
  return LoadObjectFromChunks(*this, store, name, flag, fCodecMode);
}

int32_t SaveObjectAsChunks(GOSFactory& factory, GSettingsStore* store, const char16_t* name,
                           MPersistentObject* object, uint16_t codecMode) {
  if (!object || !name) return 0;
  if (codecMode == 1 && !IsBinPool(name)) {
    std::vector<uint8_t> buffer;
    for (size_t room = 4096; room <= 1u << 20; room *= 4) {
      try {
        buffer.assign(room, 0);
      } catch (const std::bad_alloc&) {
        return 0;
      }
      GLEWriter out(buffer.data(), buffer.size());
      GSettingsCodec codec;
      if (codec.WriteTree(object, out, kObjectStoreCodecForm) && out.Ok())
        return factory.WriteChunkedValue(store, name, buffer.data(),
                                         static_cast<uint32_t>(out.Size()));
      if (out.Ok()) return 0;  // a class the codec has no form for: room does not help
    }
    return 0;
  }
  // The bytes the binary stream's write takes, counted by the same write:
  // the file-form count of BinaryStoreSize frames each object in 2 bytes
  // where this stream writes 5.
  uint32_t room = RWBinaryStreamStoreSize(object);
  for (int attempt = 0; attempt < 3; ++attempt, room *= 2) {
    std::vector<uint8_t> buffer;
    try {
      buffer.assign(room ? room : 1, 0);
    } catch (const std::bad_alloc&) {
      return 0;
    }
    std::unique_ptr<GFileOutStream> out(
        factory.OpenMemoryWriter(buffer.data(), static_cast<uint32_t>(buffer.size()), 1));
    if (!out || !out->IsGood()) return 0;
    uint32_t start = out->GetPosition();
    RWWriteObject(*out->GetStream(), object);
    out->Flush();
    uint32_t end = out->GetPosition();
    if (out->IsGood())
      return factory.WriteChunkedValue(store, name, buffer.data() + start, end - start);
  }
  return 0;
}

MPersistentObject* LoadObjectFromChunks(GOSFactory& factory, GSettingsStore* store,
                                        const char16_t* name, int flag, uint16_t codecMode) {
  if (!name) return nullptr;
  std::vector<uint8_t> buffer(1024);
  uint32_t length = 0;
  int32_t ok = factory.ReadChunkedValue(store, name, buffer.data(), 1024, &length);
  if (!ok && length > 1024) {
    try {
      buffer.assign(length, 0);
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    ok = factory.ReadChunkedValue(store, name, buffer.data(), length, &length);
  }
  if (!ok || length == 0 || length > buffer.size()) return nullptr;
  if (codecMode == 1 && flag == 0 && !IsBinPool(name)) {
    GLEReader in(buffer.data(), std::min<size_t>(length, buffer.size()));
    GSettingsCodec codec;
    return codec.ReadTree(in, store, kObjectStoreCodecForm);
  }
  // Objects of an older driver (the upgrade's read) are taken only as the
  // classes a settings tree may hold.
  if (flag == kUpgradeRead) return ReadSettingsObject(buffer.data(), length, 0, nullptr);
  std::unique_ptr<GFileInStream> in(
      factory.OpenMemoryReader(buffer.data(), length, flag == 0 ? 1 : 0));
  if (!in || !in->IsGood()) return nullptr;
  MPersistentObject* object = nullptr;
  // Printer data is outside input: a damaged value is no object, never an
  // exception out of the driver.
  try {
    MPersistentObject::ReadFromStream(*in->GetStream(), object);
  } catch (const RWxmsg&) {
    return nullptr;
  }
  return object;
}
