// A second simulated machine for the bus's two-process test: the machine
// "BETA" (its folder is KV_MACHINE_DIR) serves its printer "Corvid" as the
// share "corvid" through its bus, with the inter-bus manager running. It
// writes "ready" into the file given as its argument, then reads commands
// from its standard input: "poll" polls the printer for traps (its test
// mechanism adds the media-out condition), "quit" ends.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "platform/win32/base/sysinfo.h"
#include "platform/win32/registry/machine.h"
#include "testing/busservices.h"
#include "testing/snmp/snmpagent.h"
#include "toolbox/bus/querytable.h"

namespace {

// The test mechanism that also answers the device status string (query
// 136) with the printer's device id, as a served printer's bus does.
class ServedMechanism final : public kvbustest::CTestStatusMechanism {
 public:
  using CTestStatusMechanism::CTestStatusMechanism;
  int Query(CQuery* query, uint16_t index) override {
    if (query->Id() != 136) return CTestStatusMechanism::Query(query, index);
    static const char kId[] = "MFG:Kelvane;MDL:KV Corvid 4400;CLS:PRINTER;";
    std::memcpy(query->Buffer() + 1, kId, sizeof kId - 1);
    query->Buffer()[258] = sizeof kId - 1;
    return 1;
  }
};

std::unique_ptr<CStatusMechanism> ServedConnect(CContext& context, DiscoverInfo& info,
                                                EnumConnectResult* failure) {
  kvbustest::TestConnect(context, info, failure);
  return std::make_unique<ServedMechanism>(&context);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kvbuspeer <ready file>\n");
    return 2;
  }
  KvMachineSetComputerName(u"BETA");
  KvAddNetworkHost("ALPHA", "127.0.0.1", 161);
  KvAddNetworkHost("BETA", "127.0.0.2", 161);
  Bus* bus = kvbustest::ServicesBus();
  if (!bus || !bus->StartBusMan() || !bus->StartInterBusMan()) {
    std::fprintf(stderr, "kvbuspeer: the bus did not start\n");
    return 1;
  }
  const PrinterPortInfo port = [] {
    PrinterPortInfo p{};
    p.fOpenGuard = kPortInfoOpenGuard;
    p.fCloseGuard = kPortInfoCloseGuard;
    std::strcpy(p.fPrinterName, "Corvid");
    std::strcpy(p.fRealName, kvbustest::kRealName);
    std::strcpy(p.fShareName, "corvid");
    std::strcpy(p.fPortName, "USB001");
    return p;
  }();
  CContext::SetConnector(&ServedConnect);
  const uint32_t ticket = bus->GetTicket(&port);
  DiscoverInfo found{};
  if (bus->Connect(ticket, &found, "Corvid", "USB001", kvbustest::kRealName) != CONNECT_OK) {
    std::fprintf(stderr, "kvbuspeer: the printer did not connect\n");
    return 1;
  }
  std::ofstream(argv[1]) << "ready\n";
  std::string command;
  while (std::getline(std::cin, command) && command != "quit") {
    if (command == "poll") std::printf("poll %d\n", bus->PollForTraps(ticket));
    std::fflush(stdout);
  }
  Bus::DeleteInstance();
  return 0;
}
