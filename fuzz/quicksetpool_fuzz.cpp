// Fuzz target: the stored Quick Set pools as a sheet meets them. The input
// builds the shared pool ("QuicksetPool" in the printer's data) and the
// per-user pool (under HKEY_CURRENT_USER) out of records whose names,
// classes and keys it chooses (records without a name, with a name of the
// wrong class, duplicates, more than 26, children that are no records), or
// gives the shared value's bytes as they stand; a restricted sheet then
// loads and merges them, lists every Quick Set, checks and applies each,
// saves one, rebuilds the default entry and stores the pool again.
// Input: flags:u8, then records of op:u8 arg:u8 until the end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "driverui/os/osfactry.h"
#include "driverui/pages/quickset.h"
#include "driverui/pages/uicontext.h"
#include "framework/object/persist/composite.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/attributecomposite.h"
#include "framework/object/settings/settingkeys.h"
#include "platform/spool/winspool.h"
#include "platform/win32/registry/machine.h"
#include "testing/devmodetest.h"

namespace {

constexpr const char16_t* kUserPool =
    u"???\\2147483649\\Software\\Kelvane\\KVMonolithicPrinters\\"
    u"0f8fad5b-d9cb-469f-a165-70867728950e\\QuicksetPoolData\\QuicksetPool";

// The keys a record may hold, the awkward ones among them.
constexpr uint32_t kKeys[] = {376, 1124, 260, 0x40000018, 248, 253, 261, 287,       258,
                              285, 383,  272, 270,        263, 920, 276, 0x4000005C};

MPersistentObject* Composite(uint32_t key) { return new GAttributeComposite(&key); }

// Builds a pool from the records: op bits 0-1 choose what is added to the
// current record (value, string, nested composite, new record), the arg
// the key and value; bit 7 switches to the per-user pool.
void BuildPools(const uint8_t* data, size_t size, MPersistentObject* shared,
                MPersistentObject* user) {
  MPersistentObject* pool = shared;
  MPersistentObject* record = nullptr;
  for (size_t pos = 0; pos + 2 <= size; pos += 2) {
    const uint8_t op = data[pos], arg = data[pos + 1];
    if (op & 0x80) pool = user, record = nullptr;
    uint32_t key = kKeys[arg % (sizeof kKeys / sizeof kKeys[0])];
    if (!record || (op & 3) == 3) {
      record = Composite((op & 0x40) ? key : 0);
      pool->AddChild(record);
      if ((op & 3) == 3) continue;
    }
    switch (op & 3) {
      case 0:
        record->AddChild(
            new GValueAttribute(static_cast<int16_t>((op >> 2 & 15) * 1093 + arg), &key));
        break;
      case 1: {
        const std::string text(1 + (op >> 2 & 3), static_cast<char>('A' + (arg >> 5)));
        record->AddChild(new GStringAttribute(text.c_str(), &key));
        break;
      }
      default:
        record->AddChild(Composite(key));
        break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static GNTServices* factory = [] {
    ::unsetenv("KV_MACHINE_DIR");  // an in-memory machine
    return new GNTServices();
  }();
  if (size < 1) return 0;
  KvMachine::Get().Reset();
  KvPrinterSetup printer;
  printer.fName = u"Corvid";
  printer.fDriver = u"Corvid 4400";
  KvAddPrinter(printer);
  TestStore store;
  factory->WritePrinterString(&store, u"PrinterUUID", u"0f8fad5b-d9cb-469f-a165-70867728950e");
  const uint8_t flags = data[0];
  if (flags & 1) {
    // The shared value's bytes as they stand.
    factory->WriteChunkedValue(&store, u"QuicksetPool", data + 1, static_cast<uint32_t>(size - 1));
  } else {
    MPersistentObject* shared = Composite(kvkeys::kQuickSetPoolKey);
    MPersistentObject* user = Composite(kvkeys::kQuickSetPoolKey);
    BuildPools(data + 1, size - 1, shared, user);
    if (!(flags & 2)) factory->SaveObjectByName(&store, u"QuicksetPool", shared);
    if (!(flags & 4)) factory->SaveObjectByName(&store, kUserPool, user);
    StoreRelease(shared);
    StoreRelease(user);
  }
  // The printer's defaults name the keys a Quick Set holds.
  uint32_t key = kvkeys::kQuickSetTemplate;
  auto* defaults = new GAttributeComposite(&key);
  for (uint32_t k : {260u, 248u, 285u, 253u, 261u})
    if (k == 261)
      defaults->AddChild(new GStringAttribute("", &k));
    else
      defaults->AddChild(new GValueAttribute(0, &k));
  store.fConfiguration->AddChild(defaults);

  MPersistentObject* tree = store.CreateDefaultSettings();
  tree->AddChild(new GStringAttribute("", &(key = 376)));
  tree->AddChild(new GAttributeComposite(&(key = kvkeys::kCustomMediaSizes)));
  PageExtensionRecord record;
  record.printer = &store;
  record.currentSettings = tree;
  record.printerName = u"Corvid";
  record.lockWord = (flags & 8) ? 0 : 4 | 8;
  {
    GUIContext context(&record);
    GQuickSetFeature feature(&context);
    MPersistentObject* pool = feature.GetPool();
    std::vector<std::string> names;
    std::string name;
    int32_t sharedFlag = 0;
    feature.ResetQuickSetIterator(pool);
    while (names.size() < 64 && feature.NextQuickSet(&name, &sharedFlag)) names.push_back(name);
    for (const std::string& n : names) {
      feature.IsQuickSetUsable(n);
      feature.QuickSetMatches(n);
      feature.ApplyQuickSet(n);
    }
    feature.RebuildDefaultQuickSet(" Default Print Settings");
    feature.StoreQuickSet(names.empty() ? std::string("New") : names.front());
    feature.StoreQuickSet("Another");
    feature.IsSettingsModified();
    if (!names.empty()) feature.RemoveQuickSet(names.back());
  }
  StoreRelease(record.currentSettings);
  return 0;
}
