// The manual-duplex mark.
#include "framework/pipeline/commands/duplexmark.h"

#include "framework/pipeline/chain/peripheral.h"
#include "platform/rw/rwfile.h"
#include "platform/rw/vstream.h"

// Adds a version number to what GDocumentEvent already stores and compares, and routes the mark to
// its own peripheral handler. Saving and restoring both run the base part first, so the version
// follows it.
KV_DEFINE_PERSISTENT(GManualDuplexFirstHalf)
KV_DEFINE_ISKINDOF(GManualDuplexFirstHalf, GDocumentEvent)

RWspace GManualDuplexFirstHalf::BinaryStoreSize() const {
  return GDocumentEvent::BinaryStoreSize() + 4;
}
void GManualDuplexFirstHalf::SaveToStream(RWvostream& s) const {
  GDocumentEvent::SaveToStream(s);
  s << kVersion;
}
void GManualDuplexFirstHalf::SaveToFile(RWFile& f) const {
  GDocumentEvent::SaveToFile(f);
  f.Write(kVersion);
}
void GManualDuplexFirstHalf::RestoreFromStream(RWvistream& s) {
  GDocumentEvent::RestoreFromStream(s);
  // The value is dropped, but reading it moves the input past this object's last four bytes.
  uint32_t version = 0;
  s >> version;
}
void GManualDuplexFirstHalf::RestoreFromFile(RWFile& f) {
  GDocumentEvent::RestoreFromFile(f);
  uint32_t version = 0;
  f.Read(version);
}

bool GManualDuplexFirstHalf::IsEqualTo(const MPersistentObject* other) const {
  // A null other is unequal, and the class test keeps other document events from matching.
  return other == this || (other && other->IsA() == IsA() && GDocumentEvent::IsEqualTo(other));
}

uint16_t GManualDuplexFirstHalf::Accept(GPeripheral* peripheral) {
  return peripheral->ManualDuplexFirstHalf(this);
}
