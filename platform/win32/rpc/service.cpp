/*
 * Answers service queries from the registry alone; no process is started or watched. A caller
 * opens the manager, passes that handle to open a service by name, queries it and closes both. The
 * manager handle is the address of one static, while each service handle is a heap object holding
 * just the name, so every query reads the current registry state.
 */
#include "platform/win32/rpc/service.h"

#include <strings.h>

#include <cstring>
#include <string>

#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/machine.h"
#include "platform/win32/registry/registry.h"

namespace {

constexpr char16_t kServices[] = u"KvMachine\\Services\\";

struct Service {
  std::string fName;
};

int sManager = 0;

// A backslash is refused because it would make the name reach a deeper key. RpcSs matches in any
// letter case and needs no key.
bool Known(const std::string& name) {
  if (name.empty() || name.find('\\') != std::string::npos) return false;
  if (strcasecmp(name.c_str(), "RpcSs") == 0) return true;
  HKEY key = nullptr;
  const std::u16string path = kServices + KvFromUtf8(name);
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  RegCloseKey(key);
  return true;
}

// Falls back to running when the key or value is missing or is not a DWORD, so RpcSs runs without
// an entry.
bool Running(const std::string& name) {
  HKEY key = nullptr;
  const std::u16string path = kServices + KvFromUtf8(name);
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return true;
  DWORD value = 1, type = 0, size = sizeof value;
  const bool read = RegQueryValueExW(key, u"Running", nullptr, &type,
                                     reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS &&
                    type == REG_DWORD;
  RegCloseKey(key);
  return !read || value != 0;
}

}  // namespace

SC_HANDLE OpenSCManagerA(LPCSTR machine, LPCSTR, DWORD) {
  // Only this machine's own manager.
  if (machine && *machine) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return &sManager;
}

SC_HANDLE OpenServiceA(SC_HANDLE manager, LPCSTR name, DWORD) {
  if (manager != &sManager || !name || !Known(name)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  return new Service{name};
}

BOOL QueryServiceStatus(SC_HANDLE service, SERVICE_STATUS* status) {
  if (!service || service == &sManager || !status) return FALSE;
  *status = SERVICE_STATUS{};
  status->dwServiceType = 0x20;
  status->dwCurrentState =
      Running(static_cast<Service*>(service)->fName) ? SERVICE_RUNNING : SERVICE_STOPPED;
  return TRUE;
}

// Only service handles are heap objects; the manager's must not be deleted. A service handle is
// dead after this call.
BOOL CloseServiceHandle(SC_HANDLE handle) {
  if (!handle) return FALSE;
  if (handle != &sManager) delete static_cast<Service*>(handle);
  return TRUE;
}

void KvMachineSetServiceRunning(const char* name, bool running) {
  KvMachineSetDword(u"HKEY_LOCAL_MACHINE\\" + std::u16string(kServices) + KvFromUtf8(name),
                    u"Running", running ? 1 : 0);
}
