// The Color page: Tintwise colour matching, automatic or manual with its
// settings sub-sheet, printing in grayscale by one of three methods, and
// the CMYK ink-set emulation, each bound to a driver feature, a public item
// or the working private device mode. A member of COemUI; the sheet
// assembly wires it (see pagebase.h).
#pragma once

#include "oem/oemui/previewtab.h"

struct TintwiseRecord;

// Controls of the Color templates (101, and 159 mirrored).
enum : int {
  kColLogo = 111,
  kColOptionsGroup = 122,
  kColAutomatic = 127,
  kColManual = 130,
  kColSettings = 140,
  kColHelp = 285,
  kColGrayscale = 293,
  kColCmykGroup = 317,
  kColCmyk = 318,
  kColHighQuality = 379,
  kColBlackOnly = 380,
  kColPhotoCopy = 381,
};

class CColorPage : public CPreviewTab {
 public:
  static constexpr UINT kTitleId = 798;
  static constexpr int kTemplate = 101, kTemplateMirrored = 159;
  CColorPage();

  DLGPROC Procedure(int entry) const override { return (void)entry, &ColorPageProc; }

  // The procedure of the tab: a message without its page context answers
  // FALSE with ERROR_INVALID_DATA.
  static INT_PTR ColorPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  void ShowSettings(PageContext& context);
  // The controls into the working device mode and the driver's options.
  void ApplySettings(PageContext& context);
  // Compares with the sheet's device mode and the selections the sheet
  // opened with; PSM_CHANGED or PSM_UNCHANGED to the sheet.
  BOOL CheckChanged(HWND window, PageContext& context);
  // Runs the Color Settings sub-sheet, then turns the page to Automatic
  // when every setting is at its default, else to Manual.
  void RunColorSettings(HWND window, PageContext& context);
  // Whether every Tintwise setting of the list is at its default option.
  static BOOL IsTintwiseAutomatic(const TintwiseRecord* head);
  static void ResetTintwiseToDefaults(TintwiseRecord* head);
  // The Tintwise items of the driver from the working device mode and the
  // list; only the items whose selection changes are updated.
  void ApplyTintwiseSettings(PageContext& context);
  void FillPreviewDescriptor(PageContext& context, PreviewDescriptor* d);

  HWND Window() const { return fWindow; }

  // The grayscale option last chosen through a radio button (0: none).
  LONG fGrayOption = 0;

 protected:
  INT_PTR OnMessage(PageContext& context, HWND window, UINT message, WPARAM wParam,
                    LPARAM lParam) override;

 private:
  BOOL OnInitDialog(PageContext& context);
  BOOL OnCommand(PageContext& context, int id, int code);
  void OnHelp(PageContext& context, HWND control, UINT command);
  void OnPaint(PageContext& context);
  void Layout(PageContext& context);
  void GrayscaleRadioState(PageContext& context);
  void GrayscaleRadiosFromOption(PageContext& context);
  void ApplyGrayscaleRadio(PageContext& context, int id);
  void StoreCmykState(PageContext& context);

  // The initial places of 293, 127, 379, 380 and 381.
  RECT fInitial[5] = {};
};
