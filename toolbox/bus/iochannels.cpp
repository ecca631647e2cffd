// The PML, local, SNMP and remote channels and their factory.
#include "toolbox/bus/iochannels.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/outside/kvcommon.h"
#include "platform/spool/jobinfo.h"
#include "platform/spool/portsa.h"
#include "platform/spool/winspool.h"
#include "platform/win32/ansi/ansiapi.h"
#include "platform/win32/ansi/ansicodec.h"
#include "platform/win32/base/kernel.h"
#include "platform/win32/registry/registry.h"
#include "toolbox/bus/pmlrequest.h"
#include "toolbox/bus/snmpaccess.h"

namespace {

// Turns requests into PML packet exchanges or SNMP calls, and reads the device status of printers.
// Both Transact methods decode a 340-byte record from the request's buffer, run its command and
// encode the answer into the same buffer. The record's fResult therefore changes meaning: for a
// set it comes in as the number of data bytes, and it goes out as a length, a success mark or an
// error code. Local channels share one mutex-guarded map with the last status text of each
// printer, which bridges the time after a read has deleted the stored value.
constexpr uint8_t kAcknowledgement[2] = {kPMLNotificationAck, 0x00};

// Null is stored as an empty text. strncpy writes no NUL when the text fills the field, so the
// last byte is set by hand; size must be at least 1.
void CopyText(char* field, size_t size, const char* text) {
  if (!text) text = "";
  std::strncpy(field, text, size - 1);
  field[size - 1] = 0;
}

// The record a request carries, when it is one: exactly 340 bytes whose two
// command bytes agree.
bool RecordOf(const CIORequest& request, PMLRequestRecord* record) {
  // The length test has to come before the byte comparison, because index 337 exists only in a
  // full record.
  return request.Data() && request.Length() == kPMLRequestRecordSize &&
         request.Data()[0] == request.Data()[337] &&
         DecodePMLRequestRecord(request.Data(), request.Length(), record);
}

// Writes a full record without checking the room, so call it only after RecordOf has accepted the
// same request.
void StoreRecord(CIORequest* request, const PMLRequestRecord& record) {
  EncodePMLRequestRecord(record, request->Data(), kPMLRequestRecordSize);
}

// A printer handle with use access only: the status read needs nothing more,
// and a standard user may hold no other.
struct Printer {
  explicit Printer(const char* name) {
    PRINTER_DEFAULTSA defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
    // Empty names are refused first because OpenPrinter takes a null name as the local print
    // server, not as a printer.
    if (!name || !*name || !OpenPrinterA(const_cast<LPSTR>(name), &fHandle, &defaults))
      fHandle = nullptr;
  }
  ~Printer() {
    if (fHandle) ClosePrinter(fHandle);
  }
  // A copy would close the same handle a second time.
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;
  HANDLE fHandle = nullptr;
};

}  // namespace

// --- PML channel --------------------------------------------------------

int CPMLChannel::Transact(CIORequest* request) {
  if (!request) return 0;
  const auto* codec = static_cast<const CPMLCodec*>(request->Codec());
  if (!codec || !request->Data() || request->Length() == 0) return 0;
  const uint8_t command = request->Data()[0];
  // The poll is two bytes and not a record, so it must be handled before RecordOf, which would
  // refuse it.
  if (command == kPMLPollCommand)
    return request->Length() == 2 && request->Data()[1] == kPMLPollCommand
               ? PollNotifications(static_cast<CPMLNotificationSink*>(request->Sink()))
               : 0;
  if (command != kPMLGet && command != kPMLSet && command != kPMLEnableNotification &&
      command != kPMLDisableNotification)
    return 0;
  PMLRequestRecord record;
  if (!RecordOf(*request, &record)) return 0;
  // A length beyond the id field is passed on as 0, so that the codec is not told to read past the
  // array.
  const uint32_t idLength =
      record.fObjectIdLength <= kPMLRequestIdCapacity ? record.fObjectIdLength : 0;
  const bool set = command == kPMLSet;
  // Read as unsigned so that one comparison covers both bad cases: a size of -1 becomes
  // 4294967295, fails the capacity test below and is sent as 0.
  const uint32_t valueSize = static_cast<uint32_t>(record.fResult);
  std::vector<uint8_t> packet;
  const int32_t built = codec->BuildRequest(
      command, &packet, record.fObjectId, static_cast<int32_t>(idLength),
      set ? record.fData : nullptr, record.fValueType,
      set && valueSize <= kPMLRequestDataCapacity ? static_cast<int32_t>(valueSize) : 0);
  if (built < 0 || packet.empty()) {
    // The code goes back inside the record as well, so the submitter can tell a failed exchange
    // from a request that was refused earlier and left untouched.
    record.fResult = kPMLNoAnswer;
    StoreRecord(request, record);
    return 0;
  }
  std::vector<uint8_t> reply(kPMLReplyCapacity);
  uint8_t type = 0;
  const int32_t answer =
      Exchange(static_cast<CPMLNotificationSink*>(request->Sink()), packet.data(),
               static_cast<uint32_t>(packet.size()), kPMLReplyCapacity, reply.data(), &type);
  codec->FreeRequest(&packet);
  int result = 0;
  if (answer >= 0) {
    int32_t decoded = 0;
    // The data still holds the bytes of a set; without the clearing they would remain behind a
    // shorter answer.
    std::memset(record.fData, 0, sizeof record.fData);
    const int32_t code =
        codec->DecodeValue(reply.data(), answer, record.fValueType,
                           static_cast<int32_t>(kPMLRequestDataCapacity), record.fData, &decoded);
    if (code < 0) {
      record.fResult = code;
    } else {
      // A successful set reports 1 and the other commands report the decoded length, so a get of a
      // 4-byte value leaves 4 here.
      record.fResult = set ? 1 : decoded;
      result = 1;
    }
  } else {
    record.fResult = answer;
  }
  StoreRecord(request, record);
  return result;
}

// Runs one write, read and acknowledge cycle. The result is what ParseReply gives, or kPMLNoAnswer
// when any packet step fails.
int32_t CPMLChannel::Exchange(CPMLNotificationSink* sink, const uint8_t* packet, uint32_t size,
                              uint32_t replyCapacity, uint8_t* reply, uint8_t* outType) {
  if (!packet || size == 0) return kPMLNoAnswer;
  uint32_t written = 0;
  // A partial write counts as a failure. The local channel's WritePacket returns 0, so an exchange
  // on it ends here.
  if (!WritePacket(packet, size, &written, 0) || written != size) return kPMLNoAnswer;
  std::vector<uint8_t> buffer(kPMLReplyCapacity);
  uint32_t length = 0;
  int read = 0;
  for (;;) {
    // Reset for each read, so that the length of an earlier notification cannot be taken for that
    // of the reply.
    length = 0;
    read = ReadPacket(buffer.data(), kPMLReplyCapacity, &length, 1);
    // Notifications may arrive ahead of the reply: each goes to the sink and the loop reads on. A
    // failed read or the first other packet ends it, and the buffer then holds the reply
    // candidate.
    if (!read || !fCodec.IsNotification(buffer.data(), static_cast<int32_t>(length))) break;
    fCodec.ParseNotification(buffer.data(), static_cast<int32_t>(length), sink, nullptr, nullptr,
                             nullptr, nullptr);
  }
  uint32_t ackWritten = 0;
  // Sent even when the read failed. The reply is parsed only if both the read and this write
  // worked.
  const int acknowledged = WritePacket(kAcknowledgement, sizeof kAcknowledgement, &ackWritten, 0);
  if (!acknowledged || !read) return kPMLNoAnswer;
  return fCodec.ParseReply(buffer.data(), static_cast<int32_t>(length), reply, outType,
                           static_cast<int32_t>(replyCapacity));
}

int CPMLChannel::PollNotifications(CPMLNotificationSink* sink) {
  std::vector<uint8_t> buffer(kPMLReplyCapacity);
  int read = 0;
  for (;;) {
    uint32_t length = 0;
    // The last argument is 0 here, so the poll does not wait, whereas Exchange passes 1 to wait
    // for its reply.
    read = ReadPacket(buffer.data(), kPMLReplyCapacity, &length, 0);
    if (!read || !fCodec.IsNotification(buffer.data(), static_cast<int32_t>(length))) break;
    fCodec.ParseNotification(buffer.data(), static_cast<int32_t>(length), sink, nullptr, nullptr,
                             nullptr, nullptr);
  }
  uint32_t written = 0;
  WritePacket(kAcknowledgement, sizeof kAcknowledgement, &written, 0);
  return read;
}

// --- Local channel ------------------------------------------------------

namespace {

// The last status read of each printer, and when.
struct KeptStatus {
  std::string fText;
  // GetTickCount value in milliseconds at the time of the read.
  uint32_t fAt = 0;
};
// A function-local static is built on first use, and C++ makes that safe across threads. Hold this
// mutex for any access to KeptStatuses.
std::mutex& KeptStatusMutex() {
  static std::mutex mutex;
  return mutex;
}
std::map<std::string, KeptStatus>& KeptStatuses() {
  static std::map<std::string, KeptStatus> kept;
  return kept;
}
void KeepStatus(const char* printer, std::string text) {
  std::lock_guard<std::mutex> lock(KeptStatusMutex());
  KeptStatuses()[printer] = KeptStatus{std::move(text), GetTickCount()};
}

}  // namespace

CLocalChannel::CLocalChannel(const char* port, const char* printer) : CPMLChannel(port) {
  CopyText(fPort, sizeof fPort, port);
  CopyText(fPrinter, sizeof fPrinter, printer);
  // Builds the Win32 device name of the port: "LPT1" becomes "\\.\LPT1".
  std::snprintf(fDevicePath, sizeof fDevicePath, "\\\\.\\%s", fPort);
  char key[400];
  std::snprintf(key, sizeof key,
                "System\\CurrentControlSet\\Control\\Print\\Printers\\%s\\PrinterDriverData",
                fPrinter);
  // The key needs full access, which a standard user may not get. The handle then stays null and
  // the later uses test for that, so the channel works without it.
  if (!*fPrinter ||
      RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_ALL_ACCESS, &fDriverData) != ERROR_SUCCESS)
    fDriverData = nullptr;
}

CLocalChannel::~CLocalChannel() {
  if (fDriverData) RegCloseKey(fDriverData);
}

int CLocalChannel::ReadStatus(char* buffer, uint32_t capacity, uint32_t* length, const char*) {
  if (length) *length = 0;
  if (!buffer || capacity == 0) return 0;
  // The port driver is asked only on version code 2 and for ports that do not begin with "USB";
  // the others read the value stored in the printer data.
  if (CSGetOSVersion() == 2 && CSiStrncmpi(fPort, "USB", 3) != 0)
    return ReadParallelPort(buffer, capacity, length);
  return ReadStatusValue(buffer, capacity, length);
}

int CLocalChannel::ReadStatusValue(char* buffer, uint32_t capacity, uint32_t* length) {
  std::memset(buffer, 0, capacity);
  DWORD needed = 0;
  DWORD type = 0;
  {
    Printer printer(fPrinter);
    if (!printer.fHandle) return 0;
    std::u16string name = KvAnsiToWide(kDeviceStatusValue);
    auto* wide = const_cast<LPWSTR>(reinterpret_cast<const WCHAR*>(name.c_str()));
    // The first call passes no buffer and only learns the size. An error other than
    // ERROR_MORE_DATA, or a size of 0, means there is no value to read now, so the kept text is
    // tried instead.
    const DWORD sized = GetPrinterDataW(printer.fHandle, wide, &type, nullptr, 0, &needed);
    if ((sized != ERROR_MORE_DATA && sized != ERROR_SUCCESS) || needed == 0)
      return AnswerKeptStatus(buffer, capacity, length);
    std::vector<uint8_t> value(needed);
    if (GetPrinterDataW(printer.fHandle, wide, &type, value.data(), needed, &needed) !=
        ERROR_SUCCESS)
      return 0;
    // Text up to its first NUL, cut to the caller's buffer with room for one.
    const size_t text = strnlen(reinterpret_cast<const char*>(value.data()), needed);
    if (text == 0) return 0;
    // Kept whole, before the cut to this caller's buffer and before the value is deleted below, so
    // that a later caller with more room still gets the full text.
    KeepStatus(fPrinter, std::string(reinterpret_cast<const char*>(value.data()), text));
    // With a capacity of 100, a text of 120 bytes is cut to 99. The buffer was zeroed at the
    // start, so the byte after the copy is already the NUL.
    const size_t copied = text < capacity ? text : capacity - 1;
    std::memcpy(buffer, value.data(), copied);
    if (length) *length = static_cast<uint32_t>(copied);
  }
  // A status read once is not read again: it goes unless a job still waits.
  // A deletion that fails (a standard user) leaves the read as it was.
  if (fDriverData && !HasQueuedJob()) RegDeleteValueA(fDriverData, kDeviceStatusValue);
  return 1;
}

// The monitor stores the status again at each of its polls, 5 s apart: a
// status deleted by the last read of any channel of the printer is no
// older than that until then, so the reads between two polls (the next of
// a run of queries) answer it rather than failing. A printer that stopped
// answering fails after it.
int CLocalChannel::AnswerKeptStatus(char* buffer, uint32_t capacity, uint32_t* length) {
  constexpr uint32_t kMonitorPollMs = 5000;
  // Held until the copy is done, because KeepStatus on another thread may replace the string.
  std::lock_guard<std::mutex> lock(KeptStatusMutex());
  auto it = KeptStatuses().find(fPrinter);
  // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to 0x00000100
  // is 512 ms. Answering does not renew fAt, so repeated reads cannot stretch a text beyond 5000
  // ms after its real read.
  if (it == KeptStatuses().end() || GetTickCount() - it->second.fAt >= kMonitorPollMs) return 0;
  const size_t copied = std::min<size_t>(it->second.fText.size(), capacity - 1);
  std::memcpy(buffer, it->second.fText.data(), copied);
  if (length) *length = static_cast<uint32_t>(copied);
  return 1;
}

int CLocalChannel::ReadParallelPort(char* buffer, uint32_t capacity, uint32_t* length) {
  std::memset(buffer, 0, capacity);
  HANDLE device = KvCreateDeviceFileA(fDevicePath);
  if (!device || device == INVALID_HANDLE_VALUE) return 0;
  DWORD returned = 0;
  const BOOL worked = DeviceIoControl(device, kParallelDeviceIdControl, nullptr, 0, buffer,
                                      capacity - 1, &returned, nullptr);
  CloseHandle(device);
  if (worked) {
    buffer[capacity - 1] = 0;
    if (length) *length = returned;
    // The model after the token "MDL", tokens split at ':' and ';'.
    std::string copy(buffer, strnlen(buffer, capacity));
    std::string model;
    size_t at = 0;
    bool next = false;
    // With "MFG:A;MDL:B 20;" the tokens are "MFG", "A", "MDL" and "B 20", so the model is "B 20"
    // and the stored value "MDL:B 20;". The position may equal the size after a closing separator;
    // substr then gives an empty token and the loop ends.
    while (at <= copy.size()) {
      const size_t end = copy.find_first_of(":;", at);
      const std::string token = copy.substr(at, end == std::string::npos ? end : end - at);
      // Empty tokens after "MDL" are skipped until one with text comes.
      if (next && !token.empty()) {
        model = token;
        break;
      }
      if (token == "MDL") next = true;
      if (end == std::string::npos) break;
      at = end + 1;
    }
    // Windows 9x keeps no rights on printer data: the value goes straight
    // into the printer's driver data.
    const std::string value = "MDL:" + model + ";";
    if (fDriverData)
      RegSetValueExA(fDriverData, "MDL", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>(value.size() + 1));
  }
  if (returned == 0 && HasQueuedJob()) {
    // The port is busy printing: the model stored at the last read stands in.
    char stored[26] = {};
    // A registry string need not come back terminated, so the last of the 26 bytes is held back
    // for a NUL.
    DWORD size = sizeof stored - 1;
    DWORD type = 0;
    if (fDriverData)
      RegQueryValueExA(fDriverData, "MDL", nullptr, &type, reinterpret_cast<LPBYTE>(stored), &size);
    stored[sizeof stored - 1] = 0;
    CopyText(buffer, capacity, stored);
    if (length) *length = static_cast<uint32_t>(std::strlen(buffer));
    return 1;
  }
  return worked ? 1 : 0;
}

// An unopened printer or a failed enumeration answers 0 just as an empty queue does, so 0 is no
// proof that nothing is waiting.
int CLocalChannel::HasQueuedJob() {
  Printer printer(fPrinter);
  if (!printer.fHandle) return 0;
  DWORD needed = 0, returned = 0;
  EnumJobsA(printer.fHandle, 0, 0xFFFFFFFF, 2, nullptr, 0, &needed, &returned);
  if (needed == 0) return 0;
  // Allocated as 64-bit words so that the job structures, which contain pointers, are aligned. The
  // size rounds up: 100 bytes need 13 words, or 104 bytes.
  std::vector<uint64_t> jobs((needed + 7) / 8);
  if (!EnumJobsA(printer.fHandle, 0, 0xFFFFFFFF, 2, reinterpret_cast<LPBYTE>(jobs.data()), needed,
                 &needed, &returned))
    return 0;
  return returned > 0 ? 1 : 0;
}

// --- SNMP channel -------------------------------------------------------

bool DottedObjectId(const PMLRequestRecord& record, char* out, size_t capacity) {
  if (!out || capacity == 0) return false;
  // Emptied first, so that a refused id leaves an empty string and not old text.
  out[0] = 0;
  const uint32_t count = record.fObjectIdLength;
  if (count == 0 || count > kPMLRequestIdCapacity) return false;
  std::string text;
  for (uint32_t i = 0; i < count; ++i) {
    if (i) text += '.';
    text += std::to_string(record.fObjectId[i]);
  }
  // The text and its NUL must fit the 64-byte buffer in CSNMPChannel::Transact. Sixteen arcs of
  // three digits give 16 * 3 + 15 = 63 characters, which just fits.
  if (text.size() > 63 || text.size() >= capacity) return false;
  std::memcpy(out, text.c_str(), text.size() + 1);
  return true;
}

bool StoreSnmpAnswer(const SnmpGetAnswer& answer, PMLRequestRecord* record) {
  if (!record) return false;
  // The answer is built in this local array and copied to the record only at the end, so each
  // early return leaves the record as it was.
  uint8_t data[kPMLRequestDataCapacity] = {};
  int32_t result = 0;
  // A null value is accepted only with length 0, for which keep copies nothing.
  if (!answer.fValue && answer.fLength) return false;
  // The octets as they came, `at` bytes into the data.
  auto keep = [&](size_t at) {
    // The offset is taken from the fixed size rather than added to the length, since that sum
    // could wrap for a huge length.
    if (answer.fLength > sizeof data - at) return false;
    if (answer.fLength) std::memcpy(data + at, answer.fValue, answer.fLength);
    // The length includes the gap: a text of 5 bytes kept at offset 2 gives 7.
    result = static_cast<int32_t>(answer.fLength + at);
    return true;
  };
  const uint8_t type = record->fValueType;
  switch (answer.fKind) {
    case kSnmpValueInteger: {
      const auto word = static_cast<uint32_t>(answer.fInteger);
      // Lowest byte first, whatever the host: 0x01020304 is stored as 04 03 02 01.
      for (int i = 0; i < 4; ++i) data[i] = static_cast<uint8_t>(word >> (8 * i));
      result = 4;
      break;
    }
    case kSnmpValueBytes:
      if (type == kPMLCollection) {
        CSNMPPMLCodec codec;
        int32_t decoded = 0;
        if (codec.DecodeValue(answer.fValue, static_cast<int32_t>(answer.fLength), kPMLCollection,
                              static_cast<int32_t>(sizeof data), data, &decoded) < 0)
          return false;
        result = decoded;
      } else if (type != kPMLBinary || !keep(0)) {
        return false;
      }
      break;
    case kSnmpValueText:
      // A string goes behind two bytes where the character set would stand.
      if (type == kPMLString ? !keep(2) : type != kPMLBinary || !keep(0)) return false;
      break;
    default:
      return false;
  }
  // Copies the whole array, so the bytes behind the answer become zero.
  std::memcpy(record->fData, data, sizeof data);
  record->fResult = result;
  return true;
}

CSNMPChannel::CSNMPChannel(const char* port, const char* community, const char* address,
                           EnumSNMPAddressType kind)
    : CIOChannel(port), fKind(kind), fGet(&SnmpGetPmlValue), fSet(&SnmpSetPmlValue) {
  CopyText(fCommunity, sizeof fCommunity, community);
  CopyText(fAddress, sizeof fAddress, address);
}

int CSNMPChannel::Transact(CIORequest* request) {
  PMLRequestRecord record;
  if (!request || !RecordOf(*request, &record)) return 0;
  if (record.fCommand == kPMLEnableNotification || record.fCommand == kPMLDisableNotification)
    return 0;
  char oid[64];
  if (!DottedObjectId(record, oid, sizeof oid)) return 0;
  if (record.fCommand == kPMLSet) {
    const uint32_t size = static_cast<uint32_t>(record.fResult);
    int worked = 0;
    switch (record.fValueType) {
      case kPMLEnumeration:
      case kPMLSignedInteger: {
        if (size != 4) return 0;
        // Reverses the byte order StoreSnmpAnswer writes: FE FF FF FF gives -2. The top byte is
        // widened to unsigned first, because 128 or more shifted by 24 does not fit a signed int.
        const int32_t value =
            static_cast<int32_t>(record.fData[0] | record.fData[1] << 8 | record.fData[2] << 16 |
                                 static_cast<uint32_t>(record.fData[3]) << 24);
        worked = fSet(fAddress, fCommunity, fKind, oid, 0, nullptr, 0, value, kSnmpValueInteger);
        break;
      }
      case kPMLCollection:
        // Guards the read of fData, since the size comes from the request. The collection bytes
        // are handed over as they stand.
        if (size > kPMLRequestDataCapacity) return 0;
        worked = fSet(fAddress, fCommunity, fKind, oid, 0, record.fData, size, 0, kSnmpValueBytes);
        break;
      default:  // texts and binary values are not set over SNMP
        return 0;
    }
    // A set does not write the record back, so its outcome shows only in the return value, unlike
    // on the PML channel.
    return worked ? 1 : 0;
  }
  if (record.fCommand != kPMLGet) return 0;
  uint8_t value[256];
  SnmpGetAnswer answer;
  // Points into this stack buffer, so the answer must be stored before the method returns.
  answer.fValue = value;
  if (!fGet(fAddress, fCommunity, fKind, oid, 0, value, sizeof value, &answer.fLength,
            &answer.fInteger, &answer.fKind))
    return 0;
  if (!StoreSnmpAnswer(answer, &record)) return 0;
  StoreRecord(request, record);
  return 1;
}

int CSNMPChannel::ReadStatus(char* buffer, uint32_t capacity, uint32_t* length, const char*) {
  if (length) *length = 0;
  if (!buffer || capacity == 0) return 0;
  std::memset(buffer, 0, capacity);
  uint8_t value[512];
  uint32_t got = 0;
  int32_t integer = 0;
  int kind = 0;
  if (!fGet(fAddress, fCommunity, fKind, kSnmpDeviceIdObject, 1, value, sizeof value, &got,
            &integer, &kind))
    return 0;
  // Reported before the size test, so a caller whose buffer is too small learns the length: 300
  // bytes against a capacity of 256 give length 300 and result 0. A value of exactly the capacity
  // is refused too, as it would leave no NUL.
  if (length) *length = got;
  if (got == 0 || got >= capacity) return 0;
  std::memcpy(buffer, value, got);
  return 1;
}

// --- Remote channel and the factory --------------------------------------

CRemoteChannel::CRemoteChannel(const char* machine, const char* protocol) : CIOChannel(machine) {
  CopyText(fProtocol, sizeof fProtocol, protocol);
  (void)fOne;
}

// The returned reference takes over the count of one that a new channel starts with. Null means an
// unknown kind or a failed allocation, so callers must test it.
CIOChannelRef CreateIOChannel(uint32_t kind, const char* port, const char* community,
                              const char* address, EnumSNMPAddressType addressKind,
                              const DiscoverInfo* info) {
  switch (kind) {
    case eStatus_LocalPML:
    case eStatus_Dot4PML:
      // Without info the printer name is empty: the channel then opens no driver data, and its
      // read of the stored status value fails.
      return CIOChannelRef(new (std::nothrow) CLocalChannel(port, info ? info->fFriendlyName : ""));
    case eStatus_NetworkPML:
    case eStatus_RawSNMP:
      return CIOChannelRef(new (std::nothrow) CSNMPChannel(port, community, address, addressKind));
    default:
      return nullptr;
  }
}
