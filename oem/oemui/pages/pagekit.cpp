// What the Paper/Quality, Color, Finishing and Effects pages share.
#include "oem/oemui/pages/pagekit.h"

#include <algorithm>
#include <string>

#include "oem/oemui/finishingpage.h"
#include "oem/oemui/oemmodule.h"
#include "oem/oemui/oemui.h"
#include "oem/oemui/optitems.h"
#include "oem/oemui/preview.h"
#include "oem/oemui/previewtab.h"
#include "oem/oemui/quicksets.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/resource/resource.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/compstui.h"
#include "platform/win32/window/controls.h"
#include "platform/win32/window/windowansi.h"

// Gives the property pages their common handling of activation, preview, help, orientation and
// Quick Sets. Messages pass through shared handlers that call back into the page for what differs
// and report whether they took the message. The settings live in the rules' working device mode;
// code that asks the rules questions first makes it their current one for the length of a scope.
// Changes made here go to the driver's items as well, so that both sides agree.
void CPreviewTab::RepaintPreview(BOOL erase) const {
  const RECT area = CPreview::GetUpdateRect(fWindow, kPreviewPortraitFrame, kPreviewLandscapeFrame);
  InvalidateRect(fWindow, &area, erase);
}

void CPreviewTab::RaiseStartPage(PageContext& context, int tab) const {
  CFeatureRules& r = *context.featureRules;
  // The start page only moves up: with 2 stored, a tab at position 1 leaves 2 and one at position
  // 3 makes it 3.
  r.startPageIndex = std::max<LONG>(r.startPageIndex, GetTabPosition(&r.workingDevmode, tab));
}

INT_PTR CPreviewTab::TabNotify(PageContext& context, HWND window, WPARAM wParam, LPARAM lParam,
                               int tab, const std::function<void()>& activate,
                               const std::function<void()>& leave, BOOL eraseOnActivate) {
  if (!lParam) return FALSE;
  const NMHDR& header = *reinterpret_cast<const NMHDR*>(lParam);
  switch (header.code) {
    case PSN_SETACTIVE:
      // The page's own activation runs before the preview is invalidated, so the repaint shows the
      // state it has set up.
      activate();
      RaiseStartPage(context, tab);
      RepaintPreview(eraseOnActivate);
      return CPageBase::OnMessage(context, window, WM_NOTIFY, wParam, lParam);
    case PSN_KILLACTIVE:
    case PSN_RESET:
      // Leaving the tab runs `leave`. A cancelled sheet does not; it only tells the sheet that
      // this page has no changes.
      if (header.code == PSN_KILLACTIVE)
        leave();
      else
        SendMessageW(GetParent(window), PSM_UNCHANGED, reinterpret_cast<WPARAM>(window), 0);
      // Zero in answer to PSN_KILLACTIVE lets the page lose the activation. A dialog procedure
      // passes such a result through DWLP_MSGRESULT and returns TRUE.
      SetWindowLongPtrW(window, DWLP_MSGRESULT, 0);
      return TRUE;
    default:
      return CPageBase::OnMessage(context, window, WM_NOTIFY, wParam, lParam);
  }
}

namespace pagekit {

// The third, indeterminate state of a check box counts as not checked.
bool Checked(HWND control) { return SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED; }
void Check(HWND control, bool on) { SendMessageW(control, BM_SETCHECK, on ? BST_CHECKED : 0, 0); }

DWORD LockableTopic(HANDLE printer, LPCWSTR setting, DWORD topic) {
  // Without a printer handle no lock can be looked up, and the normal topic stands.
  return printer && IsSettingLocked(printer, u"CFXLockData\\Printing", setting, nullptr)
             ? kHelpLockedTopic
             : topic;
}

int ShownPreviewFrame(const OemPrivateDevmode& working) {
  const bool across = working.nupChoice == 2 || working.nupChoice == 4;
  // The two conditions cancel out: portrait (1) with 2 pages a sheet gives the landscape frame,
  // orientation 2 with 4 pages the portrait frame, and portrait with 1 page the portrait frame.
  return (working.orientation == 1) != across ? kPreviewPortraitFrame : kPreviewLandscapeFrame;
}

void OpenHelp(HWND control, const OemPrivateDevmode& dm, UINT command, ULONG_PTR data) {
  const std::string file = KvToUtf8(OemFieldText(dm.helpFile));
  WinHelpA(control, file.c_str(), command, data);
}

bool SelectLetterForm(OEMCUIPPARAM* param) {
  OPTITEM* form = nullptr;
  if (FindOptItemByDMPubId(param, DMPUB_FORMNAME, -1, &form) != kOptionDone || !form->pOptType)
    return false;
  for (WORD j = 0; j < form->pOptType->Count; ++j) {
    const LPWSTR name = form->pOptType->pOptParam[j].pData;
    // pData may hold a resource id in place of a pointer. Reading such a value as a string would
    // fault, so IS_INTRESOURCE is asked before the comparison.
    if (name && !IS_INTRESOURCE(name) && KvNameEquals(KvWide(name), u"LETTER")) {
      SelectOptionByDMPubId(param, DMPUB_FORMNAME, -1, j);
      return true;
    }
  }
  return false;
}

void ManualDuplexOnEntry(CFeatureRules& rules) {
  // The rules' questions below read their current device mode, which has to be the working one
  // here; the scope puts the former one back on return.
  WorkingScope scope(rules);
  const OemPrivateDevmode& w = rules.workingDevmode;
  if (rules.IsDuplexUnitInstalled() && rules.IsManualDuplexAvailable() && w.duplex != 1 &&
      w.manualDuplex != 1) {
    // The driver's item goes to option 0, one-sided, before the manual option goes on. A job with
    // duplex 2 and manualDuplex 0 thus ends one-sided for the driver and two-sided by hand.
    ForceSelectOptionByDMPubId(rules.sheetParam, DMPUB_DUPLEX, -1, 0);
    rules.SetManualDuplexOption(1);
  }
}

OPTITEM* FindItem(OEMCUIPPARAM* param, LPCWSTR keyword) {
  OPTITEM* item = nullptr;
  // `item` counts only when the search succeeded.
  return FindOptItemByKeyword(param, keyword, &item) == kOptionDone ? item : nullptr;
}

const PageContext* ReadyContext(HWND window, UINT message, LPARAM lParam) {
  const PageContext* context = nullptr;
  if (message == WM_INITDIALOG) {
    // The context is not yet kept with the window at WM_INITDIALOG, so it comes from the page
    // record in lParam; a null record counts as no context.
    const auto* record = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
    context = record ? reinterpret_cast<const PageContext*>(record->lParam) : nullptr;
  } else {
    context = CPageBase::ContextOf(window);
  }
  if (context && context->page && context->featureRules && context->page->Sheet() &&
      context->page->Sheet()->pOEMDM)
    return context;
  // WM_SETCURSOR comes with nearly every mouse move, so it leaves the last error as it was.
  if (message != WM_SETCURSOR) SetLastError(ERROR_INVALID_DATA);
  return nullptr;
}

void ToggleOrientation(OEMCUIPPARAM* param, OemPrivateDevmode& working) {
  // Options count from 0 and the device mode from 1: orientation 2 gives option 0 and is stored as
  // 1; any other value gives option 1 and is stored as 2.
  const LONG option = working.orientation == 2 ? 0 : 1;
  working.orientation = static_cast<SHORT>(option + 1);
  OPTITEM* mirror = nullptr;
  if (FindOemOptItemByDMPubId(param, 103, &mirror) == kOptionDone) {
    mirror->Sel = option;
    // Sel is written directly here, so the changed flag has to be set by hand.
    mirror->Flags |= OPTIF_CHANGED;
  }
  SelectOptionByDMPubId(param, DMPUB_ORIENTATION, -1, option);
}

void FillCommonPreview(const CUiHelper& helper, CFeatureRules& rules, const OEMUIPSPARAM& sheet,
                       const PrinterContext* printer, HWND window, PreviewDescriptor* d) {
  // Needed for the rules' own answers below (stapling, accessory, envelope, banner), which go by
  // their current device mode.
  WorkingScope scope(rules);
  const OemPrivateDevmode& w = rules.workingDevmode;
  *d = PreviewDescriptor{};
  d->portraitFrame = GetDlgItem(window, kPreviewPortraitFrame);
  d->landscapeFrame = GetDlgItem(window, kPreviewLandscapeFrame);
  d->orientation = w.orientation;
  d->duplex = w.duplex;
  d->pagesPerSheet = static_cast<int32_t>(w.nupChoice);
  d->pageBorders = w.nupBorders != 0;
  d->pageOrder = static_cast<int32_t>(w.nupPageOrder);
  d->booklet = static_cast<int32_t>(w.booklet);
  d->flipPagesUp = w.flipPagesUp != 0;
  d->stapleCode = rules.GetStapleLocation();
  const int accessory = rules.GetOutputAccessory();
  d->accessoryClass = accessory == 8 ? 1 : accessory == 3 ? 2 : 0;
  const DEVMODEW* publicDm = sheet.pPublicDM;
  // 1 is DMPAPER_LETTER and 9 is DMPAPER_A4.
  d->letterOrA4 = publicDm && (publicDm->dmPaperSize == 1 || publicDm->dmPaperSize == 9);
  // Fitting to another size overrides the percentage: with fitToOtherSize 1 and scalePercent 75
  // the scale is 100.
  d->scale = w.fitToOtherSize == 1 ? 100 : static_cast<int32_t>(w.scalePercent);
  d->scaleToFit = w.scaleToFit != 0;
  d->fitToPaper = w.fitToOtherSize == 1;
  d->firstPageOnly = w.wmFirstPageOnly == 1;
  d->processorLevel = static_cast<int32_t>(w.printPathLevel);
  d->colourDevice = w.colorMode == 2;
  OemPoint size{0, 0};
  // When the size can't be found, the fields keep the descriptor's defaults. The target size
  // further down is set only for a job fitted to another paper.
  if (publicDm &&
      helper.GetPaperDimensions(static_cast<WORD>(publicDm->dmPaperSize), &size, printer))
    d->paperWidth = size.x, d->paperHeight = size.y;
  if (w.fitToOtherSize == 1 &&
      helper.GetPaperDimensions(static_cast<WORD>(w.fitPaperSize), &size, printer))
    d->targetWidth = size.x, d->targetHeight = size.y;
  d->envelope = rules.IsEnvelopeSelected();
  d->banner = rules.IsBannerPaperSelected();
}

// Each paint starts from a fresh descriptor, so nothing carries over from the last one. The
// request must be set before Paint().
void PaintPreview(CPreview* preview, const std::function<void(PreviewDescriptor*)>& fill) {
  if (!preview) return;
  PreviewDescriptor d;
  fill(&d);
  preview->SetRequest(d);
  preview->Paint();
}

INT_PTR PreviewPageMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                           const std::function<void()>& paint, const std::function<void()>& repaint,
                           const std::function<void(HWND, UINT)>& help, bool* handled) {
  *handled = true;
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // BeginPaint validates the window; without it WM_PAINT would keep coming. The preview is
      // painted after EndPaint, apart from this device context.
      HDC dc = BeginPaint(window, &ps);
      CUiHelper::DrawMaskedBitmap(window, dc, kLogoBitmap, kLogoMask, kLogoPlace,
                                  OemModuleInstance());
      EndPaint(window, &ps);
      paint();
      return FALSE;
    }
    case WM_ERASEBKGND:
      // FALSE leaves the erasing of the background to the dialog's default handling.
      repaint();
      return FALSE;
    case WM_SETCURSOR: {
      HWND over = reinterpret_cast<HWND>(wParam);
      const int id = over ? GetDlgCtrlID(over) : 0;
      SetCursor(LoadCursorW(nullptr, id == kPreviewPortraitFrame || id == kPreviewLandscapeFrame
                                         ? IDC_HAND
                                         : IDC_ARROW));
      // TRUE as the message's result stops the default handling from replacing the cursor just
      // set.
      SetWindowLongPtrW(window, DWLP_MSGRESULT, TRUE);
      return TRUE;
    }
    default:
      // The help handler sets *handled itself, to false for a message that neither function knows.
      return HelpMessage(message, wParam, lParam, window, help, handled);
  }
}

INT_PTR HelpMessage(UINT message, WPARAM wParam, LPARAM lParam, HWND window,
                    const std::function<void(HWND, UINT)>& help, bool* handled) {
  *handled = true;
  switch (message) {
    case WM_HELP: {
      const auto* info = reinterpret_cast<const HELPINFO*>(lParam);
      // Without a HELPINFO the window itself stands for the control.
      help(info ? static_cast<HWND>(info->hItemHandle) : window, HELP_WM_HELP);
      return TRUE;
    }
    case WM_CONTEXTMENU:
      help(reinterpret_cast<HWND>(wParam), HELP_CONTEXTMENU);
      return TRUE;
    default:
      *handled = false;
      return FALSE;
  }
}

}  // namespace pagekit

namespace pagekit {

namespace {

// Looks for the tab by the page object's address, as its place among the tabs is not fixed here.
// It counts only once it is made and has a window; before that there are no controls to reach.
PageContext* FinishingContext(PageContext& context) {
  if (!context.ui || !context.first) return nullptr;
  CFinishingPage& finishing = context.ui->FinishingPage();
  for (int i = 0; i < context.count; ++i)
    if (context.first[i].page == &finishing && context.first[i].made && finishing.Window())
      return &context.first[i];
  return nullptr;
}

}  // namespace

void ReloadFinishingCopy(PageContext& context) {
  PageContext* tab = FinishingContext(context);
  if (!tab || !tab->featureRules) return;
  // A copy shows the settings, so the page's own poster and stapling state
  // stay as they were.
  CFinishingPage copy(context.ui->FinishingPage());
  // The copy has the same window handle, so it writes to the real tab's controls while its members
  // change on their own. Select Tiles then follows the copy's poster state, which fits the
  // settings just shown.
  copy.ShowSettings(*tab);
  EnableWindow(GetDlgItem(copy.Window(), kFinSelectTiles),
               copy.IsPosterSelected(*tab->featureRules));
}

void EnableFinishingTiles(PageContext& context, bool on) {
  if (FinishingContext(context))
    EnableWindow(GetDlgItem(context.ui->FinishingPage().Window(), kFinSelectTiles), on);
}

bool QuickSetCommand(PageContext& context, HWND page, WPARAM wParam, LPARAM lParam,
                     const std::function<void()>& store, const std::function<void()>& shown) {
  const int id = LOWORD(wParam), code = HIWORD(wParam);
  // The page's controls are stored before the Quick Sets code handles the click, so the saved set
  // holds what the user sees.
  if (id == kQuickSetSaveId && code == BN_CLICKED) store();
  if (!QuickSetsPageMessage(context, page, WM_COMMAND, wParam, lParam)) return false;
  if (id == kQuickSetComboId && code == CBN_SELCHANGE) {
    // The page shows the applied set first; matching the page against the sets comes after, on the
    // new state.
    shown();
    QuickSetsMatchPage(context, page);
  }
  return true;
}

}  // namespace pagekit
