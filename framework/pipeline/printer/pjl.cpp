// The PJL wrapper: command filter, state merging, document start and end
// (the header and trailer builders are in pjlheader.cpp).
#include "framework/pipeline/printer/pjl.h"

#include "framework/object/paper/mediapool.h"
#include "framework/object/settings/configuration.h"
#include "framework/object/settings/provider.h"
#include "framework/object/settings/settingkeys.h"
#include "framework/pipeline/chain/outputport.h"
#include "framework/pipeline/commands/command.h"
#include "framework/pipeline/job/jobstate.h"
#include "framework/pipeline/store/setstore.h"
#include "platform/rw/rwfile.h"
#include "platform/rw/vstream.h"

using namespace kvkeys;

KV_DEFINE_PERSISTENT(GPJL)
KV_DEFINE_ISKINDOF(GPJL, GPeripheralComposite)

namespace {
constexpr uint32_t kVersion = 1;
// Answered when there is no port to write to, when no provider makes one, and when the one made is
// not valid.
constexpr uint16_t kNoPort = 601;
// A port that took fewer bytes than it was given.
constexpr uint16_t kShortWrite = 5;

// Without onlyMissing the three groups are appended unchecked, which suits a state that has none
// yet. With it, the direct children are searched by key first, so a group that is already there is
// not doubled.
void AddMissingGroups(GState* state, bool onlyMissing) {
  if (!state) return;
  for (uint32_t key : {GPeripheral::kGraphicsGroupKey, GPeripheral::kPageGroupKey,
                       GPeripheral::kDocumentGroupKey}) {
    bool present = false;
    if (onlyMissing)
      for (size_t i = 0; i < state->Children().Entries() && !present; ++i)
        present = state->Children().Data()[i] && state->Children().Data()[i]->GetKey() == key;
    if (!present) state->Children().Append(GCountedPtr(new GState(&key)));
  }
}

// The port's own error comes first. A short write is reported only when the port claimed success:
// 120 bytes taken of 200 with result 0 gives 5.
uint16_t WriteAll(GOutputPort* port, const std::string& text) {
  if (!port) return kNoPort;
  uint32_t written = 0;
  uint16_t result = port->Write(text, &written);
  if (result == 0 && written != text.size()) result = kShortWrite;
  return result;
}
}  // namespace

GSettingsStore* StoreOfDocument(GDocumentStart* command) {
  return command ? command->GetJobState() : nullptr;
}

void GPJL::InitGroups(bool onlyMissing) {
  AddMissingGroups(GetCurrentState(), onlyMissing);
  AddMissingGroups(GetSavedState(), onlyMissing);
}

GPJL::GPJL() : GPJL(nullptr) {}

GPJL::GPJL(const uint32_t* key) : GPeripheralComposite(key) { InitGroups(false); }

GPJL::GPJL(const RWWString& name, GState* initialState, GConfiguration* configuration,
           const uint32_t* key)
    : GPeripheralComposite(name, initialState, configuration, key, nullptr, kDefaultAddOnKind,
                           kNoAddOns) {
  // The caller's initial state may already carry some groups, so only the absent ones are added.
  InitGroups(true);
}

GPJL::GPJL(const GPJL& other)
    : GPeripheralComposite(other), fOwnState(other.fOwnState), fJobName(other.fJobName) {}

GPJL::~GPJL() = default;

// Must stay in step with what the save methods write: the base part, the version, the own state
// and the name. The 8 comes on top of the name's characters and includes the four bytes of the
// version.
RWspace GPJL::BinaryStoreSize() const {
  return GPeripheralComposite::BinaryStoreSize() + fOwnState.BinaryStoreSize() + fJobName.length() +
         8;
}

void GPJL::SaveToStream(RWvostream& s) const {
  GPeripheralComposite::SaveToStream(s);
  s << kVersion;
  fOwnState.SaveToStream(s);
  s << fJobName;
}

void GPJL::SaveToFile(RWFile& f) const {
  GPeripheralComposite::SaveToFile(f);
  f.Write(kVersion);
  fOwnState.SaveToFile(f);
  f << fJobName;
}

// Reads in the order SaveToStream writes. The base part is already restored when the version is
// checked, so a mismatch leaves only the own state and the name untouched.
void GPJL::RestoreFromStream(RWvistream& s) {
  GPeripheralComposite::RestoreFromStream(s);
  uint32_t version = 0;
  s >> version;
  if (!s.good() || version != kVersion) return;
  fOwnState.RestoreFromStream(s);
  // Read into a local first, so a failed read does not damage the current name.
  RWCString name;
  s >> name;
  if (s.good()) fJobName = name;
}

void GPJL::RestoreFromFile(RWFile& f) {
  GPeripheralComposite::RestoreFromFile(f);
  uint32_t version = 0;
  if (!f.Read(version) || version != kVersion) return;
  fOwnState.RestoreFromFile(f);
  RWCString name;
  f >> name;
  if (!f.Error()) fJobName = name;
}

bool GPJL::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  // The class ids are compared before the cast below, which relies on both objects being of the
  // same class.
  if (!other || other->IsA() != IsA() || !GPeripheralComposite::IsEqualTo(other)) return false;
  auto* o = static_cast<const GPJL*>(other);
  return fOwnState.IsEqualTo(&o->fOwnState) && fJobName == o->fJobName;
}

// Only document start, document end and job abort are acted on; other commands go back unchanged.
// A failure replaces the command with an error command that carries the result and the command
// itself.
GCountedPtr GPJL::Process(const GCountedPtr& command) {
  auto* cmd = dynamic_cast<GCommand*>(command.Get());
  if (!cmd) return command;
  RWClassID id = cmd->IsA();
  if (id != kGDocumentStartID && id != kGDocumentEndID && id != kGJobAbortID) return command;
  GState* group = FindAttributeGroup(kDocumentGroupKey);
  if (group) {
    uint32_t key = kPjlSwitch;
    auto* sw = dynamic_cast<GValueAttribute*>(group->FindByKey(&key));
    // Only an explicit 0 turns the wrapper off; a missing group or switch leaves it on.
    if (sw && sw->GetValue() == 0) return command;
  }
  uint16_t result = cmd->Accept(this);
  if (result == 0) return command;
  return GCountedPtr(new GErrorCommand(result, cmd, nullptr));
}

// Rebuilds the merged states from the wrapper's own state followed by each child's, in list order.
// This takes two passes over the children: handing out the merged state in the first would replace
// child states before all of them had been gathered.
void GPJL::NotifyChanged(GPeripheral* changed) {
  RebuildConfiguration();
  auto* current = new GState(&kStateKey);
  auto* saved = new GState(&kStateKey);
  if (GState* own = GetOwnCurrentState()) current->Assign(own);
  if (GState* own = GetOwnSavedState()) saved->Assign(own);
  GCountedPtrVector children(ChildList().Children());
  for (size_t i = 0; i < children.Entries(); ++i) {
    auto* child = dynamic_cast<GPeripheral*>(children.Data()[i].Get());
    if (!child) continue;
    if (GState* s = child->GetCurrentState()) current->Assign(s);
    if (GState* s = child->GetSavedState()) saved->Assign(s);
  }
  GPeripheral::SetCurrentState(current);
  GPeripheral::SetSavedState(saved);
  // Groups found earlier belong to the states just replaced, so the cache is cleared once the new
  // ones are set.
  ClearGroupCache();
  for (size_t i = 0; i < children.Entries(); ++i) {
    auto* child = dynamic_cast<GPeripheral*>(children.Data()[i].Get());
    if (!child) continue;
    // Every child gets the same two merged objects as the wrapper, not copies of its own.
    child->SetSavedState(saved);
    child->SetCurrentState(current);
  }
  GPeripheral::NotifyChanged(changed);
}

// A port that comes with the command is borrowed; otherwise one is made through the provider
// registry, owned and opened here. The header is written in both cases.
uint16_t GPJL::StartDocument(GDocumentStart* command) {
  if (!command) return 0;
  GOutputPort* port = command->GetOutputChannel();
  if (!port) {
    MPersistentObject* made = GProviderRegistry::Instance().CreateDeviceObject(
        command->GetJobState(), command->GetPortName().data(), 0);
    port = dynamic_cast<GOutputPort*>(made);
    // The provider may return an object that is not a port; nobody else holds it, so it is deleted
    // here.
    if (made && !port) delete made;
    // No provider at all gives no port: answered as an invalid one.
    if (!port) return kNoPort;
    // Ownership is recorded before the checks, so a port that is invalid or fails to open is still
    // held by the wrapper when the method returns early.
    SetOutputChannel(port, 1);
    if (!port->IsValid()) return kNoPort;
    command->SetOutputChannel(port);
    uint16_t opened = port->Open(command->GetDocumentName());
    if (opened != 0) return opened;
  } else {
    SetOutputChannel(port, 0);
  }
  std::string header = BuildHeader(command);
  uint16_t result = WriteAll(port, header);
  if (result != 0) return result;
  // Reached only after the complete header is out; a failed or short write leaves the state as it
  // was.
  EnterDocumentState();
  return 0;
}

// The children handle the document end before the trailer is written, so that what they still send
// comes ahead of it in the stream. Their answers are not looked at.
uint16_t GPJL::EndDocument(GDocumentEnd* command) {
  EnterIdleState();
  GCountedPtr end(command);
  GCountedPtrVector children(ChildList().Children());
  for (size_t i = 0; i < children.Entries(); ++i)
    if (auto* child = dynamic_cast<GPeripheral*>(children.Data()[i].Get())) child->Process(end);
  GOutputPort* port = GetOutputChannel();
  uint16_t result = WriteAll(port, BuildTrailer(command));
  if (result != 0) return result;
  if (OwnsOutputChannel() && port) {
    result = port->Close();
    // The port is deleted even if closing it failed; the close result is kept and returned
    // afterwards.
    DeleteOwnedChannel();
    if (result != 0) return result;
  }
  // A borrowed port belongs to the document; it is not kept past its end.
  SetOutputChannel(nullptr, 0);
  return 0;
}

// No trailer is written on an abort. The answer is 0, so Process passes the abort command on.
uint16_t GPJL::AbortJob(GJobAbort* command) {
  EnterIdleState();
  GPeripheral::AbortJob(command);
  return 0;
}

// The wrapper accepts attributes and page-description devices without acting on them: 0 means
// success, so none of these calls stops a command.
uint16_t GPJL::SetValueAttribute(GValueAttribute*) { return 0; }
uint16_t GPJL::SetStringAttribute(GStringAttribute*) { return 0; }
uint16_t GPJL::SetEnumAttribute(GEnumAttribute*) { return 0; }
uint16_t GPJL::SetRangeAttribute(GRangeAttribute*) { return 0; }
uint16_t GPJL::HandleSaltor(GSaltor*) { return 0; }
uint16_t GPJL::HandlePcl5e(GPcl5e*) { return 0; }
uint16_t GPJL::HandlePostScript(GPostScript*) { return 0; }

// The own state gets a copy, so the caller keeps its medium; null is ignored and still counts as
// success.
uint16_t GPJL::SetMedia(GMedia* media) {
  if (media) fOwnState.AddChild(media->Copy());
  return 0;
}
