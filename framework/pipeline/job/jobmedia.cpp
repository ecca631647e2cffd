// The job state's document and page bundles and its media services.
#include "framework/object/paper/custommediasize.h"
#include "framework/object/paper/mediapool.h"
#include "framework/object/settings/attributecomposite.h"
#include "framework/object/settings/configuration.h"
#include "framework/object/settings/settingkeys.h"
#include "framework/pipeline/chain/peripheral.h"
#include "framework/pipeline/chain/settinglookup.h"
#include "framework/pipeline/chain/state.h"
#include "framework/pipeline/commands/command.h"
#include "framework/pipeline/gstate/transform.h"
#include "framework/pipeline/job/jobstate.h"

using namespace kvsettings;
using namespace kvkeys;

namespace {
// Builds the settings bundles for the document and for each page, and finds the media they refer
// to. Both bundles start as deep copies of a settings node. AddMediaForState then replaces the
// paper id with a full medium, taken from the custom sizes or the media pool and given borders
// when edge-to-edge is on. CreatePageStart advances the page counter that the first-page choices
// depend on, and builds the document state itself if scaling needs it. Lookups return new objects
// that the caller must add to a bundle or destroy.
constexpr int16_t kFirstCustomId = 0x4000;
constexpr int16_t kLastCustomId = 0x43E7;

// A negative count marks an object that nobody holds. Anything with a count of 0 or more is left
// to its holder.
void DestroyOwned(MPersistentObject* object) {
  if (object && object->ReferenceCount() < 0) delete object;
}

// Children are deep-copied, so later changes to the bundle do not reach the settings tree. A null
// node adds nothing.
void CopyChildren(MPersistentObject* target, MPersistentObject* node) {
  if (!node) return;
  std::unique_ptr<GIterator> it = node->CreateIterator();
  while (it->Next())
    if (MPersistentObject* child = it->Current()) target->AddChild(child->DeepCopy());
}

// Both ends are included, which makes 1000 ids.
bool IsCustomId(int16_t id) { return id >= kFirstCustomId && id <= kLastCustomId; }

// Returns the first entry with this id. It still belongs to the list, so callers build a medium
// from it and do not delete it.
GCustomMediaSize* FindCustomSize(MPersistentObject* jobSettings, int16_t id) {
  MPersistentObject* list = Child(jobSettings, kCustomMediaSizes);
  if (!list) return nullptr;
  std::unique_ptr<GIterator> it = list->CreateIterator();
  while (it->Next())
    if (auto* size = dynamic_cast<GCustomMediaSize*>(it->Current()); size && size->GetId() == id)
      return size;
  return nullptr;
}

// "LPT", "USB" or "DOT4" by the first place of each letter.
bool IsLocalPort(const std::u16string& port) {
  // For "LPT1:" the places are 0, 1 and 2, so it matches. The comparison is case-sensitive, so
  // "lpt1:" does not.
  auto at = [&port](char16_t c) { return port.find(c); };
  return (at(u'L') == 0 && at(u'P') == 1 && at(u'T') == 2) ||
         (at(u'U') == 0 && at(u'S') == 1 && at(u'B') == 2) ||
         (at(u'D') == 0 && at(u'O') == 1 && at(u'T') == 2 && at(u'4') == 3);
}
}  // namespace

// The returned bundle is held by fDocumentState, and the next call replaces it. The order of steps
// matters, because several of them remove attributes that earlier ones read.
GState* GJobState::BuildDocumentState() {
  MPersistentObject* job = JobNode();
  ResolveCopies(job, DocumentNode(), PageNode(), DeviceNode());
  uint32_t documentKey = kDocumentGroup;
  auto* bundle = new GState(&documentKey);
  fDocumentState = GCountedPtr(bundle);
  CopyChildren(bundle, DocumentNode());
  AddCopyOf(bundle, GetJobSettings(), kEdgeToEdge);
  uint32_t portKey = kLocalPort;
  bundle->AddChild(new GValueAttribute(IsLocalPort(GetFourthName().str()) ? 1 : 3, &portKey));
  // This has to run before AddMediaForState, which takes out the paper size that the rules read.
  // The rules may also switch on the fit option handled right after it.
  if (ValueIs(DeviceNode(), kScaleFromLargePaper, 1) && ValueIs(bundle, kFitToOtherSize, 0))
    ApplyMediaTypeRules(bundle, job);
  AddMediaForState(bundle, job);
  // The target paper id is replaced by the medium it names. If none is found the option is
  // switched off, so it is not left on without a target medium.
  if (ValueIs(bundle, kFitToOtherSize, 1)) {
    uint32_t key = kTargetPaperSize;
    MPersistentObject* taken = bundle->RemoveDescendantByKey(&key);
    auto* id = dynamic_cast<GValueAttribute*>(taken);
    GMedia* medium = id ? GetMediaForPaperId(id->GetValue()) : nullptr;
    if (medium) {
      medium->SetKey(kTargetMedium);
      bundle->AddChild(medium);
    } else {
      SetValue(bundle, kFitToOtherSize, 0);
    }
    // Destroyed last, because id points to the same object.
    DestroyOwned(taken);
  }
  int16_t booklet = 0;
  if (Value(bundle, kBooklet, booklet) && (booklet == 1 || booklet == 2)) {
    uint32_t key = kBookletPaperSize;
    MPersistentObject* taken = bundle->RemoveDescendantByKey(&key);
    auto* id = dynamic_cast<GValueAttribute*>(taken);
    // The booklet flag blocks the lookup, so a set flag turns the booklet option off just as an
    // unknown paper id does.
    GMedia* medium = !GetBookletFlag() && id ? GetMediaForPaperId(id->GetValue()) : nullptr;
    if (medium) {
      medium->SetKey(kBookletMedium);
      bundle->AddChild(medium);
    } else {
      SetValue(bundle, kBooklet, 0);
    }
    DestroyOwned(taken);
  }
  for (uint32_t key : {kTTAsBitmap, kPrintColorAsGray, kRasterMethod, kRasterMethodChoice})
    AddCopyOf(bundle, job, key);
  if (Child(job, kTintwise))
    for (uint32_t key : {kColorOption, kTintwise, kAlternateColorTable, kTintwiseDefaults})
      AddCopyOf(bundle, job, key);
  // Besides copying the mode, this selects the job's colour converter: 1 for mode 22, 0 for any
  // other.
  if (GValueAttribute* color = ValueAt(job, kColorMode)) {
    bundle->AddChild(color->DeepCopy());
    SelectColorConverter(color->GetValue() == 22 ? 1 : 0);
  }
  AddCopyOf(bundle, job, kColorControl);
  if (fResolved.postScript)
    for (uint32_t key : {kColorRendering, kScreenAngle, kScreenFrequency, kTrueTypeChoice,
                         kPostScriptOutput, kInkSet, kSpotColorMatching})
      AddCopyOf(bundle, job, key);
  // GetMediaSelection falls back to a default, so the bundle gets a selection in either case.
  bundle->AddChild(GetMediaSelection());
  uint32_t valueKey = kJobValue;
  bundle->AddChild(new GValueAttribute(static_cast<int16_t>(fJobValue), &valueKey));
  return bundle;
}

namespace {
// The pages that take the first pages' attributes.
uint32_t FirstPages(MPersistentObject* documentNode, MPersistentObject* jobSettings) {
  int16_t duplex = 0, booklet = 0;
  Value(documentNode, kDuplex, duplex);
  Value(documentNode, kBooklet, booklet);
  // Simplex jobs and booklets count one first page, as does a document without a duplex setting,
  // since the value then stays 0.
  if (duplex == 0 || booklet != 0) return 1;
  int16_t sheets = 0;
  // A sheet has two sides, so with duplex and 4-up the first sheet covers 8 pages.
  if (Value(Child(jobSettings, kLayout), kNUp, sheets)) return 2u * static_cast<uint16_t>(sheets);
  return 2;
}
}  // namespace

// The counter goes up before anything else, so the first page is number 1 when the media and
// source choices below compare it.
GCommand* GJobState::CreatePageStart() {
  ++fPageCounter;
  uint32_t pageKey = kPageGroup;
  auto* state = new GState(&pageKey);
  // Holds the state while it is being filled, so it is released if something throws before the
  // hand-over.
  GCountedPtr hold(state);
  CopyChildren(state, PageNode());
  for (uint32_t key : {kOrientation, kPaperSize, kResolution, kDuplex})
    AddCopyOf(state, DocumentNode(), key);
  MPersistentObject* job = JobNode();
  uint32_t first = FirstPages(DocumentNode(), GetJobSettings());
  // With duplex and 2-up, first is 4: pages 1 to 4 take the normal source and page 5 the later
  // one. If no later source is set, none is added.
  if (fPageCounter > first && ValueIs(job, kDifferentFirstPage, 1) && !fCoverOverride) {
    if (MPersistentObject* later = Child(job, kLaterPageSource)) {
      MPersistentObject* copy = later->DeepCopy();
      // The copy takes the normal source key, so a reader of the page state looks in one place
      // whichever source was chosen.
      copy->SetKey(kMediaSource);
      state->AddChild(copy);
    }
  } else {
    AddCopyOf(state, job, kMediaSource);
  }
  AddMediaForState(state, job);
  if (fResolved.scalingAllowed) {
    // The scale computation compares the document state with the page state, so the former must
    // exist by now.
    if (!fDocumentState) BuildDocumentState();
    if (GPeripheral* head = dynamic_cast<GPeripheral*>(GetSettingsTree()))
      head->GetScaleFactors(fScale, static_cast<GState*>(fDocumentState.Get()), state, fPageCounter,
                            nullptr);
    fLastScalePage = fPageCounter;
    // The page counts as scaled unless both factors are 1 or both are 0. Factors of 1 and 0.5
    // therefore set the flag.
    bool unit = fScale[0] == 1.0f && fScale[1] == 1.0f;
    bool zero = fScale[0] == 0.0f && fScale[1] == 0.0f;
    fPageScaled = !unit && !zero ? 1 : 0;
  }
  // Gives up the hold without deleting, then marks the state as held by nobody so that the page
  // start can take it over.
  hold.Detach();
  state->SetReferenceCount(-1);
  return new GPageStart(state, nullptr);
}

// Swaps the paper id in the state for the medium it names. If no medium is found the id goes back
// in, so the state does not lose its paper size.
void GJobState::AddMediaForState(GState* state, MPersistentObject* jobNode) {
  if (!state) return;
  uint32_t sizeKey = kPaperSize;
  MPersistentObject* paper = state->RemoveDescendantByKey(&sizeKey);
  if (!paper) return;
  auto* id = dynamic_cast<GValueAttribute*>(paper);
  GMedia* medium = id ? GetMediaForPaperId(id->GetValue()) : nullptr;
  if (!medium) {
    state->AddChild(paper);
    return;
  }
  medium->SetKey(kMedium);
  uint32_t first = FirstPages(DocumentNode(), GetJobSettings());
  // While the counter is still 0, before any page, the first-page text applies, because 0 cannot
  // exceed first.
  bool firstText =
      fPageCounter <= first || fCoverOverride || !ValueIs(jobNode, kDifferentFirstPage, 1);
  if (auto* text = dynamic_cast<GStringAttribute*>(Child(jobNode, firstText ? 261 : 262)))
    medium->SetSecondText(text->GetString());
  // Once pages are counted, the imageable origin becomes the page offset, with no rotation and
  // unit scale. An origin of (50, 40) gives exactly that offset.
  if (fPageCounter != 0) {
    GPoint16 origin = medium->GetImageableOrigin();
    state->AddChild(new GTransformAttribute(0, GShortPair{origin.x, origin.y}, GFloatPair{}));
  }
  state->AddChild(medium);
  DestroyOwned(paper);
}

// Looks the id up at the job's own orientation and resolution. The result is a new object for the
// caller, or null if the size or one of the needed settings is missing.
GMedia* GJobState::GetMediaForPaperId(int16_t paperId) {
  MPersistentObject* settings = GetJobSettings();
  GMedia* medium = nullptr;
  if (IsCustomId(paperId)) {
    GCustomMediaSize* size = FindCustomSize(settings, paperId);
    if (!size) return nullptr;
    medium = MediumFromJobSettings(*size, GetConfiguration(), DocumentNode());
  } else {
    GValueAttribute* orientation = FoundValue(settings, kOrientation);
    GValueAttribute* x = FoundValue(settings, kResolutionX);
    GValueAttribute* y = FoundValue(settings, kResolutionY);
    GMediaPool* pool = GetMediaSizes();
    if (!orientation || !x || !y || !pool) return nullptr;
    GMedia* found =
        pool->FindMedium(paperId, orientation->GetValue(), static_cast<uint16_t>(x->GetValue()),
                         static_cast<uint16_t>(y->GetValue()));
    // The pool keeps its medium. The copy is needed because callers change its key and texts.
    medium = found ? static_cast<GMedia*>(found->Copy()) : nullptr;
  }
  if (medium && ValueIs(settings, kEdgeToEdge, 1)) medium = ApplyMediaBorders(medium);
  return medium;
}

// Does the same lookup for a given resolution and orientation, which lets ReorientMedia ask for
// the turned form of a medium.
GMedia* GJobState::GetMediaForPaperIdAt(int16_t paperId, uint16_t xResolution, uint16_t yResolution,
                                        int32_t orientation) {
  GMedia* medium = nullptr;
  if (IsCustomId(paperId)) {
    GCustomMediaSize* size = FindCustomSize(GetJobSettings(), paperId);
    if (!size) return nullptr;
    medium = MediumFromCustomSize(*size, GetConfiguration(), xResolution, yResolution, orientation);
  } else if (GMediaPool* pool = GetMediaSizes()) {
    GMedia* found = pool->FindMedium(paperId, orientation, xResolution, yResolution);
    medium = found ? static_cast<GMedia*>(found->Copy()) : nullptr;
  }
  if (medium && ValueIs(GetJobSettings(), kEdgeToEdge, 1)) medium = ApplyMediaBorders(medium);
  return medium;
}

// Uses up its argument: a medium that nobody holds is destroyed, and the caller must go on with
// the returned one.
GMedia* GJobState::ApplyMediaBorders(GMedia* medium) {
  if (!medium) return nullptr;
  GConfiguration* config = GetConfiguration();
  GValueAttribute* h = FoundValue(config, kHorizontalBorder);
  GValueAttribute* v = FoundValue(config, kVerticalBorder);
  int16_t borderX = h ? h->GetValue() : 0;
  int16_t borderY = v ? v->GetValue() : 0;
  int32_t orientation = NormalizeAngle(medium->GetOrientation());
  // The borders are configured for the unturned sheet, so at 90 or 270 degrees the horizontal and
  // vertical ones change places.
  if (orientation != 0 && orientation != 180) std::swap(borderX, borderY);
  // At 600 dots per inch a border of 1667 gives 1000200 / 10000 = 100 dots, with the fraction
  // dropped. The product of the two 16-bit values fits in 32 bits.
  auto dots = [](uint16_t resolution, int16_t border) {
    return static_cast<int16_t>(static_cast<int32_t>(resolution) * border / 10000);
  };
  int16_t dx = dots(medium->GetXResolution(), borderX);
  int16_t dy = dots(medium->GetYResolution(), borderY);
  GSize16 paper = medium->GetPaperSize();
  // The border is taken off both sides: 5100 dots with a border of 100 leave 4900.
  GSize16 imageable{static_cast<int16_t>(paper.cx - 2 * dx),
                    static_cast<int16_t>(paper.cy - 2 * dy)};
  const uint32_t key = kBorderedMedium;
  auto* bordered = new GMedia(
      medium->GetName().data(), paper, imageable, GPoint16{dx, dy}, medium->GetOrientation(),
      medium->GetPaperId(), medium->GetXResolution(), medium->GetYResolution(), &key,
      medium->GetFurtherValue(), medium->GetFirstText().data(), medium->GetSecondText().data());
  // The constructor above reads the names through pointers into the old medium, so it may go only
  // now.
  DestroyOwned(medium);
  return bordered;
}

// Changes the medium in place, so whoever holds it sees the new orientation. If no turned form is
// found it stays as it was.
void GJobState::ReorientMedia(GMedia* medium, int32_t orientation) {
  if (!medium || NormalizeAngle(medium->GetOrientation()) == orientation) return;
  int16_t id = medium->GetPaperId();
  GMedia* turned = nullptr;
  // These are the ids below the custom range, which starts at 0x4000.
  if (id >= 0 && id <= 0x3FFF) {
    turned =
        GetMediaForPaperIdAt(id, medium->GetXResolution(), medium->GetYResolution(), orientation);
  } else if (GCustomMediaSize* size = FindCustomSize(GetJobSettings(), id)) {
    turned = MediumFromCustomSize(*size, GetConfiguration(), medium->GetXResolution(),
                                  medium->GetYResolution(), orientation);
  }
  if (!turned) return;
  // Kept across the assignment, so the medium can still be found under the key its holder gave it.
  uint32_t key = medium->GetKey();
  *medium = *turned;
  medium->SetKey(key);
  DestroyOwned(turned);
}

void GJobState::ApplyMediaTypeRules(GState* bundle, MPersistentObject*) {
  // Stands in for any resolution value missing from the bundle. The orientation, paper id and
  // system id below have starting values in the same way.
  uint16_t resolution[2] = {600, 600};
  if (MPersistentObject* pair = Child(bundle, kResolution)) {
    int16_t v = 0;
    if (Value(pair, kResolutionX, v)) resolution[0] = static_cast<uint16_t>(v);
    if (Value(pair, kResolutionY, v)) resolution[1] = static_cast<uint16_t>(v);
  }
  int16_t orientation = 0, paperId = 1, systemId = 0;
  Value(bundle, kOrientation, orientation);
  Value(bundle, kPaperSize, paperId);
  if (!DriverIdToSystemId(paperId, &systemId)) return;
  // A nonzero answer means the form is supported as it is, so the bundle is left unchanged.
  if (IsFormSupported(orientation, resolution, 1, systemId) != 0) return;
  uint16_t type = GetMediaType(GetJobSettings(), paperId);
  if (GValueAttribute* a272 = ValueAt(bundle, kTargetPaperSize))
    a272->SetValue(type == 22 || type == 39 ? 23 : type == 44 ? 43 : 1);
  if (GValueAttribute* a271 = ValueAt(bundle, kScalePageChoice)) a271->SetValue(1);
  // BuildDocumentState sees this value afterwards and turns the target size into a medium.
  if (GValueAttribute* a270 = ValueAt(bundle, kFitToOtherSize)) a270->SetValue(1);
  ResetPrintOptions(bundle);
}

// Puts the layout options back to neutral: one page per sheet, 100 percent, no booklet. Options
// missing from the bundle stay missing.
void GJobState::ResetPrintOptions(GState* bundle) {
  if (GValueAttribute* v = ValueAt(bundle, kNUp); v && v->GetValue() != 1) v->SetValue(1);
  if (GValueAttribute* v = ValueAt(bundle, kScale); v && v->GetValue() != 100) v->SetValue(100);
  // The bitmap option is cleared only when the configuration lacks capability bit 0.
  if (GValueAttribute* v = ValueAt(bundle, kTTAsBitmap);
      v && v->GetValue() != 0 &&
      !CapabilityBit(GetConfiguration(), kCapabilityNode, kScalingModeCaps, 0))
    v->SetValue(0);
  if (GValueAttribute* v = ValueAt(bundle, kBooklet); v && v->GetValue() != 0) v->SetValue(0);
}

GAttributeComposite* GJobState::GetMediaSelection() {
  uint32_t key = kWatermarkSelection, choice = kWatermarkPages;
  // The copied list entry carries the list's key; the document finds it
  // under the selection's.
  if (GAttributeComposite* found = FindFormMedia()) {
    found->SetKey(key);
    return found;
  }
  // Choice 2 is the value that FindFormMedia and UsesSelectedMedia treat as no selection.
  auto* selection = new GAttributeComposite(&key);
  selection->AddChild(new GValueAttribute(2, &choice));
  return selection;
}

// Finds the selected entry in the shared list by name and returns a copy for the caller. It gives
// null for choice 2, a source other than 0, a missing name or no match.
GAttributeComposite* GJobState::FindFormMedia() {
  MPersistentObject* selection = Child(JobNode(), kWatermarkSelection);
  int16_t choice = 0, source = 0;
  if (!Value(selection, kWatermarkPages, choice) || choice == 2 ||
      !Value(selection, kWatermarkSource, source))
    return nullptr;
  auto* form = dynamic_cast<GStringAttribute*>(Child(selection, kWatermarkSelected));
  if (!form || form->GetString().isNull() || source != 0) return nullptr;
  MPersistentObject* list = Child(Child(GetJobSettings(), kSharedSettings), kWatermarks);
  if (!list) return nullptr;
  std::unique_ptr<GIterator> it = list->CreateIterator();
  while (it->Next()) {
    MPersistentObject* entry = it->Current();
    auto* name = dynamic_cast<GStringAttribute*>(Child(entry, kWatermarkName));
    if (!name || !(name->GetString() == form->GetString())) continue;
    // The copy gets values added and a new key from the caller, neither of which may reach the
    // shared list.
    MPersistentObject* made = entry->DeepCopy();
    auto* copy = dynamic_cast<GAttributeComposite*>(made);
    if (!copy) {
      DestroyOwned(made);
      return nullptr;
    }
    // The pages and the source are chosen per job, so they come from the job's selection and not
    // from the list entry.
    AddCopyOf(copy, selection, kWatermarkPages);
    AddCopyOf(copy, selection, kWatermarkSource);
    return copy;
  }
  return nullptr;
}

// Looks at the page choice alone, so it can answer 1 even when FindFormMedia finds no matching
// entry.
int32_t GJobState::UsesSelectedMedia() {
  int16_t choice = 0;
  return Value(Child(JobNode(), kWatermarkSelection), kWatermarkPages, choice) && choice != 2 ? 1
                                                                                              : 0;
}
