// The status object of one printer on one port, as far as the usage report
// needs it: its port type and its way to the printer.
#pragma once

#include <cstdint>
#include <string>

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

 private:
  EnumPortType fPortType;
  CPrinterLink* fLink;  // not owned; null while not connected
};
