// The Paper/Quality page: its controls over the working device mode and
// the driver's paper and quality features, the size label, the paper
// options group, the preview and the tab's notifications.
#include "oem/oemui/paperqualitypage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "oem/oemui/featurerules.h"
#include "oem/oemui/finishingpage.h"
#include "oem/oemui/oemmodule.h"
#include "oem/oemui/oemui.h"
#include "oem/oemui/optitems.h"
#include "oem/oemui/pages/pagekit.h"
#include "oem/oemui/quicksets.h"
#include "oem/oemui/xmlrules.h"
#include "oem/shared/oemhelper.h"
#include "platform/win32/base/localheap.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/window/comboex.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/compstui.h"
#include "platform/win32/window/controls.h"
#include "platform/win32/window/windowansi.h"

namespace {

using pagekit::Check;
using pagekit::Checked;
using pagekit::FindItem;
using pagekit::WorkingScope;

// The help topic that replaces a control's own one when its setting is locked on the printer.
constexpr DWORD kHelpLockedTopic = 15147;
// Stands in the help map for a control whose feature has no item to take a help index from.
constexpr DWORD kNoHelp = static_cast<DWORD>(-1);
// The key under which the printing locks are looked up by InitFromDevmode and OnHelp.
constexpr LPCWSTR kLocks = u"CFXLockData\\Printing";
constexpr DWORD kPubMediaType = 12;
// The controls that move, in the order fInitial keeps them.
constexpr int kMovable[] = {kPqDifferentPaper, kPqPageList,  kPqBackCover,     kPqSizeLabel,
                            kPqSizeText,       kPqSize,      kPqSourceLabel,   kPqSource,
                            kPqTypeLabel,      kPqType,      kPqTarnelMargins, kPqSymmetricMargins,
                            kPqQuality,        kPqEconoMode, kPqGloss,         kPqQualityGroup};
// The size label's own procedure, kept by every WM_INITDIALOG of the tab.
WNDPROC gSizeLabelProc = nullptr;

// Gives a control's slot in fInitial. An id missing from kMovable gets slot 0, the different-paper
// box, so a control that is to be placed must be added to the table first.
int MovableIndex(int id) {
  for (size_t i = 0; i < std::size(kMovable); ++i)
    if (kMovable[i] == id) return static_cast<int>(i);
  return 0;
}

// IsWindowVisible also needs the parent windows to be visible, so a control on a hidden page
// counts as not shown whatever its own style says.
bool Shown(HWND control) { return IsWindowVisible(control) != 0; }

// Null when the driver has no form item; callers test for it.
OPTITEM* FormItem(OEMCUIPPARAM* param) {
  OPTITEM* item = nullptr;
  return FindOptItemByDMPubId(param, DMPUB_FORMNAME, -1, &item) == kOptionDone ? item : nullptr;
}

// Widens byte by byte, which is right for plain ASCII such as the digits std::to_string makes.
std::u16string Ascii(const char* text) { return std::u16string(text, text + std::strlen(text)); }

// A tenths-of-a-millimetre value in whole millimetres, halves rounding
// down.
LONG Millimetres(LONG tenths) { return tenths / 10 + (tenths % 10 > 5 ? 1 : 0); }

}  // namespace

CPaperQualityPage::CPaperQualityPage() : CPreviewTab(kTitleId, u"Paper/Quality") {}

INT_PTR CPaperQualityPage::PaperQualityPageProc(HWND window, UINT message, WPARAM wParam,
                                                LPARAM lParam) {
  // Its first message and its commands need the helper-file rules too.
  const PageContext* context = pagekit::ReadyContext(window, message, lParam);
  // Other messages go through without the rules object. For these two the last error is set and
  // the message is reported as not handled.
  if (context && (message == WM_INITDIALOG || message == WM_COMMAND) && !context->xmlRules) {
    SetLastError(ERROR_INVALID_DATA);
    context = nullptr;
  }
  if (!context) return FALSE;
  return PageProc(window, message, wParam, lParam);
}

// Stands in front of the label's original procedure to give it a hand cursor, as the label can be
// clicked to change the unit.
LRESULT CPaperQualityPage::SizeLabelWndProc(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam) {
  if (message == WM_MOUSEMOVE || message == WM_LBUTTONDOWN) {
    SetCursor(LoadCursorW(nullptr, IDC_HAND));
    // The repaint is asked for without erasing the background first.
    InvalidateRect(window, nullptr, FALSE);
  }
  // Until OnInitDialog has stored the original procedure there is none to call, so the default one
  // takes the message.
  return gSizeLabelProc ? CallWindowProcW(gSizeLabelProc, window, message, wParam, lParam)
                        : DefWindowProcW(window, message, wParam, lParam);
}

// The size feature has another keyword when pdlType is 3. Settings and macros are looked up by
// this keyword, so code that handles the size must ask here instead of writing either name out.
LPCWSTR CPaperQualityPage::SizeFeature(PageContext& context) const {
  return context.featureRules->workingDevmode.pdlType == 3 ? u"PageSize" : u"PaperSize";
}

// Needs both the driver's permission for a different first page and print path level 3. When it is
// false LayoutPaperOptions hides the box and the page list and moves the rest up.
bool CPaperQualityPage::DifferentPaperOffered(PageContext& context) const {
  return context.featureRules->DifferentFirstPageAllowed() &&
         context.featureRules->workingDevmode.printPathLevel == 3;
}

bool CPaperQualityPage::QualityOffered(PageContext& context) const {
  return context.xmlRules && context.xmlRules->IsLoaded() &&
         FindItem(context.featureRules->sheetParam, u"PrintQualityGroup");
}

SizeLabelText CPaperQualityPage::FormatSizeLabel(LONG width, LONG height, bool landscape,
                                                 bool millimetres, bool rightToLeft) const {
  // Paper dimensions come in portrait order, so landscape Letter reads 11 x 8.5.
  if (landscape) std::swap(width, height);
  WCHAR unit[kUiTextChars];
  // If the string resource can't be loaded, the English unit is copied in; sizeof counts the
  // literal's terminator, so the buffer ends properly.
  if (!LoadResString(millimetres ? 3334 : 3333, unit))
    std::memcpy(unit, millimetres ? u"mm" : u"inches",
                millimetres ? sizeof u"mm" : sizeof u"inches");
  std::u16string a, b;
  if (millimetres) {
    a = Ascii(std::to_string(Millimetres(width)).c_str());
    b = Ascii(std::to_string(Millimetres(height)).c_str());
  } else {
    LPWSTR text = nullptr;
    // A number that can't be formatted leaves its part empty and the label is still built.
    if (FormatDecimal(static_cast<float>(width) / 254.0f, &text)) a = KvWide(text);
    // FormatDecimal hands out a local-heap string that is released here, and the pointer is
    // cleared before it is used for the height.
    LocalFree(text);
    text = nullptr;
    if (FormatDecimal(static_cast<float>(height) / 254.0f, &text)) b = KvWide(text);
    LocalFree(text);
  }
  const std::u16string units = KvWide(unit);
  SizeLabelText out;
  // The window text carries "&" before the "x" as a mnemonic prefix. The drawn text has the bare
  // letter, which DrawSizeLabel underlines itself.
  out.window = a + u" &x " + b + u" " + units;
  // In the right-to-left form the "x" comes after both numbers, as in "8.5 11 x inches".
  out.drawn = rightToLeft ? a + u" " + b + u" x " + units : a + u" x " + b + u" " + units;
  return out;
}

// The paper comes from the public device mode, the orientation and unit from the working one. With
// no public device mode, an unknown paper or a zero dimension it answers false and leaves the
// output as it was.
bool CPaperQualityPage::CurrentSizeLabel(PageContext& context, bool rightToLeft,
                                         SizeLabelText* out) const {
  const DEVMODEW* publicDm = Sheet()->pPublicDM;
  OemPoint size{0, 0};
  if (!publicDm ||
      !GetPaperDimensions(static_cast<WORD>(publicDm->dmPaperSize), &size, context.printer) ||
      size.x == 0 || size.y == 0)
    return false;
  const OemPrivateDevmode& w = context.featureRules->workingDevmode;
  *out = FormatSizeLabel(size.x, size.y, w.orientation == 2, w.metricUnits == 1, rightToLeft);
  return true;
}

// Keeps two copies of the label: fSizeLabel, which DrawSizeLabel paints, and the window text. If
// the size can't be found, the old label stays in both.
void CPaperQualityPage::UpdateSizeLabel(PageContext& context) {
  SizeLabelText text;
  if (!CurrentSizeLabel(context, false, &text)) return;
  // At most 255 characters are copied, as the terminator takes one more place in fSizeLabel.
  const size_t n = std::min<size_t>(text.drawn.size(), 255);
  std::copy_n(text.drawn.begin(), n, fSizeLabel);
  fSizeLabel[n] = 0;
  SetWindowTextW(Control(kPqSizeText), text.window.c_str());
}

// Rebuilds the page list and selects its first row. LayoutPaperOptions takes index 2 for the back
// cover and ChooseMediaType tests index 1, so the rows must keep this order; just the last one may
// be left out.
void CPaperQualityPage::FillPageList(PageContext& context) {
  CFeatureRules& r = *context.featureRules;
  HWND list = Control(kPqPageList);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  WCHAR text[kUiTextChars];
  for (UINT id = 779; id <= 781; ++id) {
    // The back cover row is dropped for a booklet or when the rules don't allow a cover.
    if (id == 781 && (r.workingDevmode.booklet || !r.BackCoverAllowed())) continue;
    // A missing string still adds an empty row, so the indexes of the later rows don't shift.
    if (!LoadResString(id, text)) text[0] = 0;
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  }
  SendMessageW(list, LB_SETCURSEL, 0, 0);
  // The list can be used only while different paper is checked, so that box must have its state
  // before this call.
  EnableWindow(list, Checked(Control(kPqDifferentPaper)));
}

// Stacks the visible controls of the paper options group from the top, closing the gaps that
// hidden ones leave. Positions are worked out from the template's rectangles in fInitial, so
// repeated calls don't drift. The page list's row and the back cover box decide what is shown.
void CPaperQualityPage::LayoutPaperOptions(PageContext& context) {
  CFeatureRules& r = *context.featureRules;
  OEMCUIPPARAM* p = r.sheetParam;
  // Moves a control to a new top with its original left edge and size, shows it, and answers its
  // bottom edge.
  auto place = [&](int id, LONG top) {
    const RECT& at = fInitial[MovableIndex(id)];
    SetWindowPos(Control(id), nullptr, at.left, top, at.right - at.left, at.bottom - at.top,
                 SWP_NOZORDER);
    ShowWindow(Control(id), SW_SHOW);
    return top + (at.bottom - at.top);
  };
  auto hide = [&](int id) { ShowWindow(Control(id), SW_HIDE); };
  const bool offered = DifferentPaperOffered(context);
  // With nothing selected this is -1, which is treated like a row other than the back cover.
  const LONG row = static_cast<LONG>(SendMessageW(Control(kPqPageList), LB_GETCURSEL, 0, 0));
  // Where different paper is offered, the stack starts in the back cover box's place, which is
  // free on the other rows. Otherwise it starts higher, in the place of the different-paper box.
  LONG top = fInitial[MovableIndex(offered ? kPqBackCover : kPqDifferentPaper)].top;
  for (int id : {kPqDifferentPaper, kPqPageList})
    ShowWindow(Control(id), offered ? SW_SHOW : SW_HIDE);
  const bool coverRow = offered && row == 2;
  // On the back cover row the box takes its own place, and the stack begins where the template has
  // the size label.
  if (coverRow) {
    place(kPqBackCover, fInitial[MovableIndex(kPqBackCover)].top);
    top = fInitial[MovableIndex(kPqSizeLabel)].top;
  } else {
    hide(kPqBackCover);
  }
  // While the back cover box is unchecked on its row there is no cover to choose paper for, so
  // size, source and type are all hidden.
  const bool pending = coverRow && !Checked(Control(kPqBackCover));
  // Places a label with its list 2 below it and leaves 4 before the next pair. With top 50, a
  // label 10 high and a list 20 high, the list goes to 62 and the next pair starts at 86. A hidden
  // pair doesn't move top.
  auto pair = [&](int label, int list, bool shown) {
    if (!shown) {
      hide(label);
      hide(list);
      if (label == kPqSizeLabel) hide(kPqSizeText);
      return;
    }
    const LONG labelBottom = place(label, top);
    // The size text sits on the same row as the size label, so it gets the same top and adds no
    // height.
    if (label == kPqSizeLabel) place(kPqSizeText, top);
    top = place(list, labelBottom + 2) + 4;
  };
  pair(kPqSizeLabel, kPqSize, !pending);
  OPTITEM* source = nullptr;
  // The source pair is worth showing only when the driver's item has more than two options;
  // UpdateChangedState uses the same limit.
  const bool sources = FindOptItemByDMPubId(p, DMPUB_DEFSOURCE, -1, &source) == kOptionDone &&
                       source->pOptType && source->pOptType->Count > 2;
  pair(kPqSourceLabel, kPqSource, sources && !pending);
  OPTITEM* media = nullptr;
  pair(kPqTypeLabel, kPqType,
       FindOptItemByDMPubId(p, kPubMediaType, -1, &media) == kOptionDone && !pending);
  for (int id : {kPqTarnelMargins, kPqSymmetricMargins}) {
    // InitMarginChecks decides whether the margin boxes are shown, so it has to run before this.
    // Hidden ones are skipped and take no room.
    if (!Shown(Control(id))) continue;
    top = place(id, top) + (id == kPqTarnelMargins ? 2 : 4);
  }
}

// Stacks the quality list, Economode and gloss from the quality list's template position, leaving
// out those the driver or the helper file doesn't offer.
void CPaperQualityPage::LayoutQualityGroup(PageContext& context) {
  CFeatureRules& r = *context.featureRules;
  const bool quality = QualityOffered(context);
  const bool econo = FindItem(r.sheetParam, r.FeatureName(u"Economode")) != nullptr;
  const bool gloss = FindItem(r.sheetParam, u"PrintFinish") != nullptr;
  // Kept as a float because the step after the quality list is 6.5: a list at 100 that is 20 high
  // puts the next control at 126.5. Without the list that control moves up to 100.
  float top = static_cast<float>(fInitial[MovableIndex(kPqQuality)].top);
  const std::pair<int, bool> stack[] = {
      {kPqQuality, quality}, {kPqEconoMode, econo}, {kPqGloss, gloss}};
  for (const auto& [id, shown] : stack) {
    HWND control = Control(id);
    ShowWindow(control, shown ? SW_SHOW : SW_HIDE);
    if (!shown) continue;
    const RECT& at = fInitial[MovableIndex(id)];
    const LONG height = at.bottom - at.top;
    MoveControl(control, at.left, top, at.right - at.left, height);
    top += static_cast<float>(height) + (id == kPqQuality ? 6.5f : 4.0f);
  }
  // The frame goes away when it would enclose nothing.
  ShowWindow(Control(kPqQualityGroup), quality || econo || gloss ? SW_SHOW : SW_HIDE);
}

// Shows the two margin boxes with their features' states and applies the rules between them. The
// two boxes exclude each other, and two-sided printing with a duplex unit overrides both.
void CPaperQualityPage::InitMarginChecks(PageContext& context) {
  CFeatureRules& r = *context.featureRules;
  const OemPrivateDevmode& w = r.workingDevmode;
  const LPCWSTR features[2] = {u"KVEmulateTarnelMargins", u"KVSymmetricMargins"};
  const int ids[2] = {kPqTarnelMargins, kPqSymmetricMargins};
  for (int i = 0; i < 2; ++i) {
    // A margin box needs its feature in the driver and print path level 3.
    const bool shown = FindItem(r.sheetParam, features[i]) && w.printPathLevel == 3;
    ShowWindow(Control(ids[i]), shown ? SW_SHOW : SW_HIDE);
    EnableWindow(Control(ids[i]), shown);
    if (shown)
      r.SyncFeatureControl(0, features[i], Control(ids[i]), nullptr, OEMCUIP_DOCPROP, kSyncShow,
                           TRUE, 0, nullptr);
  }
  const bool tarnel = Checked(Control(kPqTarnelMargins)),
             symmetric = Checked(Control(kPqSymmetricMargins));
  // When exactly one box is checked the other is disabled. If neither is checked both stay
  // enabled, so the user can pick either one.
  if (tarnel != symmetric)
    EnableWindow(Control(tarnel ? kPqSymmetricMargins : kPqTarnelMargins), FALSE);
  const bool twoSided = w.duplex != 1 || r.bookletMark != 0;
  if (twoSided && r.IsDuplexUnitInstalled()) {
    // For two-sided printing the symmetric box follows KVAutoDuplexScaling in reverse: TRUE clears
    // it and another value checks it, while an empty setting leaves it. This comes after the
    // features were shown, or their states would overwrite it.
    const std::u16string scaling = r.Setting(u"KVAutoDuplexScaling");
    if (!scaling.empty()) Check(Control(kPqSymmetricMargins), !KvNameEquals(scaling, u"TRUE"));
    Check(Control(kPqTarnelMargins), false);
    // Both boxes are locked, as duplex printing has settled their states.
    EnableWindow(Control(kPqTarnelMargins), FALSE);
    EnableWindow(Control(kPqSymmetricMargins), FALSE);
  }
}

// Checking one box clears and disables the other; unchecking it enables the other again if that
// one is shown.
void CPaperQualityPage::MarginClicked(PageContext& context, int id) {
  CFeatureRules& r = *context.featureRules;
  const int other = id == kPqTarnelMargins ? kPqSymmetricMargins : kPqTarnelMargins;
  if (Checked(Control(id))) {
    Check(Control(other), false);
    EnableWindow(Control(other), FALSE);
  } else if (Shown(Control(other))) {
    EnableWindow(Control(other), TRUE);
  }
  // Both features are applied whichever box was clicked, since the click may have cleared the
  // other one too.
  r.SyncFeatureControl(0, u"KVEmulateTarnelMargins", Control(kPqTarnelMargins), nullptr,
                       OEMCUIP_DOCPROP, kSyncApply, TRUE, 0, nullptr);
  r.SyncFeatureControl(0, u"KVSymmetricMargins", Control(kPqSymmetricMargins), nullptr,
                       OEMCUIP_DOCPROP, kSyncApply, TRUE, 0, nullptr);
}

// Stores the boxes in fixed slots: Economode 0, gloss 1, Tarnel 2, symmetric 3. These are not the
// positions the same features have in selectionSnapshot, which UpdateChangedState uses.
void CPaperQualityPage::RememberCheckStates(PageContext& context) {
  CFeatureRules& r = *context.featureRules;
  r.savedSelections[0] = Checked(Control(kPqEconoMode));
  r.savedSelections[1] = Checked(Control(kPqGloss));
  r.savedSelections[2] = Checked(Control(kPqTarnelMargins));
  r.savedSelections[3] = Checked(Control(kPqSymmetricMargins));
}

// Carries the size list's choice into the driver's form item and tells the driver. With no entry
// or no form item just the fit size at the end is looked after.
void CPaperQualityPage::ApplyPaperSize(PageContext& context) {
  CFeatureRules& r = *context.featureRules;
  OEMCUIPPARAM* p = r.sheetParam;
  OPTITEM* form = FormItem(p);
  HWND list = Control(kPqSize);
  const LONG entry = static_cast<LONG>(SendMessageW(list, CB_GETCURSEL, 0, 0));
  if (form && form->pOptType && entry >= 0) {
    WCHAR text[kUiTextChars] = {};
    SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(entry), reinterpret_cast<LPARAM>(text));
    const std::u16string wanted = KvWide(text);
    for (WORD j = 0; j < form->pOptType->Count; ++j) {
      OPTPARAM& option = form->pOptType->pOptParam[j];
      // The option is found by its text because an entry's position in the list need not be the
      // option's index. Options named by a resource number have no string to compare and are
      // passed over.
      if (IsResourceName(option.pData) || KvWide(option.pData) != wanted) continue;
      // The warning mark is taken off while the driver is called and put back afterwards. For an
      // option without it, mark is zero and putting it back changes nothing.
      const BYTE mark = option.Flags & OPTPF_OVERLAY_WARNING_ICON;
      option.Flags &= static_cast<BYTE>(~OPTPF_OVERLAY_WARNING_ICON);
      // Read before Sel is overwritten, because the driver's call is given the previous selection.
      const LONG previous = form->Sel;
      form->Sel = j;
      form->Flags |= OPTIF_CHANGED;
      if (p->poemuiobj && p->poemuiobj->pOemUIProcs &&
          p->poemuiobj->pOemUIProcs->DrvUpdateUISetting)
        p->poemuiobj->pOemUIProcs->DrvUpdateUISetting(
            p->poemuiobj, form, static_cast<DWORD>(previous), OEMCUIP_DOCPROP);
      option.Flags |= mark;
      break;
    }
  }
  OemPrivateDevmode& w = r.workingDevmode;
  // Unless the job is fitted to another size, the fit size follows the chosen paper. It is read
  // after the driver's call so that a change the driver makes to the public device mode is seen.
  if (w.fitToOtherSize == 0 && Sheet()->pPublicDM)
    w.fitPaperSize = static_cast<DWORD>(Sheet()->pPublicDM->dmPaperSize);
}

// Forces the layout settings that the chosen paper demands into the working device mode. It reads
// the current selection, so it must run after the size has changed; RefreshPaperSize and the size
// command both do it in that order.
void CPaperQualityPage::CheckPaperSizeRules(PageContext& context) {
  CFeatureRules& r = *context.featureRules;
  WorkingScope scope(r);
  OemPrivateDevmode& w = r.workingDevmode;
  // Turns poster printing off by selecting its option 0 and disables the finishing tiles.
  auto noTiles = [&] {
    SelectFeatureOption(r.sheetParam, u"KVPosterPrinting", 0, OEMCUIP_DOCPROP);
    pagekit::EnableFinishingTiles(context, false);
  };
  // Paper too large for the printer is scaled to fit a target size, with one page per sheet. A
  // booklet keeps its pages-per-sheet choice.
  if (r.IsPaperTooLarge(context.printer)) {
    r.SetFitTargetForLargePaper();
    w.fitToOtherSize = 1;
    w.scaleToFit = 1;
    if (!w.booklet) w.nupChoice = 1;
    noTiles();
  }
  const std::u16string size = r.Setting(SizeFeature(context));
  // These sizes print one-sided, one page per sheet, at 100 percent. The test comes second on
  // purpose: a banner that is also too large ends with fitting off, although the block above
  // turned it on.
  if (size.starts_with(u"KV_BANNER") || size.starts_with(u"KV_BORDERLESS")) {
    w.booklet = 0;
    w.duplex = 1;
    w.nupChoice = 1;
    w.fitToOtherSize = 0;
    w.scaleToFit = 0;
    w.scalePercent = 100;
    noTiles();
  }
}

// Where the driver ties black-only printing to plain paper, gray printing with BlackOnly on
// another media type is switched to the high quality gray option. All four conditions must hold,
// so colour jobs and plain paper are left alone.
void CPaperQualityPage::CheckBlackOnlyRule(PageContext& context) {
  CFeatureRules& r = *context.featureRules;
  const LPCWSTR gray = r.FeatureName(u"KVPrintInGrayScale");
  if (KvNameEquals(r.Setting(u"KVBlackOnlyWithPlain"), u"TRUE") &&
      r.Setting(u"MediaType") != u"PLAIN" && r.workingDevmode.printAsGray &&
      r.Setting(gray) == u"BlackOnly")
    r.SelectHighQualityOption(gray);
}

// Handles a choice in the type list: selects the type, runs the helper file's macros for it, then
// refreshes whatever those may have moved. The steps after the try block run even if a macro
// failed.
void CPaperQualityPage::ChooseMediaType(PageContext& context) {
  CFeatureRules& r = *context.featureRules;
  OEMCUIPPARAM* p = r.sheetParam;
  // Taken before the selection changes, to tell later whether the user has left the banner paper.
  const std::u16string before = r.Setting(u"MediaType");
  HWND list = Control(kPqType);
  const LONG entry = static_cast<LONG>(SendMessageW(list, CB_GETCURSEL, 0, 0));
  WCHAR text[kUiTextChars] = {};
  if (entry >= 0)
    SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(entry), reinterpret_cast<LPARAM>(text));
  OPTITEM* media = nullptr;
  if (FindOptItemByDMPubId(p, kPubMediaType, -1, &media) != kOptionDone) media = nullptr;
  // The last entry of the short list is not a type but opens the tree of all types, which needs a
  // helper file.
  if (fShortMediaList && entry >= 0 && entry == SendMessageW(list, CB_GETCOUNT, 0, 0) - 1) {
    if (context.xmlRules && context.xmlRules->IsLoaded()) RunMediaTypeTree(context);
  } else if (text[0] && media) {
    SelectMediaTypeByName(context, text);
  }
  if (context.xmlRules && context.xmlRules->IsLoaded()) {
    // A failing macro ends only this step.
    try {
      const std::u16string after = r.Setting(u"MediaType");
      // Macros run for a choice that concerns the other pages: either one paper serves the whole
      // job, or row 1 is selected. A type for the first page or the back cover doesn't move the
      // job's size or quality.
      const bool rest = !Checked(Control(kPqDifferentPaper)) ||
                        SendMessageW(Control(kPqPageList), LB_GETCURSEL, 0, 0) == 1;
      // Both keywords must be in the helper file's variables before its macros run. If either
      // can't be copied, this run is skipped.
      if (rest && CopyMediaKeywordToRules(context) && CopyQualityKeywordToRules(context))
        context.xmlRules->RunFeatureMacros(u"MediaType", after.c_str(), p);
      // Leaving banner paper needs a further macro that moves the paper size away from the banner.
      if (rest && KvNameEquals(before, u"KV_BANNER_PAPER_DISPLAY") &&
          !KvNameEquals(after, u"KV_BANNER_PAPER_DISPLAY"))
        context.xmlRules->RunMacro(u"macro_Mediatype_to_PaperSize", after.c_str(), p);
      // The lists are refreshed whether or not macros ran.
      RefreshQuality(context);
      RefreshPaperSize(context);
    } catch (...) {
    }
  }
  // Waits until the macros are done, since it depends on the media type they leave selected.
  CheckBlackOnlyRule(context);
  RefreshSourceList(context);
  StoreRowSelection(context);
  InvalidateRect(Control(kPqSizeText), nullptr, FALSE);
}

// Loads the controls from the working device mode and the driver's items. The order matters: the
// page list and the margin boxes are set up before LayoutPaperOptions, which reads the selected
// row and the boxes' visibility.
void CPaperQualityPage::InitFromDevmode(PageContext& context) {
  CFeatureRules& r = *context.featureRules;
  WorkingScope scope(r);
  LoadRows(context);
  r.SyncFeatureControl(DMPUB_FORMNAME, nullptr, Control(kPqSize), nullptr, OEMCUIP_DOCPROP,
                       kSyncShow, FALSE, 0, nullptr);
  EnableSizeControls(context);
  UpdateSizeLabel(context);
  r.SyncFeatureControl(0, r.FeatureName(u"Economode"), Control(kPqEconoMode), nullptr,
                       OEMCUIP_DOCPROP, kSyncShow, TRUE, 0, nullptr);
  r.SyncFeatureControl(0, u"PrintFinish", Control(kPqGloss), nullptr, OEMCUIP_DOCPROP, kSyncShow,
                       TRUE, 0, nullptr);
  RefreshQuality(context);
  InitMarginChecks(context);
  FillPageList(context);
  // Paper that has to be scaled down can't be tiled as a poster, so the finishing page's flag is
  // cleared as well.
  if (context.ui && r.IsPaperTooLarge(context.printer)) context.ui->FinishingPage().fPoster = FALSE;
  LayoutPaperOptions(context);
  LayoutQualityGroup(context);
  RememberCheckStates(context);
  HANDLE printer = Sheet()->hPrinter;
  DWORD type = 0, needed = 0;
  BYTE probe[8];
  // The value's data and type are not used; a successful read is what opens the check for locks.
  if (printer && GetPrinterDataW(printer, const_cast<LPWSTR>(u"CFXExist"), &type, probe,
                                 sizeof probe, &needed) == ERROR_SUCCESS) {
    // A locked setting disables its list together with the label.
    if (IsSettingLocked(printer, kLocks, u"InputBin", nullptr))
      for (int id : {kPqSource, kPqSourceLabel}) EnableWindow(Control(id), FALSE);
    if (IsSettingLocked(printer, kLocks, u"MediaType", nullptr))
      for (int id : {kPqType, kPqTypeLabel}) EnableWindow(Control(id), FALSE);
  }
}

// Stores the page into the working device mode and the driver's items. It runs when the tab is
// left and when the Quick Sets group asks for the page's current state.
void CPaperQualityPage::SaveToDevmode(PageContext& context) {
  CFeatureRules& r = *context.featureRules;
  WorkingScope scope(r);
  OemPrivateDevmode& w = r.workingDevmode;
  WriteRows(context);
  // The driver has one source and one media type for the job, and both get the other pages'
  // values. The first page's and the cover's choices live in the device mode.
  SelectDriverSource(context, fRows[kRowOtherPages].source);
  // The driver's item carries the other pages' media, even where its
  // constraints mark it.
  LONG media = 0;
  // Turns the stored media id into an option index by its position in the printer's table: a match
  // in position 3 selects option 3. Without a table or a match, option 0 is used.
  if (const PrinterContext* printer = context.printer; printer && printer->fMediaTypeIds)
    for (DWORD k = 0; k < printer->fMediaTypeCount; ++k)
      if (printer->fMediaTypeIds[k] == w.otherPagesMediaType) {
        media = static_cast<LONG>(k);
        break;
      }
  ForceSelectOptionByDMPubId(r.sheetParam, kPubMediaType, -1, media);
  ApplyPaperSize(context);
  r.CheckTargetPaperSize(&w);
  r.SyncFeatureControl(0, r.FeatureName(u"Economode"), Control(kPqEconoMode), nullptr,
                       OEMCUIP_DOCPROP, kSyncApply, TRUE, 0, nullptr);
  r.SyncFeatureControl(0, u"PrintFinish", Control(kPqGloss), nullptr, OEMCUIP_DOCPROP, kSyncApply,
                       TRUE, 0, nullptr);
  // One visible margin box is enough to apply both features, as they are set as a pair.
  if (Shown(Control(kPqTarnelMargins)) || Shown(Control(kPqSymmetricMargins))) {
    r.SyncFeatureControl(0, u"KVEmulateTarnelMargins", Control(kPqTarnelMargins), nullptr,
                         OEMCUIP_DOCPROP, kSyncApply, TRUE, 0, nullptr);
    r.SyncFeatureControl(0, u"KVSymmetricMargins", Control(kPqSymmetricMargins), nullptr,
                         OEMCUIP_DOCPROP, kSyncApply, TRUE, 0, nullptr);
  }
  if (context.xmlRules && context.xmlRules->IsLoaded()) {
    const OPTITEM* quality = FindItem(r.sheetParam, u"PrintQualityGroup");
    // With a helper file but no quality item, -1 is stored. Without a helper file the old value
    // stays.
    w.printQualityGroup = quality ? static_cast<DWORD>(quality->Sel) : static_cast<DWORD>(-1);
  }
  // A booklet has no separate back cover, so a choice left from before is dropped.
  if (w.booklet) w.backCover = 0;
  RememberCheckStates(context);
  // Written to the sheet's own device mode and not to the working copy, unlike the rest of this
  // method.
  static_cast<OemPrivateDevmode*>(Sheet()->pOEMDM)->startTab = kTitleId;
  if (w.pdlType == 4) r.SetColorModeForQualityGroup();
}

// Mode 0 loads the page and mode 2 saves it; another mode just takes the window over.
void CPaperQualityPage::Synchronize(HWND window, PageContext& context, int mode) {
  fWindow = window;
  if (mode == 0) InitFromDevmode(context);
  if (mode == 2) SaveToDevmode(context);
}

// Compares the page with the state the sheet holds and tells the sheet whether there is something
// to apply. Device mode fields are compared with the sheet's device mode, driver features with
// selectionSnapshot. It is worked out afresh on each call, so undoing a change by hand clears the
// changed state again.
BOOL CPaperQualityPage::UpdateChangedState(PageContext& context) {
  CFeatureRules& r = *context.featureRules;
  const OemPrivateDevmode& w = r.workingDevmode;
  const auto& s = *static_cast<const OemPrivateDevmode*>(Sheet()->pOEMDM);
  bool changed = w.differentFirstPage != s.differentFirstPage || w.backCover != s.backCover ||
                 w.orientation != s.orientation || w.metricUnits != s.metricUnits;
  OPTITEM* source = nullptr;
  // Sources count only where the page offers them, with the same limit of more than two options as
  // in LayoutPaperOptions.
  if (FindOptItemByDMPubId(r.sheetParam, DMPUB_DEFSOURCE, -1, &source) == kOptionDone &&
      source->pOptType && source->pOptType->Count > 2 &&
      (w.firstPageSource != s.firstPageSource || w.otherPagesSource != s.otherPagesSource ||
       w.backCoverSource != s.backCoverSource))
    changed = true;
  OPTITEM* media = nullptr;
  // Media types are compared from the page's rows rather than from the working device mode.
  if (FindOptItemByDMPubId(r.sheetParam, kPubMediaType, -1, &media) == kOptionDone &&
      (fRows[kRowFirstPage].mediaType != s.firstPageMediaType ||
       fRows[kRowOtherPages].mediaType != s.otherPagesMediaType ||
       fRows[kRowBackCover].mediaType != s.backCoverMediaType))
    changed = true;
  // Each entry has the feature, its control and the feature's position in selectionSnapshot.
  const std::pair<LPCWSTR, std::pair<int, int>> boxes[] = {
      {r.FeatureName(u"Economode"), {kPqEconoMode, 2}},
      {u"KVEmulateTarnelMargins", {kPqTarnelMargins, 5}},
      {u"KVSymmetricMargins", {kPqSymmetricMargins, 6}},
      {u"PrintFinish", {kPqGloss, 1}}};
  for (const auto& [feature, at] : boxes) {
    LONG differs = 0;
    // A feature counts as changed only if the comparison succeeded and reported a difference, so
    // one the driver lacks doesn't mark the page.
    if (r.SyncFeatureControl(0, feature, Control(at.first), &differs, OEMCUIP_DOCPROP, kSyncCompare,
                             TRUE, r.selectionSnapshot[at.second], nullptr) == kOptionDone &&
        differs == 1)
      changed = true;
  }
  if (QualityOffered(context)) {
    const OPTITEM* quality = FindItem(r.sheetParam, u"PrintQualityGroup");
    if (quality && quality->Sel != r.selectionSnapshot[0]) changed = true;
  }
  if (const OPTITEM* form = FormItem(r.sheetParam); form && form->Sel != r.selectionSnapshot[12])
    changed = true;
  // The page's parent is the property sheet, which takes the page's window in wParam.
  SendMessageW(GetParent(fWindow), changed ? PSM_CHANGED : PSM_UNCHANGED,
               reinterpret_cast<WPARAM>(fWindow), 0);
  return changed ? TRUE : FALSE;
}

// Prepares the dialog once: texts, original positions, list entries, the helper file's opening
// macros, then the values. Lists must have entries before a selection can be shown, and macros
// must run before the refreshes that show their outcome.
BOOL CPaperQualityPage::OnInitDialog(PageContext& context) {
  CFeatureRules& r = *context.featureRules;
  WorkingScope scope(r);
  // Set before the type list is filled or refreshed, because RefreshMediaType and ChooseMediaType
  // branch on it.
  fShortMediaList = r.UseMediaTypeTreePopup();
  SetControlResText(827, Control(kPqOptionsGroup), u"Paper Options");
  SetControlResText(828, Control(kPqDifferentPaper), u"Use &different paper");
  SetControlResText(829, Control(kPqBackCover), u"Add a blank &back cover");
  SetControlResText(3429, Control(kPqSizeLabel), u"Si&ze is:");
  SetControlResText(830, Control(kPqSourceLabel), u"Source is:");
  SetControlResText(831, Control(kPqTypeLabel), u"Type is:");
  SetControlResText(896, Control(kPqTarnelMargins), u"Emulate Tarnel Margins");
  SetControlResText(897, Control(kPqSymmetricMargins), u"Symmetrical Margins");
  SetControlResText(521, Control(kPqQualityGroup), u"P&rint Quality");
  SetControlResText(3052, Control(kPqEconoMode), u"E&conomode\n  (May Save Print Cartridges)");
  SetControlResText(825, Control(kPqGloss), u"&Gloss Print Finish");
  SetControlResText(797, Control(kPqHelp), u"&Help");
  // The template's rectangles must be recorded before anything is moved: both layout methods
  // compute from them for as long as the dialog lives.
  for (int id : kMovable) {
    int width = 0, height = 0;
    GetControlRect(fWindow, Control(id), &fInitial[MovableIndex(id)], &width, &height);
  }
  // The mark lies in the shared rules object, so the version is added to the title once. If adding
  // it fails the mark stays 0 and the next initialisation tries again.
  if (!r.sheetTitleMarked) r.sheetTitleMarked = r.AppendVersionToTitle(fWindow) ? 1 : 0;
  FillSourceAndTypeLists(context);
  r.SyncFeatureControl(DMPUB_FORMNAME, nullptr, Control(kPqSize), nullptr, OEMCUIP_DOCPROP,
                       kSyncFill, FALSE, 0, nullptr);
  if (QualityOffered(context))
    r.SyncFeatureControl(0, u"PrintQualityGroup", Control(kPqQuality), nullptr, OEMCUIP_DOCPROP,
                         kSyncFill, FALSE, 0, nullptr);
  // Runs after the lists are filled and before the refreshes below, which then show the selections
  // the macros left.
  RunHelperMacrosAtInit(context);
  RefreshPaperSize(context);
  RefreshMediaType(context);
  RefreshQuality(context);
  Synchronize(fWindow, context, 0);
  QuickSetsMatchPage(context, fWindow);
  // The mirrored template's previews start disabled.
  if (r.rightToLeft)
    for (int id : {kPreviewPortraitFrame, kPreviewLandscapeFrame}) EnableWindow(Control(id), FALSE);
  // The label's procedure is replaced after its setup, and the call returns the old one, to which
  // SizeLabelWndProc passes each message on.
  gSizeLabelProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
      Control(kPqSizeText), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SizeLabelWndProc)));
  // TRUE lets the system give the focus to the dialog's default control.
  return TRUE;
}

// Dispatches a control's notification. Most branches fall through to the end, where the changed
// state is reported and the preview repainted; an unknown command returns FALSE before that.
BOOL CPaperQualityPage::OnCommand(PageContext& context, int id, int code) {
  CFeatureRules& r = *context.featureRules;
  WorkingScope scope(r);
  OemPrivateDevmode& w = r.workingDevmode;
  OEMCUIPPARAM* p = r.sheetParam;
  // A code alone is not enough: CBN_SELCHANGE and LBN_SELCHANGE share the value 1 and BN_CLICKED
  // is 0, so each branch tests the control's id too.
  const bool clicked = code == BN_CLICKED, chosen = code == CBN_SELCHANGE;
  if (id == kPqSize && chosen) {
    // The old size is read before the new one is applied, to see whether the user is leaving a
    // banner.
    const std::u16string before = r.Setting(SizeFeature(context));
    ApplyPaperSize(context);
    const std::u16string after = r.Setting(SizeFeature(context));
    CheckPaperSizeRules(context);
    UpdateSizeLabel(context);
    if (context.xmlRules && context.xmlRules->IsLoaded()) {
      // From a banner to an ordinary size the media type must move as well, so this macro runs
      // ahead of the new size's own macros.
      if (before.starts_with(u"KV_BANNER") && !after.starts_with(u"KV_BANNER"))
        context.xmlRules->RunMacro(u"macro_PaperSize_to_Mediatype", after.c_str(), p);
      context.xmlRules->RunFeatureMacros(SizeFeature(context), after.c_str(), p);
      RefreshMediaType(context);
      RefreshQuality(context);
    }
    RefreshSourceList(context);
    StoreRowSelection(context);
    InvalidateRect(Control(kPqSizeText), nullptr, FALSE);
  } else if (id == kPqType && chosen) {
    ChooseMediaType(context);
  } else if (id == kPqSizeText && clicked) {
    // A click on the label switches between millimetres, 1, and inches, 0; a value other than 1
    // becomes 1.
    w.metricUnits = w.metricUnits == 1 ? 0 : 1;
    UpdateSizeLabel(context);
    InvalidateRect(Control(kPqSizeText), nullptr, FALSE);
  } else if (id == kPqEconoMode && clicked) {
    r.SyncFeatureControl(0, r.FeatureName(u"Economode"), Control(id), nullptr, OEMCUIP_DOCPROP,
                         kSyncApply, TRUE, 0, nullptr);
  } else if (id == kPqGloss && clicked) {
    r.SyncFeatureControl(0, u"PrintFinish", Control(id), nullptr, OEMCUIP_DOCPROP, kSyncApply, TRUE,
                         0, nullptr);
    // Gloss reports the changed state but leaves out the preview's repaint.
    UpdateChangedState(context);
    return TRUE;
  } else if (id == kPqQuality && chosen) {
    r.SyncFeatureControl(0, u"PrintQualityGroup", Control(id), nullptr, OEMCUIP_DOCPROP, kSyncApply,
                         FALSE, 0, nullptr);
    // The working device mode takes the selection over at once, without waiting for SaveToDevmode.
    if (const OPTITEM* quality = FindItem(p, u"PrintQualityGroup"))
      w.printQualityGroup = static_cast<DWORD>(quality->Sel);
  } else if ((id == kPqTarnelMargins || id == kPqSymmetricMargins) && clicked) {
    MarginClicked(context, id);
  } else if (id == kPqDifferentPaper && clicked) {
    DifferentPaperClicked(context);
  } else if (id == kPqBackCover && clicked) {
    w.backCover = Checked(Control(id)) ? 1 : 0;
    // The box decides whether size, source and type are shown on the cover row, so the group is
    // laid out again.
    LayoutPaperOptions(context);
  } else if (id == kPqPageList && code == LBN_SELCHANGE) {
    RowChosen(context);
  } else if (id == kPqSource && chosen) {
    SourceChosen(context);
  } else if ((id == kPreviewPortraitFrame || id == kPreviewLandscapeFrame) && clicked) {
    pagekit::ToggleOrientation(p, w);
    // Turning the sheet swaps width and height in the label.
    UpdateSizeLabel(context);
  } else if (id == kPqHelp && clicked) {
    const std::string file = KvToUtf8(OemFieldText(w.helpFile));
    WinHelpA(Control(kPqHelp), file.c_str(), HELP_WM_HELP, 15243);
    return TRUE;
  } else {
    return FALSE;
  }
  UpdateChangedState(context);
  RepaintPreview();
  return TRUE;
}

// Adds this tab's rotation, gray and Economode states to the settings the pages fill in common.
void CPaperQualityPage::FillPreviewParams(PageContext& context, PreviewDescriptor* d) {
  CFeatureRules& r = *context.featureRules;
  pagekit::FillCommonPreview(*this, r, *Sheet(), context.printer, fWindow, d);
  d->rotate180 = r.workingDevmode.rotatedOrientation != 0;
  d->grayscale = r.workingDevmode.printAsGray != 0;
  d->econoMode = r.GetEconoModeState();
}

void CPaperQualityPage::OnPaint(PageContext& context) {
  pagekit::PaintPreview(context.preview,
                        [&](PreviewDescriptor* d) { FillPreviewParams(context, d); });
}

// Builds a map of control ids and help topics and hands it to WinHelp, which looks up the control
// asked about. The map is built on each call because locks, driver items and the shown preview
// frame may differ.
void CPaperQualityPage::OnHelp(PageContext& context, HWND control, UINT command) {
  CFeatureRules& r = *context.featureRules;
  HANDLE printer = Sheet()->hPrinter;
  // A locked setting explains the lock in place of its own topic. Without a printer handle no lock
  // is looked up.
  auto topic = [&](LPCWSTR lock, DWORD open) {
    return printer && IsSettingLocked(printer, kLocks, lock, nullptr) ? kHelpLockedTopic : open;
  };
  // Takes the topic from the driver's item, or the given fallback when the feature is missing.
  auto helpOf = [&](LPCWSTR keyword, DWORD none) {
    const OPTITEM* item = FindItem(r.sheetParam, keyword);
    return item ? item->HelpIndex : none;
  };
  OPTITEM* media = nullptr;
  const DWORD mediaHelp =
      FindOptItemByDMPubId(r.sheetParam, kPubMediaType, -1, &media) == kOptionDone
          ? media->HelpIndex
          : kNoHelp;
  const OPTITEM* form = FormItem(r.sheetParam);
  // With pdlType 3 the size has a fixed topic and the form item's index is ignored.
  const DWORD formHelp = r.workingDevmode.pdlType == 3 ? 15284 : form ? form->HelpIndex : kNoHelp;
  // Only the frame now shown gets the preview's topic. Portrait with one page per sheet shows
  // frame 311, with two pages frame 310, as the page tests' cases have it.
  const int previewId = pagekit::ShownPreviewFrame(r.workingDevmode);
  // Pairs of control id and topic, closed by the two zeros with which WinHelp expects the list to
  // end. A new pair goes before them.
  const DWORD map[] = {kPqDifferentPaper,
                       topic(u"UseDiffFirstPageChoice", 14029),
                       kPqBackCover,
                       topic(u"BackCoverChoice", 14003),
                       kPqSource,
                       topic(u"InputBin", 14025),
                       kPqType,
                       topic(u"MediaType", mediaHelp),
                       static_cast<DWORD>(previewId),
                       14060,
                       kPqHelp,
                       15054,
                       kPqEconoMode,
                       topic(u"EconoMode", helpOf(r.FeatureName(u"Economode"), kNoHelp)),
                       kPqGloss,
                       topic(u"PrintFinish", helpOf(u"PrintFinish", kNoHelp)),
                       kPqQuality,
                       topic(u"Resolution", helpOf(u"PrintQualityGroup", 15131)),
                       kPqTarnelMargins,
                       helpOf(u"KVEmulateTarnelMargins", kNoHelp),
                       kPqSymmetricMargins,
                       helpOf(u"KVSymmetricMargins", kNoHelp),
                       355,
                       15208,
                       359,
                       15209,
                       360,
                       15210,
                       kPqSize,
                       topic(u"PaperSize", formHelp),
                       0,
                       0};
  // The file name comes from the sheet's device mode here, while the Help button takes it from the
  // working copy.
  const std::string file =
      KvToUtf8(OemFieldText(static_cast<const OemPrivateDevmode*>(Sheet()->pOEMDM)->helpFile));
  WinHelpA(control, file.c_str(), command, reinterpret_cast<ULONG_PTR>(map));
}

INT_PTR CPaperQualityPage::OnMessage(PageContext& context, HWND window, UINT message, WPARAM wParam,
                                     LPARAM lParam) {
  // Stored ahead of the switch, as the handlers below work on fWindow.
  fWindow = window;
  CFeatureRules& r = *context.featureRules;
  switch (message) {
    case WM_INITDIALOG:
      // The Quick Sets group sees the message before the page does; its result is not used.
      QuickSetsPageMessage(context, window, message, wParam, lParam);
      return OnInitDialog(context);
    case WM_COMMAND: {
      // The notifications reach the Quick Sets group through the base.
      if (pagekit::QuickSetCommand(
              context, window, wParam, lParam, [&] { Synchronize(window, context, 2); },
              [&] { QuickSetChosen(context); }))
        return TRUE;
      const int id = LOWORD(wParam), code = HIWORD(wParam);
      // The list is widened just before it drops down, and the command ends here because nothing
      // was chosen.
      if (code == CBN_DROPDOWN && (id == kPqSource || id == kPqType || id == kPqSize)) {
        SetComboDroppedWidth(Control(id));
        return TRUE;
      }
      return OnCommand(context, id, code);
    }
    case WM_DRAWITEM: {
      const auto* draw = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (draw && (draw->CtlID == kPqSize || draw->CtlID == kPqSource || draw->CtlID == kPqType))
        DrawListEntry(context, draw);
      // Runs for other controls' draw messages too; DrawSizeLabel then takes the label's own
      // device context.
      DrawSizeLabel(context, draw);
      return TRUE;
    }
    case WM_NOTIFY: {
      // On entry the driver's media and the lists are brought in line first, and then the whole
      // page is loaded. Another tab may have changed the settings meanwhile.
      auto activate = [&] {
        pagekit::ManualDuplexOnEntry(r);
        {
          WorkingScope scope(r);
          // The driver's media follows the row the lists show.
          const LONG media = GetRowMediaIndex();
          // The driver is told only if the shown row's media differs from that of the other pages.
          if (media != fRows[kRowOtherPages].media) SelectDriverMediaType(context, media);
          FillSourceAndTypeLists(context);
          RefreshSourceList(context);
        }
        Synchronize(window, context, 0);
      };
      // On leaving, the manual duplex items are brought up to date before the page is saved.
      auto leave = [&] {
        WorkingScope scope(r);
        r.UpdateManualDuplexItem();
        r.UpdateManualDuplexForCustomSize();
        SaveToDevmode(context);
      };
      return TabNotify(context, window, wParam, lParam, kTabPaperQuality, activate, leave);
    }
    default: {
      // The preview's message handler wants this flag, but its return value alone is passed on.
      bool handled = false;
      return pagekit::PreviewPageMessage(
          window, message, wParam, lParam, [&] { OnPaint(context); }, [&] { RepaintPreview(); },
          [&](HWND control, UINT command) { OnHelp(context, control, command); }, &handled);
    }
  }
}
