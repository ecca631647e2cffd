// The Effects page: resizing (actual size, onto another paper, a
// percentage of the normal size) and the watermark chosen from the page's
// watermark list, with the preview. A member of COemUI; the sheet assembly
// wires it (see pagebase.h).
#pragma once

#include <string>

#include "oem/oemui/preview.h"
#include "oem/oemui/previewtab.h"
#include "oem/oemui/watermarkdetails.h"
#include "oem/oemui/watermarkeditor.h"

// Controls of the Effects templates (106, and 157 mirrored).
enum : int {
  kFxResizeGroup = 168,
  kFxActualSize = 376,
  kFxFitOnto = 375,
  kFxTargetPaper = 172,
  kFxScaleToFit = 173,
  kFxPercentMode = 377,
  kFxPercent = 163,
  kFxPercentBar = 170,
  kFxWatermarkGroup = 164,
  kFxWatermark = 165,
  kFxFirstPageOnly = 166,
  kFxEdit = 167,
  kFxHelp = 285,
  kFxLogo = 111,
};

class CEffectsPage : public CPreviewTab {
 public:
  static constexpr UINT kTitleId = 812;
  static constexpr int kTemplate = 106, kTemplateMirrored = 157;
  // The percentage bar: range 25 to 409 with a page of 10, so positions
  // run from 25 to 400.
  static constexpr int kPercentMin = 25, kPercentMax = 400, kBarMax = 409, kBarPage = 10;
  CEffectsPage();

  DLGPROC Procedure(int entry) const override { return (void)entry, &EffectsPageProc; }
  // The procedure of the tab: a message without its page context answers
  // FALSE with ERROR_INVALID_DATA.
  static INT_PTR EffectsPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  // The shared objects the page paints and reads with, given before the
  // page is added to the sheet.
  void Initialize(CPreview* preview, CFeatureRules* rules, PrinterContext* printer);
  // Whether the sheet's apply saves the page's watermark list: only when
  // editing was offered. The save writes through the rights the printer
  // grants (the user's own store without them).
  BOOL WatermarkListChanged() const { return fEditAllowed; }
  void SaveWatermarkPool();
  // Frees the page's lists at the sheet's end.
  void FreeLists() { FreeWatermarks(); }

  // Resize mode: 0 actual size, 1 onto another paper, 2 a percentage.
  static int ResizeModeOf(const OemPrivateDevmode& devmode);
  void ShowResizeMode(PageContext& context, int mode);
  void FillTargetList(PageContext& context);
  // With a paper beyond the printable maximum: the devmode's target paper,
  // else the entry named like the selected form ("TABLOID" for a "C SIZE
  // SHEET"), else the document's paper, else the first entry; the index
  // chosen.
  LONG SelectTargetForLargePaper(PageContext& context);
  // The driver's form becomes Letter, and the helper file's macros of
  // Letter run.
  void SelectLetterPaper(PageContext& context);
  void InitControls(PageContext& context);
  void ApplyControls(PageContext& context);
  void SyncControls(PageContext& context, int mode);
  // The percentage that fits the document's paper onto the target paper;
  // the devmode's percentage in mode 2, 100 with a paper of unknown size.
  int FitPercent(PageContext& context) const;
  void ComputeScaleFactor(PageContext& context);
  void ComputeDiagonalAngle(PageContext& context);
  WORD PaperIdFromTargetIndex(PageContext& context, LONG index) const;
  LONG TargetIndexFromPaperId(PageContext& context, WORD paper) const;
  BOOL CheckChanged(PageContext& context);
  void FillPreview(PageContext& context, PreviewDescriptor* d);
  // Whether the hosting program is the shell ("Explorer.exe", any case).
  static BOOL HostIsShell();

  // The page's watermark list (effectswatermarks.cpp).
  // Loads the pool into the list (the none entry from the stored one, or
  // the built-in entries when nothing loads) and saves it back.
  void LoadWatermarks(OemPrivateDevmode* devmode, OEMCUIPPARAM* param, BOOL restricted,
                      HMODULE strings);
  // The working device mode's watermark becomes the none entry when the
  // list has no entry of its name.
  void ResetMissingWatermark(OemPrivateDevmode* working, const PrinterContext* context);
  void FillWatermarkCombo(HWND combo);
  int FindWatermarkComboIndex(HWND combo, const std::u16string& name) const;
  void ApplySelectedWatermark(HWND combo, OemPrivateDevmode* working);
  void UpdateDiagonalAngles(const PrinterContext* context);
  void FreeWatermarks() { fWatermarks.FreeLists(); }
  CWatermarkEditor& Watermarks() { return fWatermarks; }
  CWatermarkDetails& Details() { return fDetails; }
  // Edit: the details dialog, modal over the tab; IDOK or IDCANCEL.
  INT_PTR EditWatermarks(PageContext& context);

  CPreview* preview = nullptr;
  CFeatureRules* featureRules = nullptr;
  PrinterContext* printerContext = nullptr;
  int resizeMode = 0;
  // With "ScaleFromLargePaper" installed, the display name of the form
  // selected when the controls were last filled.
  std::u16string largePaperKeyword;
  LONG largePaperIndex = -1;

 protected:
  INT_PTR OnMessage(PageContext& context, HWND window, UINT message, WPARAM wParam,
                    LPARAM lParam) override;
  SheetApply ApplyOptions() const override { return {.refused = PSNRET_INVALID}; }

 private:
  BOOL OnInitDialog(PageContext& context);
  void OnCommand(PageContext& context, int id, int code);
  void OnScroll(PageContext& context, int code, int position);
  void OnPaint(PageContext& context);
  void OnHelp(PageContext& context, HWND control, UINT command);
  void SetPercent(int percent);
  int PercentText(bool* empty) const;
  void SetBar(int position);
  void ShowPublicPaper(PageContext& context);
  void SelectWatermarkOfDevmode(PageContext& context);
  void WatermarkChosen(PageContext& context, bool chosen);
  // The plug-in's poster flag, which the Finishing page keeps.
  static BOOL PosterFlag(const PageContext& context);
  // A watermark chosen while a poster is set ends the poster.
  void WatermarkEndsPoster(PageContext& context);
  void PosterOff(PageContext& context);
  // Leaving the tab: the manual two-sided item kept consistent, the
  // percentage within its limits, the controls into the devmode.
  void OnLeave(PageContext& context);
  bool PaperSize(PageContext& context, WORD paper, OemPoint* size) const;
  bool FitRatio(PageContext& context, float* ratio) const;

  BOOL fEditAllowed = FALSE;
  BOOL fRefreshWatermark = FALSE;
  BOOL fTyping = FALSE;
  BOOL fWatermarksEdited = FALSE;  // the details dialog changed the list
  CWatermarkEditor fWatermarks;
  CWatermarkDetails fDetails{fWatermarks};
};
