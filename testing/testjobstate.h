// A job state for tests: an id, and a lookup that finds it by that id, as
// the driver server's device table would.
#pragma once

#include "framework/pipeline/jobstate.h"

class TestJobState : public GJobState {
 public:
  explicit TestJobState(uint32_t id) : fId(id) {}
  uint32_t GetJobId() const override { return fId; }

  // While registered, FindJobState(id) answers this job state.
  void Register();
  static void UnregisterAll();

 private:
  uint32_t fId;
};
