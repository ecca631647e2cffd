// Arbitrary agent answers (any type, any length, any bytes) through the
// conversion of a get's binding into the bus's outputs, with any buffer
// size: the outputs stay inside the caller's buffer, a value that does not
// fit is refused with the outputs empty, and the kinds are the four known.
//
// Input: byte 0 the answer's type, byte 1 the raw flag and the capacity
// (its low seven bits), bytes 2-5 the integer, the rest the octets.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/outside/kvsnmp.h"
#include "toolbox/bus/snmpaccess.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6 || size > 2048) return 0;
  const AsnTypes type = static_cast<AsnTypes>(data[0] % 10);
  const int raw = data[1] >> 7;
  const uint32_t capacity = data[1] & 0x7F;
  int32_t number;
  std::memcpy(&number, data + 2, 4);
  CSnmpVarBind bind(".1.3.6.1.4.1.64721.2.3.9.4.2.1.1.3.2.0");
  bind.SetAnswer(type, number, data + 6, size - 6);
  CSnmpVarBindList binds(bind);

  std::vector<uint8_t> value(capacity);  // exact, so that an overrun shows
  uint32_t length = 0xFFFFFFFFu;
  int32_t integer = 0;
  int kind = -1;
  const int ok = SnmpConvertAnswer(binds, raw, value.data(), capacity, &length, &integer, &kind);
  if (length > capacity || kind < kSnmpValueNone || kind > kSnmpValueBytes) std::abort();
  if (!ok && (length != 0 || kind != kSnmpValueNone || integer != 0)) std::abort();
  if (ok && kind == kSnmpValueInteger && integer != number) std::abort();
  return 0;
}
