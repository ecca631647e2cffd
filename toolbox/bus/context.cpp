// A port's connection context: connect, queries, events and traps.
#include "toolbox/bus/context.h"

#include <cstring>

#include "platform/outside/kvcommon.h"
#include "toolbox/bus/bus.h"
#include "toolbox/bus/portdiscovery.h"
#include "toolbox/bus/querytable.h"
#include "toolbox/services/captable.h"

namespace {

// Ties a printer port to a status mechanism and answers queries, events and trap registrations
// through it. Connect runs the installed connector to get a mechanism, then loads the event table
// for the detected model; only when both succeed does fConnectResult change, and that value is
// what IsConnected reads. Query, EventOperation, SetTrap and PollForTraps give 0 until then.
// fStateMutex guards the connection state and is recursive, because these methods call one another
// and a poll can come back in on the same thread. The connector is process-wide and has its own
// mutex.
std::mutex sConnectorMutex;
// The bus's own discovery unless a host plays the steps.
CContext::Connector sConnector = &DiscoverAndBuildMechanism;

// Zeroes the field first, so a short or null text leaves no old bytes and the result always ends
// in NUL. A 256-byte field keeps at most 255 characters. The size must be at least 1, since size -
// 1 would wrap.
void CopyText(char* out, size_t size, const char* text) {
  std::memset(out, 0, size);
  if (text) std::strncpy(out, text, size - 1);
}

// A null wanted name is a wildcard; an empty string is not, and matches only an empty held name.
bool NameMatches(const char* wanted, const char* held) {
  return !wanted || CSiStrcmpi(wanted, held) == 0;
}

}  // namespace

// Null puts the default discovery back. A connect already running keeps the connector it copied.
void CContext::SetConnector(Connector connector) {
  std::lock_guard<std::mutex> lock(sConnectorMutex);
  sConnector = connector ? connector : &DiscoverAndBuildMechanism;
}

CContext::CContext(uint32_t ticket, const PrinterPortInfo& record) : fTicket(ticket) {
  fRecords.push_back(record);
  CopyText(fPortName, sizeof fPortName, record.fPortName);
  CopyText(fRemoteShareName, sizeof fRemoteShareName, record.fRemoteShareName);
  CopyText(fRemoteHostName, sizeof fRemoteHostName, record.fRemoteHostName);
  // The trap list must exist before the event list, which is handed a raw pointer to it. fValid is
  // set last, once both are in place.
  InitEventData(&fCurrentEvent);
  fTraps = std::make_unique<CTrapList>(this);
  fEvents = std::make_unique<CEventList>(fTraps.get());
  fValid = 1;
}

CContext::~CContext() {
  // A context torn down while connected would leak its mechanism otherwise.
  Disconnect();
  fValid = 0;
  fRecords.clear();
  fUsers = 0;
  // The event list goes before the trap list it points to.
  fEvents.reset();
  fTraps.reset();
  fEventTable.clear();
}

void CContext::AddRecord(const PrinterPortInfo& record) {
  std::lock_guard<std::recursive_mutex> lock(fStateMutex);
  fRecords.push_back(record);
}

// The names must all match within one record; matches spread over two records don't count. With
// every name null, the first record held is enough.
bool CContext::HoldsRecord(const char* printer, const char* port, const char* share,
                           const char* remoteShare, const char* remoteHost) const {
  std::lock_guard<std::recursive_mutex> lock(fStateMutex);
  for (const PrinterPortInfo& r : fRecords)
    if (NameMatches(printer, r.fPrinterName) && NameMatches(port, r.fPortName) &&
        NameMatches(share, r.fShareName) && NameMatches(remoteShare, r.fRemoteShareName) &&
        NameMatches(remoteHost, r.fRemoteHostName))
      return true;
  return false;
}

EnumConnectResult CContext::Connect(DiscoverInfo* out, const char* printer, const char* port,
                                    const char* realName) {
  if (!out) return CONNECT_FAIL;
  std::lock_guard<std::recursive_mutex> lock(fStateMutex);
  // An existing connection wins: the names passed in are ignored and the caller gets the stored
  // discovery and result.
  if (IsConnected()) {
    *out = fDiscover;
    return static_cast<EnumConnectResult>(fConnectResult.load());
  }
  // Starting from an empty record keeps what an earlier attempt detected out of this one. The
  // remote names come from the context's first record, not from the caller.
  fDiscover = DiscoverInfo{};
  CopyText(fDiscover.fFriendlyName, sizeof fDiscover.fFriendlyName, printer);
  CopyText(fDiscover.fPortName, sizeof fDiscover.fPortName, port);
  CopyText(fDiscover.fRealName, sizeof fDiscover.fRealName, realName);
  CopyText(fDiscover.fRemoteHostName, sizeof fDiscover.fRemoteHostName, fRemoteHostName);
  CopyText(fDiscover.fRemoteSharedName, sizeof fDiscover.fRemoteSharedName, fRemoteShareName);
  // The pointer is copied out so that sConnectorMutex isn't held while discovery runs; fStateMutex
  // stays held throughout.
  Connector connector;
  {
    std::lock_guard<std::mutex> guard(sConnectorMutex);
    connector = sConnector;
  }
  // This is the answer if the connector returns null without setting a result of its own.
  EnumConnectResult result = CONNECT_FAIL_DISCOVER_MODEL;
  std::unique_ptr<CStatusMechanism> mechanism =
      connector ? connector(*this, fDiscover, &result) : nullptr;
  if (mechanism) {
    fMechanism = std::move(mechanism);
    if (!LoadEventTable(fDiscover.fDetectedRealName)) {
      result = CONNECT_FAIL;
    } else {
      // The model found may differ from the one asked for, ignoring case. Both results count as
      // connected, and the event table loaded is the detected model's.
      result = CSiStrcmpi(fDiscover.fDetectedRealName, fDiscover.fRealName) == 0
                   ? CONNECT_OK
                   : CONNECT_OK_DIFFERENT_MODEL;
      fConnectResult = result;
    }
  }
  *out = fDiscover;
  return result;
}

// Gives 1 whether or not there was a connection, so it can be called repeatedly. Resetting
// fConnectResult is what lets a later Connect run discovery again.
int CContext::Disconnect() {
  std::lock_guard<std::recursive_mutex> lock(fStateMutex);
  if (!IsConnected()) return 1;
  fMechanism.reset();
  fEventTable.clear();
  fConnectResult = CONNECT_FAIL;
  return 1;
}

// With no mechanism there is nothing to reset, which counts as success; SetValue gives 0 in the
// same state.
int CContext::ResetIO() {
  std::lock_guard<std::recursive_mutex> lock(fStateMutex);
  return fMechanism ? fMechanism->ResetIO() : 1;
}

int CContext::PollForTraps() {
  // The poll's rules add and delete events on this thread (the lock is
  // re-entrant); a disconnect on another thread waits for the poll.
  std::lock_guard<std::recursive_mutex> lock(fStateMutex);
  return fValid && IsConnected() && fMechanism ? fMechanism->PollForTraps() : 0;
}

int CContext::SetValue(uint16_t id, const void* data, uint32_t length) {
  std::lock_guard<std::recursive_mutex> lock(fStateMutex);
  return data && fMechanism ? fMechanism->SetValue(id, data, length) : 0;
}

// Ids 100 to 199 go to the mechanism; the others handled are answered from the bus, the event list
// or the event table. Those local answers need a buffer of exactly the encoded size. Any other id
// gives 0.
int CContext::Query(CQuery* query, uint32_t index) {
  if (!query || !query->Buffer()) return 0;
  std::lock_guard<std::recursive_mutex> lock(fStateMutex);
  if (!fValid || !IsConnected()) return 0;
  const uint16_t id = query->Id();
  if (id >= 100 && id <= 199)
    return fMechanism && fMechanism->Query(query, static_cast<uint16_t>(index)) ? 1 : 0;
  if (id == kQueryMachineData) {
    Bus* bus = Bus::Instance();
    if (query->Size() != kMachineDataSize || !bus) return 0;
    return EncodeMachineData(*bus->GetMachineData(), query->Buffer(), kMachineDataSize) ? 1 : 0;
  }
  if (id == kQueryPendingEvent) {
    if (query->Size() != kEventDataSize) return 0;
    fEvents->ReadPending(&fCurrentEvent);
    return EncodeEventData(fCurrentEvent, query->Buffer(), kEventDataSize) ? 1 : 0;
  }
  if (id == kQueryEventInfo) {
    if (query->Size() != kEventDataSize || fEventTable.empty()) return 0;
    // The event is rebuilt from the table row for index. The buffer is filled even when the lookup
    // doesn't give 1, so the return value decides whether the record means anything.
    InitEventData(&fCurrentEvent);
    EventInfo info{};
    const int found = Bus::GetEventInfo(fEventTable.data(),
                                        static_cast<uint16_t>(fEventTable.size()), index, &info);
    fCurrentEvent.fType = info.fType;
    fCurrentEvent.fPriority = info.fPriority;
    fCurrentEvent.fKind = info.fKind;
    fCurrentEvent.fMessage = info.fMessage;
    fCurrentEvent.fFlags = info.fFlags;
    if (!EncodeEventData(fCurrentEvent, query->Buffer(), kEventDataSize)) return 0;
    return found == 1 ? 1 : 0;
  }
  return 0;
}

// Takes the event from the caller's record, or builds it from the table row for type when
// useRecord is 0 or the record is null. The lock covers only this preparation; the list operation
// runs after the inner scope ends. Clear ignores the event but still needs a connection and a
// loaded table.
int CContext::EventOperation(int operation, uint32_t type, int useRecord, const EventData* record) {
  auto event = std::make_unique<EventData>();
  {
    std::lock_guard<std::recursive_mutex> lock(fStateMutex);
    if (!fValid || !IsConnected() || fEventTable.empty()) return 0;
    if (useRecord && record) {
      *event = *record;
    } else {
      InitEventData(event.get());
      EventInfo info{};
      Bus::GetEventInfo(fEventTable.data(), static_cast<uint16_t>(fEventTable.size()), type, &info);
      event->fType = info.fType;
      event->fPriority = info.fPriority;
      event->fKind = info.fKind;
      event->fMessage = info.fMessage;
      event->fFlags = info.fFlags;
    }
  }
  switch (operation) {
    case kEventOperationAdd:
      // Ownership of the event passes to the list here; Delete and Respond only look at it, and it
      // is freed on return.
      return fEvents->Add(std::move(event));
    case kEventOperationDelete:
      return fEvents->Delete(*event);
    case kEventOperationClear:
      fEvents->Clear(true, EventListKind::kConditions);
      return 1;
    case kEventOperationRespond:
      return fEvents->Respond(*event);
    default:
      return 0;
  }
}

int CContext::SetTrap(int enable, HWND window, uint16_t message, const char* eventName,
                      uint32_t mask, const char* machine, const char* protocol, const char* share) {
  std::lock_guard<std::recursive_mutex> lock(fStateMutex);
  if (!fValid || !IsConnected()) return 0;
  Bus* bus = Bus::Instance();
  // A missing remote name, or this computer's own name, makes the registration local. Add and
  // Remove both get the reduced names, so a trap added under the local machine name can be removed
  // with nulls.
  if (!machine || !protocol || !share ||
      (bus && CSiStrcmpi(machine, bus->GetMachineData()->fComputerName) == 0))
    machine = protocol = share = nullptr;
  const bool conditions = (mask & kTrapConditions) != 0;
  if (enable) {
    if (!fTraps->Add(fTicket, window, message, eventName, mask, machine, protocol, share)) return 0;
    if (!conditions) return 1;
    // The count tracks condition registrations so the mechanism starts once and stops once. Two
    // adds take it 0, 1, 2 with a single StartTraps; the first removal leaves 1 and the second
    // reaches 0 and calls StopTraps.
    if (fTrapServiceCount != 0) {
      ++fTrapServiceCount;
      return 1;
    }
    const int started = fMechanism ? fMechanism->StartTraps() : 0;
    // A failed start leaves the count at 0, so the next condition registration tries to start
    // again.
    if (started) fTrapServiceCount = 1;
    return started;
  }
  // Only a registration really removed lowers the count: a stray or remote
  // removal must not stop the traps every other registration relies on.
  if (fTraps->Remove(fTicket, window, message, eventName, mask, machine, protocol, share) == 0)
    return 1;
  if (!conditions) return 1;
  if (fTrapServiceCount > 0) --fTrapServiceCount;
  if (fTrapServiceCount != 0) return 1;
  const int stopped = fMechanism ? fMechanism->StopTraps() : 0;
  // With the last condition registration gone, the conditions still listed are cleared too.
  if (!fEvents->Snapshot(EventListKind::kConditions).empty())
    fEvents->Clear(true, EventListKind::kConditions);
  return stopped;
}

void CContext::GetLastTrap(uint32_t* first, uint32_t* second) const {
  *first = fLastTrap[0];
  *second = fLastTrap[1];
}

void CContext::SetLastTrap(uint32_t first, uint32_t second) {
  fLastTrap[0] = first;
  fLastTrap[1] = second;
}

// Asks for the size with a null buffer, then loads into a table of that many whole rows. Sizes
// passed to the bus are in bytes, not rows. No bus, no name or no rows gives 0 and leaves the
// current table alone.
int CContext::LoadEventTable(const char* realName) {
  Bus* bus = Bus::Instance();
  if (!bus || !realName) return 0;
  uint32_t size = 0;
  bus->LoadEventTable(realName, nullptr, &size);
  const size_t rows = size / sizeof(EventInfo);
  if (rows == 0) return 0;
  std::vector<EventInfo> table(rows);
  uint32_t bytes = static_cast<uint32_t>(rows * sizeof(EventInfo));
  const int loaded = bus->LoadEventTable(realName, table.data(), &bytes);
  // Connect calls this with the lock already held, which works only because the mutex is
  // recursive.
  std::lock_guard<std::recursive_mutex> lock(fStateMutex);
  fEventTable = std::move(table);
  return loaded;
}
