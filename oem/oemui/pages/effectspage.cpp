// The Effects page: the three resize modes over the working device mode,
// the target paper list, the percentage edit and bar, the watermark group
// and the tab's notifications.
#include "oem/oemui/effectspage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "oem/oemui/featurerules.h"
#include "oem/oemui/finishingpage.h"
#include "oem/oemui/oemmodule.h"
#include "oem/oemui/oemui.h"
#include "oem/oemui/optitems.h"
#include "oem/oemui/pages/pagekit.h"
#include "oem/oemui/printercontext.h"
#include "oem/oemui/quicksets.h"
#include "oem/oemui/xmlrules.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/resource/resource.h"
#include "platform/win32/window/comboex.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/compstui.h"
#include "platform/win32/window/controls.h"
#include "platform/win32/window/scrollbar.h"
#include "platform/win32/window/windowansi.h"

using pagekit::Check;
using pagekit::Checked;
using pagekit::LockableTopic;

namespace {

// Paper names lie in one flat array of 64-character slots, so the name at index 2 starts at
// character 128.
constexpr size_t kPaperNameChars = 64;
constexpr double kPi = 3.14159265358979323846;

LONG Selected(HWND combo) { return static_cast<LONG>(SendMessageW(combo, CB_GETCURSEL, 0, 0)); }
void Select(HWND combo, LONG index) {
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}
void Enable(HWND control, bool on) { EnableWindow(control, on ? TRUE : FALSE); }
void Show(HWND control, bool on) { ShowWindow(control, on ? SW_SHOW : SW_HIDE); }

// Returns an empty string for index -1, which is what Selected gives when nothing is chosen. The
// reported length leaves out the terminator, so the buffer is one longer for CB_GETLBTEXT and is
// cut back afterwards.
std::u16string ComboText(HWND combo, LONG index) {
  const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
  if (index < 0 || length < 0) return {};
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(index),
               reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(length));
  return text;
}

// Compares the strings itself because CB_FINDSTRINGEXACT ignores case, and here names that differ
// in case count as different. Returns the first match or -1.
LONG FindExact(HWND combo, const std::u16string& text) {
  const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i)
    if (ComboText(combo, static_cast<LONG>(i)) == text) return static_cast<LONG>(i);
  return -1;
}

// A name that fills its whole slot has no terminator, so the scan stops at 64 characters as well
// as at a zero.
std::u16string PaperName(const PrinterContext* c, DWORD at) {
  const WCHAR* name = c->fPaperNames + at * kPaperNameChars;
  size_t n = 0;
  while (n < kPaperNameChars && name[n]) ++n;
  return std::u16string(name, n);
}

// Folds just A to Z; accented and other letters have to match exactly.
bool EqualsNoCase(const std::u16string& a, const std::u16string& b) {
  auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [&](char16_t x, char16_t y) { return lower(x) == lower(y); });
}

// Gives null for a missing parameter block, a missing form item or an item without a type, so
// callers may use pOptType once the result is not null.
OPTITEM* FormItem(OEMCUIPPARAM* p) {
  OPTITEM* item = nullptr;
  return p && FindOptItemByDMPubId(p, DMPUB_FORMNAME, -1, &item) == kOptionDone && item->pOptType
             ? item
             : nullptr;
}

// The display name of the driver's selected form; empty without one.
std::u16string SelectedFormName(OEMCUIPPARAM* p) {
  const OPTITEM* form = FormItem(p);
  if (!form || form->Sel < 0 || form->Sel >= form->pOptType->Count) return {};
  // pData can hold a resource number in place of a pointer. Such a value must not be read as text,
  // so it yields an empty name.
  const LPWSTR name = form->pOptType->pOptParam[form->Sel].pData;
  return name && !IS_INTRESOURCE(name) ? KvWide(name) : std::u16string();
}

LONG FindNoCase(HWND combo, const std::u16string& text) {
  const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i)
    if (EqualsNoCase(ComboText(combo, static_cast<LONG>(i)), text)) return static_cast<LONG>(i);
  return -1;
}

}  // namespace

CEffectsPage::CEffectsPage() : CPreviewTab(kTitleId, u"Effects") {}

void CEffectsPage::Initialize(CPreview* p, CFeatureRules* rules, PrinterContext* printer) {
  preview = p;
  featureRules = rules;
  printerContext = printer;
}

// fEditAllowed is set by ShowResizeMode, so the pool is saved just when the Edit button was last
// offered.
void CEffectsPage::SaveWatermarkPool() {
  if (fEditAllowed && featureRules) fWatermarks.SavePool(featureRules->sheetParam);
}

BOOL CEffectsPage::HostIsShell() {
  WCHAR path[260] = {};
  // A null module means the running program's own file. The length is capped at 259 so that a
  // cut-off path stays inside the buffer, and a failed call gives an empty name and so FALSE.
  const DWORD n = GetModuleFileNameW(nullptr, path, 260);
  std::u16string file(path, std::min<DWORD>(n, 259));
  const size_t cut = file.find_last_of(u"\\/,");
  if (cut != std::u16string::npos) file.erase(0, cut + 1);
  return EqualsNoCase(file, u"Explorer.exe") ? TRUE : FALSE;
}

INT_PTR CEffectsPage::EffectsPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!pagekit::ReadyContext(window, message, lParam)) return FALSE;
  return PageProc(window, message, wParam, lParam);
}

// Modes are 0 for actual size, 1 for fitting onto another paper and 2 for a percentage. Fit wins
// over the percentage: fitToOtherSize 1 with scalePercent 75 is mode 1, while 0 with 75 is mode 2
// and 0 with 100 is mode 0.
int CEffectsPage::ResizeModeOf(const OemPrivateDevmode& dm) {
  if (dm.fitToOtherSize == 1) return 1;
  if (dm.fitToOtherSize == 0 && dm.scalePercent != 100) return 2;
  return 0;
}

bool CEffectsPage::PaperSize(PageContext& context, WORD paper, OemPoint* size) const {
  return GetPaperDimensions(paper, size, context.printer) != FALSE;
}

// Goes through the name because FillTargetList leaves papers out, so a list position is not an
// index into the printer's table. Gives 0 if nothing is selected, the tables are missing or the
// name is unknown; with duplicate names the first id wins.
WORD CEffectsPage::PaperIdFromTargetIndex(PageContext& context, LONG index) const {
  const PrinterContext* c = context.printer;
  if (!c || !c->fPaperNames || !c->fPaperIds || index < 0) return 0;
  const std::u16string text = ComboText(Control(kFxTargetPaper), index);
  for (DWORD i = 0; i < c->fPaperCount; ++i)
    if (PaperName(c, i) == text) return c->fPaperIds[i];
  return 0;
}

// The way back from PaperIdFromTargetIndex. A paper that the printer knows but the list leaves out
// gives -1, so callers need a fallback selection.
LONG CEffectsPage::TargetIndexFromPaperId(PageContext& context, WORD paper) const {
  const PrinterContext* c = context.printer;
  if (!c || !c->fPaperNames || !c->fPaperIds) return -1;
  for (DWORD i = 0; i < c->fPaperCount; ++i)
    if (c->fPaperIds[i] == paper) return FindExact(Control(kFxTargetPaper), PaperName(c, i));
  return -1;
}

// Target T (the list's paper) over source S (the document's paper): the
// smaller of the two ratios, in single precision.
bool CEffectsPage::FitRatio(PageContext& context, float* ratio) const {
  const DEVMODEW* publicDm = Sheet()->pPublicDM;
  OemPoint t{}, s{};
  if (!publicDm ||
      !PaperSize(context, PaperIdFromTargetIndex(context, Selected(Control(kFxTargetPaper))), &t) ||
      !PaperSize(context, static_cast<WORD>(publicDm->dmPaperSize), &s))
    return false;
  // Comparing t.x * s.y with t.y * s.x compares the two ratios without dividing, and 64 bits keep
  // the products from overflowing. For a 100 by 150 target and a 200 by 200 source, across is
  // 20000 and down is 30000, so the width ratio 0.5 is taken rather than 0.75.
  const long long across = static_cast<long long>(t.x) * s.y,
                  down = static_cast<long long>(t.y) * s.x;
  *ratio = across > down ? static_cast<float>(t.y) / static_cast<float>(s.y)
                         : static_cast<float>(t.x) / static_cast<float>(s.x);
  return true;
}

// In percentage mode this is the user's own figure; otherwise it is the fit ratio in percent, or
// 100 when a paper size is unknown. It reads resizeMode, so a caller that changes the mode has to
// do so first.
int CEffectsPage::FitPercent(PageContext& context) const {
  const OemPrivateDevmode& w = context.featureRules->workingDevmode;
  if (resizeMode == 2) return static_cast<int>(w.scalePercent);
  float ratio = 0;
  if (!FitRatio(context, &ratio)) return 100;
  // The cast cuts off the fraction, so a ratio of 0.647 shows as 64 and the result isn't rounded
  // up past what fits.
  return static_cast<int>(ratio * 100.0f);
}

void CEffectsPage::ComputeScaleFactor(PageContext& context) {
  OemPrivateDevmode& w = context.featureRules->workingDevmode;
  // A percentage other than 100 overrides the fit settings: 75 gives a factor of 0.75 without a
  // look at the papers.
  if (w.scalePercent != 100) {
    w.scaleFactor = static_cast<float>(w.scalePercent) / 100.0f;
    return;
  }
  // Printing on another paper without scale-to-fit changes the sheet but not the size of the
  // content.
  if (w.fitToOtherSize == 1 && w.scaleToFit == 0) {
    w.scaleFactor = 1.0f;
    return;
  }
  const PrinterContext* c = context.printer;
  if (!c || !c->fPaperSizes) return;  // without sizes the factor stays
  float ratio = 0;
  // This reads the target list's selection even when fit is off. With the document's own paper
  // selected there the ratio is 1.
  w.scaleFactor = FitRatio(context, &ratio) ? ratio : 1.0f;
}

// The angle, in whole degrees, at which a diagonal watermark runs from corner to corner. An 850 by
// 1100 paper gives 52 in orientation 1 and 37 otherwise, as the two sides swap. If the size is
// unknown, 52 stands.
void CEffectsPage::ComputeDiagonalAngle(PageContext& context) {
  const OemPrivateDevmode& w = context.featureRules->workingDevmode;
  const DEVMODEW* publicDm = Sheet()->pPublicDM;
  WORD paper = publicDm ? static_cast<WORD>(publicDm->dmPaperSize) : 0;
  // In fit mode the output sheet is the target paper, so its diagonal counts. The list can be
  // asked just while the page has a window.
  if (resizeMode == 1 && fWindow)
    paper = PaperIdFromTargetIndex(context, Selected(Control(kFxTargetPaper)));
  OemPoint size{};
  LONG angle = 52;
  if (PaperSize(context, paper, &size)) {
    const double x = size.x, y = size.y;
    angle =
        static_cast<LONG>((w.orientation == 1 ? std::atan2(y, x) : std::atan2(x, y)) * 180 / kPi);
  }
  fWatermarks.diagonalAngle = angle;
}

// Rebuilds the list from the printer's paper names that the driver's form option also shows.
// Clearing the list drops its selection, so callers go on to InitControls to select a paper again.
// Without a form item it returns before clearing and the old entries stay.
void CEffectsPage::FillTargetList(PageContext& context) {
  OEMCUIPPARAM* p = context.featureRules->sheetParam;
  const OPTITEM* form = FormItem(p);
  if (!p || !Sheet()->pPublicDM || !form) return;
  HWND list = Control(kFxTargetPaper);
  SendMessageW(list, CB_RESETCONTENT, 0, 0);
  const OPTTYPE& type = *form->pOptType;
  // Leaves out papers whose form choice is hidden or absent, so the user can't pick a target that
  // the driver doesn't currently offer.
  auto shownForm = [&](const std::u16string& name) {
    for (WORD i = 0; i < type.Count; ++i)
      if (!(type.pOptParam[i].Flags & OPTPF_HIDE) && type.pOptParam[i].pData &&
          name == type.pOptParam[i].pData)
        return true;
    return false;
  };
  const PrinterContext* c = context.printer;
  if (c && c->fPaperNames && c->fPaperCount) {
    LONG maxWidth = 0, maxHeight = 0;
    const bool largePaper = context.featureRules->IsScaleFromLargePaperInstalled() != FALSE;
    if (largePaper) {
      context.featureRules->GetActualCustomRange(&maxWidth, &maxHeight);
      // The custom range is brought down by 100 before it is compared with fPaperSizes: a limit of
      // 30000 is compared as 300. Papers larger than the limit in either direction are then
      // skipped.
      maxWidth /= 100, maxHeight /= 100;
    }
    for (DWORD i = 0; i < c->fPaperCount; ++i) {
      const std::u16string name = PaperName(c, i);
      if (!shownForm(name)) continue;
      if (largePaper && c->fPaperSizes &&
          (c->fPaperSizes[i].x > maxWidth || c->fPaperSizes[i].y > maxHeight))
        continue;
      SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    }
    return;
  }
  // Without the printer's name table the driver's visible form names are listed directly.
  // PaperIdFromTargetIndex may then have no table to map them with and returns 0.
  for (WORD i = 0; i < type.Count; ++i)
    if (!(type.pOptParam[i].Flags & OPTPF_HIDE) && type.pOptParam[i].pData)
      SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(type.pOptParam[i].pData));
}

// The range goes in before the position because a scroll bar holds its position within the current
// range. The position is clamped to the allowed percentages here, so callers may pass a figure
// outside them.
void CEffectsPage::SetBar(int position) {
  HWND bar = Control(kFxPercentBar);
  SendMessageW(bar, SBM_SETRANGE, kPercentMin, kBarMax);
  SendMessageW(bar, SBM_SETPOS, static_cast<WPARAM>(std::clamp(position, kPercentMin, kPercentMax)),
               0);
}

// SetWindowTextW sends EN_CHANGE before it returns, so the flag covers exactly that notification.
// Without it OnCommand would treat the page's text as input and write it to the devmode.
void CEffectsPage::SetPercent(int percent) {
  const std::string digits = std::to_string(percent);
  const std::u16string text(digits.begin(), digits.end());
  fTyping = TRUE;  // the page's own text is not the user's typing
  SetWindowTextW(Control(kFxPercent), text.c_str());
  fTyping = FALSE;
}

// Reads the leading digits: "75" gives 75, and a text that starts with a letter gives 0. A blank
// field gives 0 too, so empty is reported separately for callers that must tell the two apart.
int CEffectsPage::PercentText(bool* empty) const {
  WCHAR text[16] = {};
  GetWindowTextW(Control(kFxPercent), text, 16);
  *empty = text[0] == 0;
  int value = 0;
  for (const WCHAR* c = text; *c >= u'0' && *c <= u'9'; ++c) value = value * 10 + (*c - u'0');
  return value;
}

// Falls back to the first entry when the document's paper isn't listed, so that a filled list is
// not left without a selection.
void CEffectsPage::ShowPublicPaper(PageContext& context) {
  const DEVMODEW* publicDm = Sheet()->pPublicDM;
  const LONG at =
      publicDm ? TargetIndexFromPaperId(context, static_cast<WORD>(publicDm->dmPaperSize)) : -1;
  Select(Control(kFxTargetPaper), at >= 0 ? at : 0);
}

// Puts the buttons, the enabled states and the bar in line with the mode. It also edits the
// devmode: mode 0 resets scalePercent to 100. Mode 1 resets the bar but not the percentage text,
// which the caller has to set, and mode 2 leaves both figures to the caller.
void CEffectsPage::ShowResizeMode(PageContext& context, int mode) {
  CFeatureRules& r = *context.featureRules;
  OemPrivateDevmode& w = r.workingDevmode;
  resizeMode = mode;
  Check(Control(kFxActualSize), mode == 0);
  Check(Control(kFxFitOnto), mode == 1);
  Check(Control(kFxPercentMode), mode == 2);
  Enable(Control(kFxTargetPaper), mode == 1);
  // A booklet does its own fitting onto the sheet, so the box is open to the user just for fit
  // mode without a booklet.
  Enable(Control(kFxScaleToFit), mode == 1 && w.booklet == 0);
  Enable(Control(kFxPercent), mode == 2);
  Enable(Control(kFxPercentBar), mode == 2);
  if (mode == 0) {
    SetBar(100);
    SetPercent(100);
    w.scalePercent = 100;
  } else if (mode == 1) {
    SetBar(100);
  }
  const bool allowed = r.WatermarksAllowed() != FALSE;
  for (int id : {kFxWatermark, kFxWatermarkGroup}) {
    Enable(Control(id), allowed);
    Show(Control(id), allowed);
  }
  Show(Control(kFxFirstPageOnly), allowed);
  // The shell's program name only decides whether Edit is offered; the
  // pool's save writes with the rights the printer grants.
  fEditAllowed = allowed && (IsLocalPrinter(Sheet()->hPrinter) || HostIsShell());
  Enable(Control(kFxEdit), fEditAllowed);
  Show(Control(kFxEdit), fEditAllowed);
}

// Tries the devmode's watermark name, then the entry for no watermark, then the first entry, so a
// name deleted from the pool doesn't leave the list blank.
void CEffectsPage::SelectWatermarkOfDevmode(PageContext& context) {
  HWND list = Control(kFxWatermark);
  LONG at =
      FindWatermarkComboIndex(list, OemFieldText(context.featureRules->workingDevmode.wmName));
  if (at < 0) at = FindWatermarkComboIndex(list, fWatermarks.noneText);
  Select(list, at >= 0 ? at : 0);
}

// Loads the page from the working devmode. The target list and the watermark list must be filled
// beforehand, because this only selects in them.
void CEffectsPage::InitControls(PageContext& context) {
  CFeatureRules& r = *context.featureRules;
  OemPrivateDevmode& w = r.workingDevmode;
  const int mode = ResizeModeOf(w);
  resizeMode = mode;
  SetBar(static_cast<int>(w.scalePercent));
  HWND target = Control(kFxTargetPaper);
  const bool largePaper = r.IsScaleFromLargePaperInstalled() != FALSE;
  // Must be set before SelectTargetForLargePaper runs below, which looks the form's name up when
  // the devmode's target paper isn't listed.
  largePaperKeyword = largePaper ? SelectedFormName(r.sheetParam) : std::u16string();
  const bool tooLarge = largePaper && r.IsPaperTooLarge(context.printer);
  const DEVMODEW* publicDm = Sheet()->pPublicDM;
  if (w.fitToOtherSize == 1 || tooLarge) {
    if (tooLarge) {
      SelectTargetForLargePaper(context);
    } else {
      // The stored target paper may be missing from the list, for instance because its form is
      // hidden now; then the document's paper is tried and after it the first entry.
      LONG at = TargetIndexFromPaperId(context, static_cast<WORD>(w.fitPaperSize));
      if (at < 0 && publicDm)
        at = TargetIndexFromPaperId(context, static_cast<WORD>(publicDm->dmPaperSize));
      Select(target, at >= 0 ? at : 0);
    }
    Enable(target, true);
    Enable(Control(kFxScaleToFit), true);
    Enable(Control(kFxPercent), false);
    if (w.fitToOtherSize == 1) Enable(Control(kFxPercentBar), false);
  } else {
    Enable(target, false);
    ShowPublicPaper(context);
    Enable(Control(kFxScaleToFit), false);
  }
  Check(Control(kFxScaleToFit), w.scaleToFit != 0);
  int shown = static_cast<int>(w.scalePercent);
  // With the field disabled and scale-to-fit on, the figure shown is the calculated ratio, not the
  // stored percentage. The enabled state is set by the branches above, so this test has to follow
  // them.
  if (!IsWindowEnabled(Control(kFxPercent)) && w.scaleToFit == 1) shown = FitPercent(context);
  SetPercent(shown);
  if (context.ui && r.IsPaperTooLarge(context.printer)) context.ui->FinishingPage().fPoster = FALSE;
  Check(Control(kFxFirstPageOnly), w.wmFirstPageOnly != 0);
  SelectWatermarkOfDevmode(context);
  Enable(Control(kFxFirstPageOnly), w.wmSelected != 0);
  // Comes last because it has the final say on enabled states, and in mode 0 it puts 100 over the
  // figure shown above.
  ShowResizeMode(context, mode);
}

// Tries the stored target paper, the large form's name, the document's paper and the first entry,
// in that order, and keeps the chosen index in largePaperIndex.
LONG CEffectsPage::SelectTargetForLargePaper(PageContext& context) {
  const OemPrivateDevmode& w = context.featureRules->workingDevmode;
  HWND target = Control(kFxTargetPaper);
  LONG at = TargetIndexFromPaperId(context, static_cast<WORD>(w.fitPaperSize));
  // The too-large form itself is not in the list; a C-size sheet scales
  // onto its half, Tabloid.
  if (at < 0 && !largePaperKeyword.empty())
    at = FindNoCase(
        target, KvNameEquals(largePaperKeyword, u"C SIZE SHEET") ? u"TABLOID" : largePaperKeyword);
  const DEVMODEW* publicDm = Sheet()->pPublicDM;
  if (at < 0 && publicDm)
    at = TargetIndexFromPaperId(context, static_cast<WORD>(publicDm->dmPaperSize));
  if (at < 0) at = 0;
  Select(target, at);
  largePaperIndex = at;
  return at;
}

void CEffectsPage::SelectLetterPaper(PageContext& context) {
  CFeatureRules& r = *context.featureRules;
  // The macros run just after the form really changed to Letter, so they don't act on a selection
  // that was refused. The feature they are run for is named PageSize for PostScript and PaperSize
  // otherwise.
  if (!pagekit::SelectLetterForm(r.sheetParam) || !context.xmlRules) return;
  context.xmlRules->RunFeatureMacros(
      r.workingDevmode.pdlType == PDL_PS ? u"PageSize" : u"PaperSize", u"LETTER", r.sheetParam);
}

void CEffectsPage::PosterOff(PageContext& context) {
  // The plug-in's poster flag, kept by the Finishing page, follows only a
  // selection the driver took.
  if (SelectFeatureOption(context.featureRules->sheetParam, u"KVPosterPrinting", 0,
                          OEMCUIP_DOCPROP) == kOptionDone &&
      context.ui)
    context.ui->FinishingPage().fPoster = FALSE;
}

BOOL CEffectsPage::PosterFlag(const PageContext& context) {
  return context.ui && context.ui->FinishingPage().fPoster;
}

// Unlike PosterOff, this clears the flag without asking whether the driver agreed. PosterFlag
// returning TRUE already implies that context.ui is set, so it is used without a further test.
void CEffectsPage::WatermarkEndsPoster(PageContext& context) {
  if (!PosterFlag(context)) return;
  context.featureRules->DisablePosterPrinting(FALSE, nullptr, nullptr);
  context.ui->FinishingPage().fPoster = FALSE;
}

// Stores what the controls show in the working devmode. The order matters: ComputeScaleFactor
// reads the fit fields and scalePercent, so it follows them, and the rules for several pages per
// sheet come after that.
void CEffectsPage::ApplyControls(PageContext& context) {
  CFeatureRules& r = *context.featureRules;
  OemPrivateDevmode& w = r.workingDevmode;
  if (Checked(Control(kFxFitOnto))) {
    w.fitToOtherSize = 1;
    w.fitPaperSize = PaperIdFromTargetIndex(context, Selected(Control(kFxTargetPaper)));
    w.reserved1744 = static_cast<DWORD>(Selected(Control(kFxWatermark)));
    PosterOff(context);
    w.scaleToFit = Checked(Control(kFxScaleToFit)) ? 1 : 0;
  } else {
    w.fitToOtherSize = 0;
    if (Checked(Control(kFxPercentMode))) PosterOff(context);
  }
  bool empty = false;
  const int typed = PercentText(&empty);
  // The text counts just while its field is enabled, and then not below kPercentMin. In fit mode
  // the field shows a calculated ratio, which must not be stored as a user percentage; 100 is
  // stored, and ComputeScaleFactor can go on to the fit ratio.
  w.scalePercent = IsWindowEnabled(Control(kFxPercent))
                       ? static_cast<DWORD>(std::max(typed, static_cast<int>(kPercentMin)))
                       : 100;
  if (r.WatermarksAllowed()) w.wmSelected = OemFieldText(w.wmName) != fWatermarks.noneText ? 1 : 0;
  w.wmFirstPageOnly = Checked(Control(kFxFirstPageOnly)) ? 1 : 0;
  w.layoutPercent = static_cast<SHORT>(typed == 0 ? 100 : typed);
  ComputeScaleFactor(context);
  if (w.wmDirection == 0) w.wmAngle = static_cast<DWORD>(GetDiagonalAngle(context.printer));
  // Several pages per sheet rule out a percentage, and without a booklet they rule out a target
  // paper as well, so fitPaperSize goes back to the document's paper.
  if (w.nupChoice != 1) {
    w.scalePercent = 100;
    if (w.booklet == 0) {
      w.fitToOtherSize = 0;
      if (const DEVMODEW* publicDm = Sheet()->pPublicDM)
        w.fitPaperSize = static_cast<DWORD>(publicDm->dmPaperSize);
    }
  }
  r.CheckTargetPaperSize(&w);
  // The tab to open next time goes straight into the sheet's own devmode, not into the working
  // copy.
  static_cast<OemPrivateDevmode*>(Sheet()->pOEMDM)->startTab = kTitleId;
}

// Mode 0 loads the controls from the devmode and mode 2 stores them; other values do nothing.
void CEffectsPage::SyncControls(PageContext& context, int mode) {
  if (mode == 0)
    InitControls(context);
  else if (mode == 2)
    ApplyControls(context);
}

// Compares the working devmode with the sheet's and tells the property sheet, which enables or
// disables Apply accordingly. The bar's position is compared too: with 100 stored and the bar at
// 75 the page counts as changed. Handlers therefore set the bar before they call this.
BOOL CEffectsPage::CheckChanged(PageContext& context) {
  const OemPrivateDevmode& w = context.featureRules->workingDevmode;
  const auto& s = *static_cast<const OemPrivateDevmode*>(Sheet()->pOEMDM);
  const auto bar = static_cast<DWORD>(SendMessageW(Control(kFxPercentBar), SBM_GETPOS, 0, 0));
  bool changed = w.fitToOtherSize != s.fitToOtherSize || w.fitPaperSize != s.fitPaperSize ||
                 w.scaleToFit != s.scaleToFit || w.reserved1744 != s.reserved1744 ||
                 w.wmFirstPageOnly != s.wmFirstPageOnly || w.orientation != s.orientation ||
                 s.scalePercent != bar ||
                 (IsWindowEnabled(Control(kFxPercent)) && s.scalePercent != w.scalePercent);
  // Edits made in the watermark dialog don't show in the fields compared above, so this flag
  // reports them. It is used up here and forces one changed notice.
  if (fWatermarksEdited) changed = true, fWatermarksEdited = FALSE;
  SendMessageW(GetParent(fWindow), changed ? PSM_CHANGED : PSM_UNCHANGED,
               reinterpret_cast<WPARAM>(fWindow), 0);
  return changed ? TRUE : FALSE;
}

// The first-page box has no meaning without a watermark, so it is cleared and disabled along with
// the selection.
void CEffectsPage::WatermarkChosen(PageContext& context, bool chosen) {
  OemPrivateDevmode& w = context.featureRules->workingDevmode;
  if (!chosen) Check(Control(kFxFirstPageOnly), false);
  Enable(Control(kFxFirstPageOnly), chosen);
  w.wmSelected = chosen ? 1 : 0;
}

BOOL CEffectsPage::OnInitDialog(PageContext& context) {
  CFeatureRules& r = *context.featureRules;
  pageSheetParam = r.sheetParam;
  SetControlResText(3038, Control(kFxResizeGroup), u"Resizing Options");
  SetControlResText(3321, Control(kFxActualSize), u"Actu&al Size");
  SetControlResText(806, Control(kFxFitOnto), u"Pr&int Document On");
  SetControlResText(807, Control(kFxScaleToFit), u"&Scale to Fit");
  SetControlResText(808, Control(kFxPercentMode), u"% of N&ormal Size");
  SetControlResText(809, Control(kFxWatermarkGroup), u"Watermarks");
  SetControlResText(810, Control(kFxFirstPageOnly), u"First Page Only");
  SetControlResText(811, Control(kFxEdit), u"&Edit...");
  SetControlResText(797, Control(kFxHelp), u"&Help");
  // The flag is kept in the rules, not in the page, so a title that was extended once isn't
  // extended again when the dialog is initialised another time.
  if (!r.sheetTitleMarked) r.sheetTitleMarked = r.AppendVersionToTitle(fWindow) ? 1 : 0;
  ComputeDiagonalAngle(context);
  // Both lists are filled before SyncControls, which selects entries in them.
  FillTargetList(context);
  fWatermarks.pageSheetParam = r.sheetParam;
  FillWatermarkCombo(Control(kFxWatermark));
  fWatermarks.InitUntitledNames();
  SyncControls(context, 0);
  // Three characters hold any figure up to 999; OnCommand lowers larger values to kPercentMax.
  SendMessageW(Control(kFxPercent), EM_LIMITTEXT, 3, 0);
  return TRUE;
}

void CEffectsPage::OnCommand(PageContext& context, int id, int code) {
  CFeatureRules& r = *context.featureRules;
  pagekit::WorkingScope scope(r);
  OemPrivateDevmode& w = r.workingDevmode;
  auto checkAndRepaint = [&](BOOL erase) {
    CheckChanged(context);
    RepaintPreview(erase);
  };
  // These three are read before the switch because the handlers may select Letter, after which the
  // answers could describe the new paper instead of the one the user came from.
  const bool tooLarge = r.IsPaperTooLarge(context.printer) != FALSE;
  const bool banner = r.IsBannerPaperSelected() != FALSE;
  const bool borderless = r.IsBorderlessPaperSelected() != FALSE;
  switch (id) {
    case kFxActualSize:
      if (code != BN_CLICKED) return;
      if (tooLarge) SelectLetterPaper(context);
      w.fitToOtherSize = 0;
      w.booklet = 0;
      ShowPublicPaper(context);
      ShowResizeMode(context, 0);
      checkAndRepaint(TRUE);
      return;
    case kFxFitOnto: {
      if (code != BN_CLICKED) return;
      // Fitting onto another paper excludes posters and several pages per sheet, except for a
      // booklet, which keeps its page choice.
      if (PosterFlag(context) || (w.nupChoice != 1 && w.booklet == 0)) {
        w.nupChoice = 1;
        w.nupPageOrder = 0;
        if (r.IsPosterPrintingAvailable()) {
          PosterOff(context);
          // PosterOff clears the flag just when the driver accepted the change, so the tiles are
          // switched off after checking that it did.
          if (!PosterFlag(context)) pagekit::EnableFinishingTiles(context, false);
        }
      }
      if (banner || borderless) {
        SelectLetterPaper(context);
        ShowPublicPaper(context);
      }
      w.fitToOtherSize = 1;
      ShowResizeMode(context, 1);
      // Has to follow ShowResizeMode, which sets resizeMode to 1. While the mode was still 2,
      // FitPercent would return the old percentage instead of the ratio of the papers.
      const int percent = FitPercent(context);
      SetPercent(percent);
      w.scalePercent = static_cast<DWORD>(percent);
      checkAndRepaint(TRUE);
      return;
    }
    case kFxPercentMode: {
      if (code != BN_CLICKED) return;
      // Coming from fit mode the field shows a calculated ratio, so the user's percentage starts
      // again from 100.
      if (w.fitToOtherSize == 1) {
        w.fitToOtherSize = 0;
        w.scalePercent = 100;
        SetPercent(100);
      }
      w.booklet = 0;
      if (w.nupChoice != 1 || PosterFlag(context)) {
        w.nupChoice = 1;
        w.nupPageOrder = 0;
        PosterOff(context);
      }
      if (banner || tooLarge || borderless) SelectLetterPaper(context);
      ShowPublicPaper(context);
      ShowResizeMode(context, 2);
      bool empty = false;
      const int value = std::min(PercentText(&empty), static_cast<int>(kPercentMax));
      w.scalePercent = static_cast<DWORD>(value);
      SetBar(value);
      checkAndRepaint(TRUE);
      return;
    }
    case kFxScaleToFit: {
      if (code != BN_CLICKED) return;
      const bool on = Checked(Control(kFxScaleToFit));
      // The ratio goes to the text field alone. Printing gets it through ComputeScaleFactor when
      // ApplyControls stores the page.
      const int percent = on ? FitPercent(context) : 100;
      w.scaleToFit = on ? 1 : 0;
      SetPercent(percent);
      checkAndRepaint(TRUE);
      return;
    }
    case kFxFirstPageOnly:
      if (code != BN_CLICKED) return;
      w.wmFirstPageOnly = Checked(Control(kFxFirstPageOnly)) ? 1 : 0;
      checkAndRepaint(FALSE);
      return;
    case kFxEdit:
      if (code == BN_CLICKED) EditWatermarks(context);
      return;
    case kFxHelp:
      if (code == BN_CLICKED) OnHelp(context, Control(kFxHelp), HELP_CONTEXT);
      return;
    case kPreviewPortraitFrame:
    case kPreviewLandscapeFrame:
      if (code != BN_CLICKED) return;
      pagekit::ToggleOrientation(r.sheetParam, w);
      // Turning the page swaps its sides, so the diagonal changes, for example from 52 to 37
      // degrees, and must be worked out again before the repaint.
      ComputeDiagonalAngle(context);
      checkAndRepaint(TRUE);
      return;
    case kFxWatermark: {
      if (code == CBN_DROPDOWN) SetComboDroppedWidth(Control(id));
      if (code != CBN_SELCHANGE) return;
      HWND list = Control(kFxWatermark);
      ApplySelectedWatermark(list, &w);
      w.reserved1744 = static_cast<DWORD>(Selected(list));
      const bool chosen = ComboText(list, Selected(list)) != fWatermarks.noneText;
      WatermarkChosen(context, chosen);
      // A watermark and a poster exclude each other, and the watermark chosen last wins.
      if (chosen) WatermarkEndsPoster(context);
      checkAndRepaint(FALSE);
      return;
    }
    case kFxTargetPaper:
      if (code == CBN_DROPDOWN) SetComboDroppedWidth(Control(id));
      if (code != CBN_SELCHANGE) return;
      // With scale-to-fit off, the new paper reaches fitPaperSize when ApplyControls runs.
      if (Checked(Control(kFxScaleToFit))) {
        SetPercent(FitPercent(context));
        w.fitPaperSize = PaperIdFromTargetIndex(context, Selected(Control(kFxTargetPaper)));
      }
      ComputeDiagonalAngle(context);
      checkAndRepaint(TRUE);
      return;
    case kFxPercent: {
      if (!IsWindowEnabled(Control(kFxPercent))) return;
      bool empty = false;
      // Handles the user's typing; text set by SetPercent arrives with fTyping on and is passed
      // over.
      if (code == EN_CHANGE && !fTyping) {
        WCHAR text[16] = {};
        GetWindowTextW(Control(kFxPercent), text, 16);
        int value = PercentText(&empty);
        // Anything but digits turns the field into 100, with the caret placed after the third
        // character so that typing goes on at the end.
        if (!empty && !IsAllDigits(text)) {
          value = 100;
          SetPercent(100);
          SendMessageW(Control(kFxPercent), EM_SETSEL, 3, 3);
        } else if (value > kPercentMax) {
          value = kPercentMax;
          SetPercent(value);
        }
        // A cleared field keeps the last percentage in the devmode while the user types a new one.
        // A figure below kPercentMin is also let through here, since it may be the start of a
        // longer one.
        if (empty) return;
        SetBar(value);
        w.scalePercent = static_cast<DWORD>(value);
        checkAndRepaint(FALSE);
      } else if (code == EN_KILLFOCUS) {
        // On leaving the field the figure has to be final: a blank is filled from the devmode and
        // the value is brought into the allowed range. An entry above kPercentMax was already
        // lowered while typing.
        int value = PercentText(&empty);
        if (empty) value = static_cast<int>(w.scalePercent);
        value = std::clamp(value, static_cast<int>(kPercentMin), static_cast<int>(kPercentMax));
        SetPercent(value);
        SetBar(value);
        w.scalePercent = static_cast<DWORD>(value);
        checkAndRepaint(FALSE);
      }
      return;
    }
    default:
      return;
  }
}

INT_PTR CEffectsPage::EditWatermarks(PageContext& context) {
  CFeatureRules& r = *context.featureRules;
  OemPrivateDevmode& w = r.workingDevmode;
  const INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX), ICC_USEREX_CLASSES};
  // The extended combo box class has to be registered before a dialog template that uses it is
  // created, or the dialog fails to open.
  InitCommonControlsEx(&classes);
  ComputeDiagonalAngle(context);
  const INT_PTR end = DialogBoxParamW(
      OemModuleInstance(),
      MAKEINTRESOURCEW(static_cast<WORD>(r.rightToLeft ? CWatermarkDetails::kTemplateMirrored
                                                       : CWatermarkDetails::kTemplate)),
      fWindow, &CWatermarkDetails::WatermarkDetailsDlgProc, reinterpret_cast<LPARAM>(&context));
  HWND list = Control(kFxWatermark);
  if (end == IDOK) {
    SendMessageW(list, CB_RESETCONTENT, 0, 0);
    FillWatermarkCombo(list);
    // The dialog may have added or changed watermarks, so the pool's diagonal angles are brought
    // up to date before one is selected.
    UpdateDiagonalAngles(context.printer);
    SelectWatermarkOfDevmode(context);
    const bool chosen = OemFieldText(w.wmName) != fWatermarks.noneText;
    WatermarkChosen(context, chosen);
    if (chosen) WatermarkEndsPoster(context);
    w.reserved1744 = static_cast<DWORD>(Selected(list));
    if (fDetails.changed) fWatermarksEdited = TRUE, fDetails.changed = FALSE;
    CheckChanged(context);
  } else {
    // The list may have lost or renamed entries: it is filled again,
    // keeping the shown name where it still exists.
    const std::u16string shown = ComboText(list, Selected(list));
    SendMessageW(list, CB_RESETCONTENT, 0, 0);
    FillWatermarkCombo(list);
    LONG at = FindWatermarkComboIndex(list, shown);
    if (at < 0) at = FindWatermarkComboIndex(list, fWatermarks.noneText);
    Select(list, at >= 0 ? at : 0);
    // Makes the next FillPreview copy the selected entry back into the devmode, which the dialog
    // may have changed before it was cancelled. RepaintPreview below leads to that paint.
    fRefreshWatermark = TRUE;
    if (fDetails.currentGone) WatermarkChosen(context, false);
  }
  RepaintPreview(FALSE);
  return end;
}

// A scroll bar control doesn't move by itself: the new position is worked out from the code and
// set here. SetPercent mutes the field's own notification, so the devmode is written here as well.
void CEffectsPage::OnScroll(PageContext& context, int code, int position) {
  HWND bar = Control(kFxPercentBar);
  int at = static_cast<int>(SendMessageW(bar, SBM_GETPOS, 0, 0));
  switch (code) {
    case SB_LINEUP:
      at -= 1;
      break;
    case SB_LINEDOWN:
      at += 1;
      break;
    case SB_PAGEUP:
      at -= kBarPage;
      break;
    case SB_PAGEDOWN:
      at += kBarPage;
      break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
      at = position;
      break;
    case SB_LEFT:
      at = kPercentMin;
      break;
    case SB_RIGHT:
      at = kPercentMax;
      break;
    default:
      return;
  }
  // Line and page steps can overshoot either end, so one clamp after the switch covers all the
  // codes.
  at = std::clamp(at, static_cast<int>(kPercentMin), static_cast<int>(kPercentMax));
  SetBar(at);
  SetPercent(at);
  context.featureRules->workingDevmode.scalePercent = static_cast<DWORD>(at);
  CheckChanged(context);
  RepaintPreview(FALSE);
}

void CEffectsPage::FillPreview(PageContext& context, PreviewDescriptor* d) {
  CFeatureRules& r = *context.featureRules;
  OemPrivateDevmode& w = r.workingDevmode;
  // Done before the descriptor is filled, because everything below reads the watermark from the
  // devmode.
  if (fRefreshWatermark) {
    // After the details dialog ended without OK the devmode follows the
    // list again.
    HWND list = Control(kFxWatermark);
    const std::u16string shown = ComboText(list, Selected(list));
    WatermarkEntry* e = fWatermarks.FindEntry(shown);
    // The shown name may have gone from the pool; the entry for no watermark then takes its place.
    // If that is missing too, the devmode stays as it is.
    if (!e) e = fWatermarks.FindEntry(fWatermarks.noneText);
    if (e) {
      OemSetFieldText(w.wmName, e->name == fWatermarks.noneText ? e->name : shown);
      OemSetFieldText(w.wmText, e->text);
      OemSetFieldText(w.wmFont, e->font);
      w.wmFontStyle = e->style;
      w.wmColor = e->colour;
      w.wmShadeLevel = e->shade;
      w.wmAngle = e->angle;
      w.wmFontSize = e->size;
    }
    SelectWatermarkOfDevmode(context);
  }
  pagekit::FillCommonPreview(*this, r, *Sheet(), context.printer, fWindow, d);
  pagekit::WorkingScope scope(r);
  bool empty = false;
  // In fit mode the preview gets the target paper's size further down, so the percentage is held
  // at 100 and the scaling isn't applied twice.
  d->scale = w.fitToOtherSize == 1 ? 100 : PercentText(&empty);
  d->firstPageOnly = Checked(Control(kFxFirstPageOnly));
  d->targetWidth = d->targetHeight = 0;
  OemPoint size{};
  if (w.fitToOtherSize == 1 &&
      PaperSize(context, PaperIdFromTargetIndex(context, Selected(Control(kFxTargetPaper))), &size))
    d->targetWidth = size.x, d->targetHeight = size.y;
  DWORD option = 0;
  d->posterOn = r.GetPosterOption(&option) ? 1 : 0;
  d->posterOption = static_cast<int32_t>(option);
  d->rotate180 = r.HasRotate180Feature() && w.rotatedOrientation != 0;
  const std::u16string name = OemFieldText(w.wmName), face = OemFieldText(w.wmFont);
  // The name and the font face are cut to 511 characters, and textLength reports the cut length,
  // so the three agree.
  std::copy_n(name.begin(), std::min<size_t>(name.size(), 511), d->watermark.text);
  std::copy_n(face.begin(), std::min<size_t>(face.size(), 511), d->watermark.fontFace);
  d->watermark.textLength = static_cast<int32_t>(std::min<size_t>(name.size(), 511));
  // Direction 0 means diagonal: the angle follows the current paper rather than the stored
  // wmAngle.
  d->watermark.angle = static_cast<int32_t>(w.wmDirection == 0 ? fWatermarks.diagonalAngle
                                                               : static_cast<LONG>(w.wmAngle));
  d->watermark.size = static_cast<int32_t>(w.wmFontSize);
  d->watermark.shadeIndex = static_cast<int32_t>(w.wmShadeLevel);
  d->watermark.style = static_cast<int32_t>(w.wmFontStyle);
  d->watermark.colourCode = static_cast<int32_t>(w.wmColor);
  d->watermark.direction = static_cast<int32_t>(w.wmDirection);
  d->noWatermark = name.empty() || name == fWatermarks.noneText;
  d->grayscale = w.printAsGray != 0;
}

void CEffectsPage::OnPaint(PageContext& context) {
  pagekit::PaintPreview(context.preview, [&](PreviewDescriptor* d) { FillPreview(context, d); });
  // Cleared after the painting call, since FillPreview reads it during that call; later paints
  // leave the devmode's watermark alone.
  fRefreshWatermark = FALSE;
}

void CEffectsPage::OnHelp(PageContext& context, HWND control, UINT command) {
  const auto& sheetDm = *static_cast<const OemPrivateDevmode*>(Sheet()->pOEMDM);
  if (command == HELP_CONTEXT) {
    pagekit::OpenHelp(control, sheetDm, HELP_CONTEXT, 15243);
    return;
  }
  HANDLE printer = Sheet()->hPrinter;
  const DWORD none = pagekit::kNoHelp;
  // Pairs of control id and help topic, ended by a pair of zeros, as the help call expects. A new
  // control needs both entries. The preview frame's id depends on the orientation, so it is looked
  // up on each call.
  const DWORD map[] = {
      353,
      none,
      355,
      15208,
      359,
      15209,
      360,
      15210,
      kFxResizeGroup,
      none,
      kFxActualSize,
      15282,
      kFxFitOnto,
      LockableTopic(printer, u"FitToOtherSizeChoice", 14063),
      kFxTargetPaper,
      14080,
      kFxScaleToFit,
      LockableTopic(printer, u"ScalePageChoice", 14075),
      kFxPercentMode,
      15052,
      kFxPercent,
      14053,
      kFxPercentBar,
      15053,
      kFxWatermarkGroup,
      none,
      kFxWatermark,
      LockableTopic(printer, u"Watermarks", 14089),
      kFxFirstPageOnly,
      LockableTopic(printer, u"WMFirstPageOnly", 14024),
      kFxEdit,
      14091,
      static_cast<DWORD>(pagekit::ShownPreviewFrame(context.featureRules->workingDevmode)),
      14060,
      kFxHelp,
      15054,
      0,
      0};
  pagekit::OpenHelp(control, sheetDm, command, reinterpret_cast<ULONG_PTR>(map));
}

INT_PTR CEffectsPage::OnMessage(PageContext& context, HWND window, UINT message, WPARAM wParam,
                                LPARAM lParam) {
  // Set ahead of the switch because the handlers use it, for instance as the page handle that
  // CheckChanged sends to the sheet.
  fWindow = window;
  CFeatureRules& r = *context.featureRules;
  switch (message) {
    case WM_INITDIALOG:
      QuickSetsPageMessage(context, window, message, wParam, lParam);
      return OnInitDialog(context);
    case WM_COMMAND: {
      const int id = LOWORD(wParam), code = HIWORD(wParam);
      if (id == kQuickSetComboId || id == kQuickSetSaveId || id == kQuickSetDeleteId) {
        // A set is saved with what the controls show; a chosen set is shown.
        if (id == kQuickSetSaveId && code == BN_CLICKED) ApplyControls(context);
        if (id == kQuickSetComboId && code == CBN_DROPDOWN) SetComboDroppedWidth(Control(id));
        QuickSetsPageMessage(context, window, message, wParam, lParam);
        if (id == kQuickSetComboId && code == CBN_SELCHANGE) {
          // A chosen quick set may change the paper and the forms on offer, so the target list is
          // rebuilt before InitControls selects in it.
          FillTargetList(context);
          InitControls(context);
          RepaintPreview(FALSE);
        }
        return TRUE;
      }
      OnCommand(context, id, code);
      return TRUE;
    }
    case WM_HSCROLL:
      if (reinterpret_cast<HWND>(lParam) == Control(kFxPercentBar))
        OnScroll(context, LOWORD(wParam), static_cast<SHORT>(HIWORD(wParam)));
      return TRUE;
    case WM_NOTIFY: {
      if (!lParam) return FALSE;
      const NMHDR& header = *reinterpret_cast<const NMHDR*>(lParam);
      // Refreshed before TabNotify deals with the apply, so that the angle matches the paper
      // chosen last.
      if (header.code == PSN_APPLY) ComputeDiagonalAngle(context);
      // Other tabs may have changed the paper, the forms or the orientation in the meantime, so
      // the angles and the list are rebuilt before the controls are loaded.
      auto activate = [&] {
        pagekit::ManualDuplexOnEntry(r);
        ComputeDiagonalAngle(context);
        UpdateDiagonalAngles(context.printer);
        FillTargetList(context);
        SyncControls(context, 0);
      };
      return TabNotify(
          context, window, wParam, lParam, kTabEffects, activate, [&] { OnLeave(context); }, TRUE);
    }
    default: {
      bool handled = false;
      return pagekit::PreviewPageMessage(
          window, message, wParam, lParam, [&] { OnPaint(context); }, [&] { RepaintPreview(); },
          [&](HWND control, UINT command) { OnHelp(context, control, command); }, &handled);
    }
  }
}

void CEffectsPage::OnLeave(PageContext& context) {
  CFeatureRules& r = *context.featureRules;
  {
    pagekit::WorkingScope scope(r);
    if (r.IsDuplexUnitInstalled() && r.IsManualDuplexAvailable()) {
      r.UpdateManualDuplexItem();
      r.UpdateManualDuplexForCustomSize();
    }
  }
  // ApplyControls reads the percentage from the text field, so a blank or too small figure is
  // corrected in the field first; otherwise a blank would be stored as the minimum.
  bool empty = false;
  int value = PercentText(&empty);
  if (empty) value = static_cast<int>(r.workingDevmode.scalePercent);
  if (value < kPercentMin) value = kPercentMin;
  SetPercent(value);
  SyncControls(context, 2);
}
