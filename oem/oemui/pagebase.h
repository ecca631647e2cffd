// The base of the plug-in's property pages (Paper/Quality, Finishing,
// Effects, Destination and Job Storage, Color, About).
//
// What the sheet assembly does with a page object, in order:
//   1. page.Title(n).Load(library): the tab's text from the string library,
//      the English fallback when the library lacks it (n = 0; the
//      Destination page also has n = 1, Job Storage).
//   2. page.Attach(sheet, library, position): the sheet's OEMUIPSPARAM, the
//      string library and the page's tab position; the page then takes its
//      copy of its groups from the feature rules' working device mode.
//   3. it fills a PageContext (held by COemUI, one per tab) and adds a
//      PROPSHEETPAGEW with page.Procedure(n) as dialog procedure and the
//      context as lParam.
//
// What a page's procedure does (CPageBase::PageProc, the procedure of every
// least page): WM_INITDIALOG keeps the context in the window's DWLP_USER;
// then every message goes to the page's virtual OnMessage, whose base form
// answers
//   PSN_SETACTIVE  stores the tab's title id at device-mode offset 4612 of
//                  the sheet's private device mode (the tab the next sheet
//                  opens on) and calls OnSetActive;
//   PSN_APPLY      the sheet's apply step (ApplySheet).
// A page with controls overrides OnMessage for its own messages and hands
// the rest to CPageBase::OnMessage; it overrides OnSetActive and OnApply
// (whose base forms take the groups from the working device mode, as a page
// without controls of its own shows them).
#pragma once

#include "oem/oemui/uihelper.h"
#include "oem/shared/oemdevmode.h"
#include "platform/unidrv/optitem.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/winuser.h"

class COemUI;
class CFeatureRules;
class CPageBase;
class CPreview;
class CXmlRules;
struct PrinterContext;

// What a tab's procedure is given in its page record's lParam.
struct PageContext {
  CPageBase* page = nullptr;
  CFeatureRules* featureRules = nullptr;
  CXmlRules* xmlRules = nullptr;  // the Paper/Quality and Effects pages' only
  CPreview* preview = nullptr;
  PrinterContext* printer = nullptr;
  COemUI* ui = nullptr;
  UINT titleId = 0;  // the tab's title, stored at offset 4612 when shown
  int entry = 0;     // which of the page's tabs (Title, Procedure)
  // The document sheet's tabs commit; the sheet's contexts lie in one
  // array, this one at `index` of `count`; `made` once its window exists.
  BOOL commits = FALSE;
  PageContext* first = nullptr;
  int index = 0;
  int count = 0;
  BOOL made = FALSE;
  // The last tab whose window was made: the sheet sends PSN_APPLY only to
  // those, in tab order, so that one hears it last.
  bool IsLastMade() const;
};

// What a tab's apply step does beyond the steps every tab takes.
struct SheetApply {
  // The Finishing tab sets the driver's pages-per-sheet item.
  bool pagesPerSheet = false;
  // The answer when the sheet refuses the page's result.
  LRESULT refused = PSNRET_INVALID_NOCHANGEPAGE;
};

// A tab's title: loaded from the string library, else the fallback.
class PageTitle {
 public:
  PageTitle(UINT id, const char16_t* fallback) : fId(id), fFallback(fallback) {}
  void Load(HMODULE library);
  UINT Id() const { return fId; }
  LPWSTR Text() { return fText; }
  const char16_t* Fallback() const { return fFallback; }

 private:
  UINT fId;
  const char16_t* fFallback;
  WCHAR fText[kUiTextChars] = {};
};

class CPageBase : public CUiHelper {
 public:
  CPageBase(UINT titleId, const char16_t* fallback);
  virtual ~CPageBase() = default;
  CPageBase& operator=(const CPageBase&) = delete;

  // The page's tabs: one, or two for the Destination page.
  virtual int TabCount() const { return 1; }
  virtual PageTitle& Title(int entry) { return (void)entry, fTitle; }
  virtual DLGPROC Procedure(int entry) const { return (void)entry, &CPageBase::PageProc; }

  // The sheet wires the page: its record, the string library and the tab
  // position; the page takes its groups from `working` (when given).
  virtual void Attach(OEMUIPSPARAM* sheet, HMODULE library, int position,
                      const OemPrivateDevmode* working);

  OEMUIPSPARAM* Sheet() const { return fSheet; }
  int TabPosition() const { return fTabPosition; }
  // The page's copy of its groups, which the commit merges into the sheet.
  OemPrivateDevmode& Groups() { return fGroups; }
  const OemPrivateDevmode& Groups() const { return fGroups; }

  // The procedure of every page that has no procedure of its own.
  static INT_PTR PageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // The context that WM_INITDIALOG kept in the page window; null before.
  static PageContext* ContextOf(HWND window);

 protected:
  virtual INT_PTR OnMessage(PageContext& context, HWND window, UINT message, WPARAM wParam,
                            LPARAM lParam);
  virtual void OnSetActive(PageContext& context);
  virtual void OnApply(PageContext& context);
  // PSN_APPLY on a document tab, in this order (a device-sheet page only
  // runs OnApply): the constraint-disabled selections moved to allowed
  // options, OnApply; on the document sheet's last page
  // (the highest the user opened, since only opened pages hear the Apply)
  // every page takes its groups from the working device mode and
  // COemUI::CommitPageSettings merges them into the sheet's; with
  // ApplyOptions().pagesPerSheet the driver's pages-per-sheet item
  // follows; the Quick Set control's changed mark is cleared; the page's
  // result goes to the sheet (CPSFUNC_SET_RESULT, CPSUI_OK), with the
  // answer ApplyOptions().refused when the sheet takes it below 1, else
  // PSNRET_NOERROR; last, on the committing page, the configuration export
  // of "Printing/".
  INT_PTR ApplySheet(PageContext& context, HWND window);
  virtual SheetApply ApplyOptions() const { return {}; }
  // The feature rules' working device mode, null without the rules.
  static const OemPrivateDevmode* Working(const PageContext& context);
  // Only for a throw-away copy that shows settings in another tab's
  // controls while the tab's page keeps its own state.
  CPageBase(const CPageBase&) = default;

  OemPrivateDevmode fGroups{};

 private:
  PageTitle fTitle;
  OEMUIPSPARAM* fSheet = nullptr;
  int fTabPosition = -1;
};
