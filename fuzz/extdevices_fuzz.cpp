// The device lists an extension answers at registration, from an in-process
// extension whose lists are the input: device and tray counts, names (some
// missing), tray and bin numbers and media sources, registered and removed
// again. Input layout: [input count:u16] [output count:u16] then 6-byte
// elements {name selector:u8, number or count:u16, source:u16, pjl
// selector:u8}, first the input list's, then the output list's; the rest of
// the input is the text pool that names point into.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "framework/object/settings/attribute.h"
#include "framework/object/settings/attributecomposite.h"
#include "framework/object/settings/resourcemapping.h"
#include "framework/pipeline/chain/dynamiclibrary.h"
#include "framework/pipeline/store/extmgr.h"
#include "framework/pipeline/store/setstore.h"
#include "platform/win32/base/module.h"

namespace {

// Room for every element the manager may read: it reads no more devices
// and entries than the ids allow (30 + 30).
constexpr size_t kElements = 64;

struct Lists {
  std::string pool;
  alignas(8) uint8_t input[kElements * sizeof(KVExtTrayEntry)] = {};
  alignas(8) uint8_t output[kElements * sizeof(KVExtBinEntry)] = {};
  uint16_t inputCount = 0;
  uint16_t outputCount = 0;
};
Lists* gLists = nullptr;

const char* Name(uint8_t selector) {
  if (selector == 0 || gLists->pool.empty()) return nullptr;
  return gLists->pool.c_str() + (selector % gLists->pool.size());
}

uint16_t Describe(KVExtRecord* r, uint32_t) {
  std::memset(r, 0, sizeof *r);
  std::strcpy(r->name, "Fuzzed");
  std::strcpy(r->identifier, "fuzz");
  std::strcpy(r->third, "1");
  r->flags = kExtAddsTrays | kExtAddsBins;
  std::strcpy(r->uiLibrary, "fuzzext.dll");
  std::strcpy(r->sixth, "6");
  std::strcpy(r->seventh, "7");
  return 0;
}

uint16_t Input(const void** list, uint16_t* count, uint32_t) {
  *list = gLists->input;
  *count = gLists->inputCount;
  return 0;
}

uint16_t Output(const void** list, uint16_t* count, uint32_t) {
  *list = gLists->output;
  *count = gLists->outputCount;
  return 0;
}

uint16_t Query(uint32_t kind, void* table) {
  if (kind != kExtRegistrationTable) return 5;
  *static_cast<KVExtRegistrationTable*>(table) = {Describe, Input,   Output,
                                                  nullptr,  nullptr, nullptr};
  return 0;
}

class FuzzStore : public GUISettingsStore {
 public:
  FuzzStore() {
    uint32_t none = 0;
    SetOSTrayMap(new GResourceMappingList(&none));
  }
  GPrinterKey* GetPrinterKey() override { return nullptr; }
  MPersistentObject* CreateCurrentSettings() override {
    uint32_t root = 360, device = 365, extension = 368;
    auto* tree = new GAttributeComposite(&root);
    tree->AddChild(new GAttributeComposite(&device));
    tree->AddChild(new GAttributeComposite(&extension));
    return tree;
  }
};

uint16_t U16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = [] {
    KvRegisterModule(u"C:\\fuzz\\fuzzext.dll",
                     {{"KVExt_QueryInterface", reinterpret_cast<FARPROC>(&Query)}});
    GDynamicLibrary::SetLibraryFolder(RWWString(u"C:\\fuzz"));
    return true;
  }();
  (void)registered;
  if (size < 4) return 0;
  Lists lists;
  gLists = &lists;
  lists.inputCount = U16(data);
  lists.outputCount = U16(data + 2);
  size_t at = 4;
  // Elements of the two lists, read as the manager reads them: a device, its
  // entries, the next device.
  std::vector<const uint8_t*> elements;
  while (at + 6 <= size && elements.size() < 2 * kElements) {
    elements.push_back(data + at);
    at += 6;
    if (data[at - 1] == 0xFF) break;  // the pool starts
  }
  lists.pool.assign(reinterpret_cast<const char*>(data + at), size - at);
  for (size_t i = 0; i < elements.size() && i < kElements; ++i) {
    const uint8_t* e = elements[i];
    KVExtTrayEntry tray{Name(e[0]), U16(e + 1), U16(e + 3)};
    std::memcpy(lists.input + i * sizeof tray, &tray, sizeof tray);
  }
  // The output list: a device (its count of bins follows), then its bins.
  size_t offset = 0;
  uint32_t remaining = 0;
  for (size_t i = kElements; i < elements.size(); ++i) {
    const uint8_t* e = elements[i];
    if (remaining == 0) {
      KVExtDeviceEntry device{Name(e[0]), U16(e + 1), 0};
      if (offset + sizeof device > sizeof lists.output) break;
      std::memcpy(lists.output + offset, &device, sizeof device);
      offset += sizeof device;
      remaining = device.count;
    } else {
      KVExtBinEntry bin{Name(e[0]), U16(e + 1), U16(e + 3), Name(e[5])};
      if (offset + sizeof bin > sizeof lists.output) break;
      std::memcpy(lists.output + offset, &bin, sizeof bin);
      offset += sizeof bin;
      --remaining;
    }
  }
  FuzzStore store;
  GExtensionManager* manager = store.GetExtensionManager();
  manager->Register(u"fuzzext.dll");
  manager->Unregister(u"fuzzext.dll");
  gLists = nullptr;
  return 0;
}
