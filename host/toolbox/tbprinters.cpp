/*
 * Sets up a simulated spooler around one simulated printer and takes it down again. AddPrinter and
 * AddSimulatedPort just record names; Install then enters the monitor, driver, ports and printers.
 * For a local port it also opens the port path, sends a first document and runs the manual clock
 * for one poll period. The local port works on the printer held in memory, while the network
 * agents work from a state file, so a change reaches them through Save. Advance alternates between
 * sending spooled documents and stepping the clock. Remove undoes the running parts and is also
 * the destructor's work.
 */
#include "host/toolbox/tbprinters.h"

#include <cstdlib>

#include "langmon/lmentry.h"
#include "langmon/lmport.h"
#include "langmon/lmstatus.h"
#include "platform/spool/portpath.h"
#include "platform/spool/portsa.h"
#include "platform/spool/rawprint.h"
#include "platform/spool/router.h"
#include "platform/spool/spooljobs.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/machine.h"
#include "platform/win32/thread/clock.h"
#include "testing/simprinter/kvsimprinter.h"
#include "testing/simprinter/simport.h"
#include "testing/snmp/snmpagent.h"
#include "toolbox/bus/portdiscovery.h"
#include "toolbox/services/rawsend.h"

namespace {

constexpr char16_t kDriver[] = u"kv corvid 4400 PCL6";
constexpr char16_t kMonitorName[] = u"KV Language Monitor";
constexpr char16_t kMonitorModule[] = u"C:\\Windows\\System32\\kvlangmon.dll";
constexpr char kNetworkPrefix[] = "IP_";
// The manual clock moves in the language monitor's own period at most, so
// that every poll of the monitor and of the toolbox takes its turn.
constexpr unsigned kClockStep = 500;
// A status request framed by two PJL exit sequences. It is sent with sizeof minus one, so the
// terminating null does not go to the printer.
constexpr char kFirstJob[] = "\x1b%-12345X@PJL INFO STATUS\n\x1b%-12345X";

std::u16string Wide(const std::string& text) { return KvFromUtf8(text); }

// Tests the start of the name: "IP_corvid" is a network port, while "LPT1:" or "MYIP_x" counts as
// local.
bool IsNetworkPort(const std::string& port) { return port.rfind(kNetworkPrefix, 0) == 0; }

}  // namespace

struct HostPrinters::Impl {
  struct Printer {
    std::string fName;
    std::string fPort;
  };
  std::vector<Printer> fPrinters;
  std::vector<std::string> fSimulatedPorts;
  std::string fLocalPort;  // the one local port the port face stands behind
  KvSimPrinterPort fFace;
  // Path of the state file the agents share. It stays empty until Install meets a network port,
  // and Save and AgentSets read empty as "no agent to serve".
  std::string fState;
  std::vector<std::unique_ptr<KvSnmpAgent>> fAgents;
  bool fManual = false;
  bool fRouter = false;
  // A job is known to the spooler by its key's address, not by the int's value. Each key is
  // allocated on its own so that the address holds when the vector grows.
  std::vector<std::unique_ptr<int>> fQueued;  // the keys of the waiting jobs
};

HostPrinters::HostPrinters() : fImpl(std::make_unique<Impl>()) {}
HostPrinters::~HostPrinters() { Remove(); }

void HostPrinters::AddPrinter(const std::string& name, const std::string& port) {
  fImpl->fPrinters.push_back({name, port});
}

void HostPrinters::AddSimulatedPort(const std::string& port) {
  fImpl->fSimulatedPorts.push_back(port);
}

KvSimPrinter& HostPrinters::Printer() { return fImpl->fFace.Printer(); }

// Without a network port there is no file to write, and that counts as success.
bool HostPrinters::Save() {
  return fImpl->fState.empty() || fImpl->fFace.Printer().Save(fImpl->fState);
}

bool HostPrinters::HasManualClock() const { return fImpl->fManual; }

std::string HostPrinters::Install() {
  Impl& m = *fImpl;
  // The local port is found first because the driver entered below names the language monitor just
  // when there is one. A second local port is refused, even if it repeats the first name.
  for (const std::string& port : m.fSimulatedPorts) {
    if (IsNetworkPort(port)) continue;
    if (!m.fLocalPort.empty()) return "the simulated printer stands behind one local port";
    m.fLocalPort = port;
  }
  KvDriverExtra extra;
  if (!m.fLocalPort.empty()) {
    // The language monitor over the simulated printer's port face, polling
    // on the manual clock; the local channel reads what it stores at once.
    KvRegisterSpoolerRouter();
    m.fRouter = true;
    kvspool::ResetRawJobs();
    // Time must be manual before the port path opens further down, so that the monitor's polling
    // follows Advance from its start.
    KvClock::SetManual(true);
    m.fManual = true;
    SetLocalChannelSettleTime(0);
    KvRegisterModule(kMonitorModule, {{"DllMain", reinterpret_cast<FARPROC>(&LmDllMain)},
                                      {"InitializePrintMonitor2",
                                       reinterpret_cast<FARPROC>(&LmInitializePrintMonitor2)}});
    KvMachineSetString(
        std::u16string(
            u"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\") +
            kMonitorName,
        u"Driver", kMonitorModule);
    extra.fMonitor = kMonitorName;
  }
  KvAddPrinterDriver(
      {kDriver, u"C:\\drv\\kvdrvgfx.dll", u"C:\\drv\\c4400.cfg", u"C:\\drv\\kvdrvui.dll"}, extra);

  for (const std::string& port : m.fSimulatedPorts) {
    if (!IsNetworkPort(port)) continue;
    // Drops the three characters of the prefix: "IP_corvid" gives the host "corvid".
    const std::string host = port.substr(sizeof kNetworkPrefix - 1);
    // The first network port creates the state file, and later ones reuse it. It has to be on disk
    // before an agent is started on it.
    if (m.fState.empty()) {
      m.fState = KvSimPrinter::StatePath("corvid");
      if (!Save()) return "cannot write the simulated printer's state";
    }
    KvAddPort(port, "KV Standard TCP/IP Port", PORT_TYPE_WRITE | PORT_TYPE_READ,
              "KV Standard TCP/IP Port");
    KvMachineSetString(
        u"HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Print\\Monitors\\KV Standard "
        u"TCP/IP Port\\Ports\\" +
            Wide(port),
        u"HostName", Wide(host));
    // An unset or empty variable falls back to /tmp, so host "corvid" gets /tmp/snmpd-corvid. The
    // host in the name keeps the agents' folders apart.
    const char* dir = std::getenv("KV_MACHINE_DIR");
    auto agent = std::make_unique<KvSnmpAgent>();
    if (!agent->Start(std::string(dir && *dir ? dir : "/tmp") + "/snmpd-" + host, m.fState, host))
      return "the simulated printer's agent did not start for " + host;
    m.fAgents.push_back(std::move(agent));
  }

  for (const Impl::Printer& p : m.fPrinters) {
    KvPrinterSetup setup;
    setup.fName = Wide(p.fName);
    setup.fPort = Wide(p.fPort);
    setup.fDriver = kDriver;
    KvAddPrinter(setup);
  }
  if (!m.fLocalPort.empty()) {
    // The printer's face is put on the port before the path is opened, so that the path is built
    // over it.
    KvSetPortMonitor(Wide(m.fLocalPort), m.fFace.Table(), m.fFace.Handle());
    for (const Impl::Printer& p : m.fPrinters) {
      if (p.fPort != m.fLocalPort) continue;
      if (!KvOpenPortPath(Wide(p.fName))) return "the port path of " + p.fName + " did not open";
      // The monitor polls from the port's first document on: an earlier
      // job's, here a status request.
      if (!SendRawJob(p.fName.c_str(), reinterpret_cast<const uint8_t*>(kFirstJob),
                      sizeof kFirstJob - 1))
        return "the first document of " + p.fName + " was not spooled";
    }
    if (!Advance(kLmPollMs)) return "the language monitor did not settle";
  }
  return std::string();
}

bool HostPrinters::Advance(unsigned ms) {
  Impl& m = *fImpl;
  if (!m.fManual) return false;
  // Sends before every step, so documents spooled since the last step go out first. With 1200 ms
  // the steps are 500, 500 and 200.
  for (unsigned done = 0; done < ms;) {
    for (const Impl::Printer& p : m.fPrinters)
      if (p.fPort == m.fLocalPort) KvSendRawJobs(Wide(p.fName));
    const unsigned step = ms - done < kClockStep ? ms - done : kClockStep;
    if (!KvClock::Advance(step)) return false;
    done += step;
  }
  // Sends once more for documents spooled during the last step, which would otherwise wait for the
  // next call. With 0 ms this and the settling are all that happens.
  for (const Impl::Printer& p : m.fPrinters)
    if (p.fPort == m.fLocalPort) KvSendRawJobs(Wide(p.fName));
  return KvClock::Settle();
}

bool HostPrinters::QueueJob(const std::string& printer, const std::string& document) {
  auto key = std::make_unique<int>(0);
  // Numbers start at 100 and follow the count of waiting jobs: 100, 101 and so on. A job that
  // fails to start is not kept, so its number is used again.
  const DWORD id = static_cast<DWORD>(100 + fImpl->fQueued.size());
  if (!kvspool::StartSpoolJob(key.get(), id, Wide(printer), Wide(document))) return false;
  fImpl->fQueued.push_back(std::move(key));
  return true;
}

std::vector<std::vector<uint8_t>> HostPrinters::ReceivedJobs() const { return fImpl->fFace.Jobs(); }

int HostPrinters::ConfigurationPages() const { return fImpl->fFace.ConfigurationPages(); }

std::vector<std::string> HostPrinters::AgentSets() const {
  // The file is loaded into a separate printer, which leaves the one behind the local port
  // untouched.
  KvSimPrinter seen;
  if (fImpl->fState.empty() || !seen.Load(fImpl->fState)) return {};
  return seen.State().fSets;
}

void HostPrinters::Remove() {
  Impl& m = *fImpl;
  // The jobs are cancelled while their keys still exist, because the address is what identifies
  // them.
  for (auto& key : m.fQueued) kvspool::CancelSpoolJob(key.get());
  m.fQueued.clear();
  for (auto& agent : m.fAgents) agent->Stop();
  m.fAgents.clear();
  if (!m.fLocalPort.empty()) {
    // The path is closed before the port loses its face and the monitor's module goes, since an
    // open path runs through both. Clearing the port name lets a second Remove skip this block.
    KvClosePortPaths();
    KvSetPortMonitor(Wide(m.fLocalPort), nullptr, nullptr);
    KvUnregisterModule(kMonitorModule);
    m.fLocalPort.clear();
  }
  if (m.fManual) {
    KvClock::SetManual(false);
    m.fManual = false;
  }
  if (m.fRouter) {
    KvUnregisterSpoolerRouter();
    m.fRouter = false;
  }
}
