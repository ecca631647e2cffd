// The manual-duplex and reverse-order filters.
#include "framework/pipeline/filters/orderfilters.h"

#include "framework/object/paper/mediapool.h"
#include "framework/object/paper/paperhandlingdevice.h"
#include "framework/object/paper/tray.h"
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
// Two filters hold a document's pages in a spool and send them on in another order. The first
// splits them into odd and even pages for two passes: one half leaves at the first-half mark, or
// at the document end if no mark came, and the other half at the document end. The second sends
// its held pages last to first. Pages arrive as single start and end commands or, through Walk, as
// composites, and both ways feed the same spool and page count. The document start must come
// first, because it decides whether the filter runs and resets the spool and counters.
constexpr uint32_t kPageOrder = 710;
constexpr uint32_t kReverseForDuplex = 1116;
constexpr uint32_t kLetterheadOff = 905;
constexpr int16_t kManualFeedSource = 18;

GConfiguration* ConfigurationOf(GJobState* job, GPeripheral& self) {
  return job ? job->GetConfiguration() : self.GetConfiguration();
}

// Each member of the selected variant of the installed devices of that
// direction, until fn answers true.
template <class Fn>
void ForEachMember(GConfiguration* config, int32_t direction, Fn fn) {
  MPersistentObject* devices = kvsettings::Find(config, kOutputDevices);
  if (!devices) return;
  std::unique_ptr<GIterator> it = devices->CreateIterator();
  while (it && it->Next()) {
    auto* device = dynamic_cast<GPaperHandlingDevice*>(it->Current());
    if (!device || !device->IsInstalled() || device->GetDirection() != direction) continue;
    std::unique_ptr<GIterator> members = device->CreateIterator();
    // The return leaves the whole walk, not just this device, so later devices are not visited
    // once fn has answered true.
    while (members && members->Next())
      if (fn(members->Current())) return;
  }
}

// The first installed input member with this id wins; null means there is none.
GTray* FindTray(GConfiguration* config, int16_t id) {
  GTray* found = nullptr;
  ForEachMember(config, GPaperHandlingDevice::kInput, [&](MPersistentObject* m) {
    auto* tray = dynamic_cast<GTray*>(m);
    if (tray && tray->GetTrayId() == id) found = tray;
    return found != nullptr;
  });
  return found;
}

GBin* FindBin(GConfiguration* config, int16_t id) {
  GBin* found = nullptr;
  ForEachMember(config, GPaperHandlingDevice::kOutput, [&](MPersistentObject* m) {
    auto* bin = dynamic_cast<GBin*>(m);
    if (bin && bin->GetBinId() == id) found = bin;
    return found != nullptr;
  });
  return found;
}

void SetStartSource(GCommand* start, int16_t source) {
  if (start) kvsettings::SetValue(start->PeekState(), kMediaSource, source);
}

// Sets the page start's source inside an entry: an on-disk list's is read
// and written back; in a composite the first page start, list or composite
// found takes it.
void SetSourceIn(MPersistentObject* entry, int16_t source) {
  if (auto* list = dynamic_cast<GCommandCompositeOnDisk*>(entry)) {
    RWClassID id = kGPageStartID;
    GCountedPtr start = list->MatchClassCounted(&id);
    if (!start) return;
    SetStartSource(dynamic_cast<GCommand*>(start.Get()), source);
    // The start was matched out of the list, so the change is put back under the same class id
    // before the list is unloaded.
    list->ReplaceCountedByClass(&id, start);
    kvspool::UnloadList(list);
    return;
  }
  for (const GCountedPtr& part : kvspool::PartsOf(GCountedPtr(entry))) {
    MPersistentObject* p = part.Get();
    if (p->IsA() == kGPageStartID) {
      SetStartSource(static_cast<GCommand*>(p), source);
      return;
    }
    // The search goes down into the first nested list or composite and then stops, even if no page
    // start was found inside it.
    if (p->IsA() == kGCommandCompositeOnDiskID || p->IsA() == kGCommandCompositeID) {
      SetSourceIn(p, source);
      return;
    }
  }
}
}  // namespace

// --- GManualDuplexFilter ------------------------------------------------------

KV_DEFINE_PERSISTENT(GManualDuplexFilter)
KV_DEFINE_ISKINDOF(GManualDuplexFilter, GPeripheral)

GManualDuplexFilter::GManualDuplexFilter() : GSpoolingFilter(u".dpg", u".dft") {}
// A stored source of 0 means none. Any other value replaces the first page's source as the initial
// one and keeps EndDocument from adding the operator message.
GManualDuplexFilter::GManualDuplexFilter(int16_t storedSource, const uint32_t* key)
    : GManualDuplexFilter() {
  fStoredSource = storedSource;
  if (key) SetKey(*key);
}
GManualDuplexFilter::GManualDuplexFilter(const GManualDuplexFilter& other)
    : GSpoolingFilter(other), fStoredSource(other.fStoredSource) {}

// The 6 bytes are four for the version and two for the source. They must match what the save
// methods write and RestoreOwn reads, in that order.
RWspace GManualDuplexFilter::BinaryStoreSize() const { return GPeripheral::BinaryStoreSize() + 6; }
void GManualDuplexFilter::SaveToStream(RWvostream& s) const {
  GPeripheral::SaveToStream(s);
  s << kVersion << fStoredSource;
}
void GManualDuplexFilter::SaveToFile(RWFile& f) const {
  GPeripheral::SaveToFile(f);
  f.Write(kVersion);
  f.Write(fStoredSource);
}
template <class In>
void GManualDuplexFilter::RestoreOwn(In& in) {
  kvfilters::PartIn part(in);
  uint32_t version = 0;
  part >> version;
  // Another version leaves the stored source as it was, and so does a failed read below.
  if (version != kVersion) return;
  int16_t source = 0;
  part >> source;
  if (part.Ok()) fStoredSource = source;
}
void GManualDuplexFilter::RestoreFromStream(RWvistream& s) {
  GPeripheral::RestoreFromStream(s);
  RestoreOwn(s);
}
void GManualDuplexFilter::RestoreFromFile(RWFile& f) {
  GPeripheral::RestoreFromFile(f);
  RestoreOwn(f);
}
bool GManualDuplexFilter::IsEqualTo(const MPersistentObject* other) const {
  return other && other->IsA() == IsA() && GPeripheral::IsEqualTo(other);
}

void GManualDuplexFilter::Clear() {
  GSpoolingFilter::Clear();
  fRunning = 0;
}

uint16_t GManualDuplexFilter::StartDocument(GDocumentStart* command) {
  GPeripheral::StartDocument(command);
  GState* bundle = command->PeekState();
  if (!bundle) return 0;
  // Read before the duplex setting may be cleared below, because the page starts still need the
  // edge to decide on the half turn.
  fDuplexEdge = kvspool::ValueOr(bundle, kDuplex, 0);
  if (fDuplexEdge == 0) {
    SetEnabled(false);
    return 0;
  }
  GJobState* job = command->GetJobState();
  GConfiguration* config = ConfigurationOf(job, *this);
  // The job's configuration holds the printer's inside it (the duplex
  // unit in its device node): found by key, as the devices find them.
  fBinRule = kvspool::ConfigValueOr(config, kManualDuplex, 0);
  const int16_t unit = kvspool::ConfigValueOr(config, kDuplexUnitInstalled, 1);
  auto* medium = dynamic_cast<GMedia*>(kvsettings::Child(bundle, kMedium));
  const int16_t paper = medium ? medium->GetPaperId() : 0;
  const RWCString text = medium ? medium->GetSecondText() : RWCString();
  const bool plain = text != RWCString("Transparency") && text != RWCString("Labels");
  const bool listed = job && !job->IsNameUnlisted(text.data());
  // Either condition makes the filter run without asking the paper list, provided both the bin
  // rule and the unit are nonzero.
  const bool b = listed || kvspool::ValueOr(bundle, kLetterheadOff, 0) != 0;
  MPersistentObject* papers = kvsettings::Find(config, kDuplexPapers);
  bool runs = false;
  if (fBinRule != 0 && unit != 0) {
    if (b) {
      runs = true;
    } else {
      bool anyChild = false, matched = false;
      std::unique_ptr<GIterator> it = papers ? papers->CreateIterator() : nullptr;
      while (it && it->Next()) {
        anyChild = true;
        auto* v = dynamic_cast<GValueAttribute*>(it->Current());
        if (v && v->GetValue() == paper) {
          matched = true;
          break;
        }
      }
      // Runs for a plain medium whose paper is missing from a list that has entries. With papers 5
      // and 6 listed, paper 7 runs the filter and paper 5 does not; an empty or absent list does
      // not run it either.
      runs = plain && papers && anyChild && !matched;
      // Ids from 0x4000 up replace the list's answer: the filter runs unless the job finds the
      // form in range.
      if (paper >= 0x4000)  // up to 0x7FFF, the largest 16-bit id
        runs = !(job && job->IsFormInRange(paper, bundle));
    }
    // Duplex is cleared in the document start itself, before StartOutput takes the command. A
    // medium that is not plain loses duplex even when the filter does not run.
    if (runs || !plain) {
      kvsettings::SetValue(bundle, kDuplex, 0);
      if (GValueAttribute* v = kvsettings::ValueAt(bundle, kCopiesSuppressed)) v->SetValue(1);
    }
  } else if (fBinRule != 0) {
    runs = plain;
  } else if (unit != 1 || (papers && b)) {
    kvsettings::SetValue(bundle, kDuplex, 0);
  }
  if (!runs) {
    SetEnabled(false);
    return 0;
  }
  SetEnabled(true);
  fRunning = 1;
  // The counters, the old spool and the old output go before Prepare and StartOutput set up the
  // new run, so nothing of an earlier document is counted or sent again.
  fPages = fFirstHalfCount = 0;
  fSecondHalf = 0;
  fSpool.DropAll();
  fOutput.Release();
  fOutputBin = kvspool::ValueOr(bundle, kOutputBin, fOutputBin);
  fSpool.Prepare(command);
  StartOutput(command);
  // The filter repeats each half itself, in Mark and EndDocument, so it keeps the count and sets
  // the suppressing value where the state has one.
  fCopies = kvspool::ValueOr(bundle, kDocumentCopies, static_cast<int16_t>(fCopies));
  if (GValueAttribute* v = kvsettings::ValueAt(bundle, kCopiesSuppressed)) v->SetValue(1);
  return 0;
}

// Chooses the two passes from the tray, the bin and the bin rule. It needs fCurrentSource and
// fOutputBin set, so it runs at the first page.
void GManualDuplexFilter::PaperPath() {
  GConfiguration* config = ConfigurationOf(fSpool.GetJobState(), *this);
  uint32_t trayFound = 0;
  if (GTray* tray = FindTray(config, fCurrentSource)) {
    fTrayCapacity = tray->GetCapacity();
    trayFound = 1;
  }
  uint32_t s = 0;
  // s stays 0 without a matching bin, is 1 for stacking 1 and 2 for any other stacking. Rule 3
  // then simply takes over s.
  if (GBin* bin = FindBin(config, fOutputBin)) s = bin->GetStacking() == 1 ? 1 : 2;
  if (fBinRule == 3) fBinRule = static_cast<int32_t>(s);
  // In an order number bit 1 chooses even pages over odd and bit 0 chooses descending over
  // ascending: 0 is odd up, 1 odd down, 2 even up, 3 even down.
  fSecondOrder = static_cast<uint32_t>(fBinRule) == s ? (s == 1 ? 1 : 0) : (s == 1 ? 2 : 3);
  // XOR with 2 swaps odd and even; XOR with 3 also reverses the direction. With a tray found, s 1
  // and rule 3, the second order is 1 and the first is 3, so six pages leave as 6, 4, 2 and then
  // 5, 3, 1. Rule 2 instead gives 1, 3, 5 and then 2, 4, 6.
  fFirstOrder = s == trayFound ? fSecondOrder ^ 2 : fSecondOrder ^ 3;
}

void GManualDuplexFilter::PageStartBookkeeping(GState* state) {
  // fPages counts the pages before this one, so 2 means the third page. Its source and state
  // replace those of the first page; the state later serves for the blank page in Mark.
  if (fPages == 2) {
    fThirdPageSource = kvspool::ValueOr(state, kMediaSource, 0);
    fSheetState = GCountedPtr(state ? state->DeepCopy() : nullptr);
  }
  if (fPages == 0) {
    fSheetState = GCountedPtr(state ? state->DeepCopy() : nullptr);
    fFirstPageSource = fThirdPageSource = kvspool::ValueOr(state, kMediaSource, 0);
    // Must be set before PaperPath, which looks up the tray by fCurrentSource. The order it picks
    // is needed a few lines below, already for this page.
    fCurrentSource = fInitialSource = fStoredSource != 0 ? fStoredSource : fFirstPageSource;
    PaperPath();
  }
  if (!state) return;
  // True for a page of the first pass. With second order 2 the shifted bit is 1: page 1 has fPages
  // 0 and differs, so it belongs to the first pass, while page 2 has fPages 1 and belongs to the
  // second.
  if (fFirstHalfCount != 1 && ((fSecondOrder >> 1) & 1) != (fPages & 1)) {
    if (kvspool::ValueOr(state, kMediaSource, 0) == kManualFeedSource) {
      GConfiguration* config = ConfigurationOf(fSpool.GetJobState(), *this);
      kvsettings::SetValue(state, kMediaSource, FindTray(config, 6) ? 6 : 19);
    }
    // The half turn is for first-pass pages and is left out when the edge is 1.
    if (fDuplexEdge != 1)
      if (GValueAttribute* o = kvsettings::ValueAt(state, kOrientation))
        o->SetValue(kvspool::TurnHalf(o->GetValue()));
  } else if (!(fFirstHalfCount != 0 && fFirstHalfCount == fPages)) {
    kvsettings::SetValue(state, kMediaSource, fCurrentSource);
  }
}

void GManualDuplexFilter::SetEntrySource(const GCountedPtr& entry) {
  SetSourceIn(entry.Get(), fCurrentSource);
}

// Here k is the place in the pass, counted 1, 3, 5 or 2, 4, 6 by Emit, and t is the order. In a
// descending pass k therefore differs from the page number.
void GManualDuplexFilter::ApplySourceRules(const GCountedPtr& entry, uint32_t k, uint32_t t) {
  const bool ascending = t == 0 || t == 2;
  if (t == fFirstOrder) {
    // Finds the page that belongs to the document's first sheet. With six pages in order 3, pages
    // 6, 4, 2 leave with k 2, 4, 6, and k 6, which is page 2, takes the first page's source while
    // the others take the third's. The 64-bit difference goes negative, instead of wrapping, when
    // k exceeds the count.
    const bool firstSheet =
        ascending ? (k == 1 || k == 2)
                  : (k == fFirstHalfCount || static_cast<int64_t>(fFirstHalfCount) - k == 1);
    fCurrentSource = firstSheet ? fFirstPageSource : fThirdPageSource;
  }
  // With a tray capacity of 1, every entry of the second pass gets its source written; those after
  // the first take the first page's source.
  if (fTrayCapacity == 1 && t == fSecondOrder) {
    const uint32_t firstK = (t == 0 || t == 1) ? 1 : 2;
    if (k != firstK) fCurrentSource = fFirstPageSource;
    SetEntrySource(entry);
  } else if (fFirstHalfCount == 1 && !fSecondHalf && kvspool::IsOnDisk(entry.Get())) {
    SetEntrySource(entry);
  }
}

// Lists the page numbers for order t, then sends the held entries in that sequence. Nothing is
// removed from the spool, so the same half can be sent again for another copy, and the other half
// later.
void GManualDuplexFilter::Emit(uint32_t t) {
  std::vector<GCountedPtr>& held = fSpool.Held();
  std::vector<uint32_t> numbers;
  const uint32_t n = fPages;
  switch (t) {
    case 0:
      // A first half of one page makes this order yield page 2 if it is held, and otherwise
      // nothing.
      if (fFirstHalfCount == 1) {
        if (held.size() > 1) numbers.push_back(2);
      } else {
        for (uint32_t i = 1; i <= n; i += 2) numbers.push_back(i);
      }
      break;
    case 1:
      // The upper bound ends this unsigned loop: after page 1, i wraps to a huge value. It also
      // stops the loop at once when n is 0.
      for (uint32_t i = (n % 2 ? n : n - 1); i >= 1 && i <= n; i -= 2) numbers.push_back(i);
      break;
    case 2:
      for (uint32_t i = 2; i <= n; i += 2) numbers.push_back(i);
      break;
    default:
      // A single page leaves here although it is odd, since there is no even page to send.
      if (n == 1) {
        numbers.push_back(1);
      } else {
        for (uint32_t i = (n % 2 ? n - 1 : n); i >= 2; i -= 2) numbers.push_back(i);
      }
      break;
  }
  uint32_t k = (t == 0 || t == 1) ? 1 : 2;
  for (uint32_t number : numbers) {
    // A number beyond the held pages is skipped without moving k on, so k counts sent pages alone.
    if (number == 0 || number > held.size()) continue;
    const GCountedPtr& entry = held[number - 1];
    ApplySourceRules(entry, k, t);
    AddToOutput(entry);
    k += 2;
  }
}

uint16_t GManualDuplexFilter::StartPage(GPageStart* command) {
  GPeripheral::StartPage(command);
  // Comes before Open because it edits the source and orientation in the command's state, and the
  // spool is then given the edited command.
  PageStartBookkeeping(command->PeekState());
  fSpool.Enter();
  if (uint16_t code = fSpool.Open(GCountedPtr(command), fPages)) {
    Clear();
    return code;
  }
  fSpool.Leave();
  return 0;
}

uint16_t GManualDuplexFilter::EndPage(GPageEnd* command) {
  GPeripheral::EndPage(command);
  fSpool.Enter();
  uint16_t code = fSpool.Close(GCountedPtr(command));
  if (code) {
    Clear();
    return code;
  }
  // Counted after the page has closed without error, so during a page fPages is still the number
  // of pages before it.
  ++fPages;
  fSpool.Leave();
  return 0;
}

uint16_t GManualDuplexFilter::ManualDuplexFirstHalf(GManualDuplexFirstHalf*) {
  return Mark(fDispatched);
}

uint16_t GManualDuplexFilter::Mark(const GCountedPtr& command) {
  if (!fOutput) return 0;
  // An odd count above 1 is padded with a blank page so both passes have the same number of
  // sheets: five pages become six. A single page stays alone.
  if (fPages % 2 == 1 && fPages > 1) {
    fSpool.Hold(kvspool::BlankPage(dynamic_cast<GState*>(fSheetState.Get())));
    ++fPages;
  }
  fSheetState.Release();
  if (fPages == 1)
    if (GValueAttribute* line =
            kvsettings::FoundValue(ConfigurationOf(fSpool.GetJobState(), *this), kManualDuplexLine))
      line->SetValue(0);
  // Set before Emit, because Emit and ApplySourceRules read it to tell a one-page first half and
  // to find the first sheet.
  fFirstHalfCount = fPages;
  // A whole half is repeated for each copy, so three odd pages in two copies leave as 1, 3, 5, 1,
  // 3, 5. A count below 1 still sends one.
  for (int32_t c = 0; c < (fCopies > 1 ? fCopies : 1); ++c) Emit(fFirstOrder);
  // Emit may have moved the current source to the third page's; the second pass begins again from
  // the initial one.
  fCurrentSource = fInitialSource;
  // EndDocument passes an empty command when no mark came, so there is none to send on.
  if (command && fPages != 1) AddToOutput(command);
  return 0;
}

uint16_t GManualDuplexFilter::EndDocument(GDocumentEnd* command) {
  GPeripheral::EndDocument(command);
  if (!fRunning) return 0;
  // A document that never met the mark still owes its first half (and its
  // document start, which waits in the output).
  if (fFirstHalfCount == 0 && fOutput) {
    Mark(GCountedPtr());
  } else {
    StartOutput(nullptr);
  }
  // Set before the second pass so that ApplySourceRules no longer takes its branch for a one-page
  // first half.
  fSecondHalf = 1;
  for (int32_t c = 0; c < (fCopies > 1 ? fCopies : 1); ++c) Emit(fSecondOrder);
  if (fStoredSource == 0) {
    uint32_t messageKey = kOperatorMessage, textKey = kDisplayMessage;
    // The message goes into the document end's state before that command is added to the output.
    if (GState* bundle = command->PeekState()) {
      kvfilters::Put(bundle, new GValueAttribute(1, &messageKey));
      kvfilters::Put(bundle, new GStringAttribute("test", &textKey));
    }
  }
  AddToOutput(GCountedPtr(command));
  fSpool.ForgetJob();
  fSpool.Held().clear();
  fRunning = 0;
  return 0;
}

uint16_t GManualDuplexFilter::AbortJob(GJobAbort* command) {
  GPeripheral::AbortJob(command);
  Clear();
  return 0;
}

GCountedPtr GManualDuplexFilter::Process(const GCountedPtr& command) {
  return ProcessHolding(command, !fRunning);
}

GCountedPtr GManualDuplexFilter::Walk(const GCountedPtr& command) {
  GCountedPtr answer = command;
  GCountedPtr page;
  for (const GCountedPtr& part : kvspool::PartsOf(command)) {
    // Handling a document start can disable the filter, and the rest of the parts is then left
    // alone.
    if (!IsEnabled()) break;
    auto* p = dynamic_cast<GCommand*>(part.Get());
    if (!p) continue;
    const RWClassID id = p->IsA();
    const bool list = id == kGCommandCompositeOnDiskID;
    if (id == kGCommandCompositeID && !fRunning) return ProcessComposite(command);
    if (id == kGCommandCompositeID || list) {
      kvspool::Frame frame = kvspool::FrameOf(p);
      if (frame.start) {
        PageStartBookkeeping(kvfilters::StateOf(frame.start));
        // The bookkeeping changed the start's state; for an on-disk list that change has to be
        // written back before the list is unloaded.
        if (list) kvspool::WriteBackStart(p, frame.start);
        if (frame.end) {
          fSpool.Hold(part);
          ++fPages;
        } else {
          // A start without an end opens a page that collects the following parts until one brings
          // the end. It is held and counted at that point.
          page = kvspool::PageInProgress(part);
        }
      } else if (page) {
        static_cast<GCommandComposite*>(page.Get())->AddChild(part.Get());
        if (frame.end) {
          fSpool.Hold(page);
          ++fPages;
          page.Release();
        }
      }
      if (list) kvspool::UnloadList(p);
    } else if (id == kGDocumentStartID) {
      Handle(part);
    } else if (id == kGDocumentEndID || id == kGJobAbortID || id == kGManualDuplexFirstHalfID) {
      // The end, the abort and the mark replace the answer with their handler's result; a document
      // start leaves the answer as the incoming command.
      answer = Handle(part);
    }
  }
  return answer;
}

// --- GReverseFilter -----------------------------------------------------------

KV_DEFINE_PERSISTENT(GReverseFilter)
KV_DEFINE_ISKINDOF(GReverseFilter, GPeripheral)
KV_SPOOL_FILTER_VERSION_PART(GReverseFilter)

GReverseFilter::GReverseFilter() : GSpoolingFilter(u".rpg", u".rft") {}
GReverseFilter::GReverseFilter(const uint32_t* key) : GReverseFilter() {
  if (key) SetKey(*key);
}
GReverseFilter::GReverseFilter(const GReverseFilter& other) : GSpoolingFilter(other) {}

void GReverseFilter::Clear() {
  GSpoolingFilter::Clear();
  fFirstPageState.Release();
}

uint16_t GReverseFilter::StartDocument(GDocumentStart* command) {
  GPeripheral::StartDocument(command);
  GState* bundle = command->PeekState();
  if (!bundle) return 0;
  int16_t order = 0;
  const bool hasOrder = kvsettings::Value(bundle, kPageOrder, order);
  const int16_t forDuplex = kvspool::ValueOr(bundle, kReverseForDuplex, 0);
  const int16_t duplex = kvspool::ValueOr(bundle, kDuplex, 0);
  // When both duplex values are set, the order must be present and 0; otherwise it must be 1.
  // hasOrder is needed because a missing order also reads as 0 here.
  const bool runs = forDuplex != 0 && duplex != 0 ? hasOrder && order == 0 : order == 1;
  if (!runs) {
    SetEnabled(false);
    return 0;
  }
  SetEnabled(true);
  fRunning = 1;
  fSpool.DropAll();
  fOutput.Release();
  fSpool.Prepare(command);
  GConfiguration* config = ConfigurationOf(command->GetJobState(), *this);
  // Letterhead handling needs a duplex unit, a first medium of that name, duplex on and the
  // switch-off value unset. It turns on the blank pages added in EndPage and Finish.
  fLetterhead = kvspool::ValueOr(config, kDuplexUnit, 0) != 0 &&
                kvspool::MediumText(bundle) == RWCString("Letterhead") && duplex != 0 &&
                kvspool::ValueOr(bundle, kLetterheadOff, 0) == 0;
  fPages = 0;
  fNewSheet = 0;
  fLastSource = 0;
  fLastMedium = RWCString();
  fFirstPageState.Release();
  StartOutput(command);
  return 0;
}

uint16_t GReverseFilter::StartPage(GPageStart* command) {
  GPeripheral::StartPage(command);
  fSpool.Enter();  // held to the page end
  GState* state = command->PeekState();
  if (fLetterhead && fPages == 0 && state) fFirstPageState = GCountedPtr(state->DeepCopy());
  const RWCString text = kvspool::MediumText(state);
  const int16_t source = kvspool::ValueOr(state, kMediaSource, 0);
  // An odd count before this page means it would fall on the back of a sheet. If its source
  // differs, or its medium is named, new and not letterhead, it must start a new sheet: page 2
  // from another source gets a blank before it and becomes the third held page. A missing medium
  // name is not taken as a change.
  if (fLetterhead && fPages % 2 == 1 &&
      ((!text.isNull() && text != RWCString("Letterhead") && text != fLastMedium) ||
       source != fLastSource))
    fNewSheet = 1;
  // Updated after the comparison, which needs the previous page's values.
  if (!text.isNull()) fLastMedium = text;
  fLastSource = source;
  ++fPages;
  if (uint16_t code = fSpool.Open(GCountedPtr(command), fPages)) {
    Clear();
    return code;
  }
  return 0;
}

uint16_t GReverseFilter::EndPage(GPageEnd* command) {
  GPeripheral::EndPage(command);
  // Fetched before Finish so that the page can be held after the blank that may have to go in
  // front of it.
  GCountedPtr page = fSpool.GetCurrent();
  uint16_t code = fSpool.Finish(GCountedPtr(command));
  if (code == 0) {
    if (fNewSheet) {
      fSpool.Hold(kvspool::BlankPage(dynamic_cast<GState*>(fFirstPageState.Get())));
      ++fPages;
    }
    fSpool.Hold(page);
    code = fSpool.SaveFonts();
  }
  fNewSheet = 0;
  if (code) {
    Clear();
    return code;
  }
  fSpool.Leave();
  return 0;
}

// Shared by the mark and the document end: pads the last sheet, sends the held pages backwards,
// then the given command, and ends the run. Without an output it does nothing.
uint16_t GReverseFilter::Finish(const GCountedPtr& last) {
  if (!fOutput) return 0;
  // Three pages get a blank fourth, which leaves first: 4, 3, 2, 1. The blank takes the last
  // page's source and, if that page was not on letterhead, its medium name, so both sides of the
  // sheet agree.
  if (fLetterhead && fFirstPageState && fPages % 2 == 1) {
    auto* state = static_cast<GState*>(fFirstPageState.Get());
    kvsettings::SetValue(state, kMediaSource, fLastSource);
    if (auto* medium = dynamic_cast<GMedia*>(kvsettings::Child(state, kMedium));
        medium && medium->GetSecondText() == RWCString("Letterhead") &&
        fLastMedium != medium->GetSecondText())
      medium->SetSecondText(fLastMedium);
    fSpool.Hold(kvspool::BlankPage(state));
    ++fPages;
  }
  fFirstPageState.Release();
  std::vector<GCountedPtr>& held = fSpool.Held();
  // Testing before the decrement lets the unsigned index reach 0 without wrapping, and an empty
  // spool sends nothing.
  for (size_t i = held.size(); i-- > 0;) AddToOutput(held[i]);
  AddToOutput(last);
  fSpool.ForgetJob();
  held.clear();
  fRunning = 0;
  fNewSheet = 0;
  return 0;
}

uint16_t GReverseFilter::EndDocument(GDocumentEnd* command) {
  GPeripheral::EndDocument(command);
  return Finish(GCountedPtr(command));
}

// The held pages leave reversed, followed by the mark.
uint16_t GReverseFilter::ManualDuplexFirstHalf(GManualDuplexFirstHalf*) {
  return Finish(fDispatched);
}

uint16_t GReverseFilter::AbortJob(GJobAbort* command) {
  GPeripheral::AbortJob(command);
  Clear();
  fRunning = 0;
  fNewSheet = 0;
  return 0;
}

GCountedPtr GReverseFilter::Process(const GCountedPtr& command) {
  return ProcessHolding(command, !fRunning);
}

GCountedPtr GReverseFilter::Walk(const GCountedPtr& command) {
  GCountedPtr answer = command;
  GCountedPtr page;
  for (const GCountedPtr& part : kvspool::PartsOf(command)) {
    if (!IsEnabled()) break;
    auto* p = dynamic_cast<GCommand*>(part.Get());
    if (!p) continue;
    const RWClassID id = p->IsA();
    const bool list = id == kGCommandCompositeOnDiskID;
    if (id == kGCommandCompositeID || list) {
      kvspool::Frame frame = kvspool::FrameOf(p);
      if (frame.start) {
        if (frame.end) {
          fSpool.Hold(part);
          ++fPages;
        } else {
          // The state is copied while fPages is still 0, that is, before the first page is held
          // and counted. It is what Finish needs to build the blank.
          if (list && fLetterhead && fPages == 0)
            if (GState* s = kvfilters::StateOf(frame.start))
              fFirstPageState = GCountedPtr(s->DeepCopy());
          page = kvspool::PageInProgress(part);
        }
      } else if (page) {
        if (list && fLetterhead && fPages == 0 && !fFirstPageState && frame.end)
          if (GState* s = kvfilters::StateOf(frame.end))
            fFirstPageState = GCountedPtr(s->DeepCopy());
        static_cast<GCommandComposite*>(page.Get())->AddChild(part.Get());
        if (frame.end) {
          fSpool.Hold(page);
          ++fPages;
          page.Release();
        }
      } else if (!list) {
        // A composite with no page start, and no page open to join, turns the filter off; the
        // check at the top of the loop then ends the walk.
        SetEnabled(false);
      }
      if (list) kvspool::UnloadList(p);
    } else if (id == kGDocumentStartID) {
      Handle(part);
    } else if (id == kGDocumentEndID || id == kGJobAbortID || id == kGManualDuplexFirstHalfID) {
      answer = Handle(part);
    }
  }
  return answer;
}
