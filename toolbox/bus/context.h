// One printer port's connection context: the records of the printers on
// the port, its status mechanism, its model's event table, its pending
// events and trap registrations.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "toolbox/bus/bus.h"
#include "toolbox/bus/busrecords.h"
#include "toolbox/bus/eventlist.h"
#include "toolbox/bus/statusmechanism.h"
#include "toolbox/bus/traplist.h"

struct EventInfo;
class CQuery;

// What an event operation does.
enum EventOperation : int {
  kEventOperationAdd = 1,
  kEventOperationDelete = 2,
  kEventOperationClear = 3,
  kEventOperationRespond = 4,
};

class CContext {
 public:
  // A context for the record's port, with its first record copy.
  CContext(uint32_t ticket, const PrinterPortInfo& record);
  // Disconnects a context still connected, then frees everything.
  ~CContext();
  CContext(const CContext&) = delete;
  CContext& operator=(const CContext&) = delete;

  uint32_t Ticket() const { return fTicket; }
  int IsValid() const { return fValid; }
  int IsConnected() const {
    const uint32_t r = fConnectResult;
    return r == CONNECT_OK || r == CONNECT_OK_DIFFERENT_MODEL;
  }
  const char* PortName() const { return fPortName; }

  // One more printer record (another printer on the same port).
  void AddRecord(const PrinterPortInfo& record);
  // Whether a record copy matches every non-null name (without case).
  bool HoldsRecord(const char* printer, const char* port, const char* share,
                   const char* remoteShare, const char* remoteHost) const;
  uint16_t Users() const { return fUsers; }
  void AddUser() { ++fUsers; }
  // One user less (never below 0); the users left.
  uint16_t RemoveUser() {
    if (fUsers > 0) --fUsers;
    return fUsers;
  }

  EnumConnectResult Connect(DiscoverInfo* out, const char* printer, const char* port,
                            const char* realName);
  int Disconnect();
  int ResetIO();
  int PollForTraps();
  int SetValue(uint16_t id, const void* data, uint32_t length);
  // 1 with the query's record filled.
  int Query(CQuery* query, uint32_t index);
  int EventOperation(int operation, uint32_t type, int useRecord, const EventData* record);
  int SetTrap(int enable, HWND window, uint16_t message, const char* eventName, uint32_t mask,
              const char* machine, const char* protocol, const char* share);
  void GetLastTrap(uint32_t* first, uint32_t* second) const;
  void SetLastTrap(uint32_t first, uint32_t second);

  // Loads the model's event table for the RealName; 1 when loaded.
  int LoadEventTable(const char* realName);
  uint16_t TrapServiceCount() const { return fTrapServiceCount; }
  CEventList* Events() { return fEvents.get(); }
  CTrapList* Traps() { return fTraps.get(); }
  CStatusMechanism* Mechanism() { return fMechanism.get(); }
  const DiscoverInfo& Discovered() const { return fDiscover; }

  // The discovery and mechanism steps of a connect, given the DiscoverInfo
  // filled from the names: fills the detected model and RealName and
  // answers the mechanism, or null with the failure's result.
  using Connector = Bus::Connector;
  static void SetConnector(Connector connector);

 private:
  std::unique_ptr<CStatusMechanism> fMechanism;
  DiscoverInfo fDiscover{};
  std::vector<EventInfo> fEventTable;
  std::unique_ptr<CTrapList> fTraps;
  std::unique_ptr<CEventList> fEvents;
  std::atomic<uint32_t> fConnectResult{CONNECT_FAIL};
  uint16_t fTrapServiceCount = 0;
  std::vector<PrinterPortInfo> fRecords;
  uint16_t fUsers = 0;
  char fPortName[256] = {};
  char fRemoteShareName[128] = {};
  char fRemoteHostName[130] = {};
  EventData fCurrentEvent{};
  std::atomic<uint32_t> fLastTrap[2] = {0, 0};
  int fValid = 0;
  uint32_t fTicket;
  // Connect, Disconnect and the trap-service count change together.
  mutable std::recursive_mutex fStateMutex;
};
