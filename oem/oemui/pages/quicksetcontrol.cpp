// The Quick Sets control of every document tab: the editable combo box of
// the sets' names, Save with its name dialog, Delete, and the tracking of
// whether the settings in force still are the chosen set.
#include <algorithm>

#include "oem/oemui/oemmodule.h"
#include "oem/oemui/oemui.h"
#include "oem/oemui/optitems.h"
#include "oem/oemui/quicksets.h"
#include "oem/shared/oemhelper.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/resource/resource.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/controls.h"
#include "platform/win32/window/messagebox.h"
#include "platform/win32/window/winuser.h"

namespace {

// Equals PSM_CHANGED of the property sheet. MarkSheetChanged sends it to the tab's parent, with
// the tab's window as the page that changed.
constexpr UINT kPsmChanged = WM_USER + 104;
// Ids in the string library. Each use also passes an English text next to the id, so a new id
// needs one as well.
constexpr UINT kIdsGroup = 3005, kIdsSave = 3006, kIdsDelete = 854, kIdsName = 3013,
               kIdsNamePrompt = 3012, kIdsOk = 849, kIdsCancel = 850, kIdsReadOnly = 3014,
               kIdsReplace = 3015, kIdsFull = 3884, kIdsReserved = 875, kIdsDeleteAsk = 3011,
               kIdsNotStored = 3017;
// One character of the name field is kept for the terminating null. With a field of 82 characters
// a name can have 81, which is the limit set on both the combo box and the name dialog's edit.
constexpr int kNameChars = static_cast<int>(kQuickSetNameChars) - 1;

// GetWindowTextW counts the null in its size argument, so kNameChars + 1 is exactly the buffer.
// Longer text is cut off, never overrun.
std::u16string WindowTextOf(HWND window) {
  WCHAR text[kQuickSetNameChars] = {};
  GetWindowTextW(window, text, kNameChars + 1);
  return KvWide(text);
}

// Only the plain space counts as blank here, and an empty text gives false. Nothing is trimmed: "
// Memo " passes and keeps both its spaces as part of the name.
bool HasNonSpace(const std::u16string& text) {
  return std::any_of(text.begin(), text.end(), [](char16_t c) { return c != u' '; });
}

// Reads a list item of any length, since names added to the list are not bound by the limit on
// typing. A bad index gives CB_ERR (-1), which is clamped to 0, so the result is an empty text.
std::u16string ItemText(HWND combo, LRESULT index) {
  const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
  // The reported length leaves out the null that CB_GETLBTEXT writes. "Memo" reports 4, gets a
  // buffer of 5 and is cut back to 4 below.
  std::u16string text(static_cast<size_t>(std::max<LRESULT>(length, 0)) + 1, u'\0');
  SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(index),
               reinterpret_cast<LPARAM>(text.data()));
  text.resize(text.size() - 1);
  return text;
}

// Compares whole names with case, because " Memo " and " MEMO " may both be in the list and the
// combo box's own string search ignores case. Without a match the selection stays as it was.
// CB_SETCURSEL sends no CBN_SELCHANGE, so this does not set off ApplySelectedSet.
void SelectExact(HWND combo, const std::u16string& name) {
  const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    if (ItemText(combo, i) != name) continue;
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
    return;
  }
}

void Enable(HWND control, bool on, bool repaint = false) {
  EnableWindow(control, on ? TRUE : FALSE);
  if (repaint) InvalidateRect(control, nullptr, TRUE);
}

}  // namespace

// Uses the fallback when the string cannot be loaded. The result is the id of the pressed button,
// which callers compare with IDYES or IDOK, so every other outcome counts as a refusal.
int CQuickSets::MessageBoxOf(HWND owner, UINT id, const char16_t* fallback, UINT type) const {
  WCHAR text[kUiTextChars] = {};
  const std::u16string message = LoadResString(id, text) ? KvWide(text) : fallback;
  return MessageBoxW(owner, message.c_str(), caption.c_str(), type);
}

// The order of the ids fixes the slots of tabControls: 0 group, 1 combo box, 2 Save, 3 Delete. The
// calls below rely on those positions, and a later call for another tab overwrites all four
// handles.
void CQuickSets::InitControls(HWND tab) {
  const int ids[] = {kQuickSetGroupId, kQuickSetComboId, kQuickSetSaveId, kQuickSetDeleteId};
  for (int i = 0; i < 4; ++i) tabControls[i] = GetDlgItem(tab, ids[i]);
  SetControlResText(kIdsGroup, tabControls[0], u"&Print Task Quick Sets");
  SetControlResText(kIdsSave, tabControls[2], u"&Save");
  SetControlResText(kIdsDelete, tabControls[3], u"&Delete");
  SendMessageW(tabControls[1], CB_LIMITTEXT, kNameChars, 0);
}

// A user set in force can be deleted but has nothing new to save, and a read-only set allows
// neither. The user flag is tested first, so it decides when both are present. With no set in
// force, Save is on and Delete off.
void CQuickSets::UpdateButtons(HWND save, HWND del) {
  const QuickSet* set = selected ? FindSet(currentName) : nullptr;
  if (set) {
    if (set->flags & kQuickSetUser) {
      Enable(save, false, true);
      Enable(del, true);
    } else if (set->flags & kQuickSetReadOnly) {
      Enable(save, false, true);
      Enable(del, false);
    }
    return;
  }
  Enable(save, true);
  Enable(del, false);
}

// Rebuilds the list from the pool, leaving out hidden sets. Resetting the content also empties the
// edit field, so both branches below have to put the name back. The buttons come last because they
// depend on the same selected and currentName.
void CQuickSets::FillCombo(HWND combo, HWND save, HWND del) {
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  for (const QuickSet& s : sets)
    if (!(s.flags & kQuickSetHidden))
      SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.name.c_str()));
  if (selected) {
    SelectExact(combo, currentName);
    // With an empty list there is no item to select, so the name is written straight into the edit
    // field.
    if (SendMessageW(combo, CB_GETCOUNT, 0, 0) <= 0) SetWindowTextW(combo, currentName.c_str());
  } else {
    SetWindowTextW(combo, currentName.c_str());
  }
  UpdateButtons(save, del);
}

// Leaves currentName alone. Callers that need it to follow the box read it back afterwards, as
// DeleteSet and CheckTabSettings do.
void CQuickSets::ShowCustomSettings(HWND combo, HWND save, HWND del) {
  // Clearing the selection also clears the edit field, so this must come before the text is set.
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  SetWindowTextW(combo, customText.c_str());
  Enable(save, true);
  Enable(del, false);
  selected = FALSE;
}

// Typing always ends the selection, even when the text spells an existing set; SaveSet then finds
// that set and asks about replacing it. Blank text turns Save off and leaves currentName at the
// last text that was not blank.
void CQuickSets::OnEditChange(HWND combo, HWND save, HWND del) {
  const std::u16string typed = WindowTextOf(combo);
  if (HasNonSpace(typed)) {
    Enable(save, true);
    Enable(del, false);
    currentName = typed;
  } else {
    Enable(save, false);
    Enable(del, false);
  }
  selected = FALSE;
}

// Common way out of a save that did not happen. currentName is kept, so the user can change the
// name in the box and try again.
void CQuickSets::StopSave(HWND combo, HWND, HWND, bool showName) {
  if (showName) SetWindowTextW(combo, currentName.c_str());
  selected = FALSE;
  SetFocus(combo);
}

// Runs in a fixed order: get a name, refuse or confirm it, store the set, and only then update the
// pool, the list and the counter. Each early return goes through StopSave and leaves no set
// selected.
void CQuickSets::SaveSet(HWND tab, HWND combo, HWND save, HWND del, OemPrivateDevmode* working,
                         BOOL rightToLeft) {
  if (!sheetParam || !sheetParam->pOEMDM || !working) return;
  // The prompt text in the box means no name was typed yet. This test is exact: the prompt in
  // capitals skips the dialog and is refused by the reserved-name check further down, which
  // ignores case.
  if (currentName.empty() || currentName == customText) {
    const int id = rightToLeft ? kQuickSetNameDialogRtl : kQuickSetNameDialog;
    // NameDlgProc writes currentName itself before it ends with IDOK. A dialog that fails to open
    // returns something else and is handled like Cancel.
    if (DialogBoxParamW(OemModuleInstance(), MAKEINTRESOURCEW(id), tab, &NameDlgProc,
                        reinterpret_cast<LPARAM>(this)) != IDOK)
      return StopSave(combo, save, del, true);
  }
  SetWindowTextW(combo, currentName.c_str());
  QuickSet* set = FindSet(currentName);
  const bool replace = set != nullptr;
  if (set && (set->flags & kQuickSetReadOnly)) {
    MessageBoxOf(tab, kIdsReadOnly,
                 u"A Print Task Quick Set with that name already exists and cannot be renamed. "
                 u"Please use another name.",
                 MB_OK | MB_ICONERROR);
    return StopSave(combo, save, del, false);
  }
  if (set && MessageBoxOf(tab, kIdsReplace,
                          u"A Print Task Quick Set with that name already exists. Do you want to "
                          u"replace it with the current settings?",
                          MB_YESNO | MB_ICONQUESTION) != IDYES)
    return StopSave(combo, save, del, false);
  // Only a new name can hit the limit, since replacing a set does not make the pool grow.
  if (!set && sets.size() >= kQuickSetMaxSets) {
    MessageBoxOf(tab, kIdsFull,
                 u"The maximum number of Print Task Quick Sets has been saved on your computer.  "
                 u"You must delete some before more can be saved.",
                 MB_OK | MB_ICONWARNING);
    return StopSave(combo, save, del, false);
  }
  // Reserved names are checked only for new sets; a name already in the pool was handled by the
  // questions above.
  if (!set && (IsPromptName(currentName) || IsDefaultSetName(currentName) ||
               KvNameEquals(currentName, customText) || KvNameEquals(currentName, defaultName))) {
    MessageBoxOf(tab, kIdsReserved,
                 u"This name can not be saved because the name is either reserved, in use or "
                 u"zero-length.",
                 MB_OK | MB_ICONWARNING);
    return StopSave(combo, save, del, true);
  }
  // The set is stored before the pool and the box take it: a set that
  // cannot be stored is reported and changes neither.
  QuickSet captured = set ? *set : QuickSet{};
  // A replacement starts from a copy of the old set, so whatever is not overwritten here carries
  // over. The old entries are cleared so that only those captured from the working settings
  // remain.
  captured.name = currentName;
  captured.entries.clear();
  CaptureSet(*working, &captured);
  captured.kind = kQuickSetKindPosterTiles;
  // This is the size of the name field, not of this name: "Memo" is stored with the same length as
  // any other.
  captured.nameLength = kQuickSetNameChars;
  captured.blockLength = kQuickSetBlockSize;
  // restricted decides which of the two counters is in use. Its value is kept so that a failed
  // write leaves it where it was.
  const DWORD counterBefore = restricted ? userIndex : printerIndex;
  if (!WriteSet(&captured, replace ? TRUE : FALSE)) {
    (restricted ? userIndex : printerIndex) = counterBefore;
    MessageBoxOf(tab, kIdsNotStored,
                 u"The Print Task Quick Set could not be saved. The settings stay as they are.",
                 MB_OK | MB_ICONWARNING);
    return StopSave(combo, save, del, false);
  }
  // Must be read before the assignment below overwrites the set. A hidden set has no item in the
  // list, so replacing it may have to add one.
  const bool wasHidden = set && (set->flags & kQuickSetHidden);
  if (!set) {
    set = NewSet();
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(currentName.c_str()));
  }
  // Flags are taken from the pool's entry before it is overwritten; a hidden set starts again from
  // none.
  const DWORD flags = wasHidden ? 0 : set->flags;
  *set = std::move(captured);
  set->flags = flags | kQuickSetUser;
  if (wasHidden) {
    // The old hidden flag described the old settings. It is cleared so that CheckAvailability
    // judges the new ones, and the user flag is put back afterwards.
    set->flags = 0;
    CheckAvailability(set);
    if (!(set->flags & kQuickSetHidden))
      SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(currentName.c_str()));
    set->flags |= kQuickSetUser;
  }
  SelectExact(combo, currentName);
  // Has to be set before UpdateButtons, which looks up the set only while selected is true.
  selected = TRUE;
  // Only a new set uses up an index. Two new sets take the counter from 0 to 2, and replacing the
  // first leaves it at 2.
  if (!replace) {
    ++setCount;
    ++(restricted ? userIndex : printerIndex);
    WriteMaxIndex();
  }
  // The focus leaves Save before UpdateButtons disables it; a disabled button holding the focus
  // would swallow the keyboard.
  SetFocus(combo);
  UpdateButtons(save, del);
}

// Shared by all instances, so the object arrives in lParam of WM_INITDIALOG and is kept in
// DWLP_USER. Messages that come before that find a null self.
intptr_t CQuickSets::NameDlgProc(HWND dialog, UINT message, uintptr_t wParam, intptr_t lParam) {
  auto* self = reinterpret_cast<CQuickSets*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG: {
      self = reinterpret_cast<CQuickSets*>(lParam);
      if (!self) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
      }
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      self->nameEdit = GetDlgItem(dialog, kQuickSetNameEditId);
      self->nameText = GetDlgItem(dialog, kQuickSetNameTextId);
      self->nameGroup = GetDlgItem(dialog, kQuickSetNameGroupId);
      self->nameOk = GetDlgItem(dialog, IDOK);
      self->nameCancel = GetDlgItem(dialog, IDCANCEL);
      SetWindowTextW(dialog, self->caption.c_str());
      self->SetControlResText(kIdsName, self->nameGroup, u"Name");
      self->SetControlResText(kIdsNamePrompt, self->nameText,
                              u"Please type a name for the new Print Task Quick Set:");
      self->SetControlResText(kIdsOk, self->nameOk, u"OK");
      self->SetControlResText(kIdsCancel, self->nameCancel, u"Cancel");
      // The name starts out blank, so OK stays off until an EN_CHANGE reports something other than
      // spaces.
      EnableWindow(self->nameOk, FALSE);
      SendMessageW(self->nameEdit, EM_LIMITTEXT, kNameChars, 0);
      return TRUE;
    }
    case WM_COMMAND: {
      if (!self) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
      }
      const WORD id = LOWORD(wParam);
      if (id == kQuickSetNameEditId && HIWORD(wParam) == EN_CHANGE) {
        EnableWindow(self->nameOk, HasNonSpace(WindowTextOf(self->nameEdit)) ? TRUE : FALSE);
        return TRUE;
      }
      if (id == IDOK) {
        // currentName changes only here, so Cancel and the close button leave SaveSet the name it
        // had before.
        self->currentName = WindowTextOf(self->nameEdit);
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      if (id == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    }
    case WM_CLOSE:
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    default:
      return FALSE;
  }
}

// Works on the list's selection, not on currentName, and returns without a word when nothing is
// selected.
void CQuickSets::DeleteSet(HWND tab, HWND combo, HWND save, HWND del) {
  if (!sheetParam || !sheetParam->pOEMDM) return;
  const LRESULT at = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  if (at < 0) return;
  const std::u16string name = ItemText(combo, at);
  currentName = name;
  QuickSet* set = FindSet(name);
  if (!set) return;
  if (MessageBoxOf(tab, kIdsDeleteAsk, u"Are you sure you want to delete the selected item?",
                   MB_OKCANCEL | MB_ICONWARNING) != IDOK) {
    // Cancel leaves the set in force.
    selected = TRUE;
    return;
  }
  // The stored copy goes first, while the pool's entry still exists to identify it.
  DeleteStoredSet(*set);
  // Matching by address removes exactly this entry. The pointer is dead afterwards and must not be
  // used below.
  sets.remove_if([set](const QuickSet& s) { return &s == set; });
  SendMessageW(combo, CB_DELETESTRING, static_cast<WPARAM>(at), 0);
  ShowCustomSettings(combo, save, del);
  // currentName is now the prompt text, so the next Save opens the name dialog.
  currentName = WindowTextOf(combo);
  // The index counter that SaveSet raised is deliberately not lowered with the count.
  if (setCount) --setCount;
  SetFocus(combo);
}

void CQuickSets::ApplySelectedSet(HWND, HWND combo, HWND save, HWND del, COemUI* ui) {
  if (!sheetParam || !sheetParam->pOEMDM) return;
  const LRESULT at = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  if (at < 0) return;
  const std::u16string name = ItemText(combo, at);
  currentName = name;
  selected = TRUE;
  const QuickSet* set = FindSet(name);
  if (!set) return;
  // A null ui keeps the one from an earlier call.
  if (ui) fUi = ui;
  ApplySet(*set);
  SelectExact(combo, currentName);
  UpdateButtons(save, del);
}

void CQuickSets::MarkSheetChanged(HWND tab) {
  SendMessageW(GetParent(tab), kPsmChanged, reinterpret_cast<WPARAM>(tab), 0);
  sheetNotified = TRUE;
}

// Compares the tab's own group first, then the layout, then the features, and stops at the first
// difference. Any difference drops the selection and shows the prompt text.
void CQuickSets::CheckTabSettings(OemPrivateDevmode dm, HWND combo, HWND save, HWND del,
                                  int group) {
  // Taken over even when no set is selected, so it stands before the early return.
  differentFirstPage = dm.differentFirstPage;
  const QuickSet* set = selected ? FindSet(currentName) : nullptr;
  if (!set) return;
  // The group compares by the tab's group code, 1 to 5.
  using Compare = BOOL (CQuickSets::*)(OemPrivateDevmode, const QuickSet&) const;
  // The position is the group code less one: 1 picks ColorDiffers and 5 PaperDiffers. Any other
  // code skips the table and leaves only the layout and feature tests.
  static constexpr Compare kGroups[] = {&CQuickSets::ColorDiffers, &CQuickSets::JobStorageDiffers,
                                        &CQuickSets::EffectsDiffer, &CQuickSets::FinishingDiffers,
                                        &CQuickSets::PaperDiffers};
  BOOL differs = group >= 1 && group <= 5 ? (this->*kGroups[group - 1])(dm, *set) : FALSE;
  if (!differs) differs = LayoutDiffers(dm, *set);
  if (!differs) differs = FeaturesDiffer(*set);
  if (!differs) return;
  ShowCustomSettings(combo, save, del);
  currentName = WindowTextOf(combo);
}

// Has no window handles, so it changes the state alone; the combo box shows it at the next
// FillCombo.
void CQuickSets::RecheckSelection() {
  const QuickSet* set = selected ? FindSet(currentName) : nullptr;
  if (!set || !FeaturesDiffer(*set)) return;
  selected = FALSE;
  currentName = customText;
}

void CQuickSets::DropSelectionOnConflict() {
  if (!sheetParam || !selected || !HasWarnedSelection(sheetParam)) return;
  selected = FALSE;
  currentName = customText;
}

// Settles the name written into the settings: the selected set, else the default set if the
// settings match it, else the prompt text. Other sets are not tried, even if they would match.
void CQuickSets::UpdateCurrentName(OemPrivateDevmode* dm) {
  if (!sheetParam || !dm) return;
  OemSetFieldText(dm->quickSetName, customText);
  if (selected) {
    OemSetFieldText(dm->quickSetName, currentName);
    return;
  }
  for (const QuickSet& s : sets)
    if (s.name == defaultName && MatchesDevmode(*dm, s)) {
      OemSetFieldText(dm->quickSetName, defaultName);
      return;
    }
}
