// The bus singleton: machine data, settings, helper programs, the status
// system, and the tickets of the live contexts.
#include "toolbox/bus/bus.h"

#include <cstring>
#include <ctime>
#include <mutex>
#include <new>

#include "platform/outside/kvcommon.h"
#include "platform/win32/ansi/ansiapi.h"
#include "platform/win32/base/kernel.h"
#include "platform/win32/base/processa.h"
#include "platform/win32/base/sysinfo.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/thread/synchansi.h"
#include "platform/win32/window/winuser.h"
#include "toolbox/bus/busmanager.h"
#include "toolbox/bus/context.h"
#include "toolbox/bus/interbus.h"
#include "toolbox/bus/querytable.h"
#include "toolbox/services/captable.h"

// Hands out tickets for printer contexts and forwards ticketed calls to them. GetTicket finds or
// creates the context for a port and counts a user; ClearTicket takes one user off and removes the
// context with the last. The semaphore guards the context list, not the work: a ticketed call
// copies a shared pointer under it, releases it and then calls the context, which therefore
// outlives its removal until the call returns. Around this the bus reads and writes settings,
// starts helper programs and runs two managers, each behind a running flag.
Bus* Bus::_instance = nullptr;
// The first non-null handle stays until the bus is destroyed; later calls to SetInstanceHandle
// change nothing. ModuleFolder derives the helper programs' folder from it.
HINSTANCE Bus::hInst = nullptr;

namespace {

// Guards the instance pointer only. A pointer got from Instance must not be used once
// DeleteInstance has run.
std::mutex sInstanceMutex;

constexpr uint16_t kShowNormal = 5;  // SW_SHOW
constexpr uint32_t kStartWait = 30000;

// A helper program is named by a plain file name: nothing that could reach
// outside the bus's folder or break out of the quoted program path.
bool IsPlainFileName(const char* name) {
  // The dot names hold none of the forbidden characters, so they need their own tests:
  // "helper.exe" passes, "..\\helper.exe" fails on the backslash and ".." on the comparison.
  return name && *name && !std::strpbrk(name, "\\/:\"") && std::strcmp(name, ".") != 0 &&
         std::strcmp(name, "..") != 0;
}

// The fields of a record from the toolbox end inside themselves.
bool IsSoundPortInfo(const PrinterPortInfo& r) {
  auto ends = [](const char* text, size_t size) { return std::memchr(text, 0, size) != nullptr; };
  // The search for a zero is bounded by each field's size, so later string calls on an accepted
  // record cannot run past a field.
  return r.fOpenGuard == kPortInfoOpenGuard && r.fCloseGuard == kPortInfoCloseGuard &&
         ends(r.fPrinterName, sizeof r.fPrinterName) && ends(r.fRealName, sizeof r.fRealName) &&
         ends(r.fShareName, sizeof r.fShareName) && ends(r.fPortName, sizeof r.fPortName) &&
         ends(r.fRemoteShareName, sizeof r.fRemoteShareName) &&
         ends(r.fRemoteHostName, sizeof r.fRemoteHostName);
}

void Fill(JobTime* out, const std::tm& t) {
  // std::tm counts months from 0 and years from 1900: tm_mon 0 becomes 1 and tm_year 124 becomes
  // 2024.
  out->fMonth = static_cast<uint16_t>(t.tm_mon + 1);
  out->fDay = static_cast<uint16_t>(t.tm_mday);
  out->fYear = static_cast<uint16_t>(t.tm_year + 1900);
  out->fHour = static_cast<uint16_t>(t.tm_hour);
  out->fMinute = static_cast<uint16_t>(t.tm_min);
  out->fSecond = static_cast<uint16_t>(t.tm_sec);
}

}  // namespace

// Being noexcept, a null from here makes the new expression yield null without running the
// constructor, so Instance can return null when memory is short.
void* Bus::operator new(size_t size) noexcept { return ::operator new(size, std::nothrow); }
void Bus::operator delete(void* p) { ::operator delete(p); }

Bus* Bus::Instance() {
  std::lock_guard<std::mutex> lock(sInstanceMutex);
  // Creation happens under the mutex, so two threads cannot make two buses. After a failed
  // allocation the pointer is still null and the next call tries again.
  if (!_instance) _instance = new Bus();
  return _instance;
}

void Bus::DeleteInstance() {
  Bus* bus;
  {
    // The pointer is detached under the mutex but the bus is deleted after it is released, because
    // the mutex is not recursive and teardown under it would deadlock if it reached Instance. A
    // second call finds null, and deleting null does nothing.
    std::lock_guard<std::mutex> lock(sInstanceMutex);
    bus = _instance;
    _instance = nullptr;
  }
  delete bus;
}

HINSTANCE Bus::GetInstanceHandle() { return hInst; }

void Bus::SetConnector(Connector connector) { CContext::SetConnector(connector); }

void Bus::SetInstanceHandle(HINSTANCE handle) {
  if (!hInst) hInst = handle;
}

Bus::Bus() {
  // One permit makes this a lock, but unlike a mutex it has no owner: a thread that calls Lock
  // twice without Unlock waits forever. If creation fails, Lock returns false and the ticket calls
  // report failure.
  fSemaphore = CreateSemaphoreA(nullptr, 1, 1, nullptr);
  CSGetComputerName(fMachineData.fComputerName, sizeof fMachineData.fComputerName);
  CSGetDefaultUserName(fMachineData.fUserName, sizeof fMachineData.fUserName);
  char job[42] = {};
  CSGenerateJobID(job, fMachineData.fComputerName, sizeof fMachineData.fComputerName,
                  fMachineData.fUserName, sizeof fMachineData.fUserName);
  // The tag is the job id from its ninth character on. The buffer starts zeroed and the copy stops
  // one byte short of the field's end; an empty id leaves the tag untouched.
  if (job[0] != 0) std::strncpy(fMachineData.fJobTag, job + 8, sizeof fMachineData.fJobTag - 1);
}

Bus::~Bus() {
  // No call from another machine reaches a bus being taken down.
  StopInterBusMan();
  if (hInst) {
    hInst = nullptr;
    fBusManRunning = 0;
    fInterBusManRunning = 0;
  }
  ClearContextList();
  if (fSemaphore) CloseHandle(fSemaphore);
}

bool Bus::Lock() {
  return fSemaphore && WaitForSingleObject(fSemaphore, INFINITE) == WAIT_OBJECT_0;
}
// Call only after Lock has returned true; an extra release while another thread holds the permit
// would let a second thread in.
void Bus::Unlock() { ReleaseSemaphore(fSemaphore, 1, nullptr); }

void Bus::ClearContextList() {
  std::vector<std::pair<uint32_t, std::shared_ptr<CContext>>> contexts;
  if (Lock()) {
    // The swap empties the list in one step, so its tickets are unknown as soon as the lock is
    // released.
    contexts.swap(fContexts);
    Unlock();
  }
  // Torn down outside the lock (each as its last call in flight ends).
}

// --- Settings, time ------------------------------------------------------

int Bus::INIWriteInt(const char* name, uint16_t value) {
  // StoreWord reports success as 0, which is turned into this class's 1. The error starts at 1, so
  // a store counts as open only after it has set 0.
  int error = 1;
  PerToolbox store(&error);
  return error == 0 && store.StoreWord(name, value) == 0 ? 1 : 0;
}

uint16_t Bus::INIReadInt(const char* name, uint16_t fallback) {
  int error = 1;
  PerToolbox store(&error);
  // The fallback also comes back when the store cannot be opened, so the caller cannot tell that
  // case from a stored equal value.
  return error == 0 ? store.RetrieveOrStoreWord(name, fallback) : fallback;
}

int Bus::GetCurrentJobTime(JobTime* out) {
  if (!out) return 0;
  SYSTEMTIME now{};
  GetLocalTime(&now);
  *out = {now.wMonth, now.wDay, now.wYear, now.wHour, now.wMinute, now.wSecond};
  return 1;
}

int Bus::ConvertTimeToJobTime(JobTime* out, int32_t time) {
  // Negative times are refused. The largest 32-bit time falls in 2038, well within the 16-bit
  // year.
  if (!out || time < 0) return 0;
  const std::time_t when = static_cast<std::time_t>(time);
  std::tm t{};
  if (!localtime_r(&when, &t) || t.tm_year + 1900 > 0xFFFF) return 0;
  Fill(out, t);
  return 1;
}

// --- Helper programs -----------------------------------------------------

std::string Bus::ModuleFolder() {
  char path[1024] = {};
  const DWORD n = GetModuleFileNameA(hInst, path, sizeof path);
  // A result as large as the buffer means the path was cut short, so it is refused rather than
  // used as a wrong folder.
  if (n == 0 || n >= sizeof path) return std::string();
  std::string folder(path, n);
  const size_t slash = folder.find_last_of("\\/");
  if (slash == std::string::npos) return std::string();
  folder.resize(slash + 1);
  // A drive root keeps its backslash.
  if (folder.size() > 3) folder.pop_back();
  return folder;
}

HWND Bus::StartModule(HWND* window, uint16_t, uint16_t, const char* program,
                      const char* windowClass, const char* title, uint32_t wait,
                      const char* folder) {
  // The work goes from cheap to costly: a window already known, then a running helper found by
  // class and title, and only then a new process. The program name and folder are checked just
  // before that last step, so they do not matter when a window exists. The two unnamed numbers are
  // ignored.
  if (!window || !program || !windowClass) return nullptr;
  // 1 is a marker for "already running", not a window handle; the handle to use is the one in
  // *window.
  if (*window && IsWindow(*window)) return reinterpret_cast<HWND>(uintptr_t{1});
  *window = FindWindowA(windowClass, title);
  if (*window) return *window;
  const std::string own = ModuleFolder();
  if (!IsPlainFileName(program) || own.empty()) return nullptr;
  // Only the bus's own folder: a caller cannot point it at another program.
  if (folder && CSiStrcmpi(folder, own.c_str()) != 0) return nullptr;
  char path[1024] = {};
  std::strncpy(path, own.c_str(), sizeof path - 1);
  if (CSPathCat(path, sizeof path, program) != 0) return nullptr;
  // The quotes keep a folder with spaces in one piece as the program path.
  const std::string line = std::string("\"") + path + "\"";
  // The outcome is judged by the window search that follows, not by this call's result. A null
  // return therefore says only that no matching window was found.
  CSCreateProcessEx(line.c_str(), kShowNormal, wait ? kStartWait : 0, 1);
  *window = FindWindowA(windowClass, title);
  return *window;
}

int Bus::StopModule(const char* program) {
  // Takes the same name check and folder as StartModule, so the stop request goes to the same
  // program file.
  const std::string own = ModuleFolder();
  if (!IsPlainFileName(program) || own.empty()) return 0;
  char path[1024] = {};
  std::strncpy(path, own.c_str(), sizeof path - 1);
  if (CSPathCat(path, sizeof path, program) != 0) return 0;
  // "killall" is the program's argument, not a part of its path.
  const std::string line = std::string("\"") + path + "\" killall";
  // 1 means that the program was started with the argument, not that a running helper has ended.
  return CSCreateProcessEx(line.c_str(), kShowNormal, 0, 1) == 0 ? 1 : 0;
}

// --- Status system ---------------------------------------------------------

int Bus::StartBusMan() {
  // The flag makes repeated starts harmless, but starts are not counted: one StopBusMan undoes
  // them together. After a failed start the manager is deleted, so the next call begins with a new
  // one.
  if (!fBusManRunning) {
    CBusManager* manager = CBusManager::Instance();
    fBusManRunning = manager && manager->Start() ? 1 : 0;
    if (!fBusManRunning) CBusManager::DeleteInstance();
  }
  return fBusManRunning;
}

int Bus::StopBusMan() {
  if (fBusManRunning) {
    // The manager is stopped before it is deleted, and the flag is cleared last.
    if (CBusManager* manager = CBusManager::Current()) manager->Stop(0);
    CBusManager::DeleteInstance();
    fBusManRunning = 0;
  }
  return 1;
}

int Bus::IsInterBusManEnabled() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER,
                    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Internet Settings", 0, KEY_READ,
                    &key) != ERROR_SUCCESS)
    return 1;
  // Only a readable, nonzero EnableAutodial disables the manager. A value of 1 gives 0; a value of
  // 0, a missing value or a key that cannot be opened gives 1.
  DWORD type = 0, value = 0, size = sizeof value;
  const LSTATUS status = RegQueryValueExA(key, "EnableAutodial", nullptr, &type,
                                          reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  return status == ERROR_SUCCESS && value != 0 ? 0 : 1;
}

int Bus::StartInterBusMan() {
  // The setting is consulted only when starting; a manager already running stays up if the setting
  // changes later.
  if (!fInterBusManRunning && IsInterBusManEnabled()) {
    CInterBusManager* manager = CInterBusManager::Instance();
    fInterBusManRunning = manager && manager->Start() ? 1 : 0;
    if (!fInterBusManRunning) CInterBusManager::DeleteInstance();
  }
  return fInterBusManRunning;
}

int Bus::StopInterBusMan() {
  if (fInterBusManRunning) {
    CInterBusManager::DeleteInstance();
    fInterBusManRunning = 0;
  }
  return 1;
}

int Bus::StartStatusSystem() {
  // Both starts are run before the results are combined; joining the calls themselves with ||
  // would skip the second whenever the first succeeded. One running manager is enough for a 1.
  const int bus = StartBusMan();
  const int interBus = StartInterBusMan();
  return bus || interBus ? 1 : 0;
}

int Bus::StopStatusSystem() {
  // Stops in the reverse of the starting order.
  StopInterBusMan();
  StopBusMan();
  return 1;
}

// --- Model data --------------------------------------------------------------

int Bus::LoadEventTable(const char* realName, EventInfo* table, uint32_t* size) {
  if (!size) return 0;
  // The size goes in as the caller's value and comes back as the loader left it, whatever the
  // result. The local copy is there because a DWORD pointer and a uint32_t pointer may be
  // different types.
  DWORD bytes = *size;
  const int result = LoadEventTableFromSPC(realName, table, &bytes);
  *size = bytes;
  return result;
}

int Bus::GetPMLMIB(const char* realName, uint32_t* out) {
  if (!out) return 0;
  *out = GetMibTypeFromSPC(realName);
  return 1;
}

int Bus::GetEventInfo(const EventInfo* table, uint16_t rows, uint32_t type, EventInfo* out) {
  if (!table || !out) return 0;
  // A type past the last known one is treated as 0, and 0 skips the search. The caller then gets
  // the default row {0, 0, 0, 0, 1}; a known type missing from the table gets {type, 0, 0, 0, 1}.
  // Both return 1, as a found row does, so the result does not tell them apart.
  if (type > EVENT_OUTPUT_BIN_FULL) type = 0;
  for (uint16_t i = 0; type != 0 && i < rows; ++i)
    if (table[i].fType == type) {
      *out = table[i];
      return 1;
    }
  *out = EventInfo{type, 0, 0, 0, 1};
  return 1;
}

// --- Tickets -------------------------------------------------------------------

uint32_t Bus::NewTicketLocked() const {
  // The caller must hold the lock, since the list is read here. Counting on from the last ticket
  // issued, instead of taking the lowest free one, keeps a cleared number from being reused at
  // once and leading a stale caller to another printer.
  uint32_t ticket = fLastTicket;
  for (;;) {
    // Ticket 0 means failure, so the count skips it when it wraps: after 0xFFFFFFFF comes 1, or 2
    // if 1 is still in use.
    if (++ticket == 0) ticket = 1;
    bool used = false;
    for (const auto& entry : fContexts) used = used || entry.first == ticket;
    if (!used) return ticket;
  }
}

uint32_t Bus::GetTicket(const PrinterPortInfo* record) {
  // The record is checked before the lock is taken; from here on each return has to unlock first.
  if (!record || !IsSoundPortInfo(*record) || !Lock()) return 0;
  // One context serves a port, compared without regard to case, so "LPT1:" and "lpt1:" get the
  // same ticket. Each successful call adds a user and needs its own ClearTicket.
  for (auto& [ticket, context] : fContexts)
    if (CSiStrcmpi(context->PortName(), record->fPortName) == 0) {
      context->AddRecord(*record);
      context->AddUser();
      Unlock();
      return ticket;
    }
  uint32_t ticket = NewTicketLocked();
  // If the context cannot be allocated, fLastTicket has not moved yet and the number stays free
  // for the next call.
  std::shared_ptr<CContext> context(new (std::nothrow) CContext(ticket, *record));
  if (!context) {
    Unlock();
    return 0;
  }
  // Counted before the lock is released, so no other thread can find the new context without a
  // user.
  context->AddUser();
  fContexts.emplace_back(ticket, std::move(context));
  fLastTicket = ticket;
  Unlock();
  return ticket;
}

std::shared_ptr<CContext> Bus::FindContext(uint32_t ticket) {
  // The shared pointer is copied under the lock and keeps the context alive for the caller. It
  // does not count as a user, so ClearTicket can still take the context off the list meanwhile.
  if (ticket == 0 || !Lock()) return nullptr;
  std::shared_ptr<CContext> found;
  for (const auto& entry : fContexts)
    if (entry.first == ticket) found = entry.second;
  Unlock();
  return found;
}

std::shared_ptr<CContext> Bus::FindContext(const char* printer, const char* port, const char* share,
                                           const char* remoteShare, const char* remoteHost) {
  if (!Lock()) return nullptr;
  std::shared_ptr<CContext> found;
  // The first valid context in list order that holds a matching record wins. Absent criteria are
  // passed on as null.
  for (const auto& entry : fContexts)
    if (entry.second->IsValid() &&
        entry.second->HoldsRecord(printer, port, share, remoteShare, remoteHost)) {
      found = entry.second;
      break;
    }
  // Unlike the lookup by ticket, this one adds a user, and does so under the lock so that
  // ClearTicket cannot remove the context in between. The caller owes a ClearTicket for it.
  if (found) found->AddUser();
  Unlock();
  return found;
}

uint32_t Bus::GetTicket(const char* printer, const char* port, const char* share,
                        const char* remoteShare, const char* remoteHost) {
  std::shared_ptr<CContext> context = FindContext(printer, port, share, remoteShare, remoteHost);
  // The user added by the lookup remains after the local pointer is gone, so a nonzero ticket from
  // here must be cleared like one got with a record.
  return context ? context->Ticket() : 0;
}

uint32_t Bus::GetTicketFromLocalShare(const char* share) {
  return share ? GetTicket(nullptr, nullptr, share, nullptr, nullptr) : 0;
}

uint32_t Bus::GetTicketFromRemoteShare(const char* remoteShare, const char* remoteHost) {
  // A remote share is looked up only with its host; if either is null the result is 0 and no user
  // is added.
  return remoteShare && remoteHost ? GetTicket(nullptr, nullptr, nullptr, remoteShare, remoteHost)
                                   : 0;
}

int Bus::ClearTicket(uint32_t ticket) {
  // After two GetTicket calls for one port, the first ClearTicket leaves one user and returns 1,
  // the second removes the context and returns 1, and a third returns 0 because the ticket is
  // unknown.
  if (ticket == 0 || !Lock()) return 0;
  std::shared_ptr<CContext> last;
  bool known = false;
  for (auto it = fContexts.begin(); it != fContexts.end(); ++it) {
    if (it->first != ticket) continue;
    known = true;
    if (it->second->RemoveUser() == 0) {
      // The pointer is moved out before the erase, so that the context's destructor does not run
      // while the lock is held. The erase invalidates the iterator, which is why the loop ends
      // right after it.
      last = std::move(it->second);
      fContexts.erase(it);
    }
    break;
  }
  Unlock();
  // Torn down here, or by the last call in flight when it returns.
  last.reset();
  return known ? 1 : 0;
}

// --- Ticketed members ------------------------------------------------------------

uint32_t Bus::Connect(uint32_t ticket, DiscoverInfo* out, const char* printer, const char* port,
                      const char* realName) {
  // The local shared pointer holds the context for the whole call while the bus lock is already
  // free, so a slow printer does not block the other tickets. The ticketed calls below follow the
  // same pattern and return 0 for an unknown ticket.
  auto context = FindContext(ticket);
  return context ? context->Connect(out, printer, port, realName) : CONNECT_FAIL;
}

int Bus::Disconnect(uint32_t ticket) {
  auto context = FindContext(ticket);
  return context ? context->Disconnect() : 0;
}

int Bus::ResetIO(uint32_t ticket) {
  auto context = FindContext(ticket);
  return context ? context->ResetIO() : 0;
}

int Bus::PollForTraps(uint32_t ticket) {
  auto context = FindContext(ticket);
  return context ? context->PollForTraps() : 0;
}

int Bus::QueryPrinter(uint32_t ticket, uint16_t id, uint32_t index, void* buffer, uint32_t length) {
  if (!buffer) return 0;
  auto context = FindContext(ticket);
  const QueryRow* row = context ? FindQueryRow(id) : nullptr;
  // The length must equal the row's size exactly; a larger buffer is refused as well.
  if (!row || length != row->fSize) return 0;
  CQuery query(*row);
  // The answer is collected in the query's own buffer and copied only after success, so a failed
  // query leaves the caller's buffer unchanged.
  if (!query.Buffer() || !context->Query(&query, index)) return 0;
  std::memcpy(buffer, query.Buffer(), row->fSize);
  return 1;
}

int Bus::SetValue(uint32_t ticket, uint16_t id, const void* buffer, uint32_t length) {
  if (!buffer) return 0;
  auto context = FindContext(ticket);
  return context ? context->SetValue(id, buffer, length) : 0;
}

int Bus::AddEvent(uint32_t ticket, uint32_t type, const EventData* record, uint32_t length) {
  // A null record is allowed here and the length is then ignored; a record that is given must have
  // exactly the expected size.
  if (record && length != kEventDataSize) return 0;
  auto context = FindContext(ticket);
  return context ? context->EventOperation(kEventOperationAdd, type, record != nullptr, record) : 0;
}

int Bus::DeleteEvent(uint32_t ticket, uint32_t type) {
  auto context = FindContext(ticket);
  return context ? context->EventOperation(kEventOperationDelete, type, 0, nullptr) : 0;
}

int Bus::ClearEventList(uint32_t ticket) {
  auto context = FindContext(ticket);
  return context ? context->EventOperation(kEventOperationClear, 0, 0, nullptr) : 0;
}

int Bus::RespondToEvent(uint32_t ticket, const EventData* record, uint32_t length) {
  // A response always needs its record, unlike AddEvent.
  if (!record || length != kEventDataSize) return 0;
  auto context = FindContext(ticket);
  return context ? context->EventOperation(kEventOperationRespond, 0, 1, record) : 0;
}

int Bus::EnableTrap(uint32_t ticket, HWND window, uint16_t message, const char* eventName,
                    uint32_t mask, const char* machine, const char* protocol, const char* share) {
  auto context = FindContext(ticket);
  // Enabling and disabling go through the same SetTrap call and differ only in its first argument,
  // 1 or 0.
  return context ? context->SetTrap(1, window, message, eventName, mask, machine, protocol, share)
                 : 0;
}

int Bus::DisableTrap(uint32_t ticket, HWND window, uint16_t message, const char* eventName,
                     uint32_t mask, const char* machine, const char* protocol, const char* share) {
  auto context = FindContext(ticket);
  return context ? context->SetTrap(0, window, message, eventName, mask, machine, protocol, share)
                 : 0;
}

int Bus::GetLastTrap(uint32_t ticket, uint32_t* first, uint32_t* second) {
  if (!first || !second) return 0;
  auto context = FindContext(ticket);
  // Both outputs stay untouched when the ticket is unknown, so read them only after a 1.
  if (!context) return 0;
  context->GetLastTrap(first, second);
  return 1;
}
