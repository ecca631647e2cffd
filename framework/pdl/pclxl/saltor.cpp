// The PCL XL device: identity, stored form, construction, command order,
// shared state and the stream writer's sink (stored form in saltor.h).
#include "framework/pdl/pclxl/saltor.h"

#include "framework/object/settings/attribute.h"
#include "framework/object/settings/configuration.h"
#include "framework/object/settings/settingkeys.h"
#include "framework/pdl/pclxl/xlcharcodemapper.h"
#include "framework/pdl/pclxl/xldownloadedfont.h"
#include "framework/pdl/pclxl/xlencoders.h"
#include "framework/pdl/pdlrop.h"
#include "framework/pipeline/chain/outputport.h"
#include "framework/pipeline/chain/settinglookup.h"
#include "framework/pipeline/chain/state.h"
#include "framework/pipeline/commands/command.h"
#include "framework/pipeline/gstate/transform.h"
#include "framework/pipeline/job/jobstate.h"
#include "platform/rw/rwfile.h"
#include "platform/rw/vstream.h"

using namespace kvkeys;

KV_DEFINE_PERSISTENT(GSaltor)
KV_DEFINE_ISKINDOF(GSaltor, GPdlDevice)

namespace {
// Stands ahead of this class's own values in the stored form. Restoring stops at any other number,
// so it has to change when those values or their order do.
constexpr uint32_t kVersion = 1;
// A bit of the job state's flags, handed to XLChooseProtocol together with the configured class
// and revision.
constexpr uint32_t kForceClass20 = 0x2000;
}  // namespace

GSaltor::GSaltor() : GSaltor(nullptr) {}

// Makes the stream but no font bookkeeping, so both font pointers stay empty until ResetState or a
// restore fills them.
GSaltor::GSaltor(const uint32_t* key) : GPdlDevice(key) { NewStream(); }

GSaltor::GSaltor(const RWWString& name, GState* initialState, GConfiguration* configuration,
                 const uint32_t* key)
    : GPdlDevice(name, initialState, configuration, key, &kDefaultAddOnListKey, kDefaultAddOnKind,
                 kNoAddOns) {
  NewStream();
  NewFontBookkeeping();
  LoadDeviceFontList();
}

// The copy makes a stream of its own, because a stream holds its device as the sink: sharing the
// other's would send this device's bytes through the other device. The sink base has nothing to
// copy and is built anew.
GSaltor::GSaltor(const GSaltor& other) : GPdlDevice(other), XLStreamSink() {
  NewStream();
  NewFontBookkeeping();
  CopyValues(other);
  fTextOffset = other.fTextOffset;
  LoadDeviceFontList();
}

GSaltor& GSaltor::operator=(const GSaltor& other) {
  // Assigning an equal device changes nothing, so the stream, the fonts and the output channel
  // stay as they are.
  if (this == &other || !IsNotEqualTo(&other)) return *this;
  GPdlDevice::operator=(other);
  NewStream();
  NewFontBookkeeping();
  CopyValues(other);
  LoadDeviceFontList();
  // The assigned device is left without an output channel. One it owns is deleted first, since
  // clearing the pointer would lose the last way to reach it.
  if (OwnsOutputChannel()) DeleteOwnedChannel();
  SetOutputChannel(nullptr, 0);
  return *this;
}

GSaltor::~GSaltor() = default;

// The device is the stream's sink, so a full buffer comes back to this object through WriteBuffer.
void GSaltor::NewStream() { fStream = XLCreateStream(kBufferSize, this, 0); }

// Both are replaced together, so the record of downloaded fonts and the character code mapping
// start empty at the same moment.
void GSaltor::NewFontBookkeeping() {
  fDownloadList = std::make_unique<GXLDownloadedFontList>();
  fCharCodeMap = std::make_unique<GXLCharCodeMapper>();
}

// Settings and error state are taken over, but not what belongs to the other device's running
// output: the last media type, the current medium and the text state start fresh, so this device
// does not count on something only the other one has sent.
void GSaltor::CopyValues(const GSaltor& other) {
  fReserved = other.fReserved;
  fPendingError = other.fPendingError;
  fPortHealthy = other.fPortHealthy;
  fXResolution = other.fXResolution;
  fYResolution = other.fYResolution;
  fColorOutput = other.fColorOutput;
  fPatternScaling = other.fPatternScaling;
  fNoDeviceHalftoning = other.fNoDeviceHalftoning;
  fRasterMethod = other.fRasterMethod;
  fRasterMethodSetting = other.fRasterMethodSetting;
  fDitherMatrix = other.fDitherMatrix;
  fCurrentPoint = other.fCurrentPoint;
  fPage.sideCounter = other.fPage.sideCounter;
  fPage.duplexMode = other.fPage.duplexMode;
  fPage.lastMediaType.clear();
  fCurrentMedia = nullptr;
  fText = XLTextState();
}

// Has to cover the base's part and the values that SaveToStream and SaveToFile add, so a value
// added there must be counted here too.
RWspace GSaltor::BinaryStoreSize() const { return GPdlDevice::BinaryStoreSize() + 20; }

// The base's part comes first, then the version, then the values in the order in which
// RestoreFromStream reads them. The two lists must be changed together.
void GSaltor::SaveToStream(RWvostream& s) const {
  GPdlDevice::SaveToStream(s);
  s << kVersion << fReserved << fPendingError << fPortHealthy << fXResolution << fYResolution
    << fColorOutput;
}

void GSaltor::SaveToFile(RWFile& f) const {
  GPdlDevice::SaveToFile(f);
  f.Write(kVersion);
  f.Write(fReserved);
  f.Write(fPendingError);
  f.Write(fPortHealthy);
  f.Write(fXResolution);
  f.Write(fYResolution);
  f.Write(fColorOutput);
}

void GSaltor::RestoreFromStream(RWvistream& s) {
  GPdlDevice::RestoreFromStream(s);
  uint32_t version = 0;
  s >> version;
  // With a bad stream or another version, only the base's part has been restored; this class's
  // values, stream and fonts keep their earlier state.
  if (!s.good() || version != kVersion) return;
  NewStream();
  NewFontBookkeeping();
  LoadDeviceFontList();
  s >> fReserved >> fPendingError >> fPortHealthy >> fXResolution >> fYResolution >> fColorOutput;
}

void GSaltor::RestoreFromFile(RWFile& f) {
  GPdlDevice::RestoreFromFile(f);
  uint32_t version = 0;
  if (!f.Read(version) || version != kVersion) return;
  NewStream();
  NewFontBookkeeping();
  LoadDeviceFontList();
  // The chain of && stops at the first read that fails, so the values behind it keep what they
  // held before.
  f.Read(fReserved) && f.Read(fPendingError) && f.Read(fPortHealthy) && f.Read(fXResolution) &&
      f.Read(fYResolution) && f.Read(fColorOutput);
}

// Equality needs the very same class, not merely a derived one. Besides the base's part it looks
// at four values; resolutions, errors and the state of the output do not count. A null pointer
// fails the cast and compares unequal.
bool GSaltor::IsEqualTo(const MPersistentObject* other) const {
  auto* o = dynamic_cast<const GSaltor*>(other);
  return o && o->IsA() == IsA() && GPdlDevice::IsEqualTo(other) && fReserved == o->fReserved &&
         fColorOutput == o->fColorOutput && fCurrentPoint.x == o->fCurrentPoint.x &&
         fCurrentPoint.y == o->fCurrentPoint.y;
}

uint32_t GSaltor::Accept(GPeripheral* visitor) { return visitor ? visitor->HandleSaltor(this) : 0; }

// Forgets the downloaded fonts and puts the side counter and duplex mode back to -1. The stream
// and the bytes waiting in it are not touched.
void GSaltor::ResetState() {
  GPeripheralComposite::ResetState();
  NewFontBookkeeping();
  fPage.sideCounter = -1;
  fPage.duplexMode = -1;
}

// The configuration is rebuilt and the merged states are shared before the base class hears of the
// change, so its handling already meets the new values.
void GSaltor::NotifyChanged(GPeripheral* changed) {
  RebuildConfiguration();
  ShareMergedStates();
  GPeripheral::NotifyChanged(changed);
}

// A port error goes first and is cleared when taken. If the port and the writer have both failed,
// the first call answers the port's code, the second kStreamFailed and the third 0.
uint16_t GSaltor::TakePendingError() {
  uint16_t code = fPendingError;
  fPendingError = 0;
  if (code != 0) return code;
  // A writer failure means the stream that reached the port is truncated:
  // it is reported like a port failure, once.
  if (fStream && fStream->fStatus != kXLNoError && !fStreamErrorTaken) {
    fStreamErrorTaken = 1;
    return kStreamFailed;
  }
  // A missing stream counts as a writer failure and shares the same mark, so it is reported once
  // as well.
  if (!fStream && !fStreamErrorTaken) {
    fStreamErrorTaken = 1;
    return kStreamFailed;
  }
  return 0;
}

// Called with the filled part of the buffer. An empty hand-over returns at once and leaves the
// stream's position alone.
int16_t GSaltor::WriteBuffer(XLStream& stream, uint32_t, const uint8_t* start, uint32_t count) {
  if (count == 0) return 0;
  SendToPort(start, count, &fPortHealthy, &fPendingError, &fPacingMark);
  // Makes the whole buffer free again. Without this the writer would find no room after the first
  // full buffer.
  stream.fPosition = stream.fBuffer.get();
  stream.fFree = static_cast<int32_t>(stream.fSize);
  // The port's failure is carried by the pending error; the stream itself
  // goes on being composed.
  return 0;
}

void GSaltor::Flush() {
  if (fStream) XLFlushStream(*fStream);
}

bool GSaltor::GetPageCopies(GState* group, int16_t* copies) {
  int16_t v = 0;
  // Without a copies setting the answer is false and the caller's value stays untouched. The
  // pointer may be null when only the presence matters.
  if (!kvsettings::Value(group, kPageCopies, v)) return false;
  if (copies) *copies = v;
  return true;
}

void GSaltor::GetCurrentScale(float* x, float* y) {
  *x = 1.0f;
  *y = 1.0f;
  RWClassID id = kGTransformAttributeID;
  GState* graphics = FindAttributeGroup(kGraphicsGroupKey);
  auto* transform =
      graphics ? dynamic_cast<GTransformAttribute*>(graphics->FindByClass(&id)) : nullptr;
  if (!transform) return;
  GFloatPair scale = transform->GetScale();
  // A factor of 0 is ignored and leaves the 1 set above, so the result is never 0 and may be
  // divided by. A group without a transform gives 1 for both.
  if (scale.x != 0.0f) *x = scale.x;
  if (scale.y != 0.0f) *y = scale.y;
}

void GSaltor::GetProtocolVersion(uint16_t* protocolClass, uint16_t* revision) {
  uint32_t flags = 0;
  if (fJobState) flags = fJobState->GetFlags();
  // Empty optionals keep "not configured" apart from a configured 0. They stay empty when there is
  // no configuration or when the entry is not a value attribute.
  std::optional<uint16_t> configuredClass, configuredRevision;
  GConfiguration* configuration = GetConfiguration();
  uint32_t classKey = kProtocolClass, revisionKey = kProtocolRevision;
  if (auto* a = configuration ? dynamic_cast<GValueAttribute*>(configuration->FindByKey(&classKey))
                              : nullptr)
    configuredClass = static_cast<uint16_t>(a->GetValue());
  if (auto* a = configuration
                    ? dynamic_cast<GValueAttribute*>(configuration->FindByKey(&revisionKey))
                    : nullptr)
    configuredRevision = static_cast<uint16_t>(a->GetValue());
  XLProtocol p = XLChooseProtocol(flags & kForceClass20, configuredClass, configuredRevision);
  *protocolClass = p.protocolClass;
  *revision = p.revision;
}

// Compares with the version chosen for this job, so the answer can change with the job's flags and
// the configuration.
int32_t GSaltor::SupportsProtocol(uint16_t protocolClass, uint16_t revision) {
  XLProtocol p;
  GetProtocolVersion(&p.protocolClass, &p.revision);
  return XLSupportsProtocol(p, protocolClass, revision) ? 1 : 0;
}

// The stream must exist. A plain header does not look up the model name; otherwise a missing
// document group or name simply leaves the text empty and XLHeaderComment decides without it.
uint16_t GSaltor::WriteStreamHeader(int32_t plain) {
  std::optional<std::string> versionText;
  if (!plain) {
    uint32_t key = kModelName;
    if (auto* s = dynamic_cast<GStringAttribute*>(
            kvsettings::Child(FindAttributeGroup(kDocumentGroupKey), key)))
      versionText = std::string(s->GetString().data(), s->GetString().length());
  }
  XLProtocol p;
  GetProtocolVersion(&p.protocolClass, &p.revision);
  XLWriteHeader(*fStream, p, XLHeaderComment(plain != 0, versionText));
  return 0;
}

void GSaltor::RemoveDownloadedFont(const RWWString& name) {
  std::string bytes;
  // Font names in the stream are bytes, so only the low byte of each character is kept: 0x0141
  // becomes 0x41.
  for (size_t i = 0; i < name.length(); ++i) bytes += static_cast<char>(name[i] & 0xFF);
  XLRemoveFont(*fStream, reinterpret_cast<const uint8_t*>(bytes.data()),
               static_cast<uint32_t>(bytes.size()));
  // If the removed font was the current one, the text state must stop naming it, or later text
  // could take it for still selected. The comparison uses the shortened bytes, the form the text
  // state keeps.
  if (bytes == fText.fontName) fText.fontName = "No Font";
}

uint16_t GSaltor::MapBinaryRasterOperation(int32_t code) {
  return SaltorMapBinaryRasterOperation(code);
}

// With the rule set to 1 the text itself does not matter and protocol 3.0 support decides.
// Otherwise a text is accepted only if it holds an exclamation mark: "Hi!" gives 1, while "Hi" and
// an empty text give 0.
int32_t GSaltor::AcceptsText(const RWCString& text) {
  uint32_t key = kTextRule;
  GConfiguration* configuration = GetConfiguration();
  auto* rule =
      configuration ? dynamic_cast<GValueAttribute*>(configuration->FindByKey(&key)) : nullptr;
  if (rule && rule->GetValue() == 1) return SupportsProtocol(3, 0);
  for (size_t i = 0; i < text.length(); ++i)
    if (text[i] == '!') return 1;
  return 0;
}
