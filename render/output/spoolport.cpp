// The spooler output provider and the spool port.
#include "render/output/spoolport.h"

#include "framework/object/os/gosfactory.h"
#include "framework/object/persist/registry.h"
#include "framework/pipeline/chain/pipeio.h"
#include "framework/pipeline/job/jobstate.h"
#include "platform/ddi/winddi.h"

KV_DEFINE_PERSISTENT(GSpoolerProvider)

using namespace kvpipe;

namespace {
constexpr uint32_t kVersion = 1;
// Answers of WriteRaw; a code from a failed Start is passed on as it is.
constexpr uint16_t kRefused = 1, kShortWrite = 5;
}  // namespace

// The 4 bytes are the version word that both save methods append, so this size and those methods
// must change together.
RWspace GSpoolerProvider::BinaryStoreSize() const { return GProvider::BinaryStoreSize() + 4; }
void GSpoolerProvider::SaveToStream(RWvostream& s) const {
  GProvider::SaveToStream(s);
  Put(s, kVersion);
}
void GSpoolerProvider::SaveToFile(RWFile& f) const {
  GProvider::SaveToFile(f);
  Put(f, kVersion);
}
// Reads in the order SaveToStream writes: the base's part must be consumed before the version
// word.
void GSpoolerProvider::RestoreFromStream(RWvistream& s) {
  GProvider::RestoreFromStream(s);
  GetVersion(s);
}
void GSpoolerProvider::RestoreFromFile(RWFile& f) {
  GProvider::RestoreFromFile(f);
  GetVersion(f);
}
KV_DEFINE_ISKINDOF(GSpoolerProvider, GProvider)
bool GSpoolerProvider::IsEqualTo(const MPersistentObject* other) const { return other == this; }

// The name, mask and port name are ignored; the job alone goes to the factory. A missing factory
// or job, or a port of another type, yields null.
MPersistentObject* GSpoolerProvider::CreateDeviceObject(GJobState* job, const char*, uint32_t,
                                                        const char16_t*) {
  GOSFactory* factory = GOSFactory::Instance();
  if (!factory || !job) return nullptr;
  return dynamic_cast<GNTSpoolPort*>(factory->CreateOutputPort(job));
}

GNTSpoolPort::GNTSpoolPort(void* printerHandle, const RWWString& portName)
    : GOutputPort(portName), fPrinter(printerHandle) {}

// The printer handle is not closed here; it stays the business of whoever passed it in.
GNTSpoolPort::~GNTSpoolPort() = default;

uint16_t GNTSpoolPort::WriteRaw(const uint8_t* data, uint32_t count, uint32_t* written) {
  // Cleared first, so that a refused write also reports 0 bytes.
  if (written) *written = 0;
  if (!fPrinter) return kRefused;
  if (GetState() == kOpened)
    if (uint16_t code = Start()) return code;
  // A port that is not started writes nothing; saying so keeps a job from
  // believing its bytes went out.
  if (GetState() != kStarted) return kRefused;
  DWORD taken = 0;
  BOOL ok = EngWritePrinter(fPrinter, const_cast<uint8_t*>(data), count, &taken);
  if (written) *written = taken;
  // Bytes taken are counted even when the write fails: if 60 of 100 are taken, the count grows by
  // 60 and the answer is 5.
  fCount += taken;
  return ok && taken == count ? 0 : kShortWrite;
}

void RegisterSpoolerProviderClass() { KV_REGISTER_CLASS(GSpoolerProvider); }
