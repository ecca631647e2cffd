// The two SNMP primitives of the bus (one get and one set of a single
// object through the SNMP library), the object ids they build from a PML
// or MIB suffix, the address forms by address kind, and the communities.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "toolbox/bus/busrecords.h"

class CSnmpVarBindList;

// Value kinds of the primitives.
inline constexpr int kSnmpValueNone = 0;
inline constexpr int kSnmpValueInteger = 1;
inline constexpr int kSnmpValueText = 2;
inline constexpr int kSnmpValueBytes = 3;

// The longest object suffix, and the longest text or data a set carries
// behind its two-byte character-set code.
inline constexpr size_t kSnmpMaxSuffix = 64;
inline constexpr size_t kSnmpMaxSetData = 128;

// The communities, settings of HKEY_LOCAL_MACHINE "SOFTWARE\Kelvane\KV
// Printers\KVCB Toolbox\SNMP": "ReadCommunity" (default "public") and
// "WriteCommunity" (default "private"); a missing, empty or overlong value
// gives the default.
std::string SnmpReadCommunity();
std::string SnmpWriteCommunity();
// The read community of port n of a multi-port print server (1-3), or the
// plain one for any other port.
std::string SnmpPortCommunity(int port);

// The dotted object id (with its leading dot) of a get's suffix; empty for
// a suffix over 64 characters.
std::string SnmpGetObjectId(const std::string& suffix, bool raw);
// A set builds raw and PML ids only.
std::string SnmpSetObjectId(const std::string& suffix, bool raw);
// The address and community as the SNMP library is given them for an
// address kind; false for kind 0 (no exchange).
bool SnmpNormalise(EnumSNMPAddressType kind, std::string* address, std::string* community);

// One get. The value goes to `value` (at most `capacity` bytes; a longer
// value is refused); integers also to `integer` and as "%d" text. 1 when
// the get succeeded; otherwise 0 with the outputs empty.
int SnmpGetPmlValue(const char* address, const char* community, EnumSNMPAddressType kind,
                    const char* suffix, int raw, uint8_t* value, uint32_t capacity,
                    uint32_t* length, int32_t* integer, int* valueKind);
// The outputs of a get from the answer's bindings, as SnmpGetPmlValue
// gives them.
int SnmpConvertAnswer(const CSnmpVarBindList& binds, int raw, uint8_t* value, uint32_t capacity,
                      uint32_t* length, int32_t* integer, int* valueKind);
// One set of an integer (kind 1), a text (kind 2: printable text travels
// behind 0x01 0x15) or bytes (kind 3). 1 when the agent accepted it.
int SnmpSetPmlValue(const char* address, const char* community, EnumSNMPAddressType kind,
                    const char* suffix, int raw, const uint8_t* data, uint32_t length,
                    int32_t integer, int valueKind);
