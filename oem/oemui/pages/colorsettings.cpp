// The Color Settings sub-sheet: a tree-view page built from the feature
// rules' Tintwise list, a working copy of the list that the page's item
// callback edits, and the copy back when the user applies.
#include "oem/oemui/colorsettings.h"

#include <cstring>
#include <string_view>

#include "oem/oemui/colorpage.h"
#include "oem/oemui/featurerules.h"
#include "oem/oemui/oemmodule.h"
#include "oem/oemui/pagebase.h"
#include "platform/win32/base/localheap.h"
#include "platform/win32/base/wstr.h"

namespace {

constexpr UINT kTitleId = 882;
constexpr ULONG_PTR kIconId = 132;
// These ids let ColorSettingsItemCallback tell a setting row from a group row; a selection change
// on any item without kSettingPubId is ignored there.
constexpr BYTE kGroupPubId = 101, kSettingPubId = 102;

// Copies the payload field by field and leaves next and previous alone. A whole-struct assignment
// would overwrite the destination's links and join the working list to the rules' list, so a new
// payload field has to be added here by hand.
void CopyNode(TintwiseRecord* to, const TintwiseRecord* from) {
  to->kind = from->kind;
  to->value = from->value;
  std::memcpy(to->name, from->name, sizeof to->name);
  std::memcpy(to->choiceText, from->choiceText, sizeof to->choiceText);
  to->numberA = from->numberA;
  to->numberB = from->numberB;
  std::memcpy(to->textC, from->textC, sizeof to->textC);
}

template <class T>
T* Zeroed(int count) {
  // A count of zero gives null just as a failed allocation does, so BuildPage tests the count
  // together with the pointer. LPTR zeroes the memory, which BuildPage relies on for the fields it
  // doesn't set and for counting t.Count up from zero.
  return count > 0 ? static_cast<T*>(LocalAlloc(LPTR, sizeof(T) * static_cast<size_t>(count)))
                   : nullptr;
}

}  // namespace

CColorSettingsSheet::CColorSettingsSheet(PageContext* context, HMODULE strings)
    : fContext(context) {
  hStringLibrary = strings;
}

CColorSettingsSheet::~CColorSettingsSheet() {
  // The next pointer is read before the node is freed. This also clears a list that
  // AllocateWorkingList left half built, and LocalFree accepts null for arrays that were not
  // allocated.
  for (TintwiseRecord* r = fWorking; r;) {
    TintwiseRecord* next = r->next;
    LocalFree(r);
    r = next;
  }
  LocalFree(fItems);
  LocalFree(fTypes);
  LocalFree(fParams);
}

// Null when there is no context or no rules. The loops over it then do nothing,
// AllocateWorkingList still succeeds, and the page comes up without items.
TintwiseRecord* CColorSettingsSheet::RulesList() const {
  return fContext && fContext->featureRules ? fContext->featureRules->TintwiseHead() : nullptr;
}

// Makes one empty node per rules record, in the same order; BuildPage fills them later.
// CommitWorkingList pairs the two lists by position, so both must keep the same length and order.
// On failure the nodes made so far stay linked from fWorking for the destructor.
BOOL CColorSettingsSheet::AllocateWorkingList() {
  TintwiseRecord* tail = nullptr;
  for (const TintwiseRecord* r = RulesList(); r; r = r->next) {
    auto* node = static_cast<TintwiseRecord*>(LocalAlloc(LPTR, sizeof(TintwiseRecord)));
    if (!node) return FALSE;
    node->previous = tail;
    (tail ? tail->next : fWorking) = node;
    tail = node;
  }
  return TRUE;
}

// Counts the records, sizes the three arrays, then fills them in a second walk. The counts are
// added onto members, so this is meant to run once per sheet. The items point at choiceText inside
// the rules' records, which therefore have to outlive the page.
void CColorSettingsSheet::BuildPage(COMPROPSHEETUI* ui) {
  TintwiseRecord* head = RulesList();
  int groups = 0;
  for (const TintwiseRecord* r = head; r; r = r->next) {
    groups += r->kind == 1;
    fTypeCount += r->kind == 2;
    fParamCount += r->kind == 3;
  }
  fItemCount = groups + fTypeCount;
  fItems = Zeroed<OPTITEM>(fItemCount);
  fTypes = Zeroed<OPTTYPE>(fTypeCount);
  fParams = Zeroed<OPTPARAM>(fParamCount);
  // Without its arrays the page shows no items.
  if ((fItemCount && !fItems) || (fTypeCount && !fTypes) || (fParamCount && !fParams))
    fItemCount = fTypeCount = fParamCount = 0;
  // Kind 1 is a group, kind 2 a setting, kind 3 a choice of the setting before it. For group,
  // setting, choice, choice, setting, choice there are three items, two types and three params;
  // the first setting gets fParams + 0 with Count 2, the second fParams + 2 with Count 1.
  int param = 0, type = 0, item = 0;
  for (TintwiseRecord* r = fItemCount ? head : nullptr; r; r = r->next) {
    if (r->kind == 3) {
      OPTPARAM& o = fParams[param++];
      o.cbSize = kOptParamMark;
      o.pData = r->choiceText;
      continue;
    }
    if (r->kind != 1 && r->kind != 2) continue;
    WCHAR text[kUiTextChars];
    // The display text comes from the string resource numbered by numberA, or from the record's
    // own name if that can't be loaded. It is written into the rules' record, where both the item
    // and the later copy find it.
    if (LoadResString(static_cast<UINT>(r->numberA), text))
      std::memcpy(r->choiceText, text, sizeof r->choiceText);
    else
      std::memcpy(r->choiceText, r->name, sizeof r->name);
    OPTITEM& i = fItems[item++];
    i.cbSize = kOptItemMark;
    i.pName = r->choiceText;
    i.HelpIndex = static_cast<DWORD>(r->numberB);
    if (r->kind == 1) {
      i.Level = 1;
      i.DMPubID = kGroupPubId;
      continue;
    }
    OPTTYPE& t = fTypes[type++];
    t.cbSize = kOptTypeMark;
    t.Type = TVOT_COMBOBOX;
    // param counts the choices passed so far, so it is the index of this setting's first choice.
    // That holds because the choices follow their setting directly in the list.
    t.pOptParam = fParams + param;
    for (const TintwiseRecord* o = r->next; o && o->kind == 3; o = o->next) ++t.Count;
    i.Level = 2;
    i.Flags = OPTIF_CALLBACK;
    i.Sel = r->value;
    i.pOptType = &t;
    i.DMPubID = kSettingPubId;
  }
  // This copy has to come after the loop above, which writes the display texts. SelectionChanged
  // looks records up by choiceText in the working list and would find nothing if the nodes had
  // been copied earlier.
  TintwiseRecord* to = fWorking;
  for (const TintwiseRecord* r = head; r && to; r = r->next, to = to->next) CopyNode(to, r);
  if (!LoadResString(kTitleId, fTitle))
    std::memcpy(fTitle, u"Color Settings", sizeof u"Color Settings");
  *ui = COMPROPSHEETUI{};
  ui->cbSize = kComPropSheetUiMark;
  ui->Flags = CPSUIF_UPDATE_PERMISSION;
  ui->hInstCaller = OemModuleInstance();
  ui->pCallerName = fTitle;
  // The sheet travels in UserData: the item callback gets it from there, and
  // ColorSettingsSheetProc reads it back from record->ui to answer and to delete it.
  ui->UserData = reinterpret_cast<ULONG_PTR>(this);
  if (fContext && fContext->page && fContext->page->Sheet() && fContext->page->Sheet()->pOEMDM)
    ui->pHelpFile = reinterpret_cast<LPWSTR>(
        static_cast<OemPrivateDevmode*>(fContext->page->Sheet()->pOEMDM)->helpFile);
  ui->pfnCallBack = &ColorSettingsItemCallback;
  ui->pOptItem = fItems;
  ui->pDlgPage = CPSUI_PDLGPAGE_TREEVIEWONLY;
  ui->cOptItem = static_cast<WORD>(fItemCount);
  ui->IconID = kIconId;
  ui->pOptItemName = fItemName;
}

void CColorSettingsSheet::CommitWorkingList() {
  TintwiseRecord* to = RulesList();
  for (const TintwiseRecord* r = fWorking; r && to; r = r->next, to = to->next) CopyNode(to, r);
}

// Finds the edited record by name, since an item holds no pointer to it. The nearest item above
// that isn't level 2 is the group, and the search for the setting starts after that group's
// record. Two groups can thus each have a setting of the same name: the first match after the
// right group is taken.
void CColorSettingsSheet::SelectionChanged(const OPTITEM* items, int count, const OPTITEM* item) {
  const OPTITEM* group = nullptr;
  for (const OPTITEM* i = item; i >= items && i < items + count; --i)
    if (i->Level != 2) {
      group = i;
      break;
    }
  if (!group || !group->pName || !item->pName) return;
  const std::u16string_view groupName(group->pName), settingName(item->pName);
  TintwiseRecord* r = fWorking;
  while (r && !(r->kind == 1 && std::u16string_view(r->choiceText) == groupName)) r = r->next;
  for (r = r ? r->next : nullptr; r; r = r->next)
    if (r->kind == 2 && std::u16string_view(r->choiceText) == settingName) {
      r->value = item->Sel;
      return;
    }
}

LONG ColorSettingsSheetProc(PROPSHEETUI_INFO* info, LPARAM param) {
  if (!info) return -1;
  auto* record = reinterpret_cast<ColorSettingsRecord*>(info->UserData);
  switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT: {
      if (!param) {
        SetLastError(ERROR_INVALID_DATA);
        return -1;
      }
      auto* context = reinterpret_cast<PageContext*>(param);
      auto* sheet =
          new CColorSettingsSheet(context, context->page ? context->page->hStringLibrary : nullptr);
      record = static_cast<ColorSettingsRecord*>(LocalAlloc(LPTR, sizeof(ColorSettingsRecord)));
      // Both allocations are settled before UserData is set, so a failed start leaves no half-made
      // record for later calls. LocalFree takes a null record, and deleting the sheet frees a
      // partial working list.
      if (!record || !sheet->AllocateWorkingList()) {
        LocalFree(record);
        delete sheet;
        return -1;
      }
      info->UserData = reinterpret_cast<ULONG_PTR>(record);
      record->sheet = info->hComPropSheet;
      record->function = info->pfnComPropSheet;
      sheet->BuildPage(&record->ui);
      // The page description handed over is the one inside the record, not a local, so it stays
      // valid until the destroy call frees the record.
      INSERTPSUIPAGE_INFO insert{kInsertPageMark,
                                 PSUIPAGEINSERT_PCOMPROPSHEETUI,
                                 INSPSUIPAGE_MODE_INDEX,
                                 reinterpret_cast<ULONG_PTR>(&record->ui),
                                 0,
                                 0};
      if (record->function)
        record->page = reinterpret_cast<HANDLE>(record->function(
            record->sheet, CPSFUNC_INSERT_PSUIPAGEW, 0, reinterpret_cast<LPARAM>(&insert)));
      return 1;
    }
    case PROPSHEETUI_REASON_GET_INFO: {
      auto* header = reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(param);
      if (!header || !record) return -1;
      auto* sheet = reinterpret_cast<CColorSettingsSheet*>(record->ui.UserData);
      header->pTitle = sheet->Title();
      header->Flags = PSUIHDRF_NOAPPLYNOW | PSUIHDRF_EXACT_PTITLE;
      if (sheet->Context() && sheet->Context()->page)
        header->hWndParent = static_cast<CColorPage*>(sheet->Context()->page)->Window();
      header->hInst = OemModuleInstance();
      header->IconID = kIconId;
      return 1;
    }
    case PROPSHEETUI_REASON_DESTROY:
      if (record) {
        // The sheet goes first because its pointer is stored in the record. Clearing UserData
        // afterwards makes later calls see no record.
        delete reinterpret_cast<CColorSettingsSheet*>(record->ui.UserData);
        LocalFree(record);
        info->UserData = 0;
      }
      return 1;
    case PROPSHEETUI_REASON_SET_RESULT: {
      const auto* set = reinterpret_cast<const SETRESULT_INFO*>(param);
      // Results are taken just from the page inserted at start, recognised by the handle that the
      // insert call returned.
      if (!set || !record || set->hSetResult != record->page) return -1;
      info->Result = static_cast<ULONG_PTR>(set->Result);
      return 1;
    }
    default:
      return -1;
  }
}

// A changed selection goes to the working list alone; the rules' list sees it when apply calls
// CommitWorkingList. Closing without apply therefore drops the edits with the sheet.
LONG ColorSettingsItemCallback(CPSUICBPARAM* param) {
  if (!param || !param->UserData) return CPSUICB_ACTION_NONE;
  auto* sheet = reinterpret_cast<CColorSettingsSheet*>(param->UserData);
  switch (param->Reason) {
    case CPSUICB_REASON_SEL_CHANGED:
      if (!param->pCurItem || param->pCurItem->DMPubID != kSettingPubId) return CPSUICB_ACTION_NONE;
      sheet->SelectionChanged(param->pOptItem, param->cOptItem, param->pCurItem);
      // The returned action asks for a refresh of the items that carry OPTIF_CHANGED, so the flag
      // has to be set on the item before returning.
      param->pCurItem->Flags |= OPTIF_CHANGED;
      return CPSUICB_ACTION_OPTIF_CHANGED;
    case CPSUICB_REASON_APPLYNOW:
      sheet->CommitWorkingList();
      return CPSUICB_ACTION_NONE;
    default:
      return CPSUICB_ACTION_NONE;
  }
}
