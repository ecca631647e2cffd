// The status object of one printer on one port, as far as the usage report
// needs it: its port type and its way to the printer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "toolbox/app/printerlink.h"
#include "toolbox/bus/busrecords.h"

class CPrinterStatus {
 public:
  CPrinterStatus(EnumPortType portType, CPrinterLink* link) : fPortType(portType), fLink(link) {}
  virtual ~CPrinterStatus() = default;
  CPrinterStatus(const CPrinterStatus&) = delete;
  CPrinterStatus& operator=(const CPrinterStatus&) = delete;

  EnumPortType GetPortType() const { return fPortType; }
  // Network (ePort_SNMP) or shared by another machine (ePort_LShared); every
  // other port is local.
  bool IsNetworkOrShared() const;

  // A bus query of the printer: 0, with the buffer as it was, when the
  // printer is not connected or does not answer.
  int Query(uint16_t query, void* buffer, uint32_t size);
  // A numbered PJL counter of a printer on a local port: 1 with its value
  // text, else 0 with an empty text.
  int QueryPjlCounter(int counter, std::string& value);

  // Raises the alert of a message word (0x80000135: the training card shown
  // while the usage report asks a local printer).
  virtual void Alert(uint32_t code);

  // The model's capability words; an index past them reads 0 and is not
  // stored.
  static constexpr unsigned kCapabilityWords = 27;
  void SetCapabilityWord(unsigned index, uint32_t value) {
    if (index < kCapabilityWords) fCapabilities[index] = value;
  }
  uint32_t CapabilityWord(unsigned index) const {
    return index < kCapabilityWords ? fCapabilities[index] : 0;
  }
  // The display layout (capability word 13) has the four ink gauges.
  bool HasInkGauges() const;

  // The object's bus ticket; 0 while it has none.
  void SetTicket(uint32_t ticket) { fTicket = ticket; }
  uint32_t GetTicket() const { return fTicket; }

  // The device-status decoder (devicestatus.cpp): reads the printer's device
  // identifier and turns its "S" value into bus events. Nothing happens
  // while a usage worker runs or when the identifier cannot be read.
  void DecodeDeviceStatus();
  // The events of one "S" value, as DecodeDeviceStatus adds and deletes them.
  void DecodeStatusValue(std::string_view value);
  // The first job of the printer's spooler queue: 1 with its status word,
  // else 0 with a status of 0.
  virtual int ReadFirstJob(uint32_t& status);

 protected:
  // The bus's event list for this object's ticket, with no event record.
  virtual int AddEvent(uint32_t type);
  virtual int DeleteEvent(uint32_t type);

 private:
  EnumPortType fPortType;
  CPrinterLink* fLink;  // not owned; null while not connected
  uint32_t fTicket = 0;
  uint32_t fCapabilities[kCapabilityWords] = {};
};
