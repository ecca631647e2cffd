// Job commands (stored forms in command.h).
#include "framework/pipeline/commands/command.h"

#include "framework/pipeline/chain/peripheral.h"
#include "framework/pipeline/chain/pipeio.h"
#include "framework/pipeline/chain/state.h"
#include "framework/pipeline/job/jobstate.h"
#include "platform/rw/collect.h"
#include "platform/rw/rwfile.h"
#include "platform/rw/vstream.h"

// Commands travel the pipeline as objects that hold a counted bundle and dispatch themselves to a
// peripheral through Accept. Document and page events insist that the bundle be a state and stamp
// it with their group's key, while the do-nothing command refuses every bundle. Saving writes the
// base's part before the class's own, and restoring reads in that same order, so the two save
// forms, the two restore forms and BinaryStoreSize have to change together. A restored bundle goes
// through the virtual SetAttributes, and so meets the same test as one handed in by a caller.
KV_DEFINE_PERSISTENT(GDocumentStart)
KV_DEFINE_PERSISTENT(GDocumentEnd)
KV_DEFINE_PERSISTENT(GPageStart)
KV_DEFINE_PERSISTENT(GPageEnd)
KV_DEFINE_PERSISTENT(GJobAbort)
KV_DEFINE_PERSISTENT(GNoCommand)
KV_DEFINE_PERSISTENT(GErrorCommand)

namespace {
// Shared by GCommand, GDocumentEvent, GDocumentStart and GErrorCommand, for writing and for
// testing. Raising it for one of them changes the version word of all four, and data stored under
// the old number would then stop at each of their tests.
constexpr uint32_t kVersion = 1;
constexpr RWClassID kDocumentEventID = kGDocumentEventID;
constexpr RWClassID kPageEventID = kGPageEventID;

}  // namespace

// Detach empties the handle while the object still counts that reference, and RemoveReference then
// lowers the count without deleting. Letting the handle release the object normally would destroy
// it when the handle was the last holder.
MPersistentObject* TakeTarget(GCountedPtr& handle) {
  MPersistentObject* object = handle.Detach();
  if (object) object->RemoveReference();
  return object;
}

// GCommand

GCommand::GCommand(const uint32_t* key) : MPersistentObject(key) {}
GCommand::GCommand(MPersistentObject* bundle, const uint32_t* key)
    : MPersistentObject(key), fBundle(bundle) {}
// fProcessed is not in the initializer list, so a copy starts as unchanged even when its source is
// marked.
GCommand::GCommand(const GCommand& other) : MPersistentObject(other), fBundle(other.fBundle) {}

// Shares the other command's bundle and leaves this command's own changed flag as it was.
GCommand& GCommand::operator=(const GCommand& other) {
  if (this != &other) {
    MPersistentObject::operator=(other);
    fBundle = other.fBundle;
  }
  return *this;
}

GCommand::~GCommand() = default;

// The 4 is the version word. The bundle's reference is counted even when the bundle is null,
// because the save methods write a reference in that case too.
RWspace GCommand::BinaryStoreSize() const {
  return MPersistentObject::BinaryStoreSize() + 4 + RWReferenceStoreSize(fBundle.Get());
}

void GCommand::SaveToStream(RWvostream& s) const {
  MPersistentObject::SaveToStream(s);
  s << kVersion;
  RWWriteObject(s, fBundle.Get());
}

void GCommand::SaveToFile(RWFile& f) const {
  MPersistentObject::SaveToFile(f);
  f.Write(kVersion);
  RWWriteObject(f, fBundle.Get());
}

// A version other than 1 returns before the reference is read, so the bundle made by the
// constructor stays. With version 1, a stored null reference does replace that bundle with null.
void GCommand::RestoreFromStream(RWvistream& s) {
  MPersistentObject::RestoreFromStream(s);
  if (kvpipe::GetVersion(s) != kVersion) return;
  MPersistentObject* bundle = nullptr;
  MPersistentObject::ReadFromStream(s, bundle);
  // The virtual call lets the subclass refuse or rekey the bundle; calling StoreBundle here would
  // bypass that.
  if (!s.fail()) SetAttributes(bundle);
}

void GCommand::RestoreFromFile(RWFile& f) {
  MPersistentObject::RestoreFromFile(f);
  if (kvpipe::GetVersion(f) != kVersion) return;
  MPersistentObject* bundle = nullptr;
  MPersistentObject::ReadFromFile(f, bundle);
  if (!f.Error()) SetAttributes(bundle);
}

bool GCommand::IsKindOf(RWClassID id) const {
  return id == kGCommandID || MPersistentObject::IsKindOf(id);
}

// Bundles match when they are the same object, when both are null, or when their contents compare
// equal. One null bundle against a real one is unequal. A null argument fails the cast and gives
// false.
bool GCommand::IsEqualTo(const MPersistentObject* other) const {
  auto* o = dynamic_cast<const GCommand*>(other);
  if (!o || !MPersistentObject::IsEqualTo(o)) return false;
  const MPersistentObject* a = fBundle.Get();
  const MPersistentObject* b = o->fBundle.Get();
  return a == b || (a && b && a->IsEqualTo(b));
}

uint32_t GCommand::NodeCount() const { return 1; }
int32_t GCommand::IsCommand() const { return 1; }
void GCommand::SetAttributes(MPersistentObject* bundle) { StoreBundle(bundle); }
// The temporary handle takes its reference before the old bundle is released, so storing the
// bundle already held does not destroy it.
void GCommand::StoreBundle(MPersistentObject* bundle) { fBundle = GCountedPtr(bundle); }
// Going through SetAttributes keeps the subclass's test in force. If the bundle is refused, the
// caller's handle still keeps it alive.
void GCommand::ShareAttributes(const GCountedPtr& bundle) { SetAttributes(bundle.Get()); }
// The command is left with a null bundle, so PeekAttributes and PeekState answer null afterwards.
MPersistentObject* GCommand::TakeAttributes() { return TakeTarget(fBundle); }
GCountedPtr GCommand::GetAttributes() const { return fBundle; }
// This level borrows no memory, so there is nothing to copy and success is the answer.
int32_t GCommand::MakeOwnCopy() { return 1; }
GState* GCommand::PeekState() const { return dynamic_cast<GState*>(fBundle.Get()); }

// GDocumentEvent

namespace {
// The bundle a document or page event keeps: a state, keyed for its group.
// Anything else is released (destroyed unless someone else holds it).
bool TakeStateBundle(MPersistentObject* bundle, uint32_t key) {
  // Null counts as accepted, which is how a caller clears the bundle.
  if (!bundle) return true;
  if (!bundle->IsKindOf(kGStateID)) {
    // The handle adds a reference and drops it at the end of the block, which destroys an object
    // nobody else holds.
    GCountedPtr discard(bundle);
    return false;
  }
  // The key is set on the object itself, not on a copy, so other holders see it too: a state keyed
  // 246 by a document event becomes 256 once a page event accepts it.
  bundle->SetKey(key);
  return true;
}

GState* NewGroup(uint32_t key) { return new GState(&key); }
}  // namespace

GDocumentEvent::GDocumentEvent(const uint32_t* key) : GCommand(NewGroup(kBundleKey), key) {}

// The bundle goes straight to the base and does not pass through SetAttributes, so the body sets
// the key itself. PeekAttributes cannot be null here, because a null bundle was replaced by a new
// state.
GDocumentEvent::GDocumentEvent(GState* bundle, const uint32_t* key)
    : GCommand(bundle ? bundle : NewGroup(kBundleKey), key) {
  PeekAttributes()->SetKey(kBundleKey);
}

GDocumentEvent::GDocumentEvent(const RWWString& documentName, const RWWString& portName,
                               const uint32_t* key)
    : GDocumentEvent(documentName, portName, nullptr, key) {}

GDocumentEvent::GDocumentEvent(const RWWString& documentName, const RWWString& portName,
                               GState* bundle, const uint32_t* key)
    : GDocumentEvent(bundle, key) {
  fDocumentName = documentName;
  fPortName = portName;
}

// The copy shares the bundle and also carries the same unowned channel pointer.
GDocumentEvent::GDocumentEvent(const GDocumentEvent& other) = default;

// Clears the pointer so that this event no longer refers to the channel; the caller gets null if
// none was attached.
GOutputPort* GDocumentEvent::TakeOutputChannel() {
  GOutputPort* channel = fChannel;
  fChannel = nullptr;
  return channel;
}

void GDocumentEvent::SetAttributes(MPersistentObject* bundle) {
  if (TakeStateBundle(bundle, kBundleKey)) StoreBundle(bundle);
}

RWspace GDocumentEvent::BinaryStoreSize() const {
  return GCommand::BinaryStoreSize() + 4 + fDocumentName.binaryStoreSize() +
         fPortName.binaryStoreSize();
}

void GDocumentEvent::SaveToStream(RWvostream& s) const {
  GCommand::SaveToStream(s);
  s << kVersion << fDocumentName << fPortName;
}

void GDocumentEvent::SaveToFile(RWFile& f) const {
  GCommand::SaveToFile(f);
  f.Write(kVersion);
  f << fDocumentName << fPortName;
}

// The names are read into locals and assigned together, so a failed read leaves both old names in
// place. The base's part has been applied by then and is not rolled back.
void GDocumentEvent::RestoreFromStream(RWvistream& s) {
  GCommand::RestoreFromStream(s);
  if (kvpipe::GetVersion(s) != kVersion) return;
  RWWString document, port;
  s >> document >> port;
  if (s.fail()) return;
  fDocumentName = document;
  fPortName = port;
}

void GDocumentEvent::RestoreFromFile(RWFile& f) {
  GCommand::RestoreFromFile(f);
  if (kvpipe::GetVersion(f) != kVersion) return;
  RWWString document, port;
  f >> document >> port;
  if (f.Error()) return;
  fDocumentName = document;
  fPortName = port;
}

bool GDocumentEvent::IsKindOf(RWClassID id) const {
  return id == kDocumentEventID || GCommand::IsKindOf(id);
}

// Compares the bundle and the two names but makes no exact class test of its own; GDocumentStart
// and GDocumentEnd add one through IsA.
bool GDocumentEvent::IsEqualTo(const MPersistentObject* other) const {
  auto* o = dynamic_cast<const GDocumentEvent*>(other);
  return o && GCommand::IsEqualTo(o) && fPortName == o->fPortName &&
         fDocumentName == o->fDocumentName;
}

// GDocumentStart

GDocumentStart::GDocumentStart(const uint32_t* key) : GDocumentEvent(key) {}

GDocumentStart::GDocumentStart(const RWWString& documentName, const RWWString& portName,
                               GJobState* jobState, const uint32_t* key)
    : GDocumentEvent(documentName, portName, key), fJobState(jobState) {}

// Apart from copying, this constructor is the only place that fills the job name.
GDocumentStart::GDocumentStart(const RWWString& documentName, const RWCString& jobName,
                               const RWWString& portName, GJobState* jobState, GState* bundle,
                               const uint32_t* key)
    : GDocumentEvent(documentName, portName, bundle, key), fJobState(jobState), fJobName(jobName) {}

GDocumentStart::GDocumentStart(const GDocumentStart& other) = default;

// 8 is the version word and the flag; a job state adds 4 for its id, making 12. The flag written
// when saving must follow the same test of fJobState.
RWspace GDocumentStart::BinaryStoreSize() const {
  return GDocumentEvent::BinaryStoreSize() + (fJobState ? 12 : 8);
}

void GDocumentStart::SaveToStream(RWvostream& s) const {
  GDocumentEvent::SaveToStream(s);
  s << kVersion << uint32_t{fJobState ? 1u : 0u};
  // The id stands in for the pointer, which would mean nothing to a later reader.
  if (fJobState) s << fJobState->GetJobId();
}

void GDocumentStart::SaveToFile(RWFile& f) const {
  GDocumentEvent::SaveToFile(f);
  f.Write(kVersion);
  f.Write(uint32_t{fJobState ? 1u : 0u});
  if (fJobState) f.Write(fJobState->GetJobId());
}

void GDocumentStart::RestoreFromStream(RWvistream& s) {
  GDocumentEvent::RestoreFromStream(s);
  if (kvpipe::GetVersion(s) != kVersion) return;
  uint32_t flag = 0;
  s >> flag;
  if (s.fail()) return;
  // Cleared once the flag is known, so a stored start without a job, a flag other than 1 or a
  // failed id read all end with null. A failure before this point keeps the old pointer.
  fJobState = nullptr;
  if (flag != 1) return;
  uint32_t id = 0;
  s >> id;
  if (!s.fail()) fJobState = FindJobState(id);
}

void GDocumentStart::RestoreFromFile(RWFile& f) {
  GDocumentEvent::RestoreFromFile(f);
  if (kvpipe::GetVersion(f) != kVersion) return;
  uint32_t flag = 0;
  if (!f.Read(flag)) return;
  fJobState = nullptr;
  if (flag != 1) return;
  uint32_t id = 0;
  if (f.Read(id)) fJobState = FindJobState(id);
}

KV_DEFINE_ISKINDOF(GDocumentStart, GDocumentEvent)

bool GDocumentStart::IsEqualTo(const MPersistentObject* other) const {
  // Job states are compared by address, so a restored start equals its original only if the id
  // lookup finds the very same object.
  if (other == this) return true;
  auto* o = dynamic_cast<const GDocumentStart*>(other);
  return o && o->IsA() == IsA() && fJobState == o->fJobState && GDocumentEvent::IsEqualTo(o);
}

uint16_t GDocumentStart::Accept(GPeripheral* peripheral) { return peripheral->StartDocument(this); }

// GDocumentEnd

GDocumentEnd::GDocumentEnd(const uint32_t* key) : GDocumentEvent(key) {}
GDocumentEnd::GDocumentEnd(const RWWString& documentName, const RWWString& portName,
                           const uint32_t* key)
    : GDocumentEvent(documentName, portName, key) {}
GDocumentEnd::GDocumentEnd(const RWWString& documentName, const RWWString& portName, GState* bundle,
                           const uint32_t* key)
    : GDocumentEvent(documentName, portName, bundle, key) {}

KV_DEFINE_VERSION_ONLY_PART(GDocumentEnd, GDocumentEvent)
KV_DEFINE_ISKINDOF(GDocumentEnd, GDocumentEvent)

bool GDocumentEnd::IsEqualTo(const MPersistentObject* other) const {
  // The IsA test keeps a document end from equalling a document start with the same names and
  // bundle.
  return other == this || (other && other->IsA() == IsA() && GDocumentEvent::IsEqualTo(other));
}

uint16_t GDocumentEnd::Accept(GPeripheral* peripheral) { return peripheral->EndDocument(this); }

// GPageEvent and the page commands

GPageEvent::GPageEvent(const uint32_t* key) : GCommand(NewGroup(kBundleKey), key) {}
GPageEvent::GPageEvent(GState* bundle, const uint32_t* key)
    : GCommand(bundle ? bundle : NewGroup(kBundleKey), key) {
  PeekAttributes()->SetKey(kBundleKey);
}

void GPageEvent::SetAttributes(MPersistentObject* bundle) {
  if (TakeStateBundle(bundle, kBundleKey)) StoreBundle(bundle);
}

KV_DEFINE_VERSION_ONLY_PART(GPageEvent, GCommand)
bool GPageEvent::IsKindOf(RWClassID id) const {
  return id == kPageEventID || GCommand::IsKindOf(id);
}

// GPageStart and GPageEnd inherit this comparison, and the exact class test is what tells them
// apart.
bool GPageEvent::IsEqualTo(const MPersistentObject* other) const {
  return other == this || (other && other->IsA() == IsA() && GCommand::IsEqualTo(other));
}

// A page start stores two version words after the command's part: one for GPageEvent and one for
// its own class.
KV_DEFINE_VERSION_ONLY_PART(GPageStart, GPageEvent)
KV_DEFINE_ISKINDOF(GPageStart, GPageEvent)
uint16_t GPageStart::Accept(GPeripheral* peripheral) { return peripheral->StartPage(this); }

KV_DEFINE_VERSION_ONLY_PART(GPageEnd, GPageEvent)
KV_DEFINE_ISKINDOF(GPageEnd, GPageEvent)
uint16_t GPageEnd::Accept(GPeripheral* peripheral) { return peripheral->EndPage(this); }

// GJobAbort and GNoCommand

KV_DEFINE_VERSION_ONLY_PART(GJobAbort, GCommand)
KV_DEFINE_ISKINDOF(GJobAbort, GCommand)
bool GJobAbort::IsEqualTo(const MPersistentObject* other) const {
  return other == this || (other && other->IsA() == IsA() && GCommand::IsEqualTo(other));
}
uint16_t GJobAbort::Accept(GPeripheral* peripheral) { return peripheral->AbortJob(this); }

KV_DEFINE_VERSION_ONLY_PART(GNoCommand, GCommand)
KV_DEFINE_ISKINDOF(GNoCommand, GCommand)
bool GNoCommand::IsEqualTo(const MPersistentObject* other) const {
  return other == this || (other && other->IsA() == IsA() && GCommand::IsEqualTo(other));
}
// Restoring reaches this override through GCommand, so a bundle found in stored data is dropped as
// well.
void GNoCommand::SetAttributes(MPersistentObject* bundle) { GCountedPtr discard(bundle); }
// The caller's handle owns the object, so there is nothing to release here, unlike in
// SetAttributes.
void GNoCommand::ShareAttributes(const GCountedPtr&) {}
uint16_t GNoCommand::Accept(GPeripheral*) { return 0; }

// GErrorCommand

GErrorCommand::GErrorCommand(uint16_t code, MPersistentObject* cause, const uint32_t* key)
    : GCommand(key), fCode(code), fCause(cause) {}

// The 10 is version (4), code (2) and flag (4). Without a cause no reference is written, so none
// is counted.
RWspace GErrorCommand::BinaryStoreSize() const {
  RWspace size = GCommand::BinaryStoreSize() + 10;
  if (fCause) size += RWReferenceStoreSize(fCause.Get());
  return size;
}

void GErrorCommand::SaveToStream(RWvostream& s) const {
  GCommand::SaveToStream(s);
  s << kVersion << fCode << uint32_t{fCause ? 1u : 0u};
  if (fCause) RWWriteObject(s, fCause.Get());
}

void GErrorCommand::SaveToFile(RWFile& f) const {
  GCommand::SaveToFile(f);
  f.Write(kVersion);
  f.Write(fCode);
  f.Write(uint32_t{fCause ? 1u : 0u});
  if (fCause) RWWriteObject(f, fCause.Get());
}

// If the code or the flag cannot be read, the old code and cause both stay. After that point both
// are replaced, and a cause that fails to load leaves the new code with a null cause.
void GErrorCommand::RestoreFromStream(RWvistream& s) {
  GCommand::RestoreFromStream(s);
  if (kvpipe::GetVersion(s) != kVersion) return;
  uint16_t code = 0;
  uint32_t flag = 0;
  s >> code >> flag;
  if (s.fail()) return;
  fCode = code;
  MPersistentObject* cause = nullptr;
  if (flag == 1) MPersistentObject::ReadFromStream(s, cause);
  fCause = GCountedPtr(s.fail() ? nullptr : cause);
}

void GErrorCommand::RestoreFromFile(RWFile& f) {
  GCommand::RestoreFromFile(f);
  if (kvpipe::GetVersion(f) != kVersion) return;
  uint16_t code = 0;
  uint32_t flag = 0;
  // The first failing read ends the method before either field is touched.
  if (!f.Read(code) || !f.Read(flag)) return;
  fCode = code;
  MPersistentObject* cause = nullptr;
  if (flag == 1) MPersistentObject::ReadFromFile(f, cause);
  fCause = GCountedPtr(f.Error() ? nullptr : cause);
}

KV_DEFINE_ISKINDOF(GErrorCommand, GCommand)

bool GErrorCommand::IsEqualTo(const MPersistentObject* other) const {
  // Causes are compared by address, not by content as bundles are: two errors whose causes are
  // equal but separate objects differ.
  if (other == this) return true;
  auto* o = dynamic_cast<const GErrorCommand*>(other);
  return o && o->IsA() == IsA() && GCommand::IsEqualTo(o) && fCode == o->fCode &&
         fCause.Get() == o->fCause.Get();
}

uint16_t GErrorCommand::Accept(GPeripheral* peripheral) { return peripheral->HandleError(this); }

uint16_t GErrorCommand::ExchangeCode(uint16_t code) {
  uint16_t old = fCode;
  fCode = code;
  return old;
}

// Leaves the error without a cause, so a later save writes flag 0 and no reference.
MPersistentObject* GErrorCommand::TakeCause() { return TakeTarget(fCause); }
