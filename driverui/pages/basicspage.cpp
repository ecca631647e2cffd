// The Basics tab.
#include "driverui/pages/basicspage.h"

#include <algorithm>
#include <string>

#include "driverui/pages/aboutbox.h"
#include "driverui/pages/controlvalues.h"
#include "driverui/pages/featuretip.h"
#include "driverui/pages/gdialog.h"
#include "driverui/pages/previewwrapper.h"
#include "driverui/pages/quickset.h"
#include "driverui/pages/quicksetselector.h"
#include "driverui/pages/uicontext.h"
#include "driverui/pages/uiutil.h"
#include "framework/object/settings/settingkeys.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/compstui.h"

namespace {

// Each control group on the tab is a feature, which reads and writes a setting through the GUI
// context, paired with a wrapper that ties the feature to dialog controls. Store carries the
// controls' state into the feature, Refresh carries the value back to the controls, and
// UpdateState applies the feature's state to the group. The copies, ordered printing and
// orientation wrappers own their features and delete them. Wrappers address controls by position
// in their kControls table, so row order is part of the code. BuildBasicsPage joins the pairs to
// the page and builds the help map last.
constexpr uint16_t kTemplate = 1000;
constexpr uint16_t kHelpContext = 100;
constexpr uint32_t kTitle = 1055;

// Every value other than 0 and 180 counts as landscape, not just 90 and 270.
bool PortraitFamily(int16_t degrees) { return degrees == 0 || degrees == 180; }

}  // namespace

// Copies.

GCopiesFeature::GCopiesFeature(GUIContext* context)
    : GRangeFeature(context, kvkeys::kCopies, kvkeys::kCopiesRange) {}

int16_t GCopiesFeature::GetState() {
  int16_t state = kStateEnabled;
  // The group counts as enabled unless the constraints supply another state.
  fContext->Constraints().GetInt(kCopiesState, &state);
  return state;
}

// Rows are used by position: 0 is the edit, 1 the spin, 2 the label for one copy and 3 the label
// for more. Moving a row changes what GetControlId returns to the methods below.
const GControlPair GCopiesWrapper::kControls[] = {{1021, 101}, {1022, 101},     {1024, 101},
                                                  {1023, 101}, {1020, kNoHelp}, {0, 0}};

// The limits and the step are copied once here, so a range that changes later is not seen by this
// wrapper.
GCopiesWrapper::GCopiesWrapper(GCopiesFeature* feature, const GControlPair* controls)
    : GWrapper(feature, controls),
      fMaximum(feature->Maximum()),
      fMinimum(feature->Minimum()),
      fStep(feature->Default()) {}

// The feature must come from new and must not be shared with another wrapper, as it is deleted
// here.
GCopiesWrapper::~GCopiesWrapper() { delete fFeature; }

// Takes 32 bits so that nine typed digits, or a value plus a step, are limited before they are
// narrowed. With a range of 1 to 99, 150 gives 99 and 0 gives 1.
int16_t GCopiesWrapper::Clamp(int32_t count) const {
  return static_cast<int16_t>(std::min<int32_t>(fMaximum, std::max<int32_t>(fMinimum, count)));
}

void GCopiesWrapper::InitControls() {
  HWND spin = GetDlgItem(fDialog, GetControlId(1));
  // UDM_SETRANGE wants the maximum in the low word and the minimum in the high word.
  SendMessageW(spin, UDM_SETRANGE, 0,
               MAKELPARAM(static_cast<WORD>(fMaximum), static_cast<WORD>(fMinimum)));
  SendMessageW(spin, UDM_SETPOS, 0, MAKELPARAM(static_cast<WORD>(Copies()->Current()), 0));
}

// Text that ReadDecimal refuses leaves the setting as it was; the forced Refresh after a focus
// loss then puts the old number back in the edit.
void GCopiesWrapper::Store() {
  int64_t typed = 0;  // nine digits at most, so it fits 32 bits
  if (ReadDecimal(kvwin::WindowText(GetDlgItem(fDialog, GetControlId(0))), 9, &typed))
    Copies()->SetValue(Clamp(static_cast<int32_t>(typed)));
}

// Only exactly 1 picks the first label, so 0 reads as plural.
void GCopiesWrapper::ShowLabel(int16_t count) {
  ShowWindow(GetDlgItem(fDialog, GetControlId(2)), count == 1 ? SW_SHOW : SW_HIDE);
  ShowWindow(GetDlgItem(fDialog, GetControlId(3)), count == 1 ? SW_HIDE : SW_SHOW);
}

void GCopiesWrapper::Refresh(int32_t force) {
  if (!force && !Copies()->HasChanged()) return;
  const int16_t value = Copies()->GetValue();
  HWND edit = GetDlgItem(fDialog, GetControlId(0));
  int64_t shown = 0;
  // The edit is written only when its text does not already read as the stored value, because
  // setting the text would also disturb the caret and selection.
  if (!ReadDecimal(kvwin::WindowText(edit), 9, &shown) || shown != value)
    SetWindowTextW(edit, DecimalText(value).c_str());
  // Without this test a refresh would make one label visible inside a hidden group.
  if (fShown) ShowLabel(value);
}

void GCopiesWrapper::UpdateState() {
  // Taken before SetVisibility can change fShown, so that a turn from hidden to shown can be told
  // apart below.
  const bool wasShown = fShown;
  SetVisibility(fFeature->GetState());
  // Showing the group shows both labels: keep the one the count asks for.
  if (fShown && !wasShown) ShowLabel(Copies()->GetValue());
}

int32_t GCopiesWrapper::OnCommand(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      // The count is taken when the edit loses the focus, not per key.
      if (LOWORD(wParam) != GetControlId(0) || HIWORD(wParam) != EN_KILLFOCUS) return 0;
      Store();
      // Forced because the text can be wrong though the setting has not moved: with 99 stored,
      // typing 150 clamps to 99 again and the edit must still be rewritten.
      Refresh(1);
      return 1;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (!header) return 0;
      // The page can be left while the edit still has the focus, so the typed count is taken here
      // too.
      if (header->code == PSN_KILLACTIVE) {
        Store();
        return 1;
      }
      // The spin's own notices stop here; a step moves by the range's step.
      if (header->idFrom != GetControlId(1) || header->code != UDN_DELTAPOS) return 0;
      // Stores the typed text first so the step starts from it: 98 typed and one step up gives 99,
      // whatever was stored before.
      Store();
      const int delta = reinterpret_cast<const NMUPDOWN*>(lParam)->iDelta;
      // Only the sign of the delta counts, so an accelerated spin still moves by one step. At a
      // limit the clamp holds the value: 99 + 1 becomes 99 again.
      Copies()->SetValue(Clamp(Copies()->GetValue() + (delta <= 0 ? -fStep : fStep)));
      return 1;
    }
    case WM_VSCROLL:
      // A start of -1 removes the selection in the edit.
      SendMessageW(GetDlgItem(fDialog, GetControlId(0)), EM_SETSEL, static_cast<WPARAM>(-1), 0);
      return 0;
    default:
      return 0;
  }
}

// Ordered printing.

GOrderedPrintingFeature::GOrderedPrintingFeature(GUIContext* context)
    : GConstrainedFeature(context, kvkeys::kOrderedPrinting, kOrderedPrintingState) {}

const GControlPair GOrderedPrintingWrapper::kControls[] = {{1025, 106}, {0, 0}};

GOrderedPrintingWrapper::GOrderedPrintingWrapper(GOrderedPrintingFeature* feature,
                                                 const GControlPair* controls)
    : GWrapper(feature, controls) {}

GOrderedPrintingWrapper::~GOrderedPrintingWrapper() { delete fFeature; }

void GOrderedPrintingWrapper::Store() {
  static_cast<GValueFeature*>(fFeature)->SetValue(
      IsDlgButtonChecked(fDialog, GetControlId(0)) == BST_CHECKED ? 1 : 0);
}

void GOrderedPrintingWrapper::Refresh(int32_t force) {
  auto* feature = static_cast<GValueFeature*>(fFeature);
  if (!force && !feature->HasChanged()) return;
  CheckDlgButton(fDialog, GetControlId(0),
                 feature->GetValue() == 1 ? BST_CHECKED : static_cast<UINT>(BST_UNCHECKED));
}

void GOrderedPrintingWrapper::UpdateState() { SetVisibility(fFeature->GetState()); }

// Orientation.

GOrientationFeature::GOrientationFeature(GUIContext* context)
    : GValueFeature(context, kvkeys::kOrientation) {}

void GOrientationFeature::SwapBinding() {
  int16_t binding = 0;
  // A document without a duplex value is left without one.
  if (!fContext->Settings().GetInt(kvkeys::kDuplex, &binding)) return;
  // 3 - 1 is 2 and 3 - 2 is 1, so swapping twice restores the first edge.
  if (binding == 1 || binding == 2) fContext->Settings().SetInt(kvkeys::kDuplex, 3 - binding);
}

// Looks the medium up on each call, so the answer follows the current paper and resolution. The
// one square resolution serves for both axes.
bool GOrientationFeature::CanRotate() {
  int16_t paper = 0;
  fContext->Settings().GetInt(kvkeys::kPaperSize, &paper);
  const auto resolution = static_cast<uint16_t>(fContext->GetSquareResolution());
  return fContext->Configuration().FindMedia(paper, 180, resolution, resolution) != nullptr;
}

// Position 0 is portrait, 1 landscape and 2 the rotation box; Store and Refresh rely on this
// order.
const GControlPair GOrientationWrapper::kControls[] = {
    {1031, 102}, {1032, 103}, {1033, 104}, {1030, kNoHelp}, {0, 0}};

GOrientationWrapper::GOrientationWrapper(GOrientationFeature* feature, const GControlPair* controls)
    : GWrapper(feature, controls) {}

GOrientationWrapper::~GOrientationWrapper() { delete fFeature; }

bool GOrientationWrapper::Checked(size_t index) {
  return IsDlgButtonChecked(fDialog, GetControlId(index)) == BST_CHECKED;
}

void GOrientationWrapper::Check(size_t index, bool on) {
  CheckDlgButton(fDialog, GetControlId(index), on ? BST_CHECKED : static_cast<UINT>(BST_UNCHECKED));
}

void GOrientationWrapper::Store() {
  GOrientationFeature* feature = Orientation();
  // Read before SetValue replaces it, since both the dropped rotation and the binding swap depend
  // on the angle being left.
  const int16_t old = feature->GetValue();
  const bool landscape = Checked(1), rotate = Checked(2);
  // Stays 0 for portrait on paper without a 180 degree medium, even if the rotation box is
  // checked.
  int16_t value = 0;
  if (landscape)
    value = rotate ? 270 : 90;
  else if (feature->CanRotate())
    value = rotate ? 180 : 0;
  // Turning between portrait and landscape drops the rotation.
  if (old == 270 && value == 180) value = 0;
  // From 180, a click on landscape finds the rotation box still checked and reads 270, which
  // becomes 90 here.
  if (old == 180 && value == 270) value = 90;
  feature->SetValue(value);
  // Going from 0 to 90 swaps the binding edge; going from 90 to 270 stays in one family and keeps
  // it.
  if (PortraitFamily(old) != PortraitFamily(value)) feature->SwapBinding();
}

void GOrientationWrapper::Refresh(int32_t force) {
  GOrientationFeature* feature = Orientation();
  if (!force && !feature->HasChanged()) return;
  const int16_t value = feature->GetValue();
  bool landscape = false, rotate = false;
  if (feature->CanRotate()) {
    landscape = value == 90 || value == 270;
    rotate = value == 180 || value == 270;
    EnableControl(2, 1);
  } else {
    // Without a 180 degree medium, rotation is offered for landscape only: 0 disables the box, 90
    // enables it unchecked and 270 checks it.
    landscape = value != 0;
    rotate = value == 270;
    EnableControl(2, value != 0);
  }
  Check(0, !landscape);
  Check(1, landscape);
  Check(2, rotate);
}

void GOrientationWrapper::UpdateState() { SetVisibility(fFeature->GetState()); }

// The page.

GPropertyPage* BuildBasicsPage(PROPSHEETPAGEW* entry, GUIContext* context, MPersistentObject*,
                               int32_t flags) {
  std::u16string title;
  LoadUIString(kTitle, &title);
  auto* page =
      new GPropertyPage(entry, UIResourceModule(), kTemplate, context, flags, kHelpContext);
  page->SetTitle(std::move(title));
  page->AddWrapper(new GCopiesWrapper(new GCopiesFeature(context)));
  page->AddWrapper(new GOrderedPrintingWrapper(new GOrderedPrintingFeature(context)));
  // Static, so the table outlives this function; the wrapper is handed its address.
  static const GControlPair kOrderedTip[] = {{2066, kNoHelp}, {0, 0}};
  page->AddWrapper(new GFeatureTipWrapper(
      new GFeatureTipFeature(context, kOrderedPrintingState, kOrderedPrintingMessage), kOrderedTip,
      0));
  page->AddWrapper(new GOrientationWrapper(new GOrientationFeature(context)));
  page->AddWrapper(new GAboutButtonWrapper(new GAboutFeature(context)));
  page->AddWrapper(new GAboutIconWrapper(new GAboutFeature(context)));
  page->AddWrapper(NewPreviewWrapper(context));
  page->AddWrapper(new GQuickSetSelector(new GQuickSetFeature(context)));
  // Both tips use the same state and message but sit on different controls, so each has its own
  // table.
  static const GControlPair kQuickSetTips[][2] = {{{1013, kNoHelp}, {0, 0}},
                                                  {{1015, kNoHelp}, {0, 0}}};
  for (const auto& tip : kQuickSetTips)
    page->AddWrapper(new GFeatureTipWrapper(
        new GFeatureTipFeature(context, kQuickSetTipState, kQuickSetTipMessage), tip, 0));
  // Comes after the last AddWrapper so that the whole set of wrappers is in place.
  page->BuildHelpMap();
  return page;
}
