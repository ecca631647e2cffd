// The stand-in engine's test controls that span its units.
#include "platform/ddi/engstate.h"

#include <mutex>
#include <vector>

#include "platform/ddi/ddistate.h"

namespace kvddi {
namespace {

struct DebugLog {
  std::mutex mutex;
  std::vector<std::string> lines;
};

DebugLog& Log() {
  static DebugLog* log = new DebugLog;
  return *log;
}

}  // namespace

void AddDebugLine(std::string line) {
  DebugLog& log = Log();
  std::lock_guard lock(log.mutex);
  // The log keeps the first 4096 lines and drops later ones until it is reset, which bounds its
  // memory.
  if (log.lines.size() < 4096) log.lines.push_back(std::move(line));
}

void ResetDebugLines() {
  DebugLog& log = Log();
  std::lock_guard lock(log.mutex);
  log.lines.clear();
}

std::vector<std::string> DebugLines() {
  DebugLog& log = Log();
  std::lock_guard lock(log.mutex);
  return log.lines;
}

// The debug, print and native resets each take their own mutex in turn, so no lock spans the
// whole.
void ResetEngine() {
  ResetPool();
  ResetDebugLines();
  ResetPrint();
  ResetClock();
  ResetNative();
}

}  // namespace kvddi
