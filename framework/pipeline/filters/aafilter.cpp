// The extension event filters.
#include "framework/pipeline/filters/aafilter.h"

#include "framework/pipeline/commands/command.h"
#include "framework/pipeline/job/jobstate.h"
#include "framework/pipeline/store/extmgr.h"

// Hands document and page events to the extension manager of the current job and passes on what it
// answers. A document start supplies the borrowed job state and manager; later page events go
// through PageEvent, where 0 or 1 tells the manager which filter is asking. Without a manager, or
// when it gives no answer, the incoming command goes on as it came. GAAFilter2 also opens on-disk
// page lists, so it has a Process of its own.
KV_DEFINE_PERSISTENT(GAAFilter1)
KV_DEFINE_PERSISTENT(GAAFilter2)

bool GAAFilter1::IsKindOf(RWClassID id) const {
  return id == kGAAFilter1ID || id == kGPeripheralID || id == kGAttributeID ||
         id == kMPersistentObjectID;
}
bool GAAFilter2::IsKindOf(RWClassID id) const {
  return id == kGAAFilter2ID || id == kGPeripheralID || id == kGAttributeID ||
         id == kMPersistentObjectID;
}

// The size must agree with the empty save and restore functions below: a byte written but not
// counted here would upset whatever is stored next.
RWspace GAAFilterBase::BinaryStoreSize() const { return 0; }
void GAAFilterBase::RestoreFromStream(RWvistream&) {}
void GAAFilterBase::RestoreFromFile(RWFile&) {}
void GAAFilterBase::SaveToStream(RWvostream&) const {}
void GAAFilterBase::SaveToFile(RWFile&) const {}
void GAAFilterBase::SetAttribute(GState*) {}
uint32_t GAAFilterBase::GetProcessingFlags() { return 0; }

// The cast is unchecked, so callers test for kGDocumentStartID first. The manager is cleared
// before the job state is asked, so a document without a job does not keep the previous one's
// manager.
void GAAFilterBase::TakeJobOf(MPersistentObject* documentStart) {
  fJobState = static_cast<GDocumentStart*>(documentStart)->GetJobState();
  fManager = nullptr;
  if (fJobState) fManager = fJobState->GetExtensionManager();
}

// Whatever is not a page start is reported as a page end, so callers pass in these two classes and
// no others.
GCountedPtr GAAFilterBase::PageEvent(const GCountedPtr& command, int which) {
  if (!fManager) return command;
  GCountedPtr result = command->IsA() == kGPageStartID ? fManager->OnPageStart(command, which)
                                                       : fManager->OnPageEnd(command, which);
  return result ? result : command;
}

GCountedPtr GAAFilter1::Handle(const GCountedPtr& command) {
  if (!command) return command;
  switch (command->IsA()) {
    case kGDocumentStartID:
      TakeJobOf(command.Get());
      if (GExtensionManager* manager = GetExtensionManager()) manager->OnDocumentStart(command);
      return command;
    case kGPageStartID:
    case kGPageEndID:
      return PageEvent(command, 0);
    default:
      return command;
  }
}

GCountedPtr GAAFilter2::Handle(const GCountedPtr& command) {
  if (!command) return command;
  switch (command->IsA()) {
    case kGDocumentStartID:
      // The start is used to find the manager but not reported, because GAAFilter1 already reports
      // it.
      TakeJobOf(command.Get());
      return command;
    case kGDocumentEndID:
      if (GExtensionManager* manager = GetExtensionManager()) manager->OnDocumentEnd(command);
      return command;
    case kGPageStartID:
    case kGPageEndID:
      return PageEvent(command, 1);
    default:
      return command;
  }
}

GCountedPtr GAAFilter2::Process(const GCountedPtr& command) {
  auto* cmd = command ? dynamic_cast<GCommand*>(command.Get()) : nullptr;
  if (!cmd || !IsEnabled()) return command;
  // The mark is cleared first and set again further down when a part of a stored list has been
  // written back.
  cmd->SetChangedByProcessing(0);
  switch (cmd->IsA()) {
    case kGCommandCompositeID:
      return ProcessComposite(command);
    case kGCommandCompositeOnDiskID: {
      // Only the page frame and the document end are fetched; the page's
      // graphics stay on disk.
      for (RWClassID id :
           {RWClassID(kGPageStartID), RWClassID(kGPageEndID), RWClassID(kGDocumentEndID)}) {
        // Read in place: a find would take it out, and the replace below
        // would then miss it.
        GCountedPtr stored = cmd->MatchClassCounted(&id);
        if (!stored) continue;
        GCountedPtr replaced = Handle(stored);
        cmd->ReplaceCountedByClass(&id, replaced);
        cmd->SetChangedByProcessing(1);
      }
      return command;
    }
    case kGDocumentStartID:
    case kGDocumentEndID:
    case kGPageStartID:
    case kGPageEndID:
      return Handle(command);
    default:
      return command;
  }
}
