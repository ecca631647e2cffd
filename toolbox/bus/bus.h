// The bus facade: the process's one Bus, which hands out a ticket per
// printer port and forwards every ticketed call to the port's context.
// A ticket is a non-zero 32-bit number drawn from the table of live
// contexts (an address would not fit 32 bits here).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/base/windef.h"
#include "toolbox/bus/busrecords.h"

struct HWND__;
using HWND = HWND__*;
struct EventInfo;
class CContext;
class CStatusMechanism;
class CISStringList;
class CSList;
class CSListIterator;

class Bus {
 public:
  // The singleton, created on first call; null when it cannot be allocated.
  static Bus* Instance();
  static void DeleteInstance();
  static HINSTANCE GetInstanceHandle();
  // Stores the handle only when none is stored yet.
  static void SetInstanceHandle(HINSTANCE handle);
  // At detach: no stale handle is left behind.
  static void ClearInstanceHandle() { hInst = nullptr; }

  MachineData* GetMachineData() { return &fMachineData; }
  // The word under the name in the toolbox's per-user store.
  int INIWriteInt(const char* name, uint16_t value);
  uint16_t INIReadInt(const char* name, uint16_t fallback);
  int GetCurrentJobTime(JobTime* out);
  // Seconds since 1970 as local time; 0 for a null record or a time that
  // cannot be converted.
  int ConvertTimeToJobTime(JobTime* out, int32_t time);
  // Starts a helper program once; the final window handle (see bus.cpp).
  HWND StartModule(HWND* window, uint16_t, uint16_t, const char* program, const char* windowClass,
                   const char* title, uint32_t wait, const char* folder);
  // Runs the program from the bus's folder with the argument "killall".
  int StopModule(const char* program);
  int NovellCheck() { return 1; }

  int StartBusMan();
  int StopBusMan();
  int IsInterBusManEnabled();
  int StartInterBusMan();
  int StopInterBusMan();
  int StartStatusSystem();
  int StopStatusSystem();

  // Pooled port lists and paths.
  static int NumOfPooledPorts(const char* ports);
  static char* GetOnePort(char* out, uint16_t size, const char* ports, uint16_t index);
  static int SplitUNCPath(const char* path, char* server, char* share);
  // Frees and removes every PrinterPortInfo of the list (entries without
  // both guards stay); 1.
  int DestroyPrinterPortList(CSList* list, CSListIterator* iterator);
  // Appends a new PrinterPortInfo per installed printer of a supported
  // model and port (freed by DestroyPrinterPortList); the list's count.
  int EnumPrinterPortList(CSList* list, CSListIterator* iterator);
  // The RealNames the services know; the list's count, 0 for a null list.
  int GetAllSupportedRealNames(CISStringList* names);
  // Each installed driver that the services support, once; the count.
  int GetAllInstalledRealNames(CISStringList* names);
  // 8 with the share name when the printer is shared (the NT family's
  // attribute bit), else 0 and an empty share.
  int IsSharedPrinter(const char* printer, char* share, uint16_t size);
  // The kind of port a port name is (portdiscovery.cpp).
  EnumPortType GetPrinterPortType(const char* port);

  // Model data from the services.
  int LoadEventTable(const char* realName, EventInfo* table, uint32_t* size);
  int GetPMLMIB(const char* realName, uint32_t* out);
  static int GetEventInfo(const EventInfo* table, uint16_t rows, uint32_t type, EventInfo* out);

  uint32_t GetTicket(const PrinterPortInfo* record);
  uint32_t GetTicket(const char* printer, const char* port, const char* share,
                     const char* remoteShare, const char* remoteHost);
  uint32_t GetTicketFromLocalShare(const char* share);
  uint32_t GetTicketFromRemoteShare(const char* remoteShare, const char* remoteHost);
  int ClearTicket(uint32_t ticket);

  uint32_t Connect(uint32_t ticket, DiscoverInfo* out, const char* printer, const char* port,
                   const char* realName);
  int Disconnect(uint32_t ticket);
  int ResetIO(uint32_t ticket);
  int PollForTraps(uint32_t ticket);
  int QueryPrinter(uint32_t ticket, uint16_t id, uint32_t index, void* buffer, uint32_t length);
  int SetValue(uint32_t ticket, uint16_t id, const void* buffer, uint32_t length);
  int AddEvent(uint32_t ticket, uint32_t type, const EventData* record, uint32_t length);
  int DeleteEvent(uint32_t ticket, uint32_t type);
  int ClearEventList(uint32_t ticket);
  int RespondToEvent(uint32_t ticket, const EventData* record, uint32_t length);
  int EnableTrap(uint32_t ticket, HWND window, uint16_t message, const char* eventName,
                 uint32_t mask, const char* machine, const char* protocol, const char* share);
  int DisableTrap(uint32_t ticket, HWND window, uint16_t message, const char* eventName,
                  uint32_t mask, const char* machine, const char* protocol, const char* share);
  int GetLastTrap(uint32_t ticket, uint32_t* first, uint32_t* second);

  // The bus's own folder (see bus.cpp); empty when unknown.
  static std::string ModuleFolder();

  // What the discovery and mechanism steps of a connect do (Connect then
  // loads the model's event table and judges the model). Until the port
  // discovery is part of this library, the host plays these steps.
  using Connector = std::unique_ptr<CStatusMechanism> (*)(CContext& context, DiscoverInfo& info,
                                                          EnumConnectResult* failure);
  static void SetConnector(Connector connector);

 protected:
  Bus();
  ~Bus();
  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p);

 private:
  // The context of a ticket, held for the length of a call; null when the
  // ticket is unknown.
  std::shared_ptr<CContext> FindContext(uint32_t ticket);
  std::shared_ptr<CContext> FindContext(const char* printer, const char* port, const char* share,
                                        const char* remoteShare, const char* remoteHost);
  uint32_t NewTicketLocked() const;
  // Port discovery (portdiscovery.cpp).
  EnumPortType GetPortType(const char* port);
  int IsIRPort(const char* port);
  EnumPortType GetPortTypeFromRegistry(const char* port);
  // Windows 9x: 1 when the printer has a share name or a LanMan share
  // names it as its path.
  int IsSharedPrinter9x(const char* printer, char* share, uint16_t size);
  void ClearContextList();
  bool Lock();
  void Unlock();

  int32_t fBusManRunning = 0;
  int32_t fInterBusManRunning = 0;
  MachineData fMachineData{};
  // In creation order; each entry holds its context until its last ticket
  // is cleared, each call in flight holds it until the call returns.
  std::vector<std::pair<uint32_t, std::shared_ptr<CContext>>> fContexts;
  HANDLE fSemaphore = nullptr;
  uint32_t fLastTicket = 0;

  static Bus* _instance;
  static HINSTANCE hInst;
};
