// The command that draws nothing.
#include "framework/pipeline/commands/nullcommand.h"

#include "platform/rw/rwfile.h"
#include "platform/rw/vstream.h"

namespace {
constexpr uint32_t kVersion = 1;
}  // namespace

KV_DEFINE_PERSISTENT(GNullCommand)
KV_DEFINE_ISKINDOF(GNullCommand, GCommand)

RWspace GNullCommand::BinaryStoreSize() const { return GCommand::BinaryStoreSize() + 4; }
void GNullCommand::SaveToStream(RWvostream& s) const {
  GCommand::SaveToStream(s);
  s << kVersion;
}
void GNullCommand::SaveToFile(RWFile& f) const {
  GCommand::SaveToFile(f);
  f.Write(kVersion);
}
void GNullCommand::RestoreFromStream(RWvistream& s) {
  GCommand::RestoreFromStream(s);
  uint32_t version = 0;
  s >> version;
}
void GNullCommand::RestoreFromFile(RWFile& f) {
  GCommand::RestoreFromFile(f);
  uint32_t version = 0;
  f.Read(version);
}
bool GNullCommand::IsEqualTo(const MPersistentObject* other) const {
  return other == this || (other && other->IsA() == IsA() && GCommand::IsEqualTo(other));
}
uint16_t GNullCommand::Accept(GPeripheral*) { return 0; }
