// The simulated network's hosts.
#include "platform/win32/registry/networkhosts.h"

#include <cstdio>

#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/machine.h"
#include "platform/win32/registry/registry.h"

namespace {

bool IsLoopback(const std::string& dotted) {
  unsigned a, b, c, d;
  char tail;
  if (std::sscanf(dotted.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail) != 4) return false;
  return a == 127 && b < 256 && c < 256 && d < 256;
}

}  // namespace

bool KvNetworkHostPort(const std::string& name, const char16_t* portName, std::string* address,
                       uint16_t* port) {
  // A host name is one key of the table, never a path into another.
  if (name.empty() || name.size() > 255 || name.find('\\') != std::string::npos) return false;
  const std::u16string key = u"KvMachine\\Network\\" + KvFromUtf8(name);
  HKEY opened = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS)
    return false;
  WCHAR text[64] = {};
  // Offers 63 of the 64 zeroed units, so the text ends in a NUL even if the stored string has
  // none. A longer string gives ERROR_MORE_DATA and counts as no address.
  DWORD type = 0, size = sizeof text - sizeof(WCHAR);
  const bool haveAddress =
      RegQueryValueExW(opened, u"Address", nullptr, &type, reinterpret_cast<BYTE*>(text), &size) ==
          ERROR_SUCCESS &&
      type == REG_SZ;
  DWORD value = 0;
  DWORD valueSize = sizeof value;
  const bool havePort =
      RegQueryValueExW(opened, portName, nullptr, &type, reinterpret_cast<BYTE*>(&value),
                       &valueSize) == ERROR_SUCCESS &&
      type == REG_DWORD;
  RegCloseKey(opened);
  // Both queries have finished and the key is closed by now, so no early return leaks the handle.
  // Ports outside 1 to 65535 are refused before the narrowing cast, and the outputs are written
  // only on success.
  if (!haveAddress || !havePort || value == 0 || value > 0xFFFF) return false;
  const std::string dotted = KvToUtf8(KvWide(text));
  if (!IsLoopback(dotted)) return false;
  *address = dotted;
  *port = static_cast<uint16_t>(value);
  return true;
}

bool KvSimulatedWebHost(const std::string& host, std::string* address, uint16_t* port) {
  // Without a colon, find gives npos and substr keeps the whole name; "printer:8080" becomes
  // "printer".
  return KvNetworkHostPort(host.substr(0, host.find(':')), u"HttpPort", address, port);
}

// The path starts with the hive's name because the KvMachineSet calls take a full path, while
// KvNetworkHostPort passes the hive as a handle and leaves it out.
void KvAddWebHost(const std::string& host, uint16_t port) {
  const std::u16string key = u"HKEY_LOCAL_MACHINE\\KvMachine\\Network\\" + KvFromUtf8(host);
  KvMachineSetString(key, u"Address", u"127.0.0.1");
  KvMachineSetDword(key, u"HttpPort", port);
}
