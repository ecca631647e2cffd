// The status mechanism a connected context reads its printer through:
// queries 100-199, value writes, the trap service and the I/O reset.
#pragma once

#include <cstdint>

#include "toolbox/bus/busrecords.h"

class CContext;
class CQuery;

class CStatusMechanism {
 public:
  virtual ~CStatusMechanism() = default;
  CStatusMechanism(const CStatusMechanism&) = delete;
  CStatusMechanism& operator=(const CStatusMechanism&) = delete;

  // Non-zero when the record was filled.
  virtual int Query(CQuery* query, uint16_t index) = 0;
  // 1 when written.
  virtual int SetValue(uint16_t id, const void* data, uint32_t length) = 0;
  virtual int PollForTraps() = 0;
  // Non-zero when the trap service runs.
  virtual int StartTraps() = 0;
  // 1 when stopped.
  virtual int StopTraps() = 0;
  virtual int ResetIO() = 0;

  CContext* GetContext() const { return fContext; }
  EnumStatusMechanism GetKind() const { return fKind; }

 protected:
  CStatusMechanism(EnumStatusMechanism kind, CContext* context) : fKind(kind), fContext(context) {}

 private:
  EnumStatusMechanism fKind;
  CContext* fContext;
};
