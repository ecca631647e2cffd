// The null command (stored form in nullcommand.h).
#include "framework/pipeline/commands/nullcommand.h"

#include "platform/rw/rwfile.h"
#include "platform/rw/vstream.h"

// Stores just a version number beyond the GCommand part, and Accept answers 0 without touching the
// peripheral. The base part goes first in both directions.
KV_DEFINE_PERSISTENT(GNullCommand)
KV_DEFINE_ISKINDOF(GNullCommand, GCommand)

namespace {
constexpr uint32_t kVersion = 1;
}  // namespace

RWspace GNullCommand::BinaryStoreSize() const { return GCommand::BinaryStoreSize() + 4; }

void GNullCommand::RestoreFromStream(RWvistream& s) {
  GCommand::RestoreFromStream(s);
  // Read to step over the stored four bytes; the number itself is not used.
  uint32_t version = 0;
  s >> version;
}

void GNullCommand::RestoreFromFile(RWFile& f) {
  GCommand::RestoreFromFile(f);
  uint32_t version = 0;
  f.Read(version);
}

void GNullCommand::SaveToStream(RWvostream& s) const {
  GCommand::SaveToStream(s);
  s << kVersion;
}

void GNullCommand::SaveToFile(RWFile& f) const {
  GCommand::SaveToFile(f);
  f.Write(kVersion);
}

bool GNullCommand::IsEqualTo(const MPersistentObject* other) const {
  // The null test must come first, since IsA() is called through other.
  return other && other->IsA() == IsA() && GCommand::IsEqualTo(other);
}

uint16_t GNullCommand::Accept(GPeripheral*) { return 0; }
