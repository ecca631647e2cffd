// The letterhead and booklet filters.
#include "framework/pipeline/filters/bookletfilters.h"

#include "framework/object/paper/mediapool.h"
#include "framework/object/settings/attributecomposite.h"
#include "framework/object/settings/configuration.h"
#include "framework/object/settings/settingkeys.h"
#include "framework/pipeline/chain/pipeio.h"
#include "framework/pipeline/chain/settinglookup.h"
#include "framework/pipeline/chain/state.h"
#include "framework/pipeline/commands/cmdcomposite.h"
#include "framework/pipeline/commands/cmdondisk.h"
#include "framework/pipeline/commands/command.h"
#include "framework/pipeline/filters/filterstate.h"
#include "framework/pipeline/filters/nupfilter.h"
#include "framework/pipeline/job/jobstate.h"
#include "platform/rw/rwfile.h"
#include "platform/rw/vstream.h"

using namespace kvkeys;

namespace {
// Turns letterhead pages and builds booklets. GLetterheadFilter settles at the document start
// whether it applies and afterwards changes page starts. GBookletFilter rewrites the document
// state in StartDocument, spools what lies between StartPage and EndPage, and lets Finish pad,
// pair and lay out the held pages. Until then Handle answers with empty commands; the collected
// output leaves with the document end or with the manual duplex first half, whichever comes first.
// A spooling error clears what is held.
constexpr uint32_t kPageOrder = 710;
constexpr uint32_t kLetterheadOff = 905;
constexpr uint32_t kSheetOrderKey = 288;
}  // namespace

// --- GLetterheadFilter --------------------------------------------------------

KV_DEFINE_PERSISTENT(GLetterheadFilter)
KV_DEFINE_ISKINDOF(GLetterheadFilter, GPeripheral)
KV_SPOOL_FILTER_VERSION_PART(GLetterheadFilter)

GLetterheadFilter::GLetterheadFilter(const uint32_t* key) {
  if (key) SetKey(*key);
}

GCountedPtr GLetterheadFilter::Handle(const GCountedPtr& command) {
  auto* cmd = dynamic_cast<GCommand*>(command.Get());
  if (!cmd) return command;
  GState* bundle = cmd->PeekState();
  if (cmd->IsA() == kGDocumentStartID) {
    fJobState = static_cast<GDocumentStart*>(cmd)->GetJobState();
    GConfiguration* config = fJobState ? fJobState->GetConfiguration() : GetConfiguration();
    int16_t order = 0;
    // Each condition must hold, and the page order must be present as well as different from 1. A
    // state without a page order therefore leaves the filter off, even on letterhead.
    fActive = kvspool::ValueOr(config, kDuplexUnit, 0) != 0 &&
              kvspool::MediumText(bundle) == RWCString("Letterhead") &&
              kvspool::ValueOr(bundle, kDuplex, 0) != 0 &&
              kvspool::ValueOr(bundle, kLetterheadOff, 0) == 0 &&
              kvsettings::Value(bundle, kPageOrder, order) && order != 1;
    if (fActive) kvsettings::SetValue(bundle, kPageOrder, 1);
    // The page start branch does not look at fActive, so the enabled flag has to carry the
    // decision.
    SetEnabled(fActive != 0);
  } else if (cmd->IsA() == kGPageStartID) {
    if (GValueAttribute* o = kvsettings::ValueAt(bundle, kOrientation))
      o->SetValue(kvspool::TurnHalf(o->GetValue()));
  }
  return command;
}

// --- GBookletFilter -----------------------------------------------------------

KV_DEFINE_PERSISTENT(GBookletFilter)
KV_DEFINE_ISKINDOF(GBookletFilter, GPeripheral)
KV_SPOOL_FILTER_VERSION_PART(GBookletFilter)

GBookletFilter::GBookletFilter() : GSpoolingFilter(u".pg", u".fnt") {}
GBookletFilter::GBookletFilter(const uint32_t* key) : GBookletFilter() {
  if (key) SetKey(*key);
}
// Pages, states, binding and the inner filter are left at their defaults, so a copy has to see a
// document start of its own.
GBookletFilter::GBookletFilter(const GBookletFilter& other) : GSpoolingFilter(other) {}
GBookletFilter::~GBookletFilter() = default;

bool GBookletFilter::IsSpooled(const GCommand& command) const {
  return command.IsKindOf(kGGraphicID) || command.IsA() == kGPassThroughCommandID;
}

void GBookletFilter::Clear() {
  GSpoolingFilter::Clear();
  fFirstPageState.Release();
  fNup.reset();
  fScaleState.Release();
}

void GBookletFilter::ResetState() {
  GPeripheral::ResetState();
  fNup.reset();
}

// An existing inner filter is reused, for example one that GetScaleFactors made earlier. A new one
// takes its job state from the spool, so Finish has to call this before ForgetJob.
void GBookletFilter::MakeNup() {
  if (fNup) return;
  uint32_t key = kInnerNupKey;
  fNup = std::make_unique<GNupFilter>(u"Booklet::NupFilter", new GState(), new GConfiguration(),
                                      &key, fSpool.GetJobState());
}

// Scaling is worked out by the inner n-up filter from the state saved in StartDocument, not from
// the document state passed in. The mode is set to 3 on the way out, so a second call with the
// same mode variable yields 0 and 0 instead of scaling twice.
float* GBookletFilter::GetScaleFactors(float* result, GState* documentState, GState* pageState,
                                       uint32_t pageNumber, uint32_t* mode) {
  (void)documentState;
  auto* scale = dynamic_cast<GState*>(fScaleState.Get());
  if ((mode && *mode == 3) || !scale) {
    result[0] = result[1] = 0.0f;
    return result;
  }
  MakeNup();
  fNup->GetScaleFactors(result, scale, pageState, pageNumber, mode);
  if (mode) *mode = 3;
  return result;
}

namespace {
// The booklet sheet medium turned to the document's orientation.
GMedia* FittedSheet(const GMedia& sheet, int32_t d) {
  const int32_t o = sheet.GetOrientation();
  if (o == d) return new GMedia(sheet);
  uint32_t key = kMedium;
  GSize16 size = sheet.GetPaperSize(), area = sheet.GetImageableSize();
  GPoint16 origin = sheet.GetImageableOrigin();
  // Sizes are swapped for a quarter turn and kept for a half turn. From 0 to 270 the result is 90,
  // so they swap; from 0 to 180 it is 0, so they stay. Adding 180 brings a negative remainder into
  // range: from 90 to 0 gives -90, then 90.
  if (((d - o) % 180 + 180) % 180 != 0) {
    std::swap(size.cx, size.cy);
    std::swap(area.cx, area.cy);
    std::swap(origin.x, origin.y);
  }
  return new GMedia("", size, area, origin, o, sheet.GetPaperId(), sheet.GetXResolution(),
                    sheet.GetYResolution(), &key, 0, "", "");
}
}  // namespace

uint16_t GBookletFilter::StartDocument(GDocumentStart* command) {
  GPeripheral::StartDocument(command);
  GJobState* job = command->GetJobState();
  GState* bundle = command->PeekState();
  if (!bundle) return 0;
  int16_t binding = 0;
  // The filter stays out when there is no binding or when the job already carries its booklet
  // flag.
  if (!kvsettings::Value(bundle, kBooklet, binding) || binding == 0 ||
      (job && job->GetBookletFlag())) {
    SetEnabled(false);
    return 0;
  }
  fBinding = binding;
  if (fBinding > 0) fFlags = 62;
  fSheetOrder = kvspool::ValueOr(bundle, kSheetOrderKey, 0);
  SetEnabled(true);
  fPages = 0;
  // Leftovers of an earlier document go before the spool is prepared, or their pages would be
  // numbered into this booklet.
  fSpool.DropAll();
  fOutput.Release();
  fFirstPageState.Release();
  fSpool.Prepare(command);
  uint32_t layoutKey = kLayout, nKey = kNUp, orderKey = kNUpPageOrder, bordersKey = kNUpBorders;
  // The old layout is removed first, so that the state does not hold two children under one key.
  kvfilters::Remove(bundle, kLayout);
  auto* layout = new GAttributeComposite(&layoutKey);
  layout->AddChild(new GValueAttribute(2, &nKey));
  layout->AddChild(new GValueAttribute(0, &orderKey));
  layout->AddChild(new GValueAttribute(0, &bordersKey));
  bundle->AddChild(layout);
  kvsettings::SetValue(bundle, kDuplex, 2);
  fOutputBin = kvspool::ValueOr(bundle, kOutputBin, fOutputBin);
  auto* medium = dynamic_cast<GMedia*>(kvsettings::Child(bundle, kMedium));
  auto* sheet = dynamic_cast<GMedia*>(kvsettings::Child(bundle, kBookletMedium));
  if (medium && sheet) {
    GMedia* fitted = FittedSheet(*sheet, kvspool::ValueOr(bundle, kOrientation, 0));
    // The sheet takes over the text of the document's medium, which must be read before that
    // medium is removed from the state.
    fitted->SetSecondText(medium->GetSecondText());
    fitted->SetKey(kMedium);
    kvfilters::Remove(bundle, kMedium);
    bundle->AddChild(fitted);
  }
  // Copied after the changes above, so that GetScaleFactors sees the booklet sheet and two pages a
  // side.
  fScaleState = GCountedPtr(bundle->DeepCopy());
  StartOutput(command);
  return 0;
}

uint16_t GBookletFilter::StartPage(GPageStart* command) {
  GPeripheral::StartPage(command);
  fSpool.Enter();  // held to the page end
  ++fPages;
  GState* state = command->PeekState();
  kvsettings::SetValue(state, kDuplex, 2);
  // Kept for the padding pages that Finish may add; the duplex value is set before the copy so
  // that they have it too.
  if (fPages == 1 && state) fFirstPageState = GCountedPtr(state->DeepCopy());
  if (uint16_t code = fSpool.Open(GCountedPtr(command), fPages)) {
    Clear();
    return code;
  }
  return 0;
}

uint16_t GBookletFilter::EndPage(GPageEnd* command) {
  GPeripheral::EndPage(command);
  if (uint16_t code = fSpool.Close(GCountedPtr(command))) {
    Clear();
    return code;
  }
  fSpool.Leave();
  return 0;
}

// Needs n to be a multiple of four, which Finish arranges by padding. For n = 8 and binding 2,
// sheet order 0 gives 1 8, 7 2, 3 6, 5 4, from the outer sheet inwards. Sheet order 1 gives 3 6, 5
// 4, 1 8, 7 2, from the inner sheet outwards. Another binding swaps left and right within each
// pair.
std::vector<uint32_t> GBookletFilter::SheetOrder(uint32_t n, int16_t sheetOrder, int16_t binding) {
  std::vector<uint32_t> order;
  if (sheetOrder != 1) {
    for (uint32_t i = 0; i < n / 2; ++i) {
      const uint32_t front = i + 1, back = n - i;
      const bool frontFirst = (binding == 2) == (i % 2 == 0);
      order.push_back(frontFirst ? front : back);
      order.push_back(frontFirst ? back : front);
    }
  } else {
    for (uint32_t i = 0; i < n / 4; ++i) {
      const uint32_t a = n / 2 + 1 + 2 * i, b = n / 2 - 2 * i, c = n / 2 + 2 + 2 * i,
                     d = n / 2 - 1 - 2 * i;
      if (binding == 2)
        order.insert(order.end(), {d, c, a, b});
      else
        order.insert(order.end(), {c, d, b, a});
    }
  }
  return order;
}

namespace {
// The page start of a held page, to read and change; written back by Put.
struct StartOf {
  GCountedPtr holder;
  GCountedPtr start;
};
// A page in memory is searched only when composites is true; otherwise the result is empty and the
// caller leaves that page alone.
StartOf FindStart(const GCountedPtr& page, bool composites) {
  RWClassID id = kGPageStartID;
  if (auto* list = dynamic_cast<GCommandCompositeOnDisk*>(page.Get()))
    return {page, list->MatchClassCounted(&id)};
  if (auto* composite = dynamic_cast<GCommandComposite*>(page.Get()); composite && composites)
    return {page, GCountedPtr(composite->FindByClass(&id))};
  return {};
}
// A start read from disk has to be written back, and the list is then unloaded again. In a
// composite in memory the start was changed in place, so nothing is left to do.
void PutStart(const StartOf& s) {
  RWClassID id = kGPageStartID;
  if (auto* list = dynamic_cast<GCommandCompositeOnDisk*>(s.holder.Get())) {
    list->ReplaceCountedByClass(&id, s.start);
    kvspool::UnloadList(list);
  }
}
void PutTray(GState* state, int16_t source, const RWCString& medium) {
  kvsettings::SetValue(state, kMediaSource, source);
  if (auto* m = dynamic_cast<GMedia*>(kvsettings::Child(state, kMedium))) m->SetSecondText(medium);
}
}  // namespace

// Must run in the order 0, 1, 2, because each rule uses what the earlier ones stored. Rule 0 notes
// the cover's tray and medium from p, rule 1 brings the back of the outer sheet into line with
// them, rule 2 gives the next sheet the inner values. With page 1 from tray 1 and page 2 from tray
// 2 of eight pages, pages 8, 2 and 7 get tray 1, and pages 3 and 6 get tray 2.
bool GBookletFilter::TrayRule(int r, const GCountedPtr& p, const GCountedPtr& q) {
  // Taken before the rules below change the members, so rule 2 sees the difference that rule 1
  // found.
  const bool differed = fCoverSource != fInnerSource || fCoverMedium != fInnerMedium;
  bool change = false;
  StartOf left = FindStart(p, false);
  if (GState* state = kvfilters::StateOf(left.start)) {
    const int16_t source = kvspool::ValueOr(state, kMediaSource, 0);
    const RWCString text = kvspool::MediumText(state);
    if (r == 0) {
      fCoverSource = fInnerSource = source;
      fCoverMedium = fInnerMedium = text;
    } else if (r == 1) {
      change = text != fCoverMedium || source != fCoverSource;
      fInnerSource = source;
      fInnerMedium = text;
      if (change) {
        PutTray(state, fCoverSource, fCoverMedium);
        PutStart(left);
      }
    } else if (differed) {
      PutTray(state, fInnerSource, fInnerMedium);
      PutStart(left);
    }
  }
  StartOf right = FindStart(q, true);
  if (GState* state = kvfilters::StateOf(right.start)) {
    if (r == 2)
      PutTray(state, fInnerSource, fInnerMedium);
    else
      PutTray(state, fCoverSource, fCoverMedium);
    PutStart(right);
  }
  return r == 1 ? change : differed;
}

uint16_t GBookletFilter::Finish(const GCountedPtr& last) {
  // Five pages get three blanks to make eight. A document without pages gets none and goes out
  // with just its start and its end.
  while (fPages % 4 != 0) {
    fSpool.Hold(kvspool::BlankPage(dynamic_cast<GState*>(fFirstPageState.Get())));
    ++fPages;
  }
  fFirstPageState.Release();
  std::vector<GCountedPtr>& held = fSpool.Held();
  const uint32_t n = static_cast<uint32_t>(held.size());
  const std::vector<uint32_t> order = SheetOrder(n, fSheetOrder, fBinding);
  auto page = [&](uint32_t number) { return held[number - 1]; };
  if (fSheetOrder != 1) {
    // The bound n / 2 matters for a single sheet: with n = 4 the pairs are 1 with 4 and 2 with 3,
    // and there is no third.
    for (uint32_t i = 0; i < 3 && i < n / 2; ++i)
      TrayRule(static_cast<int>(i), page(i + 1), page(n - i));
  } else if (n >= 4) {
    // Here the outer sheet is the last group. For n = 8, i is 1 and a, b, c, d are 7, 2, 8, 1, so
    // the rules see the pairs 1 8, 2 7 and 3 6, as in the other order. The test for n >= 4 keeps
    // groups - 1 from wrapping.
    const uint32_t groups = n / 4, i = groups - 1;
    const uint32_t a = n / 2 + 1 + 2 * i, b = n / 2 - 2 * i, c = n / 2 + 2 + 2 * i,
                   d = n / 2 - 1 - 2 * i;
    TrayRule(0, page(d), page(c));
    if (TrayRule(1, page(b), page(a)) && groups > 1) TrayRule(2, page(d + 2), page(c - 2));
  }
  // The pages are added after the tray rules, which may still rewrite their page starts.
  for (uint32_t number : order) AddToOutput(page(number));
  AddToOutput(last);
  MakeNup();
  // The answer is examined for an error and nothing else; what Handle sends on is fOutput itself.
  GCountedPtr laid = fNup->Process(fOutput);
  fNup.reset();
  if (laid && laid->IsA() == kGErrorCommandID) {
    const uint16_t code = static_cast<GErrorCommand*>(laid.Get())->GetCode();
    // An error with code 0 is given another code, since 0 would tell the caller that all went
    // well.
    return code ? code : GErrorCommand::kRefused;
  }
  RWClassID startId = kGDocumentStartID;
  // The two-page layout from StartDocument has been applied by now and must not travel on with the
  // output.
  if (GCommandComposite* output = GetOutput())
    if (auto* start = dynamic_cast<GCommand*>(output->FindByClass(&startId)))
      kvfilters::Remove(start->PeekState(), kLayout);
  fSpool.ForgetJob();
  held.clear();
  return 0;
}

uint16_t GBookletFilter::EndDocument(GDocumentEnd* command) {
  GPeripheral::EndDocument(command);
  return Finish(GCountedPtr(command));
}

// The first half command takes the place of the document end as the last part of the output.
uint16_t GBookletFilter::ManualDuplexFirstHalf(GManualDuplexFirstHalf*) {
  return Finish(fDispatched);
}

uint16_t GBookletFilter::AbortJob(GJobAbort* command) {
  GPeripheral::AbortJob(command);
  Clear();
  return 0;
}

GCountedPtr GBookletFilter::Handle(const GCountedPtr& command) {
  auto* cmd = dynamic_cast<GCommand*>(command.Get());
  if (!cmd) return command;
  const RWClassID id = cmd->IsA();
  if (IsSpooled(*cmd)) {
    if (!fSpool.Spool(command)) {
      Clear();
      return kvspool::Error(kvspool::kSpoolError, command);
    }
  } else {
    if (id == kGDocumentStartID) fFirstHalfSeen = 0;
    // Finish already ran at the first half, so the document end goes straight on; dispatching it
    // would run Finish a second time. The mark is cleared at the next document start.
    if (id == kGDocumentEndID && fFirstHalfSeen) return command;
    if (id == kGManualDuplexFirstHalfID) fFirstHalfSeen = 1;
    if (uint16_t code = Dispatch(command)) return kvspool::Error(code, command);
  }
  // Tested after the dispatch, because StartDocument may just have switched the filter off and the
  // start must then pass through.
  if (!IsEnabled()) return command;
  if (id == kGDocumentEndID || id == kGManualDuplexFirstHalfID) {
    if (!fOutput) return command;
    // The output is moved to a local handle, so that the filter no longer holds on to it once it
    // is returned.
    GCountedPtr output = fOutput;
    fOutput.Release();
    return output;
  }
  // The command is now held in the spool or the output, so an empty one goes on in its place.
  uint32_t zero = 0;
  return GCountedPtr(new GNoCommand(&zero));
}
