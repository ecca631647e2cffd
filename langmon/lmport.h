// The language monitor's records (ports, their jobs and status threads,
// registry keys), its process-wide state, the monitor table and the
// pass-through operations of the spooler's port path.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "langmon/lmlock.h"
#include "platform/spool/monitor.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/windef.h"

struct LmPort;

// One registry key, opened or created under HKEY_LOCAL_MACHINE; the holder
// exists (holding no key) when that fails.
class LmRegistryKey {
 public:
  explicit LmRegistryKey(const std::u16string& path);
  ~LmRegistryKey();
  LmRegistryKey(const LmRegistryKey&) = delete;
  LmRegistryKey& operator=(const LmRegistryKey&) = delete;
  bool IsOpen() const { return fKey != nullptr; }
  const std::u16string& Path() const { return fPath; }
  LSTATUS SetBinary(LPCWSTR name, const BYTE* data, DWORD size);

 private:
  HKEY fKey = nullptr;
  std::u16string fPath;
};

// The status thread of a port and what it needs. Guarded by the port's
// status lock, except the thread and event handles, which only the
// spooler's calls on the port touch.
struct LmStatusThreadRecord {
  LmPort* fOwner = nullptr;
  LmPort* fPort = nullptr;  // the port the thread reads
  HANDLE fThread = nullptr;
  HANDLE fStopEvent = nullptr;
  std::unique_ptr<LmRegistryKey> fKey;
  bool fActive = false;
  DWORD fThreadId = 0;
  HMODULE fStringModule = nullptr;  // stays set once the texts were loaded
  std::u16string fStringLibraryPath;
  std::u16string fPrinterName;
  std::u16string fLowSupplyText;    // string 3774 of the string library
  std::u16string fEmptySupplyText;  // string 3772
};

struct LmJob {
  LmJob() = default;
  ~LmJob();  // closes the printer handle through the router
  LmJob(const LmJob&) = delete;
  LmJob& operator=(const LmJob&) = delete;

  std::unique_ptr<LmJob> fNext;
  std::u16string fPrinterName;
  HANDLE fPrinter = nullptr;
  DWORD fJobId = 0;
};

inline constexpr DWORD kLmPortSignature = 20298;  // 0x4F4A
inline constexpr DWORD kLmInDocument = 0x1;       // flags bit 0
inline constexpr size_t kLmStatusBufferSize = 1300;

struct LmPort {
  LmPort() { fThread.fOwner = this; }
  ~LmPort();
  LmPort(const LmPort&) = delete;
  LmPort& operator=(const LmPort&) = delete;

  DWORD fSignature = kLmPortSignature;
  std::unique_ptr<LmPort> fNext;
  std::u16string fPortName;
  DWORD fFlags = 0;
  std::unique_ptr<LmJob> fJobs;  // newest first
  DWORD fFirstDocument = 0;
  HANDLE fLowerPort = nullptr;
  HANDLE fLowerMonitor = nullptr;
  DWORD fLastPortStatus = 0;
  std::unique_ptr<LmRegistryKey> fKey;
  LmStatusThreadRecord fThread;
  DWORD fControlCode = 0;
  std::vector<char> fLastStatus;  // the last text read, zero-terminated
  MONITOR2 fLower{};              // the lower monitor's table, as far as its size word goes
  LmCriticalSection fStatusLock;  // one status read of the port at a time
};

// Process-wide state, set up by the DLL entry.
struct LmGlobals {
  LmCriticalSection fPortListLock;  // the port list and every job list
  std::unique_ptr<LmPort> fPorts;   // newest first
  HMODULE fSpooler = nullptr;       // "spoolss.dll"
  std::atomic<WORD> fLookupLanguage{1033};
  MONITOR2 fTable{};
};
LmGlobals& Lm();
// Creates and destroys the process-wide state (DLL attach and detach).
bool LmAttach();
void LmDetach();

void LmLockPortList();
void LmUnlockPortList();

// A function of the router library, found by name right before each use.
template <class F>
F* LmRouter(const char* name);

// Operating-system class: 0 Win32s, 1 Windows 9x, 2 NT 3.x, 3 NT 4.0,
// 4 Windows 2000, 5 XP, 6 anything else (and any failure).
DWORD LmGetOsClass();
DWORD LmGetDeviceIdControlCode(DWORD osClass, const std::u16string& portName);

// The spooler's entries.
MONITOR2* LmInitializePrintMonitor2(MONITORINIT* init, HANDLE* monitor);
BOOL LmOpenPortEx(HANDLE monitor, HANDLE lowerMonitor, LPWSTR portName, LPWSTR printerName,
                  HANDLE* port, MONITOR2* lowerTable);
BOOL LmStartDocPort(HANDLE port, LPWSTR printerName, DWORD jobId, DWORD level, LPBYTE docInfo);
BOOL LmWritePort(HANDLE port, LPBYTE buffer, DWORD count, LPDWORD written);
BOOL LmReadPort(HANDLE port, LPBYTE buffer, DWORD count, LPDWORD read);
BOOL LmEndDocPort(HANDLE port);
BOOL LmClosePort(HANDLE port);
void LmShutdown(HANDLE monitor);

// The open port a handle names, or null (checked against the port list).
LmPort* LmFindPort(HANDLE port);

template <class F>
F* LmRouter(const char* name) {
  return reinterpret_cast<F*>(GetProcAddress(Lm().fSpooler, name));
}
