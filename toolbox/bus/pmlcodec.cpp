// PML byte grammar (all multi-byte fields big-endian):
//   item         = header(2: type << 10 | length, length 0-1023) data(length)
//   request      = command(1: 0 get, 5 enable, 6 disable) oid-item
//                | command(1: 4 set) oid-item value-item
//                | 0x87 0x00                          (notification acknowledgement)
//   reply        = command | 0x80 (1) status(1) [error-item(type 6)] oid-item value-item
//                  (status below 0x80; the value item ends the packet exactly)
//   notification = 0x07 group+ ; group = [error-item] oid-item(1-12 bytes) value-item
// Integer values (types 1, 2, 7, 8) travel in at most 4 bytes, most
// significant first, without leading zero bytes; a signed value keeps one
// sign byte; 0 travels with length 0.
#include "toolbox/bus/pmlcodec.h"

#include <cstring>

namespace {

struct Item {
  uint8_t fType = 0;
  int32_t fLength = 0;
  const uint8_t* fData = nullptr;
};

// Reads the item at `at`; false when its header or data passes `end`.
bool ReadItem(const uint8_t* packet, int32_t end, int32_t* at, Item* item) {
  if (end - *at < 2) return false;
  const uint8_t* h = packet + *at;
  item->fType = static_cast<uint8_t>(h[0] >> 2);
  item->fLength = ((h[0] & 0x03) << 8) | h[1];
  if (end - *at - 2 < item->fLength) return false;
  item->fData = h + 2;
  *at += 2 + item->fLength;
  return true;
}

bool PeekType(const uint8_t* packet, int32_t end, int32_t at, uint8_t type) {
  return end - at >= 1 && (packet[at] >> 2) == type;
}

void PutHeader(uint8_t* out, uint8_t type, int32_t length) {
  out[0] = static_cast<uint8_t>((type << 2) | ((length >> 8) & 0x03));
  out[1] = static_cast<uint8_t>(length);
}

bool IsIntegerType(uint8_t type) {
  return type == kPMLEnumeration || type == kPMLSignedInteger || type == kPMLNullValue ||
         type == kPMLCollection;
}

int32_t DecodePMLValue(const uint8_t* wire, int32_t length, uint8_t type, int32_t capacity,
                       uint8_t* destination, int32_t* outLength) {
  if (!wire || !destination || !outLength || length < 0 || capacity < 0) return kPMLBadArgument;
  if (capacity < length) return kPMLNoRoom;
  if (IsIntegerType(type)) {
    if (capacity > 4) capacity = 4;
    if (length > 4) return kPMLTooLong;
    const bool negative = type == kPMLSignedInteger && length > 0 && (wire[0] & 0x80) != 0;
    for (int32_t i = 0; i < capacity; ++i)
      destination[i] = i < length ? wire[length - 1 - i] : (negative ? 0xFF : 0x00);
    *outLength = capacity;
    return capacity;
  }
  if (type == kPMLString || type == kPMLBinary) {
    if (length) std::memcpy(destination, wire, static_cast<size_t>(length));
    *outLength = length;
    return length;
  }
  return kPMLBadArgument;
}

}  // namespace

int32_t PMLReplyStatusCode(uint8_t status) {
  static constexpr int32_t kCodes[] = {kPMLStatus80, kPMLStatus81, kPMLStatus82,
                                       kPMLStatus83, kPMLStatus84, kPMLStatus85,
                                       kPMLStatus86, kPMLStatus87, kPMLStatus88};
  if (status < 0x80 || status > 0x88) return kPMLNoAnswer;
  return kCodes[status - 0x80];
}

int32_t CLocalPMLCodec::DecodeValue(const uint8_t* wire, int32_t length, uint8_t type,
                                    int32_t capacity, uint8_t* destination,
                                    int32_t* outLength) const {
  return DecodePMLValue(wire, length, type, capacity, destination, outLength);
}

int32_t CSNMPPMLCodec::DecodeValue(const uint8_t* wire, int32_t length, uint8_t type,
                                   int32_t capacity, uint8_t* destination,
                                   int32_t* outLength) const {
  return DecodePMLValue(wire, length, type, capacity, destination, outLength);
}

int32_t CLocalPMLCodec::EncodeValue(const uint8_t* host, int32_t size, uint8_t type,
                                    int32_t capacity, uint8_t* destination) const {
  if (size < 0 || capacity < 0 || (size > 0 && !host)) return kPMLBadArgument;
  if (type == kPMLEnumeration || type == kPMLSignedInteger || type == kPMLCollection) {
    if (size > 4) return kPMLBadArgument;
    const bool negative = type == kPMLSignedInteger && size > 0 && (host[size - 1] & 0x80) != 0;
    const uint8_t pad = negative ? 0xFF : 0x00;
    int32_t top = size - 1;  // index of the most significant byte kept
    while (top >= 0 && host[top] == pad) {
      // A signed value keeps the pad byte that carries its sign.
      if (type == kPMLSignedInteger && top > 0 && ((host[top - 1] ^ pad) & 0x80) != 0) break;
      if (type == kPMLSignedInteger && negative && top == 0) break;
      --top;
    }
    const int32_t count = top + 1;
    if (count > capacity) return kPMLTooLong;
    if (count > 0 && !destination) return kPMLBadArgument;
    for (int32_t i = 0; i < count; ++i) destination[i] = host[top - i];
    return count;
  }
  if (type == kPMLString || type == kPMLBinary) {
    if (size > capacity) return kPMLTooLong;
    if (size > 0 && !destination) return kPMLBadArgument;
    if (size) std::memcpy(destination, host, static_cast<size_t>(size));
    return size;
  }
  return kPMLBadArgument;
}

int32_t CLocalPMLCodec::BuildRequest(uint8_t command, std::vector<uint8_t>* packet,
                                     const uint8_t* id, int32_t idLength, const uint8_t* value,
                                     uint8_t valueType, int32_t valueSize) const {
  if (!packet) return kPMLBadArgument;
  packet->clear();
  if (command == kPMLNotificationAck) {
    *packet = {kPMLNotificationAck, 0x00};
    return 0;
  }
  if (command != kPMLGet && command != kPMLSet && command != kPMLEnableNotification &&
      command != kPMLDisableNotification)
    return kPMLBadArgument;
  // An item header holds at most 1023 bytes.
  if (idLength < 0 || idLength > kPMLMaxItem || (idLength > 0 && !id)) return kPMLBadArgument;
  const size_t head = 3 + static_cast<size_t>(idLength);
  if (command != kPMLSet) {
    packet->assign(head, 0);
  } else {
    if (valueSize < 0 || valueSize > kPMLMaxItem) return kPMLTooLong;
    packet->assign(head + 2 + static_cast<size_t>(valueSize), 0);
  }
  uint8_t* out = packet->data();
  out[0] = command;
  PutHeader(out + 1, kPMLObjectId, idLength);
  if (idLength) std::memcpy(out + 3, id, static_cast<size_t>(idLength));
  if (command == kPMLSet) {
    const int32_t encoded = EncodeValue(value, valueSize, valueType, valueSize, out + head + 2);
    if (encoded < 0) {
      // A value that cannot be encoded sends nothing, never a packet with
      // an empty value header the printer would take as a real set.
      packet->clear();
      return kPMLTooLong;
    }
    PutHeader(out + head, valueType, encoded);
    packet->resize(head + 2 + static_cast<size_t>(encoded));
  }
  return 0;
}

void CLocalPMLCodec::FreeRequest(std::vector<uint8_t>* packet) const {
  if (packet) {
    packet->clear();
    packet->shrink_to_fit();
  }
}

int32_t CLocalPMLCodec::ParseReply(const uint8_t* packet, int32_t length, uint8_t* destination,
                                   uint8_t* outDataType, int32_t capacity) const {
  if (!packet || length < 2 || packet[0] < 0x80) return kPMLNoAnswer;
  // An error status stands on its own, whatever follows it.
  if (packet[1] >= 0x80) return PMLReplyStatusCode(packet[1]);
  if (length < 7) return kPMLNoAnswer;
  int32_t at = 2;
  Item item;
  if (PeekType(packet, length, at, kPMLErrorCode) && !ReadItem(packet, length, &at, &item))
    return kPMLNoAnswer;
  if (!ReadItem(packet, length, &at, &item) || item.fType != kPMLObjectId) return kPMLNoAnswer;
  Item value;
  if (!ReadItem(packet, length, &at, &value) || at != length) return kPMLNoAnswer;
  if (capacity < 0 || value.fLength > capacity) return kPMLNoRoom;
  if (value.fLength > 0 && !destination) return kPMLBadArgument;
  if (value.fLength) std::memcpy(destination, value.fData, static_cast<size_t>(value.fLength));
  if (outDataType) *outDataType = value.fType;
  return value.fLength;
}

int CLocalPMLCodec::ParseNotification(const uint8_t* packet, int32_t length,
                                      CPMLNotificationSink* sink, uint8_t* outId,
                                      int32_t* outIdLength, uint32_t* outValue,
                                      int32_t* outValueLength) const {
  if (!packet || length < 1) return 0;
  int32_t at = 1;
  if (at >= length) return 0;  // a notification carries at least one group
  while (at < length) {
    Item item;
    if (PeekType(packet, length, at, kPMLErrorCode) && !ReadItem(packet, length, &at, &item))
      return 0;
    Item id;
    if (!ReadItem(packet, length, &at, &id) || id.fType != kPMLObjectId || id.fLength < 1 ||
        id.fLength > kPMLMaxObjectId)
      return 0;
    Item value;
    if (!ReadItem(packet, length, &at, &value)) return 0;
    uint32_t folded = 0;
    for (int32_t i = 0; i < value.fLength; ++i) folded = (folded << 8) | value.fData[i];
    if (outId) std::memcpy(outId, id.fData, static_cast<size_t>(id.fLength));
    if (outIdLength) *outIdLength = id.fLength;
    if (outValue) *outValue = folded;
    if (outValueLength) *outValueLength = value.fLength;
    if (sink) sink->OnNotification(id.fData, id.fLength, folded, value.fLength);
  }
  return at == length ? 1 : 0;
}

int CLocalPMLCodec::IsNotification(const uint8_t* packet, int32_t length) const {
  return packet && length > 0 && packet[0] == kPMLNotificationPacket ? 1 : 0;
}

std::unique_ptr<CPMLCodec> CreatePMLCodec(EnumStatusMechanism kind) {
  switch (kind) {
    case eStatus_LocalPML:
    case eStatus_Dot4PML:
      return std::make_unique<CLocalPMLCodec>();
    case eStatus_NetworkPML:
    case eStatus_RawSNMP:
      return std::make_unique<CSNMPPMLCodec>();
    default:
      return nullptr;
  }
}
