// The peripheral's processing of commands and its default handlers.
#include <memory>

#include "framework/pipeline/chain/outputport.h"
#include "framework/pipeline/chain/peripheral.h"
#include "framework/pipeline/chain/state.h"
#include "framework/pipeline/commands/command.h"
#include "framework/pipeline/gstate/transform.h"

namespace {
// Takes a command through a single peripheral. A composite command is opened and its parts are
// processed one after another by the same method; a simple one first has its state bundle merged
// into the current state, then the changed attributes of that group are offered to the peripheral,
// and last the command itself is. No-commands and errors, which this test picks out, skip those
// steps and are returned as they are. A changed-by-processing flag carries the news of a replaced
// part up through nested composites. The default handlers do nothing except for the document, page
// and abort transitions.
bool IsPassedUntouched(const MPersistentObject* command) {
  RWClassID id = command->IsA();
  return id == kGNoCommandID || id == kGErrorCommandID;
}
}  // namespace

GCountedPtr GPeripheral::Process(const GCountedPtr& command) {
  GCountedPtr result(command);
  auto* cmd = dynamic_cast<GCommand*>(result.Get());
  // Anything that is not a command, null included, comes back unchanged, as does every command
  // while the peripheral is disabled.
  if (!cmd || !IsEnabled()) return result;
  // The flag is cleared before any work, so that if it is set afterwards the change came from this
  // pass.
  cmd->SetChangedByProcessing(0);
  if (cmd->AsComposite()) {
    result = ProcessComposite(result);
    // The result may now be the error of a failed part instead of the composite, so the command
    // pointer has to be fetched again.
    cmd = dynamic_cast<GCommand*>(result.Get());
    if (!cmd) return result;
  }
  // A command that is still a composite stops here: its parts have each been handled, and handling
  // the whole would do the work twice.
  if (!cmd->AsComposite() && !IsPassedUntouched(cmd)) {
    if (GState* bundle = cmd->PeekState()) {
      // The bundle is kept alive by the command while the state shares it.
      uint32_t key = bundle->GetKey();
      // The order matters: the bundle enters the state, its changed attributes are sent, and only
      // then is the command handled, so a drawing finds its own attributes in force.
      SetAttribute(bundle);
      FlushAttributeGroup(key);
    }
    result = Handle(result);
  }
  return result;
}

GCountedPtr GPeripheral::Handle(const GCountedPtr& command) {
  auto* cmd = dynamic_cast<GCommand*>(command.Get());
  if (!cmd) return command;
  // Zero from Accept counts as a refusal, and an error command made from the refused one takes its
  // place.
  if (cmd->Accept(this) != 0) return command;
  // A refusal must reach the job state as a failure, so its code is never 0.
  return GCountedPtr(new GErrorCommand(GErrorCommand::kRefused, cmd, nullptr));
}

GCountedPtr GPeripheral::ProcessComposite(const GCountedPtr& command) {
  auto* composite = dynamic_cast<GCommand*>(command.Get());
  if (!composite || !composite->AsComposite()) return command;
  const bool onDisk = composite->IsKindOf(kGCommandCompositeOnDiskID);
  std::unique_ptr<GIterator> it = composite->CreateIterator();
  // Enabled is asked before each step, so a part that switches the peripheral off leaves the
  // remaining parts unprocessed and unchanged.
  while (IsEnabled() && it->Next()) {
    GCountedPtr part = onDisk ? it->CurrentCounted() : GCountedPtr(it->Current());
    if (!part) continue;
    GCountedPtr result = Process(part);
    // A null result doesn't delete the part; it stays in the composite as it was.
    if (!result) continue;
    // The part failed: stop here, and hand its error on in place of the
    // composite so that the job state hears of it.
    if (result->IsA() == kGErrorCommandID) return result;
    auto* resultCommand = dynamic_cast<GCommand*>(result.Get());
    // A part altered in place is still the same object, so the flag is needed beside the pointer
    // test. For example, a nested composite returns itself with the flag set after one of its
    // parts was replaced, and is then stored again at this level.
    bool changed = result.Get() != part.Get() || part->IsNotEqualTo(result.Get()) ||
                   (resultCommand && resultCommand->IsChangedByProcessing());
    if (!changed) continue;
    // The flag is cleared before storing so that the kept part doesn't carry this pass's mark.
    if (resultCommand) resultCommand->SetChangedByProcessing(0);
    if (onDisk) {
      // An on-disk composite is read and written back through counted references; the in-memory
      // one takes the plain pointer.
      it->ReplaceCurrentCounted(result);
    } else {
      it->ReplaceCurrent(result.Get());
    }
    // Tells the caller, which may be this method one level up, that the contents differ although
    // the same object is returned.
    composite->SetChangedByProcessing(1);
  }
  return command;
}

// An existing group with the bundle's key takes over its contents; otherwise the bundle itself
// becomes that group in the current state. Without a bundle or a current state nothing happens.
void GPeripheral::SetAttribute(GState* bundle) {
  if (!bundle) return;
  GState* group = FindAttributeGroup(bundle->GetKey());
  if (group) {
    group->Merge(bundle);
  } else if (GState* current = GetCurrentState()) {
    current->AddChild(bundle);
  }
}

namespace {
void OfferIfChanged(GCountedPtr& child, void* user) {
  // Children that are not attributes, and attributes without a change, are passed over. The cast
  // back is valid because the untyped pointer was made from a GPeripheral pointer; passing a
  // pointer of another type would break it.
  auto* attribute = dynamic_cast<GAttribute*>(child.Get());
  if (attribute && attribute->IsChanged()) attribute->Accept(static_cast<GPeripheral*>(user));
}
}  // namespace

void GPeripheral::FlushAttributeGroup(uint32_t key) {
  GState* group = FindAttributeGroup(key);
  if (!group) return;
  // Only the graphics group has this dependence on order; the attributes of other groups go out in
  // child order.
  if (key == kGraphicsGroupKey) {
    RWClassID transformId = kGTransformAttributeID;
    auto* transform = dynamic_cast<GTransformAttribute*>(group->FindByClass(&transformId));
    if (transform && transform->IsChanged()) {
      // A new transform makes every graphics attribute be sent again after it.
      transform->Accept(this);
      // This marks the transform along with the rest, so its flag is cleared right after;
      // otherwise the walk below would send it a second time. With a changed transform and an
      // unchanged pen, the transform goes first and the pen follows it.
      group->MarkChangedDeep();
      transform->SetChanged(0);
    }
  }
  group->ForEachChild(&OfferIfChanged, this);
}

// The handlers: nothing but the document and page transitions.
uint16_t GPeripheral::DrawArc(GGraphic*) { return 0; }
uint16_t GPeripheral::DrawChord(GGraphic*) { return 0; }
uint16_t GPeripheral::DrawEllipse(GEllipseGraphic*) { return 0; }
uint16_t GPeripheral::EndStream(GCommand*) { return 0; }
uint16_t GPeripheral::DrawPath(GPathGraphic*) { return 0; }
uint16_t GPeripheral::DrawPie(GGraphic*) { return 0; }
uint16_t GPeripheral::DrawPolyBezier(GPolyBezierGraphic*) { return 0; }
uint16_t GPeripheral::DrawPolyBezierTo(GPolyBezierToGraphic*) { return 0; }
uint16_t GPeripheral::DrawPolyline(GPolyLineGraphic*) { return 0; }
uint16_t GPeripheral::DrawPolylineTo(GPolyLineToGraphic*) { return 0; }
uint16_t GPeripheral::DrawPolygon(GPolygonGraphic*) { return 0; }
uint16_t GPeripheral::DrawRectangle(GRectangleGraphic*) { return 0; }
uint16_t GPeripheral::DrawRaster(GRasterGraphic*) { return 0; }
uint16_t GPeripheral::DrawRoundRect(GGraphic*) { return 0; }
uint16_t GPeripheral::FillScanLines(GGraphic*) { return 0; }
uint16_t GPeripheral::BeginStream(GCommand*) { return 0; }
uint16_t GPeripheral::DrawTextString(GTextStringGraphic*) { return 0; }
uint16_t GPeripheral::DownloadFace(GDownloadFace*) { return 0; }

// The four transitions fit together: document start leads to the document state, page start to the
// page state, page end back to the document state and document end to idle. An override that
// doesn't call these must make the transition itself.
uint16_t GPeripheral::StartDocument(GDocumentStart*) {
  EnterDocumentState();
  return 0;
}
uint16_t GPeripheral::EndDocument(GDocumentEnd*) {
  EnterIdleState();
  return 0;
}
uint16_t GPeripheral::ManualDuplexFirstHalf(GManualDuplexFirstHalf*) { return 0; }
uint16_t GPeripheral::StartPage(GPageStart*) {
  EnterPageState();
  return 0;
}
uint16_t GPeripheral::EndPage(GPageEnd*) {
  // Back to the document state rather than idle, since more pages may follow.
  EnterDocumentState();
  return 0;
}
uint16_t GPeripheral::AbortJob(GJobAbort*) {
  // An abort may come during a page or between pages, and leads straight to idle either way.
  EnterIdleState();
  GOutputPort* channel = GetOutputChannel();
  // The condition covers both tests: the port is shut only when it is owned and present, and its
  // code is returned. A port that belongs to someone else stays open, and the result is 0.
  return OwnsOutputChannel() && channel ? channel->Shut() : 0;
}
uint16_t GPeripheral::HandleError(GErrorCommand*) { return 0; }
uint16_t GPeripheral::PassThrough(GPassThroughCommand*) { return 0; }
uint16_t GPeripheral::DownloadHeader(GDownloadHeaderCommand*) { return 0; }
uint16_t GPeripheral::DrawText(GTextGraphic*) { return 0; }
uint16_t GPeripheral::ReservedHandler(GCommand*) { return 0; }

// The attribute handlers ignore their argument by default; the value is still in the current
// state, where SetAttribute put it before the flush.
uint16_t GPeripheral::SetBrush(GBrush*) { return 0; }
uint16_t GPeripheral::SetCap(GCap*) { return 0; }
uint16_t GPeripheral::ClipToPage(GClipToPage*) { return 0; }
uint16_t GPeripheral::ClipToPath(GClipToPath*) { return 0; }
uint16_t GPeripheral::ClipToRectangle(GClipToRectangle*) { return 0; }
uint16_t GPeripheral::ClipToSingleRectangle(GClipToSingleRectangle*) { return 0; }
uint16_t GPeripheral::SetColorMap(GColorMap*) { return 0; }
uint16_t GPeripheral::SetDashedPen(GDashedPen*) { return 0; }
uint16_t GPeripheral::SetFillMode(GFillMode*) { return 0; }
uint16_t GPeripheral::SetHalftone(GHalftone*) { return 0; }
uint16_t GPeripheral::SetHalftoneEnhanced(GHalftoneEnhanced*) { return 0; }
uint16_t GPeripheral::SetNeutralGrays(GNeutralGrays*) { return 0; }
uint16_t GPeripheral::SetEdgeControl(GEdgeControl*) { return 0; }
uint16_t GPeripheral::SetSRGBColor(GSRGBColor*) { return 0; }
uint16_t GPeripheral::SetSRGBExtension(GSRGBExtension*) { return 0; }
uint16_t GPeripheral::SetTintwise(GAttribute*) { return 0; }
uint16_t GPeripheral::SetJoint(GJoint*) { return 0; }
uint16_t GPeripheral::SetMiterJoint(GMiterJoint*) { return 0; }
uint16_t GPeripheral::SetNoBrush(GNoBrush*) { return 0; }
uint16_t GPeripheral::SetNoPen(GNoPen*) { return 0; }
uint16_t GPeripheral::SetPen(GPen*) { return 0; }
uint16_t GPeripheral::SetRasterOperation(GRasterOperation*) { return 0; }
uint16_t GPeripheral::SetValueAttribute(GValueAttribute*) { return 0; }
uint16_t GPeripheral::SetStringAttribute(GStringAttribute*) { return 0; }
uint16_t GPeripheral::SetEnumAttribute(GEnumAttribute*) { return 0; }
uint16_t GPeripheral::SetRangeAttribute(GRangeAttribute*) { return 0; }
uint16_t GPeripheral::HandleSaltor(GSaltor*) { return 0; }
uint16_t GPeripheral::HandlePcl5e(GPcl5e*) { return 0; }
uint16_t GPeripheral::HandlePostScript(GPostScript*) { return 0; }
uint16_t GPeripheral::HandlePJL(GPJL*) { return 0; }
uint16_t GPeripheral::SetMedia(GMedia*) { return 0; }
uint16_t GPeripheral::SetTray(GTray*) { return 0; }
// Although this does nothing, a changed transform still makes FlushAttributeGroup offer the whole
// graphics group again.
uint16_t GPeripheral::SetTransform(GTransformAttribute*) { return 0; }
