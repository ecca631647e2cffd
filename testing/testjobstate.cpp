// The test job state and its table.
#include "testing/testjobstate.h"

#include <map>

namespace {
// Built on first use, so a registration made during static initialisation finds a constructed map.
// The map holds plain pointers and does not own the states.
std::map<uint32_t, TestJobState*>& Table() {
  static std::map<uint32_t, TestJobState*> table;
  return table;
}
GJobState* Find(uint32_t id) {
  auto it = Table().find(id);
  return it == Table().end() ? nullptr : it->second;
}
}  // namespace

void TestJobState::Register() {
  Table()[fId] = this;
  SetJobStateLookup(&Find);
}

void TestJobState::UnregisterAll() {
  Table().clear();
  SetJobStateLookup(nullptr);
}
