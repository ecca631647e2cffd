// Arbitrary bytes as a printer's stored default device mode: the device
// mode made for that printer takes it over only when it is this driver's,
// expands and reads its private part (and converts an older one), and never
// reads past what the spooler handed out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "driverui/devmode/devmode.h"
#include "fuzz/fuzzsupport.h"
#include "platform/spool/winspool.h"
#include "platform/win32/registry/machine.h"
#include "testing/devmodetest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::UseInMemoryMachine();
  KvMachine::Get().Reset();
  KvPrinterSetup setup;
  setup.fName = u"Corvid";
  setup.fPort = u"LPT1:";
  setup.fDriver = u"Corvid 4400";
  setup.fDevMode.assign(data, data + size);
  KvAddPrinter(setup);
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE printer = nullptr;
  if (!OpenPrinterW(setup.fName.data(), &printer, &defaults)) std::abort();
  for (int16_t codec : {1, 0}) {
    TestStore store(codec);
    GDevMode dm(&store, printer);
    std::vector<uint8_t> out(devmode::kTotalSize);
    dm.CopyOut(out.data(), out.size());
    dm.Pack(nullptr);
  }
  ClosePrinter(printer);
  return 0;
}
