// The fit-to-size and scale filters.
#include "framework/pipeline/filters/fitscalefilters.h"

#include <algorithm>
#include <cmath>

#include "framework/object/settings/settingkeys.h"
#include "framework/pipeline/chain/settinglookup.h"
#include "framework/pipeline/chain/state.h"
#include "framework/pipeline/commands/command.h"
#include "framework/pipeline/filters/filterstate.h"
#include "framework/pipeline/job/jobstate.h"

using namespace kvkeys;

namespace {
// Resizes pages by changing the transforms in the command states that pass through. In both
// filters a document start reads the settings and switches the filter on or off, a page start
// works the filter's transform into the page's state, and later commands have it chained onto
// their own, so the commands must come in that order. GFitToSizeFilter also puts the target medium
// in place of the page's and derives scale and offset from the two sheets, while GScalePageFilter
// uses one percentage. GetScaleFactors reports the scale without changing a command.
int32_t Trunc(float v) { return static_cast<int32_t>(std::trunc(v)); }
int16_t S16(int32_t v) { return static_cast<int16_t>(v); }
// A side of zero or less counts as no area, which keeps zero divisors out of FitTransform.
bool HasArea(GSize16 s) { return s.cx > 0 && s.cy > 0; }
}  // namespace

// --- GFitToSizeFilter -------------------------------------------------------

KV_DEFINE_PERSISTENT(GFitToSizeFilter)

GFitToSizeFilter::GFitToSizeFilter(const RWWString& name, GState* state,
                                   GConfiguration* configuration, const uint32_t* key)
    : GPeripheral(name, state, configuration, key, nullptr, 6, 2) {}

bool GFitToSizeFilter::IsKindOf(RWClassID id) const {
  return id == kGFitToSizeFilterID || GPeripheral::IsKindOf(id);
}
// The 4 is the version, which the save methods write ahead of the target's reference; the size and
// both writers must change together.
RWspace GFitToSizeFilter::BinaryStoreSize() const {
  return GPeripheral::BinaryStoreSize() + 4 + RWReferenceStoreSize(&fTarget);
}
void GFitToSizeFilter::SaveToStream(RWvostream& s) const {
  GPeripheral::SaveToStream(s);
  kvfilters::PartOut out(s);
  out << kVersion;
  out.Object(&fTarget);
}
void GFitToSizeFilter::SaveToFile(RWFile& f) const {
  GPeripheral::SaveToFile(f);
  kvfilters::PartOut out(f);
  out << kVersion;
  out.Object(&fTarget);
}
template <class In>
void GFitToSizeFilter::RestoreOwn(In& s) {
  kvfilters::PartIn in(s);
  uint32_t version = 0;
  in >> version;
  // A failed read leaves version at 0, and the target stays untouched.
  if (!in.Ok() || version != kVersion) return;
  kvfilters::ReadMediumInto(in, fTarget);
  // The transform and page medium are not stored; page starts work them out again.
  fTransform = GTransformAttribute();
  fPageMedium = GMedia();
}
void GFitToSizeFilter::RestoreFromStream(RWvistream& s) {
  GPeripheral::RestoreFromStream(s);
  RestoreOwn(s);
}
void GFitToSizeFilter::RestoreFromFile(RWFile& f) {
  GPeripheral::RestoreFromFile(f);
  RestoreOwn(f);
}

GTransformAttribute GFitToSizeFilter::FitTransform(const GMedia& p, const GMedia& t, bool scaling) {
  const GSize16 pi = p.GetImageableSize(), ti = t.GetImageableSize();
  const GSize16 pp = p.GetPaperSize(), tp = t.GetPaperSize();
  const GPoint16 po = p.GetImageableOrigin(), to = t.GetImageableOrigin();
  if (!HasArea(pp) || !HasArea(tp) || (scaling && (!HasArea(pi) || !HasArea(ti))))
    return GTransformAttribute();
  // The page's imageable origin lands on the target's, moved by half the difference in paper size.
  // Paper 600 by 800 with origin (10, 10) on paper 1000 by 1400 with origin (20, 20) gives the
  // offset (210, 310). A larger page makes the half difference negative.
  if (!scaling) {
    return GTransformAttribute(
        0,
        GShortPair{S16((tp.cx - pp.cx) / 2 + to.x - po.x), S16((tp.cy - pp.cy) / 2 + to.y - po.y)},
        GFloatPair{1.0f, 1.0f});
  }
  float s;
  int32_t x, y;
  // True when the target's imageable area is wider in proportion than the page's, so height limits
  // the scale. Page area 400 by 800 on target area 800 by 1200 compares 640000 with 480000 and
  // gives 1200 / 800 = 1.5. Equal proportions take the other branch.
  if (int64_t(ti.cx) * pi.cy > int64_t(ti.cy) * pi.cx) {
    s = static_cast<float>(ti.cy) / pi.cy;
    // The page is centred on the paper, but never shifted further than the free width of the
    // imageable area, so its right edge stays inside. With the sizes above, papers 420 and 840
    // wide and origins 10 and 20, this is 20 - 15 + min(105, 200) = 110.
    x = to.x - Trunc(po.x * s) +
        std::min((tp.cx - Trunc(pp.cx * s)) >> 1, ti.cx - Trunc(pi.cx * s));
    y = to.y - Trunc(po.y * s);
  } else {
    s = static_cast<float>(ti.cx) / pi.cx;
    x = to.x - Trunc(po.x * s);
    y = to.y - Trunc(po.y * s) +
        std::min((tp.cy - Trunc(pp.cy * s)) >> 1, ti.cy - Trunc(pi.cy * s));
  }
  return GTransformAttribute(0, GShortPair{S16(x), S16(y)}, GFloatPair{s, s});
}

GMedia GFitToSizeFilter::TargetFor(const GMedia& page, GState* pageState) {
  // Works on a copy, because the turn below changes the medium in place and fTarget must stay
  // unturned for the next page.
  GMedia target(fTarget);
  int16_t orientation = 0;
  if (kvsettings::Value(pageState, kOrientation, orientation) && fJobState)
    fJobState->ReorientMedia(&target, NormalizeAngle(orientation));
  target.SetSecondText(page.GetSecondText());
  return target;
}

GCountedPtr GFitToSizeFilter::HandlePageStart(const GCountedPtr& command) {
  GState* state = kvfilters::StateOf(command);
  GMedia* medium = kvfilters::MediumAt(state, kMedium);
  if (!medium) return command;  // a page without a medium is left as it is
  // Copied first, since the state's medium is about to give way to the target while FitTransform
  // still needs the page's sizes.
  fPageMedium = *medium;
  if (fPageMedium.IsEqualTo(&fTarget)) return command;
  GMedia target = TargetFor(fPageMedium, state);
  auto* onTarget = new GMedia(target);
  onTarget->SetKey(kMedium);
  state->AddChild(onTarget);
  fTransform = FitTransform(fPageMedium, target, fScaling == 1);
  GPoint16 o = fPageMedium.GetImageableOrigin();
  // A page without a transform is taken to start at its imageable origin. In the example above, x
  // origin 10 scaled by 1.5 plus the offset 110 gives 125, which is the target's origin 20 plus
  // the centring shift 105.
  GTransformAttribute own(0, GShortPair{o.x, o.y}, GFloatPair{1.0f, 1.0f});
  if (GTransformAttribute* t = kvfilters::TransformOf(state)) own = *t;
  GTransformAttribute* chained = GTransformAttribute::Compose(fTransform, own);
  chained->SetKey(own.GetKey());
  // The old transform leaves before the chained one goes in, because TransformOf answers with the
  // first one it finds.
  kvfilters::Dispose(kvfilters::TakeTransform(state));
  state->AddChild(chained);
  return command;
}

GCountedPtr GFitToSizeFilter::Handle(const GCountedPtr& command) {
  auto* cmd = dynamic_cast<GCommand*>(command.Get());
  if (!cmd) return command;
  GState* state = cmd->PeekState();
  switch (cmd->IsA()) {
    case kGDocumentStartID: {
      fTransform = GTransformAttribute();
      fPageMedium = fTarget = GMedia();
      fJobState = static_cast<GDocumentStart*>(cmd)->GetJobState();
      GMedia* target = kvfilters::MediumAt(state, kTargetMedium);
      if (kvsettings::ValueIs(state, kFitToOtherSize, 1) && target) {
        fTarget = *target;
        fTarget.SetKey(kMedium);
        // The document's own medium gives way to the target, so whatever reads this state
        // afterwards finds the target size.
        kvfilters::Remove(state, kMedium);
        state->AddChild(new GMedia(fTarget));
        // Without the setting this stays 0, which centres the page at its own size.
        int16_t scaling = 0;
        kvsettings::Value(state, kScalePageChoice, scaling);
        fScaling = scaling;
        SetEnabled(true);
      } else {
        SetEnabled(false);
      }
      return command;
    }
    case kGPageStartID:
      return HandlePageStart(command);
    default:
      // A command whose state has no transform passes unchanged.
      kvfilters::ChainTransform(state, fTransform);
      return command;
  }
}

float* GFitToSizeFilter::GetScaleFactors(float* result, GState* documentState, GState* pageState,
                                         uint32_t, uint32_t* mode) {
  result[0] = result[1] = 1.0f;
  if (mode && *mode == 3) {
    result[0] = result[1] = 0.0f;
    return result;
  }
  GMedia* target = kvfilters::MediumAt(documentState, kTargetMedium);
  GMedia* page = kvfilters::MediumAt(pageState, kMedium);
  if (!kvsettings::ValueIs(documentState, kFitToOtherSize, 1) || !target || !page ||
      page->IsEqualTo(target))
    return result;
  // The states decide whether fitting applies, but the target size and scaling choice come from
  // members set by Handle, so the document start must have passed first.
  GFloatPair scale = FitTransform(*page, TargetFor(*page, pageState), fScaling == 1).GetScale();
  result[0] = scale.x, result[1] = scale.y;
  return result;
}

// --- GScalePageFilter -------------------------------------------------------

KV_DEFINE_PERSISTENT(GScalePageFilter)

GScalePageFilter::GScalePageFilter(const RWWString& name, GState* state,
                                   GConfiguration* configuration, const uint32_t* key)
    : GPeripheral(name, state, configuration, key, nullptr, 6, 2) {}

bool GScalePageFilter::IsKindOf(RWClassID id) const {
  return id == kGScalePageFilterID || GPeripheral::IsKindOf(id);
}
RWspace GScalePageFilter::BinaryStoreSize() const { return GPeripheral::BinaryStoreSize() + 4; }
void GScalePageFilter::SaveToStream(RWvostream& s) const {
  GPeripheral::SaveToStream(s);
  s << kVersion;
}
void GScalePageFilter::SaveToFile(RWFile& f) const {
  GPeripheral::SaveToFile(f);
  f.Write(kVersion);
}
// Only the version is stored; the scale is read again at the next document start.
void GScalePageFilter::Restored(uint32_t version) {
  if (version != kVersion) return;
  fTransform = GTransformAttribute();
  fScale = 1.0f;
}
void GScalePageFilter::RestoreFromStream(RWvistream& s) {
  GPeripheral::RestoreFromStream(s);
  uint32_t version = 0;
  kvfilters::PartIn(s) >> version;
  Restored(version);
}
void GScalePageFilter::RestoreFromFile(RWFile& f) {
  GPeripheral::RestoreFromFile(f);
  uint32_t version = 0;
  kvfilters::PartIn(f) >> version;
  Restored(version);
}

float GScalePageFilter::ScaleOf(GState* documentState) {
  int16_t percent = 100;
  if (!kvsettings::Value(documentState, kScale, percent)) return 1.0f;
  percent = std::clamp(percent, kMinimumPercent, kMaximumPercent);
  // A setting of 20 is raised to 25 and gives 0.25; 500 is lowered to 400 and gives 4. At 100 the
  // product rounds to exactly 1.0f, which the comparisons in Handle rely on.
  return percent * 0.01f;
}

GCountedPtr GScalePageFilter::Handle(const GCountedPtr& command) {
  auto* cmd = dynamic_cast<GCommand*>(command.Get());
  if (!cmd) return command;
  GState* state = cmd->PeekState();
  switch (cmd->IsA()) {
    case kGDocumentStartID:
      fTransform = GTransformAttribute();
      fScale = ScaleOf(state);
      if (fScale != 1.0f) fActive = 1;
      SetEnabled(fScale != 1.0f);
      return command;
    case kGPageStartID: {
      fTransform.SetScale({fScale, fScale});
      // With no state to change, the transform travels only in the null command.
      if (!state) return kvfilters::WithTransform(command, fTransform);
      if (GTransformAttribute* own = kvfilters::TransformOf(state)) {
        // The arguments stand the other way round from ChainTransform: the scale comes first and
        // the page's own transform after it, so the page's offset is not scaled. An offset of (60,
        // 60) at 50 percent stays (60, 60) instead of becoming (30, 30).
        GTransformAttribute* scaled = GTransformAttribute::Compose(*own, fTransform);
        scaled->SetKey(own->GetKey());
        // own points into the state and may be deleted here, so its values and key are used before
        // this.
        kvfilters::Dispose(kvfilters::TakeTransform(state));
        state->AddChild(scaled);
      } else {
        state->AddChild(new GTransformAttribute(fTransform));
      }
      // The null command gets a copy, so the state keeps its own transform.
      return kvfilters::WithTransform(command, *kvfilters::TransformOf(state));
    }
    default:
      kvfilters::ChainTransform(state, fTransform);
      return command;
  }
}

float* GScalePageFilter::GetScaleFactors(float* result, GState* documentState, GState*, uint32_t,
                                         uint32_t* mode) {
  // Reads the percentage from the given state and not from fScale, so the answer does not depend
  // on an earlier document start.
  result[0] = result[1] = mode && *mode == 3 ? 0.0f : ScaleOf(documentState);
  return result;
}
