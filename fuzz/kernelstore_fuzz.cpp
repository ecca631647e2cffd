// Fuzz target: the kernel OS factory's chunked printer-data value and its
// named-object load over hostile printer data, read through the engine.
// Input: count:u32 le, then records of type:u8 size:u8 byte[size], one
// chunk each (type 0 REG_BINARY, 1 REG_DWORD, 2 REG_SZ, 3 missing).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/object/persist/persist.h"
#include "platform/ddi/winddi.h"
#include "platform/spool/winspool.h"
#include "platform/win32/registry/machine.h"
#include "platform/win32/registry/registry.h"
#include "render/kernel/kosfactry.h"
#include "testing/kerneldevice.h"

// Each run resets the machine and adds one printer, stores the input as a "Pool" count and
// numbered "Pool:k" chunks with EngSetPrinterData, then has the factory read them back through a
// test device on that printer. The factory is built once and outlives the runs, while the stored
// data does not carry over from one run to the next.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static GKernelOSFactory* factory = [] {
    ::unsetenv("KV_MACHINE_DIR");  // an in-memory machine
    return new GKernelOSFactory();
  }();
  KvMachine::Get().Reset();
  KvAddPrinterDriver({u"Corvid 4400", u"kvdrvgfx.dll", u"c4400.cfg", u"kvdrvui.dll"});
  KvAddPrinter({u"Corvid", u"USB001", u"Corvid 4400", u"", u"", u"", {}, 0});
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE printer = nullptr;
  if (!OpenPrinterW(const_cast<LPWSTR>(u"Corvid"), &printer, &defaults)) return 0;
  char16_t pool[] = u"Pool";
  // The count is stored as given and never compared with the records, so it can claim more or
  // fewer chunks than exist.
  if (size >= 4) {
    BYTE count[4] = {data[0], data[1], data[2], data[3]};
    EngSetPrinterData(printer, pool, REG_DWORD, count, 4);
  }
  size_t pos = 4;
  // k also advances for type 3, which stores nothing and so leaves a gap in the chunk numbers.
  for (uint32_t k = 0; pos + 2 <= size && k < 64; ++k) {
    uint8_t type = data[pos] & 3, n = data[pos + 1];
    pos += 2;
    // Clips a record to the input's end: with 4 bytes left, a size byte of 200 gives 4.
    size_t take = std::min<size_t>(n, size - pos);
    std::string digits = std::to_string(k);
    std::u16string name = u"Pool:" + std::u16string(digits.begin(), digits.end());
    BYTE word[4] = {static_cast<BYTE>(take), 0, 0, 0};
    BYTE text[2] = {'x', 0};
    if (type == 0)
      EngSetPrinterData(printer, name.data(), REG_BINARY, const_cast<BYTE*>(data + pos),
                        static_cast<DWORD>(take));
    if (type == 1) EngSetPrinterData(printer, name.data(), REG_DWORD, word, 4);
    if (type == 2) EngSetPrinterData(printer, name.data(), REG_SZ, text, 2);
    pos += take;
  }
  {
    // The inner scope destroys the device before ClosePrinter closes its handle.
    KernelTestDevice device(printer);
    std::vector<uint8_t> buffer(4096);
    uint32_t length = 0;
    factory->ReadChunkedValue(&device, pool, buffer.data(), static_cast<uint32_t>(buffer.size()),
                              &length);
    factory->ReadChunkedValue(&device, pool, nullptr, 0, &length);
    for (int flag = 0; flag < 2; ++flag) {
      MPersistentObject* object = factory->LoadObjectByName(&device, pool, flag);
      // Delete only when dropping this reference leaves none.
      if (object && object->RemoveReference() <= 0) delete object;
    }
    factory->ReadPrinterString(&device, pool, RWWString());
  }
  ClosePrinter(printer);
  return 0;
}
