// The maker's SNMP client library as the bus calls it: one client bound to
// one agent, bindings to read or to set, and lists of bindings. SNMPv1; a
// get travels with the read community, a set with the write community.
// Agents are reached on the simulated network only: the machine's table
// HKEY_LOCAL_MACHINE\KvMachine\Network\<host> ("Address" on 127.0.0.0/8,
// "SnmpPort") maps a host name or dotted address to loopback; any other
// host fails at once, without a packet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Kinds of an answer: 1 INTEGER, 8 the unsigned kinds (counter, gauge,
// time ticks, unsigned), 2 OCTET STRING, 4 Opaque; 0 anything else.
enum AsnTypes : int32_t {
  kAsnUnusable = 0,
  kAsnInteger = 1,
  kAsnOctets = 2,
  kAsnOpaque = 4,
  kAsnUnsigned = 8,
};

// 0 is success.
using SnmpResult = int32_t;
inline constexpr SnmpResult kSnmpOk = 0;
inline constexpr SnmpResult kSnmpTimeout = 1;
inline constexpr SnmpResult kSnmpTransportError = 2;
inline constexpr SnmpResult kSnmpUnknownHost = 3;  // not on the simulated network
inline constexpr SnmpResult kSnmpBadObjectId = 4;
inline constexpr SnmpResult kSnmpBadBinding = 5;
inline constexpr SnmpResult kSnmpEmptyList = 6;
// The agent's error status s (1 tooBig ... 5 genErr, and the v2 ones) as
// kSnmpErrorStatus + s.
inline constexpr SnmpResult kSnmpErrorStatus = 0x100;

class CSnmpVarBind {
 public:
  CSnmpVarBind() = default;
  // A binding to read; the id is dotted text with a leading dot.
  explicit CSnmpVarBind(const char* oid);
  // An integer to set (type kAsnInteger).
  CSnmpVarBind(const char* oid, AsnTypes type, int32_t value);
  // An octet string to set (type kAsnOctets).
  CSnmpVarBind(const char* oid, AsnTypes type, const uint8_t* bytes, uint32_t length);

  AsnTypes GetType() const { return fType; }
  int32_t GetInteger() const { return fInteger; }
  // The octets with a NUL behind them.
  const char* GetString() const { return reinterpret_cast<const char*>(fOctets.data()); }
  const uint8_t* GetValue() const { return fOctets.data(); }
  uint32_t GetLength() const { return fLength; }
  const std::string& GetObjectId() const { return fObjectId; }

  // The client's answer into the binding.
  void SetAnswer(AsnTypes type, int32_t integer, const uint8_t* bytes, size_t length);
  // Unusable after a failed request.
  void ClearAnswer() { SetAnswer(kAsnUnusable, 0, nullptr, 0); }

 private:
  std::string fObjectId;
  AsnTypes fType = kAsnUnusable;
  int32_t fInteger = 0;
  std::vector<uint8_t> fOctets = std::vector<uint8_t>(1, 0);
  uint32_t fLength = 0;
};

class CSnmpVarBindList {
 public:
  CSnmpVarBindList() = default;
  explicit CSnmpVarBindList(const CSnmpVarBind& bind) : fBinds{bind} {}
  CSnmpVarBindList& operator=(const CSnmpVarBind& bind) {
    fBinds.assign(1, bind);
    return *this;
  }
  void Add(const CSnmpVarBind& bind) { fBinds.push_back(bind); }
  CSnmpVarBind& operator[](size_t i) { return fBinds[i]; }
  const CSnmpVarBind& operator[](size_t i) const { return fBinds[i]; }
  size_t Count() const { return fBinds.size(); }

 private:
  std::vector<CSnmpVarBind> fBinds;
};

class CSnmpClient {
 public:
  // The agent's address, its read and write communities, the time-out of
  // one try in milliseconds and the retries; the last two are reserved.
  CSnmpClient(const char* address, const char* community, const char* writeCommunity,
              int32_t timeoutMs, int32_t retries, int32_t reserved1, int32_t reserved2);
  ~CSnmpClient();
  CSnmpClient(const CSnmpClient&) = delete;
  CSnmpClient& operator=(const CSnmpClient&) = delete;

  // Fills every binding in list order with the agent's answer.
  SnmpResult Get(CSnmpVarBindList& binds);
  // Sends every binding in one request.
  SnmpResult Set(CSnmpVarBindList& binds);

 private:
  SnmpResult Exchange(CSnmpVarBindList& binds, bool set);

  std::string fAddress;
  std::string fCommunity;
  std::string fWriteCommunity;
  int32_t fTimeoutMs;
  int32_t fRetries;
};

// The loopback address and UDP port of a host of the simulated network;
// false when the host is not in the table or its address is not loopback.
bool KvSimulatedNetworkResolve(const std::string& host, std::string* address, uint16_t* port);

// Requests this process has put on the wire (for tests that show that a
// refused host costs no packet).
size_t KvSnmpPacketsSent();
