// What the commands ask of the job state that builds a job: its id, by which
// a stored document start finds its job state again. The job state itself
// (its settings, media and drawing services) derives from this.
#pragma once

#include <cstdint>

class GJobState {
 public:
  virtual ~GJobState();
  // The 32-bit id under which the driver server keeps the job's device.
  virtual uint32_t GetJobId() const = 0;
};

// The driver server's device table as the commands see it: the job state
// registered under a handle id, or null. Until a lookup is installed (the
// user-interface build has an empty table) every id answers null.
using GJobStateLookup = GJobState* (*)(uint32_t handleId);
void SetJobStateLookup(GJobStateLookup lookup);
GJobState* FindJobState(uint32_t handleId);
