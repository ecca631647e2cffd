// A real snmpd on a loopback port that answers fixed objects: its
// configuration is generated for one run (127.0.0.1 at a free UDP port,
// read and write communities for 127.0.0.1 only, one "override" line for
// each object a case answers, "-rw" for those the client sets). The host
// is entered into the simulated network; the agent is stopped by its
// process id and dies with its starter.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

struct KvAgentObject {
  std::string oid;    // dotted, with the leading dot
  std::string type;   // "integer", "octet_str", ...
  std::string value;  // as snmpd's configuration reads it
  bool writable = false;
};

class KvOverrideAgent {
 public:
  KvOverrideAgent() = default;
  ~KvOverrideAgent() { Stop(); }
  KvOverrideAgent(const KvOverrideAgent&) = delete;
  KvOverrideAgent& operator=(const KvOverrideAgent&) = delete;

  // Starts the agent in `folder` and waits (at most 15 s) until it answers
  // a get; false when it does not.
  bool Start(const std::string& folder, const std::string& host,
             const std::vector<KvAgentObject>& objects);
  void Stop();
  uint16_t Port() const { return fPort; }

 private:
  pid_t fPid = -1;
  uint16_t fPort = 0;
};
