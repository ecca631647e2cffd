// The stored settings objects of a printer, from arbitrary bytes: the named
// trees 365, 366 and 368, the bin pool and the user's local watermark pool
// as the printer base loads, upgrades, merges and applies them.
// Input: part*, part := length:u16 LE, byte[length]; the parts in the order
// of kParts, each stored as the chunked printer data (or user registry
// value) of its name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "driverui/codec/storeupgrade.h"
#include "driverui/os/osfactry.h"
#include "driverui/os/prtkey.h"
#include "driverui/server/prtbase.h"
#include "fuzz/fuzzsupport.h"
#include "platform/spool/winspool.h"
#include "platform/win32/registry/machine.h"
#include "testing/devmodetest.h"

namespace {

class FuzzPrinter : public GPrinterBase, public GUISettingsStore {
 public:
  explicit FuzzPrinter(void* handle) : fHandle(handle) {
    fPrinterName = u"Corvid";
    fDriverName = u"Corvid 4400";
    FillTestStore(*this, 0);
  }
  void* GetPrinterHandle() override { return fHandle; }
  GPrinterKey* GetPrinterKey() override {
    return new GPrinterKey(fHandle, fPrinterName, fDriverName, fPortName, 0);
  }

 private:
  void* fHandle;
};

// Stores bytes as a chunked value: the count, then chunks of 248 bytes.
void StoreChunked(std::u16string_view key, const std::u16string& name, const uint8_t* data,
                  size_t size) {
  constexpr size_t kChunk = 248;
  uint32_t count = static_cast<uint32_t>((size + kChunk - 1) / kChunk);
  KvMachineSetDword(key, name, count);
  for (uint32_t k = 0; k < count; ++k) {
    std::string digits = std::to_string(k);
    std::u16string chunk = name + u":" + std::u16string(digits.begin(), digits.end());
    KvMachineSetBinary(key, chunk, data + k * kChunk, std::min(kChunk, size - k * kChunk));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::UseInMemoryMachine();
  static GOSFactory* factory = GNTOSFactory::Create();
  (void)factory;
  KvMachine::Get().Reset();
  KvPrinterSetup setup;
  setup.fName = u"Corvid";
  setup.fDriver = u"Corvid 4400";
  KvAddPrinter(setup);
  const std::u16string printerData =
      u"HKEY_LOCAL_MACHINE\\" + KvPrinterKeyPath(u"Corvid") + u"\\PrinterDriverData";
  const std::u16string userPool =
      u"HKEY_CURRENT_USER\\Software\\Kelvane\\KVMonolithicPrinters\\LocalWatermarkPoolData";
  const struct {
    const std::u16string* key;
    const char16_t* name;
  } kParts[] = {{&printerData, u"365"},
                {&printerData, u"366"},
                {&printerData, u"368"},
                {&printerData, u"OPKBinPool"},
                {&userPool, u"LocalWatermarkPool"}};
  size_t pos = 0;
  for (const auto& part : kParts) {
    if (size - pos < 2) break;
    size_t n = std::min<size_t>(data[pos] | data[pos + 1] << 8, size - pos - 2);
    StoreChunked(*part.key, part.name, data + pos + 2, n);
    pos += 2 + n;
  }
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE handle = nullptr;
  if (!OpenPrinterW(setup.fName.data(), &handle, &defaults)) std::abort();
  {
    FuzzPrinter printer(handle);
    printer.SetLocalWatermarks(1);
    StoreRelease(printer.CreateCurrentSettings());
    printer.SelectDevMode(nullptr, 0);
    MPersistentObject* bins = printer.LoadNamedObject(u"OPKBinPool");
    StoreRelease(bins);
    for (const char16_t* name : {u"365", u"366", u"368", u"OPKBinPool"})
      UpgradeNamedObject(printer, name);
    UpgradeObjectByKey(printer, 365);
    MPersistentObject* current = printer.CreateCurrentSettings();
    if (current) {
      printer.ApplyPrinterDataSettings(current);
      printer.CommitSettingsTree(current, 1);
    }
    StoreRelease(current);
  }
  ClosePrinter(handle);
  return 0;
}
