// The copy-page and back-cover filters.
#include "framework/pipeline/filters/copypagefilter.h"

#include <algorithm>

#include "framework/object/paper/mediapool.h"
#include "framework/object/settings/association.h"
#include "framework/object/settings/binarydata.h"
#include "framework/object/settings/settingkeys.h"
#include "framework/pipeline/chain/pipeio.h"
#include "framework/pipeline/chain/settinglookup.h"
#include "framework/pipeline/chain/state.h"
#include "framework/pipeline/commands/cmdcomposite.h"
#include "framework/pipeline/commands/cmdondisk.h"
#include "framework/pipeline/commands/command.h"
#include "framework/pipeline/filters/filterstate.h"
#include "framework/pipeline/job/jobstate.h"
#include "platform/rw/rwfile.h"
#include "platform/rw/vstream.h"

using namespace kvkeys;

namespace {
// Makes page copies by repeating held pages, and adds a back cover at the end of a document.
// GCopyPageFilter decides in StartDocument whether it runs, holds pages with their repeats, and
// releases them through EmitHeld at the document end or the manual duplex first half; Walk does
// the same for a document that arrives as one composite. GBackCoverFilter holds no pages: it
// follows the page starts, keeping the last state and the side reached, and builds the cover when
// the end arrives.
constexpr uint32_t kBackCoverMode = 920;
constexpr uint32_t kBackCoverTray = 921;
constexpr uint32_t kBackCoverMedium = 973;
}  // namespace

// --- GCopyPageFilter ----------------------------------------------------------

KV_DEFINE_PERSISTENT(GCopyPageFilter)
KV_DEFINE_ISKINDOF(GCopyPageFilter, GPeripheral)
KV_SPOOL_FILTER_VERSION_PART(GCopyPageFilter)

GCopyPageFilter::GCopyPageFilter() : GSpoolingFilter(u".cpg", u".cft") {}
GCopyPageFilter::GCopyPageFilter(const uint32_t* key) : GCopyPageFilter() {
  if (key) SetKey(*key);
}
GCopyPageFilter::GCopyPageFilter(const GCopyPageFilter& other) : GSpoolingFilter(other) {}

void GCopyPageFilter::Clear() {
  GSpoolingFilter::Clear();
  fExtra = 0;
  fSplit = 0;
  fCopies = 1;
}

uint16_t GCopyPageFilter::StartDocument(GDocumentStart* command) {
  GPeripheral::StartDocument(command);
  GState* bundle = command->PeekState();
  if (!bundle) return 0;
  GJobState* job = command->GetJobState();
  GConfiguration* config = job ? job->GetConfiguration() : nullptr;
  int16_t temperature = 0, copies = 0, deviceCopies = 0;
  bool runs = kvsettings::Value(bundle, kTemperature, temperature);
  if (runs) {
    // The temperature number is looked up in the configuration's list of names. A missing list or
    // entry counts as not being LOW, and the filter stays off.
    auto* names = dynamic_cast<MAssociationList*>(kvsettings::Child(config, kTemperatureNames));
    uint32_t zero = 0;
    GValueAttribute probe(temperature, &zero);
    auto* name = names ? dynamic_cast<GSelectionString*>(names->FindValue(&probe)) : nullptr;
    runs = name && name->GetText() == RWCString("LOW");
  }
  // With 3 copies and 1 document copy the filter runs; with 3 and 3, or with a single copy, it
  // does not.
  runs = runs && kvsettings::Value(bundle, kCopies, copies) &&
         kvsettings::Value(bundle, kDocumentCopies, deviceCopies) && copies > 1 &&
         copies != deviceCopies;
  if (!runs) {
    SetEnabled(false);
    return 0;
  }
  fCopies = copies;
  // The filter repeats the pages itself, so the count in the state drops to 1; left at 3, it would
  // ask for three copies of pages already repeated three times.
  kvsettings::SetValue(bundle, kCopies, 1);
  if (GValueAttribute* page = kvsettings::ValueAt(bundle, kPageCopies)) page->SetValue(1);
  SetEnabled(true);
  fRunning = 1;
  fPageCount = 0;
  fSpool.DropAll();
  fOutput.Release();
  fSpool.Prepare(command);
  StartOutput(command);
  return 0;
}

// Reads the count and resets it to 1 in the state, so a second call on the same state no longer
// finds it. Zero or less is returned as it stands, which is why callers test for more than 1.
int16_t GCopyPageFilter::CopiesOf(GState* state, int16_t current) const {
  GValueAttribute* v = kvsettings::ValueAt(state, kPageCopies);
  if (!v) return current;
  const int16_t copies = v->GetValue();
  if (copies > 1) v->SetValue(1);
  return copies;
}

uint16_t GCopyPageFilter::StartPage(GPageStart* command) {
  GPeripheral::StartPage(command);
  fSpool.Enter();
  ++fPageCount;
  GState* state = command->PeekState();
  // The callback takes the page's own copy count out of its state. A count above 1 becomes
  // fCopies, which also holds for later pages, and goes back in as 1; a smaller one is discarded.
  // The value can be found only when there is a state, so AddChild has one to work on.
  uint16_t code = fSpool.Open(GCountedPtr(command), fPageCount, [&] {
    uint32_t key = kPageCopies;
    MPersistentObject* removed = state ? state->RemoveDescendantByKey(&key) : nullptr;
    auto* value = dynamic_cast<GValueAttribute*>(removed);
    if (value && value->GetValue() > 1) {
      fCopies = value->GetValue();
      value->SetValue(1);
      state->AddChild(value);
    } else {
      kvfilters::Dispose(removed);
    }
  });
  if (code) {
    Clear();
    return code;
  }
  fSpool.Leave();
  return 0;
}

uint16_t GCopyPageFilter::EndPage(GPageEnd* command) {
  GPeripheral::EndPage(command);
  fSpool.Enter();
  const int16_t copies = CopiesOf(command->PeekState(), fCopies);
  const uint32_t times = copies > 1 ? static_cast<uint32_t>(copies) : 1;
  uint16_t code = fSpool.Close(GCountedPtr(command), times);
  // The page itself was counted in StartPage, so three copies add two here.
  if (code == 0) fExtra += times - 1;
  if (code) {
    Clear();
    return code;
  }
  fSpool.Leave();
  return 0;
}

// Two pages of three copies give 2 + 4 = 6 entries. The total is stored as the page count, so the
// first half must zero fExtra afterwards or the repeats would count twice. If two more such pages
// follow the split, the total is 8 + 4 = 12 and output starts at entry 6, as the first half is
// still held.
void GCopyPageFilter::EmitHeld() {
  const uint32_t total = fPageCount + fExtra;
  fPageCount = total;
  std::vector<GCountedPtr>& held = fSpool.Held();
  const size_t end = std::min<size_t>(total, held.size());
  for (size_t i = fSplit ? total / 2 : 0; i < end; ++i) AddToOutput(held[i]);
}

uint16_t GCopyPageFilter::ManualDuplexFirstHalf(GManualDuplexFirstHalf*) {
  if (!fOutput) return 0;
  EmitHeld();
  AddToOutput(fDispatched);
  // Set after EmitHeld, so that the first half starts from entry 0.
  fSplit = 1;
  fExtra = 0;
  return 0;
}

uint16_t GCopyPageFilter::EndDocument(GDocumentEnd* command) {
  GPeripheral::EndDocument(command);
  // The second half goes into a fresh output that has no document start.
  if (fSplit) StartOutput(nullptr);
  if (fOutput) {
    EmitHeld();
    AddToOutput(GCountedPtr(command));
    fSpool.ForgetJob();
    fSpool.Held().clear();
    fRunning = 0;
  }
  fExtra = 0;
  fSplit = 0;
  fFirstHalfSeen = 0;
  fCopies = 1;
  return 0;
}

uint16_t GCopyPageFilter::AbortJob(GJobAbort* command) {
  GPeripheral::AbortJob(command);
  Clear();
  fRunning = 0;
  fFirstHalfSeen = 0;
  fCopies = 1;
  return 0;
}

GCountedPtr GCopyPageFilter::Process(const GCountedPtr& command) {
  return ProcessHolding(command, !fRunning || fFirstHalfSeen);
}

// An upstream filter's whole document: the pages are held from the parts.
GCountedPtr GCopyPageFilter::Walk(const GCountedPtr& command) {
  GCountedPtr answer = command;
  GCountedPtr page;  // a page whose end is still to come
  // Counts like StartPage and EndPage: one page, with its repeats as extras. The number of times
  // must be at least 1, or the subtraction would wrap.
  auto holdPage = [&](const GCountedPtr& p, uint32_t times) {
    ++fPageCount;
    for (uint32_t i = 0; i < times; ++i) fSpool.Hold(p);
    fExtra += times - 1;
  };
  for (const GCountedPtr& part : kvspool::PartsOf(command)) {
    // A document start may switch the filter off; the walk then ends and the whole command is
    // returned as it came.
    if (!IsEnabled()) break;
    auto* p = dynamic_cast<GCommand*>(part.Get());
    if (!p) continue;
    const RWClassID id = p->IsA();
    const bool list = id == kGCommandCompositeOnDiskID;
    if (id == kGCommandCompositeID || list) {
      if (!fRunning) {
        answer = ProcessComposite(part);
        continue;
      }
      kvspool::Frame frame = kvspool::FrameOf(p);
      if (frame.start) {
        int16_t copies = CopiesOf(kvfilters::StateOf(frame.start), fCopies);
        if (frame.end) copies = CopiesOf(kvfilters::StateOf(frame.end), fCopies);
        // Reading the counts reset them to 1 in the frame, and a list on disk needs that written
        // back before it is unloaded.
        if (list) kvspool::WriteBackFrame(p, frame);
        if (frame.end)
          holdPage(part, copies > 1 ? static_cast<uint32_t>(copies) : 1);
        else
          page = kvspool::PageInProgress(part);
      } else if (page) {
        static_cast<GCommandComposite*>(page.Get())->AddChild(part.Get());
        if (frame.end) {
          holdPage(page, 1);
          page.Release();
        } else if (!list) {
          answer = ProcessComposite(part);
        }
      }
      if (list) kvspool::UnloadList(p);
    } else if (id == kGDocumentStartID) {
      // The answer is not used, because the document's output comes with its end or its first
      // half.
      Handle(part);
    } else if (id == kGDocumentEndID || id == kGJobAbortID) {
      answer = Handle(part);
    } else if (id == kGManualDuplexFirstHalfID) {
      answer = Handle(part);
      fFirstHalfSeen = 1;
    }
  }
  return answer;
}

// --- GBackCoverFilter ---------------------------------------------------------

KV_DEFINE_PERSISTENT(GBackCoverFilter)
KV_DEFINE_ISKINDOF(GBackCoverFilter, GPeripheral)
KV_SPOOL_FILTER_VERSION_PART(GBackCoverFilter)

GBackCoverFilter::GBackCoverFilter(const uint32_t* key) {
  if (key) SetKey(*key);
}
// Just the peripheral part is copied; the cover settings and the last page state start out empty.
GBackCoverFilter::GBackCoverFilter(const GBackCoverFilter& other) : GPeripheral(other) {}

uint16_t GBackCoverFilter::StartDocument(GDocumentStart* command) {
  GPeripheral::StartDocument(command);
  GState* bundle = command->PeekState();
  GJobState* job = command->GetJobState();
  GConfiguration* config = job ? job->GetConfiguration() : GetConfiguration();
  fPrinterPads = kvspool::ConfigValueOr(config, kManualDuplex, 0) != 0 &&
                 kvsettings::Find(config, kManualDuplexLine) != nullptr;
  fMode = kvspool::ValueOr(bundle, kBackCoverMode, 0);
  // Mode 2 needs both a tray and a medium from the settings; if either is missing, there is no
  // cover. Mode 1 takes them from the first page instead.
  if (fMode == 2) {
    RWCString name;
    if (kvsettings::Value(bundle, kBackCoverTray, fCoverTray) &&
        kvsettings::Text(bundle, kBackCoverMedium, name))
      fCoverMedium = name;
    else
      fMode = 0;
  }
  if (fMode == 0) {
    SetEnabled(false);
    return 0;
  }
  fDuplex = kvspool::ValueOr(bundle, kDuplex, 0);
  fSideCount = 0;
  fLastPaperId = 0;
  fLastSource = 0;
  fLastMedium = RWCString();
  SetEnabled(true);
  return 0;
}

void GBackCoverFilter::PageStart(GCommand* command) {
  ++fSideCount;
  GState* state = command->PeekState();
  // Kept before the early return below, because DocumentEnd needs the state even if the page names
  // no medium or source.
  fLastPageState = GCountedPtr(state);
  auto* medium = dynamic_cast<GMedia*>(kvsettings::Child(state, kMedium));
  int16_t source = 0;
  if (!medium || !kvsettings::Value(state, kMediaSource, source)) return;
  if (fSideCount == 1 && fMode == 1) {
    fCoverTray = source;
    fCoverMedium = medium->GetSecondText();
  }
  // An odd count means a front side. If page 2 comes from another tray, the count goes from 2 to
  // 3, since the page must begin a new sheet, and the next page is 4, its back.
  if (medium->GetPaperId() != fLastPaperId || medium->GetSecondText() != fLastMedium ||
      source != fLastSource)
    fSideCount |= 1;  // a new sheet
  fLastPaperId = medium->GetPaperId();
  fLastMedium = medium->GetSecondText();
  fLastSource = source;
}

GCountedPtr GBackCoverFilter::DocumentEnd(const GCountedPtr& command) {
  auto* last = dynamic_cast<GState*>(fLastPageState.Get());
  // Without a page there is no state to model the cover on, so the end passes alone.
  if (!last) return command;
  uint32_t zero = 0, trayKey = kMediaSource;
  auto* composite = new GCommandComposite();
  GCountedPtr out(composite);
  // An odd count leaves the last sheet with an empty back, where the cover would otherwise land. A
  // blank page fills it, unless the job is one-sided or the printer pads by itself.
  if ((fSideCount & 1) && fDuplex != 0 && !fPrinterPads) {
    GCountedPtr blank = kvspool::BlankPage(last);
    for (const GCountedPtr& part : kvspool::PartsOf(blank)) composite->AddChild(part.Get());
  }
  // Changed on a deep copy, so that the last page keeps its own tray and medium.
  auto* cover = dynamic_cast<GState*>(last->DeepCopy());
  if (auto* medium = dynamic_cast<GMedia*>(kvsettings::Child(cover, kMedium)))
    medium->SetSecondText(fCoverMedium);
  kvfilters::Remove(cover, kMediaSource);
  cover->AddChild(new GValueAttribute(fCoverTray, &trayKey));
  composite->AddChild(new GPageStart(cover, &zero));
  composite->AddChild(new GPageEnd(&zero));
  composite->AddChild(command.Get());
  // Released last, because the pointer named last refers to the state held here.
  fLastPageState.Release();
  return out;
}

GCountedPtr GBackCoverFilter::Handle(const GCountedPtr& command) {
  auto* cmd = dynamic_cast<GCommand*>(command.Get());
  if (!cmd) return command;
  const RWClassID id = cmd->IsA();
  // Handled before the enabled test, so that a filter switched off by one document can be switched
  // on again by the next.
  if (id == kGDocumentStartID) {
    if (uint16_t code = cmd->Accept(this)) return kvspool::Error(code, command);
    return command;
  }
  if (!IsEnabled()) return command;
  if (id == kGPageStartID)
    PageStart(cmd);
  else if (id == kGDocumentEndID)
    return DocumentEnd(command);
  else if (id == kGJobAbortID)
    fLastPageState.Release();
  return command;
}
