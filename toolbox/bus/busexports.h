// The bus's C entries: each forwards to the member of the same name of
// Bus::Instance(), and answers 0 without an instance.
#pragma once

#include <cstdint>

#include "toolbox/bus/busrecords.h"

// Declares the window handle as a pointer to an incomplete struct, the way the Windows headers do
// with strict types, so that includers need no platform header. Repeating the alias is legal as
// long as it names the same type.
struct HWND__;
using HWND = HWND__*;
// Used only through pointers here, so the declaration is enough; code that builds an iterator
// needs the full type.
class CSList;

extern "C" {
// With C linkage the names carry no parameter types: they cannot be overloaded, and a caller built
// against an older signature still links.
uint32_t BusGetTicket(const PrinterPortInfo* record);
int BusClearTicket(uint32_t ticket);
uint32_t BusConnect(uint32_t ticket, DiscoverInfo* out, const char* printer, const char* port,
                    const char* realName);
int BusDisconnect(uint32_t ticket);
int BusStartBusMan();
int BusStartInterBusMan();
int BusStartStatusSystem();
int BusStopStatusSystem();
int BusAddEvent(uint32_t ticket, uint32_t type, const EventData* record, uint32_t length);
int BusDeleteEvent(uint32_t ticket, uint32_t type);
int BusClearEventList(uint32_t ticket);
int BusRespondToEvent(uint32_t ticket, const EventData* record, uint32_t length);
int BusQueryPrinter(uint32_t ticket, uint16_t id, uint32_t index, void* buffer, uint32_t length);
int BusEnableTrap(uint32_t ticket, HWND window, uint16_t message, const char* eventName,
                  uint32_t mask, const char* machine, const char* protocol, const char* share);
int BusDisableTrap(uint32_t ticket, HWND window, uint16_t message, const char* eventName,
                   uint32_t mask, const char* machine, const char* protocol, const char* share);
// Answers 0 for a null list as well, as does BusDestroyPrinterPortList.
int BusEnumPrinterPortList(CSList* list);
int BusDestroyPrinterPortList(CSList* list);
}
