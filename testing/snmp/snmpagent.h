// A real snmpd on a loopback port for one test, serving a simulated printer
// through the kvsimagent program: its configuration is written into the
// test's folder (127.0.0.1 at a free UDP port, read and write communities
// for 127.0.0.1 only), it runs in the foreground with its own persistent
// folder, and it is stopped by its process id (also when the test dies).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

class KvSnmpAgent {
 public:
  KvSnmpAgent() = default;
  ~KvSnmpAgent() { Stop(); }
  KvSnmpAgent(const KvSnmpAgent&) = delete;
  KvSnmpAgent& operator=(const KvSnmpAgent&) = delete;

  // Starts snmpd for the printer whose state file is `statePath`, with the
  // files in `folder`, enters `host` into the simulated network at its port
  // and waits (at most 15 s) until it answers. False when it does not.
  bool Start(const std::string& folder, const std::string& statePath, const std::string& host,
             const std::string& readCommunity = "public",
             const std::string& writeCommunity = "private");
  // Stops it and waits for it (at most 5 s, then it is killed).
  void Stop();

  bool Running() const { return fPid > 0; }
  uint16_t Port() const { return fPort; }
  // "127.0.0.1:<port>", the reference tools' address of the agent.
  std::string Peer() const;
  const std::string& Log() const { return fLog; }

 private:
  pid_t fPid = -1;
  uint16_t fPort = 0;
  std::string fLog;
};

// Enters a host of the simulated network (the machine's table
// HKEY_LOCAL_MACHINE\KvMachine\Network\<host>) at a loopback address and port.
void KvAddNetworkHost(const std::string& host, const std::string& address, uint16_t port);

// A UDP port of 127.0.0.1 free at the time of the call.
uint16_t KvFreeUdpPort();

// Starts snmpd in `folder` at a free loopback port (up to three ports
// tried), its configuration the agent address and AgentX socket followed
// by what `configure` writes, enters `host` into the simulated network and
// waits (at most 15 s) until a get with `readCommunity` is answered.
bool KvStartSnmpd(const std::string& folder, const std::string& host,
                  const std::string& readCommunity,
                  const std::function<void(std::ostream&, uint16_t)>& configure, pid_t* pid,
                  uint16_t* port, std::string* log);
// Stops it by its process id (SIGTERM, then SIGKILL after 5 s).
void KvStopSnmpd(pid_t* pid);
