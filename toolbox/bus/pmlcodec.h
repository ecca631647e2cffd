// The printer management language's byte codec: requests, replies and
// notifications on the wire, and the conversion of values between the wire
// and the bus's host form. The local codec speaks PML bytes (local and Dot4
// ports); the SNMP codec only converts values, since on the SNMP road the
// SNMP library carries each object.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "toolbox/bus/busrecords.h"

// Result codes shared by the codec, the PML objects and the channels.
inline constexpr int32_t kPMLBadArgument = -3;  // also an object id over 12 bytes
inline constexpr int32_t kPMLStatus83 = -6;
inline constexpr int32_t kPMLNoRoom = -7;    // the value does not fit the caller's buffer
inline constexpr int32_t kPMLNoAnswer = -9;  // no answer, no transport, a malformed reply
inline constexpr int32_t kPMLTooLong =
    -11;  // over 4 integer bytes, or an encoding that does not fit
inline constexpr int32_t kPMLStatus87 = -12;
inline constexpr int32_t kPMLStatus84 = -13;
inline constexpr int32_t kPMLStatus80 = -14;
inline constexpr int32_t kPMLStatus81 = -15;
inline constexpr int32_t kPMLStatus82 = -16;
inline constexpr int32_t kPMLStatus85 = -17;
inline constexpr int32_t kPMLStatus86 = -18;
inline constexpr int32_t kPMLStatus88 = -19;

// Data types of the item header.
inline constexpr uint8_t kPMLObjectId = 0;
inline constexpr uint8_t kPMLEnumeration = 1;
inline constexpr uint8_t kPMLSignedInteger = 2;
inline constexpr uint8_t kPMLString = 4;
inline constexpr uint8_t kPMLBinary = 5;
inline constexpr uint8_t kPMLErrorCode = 6;
inline constexpr uint8_t kPMLNullValue = 7;
inline constexpr uint8_t kPMLCollection = 8;

// Commands.
inline constexpr uint8_t kPMLGet = 0;
inline constexpr uint8_t kPMLSet = 4;
inline constexpr uint8_t kPMLEnableNotification = 5;
inline constexpr uint8_t kPMLDisableNotification = 6;
inline constexpr uint8_t kPMLNotificationAck = 0x87;
inline constexpr uint8_t kPMLNotificationPacket = 7;

// The longest object id a notification (and a PML object) carries.
inline constexpr int32_t kPMLMaxObjectId = 12;
// The longest item an item header can describe.
inline constexpr int32_t kPMLMaxItem = 1023;

// Receives each group of a notification packet.
class CPMLNotificationSink {
 public:
  virtual ~CPMLNotificationSink() = default;
  virtual void OnNotification(const uint8_t* id, int32_t idLength, uint32_t value,
                              int32_t valueLength) = 0;
};

class CPMLCodec {
 public:
  virtual ~CPMLCodec() = default;
  // 1 when the codec speaks PML bytes.
  virtual int IsPMLBytes() const = 0;
  // Wire bytes to the host form (integers: a little-endian word filled to
  // the capacity, at most 4); answers the host length or a negative code.
  virtual int32_t DecodeValue(const uint8_t* wire, int32_t length, uint8_t type, int32_t capacity,
                              uint8_t* destination, int32_t* outLength) const = 0;
  // Host form (little-endian for integers) to wire bytes; answers their
  // count or a negative code.
  virtual int32_t EncodeValue(const uint8_t* host, int32_t size, uint8_t type, int32_t capacity,
                              uint8_t* destination) const = 0;
  // Hands every group of a notification packet to the sink; the outputs
  // hold the last group. 1 when the groups fill the packet exactly.
  virtual int ParseNotification(const uint8_t* packet, int32_t length, CPMLNotificationSink* sink,
                                uint8_t* outId, int32_t* outIdLength, uint32_t* outValue,
                                int32_t* outValueLength) const = 0;
  // Builds the request packet of a command into `packet` (emptied first);
  // answers 0, or a negative code with no packet.
  virtual int32_t BuildRequest(uint8_t command, std::vector<uint8_t>* packet, const uint8_t* id,
                               int32_t idLength, const uint8_t* value, uint8_t valueType,
                               int32_t valueSize) const = 0;
  virtual void FreeRequest(std::vector<uint8_t>* packet) const = 0;
  // Checks a reply and copies its value data (not decoded); answers the
  // value length or a negative code.
  virtual int32_t ParseReply(const uint8_t* packet, int32_t length, uint8_t* destination,
                             uint8_t* outDataType, int32_t capacity) const = 0;
  virtual int IsNotification(const uint8_t* packet, int32_t length) const = 0;
};

class CLocalPMLCodec final : public CPMLCodec {
 public:
  int IsPMLBytes() const override { return 1; }
  int32_t DecodeValue(const uint8_t* wire, int32_t length, uint8_t type, int32_t capacity,
                      uint8_t* destination, int32_t* outLength) const override;
  int32_t EncodeValue(const uint8_t* host, int32_t size, uint8_t type, int32_t capacity,
                      uint8_t* destination) const override;
  int ParseNotification(const uint8_t* packet, int32_t length, CPMLNotificationSink* sink,
                        uint8_t* outId, int32_t* outIdLength, uint32_t* outValue,
                        int32_t* outValueLength) const override;
  int32_t BuildRequest(uint8_t command, std::vector<uint8_t>* packet, const uint8_t* id,
                       int32_t idLength, const uint8_t* value, uint8_t valueType,
                       int32_t valueSize) const override;
  void FreeRequest(std::vector<uint8_t>* packet) const override;
  int32_t ParseReply(const uint8_t* packet, int32_t length, uint8_t* destination,
                     uint8_t* outDataType, int32_t capacity) const override;
  int IsNotification(const uint8_t* packet, int32_t length) const override;
};

class CSNMPPMLCodec final : public CPMLCodec {
 public:
  int IsPMLBytes() const override { return 0; }
  int32_t DecodeValue(const uint8_t* wire, int32_t length, uint8_t type, int32_t capacity,
                      uint8_t* destination, int32_t* outLength) const override;
  int32_t EncodeValue(const uint8_t*, int32_t, uint8_t, int32_t, uint8_t*) const override {
    return 0;
  }
  int ParseNotification(const uint8_t*, int32_t, CPMLNotificationSink*, uint8_t*, int32_t*,
                        uint32_t*, int32_t*) const override {
    return 0;
  }
  int32_t BuildRequest(uint8_t, std::vector<uint8_t>* packet, const uint8_t*, int32_t,
                       const uint8_t*, uint8_t, int32_t) const override {
    if (packet) packet->clear();
    return 0;
  }
  void FreeRequest(std::vector<uint8_t>* packet) const override {
    if (packet) packet->clear();
  }
  int32_t ParseReply(const uint8_t*, int32_t, uint8_t*, uint8_t*, int32_t) const override {
    return 0;
  }
  int IsNotification(const uint8_t*, int32_t) const override { return 0; }
};

// The codec of a status mechanism, or null for a kind that has none.
std::unique_ptr<CPMLCodec> CreatePMLCodec(EnumStatusMechanism kind);

// The code of a reply status byte of 0x80 or more.
int32_t PMLReplyStatusCode(uint8_t status);
