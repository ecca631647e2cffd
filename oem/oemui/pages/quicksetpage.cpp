// The Quick Sets group on each document tab: what the tab's procedure
// hands the sheet's Quick Sets, by the tab's settings group.
#include "oem/oemui/oemui.h"
#include "oem/oemui/pagebase.h"
#include "oem/oemui/quicksets.h"
#include "oem/oemui/xmlrules.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/controls.h"
#include "platform/win32/window/winuser.h"

namespace {

// Connects the Quick Sets controls of a tab to the sheet's one CQuickSets object.
// QuickSetsPageMessage compares the tab's settings when the dialog starts, refills the combo when
// the tab becomes active, drops a conflicting selection on apply and turns the controls' commands
// into save, delete or apply. QuickSetsMatchPage runs the same comparison outside message
// handling. Both read the shared working device mode and let GroupOf pick the settings to compare
// from the tab's title id.
constexpr WORD kComboDropDown = 7;  // CBN_DROPDOWN

// The settings group a tab compares: 1 colour, 2 destination and job
// storage, 3 effects, 4 finishing, 5 paper and quality.
int GroupOf(UINT titleId) {
  switch (titleId) {
    case 798:
      return 1;
    case 799:
    case 173:
      return 2;
    case 812:
      return 3;
    case 813:
      return 4;
    case 832:
      return 5;
    default:
      // A tab with another title id still goes through CheckTabSettings, with group 0.
      return 0;
  }
}

}  // namespace

BOOL QuickSetsPageMessage(PageContext& c, HWND page, UINT message, uintptr_t wParam,
                          intptr_t lParam) {
  if (!c.ui || !c.featureRules || !c.commits) return FALSE;
  HWND combo = GetDlgItem(page, kQuickSetComboId);
  if (!combo) return FALSE;
  CQuickSets& q = c.ui->QuickSets();
  HWND save = GetDlgItem(page, kQuickSetSaveId), del = GetDlgItem(page, kQuickSetDeleteId);
  OemPrivateDevmode& working = c.featureRules->workingDevmode;
  if (message == WM_INITDIALOG) {
    q.InitControls(page);
    q.CheckTabSettings(working, combo, save, del, GroupOf(c.titleId));
    // FALSE here and for WM_NOTIFY leaves the message unclaimed; TRUE is returned just for the
    // commands handled below.
    return FALSE;
  }
  if (message == WM_NOTIFY && lParam) {
    const UINT code = reinterpret_cast<const NMHDR*>(lParam)->code;
    if (code == PSN_SETACTIVE) q.FillCombo(combo, save, del);
    if (code == PSN_APPLY) q.DropSelectionOnConflict();
    return FALSE;
  }
  if (message != WM_COMMAND) return FALSE;
  const WORD id = LOWORD(wParam), event = HIWORD(wParam);
  if (id == kQuickSetSaveId && event == BN_CLICKED) {
    q.SaveSet(page, combo, save, del, &working, c.featureRules->rightToLeft);
  } else if (id == kQuickSetDeleteId && event == BN_CLICKED) {
    q.DeleteSet(page, combo, save, del);
  } else if (id == kQuickSetComboId && event == CBN_SELCHANGE) {
    q.ApplySelectedSet(page, combo, save, del, c.ui);
    // The macros run on the sheet's record after the set is in place. Applying the set again lays
    // its own values over whatever the macros changed, so the order of these three calls matters.
    c.ui->XmlRules().ApplyMediaTypeMacros(q.sheetParam);
    q.ApplySelectedSet(page, combo, save, del, c.ui);
    q.MarkSheetChanged(page);
  } else if (id == kQuickSetComboId && event == CBN_EDITCHANGE) {
    q.OnEditChange(combo, save, del);
  } else if (id == kQuickSetComboId && event == kComboDropDown) {
    SetComboDroppedWidth(combo);
  } else {
    return FALSE;
  }
  return TRUE;
}

void QuickSetsMatchPage(PageContext& c, HWND page) {
  // Unlike the message handler, this path does not need c.commits.
  if (!c.ui || !c.featureRules) return;
  HWND combo = GetDlgItem(page, kQuickSetComboId);
  if (!combo) return;
  c.ui->QuickSets().CheckTabSettings(c.featureRules->workingDevmode, combo,
                                     GetDlgItem(page, kQuickSetSaveId),
                                     GetDlgItem(page, kQuickSetDeleteId), GroupOf(c.titleId));
}
