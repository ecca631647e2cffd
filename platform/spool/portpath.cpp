// The port path of the stand-in spooler.
#include "platform/spool/portpath.h"

#include <map>
#include <mutex>
#include <vector>

#include "platform/spool/rawprint.h"
#include "platform/spool/winspool.h"
#include "platform/win32/ansi/ansicodec.h"
#include "platform/win32/base/kernel.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/registry.h"

namespace {

// The port monitor registered for a port. Both pointers belong to whoever registered them and are
// not released here.
struct Lower {
  MONITOR2* fTable = nullptr;
  HANDLE fMonitor = nullptr;
};

// An open way from a printer to its port. With a language monitor, fModule and fMonitorHandle
// belong to it; without one they stay null and fTable is the port monitor's own table.
struct Path {
  MONITOR2* fTable = nullptr;  // the top of the stack
  HANDLE fPort = nullptr;
  HMODULE fModule = nullptr;
  HANDLE fMonitorHandle = nullptr;
  HKEY fRegistryRoot = nullptr;
  size_t fSent = 0;  // raw documents of the printer already sent
};

// Guards both maps below. Sending and closing take what they need under it and call the monitors
// after releasing it.
std::mutex sMutex;
std::map<std::u16string, Lower>& Lowers() {
  static std::map<std::u16string, Lower> lowers;
  return lowers;
}
std::map<std::u16string, Path>& Paths() {
  static std::map<std::u16string, Path> paths;
  return paths;
}

// Makes map keys that ignore case for a to z only; other letters, such as é, stay as they are.
std::u16string Upper(std::u16string text) {
  for (char16_t& c : text)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return text;
}

BOOL Fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

struct PrinterFacts {
  std::u16string fPort, fMonitor;
};

// Looks up the port and language monitor of a printer. Only the printer query decides the result:
// if the driver query fails, fMonitor stays empty and the printer counts as having no language
// monitor.
bool ReadPrinter(const std::u16string& name, PrinterFacts* facts) {
  HANDLE printer = nullptr;
  std::u16string copy = name;
  if (!OpenPrinterW(copy.data(), &printer, nullptr)) return false;
  DWORD needed = 0;
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  // 64-bit elements align the records and their pointers. The division plus one always covers the
  // size: 100 bytes give 13 elements, or 104 bytes, and 0 still gives one.
  std::vector<uint64_t> buffer(needed / 8 + 1);
  bool ok = needed && GetPrinterW(printer, 2, reinterpret_cast<LPBYTE>(buffer.data()),
                                  static_cast<DWORD>(buffer.size() * 8), &needed);
  if (ok) facts->fPort = KvWide(reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data())->pPortName);
  // Cleared so that the printer's size is not taken for the driver's if the next call writes
  // nothing.
  needed = 0;
  GetPrinterDriverW(printer, nullptr, 3, nullptr, 0, &needed);
  std::vector<uint64_t> driver(needed / 8 + 1);
  if (ok && needed &&
      GetPrinterDriverW(printer, nullptr, 3, reinterpret_cast<LPBYTE>(driver.data()),
                        static_cast<DWORD>(driver.size() * 8), &needed))
    facts->fMonitor = KvWide(reinterpret_cast<const DRIVER_INFO_3W*>(driver.data())->pMonitorName);
  ClosePrinter(printer);
  return ok;
}

// The module of a monitor name: its "Driver" value, or the name itself.
std::u16string MonitorModule(const std::u16string& name) {
  const std::u16string key = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\" + name;
  HKEY opened = nullptr;
  std::u16string module = name;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, reinterpret_cast<LPCWSTR>(key.c_str()), 0, KEY_READ,
                    &opened) == ERROR_SUCCESS) {
    WCHAR text[260] = {};
    // Holds back one character, 518 of 520 bytes, so the text ends in a NUL even if the stored
    // value has none.
    DWORD size = sizeof text - sizeof(WCHAR);
    DWORD type = 0;
    if (RegQueryValueExW(opened, reinterpret_cast<LPCWSTR>(u"Driver"), nullptr, &type,
                         reinterpret_cast<LPBYTE>(text), &size) == ERROR_SUCCESS &&
        type == REG_SZ && text[0])
      module = KvWide(text);
    RegCloseKey(opened);
  }
  return module;
}

using InitializeProc = MONITOR2* (*)(MONITORINIT*, HANDLE*);

}  // namespace

// A null table removes the port. Paths already open keep the pointers they copied, so a table must
// outlive them.
void KvSetPortMonitor(const std::u16string& port, MONITOR2* table, HANDLE monitor) {
  std::lock_guard<std::mutex> lock(sMutex);
  if (table)
    Lowers()[Upper(port)] = {table, monitor};
  else
    Lowers().erase(Upper(port));
}

BOOL KvOpenPortPath(const std::u16string& printer) {
  PrinterFacts facts;
  if (!ReadPrinter(printer, &facts)) return Fail(ERROR_INVALID_PRINTER_NAME);
  // Held to the end, through the monitor's own initialisation and open calls. Those must not call
  // back into functions that take this lock, since std::mutex is not recursive.
  std::lock_guard<std::mutex> lock(sMutex);
  const std::u16string key = Upper(printer);
  // Opening twice is harmless: the existing path and its count of sent documents stay.
  if (Paths().count(key)) return TRUE;
  auto lower = Lowers().find(Upper(facts.fPort));
  if (lower == Lowers().end()) return Fail(ERROR_FILE_NOT_FOUND);
  Path path;
  std::u16string port = facts.fPort, name = printer;
  // Without a language monitor the port monitor is the whole stack and opens the port itself.
  if (facts.fMonitor.empty()) {
    if (!lower->second.fTable->pfnOpenPort(lower->second.fMonitor, port.data(), &path.fPort))
      return FALSE;
    path.fTable = lower->second.fTable;
  } else {
    const std::u16string module = MonitorModule(facts.fMonitor);
    path.fModule = LoadLibraryW(reinterpret_cast<LPCWSTR>(module.c_str()));
    if (!path.fModule) return Fail(ERROR_MOD_NOT_FOUND);
    auto initialize =
        reinterpret_cast<InitializeProc>(GetProcAddress(path.fModule, "InitializePrintMonitor2"));
    // The monitor's own registry key, as the spooler hands it over.
    const std::u16string monitorKey =
        u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\" + facts.fMonitor;
    HKEY root = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, reinterpret_cast<LPCWSTR>(monitorKey.c_str()), 0,
                        nullptr, 0, KEY_ALL_ACCESS, nullptr, &root, nullptr) != ERROR_SUCCESS)
      root = nullptr;
    path.fRegistryRoot = root;
    MONITORINIT init{};
    init.cbSize = sizeof init;
    init.hckRegistryRoot = root;
    init.bLocal = TRUE;
    path.fTable = initialize ? initialize(&init, &path.fMonitorHandle) : nullptr;
    // The language monitor receives the port monitor's handle and table, through which it can
    // reach the port beneath it.
    if (!path.fTable || !path.fTable->pfnOpenPortEx ||
        !path.fTable->pfnOpenPortEx(path.fMonitorHandle, lower->second.fMonitor, port.data(),
                                    name.data(), &path.fPort, lower->second.fTable)) {
      // Read before the cleanup, whose calls may change the last error.
      const DWORD error = GetLastError();
      FreeLibrary(path.fModule);
      if (root) RegCloseKey(root);
      return Fail(error ? error : ERROR_PROC_NOT_FOUND);
    }
  }
  // Documents already in the store before the path opened are not sent.
  for (const kvspool::RawJob& job : kvspool::RawJobs())
    if (KvNameEquals(job.fPrinter, printer)) ++path.fSent;
  Paths()[key] = path;
  return TRUE;
}

// Sends the printer's documents that are not yet sent and returns their number, or -1 if no path
// is open or a monitor call fails. Documents finished before a failure stay counted, so the next
// call starts again with the failed one from its first byte.
int KvSendRawJobs(const std::u16string& printer) {
  // A copy, so that slow port calls run without the lock.
  Path path;
  {
    std::lock_guard<std::mutex> lock(sMutex);
    auto it = Paths().find(Upper(printer));
    if (it == Paths().end()) return -1;
    path = it->second;
  }
  std::vector<kvspool::RawJob> jobs;
  for (kvspool::RawJob& job : kvspool::RawJobs())
    if (KvNameEquals(job.fPrinter, printer)) jobs.push_back(std::move(job));
  int sent = 0;
  std::u16string name = printer;
  // With 2 already sent and 5 in the store, this sends indexes 2 to 4 as jobs 3 to 5.
  for (size_t i = path.fSent; i < jobs.size(); ++i) {
    std::u16string document = KvAnsiToWide(jobs[i].fDocument);
    DOC_INFO_1W info{document.data(), nullptr, nullptr};
    if (!path.fTable->pfnStartDocPort(path.fPort, name.data(), static_cast<DWORD>(i + 1), 1,
                                      reinterpret_cast<LPBYTE>(&info)))
      return -1;
    size_t at = 0;
    const std::vector<uint8_t>& bytes = jobs[i].fBytes;
    // A monitor may take fewer bytes than offered, so the rest is offered again. Success with 0
    // bytes counts as failure, or the loop would not end. An empty document is still started and
    // ended.
    while (at < bytes.size()) {
      DWORD written = 0;
      if (!path.fTable->pfnWritePort(path.fPort, const_cast<LPBYTE>(bytes.data() + at),
                                     static_cast<DWORD>(bytes.size() - at), &written) ||
          written == 0) {
        path.fTable->pfnEndDocPort(path.fPort);
        return -1;
      }
      at += written;
    }
    path.fTable->pfnEndDocPort(path.fPort);
    ++sent;
    std::lock_guard<std::mutex> lock(sMutex);
    // Looked up again because the path may have been closed while the lock was free.
    auto it = Paths().find(Upper(printer));
    if (it != Paths().end()) it->second.fSent = i + 1;
  }
  return sent;
}

// Opens the path if needed and passes the request to the top monitor, returning an error code
// directly and not through the last error.
DWORD KvSendRecvBidi(const std::u16string& printer, const std::u16string& action,
                     BIDI_REQUEST_CONTAINER* request, BIDI_RESPONSE_CONTAINER** response) {
  if (!KvOpenPortPath(printer)) return GetLastError() ? GetLastError() : ERROR_INVALID_HANDLE;
  Path path;
  {
    std::lock_guard<std::mutex> lock(sMutex);
    auto it = Paths().find(Upper(printer));
    if (it == Paths().end()) return ERROR_INVALID_HANDLE;
    path = it->second;
  }
  // The size word is checked before the entry is read: 76 covers (76 - 4) / 4 = 18 entries, one
  // short of the bidirectional one, and 80 covers all 19.
  if (!path.fTable || KvMonitorEntries(path.fTable->cbSize) < kMonitor2Entries ||
      !path.fTable->pfnSendRecvBidiDataFromPort)
    return ERROR_NOT_SUPPORTED;
  return path.fTable->pfnSendRecvBidiDataFromPort(path.fPort, 0, action.c_str(), request, response);
}

void KvClosePortPaths() {
  std::map<std::u16string, Path> paths;
  {
    std::lock_guard<std::mutex> lock(sMutex);
    // Emptying the map first lets the monitors run without the lock, and a second call finds
    // nothing to close.
    paths.swap(Paths());
  }
  for (auto& [name, path] : paths) {
    if (path.fTable->pfnClosePort) path.fTable->pfnClosePort(path.fPort);
    if (path.fModule) {
      // Port, monitor, then library: the table's functions may live in the module, so it is freed
      // only after the last call through them.
      if (path.fTable->pfnShutdown) path.fTable->pfnShutdown(path.fMonitorHandle);
      FreeLibrary(path.fModule);
    }
    if (path.fRegistryRoot) RegCloseKey(path.fRegistryRoot);
  }
}
