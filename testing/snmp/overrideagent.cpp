/*
 * Writes the configuration lines for fixed SNMP answers and leaves starting, waiting and stopping
 * to the shared snmpd functions.
 */
#include "testing/snmp/overrideagent.h"

#include "testing/snmp/snmpagent.h"

bool KvOverrideAgent::Start(const std::string& folder, const std::string& host,
                            const std::vector<KvAgentObject>& objects) {
  // Ends an earlier agent first, since its process id is about to be overwritten.
  Stop();
  std::string log;
  return KvStartSnmpd(
      folder, host, "public",
      [&](std::ostream& c, uint16_t) {
        c << "rocommunity public 127.0.0.1\n"
          << "rwcommunity private 127.0.0.1\n";
        for (const auto& o : objects)
          c << "override " << (o.writable ? "-rw " : "") << o.oid << " " << o.type << " " << o.value
            << "\n";
      },
      &fPid, &fPort, &log);
}

void KvOverrideAgent::Stop() { KvStopSnmpd(&fPid); }
