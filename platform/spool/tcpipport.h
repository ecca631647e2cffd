// Standard TCP/IP ports of the simulated machine: a port name with the host
// address of its printer and the UDP port of the printer's SNMP agent, kept
// under HKLM "...\Monitors\Standard TCP/IP Port\Ports\<name>".
#pragma once

#include <string>

#include "platform/win32/base/windef.h"

void KvAddTcpIpPort(const std::u16string& name, const std::u16string& hostAddress, DWORD snmpPort);
// False when the port is not a TCP/IP port of the machine.
bool KvTcpIpPortAddress(const std::u16string& name, std::u16string* hostAddress, DWORD* snmpPort);
