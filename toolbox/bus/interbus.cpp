// The inter-bus manager, the remote channel and the server's dispatch.
#include "toolbox/bus/interbus.h"

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "platform/outside/kvcommon.h"
#include "platform/win32/base/kernel.h"
#include "platform/win32/rpc/rpc.h"
#include "platform/win32/rpc/service.h"
#include "platform/win32/system/verinfo.h"
#include "platform/win32/thread/synch.h"
#include "platform/win32/thread/synchansi.h"
#include "support/lebytes.h"
#include "toolbox/bus/bus.h"
#include "toolbox/bus/busmanager.h"
#include "toolbox/bus/context.h"
#include "toolbox/bus/iochannel.h"
#include "toolbox/bus/querytable.h"

namespace {

// Carries toolbox requests between machines through a single RPC procedure, in both directions.
// Outgoing, RemoteQuery packs a fixed-size request, Submit queues it with the manager, and
// Transact makes the RPC call for such a request and puts the answer in its data. Incoming, the
// manager's server thread listens, and ServerRoutine passes each call through DispatchRemoteCall
// to RunOperation, which works on the Bus. The manager owns the queue, the thread and its events;
// Start has to come before Enqueue, and Stop ends the thread before anything it uses is released.
constexpr const char* kProtocols[] = {"ncacn_ip_tcp", "ncacn_nb_nb", "ncacn_nb_tcp", "ncacn_spx",
                                      "ncacn_http"};
constexpr char kNetworkPrinters[] = "KV_Network_Printers";
constexpr unsigned kMaxCalls = 20;
constexpr int kServiceTries = 60;
constexpr DWORD kServiceWait = 1000;
constexpr uint32_t kRemoteStatusQuery = 136;
constexpr uint32_t kStatusRecordSize = 262;

// The one procedure's interface.
void ServerRoutine(const char* caller, const uint8_t* request, uint32_t length, uint8_t* answer,
                   uint32_t capacity, uint32_t* answerLength);
// Both ends use this one object: Transact names it in the call and Serve registers it. Two
// machines reach each other only while their values agree.
constexpr KvRpcInterface kInterface = {{0x6b, 0x76, 0x62, 0x75, 0x73, 0x2d, 0x69, 0x74, 0x62, 0x01,
                                        0x00, 0x00, 0x4b, 0x56, 0x43, 0x34},
                                       1,
                                       0,
                                       &ServerRoutine};

std::mutex sInstanceMutex;
CInterBusManager* sInstance = nullptr;
// One remote call in the process at a time.
std::mutex sCallMutex;
bool sCallBusy = false;

// A text field read within its width, never past it.
std::string Field(const uint8_t* at, size_t width) {
  const char* text = reinterpret_cast<const char*>(at);
  return std::string(text, strnlen(text, width));
}

// Copies at most width - 1 bytes, so the field always ends in a zero: a field of 128 takes 127
// characters and cuts the rest. A null text leaves the field empty.
void PutField(uint8_t* at, size_t width, const char* text) {
  std::memset(at, 0, width);
  if (text) std::memcpy(at, text, std::min(std::strlen(text), width - 1));
}

// Compares without regard to case. An empty or null name on either side matches nothing, so a call
// without a known caller fails this check.
bool SameMachine(const std::string& a, const char* b) {
  return !a.empty() && b && *b && strcasecmp(a.c_str(), b) == 0;
}

// The operation of one valid RemoteRequest: its success and data set.
void RunOperation(const char* caller, uint32_t allowed, uint8_t* inner) {
  const uint32_t operation = LoadU32(inner);
  const uint32_t length = LoadU32(inner + kRemoteDataLengthOffset);
  uint8_t* data = inner + kRemoteDataOffset;
  Bus* bus = Bus::Instance();
  // What the peer claims is never taken over: success and data length are
  // the server's own.
  StoreU32(inner + 8, 0);
  StoreU32(inner + kRemoteDataLengthOffset, 0);
  // From here on, each early return leaves the answer as a refusal, with success 0 and no data.
  if (!bus) return;
  uint32_t success = 0;
  switch (operation) {
    case kRemoteOperationQuery: {
      if (length != kRemoteQueryPayloadSize) return;
      // The payload holds the id at 0, the record size at 4 and the share name in 128 bytes from
      // 8, as RemoteQuery writes it.
      const uint32_t id = LoadU32(data);
      const uint32_t size = LoadU32(data + 4);
      const std::string share = Field(data + 8, 128);
      // Only the printer status queries, and only in their own size: the
      // peer's word allocates nothing.
      const QueryRow* row =
          id >= 100 && id <= 199 ? FindQueryRow(static_cast<uint16_t>(id)) : nullptr;
      if (!row || row->fSize != size || size > kRemoteDataCapacity || share.empty()) return;
      const uint32_t ticket = bus->GetTicketFromLocalShare(share.c_str());
      if (!ticket) return;
      // The query fills a separate buffer, so a failed one leaves nothing half written in the
      // answer, and its data length stays 0.
      std::vector<uint8_t> record(size);
      if (bus->QueryPrinter(ticket, static_cast<uint16_t>(id), 0, record.data(), size)) {
        std::memcpy(data, record.data(), size);
        StoreU32(inner + kRemoteDataLengthOffset, size);
        success = 1;
      }
      bus->ClearTicket(ticket);
      break;
    }
    case kRemoteOperationEvents: {
      if (length != kRemoteEventPayloadSize) return;
      const uint32_t sub = LoadU32(data) & 0xFFFF;
      const std::string share = Field(data + 8, 128);
      // Two names of 128 bytes follow the 8-byte head: the share at 8, the serving machine at 136,
      // and then the encoded record at 264.
      const std::string serving = Field(data + 136, 128);
      // Only the machine that serves the printer forwards its events.
      if (!SameMachine(serving, caller) || share.empty()) return;
      EventData record{};
      // A record that does not decode is not refused at once, because sub-operation 3 clears the
      // list and needs none. The others answer 0 without it.
      const bool decoded = DecodeEventData(data + 264, kEventDataSize, &record);
      const uint32_t ticket = bus->GetTicketFromRemoteShare(share.c_str(), serving.c_str());
      if (!ticket) return;
      int result = 0;
      switch (sub) {
        case 1:
          result = decoded ? bus->AddEvent(ticket, record.fType, &record, kEventDataSize) : 0;
          break;
        case 2:
          result = decoded ? bus->DeleteEvent(ticket, record.fType) : 0;
          break;
        case 3:
          result = bus->ClearEventList(ticket);
          break;
        case 4:
          result = decoded ? bus->RespondToEvent(ticket, &record, kEventDataSize) : 0;
          break;
        default:
          break;
      }
      success = result ? 1 : 0;
      bus->ClearTicket(ticket);
      break;
    }
    case kRemoteOperationTrap: {
      if (length != kRemoteTrapPayloadSize) return;
      const uint32_t enable = LoadU32(data);
      const uint32_t mask = LoadU32(data + 4);
      const std::string share = Field(data + 8, 128);
      const std::string machine = Field(data + 136, 128);
      const std::string protocol = Field(data + 264, 32);
      // A bus calls back only the machine that asked, and only on a
      // protocol this machine allows.
      if (!SameMachine(machine, caller) || !(ProtocolBit(protocol.c_str()) & allowed) ||
          share.empty())
        return;
      const uint32_t ticket = bus->GetTicketFromLocalShare(share.c_str());
      if (!ticket) return;
      // No local receiver is given; the registration is known by machine, protocol and share
      // instead, so a disable must name the same three as its enable.
      const int result = enable
                             ? bus->EnableTrap(ticket, nullptr, 0, nullptr, mask, machine.c_str(),
                                               protocol.c_str(), share.c_str())
                             : bus->DisableTrap(ticket, nullptr, 0, nullptr, mask, machine.c_str(),
                                                protocol.c_str(), share.c_str());
      success = result ? 1 : 0;
      bus->ClearTicket(ticket);
      break;
    }
    default:
      break;
  }
  StoreU32(inner + 8, success);
}

void ServerRoutine(const char* caller, const uint8_t* request, uint32_t length, uint8_t* answer,
                   uint32_t capacity, uint32_t* answerLength) {
  // Without a manager the mask is 0, which no protocol matches, so trap registrations are refused
  // while queries and events are still handled.
  CInterBusManager* manager = CInterBusManager::Current();
  *answerLength = DispatchRemoteCall(caller, manager ? manager->ProtocolMask() : 0, request, length,
                                     answer, capacity);
}

// The RPC runtime's file forbids the NetBIOS sequence in version 4.71 past
// build 2900.
bool NetBiosAllowedByRuntime() {
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeA("RPCRT4.DLL", &handle);
  // A version that cannot be read counts as allowed, here and at the checks below.
  if (size == 0) return true;
  std::vector<uint8_t> block(size);
  if (!GetFileVersionInfoA("RPCRT4.DLL", 0, size, block.data())) return true;
  void* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(block.data(), "\\", &value, &length) || length < sizeof(VS_FIXEDFILEINFO))
    return true;
  const auto* info = static_cast<const VS_FIXEDFILEINFO*>(value);
  // The version is packed in 16-bit halves: 4.71 with build 3000 has 0x00040047 in the upper word
  // pair and 3000 in the top half of the lower one, and is refused. Build 2900 itself still
  // passes, and so does 4.72.
  const uint32_t a = info->dwFileVersionMS >> 16, b = info->dwFileVersionMS & 0xFFFF;
  const uint32_t c = info->dwFileVersionLS >> 16;
  return !(a == 4 && b == 71 && c > 2900);
}

// Only a state that was actually read and is not running answers false. If the service manager or
// the service cannot be opened, or the state cannot be queried, the service is taken to run.
bool RpcServiceRuns() {
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (!manager) return true;
  SC_HANDLE service = OpenServiceA(manager, "RpcSs", SERVICE_QUERY_STATUS);
  bool runs = true;
  if (service) {
    SERVICE_STATUS status{};
    if (QueryServiceStatus(service, &status)) runs = status.dwCurrentState == SERVICE_RUNNING;
    CloseServiceHandle(service);
  }
  CloseServiceHandle(manager);
  return runs;
}

}  // namespace

// The bit is the name's position in kProtocols, so ncacn_ip_tcp gives 1, ncacn_nb_nb 2 and
// ncacn_http 16. Reordering the table would change every mask. An unknown or null name gives 0,
// and the match is case-sensitive.
uint32_t ProtocolBit(const char* protocol) {
  if (!protocol) return 0;
  for (uint32_t i = 0; i < 5; ++i)
    if (std::strcmp(protocol, kProtocols[i]) == 0) return 1u << i;
  return 0;
}

// Takes exactly one bit; a combined mask such as 3 matches no entry and gives the empty string.
const char* ProtocolName(uint32_t bit) {
  for (uint32_t i = 0; i < 5; ++i)
    if (bit == 1u << i) return kProtocols[i];
  return "";
}

std::vector<uint8_t> PackRemoteRequest(uint32_t operation, const uint8_t* payload, uint32_t size) {
  std::vector<uint8_t> out(kRemoteRequestSize, 0);
  // A longer payload is cut to the capacity, and the stored length is the cut one. The request
  // always has its full fixed size, with zeros behind the payload.
  size = std::min(size, kRemoteDataCapacity);
  StoreU32(out.data(), operation);
  if (payload && size) std::memcpy(out.data() + kRemoteDataOffset, payload, size);
  StoreU32(out.data() + kRemoteDataLengthOffset, size);
  return out;
}

RemoteAnswer ReadRemoteAnswer(const uint8_t* bytes, uint32_t length) {
  RemoteAnswer answer;
  if (!bytes || length != kRemoteRequestSize) return answer;
  const uint32_t data = LoadU32(bytes + kRemoteDataLengthOffset);
  // This bound lets callers copy fLength bytes from fData without checking again. fData points
  // into the given bytes, so the answer is usable only as long as they are.
  if (data > kRemoteDataCapacity) return answer;
  answer.fValid = true;
  answer.fSuccess = LoadU32(bytes + 8);
  answer.fData = bytes + kRemoteDataOffset;
  answer.fLength = data;
  return answer;
}

uint32_t DispatchRemoteCall(const char* caller, uint32_t allowed, const uint8_t* call,
                            uint32_t length, uint8_t* answer, uint32_t capacity) {
  // A return of 0 means that no answer was written. A call with the right frame gets a full-sized
  // answer, even when the operation in it is refused.
  if (!call || !answer || length != kRemoteCallSize || capacity < kRemoteCallSize) return 0;
  if (LoadU32(call) != kRemoteCallKind) return 0;
  std::memcpy(answer, call, kRemoteCallSize);
  // The answer starts as a copy of the call, which RunOperation then edits in place. What follows
  // the request is zeroed, so the caller's trailing bytes are not sent back.
  std::memset(answer + 8 + kRemoteRequestSize, 0, kRemoteCallSize - 8 - kRemoteRequestSize);
  if (LoadU32(call + 4) == kRemoteRequestSize) {
    RunOperation(caller ? caller : "", allowed, answer + 8);
  } else {
    // The first 8 skips the call's head, the second leads to the success field within the request.
    StoreU32(answer + 8 + 8, 0);
    StoreU32(answer + 8 + kRemoteDataLengthOffset, 0);
  }
  return kRemoteCallSize;
}

// --- Remote channel -------------------------------------------------------

CRpcRemoteChannel::CRpcRemoteChannel(const char* machine, const char* protocol)
    : CRemoteChannel(machine, protocol) {}

int CRpcRemoteChannel::Submit(CIORequest* request) {
  CInterBusManager* manager = CInterBusManager::Current();
  // Being queued is not enough: the request must also carry a nonzero result. Without a manager
  // nothing is sent; Current does not create one.
  return request && manager && manager->Enqueue(request) == 1 && request->Result() != 0 ? 1 : 0;
}

int CRpcRemoteChannel::Transact(CIORequest* request) {
  if (!request || request->Length() != kRemoteRequestSize) return 0;
  const std::string machine = Name();
  const char* protocol = Protocol();
  if (strcasecmp(machine.c_str(), kNetworkPrinters) == 0) return 0;
  // On the two NetBIOS protocols a name of 14 characters passes and one of 15 is refused before
  // any binding is made.
  if ((std::strcmp(protocol, "ncacn_nb_nb") == 0 || std::strcmp(protocol, "ncacn_nb_tcp") == 0) &&
      machine.size() >= 15)
    return 0;
  {
    std::lock_guard<std::mutex> lock(sCallMutex);
    // A second call fails at once instead of waiting, because the mutex covers only the flag and
    // not the whole exchange.
    if (sCallBusy) return 0;
    sCallBusy = true;
  }
  std::vector<uint8_t> call(kRemoteCallSize, 0), answer(kRemoteCallSize, 0);
  StoreU32(call.data(), kRemoteCallKind);
  StoreU32(call.data() + 4, kRemoteRequestSize);
  std::memcpy(call.data() + 8, request->Data(), kRemoteRequestSize);
  int result = 0;
  RPC_CSTR text = nullptr;
  RPC_BINDING_HANDLE binding = nullptr;
  // No endpoint is named, so the RPC runtime has to find it through the endpoint mapper on the
  // other machine, where Serve registers it.
  if (RpcStringBindingComposeA(nullptr, reinterpret_cast<RPC_CSTR>(const_cast<char*>(protocol)),
                               reinterpret_cast<RPC_CSTR>(const_cast<char*>(machine.c_str())),
                               nullptr, nullptr, &text) == RPC_S_OK &&
      RpcBindingFromStringBindingA(text, &binding) == RPC_S_OK) {
    RpcMgmtSetComTimeout(binding, RPC_C_BINDING_MIN_TIMEOUT);
    if (CSGetOSVersion() == 3) RpcMgmtSetCancelTimeout(1);
    uint32_t got = 0;
    // The answer is checked as the server checks a request.
    if (KvRpcCall(binding, &kInterface, call.data(), kRemoteCallSize, answer.data(),
                  kRemoteCallSize, &got) == RPC_S_OK &&
        got == kRemoteCallSize && LoadU32(answer.data()) == kRemoteCallKind &&
        LoadU32(answer.data() + 4) == kRemoteRequestSize) {
      const RemoteAnswer inner = ReadRemoteAnswer(answer.data() + 8, kRemoteRequestSize);
      // The answer replaces the request's own data, which is where RemoteQuery reads it. A valid
      // answer is stored even if it reports no success; only the result tells the two apart.
      if (inner.fValid && request->SetData(answer.data() + 8, kRemoteRequestSize))
        result = inner.fSuccess ? 1 : 0;
    }
  }
  if (text) RpcStringFreeA(&text);
  if (binding) RpcBindingFree(&binding);
  // Once the flag is set, every path has to reach this point. A return added above would leave the
  // flag set and make all later calls fail.
  std::lock_guard<std::mutex> lock(sCallMutex);
  sCallBusy = false;
  return result;
}

int CRpcRemoteChannel::RemoteQuery(CQuery* query, uint16_t, const char* share) {
  if (!query || !query->Buffer()) return 0;
  uint8_t payload[kRemoteQueryPayloadSize] = {};
  StoreU32(payload, query->Id());
  StoreU32(payload + 4, query->Size());
  PutField(payload + 8, 128, share);
  const auto packed = PackRemoteRequest(kRemoteOperationQuery, payload, sizeof payload);
  int ok = 0;
  // The request lives in this stack frame and is read right after Submit, so the queue must be
  // done with it by then.
  CIORequest request(packed.data(), kRemoteRequestSize, kRemoteRequestBuffer, this, nullptr,
                     nullptr, &ok);
  if (!ok || !Submit(&request)) return 0;
  const RemoteAnswer answer = ReadRemoteAnswer(request.Data(), request.Length());
  // The length has to equal the query's size, so the copy fills the buffer exactly. On any failure
  // the buffer keeps its old content.
  if (!answer.fValid || !answer.fSuccess || answer.fLength != query->Size()) return 0;
  std::memcpy(query->Buffer(), answer.fData, answer.fLength);
  return 1;
}

int CRpcRemoteChannel::ReadStatus(char* buffer, uint32_t capacity, uint32_t* length,
                                  const char* remoteShare) {
  if (length) *length = 0;
  const QueryRow* row = FindQueryRow(kRemoteStatusQuery);
  if (!buffer || capacity == 0 || !row) return 0;
  CQuery query(*row);
  if (!query.Buffer() || query.Size() != kStatusRecordSize || !RemoteQuery(&query, 0, remoteShare))
    return 0;
  // The record has its text from byte 1, at most 256 bytes, and the text's length at byte 258.
  // Requiring less than the capacity leaves room for the terminator: a buffer of 100 takes up to
  // 99 characters.
  const uint16_t got = LoadU16(query.Buffer() + 258);
  if (got != 0 && got < capacity && got <= 256) {
    std::memcpy(buffer, query.Buffer() + 1, got);
    buffer[got] = '\0';
    if (length) *length = got;
  }
  // The status was read, even if its text was empty or too long. The buffer is then untouched and
  // the length is 0, so callers should look at the length.
  return 1;
}

CRemoteChannel* CreateRemoteChannel(uint32_t kind, const char* machine, const char* protocol) {
  if (kind != eStatus_Remote || !machine || !protocol) return nullptr;
  // The caller owns the channel; the result is null when there is no memory for it.
  return new (std::nothrow) CRpcRemoteChannel(machine, protocol);
}

// --- Manager --------------------------------------------------------------

CInterBusManager::CInterBusManager() = default;

CInterBusManager::~CInterBusManager() { Stop(); }

CInterBusManager* CInterBusManager::Instance() {
  std::lock_guard<std::mutex> lock(sInstanceMutex);
  if (!sInstance) sInstance = new (std::nothrow) CInterBusManager();
  return sInstance;
}

// Unlike Instance, this never creates the manager, so a call arriving after DeleteInstance cannot
// bring it back.
CInterBusManager* CInterBusManager::Current() {
  std::lock_guard<std::mutex> lock(sInstanceMutex);
  return sInstance;
}

void CInterBusManager::DeleteInstance() {
  CInterBusManager* manager;
  {
    std::lock_guard<std::mutex> lock(sInstanceMutex);
    manager = sInstance;
    sInstance = nullptr;
  }
  // Deleting happens outside the lock because the destructor waits for the server thread, and a
  // call still being served takes the same lock in Current. Holding it here could block both for
  // good.
  delete manager;
}

int CInterBusManager::IsRunning() const {
  return fStarted && fListening && fQueue && fQueue->IsRunning() ? 1 : 0;
}

size_t CInterBusManager::QueueCount() const { return fQueue ? fQueue->QueueCount() : 0; }

int CInterBusManager::Start() {
  if (IsRunning()) return 1;
  Bus* bus = Bus::Instance();
  if (!bus) return 0;
  const uint16_t preferred = bus->INIReadInt("itb_preferred", 0);
  // Settings out of range are written back as 0: a preference other than 0 or 1, and a timeout
  // above 9.
  if (preferred != 0 && preferred != 1) bus->INIWriteInt("itb_preferred", 0);
  if (bus->INIReadInt("itb_timeout", 0) > 9) bus->INIWriteInt("itb_timeout", 0);
  uint32_t mask = 0;
  if (bus->INIReadInt("itb_nb_nb", 1) != 0 && NetBiosAllowedByRuntime()) mask |= kProtocolNbNb;
  if (bus->INIReadInt("itb_ip_tcp", 1) != 0) mask |= kProtocolIpTcp;

  // Clears what an earlier, partly failed start left behind, before its handles are overwritten.
  Stop();
  fServerStarted = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  // This event is manual-reset, so it stays set once signalled: Serve looks at it in the service
  // wait and again before listening. The start event resets itself, as only Start waits for it.
  fStopEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  fQueue = new (std::nothrow) CBusManager();
  if (!fServerStarted || !fStopEvent || !fQueue) {
    Stop();
    return 0;
  }
  fStarted = true;
  fMask = mask;
  fServiceTries = 0;
  fServerThread = CreateThread(nullptr, 0, &CInterBusManager::ServerThread, this, 0, nullptr);
  if (!fServerThread || !fQueue->Start()) return 0;
  // The wait has no limit, so every path through Serve must set this event, failures included.
  WaitForSingleObject(fServerStarted, INFINITE);
  // If no protocol could be served this answers 0, but the queue keeps running and Enqueue still
  // takes outgoing requests.
  return IsRunning();
}

DWORD CInterBusManager::ServerThread(LPVOID self) {
  auto* manager = static_cast<CInterBusManager*>(self);
  manager->Serve(manager->fMask);
  return 0;
}

void CInterBusManager::Serve(uint32_t mask) {
  if (CSGetOSVersion() == 3) {
    bool runs = false;
    // Up to 60 tries with a second between them, so Start may block for about a minute. A stop
    // request ends the wait early, and without the service no protocol is registered.
    for (int i = 0; i < kServiceTries && !runs; ++i) {
      ++fServiceTries;
      runs = RpcServiceRuns();
      if (!runs && WaitForSingleObject(fStopEvent, kServiceWait) == WAIT_OBJECT_0) break;
    }
    if (!runs) mask = 0;
  }
  uint32_t registered = 0;
  for (uint32_t bit = 1; bit <= 16; bit <<= 1) {
    if (!(mask & bit)) continue;
    // No security descriptor: the transport itself admits loopback peers
    // only, and no null access list lets every caller in.
    if (RpcServerUseProtseqA(reinterpret_cast<RPC_CSTR>(const_cast<char*>(ProtocolName(bit))),
                             kMaxCalls, nullptr) == RPC_S_OK)
      registered |= bit;
  }
  // The mask shrinks from the protocols asked for to those the runtime accepted.
  fMask = registered;
  if (!registered) {
    SetEvent(fServerStarted);
    return;
  }
  RPC_BINDING_VECTOR* bindings = nullptr;
  bool endpoints = false;
  bool listening = RpcServerInqBindings(&bindings) == RPC_S_OK;
  // Kept apart from listening, so that the cleanup removes the endpoints even when a later step
  // fails.
  if (listening && bindings && bindings->Count)
    endpoints = listening = RpcEpRegisterA(&kInterface, bindings, nullptr, nullptr) == RPC_S_OK;
  listening = listening && RpcServerRegisterIf(&kInterface, nullptr, nullptr) == RPC_S_OK;
  if (listening && WaitForSingleObject(fStopEvent, 0) != WAIT_OBJECT_0) {
    fListening = 1;
    // Signalled before listening because RpcServerListen returns only once listening is stopped;
    // afterwards would leave Start waiting. fListening is set first, since Start checks it as soon
    // as it wakes.
    SetEvent(fServerStarted);
    RpcServerListen(1, kMaxCalls, 0);
  } else {
    SetEvent(fServerStarted);
  }
  fListening = 0;
  RpcServerUnregisterIf(&kInterface, nullptr, 0);
  if (endpoints) RpcEpUnregister(&kInterface, bindings, nullptr);
  if (bindings) RpcBindingVectorFree(&bindings);
}

int CInterBusManager::Enqueue(CIORequest* request) {
  return fQueue && fStarted ? fQueue->Enqueue(request) : 0;
}

int CInterBusManager::Stop() {
  // Set before anything else, so that a server thread still waiting for the service or about to
  // listen gives up by itself.
  if (fStopEvent) SetEvent(fStopEvent);
  // The handles go only once the server thread has ended (a stop asked for
  // before its listening began ends that at once).
  if (fServerThread && WaitForSingleObject(fServerThread, 0) != WAIT_OBJECT_0) {
    RpcMgmtStopServerListening(nullptr);
    WaitForSingleObject(fServerThread, INFINITE);
  }
  if (fQueue) {
    fQueue->Stop(0);
    delete fQueue;
    fQueue = nullptr;
  }
  // Each handle is nulled once closed, which makes a repeated Stop harmless: Start and the
  // destructor both call it whatever the state.
  for (HANDLE* h : {&fServerThread, &fServerStarted, &fStopEvent})
    if (*h) {
      CloseHandle(*h);
      *h = nullptr;
    }
  fStarted = false;
  fListening = 0;
  return 1;
}
