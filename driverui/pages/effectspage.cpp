// The Effects tab.
#include "driverui/pages/effectspage.h"

#include <algorithm>
#include <cwctype>
#include <vector>

#include "driverui/pages/controlvalues.h"
#include "driverui/pages/custompaper.h"
#include "driverui/pages/documentpage.h"
#include "driverui/pages/gdialog.h"
#include "driverui/pages/papersize.h"
#include "driverui/pages/uicontext.h"
#include "driverui/pages/uiutil.h"
#include "driverui/pages/watermarks.h"
#include "framework/object/paper/mediapool.h"
#include "framework/object/settings/settingkeys.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/compstui.h"
#include "platform/win32/window/controls.h"

using namespace kvkeys;

namespace {

// Builds the Effects tab from pairs of a feature, which reads and writes settings through the
// context, and a wrapper, which moves the values between those settings and the controls. A user
// action reaches OnCommand, which writes to the settings; Refresh brings the settings back into
// the controls and UpdateState shows or enables them. The settings are the state the pairs share:
// the fit settings decide which percentage the scale edit shows, and the selected watermark
// decides whether First Page Only can be used. The wrappers defined here delete their features.
constexpr uint16_t kTemplate = 6000;
constexpr uint16_t kHelpContext = 500;
constexpr uint32_t kTitle = 1052;
constexpr uint16_t kWatermarkTemplate = 5000;
constexpr uint16_t kWatermarkHelp = 522;
constexpr uint32_t kScaleRange = 200;
constexpr uint32_t kPrintDocumentOn = 11617;
constexpr uint32_t kNoneText = 11060;
constexpr int32_t kThumbLimit = 390;
// The same value as SB_THUMBTRACK, which arrives while the thumb is still being dragged.
constexpr WORD kThumbTrack = 5;

// The bytes of the lower-case name in UTF-16 little-endian order.
std::vector<uint8_t> SortKey(const std::u16string& name) {
  std::vector<uint8_t> key;
  key.reserve(name.size() * 2);
  for (char16_t c : name) {
    const auto lower = static_cast<char16_t>(std::towlower(static_cast<wint_t>(c)));
    // Low byte first, so the order is by bytes and not by code point: "a" gives 61 00, while
    // U+0101 gives 01 01 and sorts before it.
    key.push_back(static_cast<uint8_t>(lower & 0xFF));
    key.push_back(static_cast<uint8_t>(lower >> 8));
  }
  return key;
}

}  // namespace

// Scale.

GScaleFeature::GScaleFeature(GUIContext* context) : GRangeFeature(context, kScale, kScaleRange) {}

int16_t GScaleFeature::GetState() { return ConstraintStateOf(fContext, kScaleState); }

int32_t GScaleFeature::HasChanged() {
  GSettingsAccessor settings = fContext->Settings();
  // The percentage shown is either the stored scale or one computed from the fit settings, so a
  // change to the fit switch, the page choice or the target counts too.
  for (uint32_t key : {kScale, kFitToOtherSize, kScalePageChoice, kTargetPaperSize})
    if (settings.HasChanged(key)) return 1;
  return 0;
}

bool GScaleFeature::IsFitToOn() {
  int16_t on = 0;
  fContext->Settings().GetInt(kFitToOtherSize, &on);
  return on == 1;
}

// Computes the percentage that brings the current paper onto the target paper. The answer is 100
// when the page choice is not 1, a medium is not found or a size is not positive, which also keeps
// the divisions below from dividing by zero.
int16_t GScaleFeature::GetFitScale() {
  GSettingsAccessor settings = fContext->Settings();
  int16_t toFit = 0, paper = 0, target = 0, orientation = 0;
  settings.GetInt(kScalePageChoice, &toFit);
  if (toFit != 1) return 100;
  settings.GetInt(kPaperSize, &paper);
  settings.GetInt(kTargetPaperSize, &target);
  settings.GetInt(kOrientation, &orientation);
  const auto r = static_cast<uint16_t>(fContext->GetSquareResolution());
  // Each lookup may replace the custom medium of the one before: take the
  // sizes at once.
  GSettingsAccessor config = fContext->Configuration();
  GMedia* current = config.FindMedia(paper, orientation, r, r);
  if (!current) return 100;
  const GSize16 size = current->GetPaperSize();
  GMedia* other = config.FindMedia(target, orientation, r, r);
  if (!other) return 100;
  const GSize16 targetSize = other->GetPaperSize();
  if (size.cx <= 0 || size.cy <= 0 || targetSize.cx <= 0 || targetSize.cy <= 0) return 100;
  // Rounds down, and the smaller ratio wins so that both dimensions fit: from 5000 x 6600 to 2500
  // x 3600 gives 50 and 54, hence 50.
  const int32_t horizontal = targetSize.cx * 100 / size.cx;
  const int32_t vertical = targetSize.cy * 100 / size.cy;
  // The cap keeps the cast from wrapping: a ratio of 50000 becomes 32767 and not a negative
  // number.
  return static_cast<int16_t>(std::min<int32_t>(std::min(horizontal, vertical), 0x7FFF));
}

// The order matters, since the code addresses controls by index: 0 is the edit and 2 the scroll
// bar.
const GControlPair GScaleEditWrapper::kControls[] = {{6021, 505}, {6022, 505}, {6023, 506}, {0, 0}};

// The limits and scroll steps are read from the feature once, here; a page step is ten line steps.
GScaleEditWrapper::GScaleEditWrapper(GScaleFeature* feature, const GControlPair* controls)
    : GWrapper(feature, controls),
      fMaximum(feature->Maximum()),
      fMinimum(feature->Minimum()),
      fLine(feature->Default()),
      fPage(static_cast<int16_t>(feature->Default() * 10)) {}

GScaleEditWrapper::~GScaleEditWrapper() { delete fFeature; }

// Applies the limits in 32 bits and narrows afterwards, so a large number ends at fMaximum and
// does not wrap.
int16_t GScaleEditWrapper::Clamp(int32_t value) const {
  return static_cast<int16_t>(std::min<int32_t>(std::max<int32_t>(value, fMinimum), fMaximum));
}

// Used only when the thumb is let go: 390 stays 390, while 391 jumps to fMaximum. During the drag
// the value follows the thumb unchanged.
int32_t GScaleEditWrapper::AdjustThumbRelease(int32_t value) const {
  return value > kThumbLimit ? fMaximum : value;
}

void GScaleEditWrapper::InitControls() {
  HWND bar = GetDlgItem(fDialog, GetControlId(2));
  // The range is set first because the position is taken within the range in force.
  SendMessageW(bar, SBM_SETRANGE, static_cast<WPARAM>(fMinimum), fMaximum);
  SendMessageW(bar, SBM_SETPOS, static_cast<WPARAM>(Scale()->Current()), FALSE);
}

void GScaleEditWrapper::Refresh(int32_t force) {
  if (!force && !Scale()->HasChanged()) return;
  // While the fit is on, the computed percentage is only shown; Refresh does not write it to the
  // stored scale.
  const int16_t value = Scale()->IsFitToOn() ? Scale()->GetFitScale() : Scale()->GetValue();
  HWND edit = GetDlgItem(fDialog, GetControlId(0));
  int64_t shown = 0;
  const auto unsignedValue = static_cast<uint16_t>(value);
  // The text is replaced only if it does not read as the same number, so an edit that already
  // shows the value keeps its caret and selection.
  if (!ReadDecimal(kvwin::WindowText(edit), 18, &shown) || shown != unsignedValue)
    SetWindowTextW(edit, DecimalText(unsignedValue).c_str());
  SendDlgItemMessageW(fDialog, GetControlId(2), SBM_SETPOS, static_cast<WPARAM>(value),
                      Scale()->GetState() == 0);
}

void GScaleEditWrapper::Store() {
  HWND edit = GetDlgItem(fDialog, GetControlId(0));
  int64_t typed = 0;
  // A disabled edit or text that is not a number leaves the stored scale as it was.
  if (!IsWindowEnabled(edit) || !ReadDecimal(kvwin::WindowText(edit), 18, &typed)) return;
  // The first limit is applied before the cast to 32 bits; without it 4294967297 would turn into 1
  // and end at the minimum instead of the maximum.
  Scale()->SetValue(Clamp(static_cast<int32_t>(std::min<int64_t>(typed, 0x7FFFFFFF))));
}

void GScaleEditWrapper::UpdateState() { SetVisibility(fFeature->GetState()); }

int32_t GScaleEditWrapper::OnCommand(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      if (LOWORD(wParam) != GetControlId(0) || HIWORD(wParam) != EN_KILLFOCUS) return 0;
      // Typing is taken when the edit loses the focus. The forced Refresh then replaces an entry
      // outside the limits with the clamped value.
      Store();
      Refresh(1);
      return 1;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      // A notification from elsewhere, such as the sheet, takes the typed text even if the edit
      // still has the focus and has sent no EN_KILLFOCUS.
      if (!header || header->idFrom == GetControlId(0)) return 0;
      Store();
      return 1;
    }
    case WM_HSCROLL: {
      SendDlgItemMessageW(fDialog, GetControlId(0), EM_SETSEL, 0, 0);
      // Steps start from the stored scale, not from the text in the edit or the computed fit. The
      // thumb position matters only for the two thumb codes; other codes, such as SB_ENDSCROLL,
      // store the present value again after clamping.
      int32_t v = Scale()->GetValue();
      const int32_t thumb = static_cast<int16_t>(HIWORD(wParam));
      switch (LOWORD(wParam)) {
        case SB_LINEUP:
          v -= fLine;
          break;
        case SB_LINEDOWN:
          v += fLine;
          break;
        case SB_PAGEUP:
          v -= fPage;
          break;
        case SB_PAGEDOWN:
          v += fPage;
          break;
        case kThumbTrack:
          v = thumb;
          break;
        case SB_THUMBPOSITION:
          v = AdjustThumbRelease(thumb);
          break;
        default:
          break;
      }
      Scale()->SetValue(Clamp(v));
      Refresh(1);
      return 1;
    }
    default:
      return 0;
  }
}

// Fit To Page.

GFitToPageFeature::GFitToPageFeature(GUIContext* context)
    : GValueFeature(context, kFitToOtherSize) {}

int16_t GFitToPageFeature::GetState() { return ConstraintStateOf(fContext, kFitToPageState); }

int16_t GFitToPageFeature::Setting(uint32_t key) {
  int16_t value = 0;
  fContext->Settings().GetInt(key, &value);
  return value;
}

int32_t GFitToPageFeature::HasChanged() {
  GSettingsAccessor settings = fContext->Settings();
  // The paper size counts because the combo shows it while the fit is off and falls back to it
  // when the target is not in the list.
  return settings.HasChanged(kFitToOtherSize) || settings.HasChanged(kTargetPaperSize) ||
         settings.HasChanged(kPaperSize);
}

// By index: 0 is the fit check box, 1 the combo of target papers, 2 the check box for the page
// choice, 3 a control that stays enabled while the group is shown.
const GControlPair GFitToLetterWrapper::kControls[] = {
    {6024, 507}, {6033, 507}, {6034, 509}, {6020, kNoHelp}, {0, 0}};

GFitToLetterWrapper::GFitToLetterWrapper(GFitToPageFeature* feature, GCustomPaperFeature* custom,
                                         const GControlPair* controls)
    : GWrapper(feature, controls), fCustom(custom) {}

GFitToLetterWrapper::~GFitToLetterWrapper() {
  // The wrapper takes both features, though the base class is given only the first.
  delete fCustom;
  delete fFeature;
}

int32_t GFitToLetterWrapper::AddMedia(int16_t mediaId, const char16_t* name) {
  // The converted id serves only the tray check. The item keeps the id as enumerated, which
  // Refresh looks up and Store writes back. A form that is left out still returns 1, so the
  // enumeration goes on.
  int16_t id = mediaId;
  ToFixedPaperId(Fit()->Context(), &id);
  if (name && MediaTrayCheck(Fit()->Context()).IsOffered(id)) fCombo.AddItem(name, mediaId);
  return 1;
}

int32_t GFitToLetterWrapper::MediaNameCallback(int32_t, int16_t mediaId, const char16_t* name,
                                               void* user) {
  return static_cast<GFitToLetterWrapper*>(user)->AddMedia(mediaId, name);
}

void GFitToLetterWrapper::Fill() {
  fCombo.Reset();
  Fit()->Context()->EnumPaperSizes(MediaNameCallback, this);
}

void GFitToLetterWrapper::InitControls() {
  fCombo.Bind(fDialog, GetControlId(1));
  Fill();
  GPaperSizeFeature paper(Fit()->Context());
  // This writes a setting while the controls are being set up: a paper reported out of range turns
  // the fit on without a click.
  if (paper.IsOutOfRange(0)) Fit()->SetValue(1);
}

void GFitToLetterWrapper::Store() {
  GSettingsAccessor settings = Fit()->Context()->Settings();
  const intptr_t target = fCombo.GetSelectedData();
  // A negative value means nothing is selected; the paper itself then becomes the target.
  settings.SetInt(kTargetPaperSize,
                  target < 0 ? Fit()->Setting(kPaperSize) : static_cast<int16_t>(target));
  Fit()->SetValue(IsChecked(fDialog, GetControlId(0)) ? 1 : 0);
  // UpdateState disables this box while the fit is off, so the stored page choice survives until
  // the box can be used again.
  if (IsWindowEnabled(GetDlgItem(fDialog, GetControlId(2))))
    settings.SetInt(kScalePageChoice, IsChecked(fDialog, GetControlId(2)) ? 1 : 0);
}

void GFitToLetterWrapper::Refresh(int32_t force) {
  const bool customChanged = fCustom->HasChanged() != 0;
  if (!force && !Fit()->HasChanged() && !customChanged) return;
  std::u16string label;
  if (LoadUIString(kPrintDocumentOn, &label))
    SetDlgItemTextW(fDialog, GetControlId(0), reinterpret_cast<LPCWSTR>(label.c_str()));
  SetChecked(fDialog, GetControlId(0), Fit()->GetValue() == 1);
  // A change to the custom size can alter the list, so it is filled again even without force. This
  // has to precede SelectByData, as Fill empties the combo.
  if (force || customChanged) Fill();
  SetChecked(fDialog, GetControlId(2), Fit()->Setting(kScalePageChoice) == 1);
  const int16_t paper = Fit()->Setting(kPaperSize);
  // With the fit off, the combo mirrors the current paper and the stored target stays untouched,
  // provided that paper is in the list.
  const int16_t shown = Fit()->GetValue() != 0 ? Fit()->Setting(kTargetPaperSize) : paper;
  // A target missing from the list, for instance one no longer offered by the trays, is replaced
  // in the settings by the current paper.
  if (fCombo.SelectByData(shown) < 0) Fit()->Context()->Settings().SetInt(kTargetPaperSize, paper);
}

void GFitToLetterWrapper::UpdateState() {
  const int16_t state = Fit()->GetState();
  if (state < 0 || state > kStateHidden) return;
  if (state == kStateHidden) {
    ShowAll(0);
    return;
  }
  ShowAll(1);
  const int16_t paper = Fit()->Setting(kPaperSize);
  const bool large = paper == 21 || paper == 22 || paper == 39 || paper == 44;
  // For these four papers the check box is also disabled while kScaleFromLargePaper is not 0:
  // paper 21 with a setting of 1 disables it, paper 1 does not. The combo and the page choice
  // depend only on the fit being on.
  EnableControl(0, state == kStateEnabled && !(Fit()->Setting(kScaleFromLargePaper) != 0 && large));
  const bool on = Fit()->GetValue() == 1;
  EnableControl(1, on);
  EnableControl(2, on);
  EnableControl(3, 1);
}

int32_t GFitToLetterWrapper::OnCommand(UINT message, WPARAM wParam, LPARAM) {
  if (message != WM_COMMAND) return 0;
  const WORD id = LOWORD(wParam), code = HIWORD(wParam);
  if (id == GetControlId(1)) {
    // The combo counts only when its selection changes, while either check box is stored on
    // whatever code it sends.
    if (code != CBN_SELCHANGE) return 0;
  } else if (id != GetControlId(0) && id != GetControlId(2)) {
    return 0;
  }
  Store();
  return 1;
}

// First Page Only.

GFirstPageOnlyFeature::GFirstPageOnlyFeature(GUIContext* context)
    : GValueFeature(context, kWatermarkPages) {}

bool GFirstPageOnlyFeature::WatermarkSelected() {
  std::u16string name;
  fContext->Settings().GetString(kWatermarkSelected, &name);
  return !name.empty();
}

const GControlPair GFirstPageOnlyWrapper::kControls[] = {{6012, 503}, {0, 0}};

GFirstPageOnlyWrapper::GFirstPageOnlyWrapper(GFirstPageOnlyFeature* feature,
                                             const GControlPair* controls)
    : GWrapper(feature, controls) {}

GFirstPageOnlyWrapper::~GFirstPageOnlyWrapper() { delete fFeature; }

// Writes one of three values: 1 for a checked box, 0 for an unchecked one, and 2 when no watermark
// is selected, whatever the box shows.
void GFirstPageOnlyWrapper::Store() {
  if (Pages()->WatermarkSelected())
    Pages()->SetValue(IsChecked(fDialog, GetControlId(0)) ? 1 : 0);
  else
    Pages()->SetValue(2);
}

void GFirstPageOnlyWrapper::Refresh(int32_t force) {
  if (!force && !Pages()->HasChanged()) return;
  SetChecked(fDialog, GetControlId(0), Pages()->GetValue() == 1);
}

void GFirstPageOnlyWrapper::UpdateState() {
  if (Pages()->WatermarkSelected()) {
    // Forced, because the other branch clears the box without touching the setting, so HasChanged
    // alone might not bring the check mark back.
    Refresh(1);
    EnableControl(0, 1);
  } else {
    SetChecked(fDialog, GetControlId(0), false);
    EnableControl(0, 0);
  }
}

int32_t GFirstPageOnlyWrapper::OnCommand(UINT message, WPARAM wParam, LPARAM) {
  if (message != WM_COMMAND || LOWORD(wParam) != GetControlId(0)) return 0;
  Store();
  return 1;
}

// The watermark choice.

void SortWatermarkNames(std::vector<std::u16string>* names) {
  std::vector<std::pair<std::vector<uint8_t>, std::u16string>> keyed;
  keyed.reserve(names->size());
  // std::move is only a cast here; the name is moved when the pair is built, after SortKey has
  // read it.
  for (auto& name : *names) keyed.emplace_back(SortKey(name), std::move(name));
  // A strict order: names equal in lower case keep their pool order.
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  names->clear();
  for (auto& entry : keyed) names->push_back(std::move(entry.second));
}

const GControlPair GWatermarkSelectWrapper::kControls[] = {{6011, 501}, {6010, kNoHelp}, {0, 0}};

GWatermarkSelectWrapper::GWatermarkSelectWrapper(GWatermarkSelectFeature* feature,
                                                 const GControlPair* controls)
    : GWrapper(feature, controls) {}

GWatermarkSelectWrapper::~GWatermarkSelectWrapper() { delete fFeature; }

void GWatermarkSelectWrapper::InitControls() { fCombo.Bind(fDialog, GetControlId(0)); }

void GWatermarkSelectWrapper::Fill() {
  fCombo.Reset();
  std::u16string none;
  if (!LoadUIString(kNoneText, &none)) none = u" (none)";
  // The entry for no watermark is added before the sorted names and so stays out of the sorting.
  // Records "", Confidential, SAMPLE, Draft and Urgent give this entry with data 0, then
  // Confidential 1, Draft 2, SAMPLE 3 and Urgent 4.
  fCombo.AddItem(none, 0);
  std::vector<std::u16string> names;
  for (MPersistentObject* record : WatermarkRecords(Choice()->Context())) {
    std::u16string name = GWatermarkEditFeature::RecordName(record);
    if (!name.empty()) names.push_back(std::move(name));
  }
  SortWatermarkNames(&names);
  intptr_t data = 1;
  for (const std::u16string& name : names) fCombo.AddItem(name, data++);
}

void GWatermarkSelectWrapper::Refresh(int32_t force) {
  GSettingsAccessor settings = Choice()->Context()->Settings();
  if (force || settings.HasChanged(kWatermarks)) Fill();
  if (force || settings.HasChanged(kWatermarkSelected)) {
    std::u16string name;
    Choice()->GetCurrentName(&name);
    // Without a name, or with one that is not in the list, the first entry is shown; the setting
    // is not changed.
    if (name.empty() || fCombo.SelectByText(name) < 0) fCombo.Select(0);
  }
}

void GWatermarkSelectWrapper::UpdateState() { SetVisibility(fFeature->GetState()); }

int32_t GWatermarkSelectWrapper::OnCommand(UINT message, WPARAM wParam, LPARAM) {
  if (message != WM_COMMAND || LOWORD(wParam) != GetControlId(0)) return 0;
  // Other codes from the combo are reported as handled but change nothing.
  if (HIWORD(wParam) != CBN_SELCHANGE) return 1;
  std::u16string name;
  // The choice is passed on by its text; the item data is only a position, which shifts when the
  // names change.
  if (fCombo.GetSelectedText(&name)) Choice()->Select(name);
  return 1;
}

// The page.

GPropertyPage* BuildEffectsPage(PROPSHEETPAGEW* entry, GUIContext* context, MPersistentObject*,
                                int32_t flags) {
  GPropertyPage* page = NewDocumentPage(entry, context, flags, kTemplate, kHelpContext, kTitle);
  page->AddWrapper(new GScaleEditWrapper(new GScaleFeature(context)));
  static const GControlPair kScaleTip[] = {{6025, kNoHelp}, {0, 0}};
  AddFeatureTip(page, context, kScaleTip, kScaleState, kScaleMessage);
  page->AddWrapper(
      new GFitToLetterWrapper(new GFitToPageFeature(context), new GCustomPaperFeature(context)));
  static const GControlPair kFitTip[] = {{6026, kNoHelp}, {0, 0}};
  AddFeatureTip(page, context, kFitTip, kFitToPageState, kFitToPageMessage);
  page->AddWrapper(new GFirstPageOnlyWrapper(new GFirstPageOnlyFeature(context)));
  page->AddWrapper(new GWatermarkSelectWrapper(new GWatermarkSelectFeature(context)));
  // The dialog is created and given its wrappers while the page is built, then handed to the edit
  // wrapper below.
  auto* details = new GModalDialog(kWatermarkTemplate, context, flags, kWatermarkHelp);
  static const GControlPair kEditTip[] = {{6014, kNoHelp}, {0, 0}};
  AddFeatureTip(page, context, kEditTip, kWatermarkEditState, kWatermarkEditMessage);
  BuildWatermarkDialog(details, context);
  page->AddWrapper(new GWatermarkEditWrapper(new GWatermarkEditFeature(context), details));
  FinishDocumentPage(page, context);
  return page;
}
