// Print quality and the Print Quality Details options.
#include "driverui/pages/quality.h"

#include <algorithm>
#include <string_view>

#include "driverui/pages/gdialog.h"
#include "driverui/pages/papersource.h"
#include "driverui/pages/uicontext.h"
#include "driverui/pages/uiutil.h"
#include "framework/object/settings/settingkeys.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/controls.h"

using namespace kvkeys;

namespace {

// Connects the print quality controls, and the options of the details dialog, to the driver
// settings. Each wrapper moves values between its controls and a feature: Refresh reads the
// setting into the controls, Store writes it back, and UpdateState applies visibility and
// constraints. OnCommand calls Store where a control saves at once. Wrappers find their controls
// by position in a kControls table, so the order of a table is part of the logic. The quality
// level also sets the resolution, and the photo modes depend on both quality and media type.
constexpr uint16_t kTransparencyTip = 13711;
constexpr uint16_t kTipSeconds = 10;
constexpr uint16_t kTransparencyType = 11129;

// A missing setting reads the same as a stored 0, which the callers take as normal quality, photo
// mode off or no separate first page.
int16_t Int(GSettingsAccessor accessor, uint32_t key) {
  int16_t value = 0;
  if (!accessor.GetInt(key, &value)) value = 0;
  return value;
}

// Matches whole keys and respects case, so "photogloss" does not match "PhotoGloss". The sizes are
// compared first, which keeps std::equal from reading past the end of a shorter key.
bool IsOneOf(const std::u16string& key, std::initializer_list<std::string_view> keys) {
  return std::any_of(keys.begin(), keys.end(), [&](std::string_view k) {
    return key.size() == k.size() && std::equal(k.begin(), k.end(), key.begin());
  });
}

std::u16string FirstPageType(GUIContext* context) {
  std::u16string type;
  context->Settings().GetString(kFirstPageMediaName, &type);
  return type;
}

bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

void Check(HWND dialog, int id, bool on) {
  CheckDlgButton(dialog, id, on ? BST_CHECKED : static_cast<UINT>(BST_UNCHECKED));
}

}  // namespace

bool IsPhotoMediaKey(const std::u16string& key) {
  return IsOneOf(
      key, {"AurPhotoGloss", "PhotoGloss", "DyeLocPhotoGloss", "APLPhotMatte", "APLPhotGlos"});
}

bool IsTransparencyMediaKey(const std::u16string& key) {
  return IsOneOf(key, {"AurIJTrans", "AurPLTrans"});
}

// --- Quality level -----------------------------------------------------------

void GQualityLevelFeature::SetQuality(int index) {
  // Position is the level's index and the entry is the stored value; GetQuality holds the reverse
  // mapping and must change together with this table.
  static const int16_t kLevels[] = {1, 0, -1, -2};
  // Keeps the table lookup in range: -1 becomes 0 (best) and 7 becomes 3 (fast).
  index = std::clamp(index, 0, 3);
  GSettingsAccessor settings = fContext->Settings();
  settings.SetInt(kPrintQuality, kLevels[index]);
  const std::u16string type = FirstPageType(fContext);
  const int16_t photo = Int(settings, kPhotoPrinting);
  int16_t resolution = 0;
  // These cases come before the level, so with a different first page even fast quality gets 600.
  // A different first page also wins over photo mode 2, which would otherwise give 1200.
  if (Int(settings, kDifferentFirstPage) == 1 || photo == 1) {
    resolution = 600;
  } else if (photo == 2) {
    resolution = 1200;
  } else {
    // Any other photo mode value keeps the level's own resolution.
    switch (index) {
      case 0:
        resolution = 600;
        break;
      case 1:
        // Normal quality halves the resolution for plain paper only; a type that is empty or not
        // known here gets 600.
        resolution = IsOneOf(type, {"Plain"}) ? 300 : 600;
        break;
      case 2:
        resolution = 300;
        break;
      default:
        // Fast on "AurIJTrans" stores level -2 with 600 by 600, while the same level on "Plain"
        // stores 300 by 300.
        resolution = IsTransparencyMediaKey(type) ? 600 : 300;
        break;
    }
  }
  // A separate accessor is used to select the resolution node, leaving the one above as it was. If
  // the node can't be selected, the new quality level is already stored and the resolution stays
  // unchanged.
  GSettingsAccessor node = fContext->Settings();
  if (!node.Select(kResolution)) return;
  node.SetInt(kResolutionX, resolution);
  node.SetInt(kResolutionY, resolution);
}

// Reverses the table in SetQuality. A missing or unexpected value falls to index 1, normal.
int GQualityLevelFeature::GetQuality() {
  switch (Int(fContext->Settings(), kPrintQuality)) {
    case 1:
      return 0;
    case -1:
      return 2;
    case -2:
      return 3;
    default:
      return 1;
  }
}

// Watches the quality level alone, so a change of media type or photo mode does not by itself
// refresh the radio buttons.
int32_t GQualityLevelFeature::HasChanged() {
  return fContext->Settings().HasChanged(kPrintQuality);
}

int16_t GQualityLevelFeature::GetControlState(uint32_t stateKey) {
  return Int(fContext->Constraints(), stateKey);
}

// The test goes by the media type's string id, not by the key list that SetQuality uses, so
// extending one does not extend the other.
void GQualityLevelFeature::ShowTransparencyTip(HWND owner) {
  if (MediaTypeStringId(FirstPageType(fContext)) != kTransparencyType) return;
  GTimedModalDialog tip(kTransparencyTip, fContext, 0, 0xFFFF, kTransparencyTipShown, kTipSeconds);
  tip.Run(owner, 0);
}

// The first four positions are the quality indexes 0 to 3, and Refresh, Store and OnCommand use
// them directly. Reordering them would store the wrong level.
const GControlPair GQualityLevelWrapper::kControls[] = {{3031, 310}, {3046, 311},     {3048, 1218},
                                                        {3032, 315}, {3030, kNoHelp}, {0, 0}};

GQualityLevelWrapper::GQualityLevelWrapper(GQualityLevelFeature* feature)
    : GWrapper(feature, kControls) {}

GQualityLevelWrapper::~GQualityLevelWrapper() { delete fFeature; }

void GQualityLevelWrapper::Refresh(int32_t force) {
  if (!force && !Quality()->HasChanged()) return;
  const int quality = Quality()->GetQuality();
  // CheckDlgButton does not clear the other radio buttons of a group, so all four are set each
  // time.
  for (size_t i = 0; i < 4; ++i) Check(fDialog, GetControlId(i), static_cast<int>(i) == quality);
}

void GQualityLevelWrapper::Store() {
  int index = 3;  // none checked counts as fast
  for (int i = 0; i < 4; ++i)
    if (Checked(fDialog, GetControlId(static_cast<size_t>(i)))) {
      index = i;
      break;
    }
  Quality()->SetQuality(index);
}

void GQualityLevelWrapper::UpdateState() {
  SetVisibility(fFeature->GetState());
  const struct {
    size_t index;
    // The indexes are table positions: 3 is fast, 1 normal and 2 fast normal. Best has no
    // constraint of its own here.
    uint32_t state;
  } controls[] = {{3, kFastState}, {1, kNormalState}, {2, kFastNormalState}};
  for (const auto& c : controls)
    EnableControl(c.index, Quality()->GetControlState(c.state) != kStateDisabled);
}

int32_t GQualityLevelWrapper::OnCommand(UINT message, WPARAM wParam, LPARAM) {
  if (message != WM_COMMAND || HIWORD(wParam) != BN_CLICKED) return 0;
  const int id = LOWORD(wParam);
  // The tip runs before Store, so it appears while the previous level is still in the settings.
  if (id == GetControlId(0)) Quality()->ShowTransparencyTip(fDialog);
  for (size_t i = 0; i < 4; ++i)
    if (id == GetControlId(i)) {
      Store();
      return 1;
    }
  return 0;
}

// --- Details button ----------------------------------------------------------

const GControlPair GQualityDetailsButtonWrapper::kControls[] = {{3034, 321}, {0, 0}};

GQualityDetailsButtonWrapper::GQualityDetailsButtonWrapper(GQualityLevelFeature* feature,
                                                           GModalDialog* dialog)
    : GWrapper(feature, kControls), fDetails(dialog) {}

GQualityDetailsButtonWrapper::~GQualityDetailsButtonWrapper() { delete fFeature; }

int32_t GQualityDetailsButtonWrapper::OnCommand(UINT message, WPARAM wParam, LPARAM) {
  if (message != WM_COMMAND || LOWORD(wParam) != GetControlId(0) || HIWORD(wParam) != BN_CLICKED)
    return 0;
  // Gives 1 only if the dialog exists and was closed with OK; Cancel or a null dialog gives 0.
  return fDetails && fDetails->Run(fDialog, 1) == IDOK ? 1 : 0;
}

void GQualityDetailsButtonWrapper::UpdateState() { SetVisibility(kStateEnabled); }

// --- Photo paper modes -------------------------------------------------------

void GPhotoPrintingFeature::SetMode(int16_t mode) {
  fContext->Settings().SetInt(kPhotoPrinting, mode == 1 || mode == 2 ? mode : 0);
}

// Applies the same limits as SetMode, so a stored 3 reads as 0 and callers see only 0, 1 or 2.
int16_t GPhotoPrintingFeature::GetMode() {
  const int16_t mode = Int(fContext->Settings(), kPhotoPrinting);
  return mode == 1 || mode == 2 ? mode : 0;
}

int16_t GPhotoPrintingFeature::GetQualityValue() {
  return Int(fContext->Settings(), kPrintQuality);
}

std::u16string GPhotoPrintingFeature::GetFirstPageType() { return FirstPageType(fContext); }

const GControlPair GPhotoPrintingWrapper::kControls[] = {
    {2302, 227}, {2303, 228}, {2301, kNoHelp}, {0, 0}};

GPhotoPrintingWrapper::GPhotoPrintingWrapper(GPhotoPrintingFeature* feature)
    : GWrapper(feature, kControls) {}

GPhotoPrintingWrapper::~GPhotoPrintingWrapper() { delete fFeature; }

void GPhotoPrintingWrapper::InitControls() {
  // Either photo paper or best quality (value 1) is enough to leave the boxes as they are; they
  // are disabled only when both are absent.
  if (IsPhotoMediaKey(Photo()->GetFirstPageType()) || Photo()->GetQualityValue() == 1) return;
  EnableWindow(GetDlgItem(fDialog, GetControlId(0)), FALSE);
  EnableWindow(GetDlgItem(fDialog, GetControlId(1)), FALSE);
  Check(fDialog, GetControlId(0), false);
}

void GPhotoPrintingWrapper::Refresh(int32_t) {
  // A photo mode counts only at best quality. With mode 2 stored and quality 0 the boxes show mode
  // 0, but the stored mode is not touched here.
  const int16_t mode = Photo()->GetQualityValue() == 1 ? Photo()->GetMode() : 0;
  Check(fDialog, GetControlId(0), false);
  Check(fDialog, GetControlId(1), false);
  if (mode == 0) {
    EnableWindow(GetDlgItem(fDialog, GetControlId(0)), FALSE);
    EnableWindow(GetDlgItem(fDialog, GetControlId(1)), FALSE);
    return;
  }
  if (!IsPhotoMediaKey(Photo()->GetFirstPageType())) return;
  EnableControl(0, 1);
  EnableControl(1, 1);
  Check(fDialog, GetControlId(mode == 1 ? 0 : 1), true);
}

// The first box wins if both are checked, and mode 0 is stored if neither is.
void GPhotoPrintingWrapper::Store() {
  if (Checked(fDialog, GetControlId(0)))
    Photo()->SetMode(1);
  else if (Checked(fDialog, GetControlId(1)))
    Photo()->SetMode(2);
  else
    Photo()->SetMode(0);
}

// Refresh enables and disables the same two boxes by mode and media type, while this goes by the
// constraints, so the order of the two calls matters.
void GPhotoPrintingWrapper::UpdateState() {
  SetVisibility(fFeature->GetState());
  GSettingsAccessor constraints = fFeature->Context()->Constraints();
  EnableControl(0, Int(constraints, kFirstPhotoState) != kStateDisabled);
  EnableControl(1, Int(constraints, kSecondPhotoState) != kStateDisabled);
}

// --- Rendering mode ----------------------------------------------------------

GRenderModeFeature::GRenderModeFeature(GUIContext* context)
    : GConstrainedFeature(context, kRasterization, kRenderModeState) {}

// The label takes position 0, so the radio button for mode n is at position n + 1; Store and
// Refresh both add that 1.
const GControlPair GRenderModeWrapper::kControls[] = {
    {9020, 334}, {9021, 335}, {9022, 336}, {9023, 337}, {9024, 338}, {9001, kNoHelp}, {0, 0}};

GRenderModeWrapper::GRenderModeWrapper(GRenderModeFeature* feature)
    : GWrapper(feature, kControls) {}

GRenderModeWrapper::~GRenderModeWrapper() { delete fFeature; }

void GRenderModeWrapper::Store() {
  int16_t mode = 3;  // none checked: the page as raster
  // With 9022 checked, i is 1 because position 2 matches, and mode 1 is stored.
  for (int16_t i = 0; i < 4; ++i)
    if (Checked(fDialog, GetControlId(static_cast<size_t>(i) + 1))) {
      mode = i;
      break;
    }
  Mode()->SetValue(mode);
}

void GRenderModeWrapper::Refresh(int32_t force) {
  // A printer without the choice never shows the group; one whose
  // configuration does not say shows it.
  int16_t choice = 1;
  // Stands before the change test so that the controls are hidden even when the mode itself has
  // not changed.
  if (fFeature->Context()->Configuration().GetInt(kRenderChoice, &choice) && choice == 0)
    for (size_t i = 0; i < 5; ++i) ShowWindow(GetDlgItem(fDialog, GetControlId(i)), SW_HIDE);
  if (!force && !Mode()->HasChanged()) return;
  const int16_t value = Mode()->GetValue();
  // Values outside 0 to 2 select the last radio button, in line with the fallback in Store: -1 and
  // 7 both show as 3.
  const size_t checked = value >= 0 && value <= 2 ? static_cast<size_t>(value) : 3;
  for (size_t i = 0; i < 4; ++i) Check(fDialog, GetControlId(i + 1), i == checked);
}

void GRenderModeWrapper::UpdateState() {
  SetVisibility(fFeature->GetState());
  GSettingsAccessor constraints = fFeature->Context()->Constraints();
  // Positions 3 and 4 are the radio buttons for modes 2 and 3.
  EnableControl(3, Int(constraints, kRasterGraphicsState) != kStateDisabled);
  EnableControl(4, Int(constraints, kRenderModeState) != kStateDisabled);
}

// --- Raster compression ------------------------------------------------------

GRasterCompressionFeature::GRasterCompressionFeature(GUIContext* context)
    : GValueFeature(context, kRasterMethodChoice) {}

const GControlPair GRasterCompressionWrapper::kControls[] = {
    {1002, 338}, {1005, 338}, {9001, kNoHelp}, {0, 0}};

GRasterCompressionWrapper::GRasterCompressionWrapper(GRasterCompressionFeature* feature)
    : GWrapper(feature, kControls) {}

GRasterCompressionWrapper::~GRasterCompressionWrapper() { delete fFeature; }

void GRasterCompressionWrapper::InitControls() {
  // The combo box is at position 1, after its label, and must be bound before it is emptied and
  // filled.
  fCombo.Bind(fDialog, GetControlId(1));
  fCombo.Reset();
  for (uint32_t value = 0; value < 3; ++value) {
    std::u16string text;
    // Each item carries its value as data, so a string that fails to load drops one row without
    // shifting the others: without 13541, the second row still stands for 2.
    if (LoadUIString(13540 + value, &text) > 0) fCombo.AddItem(text, value);
  }
}

void GRasterCompressionWrapper::Refresh(int32_t force) {
  auto* feature = static_cast<GValueFeature*>(fFeature);
  if (!force && !feature->HasChanged()) return;
  // Selects by the item's value, since a row number may differ from it when a string was not
  // loaded.
  fCombo.SelectByData(feature->GetValue());
}

void GRasterCompressionWrapper::Store() {
  const intptr_t data = fCombo.GetSelectedData();
  // A negative result can't be a value from InitControls, whose items carry 0 to 2, so it is
  // stored as 0.
  static_cast<GValueFeature*>(fFeature)->SetValue(data < 0 ? 0 : static_cast<int16_t>(data));
}

int32_t GRasterCompressionWrapper::OnCommand(UINT message, WPARAM wParam, LPARAM) {
  if (message != WM_COMMAND || LOWORD(wParam) != GetControlId(1) || HIWORD(wParam) != CBN_SELCHANGE)
    return 0;
  Store();
  return 1;
}

void GRasterCompressionWrapper::UpdateState() { SetVisibility(fFeature->GetState()); }

// --- Dry time ----------------------------------------------------------------

GDryTimeFeature::GDryTimeFeature(GUIContext* context) : GValueFeature(context, kDryTime) {}

const GControlPair GDryTimeWrapper::kControls[] = {
    {14607, 950}, {14601, kNoHelp}, {14608, kNoHelp}, {14609, kNoHelp}, {0, 0}};

GDryTimeWrapper::GDryTimeWrapper(GDryTimeFeature* feature) : GWrapper(feature, kControls) {}

GDryTimeWrapper::~GDryTimeWrapper() { delete fFeature; }

void GDryTimeWrapper::InitControls() {
  HWND bar = GetDlgItem(fDialog, GetControlId(0));
  // The low word is the minimum and the high word the maximum, giving positions 1 to 10. The range
  // is set before the position because the track bar limits positions to it.
  SendMessageW(bar, TBM_SETRANGE, TRUE, MAKELPARAM(1, 10));
  SendMessageW(bar, TBM_SETPOS, TRUE, 4);
}

void GDryTimeWrapper::Refresh(int32_t force) {
  auto* feature = static_cast<GValueFeature*>(fFeature);
  if (!force && !feature->HasChanged()) return;
  HWND bar = GetDlgItem(fDialog, GetControlId(0));
  SendMessageW(bar, TBM_CLEARTICS, TRUE, 0);
  // The track bar moves a position outside its range to the nearest end: a setting of 0 shows as
  // 1, and the next Store then writes 1.
  SendMessageW(bar, TBM_SETPOS, TRUE, feature->GetValue());
}

void GDryTimeWrapper::Store() {
  const LRESULT position = SendDlgItemMessageW(fDialog, GetControlId(0), TBM_GETPOS, 0, 0);
  static_cast<GValueFeature*>(fFeature)->SetValue(static_cast<int16_t>(position));
}

int32_t GDryTimeWrapper::OnCommand(UINT message, WPARAM, LPARAM) {
  // A horizontal track bar reports its moves to the parent by WM_HSCROLL. WM_SETCURSOR comes with
  // mouse movement, so Store can run many times with an unchanged position and must stay cheap to
  // repeat.
  if (message != WM_SETCURSOR && message != WM_COMMAND && message != WM_HSCROLL) return 0;
  Store();
  return 1;
}

void GDryTimeWrapper::UpdateState() { SetVisibility(fFeature->GetState()); }

// --- Check boxes -------------------------------------------------------------

GTextAsBlackFeature::GTextAsBlackFeature(GUIContext* context)
    : GConstrainedFeature(context, kTextAsBlack, kTextAsBlackState) {}

// Takes only a setting key, while the features for black text and TrueType bitmaps also pass a
// constraint state.
GScalePatternsFeature::GScalePatternsFeature(GUIContext* context)
    : GValueFeature(context, kPatternScaling) {}

GTrueTypeAsBitmapsFeature::GTrueTypeAsBitmapsFeature(GUIContext* context)
    : GConstrainedFeature(context, kTTAsBitmap, kTrueTypeBitmapsState) {}

// In these three tables the check box comes first and the group, where there is one, follows it.
const GControlPair GTextAsBlackWrapper::kControls[] = {{6044, 346}, {0, 0}};
const GControlPair GScalePatternsWrapper::kControls[] = {{9015, 331}, {9007, kNoHelp}, {0, 0}};
const GControlPair GTrueTypeAsBitmapsWrapper::kControls[] = {{3021, 313}, {9003, kNoHelp}, {0, 0}};
