// The PML codec against bytes written by hand from the PML item grammar and
// its examples, and the request record against its byte layout.
#include "toolbox/bus/pmlcodec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "toolbox/bus/iochannel.h"
#include "toolbox/bus/pmlrequest.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Le(uint32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}

Bytes Encode(uint32_t v, uint8_t type, int32_t size = 4, int32_t capacity = 4) {
  CLocalPMLCodec codec;
  Bytes host = Le(v);
  Bytes out(8, 0xEE);
  const int32_t n = codec.EncodeValue(host.data(), size, type, capacity, out.data());
  if (n < 0) return {static_cast<uint8_t>(n)};
  out.resize(static_cast<size_t>(n));
  return out;
}

TEST(PMLCodec, IntegersTravelMinimalMostSignificantFirst) {
  struct Case {
    uint32_t value;
    uint8_t type;
    Bytes wire;
  } cases[] = {
      {0xFFFFFFFFu, kPMLSignedInteger, {0xFF}},
      {128, kPMLSignedInteger, {0x00, 0x80}},
      {128, kPMLEnumeration, {0x80}},
      {0, kPMLSignedInteger, {}},
      {0, kPMLCollection, {}},
      {0x7F, kPMLSignedInteger, {0x7F}},
      {0xFFFFFF80u, kPMLSignedInteger, {0x80}},
      {0xFFFFFF7Fu, kPMLSignedInteger, {0xFF, 0x7F}},
      {0x00012345u, kPMLCollection, {0x01, 0x23, 0x45}},
      {0x80000000u, kPMLCollection, {0x80, 0x00, 0x00, 0x00}},
      {0x80000000u, kPMLSignedInteger, {0x80, 0x00, 0x00, 0x00}},
      {0x00800000u, kPMLSignedInteger, {0x00, 0x80, 0x00, 0x00}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.wire, Encode(c.value, c.type)) << c.value << " type " << int{c.type};
}

TEST(PMLCodec, EncodingRefusesWhatItCannotCarry) {
  CLocalPMLCodec codec;
  Bytes host(8, 1);
  uint8_t out[8];
  EXPECT_EQ(kPMLBadArgument, codec.EncodeValue(host.data(), 5, kPMLSignedInteger, 8, out));
  EXPECT_EQ(kPMLBadArgument, codec.EncodeValue(host.data(), 1, kPMLNullValue, 8, out));
  EXPECT_EQ(kPMLBadArgument, codec.EncodeValue(host.data(), 1, 3, 8, out));
  EXPECT_EQ(kPMLTooLong, codec.EncodeValue(host.data(), 4, kPMLEnumeration, 3, out));
  EXPECT_EQ(kPMLTooLong, codec.EncodeValue(host.data(), 6, kPMLString, 5, out));
  EXPECT_EQ(6, codec.EncodeValue(host.data(), 6, kPMLBinary, 6, out));
  // A two-byte host value is read as two bytes only.
  const uint8_t shortHost[] = {0x38, 0xFF};
  EXPECT_EQ(2, codec.EncodeValue(shortHost, 2, kPMLSignedInteger, 4, out));
  EXPECT_EQ(0xFF, out[0]);
  EXPECT_EQ(0x38, out[1]);
}

TEST(PMLCodec, DecodingFillsTheHostWord) {
  CLocalPMLCodec codec;
  const uint8_t wire[] = {0xFF, 0x38};
  uint8_t host[8];
  int32_t length = 0;
  ASSERT_EQ(4, codec.DecodeValue(wire, 2, kPMLSignedInteger, 8, host, &length));
  int32_t v;
  std::memcpy(&v, host, 4);
  EXPECT_EQ(-200, v);
  EXPECT_EQ(4, length);
  ASSERT_EQ(4, codec.DecodeValue(wire, 2, kPMLEnumeration, 4, host, &length));
  std::memcpy(&v, host, 4);
  EXPECT_EQ(65336, v);
  // A capacity of two keeps two bytes.
  std::memset(host, 0xEE, sizeof host);
  ASSERT_EQ(2, codec.DecodeValue(wire, 2, kPMLSignedInteger, 2, host, &length));
  EXPECT_EQ((Bytes{0x38, 0xFF, 0xEE}), Bytes(host, host + 3));
  // Zero length is the value 0.
  ASSERT_EQ(4, codec.DecodeValue(wire, 0, kPMLSignedInteger, 4, host, &length));
  std::memcpy(&v, host, 4);
  EXPECT_EQ(0, v);
  const uint8_t text[] = {0x01, 0x15, 'O', 'K'};
  ASSERT_EQ(4, codec.DecodeValue(text, 4, kPMLString, 10, host, &length));
  EXPECT_EQ(0, std::memcmp(host, text, 4));
}

TEST(PMLCodec, DecodingRefusals) {
  CLocalPMLCodec codec;
  CSNMPPMLCodec snmp;
  const uint8_t wire[6] = {1, 2, 3, 4, 5, 6};
  uint8_t host[8];
  int32_t length = 0;
  EXPECT_EQ(kPMLBadArgument, codec.DecodeValue(nullptr, 1, kPMLEnumeration, 4, host, &length));
  EXPECT_EQ(kPMLBadArgument, codec.DecodeValue(wire, -1, kPMLEnumeration, 4, host, &length));
  EXPECT_EQ(kPMLBadArgument, codec.DecodeValue(wire, 1, kPMLEnumeration, -1, host, &length));
  EXPECT_EQ(kPMLNoRoom, codec.DecodeValue(wire, 3, kPMLEnumeration, 2, host, &length));
  EXPECT_EQ(kPMLTooLong, codec.DecodeValue(wire, 5, kPMLCollection, 8, host, &length));
  EXPECT_EQ(kPMLBadArgument, codec.DecodeValue(wire, 1, kPMLErrorCode, 4, host, &length));
  EXPECT_EQ(kPMLNoRoom, codec.DecodeValue(wire, 6, kPMLBinary, 5, host, &length));
  // The SNMP codec decodes the same way.
  ASSERT_EQ(4, snmp.DecodeValue(wire, 2, kPMLCollection, 4, host, &length));
  EXPECT_EQ((Bytes{2, 1, 0, 0}), Bytes(host, host + 4));
}

TEST(PMLCodec, Requests) {
  CLocalPMLCodec codec;
  const uint8_t id[] = {1, 4, 1, 2, 1};
  Bytes packet;
  ASSERT_EQ(0, codec.BuildRequest(kPMLGet, &packet, id, 5, nullptr, 0, 0));
  EXPECT_EQ((Bytes{0x00, 0x00, 0x05, 0x01, 0x04, 0x01, 0x02, 0x01}), packet);
  ASSERT_EQ(0, codec.BuildRequest(kPMLEnableNotification, &packet, id, 5, nullptr, 0, 0));
  EXPECT_EQ((Bytes{0x05, 0x00, 0x05, 1, 4, 1, 2, 1}), packet);
  ASSERT_EQ(0, codec.BuildRequest(kPMLDisableNotification, &packet, id, 2, nullptr, 0, 0));
  EXPECT_EQ((Bytes{0x06, 0x00, 0x02, 1, 4}), packet);
  ASSERT_EQ(0, codec.BuildRequest(kPMLNotificationAck, &packet, id, 5, nullptr, 0, 0));
  EXPECT_EQ((Bytes{0x87, 0x00}), packet);

  // A set of 300 as a signed integer: value header type 2, length 2.
  const Bytes value = Le(300);
  ASSERT_EQ(0, codec.BuildRequest(kPMLSet, &packet, id, 5, value.data(), kPMLSignedInteger, 4));
  EXPECT_EQ((Bytes{0x04, 0x00, 0x05, 1, 4, 1, 2, 1, 0x08, 0x02, 0x01, 0x2C}), packet);
  // A collection of 0 travels with an empty value item.
  const Bytes zero = Le(0);
  ASSERT_EQ(0, codec.BuildRequest(kPMLSet, &packet, id, 2, zero.data(), kPMLCollection, 4));
  EXPECT_EQ((Bytes{0x04, 0x00, 0x02, 1, 4, 0x20, 0x00}), packet);
  // A string of 300 bytes: the length spills into the type byte's low bits.
  const Bytes text(300, 'a');
  ASSERT_EQ(0, codec.BuildRequest(kPMLSet, &packet, id, 1, text.data(), kPMLString, 300));
  ASSERT_EQ(3u + 1 + 2 + 300, packet.size());
  EXPECT_EQ(0x11, packet[4]);
  EXPECT_EQ(0x2C, packet[5]);
}

TEST(PMLCodec, ASetThatCannotBeEncodedSendsNothing) {
  CLocalPMLCodec codec;
  const uint8_t id[] = {1, 1, 2, 6};
  const Bytes value(5, 1);
  Bytes packet{9, 9};
  EXPECT_EQ(kPMLTooLong,
            codec.BuildRequest(kPMLSet, &packet, id, 4, value.data(), kPMLSignedInteger, 5));
  EXPECT_TRUE(packet.empty());
  EXPECT_EQ(kPMLTooLong, codec.BuildRequest(kPMLSet, &packet, id, 4, value.data(), 3, 5));
  EXPECT_TRUE(packet.empty());
  EXPECT_EQ(kPMLBadArgument, codec.BuildRequest(1, &packet, id, 4, nullptr, 0, 0));
  EXPECT_TRUE(packet.empty());
  EXPECT_EQ(kPMLBadArgument, codec.BuildRequest(kPMLGet, &packet, id, 1024, nullptr, 0, 0));
}

TEST(PMLCodec, ReplyStatusesAndShapes) {
  CLocalPMLCodec codec;
  struct Case {
    Bytes reply;
    int32_t result;
  } cases[] = {
      {{0x80, 0x83}, kPMLStatus83},
      {{0x80, 0x83, 0x00, 0x01, 0x05, 0x20, 0x00}, kPMLStatus83},
      {{0x80, 0x80}, kPMLStatus80},
      {{0x80, 0x81}, kPMLStatus81},
      {{0x80, 0x82}, kPMLStatus82},
      {{0x80, 0x84}, kPMLStatus84},
      {{0x80, 0x85}, kPMLStatus85},
      {{0x80, 0x86}, kPMLStatus86},
      {{0x80, 0x87}, kPMLStatus87},
      {{0x80, 0x88}, kPMLStatus88},
      {{0x80, 0x89, 0, 0, 0, 0, 0}, kPMLNoAnswer},
      {{0x80, 0xFF}, kPMLNoAnswer},
      {{0x7F, 0x00, 0x00, 0x01, 0x05, 0x20, 0x00}, kPMLNoAnswer},
      {{0x80, 0x00, 0x00, 0x01, 0x05, 0x20}, kPMLNoAnswer},  // six bytes
      // Value item one byte short of the end, and one byte past it.
      {{0x80, 0x00, 0x00, 0x01, 0x05, 0x20, 0x01, 0x07, 0x00}, kPMLNoAnswer},
      {{0x80, 0x00, 0x00, 0x01, 0x05, 0x20, 0x02, 0x07}, kPMLNoAnswer},
      // The first item is no object id.
      {{0x80, 0x00, 0x04, 0x01, 0x05, 0x20, 0x00}, kPMLNoAnswer},
      {{0x80, 0x00, 0x00, 0x01, 0x05, 0x20, 0x01, 0x07}, 1},
      {{0x80, 0x00, 0x18, 0x01, 0x09, 0x00, 0x01, 0x05, 0x20, 0x01, 0x07}, 1},  // error item
      {{0x80, 0x00, 0x18, 0x05, 0x09}, kPMLNoAnswer},  // error item past the end
  };
  for (const Case& c : cases) {
    uint8_t out[8] = {};
    uint8_t type = 0xEE;
    EXPECT_EQ(c.result,
              codec.ParseReply(c.reply.data(), static_cast<int32_t>(c.reply.size()), out, &type, 8))
        << testing::PrintToString(c.reply);
    if (c.result == 1) {
      EXPECT_EQ(kPMLCollection, type);
      EXPECT_EQ(7, out[0]);
    }
  }
}

TEST(PMLCodec, ReplyValueLongerThanTheBuffer) {
  CLocalPMLCodec codec;
  const Bytes reply{0x80, 0x00, 0x00, 0x01, 0x05, 0x10, 0x03, 0x01, 0x15, 'A'};
  uint8_t out[3] = {};
  uint8_t type = 0;
  EXPECT_EQ(kPMLNoRoom, codec.ParseReply(reply.data(), 10, out, &type, 2));
  EXPECT_EQ(3, codec.ParseReply(reply.data(), 10, out, &type, 3));
  EXPECT_EQ(kPMLString, type);
  EXPECT_EQ('A', out[2]);
}

class Recorder : public CPMLNotificationSink {
 public:
  void OnNotification(const uint8_t* id, int32_t idLength, uint32_t value,
                      int32_t valueLength) override {
    fSeen.push_back({Bytes(id, id + idLength), value, valueLength});
  }
  struct Seen {
    Bytes id;
    uint32_t value;
    int32_t length;
    bool operator==(const Seen&) const = default;
  };
  std::vector<Seen> fSeen;
};

TEST(PMLCodec, Notifications) {
  CLocalPMLCodec codec;
  const Bytes two{0x07, 0x00, 0x05, 1, 4, 1, 2,    1,    0x20, 0x02, 0x40,
                  0x01,                                                      // 1.4.1.2.1 = 0x4001
                  0x18, 0x01, 0x00,                                          // error item
                  0x00, 0x04, 1,    4, 1, 9, 0x08, 0x03, 0xFF, 0xFF, 0x38};  // = 0xFFFF38
  Recorder sink;
  uint8_t id[kPMLMaxObjectId] = {};
  int32_t idLength = 0, valueLength = 0;
  uint32_t value = 0;
  EXPECT_EQ(1, codec.IsNotification(two.data(), 1));
  ASSERT_EQ(1, codec.ParseNotification(two.data(), static_cast<int32_t>(two.size()), &sink, id,
                                       &idLength, &value, &valueLength));
  ASSERT_EQ(2u, sink.fSeen.size());
  EXPECT_EQ((Recorder::Seen{{1, 4, 1, 2, 1}, 0x4001, 2}), sink.fSeen[0]);
  EXPECT_EQ((Recorder::Seen{{1, 4, 1, 9}, 0xFFFF38, 3}), sink.fSeen[1]);
  EXPECT_EQ(4, idLength);
  EXPECT_EQ(0xFFFF38u, value);

  // A 13-byte identifier ends the parse; a 12-byte one is taken.
  Bytes thirteen{0x07, 0x00, 13};
  thirteen.insert(thirteen.end(), 13, 1);
  thirteen.insert(thirteen.end(), {0x20, 0x00});
  Recorder none;
  EXPECT_EQ(0, codec.ParseNotification(thirteen.data(), static_cast<int32_t>(thirteen.size()),
                                       &none, id, &idLength, &value, &valueLength));
  EXPECT_TRUE(none.fSeen.empty());
  Bytes twelve{0x07, 0x00, 12};
  twelve.insert(twelve.end(), 12, 1);
  twelve.insert(twelve.end(), {0x20, 0x00});
  EXPECT_EQ(1, codec.ParseNotification(twelve.data(), static_cast<int32_t>(twelve.size()), &none,
                                       id, &idLength, &value, &valueLength));

  // A value past the end, an empty group list, a zero-length id.
  const Bytes past{0x07, 0x00, 0x01, 1, 0x20, 0x02, 0x40};
  const Bytes bare{0x07};
  const Bytes noId{0x07, 0x00, 0x00, 0x20, 0x00};
  const Bytes notId{0x07, 0x04, 0x01, 1, 0x20, 0x00};
  for (const Bytes* bad : {&past, &bare, &noId, &notId})
    EXPECT_EQ(0, codec.ParseNotification(bad->data(), static_cast<int32_t>(bad->size()), &none, id,
                                         &idLength, &value, &valueLength));
  EXPECT_EQ(0, codec.IsNotification(past.data() + 1, 1));
}

TEST(PMLCodec, FactoryAndTheSnmpCodecsEmptySlots) {
  for (EnumStatusMechanism k : {eStatus_LocalPML, eStatus_Dot4PML})
    EXPECT_EQ(1, CreatePMLCodec(k)->IsPMLBytes());
  for (EnumStatusMechanism k : {eStatus_NetworkPML, eStatus_RawSNMP})
    EXPECT_EQ(0, CreatePMLCodec(k)->IsPMLBytes());
  for (EnumStatusMechanism k : {eStatus_None, eStatus_VString, eStatus_IRString, eStatus_Remote})
    EXPECT_EQ(nullptr, CreatePMLCodec(k));
  CSNMPPMLCodec snmp;
  const uint8_t id[] = {1};
  Bytes packet{1};
  EXPECT_EQ(0, snmp.BuildRequest(kPMLGet, &packet, id, 1, nullptr, 0, 0));
  EXPECT_TRUE(packet.empty());
  const uint8_t notification[] = {7, 0, 1, 1, 0x20, 0};
  EXPECT_EQ(0, snmp.IsNotification(notification, 6));
  EXPECT_EQ(0,
            snmp.ParseNotification(notification, 6, nullptr, nullptr, nullptr, nullptr, nullptr));
  uint8_t out[4];
  EXPECT_EQ(0, snmp.EncodeValue(id, 1, kPMLEnumeration, 4, out));
}

TEST(PMLRequestRecordTest, LayoutAndAnswer) {
  const uint8_t id[] = {1, 4, 1, 2, 1};
  const uint8_t data[] = {0xAA, 0xBB, 0xCC};
  const PMLRequestRecord r = FillPMLRequestRecord(kPMLSet, id, 5, data, 3, kPMLBinary);
  Bytes b(kPMLRequestRecordSize, 0xEE);
  ASSERT_TRUE(EncodePMLRequestRecord(r, b.data(), b.size()));
  Bytes golden(340, 0);
  golden[0] = 4;
  std::memcpy(&golden[1], id, 5);
  golden[68] = 5;
  golden[72] = 1;
  std::memcpy(&golden[73], data, 3);
  golden[332] = 3;
  golden[336] = kPMLBinary;
  golden[337] = 4;
  EXPECT_EQ(golden, b);
  EXPECT_FALSE(EncodePMLRequestRecord(r, b.data(), 339));

  // The channel answers in place: 2 bytes of type 1.
  b[73] = 0x12;
  b[74] = 0x34;
  b[332] = 2;
  b[336] = kPMLEnumeration;
  uint8_t out[4] = {};
  int32_t result = 0;
  uint8_t type = 0;
  ASSERT_TRUE(ReadPMLAnswer(b.data(), 340, kPMLSet, out, 4, &result, &type));
  EXPECT_EQ(2, result);
  EXPECT_EQ(kPMLEnumeration, type);
  EXPECT_EQ(0x34, out[1]);
  EXPECT_FALSE(ReadPMLAnswer(b.data(), 339, kPMLSet, out, 4, &result, &type));
  EXPECT_FALSE(ReadPMLAnswer(b.data(), 340, kPMLGet, out, 4, &result, &type));
  EXPECT_FALSE(ReadPMLAnswer(b.data(), 340, kPMLSet, out, 1, &result, &type));
  Bytes copyDiffers = b;
  copyDiffers[337] = 0;
  EXPECT_FALSE(ReadPMLAnswer(copyDiffers.data(), 340, kPMLSet, out, 4, &result, &type));
  // A negative code read unsigned exceeds every capacity.
  Bytes failed = b;
  failed[332] = 0xF7;
  failed[333] = failed[334] = failed[335] = 0xFF;
  EXPECT_FALSE(ReadPMLAnswer(failed.data(), 340, kPMLSet, out, 4, &result, &type));
  // A result past the data field is refused even with a larger buffer.
  Bytes big = b;
  big[332] = 0x01;
  big[333] = 0x01;  // 257
  std::vector<uint8_t> wide(1024);
  EXPECT_FALSE(ReadPMLAnswer(big.data(), 340, kPMLSet, wide.data(), 1024, &result, &type));
}

TEST(PMLRequestRecordTest, LongIdsAndDataAreNotCopied) {
  const Bytes id(65, 7);
  const Bytes data(257, 9);
  const PMLRequestRecord r = FillPMLRequestRecord(kPMLGet, id.data(), 65, data.data(), 257, 4);
  Bytes b(340);
  ASSERT_TRUE(EncodePMLRequestRecord(r, b.data(), 340));
  EXPECT_EQ(0, b[1]);
  EXPECT_EQ(65, b[68]);
  EXPECT_EQ(0, b[73]);
  EXPECT_EQ(1, b[332]);
  EXPECT_EQ(1, b[333]);
  const PMLRequestRecord full = FillPMLRequestRecord(kPMLGet, id.data(), 64, data.data(), 256, 4);
  ASSERT_TRUE(EncodePMLRequestRecord(full, b.data(), 340));
  EXPECT_EQ(7, b[64]);
  EXPECT_EQ(0, b[65]);
  EXPECT_EQ(9, b[328]);
  EXPECT_EQ(0, b[329]);
}

TEST(PMLRequestRecordTest, TravelsAsTheDataOfAnIORequest) {
  const uint8_t id[] = {1, 1, 3, 2};
  CIORequest request(nullptr, 0, kPMLRequestRecordSize, nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(1, FillPMLRequest(&request, kPMLGet, id, 4, nullptr, 0, kPMLString));
  ASSERT_EQ(kPMLRequestRecordSize, request.Length());
  EXPECT_EQ(4, request.Data()[68]);
  // The channel's answer, in place: "OK" as a string.
  request.Data()[73] = 'O';
  request.Data()[74] = 'K';
  request.Data()[332] = 2;
  uint8_t out[8] = {};
  int32_t result = 0;
  uint8_t type = 0;
  ASSERT_TRUE(ReadPMLAnswer(request, kPMLGet, out, 8, &result, &type));
  EXPECT_EQ(2, result);
  EXPECT_EQ('K', out[1]);
  CIORequest small(nullptr, 0, 64, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(0, FillPMLRequest(&small, kPMLGet, id, 4, nullptr, 0, kPMLString));
  EXPECT_FALSE(ReadPMLAnswer(small, kPMLGet, out, 8, &result, &type));
}

TEST(PMLRequestRecordTest, PollRecord) {
  const auto poll = PMLPollRecord();
  EXPECT_EQ(8, poll[0]);
  EXPECT_EQ(8, poll[1]);
  EXPECT_TRUE(IsPMLPollAnswer(poll.data(), 2));
  const uint8_t three[] = {8, 8, 8};
  const uint8_t other[] = {8, 0};
  EXPECT_FALSE(IsPMLPollAnswer(three, 3));
  EXPECT_FALSE(IsPMLPollAnswer(other, 2));
}

}  // namespace
