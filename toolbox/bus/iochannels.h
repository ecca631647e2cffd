// The concrete I/O channels: the PML channel's transaction over packets,
// the local channel that reads the device status string the language
// monitor stores (or the parallel-port driver on Windows 9x), the SNMP
// channel that carries one object per request, and the remote channel's
// shared slots. CreateIOChannel builds the local and SNMP ones.
#pragma once

#include <cstdint>
#include <memory>

#include "toolbox/bus/iochannel.h"
#include "toolbox/bus/pmlcodec.h"

struct PMLRequestRecord;
class CQuery;

// The printer-data value the language monitor writes.
inline constexpr char kDeviceStatusValue[] = "KVSTSSTR";
// The device id object of the SNMP road, read raw.
inline constexpr char kSnmpDeviceIdObject[] = "1.3.6.1.4.1.64721.2.3.9.1.1.7.0";
// The reply buffer of one PML transaction.
inline constexpr uint32_t kPMLReplyCapacity = 1024;

// A channel that speaks PML packets.
class CPMLChannel : public CIOChannel {
 public:
  explicit CPMLChannel(const char* name) : CIOChannel(name) {}

  // Runs the 340-byte record the request holds (commands 0, 4, 5, 6) or
  // the notification poll (8 8); 1 when it answered.
  int Transact(CIORequest* request) override;

  // Reads notifications without waiting, each to the sink, then
  // acknowledges; the last read's result.
  virtual int PollNotifications(CPMLNotificationSink* sink);
  // Writes the packet, hands the notifications that arrive before the
  // reply to the sink, acknowledges and parses the reply; the value length
  // or a negative code.
  virtual int32_t Exchange(CPMLNotificationSink* sink, const uint8_t* packet, uint32_t size,
                           uint32_t replyCapacity, uint8_t* reply, uint8_t* outType);
  virtual int ReadPacket(uint8_t* buffer, uint32_t capacity, uint32_t* length, int wait) = 0;
  virtual int WritePacket(const uint8_t* packet, uint32_t size, uint32_t* written, int flag) = 0;

  const CPMLCodec& Codec() const { return fCodec; }

 private:
  CLocalPMLCodec fCodec;
};

// The local and Dot4 ports: no packet transport; the status string comes
// from "KVSTSSTR" (or the parallel port's device id on Windows 9x).
class CLocalChannel final : public CPMLChannel {
 public:
  CLocalChannel(const char* port, const char* printer);
  ~CLocalChannel() override;

  int ReadStatus(char* buffer, uint32_t capacity, uint32_t* length,
                 const char* remoteShare) override;
  int Reset() override { return 1; }
  int HasQueuedJob() override;
  int ReadPacket(uint8_t*, uint32_t, uint32_t* length, int) override {
    if (length) *length = 0;
    return 0;
  }
  int WritePacket(const uint8_t*, uint32_t, uint32_t* written, int) override {
    if (written) *written = 0;
    return 0;
  }

  const char* PrinterName() const { return fPrinter; }
  const char* DevicePath() const { return fDevicePath; }

 private:
  int ReadParallelPort(char* buffer, uint32_t capacity, uint32_t* length);
  int ReadStatusValue(char* buffer, uint32_t capacity, uint32_t* length);
  // The kept status answered in place of a deleted value.
  int AnswerKeptStatus(char* buffer, uint32_t capacity, uint32_t* length);

  char fPort[20] = {};
  char fPrinter[256] = {};
  char fDevicePath[256] = {};
  HKEY fDriverData = nullptr;
};

// The outputs of one SNMP get, as the SNMP primitive gives them.
struct SnmpGetAnswer {
  const uint8_t* fValue = nullptr;
  uint32_t fLength = 0;
  int32_t fInteger = 0;
  int fKind = 0;  // kSnmpValue...
};
// Writes a get's answer into the record by the record's value type: an
// integer as a 4-byte host word, octets decoded as a collection (type 8)
// or kept (type 5), text behind the two-byte gap (type 4) or kept (type
// 5). False when the answer does not fit the type; the record is then
// unchanged.
bool StoreSnmpAnswer(const SnmpGetAnswer& answer, PMLRequestRecord* record);
// The object id of a record as dotted decimal, one arc a byte; false when
// it is empty, longer than its field or over 63 characters.
bool DottedObjectId(const PMLRequestRecord& record, char* out, size_t capacity);

// A network port: each request is one SNMP get or set.
class CSNMPChannel final : public CIOChannel {
 public:
  CSNMPChannel(const char* port, const char* community, const char* address,
               EnumSNMPAddressType kind);

  int Transact(CIORequest* request) override;
  int ReadStatus(char* buffer, uint32_t capacity, uint32_t* length,
                 const char* remoteShare) override;

  // The primitives the channel calls; tests put a fake in their place.
  using GetFunction = int (*)(const char* address, const char* community, EnumSNMPAddressType kind,
                              const char* suffix, int raw, uint8_t* value, uint32_t capacity,
                              uint32_t* length, int32_t* integer, int* valueKind);
  using SetFunction = int (*)(const char* address, const char* community, EnumSNMPAddressType kind,
                              const char* suffix, int raw, const uint8_t* data, uint32_t length,
                              int32_t integer, int valueKind);
  void SetPrimitives(GetFunction get, SetFunction set) {
    fGet = get;
    fSet = set;
  }

 private:
  char fCommunity[64] = {};
  char fAddress[256] = {};
  EnumSNMPAddressType fKind;
  CSNMPPMLCodec fCodec;
  GetFunction fGet;
  SetFunction fSet;
};

// The channel to another machine's bus; its calls come with the
// inter-bus manager.
class CRemoteChannel : public CIOChannel {
 public:
  CRemoteChannel(const char* machine, const char* protocol);
  const char* Protocol() const { return fProtocol; }
  virtual int RemoteQuery(CQuery* query, uint16_t index, const char* share) = 0;
  virtual int RemoteCall(CIORequest* request) = 0;

 private:
  uint32_t fOne = 1;
  char fProtocol[32] = {};
};

// Kinds 3 and 7: a local channel for the port and the record's printer;
// kinds 4 and 5: an SNMP channel; otherwise null.
CIOChannelRef CreateIOChannel(uint32_t kind, const char* port, const char* community,
                              const char* address, EnumSNMPAddressType addressKind,
                              const DiscoverInfo* info);
