// The stand-in router library of the spooler.
#include "platform/spool/router.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include "platform/spool/monitor.h"
#include "platform/spool/printhandle.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/kernel.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/sysinfo.h"
#include "platform/win32/base/wstr.h"

namespace {

const char16_t kModule[] = u"spoolss.dll";

// State behind the router entry points and the test controls, guarded by fMutex.
struct Router {
  std::mutex fMutex;
  std::vector<KvJobControl> fJobs;
  std::vector<KvPortStatus> fCalls;
  std::map<std::u16string, KvPortStatus> fPorts;  // by upper-case port name
  int fFailSetPort = 0;
  DWORD fFailError = 0;
  // Allocations still allowed before failures begin; a negative value means no limit.
  int fAllocationsLeft = -1;
  // Blocks handed out and not yet freed, which lets Free recognise its own pointers.
  std::set<void*> fAllocations;
};

Router& TheRouter() {
  // Created once and never deleted, so it remains usable while other static objects are destroyed
  // at exit.
  static Router* router = new Router();
  return *router;
}

// Folds only a to z, so LPT1: and lpt1: share one fPorts entry while accented letters stay
// distinct.
std::u16string Upper(std::u16string_view text) {
  std::u16string s(text);
  for (auto& c : s)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return s;
}

BOOL Fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

void* Allocate(size_t bytes) {
  Router& r = TheRouter();
  std::lock_guard<std::mutex> lock(r.fMutex);
  // With 2 allowed, the counter goes 2, 1, 0 and the third request gets null.
  if (r.fAllocationsLeft == 0) return nullptr;
  if (r.fAllocationsLeft > 0) --r.fAllocationsLeft;
  // Memory is zeroed, so pointers not yet filled in are null and Free accepts them. A request for
  // 0 bytes still gets a block of its own.
  void* memory = std::calloc(1, bytes ? bytes : 1);
  if (memory) r.fAllocations.insert(memory);
  return memory;
}

DWORD Free(void* memory) {
  if (!memory) return ERROR_SUCCESS;
  Router& r = TheRouter();
  std::lock_guard<std::mutex> lock(r.fMutex);
  // Erasing from the set first means an unknown or already freed pointer is reported and never
  // reaches std::free.
  if (!r.fAllocations.erase(memory)) return ERROR_INVALID_PARAMETER;
  std::free(memory);
  return ERROR_SUCCESS;
}

bool IsLocalServer(LPWSTR name) {
  std::u16string server = KvWide(name);
  if (server.empty()) return true;
  WCHAR computer[64];
  DWORD chars = 64;
  if (!GetComputerNameW(computer, &chars)) return false;
  // On success chars holds the length without the terminator, so the comparison is with two
  // backslashes and the exact computer name.
  return KvNameEquals(server, u"\\\\" + std::u16string(computer, chars));
}

template <class F>
FARPROC Entry(F* f) {
  return reinterpret_cast<FARPROC>(f);
}

}  // namespace

BOOL SetJobW(HANDLE printer, DWORD jobId, DWORD level, LPBYTE, DWORD command) {
  auto h = KvFindHandleOf<KvPrinterHandle>(printer);
  if (!h) return Fail(ERROR_INVALID_HANDLE);
  if (level != 0) return Fail(ERROR_INVALID_LEVEL);  // job records are not offered
  Router& r = TheRouter();
  std::lock_guard<std::mutex> lock(r.fMutex);
  r.fJobs.push_back({h->fPrinter, jobId, level, command});
  return TRUE;
}

// Only calls that pass the argument checks use up a planned failure, and a failed call is not
// recorded.
BOOL SetPortW(LPWSTR serverName, LPWSTR portName, DWORD level, LPBYTE portInfo) {
  if (!IsLocalServer(serverName)) return Fail(ERROR_INVALID_NAME);
  if (level != 3) return Fail(ERROR_INVALID_LEVEL);
  if (!portName || !*portName || !portInfo) return Fail(ERROR_INVALID_PARAMETER);
  Router& r = TheRouter();
  std::lock_guard<std::mutex> lock(r.fMutex);
  if (r.fFailSetPort > 0) {
    --r.fFailSetPort;
    return Fail(r.fFailError);
  }
  const auto* info = reinterpret_cast<const PORT_INFO_3W*>(portInfo);
  KvPortStatus status{KvWide(portName), info->dwStatus, KvWide(info->pszStatus), info->dwSeverity};
  // fCalls keeps every accepted call in order, while fPorts keeps just the latest status of each
  // port.
  r.fCalls.push_back(status);
  r.fPorts[Upper(status.fPort)] = status;
  return TRUE;
}

BIDI_RESPONSE_CONTAINER* RouterAllocBidiResponseContainer(DWORD count) {
  size_t entries = count ? count : 1;
  // The container type already holds one entry, so a count of 3 adds 2 more. Count itself stays 0
  // until the caller sets it.
  size_t bytes = sizeof(BIDI_RESPONSE_CONTAINER) + (entries - 1) * sizeof(BIDI_RESPONSE_DATA);
  return static_cast<BIDI_RESPONSE_CONTAINER*>(Allocate(bytes));
}

LPVOID RouterAllocBidiMem(size_t bytes) { return Allocate(bytes); }

DWORD RouterFreeBidiMem(LPVOID memory) { return Free(memory); }

DWORD RouterFreeBidiResponseContainer(BIDI_RESPONSE_CONTAINER* container) {
  if (!container) return ERROR_INVALID_PARAMETER;
  // Walks Count entries, so Count must be set for nested blocks to be released. The type decides
  // which union member holds a pointer; other types own no separate data. Results of these inner
  // frees are ignored, and only the container's own is returned.
  for (DWORD i = 0; i < container->Count; ++i) {
    BIDI_RESPONSE_DATA& d = KvBidiResponse(container, i);
    Free(d.pSchema);
    DWORD type = d.data.dwBidiType;
    if (type == BIDI_TEXT || type == BIDI_ENUM || type == BIDI_STRING) Free(d.data.u.sData);
    if (type == BIDI_BLOB) Free(d.data.u.biData.pData);
  }
  return Free(container);
}

// Optional functions are left out of the table unless asked for, so callers can be run against a
// router that lacks them.
void KvRegisterSpoolerRouter(const KvRouterOptions& options) {
  std::map<std::string, FARPROC> entries = {
      {"OpenPrinterW", Entry(&OpenPrinterW)},
      {"ClosePrinter", Entry(&ClosePrinter)},
      {"SetJobW", Entry(&SetJobW)},
  };
  if (options.fPortStatus) entries["SetPortW"] = Entry(&SetPortW);
  if (options.fAllocators) {
    entries["RouterAllocBidiMem"] = Entry(&RouterAllocBidiMem);
    entries["RouterAllocBidiResponseContainer"] = Entry(&RouterAllocBidiResponseContainer);
    entries["RouterFreeBidiMem"] = Entry(&RouterFreeBidiMem);
    entries["RouterFreeBidiResponseContainer"] = Entry(&RouterFreeBidiResponseContainer);
  }
  KvRegisterModule(kModule, entries);
  Router& r = TheRouter();
  std::lock_guard<std::mutex> lock(r.fMutex);
  // Registering again starts with fresh records and no planned failures. fAllocations is kept, so
  // blocks from before can still be freed and remain in the outstanding count.
  r.fJobs.clear();
  r.fCalls.clear();
  r.fPorts.clear();
  r.fFailSetPort = 0;
  r.fAllocationsLeft = -1;
}

void KvUnregisterSpoolerRouter() { KvUnregisterModule(kModule); }

std::vector<KvJobControl> KvTakeJobControls() {
  Router& r = TheRouter();
  std::lock_guard<std::mutex> lock(r.fMutex);
  std::vector<KvJobControl> jobs;
  // Swapping with an empty list hands each record out once; a second call returns only what came
  // in between.
  jobs.swap(r.fJobs);
  return jobs;
}

std::vector<KvPortStatus> KvTakePortStatusCalls() {
  Router& r = TheRouter();
  std::lock_guard<std::mutex> lock(r.fMutex);
  std::vector<KvPortStatus> calls;
  calls.swap(r.fCalls);
  return calls;
}

KvPortStatus KvSpoolerPortStatus(std::u16string_view port) {
  Router& r = TheRouter();
  std::lock_guard<std::mutex> lock(r.fMutex);
  auto it = r.fPorts.find(Upper(port));
  if (it != r.fPorts.end()) return it->second;
  // A port with no recorded status gets default values under the name as asked, not upper-cased.
  KvPortStatus none;
  none.fPort = port;
  return none;
}

// A count of 2 makes the next two valid SetPortW calls fail with this error, after which they
// succeed again.
void KvFailSetPort(int count, DWORD error) {
  Router& r = TheRouter();
  std::lock_guard<std::mutex> lock(r.fMutex);
  r.fFailSetPort = count;
  r.fFailError = error;
}

// Pass 0 to fail at once or a negative number to lift the limit. Containers and plain blocks draw
// on the same allowance.
void KvFailBidiAllocations(int allowed) {
  Router& r = TheRouter();
  std::lock_guard<std::mutex> lock(r.fMutex);
  r.fAllocationsLeft = allowed;
}

size_t KvOutstandingBidiAllocations() {
  Router& r = TheRouter();
  std::lock_guard<std::mutex> lock(r.fMutex);
  return r.fAllocations.size();
}
