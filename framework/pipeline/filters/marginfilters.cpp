// The margin emulation and symmetrical duplex filters.
#include "framework/pipeline/filters/marginfilters.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "framework/object/settings/settingkeys.h"
#include "framework/pipeline/chain/settinglookup.h"
#include "framework/pipeline/chain/state.h"
#include "framework/pipeline/commands/command.h"
#include "framework/pipeline/filters/filterstate.h"
#include "framework/pipeline/job/jobstate.h"

using namespace kvkeys;

namespace {
// Cuts toward zero, for negative values too: 145.6 becomes 145 and -45.6 becomes -45.
int32_t Trunc(float v) { return static_cast<int32_t>(std::trunc(v)); }
int16_t S16(int32_t v) { return static_cast<int16_t>(v); }

struct Margins {
  int32_t left, top, right, bottom;
};
// Right and bottom are what the paper has left after the origin and the printable size: 6290
// printable at 60 on a height of 6600 leaves 250 at the bottom.
Margins MarginsOf(const GMedia& m, int32_t width, int32_t height) {
  GPoint16 o = m.GetImageableOrigin();
  GSize16 i = m.GetImageableSize();
  return {o.x, o.y, width - i.cx - o.x, height - i.cy - o.y};
}

// The page's transform, or the one that stands for it: scale 1 at the
// medium's imageable origin.
GTransformAttribute PageTransform(GState* state, const GMedia& medium) {
  if (GTransformAttribute* own = kvfilters::TransformOf(state)) return *own;
  GPoint16 o = medium.GetImageableOrigin();
  return GTransformAttribute(0, GShortPair{o.x, o.y}, GFloatPair{1.0f, 1.0f});
}

// Adds the transform in place of the page's own (same key).
void PutPageTransform(GState* state, GTransformAttribute* transform) {
  // The old key has to be read before the old transform is taken out and disposed of, and the
  // removal comes before the add so that the state does not end up with two transforms.
  if (GTransformAttribute* own = kvfilters::TransformOf(state)) transform->SetKey(own->GetKey());
  kvfilters::Dispose(kvfilters::TakeTransform(state));
  kvfilters::Put(state, transform);
}
}  // namespace

// --- GEmulateMarginsFilter --------------------------------------------------

KV_DEFINE_PERSISTENT(GEmulateMarginsFilter)

GEmulateMarginsFilter::GEmulateMarginsFilter(const RWWString& name, GState* state,
                                             GConfiguration* configuration, const uint32_t* key)
    : GPeripheral(name, state, configuration, key, nullptr, 6, 2) {}

bool GEmulateMarginsFilter::IsKindOf(RWClassID id) const {
  return id == kGEmulateMarginsFilterID || GPeripheral::IsKindOf(id);
}
RWspace GEmulateMarginsFilter::BinaryStoreSize() const {
  return GPeripheral::BinaryStoreSize() + 4;
}
void GEmulateMarginsFilter::SaveToStream(RWvostream& s) const {
  GPeripheral::SaveToStream(s);
  s << kVersion;
}
void GEmulateMarginsFilter::SaveToFile(RWFile& f) const {
  GPeripheral::SaveToFile(f);
  f.Write(kVersion);
}
void GEmulateMarginsFilter::Restored(uint32_t version) {
  if (version != kVersion) return;
  fMode = 0;
  fTransform = GTransformAttribute();
  fPageMedium = fDeviceMedium = GMedia();
}
void GEmulateMarginsFilter::RestoreFromStream(RWvistream& s) {
  GPeripheral::RestoreFromStream(s);
  uint32_t version = 0;
  kvfilters::PartIn(s) >> version;
  Restored(version);
}
void GEmulateMarginsFilter::RestoreFromFile(RWFile& f) {
  GPeripheral::RestoreFromFile(f);
  uint32_t version = 0;
  kvfilters::PartIn(f) >> version;
  Restored(version);
}

// Picks the device medium first and then derives the transform from the margins of both media.
// Page starts and scale queries both come through here, so a query also replaces the stored media
// and transform.
void GEmulateMarginsFilter::ComputeEmulation(const GMedia& m) {
  // An equal medium keeps the last result. Document start empties fPageMedium so that a result
  // from an earlier document, with another mode or pool, is not reused.
  if (m.IsEqualTo(&fPageMedium)) return;
  fPageMedium = m;
  GMediaPool* pool = fJobState ? fJobState->GetMediaSizes() : nullptr;
  const GSize16 paper = m.GetPaperSize();
  GMedia* found = nullptr;
  if (pool && m.GetPaperId() >= 0x4000) {
    // A custom size gets the margins of the device's largest form.
    if (GMedia* largest = pool->FindMedium(kLargestMediumId, m.GetOrientation(), m.GetXResolution(),
                                           m.GetYResolution())) {
      // The form's paper less its printable size is the sum of its margins, and that sum comes off
      // the custom paper: 8000 - 7700 = 300, so a width of 4000 leaves 3700 printable.
      const GSize16 lp = largest->GetPaperSize(), li = largest->GetImageableSize();
      uint32_t key = m.GetKey();
      fDeviceMedium = GMedia(m.GetName().data(), paper,
                             {S16(paper.cx - lp.cx + li.cx), S16(paper.cy - lp.cy + li.cy)},
                             largest->GetImageableOrigin(), m.GetOrientation(), m.GetPaperId(),
                             m.GetXResolution(), m.GetYResolution(), &key, m.GetFurtherValue(),
                             m.GetFirstText().data(), m.GetSecondText().data());
      found = largest;
    }
  } else if (pool) {
    found = pool->FindMedium(m.GetPaperId(), m.GetOrientation(), m.GetXResolution(),
                             m.GetYResolution());
    if (found) {
      fDeviceMedium = *found;
      fDeviceMedium.SetSecondText(m.GetSecondText());
    }
  }
  if (!found) {
    fDeviceMedium = m;
    fTransform = GTransformAttribute();
    return;
  }
  // Mode 1 wants the device medium without any fitting; fTransform is still the identity from
  // document start.
  if (fMode == 1) return;
  const int32_t W = paper.cx, H = paper.cy;
  const Margins a = MarginsOf(m, W, H);
  Margins b =
      MarginsOf(fDeviceMedium, fDeviceMedium.GetPaperSize().cx, fDeviceMedium.GetPaperSize().cy);
  if (fSymmetric) {
    // The larger of two opposite margins goes on both sides, so the area used is centred and stays
    // within the device's: 120 and 180 become 180 and 180.
    b.left = b.right = std::max(b.left, b.right);
    b.top = b.bottom = std::max(b.top, b.bottom);
  }
  const int32_t aw = W - a.left - a.right, ah = H - a.top - a.bottom;
  const int32_t bw = W - b.left - b.right, bh = H - b.top - b.bottom;
  // A medium without a printable area keeps the page as it is.
  if (aw <= 0 || ah <= 0 || bw <= 0 || bh <= 0 || W <= 0 || H <= 0) {
    fTransform = GTransformAttribute();
    return;
  }
  float s;
  int32_t x, y;
  // Compares bw / aw with bh / ah by cross products, which avoids division and rounding. The
  // smaller ratio sets the scale, so that both directions fit; a tie goes to the else branch.
  if (int64_t(bw) * ah > int64_t(bh) * aw) {
    s = static_cast<float>(bh) / ah;
    // Lines up the left printable edges, then adds half the spare sheet width, but no more than
    // the printable area has free. For a page area of 4800 x 6300 at 150 and a device area of 4900
    // x 6100 at 100, both on paper 5100 wide, s = 6100 / 6300 and x = 100 - 145 + min(81, 253) =
    // 36.
    x = b.left - Trunc(a.left * s) + std::min((W - Trunc(W * s)) >> 1, bw - Trunc(aw * s));
    y = b.top - Trunc(a.top * s);
  } else {
    // The width sets the scale here, so the spare room is in the height: a 4000 x 5000 page
    // without margins on an area of 3640 x 4600 at 200 gets y = 200 + min(225, 50) = 250.
    s = static_cast<float>(bw) / aw;
    x = b.left - Trunc(a.left * s);
    y = b.top - Trunc(a.top * s) + std::min((H - Trunc(H * s)) >> 1, bh - Trunc(ah * s));
  }
  fTransform = GTransformAttribute(0, GShortPair{S16(x), S16(y)}, GFloatPair{s, s});
}

GCountedPtr GEmulateMarginsFilter::HandlePageStart(const GCountedPtr& command) {
  GState* state = kvfilters::StateOf(command);
  GMedia* medium = kvfilters::MediumAt(state, kMedium);
  if (!medium) return command;  // nothing to fit the page to
  // A copy, because the original is removed from the state next while its values are still needed
  // for the fit.
  GMedia page(*medium);
  kvfilters::Remove(state, kMedium);
  ComputeEmulation(page);
  auto* device = new GMedia(fDeviceMedium);
  device->SetKey(kMedium);
  state->AddChild(device);
  GTransformAttribute own = PageTransform(state, fPageMedium);
  // In mode 1 the page still gets an explicit transform, which holds its content at the original
  // origin although the medium has changed.
  PutPageTransform(state, fMode == 0 ? GTransformAttribute::Compose(fTransform, own)
                                     : new GTransformAttribute(own));
  return command;
}

GCountedPtr GEmulateMarginsFilter::Handle(const GCountedPtr& command) {
  auto* cmd = dynamic_cast<GCommand*>(command.Get());
  if (!cmd) return command;
  GState* state = cmd->PeekState();
  switch (cmd->IsA()) {
    case kGDocumentStartID:
      fJobState = static_cast<GDocumentStart*>(cmd)->GetJobState();
      fMode = 0;
      fTransform = GTransformAttribute();
      fPageMedium = fDeviceMedium = GMedia();
      if (kvsettings::ValueIs(state, kEmulateTNMargins, 1)) {
        fFlags = 42, fMode = 0, fSymmetric = 1;
        SetEnabled(true);
      } else if (kvsettings::ValueIs(state, kSymmetricalMargins, 1)) {
        fFlags = 42, fMode = 1;
        SetEnabled(true);
      } else {
        fFlags = 0;
        SetEnabled(false);
      }
      return command;
    case kGPageStartID:
      return HandlePageStart(command);
    case kGDocumentEndID:
      fFlags = kIdleFlags;
      return command;
    default:
      // Commands after the page start get the same fit as the page; in mode 1 they pass unchanged.
      if (fMode == 0) kvfilters::ChainTransform(state, fTransform);
      return command;
  }
}

float* GEmulateMarginsFilter::GetScaleFactors(float* result, GState* documentState,
                                              GState* pageState, uint32_t, uint32_t* mode) {
  result[0] = result[1] = 1.0f;
  if (mode && *mode == 3) {
    result[0] = result[1] = 0.0f;
  } else if (kvsettings::ValueIs(documentState, kEmulateTNMargins, 1)) {
    // Relies on the job state from the last document start for the pool. Without a page medium the
    // last transform computed is reported.
    if (GMedia* medium = kvfilters::MediumAt(pageState, kMedium)) ComputeEmulation(*medium);
    result[0] = fTransform.GetScale().x, result[1] = fTransform.GetScale().y;
  }
  return result;
}

// --- GSymetricalDuplexFilter ------------------------------------------------

KV_DEFINE_PERSISTENT(GSymetricalDuplexFilter)

GSymetricalDuplexFilter::GSymetricalDuplexFilter(const RWWString& name, GState* state,
                                                 GConfiguration* configuration, const uint32_t* key)
    : GPeripheral(name, state, configuration, key, nullptr, 6, 2) {}

bool GSymetricalDuplexFilter::IsKindOf(RWClassID id) const {
  return id == kGSymetricalDuplexFilterID || GPeripheral::IsKindOf(id);
}
RWspace GSymetricalDuplexFilter::BinaryStoreSize() const {
  return GPeripheral::BinaryStoreSize() + 4;
}
void GSymetricalDuplexFilter::SaveToStream(RWvostream& s) const {
  GPeripheral::SaveToStream(s);
  s << kVersion;
}
void GSymetricalDuplexFilter::SaveToFile(RWFile& f) const {
  GPeripheral::SaveToFile(f);
  f.Write(kVersion);
}
void GSymetricalDuplexFilter::Restored(uint32_t version) {
  if (version != kVersion) return;
  fTransform = GTransformAttribute();
  fEdge = fAutoScaling = 0;
  fSide = 0;
}
void GSymetricalDuplexFilter::RestoreFromStream(RWvistream& s) {
  GPeripheral::RestoreFromStream(s);
  uint32_t version = 0;
  kvfilters::PartIn(s) >> version;
  Restored(version);
}
void GSymetricalDuplexFilter::RestoreFromFile(RWFile& f) {
  GPeripheral::RestoreFromFile(f);
  uint32_t version = 0;
  kvfilters::PartIn(f) >> version;
  Restored(version);
}

float GSymetricalDuplexFilter::SymmetricScale(const GMedia& m) {
  const GSize16 paper = m.GetPaperSize(), image = m.GetImageableSize();
  const GPoint16 o = m.GetImageableOrigin();
  if (image.cx <= 0 || image.cy <= 0) return 1.0f;
  // The difference between opposite margins: with 1800 printable at 50 on 2000, dx = 2000 - 100 -
  // 1800 = 100, so sx = 1 - 100 / 1800. The sign is dropped below, since it does not matter which
  // margin is wider.
  const int32_t dx = paper.cx - 2 * o.x - image.cx, dy = paper.cy - 2 * o.y - image.cy;
  const float sx = dx ? 1.0f - static_cast<float>(std::abs(dx)) / image.cx : 1.0f;
  const float sy = dy ? 1.0f - static_cast<float>(std::abs(dy)) / image.cy : 1.0f;
  // Margins wider than the printable area would turn the page over.
  return std::max(std::min(sx, sy), 0.0f);
}

GCountedPtr GSymetricalDuplexFilter::HandlePageStart(const GCountedPtr& command) {
  // Cleared first so that a page which leaves early does not pass the previous page's transform on
  // to its drawing commands.
  fTransform = GTransformAttribute();
  GState* state = kvfilters::StateOf(command);
  GMedia* medium = kvfilters::MediumAt(state, kMedium);
  int16_t edge = 0;
  // A front may set any edge; a back can change it just to 0, so that both sides of a sheet are
  // handled alike.
  if (kvsettings::Value(state, kDuplex, edge) && (edge == 0 || fSide == 0)) fEdge = edge;
  if (fEdge == 0) {
    fSide = 0;
    return command;
  }
  // A medium without a printable area keeps the identity.
  if (fAutoScaling == 0 && medium && medium->GetImageableSize().cx > 0 &&
      medium->GetImageableSize().cy > 0) {
    const float s = SymmetricScale(*medium);
    const GSize16 paper = medium->GetPaperSize(), image = medium->GetImageableSize();
    const GPoint16 o = medium->GetImageableOrigin();
    // Centres the scaled printable area and takes off its scaled origin: (2000 - 1700) / 2 -
    // trunc(50 s) = 150 - 47 = 103.
    fTransform = GTransformAttribute(
        0,
        GShortPair{S16(Trunc((paper.cx - image.cx * s) * 0.5f) - Trunc(o.x * s)),
                   S16(Trunc((paper.cy - image.cy * s) * 0.5f) - Trunc(o.y * s))},
        GFloatPair{s, s});
  }
  // Flips after the edge was read, because that test needs the current page's side. It flips even
  // when scaling is off or the medium has no size, to keep fronts and backs in step.
  fSide = fSide ? 0 : 1;
  if (!state) return kvfilters::WithTransform(command, fTransform);
  if (GTransformAttribute* own = kvfilters::TransformOf(state))
    PutPageTransform(state, GTransformAttribute::Compose(fTransform, *own));
  else
    state->AddChild(new GTransformAttribute(fTransform));
  return kvfilters::WithTransform(command, *kvfilters::TransformOf(state));
}

GCountedPtr GSymetricalDuplexFilter::Handle(const GCountedPtr& command) {
  auto* cmd = dynamic_cast<GCommand*>(command.Get());
  if (!cmd) return command;
  GState* state = cmd->PeekState();
  switch (cmd->IsA()) {
    case kGDocumentStartID: {
      GJobState* job = static_cast<GDocumentStart*>(cmd)->GetJobState();
      bool on = false;
      if (GValueAttribute* duplexUnit =
              kvsettings::FoundValue(job ? job->GetConfiguration() : nullptr, kDuplexUnitInstalled);
          duplexUnit && duplexUnit->GetValue() != 0) {
        kvsettings::Value(state, kDuplex, fEdge);
        // The filter is enabled by the setting being present; its value, 0 on or 1 off, is checked
        // at each page start.
        on = kvsettings::Value(state, kAutoDuplexScaling, fAutoScaling);
      }
      SetEnabled(on);
      return command;
    }
    case kGPageStartID:
      return HandlePageStart(command);
    default:
      if (fEdge != 0 && !kvfilters::IsIdentity(fTransform))
        kvfilters::ChainTransform(state, fTransform);
      return command;
  }
}

float* GSymetricalDuplexFilter::GetScaleFactors(float* result, GState*, GState* pageState, uint32_t,
                                                uint32_t* mode) {
  result[0] = result[1] = 1.0f;
  if (mode && *mode == 3) {
    result[0] = result[1] = 0.0f;
    return result;
  }
  if (!pageState || fAutoScaling != 0) return result;
  int16_t edge = fEdge;
  // The page's own edge goes before the document's. No member changes here, so a query does not
  // disturb the count of fronts and backs.
  kvsettings::Value(pageState, kDuplex, edge);
  GMedia* medium = kvfilters::MediumAt(pageState, kMedium);
  if (edge != 0 && medium) result[0] = result[1] = SymmetricScale(*medium);
  return result;
}
