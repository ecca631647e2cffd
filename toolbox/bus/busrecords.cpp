// The bus's records in bytes. All values little-endian; texts fill their
// field, NUL-terminated, zeros after the NUL.
//
//   PrinterPortInfo (774): u8 17 | printer char[64] | RealName char[64] |
//     share char[128] | port char[256] | remote share char[128] |
//     remote host char[129] | u16 shared | u8 18 | u8 0
//   DiscoverInfo (1,140): FriendlyName char[64] | PortName char[256] |
//     RealName char[64] | RemoteSharedName char[128] | RemoteHostName char[128] |
//     DetectedModel char[64] | DetectedRealName char[64] |
//     DetectedProtocol char[32] | SNMPCommunityName char[64] |
//     SNMPPortName char[256] | u32 SNMP address type | u32 port type |
//     u32 print server | u32 bidi level | u32 status mechanism
//   MachineData (250): u8 0 | computer char[128] | user char[80] | job tag char[41]
//   JobTime (12): u16 month | day | year | hour | minute | second
//   EventData (296): u8 'a' | 3 x u8 0 | u32 type | priority | kind | message |
//     flags | unused | 3 x u32 reserved | 254 bytes unused | u8 'b' | u8 0
#include "toolbox/bus/busrecords.h"

#include <cstring>

#include "support/lebytes.h"

namespace {

void PutZeros(GLEWriter& w, size_t n) {
  static constexpr uint8_t kZeros[64] = {};
  for (; n > sizeof kZeros; n -= sizeof kZeros) w.Bytes(kZeros, sizeof kZeros);
  w.Bytes(kZeros, n);
}

// A text longer than its field keeps what fits before the last byte, so
// the field always ends in a NUL.
template <size_t N>
void PutText(GLEWriter& w, const char (&field)[N]) {
  size_t length = strnlen(field, N - 1);
  w.Bytes(field, length);
  PutZeros(w, N - length);
}

// A field without its NUL fails the reader.
template <size_t N>
void GetText(GLEReader& r, char (&field)[N]) {
  std::memset(field, 0, N);
  if (!r.Ok() || r.Remaining() < N || !std::memchr(r.Here(), 0, N)) {
    r.Fail();
    return;
  }
  std::strcpy(field, reinterpret_cast<const char*>(r.Here()));
  r.Skip(N);
}

template <typename Record, typename Writer>
bool Encode(const Record& record, uint8_t* out, size_t size, Writer write) {
  if (!out || size != sizeof(Record)) return false;
  GLEWriter w(out, size);
  write(w, record);
  return w.Ok() && w.Size() == sizeof(Record);
}

// Reads into a copy, so that a refused input leaves the caller's record
// as it was.
template <typename Record, typename Reader>
bool Decode(const uint8_t* in, size_t size, Record* record, Reader read) {
  if (!in || !record || size != sizeof(Record)) return false;
  GLEReader r(in, size);
  Record decoded{};
  if (!read(r, decoded) || !r.Ok() || r.Remaining() != 0) return false;
  *record = decoded;
  return true;
}

}  // namespace

bool EncodePrinterPortInfo(const PrinterPortInfo& record, uint8_t* out, size_t size) {
  if (record.fOpenGuard != kPortInfoOpenGuard || record.fCloseGuard != kPortInfoCloseGuard)
    return false;
  return Encode(record, out, size, [](GLEWriter& w, const PrinterPortInfo& p) {
    w.U8(kPortInfoOpenGuard);
    PutText(w, p.fPrinterName);
    PutText(w, p.fRealName);
    PutText(w, p.fShareName);
    PutText(w, p.fPortName);
    PutText(w, p.fRemoteShareName);
    PutText(w, p.fRemoteHostName);
    w.U16(p.fShared);
    w.U8(kPortInfoCloseGuard);
    w.U8(0);
  });
}

bool DecodePrinterPortInfo(const uint8_t* in, size_t size, PrinterPortInfo* record) {
  return Decode(in, size, record, [](GLEReader& r, PrinterPortInfo& p) {
    p.fOpenGuard = r.U8();
    GetText(r, p.fPrinterName);
    GetText(r, p.fRealName);
    GetText(r, p.fShareName);
    GetText(r, p.fPortName);
    GetText(r, p.fRemoteShareName);
    GetText(r, p.fRemoteHostName);
    p.fShared = r.U16();
    p.fCloseGuard = r.U8();
    r.Skip(1);
    return p.fOpenGuard == kPortInfoOpenGuard && p.fCloseGuard == kPortInfoCloseGuard;
  });
}

bool EncodeDiscoverInfo(const DiscoverInfo& record, uint8_t* out, size_t size) {
  return Encode(record, out, size, [](GLEWriter& w, const DiscoverInfo& d) {
    PutText(w, d.fFriendlyName);
    PutText(w, d.fPortName);
    PutText(w, d.fRealName);
    PutText(w, d.fRemoteSharedName);
    PutText(w, d.fRemoteHostName);
    PutText(w, d.fDetectedModel);
    PutText(w, d.fDetectedRealName);
    PutText(w, d.fDetectedProtocol);
    PutText(w, d.fSNMPCommunityName);
    PutText(w, d.fSNMPPortName);
    w.U32(d.fSNMPAddressType);
    w.U32(d.fPortType);
    w.U32(d.fPrintServer);
    w.U32(d.fIOBidiLevel);
    w.U32(d.fStatusMechanism);
  });
}

bool DecodeDiscoverInfo(const uint8_t* in, size_t size, DiscoverInfo* record) {
  return Decode(in, size, record, [](GLEReader& r, DiscoverInfo& d) {
    GetText(r, d.fFriendlyName);
    GetText(r, d.fPortName);
    GetText(r, d.fRealName);
    GetText(r, d.fRemoteSharedName);
    GetText(r, d.fRemoteHostName);
    GetText(r, d.fDetectedModel);
    GetText(r, d.fDetectedRealName);
    GetText(r, d.fDetectedProtocol);
    GetText(r, d.fSNMPCommunityName);
    GetText(r, d.fSNMPPortName);
    d.fSNMPAddressType = r.U32();
    d.fPortType = r.U32();
    d.fPrintServer = r.U32();
    d.fIOBidiLevel = r.U32();
    d.fStatusMechanism = r.U32();
    return true;
  });
}

bool EncodeMachineData(const MachineData& record, uint8_t* out, size_t size) {
  return Encode(record, out, size, [](GLEWriter& w, const MachineData& m) {
    w.U8(0);
    PutText(w, m.fComputerName);
    PutText(w, m.fUserName);
    PutText(w, m.fJobTag);
  });
}

bool DecodeMachineData(const uint8_t* in, size_t size, MachineData* record) {
  return Decode(in, size, record, [](GLEReader& r, MachineData& m) {
    m.fZero = r.U8();
    GetText(r, m.fComputerName);
    GetText(r, m.fUserName);
    GetText(r, m.fJobTag);
    return m.fZero == 0;
  });
}

bool EncodeJobTime(const JobTime& record, uint8_t* out, size_t size) {
  return Encode(record, out, size, [](GLEWriter& w, const JobTime& t) {
    w.U16(t.fMonth);
    w.U16(t.fDay);
    w.U16(t.fYear);
    w.U16(t.fHour);
    w.U16(t.fMinute);
    w.U16(t.fSecond);
  });
}

bool DecodeJobTime(const uint8_t* in, size_t size, JobTime* record) {
  return Decode(in, size, record, [](GLEReader& r, JobTime& t) {
    t.fMonth = r.U16();
    t.fDay = r.U16();
    t.fYear = r.U16();
    t.fHour = r.U16();
    t.fMinute = r.U16();
    t.fSecond = r.U16();
    return true;
  });
}

bool EncodeEventData(const EventData& record, uint8_t* out, size_t size) {
  if (record.fOpenGuard != kEventOpenGuard || record.fCloseGuard != kEventCloseGuard) return false;
  return Encode(record, out, size, [](GLEWriter& w, const EventData& e) {
    w.U8(kEventOpenGuard);
    PutZeros(w, 3);
    w.U32(e.fType);
    w.U32(e.fPriority);
    w.U32(e.fKind);
    w.U32(e.fMessage);
    w.U32(e.fFlags);
    w.U32(e.fUnused);
    for (uint32_t word : e.fReserved) w.U32(word);
    w.Bytes(e.fSpare, sizeof e.fSpare);
    w.U8(kEventCloseGuard);
    w.U8(0);
  });
}

bool DecodeEventData(const uint8_t* in, size_t size, EventData* record) {
  return Decode(in, size, record, [](GLEReader& r, EventData& e) {
    e.fOpenGuard = r.U8();
    r.Skip(3);
    e.fType = r.U32();
    e.fPriority = r.U32();
    e.fKind = r.U32();
    e.fMessage = r.U32();
    e.fFlags = r.U32();
    e.fUnused = r.U32();
    for (uint32_t& word : e.fReserved) word = r.U32();
    r.Bytes(e.fSpare, sizeof e.fSpare);
    e.fCloseGuard = r.U8();
    r.Skip(1);
    return e.fOpenGuard == kEventOpenGuard && e.fCloseGuard == kEventCloseGuard;
  });
}

void InitEventData(EventData* record) {
  if (!record) return;
  *record = EventData{};
  record->fOpenGuard = kEventOpenGuard;
  record->fCloseGuard = kEventCloseGuard;
  record->fType = EVENT_NO_EVENTS;
  record->fFlags = 1;
}

int IsValidEventData(const EventData* record) {
  return record && record->fOpenGuard == kEventOpenGuard &&
         record->fCloseGuard == kEventCloseGuard && record->fType <= EVENT_ALL_EVENTS &&
         record->fPriority <= 200;
}
