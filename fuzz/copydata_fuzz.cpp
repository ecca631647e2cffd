// Arbitrary WM_COPYDATA queries of other programs: any kind, any bytes,
// with or without their NUL. The port name is read only within cbData,
// and an answer is only ever 0 or what the printer's records give.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "toolbox/app/externalmessages.h"
#include "toolbox/app/printerlink.h"
#include "toolbox/app/printerstatus.h"
#include "toolbox/bus/busrecords.h"

namespace {

// A printer whose records are all ones.
class AllOnes : public CPrinterLink {
 public:
  int QueryPrinter(uint16_t, void* buffer, uint32_t size) override {
    std::memset(buffer, 0xFF, size);
    return 1;
  }
  int QueryPjlCounter(int, std::string&) override { return 0; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 600) return 0;
  // Byte 0 picks the kind around the accepted range; the rest is lpData.
  const ULONG_PTR kind = 96 + data[0] % 20;
  const size_t n = size - 1;
  auto bytes = std::make_unique<uint8_t[]>(n ? n : 1);
  if (n) std::memcpy(bytes.get(), data + 1, n);
  COPYDATASTRUCT query{kind, static_cast<DWORD>(n), n ? bytes.get() : nullptr};
  PrinterPortInfo record{};
  std::memcpy(record.fPortName, "IP_10.0.0.7", 12);
  AllOnes printer;
  CPrinterStatus status(ePort_SNMP, &printer);
  const LRESULT answer = OnCopyData(&query, {{&record, &status}});
  if (answer != 0 && answer != 4096 && answer != 2) std::abort();
  if (answer != 0 && (kind < 101 || kind > 102)) std::abort();
  return 0;
}
