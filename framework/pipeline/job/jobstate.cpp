// The job state's job flow: settings resolution, framing commands, sending
// and aborting, copies.
#include "framework/pipeline/job/jobstate.h"

#include "framework/object/settings/attributecomposite.h"
#include "framework/object/settings/binarydata.h"
#include "framework/object/settings/configuration.h"
#include "framework/object/settings/settingkeys.h"
#include "framework/pipeline/chain/peripheral.h"
#include "framework/pipeline/chain/settinglookup.h"
#include "framework/pipeline/chain/state.h"
#include "framework/pipeline/commands/command.h"
#include "framework/pipeline/commands/passthru.h"
#include "framework/pipeline/filters/spoolfiles.h"
#include "framework/pipeline/gstate/colorconverter.h"
#include "framework/pipeline/gstate/graphicbundle.h"
#include "framework/pipeline/text/ftdtabse.h"

using namespace kvsettings;
using namespace kvkeys;

namespace {
// Compared through IsKindOf, so devices derived from these classes count as well.
constexpr RWClassID kPclXlDevice = 767;
constexpr RWClassID kPostScriptDevice = 768;
// Value of the current font when none is selected. Job start and page end both return to it.
constexpr uint32_t kNoFont = 0x8000;
GJobStateLookup gLookup = nullptr;

// Anything created by a remove: the caller's to destroy.
void DestroyOwned(MPersistentObject* object) {
  // The sign of the reference count decides: an object with a count of zero or more is left to
  // whoever holds it.
  if (object && object->ReferenceCount() < 0) delete object;
}
}  // namespace

GJobState::GJobState()
    : fFontTable(std::make_unique<GFontDownloadTable>(this)),
      fCurrentColor(255, 255, 255, 255),
      fStoredColor(255, 255, 255, 255) {}

// The derived class is gone by the time the job state's destructor runs:
// the table must not ask it for the job id then.
GJobState::~GJobState() {
  RemoveSpoolFolder();
  DestroyFontTable(false);
}

// Runs at several points of a job, among them the document end, an abort and the destructor. The
// name is cleared so that a later call does not go after the old folder again.
void GJobState::RemoveSpoolFolder() {
  kvspool::RemoveFolder(fSpoolFolder);
  fSpoolFolder = RWCString();
}

// The table is detached from its owner before it is destroyed, because its own clean-up may need
// to know whether the owner can still be asked. A second call finds no table and returns, as when
// the destructor follows ReleaseJobResources.
void GJobState::DestroyFontTable(bool alive) {
  if (!fFontTable) return;
  fFontTable->DetachOwner(alive);
  fFontTable.reset();
}

void SetJobStateLookup(GJobStateLookup lookup) { gLookup = lookup; }
GJobState* FindJobState(uint32_t handleId) { return gLookup ? gLookup(handleId) : nullptr; }

// These four look the node up on each call. Don't keep the result across ReloadJobSettings, which
// takes the document, page and job nodes out of the settings.
MPersistentObject* GJobState::DocumentNode() { return Child(GetJobSettings(), kDocumentSettings); }
MPersistentObject* GJobState::PageNode() { return Child(GetJobSettings(), kPageSettings); }
MPersistentObject* GJobState::JobNode() { return Child(GetJobSettings(), kJobNode); }
MPersistentObject* GJobState::DeviceNode() { return Child(GetJobSettings(), kDeviceSettings); }

// Puts the job flow back to its start: the error is cleared, the drawing values return to the
// stored ones, and the settings are derived anew. fReady drops to 0, so SendDocumentStart answers
// kNotReady until the derived class sets it again.
void GJobState::ResolveJobSettings() {
  fErrorState = 0;
  fReady = 0;
  fDocumentStarted = 0;
  fJobValue = 0;
  fCurrentColor = fStoredColor;
  fCap = fStoredCap;
  fJoint = fStoredJoint;
  fMiter = fStoredMiter;
  fCurrentFont = kNoFont;
  fResolved = ResolveSettings(fResolved);
  ClearDrawingState();
  fDocumentState.Release();
}

// Scaling and colour as gray keep their previous values when the settings
// say nothing of them.
GResolvedJobSettings GJobState::ResolveSettings(const GResolvedJobSettings& previous) {
  // Starts from the defaults of the struct, so a rule below that does not apply leaves its field
  // at the default and not at the last job's value.
  GResolvedJobSettings r;
  r.scalingAllowed = previous.scalingAllowed;
  r.colorAsGray = previous.colorAsGray;
  MPersistentObject* job = JobNode();
  GConfiguration* config = GetConfiguration();
  r.ttAsBitmap = ValueIs(job, kTTAsBitmap, 1) ? 1 : 0;
  r.textAsBlack = ValueIs(job, kTextAsBlack, 1) ? 1 : 0;

  MPersistentObject* device = GetPDLNode();
  r.deviceClass = device ? device->IsA() : 765;
  r.postScript = device && device->IsKindOf(kPostScriptDevice) ? 1 : 0;
  const uint32_t flags = GetFlags();
  const bool pclxl = device && device->IsKindOf(kPclXlDevice);
  if (pclxl) {
    // Without this rule in the configuration, a PCL XL device keeps pass-through off and its
    // protocol values untouched.
    if (GValueAttribute* rule = FoundValue(config, kPassThroughRule)) {
      uint32_t printerValue = ReadPrinterValue(u"PassThrough", 255);
      // Rule 0 wants the printer value to be exactly 1, rule 1 takes anything but 0. A value of
      // 255 therefore fails the first and passes the second.
      if ((rule->GetValue() == 0 && printerValue == 1) ||
          (rule->GetValue() == 1 && printerValue != 0))
        r.passThrough = 1;
      GValueAttribute* mode = FoundValue(config, kProtocolClass);
      if (r.passThrough == 1 && mode && mode->GetValue() <= 3) {
        // Writes to the configuration itself, not to the result: class 3, revision 0 and the name
        // "PCL XL" here, class 2, revision 1 in the other branch. Code that reads the
        // configuration later sees the change.
        mode->SetValue(3);
        if (GValueAttribute* v = FoundValue(config, kProtocolRevision)) v->SetValue(0);
        uint32_t key = kPdlName;
        if (auto* name = dynamic_cast<GStringAttribute*>(Find(config, kPdlName)))
          name->SetText("PCL XL");
        else if (config)
          config->AddChild(new GStringAttribute("PCL XL", &key));
      } else {
        if (mode) mode->SetValue(2);
        if (GValueAttribute* v = FoundValue(config, kProtocolRevision)) v->SetValue(1);
      }
    }
  } else {
    // The capability is a prohibition: bit 0 set means that pass-through is off.
    r.passThrough = CapabilityBit(config, kCapabilityNode, kPassThroughCaps, 0) ? 0 : 1;
  }

  if (r.postScript) {
    int16_t v = 0;
    // On PostScript this choice overrides the bitmap setting read above. Choice 0 gives mode 1
    // with a multi-byte code page and mode 0 without, choice 1 gives mode 1 with bitmaps, and
    // other choices give mode 2. With no choice stored, the earlier bitmap value and mode -1
    // stand.
    if (Value(job, kTrueTypeChoice, v)) {
      r.ttAsBitmap = 0;
      r.psTrueTypeMode = 2;
      if (v == 0) {
        GValueAttribute* multiByte = FoundValue(config, kMultiByteCodePage);
        r.psTrueTypeMode = multiByte && multiByte->GetValue() != 0 ? 1 : 0;
      } else if (v == 1) {
        r.psTrueTypeMode = 1;
        r.ttAsBitmap = 1;
      }
    }
    // A value outside 0 to 2 is ignored and the option stays 0.
    if (Value(job, kPostScriptOutput, v) && v >= 0 && v <= 2) r.psOutput = v;
  }

  // A stored mode of 1 to 3 wins over the application flags. Otherwise 0x200000 is tested before
  // 0x400000, so both together give 3, and neither gives 1.
  int16_t mode = 0;
  Value(job, kRasterization, mode);
  if (mode == 3 || mode == 2 || mode == 1)
    r.printMode = mode;
  else
    r.printMode = (flags & 0x200000) ? 3 : (flags & 0x400000) ? 2 : 1;
  if (r.printMode != 3) {
    // Tells a printer that lists its modes without a bit from one that lists nothing. Raster is
    // forced in the first case alone: flag 0x04000000 with a list that lacks bit 1 turns mode 1 or
    // 2 into 3.
    bool hasModeCaps = false;
    bool bit1 = CapabilityBit(config, kCapabilityNode, kPrintModeCaps, 1, &hasModeCaps);
    bool bit2 = CapabilityBit(config, kCapabilityNode, kPrintModeCaps, 2);
    if ((flags & 0x04000000) && hasModeCaps && !bit1) r.printMode = 3;
    if ((flags & 0x08000000) && hasModeCaps && !bit2) r.printMode = 3;
  }

  bool hasScalingCaps = false;
  bool bit1 = CapabilityBit(config, kCapabilityNode, kScalingModeCaps, 1, &hasScalingCaps);
  bool bit4 = CapabilityBit(config, kCapabilityNode, kScalingModeCaps, 4);
  // With no scaling capabilities listed, the value carried over from the previous settings stays.
  if (hasScalingCaps) {
    auto* head = dynamic_cast<GPeripheral*>(GetSettingsTree());
    // Bit 1 rules out page scaling in vector mode, bit 4 in mixed and raster mode. If neither
    // applies, the head of the chain decides, and no head means no scaling.
    if ((bit1 && r.printMode == 1) || (bit4 && (r.printMode == 2 || r.printMode == 3)))
      r.scalingAllowed = 0;
    else
      r.scalingAllowed = head ? head->AllowsPageScaling() : 0;
  }

  int16_t colorAsGray = 0;
  // The stored numbers run differently from the resolved ones: 0 becomes 1 (on), 3 becomes 2, and
  // the rest become 0 (off).
  if (Value(job, kPrintColorAsGray, colorAsGray))
    r.colorAsGray = colorAsGray == 0 ? 1 : colorAsGray == 3 ? 2 : 0;

  if (Find(config, kCapabilityNode)) {
    r.deviceOption1 = CapabilityBit(config, kCapabilityNode, kDeviceOptionCaps, 1) ? 1 : 0;
    // The first option does not stand without the second: if this test fails, both end at 0. The
    // second can stand alone, when bit 9 is set in vector mode and flag 0x800000 is clear.
    if (CapabilityBit(config, kCapabilityNode, kScalingCaps, 9) && r.printMode == 1 &&
        (!(flags & 0x800000) || r.deviceOption1))
      r.deviceOption2 = 1;
    else
      r.deviceOption1 = 0;
    if (pclxl && (flags & 0x8)) r.deviceOption1 = r.deviceOption2 = 0;
  }

  int16_t booklet = 0, nUp = 0;
  Value(GetJobSettings(), kBooklet, booklet);
  Value(Child(GetJobSettings(), kLayout), kNUp, nUp);
  // Needs the flag and a PostScript device, and then either setting is enough: booklet 0 with N-up
  // 2 gives 1.
  r.booklet = (flags & 0x20000) && r.postScript && (booklet != 0 || nUp != 0) ? 1 : 0;

  return r;
}

// Resets first, so a mode other than 1 or 2, or a missing data attribute, ends with the default
// converter and not with the one of the last call.
void GJobState::SelectColorConverter(int16_t mode) {
  fColorConverter.Reset();
  MPersistentObject* node = Find(GetConfiguration(), kColorConversion);
  // Answers null for an attribute of another class too, which the callers treat like a missing
  // one.
  auto data = [node](uint32_t key) { return dynamic_cast<GBinaryData*>(Child(node, key)); };
  // Data too short for its converter keeps the default one.
  if (mode == 2) {
    if (GBinaryData* tables = data(kColorTableData))
      fColorConverter.LoadTables(tables->GetData(), tables->GetSize());
  } else if (mode == 1) {
    if (GBinaryData* linear = data(kLinearColorData))
      fColorConverter.LoadLinear(linear->GetData(), linear->GetSize());
  }
}

uint16_t GJobState::SendPassThrough(const uint8_t* bytes, uint16_t length, uint16_t targetDevice,
                                    int32_t withBundle, int32_t /*hold*/, int32_t direct) {
  auto* command = new GPassThroughCommand(bytes, length, targetDevice, nullptr);
  if (withBundle) {
    auto* bundle = new GGraphicBundle();
    uint32_t key = kPassThroughBundle;
    bundle->AddChild(new GValueAttribute(1, &key));
    command->SetAttributes(bundle);
  }
  // Send skips what Submit does first, the status check and the pending page start. Pass-through
  // data for a PostScript device can thus go out ahead of the page start, unless the caller asks
  // for direct.
  return fResolved.postScript && !direct ? Send(command) : Submit(command);
}

// The base class makes no watermarks: no font, nothing to release and an empty command pointer.
void* GJobState::CreateWatermarkFont(const void*, const void*, uint32_t*) { return nullptr; }
void GJobState::ReleaseWatermarkFont(void*) {}
GCountedPtr GJobState::CreateWatermarkCommand(RWWString, void*, uint32_t, const GRGBColor&, GMedia*,
                                              uint32_t) {
  return GCountedPtr();
}

int32_t GJobState::IsAbortRequested() { return fAbortRequested; }
// Just sets a flag for others to poll through IsAbortRequested. Nothing goes down the chain here,
// unlike in Abort, and InvalidateMediaCache clears the flag.
void GJobState::RequestAbort() { fAbortRequested = 1; }
RWWString GJobState::GetPortName() { return fOutputName; }

GDocumentStart* GJobState::CreateDocumentStart(const RWWString& documentName,
                                               const RWWString& outputName) {
  // The page counters are reset before the state is built and the command is made, so the document
  // begins with no page counted.
  fLastScalePage = 0;
  fPageCounter = 0;
  GState* state = BuildDocumentState();
  auto* start = new GDocumentStart(documentName, fJobName, outputName, this, state, nullptr);
  return start;
}

GCommand* GJobState::CreateDocumentEnd() { return new GDocumentEnd(); }

GCommand* GJobState::CreatePageEnd() {
  auto* state = new GState();
  // The page end carries the page's share of the copies, as ResolveCopies wrote it to the page
  // node.
  AddCopyOf(state, PageNode(), kPageCopies);
  auto* end = new GPageEnd(state, nullptr);
  // Zero marks the scaling of the next page as not yet done, which makes SendNoCommand act again.
  if (fResolved.scalingAllowed) fLastScalePage = 0;
  fCurrentFont = kNoFont;
  return end;
}

uint16_t GJobState::SendPendingPageStart() {
  if (!fPageStartPending) return 0;
  // Goes through Send and not Submit, which would find the flag still set and call back here. The
  // flag is cleared whatever the result, so a failed page start is not tried twice.
  uint16_t result = Send(CreatePageStart());
  fPageStartPending = 0;
  fInPage = 1;
  return result;
}

uint16_t GJobState::Submit(GCommand* command) {
  // Takes hold of the command before the checks, so that an early return releases it. Send then
  // adds its own hold.
  GCountedPtr hold(command);
  if (uint16_t status = GetStatus()) return status;
  if (uint16_t pending = SendPendingPageStart()) return pending;
  return Send(static_cast<GCommand*>(hold.Get()));
}

// Hands the abort command straight to the chain: Send would call Abort again if a stage answered
// with an error. The code comes back unchanged, so callers can return the call directly.
uint16_t GJobState::Abort(uint16_t code) {
  if (auto* head = dynamic_cast<GPeripheral*>(GetSettingsTree()))
    head->Process(GCountedPtr(new GJobAbort()));
  fErrorState = kErrorState;
  fSpoolError = 0;
  RemoveSpoolFolder();
  return code;
}

uint16_t GJobState::Send(GCommand* command) {
  // Once the document end is through, the held pages are gone: so is the
  // spool folder (declared first, so it runs after the command is let go).
  struct FolderAtEnd {
    GJobState* job;
    bool end;
    ~FolderAtEnd() {
      if (end) job->RemoveSpoolFolder();
    }
  } atEnd{this, command && command->IsA() == kGDocumentEndID};
  GCountedPtr hold(command);
  auto* head = dynamic_cast<GPeripheral*>(GetSettingsTree());
  if (!head) return Abort(GErrorCommand::kRefused);
  // Cleared before the command goes down, so that a code found afterwards was set by a filter
  // during this very pass.
  fSpoolError = 0;
  GCountedPtr result = head->Process(hold);
  // A spool error comes before whatever the chain answered, and aborts even when there is no
  // result.
  if (fSpoolError) return Abort(fSpoolError);
  if (!result) return 0;
  RWClassID errorId = kGErrorCommandID;
  std::vector<GErrorCommand*> errors;
  // The answer may be an error command itself or a composite with errors inside, so both are
  // collected. An answer without errors counts as success.
  if (result->IsA() == errorId) errors.push_back(static_cast<GErrorCommand*>(result.Get()));
  std::unique_ptr<MPersistentComposite> found(result->FindAllByClass(&errorId));
  if (found)
    for (size_t i = 0; i < found->Children().Entries(); ++i)
      if (auto* e = dynamic_cast<GErrorCommand*>(found->Children().Data()[i].Get()))
        errors.push_back(e);
  if (errors.empty()) return 0;
  uint16_t code = 0;
  // The first code other than 0 wins: codes 0, 12, 7 give 12.
  for (GErrorCommand* e : errors)
    if (e->GetCode() != 0) {
      code = e->GetCode();
      break;
    }
  // An aborted job never answers success, even when the stage that
  // stopped it gave no code.
  return Abort(code != 0 ? code : GErrorCommand::kRefused);
}

// Stores the new count and returns the one that was stored before, or 0 if there was none.
int16_t GJobState::SetCopyCount(int16_t* requested, int16_t* result) {
  MPersistentObject* job = JobNode();
  int16_t previous = 0;
  Value(job, kCopies, previous);
  // No request, or a negative one, means one copy.
  int16_t value = requested ? *requested : 1;
  if (value < 0) value = 1;
  auto* head = dynamic_cast<GPeripheral*>(GetSettingsTree());
  GConfiguration* config = head ? head->GetConfiguration() : nullptr;
  // The printer's range limits the count from above: a request for 500 with a maximum of 99 stores
  // and reports 99. Without a range the count stays as asked.
  if (auto* range = dynamic_cast<GRangeAttribute*>(Find(config, kCopiesRange));
      range && value > range->GetMaximum())
    value = range->GetMaximum();
  if (result) *result = value;
  SetValue(job, kCopies, value);
  // The split on the document and page nodes is derived from the job's count, so it has to be
  // renewed with it.
  ResolveCopies(job, DocumentNode(), PageNode(), DeviceNode());
  return previous;
}

void GJobState::ResolveCopies(MPersistentObject* jobNode, MPersistentObject* documentNode,
                              MPersistentObject* pageNode, MPersistentObject* node365) {
  int16_t copies = 1;
  Value(jobNode, kCopies, copies);
  SetValue(documentNode, kCopies, copies);
  // Decides who repeats. With 3 copies, a device that collates by itself gets 3 document copies
  // and 1 page copy, otherwise 1 and 3. One of the two is kept at 1 so that the counts don't
  // multiply to 9.
  bool deviceRepeats = ValueIs(node365, kCollationUnit, 1) &&
                       (ValueIs(jobNode, kCollate, 1) || ValueIs(node365, kIgnoreCollation, 1));
  SetValue(documentNode, kDocumentCopies, deviceRepeats ? copies : 1);
  SetValue(pageNode, kPageCopies, deviceRepeats ? 1 : copies);
}

uint16_t GJobState::SendDocumentStart() {
  if (!fReady) {
    fErrorState = kErrorState;
    return kNotReady;
  }
  // A chain that has carried a document still holds its state, so it is reset before the next
  // start. The mark is set below even after a failed start, because the stages have seen the
  // command by then.
  if (GetChainUsed())
    if (auto* head = dynamic_cast<GPeripheral*>(GetSettingsTree())) head->ResetState();
  uint16_t result = Send(CreateDocumentStart(fDocumentName, fOutputName));
  SetChainUsed(1);
  if (result != 0) fErrorState = kErrorState;
  fDocumentStarted = 1;
  // The readiness is used up: a second start is refused until the derived class sets it again.
  fReady = 0;
  return result;
}

void GJobState::ReleaseDownloadedFonts() {
  if (fFontTable) fFontTable->Dispose();
}

uint16_t GJobState::SendNoCommand() {
  // Acts once per page where scaling is allowed: equal page numbers mean that this page is done.
  // Going through Submit also sends a page start that is still pending.
  if (fResolved.scalingAllowed && (fLastScalePage == 0 || fLastScalePage != fPageCounter))
    return Submit(new GNoCommand());
  return 0;
}

int32_t GJobState::TestPrintMode(int32_t flag) const {
  // The flag matters in mixed mode alone, where it turns the answer from 1 to 0. Raster answers 1
  // and vector 0 for either flag.
  if (fResolved.printMode == 2) return flag ? 0 : 1;
  return fResolved.printMode == 3 ? 1 : 0;
}

void GJobState::InvalidateMediaCache(const GPrinterKey* key) {
  GSettingsStore::InvalidateMediaCache(key);
  fAbortRequested = 0;
  fCoverOverride = 0;
  if (GetChainUsed()) {
    if (auto* head = dynamic_cast<GPeripheral*>(GetSettingsTree())) head->ResetState();
    SetChainUsed(0);
  }
  // Has to come before the resets below, since resolving carries scaling and colour as gray over
  // from the previous settings. Zeroed afterwards, they give the next resolve a clean start.
  ResolveJobSettings();
  fReady = 0;
  fDocumentStarted = 0;
  fDocumentName = RWWString();
  fOutputName = RWWString();
  fResolved.scalingAllowed = 0;
  fPageScaled = 0;
  fResolved.colorAsGray = 0;
  // The derived class still exists here, so the old table may ask it for the job id. The new job
  // gets a table with no fonts recorded from the last one.
  DestroyFontTable(true);
  fFontTable = std::make_unique<GFontDownloadTable>(this);
  fDocumentState.Release();
}

void GJobState::ReleaseJobResources() {
  // Lets go of what belongs to the job but leaves the resolved settings and the chain mark alone.
  // Those wait for InvalidateMediaCache.
  RemoveSpoolFolder();
  ClearDrawingState();
  fErrorState = 0;
  fJobValue = 0;
  DestroyFontTable(true);
  fDocumentState.Release();
}

void GJobState::TransferJobInformation(MPersistentObject* target, MPersistentObject* source) {
  MPersistentObject* to = Child(target, kDocumentSettings);
  MPersistentObject* from = Child(source, kDocumentSettings);
  if (!to || !from) return;
  for (uint32_t key : {kUserAccount, kJobAccount2, kJobAccount3, kHostName, kHostComment,
                       kDocumentName, kJobAccount5}) {
    // Takes the attribute out of the source, so it moves and is not copied. One that the source
    // lacks leaves the target's own value in place.
    MPersistentObject* moved = from->RemoveDescendantByKey(&key);
    if (!moved) continue;
    // The old attribute goes first, so that the target does not end up with two children under one
    // key.
    Destroy(to, key);
    to->AddChild(moved);
  }
}

void GJobState::ReloadJobSettings() {
  MPersistentObject* settings = GetJobSettings();
  if (!settings) return;
  // The three nodes are removed before the current settings are assigned. The device node is not
  // in this list.
  for (uint32_t key : {kDocumentSettings, kPageSettings, kJobNode})
    DestroyOwned(settings->RemoveDescendantByKey(&key));
  auto* target = dynamic_cast<GAttribute*>(settings);
  auto* current = dynamic_cast<GAttribute*>(GetCurrentSettings());
  if (target && current) target->Assign(current);
  // The nodes are looked up again here because the assignment may have brought new ones, whose
  // copy split has to be worked out afresh.
  ResolveCopies(JobNode(), DocumentNode(), PageNode(), DeviceNode());
}
