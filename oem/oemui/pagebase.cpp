// The base of the plug-in's property pages: titles, wiring and the
// notifications every page answers alike.
#include "oem/oemui/pagebase.h"

#include <algorithm>
#include <iterator>

#include "oem/oemui/featurerules.h"
#include "oem/oemui/oemui.h"
#include "oem/oemui/pages/pagekit.h"
#include "oem/oemui/quicksets.h"
#include "oem/oemui/sheets.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/compstui.h"

// Scans only the tabs after this one. With five tabs of which 0 and 2 were opened, tab 2 answers
// true and tab 0 false. Without the array, a tab that was made counts as the last.
bool PageContext::IsLastMade() const {
  if (!made) return false;
  for (int i = index + 1; first && i < count; ++i)
    if (first[i].made) return false;
  return true;
}

void PageTitle::Load(HMODULE library) {
  std::fill(std::begin(fText), std::end(fText), 0);
  // A string that loads but starts with a null counts as missing, so the tab never ends up without
  // a title while a fallback exists.
  if (library && CUiHelper::LoadStringFromModule(library, fId, fText, kUiTextChars) > 0 && fText[0])
    return;
  // Stops one short of the buffer; the zero fill above supplies the terminator, and a longer
  // fallback is cut.
  for (int i = 0; i < kUiTextChars - 1 && fFallback[i]; ++i) fText[i] = fFallback[i];
}

CPageBase::CPageBase(UINT titleId, const char16_t* fallback) : fTitle(titleId, fallback) {}

// Keeps the sheet and library as plain references it does not own, but copies the groups by value.
// A null working device mode leaves the groups as they were.
void CPageBase::Attach(OEMUIPSPARAM* sheet, HMODULE library, int position,
                       const OemPrivateDevmode* working) {
  fSheet = sheet;
  hStringLibrary = library;
  fTabPosition = position;
  if (working) fGroups = *working;
}

const OemPrivateDevmode* CPageBase::Working(const PageContext& context) {
  return context.featureRules ? &context.featureRules->workingDevmode : nullptr;
}

PageContext* CPageBase::ContextOf(HWND window) {
  return reinterpret_cast<PageContext*>(GetWindowLongPtrW(window, DWLP_USER));
}

INT_PTR CPageBase::PageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    const auto* record = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
    // For a property page, lParam points to its PROPSHEETPAGEW, whose own lParam is the
    // PageContext. It has to be stored before the lookup below, which serves this message too.
    SetWindowLongPtrW(window, DWLP_USER, record ? record->lParam : 0);
    if (PageContext* made = ContextOf(window)) made->made = TRUE;
  }
  PageContext* context = ContextOf(window);
  // Windows sends some messages before WM_INITDIALOG; they find no context yet and get the default
  // handling.
  if (!context || !context->page) return FALSE;
  return context->page->OnMessage(*context, window, message, wParam, lParam);
}

INT_PTR CPageBase::OnMessage(PageContext& context, HWND window, UINT message, WPARAM wParam,
                             LPARAM lParam) {
  // The Quick Set control sees every message first; what it handles never reaches the page's own
  // answers.
  if (QuickSetsPageMessage(context, window, message, wParam, lParam)) return TRUE;
  if (message == WM_INITDIALOG) return TRUE;
  if (message != WM_NOTIFY || !lParam) return FALSE;
  switch (reinterpret_cast<const NMHDR*>(lParam)->code) {
    case PSN_SETACTIVE:
      // The next sheet opens on the tab the user saw last.
      if (fSheet && fSheet->pOEMDM)
        static_cast<OemPrivateDevmode*>(fSheet->pOEMDM)->startTab =
            static_cast<LONG>(context.titleId);
      OnSetActive(context);
      // Zero accepts the activation. The sheet reads this value only because the procedure returns
      // TRUE.
      SetWindowLongPtrW(window, DWLP_MSGRESULT, 0);
      return TRUE;
    case PSN_APPLY:
      return ApplySheet(context, window);
    default:
      return FALSE;
  }
}

INT_PTR CPageBase::ApplySheet(PageContext& context, HWND window) {
  if (!context.commits) {
    // The device sheet's page takes the apply as it is.
    OnApply(context);
    SetWindowLongPtrW(window, DWLP_MSGRESULT, PSNRET_NOERROR);
    return TRUE;
  }
  const SheetApply how = ApplyOptions();
  CFeatureRules* rules = context.featureRules;
  if (rules) {
    // Runs before OnApply, whose base form copies the working device mode: a selection resolved
    // later would be missing from the page's groups.
    pagekit::WorkingScope scope(*rules);
    rules->ResolveDisabledSelections();
  }
  OnApply(context);
  // Only one tab commits, so the merge happens once, after the earlier tabs have applied.
  const bool commits = context.IsLastMade() && context.ui;
  if (commits) {
    // A page the user never opened still holds the settings the sheet
    // opened with; what other tabs forced into its groups (a booklet's fit
    // to paper and back cover, a poster's watermark) is in the working copy.
    for (int i = 0; rules && context.first && i < context.count; ++i)
      if (CPageBase* page = context.first[i].page) page->Groups() = rules->workingDevmode;
    // Has to follow the loop, since the commit merges each page's groups.
    context.ui->CommitPageSettings();
  }
  if (how.pagesPerSheet && rules) {
    pagekit::WorkingScope scope(*rules);
    rules->UpdateNupItem(context.printer);
  }
  if (context.ui) context.ui->QuickSets().sheetNotified = FALSE;
  LRESULT answer = PSNRET_NOERROR;
  const auto* record = fSheet ? static_cast<const SheetRecord*>(fSheet->pOEMUserData) : nullptr;
  // An unattached page has position -1 and skips the report, leaving the answer at PSNRET_NOERROR.
  if (record && record->callback && fTabPosition >= 0 &&
      fTabPosition < static_cast<int>(std::size(record->pages))) {
    const LONG_PTR result =
        record->callback(record->sheet, CPSFUNC_SET_RESULT,
                         reinterpret_cast<LPARAM>(record->pages[fTabPosition]), CPSUI_OK);
    if (result < 1) answer = how.refused;
  }
  SetWindowLongPtrW(window, DWLP_MSGRESULT, answer);
  if (commits) context.ui->ExportCfxIfExplorerHost(u"Printing/");
  return TRUE;
}

// Picks up what other tabs changed since this one was last shown; without feature rules the groups
// stay as they are.
void CPageBase::OnSetActive(PageContext& context) {
  if (const OemPrivateDevmode* working = Working(context)) fGroups = *working;
}

void CPageBase::OnApply(PageContext& context) {
  if (const OemPrivateDevmode* working = Working(context)) fGroups = *working;
}
