// The null command: draws nothing and reaches no handler; the page filters
// send it, with an attribute bundle, where a command must carry attributes
// and draw nothing.
//
// Stored part, after the GCommand part: version:u32 (1).
#pragma once

#include "framework/pipeline/commands/command.h"

class GNullCommand : public GCommand {
  KV_DECLARE_PERSISTENT(GNullCommand)

 public:
  explicit GNullCommand(const uint32_t* key = nullptr) : GCommand(key) {}
  GNullCommand(const GNullCommand& other) = default;

  RWspace BinaryStoreSize() const override;  // + 4
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 712, 601, 751
  bool IsEqualTo(const MPersistentObject* other) const override;
  uint16_t Accept(GPeripheral* peripheral) override;  // 0, no handler
};
