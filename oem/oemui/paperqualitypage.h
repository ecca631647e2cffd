// The Paper/Quality page: the paper size with its clickable size label,
// the paper options (different first page, blank back cover), the media
// type, print quality, EconoMode, gloss and the margin boxes, each bound
// to a driver feature, a public item or the working private device mode.
// A member of COemUI; the sheet assembly wires it (see pagebase.h).
#pragma once

#include <string>

#include "oem/oemui/previewtab.h"

// Controls of the Paper/Quality templates (118, and 151 mirrored).
enum : int {
  kPqLogo = 111,
  kPqQuality = 267,
  kPqEconoMode = 268,
  kPqGloss = 273,
  kPqHelp = 285,
  kPqPageList = 297,
  kPqOptionsGroup = 298,
  kPqDifferentPaper = 299,
  kPqBackCover = 301,
  kPqSourceLabel = 302,
  kPqSource = 303,
  kPqTypeLabel = 304,
  kPqType = 305,
  kPqSizeLabel = 306,
  kPqSize = 307,
  kPqSizeText = 308,
  kPqQualityGroup = 315,
  kPqTarnelMargins = 323,
  kPqSymmetricMargins = 324,
};

// The size label's texts: the window text (with "&x" for Alt+X) and the
// drawn text, for paper of `width` by `height` tenths of a millimetre.
struct SizeLabelText {
  std::u16string window;
  std::u16string drawn;
};

// One row of the page list: its source (an option of the driver's source
// item), its media (an option of the media-type item) and media value.
struct PaperRow {
  LONG source = 0;
  LONG media = 0;
  DWORD mediaType = 0;
};

struct DRAWITEMSTRUCT;

class CPaperQualityPage : public CPreviewTab {
 public:
  static constexpr UINT kTitleId = 832;
  static constexpr int kTemplate = 118, kTemplateMirrored = 151;
  CPaperQualityPage();

  DLGPROC Procedure(int entry) const override { return (void)entry, &PaperQualityPageProc; }

  // The procedure of the tab: a message without its page context answers
  // FALSE with ERROR_INVALID_DATA.
  static INT_PTR PaperQualityPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // The size label's subclass: the hand cursor and a repaint on mouse
  // moves and clicks, then the control's own procedure.
  static LRESULT SizeLabelWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  // Mode 0: the controls from the working device mode; 2: the controls
  // into it.
  void Synchronize(HWND window, PageContext& context, int mode);
  void InitFromDevmode(PageContext& context);
  void SaveToDevmode(PageContext& context);
  BOOL UpdateChangedState(PageContext& context);
  void FillPreviewParams(PageContext& context, PreviewDescriptor* d);

  // The size list's entry into the form item, and the rules of large,
  // banner and borderless paper.
  void ApplyPaperSize(PageContext& context);
  void CheckPaperSizeRules(PageContext& context);
  // "BlackOnly" grayscale moves to "HighQuality" on other than plain
  // paper where the printer asks for it.
  void CheckBlackOnlyRule(PageContext& context);
  void UpdateSizeLabel(PageContext& context);
  // The label's texts in `units`, millimetres or inches through the
  // number format; width first in portrait.
  SizeLabelText FormatSizeLabel(LONG width, LONG height, bool landscape, bool millimetres,
                                bool rightToLeft) const;
  LPCWSTR SizeLabel() const { return fSizeLabel; }

  // The media-type short list (with "KVMediaTypeTreeviewPopup"): the base
  // media type, the recently used ones in the driver's option order, and
  // "More...", which opens the tree of every media type.
  static constexpr int kTreeTemplate = 161, kTreeTemplateMirrored = 162, kMediaTree = 373;
  void FillShortMediaList(HWND list, PageContext& context);
  // Selects the current media type's name, else the first entry.
  void ShowCurrentMediaType(HWND list, PageContext& context);
  // 1 when an option of the media-type item has the name; it is selected
  // and the driver told.
  BOOL SelectMediaTypeByName(PageContext& context, LPCWSTR name);
  // Enters the name into the recently used types (a name of the short list
  // or of a slot stores nothing) and selects it in the type list.
  void RememberMediaType(PageContext& context, LPCWSTR name);
  // The tree pop-up, modal; TRUE when it ended with OK.
  BOOL RunMediaTypeTree(PageContext& context);
  static INT_PTR MediaTypeTreeDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void SetTreeDialogTexts(HWND dialog) const;
  // The pop-up's help pair and its end pair.
  void BuildTreeHelpMap(PageContext& context, DWORD (&map)[4]) const;
  BOOL UsesShortMediaList() const { return fShortMediaList; }
  // The rows of the page list: First Page, Other Pages, Back Cover.
  enum : int { kRowFirstPage = 0, kRowOtherPages = 1, kRowBackCover = 2 };
  const PaperRow& Row(int row) const { return fRows[row]; }
  // The rows' conversions: a device mode's bin number to an option of the
  // source item and back, a media value to an option of the media-type
  // item and back; unknown values give index 0 or the first bin.
  LONG SourceIndexFromBin(PageContext& context, DWORD bin) const;
  DWORD BinFromSourceIndex(PageContext& context, LONG index) const;
  LONG MediaIndexFromType(PageContext& context, DWORD type) const;
  DWORD MediaTypeFromIndex(PageContext& context, LONG index) const;
  // The row the source and type lists show: Other Pages while different
  // paper is off, else the page list's selection.
  int ShownRow() const;
  // The media of the shown row as the tab becomes active.
  LONG GetRowMediaIndex() const;

 protected:
  INT_PTR OnMessage(PageContext& context, HWND window, UINT message, WPARAM wParam,
                    LPARAM lParam) override;

 private:
  BOOL OnInitDialog(PageContext& context);
  BOOL OnCommand(PageContext& context, int id, int code);
  void OnHelp(PageContext& context, HWND control, UINT command);
  void OnPaint(PageContext& context);
  LPCWSTR SizeFeature(PageContext& context) const;
  bool DifferentPaperOffered(PageContext& context) const;
  bool QualityOffered(PageContext& context) const;
  void FillPageList(PageContext& context);
  void ResetDifferentPaper(PageContext& context);
  // The rows (paperrows.cpp).
  void FillSourceAndTypeLists(PageContext& context);
  void RefreshSourceList(PageContext& context);
  void SelectSourceAndType(PageContext& context, LONG source, LONG media);
  void StoreRowSelection(PageContext& context);
  void SelectDriverSource(PageContext& context, LONG source);
  void SelectDriverMediaType(PageContext& context, LONG media);
  void EnableSizeControls(PageContext& context);
  void RowChosen(PageContext& context);
  void SourceChosen(PageContext& context);
  void DifferentPaperClicked(PageContext& context);
  void LoadRows(PageContext& context);
  void WriteRows(PageContext& context);
  LONG OptionIndexFromCombo(PageContext& context, HWND combo, BYTE pubId) const;
  std::u16string BinName(PageContext& context, DWORD at) const;
  // Draws an entry of the size, source or type list with the shown row's
  // source in the driver's item.
  BOOL DrawListEntry(PageContext& context, const DRAWITEMSTRUCT* draw);
  // The size label in its small font with the "x" underlined.
  void DrawSizeLabel(PageContext& context, const DRAWITEMSTRUCT* draw);
  // The label's texts for the public paper size; false when its size is
  // unknown.
  bool CurrentSizeLabel(PageContext& context, bool rightToLeft, SizeLabelText* out) const;
  // The refills of the choices (paperchoices.cpp).
  void RefreshPaperSize(PageContext& context);
  void RefreshMediaType(PageContext& context);
  void RefreshQuality(PageContext& context);
  void RunHelperMacrosAtInit(PageContext& context);
  // The keyword of the type or quality list's entry into the helper file's
  // state; false when it cannot be told.
  bool CopyMediaKeywordToRules(PageContext& context);
  bool CopyQualityKeywordToRules(PageContext& context);
  void QuickSetChosen(PageContext& context);
  void LayoutPaperOptions(PageContext& context);
  void LayoutQualityGroup(PageContext& context);
  void InitMarginChecks(PageContext& context);
  void MarginClicked(PageContext& context, int id);
  void ChooseMediaType(PageContext& context);
  void RememberCheckStates(PageContext& context);

  // Set at WM_INITDIALOG from the feature rules.
  BOOL fShortMediaList = FALSE;
  WCHAR fSizeLabel[256] = {};
  PaperRow fRows[3];
  // The initial places of the controls that move, by kMovable's order.
  RECT fInitial[16] = {};
};
