// The Finishing page: its controls over the working device mode and the
// driver's finishing features, the rules between them, the preview and
// the tab's notifications.
#include "oem/oemui/finishingpage.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "oem/oemui/featurerules.h"
#include "oem/oemui/oemmodule.h"
#include "oem/oemui/oemui.h"
#include "oem/oemui/optitems.h"
#include "oem/oemui/pages/pagekit.h"
#include "oem/oemui/printercontext.h"
#include "oem/oemui/quicksets.h"
#include "oem/shared/oemhelper.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/gdi/gdiraster.h"
#include "platform/win32/gdi/printerdc.h"
#include "platform/win32/resource/resource.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/compstui.h"
#include "platform/win32/window/controls.h"
#include "platform/win32/window/windowansi.h"

namespace {

using pagekit::Check;
using pagekit::Checked;
using pagekit::FindItem;
using pagekit::WorkingScope;

constexpr UINT kHelpLockedTopic = 15147;
// Stands for a feature the driver lacks, or for a list position that can't be worked out. It is
// negative, so it can't be mistaken for a real option index.
constexpr LONG kNone = -1;
// The controls that move in the re-layout, in the order fInitial keeps them.
constexpr int kMovable[] = {
    kFinBookletLabel, kFinBooklet,     kFinRotate,         kFinPagesPerSheet,
    kFinBorders,      kFinStapling,    kFinBothSides,      kFinFlipUp,
    kFinStraightPath, kFinSelectTiles, kFinPreserveLayout, kFinPageOrderLabel,
    kFinPageOrder,    kFinPagesLabel,  kFinStaplingGroup,  kFinRotateGroup};
// The Document Options group's members, top to bottom.
constexpr int kStack[] = {kFinStraightPath, kFinBothSides, kFinPreserveLayout, kFinFlipUp,
                          kFinBookletLabel, kFinBooklet,   kFinPagesLabel,     kFinPagesPerSheet,
                          kFinSelectTiles,  kFinBorders,   kFinPageOrderLabel, kFinPageOrder};

// Gives the control's slot in fInitial. The layout code indexes with the result unchecked, so a
// control added to kStack must be added to kMovable too; otherwise the index would be -1.
int MovableIndex(int id) {
  for (size_t i = 0; i < std::size(kMovable); ++i)
    if (kMovable[i] == id) return static_cast<int>(i);
  return -1;
}

LONG Selected(HWND combo) { return static_cast<LONG>(SendMessageW(combo, CB_GETCURSEL, 0, 0)); }
void Select(HWND combo, LONG index) {
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}
LONG Entries(HWND combo) { return static_cast<LONG>(SendMessageW(combo, CB_GETCOUNT, 0, 0)); }
void Add(HWND combo, const WCHAR* text) {
  SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
}

// Pages-per-sheet choices 1 to 6 are the list's first six entries.
LONG NUpChoiceToIndex(DWORD choice) { return choice >= 1 && choice <= 6 ? LONG(choice) - 1 : 0; }
// Anything outside the first six entries, such as a poster entry or the -1 of an empty selection,
// reads as one page a sheet.
DWORD NUpIndexToChoice(LONG index) { return index >= 0 && index < 6 ? DWORD(index) + 1 : 1; }

// Returns the driver item's current option, or kNone when there is no item for the keyword.
LONG ItemSelection(OEMCUIPPARAM* param, LPCWSTR keyword) {
  const OPTITEM* item = FindItem(param, keyword);
  return item ? item->Sel : kNone;
}

// Selects the option even where the driver's constraints mark it: the mark
// is lifted for the call and put back.
void ForcedSelection(OEMCUIPPARAM* param, LPCWSTR keyword, LONG option) {
  // A missing item or an option outside its list is ignored; without the range check pOptParam
  // would be read out of bounds.
  OPTITEM* item = FindItem(param, keyword);
  if (!item || !item->pOptType || option < 0 || option >= item->pOptType->Count) return;
  OPTPARAM& chosen = item->pOptType->pOptParam[option];
  // Keeps just the warning bit. If the option was not marked this is 0, and the final OR leaves it
  // unmarked.
  const DWORD mark = chosen.Flags & OPTPF_OVERLAY_WARNING_ICON;
  chosen.Flags &= ~OPTPF_OVERLAY_WARNING_ICON;
  SelectFeatureOption(param, keyword, option, OEMCUIP_DOCPROP);
  item->Flags |= OPTIF_CHANGED;
  chosen.Flags |= mark;
}

}  // namespace

CFinishingPage::CFinishingPage() : CPreviewTab(kTitleId, u"Finishing") {}

INT_PTR CFinishingPage::FinishingPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Messages that come before the page has its context are answered with FALSE and do not reach
  // OnMessage.
  if (!pagekit::ReadyContext(window, message, lParam)) return FALSE;
  return PageProc(window, message, wParam, lParam);
}

// Reads the list, not the device mode. A poster counts as one page, so fPoster must be current:
// call IsPosterSelected first if the selection may have moved.
int CFinishingPage::PagesChoice() const {
  if (fPoster) return 1;
  return static_cast<int>(NUpIndexToChoice(Selected(Control(kFinPagesPerSheet))));
}

// The stapling keyword goes through the rules' name lookup, so other methods ask here and don't
// spell it out.
LPCWSTR CFinishingPage::StaplingFeature(PageContext& context) const {
  return context.featureRules->FeatureName(u"Stapling");
}

// Stapling needs both the driver's feature and one of four output accessory codes.
// StaplingAvailability and StaplingRotateLayout both rely on this test, which keeps the list's
// content and its visibility in step.
bool CFinishingPage::StaplingOffered(PageContext& context) const {
  const int accessory = context.featureRules->GetOutputAccessory();
  return FindItem(context.featureRules->sheetParam, StaplingFeature(context)) &&
         (accessory == 3 || accessory == 6 || accessory == 8 || accessory == 10);
}

// Needs the driver's scaling feature, an installed duplex unit and print path level 3. Manual
// duplex alone is not enough.
bool CFinishingPage::PreserveLayoutOffered(PageContext& context) const {
  CFeatureRules& r = *context.featureRules;
  return FindItem(r.sheetParam, u"KVAutoDuplexScaling") && r.IsDuplexUnitInstalled() &&
         r.workingDevmode.printPathLevel == 3;
}

// Works out the duplex value from the controls, not from the device mode: 1 is one-sided, and the
// two-sided value depends on pages per sheet, orientation, Flip Pages Up and the booklet. Bring
// those controls and fBooklet up to date before calling it.
int CFinishingPage::DuplexMode(PageContext& context) const {
  if (!Checked(Control(kFinBothSides))) return 1;
  return DuplexModeForLayout(static_cast<DWORD>(PagesChoice()),
                             context.featureRules->workingDevmode.orientation,
                             Checked(Control(kFinFlipUp)) ? 1 : 0, fBooklet != 0);
}

// Sets fPoster, and for a poster also fPosterKind, from the pages-per-sheet selection. The poster
// entries are the last ones in that list, so a selection counts as a poster when it lies within
// the final `posters` entries. It writes nothing to the driver; ApplyPosterState does that.
BOOL CFinishingPage::IsPosterSelected(CFeatureRules& rules) {
  fPoster = FALSE;
  OEMCUIPPARAM* p = rules.sheetParam;
  LPWSTR* names = nullptr;
  DWORD posters = 0;
  if (!FindItem(p, u"KVPosterPrinting") || !FindItem(p, u"KVPosterPrintingOption") ||
      rules.workingDevmode.printPathLevel != 3 ||
      GetOptionDisplayNames(p, u"KVPosterPrintingOption", &names, &posters) != kOptionDone)
    return FALSE;
  // The names are fetched just for their count, so they are released at once.
  OemHelper().FreeStringList(reinterpret_cast<void**>(names), posters);
  const LONG entries = Entries(Control(kFinPagesPerSheet));
  const LONG selected = Selected(Control(kFinPagesPerSheet));
  // With ten entries, four of them posters, index 5 is still an ordinary choice and index 6 is the
  // first poster.
  if (selected < 0 || selected < entries - static_cast<LONG>(posters)) return FALSE;
  fPoster = TRUE;
  // Counts from the end of the list: the last three entries give 1, 2 and 3, and an earlier poster
  // entry gives 0. With ten entries, index 9 gives 9 - 10 + 4 = 3 and index 6 gives 0.
  const LONG kind = selected - entries + 4;
  fPosterKind = kind >= 1 && kind <= 3 ? static_cast<DWORD>(kind) : 0;
  return TRUE;
}

// Writes fPoster to the driver's two poster features. It trusts the flag and does not work it out
// again, so IsPosterSelected must run first, or the caller must set fPoster.
void CFinishingPage::ApplyPosterState(PageContext& context) {
  OEMCUIPPARAM* p = context.featureRules->sheetParam;
  if (!fPoster) {
    SelectFeatureOption(p, u"KVPosterPrinting", 0, OEMCUIP_DOCPROP);
    return;
  }
  SelectFeatureOption(p, u"KVPosterPrinting", 1, OEMCUIP_DOCPROP);
  OPTITEM* item = FindItem(p, u"KVPosterPrintingOption");
  if (!item || !item->pOptType) return;
  const LONG entries = Entries(Control(kFinPagesPerSheet));
  // Turns the list position into an option index by taking off the ordinary entries: with ten
  // entries and four options, index 7 is option 7 - (10 - 4) = 1.
  const LONG option = Selected(Control(kFinPagesPerSheet)) - (entries - item->pOptType->Count);
  if (option >= 0 && option < item->pOptType->Count)
    SelectFeatureOption(p, u"KVPosterPrintingOption", option, OEMCUIP_DOCPROP);
}

// Fills the lists in a fixed order, because the rest of the page reads choices by position. The
// six pages-per-sheet entries come first and the poster names last; IsPosterSelected and
// ApplyPosterState depend on that.
void CFinishingPage::FillLists(PageContext& context) {
  CFeatureRules& r = *context.featureRules;
  WCHAR text[kUiTextChars];
  auto addString = [&](HWND combo, UINT id) {
    if (!LoadResString(id, text)) text[0] = 0;  // an entry without text stays empty
    Add(combo, text);
  };
  for (UINT id = 700; id <= 703; ++id) addString(Control(kFinPageOrder), id);
  // At print path level 2 the third booklet entry is left out, so the list then holds two entries.
  for (UINT id = 763; id <= 765; ++id)
    if (id != 765 || r.workingDevmode.printPathLevel != 2) addString(Control(kFinBooklet), id);
  for (UINT id = 3300; id <= 3305; ++id) addString(Control(kFinPagesPerSheet), id);
  if (r.IsPosterPrintingAvailable()) {
    LPWSTR* names = nullptr;
    DWORD count = 0;
    if (GetOptionDisplayNames(r.sheetParam, u"KVPosterPrintingOption", &names, &count) ==
        kOptionDone) {
      for (DWORD i = 0; i < count; ++i) Add(Control(kFinPagesPerSheet), names[i]);
      OemHelper().FreeStringList(reinterpret_cast<void**>(names), count);
    }
  }
}

// Decides whether stapling can be used and refills its list from the driver. It runs before
// ShowSettings, both when the page opens and when the tab's settings are shown again.
void CFinishingPage::StaplingAvailability(PageContext& context) {
  CFeatureRules& r = *context.featureRules;
  HWND list = Control(kFinStapling);
  if (!FindItem(r.sheetParam, StaplingFeature(context))) {
    EnableWindow(list, FALSE);
    return;
  }
  if (StaplingOffered(context)) {
    EnableWindow(list, TRUE);
    SendMessageW(list, CB_RESETCONTENT, 0, 0);
    r.SyncFeatureControl(0, StaplingFeature(context), list, nullptr, OEMCUIP_DOCPROP, kSyncRefill,
                         FALSE, 0, nullptr);
  } else {
    // With no suitable accessory the driver feature goes back to its first option, so an earlier
    // staple choice does not stay in force behind a disabled list.
    SelectFeatureOption(r.sheetParam, StaplingFeature(context), 0, OEMCUIP_DOCPROP);
    EnableWindow(list, FALSE);
  }
  fStaplingIndex = Selected(list);
}

// Draws the two-sided controls from the device mode. A handler that has just changed the check box
// must store w.duplex first, or this puts the old state back.
void CFinishingPage::BothSidesState(PageContext& context) {
  const OemPrivateDevmode& w = context.featureRules->workingDevmode;
  const bool both = w.duplex != 1;
  Check(Control(kFinBothSides), both);
  EnableWindow(Control(kFinFlipUp), both);
  Check(Control(kFinFlipUp), both && w.flipPagesUp != 0);
  EnableWindow(Control(kFinBookletLabel), both);
  EnableWindow(Control(kFinBooklet), both);
}

// Shows fBooklet and what follows from it. The booklet list is set first because PagesDependents
// reads that list and not fBooklet.
void CFinishingPage::BookletState(PageContext& context) {
  const OemPrivateDevmode& w = context.featureRules->workingDevmode;
  Select(Control(kFinBooklet), fBooklet);
  PagesDependents(context);
  if (fBooklet) {
    // A booklet decides the flip itself: the box is checked for any orientation other than 1 and
    // locked, so the user can't contradict it.
    Check(Control(kFinFlipUp), w.orientation != 1);
    EnableWindow(Control(kFinFlipUp), FALSE);
  } else {
    // Without a booklet the box returns to the flip stored in the device mode, and can be used
    // when printing is two-sided.
    EnableWindow(Control(kFinFlipUp), w.duplex != 1);
    Check(Control(kFinFlipUp), w.duplex != 1 && w.flipPagesUp != 0);
  }
}

void CFinishingPage::PagesDependents(PageContext& context) {
  (void)context;
  // One page a sheet, or a booklet, has no order and no borders.
  const bool plain = PagesChoice() == 1 || Selected(Control(kFinBooklet)) > 0;
  // Just the controls are reset here. The device mode keeps its order and borders until
  // ApplySettings reads these controls.
  if (plain) {
    Select(Control(kFinPageOrder), 0);
    Check(Control(kFinBorders), false);
  }
  EnableWindow(Control(kFinPageOrder), !plain);
  EnableWindow(Control(kFinPageOrderLabel), !plain);
  EnableWindow(Control(kFinBorders), !plain);
}

// Brings the duplex controls in line with the device mode and the installed hardware. BookletState
// comes after BothSidesState because a booklet overrides the Flip Pages Up state set there.
void CFinishingPage::DuplexState(PageContext& context) {
  CFeatureRules& r = *context.featureRules;
  OemPrivateDevmode& w = r.workingDevmode;
  if (r.IsDuplexUnitInstalled() || r.IsManualDuplexAvailable()) BothSidesState(context);
  EnableWindow(Control(kFinStraightPath), TRUE);
  Check(Control(kFinStraightPath), w.straightPaperPath != 0);
  BookletState(context);
  r.UpdateManualDuplexItem();
  // The checks below concern the duplex unit and the paper it can take, so without a unit there is
  // nothing more to decide.
  if (!r.IsDuplexUnitInstalled()) return;
  // Where manual duplex is available the box stays usable, since a size the unit can't turn can
  // still be printed on both sides by hand.
  if (r.IsManualDuplexAvailable()) {
    r.UpdateManualDuplexForCustomSize();
    EnableWindow(Control(kFinBothSides), TRUE);
  } else if (FindItem(r.sheetParam, u"KVCustomDUplexableRange") &&
             !r.Setting(u"KVCustomDUplexableRange").empty() && r.CheckCustomSizeDuplexable() == 2) {
    // Result 2 from the custom size check rules out two-sided printing here: the driver's duplex
    // option is put back to 0 if it was on, and the box is cleared and locked.
    OPTITEM* duplex = nullptr;
    if (FindOptItemByDMPubId(r.sheetParam, DMPUB_DUPLEX, -1, &duplex) == kOptionDone &&
        duplex->Sel != 0)
      ForceSelectOptionByDMPubId(r.sheetParam, DMPUB_DUPLEX, -1, 0);
    Check(Control(kFinBothSides), false);
    EnableWindow(Control(kFinBothSides), FALSE);
  } else {
    EnableWindow(Control(kFinBothSides), TRUE);
  }
}

// Shows the driver's current scaling choice. One-sided printing without a booklet, or manual
// duplex, leaves nothing to preserve, so the box is then cleared and disabled.
void CFinishingPage::PreserveLayoutState(PageContext& context) {
  if (!PreserveLayoutOffered(context)) return;
  const OemPrivateDevmode& w = context.featureRules->workingDevmode;
  HWND box = Control(kFinPreserveLayout);
  if ((w.duplex == 1 && !fBooklet) || w.manualDuplex == 1) {
    EnableWindow(box, FALSE);
    Check(box, false);
    return;
  }
  EnableWindow(box, TRUE);
  fPreserveLayout =
      KvNameEquals(context.featureRules->Setting(u"KVAutoDuplexScaling"), u"TRUE") ? TRUE : FALSE;
  Check(box, fPreserveLayout);
}

// Stores the check box in the driver, under the same conditions that enable it in
// PreserveLayoutState.
void CFinishingPage::ApplyPreserveLayout(PageContext& context) {
  if (!PreserveLayoutOffered(context)) return;
  CFeatureRules& r = *context.featureRules;
  const OemPrivateDevmode& w = r.workingDevmode;
  fPreserveLayout = Checked(Control(kFinPreserveLayout)) ? TRUE : FALSE;
  if ((w.duplex != 1 || fBooklet) && w.manualDuplex != 1) {
    // The two features are set as opposites: preserving the layout turns scaling on and symmetric
    // margins off, and the reverse otherwise.
    SelectFeatureOption(r.sheetParam, u"KVAutoDuplexScaling", fPreserveLayout ? 1 : 0,
                        OEMCUIP_DOCPROP);
    SelectFeatureOption(r.sheetParam, u"KVSymmetricMargins", fPreserveLayout ? 0 : 1,
                        OEMCUIP_DOCPROP);
  } else {
    // Where the box does not apply, scaling is turned off and the margins feature keeps its
    // setting.
    SelectFeatureOption(r.sheetParam, u"KVAutoDuplexScaling", 0, OEMCUIP_DOCPROP);
  }
}

// Chooses between the plain and the "(Manually)" caption. A unit without manual duplex gets the
// plain one, manual duplex without a unit gets the other, and with both it depends on the job.
// With neither, the caption is left alone, since Layout hides the box.
void CFinishingPage::BothSidesLabel(PageContext& context) {
  CFeatureRules& r = *context.featureRules;
  const OemPrivateDevmode& w = r.workingDevmode;
  HWND box = Control(kFinBothSides);
  const bool manual = r.IsManualDuplexAvailable() != 0;
  bool manually = false;
  if (r.IsDuplexUnitInstalled()) {
    if (!manual) {
      SetControlResText(3000, box, u"&Print On Both Sides");
      return;
    }
    OPTITEM* duplex = nullptr;
    // Options 1 and 2 of the driver's duplex item are its two-sided ones. A constraint mark on
    // either means the unit can't be counted on, so the caption changes to manual.
    bool marked = false;
    if (FindOptItemByDMPubId(r.sheetParam, DMPUB_DUPLEX, -1, &duplex) == kOptionDone &&
        duplex->pOptType)
      for (WORD j = 1; j <= 2 && j < duplex->pOptType->Count; ++j)
        marked = marked || (duplex->pOptType->pOptParam[j].Flags & OPTPF_OVERLAY_WARNING_ICON);
    // Each of these sends the job past the unit: manual duplex already in use, the straight paper
    // path, a custom size with check result 2, or a marked two-sided option.
    manually = w.manualDuplex == 1 || w.straightPaperPath == 1 ||
               r.CheckCustomSizeDuplexable() == 2 || marked;
    SetControlResText(manually ? 3003 : 3000, box,
                      manually ? u"&Print On Both Sides (Manually)" : u"&Print On Both Sides");
  } else if (manual) {
    SetControlResText(3003, box, u"&Print On Both Sides (Manually)");
  }
}

// Hides the Document Options controls that do not apply and closes the gaps by stacking the rest
// from the top. Positions come from fInitial and not from the current windows, so repeated calls
// give the same result and controls do not drift.
void CFinishingPage::Layout(PageContext& context) {
  CFeatureRules& r = *context.featureRules;
  const DWORD level = r.workingDevmode.printPathLevel;
  const bool twoSided = r.IsDuplexUnitInstalled() || r.IsManualDuplexAvailable();
  const bool pages = level != 1;
  const bool tiles = pages && r.IsPosterPrintingAvailable() &&
                     FindItem(r.sheetParam, u"KVTilingSelection") != nullptr;
  // Borders and page order need print path level 3, while pages per sheet needs any level but 1.
  const bool order = level == 3 && pages;
  auto shown = [&](int id) {
    switch (id) {
      case kFinStraightPath:
        return FindItem(r.sheetParam, u"KVStraightPaperPath") != nullptr && level != 1;
      case kFinBothSides:
      case kFinFlipUp:
        return twoSided;
      case kFinPreserveLayout:
        return twoSided && PreserveLayoutOffered(context);
      case kFinBookletLabel:
      case kFinBooklet:
        return r.BookletAllowed() && twoSided && level != 1;
      case kFinPagesLabel:
      case kFinPagesPerSheet:
        return pages;
      case kFinSelectTiles:
        return tiles;
      default:  // borders and page order
        return order;
    }
  };
  // The stack starts where the first control stood in the template, even when that control is
  // hidden.
  LONG top = fInitial[MovableIndex(kFinStraightPath)].top;
  bool any = false;
  for (int id : kStack) {
    HWND control = Control(id);
    const bool show = shown(id);
    ShowWindow(control, show ? SW_SHOW : SW_HIDE);
    if (!show) continue;
    const RECT& at = fInitial[MovableIndex(id)];
    SetWindowPos(control, nullptr, at.left, top, at.right - at.left, at.bottom - at.top,
                 SWP_NOZORDER);
    // Hidden controls don't reach this step and so take no space. A control at 20 with height 10
    // puts the next shown one at 20 + 10 + 4 = 34.
    top += (at.bottom - at.top) + 4;
    any = true;
  }
  // With no member left to show, the group frame goes too, so no empty box remains.
  ShowWindow(Control(kFinDocumentGroup), any ? SW_SHOW : SW_HIDE);
}

// Shows or hides the rotate and stapling groups, then places stapling according to whether rotate
// is there. Hidden controls are disabled as well.
void CFinishingPage::StaplingRotateLayout(PageContext& context) {
  CFeatureRules& r = *context.featureRules;
  const bool rotate = r.HasRotate180Feature() != 0;
  for (int id : {kFinRotateGroup, kFinRotate}) {
    ShowWindow(Control(id), rotate ? SW_SHOW : SW_HIDE);
    if (!rotate) EnableWindow(Control(id), FALSE);
  }
  const bool staple = StaplingOffered(context);
  for (int id : {kFinStaplingGroup, kFinStapling}) {
    ShowWindow(Control(id), staple ? SW_SHOW : SW_HIDE);
    if (!staple) EnableWindow(Control(id), FALSE);
  }
  if (!staple) return;
  const RECT& rotateGroup = fInitial[MovableIndex(kFinRotateGroup)];
  const RECT& group = fInitial[MovableIndex(kFinStaplingGroup)];
  const RECT& list = fInitial[MovableIndex(kFinStapling)];
  const LONG height = group.bottom - group.top;
  // Stapling sits 4 units above the rotate group, or takes over that group's bottom edge when
  // rotate is hidden.
  const LONG bottom = rotate ? rotateGroup.top - 4 : rotateGroup.bottom;
  SetWindowPos(Control(kFinStaplingGroup), nullptr, group.left, bottom - height,
               group.right - group.left, height, SWP_NOZORDER);
  // Puts the list 8 units above the middle of its group. With a bottom of 196 and a height of 40
  // the group starts at 156 and the list at 156 + 20 - 8 = 168.
  SetWindowPos(Control(kFinStapling), nullptr, list.left, bottom - height + height / 2 - 8,
               list.right - list.left, list.bottom - list.top, SWP_NOZORDER);
}

// Loads the whole page from the working device mode and the driver. The pages list, fPoster and
// fBooklet are settled first, because the state methods called after them read those and not the
// device mode.
void CFinishingPage::ShowSettings(PageContext& context) {
  CFeatureRules& r = *context.featureRules;
  WorkingScope scope(r);
  OemPrivateDevmode& w = r.workingDevmode;
  Check(Control(kFinBorders), w.nupBorders != 0);
  Select(Control(kFinPageOrder), static_cast<LONG>(w.nupPageOrder));
  if (r.HasRotate180Feature()) Check(Control(kFinRotate), w.rotatedOrientation != 0);
  r.SyncFeatureControl(0, StaplingFeature(context), Control(kFinStapling), nullptr, OEMCUIP_DOCPROP,
                       kSyncShow, FALSE, 0, nullptr);
  fStaplingIndex = Selected(Control(kFinStapling));
  // Pages per sheet, or the poster entry when poster printing reads on.
  HWND pages = Control(kFinPagesPerSheet);
  // The ordinary choice is selected first and stands unless the poster test below replaces it.
  Select(pages, NUpChoiceToIndex(w.nupChoice));
  fPoster = FALSE;
  OPTITEM* option = FindItem(r.sheetParam, u"KVPosterPrintingOption");
  if (FindItem(r.sheetParam, u"KVPosterPrinting") && option && option->pOptType &&
      KvNameEquals(r.Setting(u"KVPosterPrinting"), u"TRUE") && w.printPathLevel == 3 &&
      w.nupChoice == 1) {
    // Poster entries end the list, so the option is found from the end: ten entries, four options
    // and option 1 give index 10 - 4 + 1 = 7. IsPosterSelected then derives fPoster and
    // fPosterKind from that selection.
    Select(pages, Entries(pages) - option->pOptType->Count + option->Sel);
    IsPosterSelected(r);
  }
  fBooklet = static_cast<LONG>(w.booklet);
  // The rules object keeps its own copy of the booklet state, so every change to fBooklet in this
  // class is followed by an update here or in OnCommand.
  r.bookletMark = fBooklet;
  PreserveLayoutState(context);
  DuplexState(context);
  PagesDependents(context);
  Layout(context);
  BothSidesLabel(context);
  StaplingRotateLayout(context);
  // Posters share the pages-per-sheet list, so the label mentions them when they are on offer.
  if (r.IsPosterPrintingAvailable())
    SetControlResText(3091, Control(kFinPagesLabel), u"&Pages per Sheet and Posters");
  else
    SetControlResText(815, Control(kFinPagesLabel), u"&Pages per Sheet");
}

// Prepares the page once: captions, template positions, list contents, the opening state for
// CheckChanged, and then the current settings. ShowSettings selects entries by position, so the
// lists must be filled before it runs.
BOOL CFinishingPage::OnInitDialog(PageContext& context) {
  CFeatureRules& r = *context.featureRules;
  WorkingScope scope(r);
  SetControlResText(814, Control(kFinDocumentGroup), u"Document Options");
  SetControlResText(3430, Control(kFinPreserveLayout), u"Preserve Lay&out");
  SetControlResText(3001, Control(kFinFlipUp), u"&Flip Pages Up");
  SetControlResText(818, Control(kFinBookletLabel), u"Booklet Printing:");
  SetControlResText(3324, Control(kFinSelectTiles), u"Select Tiles");
  SetControlResText(816, Control(kFinBorders), u"Print Page &Borders");
  SetControlResText(817, Control(kFinPageOrderLabel), u"Page Order");
  SetControlResText(898, Control(kFinStaplingGroup), u"Stapling Options");
  SetControlResText(3037, Control(kFinRotateGroup), u"Rotate");
  SetControlResText(819, Control(kFinRotate), u"&Rotate by 180 degrees");
  SetControlResText(797, Control(kFinHelp), u"&Help");
  if (const OPTITEM* straight = FindItem(r.sheetParam, u"KVStraightPaperPath"))
    SetWindowTextW(Control(kFinStraightPath), straight->pName);
  // The positions must be taken before ShowSettings, whose layout moves the controls; later ones
  // would spoil each re-layout.
  for (int id : kMovable) {
    int width = 0, height = 0;
    GetControlRect(fWindow, Control(id), &fInitial[MovableIndex(id)], &width, &height);
  }
  // The mark belongs to the sheet's shared rules, so once the version has been added to the title
  // it is not added again.
  if (!r.sheetTitleMarked) r.sheetTitleMarked = r.AppendVersionToTitle(fWindow) ? 1 : 0;
  FillLists(context);
  StaplingAvailability(context);
  // What the sheet opened with, for the change check.
  fSheetOpenPoster = ItemSelection(r.sheetParam, u"KVPosterPrinting");
  // A feature the driver lacks is remembered as kNone.
  fSheetOpenPosterOption = ItemSelection(r.sheetParam, u"KVPosterPrintingOption");
  fSheetOpenStapling = ItemSelection(r.sheetParam, StaplingFeature(context));
  fSheetOpenPreserve = ItemSelection(r.sheetParam, u"KVAutoDuplexScaling");
  ShowSettings(context);
  HANDLE printer = Sheet()->hPrinter;
  // Just the success of the call matters here; the bytes read into probe are not used.
  DWORD type = 0, needed = 0;
  BYTE probe[8];
  if (printer &&
      GetPrinterDataW(printer, const_cast<LPWSTR>(u"CFXExist"), &type, probe, sizeof probe,
                      &needed) == ERROR_SUCCESS &&
      (r.IsDuplexUnitInstalled() || r.IsManualDuplexAvailable()) &&
      IsSettingLocked(printer, u"CFXLockData\\Printing", u"Duplex", nullptr)) {
    // This has to follow ShowSettings, which enables both boxes from the device mode and would
    // undo the lock.
    EnableWindow(Control(kFinBothSides), FALSE);
    EnableWindow(Control(kFinFlipUp), FALSE);
  }
  // The tiles button makes sense for a poster alone, so it follows the current selection.
  EnableWindow(Control(kFinSelectTiles), IsPosterSelected(r));
  // Without a tiling feature the button is not shown and the user can't pick tiles, so every tile
  // is marked for printing.
  if (!FindItem(r.sheetParam, u"KVTilingSelection") && r.IsPosterPrintingAvailable())
    std::fill(std::begin(r.workingDevmode.posterTiles), std::end(r.workingDevmode.posterTiles), 1u);
  return TRUE;
}

void CFinishingPage::FormToLetter(PageContext& context) {
  pagekit::SelectLetterForm(context.featureRules->sheetParam);
}

// Applies one control's change to the working device mode and then to the controls that depend on
// it. Branches that fall through share the change check and the preview repaint at the end; an
// unknown command returns FALSE.
BOOL CFinishingPage::OnCommand(PageContext& context, int id, int code) {
  CFeatureRules& r = *context.featureRules;
  WorkingScope scope(r);
  OemPrivateDevmode& w = r.workingDevmode;
  OEMCUIPPARAM* p = r.sheetParam;
  bool changed = true;
  const bool clicked = code == BN_CLICKED, chosen = code == CBN_SELCHANGE;
  if (id == kFinBorders && clicked) {
    w.nupBorders = Checked(Control(id));
  } else if (id == kFinRotate && clicked) {
    w.rotatedOrientation = Checked(Control(id));
  } else if (id == kFinPageOrder && chosen) {
    // An empty selection reads as -1, which would become a huge value in a DWORD, so it is raised
    // to 0.
    w.nupPageOrder = static_cast<DWORD>(std::max<LONG>(0, Selected(Control(id))));
  } else if (id == kFinFlipUp && clicked) {
    w.flipPagesUp = Checked(Control(id));
    // The two-sided value depends on the flip, so it is worked out again from the boxes.
    w.duplex = static_cast<SHORT>(DuplexMode(context));
  } else if (id == kFinStraightPath && clicked) {
    w.straightPaperPath = Checked(Control(id));
    ForcedSelection(p, u"KVStraightPaperPath", w.straightPaperPath ? 1 : 0);
    r.UpdateManualDuplexItem();
    // The straight path is one of the reasons for manual duplex, so the caption may have to change
    // with it.
    BothSidesLabel(context);
  } else if (id == kFinPreserveLayout && clicked) {
    // Returns early because the preview descriptor has no field for this setting and a repaint
    // would show nothing new.
    ApplyPreserveLayout(context);
    CheckChanged(fWindow, context);
    return TRUE;
  } else if (id == kFinBothSides && clicked) {
    if (Checked(Control(id))) {
      w.duplex = static_cast<SHORT>(DuplexMode(context));
      // A poster and two-sided printing exclude each other, so the list goes back to one page and
      // the driver's poster feature is turned off. The duplex value above stays right, since a
      // poster and the first entry both count as one page.
      if (IsPosterSelected(r)) {
        fPoster = FALSE;
        EnableWindow(Control(kFinSelectTiles), FALSE);
        Select(Control(kFinPagesPerSheet), 0);
        ApplyPosterState(context);
      }
      // With gray printing on, BlackOnly and PhotoCopy are replaced by the high quality option
      // when two-sided printing is chosen.
      const std::u16string grey = r.Setting(r.FeatureName(u"KVPrintInGrayScale"));
      if (w.printAsGray && (KvNameEquals(grey, u"BlackOnly") || KvNameEquals(grey, u"PhotoCopy")))
        r.SelectHighQualityOption(r.FeatureName(u"KVPrintInGrayScale"));
    } else {
      w.duplex = 1;
      // A booklet can't be printed on one side, so clearing the box ends it and returns to one
      // page a sheet.
      if (fBooklet) {
        fBooklet = 0;
        Select(Control(kFinPagesPerSheet), 0);
        w.nupChoice = 1;
        // The fit flags set for the booklet are cleared, except for paper that is too large, which
        // keeps its fit to another size.
        if (!r.IsPaperTooLarge(context.printer)) w.fitToOtherSize = 0, w.scaleToFit = 0;
      }
      Select(Control(kFinBooklet), fBooklet);
    }
    // Banner and borderless forms give way to Letter whenever this box is clicked, whether it is
    // turned on or off.
    if (r.IsBannerPaperSelected() || r.IsBorderlessPaperSelected()) FormToLetter(context);
    w.booklet = static_cast<DWORD>(fBooklet);
    r.bookletMark = fBooklet;
    // From here on the controls are redrawn from w.duplex and fBooklet, so both must be final by
    // now.
    BothSidesState(context);
    r.UpdateManualDuplexItem();
    r.UpdateManualDuplexForCustomSize();
    BothSidesLabel(context);
    PreserveLayoutState(context);
  } else if (id == kFinBooklet && chosen) {
    // Taken before w.booklet is overwritten. Choosing "off" when no booklet was on must not reset
    // the user's pages per sheet.
    const bool wasOn = w.booklet != 0;
    fBooklet = std::max<LONG>(0, Selected(Control(id)));
    if (fBooklet) {
      // A booklet puts two pages on each side of a sheet, which is index 1 in the pages list.
      Select(Control(kFinPagesPerSheet), NUpChoiceToIndex(2));
      fPoster = FALSE;
      w.nupChoice = 2;
      // A booklet scales its pages to fit at 100 percent and has no back cover. ApplySettings sets
      // the same values again.
      w.scaleToFit = 1, w.fitToOtherSize = 1, w.scalePercent = 100, w.backCover = 0;
    } else {
      if (wasOn) Select(Control(kFinPagesPerSheet), 0), w.nupChoice = 1;
      if (!r.IsPaperTooLarge(context.printer)) w.fitToOtherSize = 0, w.scaleToFit = 0;
    }
    r.bookletMark = fBooklet;
    // BookletState sets the Flip Pages Up box, which DuplexMode reads below, so the duplex value
    // has to be worked out last.
    BookletState(context);
    PreserveLayoutState(context);
    w.booklet = static_cast<DWORD>(fBooklet);
    w.duplex = static_cast<SHORT>(DuplexMode(context));
  } else if (id == kFinPagesPerSheet && chosen) {
    DWORD choice;
    // This call also sets fPoster, which ApplyPosterState and the form check below use.
    if (!IsPosterSelected(r)) {
      choice = NUpIndexToChoice(Selected(Control(id)));
      EnableWindow(Control(kFinSelectTiles), FALSE);
    } else {
      // A poster is made from one page, so the choice is 1, and borders, fit to another size,
      // scaling and two-sided printing are turned off.
      choice = 1;
      w.nupBorders = 0, w.fitToOtherSize = 0, w.scalePercent = 100;
      if (w.duplex != 1) {
        Check(Control(kFinBothSides), false);
        w.duplex = 1;
        r.UpdateManualDuplexItem();
      }
      WCHAR none[kUiTextChars];
      // If the string resource can't be loaded, a built-in text takes its place so that the next
      // call has a valid string.
      if (!LoadResString(kIdsNone, none)) std::memcpy(none, u" [none]", sizeof u" [none]");
      r.DisablePosterPrinting(TRUE, none, nullptr);
      EnableWindow(Control(kFinSelectTiles), TRUE);
    }
    if (r.IsPosterPrintingAvailable()) ApplyPosterState(context);
    // A booklet needs exactly two pages a sheet, so any other choice, posters included, ends it.
    if (choice != 2 && fBooklet) {
      fBooklet = 0;
      r.bookletMark = 0;
      w.booklet = 0;
      Select(Control(kFinBooklet), 0);
      EnableWindow(Control(kFinFlipUp), TRUE);
    }
    // Several pages on a sheet, or a poster, can't be combined with too large, banner or
    // borderless paper, so the form becomes Letter. Scaling is reset whatever the paper; choosing
    // 4 on A4 keeps A4 but returns to 100 percent.
    if (choice != 1 || fPoster) {
      if (r.IsPaperTooLarge(context.printer) || r.IsBannerPaperSelected() ||
          r.IsBorderlessPaperSelected())
        FormToLetter(context);
      w.fitToOtherSize = 0, w.scalePercent = 100;
    }
    BothSidesState(context);
    PreserveLayoutState(context);
    PagesDependents(context);
    w.nupChoice = choice;
    // Follows the booklet reset above, since DuplexMode also takes fBooklet into account.
    w.duplex = static_cast<SHORT>(DuplexMode(context));
  } else if (id == kFinStapling && chosen) {
    fStaplingIndex = Selected(Control(id));
    r.SyncFeatureControl(0, StaplingFeature(context), Control(id), nullptr, OEMCUIP_DOCPROP,
                         kSyncApply, FALSE, 0, nullptr);
  } else if ((id == kPreviewPortraitFrame || id == kPreviewLandscapeFrame) && clicked) {
    // A click on the preview switches the orientation: 2 gives option 0 and so orientation 1, and
    // anything else gives option 1 and so orientation 2.
    const LONG option = w.orientation == 2 ? 0 : 1;
    w.orientation = static_cast<SHORT>(option + 1);
    OPTITEM* mirror = nullptr;
    // The orientation is also held in an item of the plug-in's own list, which has to agree with
    // the driver's feature set just below.
    if (FindOemOptItemByDMPubId(p, 103, &mirror) == kOptionDone) {
      mirror->Sel = option;
      mirror->Flags |= OPTIF_CHANGED;
    }
    SelectOptionByDMPubId(p, DMPUB_ORIENTATION, -1, option);
    // In a booklet the Flip Pages Up box follows the orientation, so it is drawn again.
    BookletState(context);
  } else if (id == kFinHelp && clicked) {
    const std::u16string file = OemFieldText(w.helpFile);
    const std::string name = KvToUtf8(file);
    WinHelpA(Control(kFinHelp), name.c_str(), HELP_CONTEXT, 15243);
    return TRUE;
  } else if (id == kFinSelectTiles && clicked) {
    // Refreshes fPosterKind, which tells the dialog the size of the poster grid.
    IsPosterSelected(r);
    if (fTiling.Open(fWindow, &w, static_cast<const OemPrivateDevmode*>(Sheet()->pOEMDM),
                     fPosterKind) == IDOK)
      CheckChanged(fWindow, context);
    return TRUE;
  } else {
    changed = false;
  }
  if (!changed) return FALSE;
  CheckChanged(fWindow, context);
  RepaintPreview();
  return TRUE;
}

// Compares the page with the state the sheet opened with, tells the property sheet whether there
// is something to apply, and updates the Quick Set controls. Plain settings are compared with the
// sheet's device mode, driver features with the options saved in OnInitDialog.
BOOL CFinishingPage::CheckChanged(HWND window, PageContext& context) {
  CFeatureRules& r = *context.featureRules;
  const OemPrivateDevmode& w = r.workingDevmode;
  const auto& s = *static_cast<const OemPrivateDevmode*>(Sheet()->pOEMDM);
  // Borders and page order count when there is more than one page a sheet; with one page they have
  // no effect on the job.
  bool changed =
      w.nupChoice != s.nupChoice ||
      (w.nupChoice != 1 && (w.nupBorders != s.nupBorders || w.nupPageOrder != s.nupPageOrder)) ||
      (r.HasRotate180Feature() && w.rotatedOrientation != s.rotatedOrientation) ||
      w.duplex != s.duplex || w.flipPagesUp != s.flipPagesUp ||
      w.straightPaperPath != s.straightPaperPath || w.booklet != s.booklet ||
      w.orientation != s.orientation;
  LONG differs = 0;
  if (r.SyncFeatureControl(0, StaplingFeature(context), Control(kFinStapling), &differs,
                           OEMCUIP_DOCPROP, kSyncCompare, FALSE, fSheetOpenStapling,
                           nullptr) == kOptionDone &&
      differs == 1)
    changed = true;
  // A negative opening value means the feature was missing then, so there is nothing to compare
  // with.
  if (FindItem(r.sheetParam, u"KVAutoDuplexScaling") && fSheetOpenPreserve >= 0 &&
      PreserveLayoutOffered(context) && fPreserveLayout != (fSheetOpenPreserve == 1))
    changed = true;
  if (r.IsPosterPrintingAvailable()) {
    const OPTITEM* option = FindItem(r.sheetParam, u"KVPosterPrintingOption");
    const LONG entries = Entries(Control(kFinPagesPerSheet));
    const LONG shown = option && option->pOptType ? Selected(Control(kFinPagesPerSheet)) -
                                                        (entries - option->pOptType->Count)
                                                  : kNone;
    // The poster option matters while a poster is selected. With posters off, a difference in the
    // option is no change.
    if ((fPoster ? 1 : 0) != fSheetOpenPoster || (fPoster && shown != fSheetOpenPosterOption))
      changed = true;
  }
  if (fTiling.fTilesChanged) changed = true, fTiling.fTilesChanged = FALSE;
  // A Quick Set chosen since the last apply keeps the sheet changed.
  const bool quickSetChanged = context.ui && context.ui->QuickSets().sheetNotified;
  SendMessageW(GetParent(window), changed || quickSetChanged ? PSM_CHANGED : PSM_UNCHANGED,
               reinterpret_cast<WPARAM>(window), 0);
  if (context.ui) {
    CQuickSets& q = context.ui->QuickSets();
    // Kind 0 is a grid of 2 tiles a side and kind 3 a grid of 5. It is set before CheckTabSettings
    // is called.
    q.posterGridSide = 2 + static_cast<int>(fPosterKind);
    q.CheckTabSettings(r.workingDevmode, Control(kQuickSetComboId), Control(kQuickSetSaveId),
                       Control(kQuickSetDeleteId), kQuickSetGroupFinishing);
  }
  // The result covers this page's own settings; a pending Quick Set affects the message to the
  // sheet but not this value.
  return changed ? TRUE : FALSE;
}

// Writes the controls to the working device mode and the driver's features. Order matters: the
// booklet values come after the pages list has been read and replace what it gave, and stapling is
// applied before the staple position is worked out.
void CFinishingPage::ApplySettings(HWND window, PageContext& context) {
  (void)window;
  CFeatureRules& r = *context.featureRules;
  WorkingScope scope(r);
  OemPrivateDevmode& w = r.workingDevmode;
  OEMCUIPPARAM* p = r.sheetParam;
  w.nupBorders = Checked(Control(kFinBorders));
  w.nupPageOrder = static_cast<DWORD>(std::max<LONG>(0, Selected(Control(kFinPageOrder))));
  // With one page a sheet the selection may still be a poster, so fPoster is refreshed. Otherwise
  // the number of pages is taken from the list.
  if (w.nupChoice == 1) {
    if (IsPosterSelected(r)) ApplyPosterState(context);
  } else {
    w.nupChoice = NUpIndexToChoice(Selected(Control(kFinPagesPerSheet)));
  }
  // Runs for every choice, so that the driver's poster feature is switched off when no poster is
  // selected.
  ApplyPosterState(context);
  r.CheckTargetPaperSize(&w);
  if (r.SyncFeatureControl(0, StaplingFeature(context), Control(kFinStapling), nullptr,
                           OEMCUIP_DOCPROP, kSyncApply, FALSE, 0, nullptr) == kOptionDone &&
      Selected(Control(kFinStapling)) > 0) {
    // A staple choice past the first entry sends the output to the first bin option.
    SelectFeatureOption(p, u"OutputBin", 0, OEMCUIP_DOCPROP);
    r.IsOutputFaceUp();
  }
  w.flipPagesUp = Checked(Control(kFinFlipUp));
  w.straightPaperPath = Checked(Control(kFinStraightPath));
  w.duplex = static_cast<SHORT>(DuplexMode(context));
  if (r.IsManualDuplexAvailable()) {
    r.UpdateManualDuplexItem();
    r.UpdateManualDuplexForCustomSize();
  } else {
    // The device mode counts from 1 and the driver's options from 0: 1 becomes option 0, 2 becomes
    // 1 and 3 becomes 2.
    ForceSelectOptionByDMPubId(p, DMPUB_DUPLEX, -1, w.duplex == 2 ? 1 : w.duplex == 3 ? 2 : 0);
  }
  ForcedSelection(p, u"KVStraightPaperPath", w.straightPaperPath ? 1 : 0);
  w.booklet = static_cast<DWORD>(fBooklet);
  // The booklet's fixed values go in last, so they win over the pages and scaling stored before.
  if (fBooklet)
    w.nupChoice = 2, w.scalePercent = 100, w.scaleToFit = 1, w.backCover = 0, w.fitToOtherSize = 1;
  const bool rotateFeature = r.HasRotate180Feature() != 0;
  if (rotateFeature) w.rotatedOrientation = Checked(Control(kFinRotate));
  bool writeRotate = true;
  if ((w.pdlType == 1 || w.pdlType == 2) &&
      !KvNameEquals(r.Setting(StaplingFeature(context)), u"NONE") &&
      FindItem(p, u"KVStaplingOpposed")) {
    // With 2 or 4 pages a sheet the staple goes to the opposed position, provided the public
    // device mode's orientation is 1 or 2.
    const bool across = w.nupChoice == 2 || w.nupChoice == 4;
    const SHORT orientation = Sheet()->pPublicDM ? Sheet()->pPublicDM->dmOrientation : 0;
    const bool opposed = across && (orientation == 1 || orientation == 2);
    SelectFeatureOption(p, u"KVStaplingOpposed", opposed ? 1 : 0, OEMCUIP_DOCPROP);
    // For pdlType 2 the opposed staple is set whatever the orientation, and the rotate feature is
    // not written to the driver. Two pages a sheet thus give option 1 and no rotation, even if the
    // rotate box is checked.
    if (w.pdlType == 2 && across) {
      SelectFeatureOption(p, u"KVStaplingOpposed", 1, OEMCUIP_DOCPROP);
      writeRotate = false;
    }
  }
  if (writeRotate && rotateFeature)
    r.SyncFeatureControl(0, u"KVOrientRotate180", Control(kFinRotate), nullptr, OEMCUIP_DOCPROP,
                         kSyncApply, TRUE, 0, nullptr);
  fStaplingIndex = Selected(Control(kFinStapling));
  // Goes to the sheet's own device mode, not the working copy used above.
  static_cast<OemPrivateDevmode*>(Sheet()->pOEMDM)->startTab = kTitleId;
}

// Describes the current page for the preview, partly from the controls and partly from the working
// device mode. The descriptor is reset first, so fields that don't apply keep their defaults.
void CFinishingPage::FillPreviewDescriptor(PageContext& context, PreviewDescriptor* d) {
  CFeatureRules& r = *context.featureRules;
  WorkingScope scope(r);
  const OemPrivateDevmode& w = r.workingDevmode;
  *d = PreviewDescriptor{};
  d->orientation = w.orientation;
  d->duplex = w.duplex;
  d->pagesPerSheet = PagesChoice();
  if (fPoster) {
    DWORD option = 0;
    r.GetPosterOption(&option);
    d->posterOn = 1;
    d->posterOption = static_cast<int32_t>(option);
    if (r.IsPosterPrintingAvailable()) {
      // The grid is square, so n tiles a side mean n * n flags: 2 a side copies the first 4.
      const int n = CTilingDialog::TilesPerSide(option);
      d->tilesPerSide = n;
      for (int i = 0; i < n * n; ++i) d->posterTiles[i] = static_cast<int32_t>(w.posterTiles[i]);
    }
  }
  d->pageBorders = Checked(Control(kFinBorders));
  d->stapleCode = r.GetStapleLocation();
  d->rotate180 = Checked(Control(kFinRotate));
  const DEVMODEW* publicDm = Sheet()->pPublicDM;
  d->letterOrA4 = publicDm && (publicDm->dmPaperSize == 1 || publicDm->dmPaperSize == 9);
  const int accessory = r.GetOutputAccessory();
  // Reduces the accessory code to a class: 8 becomes 1, 3 becomes 2 and anything else 0.
  d->accessoryClass = accessory == 8 ? 1 : accessory == 3 ? 2 : 0;
  d->pageOrder = static_cast<int32_t>(w.nupPageOrder);
  // When the page is fitted to another size, the target size carries the scaling, so the
  // percentage is shown as 100.
  d->scale = w.fitToOtherSize == 1 ? 100 : static_cast<int32_t>(w.scalePercent);
  d->firstPageOnly = w.wmFirstPageOnly == 1;
  d->econoMode = r.GetEconoModeState();
  // The watermark as the devmode names it; its text is the name.
  const std::u16string name = OemFieldText(w.wmName), face = OemFieldText(w.wmFont);
  // Text and font name are cut at 511 code units, and textLength is cut the same way so that it
  // matches the copied text.
  std::copy_n(name.begin(), std::min<size_t>(name.size(), 511), d->watermark.text);
  std::copy_n(face.begin(), std::min<size_t>(face.size(), 511), d->watermark.fontFace);
  d->watermark.textLength = static_cast<int32_t>(std::min<size_t>(name.size(), 511));
  d->watermark.angle = static_cast<int32_t>(w.wmAngle);
  d->watermark.size = static_cast<int32_t>(w.wmFontSize);
  d->watermark.shadeIndex = static_cast<int32_t>(w.wmShadeLevel);
  d->watermark.style = static_cast<int32_t>(w.wmFontStyle);
  d->watermark.colourCode = static_cast<int32_t>(w.wmColor);
  d->watermark.direction = static_cast<int32_t>(w.wmDirection);
  // Direction 0: the text runs along the paper's diagonal.
  if (w.wmDirection == 0) d->watermark.angle = GetDiagonalAngle(context.printer);
  WCHAR none[kUiTextChars];
  if (!LoadResString(kIdsNone, none)) std::memcpy(none, u" [none]", sizeof u" [none]");
  // An empty name and the localized none text both mean that no watermark is drawn.
  d->noWatermark = name.empty() || name == KvWide(none);
  d->grayscale = w.printAsGray != 0;
  d->processorLevel = static_cast<int32_t>(w.printPathLevel);
  d->colourDevice = w.colorMode == 2;
  d->booklet = fBooklet;
  OemPoint size{0, 0};
  if (publicDm &&
      GetPaperDimensions(static_cast<WORD>(publicDm->dmPaperSize), &size, context.printer))
    d->paperWidth = size.x, d->paperHeight = size.y;
  // The size is copied after a successful lookup alone, so an unknown paper leaves the target
  // fields at their defaults.
  if (w.fitToOtherSize == 1 &&
      GetPaperDimensions(static_cast<WORD>(w.fitPaperSize), &size, context.printer))
    d->targetWidth = size.x, d->targetHeight = size.y;
  d->fitToPaper = w.fitToOtherSize == 1;
  d->scaleToFit = w.scaleToFit != 0;
  d->envelope = r.IsEnvelopeSelected();
  d->banner = r.IsBannerPaperSelected();
  d->flipPagesUp = Checked(Control(kFinFlipUp));
  d->portraitFrame = Control(kPreviewPortraitFrame);
  d->landscapeFrame = Control(kPreviewLandscapeFrame);
}

void CFinishingPage::OnPaint(PageContext& context) {
  pagekit::PaintPreview(context.preview,
                        [&](PreviewDescriptor* d) { FillPreviewDescriptor(context, d); });
}

// Builds the table of control and topic pairs for WinHelp, ended by a pair of zeros. A topic of -1
// means no help for that control, and a setting locked on the printer gets the shared locked
// topic.
void CFinishingPage::OnHelp(PageContext& context, HWND control, UINT command) {
  CFeatureRules& r = *context.featureRules;
  HANDLE printer = Sheet()->hPrinter;
  auto locked = [&](LPCWSTR value) {
    return printer && IsSettingLocked(printer, u"CFXLockData\\Printing", value, nullptr);
  };
  auto helpOf = [&](LPCWSTR keyword) -> DWORD {
    const OPTITEM* item = FindItem(r.sheetParam, keyword);
    return item ? item->HelpIndex : static_cast<DWORD>(-1);
  };
  const bool across = PagesChoice() == 2 || PagesChoice() == 4;
  const bool portrait = r.workingDevmode.orientation == 1;
  const DWORD none = static_cast<DWORD>(-1);
  DWORD pages = 14051;
  if (locked(u"NUpChoice"))
    pages = kHelpLockedTopic;
  else if (r.IsPosterPrintingAvailable() && FindItem(r.sheetParam, u"KVPosterPrinting"))
    pages = helpOf(u"KVPosterPrinting");
  // The topic depends on which kinds of two-sided printing the driver has: both, the Duplex
  // feature alone or the manual one alone. With neither, there is no help.
  const bool duplexFeature = FindItem(r.sheetParam, u"Duplex") != nullptr;
  const bool manualFeature = FindItem(r.sheetParam, r.FeatureName(u"KVPrintOnBothSidesManually"));
  DWORD both = none;
  if (locked(u"Duplex"))
    both = kHelpLockedTopic;
  else if (duplexFeature && manualFeature)
    both = 15292;
  else if (duplexFeature)
    both = 15299;
  else if (manualFeature)
    both = helpOf(r.FeatureName(u"KVPrintOnBothSidesManually"));
  // 2 or 4 pages a sheet turn the preview on its side. Portrait with 2 pages uses the landscape
  // frame, landscape with 2 the portrait one; with 1 page the frame follows the orientation.
  const int previewId = (portrait == across) ? kPreviewLandscapeFrame : kPreviewPortraitFrame;
  const DWORD map[] = {
      kFinDocumentGroup,
      none,
      kFinPagesLabel,
      none,
      kFinPageOrderLabel,
      none,
      kFinBookletLabel,
      none,
      kFinStaplingGroup,
      none,
      kFinRotateGroup,
      none,
      353,
      none,
      kFinPagesPerSheet,
      pages,
      static_cast<DWORD>(previewId),
      14060,
      kFinBorders,
      locked(u"NUpBordersChoice") ? kHelpLockedTopic : 14064,
      kFinPageOrder,
      locked(u"NUpPageOrderChoice") ? kHelpLockedTopic : 14065,
      kFinBooklet,
      locked(u"BookletPrintingChoice") ? kHelpLockedTopic : 15252,
      kFinHelp,
      15054,
      kFinStapling,
      locked(u"StaplerChoice") ? kHelpLockedTopic : helpOf(StaplingFeature(context)),
      kFinPreserveLayout,
      helpOf(u"KVAutoDuplexScaling"),
      kFinRotate,
      helpOf(u"KVOrientRotate180"),
      kFinStraightPath,
      helpOf(u"KVStraightPaperPath"),
      kFinBothSides,
      both,
      kFinFlipUp,
      15205,
      355,
      15208,
      359,
      15209,
      360,
      15210,
      kFinSelectTiles,
      15289,
      0,
      0};
  const std::string file = KvToUtf8(OemFieldText(r.workingDevmode.helpFile));
  WinHelpA(control, file.c_str(), command, reinterpret_cast<ULONG_PTR>(map));
}

INT_PTR CFinishingPage::OnMessage(PageContext& context, HWND window, UINT message, WPARAM wParam,
                                  LPARAM lParam) {
  // Stored before the message is handled, because the handlers below use fWindow to measure
  // controls and to notify the sheet.
  fWindow = window;
  switch (message) {
    case WM_INITDIALOG:
      return OnInitDialog(context);
    case WM_COMMAND:
      return OnCommand(context, LOWORD(wParam), HIWORD(wParam));
    case WM_NOTIFY:
      // TabNotify is given two actions: one reloads the page, with stapling first because its list
      // must be filled before a selection is shown, and the other applies the settings.
      return TabNotify(
          context, window, wParam, lParam, kTabFinishing,
          [&] {
            StaplingAvailability(context);
            ShowSettings(context);
          },
          [&] { ApplySettings(fWindow, context); });
    default: {
      bool handled = false;
      return pagekit::PreviewPageMessage(
          window, message, wParam, lParam, [&] { OnPaint(context); }, [&] { RepaintPreview(); },
          [&](HWND control, UINT command) { OnHelp(context, control, command); }, &handled);
    }
  }
}
