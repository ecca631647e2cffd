// Remote status between buses: the inter-bus manager carries this
// machine's remote calls (queries, event forwards, trap registrations) one
// at a time over RPC, and serves the same calls for other machines by
// running the bus's own operations. Every call is one RemoteCallBuffer:
//
//   RemoteCallBuffer (10,008 bytes) = kind u32 (2) | inner size u32 (6016)
//                                   | RemoteRequest | 3,984 bytes of zeros
//   RemoteRequest (6,016 bytes)     = operation u32 | parameter u32 (0)
//                                   | success u32 | data[6000] | data length u32
//
// Payloads: a query (136 bytes) = id u32 | record size u32 | share[128];
// an event operation (560) = sub-operation u32 | word u32 | share[128]
// | serving machine[128] | EventData; a trap registration (296) = enable
// u32 | mask u32 | share[128] | requesting machine[128] | protocol[32].
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/win32/base/windef.h"
#include "toolbox/bus/iochannels.h"
#include "toolbox/bus/mechanisms.h"

class CBusManager;
class CIORequest;

inline constexpr uint32_t kRemoteCallSize = 10008;
inline constexpr uint32_t kRemoteCallKind = 2;
inline constexpr uint32_t kRemoteDataOffset = 12;
inline constexpr uint32_t kRemoteDataCapacity = 6000;
inline constexpr uint32_t kRemoteDataLengthOffset = 6012;
inline constexpr uint32_t kRemoteQueryPayloadSize = 136;
inline constexpr uint32_t kRemoteEventPayloadSize = 560;

enum RemoteOperation : uint32_t {
  kRemoteOperationQuery = 0,
  kRemoteOperationEvents = 1,
  kRemoteOperationTrap = 7,
};

// The protocol sequences by bit; the manager offers only the first two.
inline constexpr uint32_t kProtocolIpTcp = 1;
inline constexpr uint32_t kProtocolNbNb = 2;
// The bit of a protocol sequence's name, 0 for none of the five.
uint32_t ProtocolBit(const char* protocol);
const char* ProtocolName(uint32_t bit);

// A RemoteRequest of the operation carrying the payload (at most 6,000
// bytes).
std::vector<uint8_t> PackRemoteRequest(uint32_t operation, const uint8_t* payload, uint32_t size);

// A RemoteRequest as it came back: valid only when it is exactly 6,016
// bytes and its data length fits its data.
struct RemoteAnswer {
  bool fValid = false;
  uint32_t fSuccess = 0;
  const uint8_t* fData = nullptr;
  uint32_t fLength = 0;
};
RemoteAnswer ReadRemoteAnswer(const uint8_t* bytes, uint32_t length);

// The server's answer to one call of the calling machine: 0 bytes for a
// call that is not one whole RemoteCallBuffer of kind 2, else the whole
// buffer with the operation's success and data. `allowed` is the protocol
// mask this machine calls back on.
uint32_t DispatchRemoteCall(const char* caller, uint32_t allowed, const uint8_t* call,
                            uint32_t length, uint8_t* answer, uint32_t capacity);

// The channel to another machine's bus over RPC.
class CRpcRemoteChannel : public CRemoteChannel {
 public:
  CRpcRemoteChannel(const char* machine, const char* protocol);

  // Queues the request on the inter-bus manager.
  int Submit(CIORequest* request) override;
  // The remote call itself (on the manager's worker).
  int Transact(CIORequest* request) override;
  int ReadStatus(char* buffer, uint32_t capacity, uint32_t* length,
                 const char* remoteShare) override;
  int RemoteQuery(CQuery* query, uint16_t index, const char* share) override;
  int RemoteCall(CIORequest* request) override { return Transact(request); }
};

// A remote channel for kind 6 (eStatus_Remote), else null.
CRemoteChannel* CreateRemoteChannel(uint32_t kind, const char* machine, const char* protocol);

class CInterBusManager {
 public:
  static CInterBusManager* Instance();
  static CInterBusManager* Current();
  // Stops a running manager, empties its queue and frees it.
  static void DeleteInstance();

  // Reads the settings, starts the server and the worker; 1 only when the
  // server listens and the worker runs.
  int Start();
  // Stops listening and the worker and waits for both threads to end
  // before their handles go; always 1.
  int Stop();
  // Runs a copy of the request on the worker as the bus manager does.
  int Enqueue(CIORequest* request);

  int IsRunning() const;
  // Remote calls queued and not yet ended.
  size_t QueueCount() const;
  // The protocol sequences the server registered.
  uint32_t ProtocolMask() const { return fMask; }
  // How often the server asked whether "RpcSs" runs (for tests).
  int ServiceTries() const { return fServiceTries; }

 private:
  CInterBusManager();
  ~CInterBusManager();
  static DWORD ServerThread(LPVOID self);
  void Serve(uint32_t mask);

  CBusManager* fQueue = nullptr;
  HANDLE fServerThread = nullptr;
  HANDLE fServerStarted = nullptr;
  HANDLE fStopEvent = nullptr;
  uint32_t fMask = 0;
  int fListening = 0;
  int fServiceTries = 0;
  bool fStarted = false;
};
