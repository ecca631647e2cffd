// The Internet library over libcurl. A request is sent whole when
// HttpSendRequestA is called; its response is kept (up to a bound) and
// handed out in the sizes InternetReadFile asks for. A response that ended
// before its announced length hands out what came, then fails.
#include "platform/win32/inet/wininet.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/base/module.h"
#include "platform/win32/registry/networkhosts.h"

namespace {

constexpr char16_t kModulePath[] = u"C:\\Windows\\System32\\Wininet.dll";
constexpr long kConnectTimeoutMs = 5000;
// Bounds the whole transfer, connecting and body included.
constexpr long kTransferTimeoutMs = 20000;
// A stand-in keeps no more than this of one response.
constexpr size_t kResponseLimit = 8u << 20;

std::atomic<size_t> gRequestsSent{0};

enum class Kind { kSession, kConnection, kRequest };

// One type serves all three kinds, and the kind tells which fields are filled. Agent, host and
// port are copied down from session to connection to request, so sending needs only the request's
// own fields.
struct Handle {
  explicit Handle(Kind kind) : fKind(kind) {}
  Kind fKind;
  std::string fAgent;         // session
  std::string fHost;          // connection
  INTERNET_PORT fPort = 0;    // connection; 0 the service's default
  Handle* fParent = nullptr;  // the connection of a request
  std::string fVerb, fPath, fVersion;
  std::vector<std::string> fAccept;  // request
  // Set once a status has come back; QueryInfo and ReadFile refuse the request before that.
  bool fSent = false;
  // The transfer failed after the status had come, so the body may be incomplete.
  bool fEndedEarly = false;
  // Tells an announced length of 0 from no announced length.
  bool fHasLength = false;
  uint64_t fLength = 0;
  std::string fBody;
  // How much of the body has been handed out; never more than its size.
  size_t fRead = 0;
};

// Guards the map of handles. A pointer from Find is used after the lock is released and stays
// valid until CloseHandle erases its entry.
std::mutex gMutex;
// The handle a program holds is the object's address, which is also the key. A lookup compares
// addresses without following them, so an unknown or closed handle is simply not found.
std::map<Handle*, std::unique_ptr<Handle>>& Handles() {
  static std::map<Handle*, std::unique_ptr<Handle>> handles;
  return handles;
}

Handle* Make(Handle h) {
  auto owned = std::make_unique<Handle>(std::move(h));
  Handle* raw = owned.get();
  std::lock_guard lock(gMutex);
  Handles()[raw] = std::move(owned);
  return raw;
}

// The kind must match too: a session passed where a request is expected gives null, like an
// unknown handle.
Handle* Find(HINTERNET handle, Kind kind) {
  std::lock_guard lock(gMutex);
  auto it = Handles().find(static_cast<Handle*>(handle));
  if (it == Handles().end() || it->second->fKind != kind) return nullptr;
  return it->second.get();
}

size_t Collect(char* data, size_t size, size_t count, void* user) {
  auto* h = static_cast<Handle*>(user);
  const size_t n = size * count;
  // Returning less than was offered makes libcurl abort with an error. The piece that would cross
  // the limit is dropped whole, while the earlier ones stay readable through ReadFile, which then
  // reports a reset.
  if (h->fBody.size() + n > kResponseLimit) return 0;  // ends the transfer
  h->fBody.append(data, n);
  return n;
}

// "Content-Length" as the server sent it (libcurl's own figure counts a
// length it worked out for itself too).
size_t Header(char* data, size_t size, size_t count, void* user) {
  auto* h = static_cast<Handle*>(user);
  const size_t n = size * count;
  // libcurl's data has no terminating zero, which strtoull needs, so the line is copied.
  std::string line(data, n);
  constexpr char kName[] = "content-length:";
  // Header names ignore case. The size of kName counts its terminator, hence the - 1, which leaves
  // 15 characters to compare.
  if (line.size() > sizeof kName - 1 && strncasecmp(line.c_str(), kName, sizeof kName - 1) == 0) {
    const char* p = line.c_str() + sizeof kName - 1;
    while (*p == ' ' || *p == '\t') ++p;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(p, &end, 10);
    // No digits were read when end has not moved; the length then stays unknown.
    if (end != p) {
      h->fHasLength = true;
      h->fLength = value;
    }
  }
  return n;
}

// Reports success without touching the network.
DWORD AttemptConnect(DWORD) { return ERROR_SUCCESS; }

HINTERNET OpenSession(LPCSTR agent, DWORD, LPCSTR, LPCSTR, DWORD) {
  Handle h(Kind::kSession);
  h.fAgent = agent ? agent : "";
  return Make(std::move(h));
}

HINTERNET Connect(HINTERNET session, LPCSTR host, INTERNET_PORT port, LPCSTR, LPCSTR, DWORD service,
                  DWORD, DWORD_PTR) {
  Handle* s = Find(session, Kind::kSession);
  if (!s || service != INTERNET_SERVICE_HTTP || !host || !*host) {
    // A bad session is reported as a wrong handle; a missing host or a service other than HTTP as
    // an invalid URL.
    SetLastError(s ? ERROR_INTERNET_INVALID_URL : ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    return nullptr;
  }
  Handle h(Kind::kConnection);
  h.fAgent = s->fAgent;
  h.fHost = host;
  h.fPort = port;
  return Make(std::move(h));
}

HINTERNET OpenRequest(HINTERNET connection, LPCSTR verb, LPCSTR path, LPCSTR version, LPCSTR,
                      LPCSTR* accept, DWORD, DWORD_PTR) {
  Handle* c = Find(connection, Kind::kConnection);
  if (!c) {
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    return nullptr;
  }
  Handle h(Kind::kRequest);
  h.fParent = c;
  h.fAgent = c->fAgent;
  h.fHost = c->fHost;
  h.fPort = c->fPort;
  h.fVerb = verb && *verb ? verb : "GET";
  h.fPath = path && *path ? path : "/";
  h.fVersion = version && *version ? version : "HTTP/1.1";
  // The list ends at a null pointer, and a null list means no accepted types.
  for (; accept && *accept; ++accept) h.fAccept.emplace_back(*accept);
  return Make(std::move(h));
}

BOOL SendRequest(HINTERNET request, LPCSTR, DWORD, LPVOID, DWORD) {
  Handle* r = Find(request, Kind::kRequest);
  if (!r) {
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    return FALSE;
  }
  std::string address;
  uint16_t port = 0;
  // The only source of addresses: a host it does not know ends the call here, before libcurl is
  // involved.
  if (!KvSimulatedWebHost(r->fHost, &address, &port)) {
    SetLastError(ERROR_INTERNET_NAME_NOT_RESOLVED);
    return FALSE;
  }
  CURL* curl = curl_easy_init();
  if (!curl) {
    SetLastError(ERROR_INTERNET_CANNOT_CONNECT);
    return FALSE;
  }
  // A request can be sent again, so what the last response left is cleared. Header only ever sets
  // the length flag, and an old length would otherwise survive a response without one.
  r->fBody.clear();
  r->fRead = 0;
  r->fHasLength = false;
  const std::string url = "http://" + address + ":" + std::to_string(port) + r->fPath;
  curl_slist* headers = nullptr;
  // The URL holds the looked-up address, so the name the program asked for has to travel in this
  // header.
  headers = curl_slist_append(headers, ("Host: " + r->fHost).c_str());
  std::string accept;
  for (const std::string& type : r->fAccept) accept += (accept.empty() ? "" : ", ") + type;
  // A header name with nothing after the colon tells libcurl to leave out the header it would add
  // itself, so a request without types sends no Accept line. Several types are joined, as in
  // "text/html, image/png".
  headers = curl_slist_append(headers, accept.empty() ? "Accept:" : ("Accept: " + accept).c_str());
  headers = curl_slist_append(headers, "Expect:");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROXY, "");
  // The star matches every host, so a proxy set in the environment is not used.
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  // Keeps libcurl from using signals for its time-outs, which would disturb a program with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
  // A redirect is handed out as the response itself; following it could lead to a host that never
  // went through the lookup above.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, kTransferTimeoutMs);
  // Any version text other than exactly "HTTP/1.0" is sent as 1.1.
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION,
                   r->fVersion == "HTTP/1.0" ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, r->fVerb.c_str());
  if (!r->fAgent.empty()) curl_easy_setopt(curl, CURLOPT_USERAGENT, r->fAgent.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, r);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, r);
  // Counted just before the transfer, so requests refused above are left out.
  ++gRequestsSent;
  const CURLcode code = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  // libcurl reads the header list during the transfer without copying it, so it can be freed only
  // now.
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  // The status decides, not the transfer's code: it stays 0 when no response line came. A 404
  // counts as sent, and so does a response that broke off in its body.
  if (status == 0) {
    SetLastError(code == CURLE_OPERATION_TIMEDOUT ? ERROR_INTERNET_TIMEOUT
                                                  : ERROR_INTERNET_CANNOT_CONNECT);
    return FALSE;
  }
  // The status line and headers came: the body is what arrived of it.
  r->fEndedEarly = code != CURLE_OK;
  r->fSent = true;
  return TRUE;
}

BOOL QueryInfo(HINTERNET request, DWORD level, LPVOID buffer, LPDWORD size, LPDWORD) {
  Handle* r = Find(request, Kind::kRequest);
  if (!r || !r->fSent || !size) {
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    return FALSE;
  }
  // The low 16 bits name the item asked for, and the bits above are flags.
  if ((level & 0xFFFF) != HTTP_QUERY_CONTENT_LENGTH || !r->fHasLength) {
    SetLastError(ERROR_HTTP_HEADER_NOT_FOUND);
    return FALSE;
  }
  if (level & HTTP_QUERY_FLAG_NUMBER) {
    // The number form is a DWORD, so a length beyond 32 bits is refused instead of being cut.
    if (*size < sizeof(DWORD) || !buffer || r->fLength > 0xFFFFFFFFull) {
      SetLastError(ERROR_HTTP_INVALID_SERVER_RESPONSE);
      return FALSE;
    }
    const DWORD value = static_cast<DWORD>(r->fLength);
    std::memcpy(buffer, &value, sizeof value);
    *size = sizeof value;
    return TRUE;
  }
  const std::string text = std::to_string(r->fLength);
  // The size includes the terminator when the buffer is too small but leaves it out on success:
  // for "1234" a short buffer is told 5, and a filled one 4.
  if (!buffer || *size <= text.size()) {
    *size = static_cast<DWORD>(text.size() + 1);
    SetLastError(122);  // ERROR_INSUFFICIENT_BUFFER
    return FALSE;
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  *size = static_cast<DWORD>(text.size());
  return TRUE;
}

BOOL ReadFile(HINTERNET file, LPVOID buffer, DWORD toRead, LPDWORD read) {
  Handle* r = Find(file, Kind::kRequest);
  // Cleared before the checks, so a failed call leaves 0 and no old count.
  if (read) *read = 0;
  if (!r || !r->fSent || !read || (toRead && !buffer)) {
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    return FALSE;
  }
  const size_t left = r->fBody.size() - r->fRead;
  // TRUE with 0 bytes marks the end of a complete body, so a broken one must fail instead. If 60
  // of 100 bytes came, reads of 50 give 50, then 10, then the reset error.
  if (left == 0 && r->fEndedEarly) {
    SetLastError(ERROR_INTERNET_CONNECTION_RESET);
    return FALSE;
  }
  const size_t n = std::min<size_t>(left, toRead);
  if (n) std::memcpy(buffer, r->fBody.data() + r->fRead, n);
  r->fRead += n;
  *read = static_cast<DWORD>(n);
  return TRUE;
}

BOOL CloseHandle(HINTERNET handle) {
  std::lock_guard lock(gMutex);
  auto it = Handles().find(static_cast<Handle*>(handle));
  if (it == Handles().end()) {
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    return FALSE;
  }
  // The map owns the handle, so erasing the entry also frees its kept body.
  Handles().erase(it);
  return TRUE;
}

// "http://host[:port]/path": host and path; false for anything else.
bool SplitUrl(const std::string& url, std::string* host, std::string* path) {
  constexpr char kScheme[] = "http://";
  if (url.compare(0, sizeof kScheme - 1, kScheme) != 0) return false;
  const size_t slash = url.find('/', sizeof kScheme - 1);
  *host = url.substr(sizeof kScheme - 1,
                     slash == std::string::npos ? slash : slash - sizeof kScheme + 1);
  *path = slash == std::string::npos ? "/" : url.substr(slash);
  return !host->empty();
}

HINTERNET OpenUrl(HINTERNET session, LPCSTR url, LPCSTR, DWORD, DWORD flags, DWORD_PTR) {
  std::string host, path;
  if (!url || !SplitUrl(url, &host, &path)) {
    SetLastError(ERROR_INTERNET_INVALID_URL);
    return nullptr;
  }
  HINTERNET connection =
      Connect(session, host.c_str(), 0, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
  if (!connection) return nullptr;
  HINTERNET request =
      OpenRequest(connection, "GET", path.c_str(), nullptr, nullptr, nullptr, flags, 0);
  if (request && SendRequest(request, nullptr, 0, nullptr, 0)) return request;
  // Kept before the clean-up, since CloseHandle can set an error of its own, and the caller should
  // see why opening failed.
  const DWORD error = GetLastError();
  if (request) CloseHandle(request);
  CloseHandle(connection);
  SetLastError(error);
  return nullptr;
}

// Only looks the host up; nothing is sent and the request count stays as it is.
BOOL CheckConnection(LPCSTR url, DWORD, DWORD) {
  std::string host, path, address;
  uint16_t port = 0;
  if (!url || !SplitUrl(url, &host, &path) || !KvSimulatedWebHost(host, &address, &port)) {
    SetLastError(ERROR_INTERNET_NAME_NOT_RESOLVED);
    return FALSE;
  }
  return TRUE;
}

// The cast drops the signature, so the compiler no longer checks it: each function must match its
// type in wininet.h, through which programs call it.
template <typename F>
FARPROC Entry(F f) {
  return reinterpret_cast<FARPROC>(f);
}

}  // namespace

void KvInstallWininet() {
  // libcurl is set up before the functions can be looked up and called.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  KvRegisterModule(kModulePath, {{"InternetAttemptConnect", Entry(&AttemptConnect)},
                                 {"InternetOpenA", Entry(&OpenSession)},
                                 {"InternetConnectA", Entry(&Connect)},
                                 {"HttpOpenRequestA", Entry(&OpenRequest)},
                                 {"HttpSendRequestA", Entry(&SendRequest)},
                                 {"HttpQueryInfoA", Entry(&QueryInfo)},
                                 {"InternetReadFile", Entry(&ReadFile)},
                                 {"InternetCloseHandle", Entry(&CloseHandle)},
                                 {"InternetOpenUrlA", Entry(&OpenUrl)},
                                 {"InternetCheckConnectionA", Entry(&CheckConnection)}});
}

void KvRemoveWininet() { KvUnregisterModule(kModulePath); }

size_t KvWininetRequestsSent() { return gRequestsSent.load(); }
