// The Custom Paper Size dialog and its button.
#include "driverui/pages/custompaperui.h"

#include <algorithm>
#include <cctype>

#include "driverui/pages/custompaper.h"
#include "driverui/pages/pagetext.h"
#include "driverui/pages/papersize.h"
#include "driverui/pages/uicontext.h"
#include "driverui/pages/uiutil.h"
#include "framework/object/paper/custommediasize.h"
#include "framework/object/settings/settingkeys.h"
#include "platform/win32/resource/resource.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/controls.h"
#include "platform/win32/window/messagebox.h"

namespace {

// Runs the dialog in which custom paper sizes are named, measured, saved, renamed and deleted, and
// the button that opens it. The button loads the scratch size from the current paper before the
// dialog runs. Inside, the name, width, height and unit wrappers share one GCustomPaperFeature: an
// edit changes its scratch, and the wrappers notice this in Refresh through HasChanged. The name
// wrapper's fState decides whether its action button saves, renames or deletes.
constexpr uint16_t kUntitled = 11029;
constexpr uint16_t kUseInches = 11002;
constexpr uint16_t kUseMillimetres = 11003;
constexpr uint16_t kStandardName = 11007;
constexpr uint16_t kReplaceQuestion = 11008;
constexpr uint16_t kOtherHasName = 11009;
constexpr uint16_t kTooMany = 11010;
constexpr uint16_t kProblem = 11011;
constexpr uint16_t kDeleteQuestion = 13600;
constexpr uint16_t kWarning = 13601;
constexpr int kClose = 8;
constexpr UINT kSetDefaultId = WM_USER + 1;  // DM_SETDEFID

// The buffer has one place more than the limit for the terminator, which the returned count leaves
// out; the resize cuts the text to that count.
std::u16string ItemText(HWND dialog, int id, int limit) {
  std::u16string buffer(static_cast<size_t>(limit) + 1, u'\0');
  const int n = GetDlgItemTextW(dialog, id, buffer.data(), limit + 1);
  buffer.resize(static_cast<size_t>(std::max(n, 0)));
  return buffer;
}

bool SameName(const std::u16string& a, const std::u16string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
           // Only ASCII letters are folded; other characters must match exactly.
           auto lower = [](char16_t c) { return c < 0x80 ? std::tolower(c) : c; };
           return lower(x) == lower(y);
         });
}

}  // namespace

// ---- name combo and action button

const GControlPair GCustomPaperNameWrapper::kControls[] = {
    {2050, 218}, {2051, 217}, {kClose, 226}, {2049, kNoHelp}, {0, 0}};

GCustomPaperNameWrapper::GCustomPaperNameWrapper(GCustomPaperFeature* feature)
    : GWrapper(feature, kControls) {}

GCustomPaperFeature* GCustomPaperNameWrapper::Custom() const {
  return static_cast<GCustomPaperFeature*>(fFeature);
}

// The state is also the id of the button's caption text, so a new state needs a string with the
// same number.
void GCustomPaperNameWrapper::SetState(uint16_t state) {
  fState = state;
  SetItemTextIfChanged(fDialog, GetControlId(1), UIText(state));
  // In the delete state Enter presses Close, so that it does not start a deletion; otherwise it
  // presses the action button.
  SendMessageW(fDialog, kSetDefaultId, state == kCustomDeleteState ? kClose : GetControlId(1), 0);
}

// Each item carries its paper id as data, which SelectByData and the selection handler rely on.
void GCustomPaperNameWrapper::FillList() {
  fCombo.Reset();
  Custom()->ForEachStored(
      [&](const std::string& name, int16_t id) { fCombo.AddItem(WideText(name), id); });
}

// An empty edit yields the untitled name, so callers do not get an empty one from it.
std::string GCustomPaperNameWrapper::EditName() {
  std::u16string text;
  fCombo.GetText(&text);
  if (text.empty()) text = UIText(kUntitled);
  return NarrowText(text);
}

// For an ordinary paper the scratch keeps the dimensions it was loaded with and only receives the
// untitled name. For a custom paper the stored size is selected and loaded, ready to be deleted or
// renamed.
void GCustomPaperNameWrapper::InitControls() {
  fCombo.Bind(fDialog, GetControlId(0));
  FillList();
  const int16_t current = Custom()->GetValue();
  if (!IsCustomPaperId(current)) {
    Custom()->RenameScratch(NarrowText(UIText(kUntitled)));
    fCombo.SetText(UIText(kUntitled));
    SetState(kCustomSaveState);
  } else {
    SetState(kCustomDeleteState);
    fCombo.SelectByData(current);
    Custom()->LoadScratch(current);
  }
}

int32_t GCustomPaperNameWrapper::MediaNameCallback(int32_t, int16_t, const char16_t* formName,
                                                   void* user) {
  auto* self = static_cast<GCustomPaperNameWrapper*>(user);
  return formName && SameName(formName, WideText(self->Custom()->GetScratchName())) ? 0 : 1;
}

// While the scratch has a standard form name, the list and the state are left alone and only the
// button is refreshed.
void GCustomPaperNameWrapper::Refresh(int32_t force) {
  GCustomPaperFeature* c = Custom();
  if (!force && !c->HasChanged()) return;
  if (!c->IsScratchNameStandard()) {
    if (force || c->Context()->Settings().HasChanged(kvkeys::kCustomMediaSizes)) {
      // Refilling resets the combo, so the typed text is saved and put back around it.
      std::u16string text;
      fCombo.GetText(&text);
      FillList();
      fCombo.SetText(text);
    }
    // The picked size was edited: changing its width, say, makes the scratch differ from the
    // stored entry. It then becomes a new, untitled size to be saved.
    if (fState == kCustomDeleteState && !c->IsScratchStored()) {
      c->RenameScratch(NarrowText(UIText(kUntitled)));
      fCombo.SetText(UIText(kUntitled));
      fState = kCustomSaveState;
    } else if (fState == kCustomRenameState) {
      // A rename holds only while the scratch still has the dimensions of the remembered size.
      // Once they differ, the button saves a new size under the typed name and the old one stays.
      GCustomMediaSize* stored = c->FindStoredByName(fRemembered);
      GCustomMediaSize* scratch = c->Scratch();
      if (!stored || !scratch ||
          !(stored->GetSizeInUnit(kUnitMicrometre) == scratch->GetSizeInUnit(kUnitMicrometre)))
        fState = kCustomSaveState;
    }
    if (c->IsScratchStored())
      if (GCustomMediaSize* stored = c->FindStoredByName(c->GetScratchName()))
        fCombo.SelectByData(stored->GetId());
  }
  // The branches above assign fState directly; this brings the caption and the default button into
  // line.
  SetState(fState);
}

bool GCustomPaperNameWrapper::Refuse(uint16_t textId, UINT style) {
  return UIMessageBox(fDialog, UIText(textId), UIText(kProblem), style) != 0;
}

// Carries out what the button currently offers. Saving and renaming both end in SaveScratch, after
// the checks for standard and duplicate names and after the entry being replaced has been removed.
// Deleting returns early and leaves an untitled scratch.
void GCustomPaperNameWrapper::Act() {
  GCustomPaperFeature* c = Custom();
  std::string name = EditName();
  if (fState == kCustomSaveState || fState == kCustomRenameState) {
    // For a name of blanks only, find_last_not_of gives npos, and npos + 1 is 0, so the whole name
    // is erased and the untitled name takes its place.
    name.erase(name.find_last_not_of(' ') + 1);
    if (name.empty()) name = NarrowText(UIText(kUntitled));
    fCombo.SetText(WideText(name));
    c->RenameScratch(name);
  }
  HWND combo = GetDlgItem(fDialog, GetControlId(0));
  if (fState == kCustomDeleteState) {
    if (UIMessageBox(fDialog, UIText(kDeleteQuestion), UIText(kWarning),
                     MB_ICONWARNING | MB_OKCANCEL) != IDOK)
      return;
    // The entry is found by the scratch's name, so this has to come before the scratch is renamed.
    c->DeleteStoredScratch();
    c->RenameScratch(NarrowText(UIText(kUntitled)));
    FillList();
    fCombo.SetText(UIText(kUntitled));
    SetState(kCustomSaveState);
    return;
  }
  if (c->IsScratchNameStandard()) {
    Refuse(kStandardName, MB_ICONERROR);
    // A new size falls back to the untitled name; in a rename the typed text stays for correction.
    if (fState == kCustomSaveState) {
      c->RenameScratch(NarrowText(UIText(kUntitled)));
      fCombo.SetText(UIText(kUntitled));
    }
    SetFocus(combo);
    return;
  }
  if (fState == kCustomRenameState) {
    GCustomMediaSize* other = c->FindStoredByName(name);
    // A match with the remembered name is the size itself, so changing only the case, as from
    // "card" to "Card", is allowed.
    if (other && !SameName(WideText(name), WideText(fRemembered))) {
      Refuse(kOtherHasName, MB_ICONERROR);
      SetFocus(combo);
      return;
    }
    // The old name goes when the scratch still is that size.
    if (GCustomMediaSize* old = c->FindStoredByName(fRemembered)) {
      GCustomMediaSize* scratch = c->Scratch();
      if (scratch &&
          old->GetSizeInUnit(kUnitMicrometre) == scratch->GetSizeInUnit(kUnitMicrometre)) {
        // DeleteStoredScratch looks for the scratch's current name, so the scratch takes the old
        // name for the deletion and then gets the new one back.
        c->RenameScratch(fRemembered);
        c->DeleteStoredScratch();
        c->RenameScratch(name);
      }
    }
  } else if (c->FindStoredByName(name)) {
    if (UIMessageBox(fDialog, UIText(kReplaceQuestion), UIText(kProblem),
                     MB_ICONQUESTION | MB_YESNO) != IDYES) {
      SetFocus(combo);
      return;
    }
    // Removes the entry of the same name first, so that saving replaces it instead of adding a
    // second one.
    c->DeleteStoredScratch();
  }
  if (c->SaveScratch()) {
    FillList();
    fCombo.SetText(WideText(c->GetScratchName()));
    SetState(kCustomDeleteState);
  } else {
    Refuse(kTooMany, MB_ICONERROR);
  }
}

int32_t GCustomPaperNameWrapper::OnCommand(UINT message, WPARAM wParam, LPARAM) {
  if (message != WM_COMMAND) return 0;
  const WORD id = LOWORD(wParam), code = HIWORD(wParam);
  GCustomPaperFeature* c = Custom();
  if (id == GetControlId(1)) {
    Act();
    return 1;
  }
  // In the save and rename states closing leaves the document's paper size as it is.
  if (id == kClose) {
    // The chosen stored size becomes the document's paper size.
    if (fState == kCustomDeleteState)
      if (GCustomMediaSize* stored = c->FindStoredByName(c->GetScratchName()))
        GPaperSizeFeature(c->Context()).SetValue(stored->GetId());
    return 0;
  }
  if (id != GetControlId(0)) return 0;
  switch (code) {
    case CBN_SELCHANGE: {
      const intptr_t data = fCombo.GetSelectedData();
      // No item is selected, so there is no id to load.
      if (data == -1) return 1;
      SetState(kCustomDeleteState);
      c->LoadScratch(static_cast<int16_t>(data));
      return 1;
    }
    case CBN_EDITCHANGE:
      // The first keystroke on a stored size turns deletion into a rename. Its name is remembered
      // now, because leaving the edit overwrites the scratch's name with the typed text.
      if (fState == kCustomDeleteState) {
        fRemembered = c->GetScratchName();
        SetState(kCustomRenameState);
      }
      return 1;
    case CBN_KILLFOCUS:
      c->RenameScratch(EditName());
      return 1;
    default:
      return 0;
  }
}

// Nothing to do here: the name reaches the scratch when the combo loses focus and when the button
// is pressed.
void GCustomPaperNameWrapper::Store() {}

// The feature's own state hides it on some tabs; the controls inside the dialog do not follow it.
void GCustomPaperNameWrapper::UpdateState() { SetVisibility(kStateEnabled); }

// ---- width and height

const GControlPair GCustomWidthWrapper::kControls[] = {{11411, 212},
                                                       {11412, 212},
                                                       {11430, kNoHelp},
                                                       {11432, kNoHelp},
                                                       {2053, 212},
                                                       {11413, kNoHelp},
                                                       {11414, kNoHelp},
                                                       {11423, kNoHelp},
                                                       {11424, kNoHelp},
                                                       {2055, kNoHelp},
                                                       {0, 0}};

const GControlPair GCustomHeightWrapper::kControls[] = {
    {11421, 211}, {11422, 211}, {11431, kNoHelp}, {11433, kNoHelp}, {2054, 211}, {0, 0}};

// Serves both dimensions, with the flag choosing between them. The two control tables must agree
// in their first four positions: edit, up-down control, then the controls shown for inches and for
// millimetres.
GCustomWidthWrapper::GCustomWidthWrapper(GCustomPaperFeature* feature, const GControlPair* controls,
                                         bool height)
    : GWrapper(feature, controls), fHeight(height) {}

GCustomPaperFeature* GCustomWidthWrapper::Custom() const {
  return static_cast<GCustomPaperFeature*>(fFeature);
}

uint32_t GCustomWidthWrapper::Value() {
  return fHeight ? Custom()->GetScratchHeight() : Custom()->GetScratchWidth();
}

void GCustomWidthWrapper::Put(uint32_t value) {
  const uint32_t min = fHeight ? Custom()->GetMinHeight() : Custom()->GetMinWidth();
  const uint32_t max = fHeight ? Custom()->GetMaxHeight() : Custom()->GetMaxWidth();
  // std::clamp is undefined when the lower bound exceeds the upper. With a minimum of 300 and a
  // maximum left at 0, the upper bound becomes 300.
  value = std::clamp(value, min, std::max(min, max));
  if (fHeight)
    Custom()->SetScratchHeight(value);
  else
    Custom()->SetScratchWidth(value);
}

void GCustomWidthWrapper::Show() {
  const bool inches = Custom()->GetUnit() == kUnitHundredthInch;
  SetItemTextIfChanged(fDialog, GetControlId(0),
                       FormatCustomDimension(Value(), inches, RegionalDecimalSeparator()));
}

void GCustomWidthWrapper::InitControls() {
  // The low word is the upper end, so the range is 0 to 1. The control's position is not used; the
  // value lives in the scratch and only the direction of a click counts.
  SendDlgItemMessageW(fDialog, GetControlId(1), UDM_SETRANGE, 0, MAKELPARAM(1, 0));
}

void GCustomWidthWrapper::Refresh(int32_t force) {
  if (!force && !Custom()->HasChanged()) return;
  const bool inches = Custom()->GetUnit() == kUnitHundredthInch;
  ShowWindow(GetDlgItem(fDialog, GetControlId(2)), inches ? SW_SHOW : SW_HIDE);
  ShowWindow(GetDlgItem(fDialog, GetControlId(3)), inches ? SW_HIDE : SW_SHOW);
  Show();
}

void GCustomWidthWrapper::Store() {
  const bool inches = Custom()->GetUnit() == kUnitHundredthInch;
  const uint32_t min = fHeight ? Custom()->GetMinHeight() : Custom()->GetMinWidth();
  const uint32_t max = fHeight ? Custom()->GetMaxHeight() : Custom()->GetMaxWidth();
  const std::optional<uint32_t> value = ParseCustomDimension(
      ItemText(fDialog, GetControlId(0), 15), inches, RegionalDecimalSeparator(), min, max);
  // Text that holds no usable number leaves the scratch alone, and Show then puts the previous
  // value back into the edit.
  if (value) Put(*value);
  Show();
}

int32_t GCustomWidthWrapper::OnCommand(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NOTIFY) {
    const auto* change = reinterpret_cast<const NMUPDOWN*>(lParam);
    if (!change || change->hdr.code != UDN_DELTAPOS) return 0;
    // Takes over typed text first, so that the step starts from what the user sees.
    Store();
    const bool inches = Custom()->GetUnit() == kUnitHundredthInch;
    // One click is a tenth of an inch or one millimetre.
    const int64_t step = (change->iDelta > 0 ? 1 : -1) * (inches ? 10 : 1000);
    int64_t value = static_cast<int64_t>(Value()) + step;
    // Lands on whole tenths of an inch: 855 plus 10 is 865, which becomes 860.
    if (inches) value -= value % 10;
    // A step below zero stops at 0. Cast directly, it would wrap to a huge number and end at the
    // maximum.
    Put(static_cast<uint32_t>(std::max<int64_t>(value, 0)));
    Show();
    // A start of -1 removes the selection, while the focus handler below selects the whole text.
    SendDlgItemMessageW(fDialog, GetControlId(0), EM_SETSEL, static_cast<WPARAM>(-1), 0);
    return 1;
  }
  if (message != WM_COMMAND || LOWORD(wParam) != GetControlId(0)) return 0;
  if (HIWORD(wParam) == EN_KILLFOCUS) Store();
  if (HIWORD(wParam) == EN_SETFOCUS)
    SendDlgItemMessageW(fDialog, GetControlId(0), EM_SETSEL, 0, -1);
  return 1;
}

void GCustomWidthWrapper::UpdateState() { SetVisibility(kStateEnabled); }

// ---- unit button

const GControlPair GCustomUnitsWrapper::kControls[] = {{2052, 213}, {0, 0}};

GCustomUnitsWrapper::GCustomUnitsWrapper(GCustomPaperFeature* feature)
    : GWrapper(feature, kControls) {}

GCustomPaperFeature* GCustomUnitsWrapper::Custom() const {
  return static_cast<GCustomPaperFeature*>(fFeature);
}

void GCustomUnitsWrapper::Refresh(int32_t) {
  const bool inches = Custom()->GetUnit() == kUnitHundredthInch;
  // The caption offers the unit that a click would switch to, not the current one.
  SetItemTextIfChanged(fDialog, GetControlId(0), UIText(inches ? kUseMillimetres : kUseInches));
}

int32_t GCustomUnitsWrapper::OnCommand(UINT message, WPARAM wParam, LPARAM) {
  if (message != WM_COMMAND || LOWORD(wParam) != GetControlId(0)) return 0;
  const bool inches = Custom()->GetUnit() == kUnitHundredthInch;
  // Changing the scratch's unit records it as changed, which makes the width and height wrappers
  // show the new numbers.
  Custom()->SetUnit(inches ? kUnitMicrometre : kUnitHundredthInch);
  SetFocus(GetDlgItem(fDialog, GetControlId(0)));
  return 1;
}

void GCustomUnitsWrapper::UpdateState() { SetVisibility(kStateEnabled); }

// ---- the dialog and its button

GCustomPaperDialog::GCustomPaperDialog(GUIContext* context)
    : GModalDialog(kTemplate, context, 0, kHelp),
      fFeature(std::make_unique<GCustomPaperFeature>(context)) {
  // The wrappers receive a plain pointer to the one feature that the dialog owns, and so work on
  // the same limits and scratch.
  AddWrapper(new GCustomPaperNameWrapper(fFeature.get()));
  AddWrapper(new GCustomWidthWrapper(fFeature.get()));
  AddWrapper(new GCustomHeightWrapper(fFeature.get()));
  AddWrapper(new GCustomUnitsWrapper(fFeature.get()));
}

GCustomPaperDialog::~GCustomPaperDialog() = default;

const GControlPair GCustomPaperButtonWrapper::kControls[] = {{2016, 206}, {0, 0}};

GCustomPaperButtonWrapper::GCustomPaperButtonWrapper(GCustomPaperFeature* feature)
    : GWrapper(feature, kControls),
      fDialogObject(std::make_unique<GCustomPaperDialog>(feature->Context())) {}

// The button owns its feature. The dialog has a separate one on the same context, so both still
// find the same scratch.
GCustomPaperButtonWrapper::~GCustomPaperButtonWrapper() { delete fFeature; }

GCustomPaperFeature* GCustomPaperButtonWrapper::Custom() const {
  return static_cast<GCustomPaperFeature*>(fFeature);
}

int32_t GCustomPaperButtonWrapper::OnCommand(UINT message, WPARAM wParam, LPARAM) {
  if (message != WM_COMMAND || LOWORD(wParam) != GetControlId(0) || HIWORD(wParam) != BN_CLICKED)
    return 0;
  // Must come before Run: for an ordinary paper the dialog's name wrapper does not load the
  // scratch itself, so its dimensions come from here.
  fDialogObject->Feature()->LoadScratch(Custom()->GetValue());
  fDialogObject->Run(fDialog, 0);
  return 1;
}

void GCustomPaperButtonWrapper::UpdateState() {
  SetVisibility(Custom()->GetState());
  int16_t state = 0;
  Custom()->Context()->Constraints().GetInt(kStateKey, &state);
  // A nonzero constraint state disables the button even where the feature's state shows it.
  if (state != 0) EnableAll(0);
}
