// The printers of kvtbhost's simulated machine: each is installed in the
// spooler with the model's driver, as the printer's installer leaves it,
// and the toolbox finds it through its bus. The simulated printer can
// stand behind one local port (the language monitor stacked on its port
// face, on the manual clock) and behind network ports (its agent under
// snmpd on loopback, reached through a port of the maker's TCP/IP
// monitor).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class KvSimPrinter;

class HostPrinters {
 public:
  HostPrinters();
  ~HostPrinters();
  HostPrinters(const HostPrinters&) = delete;
  HostPrinters& operator=(const HostPrinters&) = delete;

  // Before Install: a printer of the model on `port`.
  void AddPrinter(const std::string& name, const std::string& port);
  // Before Install: the simulated printer answers on `port`. A port named
  // "IP_<host>" is a network port whose host is <host>; any other is local.
  void AddSimulatedPort(const std::string& port);
  // The simulated printer's state, changed by the script before and after
  // the start (Save makes a change reach the agent).
  KvSimPrinter& Printer();
  bool Save();

  // Enters the driver, the ports and the printers, opens the local port
  // path and starts the agent: an empty text, or what failed.
  std::string Install();
  // Manual time: moves the clock by `ms` in steps, sending the spooled
  // documents down the local port path at each step. False when the
  // clock is not manual or a thread did not settle.
  bool Advance(unsigned ms);
  bool HasManualClock() const;
  // A job of another program waits in the printer's queue until Remove:
  // false when it cannot be started.
  bool QueueJob(const std::string& printer, const std::string& document);
  // What the simulated printer received on its local port, document by
  // document and byte for byte, and how many configuration pages it printed.
  std::vector<std::vector<uint8_t>> ReceivedJobs() const;
  int ConfigurationPages() const;
  // The sets the network printer's agent applied, "<oid> <value>" each, as
  // its state file holds them.
  std::vector<std::string> AgentSets() const;
  // Stops the agent and closes the port path.
  void Remove();

 private:
  struct Impl;
  std::unique_ptr<Impl> fImpl;
};
