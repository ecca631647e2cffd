// The RPC runtime over loopback TCP (see rpc.h).
#include "platform/win32/rpc/rpc.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/base/kernel.h"
#include "platform/win32/base/sysinfo.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/thread/synch.h"
#include "platform/win32/thread/synchansi.h"

namespace {

constexpr char kTcp[] = "ncacn_ip_tcp";
constexpr char kNetworkKey[] = "KvMachine\\Network";

// Milliseconds allowed for each wait on a socket, not for a whole call; a frame that arrives in
// pieces gets the allowance anew for each piece.
std::atomic<uint32_t> sIoTimeout{5000};

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Accepts any dotted IPv4 address whose first byte is 127, so that several hosts can have loopback
// addresses of their own; host names and other text are refused.
bool IsLoopback(const std::string& dotted) {
  in_addr a{};
  return inet_pton(AF_INET, dotted.c_str(), &a) == 1 && (ntohl(a.s_addr) >> 24) == 127;
}

// A host's loopback address in the simulated network table.
bool Resolve(const std::string& host, std::string* address) {
  // The host becomes a subkey name; a backslash in it would reach a deeper key, so it is refused.
  if (host.empty() || host.size() > 255 || host.find('\\') != std::string::npos) return false;
  const std::u16string key = KvFromUtf8(std::string(kNetworkKey) + "\\" + host);
  HKEY opened = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS)
    return false;
  WCHAR text[64] = {};
  // Leaves the last WCHAR out of the size given, 128 - 2 = 126 bytes, so the zero-filled text
  // keeps a NUL even if the value has none.
  DWORD type = 0, size = sizeof text - sizeof(WCHAR);
  const bool found = RegQueryValueExW(opened, u"Address", nullptr, &type,
                                      reinterpret_cast<BYTE*>(text), &size) == ERROR_SUCCESS &&
                     type == REG_SZ;
  RegCloseKey(opened);
  if (!found) return false;
  const std::string dotted = KvToUtf8(KvWide(text));
  if (!IsLoopback(dotted)) return false;
  *address = dotted;
  return true;
}

// The host of the table at an address; empty when none is.
std::string HostAt(const std::string& address) {
  HKEY table = nullptr;
  const std::u16string key = KvFromUtf8(kNetworkKey);
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &table) != ERROR_SUCCESS)
    return "";
  std::string host;
  for (DWORD i = 0;; ++i) {
    WCHAR name[256] = {};
    DWORD chars = 255;
    if (RegEnumKeyExW(table, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    const std::string candidate = KvToUtf8(KvWide(name));
    std::string at;
    if (Resolve(candidate, &at) && at == address) {
      host = candidate;
      break;
    }
  }
  RegCloseKey(table);
  return host;
}

std::string ComputerName() {
  WCHAR name[64] = {};
  DWORD chars = 63;
  return GetComputerNameW(name, &chars) ? KvToUtf8(KvWide(name)) : "";
}

// This machine's own loopback address.
std::string OwnAddress() {
  std::string address;
  return Resolve(ComputerName(), &address) ? address : "127.0.0.1";
}

// Lower case makes "ALPHA" and "alpha" share one file, as registry key names ignore case too.
std::filesystem::path EndpointFile(const std::string& machine) {
  return std::filesystem::path(KvRpcEndpointFolder()) / (Lower(machine) + ".ep");
}

// Answers 1 for a hang-up or error as well, so that the send or recv that follows reports it; 0
// covers a timeout and a failed poll.
int Wait(int fd, short events, uint32_t timeout) {
  pollfd p{fd, events, 0};
  for (;;) {
    const int n = poll(&p, 1, static_cast<int>(timeout));
    if (n < 0 && errno == EINTR) continue;
    return n > 0 && (p.revents & (events | POLLHUP | POLLERR)) ? 1 : 0;
  }
}

bool WriteAll(int fd, const uint8_t* data, size_t size, uint32_t timeout) {
  while (size) {
    if (!Wait(fd, POLLOUT, timeout)) return false;
    // Without MSG_NOSIGNAL a peer that has closed would raise SIGPIPE, which ends the process by
    // default.
    const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool ReadAll(int fd, uint8_t* data, size_t size, uint32_t timeout) {
  while (size) {
    if (!Wait(fd, POLLIN, timeout)) return false;
    const ssize_t n = recv(fd, data, size, 0);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// A frame is a 4-byte little-endian length and then the bytes: 300 goes out as 44, 1, 0, 0. An
// empty frame is the length alone.
bool WriteFrame(int fd, const uint8_t* data, uint32_t length) {
  const uint8_t head[4] = {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                           static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 24)};
  return WriteAll(fd, head, 4, sIoTimeout) && WriteAll(fd, data, length, sIoTimeout);
}

// A frame of at most `capacity` bytes; a longer one fails the call.
bool ReadFrame(int fd, uint8_t* data, uint32_t capacity, uint32_t* length) {
  uint8_t head[4];
  if (!ReadAll(fd, head, 4, sIoTimeout)) return false;
  // The top byte is widened before the shift; as an int, a value of 128 or more would run into the
  // sign bit.
  const uint32_t n = head[0] | head[1] << 8 | head[2] << 16 | static_cast<uint32_t>(head[3]) << 24;
  // Checked before any of the body is read, so a length sent by the peer can't carry the read
  // beyond the buffer.
  if (n > kKvRpcMaxFrame || n > capacity) return false;
  if (!ReadAll(fd, data, n, sIoTimeout)) return false;
  *length = n;
  return true;
}

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

sockaddr_in AddressOf(const std::string& dotted, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  inet_pton(AF_INET, dotted.c_str(), &a.sin_addr);
  return a;
}

// --- Server ---------------------------------------------------------------

struct Server {
  std::mutex fMutex;
  std::condition_variable fChanged;
  int fListener = -1;
  uint16_t fPort = 0;
  unsigned fMaxCalls = 20;
  RPC_IF_HANDLE fInterface = nullptr;
  bool fListening = false;
  bool fStop = false;
  int fWake[2] = {-1, -1};
  // Calls accepted and not yet finished; fChanged is notified whenever it drops.
  unsigned fActive = 0;
  std::string fRegisteredMachine;
};

Server& TheServer() {
  static Server* server = new Server;
  return *server;
}

// Handles one call on its own thread: one frame in, the routine, one frame out, then the socket is
// closed. A request that can't be read gets no answer, only the close, which the caller sees as a
// failed call.
void Serve(int fd, std::string caller, RPC_IF_HANDLE spec) {
  std::vector<uint8_t> request(kKvRpcMaxFrame), answer(kKvRpcMaxFrame);
  uint32_t length = 0;
  if (ReadFrame(fd, request.data(), kKvRpcMaxFrame, &length)) {
    uint32_t answerLength = 0;
    if (spec && spec->fRoutine)
      spec->fRoutine(caller.c_str(), request.data(), length, answer.data(), kKvRpcMaxFrame,
                     &answerLength);
    WriteFrame(fd, answer.data(), std::min(answerLength, kKvRpcMaxFrame));
  }
  // Closed before the count drops, so that when RpcServerListen sees fActive at 0, no call socket
  // is still open.
  close(fd);
  Server& s = TheServer();
  std::lock_guard<std::mutex> lock(s.fMutex);
  --s.fActive;
  s.fChanged.notify_all();
}

// Accepts calls until the wake pipe is written, each on a thread of its own.
void AcceptCalls(int listener, int wake, unsigned most) {
  Server& s = TheServer();
  for (;;) {
    pollfd p[2] = {{listener, POLLIN, 0}, {wake, POLLIN, 0}};
    const int n = poll(p, 2, -1);
    if (n < 0 && errno == EINTR) continue;
    // The wake pipe is looked at first, so a stop wins over a connection that arrives at the same
    // time.
    if (n < 0 || (p[1].revents & POLLIN)) break;
    if (!(p[0].revents & POLLIN)) continue;
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    const int fd = accept4(listener, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_CLOEXEC);
    if (fd < 0) continue;
    SetNonBlocking(fd);
    char dotted[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &peer.sin_addr, dotted, sizeof dotted);
    // Loopback peers only, and no more calls at once than allowed.
    std::unique_lock<std::mutex> lock(s.fMutex);
    if (!IsLoopback(dotted) || s.fActive >= most || !s.fInterface) {
      lock.unlock();
      close(fd);
      continue;
    }
    // Counted here, not in the new thread: RpcServerListen could otherwise see 0 and return before
    // the thread has started.
    ++s.fActive;
    // A copy, so that RpcServerUnregisterIf during the call doesn't take the routine away from it.
    RPC_IF_HANDLE spec = s.fInterface;
    lock.unlock();
    std::thread(Serve, fd, HostAt(dotted), spec).detach();
  }
}

struct Binding {
  std::string fProtocol;
  std::string fMachine;
  std::string fEndpoint;
  unsigned fTimeout = RPC_C_BINDING_DEFAULT_TIMEOUT;
};

struct BindingVector {
  // Must stay the first member: callers hold a pointer to fVector, and RpcBindingVectorFree casts
  // it back to the whole struct. The one binding lives inside, so it is freed with the vector and
  // not by RpcBindingFree.
  RPC_BINDING_VECTOR fVector;
  Binding fBinding;
};

// A string the caller frees with RpcStringFreeA.
char* Duplicate(const std::string& text) {
  char* copy = new (std::nothrow) char[text.size() + 1];
  if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

}  // namespace

void KvRpcSetIoTimeout(uint32_t milliseconds) { sIoTimeout = milliseconds; }
uint32_t KvRpcIoTimeout() { return sIoTimeout; }

// Looks at the environment on each call; an empty variable counts as unset. Server and client must
// get the same folder here to find each other through endpoint files.
std::string KvRpcEndpointFolder() {
  if (const char* dir = std::getenv("KV_RPC_DIR"); dir && *dir) return dir;
  if (const char* dir = std::getenv("KV_MACHINE_DIR"); dir && *dir)
    return (std::filesystem::path(dir) / "rpc").string();
  // Without either, the process's own: nothing reaches another process.
  return (std::filesystem::temp_directory_path() /
          ("kv-rpc-" + std::to_string(getuid()) + "-" + std::to_string(getpid())))
      .string();
}

RPC_STATUS RpcServerUseProtseqA(RPC_CSTR protseq, unsigned maxCalls, void*) {
  if (!protseq) return RPC_S_INVALID_ARG;
  if (std::strcmp(reinterpret_cast<const char*>(protseq), kTcp) != 0)
    return RPC_S_PROTSEQ_NOT_SUPPORTED;
  Server& s = TheServer();
  std::lock_guard<std::mutex> lock(s.fMutex);
  // A second call keeps the open listener and its port, and its own maxCalls is not used.
  if (s.fListener >= 0) return RPC_S_OK;
  s.fStop = false;
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return RPC_S_OUT_OF_MEMORY;
  const int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // Port 0 lets the system pick a free one; getsockname below reads which it was, for
  // RpcServerInqBindings to give out.
  sockaddr_in a = AddressOf(OwnAddress(), 0);
  socklen_t size = sizeof a;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 32) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) != 0) {
    close(fd);
    return RPC_S_CALL_FAILED;
  }
  SetNonBlocking(fd);
  s.fListener = fd;
  s.fPort = ntohs(a.sin_port);
  // 0 means 20, and 20 is also the ceiling: 5 stays 5, 50 becomes 20.
  s.fMaxCalls = maxCalls ? std::min(maxCalls, 20u) : 20u;
  return RPC_S_OK;
}

RPC_STATUS RpcServerInqBindings(RPC_BINDING_VECTOR** vector) {
  if (!vector) return RPC_S_INVALID_ARG;
  *vector = nullptr;
  Server& s = TheServer();
  std::lock_guard<std::mutex> lock(s.fMutex);
  if (s.fListener < 0) return RPC_S_NO_BINDINGS;
  auto* v = new BindingVector;
  v->fBinding = Binding{kTcp, ComputerName(), std::to_string(s.fPort)};
  v->fVector.Count = 1;
  v->fVector.BindingH[0] = &v->fBinding;
  *vector = &v->fVector;
  return RPC_S_OK;
}

RPC_STATUS RpcBindingVectorFree(RPC_BINDING_VECTOR** vector) {
  if (!vector || !*vector) return RPC_S_INVALID_ARG;
  delete reinterpret_cast<BindingVector*>(*vector);
  *vector = nullptr;
  return RPC_S_OK;
}

RPC_STATUS RpcEpRegisterA(RPC_IF_HANDLE spec, RPC_BINDING_VECTOR* vector, void*, RPC_CSTR) {
  if (!spec || !vector || vector->Count == 0) return RPC_S_INVALID_ARG;
  const auto* binding = static_cast<const Binding*>(vector->BindingH[0]);
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(KvRpcEndpointFolder(), ec);
  const fs::path file = EndpointFile(binding->fMachine);
  // Written under a name of this process's own and then renamed, so that a client doesn't read a
  // half-written endpoint. The block below closes the stream before the rename.
  const fs::path temporary = file.string() + ".tmp" + std::to_string(getpid());
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << binding->fEndpoint << "\n";
    if (!out) return RPC_S_CALL_FAILED;
  }
  fs::rename(temporary, file, ec);
  if (ec) return RPC_S_CALL_FAILED;
  Server& s = TheServer();
  std::lock_guard<std::mutex> lock(s.fMutex);
  s.fRegisteredMachine = binding->fMachine;
  return RPC_S_OK;
}

RPC_STATUS RpcEpUnregister(RPC_IF_HANDLE, RPC_BINDING_VECTOR* vector, void*) {
  if (!vector || vector->Count == 0) return RPC_S_INVALID_ARG;
  const auto* binding = static_cast<const Binding*>(vector->BindingH[0]);
  std::error_code ec;
  std::filesystem::remove(EndpointFile(binding->fMachine), ec);
  std::filesystem::remove(KvRpcEndpointFolder(), ec);  // only when empty
  return RPC_S_OK;
}

RPC_STATUS RpcServerRegisterIf(RPC_IF_HANDLE spec, void*, void*) {
  if (!spec) return RPC_S_INVALID_ARG;
  Server& s = TheServer();
  std::lock_guard<std::mutex> lock(s.fMutex);
  // There is one slot: a later interface replaces the earlier one.
  s.fInterface = spec;
  return RPC_S_OK;
}

RPC_STATUS RpcServerUnregisterIf(RPC_IF_HANDLE, void*, unsigned) {
  Server& s = TheServer();
  std::lock_guard<std::mutex> lock(s.fMutex);
  s.fInterface = nullptr;
  return RPC_S_OK;
}

// Blocks the caller until the accept loop ends, as a rule by a stop, and the last call has
// finished. It takes the settings under the lock, lets a watcher thread accept calls, and takes
// the lock again to close everything, so a new RpcServerUseProtseqA is needed before listening
// again.
RPC_STATUS RpcServerListen(unsigned, unsigned maxCalls, unsigned dontWait) {
  Server& s = TheServer();
  int listener = -1;
  int wake = -1;
  unsigned most = 0;
  {
    std::lock_guard<std::mutex> lock(s.fMutex);
    if (s.fListening) return RPC_S_ALREADY_LISTENING;
    if (s.fListener < 0) return RPC_S_NO_PROTSEQS;
    if (dontWait) return RPC_S_INVALID_ARG;  // the bus listens on a thread of its own
    // A stop asked for before the listening began ends it at once.
    if (s.fStop) {
      s.fStop = false;
      close(s.fListener);
      s.fListener = -1;
      return RPC_S_OK;
    }
    if (pipe2(s.fWake, O_CLOEXEC) != 0) return RPC_S_OUT_OF_MEMORY;
    s.fListening = true;
    listener = s.fListener;
    wake = s.fWake[0];
    // The smaller of both limits holds: with 0 here and 5 given to RpcServerUseProtseqA, 5 calls
    // run at once.
    most = std::min(maxCalls ? maxCalls : 20u, s.fMaxCalls);
  }
  // The sockets are watched on a thread of the runtime's own; the caller
  // waits as any thread of the layer waits, so that a manual clock sees it
  // blocked.
  HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::thread watcher([&] {
    AcceptCalls(listener, wake, most);
    if (done) SetEvent(done);
  });
  if (done) {
    WaitForSingleObject(done, INFINITE);
    CloseHandle(done);
  }
  watcher.join();
  std::unique_lock<std::mutex> lock(s.fMutex);
  // Call threads are detached and can't be joined; the count tells when the last is done. The wait
  // gives up the lock meanwhile, which they need to lower it.
  s.fChanged.wait(lock, [&] { return s.fActive == 0; });
  // Closed with the lock held, and fListening is cleared before it is let go, so
  // RpcMgmtStopServerListening can't write to a closed pipe.
  close(s.fWake[0]);
  close(s.fWake[1]);
  s.fWake[0] = s.fWake[1] = -1;
  close(s.fListener);
  s.fListener = -1;
  s.fListening = false;
  s.fStop = false;
  return RPC_S_OK;
}

RPC_STATUS RpcMgmtStopServerListening(RPC_BINDING_HANDLE) {
  Server& s = TheServer();
  std::lock_guard<std::mutex> lock(s.fMutex);
  // Set before the check, so that a stop that comes too early is remembered for RpcServerListen,
  // although the answer is RPC_S_NOT_LISTENING.
  s.fStop = true;
  if (!s.fListening) return RPC_S_NOT_LISTENING;
  const char byte = 1;
  if (write(s.fWake[1], &byte, 1) != 1) return RPC_S_CALL_FAILED;
  return RPC_S_OK;
}

// --- Client ---------------------------------------------------------------

RPC_STATUS RpcStringBindingComposeA(RPC_CSTR, RPC_CSTR protseq, RPC_CSTR address, RPC_CSTR endpoint,
                                    RPC_CSTR, RPC_CSTR* binding) {
  if (!protseq || !address || !binding) return RPC_S_INVALID_ARG;
  std::string text = std::string(reinterpret_cast<const char*>(protseq)) + ":" +
                     reinterpret_cast<const char*>(address);
  // Protocol "ncacn_ip_tcp", host "alpha" and endpoint "4000" give "ncacn_ip_tcp:alpha[4000]".
  // Without an endpoint the brackets are left out, and KvRpcCall later looks it up in the endpoint
  // file.
  if (endpoint && *endpoint)
    text += "[" + std::string(reinterpret_cast<const char*>(endpoint)) + "]";
  *binding = reinterpret_cast<RPC_CSTR>(Duplicate(text));
  return *binding ? RPC_S_OK : RPC_S_OUT_OF_MEMORY;
}

RPC_STATUS RpcBindingFromStringBindingA(RPC_CSTR text, RPC_BINDING_HANDLE* binding) {
  if (!text || !binding) return RPC_S_INVALID_ARG;
  *binding = nullptr;
  const std::string s(reinterpret_cast<const char*>(text));
  const size_t colon = s.find(':');
  if (colon == std::string::npos) return RPC_S_INVALID_STRING_BINDING;
  auto b = std::make_unique<Binding>();
  b->fProtocol = s.substr(0, colon);
  std::string rest = s.substr(colon + 1);
  const size_t open = rest.find('[');
  if (open != std::string::npos) {
    const size_t close = rest.find(']', open);
    if (close == std::string::npos) return RPC_S_INVALID_STRING_BINDING;
    // For "alpha[4000]" the brackets are at 5 and 10, so the 4 characters from 6 on are the
    // endpoint and the rest is cut to "alpha".
    b->fEndpoint = rest.substr(open + 1, close - open - 1);
    rest.resize(open);
  }
  b->fMachine = rest;
  if (b->fProtocol != kTcp) return RPC_S_PROTSEQ_NOT_SUPPORTED;
  if (b->fMachine.empty()) return RPC_S_INVALID_STRING_BINDING;
  *binding = b.release();
  return RPC_S_OK;
}

RPC_STATUS RpcBindingFree(RPC_BINDING_HANDLE* binding) {
  if (!binding) return RPC_S_INVALID_ARG;
  delete static_cast<Binding*>(*binding);
  *binding = nullptr;
  return RPC_S_OK;
}

RPC_STATUS RpcMgmtSetComTimeout(RPC_BINDING_HANDLE binding, unsigned timeout) {
  if (!binding || timeout > 10) return RPC_S_INVALID_ARG;
  static_cast<Binding*>(binding)->fTimeout = timeout;
  return RPC_S_OK;
}

RPC_STATUS RpcMgmtSetCancelTimeout(long seconds) {
  return seconds < 0 ? RPC_S_INVALID_ARG : RPC_S_OK;
}

RPC_STATUS KvRpcCall(RPC_BINDING_HANDLE handle, RPC_IF_HANDLE spec, const uint8_t* request,
                     uint32_t length, uint8_t* answer, uint32_t capacity, uint32_t* answerLength) {
  if (!handle || !spec || (!request && length) || !answerLength || length > kKvRpcMaxFrame)
    return RPC_S_INVALID_ARG;
  *answerLength = 0;
  const auto* b = static_cast<const Binding*>(handle);
  std::string address;
  if (!Resolve(b->fMachine, &address)) return RPC_S_SERVER_UNAVAILABLE;
  std::string endpoint = b->fEndpoint;
  if (endpoint.empty()) {
    std::ifstream in(EndpointFile(b->fMachine));
    if (!(in >> endpoint)) return RPC_S_SERVER_UNAVAILABLE;
  }
  char* end = nullptr;
  const unsigned long port = std::strtoul(endpoint.c_str(), &end, 10);
  // The whole text must be a number from 1 to 65535: "4000x" stops at 'x' and is refused, and a
  // text without digits gives 0.
  if (!end || *end || port == 0 || port > 0xFFFF) return RPC_S_SERVER_UNAVAILABLE;

  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return RPC_S_OUT_OF_MEMORY;
  // The call leaves from this machine's own address, by which the server
  // knows it.
  sockaddr_in own = AddressOf(OwnAddress(), 0);
  sockaddr_in to = AddressOf(address, static_cast<uint16_t>(port));
  RPC_STATUS status = RPC_S_SERVER_UNAVAILABLE;
  if (bind(fd, reinterpret_cast<sockaddr*>(&own), sizeof own) == 0) {
    SetNonBlocking(fd);
    const int c = connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
    int error = c == 0 ? 0 : errno;
    // A connect still under way is waited for, and SO_ERROR then replaces EINPROGRESS with the
    // outcome, 0 for success. On a timeout `error` stays EINPROGRESS and the server counts as
    // unavailable.
    if (error == EINPROGRESS && Wait(fd, POLLOUT, sIoTimeout)) {
      socklen_t size = sizeof error;
      getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
    }
    if (error == 0) {
      // From here the server has been reached, and it may have run the request even if the answer
      // is lost; callers can tell this from RPC_S_SERVER_UNAVAILABLE.
      status = RPC_S_CALL_FAILED;
      // A null answer gives capacity 0, so only an empty frame is accepted; ReadFrame sets the
      // length only on success, so it stays 0 after a failure.
      if (WriteFrame(fd, request, length) &&
          ReadFrame(fd, answer, answer ? capacity : 0, answerLength))
        status = RPC_S_OK;
    }
  }
  close(fd);
  return status;
}
