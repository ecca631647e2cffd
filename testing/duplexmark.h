// A stand-in for the rendering driver's manual-duplex mark (class 718) in
// tests of the libraries below it: same class id and kinds, same handler.
#pragma once

#include "framework/pipeline/chain/peripheral.h"
#include "framework/pipeline/commands/command.h"

class KvTestDuplexMark : public GDocumentEvent {
 public:
  KvTestDuplexMark() = default;
  RWClassID IsA() const override { return kGManualDuplexFirstHalfID; }
  bool IsKindOf(RWClassID id) const override {
    return id == kGManualDuplexFirstHalfID || GDocumentEvent::IsKindOf(id);
  }
  uint16_t Accept(GPeripheral* peripheral) override {
    return peripheral->ManualDuplexFirstHalf(nullptr);
  }
};
