// The Destination and Job Storage pages; the Destination tab's output bin
// and destination feature (job storage itself is in jobstorage.cpp).
#include "oem/oemui/destinationpage.h"

#include <string>

#include "oem/oemui/cfxdata.h"
#include "oem/oemui/featurerules.h"
#include "oem/oemui/oemmodule.h"
#include "oem/oemui/oemui.h"
#include "oem/oemui/optitems.h"
#include "oem/oemui/pages/pagekit.h"
#include "oem/oemui/quicksets.h"
#include "oem/oemui/tilingdialog.h"
#include "oem/shared/oemhelper.h"
#include "platform/win32/base/localheap.h"
#include "platform/win32/base/privateheap.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/resource/resource.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/controls.h"

namespace {

// Locked passes this key to IsSettingLocked, with a value name such as "OutputBin" that picks the
// single setting.
constexpr char16_t kLockKey[] = u"CFXLockData\\Printing";
// Used in the help map for the group boxes and labels, which have no topic of their own.
constexpr DWORD kNoTopic = DWORD(-1);
// DestinationHelp gives this topic for a locked setting, in place of the control's usual one.
constexpr DWORD kLockedTopic = 15147;

constexpr CDestinationPage::ControlText kTexts[] = {
    {CDestinationPage::kIdFeatureGroup, 800, u"Destination Features"},
    {CDestinationPage::kIdSettings, 895, u"&Settings..."},
    {CDestinationPage::kIdBinGroup, 802, u"Output Bin Options"},
    {CDestinationPage::kIdBinLabel, 803, u"Bin:"},
    {CDestinationPage::kIdOptionsLabel, 804, u"Options:"},
    {CDestinationPage::kIdHelp, 797, u"&Help"},
};

// The saved rectangles, in the order of CDestinationPage::fSaved.
constexpr int kSavedControls[] = {CDestinationPage::kIdBinGroup, CDestinationPage::kIdBinLabel,
                                  CDestinationPage::kIdBin,      CDestinationPage::kIdFeatureGroup,
                                  CDestinationPage::kIdFeature,  CDestinationPage::kIdSettings};
// Indexes into fSaved. WM_INITDIALOG fills fSaved[i] from kSavedControls[i] and LayoutDestination
// reads it by these names, so the enum, the array above and the size of fSaved must change
// together.
enum {
  kSavedBinGroup,
  kSavedBinLabel,
  kSavedBin,
  kSavedFeatureGroup,
  kSavedFeature,
  kSavedSettings
};

// Disables as well as hides, because a hidden control that is still enabled can be reached by its
// mnemonic. Showing also enables, so a caller that wants a visible but disabled control must
// disable it afterwards.
void ShowControl(HWND window, int id, bool on) {
  HWND control = GetDlgItem(window, id);
  EnableWindow(control, on);
  ShowWindow(control, on ? SW_SHOW : SW_HIDE);
}

// True when the printer data names the setting locked; only printers whose
// settings come from a configuration file ("CFXExist") lock any.
bool Locked(HANDLE printer, const char16_t* value) {
  // Only the presence of the value counts: the string is freed unread. A null printer or a missing
  // value means that nothing is locked.
  LPWSTR exist = nullptr;
  if (!printer || !ReadPrinterDataString(printer, u"CFXExist", &exist)) return false;
  LocalFree(exist);
  return IsSettingLocked(printer, kLockKey, value, nullptr) != FALSE;
}

}  // namespace

// The base holds the title of the Destination tab and the member that of Job Storage; Title picks
// between them by entry.
CDestinationPage::CDestinationPage()
    : CPreviewTab(kTitleId, u"Destination"), fJobStorageTitle(kJobStorageTitleId, u"Job Storage") {}

PageTitle& CDestinationPage::Title(int entry) {
  return entry == kJobStorageTab ? fJobStorageTitle : CPageBase::Title(entry);
}

DLGPROC CDestinationPage::Procedure(int entry) const {
  return entry == kJobStorageTab ? &JobStoragePageProc : &DestinationPageProc;
}

INT_PTR CDestinationPage::DestinationPageProc(HWND window, UINT message, WPARAM wParam,
                                              LPARAM lParam) {
  return CPageBase::PageProc(window, message, wParam, lParam);
}

// Checks the shared records once, so that the handlers below can use sheetParam and pOEMDM without
// testing them again. Quick Sets sees dialog setup and commands first, and what it handles never
// reaches the tab's own handler.
INT_PTR CDestinationPage::OnMessage(PageContext& context, HWND window, UINT message, WPARAM wParam,
                                    LPARAM lParam) {
  // Every handler needs the rules' sheet record and the sheet's device mode.
  if (!context.featureRules || !context.featureRules->sheetParam || !Sheet() || !Sheet()->pOEMDM) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  const bool jobStorage = context.entry == kJobStorageTab;
  // The Quick Sets group: set up with the dialog, and its commands; a set
  // is saved with this tab's values and shown once applied. The
  // notifications reach it through the base.
  if (message == WM_INITDIALOG || message == WM_COMMAND) {
    const WORD id = LOWORD(wParam), code = HIWORD(wParam);
    // The controls are stored before QuickSetsPageMessage sees the click on Save, since the set
    // would otherwise miss what the user has just entered on this tab.
    if (message == WM_COMMAND && id == kQuickSetSaveId && code == BN_CLICKED) {
      if (jobStorage)
        StoreJobStorage(context, window);
      else
        ApplySettings(context);
    }
    if (QuickSetsPageMessage(context, window, message, wParam, lParam)) {
      if (id == kQuickSetComboId && code == CBN_SELCHANGE) {
        if (jobStorage)
          RefreshJobStorage(context, window);
        else
          ShowChosenQuickSet(context);
      }
      return TRUE;
    }
  }
  return jobStorage ? JobStorageMessage(context, window, message, wParam, lParam)
                    : DestinationMessage(context, window, message, wParam, lParam);
}

// An id that the dialog template lacks is skipped, so one table can serve templates with different
// controls.
void CDestinationPage::SetTexts(HWND window, const ControlText* texts, size_t count) const {
  for (size_t i = 0; i < count; ++i)
    if (HWND control = GetDlgItem(window, texts[i].id))
      SetControlResText(texts[i].string, control, texts[i].fallback);
}

// Takes four zeroed bytes from the driver's heap on the first call and keeps them, so a later call
// succeeds without allocating again. With no sheet, no heap or a failed allocation it returns
// FALSE, and WM_INITDIALOG then stops before setting anything up.
BOOL CDestinationPage::TakeHeapBlock() {
  if (!fHeapBlock && Sheet() && Sheet()->hOEMHeap)
    fHeapBlock = HeapAlloc(Sheet()->hOEMHeap, HEAP_ZERO_MEMORY, 4);
  if (!fHeapBlock) SetLastError(ERROR_INVALID_DATA);
  return fHeapBlock != nullptr;
}

void CDestinationPage::LayoutDestination(PageContext& context) {
  HWND window = fWindow;
  const auto* sheet = static_cast<const OemPrivateDevmode*>(Sheet()->pOEMDM);
  (void)context;
  // The destination feature controls appear only when job retention is allowed and
  // jobRetentionInstalled is zero; in every other case the bin group moves up into their place.
  const bool feature = OemHelper().JobRetentionAllowed(sheet) && !sheet->jobRetentionInstalled;
  for (int id : {kIdFeature, kIdSettings, kIdFeatureGroup}) ShowControl(window, id, feature);
  if (!feature) {
    // The output bin group takes the place of the destination features.
    auto place = [&](int id, const RECT& at, LONG top) {
      // Only the top changes; left edge and size come from the saved rectangle. SWP_NOZORDER keeps
      // the z-order, and with it the tab order of the dialog.
      SetWindowPos(GetDlgItem(window, id), nullptr, at.left, top, at.right - at.left,
                   at.bottom - at.top, SWP_NOZORDER);
    };
    const RECT& label = fSaved[kSavedBinLabel];
    place(kIdBinGroup, fSaved[kSavedBinGroup], fSaved[kSavedFeatureGroup].top);
    place(kIdBinLabel, label, fSaved[kSavedFeature].top);
    // The list goes 4 units below the label. With the feature list saved at top 40 and a label 8
    // high, the label lands at 40 and the bin list at 40 + 8 + 4 = 52.
    place(kIdBin, fSaved[kSavedBin], fSaved[kSavedFeature].top + (label.bottom - label.top) + 4);
  }
  EnableWindow(GetDlgItem(window, kIdOptionsLabel), FALSE);
  EnableWindow(GetDlgItem(window, kIdBinOptions), FALSE);
}

// Brings the controls in line with the device mode and the driver's items. It runs at setup, on
// each activation and after a Quick Set is chosen, so it must give the same result when repeated.
void CDestinationPage::ShowSettings(PageContext& context) {
  CFeatureRules& rules = *context.featureRules;
  HWND window = fWindow;
  const auto* sheet = static_cast<const OemPrivateDevmode*>(Sheet()->pOEMDM);
  if (OemHelper().JobRetentionAllowed(sheet)) {
    HWND feature = GetDlgItem(window, kIdFeature);
    // The list is emptied first, or each activation would add its single entry once more.
    SendMessageW(feature, CB_RESETCONTENT, 0, 0);
    WCHAR text[kUiTextChars] = {};
    if (!LoadResString(kJobStorageTitleId, text)) KvCopyWide(u"Job Retention", text, kUiTextChars);
    SendMessageW(feature, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    SendMessageW(feature, CB_SETCURSEL, 0, 0);
  }
  HWND bin = GetDlgItem(window, kIdBin);
  // The refill also decides visibility: unless it returns kOptionDone, the bin's group, label and
  // list are hidden and disabled.
  const bool filled = rules.SyncFeatureControl(0, u"OutputBin", bin, nullptr, OEMCUIP_DOCPROP,
                                               kSyncRefill, FALSE, 0, nullptr) == kOptionDone;
  for (int id : {kIdBinGroup, kIdBinLabel, kIdBin}) ShowControl(window, id, filled);
  if (filled)
    rules.SyncFeatureControl(0, u"OutputBin", bin, nullptr, OEMCUIP_DOCPROP, kSyncShow, FALSE, 0,
                             nullptr);
  // Runs after the list shows its selection, because the starting bin is read back from the list.
  KeepBin(context);
  // Paper too large to print whole is scaled down, never printed as a
  // poster.
  if (context.ui && rules.IsPaperTooLarge(context.printer))
    context.ui->FinishingPage().fPoster = FALSE;
  // Has to follow the ShowControl calls above, which enable these controls again. A locked bin
  // stays visible but cannot be changed.
  if (Locked(Sheet()->hPrinter, u"OutputBin"))
    for (int id : {kIdBinGroup, kIdBinLabel, kIdBin}) EnableWindow(GetDlgItem(window, id), FALSE);
}

// Records the bin that CheckChanged later compares against. FindComboOption turns the list
// position into the item's option number, as the two need not agree. Without an output bin item
// the value is -1.
void CDestinationPage::KeepBin(PageContext& context) {
  OPTITEM* item = nullptr;
  fStartBin = -1;
  if (FindOptItemByKeyword(context.featureRules->sheetParam, u"OutputBin", &item) == kOptionDone &&
      item) {
    HWND bin = GetDlgItem(fWindow, kIdBin);
    fStartBin =
        FindComboOption(static_cast<LONG>(SendMessageW(bin, CB_GETCURSEL, 0, 0)), bin, item);
  }
}

// Carries the bin from the list to the driver's item, lets stapling override it, and then takes
// the result as the new starting point for CheckChanged.
void CDestinationPage::ApplySettings(PageContext& context) {
  CFeatureRules& rules = *context.featureRules;
  OEMCUIPPARAM* param = rules.sheetParam;
  HWND bin = GetDlgItem(fWindow, kIdBin);
  rules.SyncFeatureControl(0, u"OutputBin", bin, nullptr, OEMCUIP_DOCPROP, kSyncApply, FALSE, 0,
                           nullptr);
  // A stapler takes its paper in the first bin: stapling on such an
  // accessory moves the output there.
  const auto* working = &rules.workingDevmode;
  // The stapling feature goes by another keyword when the working device mode is PostScript.
  const char16_t* stapling = working->pdlType == PDL_PS ? u"StapleLocation" : u"Stapling";
  OPTITEM* item = nullptr;
  const int accessory = rules.GetOutputAccessory();
  const bool stapler = accessory == 10 || accessory == 3 || accessory == 6 || accessory == 8;
  if (stapler && FindOptItemByKeyword(param, stapling, &item) == kOptionDone && item &&
      item->Sel != 0) {
    // Comes after the list's choice was applied, which would otherwise overwrite it. For example,
    // with accessory 10, stapling at option 1 and bin option 2 chosen, the bin ends at option 0,
    // and the next call makes the list show it.
    SelectFeatureOption(param, u"OutputBin", 0, OEMCUIP_DOCPROP);
    rules.SyncFeatureControl(0, u"OutputBin", bin, nullptr, OEMCUIP_DOCPROP, kSyncShow, FALSE, 0,
                             nullptr);
  }
  rules.IsOutputFaceUp();
  KeepBin(context);
  static_cast<OemPrivateDevmode*>(Sheet()->pOEMDM)->startTab = kTitleId;
}

// ShowSettings also resets the starting bin, so later changes are measured from the bin of the
// chosen set.
void CDestinationPage::ShowChosenQuickSet(PageContext& context) {
  ShowSettings(context);
  pagekit::ReloadFinishingCopy(context);
  RepaintPreview();
}

// The common part is filled first, then the fields this tab reads from the working device mode,
// the driver's items and the Finishing page.
void CDestinationPage::FillPreviewDescriptor(PageContext& context, PreviewDescriptor* d) {
  CFeatureRules& r = *context.featureRules;
  pagekit::FillCommonPreview(*this, r, *Sheet(), context.printer, fWindow, d);
  pagekit::WorkingScope scope(r);
  const OemPrivateDevmode& w = r.workingDevmode;
  d->econoMode = r.GetEconoModeState();
  d->rotate180 = w.rotatedOrientation != 0;
  d->grayscale = w.printAsGray != 0;
  FillPreviewWatermark(&d->watermark, context.printer, w);
  WCHAR none[kUiTextChars];
  if (!LoadResString(kIdsNone, none)) KvCopyWide(u" [none]", none, kUiTextChars);
  // A watermark counts as none when its text equals the library's string for none, or " [none]" if
  // that string does not load. The watermark must therefore be filled in before this line.
  d->noWatermark = KvWide(d->watermark.text) == KvWide(none);
  // Posters: on and the tiles as the driver's option reads now, the size as
  // the sheet recorded it when it was built.
  DWORD option = 0;
  d->posterOn = r.GetPosterOption(&option);
  d->posterOption = context.ui ? static_cast<int32_t>(context.ui->FinishingPage().fPosterKind) : 0;
  // The number of tiles is the square of this value: 3 per side copies posterTiles 0 to 8. Both
  // arrays need room for the largest square TilesPerSide can return.
  d->tilesPerSide = CTilingDialog::TilesPerSide(option);
  if (r.IsPosterPrintingAvailable())
    for (int i = 0; i < d->tilesPerSide * d->tilesPerSide; ++i)
      d->posterTiles[i] = static_cast<int32_t>(w.posterTiles[i]);
}

BOOL CDestinationPage::CheckChanged(HWND window, PageContext& context) {
  // Only an answer of exactly 1 counts as a change, so a comparison that writes nothing leaves -1
  // and reports the bin as unchanged.
  LONG differs = -1;
  context.featureRules->SyncFeatureControl(0, u"OutputBin", GetDlgItem(window, kIdBin), &differs,
                                           OEMCUIP_DOCPROP, kSyncCompare, FALSE, fStartBin,
                                           nullptr);
  BOOL changed = differs == 1;
  // The flag set by job storage is used up here: one call reports it, and the next depends on the
  // bin alone unless the flag is set again.
  if (fJobStorageChanged) {
    changed = TRUE;
    fJobStorageChanged = FALSE;
  }
  // The message goes to the parent of the given window, so callers must pass the page itself and
  // not one of its controls.
  SendMessageW(GetParent(window), changed ? kPsmChanged : kPsmUnchanged,
               reinterpret_cast<WPARAM>(window), 0);
  return changed;
}

// Here `window` is the control that help was asked for, which is why the bin list is looked up
// through fWindow.
void CDestinationPage::DestinationHelp(PageContext& context, HWND window, UINT command) const {
  HANDLE printer = Sheet()->hPrinter;
  const DWORD settings = Locked(printer, u"JobRetentionModeChoice") ? kLockedTopic : 15129;
  DWORD bin = kLockedTopic;
  if (!Locked(printer, u"OutputBin")) {
    // If the call finds no topic to write, the -1 remains, which is the same value as kNoTopic.
    LONG index = -1;
    context.featureRules->SyncFeatureControl(0, u"OutputBin", GetDlgItem(fWindow, kIdBin), nullptr,
                                             OEMCUIP_DOCPROP, kSyncHelp, FALSE, 0, &index);
    bin = static_cast<DWORD>(index);
  }
  // The id of the preview frame depends on the working device mode, so it is worked out for each
  // request.
  const DWORD preview =
      static_cast<DWORD>(pagekit::ShownPreviewFrame(context.featureRules->workingDevmode));
  // Pairs of control id and topic, ended by a pair of zeros as WinHelp requires; a new pair must
  // go before that end.
  const DWORD map[] = {
      kIdFeature, 15133,       kIdSettings, settings, kIdFeatureGroup, kNoTopic, kIdBinGroup,
      kNoTopic,   kIdBinLabel, kNoTopic,    kIdHelp,  15054,           preview,  14060,
      kIdBin,     bin,         0,           0};
  WinHelpA(window, HelpFile().c_str(), command, reinterpret_cast<ULONG_PTR>(map));
}

INT_PTR CDestinationPage::DestinationMessage(PageContext& context, HWND window, UINT message,
                                             WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      if (!TakeHeapBlock()) return FALSE;
      fWindow = window;
      SetTexts(window, kTexts, std::size(kTexts));
      int width = 0, height = 0;
      // The rectangles are saved while the controls still stand where the template put them;
      // LayoutDestination may move them afterwards.
      for (size_t i = 0; i < std::size(kSavedControls); ++i)
        if (HWND control = GetDlgItem(window, kSavedControls[i]))
          GetControlRect(window, control, &fSaved[i], &width, &height);
      CFeatureRules& rules = *context.featureRules;
      // The mark lives in the shared rules, so the version is appended to the title once even if
      // the page is set up again.
      if (!rules.sheetTitleMarked) {
        rules.AppendVersionToTitle(window);
        rules.sheetTitleMarked = 1;
      }
      LayoutDestination(context);
      ShowSettings(context);
      ReadEncoding(context);
      return TRUE;
    }
    case WM_COMMAND: {
      const WORD id = LOWORD(wParam), code = HIWORD(wParam);
      if (id == kIdSettings && code == BN_CLICKED) {
        const WORD dialog =
            context.featureRules->rightToLeft ? kJobStorageDialogRtl : kJobStorageDialog;
        // The dialog is modal, so the pointer to the context stays valid while it runs. Changes
        // are looked for only after OK.
        if (DialogBoxParamW(OemModuleInstance(), MAKEINTRESOURCEW(dialog), window,
                            &JobStorageSettingsDlgProc, reinterpret_cast<LPARAM>(&context)) == IDOK)
          CheckChanged(window, context);
        return TRUE;
      }
      if (id == kIdHelp && code == BN_CLICKED) {
        HelpTopic(GetDlgItem(window, kIdHelp), kHelpTopic);
        return TRUE;
      }
      // The choice reaches the driver's item at once, but the starting bin stays. Going from bin 1
      // to 2 reports a change, and going back to 1 withdraws it if job storage has none to report.
      if (id == kIdBin && code == CBN_SELCHANGE) {
        context.featureRules->SyncFeatureControl(0, u"OutputBin", GetDlgItem(window, kIdBin),
                                                 nullptr, OEMCUIP_DOCPROP, kSyncApply, FALSE, 0,
                                                 nullptr);
        CheckChanged(window, context);
        return TRUE;
      }
      return FALSE;
    }
    case WM_NOTIFY: {
      if (!lParam) return FALSE;
      switch (reinterpret_cast<const NMHDR*>(lParam)->code) {
        case PSN_SETACTIVE:
          // Other tabs may have changed the shared settings since this one was last shown, so the
          // controls are read afresh before the preview is repainted.
          ShowSettings(context);
          RaiseStartPage(context, kTabDestination);
          RepaintPreview();
          return CPageBase::OnMessage(context, window, message, wParam, lParam);
        case PSN_KILLACTIVE:
          ApplySettings(context);
          // A dialog procedure hands its answer to a notification over through DWLP_MSGRESULT;
          // zero lets the page lose the activation.
          SetWindowLongPtrW(window, DWLP_MSGRESULT, 0);
          return TRUE;
        case PSN_RESET:
          SendMessageW(GetParent(window), kPsmUnchanged, reinterpret_cast<WPARAM>(window), 0);
          return TRUE;
        default:
          return CPageBase::OnMessage(context, window, message, wParam, lParam);
      }
    }
    case WM_SETCURSOR:
      // The preview of this tab takes no clicks: the cursor stays as it is.
      return FALSE;
    default: {
      bool handled = false;
      return pagekit::PreviewPageMessage(
          window, message, wParam, lParam,
          [&] {
            pagekit::PaintPreview(context.preview,
                                  [&](PreviewDescriptor* d) { FillPreviewDescriptor(context, d); });
          },
          [&] { RepaintPreview(); },
          [&](HWND control, UINT command) { DestinationHelp(context, control, command); },
          &handled);
    }
  }
}
