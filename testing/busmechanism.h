// A status mechanism for the bus's tests: it records what the context asks
// of it and answers queries 100-199 with a record whose bytes tell the id
// and index apart. TestConnect plays the discovery steps of a connect,
// reporting the shipped model.
#pragma once

#include <atomic>
#include <cstring>
#include <memory>

#include "toolbox/bus/context.h"
#include "toolbox/bus/querytable.h"
#include "toolbox/bus/statusmechanism.h"

namespace kvbustest {

inline constexpr char kRealName[] = "kv corvid 4400 PCL6";

struct MechanismLog {
  std::atomic<int> fStarts{0}, fStops{0}, fPolls{0}, fResets{0}, fQueries{0}, fDeleted{0};
  std::atomic<int> fStartAnswer{1};
  std::atomic<int> fStopAnswer{1};
};

inline MechanismLog& Log() {
  static MechanismLog log;
  return log;
}

inline void ResetLog() {
  MechanismLog& l = Log();
  l.fStarts = l.fStops = l.fPolls = l.fResets = l.fQueries = l.fDeleted = 0;
  l.fStartAnswer = 1;
  l.fStopAnswer = 1;
}

class CTestStatusMechanism : public CStatusMechanism {
 public:
  explicit CTestStatusMechanism(CContext* context) : CStatusMechanism(eStatus_LocalPML, context) {}
  ~CTestStatusMechanism() override { ++Log().fDeleted; }

  // Ids 110 to 119 answer: byte i of the record is id + index + i.
  int Query(CQuery* query, uint16_t index) override {
    ++Log().fQueries;
    if (query->Id() < 110 || query->Id() > 119) return 0;
    for (uint32_t i = 0; i < query->Size(); ++i)
      query->Buffer()[i] = static_cast<uint8_t>(query->Id() + index + i);
    return 1;
  }
  int SetValue(uint16_t, const void*, uint32_t length) override { return length == 4 ? 1 : 0; }
  // Each poll adds the media-out condition through the bus's own road.
  int PollForTraps() override {
    ++Log().fPolls;
    return GetContext()->EventOperation(kEventOperationAdd, EVENT_MEDIA_OUT, 0, nullptr);
  }
  int StartTraps() override {
    ++Log().fStarts;
    return Log().fStartAnswer;
  }
  int StopTraps() override {
    ++Log().fStops;
    return Log().fStopAnswer;
  }
  int ResetIO() override {
    ++Log().fResets;
    return 7;
  }
};

inline std::unique_ptr<CStatusMechanism> TestConnect(CContext& context, DiscoverInfo& info,
                                                     EnumConnectResult*) {
  std::strcpy(info.fDetectedModel, "Corvid 4400");
  std::strcpy(info.fDetectedRealName, kRealName);
  info.fStatusMechanism = eStatus_LocalPML;
  return std::make_unique<CTestStatusMechanism>(&context);
}

}  // namespace kvbustest
