// The Quick Set group of the document pages.
#include "driverui/pages/quicksetselector.h"

#include <algorithm>

#include "driverui/pages/pagetext.h"
#include "driverui/pages/quickset.h"
#include "driverui/pages/smalldialogs.h"
#include "driverui/pages/uicontext.h"
#include "driverui/pages/uiutil.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/controls.h"
#include "platform/win32/window/messagebox.h"

namespace {

// Positions in kControls, not dialog ids; GetControlId turns one into the id.
constexpr int kCombo = 0, kSave = 1, kDelete = 2;

constexpr uint16_t kDefaultEntryText = 11052;
constexpr uint16_t kPlaceholderText = 14130;
constexpr uint16_t kNamePrompt = 11057;
constexpr uint16_t kReplaceQuestion = 11053;
constexpr uint16_t kCannotReplace = 11054;
constexpr uint16_t kCaption = 11056;
constexpr uint16_t kDeleteQuestion = 13600;
constexpr uint16_t kWarning = 13601;
constexpr uint16_t kStaplingNames[] = {14001, 14002, 14003, 14004};

constexpr UINT kSetDefaultId = WM_USER + 1;  // DM_SETDEFID
constexpr UINT kSetStyle = 0x00F4;           // BM_SETSTYLE

// Strips spaces at both ends and no other character: "  A b " starts at 2, ends at 4 and yields
// the three characters "A b". Blank text yields an empty name, which makes the callers ask for
// one.
std::u16string Trim(const std::u16string& text) {
  const size_t first = text.find_first_not_of(u' ');
  if (first == std::u16string::npos) return {};
  return text.substr(first, text.find_last_not_of(u' ') - first + 1);
}

}  // namespace

const GControlPair GQuickSetSelector::kControls[] = {
    {1011, 902}, {1012, 903}, {1014, 904}, {1010, kNoHelp}, {0, 0}};

// The first selector of a sheet makes the state and hangs it on the feature's shared data; later
// ones find it there and only raise the count.
GQuickSetSelector::GQuickSetSelector(GQuickSetFeature* feature, const GControlPair* controls)
    : GWrapper(feature, controls) {
  fState = static_cast<GQuickSetSelectorState*>(feature->GetSelectorState());
  if (!fState) {
    fState = new GQuickSetSelectorState;
    feature->SetSelectorState(fState);
  }
  ++fState->users;
}

// The pointer is cleared before the state goes, so a later selector makes a new one, and the
// feature is deleted last because QuickSets() reads it.
GQuickSetSelector::~GQuickSetSelector() {
  if (--fState->users == 0) {
    QuickSets()->SetSelectorState(nullptr);
    delete fState;
  }
  delete fFeature;
}

GQuickSetFeature* GQuickSetSelector::QuickSets() const {
  return static_cast<GQuickSetFeature*>(fFeature);
}

void GQuickSetSelector::SetMode(uint16_t mode) {
  fState->mode = mode;
  UpdateState();
}

void GQuickSetSelector::EnterDefaultMode() {
  QuickSets()->SetModifiedFlag(0);
  SetMode(0);
}

void GQuickSetSelector::EnterChosenMode() {
  QuickSets()->SetModifiedFlag(0);
  SetMode(1);
}

void GQuickSetSelector::EnterRenamingMode() {
  QuickSets()->SetModifiedFlag(1);
  SetMode(3);
}

void GQuickSetSelector::EnterNamingMode() {
  QuickSets()->SetModifiedFlag(1);
  SetMode(4);
}

// With the placeholder as the typed text, SaveQuickSet asks for a name if Save is pressed before
// anything is typed.
void GQuickSetSelector::EnterModifiedMode() {
  QuickSets()->SetModifiedFlag(1);
  QuickSets()->SetCurrentQuickSetName(NarrowText(fState->placeholder));
  fState->typed = fState->placeholder;
  SetMode(2);
}

void GQuickSetSelector::MakeDefault(int id) {
  fDefaultButton = id;
  SendMessageW(fDialog, kSetDefaultId, static_cast<WPARAM>(id), 0);
}

void GQuickSetSelector::PlainStyle(int index) {
  SendDlgItemMessageW(fDialog, GetControlId(index), kSetStyle, BS_PUSHBUTTON, TRUE);
}

void GQuickSetSelector::FocusCombo() { SetFocus(GetDlgItem(fDialog, GetControlId(kCombo))); }

// The first page to open picks the starting mode; the others reuse it and only fill their own
// combo box. A changed accessory mode makes the choice run again.
void GQuickSetSelector::InitControls() {
  fCombo.Bind(fDialog, GetControlId(kCombo));
  GQuickSetFeature* q = QuickSets();
  if (fState->needsStart || q->HasAccessoryModeChanged()) {
    fState->needsStart = 0;
    fState->placeholder = UIText(kPlaceholderText);
    fState->defaultEntry = UIText(kDefaultEntryText);
    const std::string defaultName = NarrowText(fState->defaultEntry);
    q->RebuildDefaultQuickSet(defaultName);
    std::string candidate;
    // A current name counts only while the modified flag is 0. Say Q is current but no longer
    // matches: the default entry is tried next, and if that fails too the sheet starts in mode 2.
    if (q->GetModifiedFlag() != 0 || !q->GetCurrentQuickSetName(&candidate))
      candidate = defaultName;
    if (!q->QuickSetMatches(candidate)) candidate = defaultName;
    if (q->QuickSetMatches(candidate)) {
      q->SetCurrentQuickSetName(candidate);
      if (candidate == defaultName)
        EnterDefaultMode();
      else
        EnterChosenMode();
    } else {
      EnterModifiedMode();
    }
  }
  FillList();
  fCombo.LimitText(kNameLimit);
}

void GQuickSetSelector::FillList() {
  GQuickSetFeature* q = QuickSets();
  fCombo.Reset();
  const bool stapling = q->HasStaplingAccessory();
  std::vector<std::string> stapled;
  for (uint16_t id : kStaplingNames) stapled.push_back(NarrowText(UIText(id)));
  q->ResetQuickSetIterator(q->GetPool());
  std::string name;
  int32_t shared = 1;
  // The walk ends before the first record is tested, since the feature keeps a single iterator and
  // IsQuickSetUsable looks records up by name.
  std::vector<std::pair<std::string, int32_t>> names;
  while (q->NextQuickSet(&name, &shared)) names.emplace_back(name, shared);
  for (const auto& [n, s] : names) {
    if (n.empty()) continue;
    if (!stapling && std::find(stapled.begin(), stapled.end(), n) != stapled.end()) continue;
    // Item data 2 marks the user's own record and 1 a shared one; UpdateState reads it to decide
    // about Delete.
    if (q->IsQuickSetUsable(n)) fCombo.AddItem(WideText(n), s == 0 ? 2 : 1);
  }
}

void GQuickSetSelector::Refresh(int32_t force) {
  GQuickSetFeature* q = QuickSets();
  if (force || q->IsPoolChangeLogged() || q->HasAccessoryModeChanged()) {
    // The bins are brought up to date before the list is filled, because whether a record is
    // usable depends on its output bin.
    q->RefreshDefaultRecordBin();
    q->RefreshLocaleRecordBin();
    FillList();
  }
  const uint16_t mode = fState->mode;
  // Modes 2 and 4 already stand for changed settings. A rename in mode 3 turns into naming a new
  // record, since the settings are no longer those of the chosen one.
  if ((mode == 0 || mode == 1 || mode == 3) && q->IsSettingsModified()) {
    if (mode == 3)
      EnterNamingMode();
    else
      EnterModifiedMode();
  }
  // Reads the mode again because the step above may have changed it. While the user types, an
  // unforced refresh leaves the default button alone.
  const bool typing = fState->mode == 3 || fState->mode == 4;
  if (force || !typing) {
    PlainStyle(kSave);
    MakeDefault(IDOK);
  }
  std::string current;
  switch (fState->mode) {
    case 0:
      fCombo.SelectByText(fState->defaultEntry);
      break;
    case 1:
      q->GetCurrentQuickSetName(&current);
      fCombo.SelectByText(WideText(current));
      break;
    case 2:
      fCombo.Select(-1);
      fCombo.SetText(fState->placeholder);
      break;
    default:
      fCombo.SetText(fState->typed);
      break;
  }
}

void GQuickSetSelector::UpdateState() {
  GQuickSetFeature* q = QuickSets();
  const int16_t state = q->GetState();
  SetVisibility(state);
  const uint16_t mode = fState->mode;
  // A user who cannot save system settings must not delete a shared record, which is one with item
  // data 1.
  const bool restrictedShared =
      mode == 1 && q->Context()->CannotSaveSystemSettings() && fCombo.GetSelectedData() == 1;
  if (!q->QuickSetsAvailable() || mode == 0 || restrictedShared) {
    EnableControl(kSave, 0);
    EnableControl(kDelete, 0);
    return;
  }
  if (state != 0) return;
  EnableControl(kSave, mode != 1);
  EnableControl(kDelete, mode == 1);
}

int32_t GQuickSetSelector::OnCommand(UINT message, WPARAM wParam, LPARAM) {
  if (message != WM_COMMAND) return 0;
  GQuickSetFeature* q = QuickSets();
  const WORD id = LOWORD(wParam), code = HIWORD(wParam);
  if (id == GetControlId(kSave)) {
    int32_t result = 0;
    if (fState->mode == 2 || fState->mode == 4)
      result = SaveQuickSet();
    else if (fState->mode == 3)
      result = SaveTypedName();
    PlainStyle(kDelete);
    MakeDefault(IDOK);
    FocusCombo();
    return result;
  }
  if (id == GetControlId(kDelete)) {
    if (fState->mode != 1) return 0;
    const int answer = UIMessageBox(fDialog, UIText(kDeleteQuestion), UIText(kWarning),
                                    MB_ICONWARNING | MB_OKCANCEL);
    if (answer == IDOK) {
      DeleteQuickSet();
      PlainStyle(kSave);
      MakeDefault(IDOK);
      FocusCombo();
    }
    return 1;
  }
  if (id != GetControlId(kCombo)) return 0;
  switch (code) {
    case CBN_SELCHANGE: {
      std::u16string chosen;
      // The edit field does not show the new choice yet at this notification, so the text comes
      // from the selected item.
      if (!fCombo.GetSelectedText(&chosen)) return 1;
      const std::string name = NarrowText(chosen);
      if (chosen == fState->defaultEntry) {
        EnterDefaultMode();
      } else {
        // Has to precede ApplyQuickSet, which would otherwise copy an outdated bin to the sheet.
        if (name == q->GetLocaleQuickSetName()) q->RefreshLocaleRecordBin();
        EnterChosenMode();
      }
      q->ApplyQuickSet(name);
      return 1;
    }
    case CBN_KILLFOCUS:
      if (fState->mode == 3) {
        fCombo.GetText(&fState->typed);
        PlainStyle(kSave);
        MakeDefault(IDOK);
      }
      return 1;
    case CBN_EDITCHANGE:
      fCombo.GetText(&fState->typed);
      // Typing over a chosen name starts a rename; typing over the default entry or the
      // placeholder starts a new name.
      if (fState->mode == 0 || fState->mode == 2)
        EnterNamingMode();
      else if (fState->mode == 1)
        EnterRenamingMode();
      if ((fState->mode == 3 || fState->mode == 4) && q->QuickSetsAvailable())
        MakeDefault(GetControlId(kSave));
      return 1;
    default:
      return 0;
  }
}

bool GQuickSetSelector::AskName(std::u16string* name) {
  GGetStringDialog dialog(fDialog, kNamePrompt, kNameLimit);
  if (dialog.Run() != IDOK) return false;
  *name = dialog.Result();
  fState->typed = *name;
  fCombo.SetText(*name);
  return !name->empty();
}

// Refusing the default entry resets the typed text to the placeholder through mode 2; answering No
// keeps the mode and the typed text for another try.
int32_t GQuickSetSelector::ConfirmReplace(const std::u16string& name) {
  if (name == fState->defaultEntry) {
    UIMessageBox(fDialog, UIText(kCannotReplace), UIText(kCaption), MB_ICONERROR);
    FocusCombo();
    EnterModifiedMode();
    return 0;
  }
  if (UIMessageBox(fDialog, UIText(kReplaceQuestion), UIText(kCaption),
                   MB_ICONQUESTION | MB_YESNO) == IDNO) {
    FocusCombo();
    return 0;
  }
  return 1;
}

int32_t GQuickSetSelector::SaveQuickSet() {
  GQuickSetFeature* q = QuickSets();
  const bool colourMatched = q->MatchColourToDefault();
  std::u16string name = Trim(fState->typed);
  if ((name.empty() || name == fState->placeholder) && !AskName(&name)) return 0;
  if (q->QuickSetExists(NarrowText(name)) && !ConfirmReplace(name)) return 0;
  const std::string narrow = NarrowText(name);
  q->SetCurrentQuickSetName(narrow);
  if (!q->StoreQuickSet(narrow)) return 0;
  if (colourMatched) q->ApplyQuickSet(narrow);
  Refresh(1);
  // The forced refresh has refilled the list, so the new item can be found; the index is negative
  // if the record was left out as unusable. The item data must be set before EnterChosenMode,
  // where UpdateState reads it.
  const int32_t index = fCombo.SelectByText(name);
  if (index >= 0) fCombo.SetItemData(index, q->Context()->CannotSaveSystemSettings() ? 2 : 1);
  EnterChosenMode();
  Refresh(1);
  return 1;
}

int32_t GQuickSetSelector::SaveTypedName() {
  GQuickSetFeature* q = QuickSets();
  std::u16string text;
  if (!fCombo.GetText(&text)) {
    fState->typed = fState->placeholder;
    return 0;
  }
  std::u16string name = Trim(text);
  if (name.empty() && !AskName(&name)) return 0;
  std::string current;
  q->GetCurrentQuickSetName(&current);
  const std::string narrow = NarrowText(name);
  // An unchanged name ends the rename here; " A " typed over "A" would otherwise be found as
  // existing and raise the replace question.
  if (narrow == current) {
    EnterChosenMode();
    return 1;
  }
  if (q->QuickSetExists(narrow) && !ConfirmReplace(name)) return 0;
  if (!q->RenameQuickSet(narrow)) return 0;
  EnterChosenMode();
  Refresh(1);
  return 1;
}

// The sheet keeps the deleted record's settings but loses its name, hence mode 2. A failed removal
// leaves the mode as it was.
void GQuickSetSelector::DeleteQuickSet() {
  std::string current;
  QuickSets()->GetCurrentQuickSetName(&current);
  if (QuickSets()->RemoveQuickSet(current)) EnterModifiedMode();
}

void GQuickSetSelector::SetSaveText(uint16_t id) {
  std::u16string text;
  // Skips the write when the string cannot be loaded or the button already shows it.
  if (LoadUIString(id, &text) > 0 &&
      kvwin::WindowText(GetDlgItem(fDialog, GetControlId(kSave))) != text)
    SetDlgItemTextW(fDialog, GetControlId(kSave), text.c_str());
  fState->saveTextId = id;
}
