// The bus's C entries.
#include "toolbox/bus/busexports.h"

#include "platform/outside/kvcommon.h"
#include "toolbox/bus/bus.h"

extern "C" {

// The instance is looked up anew on each call and held in a local, so the null test and the call
// use the same pointer. A 0 for a missing instance is not marked apart from a 0 that the member
// itself returns.
uint32_t BusGetTicket(const PrinterPortInfo* record) {
  Bus* bus = Bus::Instance();
  return bus ? bus->GetTicket(record) : 0;
}

int BusClearTicket(uint32_t ticket) {
  Bus* bus = Bus::Instance();
  return bus ? bus->ClearTicket(ticket) : 0;
}

// No argument is checked here: a null out or a null name reaches the member as it is, so any rule
// about them has to be kept there.
uint32_t BusConnect(uint32_t ticket, DiscoverInfo* out, const char* printer, const char* port,
                    const char* realName) {
  Bus* bus = Bus::Instance();
  return bus ? bus->Connect(ticket, out, printer, port, realName) : 0;
}

int BusDisconnect(uint32_t ticket) {
  Bus* bus = Bus::Instance();
  return bus ? bus->Disconnect(ticket) : 0;
}

int BusStartBusMan() {
  Bus* bus = Bus::Instance();
  return bus ? bus->StartBusMan() : 0;
}

int BusStartInterBusMan() {
  Bus* bus = Bus::Instance();
  return bus ? bus->StartInterBusMan() : 0;
}

int BusStartStatusSystem() {
  Bus* bus = Bus::Instance();
  return bus ? bus->StartStatusSystem() : 0;
}

int BusStopStatusSystem() {
  Bus* bus = Bus::Instance();
  return bus ? bus->StopStatusSystem() : 0;
}

int BusAddEvent(uint32_t ticket, uint32_t type, const EventData* record, uint32_t length) {
  Bus* bus = Bus::Instance();
  return bus ? bus->AddEvent(ticket, type, record, length) : 0;
}

int BusDeleteEvent(uint32_t ticket, uint32_t type) {
  Bus* bus = Bus::Instance();
  return bus ? bus->DeleteEvent(ticket, type) : 0;
}

int BusClearEventList(uint32_t ticket) {
  Bus* bus = Bus::Instance();
  return bus ? bus->ClearEventList(ticket) : 0;
}

int BusRespondToEvent(uint32_t ticket, const EventData* record, uint32_t length) {
  Bus* bus = Bus::Instance();
  return bus ? bus->RespondToEvent(ticket, record, length) : 0;
}

// The buffer and its length travel as a pair; the length is not compared with anything before the
// member gets it.
int BusQueryPrinter(uint32_t ticket, uint16_t id, uint32_t index, void* buffer, uint32_t length) {
  Bus* bus = Bus::Instance();
  return bus ? bus->QueryPrinter(ticket, id, index, buffer, length) : 0;
}

int BusEnableTrap(uint32_t ticket, HWND window, uint16_t message, const char* eventName,
                  uint32_t mask, const char* machine, const char* protocol, const char* share) {
  Bus* bus = Bus::Instance();
  return bus ? bus->EnableTrap(ticket, window, message, eventName, mask, machine, protocol, share)
             : 0;
}

// Takes the same eight arguments in the same order as BusEnableTrap. The three trailing texts
// share one type, so the compiler does not notice when two of them are swapped.
int BusDisableTrap(uint32_t ticket, HWND window, uint16_t message, const char* eventName,
                   uint32_t mask, const char* machine, const char* protocol, const char* share) {
  Bus* bus = Bus::Instance();
  return bus ? bus->DisableTrap(ticket, window, message, eventName, mask, machine, protocol, share)
             : 0;
}

int BusEnumPrinterPortList(CSList* list) {
  Bus* bus = Bus::Instance();
  // The list is tested here, unlike the pointers of the other entries, because the iterator below
  // is built from *list and a null would be dereferenced before the bus is reached.
  if (!bus || !list) return 0;
  CSListIterator iterator(*list);
  return bus->EnumPrinterPortList(list, &iterator);
}

int BusDestroyPrinterPortList(CSList* list) {
  Bus* bus = Bus::Instance();
  if (!bus || !list) return 0;
  // The iterator is a local bound to the caller's list; its address is good only until this call
  // returns, so the bus must not keep it.
  CSListIterator iterator(*list);
  return bus->DestroyPrinterPortList(list, &iterator);
}

}  // extern "C"
