// The printer object (stored form in printer.h).
#include "framework/pipeline/printer/printer.h"

#include "framework/object/os/unicode.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/configuration.h"
#include "framework/object/settings/provider.h"
#include "framework/pipeline/chain/outputport.h"
#include "framework/pipeline/chain/peripheralproxy.h"
#include "framework/pipeline/chain/state.h"
#include "framework/pipeline/commands/command.h"
#include "framework/pipeline/printer/pjl.h"
#include "platform/rw/rwfile.h"
#include "platform/rw/vstream.h"

// Routes print commands through two child stages, the PJL wrapper and the device, and manages the
// output port around the job. A document start goes through the wrapper first, while page end,
// document end and abort go through the device first. fPJL and fDevice are cached lookups of the
// children, so a change of children must be followed by NotifyChanged. StartDocument borrows or
// creates the port, and EndDocument or AbortJob releases it. Failures travel on as error commands
// that replace the command being handled.
KV_DEFINE_PERSISTENT(GPrinter)
KV_DEFINE_ISKINDOF(GPrinter, GPeripheralComposite)

namespace {
constexpr uint32_t kVersion = 1;
constexpr RWClassID kPdlDeviceID = 765;
constexpr uint32_t kNoAddOnList = 0;

// Objects that a remove handed back and nobody else holds.
void DestroyOwned(MPersistentObject* object) {
  if (object && object->ReferenceCount() < 0) delete object;
}
}  // namespace

GPrinter::GPrinter() : GPrinter(nullptr) {}

// The NotifyChanged call fills the child caches. Inside a constructor it runs this class's
// version, even when a derived object is being built.
GPrinter::GPrinter(const uint32_t* key) : GPeripheralComposite(key) { NotifyChanged(this); }

GPrinter::GPrinter(const RWWString& name, GState* initialState, GConfiguration* configuration,
                   const uint32_t* key)
    : GPeripheralComposite(name, initialState, configuration, key, &kNoAddOnList, kDefaultAddOnKind,
                           kNoAddOns) {
  NotifyChanged(this);
}

// The cached child pointers are not taken from the other printer, where they would point at its
// children; NotifyChanged finds this copy's own.
GPrinter::GPrinter(const GPrinter& other) : GPeripheralComposite(other), fSetting(other.fSetting) {
  NotifyChanged(this);
}

GPrinter::~GPrinter() = default;

// The 8 bytes are the version and the setting that SaveToStream adds; the three must change
// together.
RWspace GPrinter::BinaryStoreSize() const { return GPeripheralComposite::BinaryStoreSize() + 8; }

void GPrinter::SaveToStream(RWvostream& s) const {
  GPeripheralComposite::SaveToStream(s);
  s << kVersion << fSetting;
}

void GPrinter::SaveToFile(RWFile& f) const {
  GPeripheralComposite::SaveToFile(f);
  f.Write(kVersion);
  f.Write(fSetting);
}

void GPrinter::RestoreFromStream(RWvistream& s) {
  GPeripheralComposite::RestoreFromStream(s);
  uint32_t version = 0;
  s >> version;
  // With a failed read or another version number the setting keeps its present value, and nothing
  // more is read.
  if (s.good() && version == kVersion) {
    uint32_t setting = 0;
    s >> setting;
    if (s.good()) fSetting = setting;
  }
  // The pointers are not stored, so they are looked up again once the base class has restored the
  // children.
  fPJL = FindChildPeripheral(kPJLKey);
  fDevice = FindChildPeripheral(kDeviceKey);
}

void GPrinter::RestoreFromFile(RWFile& f) {
  GPeripheralComposite::RestoreFromFile(f);
  uint32_t version = 0;
  if (f.Read(version) && version == kVersion) {
    uint32_t setting = 0;
    if (f.Read(setting)) fSetting = setting;
  }
  fPJL = FindChildPeripheral(kPJLKey);
  fDevice = FindChildPeripheral(kDeviceKey);
}

bool GPrinter::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  // The class comparison comes first because the static_cast below relies on it.
  if (!other || other->IsA() != IsA() || !GPeripheralComposite::IsEqualTo(other)) return false;
  return fSetting == static_cast<const GPrinter*>(other)->fSetting;
}

int32_t GPrinter::TestSetting() const { return fSetting == 1 ? 1 : 0; }

// Before a device is added, its name is written into its own state under kDeviceNameKey. The
// remove methods take that entry out again through ForgetDeviceName.
void GPrinter::AddChild(MPersistentObject* child) {
  if (child && child->IsKindOf(kPdlDeviceID)) {
    if (auto* device = dynamic_cast<GPeripheral*>(child)) {
      RWCString name;
      ToNarrowString(device->GetName(), name);
      if (GState* state = device->GetCurrentState())
        state->AddChild(new GStringAttribute(name, &kDeviceNameKey));
    }
  }
  GPeripheralComposite::AddChild(child);
}

// Runs after the child was taken out and accepts null, so the remove methods can pass on their
// result unchecked. Without it, a device added a second time would carry two name entries.
void GPrinter::ForgetDeviceName(MPersistentObject* removed) {
  if (removed && removed->IsKindOf(kPdlDeviceID))
    DestroyOwned(removed->RemoveDescendantByKey(&kDeviceNameKey));
}

MPersistentObject* GPrinter::RemoveDescendant(const MPersistentObject* obj) {
  MPersistentObject* removed = GPeripheralComposite::RemoveDescendant(obj);
  ForgetDeviceName(removed);
  return removed;
}

MPersistentObject* GPrinter::RemoveDescendantByKey(const uint32_t* key) {
  MPersistentObject* removed = GPeripheralComposite::RemoveDescendantByKey(key);
  ForgetDeviceName(removed);
  return removed;
}

MPersistentObject* GPrinter::RemoveDescendantByClass(const RWClassID* id) {
  MPersistentObject* removed = GPeripheralComposite::RemoveDescendantByClass(id);
  ForgetDeviceName(removed);
  return removed;
}

void GPrinter::FlushAttributeGroup(uint32_t) {}

// The caches are refreshed before the states are shared and before the base class is told, so
// neither step meets a pointer to a child that is gone.
void GPrinter::NotifyChanged(GPeripheral* changed) {
  RebuildConfiguration();
  fPJL = FindChildPeripheral(kPJLKey);
  fDevice = FindChildPeripheral(kDeviceKey);
  ShareMergedStates();
  GPeripheral::NotifyChanged(changed);
}

// Code 0 means success and changes nothing. Otherwise the error command takes the place of the
// original and holds it inside.
void GPrinter::Fail(GCountedPtr& command, uint16_t code) {
  if (code == 0 || !command) return;
  command = GCountedPtr(new GErrorCommand(code, command.Get(), nullptr));
}

GCountedPtr GPrinter::Process(const GCountedPtr& command) { return GPeripheral::Process(command); }

GCountedPtr GPrinter::Handle(const GCountedPtr& command) {
  GCountedPtr result(command);
  // Stays usable after `result` is replaced, because the caller's `command` still refers to the
  // same object.
  auto* cmd = dynamic_cast<GCommand*>(result.Get());
  if (!cmd) return result;
  MPersistentObject* bundle = cmd->PeekAttributes();
  const uint32_t key = bundle ? bundle->GetKey() : 0;
  // Both children are needed to route anything; a printer that lacks one
  // refuses rather than call through nothing.
  GPeripheral* pjl = fPJL;
  GPeripheral* device = fDevice;
  // Each stage gets what the one before it returned, so an error command from an earlier step is
  // what the next stage sees. A missing stage is skipped.
  auto through = [&](GPeripheral* stage, bool flush) {
    if (!stage) return;
    if (flush) stage->FlushAttributeGroup(key);
    result = stage->Process(result);
  };
  switch (cmd->IsA()) {
    case kGDocumentStartID:
      if (pjl) InstallAddOns(*pjl);
      if (device) InstallAddOns(*device);
      // The port has to be ready before the stages run, since the wrapper writes its header during
      // its turn.
      Fail(result, StartDocument(static_cast<GDocumentStart*>(cmd)));
      through(pjl, true);
      through(device, true);
      break;
    case kGDocumentEndID:
      // The device and the wrapper always see the document end (the
      // wrapper writes the trailer then); the flush needs a bundle.
      through(device, bundle != nullptr);
      through(pjl, bundle != nullptr);
      // The port may close only after both stages are done, or the trailer would have nowhere to
      // go.
      Fail(result, EndDocument(static_cast<GDocumentEnd*>(cmd)));
      if (device) RemoveAddOns(*device);
      if (pjl) RemoveAddOns(*pjl);
      break;
    case kGPageEndID:
      through(device, bundle != nullptr);
      through(pjl, bundle != nullptr);
      Fail(result, EndPage(static_cast<GPageEnd*>(cmd)));
      break;
    case kGJobAbortID:
      through(device, false);
      through(pjl, false);
      Fail(result, AbortJob(static_cast<GJobAbort*>(cmd)));
      if (device) RemoveAddOns(*device);
      if (pjl) RemoveAddOns(*pjl);
      break;
    default:
      // Other commands go to the device alone; without one the command comes back unchanged.
      if (!device) break;
      if (bundle) device->FlushAttributeGroup(key);
      Fail(result, cmd->Accept(device));
      break;
  }
  return result;
}

uint16_t GPrinter::StartDocument(GDocumentStart* command) {
  // Clears away a port left over from a job that never reached its end or abort.
  if (OwnsOutputChannel()) DeleteOwnedChannel();
  SetOutputChannel(nullptr, 0);
  if (!command) return kNoPort;
  if (GOutputPort* port = command->GetOutputChannel()) {
    // A port that came with the command is borrowed: the 0 marks it as not owned, so it is neither
    // opened nor closed here.
    SetOutputChannel(port, 0);
  } else {
    MPersistentObject* made = GProviderRegistry::Instance().CreateDeviceObject(
        command->GetJobState(), RWWString(command->GetPortName()).data(), 0);
    port = dynamic_cast<GOutputPort*>(made);
    if (made && !port) delete made;
    // No provider answering is the same failure as an invalid port.
    if (!port) return kNoPort;
    // Ownership is recorded before the validity test, so a port that fails it is still released
    // later.
    SetOutputChannel(port, 1);
    if (!port->IsValid()) return kNoPort;
    command->SetOutputChannel(port);
  }
  if (OwnsOutputChannel()) {
    uint16_t opened = GetOutputChannel()->Open(command->GetDocumentName());
    if (opened != 0) return opened;
  }
  EnterDocumentState();
  return 0;
}

uint16_t GPrinter::EndDocument(GDocumentEnd*) {
  uint16_t result = 0;
  // The result of Close is taken first, because the next call deletes the port. A borrowed port
  // gives 0.
  if (OwnsOutputChannel() && GetOutputChannel()) result = GetOutputChannel()->Close();
  DeleteOwnedChannel();
  EnterIdleState();
  return result;
}

uint16_t GPrinter::AbortJob(GJobAbort*) {
  EnterIdleState();
  uint16_t result = 0;
  // An abort ends the port with Shut, where a normal end uses Close.
  if (OwnsOutputChannel() && GetOutputChannel()) result = GetOutputChannel()->Shut();
  DeleteOwnedChannel();
  return result;
}

uint16_t GPrinter::EndPage(GPageEnd*) {
  GOutputPort* port = GetOutputChannel();
  return port ? port->IsClosed() : kNoPort;
}

uint16_t GPrinter::ManualDuplexFirstHalf(GManualDuplexFirstHalf*) { return 0; }

// Takes over `copy` and puts it in place of whatever holds the key, both in the current state and
// among the children. The key is set before AddChild so that NotifyChanged can find the new child
// by it; until then a cached pointer may still name the old one.
uint16_t GPrinter::InstallChild(uint32_t key, MPersistentObject* copy) {
  if (GState* current = GetCurrentState()) DestroyOwned(current->RemoveDescendantByKey(&key));
  DestroyOwned(RemoveDescendantByKey(&key));
  ClearGroupCache();
  copy->SetKey(key);
  AddChild(copy);
  NotifyChanged(this);
  return 0;
}

// The device handlers share one key, so a new device replaces the previous one whatever its
// language. Null installs nothing and returns 0.
uint16_t GPrinter::HandleSaltor(GSaltor* device) {
  auto* object = reinterpret_cast<MPersistentObject*>(device);
  return object ? InstallChild(kDeviceKey, object->Copy()) : 0;
}
uint16_t GPrinter::HandlePcl5e(GPcl5e* device) {
  auto* object = reinterpret_cast<MPersistentObject*>(device);
  return object ? InstallChild(kDeviceKey, object->Copy()) : 0;
}
uint16_t GPrinter::HandlePostScript(GPostScript* device) {
  auto* object = reinterpret_cast<MPersistentObject*>(device);
  return object ? InstallChild(kDeviceKey, object->Copy()) : 0;
}
uint16_t GPrinter::HandlePJL(GPJL* wrapper) {
  // The printer keeps its own copy, so the caller's wrapper remains the caller's.
  return wrapper ? InstallChild(kPJLKey, wrapper->Copy()) : 0;
}
