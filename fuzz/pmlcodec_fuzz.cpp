// Arbitrary packets through the PML codec's readers, as a printer or a
// hostile peer could send them: the reply parser, the notification parser
// and the value decoder stay inside the packet and the caller's buffers,
// and what they accept is what the grammar allows.
//
// Input: byte 0 picks the capacity (its low six bits) and the decoded type
// (its top bits); the rest is the packet.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "toolbox/bus/pmlcodec.h"

namespace {

class CountingSink : public CPMLNotificationSink {
 public:
  void OnNotification(const uint8_t* id, int32_t idLength, uint32_t, int32_t valueLength) override {
    if (!id || idLength < 1 || idLength > kPMLMaxObjectId || valueLength < 0) std::abort();
    ++fGroups;
  }
  int fGroups = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  static const uint8_t kTypes[] = {kPMLEnumeration, kPMLSignedInteger, kPMLString,    kPMLBinary,
                                   kPMLNullValue,   kPMLCollection,    kPMLErrorCode, 3};
  const int32_t capacity = data[0] & 0x3F;
  const uint8_t type = kTypes[data[0] >> 5];
  // Exact-size copies, so that the sanitizer sees any read past the packet.
  const std::vector<uint8_t> packet(data + 1, data + size);
  const int32_t n = static_cast<int32_t>(packet.size());
  CLocalPMLCodec codec;

  std::vector<uint8_t> out(static_cast<size_t>(capacity));
  uint8_t dataType = 0;
  const int32_t reply = codec.ParseReply(packet.data(), n, out.data(), &dataType, capacity);
  if (reply > capacity || (reply < 0 && reply != kPMLNoAnswer && reply != kPMLNoRoom &&
                           (reply > kPMLStatus83 || reply < kPMLStatus88)))
    std::abort();

  CountingSink sink;
  uint8_t id[kPMLMaxObjectId];
  int32_t idLength = 0, valueLength = 0;
  uint32_t value = 0;
  const int whole =
      codec.ParseNotification(packet.data(), n, &sink, id, &idLength, &value, &valueLength);
  if (whole && sink.fGroups == 0) std::abort();

  int32_t hostLength = -1;
  const int32_t decoded =
      codec.DecodeValue(packet.data(), n, type, capacity, out.data(), &hostLength);
  if (decoded >= 0 && (decoded != hostLength || decoded > capacity)) std::abort();

  // What decodes as an integer encodes back to a minimal form no longer
  // than the wire bytes it came from.
  if (decoded > 0 &&
      (type == kPMLEnumeration || type == kPMLSignedInteger || type == kPMLCollection)) {
    uint8_t wire[4];
    const int32_t again = codec.EncodeValue(out.data(), decoded, type, 4, wire);
    if (again < 0 || again > n) std::abort();
  }
  return 0;
}
