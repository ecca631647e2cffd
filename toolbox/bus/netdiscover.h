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

// The steps of the NetWare path, over the NetWare client modules of the
// system folder. The client's state is process-wide from the bind to the
// release: one discovery at a time.
bool FindNetWareClientLibraries();
bool BindNetWareClient();
void ReleaseNetWareClient();
// The NetWare object a port names and its kind: 1 bindery queue, 2
// directory queue, 3 NDPS printer of the directory, 4 public-access NDPS
// printer, 5 NDPS printer installed by path; 0 none.
int ResolveNetWareObject(const std::string& port, std::string* object);
// The address and community of the object's printer; false when none.
bool GetNetWareServerAddress(const std::string& object, int kind, std::string* address,
                             std::string* community);
bool GetNdpsPrinterAddress(const std::string& printer, std::string* address, std::string* port);
// The context of the directory object whose common name is `name`, found
// from "[Root]": 0, -1 when there is none, or the failing call's negative
// code with its name and code written into `error`.
int SearchDirectoryObjects(const std::string& name, std::string* context, std::string* error);
std::string UpperCaseCopy(const std::string& text);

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
