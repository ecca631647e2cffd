// The n-up filter.
#include "framework/pipeline/filters/nupfilter.h"

#include <algorithm>
#include <cstdlib>

#include "framework/object/settings/settingkeys.h"
#include "framework/pipeline/chain/settinglookup.h"
#include "framework/pipeline/chain/state.h"
#include "framework/pipeline/commands/cmdcomposite.h"
#include "framework/pipeline/commands/command.h"
#include "framework/pipeline/commands/nullcommand.h"
#include "framework/pipeline/filters/filterstate.h"
#include "framework/pipeline/graphics/shapes.h"
#include "framework/pipeline/gstate/brushpen.h"
#include "framework/pipeline/gstate/clip.h"
#include "framework/pipeline/gstate/color.h"
#include "framework/pipeline/gstate/graphicbundle.h"
#include "framework/pipeline/gstate/rasterop.h"
#include "framework/pipeline/job/jobstate.h"
#include "platform/rw/collect.h"
#include "platform/rw/rwfile.h"
#include "platform/rw/vstream.h"

using namespace kvkeys;

namespace {
// Keeps the low 16 bits and does not clamp, so a value outside the int16_t range wraps. The layout
// code works in 64 bits and narrows when a length or coordinate is stored.
int16_t S16(int64_t v) { return static_cast<int16_t>(v); }

// Short and long edge change places when the sheet turns against the pages.
void ExchangeEdge(GState* state) {
  // A missing attribute or a value of 0 is left alone. 1 becomes 2 and other nonzero values become
  // 1, so two calls on a state holding 1 or 2 cancel out.
  GValueAttribute* edge = kvsettings::ValueAt(state, kDuplex);
  if (edge && edge->GetValue() != 0) edge->SetValue(edge->GetValue() == 1 ? 2 : 1);
}

// SearchGrid divides by the paper's width and height, so Configure must check this before
// searching. The page code uses it to turn down a medium of zero size.
bool HasSize(const GMedia& m) { return m.GetPaperSize().cx > 0 && m.GetPaperSize().cy > 0; }
}  // namespace

KV_DEFINE_PERSISTENT(GNupFilter)

GNupFilter::GNupFilter() = default;

// The job state is borrowed, and a later document start replaces it with the one its command
// carries.
GNupFilter::GNupFilter(const RWWString& name, GState* state, GConfiguration* configuration,
                       const uint32_t* key, GJobState* jobState)
    : GPeripheral(name, state, configuration, key, nullptr, 6, 2), fJobState(jobState) {}

GNupFilter::GNupFilter(const GNupFilter& other) = default;

bool GNupFilter::IsKindOf(RWClassID id) const {
  return id == kGNupFilterID || GPeripheral::IsKindOf(id);
}

RWspace GNupFilter::BinaryStoreSize() const {
  return GPeripheral::BinaryStoreSize() + 36 + fPageMedium.BinaryStoreSize() +
         fSheetMedium.BinaryStoreSize();
}

// The order and widths here must match RestoreOwn, since no field carries a tag. The orientations
// are 32-bit members, so they are narrowed to take two bytes each. Cells, rotation and scale are
// not written.
void GNupFilter::SaveOwn(kvfilters::PartOut out) const {
  out << kVersion << fLeft << fRight << fTop << fBottom << fVerticalGap << fHorizontalGap
      << fPagesPerSheet << fPageOrder << S16(fDocumentOrientation) << S16(fPageOrientation)
      << fBorders;
  out.Object(&fPageMedium);
  out.Object(&fSheetMedium);
}

void GNupFilter::SaveToStream(RWvostream& s) const {
  GPeripheral::SaveToStream(s);
  SaveOwn(kvfilters::PartOut(s));
}

void GNupFilter::SaveToFile(RWFile& f) const {
  GPeripheral::SaveToFile(f);
  SaveOwn(kvfilters::PartOut(f));
}

// Scalars are read into locals and assigned once all have arrived, so another version or a short
// input leaves this filter's own fields as they were.
void GNupFilter::RestoreOwn(kvfilters::PartIn in) {
  uint32_t version = 0;
  in >> version;
  if (!in.Ok() || version != kVersion) return;
  int16_t left, right, top, bottom, pages, order, docOrientation, pageOrientation;
  int32_t vgap, hgap, borders;
  in >> left >> right >> top >> bottom >> vgap >> hgap >> pages >> order >> docOrientation >>
      pageOrientation >> borders;
  if (!in.Ok()) return;
  SetMargins(left, right, top, bottom);
  fVerticalGap = vgap, fHorizontalGap = hgap;
  fPagesPerSheet = pages, fPageOrder = order;
  fDocumentOrientation = docOrientation, fPageOrientation = pageOrientation;
  fBorders = borders;
  kvfilters::ReadMediumInto(in, fPageMedium);
  kvfilters::ReadMediumInto(in, fSheetMedium);
  // These results of an earlier layout have no place in the stored part, so they are cleared
  // rather than kept beside the settings just read.
  fXScale = fYScale = 0;
  fPageIndex = 0;
  fSheetRotation = 0;
  fRows = fColumns = 0;
  fCellTransform = GTransformAttribute();
}

void GNupFilter::RestoreFromStream(RWvistream& s) {
  GPeripheral::RestoreFromStream(s);
  RestoreOwn(kvfilters::PartIn(s));
}

void GNupFilter::RestoreFromFile(RWFile& f) {
  GPeripheral::RestoreFromFile(f);
  RestoreOwn(kvfilters::PartIn(f));
}

void GNupFilter::ResetState() {
  GPeripheral::ResetState();
  ResetSettings();
}

// Clearing fConfigured makes the next document start read its settings again; without a reset, a
// second document keeps the first one's grid. Pages per sheet becomes 1 here, while a newly
// constructed filter starts with 2.
void GNupFilter::ResetSettings() {
  SetMargins(120);
  fVerticalGap = fHorizontalGap = 30;
  fPagesPerSheet = 1;
  fPageOrder = 0;
  fXScale = fYScale = 0;
  fRows = fColumns = 0;
  fSheetRotation = 0;
  fCellTransform = GTransformAttribute();
  fDocumentOrientation = fPageOrientation = 0;
  fBorders = 0;
  fPageMedium = fSheetMedium = fDocumentMedium = GMedia();
  fJobState = nullptr;
  fCells.clear();
  fPageIndex = 0;
  fConfigured = 0;
}

uint32_t GNupFilter::GetProcessingFlags() { return fConfigured && fPagesPerSheet != 1 ? 42 : 0; }

// The defaults are set first, so a document without layout settings, or a job with the booklet
// flag, leaves early with one page per sheet. The job state therefore has to be set before this
// runs. A count of 0 or -5 is raised to 1, and an order outside 0 to 3 leaves 0.
void GNupFilter::ReadLayoutSettings(GState* state) {
  fPageOrder = 0;
  fBorders = 0;
  fPagesPerSheet = 1;
  MPersistentObject* layout = kvsettings::Child(state, kLayout);
  if (!layout || (fJobState && fJobState->GetBookletFlag())) return;
  int16_t v = 0;
  if (kvsettings::Value(layout, kNUp, v)) fPagesPerSheet = std::max<int16_t>(v, 1);
  if (kvsettings::Value(layout, kNUpPageOrder, v) && v >= 0 && v <= 3) fPageOrder = v;
  if (kvsettings::Value(layout, kNUpBorders, v)) fBorders = v;
}

// Margins belong to the sheet as it lies, so they must be taken again whenever fSheetMedium is
// turned.
void GNupFilter::TakeMarginsFromSheet() {
  GPoint16 origin = fSheetMedium.GetImageableOrigin();
  GSize16 rb = fSheetMedium.GetRightBottomMargins();
  fLeft = origin.x, fTop = origin.y, fRight = rb.cx, fBottom = rb.cy;
}

// Both copies start out equal. Configure may turn fSheetMedium for the grid, while fDocumentMedium
// stays as delivered until a sheet's first page start, and stands in for pages without a medium.
// Gaps are not touched, so values set by the caller survive.
void GNupFilter::ReadMedium(GState* state) {
  GMedia* medium = kvfilters::MediumAt(state, kMedium);
  if (!medium) return;
  fDocumentMedium = *medium;
  fSheetMedium = *medium;
  int16_t orientation = 0;
  kvsettings::Value(state, kOrientation, orientation);
  fDocumentOrientation = NormalizeAngle(orientation);
  TakeMarginsFromSheet();
}

// Emptying the cells matters as well as the count: PlacePage answers with a default transform when
// there are none.
void GNupFilter::OnePagePerSheet() {
  fPagesPerSheet = 1;
  fCells.clear();
  SetEnabled(false);
}

// Tries the grid both ways round on the sheet as it lies and on the turned sheet, and takes the
// one whose cells come closest to the paper's own proportions. It returns false, with rows,
// columns, rotation and scale unchanged, when no candidate has room. The paper must have a
// positive width and height.
bool GNupFilter::SearchGrid() {
  const int64_t n = fPagesPerSheet;
  // The row count is the largest whole number whose square fits in n, and the columns are rounded
  // up so the grid holds at least n cells. For n = 6 that is 2 by 3; for n = 5 it is also 2 by 3,
  // with one cell unused.
  int64_t rows = 1;
  while ((rows + 1) * (rows + 1) <= n) ++rows;
  int64_t columns = n / rows + (n % rows ? 1 : 0);
  const int64_t W = fSheetMedium.GetPaperSize().cx, H = fSheetMedium.GetPaperSize().cy;
  const int64_t wu = S16(W - fLeft - fRight), hu = S16(H - fTop - fBottom);
  const int64_t gx = fHorizontalGap, gy = fVerticalGap;
  // Ratios are whole thousandths of width over height: Letter, 5100 by 6600, gives 772.
  const int64_t a = W * 1000 / H;
  const int64_t R = rows, C = columns;
  // Each candidate's cell ratio; a candidate whose cells have no positive
  // size is out of the race.
  const int64_t num[4] = {(wu - (R - 1) * gx) * C, (wu - (C - 1) * gx) * R, (hu - (R - 1) * gx) * C,
                          (hu - (C - 1) * gx) * R};
  // Candidates 0 and 2 put R cells across, 1 and 3 put C across; 2 and 3 exchange the usable width
  // and height. Cross-multiplying avoids rounding each cell first. For 2-up Letter with margins
  // 150 and gaps 30, the ratios are 1531, 378, 2641 and 653; against 772 the last is nearest, so
  // candidate 3 wins.
  const int64_t den[4] = {(hu - (C - 1) * gy) * R, (hu - (R - 1) * gy) * C, (wu - (C - 1) * gy) * R,
                          (wu - (R - 1) * gy) * C};
  int best = -1;
  int64_t bestRatio = 0;
  for (int c = 0; c < 4; ++c) {
    if (num[c] <= 0 || den[c] <= 0) continue;
    int64_t ratio = num[c] * 1000 / den[c];
    // The strict comparison keeps the earlier candidate on a tie, as in 4-up, where both ways
    // round are the same grid.
    if (best < 0 || std::llabs(ratio - a) < std::llabs(bestRatio - a)) best = c, bestRatio = ratio;
  }
  if (best < 0) return false;
  int64_t heightTerm = hu, widthTerm = wu;
  switch (best) {
    case 0:
      // The sheet keeps the document's direction, folded into a half turn: 180 gives 0 and 270
      // gives 90. The swap below is needed because this candidate has R cells across and C down.
      fSheetRotation = fDocumentOrientation % 180;
      std::swap(rows, columns);
      break;
    case 1:
      fSheetRotation = fDocumentOrientation % 180;
      break;
    case 2:
      fSheetRotation = 0;
      std::swap(rows, columns);
      heightTerm = wu, widthTerm = hu;
      break;
    default:
      fSheetRotation = 90;
      heightTerm = wu, widthTerm = hu;
      break;
  }
  fRows = S16(rows), fColumns = S16(columns);
  const int64_t v = S16(heightTerm - (rows - 1) * gy), hh = S16(widthTerm - (columns - 1) * gx);
  // Cells wider in proportion than the paper are limited by their height, others by their width.
  // In the 2-up Letter case 653 is below 772, so the scale is 6270 / 2 / 5100, about 0.615. It
  // serves until a page start replaces fCellTransform with the transform of a real page.
  float scale =
      bestRatio > a ? static_cast<float>(v) / rows / H : static_cast<float>(hh) / columns / W;
  if (scale < 0) scale = 0;
  fXScale = fYScale = scale;
  fCellTransform.SetScale({scale, scale});
  return true;
}

// Reads the paper and margins of the sheet as it now lies, so it must run after the sheet has been
// turned. A cell's position in fCells is the page's number within the sheet, which is how the page
// order takes effect.
void GNupFilter::BuildCells() {
  fCells.clear();
  const int64_t W = fSheetMedium.GetPaperSize().cx, H = fSheetMedium.GetPaperSize().cy;
  const int64_t R = fRows, C = fColumns;
  // Each cell gives up 4 units and its origin moves in by 2. For 4-up Letter the width is (5100 -
  // 30 - 300) / 2 - 4 = 2381, and the second origin is 2381 + 30 + 150 + 2 = 2563.
  const int16_t w = S16((W - (C - 1) * fHorizontalGap - fLeft - fRight) / C - 4);
  const int16_t h = S16((H - (R - 1) * fVerticalGap - fTop - fBottom) / R - 4);
  // Leaving the list empty tells Configure that there is no room.
  if (w <= 0 || h <= 0) return;
  auto cell = [&](int64_t r, int64_t c) {
    GPoint16 origin{S16(c * (w + fHorizontalGap) + fLeft + 2),
                    S16(r * (h + fVerticalGap) + fTop + 2)};
    fCells.emplace_back(0, origin, GSize16{w, h}, 0);
  };
  const bool byColumns = fPageOrder == 1 || fPageOrder == 3;
  const bool fromRight = fPageOrder == 2 || fPageOrder == 3;
  for (int64_t i = 0; i < (byColumns ? C : R); ++i)
    for (int64_t j = 0; j < (byColumns ? R : C); ++j) {
      int64_t r = byColumns ? j : i, c = byColumns ? i : j;
      // Running from the right mirrors the column and leaves the row alone, so order 3 on a 2 by 2
      // grid goes top right, bottom right, top left, bottom left.
      cell(r, fromRight ? C - 1 - c : c);
    }
}

void GNupFilter::Configure(GState* state) {
  ReadLayoutSettings(state);
  if (fPagesPerSheet == 1) {
    OnePagePerSheet();
  } else {
    SetEnabled(true);
    ReadMedium(state);
    // Without a sheet to lay the grid on, or with no room for a cell, the
    // document prints one page a sheet.
    if (!HasSize(fSheetMedium) || !SearchGrid()) {
      OnePagePerSheet();
    } else {
      // Turning the sheet exchanges its sides and moves its margins, so both steps come before the
      // cells are built.
      if (fSheetMedium.GetOrientation() != fSheetRotation && fJobState) {
        fJobState->ReorientMedia(&fSheetMedium, fSheetRotation);
        TakeMarginsFromSheet();
      }
      BuildCells();
      // The grid is never smaller than the page count, so a shortage here means that BuildCells
      // found no room.
      if (fCells.size() < static_cast<size_t>(fPagesPerSheet)) OnePagePerSheet();
    }
  }
  // Set for a one-page result too, so that the settings are not read again before a reset.
  fConfigured = 1;
}

GTransformAttribute GNupFilter::PlacePage(const GMedia& page, int32_t orientation,
                                          uint32_t index) const {
  if (fCells.empty()) return GTransformAttribute();
  // The page is turned relative to the document; 360 is added so that, for example, a page at 0 in
  // a document at 90 gives 270 and not -90.
  GNupPlacement placement(0, page.GetImageableOrigin(), page.GetPaperSize(),
                          orientation - fDocumentOrientation + 360);
  return fCells[index % fCells.size()].FitInto(placement);
}

void GNupFilter::ExchangeDuplexEdge(GState* state) const { ExchangeEdge(state); }

void GNupFilter::RewriteState(GState* state) const {
  if (!state) return;
  kvfilters::ChainTransform(state, fCellTransform);
  auto* clip = dynamic_cast<GClip*>(kvfilters::ChildOfClass(state, kGClipToPageID));
  if (!clip) return;
  // Region and rule are copied first because the clip is disposed of on the next line.
  uint32_t region = clip->GetClipRegion(), rule = clip->GetFillRule();
  kvfilters::Dispose(state->RemoveDescendant(clip));
  // The rectangle starts at 0, 0 and covers the printable area of the page set by the last page
  // start, so a page clip no longer means the whole sheet.
  GSize16 size = fPageMedium.GetImageableSize();
  auto* single =
      new GClipToSingleRectangle(ShortRect{0, 0, size.cx, size.cy}, region, rule, nullptr);
  if (auto* bundle = dynamic_cast<GGraphicBundle*>(state)) {
    bundle->StoreClip(single);
  } else {
    single->SetKey(GGraphicBundle::kClipKey);
    state->AddChild(single);
  }
}

// Works out the page's place, then lets the page start through for the first page of a sheet and
// replaces the others with null commands. The index advances at the page end, so the graphics in
// between share this page's transform.
GCountedPtr GNupFilter::HandlePageStart(const GCountedPtr& command) {
  GState* state = kvfilters::StateOf(command);
  int16_t raw = static_cast<int16_t>(fDocumentOrientation);
  // A page without an orientation of its own has the document's.
  kvsettings::Value(state, kOrientation, raw);
  kvfilters::Remove(state, kOrientation);
  fPageOrientation = NormalizeAngle(raw);
  // A page without a medium of its own (or one of no size) is on the
  // document's.
  GMedia* medium = kvfilters::MediumAt(state, kMedium);
  // The medium is copied before it is removed from the state, and the copy is then turned to the
  // page's orientation so that its sides are right for the fit.
  fPageMedium = medium && HasSize(*medium) ? *medium : fDocumentMedium;
  kvfilters::Remove(state, kMedium);
  if (fJobState) fJobState->ReorientMedia(&fPageMedium, fPageOrientation);

  const uint32_t index = static_cast<uint32_t>(fPageIndex % fPagesPerSheet);
  fCellTransform = PlacePage(fPageMedium, fPageOrientation, index);

  GCountedPtr result = command;
  if (index != 0) {
    result = GCountedPtr(new GNullCommand());
  } else if (state) {
    // A first page turned over takes the sheet with it: 90 becomes 270 and 0 becomes 180. The new
    // rotation stays for the following sheets.
    if (raw == 270 || raw == 180) {
      if (fSheetRotation == 90) fSheetRotation = 270;
      if (fSheetRotation == 0) fSheetRotation = 180;
    }
    uint32_t orientationKey = kOrientation;
    state->AddChild(new GValueAttribute(S16(fSheetRotation), &orientationKey));
    if (fDocumentMedium.GetOrientation() != fSheetRotation && fJobState)
      fJobState->ReorientMedia(&fDocumentMedium, fSheetRotation);
    if (fDocumentMedium.GetSecondText() != fPageMedium.GetSecondText())
      fDocumentMedium.SetSecondText(fPageMedium.GetSecondText());
    // The state gets its own copy, because fDocumentMedium is needed again for the next sheet.
    auto* sheet = new GMedia(fDocumentMedium);
    sheet->SetKey(kMedium);
    state->AddChild(sheet);
    if (fDocumentOrientation != fSheetRotation) ExchangeEdge(state);
  }
  if (state) {
    kvfilters::Dispose(kvfilters::TakeTransform(state));
    // The null command carries what is left of the page's state down the chain.
    if (index != 0) static_cast<GCommand*>(result.Get())->SetAttributes(state);
  }
  return kvfilters::WithTransform(result, fCellTransform);
}

// The bundle's transform moves the zero point to the printable origin, so paper and cell
// coordinates have that origin subtracted.
GCountedPtr GNupFilter::CellFrame(uint32_t index) const {
  const GPoint16 o = fSheetMedium.GetImageableOrigin();
  const GSize16 paper = fSheetMedium.GetPaperSize();
  auto* bundle = new GGraphicBundle();
  bundle->AddChild(new GTransformAttribute(0, GShortPair{o.x, o.y}, GFloatPair{1.0f, 1.0f}));
  bundle->StoreClip(new GClipToSingleRectangle(
      ShortRect{S16(-o.x), S16(-o.y), S16(paper.cx - o.x), S16(paper.cy - o.y)}, 2, 2, nullptr));
  bundle->StoreFillMode(new GFillMode(0, nullptr));
  bundle->StoreRasterOperation(new GRasterOperation(240, 0, nullptr));
  bundle->StoreBrush(new GNoBrush(nullptr));
  if (!fBorders || fCells.empty()) {
    bundle->StorePen(new GNoPen(nullptr));
    return kvfilters::NullCarrying(bundle);
  }
  bundle->StorePen(new GPen(2, new GColorPaint(new GRGBColor(0, 0, 0, 255)), nullptr));
  const GNupPlacement& cell = fCells[index % fCells.size()];
  const GPoint16 c = cell.GetOrigin();
  const GSize16 s = cell.GetSize();
  ShortRect frame{S16(c.x - 1 - o.x), S16(c.y - 1 - o.y), S16(c.x + s.cx + 1 - o.x),
                  S16(c.y + s.cy + 1 - o.y)};
  return GCountedPtr(new GRectangleGraphic(frame, bundle, nullptr));
}

GCountedPtr GNupFilter::HandlePageEnd(const GCountedPtr& command) {
  auto* composite = new GCommandComposite();
  GCountedPtr result(composite);
  // The frame goes before the page end so that it still lands on this sheet, and it uses the index
  // before it is advanced.
  composite->AddChild(CellFrame(static_cast<uint32_t>(fPageIndex)).Get());
  if (++fPageIndex >= fPagesPerSheet) {
    fPageIndex = 0;
    composite->AddChild(command.Get());
  } else {
    auto* end = static_cast<GCommand*>(command.Get());
    MPersistentObject* state = end->PeekAttributes();
    composite->AddChild(kvfilters::NullCarrying(state).Get());
  }
  return result;
}

GCountedPtr GNupFilter::Handle(const GCountedPtr& command) {
  auto* cmd = dynamic_cast<GCommand*>(command.Get());
  if (!cmd) return command;
  switch (cmd->IsA()) {
    case kGDocumentStartID: {
      // Taken before Configure, which asks the job for the booklet flag and for turning the sheet.
      fJobState = static_cast<GDocumentStart*>(cmd)->GetJobState();
      GState* state = cmd->PeekState();
      if (!fConfigured) Configure(state);
      if (IsEnabled() && fDocumentOrientation != fSheetRotation &&
          (fPagesPerSheet == 2 || fPagesPerSheet == 6))
        ExchangeEdge(state);
      break;
    }
    case kGPageStartID:
      return HandlePageStart(command);
    case kGPageEndID:
      return HandlePageEnd(command);
    case kGDocumentEndID:
    case kGManualDuplexFirstHalfID:
      // A partly filled sheet has had its page ends replaced by null commands, so a real one is
      // put in front to close it. With the index at 0 the last sheet is already closed.
      if (fPageIndex != 0) {
        fPageIndex = 0;
        auto* composite = new GCommandComposite();
        GCountedPtr result(composite);
        composite->AddChild(new GPageEnd());
        composite->AddChild(cmd);
        return result;
      }
      break;
    default:
      break;
  }
  RewriteState(cmd->PeekState());
  return command;
}

// Chooses medium and orientation as a page start does, but on a local copy, so asking for a scale
// does not move the page index or the current transform. It may still configure the filter. Page
// numbers count from 0: in 4-up, number 5 gets cell 1.
float* GNupFilter::GetScaleFactors(float* result, GState* documentState, GState* pageState,
                                   uint32_t pageNumber, uint32_t* mode) {
  if (mode && *mode == 3) {
    result[0] = result[1] = 0.0f;
    return result;
  }
  if (!fConfigured) Configure(documentState);
  if (fPagesPerSheet == 1 || fCells.empty()) {
    result[0] = result[1] = 1.0f;
    return result;
  }
  GMedia* medium = kvfilters::MediumAt(pageState, kMedium);
  GMedia page = medium && HasSize(*medium) ? *medium : fDocumentMedium;
  int16_t orientation = static_cast<int16_t>(fDocumentOrientation);
  kvsettings::Value(pageState, kOrientation, orientation);
  const int32_t turned = NormalizeAngle(orientation);
  if (fJobState) fJobState->ReorientMedia(&page, turned);
  GFloatPair scale =
      PlacePage(page, turned, pageNumber % static_cast<uint32_t>(fPagesPerSheet)).GetScale();
  result[0] = scale.x, result[1] = scale.y;
  return result;
}
