// The records that cross from the bus to the toolbox, and the enumerations
// they carry. Each record is laid out exactly as it crosses (little-endian,
// the offsets of its byte grammar in busrecords.cpp), and has one encoder
// and one decoder; texts are 8-bit ANSI, NUL-terminated inside their field.
#pragma once

#include <cstddef>
#include <cstdint>

#include "toolbox/bus/eventtype.h"

enum EnumPortType : uint32_t {
  ePort_LocalLPT = 0,
  ePort_LocalCOM = 1,
  ePort_LocalUSB = 2,
  ePort_FILE = 3,
  ePort_SNMP = 4,     // a network port
  ePort_LShared = 5,  // a printer shared by another machine
  // 6 is the infrared virtual port, which has no name
  ePort_Dot4 = 7,
};

enum EnumConnectResult : uint32_t {
  CONNECT_FAIL = 0,
  CONNECT_OK = 1,
  CONNECT_OK_DIFFERENT_MODEL = 2,
  CONNECT_FAIL_UNSUPPORTED_MODEL = 3,
  CONNECT_FAIL_DISCOVER_PORT = 4,
  CONNECT_FAIL_DISCOVER_MODEL = 5,
  CONNECT_FAIL_DISCOVER_STATUS_MECHANISM = 6,
};

enum EnumStatusMechanism : uint32_t {
  eStatus_None = 0,
  eStatus_VString = 1,
  eStatus_IRString = 2,
  eStatus_LocalPML = 3,
  eStatus_NetworkPML = 4,
  eStatus_RawSNMP = 5,
  eStatus_Remote = 6,
  eStatus_Dot4PML = 7,
};

enum EnumPrintServer : uint32_t {
  ePServer_None = 0,
  ePServer_KVNetVane = 1,
  ePServer_Standard = 2,
};

enum EnumBidiLevel : uint32_t {
  eBidi_Level_None = 0,
  eBidi_Level_Unknown = 1,
  eBidi_Level_Minimal = 2,
  eBidi_Level_Moderate = 3,
  eBidi_Level_Full = 4,
};

enum EnumSNMPAddressType : uint32_t {
  UNKNOWN = 0,
  GENERAL = 1,
  TCP_IP = 2,
  IPX = 3,
  MAC = 4,
  HOSTNAME = 5,
};

inline constexpr uint8_t kPortInfoOpenGuard = 17;
inline constexpr uint8_t kPortInfoCloseGuard = 18;
inline constexpr uint8_t kEventOpenGuard = 'a';
inline constexpr uint8_t kEventCloseGuard = 'b';

inline constexpr size_t kPrinterPortInfoSize = 774;
inline constexpr size_t kDiscoverInfoSize = 1140;
inline constexpr size_t kMachineDataSize = 250;
inline constexpr size_t kJobTimeSize = 12;
inline constexpr size_t kEventDataSize = 296;

// One printer on one port.
struct PrinterPortInfo {
  uint8_t fOpenGuard = kPortInfoOpenGuard;
  char fPrinterName[64];
  char fRealName[64];  // the driver name, by which the services know the model
  char fShareName[128];
  char fPortName[256];  // one port of a pooled list
  char fRemoteShareName[128];
  char fRemoteHostName[129];
  uint16_t fShared;  // 8 (the printer attribute bit) on the NT family, 1 on Windows 9x
  uint8_t fCloseGuard = kPortInfoCloseGuard;
  uint8_t fPad;
};
static_assert(sizeof(PrinterPortInfo) == kPrinterPortInfoSize);
static_assert(offsetof(PrinterPortInfo, fShared) == 770);

// What a connect attempt found out about a printer.
struct DiscoverInfo {
  char fFriendlyName[64];
  char fPortName[256];
  char fRealName[64];
  char fRemoteSharedName[128];
  char fRemoteHostName[128];
  char fDetectedModel[64];
  char fDetectedRealName[64];
  char fDetectedProtocol[32];
  char fSNMPCommunityName[64];
  char fSNMPPortName[256];
  uint32_t fSNMPAddressType;  // EnumSNMPAddressType
  uint32_t fPortType;         // EnumPortType
  uint32_t fPrintServer;      // EnumPrintServer
  uint32_t fIOBidiLevel;      // EnumBidiLevel
  uint32_t fStatusMechanism;  // EnumStatusMechanism
};
static_assert(sizeof(DiscoverInfo) == kDiscoverInfoSize);
static_assert(offsetof(DiscoverInfo, fSNMPAddressType) == 1120);

// This machine and user, as query 202 answers them.
struct MachineData {
  uint8_t fZero;
  char fComputerName[128];
  char fUserName[80];
  char fJobTag[41];
};
static_assert(sizeof(MachineData) == kMachineDataSize);

struct JobTime {
  uint16_t fMonth;  // 1-12
  uint16_t fDay;
  uint16_t fYear;  // four digits
  uint16_t fHour;
  uint16_t fMinute;
  uint16_t fSecond;
};
static_assert(sizeof(JobTime) == kJobTimeSize);

// One pending event: its guards around the row of the model's event table
// for its type.
struct EventData {
  uint8_t fOpenGuard;
  uint8_t fPad[3];
  uint32_t fType;  // EVENT_TYPE
  uint32_t fPriority;
  uint32_t fKind;     // 1 stays until deleted, 2 is deleted once read
  uint32_t fMessage;  // message class in the top four bits, a string id below
  uint32_t fFlags;    // bit 0: a condition event
  uint32_t fUnused;
  uint32_t fReserved[3];
  uint8_t fSpare[254];
  uint8_t fCloseGuard;
  uint8_t fPad2;
};
static_assert(sizeof(EventData) == kEventDataSize);
static_assert(offsetof(EventData, fType) == 4 && offsetof(EventData, fReserved) == 28);
static_assert(offsetof(EventData, fCloseGuard) == 294);

// Each encoder writes exactly the record's size and refuses (false, nothing
// written) any other size or a record with a bad guard; each decoder refuses a size one byte off, a
// bad guard or a text without its NUL, and then leaves the record untouched.
bool EncodePrinterPortInfo(const PrinterPortInfo& record, uint8_t* out, size_t size);
bool DecodePrinterPortInfo(const uint8_t* in, size_t size, PrinterPortInfo* record);
bool EncodeDiscoverInfo(const DiscoverInfo& record, uint8_t* out, size_t size);
bool DecodeDiscoverInfo(const uint8_t* in, size_t size, DiscoverInfo* record);
bool EncodeMachineData(const MachineData& record, uint8_t* out, size_t size);
bool DecodeMachineData(const uint8_t* in, size_t size, MachineData* record);
bool EncodeJobTime(const JobTime& record, uint8_t* out, size_t size);
bool DecodeJobTime(const uint8_t* in, size_t size, JobTime* record);
bool EncodeEventData(const EventData& record, uint8_t* out, size_t size);
bool DecodeEventData(const uint8_t* in, size_t size, EventData* record);

// An empty event record: no event (type 0), flags 1, the guards, zeros.
void InitEventData(EventData* record);
// 1 when the record is there, has both guards, a type of 0-171 and a
// priority of 0-200.
int IsValidEventData(const EventData* record);
