// Monitor table, port records and the pass-through operations.
#include "langmon/lmport.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "langmon/lmbidi.h"
#include "langmon/lmstatus.h"
#include "platform/spool/router.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/kernel.h"
#include "platform/win32/base/sysinfo.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/registry.h"

namespace {

constexpr WCHAR kStringLibrary[] = u"kvsvctab.DLL";
constexpr size_t kStringLibraryPathLimit = 255;

// Null before LmAttach and after LmDetach. Lm() dereferences it unchecked, so nothing may call
// Lm() outside that span.
std::unique_ptr<LmGlobals>& TheGlobals() {
  static std::unique_ptr<LmGlobals> globals;
  return globals;
}

// Answers FALSE so that a caller can set the error and return in one statement.
BOOL Fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

// Copies the entries the lower table's size word covers (see monitor.h): a
// 76-byte table is not read past its end; what it lacks stays null.
void CopyLowerTable(const MONITOR2& from, MONITOR2* to) {
  *to = MONITOR2{};
  to->cbSize = from.cbSize;
  using Entry = void (*)();
  // The entries from pfnEnumPorts on are treated as one array of function pointers, so that they
  // can be copied by count.
  auto* source = reinterpret_cast<const Entry*>(&from.pfnEnumPorts);
  auto* target = reinterpret_cast<Entry*>(&to->pfnEnumPorts);
  // The smaller count wins: a longer table than ours must not overrun `to`, a shorter one must not
  // be overread.
  const DWORD entries = std::min(KvMonitorEntries(from.cbSize), kMonitor2Entries);
  std::memcpy(target, source, entries * sizeof(Entry));
}

bool HasPassThrough(const MONITOR2* t) {
  // ClosePort is entry 8: a size word must reach it.
  return t && KvMonitorEntries(t->cbSize) >= 8 && t->pfnOpenPort && t->pfnStartDocPort &&
         t->pfnWritePort && t->pfnReadPort && t->pfnClosePort;
}

// The caller holds fPortListLock. The handle is only compared with the addresses in the list, so a
// stale or foreign value is refused without being dereferenced.
LmPort* FindPortLocked(HANDLE handle) {
  for (LmPort* p = Lm().fPorts.get(); p; p = p->fNext.get())
    if (p == handle && p->fSignature == kLmPortSignature) return p;
  return nullptr;
}

// Takes a port out of the list (under the lock) and answers it.
std::unique_ptr<LmPort> UnlinkPort(LmPort* port) {
  LmHold hold(Lm().fPortListLock);
  // Walks the owning pointers rather than the ports, so the head of the list needs no case of its
  // own.
  for (std::unique_ptr<LmPort>* link = &Lm().fPorts; *link; link = &(*link)->fNext) {
    if (link->get() != port) continue;
    std::unique_ptr<LmPort> unlinked = std::move(*link);
    *link = std::move(unlinked->fNext);
    // Ownership goes to the caller, so the port is destroyed after the lock is released.
    return unlinked;
  }
  return nullptr;
}

// The driver directory followed by the string library's name.
void FindStringLibrary(HANDLE printer, LmPort* port) {
  DWORD needed = 0;
  // Called without a buffer to learn the size; the second call then fills the structure and the
  // strings it points to.
  GetPrinterDriverW(printer, nullptr, 3, nullptr, 0, &needed);
  if (needed < sizeof(DRIVER_INFO_3W)) return;
  std::vector<BYTE> buffer(needed);
  if (!GetPrinterDriverW(printer, nullptr, 3, buffer.data(), needed, &needed)) return;
  const auto* info = reinterpret_cast<const DRIVER_INFO_3W*>(buffer.data());
  std::u16string driver = KvWide(info->pDriverPath);
  const size_t cut = driver.find_last_of(u'\\');
  // On this and the other early returns the path found for an earlier document stays in place.
  if (cut == std::u16string::npos) return;
  // cut + 1 keeps the backslash: "C:\drv\x.dll" gives "C:\drv\kvsvctab.DLL".
  std::u16string path = driver.substr(0, cut + 1) + kStringLibrary;
  if (path.size() > kStringLibraryPathLimit) return;
  // Held only for the store, not during the printer calls above.
  LmHold hold(port->fStatusLock);
  port->fThread.fStringLibraryPath = path;
}

// Completes the jobs from the newest one on: each is told the last page was
// ejected, and its printer handle is closed.
void LmRemoveJobs(LmPort* port) {
  std::unique_ptr<LmJob> jobs;
  {
    // The whole list is detached in one step, so the printer calls below run without the lock.
    LmHold hold(Lm().fPortListLock);
    jobs = std::move(port->fJobs);
  }
  auto setJob = LmRouter<decltype(SetJobW)>("SetJobW");
  while (jobs) {
    if (setJob) setJob(jobs->fPrinter, jobs->fJobId, 0, nullptr, JOB_CONTROL_LAST_PAGE_EJECTED);
    // Moving the next job in destroys the finished one, whose destructor closes the printer
    // handle. This happens even when SetJobW was not found.
    jobs = std::move(jobs->fNext);
  }
}

}  // namespace

// A failure is not reported here: the key stays null, SetBinary then answers ERROR_INVALID_HANDLE,
// and the destructor has nothing to close.
LmRegistryKey::LmRegistryKey(const std::u16string& path) : fPath(path) {
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_ALL_ACCESS, nullptr, &fKey, nullptr) != ERROR_SUCCESS)
    fKey = nullptr;
}

LmRegistryKey::~LmRegistryKey() {
  if (fKey) RegCloseKey(fKey);
}

LSTATUS LmRegistryKey::SetBinary(LPCWSTR name, const BYTE* data, DWORD size) {
  if (!fKey) return static_cast<LSTATUS>(ERROR_INVALID_HANDLE);
  return RegSetValueExW(fKey, name, 0, REG_BINARY, data, size);
}

LmJob::~LmJob() {
  // Null when OpenPrinterW failed or was never reached.
  if (!fPrinter) return;
  if (auto close = LmRouter<decltype(ClosePrinter)>("ClosePrinter")) close(fPrinter);
}

LmPort::~LmPort() {
  // Long job lists are freed without recursion.
  while (fJobs) fJobs = std::move(fJobs->fNext);
}

LmGlobals& Lm() { return *TheGlobals(); }

bool LmAttach() {
  auto globals = std::make_unique<LmGlobals>();
  globals->fSpooler = LoadLibraryW(u"spoolss.dll");
  // Nothing has been published yet, so a failed load leaves the globals null and LmDetach does
  // nothing.
  if (!globals->fSpooler) return false;
  TheGlobals() = std::move(globals);
  return true;
}

void LmDetach() {
  if (!TheGlobals()) return;
  // Ports the spooler left open are closed as ClosePort would.
  while (Lm().fPorts) LmClosePort(Lm().fPorts.get());
  FreeLibrary(Lm().fSpooler);
  TheGlobals().reset();
}

// For callers that can't use a scoped hold; each call needs its LmUnlockPortList.
void LmLockPortList() { Lm().fPortListLock.Enter(); }
void LmUnlockPortList() { Lm().fPortListLock.Leave(); }

LmPort* LmFindPort(HANDLE handle) {
  LmHold hold(Lm().fPortListLock);
  return FindPortLocked(handle);
}

// Condenses the Windows version to a number: 4.x gives 3, 5.0 gives 4, 5.1 gives 5. Later
// versions, unknown platforms and a failed query give 6.
DWORD LmGetOsClass() {
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (!GetVersionExW(&info)) return 6;
  switch (info.dwPlatformId) {
    case VER_PLATFORM_WIN32s:
      return 0;
    case VER_PLATFORM_WIN32_WINDOWS:
      return 1;
    case VER_PLATFORM_WIN32_NT:
      if (info.dwMajorVersion == 3) return 2;
      if (info.dwMajorVersion == 4) return 3;
      if (info.dwMajorVersion == 5 && info.dwMinorVersion == 0) return 4;
      if (info.dwMajorVersion == 5 && info.dwMinorVersion == 1) return 5;
      return 6;
    default:
      return 6;
  }
}

DWORD LmGetDeviceIdControlCode(DWORD osClass, const std::u16string& portName) {
  switch (osClass) {
    case 1:
      // In class 1 the port name decides; "USB" may stand anywhere in it but must be in capitals.
      return portName.find(u"USB") != std::u16string::npos ? 0x182000 : 17;
    case 3:
    case 4:
    case 5:
      return 0x16000C;
    default:
      // Classes 0, 2 and 6 have no code.
      return 0;
  }
}

MONITOR2* LmInitializePrintMonitor2(MONITORINIT* init, HANDLE* monitor) {
  if (!init || !init->hckRegistryRoot) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (monitor) *monitor = nullptr;
  // Class 4 gets the shorter table size and a null bidi entry; the two must agree, because the
  // size word tells how far the table may be read.
  const bool bidi = LmGetOsClass() != 4;
  LmHold hold(Lm().fPortListLock);
  // The table lives in the globals, so the pointer handed out is valid until LmDetach, and another
  // call refills the same table.
  MONITOR2& t = Lm().fTable;
  t = MONITOR2{};
  t.cbSize = bidi ? kMonitor2Size : kMonitor2SizeNoBidi;
  t.pfnOpenPortEx = LmOpenPortEx;
  t.pfnStartDocPort = LmStartDocPort;
  t.pfnWritePort = LmWritePort;
  t.pfnReadPort = LmReadPort;
  t.pfnEndDocPort = LmEndDocPort;
  t.pfnClosePort = LmClosePort;
  t.pfnGetPrinterDataFromPort = LmGetPrinterDataFromPort;
  t.pfnShutdown = LmShutdown;
  t.pfnSendRecvBidiDataFromPort = bidi ? LmSendRecvBidiDataFromPort : nullptr;
  return &t;
}

BOOL LmOpenPortEx(HANDLE, HANDLE lowerMonitor, LPWSTR portName, LPWSTR, HANDLE* handle,
                  MONITOR2* lowerTable) {
  if (!HasPassThrough(lowerTable)) return Fail(ERROR_INVALID_PRINT_MONITOR);
  if (!portName || !*portName || !handle) return Fail(ERROR_INVALID_PARAMETER);
  LmPort* port = nullptr;
  try {
    auto created = std::make_unique<LmPort>();
    created->fPortName = portName;
    created->fLastStatus.assign(kLmStatusBufferSize, 0);
    LmHold hold(Lm().fPortListLock);
    // Search and insertion share one hold, so two simultaneous opens of the same name can't both
    // succeed.
    for (LmPort* p = Lm().fPorts.get(); p; p = p->fNext.get())
      if (KvNameEquals(p->fPortName, created->fPortName)) return Fail(ERROR_BUSY);
    created->fNext = std::move(Lm().fPorts);
    Lm().fPorts = std::move(created);
    port = Lm().fPorts.get();
  } catch (const std::bad_alloc&) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  // The port below is opened after the list lock is released; the record already in the list keeps
  // the name taken meanwhile.
  if (!lowerTable->pfnOpenPort(lowerMonitor, portName, &port->fLowerPort)) {
    // Saved first, because destroying the record may change the last error.
    const DWORD error = GetLastError();
    UnlinkPort(port);
    return Fail(error);
  }
  CopyLowerTable(*lowerTable, &port->fLower);
  port->fLowerMonitor = lowerMonitor;
  port->fControlCode = LmGetDeviceIdControlCode(LmGetOsClass(), port->fPortName);
  port->fFirstDocument = 1;
  *handle = port;
  return TRUE;
}

BOOL LmStartDocPort(HANDLE handle, LPWSTR printerName, DWORD jobId, DWORD level, LPBYTE docInfo) {
  // The handle is checked before anything of the record is read.
  LmPort* port = LmFindPort(handle);
  if (!port) return Fail(ERROR_INVALID_PARAMETER);
  if (port->fFlags & kLmInDocument) return Fail(ERROR_BUSY);
  port->fFlags |= kLmInDocument;
  // Every failure from here on must go through this, or the flag would stay set and later
  // documents would get ERROR_BUSY.
  auto fail = [port](DWORD code) {
    port->fFlags &= ~kLmInDocument;
    return Fail(code);
  };
  if (!docInfo || !printerName || !*printerName) return fail(ERROR_INVALID_PARAMETER);
  if (level != 1 && level != 2) return fail(ERROR_INVALID_LEVEL);

  std::unique_ptr<LmJob> job;
  try {
    job = std::make_unique<LmJob>();
    job->fPrinterName = printerName;
  } catch (const std::bad_alloc&) {
    return fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  auto open = LmRouter<decltype(OpenPrinterW)>("OpenPrinterW");
  if (!open) return fail(ERROR_PROC_NOT_FOUND);
  if (!open(printerName, &job->fPrinter, nullptr)) {
    // Makes sure the job's destructor doesn't try to close a handle that was never opened.
    job->fPrinter = nullptr;
    return fail(GetLastError());
  }
  // Needs the open printer handle, and finding no library doesn't stop the document.
  FindStringLibrary(job->fPrinter, port);
  if (!port->fLower.pfnStartDocPort(port->fLowerPort, printerName, jobId, level, docInfo))
    return fail(GetLastError());

  job->fJobId = jobId;
  {
    // The newest job goes to the front, the order in which LmRemoveJobs completes them.
    LmHold hold(Lm().fPortListLock);
    job->fNext = std::move(port->fJobs);
    port->fJobs = std::move(job);
  }
  port->fFlags |= kLmInDocument;
  // Opened by the first document that gets this far and then kept with the port.
  if (!port->fKey) LmOpenDriverDataKey(port);
  LmStatusThreadRecord* record = &port->fThread;
  if (port->fFirstDocument) {
    {
      LmHold hold(port->fStatusLock);
      std::fill(port->fLastStatus.begin(), port->fLastStatus.end(), 0);
      // Stored straight into the empty last-status buffer: "KVSTSSTR" is
      // written because the text differs from nothing.
      LmDeviceAnswer answer;
      LmReadAndStore(port, nullptr, 0, &answer);
    }
    // Started after the status lock is released and the first status stored.
    LmStartStatusThread(record, port, printerName);
  } else if (!LmIsStatusThreadRunning(record)) {
    LmStartStatusThread(record, port, printerName);
  }
  LmPollStatus(record, 1);
  // Cleared only at the end, so a first document that failed leaves the next one to do the
  // first-time steps.
  port->fFirstDocument = 0;
  return TRUE;
}

BOOL LmWritePort(HANDLE handle, LPBYTE buffer, DWORD count, LPDWORD written) {
  // Zeroed before the handle is checked, so a refused call also reports no bytes.
  if (written) *written = 0;
  LmPort* port = LmFindPort(handle);
  if (!port) return Fail(ERROR_INVALID_PARAMETER);
  return port->fLower.pfnWritePort(port->fLowerPort, buffer, count, written);
}

BOOL LmReadPort(HANDLE handle, LPBYTE buffer, DWORD count, LPDWORD read) {
  LmPort* port = LmFindPort(handle);
  if (!port) return Fail(ERROR_INVALID_PARAMETER);
  if (!port->fLowerPort) return FALSE;
  return port->fLower.pfnReadPort(port->fLowerPort, buffer, count, read);
}

BOOL LmEndDocPort(HANDLE handle) {
  LmPort* port = LmFindPort(handle);
  if (!port) return Fail(ERROR_INVALID_PARAMETER);
  // The spooler's status of the port is cleared every time; the last status
  // sent stays, so a status that persists is not sent again.
  if (auto setPort = LmRouter<decltype(SetPortW)>("SetPortW")) {
    // All zero: no status, no severity and no text.
    PORT_INFO_3W cleared{};
    setPort(nullptr, port->fPortName.data(), 3, reinterpret_cast<LPBYTE>(&cleared));
  }
  if (port->fLower.pfnEndDocPort) port->fLower.pfnEndDocPort(port->fLowerPort);
  LmRemoveJobs(port);
  // Cleared last: until the jobs are gone, LmStartDocPort answers ERROR_BUSY.
  port->fFlags &= ~kLmInDocument;
  return TRUE;
}

BOOL LmClosePort(HANDLE handle) {
  LmPort* port = LmFindPort(handle);
  if (!port) return Fail(ERROR_INVALID_PARAMETER);
  // The thread ends before the port below closes and before anything it
  // reads is freed.
  LmShutdownStatusThread(&port->fThread);
  if (port->fLower.pfnClosePort) port->fLower.pfnClosePort(port->fLowerPort);
  port->fLowerPort = nullptr;
  std::unique_ptr<LmPort> unlinked = UnlinkPort(port);
  // Runs without the list lock, since UnlinkPort has already released it.
  unlinked.reset();  // the key, the last-status buffer and the jobs' printer handles
  return TRUE;
}

// Nothing to do: open ports and the table are released by LmDetach.
void LmShutdown(HANDLE) {}
