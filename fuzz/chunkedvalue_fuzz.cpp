// Fuzz target: the chunked printer-data value reader and the object store
// over hostile registry contents, both by registry path and as printer data
// read through a printer handle from the spooler.
// Input: count:u32 le, then records of type:u8 size:u8 byte[size], one
// chunk each (type 0 REG_BINARY, 1 REG_DWORD, 2 REG_SZ, 3 missing).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "driverui/os/osfactry.h"
#include "framework/object/persist/persist.h"
#include "platform/spool/winspool.h"
#include "platform/win32/registry/machine.h"
#include "support/lebytes.h"
#include "testing/devmodetest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static GNTServices* factory = [] {
    ::unsetenv("KV_MACHINE_DIR");  // an in-memory machine
    return new GNTServices();
  }();
  KvMachine::Get().Reset();
  KvPrinterSetup printer;
  printer.fName = u"Corvid";
  printer.fDriver = u"Corvid 4400";
  KvAddPrinter(printer);
  const char16_t kKey[] = u"HKEY_CURRENT_USER\\Software\\Fuzz";
  const std::u16string kData =
      u"HKEY_LOCAL_MACHINE\\" + KvPrinterKeyPath(u"Corvid") + u"\\PrinterDriverData";
  if (size >= 4) {
    uint32_t count = LoadU32(data);
    KvMachineSetDword(kKey, u"Pool", count);
    KvMachineSetDword(kData, u"Pool", count);
  }
  size_t pos = 4;
  for (uint32_t k = 0; pos + 2 <= size && k < 64; ++k) {
    uint8_t type = data[pos] & 3, n = data[pos + 1];
    pos += 2;
    size_t take = std::min<size_t>(n, size - pos);
    std::u16string name = u"Pool:" + std::u16string(1, static_cast<char16_t>(u'0' + k % 10));
    if (k >= 10)
      name = u"Pool:" + std::u16string(1, static_cast<char16_t>(u'0' + k / 10)) + name.substr(5);
    for (std::u16string_view key : {std::u16string_view(kKey), std::u16string_view(kData)}) {
      if (type == 0) KvMachineSetBinary(key, name, data + pos, take);
      if (type == 1) KvMachineSetDword(key, name, static_cast<DWORD>(take));
      if (type == 2) KvMachineSetString(key, name, u"x");
    }
    pos += take;
  }
  const char16_t kPath[] = u"???\\2147483649\\Software\\Fuzz\\Pool";
  std::vector<uint8_t> buffer(4096);
  uint32_t length = 0;
  factory->ReadChunkedValue(nullptr, kPath, buffer.data(), static_cast<uint32_t>(buffer.size()),
                            &length);
  factory->ReadChunkedValue(nullptr, kPath, nullptr, 0, &length);
  // The same value as printer data of the store's printer.
  TestStore store;
  factory->ReadChunkedValue(&store, u"Pool", buffer.data(), static_cast<uint32_t>(buffer.size()),
                            &length);
  factory->ReadChunkedValue(&store, u"Pool", nullptr, 0, &length);
  for (int flag = 0; flag < 2; ++flag) {
    for (GSettingsStore* owner :
         {static_cast<GSettingsStore*>(nullptr), static_cast<GSettingsStore*>(&store)}) {
      MPersistentObject* object = factory->LoadObjectByName(owner, owner ? u"Pool" : kPath, flag);
      if (object && object->RemoveReference() <= 0) delete object;
    }
  }
  return 0;
}
