// Calls from other machines as the server receives them: whatever bytes
// come, the answer is nothing or the whole call buffer, a refused call
// keeps success 0 and data length 0, an answered one reports no more data
// than fits, and no text is read past its field.
//
// Input: byte 0 picks the operation (0, 1, 7 or the byte itself) and the
// caller; byte 1 picks how the buffer is framed (its length, kind and
// inner size right or wrong); the rest fills the call's data from its
// start, and its last four bytes (when there are) become the data length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "support/lebytes.h"
#include "testing/busmechanism.h"
#include "testing/busservices.h"
#include "toolbox/bus/bus.h"
#include "toolbox/bus/context.h"
#include "toolbox/bus/interbus.h"

namespace {

// A bus with one connected printer shared as "corvid".
Bus* TheBus() {
  static Bus* bus = [] {
    Bus* b = kvbustest::ServicesBus();
    PrinterPortInfo port{};
    port.fOpenGuard = kPortInfoOpenGuard;
    port.fCloseGuard = kPortInfoCloseGuard;
    std::strcpy(port.fPrinterName, "Corvid");
    std::strcpy(port.fShareName, "corvid");
    std::strcpy(port.fPortName, "USB001");
    DiscoverInfo found{};
    b->Connect(b->GetTicket(&port), &found, "Corvid", "USB001", kvbustest::kRealName);
    return b;
  }();
  return bus;
}

const char* const kCallers[] = {"", "OFFICE7", "office7", "SERVER"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 8000) return 0;
  TheBus();
  const uint8_t pick = data[0];
  const uint8_t frame = data[1];
  const uint32_t operations[] = {kRemoteOperationQuery, kRemoteOperationEvents,
                                 kRemoteOperationTrap, pick};
  const size_t length = (frame & 3) == 3 ? kRemoteCallSize - 1 - (frame >> 2) : kRemoteCallSize;
  std::vector<uint8_t> call(length, 0);
  if (length >= 8) {
    StoreU32(call.data(), (frame & 4) ? 3 : kRemoteCallKind);
    StoreU32(call.data() + 4, (frame & 8) ? kRemoteRequestSize + frame : kRemoteRequestSize);
  }
  if (length == kRemoteCallSize) {
    StoreU32(call.data() + 8, operations[pick & 3]);
    const size_t body = std::min<size_t>(size - 2, kRemoteDataCapacity);
    std::memcpy(call.data() + 8 + kRemoteDataOffset, data + 2, body);
    if (size - 2 >= 4) std::memcpy(call.data() + 8 + kRemoteDataLengthOffset, data + size - 4, 4);
    StoreU32(call.data() + 8 + 8, frame & 16 ? 1 : 0);  // a peer claiming success
  }
  std::vector<uint8_t> answer(kRemoteCallSize);
  const uint32_t n = DispatchRemoteCall(kCallers[(pick >> 2) & 3], kProtocolIpTcp, call.data(),
                                        static_cast<uint32_t>(call.size()), answer.data(),
                                        static_cast<uint32_t>(answer.size()));
  if (n != 0 && n != kRemoteCallSize) std::abort();
  if (n == 0) return 0;
  const uint32_t success = LoadU32(answer.data() + 16);
  const uint32_t dataLength = LoadU32(answer.data() + 8 + kRemoteDataLengthOffset);
  if (success > 1 || dataLength > kRemoteDataCapacity) std::abort();
  if (!success && dataLength != 0) std::abort();
  return 0;
}
