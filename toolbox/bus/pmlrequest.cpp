// PMLRequestRecord, 340 bytes, little-endian:
//   0 command(1) 1 object id(64) 65 zero(3) 68 id length(4) 72 one(1)
//   73 data(256) 329 zero(3) 332 data length / result(4, signed)
//   336 value type(1) 337 command copy(1) 338 zero(2)
// Poll record: 8 8.
#include "toolbox/bus/pmlrequest.h"

#include <cstring>

#include "support/lebytes.h"
#include "toolbox/bus/iochannel.h"

namespace {
// Everything ahead of the result adds up to this: 1 + 64 + 3 + 4 + 1 + 256 + 3 = 332. The encoder
// asserts the same sum, so the constant cannot drift from it.
constexpr size_t kResultOffset = 332;
}

// Writes field by field instead of copying the struct, whose padding and byte order depend on the
// platform. The order of the calls is the layout, so a field moved here must move in
// DecodePMLRequestRecord too.
bool EncodePMLRequestRecord(const PMLRequestRecord& r, uint8_t* out, size_t size) {
  if (!out || size != kPMLRequestRecordSize) return false;
  std::memset(out, 0, size);
  GLEWriter w(out, size);
  w.U8(r.fCommand);
  w.Bytes(r.fObjectId, sizeof r.fObjectId);
  w.Bytes("\0\0\0", 3);
  w.U32(r.fObjectIdLength);
  w.U8(r.fAlwaysOne);
  w.Bytes(r.fData, sizeof r.fData);
  w.Bytes("\0\0\0", 3);
  w.U32(static_cast<uint32_t>(r.fResult));
  w.U8(r.fValueType);
  w.U8(r.fCommandCopy);
  w.U16(0);
  static_assert(kResultOffset == 1 + 64 + 3 + 4 + 1 + 256 + 3);
  // From the result at 332 on come 4 + 1 + 1 + 2 bytes, which makes 340; a skipped or doubled
  // field fails here.
  return w.Ok() && w.Size() == kPMLRequestRecordSize;
}

bool DecodePMLRequestRecord(const uint8_t* in, size_t size, PMLRequestRecord* record) {
  if (!in || !record || size != kPMLRequestRecordSize) return false;
  GLEReader r(in, size);
  // Filled first and copied out last, so the caller's record keeps its old content when decoding
  // fails.
  PMLRequestRecord d;
  d.fCommand = r.U8();
  r.Bytes(d.fObjectId, sizeof d.fObjectId);
  r.Skip(3);
  d.fObjectIdLength = r.U32();
  d.fAlwaysOne = r.U8();
  r.Bytes(d.fData, sizeof d.fData);
  r.Skip(3);
  // The cast brings negative codes back: FF FF FF FF is read as 4294967295 and becomes -1.
  d.fResult = static_cast<int32_t>(r.U32());
  d.fValueType = r.U8();
  d.fCommandCopy = r.U8();
  r.Skip(2);
  if (!r.Ok()) return false;
  *record = d;
  return true;
}

PMLRequestRecord FillPMLRequestRecord(uint8_t command, const uint8_t* id, uint32_t idLength,
                                      const uint8_t* data, uint32_t dataLength, uint8_t valueType) {
  PMLRequestRecord r;
  r.fCommand = command;
  r.fCommandCopy = command;
  if (id && idLength <= kPMLRequestIdCapacity) std::memcpy(r.fObjectId, id, idLength);
  r.fObjectIdLength = idLength;
  r.fAlwaysOne = 1;
  if (data && dataLength <= kPMLRequestDataCapacity) std::memcpy(r.fData, data, dataLength);
  r.fResult = static_cast<int32_t>(dataLength);
  r.fValueType = valueType;
  return r;
}

bool ReadPMLAnswer(const uint8_t* in, size_t size, uint8_t expected, uint8_t* destination,
                   uint32_t capacity, int32_t* result, uint8_t* type) {
  PMLRequestRecord r;
  if (!DecodePMLRequestRecord(in, size, &r)) return false;
  if (r.fCommand != expected || r.fCommandCopy != expected) return false;
  // As an unsigned length a negative code becomes huge, -1 turning into 4294967295, and the bounds
  // below refuse it. A failed request therefore gives false and leaves all outputs untouched.
  const uint32_t length = static_cast<uint32_t>(r.fResult);
  // The data field bounds the copy too: a result past 256 would read beyond it.
  if (length > capacity || length > kPMLRequestDataCapacity) return false;
  // An answer without data needs no destination; a null one matters only when there are bytes to
  // copy.
  if (length && !destination) return false;
  if (length) std::memcpy(destination, r.fData, length);
  if (result) *result = r.fResult;
  if (type) *type = r.fValueType;
  return true;
}

int FillPMLRequest(CIORequest* request, uint8_t command, const uint8_t* id, uint32_t idLength,
                   const uint8_t* data, uint32_t dataLength, uint8_t valueType) {
  uint8_t bytes[kPMLRequestRecordSize];
  if (!request || !EncodePMLRequestRecord(
                      FillPMLRequestRecord(command, id, idLength, data, dataLength, valueType),
                      bytes, sizeof bytes))
    return 0;
  return request->SetData(bytes, sizeof bytes);
}

bool ReadPMLAnswer(const CIORequest& request, uint8_t expected, uint8_t* destination,
                   uint32_t capacity, int32_t* result, uint8_t* type) {
  return ReadPMLAnswer(request.Data(), request.Length(), expected, destination, capacity, result,
                       type);
}

std::array<uint8_t, 2> PMLPollRecord() { return {kPMLPollCommand, kPMLPollCommand}; }

bool IsPMLPollAnswer(const uint8_t* in, size_t size) {
  // Both bytes must come back as 8, so an answer of {8, 0} does not count.
  return in && size == 2 && in[0] == kPMLPollCommand && in[1] == kPMLPollCommand;
}
