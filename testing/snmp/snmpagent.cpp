/*
 * Runs a real snmpd as a child process for a test. KvStartSnmpd picks a port, writes the
 * configuration with the caller's lines added, forks, enters the host at that port and polls with
 * an SNMP get until one succeeds. The process id passed by pointer is the shared state: positive
 * while a child is to be stopped, -1 once it has been reaped, which is what lets KvStopSnmpd be
 * called repeatedly.
 */
#include "testing/snmp/snmpagent.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "platform/outside/kvsnmp.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/machine.h"

namespace {

std::string SnmpdPath() {
  for (const char* p : {"/usr/sbin/snmpd", "/usr/local/sbin/snmpd"})
    if (::access(p, X_OK) == 0) return p;
  return "snmpd";
}

}  // namespace

// Binding to port 0 lets the kernel choose, and getsockname reads the choice back. The socket is
// closed before the return, so another process can take the port; KvStartSnmpd retries for that
// case. 0 means failure.
uint16_t KvFreeUdpPort() {
  const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (s < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  socklen_t len = sizeof a;
  uint16_t port = 0;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(s);
  return port;
}

void KvAddNetworkHost(const std::string& host, const std::string& address, uint16_t port) {
  const std::u16string key = u"HKEY_LOCAL_MACHINE\\KvMachine\\Network\\" + KvFromUtf8(host);
  KvMachineSetString(key, u"Address", KvFromUtf8(address));
  KvMachineSetDword(key, u"SnmpPort", port);
}

std::string KvSnmpAgent::Peer() const { return "127.0.0.1:" + std::to_string(fPort); }

bool KvStartSnmpd(const std::string& folder, const std::string& host,
                  const std::string& readCommunity,
                  const std::function<void(std::ostream&, uint16_t)>& configure, pid_t* pid,
                  uint16_t* port, std::string* log) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::absolute(folder);
  std::error_code ec;
  fs::create_directories(dir / "persist", ec);
  const std::string conf = (dir / "snmpd.conf").string();
  *log = (dir / "snmpd.log").string();
  // Each attempt has its own port and its own 15 s, so three silent agents take about 45 s plus
  // the time to stop them.
  for (int attempt = 0; attempt < 3; ++attempt) {
    *port = KvFreeUdpPort();
    if (*port == 0) return false;
    {
      // The block closes the stream, so the configuration is on file before snmpd reads it.
      std::ofstream c(conf, std::ios::trunc);
      c << "agentaddress udp:127.0.0.1:" << *port << "\n"
        << "agentXSocket unix:" << (dir / "agentx").string() << "\n";
      configure(c, *port);
    }
    const std::string snmpd = SnmpdPath();
    const std::string persist = (dir / "persist").string();
    // Taken before the fork: if the parent dies before prctl takes effect, no death signal comes,
    // and the child notices by its changed parent id.
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
      // The agent dies with the test, whatever ends the test.
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() != parent) ::_exit(127);
      ::setenv("SNMP_PERSISTENT_DIR", persist.c_str(), 1);
      ::setenv("MIBS", "", 1);
      const std::string pidFile = (dir / "snmpd.pid").string();
      // With -f snmpd stays in the foreground, so the forked process id remains the one to wait
      // for and signal. -C with -c keeps the default configuration files out.
      std::vector<const char*> argv = {snmpd.c_str(),   "-f",         "-C", "-c",    conf.c_str(),
                                       "-Lf",           log->c_str(), "-I", "-smux", "-p",
                                       pidFile.c_str(), nullptr};
      ::execv(snmpd.c_str(), const_cast<char* const*>(argv.data()));
      ::_exit(127);
    }
    *pid = child;
    // Repeated on each attempt because the port changes, and done before the polling, whose client
    // is given the host name but no port.
    KvAddNetworkHost(host, "127.0.0.1", *port);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (::waitpid(*pid, &status, WNOHANG) == *pid) {
        *pid = -1;  // it ended (a port taken meanwhile): try another
        break;
      }
      CSnmpClient client(host.c_str(), readCommunity.c_str(), "", 200, 0, 0, 0);
      // This is sysUpTime, which snmpd answers itself, so success shows that the agent is up, not
      // that the configured objects are served.
      CSnmpVarBindList list(CSnmpVarBind(".1.3.6.1.2.1.1.3.0"));
      if (client.Get(list) == kSnmpOk) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Returns at once when the child has already ended, as *pid is then -1.
    KvStopSnmpd(pid);
  }
  return false;
}

void KvStopSnmpd(pid_t* pid) {
  if (*pid <= 0) return;
  ::kill(*pid, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int status = 0;
  // A result of 0 means still running; the child's own id or an error ends the loop. Waiting also
  // reaps the child, so no zombie is left.
  while (::waitpid(*pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(*pid, SIGKILL);
      ::waitpid(*pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  *pid = -1;
}

bool KvSnmpAgent::Start(const std::string& folder, const std::string& statePath,
                        const std::string& host, const std::string& readCommunity,
                        const std::string& writeCommunity) {
  Stop();
  return KvStartSnmpd(
      folder, host, readCommunity,
      [&](std::ostream& c, uint16_t) {
        // Both subtrees, the private objects and the Printer MIB, get the same state file, which
        // is how their answers agree on one printer.
        c << "rocommunity " << readCommunity << " 127.0.0.1\n"
          << "rwcommunity " << writeCommunity << " 127.0.0.1\n"
          << "pass_persist .1.3.6.1.4.1.64721 " << KV_SIMAGENT << " " << statePath << "\n"
          << "pass_persist .1.3.6.1.2.1.43 " << KV_SIMAGENT << " " << statePath << "\n";
      },
      &fPid, &fPort, &fLog);
}

void KvSnmpAgent::Stop() { KvStopSnmpd(&fPid); }
