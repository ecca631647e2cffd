// The spooling filters' shared handling.
#include "framework/pipeline/filters/spoolingfilter.h"

#include "framework/object/paper/mediapool.h"
#include "framework/pipeline/chain/settinglookup.h"
#include "framework/pipeline/chain/state.h"
#include "framework/pipeline/commands/cmdcomposite.h"
#include "framework/pipeline/commands/cmdondisk.h"
#include "framework/pipeline/commands/command.h"

GSpoolingFilter::GSpoolingFilter(const char16_t* pageExtension, const char16_t* fontExtension)
    : fSpool(pageExtension, fontExtension) {}

// The copy takes over the two extensions and starts with an empty spool: no job, no pages and no
// entry in the lock.
GSpoolingFilter::GSpoolingFilter(const GSpoolingFilter& other)
    : GPeripheral(other),
      fSpool(other.fSpool.GetPageExtension().data(), other.fSpool.GetFontExtension().data()) {}

GCommandComposite* GSpoolingFilter::GetOutput() const {
  return dynamic_cast<GCommandComposite*>(fOutput.Get());
}

// Graphics match by kind, so derived classes count too; the null command has to match exactly.
// What matches goes into the page file without reaching a handler.
bool GSpoolingFilter::IsSpooled(const GCommand& command) const {
  return command.IsKindOf(kGGraphicID) || command.IsA() == kGNullCommandID;
}

// Leaves the spool lock as well, through DropAll. Once disabled, the filter passes later commands
// through unchanged.
void GSpoolingFilter::Clear() {
  fSpool.DropAll();
  fOutput.Release();
  SetEnabled(false);
}

void GSpoolingFilter::StartOutput(GCommand* first) {
  auto* output = new GCommandComposite();
  if (first) output->AddChild(first);
  fOutput = GCountedPtr(output);
}

void GSpoolingFilter::AddToOutput(const GCountedPtr& command) {
  // A command that arrives while there is no output is dropped without an error.
  if (GCommandComposite* output = GetOutput(); output && command) output->AddChild(command.Get());
}

GCountedPtr GSpoolingFilter::ProcessHolding(const GCountedPtr& command, bool walk) {
  auto* cmd = dynamic_cast<GCommand*>(command.Get());
  // A bare null command is passed on here, before Handle could spool it.
  if (!cmd || cmd->IsA() == kGNullCommandID || !IsEnabled()) return command;
  const RWClassID id = cmd->IsA();
  // This test must come before the general one for composites, which would otherwise take the
  // plain composite too, even with walk set.
  if (id == kGCommandCompositeID && walk) return Walk(command);
  if (id == kGNoCommandID || id == kGErrorCommandID) return command;
  if (cmd->AsComposite()) return ProcessComposite(command);
  return Handle(command);
}

GCountedPtr GSpoolingFilter::Handle(const GCountedPtr& command) {
  auto* cmd = dynamic_cast<GCommand*>(command.Get());
  if (!cmd) return command;
  if (IsSpooled(*cmd)) {
    if (!fSpool.Spool(command)) {
      // A page that could not be written makes the rest of the document useless, so pages, output
      // and lock are given up before the error goes out.
      Clear();
      return kvspool::Error(kvspool::kSpoolError, command);
    }
  } else if (uint16_t code = Dispatch(command)) {
    return kvspool::Error(code, command);
  }
  // A handler may have switched the filter off during Dispatch; the command then goes on to the
  // next stage.
  if (!IsEnabled()) return command;
  const RWClassID id = cmd->IsA();
  if (id == kGDocumentEndID || id == kGManualDuplexFirstHalfID) {
    if (!fOutput) return command;
    // The second handle keeps the output alive while the member is emptied, so the next half or
    // document starts without it.
    GCountedPtr output = fOutput;
    fOutput.Release();
    return output;
  }
  // The command is now held in the spool or dealt with by its handler, so an empty command takes
  // its place in the chain.
  uint32_t zero = 0;
  return GCountedPtr(new GNoCommand(&zero));
}

uint16_t GSpoolingFilter::Dispatch(const GCountedPtr& command) {
  auto* cmd = dynamic_cast<GCommand*>(command.Get());
  if (!cmd) return 0;
  // Accept passes on the plain command; a handler that needs the counted handle finds it in
  // fDispatched, which is set for this call only.
  fDispatched = command;
  const uint16_t code = cmd->Accept(this);
  fDispatched.Release();
  return code;
}

namespace kvspool {

GCountedPtr BlankPage(GState* state) {
  uint32_t zero = 0;
  auto* page = new GCommandComposite();
  // A deep copy, so that later changes to the blank page's settings do not reach the page it was
  // modelled on.
  GState* copy = state ? dynamic_cast<GState*>(state->DeepCopy()) : nullptr;
  page->AddChild(new GPageStart(copy, &zero));
  page->AddChild(new GPageEnd(&zero));
  return GCountedPtr(page);
}

GCountedPtr Error(uint16_t code, const GCountedPtr& cause) {
  uint32_t zero = 0;
  return GCountedPtr(new GErrorCommand(code, cause.Get(), &zero));
}

bool IsOnDisk(const MPersistentObject* part) {
  return part && part->IsKindOf(kGCommandCompositeOnDiskID);
}

// Finds the page start and page end in either form of a page, on disk or in memory. Both handles
// stay empty for any other part.
Frame FrameOf(MPersistentObject* part) {
  Frame frame;
  RWClassID startId = kGPageStartID, endId = kGPageEndID;
  if (auto* list = dynamic_cast<GCommandCompositeOnDisk*>(part)) {
    frame.start = list->MatchClassCounted(&startId);
    frame.end = list->MatchClassCounted(&endId);
  } else if (auto* composite = dynamic_cast<GCommandComposite*>(part)) {
    frame.start = GCountedPtr(composite->FindByClass(&startId));
    frame.end = GCountedPtr(composite->FindByClass(&endId));
  }
  return frame;
}

void WriteBackStart(MPersistentObject* part, const GCountedPtr& start) {
  RWClassID startId = kGPageStartID;
  // Does nothing for a composite in memory or an empty start, so callers need not ask which form
  // they have.
  if (auto* list = dynamic_cast<GCommandCompositeOnDisk*>(part); list && start)
    list->ReplaceCountedByClass(&startId, start);
}

void WriteBackFrame(MPersistentObject* part, const Frame& frame) {
  WriteBackStart(part, frame.start);
  RWClassID endId = kGPageEndID;
  if (auto* list = dynamic_cast<GCommandCompositeOnDisk*>(part); list && frame.end)
    list->ReplaceCountedByClass(&endId, frame.end);
}

GCountedPtr PageInProgress(const GCountedPtr& part) {
  auto* page = new GCommandComposite();
  page->AddChild(part.Get());
  return GCountedPtr(page);
}

// Lists the children in order as counted handles, so they stay alive if the composite changes or
// goes away. Anything but a composite gives an empty list.
std::vector<GCountedPtr> PartsOf(const GCountedPtr& command) {
  std::vector<GCountedPtr> parts;
  if (auto* composite = dynamic_cast<GCommandComposite*>(command.Get())) {
    const auto& children = composite->List().Children();
    for (size_t i = 0; i < children.Entries(); ++i) parts.push_back(children.Data()[i]);
  }
  return parts;
}

void UnloadList(MPersistentObject* part) {
  // A list that has failed is not unloaded again; its error stays for the caller to see.
  if (auto* list = dynamic_cast<GCommandCompositeOnDisk*>(part); list && !list->HasError())
    list->Unload();
}

int16_t ValueOr(MPersistentObject* node, uint32_t key, int16_t fallback) {
  int16_t v = fallback;
  return kvsettings::Value(node, key, v) ? v : fallback;
}

int16_t ConfigValueOr(MPersistentObject* configuration, uint32_t key, int16_t fallback) {
  const GValueAttribute* v = kvsettings::FoundValue(configuration, key);
  // A stored 0 is returned as 0; the fallback stands in only when no value is found.
  return v ? v->GetValue() : fallback;
}

// Adds 180 degrees modulo 360, so two turns restore the start. Other values come back unchanged,
// including a fallback such as -1 from ValueOr.
int16_t TurnHalf(int16_t o) {
  switch (o) {
    case 0:
      return 180;
    case 90:
      return 270;
    case 180:
      return 0;
    case 270:
      return 90;
    default:
      return o;
  }
}

RWCString MediumText(GState* state) {
  // A missing child or one that is not a GMedia gives an empty text.
  auto* medium = dynamic_cast<GMedia*>(kvsettings::Child(state, 259));
  return medium ? medium->GetSecondText() : RWCString();
}

}  // namespace kvspool
