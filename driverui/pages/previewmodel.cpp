// The page preview's model.
#include "driverui/pages/previewmodel.h"

#include "driverui/pages/basicspage.h"
#include "driverui/pages/finishingpage.h"
#include "driverui/pages/papersize.h"
#include "driverui/pages/uicontext.h"
#include "driverui/pages/uiutil.h"
#include "driverui/pages/watermarks.h"
#include "framework/object/paper/mediapool.h"
#include "framework/object/settings/settingkeys.h"

using namespace kvkeys;

namespace {

constexpr uint32_t kAccessoryModel = kInstalledOutputAccessory;
constexpr uint32_t kBinderMark = kBinder;
// Paper id that PaperSize falls back on when the current paper is not found.
constexpr int16_t kLetter = 1;

}  // namespace

// The model owns the four features and deletes them in its destructor, so the pointers its
// accessors hand out live no longer than it does.
GPreviewFeature::GPreviewFeature(GUIContext* context)
    : GFeature(context),
      fDuplex(new GDuplexFeature(context)),
      fOrientation(new GOrientationFeature(context)),
      fPaper(new GPaperSizeFeature(context)),
      fWatermark(new GWatermarkEditFeature(context)),
      fResolution(context->GetSquareResolution()) {
  fWatermark->Open();
}

GPreviewFeature::~GPreviewFeature() {
  delete fWatermark;
  delete fPaper;
  delete fOrientation;
  delete fDuplex;
}

void GPreviewFeature::ReadResolution() { fResolution = fContext->GetSquareResolution(); }

// A setting for which GetInt writes nothing reads as 0, which the comparisons in Inputs take as
// off.
int16_t GPreviewFeature::Setting(uint32_t key) {
  int16_t value = 0;
  fContext->Settings().GetInt(key, &value);
  return value;
}

// Orientation, two-sided printing and paper answer for themselves; the other settings are compared
// by key. An edit of the watermark copy counts as a change too, though no saved record differs
// yet.
int32_t GPreviewFeature::HasChanged() {
  if (fOrientation->HasChanged() || fDuplex->HasChanged() || fPaper->HasChanged()) return 1;
  static constexpr uint32_t kKeys[] = {kWatermarkPages,
                                       kNUp,
                                       kNUpPageOrder,
                                       kPrintColorAsGray,
                                       kEconoMode,
                                       kStapler,
                                       kBinder,
                                       kScale,
                                       kBooklet,
                                       kBookletPaperSize,
                                       kNUpBorders,
                                       kFitToOtherSize,
                                       kTargetPaperSize,
                                       kResolution,
                                       kResolutionX,
                                       kResolutionY,
                                       kMirror,
                                       kOutputBin,
                                       kNegative,
                                       kScalePageChoice,
                                       kWatermarkSelected,
                                       kWatermarks,
                                       kWatermarkCopyChange};
  GSettingsAccessor settings = fContext->Settings();
  for (uint32_t key : kKeys)
    if (settings.HasChanged(key)) return 1;
  return 0;
}

// One resolution serves both directions, so the size comes out in square dots: Letter at 600 per
// inch is 5100 by 6600. On false the outputs keep what the caller put there.
bool GPreviewFeature::MediaSize(int16_t paperId, int32_t* width, int32_t* height) {
  const auto r = static_cast<uint16_t>(fResolution);
  GMedia* medium = fContext->Configuration().FindMedia(paperId, Setting(kOrientation), r, r);
  if (!medium) return false;
  *width = medium->GetPaperSize().cx;
  *height = medium->GetPaperSize().cy;
  return true;
}

// Both sides stay 0 when even Letter is not found, and LayOutPreview then lays out no cells.
void GPreviewFeature::PaperSize(int32_t* width, int32_t* height) {
  *width = *height = 0;
  if (!MediaSize(Setting(kPaperSize), width, height)) MediaSize(kLetter, width, height);
}

GPreviewInputs GPreviewFeature::Inputs() {
  GPreviewInputs in;
  GSettingsAccessor layout = fContext->Settings();
  // The N-up values are read inside the layout composite. When it cannot be selected, the defaults
  // of GPreviewInputs stand: one page, order 0, no borders.
  if (layout.Select(kLayout)) {
    layout.GetInt(kNUp, &in.pagesPerSheet);
    layout.GetInt(kNUpPageOrder, &in.pageOrder);
    int16_t borders = 0;
    layout.GetInt(kNUpBorders, &borders);
    in.borders = borders == 1;
  }
  in.bookletBinding = Setting(kBooklet);
  // Forced to 0 without a binding, because the painter takes a nonzero sheet as the sign of a
  // booklet.
  in.bookletSheet = in.bookletBinding != 0 ? Setting(kBookletPaperSize) : 0;
  in.orientation = fOrientation->GetValue();
  PaperSize(&in.paperWidth, &in.paperHeight);
  // An unknown target leaves 0 by 0, which matters only when fit is on.
  MediaSize(Setting(kTargetPaperSize), &in.targetWidth, &in.targetHeight);
  in.fit = Setting(kFitToOtherSize) == 1;
  in.scaleToFit = Setting(kScalePageChoice) == 1;
  in.scale = Setting(kScale);
  const int16_t grey = Setting(kPrintColorAsGray);
  in.grey = grey == 1 || grey == 3;
  in.economy = Setting(kEconoMode) == 1;
  in.negative = Setting(kNegative) == 1;
  in.mirror = Setting(kMirror) == 1;
  std::u16string model;
  fContext->Settings().GetString(kAccessoryModel, &model);
  in.staple = Setting(kStapler) == 1 ||
              ((model == u"K5112" || model == u"K5112A") && Setting(kStitching) == 1);
  in.binder = Setting(kBinderMark) == 1;
  int16_t fixed = Setting(kPaperSize);
  // The conversion works in place, so it gets a local copy of the paper id.
  ToFixedPaperId(fContext, &fixed);
  in.envelope = IsInPaperSet(fixed);
  int16_t manual = 0;
  fContext->Configuration().GetInt(kManualDuplex, &manual);
  // Without a duplex unit or manual duplex the stored binding is ignored. With one, the feature's
  // value is used and not the stored one: a stored 1 in portrait reads as 2.
  in.twoSided = Setting(kDuplexUnit) != 0 || manual != 0 ? fDuplex->GetValue() : 0;
  in.firstPageOnly = Setting(kWatermarkPages) == 1;
  in.bookletMaker = model == u"LQX-70" && Setting(kOutputBin) == 4;
  in.watermarkName = fWatermark->SelectedName();
  in.label = fPaper->GetSizeText(true);
  return in;
}

// 0 and 180 turn to 90, while 90 and 270 turn to 0, so two clicks from 180 end at 0. The binding
// is swapped along with the turn: 0 degrees with binding 1 becomes 90 with 2, while bindings 0 and
// 5 stay as they are.
void GPreviewFeature::ToggleOrientation() {
  const int16_t degrees = fOrientation->GetValue();
  fOrientation->SetValue(degrees == 0 || degrees == 180 ? 90 : 0);
  fOrientation->SwapBinding();
}

void GPreviewFeature::ToggleUnits() { fPaper->ToggleUnit(); }
