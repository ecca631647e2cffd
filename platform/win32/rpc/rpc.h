// The RPC runtime of the stand-in layer: one interface's one procedure
// carried over loopback TCP. A server listens on its machine's own loopback
// address (the machine's entry in the simulated network table) at a dynamic
// port, which the endpoint mapper records in a folder that the simulated
// machines of a test share. A call is one connection: the request and the
// answer travel as frames of a 32-bit little-endian length and at most
// 20,000 bytes. Every connect, read and write has a time-out, a server runs
// at most its maximum of calls at once, it admits loopback peers only and
// tells its procedure the calling machine by the connection's address.
// Only "ncacn_ip_tcp" is offered.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win32/base/windef.h"
#include "platform/win32/system/uuid.h"

using RPC_BINDING_HANDLE = void*;
using RPC_CSTR = unsigned char*;

inline constexpr RPC_STATUS RPC_S_INVALID_STRING_BINDING = 1700;
inline constexpr RPC_STATUS RPC_S_INVALID_BINDING = 1702;
inline constexpr RPC_STATUS RPC_S_PROTSEQ_NOT_SUPPORTED = 1703;
inline constexpr RPC_STATUS RPC_S_ALREADY_LISTENING = 1713;
inline constexpr RPC_STATUS RPC_S_NOT_LISTENING = 1715;
inline constexpr RPC_STATUS RPC_S_NO_BINDINGS = 1718;
inline constexpr RPC_STATUS RPC_S_NO_PROTSEQS = 1719;
inline constexpr RPC_STATUS RPC_S_SERVER_UNAVAILABLE = 1722;
inline constexpr RPC_STATUS RPC_S_SERVER_TOO_BUSY = 1723;
inline constexpr RPC_STATUS RPC_S_CALL_FAILED = 1726;
inline constexpr RPC_STATUS RPC_S_UNKNOWN_IF = 1717;

inline constexpr unsigned RPC_C_LISTEN_MAX_CALLS_DEFAULT = 1234;
inline constexpr unsigned RPC_C_BINDING_MIN_TIMEOUT = 0;
inline constexpr unsigned RPC_C_BINDING_DEFAULT_TIMEOUT = 5;

// The largest request or answer of the procedure.
inline constexpr uint32_t kKvRpcMaxFrame = 20000;

struct RPC_BINDING_VECTOR {
  unsigned long Count;
  RPC_BINDING_HANDLE BindingH[1];
};

// The server's side of the one procedure: the calling machine (empty when
// the caller's address is not in the network table), the request, and the
// answer of at most `capacity` bytes whose length it sets.
using KvRpcServerRoutine = void (*)(const char* caller, const uint8_t* request, uint32_t length,
                                    uint8_t* answer, uint32_t capacity, uint32_t* answerLength);

// An interface: its identity and the routine its calls reach.
struct KvRpcInterface {
  uint8_t fUuid[16];
  uint16_t fMajor;
  uint16_t fMinor;
  KvRpcServerRoutine fRoutine;
};
using RPC_IF_HANDLE = const KvRpcInterface*;

// Server side.
RPC_STATUS RpcServerUseProtseqA(RPC_CSTR protseq, unsigned maxCalls, void* securityDescriptor);
RPC_STATUS RpcServerInqBindings(RPC_BINDING_VECTOR** vector);
RPC_STATUS RpcEpRegisterA(RPC_IF_HANDLE spec, RPC_BINDING_VECTOR* vector, void* objects,
                          RPC_CSTR annotation);
RPC_STATUS RpcEpUnregister(RPC_IF_HANDLE spec, RPC_BINDING_VECTOR* vector, void* objects);
RPC_STATUS RpcServerRegisterIf(RPC_IF_HANDLE spec, void* managerType, void* entryPoints);
RPC_STATUS RpcServerUnregisterIf(RPC_IF_HANDLE spec, void* managerType, unsigned waitForCalls);
// Listens until RpcMgmtStopServerListening (dontWait 0), running at most
// maxCalls calls at once.
RPC_STATUS RpcServerListen(unsigned minCalls, unsigned maxCalls, unsigned dontWait);
RPC_STATUS RpcMgmtStopServerListening(RPC_BINDING_HANDLE binding);
RPC_STATUS RpcBindingVectorFree(RPC_BINDING_VECTOR** vector);

// Client side.
RPC_STATUS RpcStringBindingComposeA(RPC_CSTR object, RPC_CSTR protseq, RPC_CSTR address,
                                    RPC_CSTR endpoint, RPC_CSTR options, RPC_CSTR* binding);
// The string binding is freed with RpcStringFreeA.
RPC_STATUS RpcBindingFromStringBindingA(RPC_CSTR text, RPC_BINDING_HANDLE* binding);
RPC_STATUS RpcBindingFree(RPC_BINDING_HANDLE* binding);
RPC_STATUS RpcMgmtSetComTimeout(RPC_BINDING_HANDLE binding, unsigned timeout);
RPC_STATUS RpcMgmtSetCancelTimeout(long seconds);
// The procedure's client stub: sends the request to the interface's server
// on the binding's machine and receives the answer (at most capacity
// bytes). A failure of the transport is a failed status.
RPC_STATUS KvRpcCall(RPC_BINDING_HANDLE binding, RPC_IF_HANDLE spec, const uint8_t* request,
                     uint32_t length, uint8_t* answer, uint32_t capacity, uint32_t* answerLength);

// The time-out of each connect, read and write (milliseconds; tests shorten it).
void KvRpcSetIoTimeout(uint32_t milliseconds);
uint32_t KvRpcIoTimeout();
// The folder the endpoint mapper keeps its entries in: KV_RPC_DIR (the
// folder the machines of a test share), else "rpc" in the machine's folder
// (KV_MACHINE_DIR), else a folder of the process's own.
std::string KvRpcEndpointFolder();
