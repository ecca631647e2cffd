// Standard TCP/IP ports: "HostName" (REG_SZ) and "SNMP Port" (REG_DWORD).
#include "platform/spool/tcpipport.h"

#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/machine.h"
#include "platform/win32/registry/registry.h"

namespace {

// It ends in a backslash so that a port name can be appended directly. The hive is left out
// because RegOpenKeyExW takes it as a separate argument, while KvAddTcpIpPort puts it in front as
// text.
constexpr char16_t kPorts[] =
    u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports\\";

}  // namespace

void KvAddTcpIpPort(const std::u16string& name, const std::u16string& hostAddress, DWORD snmpPort) {
  const std::u16string key = u"HKEY_LOCAL_MACHINE\\" + std::u16string(kPorts) + name;
  KvMachineSetString(key, u"HostName", hostAddress);
  KvMachineSetDword(key, u"SNMP Port", snmpPort);
}

bool KvTcpIpPortAddress(const std::u16string& name, std::u16string* hostAddress, DWORD* snmpPort) {
  // A port name is one key, never a path into another.
  if (name.empty() || name.find(u'\\') != std::u16string::npos) return false;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, (kPorts + name).c_str(), 0, KEY_READ, &key) !=
      ERROR_SUCCESS)
    return false;
  WCHAR text[256] = {};
  // The size offered leaves out the last of the 256 characters, 512 - 2 = 510 bytes. As the array
  // starts zeroed, the text stays terminated even when the stored value has no terminator.
  DWORD type = 0, size = sizeof text - sizeof(WCHAR);
  bool ok = RegQueryValueExW(key, u"HostName", nullptr, &type, reinterpret_cast<BYTE*>(text),
                             &size) == ERROR_SUCCESS &&
            type == REG_SZ;
  DWORD port = 0, portSize = sizeof port;
  // Both values must be present with the right type, even when the caller passes no snmpPort.
  ok = ok &&
       RegQueryValueExW(key, u"SNMP Port", nullptr, &type, reinterpret_cast<BYTE*>(&port),
                        &portSize) == ERROR_SUCCESS &&
       type == REG_DWORD;
  RegCloseKey(key);
  if (!ok) return false;
  *hostAddress = KvWide(text);
  if (snmpPort) *snmpPort = port;
  // An empty address also answers false, but by then both outputs have been written.
  return !hostAddress->empty();
}
