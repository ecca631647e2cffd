// The Finishing page: two-sided printing, booklets, pages per sheet and
// posters, borders, page order, stapling and rotation, each bound to a
// driver feature, a public item or the working private device mode, with
// the rules between them. A member of COemUI; the sheet assembly wires it
// (see pagebase.h).
#pragma once

#include "oem/oemui/previewtab.h"
#include "oem/oemui/tilingdialog.h"
#include "platform/win32/window/commctrl.h"

// Controls of the Finishing templates (110, and 156 mirrored).
enum : int {
  kFinDocumentGroup = 203,
  kFinBorders = 204,
  kFinRotate = 205,
  kFinPageOrder = 206,
  kFinBothSides = 207,
  kFinPageOrderLabel = 208,
  kFinFlipUp = 209,
  kFinStraightPath = 210,
  kFinPreserveLayout = 211,
  kFinBooklet = 270,
  kFinPagesPerSheet = 271,
  kFinHelp = 285,
  kFinPagesLabel = 295,
  kFinBookletLabel = 296,
  kFinStapling = 317,
  kFinStaplingGroup = 326,
  kFinRotateGroup = 371,
  kFinSelectTiles = 387,
  kFinLogo = 111,
};

class CFinishingPage : public CPreviewTab {
 public:
  static constexpr UINT kTitleId = 813;
  static constexpr int kTemplate = 110, kTemplateMirrored = 156;
  CFinishingPage();

  DLGPROC Procedure(int entry) const override { return (void)entry, &FinishingPageProc; }

  // The procedure of the tab: a message without its page context answers
  // FALSE with ERROR_INVALID_DATA.
  static INT_PTR FinishingPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  // Puts the working device mode and the driver's options into the
  // controls and re-runs the layout and enabling rules.
  void ShowSettings(PageContext& context);
  // Whether list 271 shows a poster entry; sets the poster flag and kind.
  BOOL IsPosterSelected(CFeatureRules& rules);
  // Compares with the sheet's device mode and selections; PSM_CHANGED or
  // PSM_UNCHANGED to the sheet. The changed state.
  BOOL CheckChanged(HWND window, PageContext& context);
  // The controls into the working device mode and the driver's options.
  void ApplySettings(HWND window, PageContext& context);
  // Fills the preview's request from the working device mode and controls.
  void FillPreviewDescriptor(PageContext& context, PreviewDescriptor* d);

  BOOL fPoster = FALSE;
  DWORD fPosterKind = 0;
  LONG fStaplingIndex = 0;
  BOOL fPreserveLayout = FALSE;
  CTilingDialog fTiling;

 protected:
  INT_PTR OnMessage(PageContext& context, HWND window, UINT message, WPARAM wParam,
                    LPARAM lParam) override;
  // The sheet's apply step also sets the driver's pages-per-sheet item.
  SheetApply ApplyOptions() const override { return {.pagesPerSheet = true}; }

 private:
  BOOL OnInitDialog(PageContext& context);
  BOOL OnCommand(PageContext& context, int id, int code);
  void OnPaint(PageContext& context);
  void OnHelp(PageContext& context, HWND control, UINT command);
  int DuplexMode(PageContext& context) const;
  int PagesChoice() const;
  void FillLists(PageContext& context);
  void StaplingAvailability(PageContext& context);
  void BothSidesState(PageContext& context);
  void DuplexState(PageContext& context);
  void BookletState(PageContext& context);
  void PagesDependents(PageContext& context);
  void PreserveLayoutState(PageContext& context);
  void ApplyPreserveLayout(PageContext& context);
  void ApplyPosterState(PageContext& context);
  void BothSidesLabel(PageContext& context);
  void Layout(PageContext& context);
  void StaplingRotateLayout(PageContext& context);
  void FormToLetter(PageContext& context);
  bool PreserveLayoutOffered(PageContext& context) const;
  bool StaplingOffered(PageContext& context) const;
  LPCWSTR StaplingFeature(PageContext& context) const;

  LONG fBooklet = 0;  // the booklet list's index (the rules' booklet index)
  RECT fInitial[20] = {};
  LONG fSheetOpenPoster = -1, fSheetOpenPosterOption = -1, fSheetOpenStapling = -1;
  LONG fSheetOpenPreserve = -1;
};
