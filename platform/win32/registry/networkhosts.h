// The hosts of the simulated network: each host name under
// HKEY_LOCAL_MACHINE\KvMachine\Network has a loopback "Address" and the
// ports its services listen on there ("SnmpPort" UDP, "HttpPort" TCP).
#pragma once

#include <cstdint>
#include <string>

// The loopback address and the port value `portName` of the host; false
// when the host is not in the table, has no such port or its address is
// not loopback.
bool KvNetworkHostPort(const std::string& host, const char16_t* portName, std::string* address,
                       uint16_t* port);
// The same for a web host's "HttpPort" (a ":port" after the name is not
// part of it).
bool KvSimulatedWebHost(const std::string& host, std::string* address, uint16_t* port);
// Puts the host in the table at 127.0.0.1 with the web port (a test's or a
// host program's loopback server).
void KvAddWebHost(const std::string& host, uint16_t port);
