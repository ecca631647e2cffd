// Request records of any size and content through the SNMP channel's
// transaction over a fake primitive whose answer (kind and bytes) comes
// from the input too, and through the local channel: the record keeps its
// 340 bytes, a result never claims more than the data field, and nothing is
// read or written past a buffer.
//
// Input: byte 0 the answer's kind (0-3), bytes 1-2 its length; then the
// answer's bytes; the rest is the request's data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "toolbox/bus/iochannels.h"
#include "toolbox/bus/pmlrequest.h"
#include "toolbox/bus/snmpaccess.h"

namespace {

std::vector<uint8_t> gAnswer;
int gKind = 0;

int FakeGet(const char*, const char*, EnumSNMPAddressType, const char* suffix, int, uint8_t* value,
            uint32_t capacity, uint32_t* length, int32_t* integer, int* kind) {
  if (std::strlen(suffix) > 63) std::abort();
  if (gKind == kSnmpValueNone || gAnswer.size() > capacity) return 0;
  if (!gAnswer.empty()) std::memcpy(value, gAnswer.data(), gAnswer.size());
  *length = static_cast<uint32_t>(gAnswer.size());
  *integer = gAnswer.size() >= 4 ? static_cast<int32_t>(gAnswer[0] | gAnswer[1] << 8) : 0;
  *kind = gKind;
  return 1;
}

int FakeSet(const char*, const char*, EnumSNMPAddressType, const char* suffix, int,
            const uint8_t* data, uint32_t length, int32_t, int kind) {
  if (std::strlen(suffix) > 63 || length > kPMLRequestDataCapacity) std::abort();
  if (kind == kSnmpValueText) std::abort();  // strings are never set
  if (length && !data) std::abort();
  return 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > 1200) return 0;
  gKind = data[0] % 4;
  size_t answerLength = (data[1] | data[2] << 8) % 300;
  if (answerLength > size - 3) answerLength = size - 3;
  gAnswer.assign(data + 3, data + 3 + answerLength);
  std::vector<uint8_t> request(data + 3 + answerLength, data + size);

  CSNMPChannel snmp("IP_1", "public", "corvid", HOSTNAME);
  snmp.SetPrimitives(&FakeGet, &FakeSet);
  CLocalChannel local("USB001", "");
  CLocalPMLCodec codec;
  for (CIOChannel* channel : {static_cast<CIOChannel*>(&snmp), static_cast<CIOChannel*>(&local)}) {
    int ok = 0;
    const uint32_t capacity = request.size() > kPMLRequestRecordSize
                                  ? static_cast<uint32_t>(request.size())
                                  : static_cast<uint32_t>(kPMLRequestRecordSize);
    CIORequest r(request.data(), static_cast<uint32_t>(request.size()), capacity, channel, &codec,
                 nullptr, &ok);
    if (!ok) continue;
    const int answered = channel->Transact(&r);
    if (r.Length() != request.size()) std::abort();
    PMLRequestRecord record;
    if (answered && channel == &snmp && request[0] == kPMLGet) {
      if (!DecodePMLRequestRecord(r.Data(), r.Length(), &record)) std::abort();
      if (record.fResult < 0 || record.fResult > static_cast<int32_t>(kPMLRequestDataCapacity))
        std::abort();
    }
    if (answered && channel == &local && request.size() != 2) std::abort();
  }
  SnmpGetAnswer answer{gAnswer.data(), static_cast<uint32_t>(gAnswer.size()), 0, gKind};
  PMLRequestRecord record;
  record.fValueType = request.empty() ? 0 : request[0];
  if (StoreSnmpAnswer(answer, &record) &&
      (record.fResult < 0 || record.fResult > static_cast<int32_t>(kPMLRequestDataCapacity)))
    std::abort();
  return 0;
}
