// The job state's job flow: settings resolution, framing commands, sending
// and aborting, copies and the command gate.
#include "framework/pipeline/job/jobstate.h"

#include "framework/object/settings/attributecomposite.h"
#include "framework/object/settings/binarydata.h"
#include "framework/object/settings/configuration.h"
#include "framework/pipeline/chain/peripheral.h"
#include "framework/pipeline/chain/settinglookup.h"
#include "framework/pipeline/chain/state.h"
#include "framework/pipeline/commands/command.h"
#include "framework/pipeline/commands/passthru.h"
#include "framework/pipeline/gstate/colorconverter.h"
#include "framework/pipeline/gstate/graphicbundle.h"

using namespace kvsettings;

namespace {
constexpr RWClassID kPclXlDevice = 767;
constexpr RWClassID kPostScriptDevice = 768;
constexpr uint32_t kNoFont = 0x8000;
GJobStateLookup gLookup = nullptr;

// Anything created by a remove: the caller's to destroy.
void DestroyOwned(MPersistentObject* object) {
  if (object && object->ReferenceCount() < 0) delete object;
}
}  // namespace

GJobGateDelegate::~GJobGateDelegate() = default;

uint16_t GJobCommandGate::Filter(const GCommand* command) {
  if (!fHold) return Status();
  if (command == fHold) fHold = nullptr;
  return 0;
}

uint16_t GJobCommandGate::Attach(std::unique_ptr<GJobGateDelegate> delegate, uint32_t value) {
  fDelegate = std::move(delegate);
  return fDelegate ? fDelegate->Attach(value) : 0;
}

uint16_t GJobCommandGate::Poll(uint32_t value) {
  if (!fDelegate) return 2;
  if (fDelegate->Accepts(value)) return 1;
  fDelegate->Status();
  fDelegate.reset();
  return 2;
}

GJobGateDelegate* GJobCommandGate::Find(uint32_t value) {
  return fDelegate && fDelegate->Accepts(value) ? fDelegate.get() : nullptr;
}

void GJobCommandGate::Forward(uint32_t value) {
  if (fDelegate) fDelegate->Forward(value);
}

void GJobCommandGate::Forward(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  if (fDelegate) fDelegate->Forward(a, b, c, d);
}

GJobState::GJobState()
    : fColorConverter(&DefaultColorConverter),
      fCurrentColor(255, 255, 255, 255),
      fStoredColor(255, 255, 255, 255) {}

GJobState::~GJobState() = default;

void SetJobStateLookup(GJobStateLookup lookup) { gLookup = lookup; }
GJobState* FindJobState(uint32_t handleId) { return gLookup ? gLookup(handleId) : nullptr; }

MPersistentObject* GJobState::DocumentNode() { return Child(GetJobSettings(), 362); }
MPersistentObject* GJobState::PageNode() { return Child(GetJobSettings(), 363); }
MPersistentObject* GJobState::JobNode() { return Child(GetJobSettings(), 364); }
MPersistentObject* GJobState::DeviceNode() { return Child(GetJobSettings(), 365); }

void GJobState::ResolveJobSettings() {
  fErrorState = 0;
  fReady = 0;
  fDocumentStarted = 0;
  fJobValue = 0;
  fCurrentColor = fStoredColor;
  fCap = fStoredCap;
  fJoint = fStoredJoint;
  fMiter = fStoredMiter;

  MPersistentObject* job = JobNode();
  GConfiguration* config = GetConfiguration();
  fFlagA = ValueIs(job, 293, 1) ? 1 : 0;
  fFlagB = ValueIs(job, 585, 1) ? 1 : 0;

  MPersistentObject* device = GetPDLNode();
  fDeviceClass = device ? device->IsA() : 765;
  fPostScript = device && device->IsKindOf(kPostScriptDevice) ? 1 : 0;
  fCurrentFont = kNoFont;
  fPassThrough = 0;
  const uint32_t flags = GetFlags();
  const bool pclxl = device && device->IsKindOf(kPclXlDevice);
  if (pclxl) {
    if (GValueAttribute* rule = FoundValue(config, 1115)) {
      uint32_t printerValue = ReadPrinterValue(u"PassThrough", 255);
      if ((rule->GetValue() == 0 && printerValue == 1) ||
          (rule->GetValue() == 1 && printerValue != 0))
        fPassThrough = 1;
      GValueAttribute* mode = FoundValue(config, 561);
      if (fPassThrough == 1 && mode && mode->GetValue() <= 3) {
        mode->SetValue(3);
        if (GValueAttribute* v = FoundValue(config, 562)) v->SetValue(0);
        uint32_t key = 560;
        if (auto* name = dynamic_cast<GStringAttribute*>(Find(config, 560)))
          name->SetText("PCL XL");
        else if (config)
          config->AddChild(new GStringAttribute("PCL XL", &key));
      } else {
        if (mode) mode->SetValue(2);
        if (GValueAttribute* v = FoundValue(config, 562)) v->SetValue(1);
      }
    }
  } else {
    fPassThrough = CapabilityBit(config, 112, 565, 0) ? 0 : 1;
  }

  fPsOption1 = -1;
  fPsOption2 = 0;
  if (fPostScript) {
    int16_t v = 0;
    if (Value(job, 570, v)) {
      fFlagA = 0;
      fPsOption1 = 2;
      if (v == 0) {
        GValueAttribute* a958 = FoundValue(config, 958);
        fPsOption1 = a958 && a958->GetValue() != 0 ? 1 : 0;
      } else if (v == 1) {
        fPsOption1 = 1;
        fFlagA = 1;
      }
    }
    if (Value(job, 571, v) && v >= 0 && v <= 2) fPsOption2 = v;
  }

  int16_t mode = 0;
  Value(job, 255, mode);
  if (mode == 3 || mode == 2 || mode == 1)
    fPrintMode = mode;
  else
    fPrintMode = (flags & 0x200000) ? 3 : (flags & 0x400000) ? 2 : 1;
  if (fPrintMode != 3) {
    bool has136 = false;
    bool bit1 = CapabilityBit(config, 112, 136, 1, &has136);
    bool bit2 = CapabilityBit(config, 112, 136, 2);
    if ((flags & 0x04000000) && has136 && !bit1) fPrintMode = 3;
    if ((flags & 0x08000000) && has136 && !bit2) fPrintMode = 3;
  }

  bool has135 = false;
  bool bit1 = CapabilityBit(config, 112, 135, 1, &has135);
  bool bit4 = CapabilityBit(config, 112, 135, 4);
  if (has135) {
    auto* head = dynamic_cast<GPeripheral*>(GetSettingsTree());
    if ((bit1 && fPrintMode == 1) || (bit4 && (fPrintMode == 2 || fPrintMode == 3)))
      fScalingAllowed = 0;
    else
      fScalingAllowed = head ? head->AllowsPageScaling() : 0;
  }

  int16_t v296 = 0;
  if (Value(job, 296, v296)) fColor296 = v296 == 0 ? 1 : v296 == 3 ? 2 : 0;

  fDeviceOption1 = 0;
  fDeviceOption2 = 0;
  if (Find(config, 112)) {
    fDeviceOption1 = CapabilityBit(config, 112, 113, 1) ? 1 : 0;
    if (CapabilityBit(config, 112, 120, 9) && fPrintMode == 1 &&
        (!(flags & 0x800000) || fDeviceOption1))
      fDeviceOption2 = 1;
    else
      fDeviceOption1 = 0;
    if (pclxl && (flags & 0x8)) fDeviceOption1 = fDeviceOption2 = 0;
  }

  int16_t a279 = 0, a266 = 0;
  Value(GetJobSettings(), 279, a279);
  Value(Child(GetJobSettings(), 329), 266, a266);
  fBooklet = (flags & 0x20000) && fPostScript && (a279 != 0 || a266 != 0) ? 1 : 0;

  ClearDrawingState();
  fDocumentState.Release();
}

void GJobState::SelectColorConverter(int16_t mode) {
  fColorConverter = &DefaultColorConverter;
  MPersistentObject* node = Find(GetConfiguration(), 970);
  auto data = [node](uint32_t key) { return dynamic_cast<GBinaryData*>(Child(node, key)); };
  // The linear coefficients are setting 971 and the tables 972; data too
  // short for its converter keeps the default one.
  if (mode == 2) {
    if (GBinaryData* tables = data(972);
        tables && LoadColorTables(tables->GetData(), tables->GetSize()))
      fColorConverter = &TableColorConverter;
  } else if (mode == 1) {
    if (GBinaryData* linear = data(971);
        linear && LoadLinearColorCoefficients(linear->GetData(), linear->GetSize()))
      fColorConverter = &LinearColorConverter;
  }
}

uint16_t GJobState::SendPassThrough(const uint8_t* bytes, uint16_t length, uint16_t targetDevice,
                                    int32_t withBundle, int32_t hold, int32_t direct) {
  auto* command = new GPassThroughCommand(bytes, length, targetDevice, nullptr);
  if (withBundle) {
    auto* bundle = new GGraphicBundle();
    uint32_t key = 601;
    bundle->AddChild(new GValueAttribute(1, &key));
    command->SetAttributes(bundle);
  }
  if (hold) fGate.SetHold(command);
  return fPostScript && !direct ? Send(command) : Submit(command);
}

void* GJobState::CreateWatermarkFont(const void*, const void*, uint32_t*) { return nullptr; }
void GJobState::ReleaseWatermarkFont(void*) {}
GCountedPtr GJobState::CreateWatermarkCommand(RWWString, void*, uint32_t, const GRGBColor&, GMedia*,
                                              uint32_t) {
  return GCountedPtr();
}

int32_t GJobState::IsAbortRequested() { return fAbortRequested; }
void GJobState::RequestAbort() { fAbortRequested = 1; }
RWWString GJobState::GetPortName() { return fOutputName; }

GDocumentStart* GJobState::CreateDocumentStart(const RWWString& documentName,
                                               const RWWString& outputName) {
  fLastScalePage = 0;
  fPageCounter = 0;
  GState* state = BuildDocumentState();
  auto* start = new GDocumentStart(documentName, fJobName, outputName, this, state, nullptr);
  return start;
}

GCommand* GJobState::CreateDocumentEnd() { return new GDocumentEnd(); }

GCommand* GJobState::CreatePageEnd() {
  auto* state = new GState();
  AddCopyOf(state, PageNode(), 257);
  auto* end = new GPageEnd(state, nullptr);
  if (fScalingAllowed) fLastScalePage = 0;
  fCurrentFont = kNoFont;
  return end;
}

uint16_t GJobState::SendPendingPageStart() {
  if (!fPageStartPending) return 0;
  uint16_t result = Send(CreatePageStart());
  fPageStartPending = 0;
  fInPage = 1;
  return result;
}

uint16_t GJobState::Submit(GCommand* command) {
  GCountedPtr hold(command);
  if (uint16_t status = GetStatus()) return status;
  if (uint16_t pending = SendPendingPageStart()) return pending;
  return Send(static_cast<GCommand*>(hold.Get()));
}

uint16_t GJobState::Abort(uint16_t code) {
  if (auto* head = dynamic_cast<GPeripheral*>(GetSettingsTree()))
    head->Process(GCountedPtr(new GJobAbort()));
  fErrorState = kErrorState;
  return code;
}

uint16_t GJobState::Send(GCommand* command) {
  GCountedPtr hold(command);
  if (uint16_t refused = fGate.Filter(command)) return refused;
  auto* head = dynamic_cast<GPeripheral*>(GetSettingsTree());
  if (!head) return Abort(GErrorCommand::kRefused);
  GCountedPtr result = head->Process(hold);
  if (!result) return 0;
  RWClassID errorId = kGErrorCommandID;
  std::vector<GErrorCommand*> errors;
  if (result->IsA() == errorId) errors.push_back(static_cast<GErrorCommand*>(result.Get()));
  std::unique_ptr<MPersistentComposite> found(result->FindAllByClass(&errorId));
  if (found)
    for (size_t i = 0; i < found->Children().Entries(); ++i)
      if (auto* e = dynamic_cast<GErrorCommand*>(found->Children().Data()[i].Get()))
        errors.push_back(e);
  if (errors.empty()) return 0;
  uint16_t code = 0;
  for (GErrorCommand* e : errors)
    if (e->GetCode() != 0) {
      code = e->GetCode();
      break;
    }
  // An aborted job never answers success, even when the stage that
  // stopped it gave no code.
  return Abort(code != 0 ? code : GErrorCommand::kRefused);
}

int16_t GJobState::SetCopyCount(int16_t* requested, int16_t* result) {
  MPersistentObject* job = JobNode();
  int16_t previous = 0;
  Value(job, 291, previous);
  int16_t value = requested ? *requested : 1;
  if (value < 0) value = 1;
  auto* head = dynamic_cast<GPeripheral*>(GetSettingsTree());
  GConfiguration* config = head ? head->GetConfiguration() : nullptr;
  if (auto* range = dynamic_cast<GRangeAttribute*>(Find(config, 199));
      range && value > range->GetMaximum())
    value = range->GetMaximum();
  if (result) *result = value;
  SetValue(job, 291, value);
  ResolveCopies(job, DocumentNode(), PageNode(), DeviceNode());
  return previous;
}

void GJobState::ResolveCopies(MPersistentObject* jobNode, MPersistentObject* documentNode,
                              MPersistentObject* pageNode, MPersistentObject* node365) {
  int16_t copies = 1;
  Value(jobNode, 291, copies);
  SetValue(documentNode, 291, copies);
  bool deviceRepeats =
      ValueIs(node365, 310, 1) && (ValueIs(jobNode, 292, 1) || ValueIs(node365, 451, 1));
  SetValue(documentNode, 247, deviceRepeats ? copies : 1);
  SetValue(pageNode, 257, deviceRepeats ? 1 : copies);
}

uint16_t GJobState::SendDocumentStart() {
  if (!fReady) {
    fErrorState = kErrorState;
    return kNotReady;
  }
  if (GetChainUsed())
    if (auto* head = dynamic_cast<GPeripheral*>(GetSettingsTree())) head->ResetState();
  uint16_t result = Send(CreateDocumentStart(fDocumentName, fOutputName));
  SetChainUsed(1);
  if (result != 0) fErrorState = kErrorState;
  fDocumentStarted = 1;
  fReady = 0;
  return result;
}

void GJobState::ReleaseDownloadedFonts() {}

uint16_t GJobState::SendNoCommand() {
  if (fScalingAllowed && (fLastScalePage == 0 || fLastScalePage != fPageCounter))
    return Submit(new GNoCommand());
  return 0;
}

int32_t GJobState::TestPrintMode(int32_t flag) const {
  if (fPrintMode == 2) return flag ? 0 : 1;
  return fPrintMode == 3 ? 1 : 0;
}

void GJobState::InvalidateMediaCache(const GPrinterKey* key) {
  GSettingsStore::InvalidateMediaCache(key);
  fAbortRequested = 0;
  fCoverOverride = 0;
  if (GetChainUsed()) {
    if (auto* head = dynamic_cast<GPeripheral*>(GetSettingsTree())) head->ResetState();
    SetChainUsed(0);
  }
  ResolveJobSettings();
  fReady = 0;
  fDocumentStarted = 0;
  fDocumentName = RWWString();
  fOutputName = RWWString();
  fScalingAllowed = 0;
  fPageScaled = 0;
  fColor296 = 0;
  fDocumentState.Release();
}

void GJobState::ReleaseJobResources() {
  ClearDrawingState();
  fErrorState = 0;
  fJobValue = 0;
  fDocumentState.Release();
}

void GJobState::TransferJobInformation(MPersistentObject* target, MPersistentObject* source) {
  MPersistentObject* to = Child(target, 362);
  MPersistentObject* from = Child(source, 362);
  if (!to || !from) return;
  for (uint32_t key : {975u, 1000u, 999u, 1007u, 1008u, 1022u, 1131u}) {
    MPersistentObject* moved = from->RemoveDescendantByKey(&key);
    if (!moved) continue;
    Destroy(to, key);
    to->AddChild(moved);
  }
}

void GJobState::ReloadJobSettings() {
  MPersistentObject* settings = GetJobSettings();
  if (!settings) return;
  for (uint32_t key : {362u, 363u, 364u}) DestroyOwned(settings->RemoveDescendantByKey(&key));
  auto* target = dynamic_cast<GAttribute*>(settings);
  auto* current = dynamic_cast<GAttribute*>(GetCurrentSettings());
  if (target && current) target->Assign(current);
  ResolveCopies(JobNode(), DocumentNode(), PageNode(), DeviceNode());
}
