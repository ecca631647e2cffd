// Network printer discovery: the address, the kind of address and the
// community of a network port, from what the port monitors keep in the
// registry or, for NetWare queues and NDPS printers, from the NetWare
// client libraries.
#pragma once

#include <cstddef>
#include <string>

#include "toolbox/bus/busrecords.h"

inline constexpr size_t kNetAddressField = 256;
inline constexpr size_t kNetCommunityField = 64;

// Fills `address` (256 bytes) and `community` (64 bytes) and answers the
// kind of the address; UNKNOWN (0) when nothing was found.
EnumSNMPAddressType DiscoverNetworkAddress(const char* portName, char* address, char* community);

// The NetWare path of the discovery (a port that starts with two
// backslashes or with "LPT").
EnumSNMPAddressType DiscoverNetWareAddress(const char* portName, char* address, char* community);

// The pieces of the registry steps, for the tests and the fuzz target.
// "TCPIP,10.0.0.5" style identifiers of the NetVane monitor.
EnumSNMPAddressType ParseNetVaneIdentifier(const std::string& identifier, std::string* address);
// An IPP port's URL: host and port (0 plain, 1-3).
bool ParseIppUrl(const std::string& url, std::string* host, int* port);
// An LPR port's name "host:queue": host and port.
bool ParseLprPortName(const std::string& name, std::string* host, int* port);
// Twelve hexadecimal characters as xx:xx:xx:xx:xx:xx.
bool FormatMacAddress(const std::string& hex, std::string* address);
// The address kind of a NetWare address: IPX with at most two '.', else TCP_IP.
EnumSNMPAddressType NetWareAddressKind(const std::string& address);
