// The Color Settings sub-sheet: the Tintwise settings as a tree-view page
// of the common property-sheet library, one branch per group and one
// combo-box item per setting. It edits a copy of the feature rules'
// Tintwise list and copies it back only when the user applies.
#pragma once

#include "oem/oemui/uihelper.h"
#include "platform/unidrv/optitem.h"
#include "platform/win32/window/compstuipage.h"

struct PageContext;
struct TintwiseRecord;

// The sheet's user data: the inserted page, the sheet and its function,
// and the page's description.
struct ColorSettingsRecord {
  HANDLE page;
  HANDLE sheet;
  PFNCOMPROPSHEET function;
  COMPROPSHEETUI ui;
};

class CColorSettingsSheet : public CUiHelper {
 public:
  CColorSettingsSheet(PageContext* context, HMODULE strings);
  ~CColorSettingsSheet();
  CColorSettingsSheet(const CColorSettingsSheet&) = delete;
  CColorSettingsSheet& operator=(const CColorSettingsSheet&) = delete;

  // The working copy, one node per node of the rules' list; FALSE when
  // a node cannot be allocated.
  BOOL AllocateWorkingList();
  // Fills the page's items from the rules' list and `ui` around them.
  void BuildPage(COMPROPSHEETUI* ui);
  // The working copy back into the rules' list, node by node.
  void CommitWorkingList();
  // A setting item's new selection into the working copy.
  void SelectionChanged(const OPTITEM* items, int count, const OPTITEM* item);

  PageContext* Context() const { return fContext; }
  LPWSTR Title() { return fTitle; }
  OPTITEM* Items() const { return fItems; }
  int ItemCount() const { return fItemCount; }
  int TypeCount() const { return fTypeCount; }
  int ParamCount() const { return fParamCount; }
  TintwiseRecord* WorkingList() const { return fWorking; }

 private:
  TintwiseRecord* RulesList() const;

  PageContext* fContext;
  TintwiseRecord* fWorking = nullptr;
  WCHAR fTitle[256] = {};
  WCHAR fItemName[256] = {};
  OPTITEM* fItems = nullptr;
  OPTTYPE* fTypes = nullptr;
  OPTPARAM* fParams = nullptr;
  int fItemCount = 0, fTypeCount = 0, fParamCount = 0;
};

// The sub-sheet's property-sheet function and its page's item callback.
LONG ColorSettingsSheetProc(PROPSHEETUI_INFO* info, LPARAM param);
LONG ColorSettingsItemCallback(CPSUICBPARAM* param);
