// The simulated printer's port face: a lower port monitor (the one below
// the language monitor) whose printer answers its device id from the
// printer's state and keeps and acts on the jobs it receives. A counter
// job ("@PJL SET COUNTER=n") puts "CTR:" with the three-digit counter
// number, a comma and the counter's value (`KvSimPrinter::CounterText`)
// into the device ids that follow; "@PJL SET INTERNALPAGE=CONFIG" prints a configuration
// page (counted); PML set requests in "ESC&b...W" frames change the
// object's value.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/spool/monitor.h"
#include "testing/simprinter/kvsimprinter.h"

class KvSimPrinterPort {
 public:
  KvSimPrinterPort();
  ~KvSimPrinterPort();
  KvSimPrinterPort(const KvSimPrinterPort&) = delete;
  KvSimPrinterPort& operator=(const KvSimPrinterPort&) = delete;

  MONITOR2* Table() { return &fTable; }
  HANDLE Handle() const { return fHandle; }

  // The printer behind every port of this monitor.
  KvSimPrinter& Printer() { return fPrinter; }
  // The device id as the port answers it now (without the length field).
  std::string DeviceId();

  // Every document received, byte for byte, oldest first.
  std::vector<std::vector<uint8_t>> Jobs();
  int ConfigurationPages();
  int DeviceIdReads();
  bool IsOpen();

  struct Access;

 private:
  void Received(const std::vector<uint8_t>& job);

  MONITOR2 fTable{};
  HANDLE fHandle = nullptr;
  std::mutex fMutex;
  KvSimPrinter fPrinter;
  std::vector<std::vector<uint8_t>> fJobs;
  std::string fCounter;  // "CTR:..." of the last counter job
  int fConfigPages = 0;
  int fReads = 0;
  int fOpen = 0;
};
