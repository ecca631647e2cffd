// The Color page: its controls over the working device mode and the
// driver's colour features, the Tintwise list and its sub-sheet, the
// preview and the tab's notifications.
#include "oem/oemui/colorpage.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "oem/oemui/colorsettings.h"
#include "oem/oemui/featurerules.h"
#include "oem/oemui/featuretext.h"
#include "oem/oemui/finishingpage.h"
#include "oem/oemui/oemmodule.h"
#include "oem/oemui/oemui.h"
#include "oem/oemui/optitems.h"
#include "oem/oemui/pages/pagekit.h"
#include "oem/oemui/quicksets.h"
#include "oem/shared/oemhelper.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/compstui.h"
#include "platform/win32/window/controls.h"
#include "platform/win32/window/windowansi.h"

namespace {

using pagekit::Check;
using pagekit::Checked;
using pagekit::FindItem;
using pagekit::WorkingScope;

using featuretext::KeywordList;
using featuretext::ReadKeywords;

// OnHelp gives this topic in place of a control's own one when the setting behind it is locked.
// kNoHelp is the value WinHelp's control map takes for a control without help.
constexpr DWORD kHelpLockedTopic = 15147;
constexpr DWORD kNoHelp = static_cast<DWORD>(-1);
// The order is shared with Layout: fInitial[0] is Print In Grayscale, fInitial[1] Automatic, and
// fInitial[2] to fInitial[4] the three grayscale methods. Reordering this list means changing
// those indexes too.
constexpr int kRemembered[] = {kColGrayscale, kColAutomatic, kColHighQuality, kColBlackOnly,
                               kColPhotoCopy};
constexpr LPCWSTR kLocks = u"CFXLockData\\Printing";

// The callers here disable a control whenever they hide it, because a hidden but enabled control
// can still answer its keyboard mnemonic.
void Show(HWND control, bool shown, bool enabled) {
  ShowWindow(control, shown ? SW_SHOW : SW_HIDE);
  EnableWindow(control, enabled ? TRUE : FALSE);
}

// A driver item takes a selection; the driver hears of it only when it
// changes.
void UpdateItem(OEMCUIPPARAM* param, OPTITEM* item, LONG selection) {
  // Callers pass FindItem's result straight in, so a feature the driver does not have ends here
  // without effect.
  if (!item || item->Sel == selection) return;
  // The old selection has to be kept before Sel is overwritten: the driver reads the new one from
  // the item and gets the old one as an argument.
  const LONG previous = item->Sel;
  item->Sel = selection;
  item->Flags |= OPTIF_CHANGED;
  if (param->poemuiobj && param->poemuiobj->pOemUIProcs &&
      param->poemuiobj->pOemUIProcs->DrvUpdateUISetting)
    param->poemuiobj->pOemUIProcs->DrvUpdateUISetting(
        param->poemuiobj, item, static_cast<DWORD>(previous), OEMCUIP_DOCPROP);
}

// The index of a setting's default among the choices that follow it; -1
// when none is named so.
LONG DefaultIndex(const TintwiseRecord* setting) {
  // The setting's textC names its default, and its choices are the run of kind 3 records right
  // after it. With choices Low and High and a default of High, the walk returns 1. The first
  // record of another kind ends the run, so a choice of the next setting is not matched.
  LONG index = 0;
  for (const TintwiseRecord* r = setting->next; r && r->kind == 3; r = r->next, ++index)
    if (std::u16string_view(r->name) == std::u16string_view(setting->textC)) return index;
  return -1;
}

bool HasOption(const KeywordList& keywords, std::u16string_view name) {
  for (DWORD i = 0; i < keywords.count; ++i)
    if (keywords.at(i) == name) return true;
  return false;
}

}  // namespace

CColorPage::CColorPage() : CPreviewTab(kTitleId, u"Color") {}

INT_PTR CColorPage::ColorPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!pagekit::ReadyContext(window, message, lParam)) return FALSE;
  return PageProc(window, message, wParam, lParam);
}

// Automatic is worked out from the values: a single setting (kind 2) away from its default makes
// the list manual. An empty list counts as automatic.
BOOL CColorPage::IsTintwiseAutomatic(const TintwiseRecord* head) {
  for (const TintwiseRecord* r = head; r; r = r->next)
    if (r->kind == 2 && r->value != DefaultIndex(r)) return FALSE;
  return TRUE;
}

// Only the list changes here. The driver's items keep their old selections until
// ApplyTintwiseSettings runs.
void CColorPage::ResetTintwiseToDefaults(TintwiseRecord* head) {
  for (TintwiseRecord* r = head; r; r = r->next)
    if (r->kind == 2) r->value = DefaultIndex(r);
}

// Copies the list into the driver's items. colorAdjustment must be up to date before the call,
// since it decides KVTintwise: 1 selects option 0 (Automatic), anything else option 1 (Manual).
void CColorPage::ApplyTintwiseSettings(PageContext& context) {
  CFeatureRules& rules = *context.featureRules;
  OEMCUIPPARAM* p = rules.sheetParam;
  UpdateItem(p, FindItem(p, u"KVTintwise"), rules.workingDevmode.colorAdjustment == 1 ? 0 : 1);
  const TintwiseRecord* group = nullptr;
  for (const TintwiseRecord* r = rules.TintwiseHead(); r; r = r->next) {
    // A kind 1 record opens a group, and the settings after it belong to it until the next one.
    // The group is part of the item's name, so a setting C in both P and Q reaches KVTintwise_P_C
    // and KVTintwise_Q_C separately.
    if (r->kind == 1) group = r;
    if (r->kind != 2 || !group) continue;
    const std::u16string name =
        u"KVTintwise_" + KvWide(group->name) + u"_" + std::u16string(KvWide(r->name));
    // An overlong name is skipped whole, and the settings after it are still applied.
    if (name.size() > 255) continue;
    // The first three options of such an item are not choices, so choice n is option n + 3: Low
    // (0) becomes 3 and High (1) becomes 4.
    UpdateItem(p, FindItem(p, name.c_str()), r->value + 3);
  }
}

// Works from the rectangles OnInitDialog recorded, not from where the controls stand now, so the
// result does not depend on earlier moves. It must run after they are recorded.
void CColorPage::Layout(PageContext& context) {
  CFeatureRules& r = *context.featureRules;
  HWND gray = Control(kColGrayscale);
  RECT at = fInitial[0];
  // With the Automatic button hidden, Print In Grayscale takes over its top edge and keeps its own
  // height. A box at 60 to 70 with Automatic at 20 goes to 20 to 30.
  if (!r.HasTintwiseItem()) {
    const LONG height = at.bottom - at.top;
    at.top = fInitial[1].top;
    at.bottom = at.top + height;
  }
  SetWindowPos(gray, nullptr, at.left, at.top, at.right - at.left, at.bottom - at.top,
               SWP_NOZORDER);
  KeywordList keywords;
  ReadKeywords(r.sheetParam, r.FeatureName(u"KVPrintInGrayScale"), &keywords, OEMCUIP_DOCPROP);
  // Same order as the last three entries of kRemembered, because the loop below reads fInitial[2 +
  // i].
  const std::pair<int, std::u16string_view> radios[] = {{kColHighQuality, u"HighQuality"},
                                                        {kColBlackOnly, u"BlackOnly"},
                                                        {kColPhotoCopy, u"PhotoCopy"}};
  // The methods stack 9 below the check box and 6 apart, and one the driver lacks leaves no gap.
  // If the box ends at 50 and each button is 12 high, the first goes to 59; without Black Ink
  // Only, Photocopy follows at 59 + 12 + 6 = 77.
  LONG top = at.bottom + 9;
  for (int i = 0; i < 3; ++i) {
    if (!HasOption(keywords, radios[i].second)) continue;
    const RECT& own = fInitial[2 + i];
    SetWindowPos(Control(radios[i].first), nullptr, own.left, top, own.right - own.left,
                 own.bottom - own.top, SWP_NOZORDER);
    top += (own.bottom - own.top) + 6;
  }
}

// Decides which method buttons are shown and enabled, from the driver's options, the grayscale
// flag, the duplex setting and the paper. It leaves the driver's selection alone;
// GrayscaleRadiosFromOption, called after it, brings buttons and selection together.
void CColorPage::GrayscaleRadioState(PageContext& context) {
  CFeatureRules& r = *context.featureRules;
  const OemPrivateDevmode& w = r.workingDevmode;
  KeywordList keywords;
  // A driver without the feature, or with no options for it, gets none of the three buttons.
  if (ReadKeywords(r.sheetParam, r.FeatureName(u"KVPrintInGrayScale"), &keywords,
                   OEMCUIP_DOCPROP) != kOptionDone ||
      keywords.count == 0) {
    for (int id : {kColHighQuality, kColBlackOnly, kColPhotoCopy}) Show(Control(id), false, false);
    return;
  }
  const bool gray = w.printAsGray != 0, oneSided = w.duplex == 1;
  HWND high = Control(kColHighQuality);
  if (!HasOption(keywords, u"HighQuality")) {
    Show(high, false, false);
  } else {
    Show(high, true, gray);
    // With grayscale off the other two buttons are cleared below, so High Quality stands checked
    // but disabled.
    if (!gray) Check(high, true);
  }
  HWND black = Control(kColBlackOnly);
  if (!HasOption(keywords, u"BlackOnly")) {
    Show(black, false, false);
  } else {
    // The paper matters only when KVBlackOnlyWithPlain is TRUE. One-sided grayscale on GLOSSY then
    // disables Black Ink Only, while PLAIN enables it; with the rule at FALSE either paper will
    // do. Two-sided printing disables it regardless of paper.
    const bool allowed = !KvNameEquals(r.Setting(u"KVBlackOnlyWithPlain"), u"TRUE") ||
                         KvNameEquals(r.Setting(u"MediaType"), u"PLAIN");
    const bool on = gray && oneSided && allowed;
    Show(black, true, on);
    if (!on) Check(black, false);
  }
  HWND photo = Control(kColPhotoCopy);
  if (!HasOption(keywords, u"PhotoCopy")) {
    Show(photo, false, false);
  } else {
    // Needs grayscale and one-sided printing like Black Ink Only, but the plain-paper rule does
    // not apply.
    const bool on = gray && oneSided;
    Show(photo, true, on);
    if (!on) Check(photo, false);
  }
}

// The option is looked up by the button's caption, not by its id, so the captions must be in place
// first. The index is kept in fGrayOption, which CheckChanged compares with the snapshot.
void CColorPage::ApplyGrayscaleRadio(PageContext& context, int id) {
  CFeatureRules& r = *context.featureRules;
  const LPCWSTR feature = r.FeatureName(u"KVPrintInGrayScale");
  fGrayOption = r.FindOptionByControlText(Control(id), feature);
  SelectFeatureOption(r.sheetParam, feature, fGrayOption, OEMCUIP_DOCPROP);
}

void CColorPage::GrayscaleRadiosFromOption(PageContext& context) {
  CFeatureRules& r = *context.featureRules;
  const LPCWSTR feature = r.FeatureName(u"KVPrintInGrayScale");
  // Turning grayscale off puts the feature back to option 0, so an earlier method is not
  // remembered. After Photocopy (option 3), off gives 0, and on again finds FALSE and ends at High
  // Quality.
  if (!r.workingDevmode.printAsGray) {
    SelectFeatureOption(r.sheetParam, feature, 0, OEMCUIP_DOCPROP);
    fGrayOption = 0;
    return;
  }
  const std::u16string option = r.Setting(feature);
  // Sets all three buttons explicitly, so checking one also clears the other two.
  auto only = [&](int id) {
    for (int radio : {kColHighQuality, kColBlackOnly, kColPhotoCopy})
      Check(Control(radio), radio == id);
  };
  // FALSE while grayscale is on means no method has been picked yet. High Quality is the fallback
  // and is written to the driver as well, whereas the two branches below only show what is already
  // selected.
  if (KvNameEquals(option, u"FALSE") || KvNameEquals(option, u"HighQuality")) {
    only(kColHighQuality);
    ApplyGrayscaleRadio(context, kColHighQuality);
  } else if (KvNameEquals(option, u"BlackOnly")) {
    only(kColBlackOnly);
  } else if (KvNameEquals(option, u"PhotoCopy")) {
    only(kColPhotoCopy);
  }
}

// Slot 4 takes the combo box index, or CB_ERR (-1) when nothing is selected. Slot 5 is the inverse
// of the grayscale flag: 1 for colour, 0 for grayscale.
void CColorPage::StoreCmykState(PageContext& context) {
  CFeatureRules& r = *context.featureRules;
  r.savedSelections[4] = static_cast<LONG>(SendMessageW(Control(kColCmyk), CB_GETCURSEL, 0, 0));
  r.savedSelections[5] = r.workingDevmode.printAsGray != 1 ? 1 : 0;
}

// Brings the controls in line with the working device mode. It runs when the dialog opens, and
// OnMessage also hands it to the Quick Sets and tab notification handling. Button states come
// before the radio selection, and StoreCmykState comes last because it reads the combo box that
// the sync has just set.
void CColorPage::ShowSettings(PageContext& context) {
  CFeatureRules& r = *context.featureRules;
  WorkingScope scope(r);
  const OemPrivateDevmode& w = r.workingDevmode;
  const bool tintwise = r.HasTintwiseItem() != 0;
  for (int id : {kColAutomatic, kColManual, kColSettings}) Show(Control(id), tintwise, tintwise);
  if (tintwise) {
    Check(Control(kColAutomatic), w.colorAdjustment == 1);
    Check(Control(kColManual), w.colorAdjustment != 1);
  }
  GrayscaleRadioState(context);
  Check(Control(kColGrayscale), w.printAsGray != 0);
  GrayscaleRadiosFromOption(context);
  // Paper that is too large also switches off the poster choice held by the Finishing page.
  // Without a context.ui that step is skipped.
  if (context.ui && r.IsPaperTooLarge(context.printer)) context.ui->FinishingPage().fPoster = FALSE;
  r.SyncFeatureControl(0, u"CMYKInks", Control(kColCmyk), nullptr, OEMCUIP_DOCPROP, kSyncShow,
                       FALSE, 0, nullptr);
  StoreCmykState(context);
}

BOOL CColorPage::OnInitDialog(PageContext& context) {
  CFeatureRules& r = *context.featureRules;
  WorkingScope scope(r);
  // Captions come before ShowSettings, which may call ApplyGrayscaleRadio, and that finds the
  // driver's option by the button's caption.
  SetControlResText(792, Control(kColOptionsGroup), u"Color Options");
  SetControlResText(793, Control(kColAutomatic), u"&Automatic");
  SetControlResText(794, Control(kColManual), u"&Manual");
  SetControlResText(895, Control(kColSettings), u"&Settings...");
  SetControlResText(796, Control(kColGrayscale), u"Print In &Grayscale");
  SetControlResText(3431, Control(kColHighQuality), u"High Q&uality");
  SetControlResText(3441, Control(kColBlackOnly), u"&Black Ink Only");
  SetControlResText(1064, Control(kColPhotoCopy), u"&Optimize for Photocopy or Fax");
  SetControlResText(905, Control(kColCmykGroup), u"CMYK Inkset Emulation");
  SetControlResText(797, Control(kColHelp), u"&Help");
  // Recorded before Layout moves anything, so these are the template's own positions.
  for (size_t i = 0; i < std::size(kRemembered); ++i) {
    int width = 0, height = 0;
    GetControlRect(fWindow, Control(kRemembered[i]), &fInitial[i], &width, &height);
  }
  // The flag lives in the shared rules and is set only when the append succeeds, so a title
  // already marked is not extended again.
  if (!r.sheetTitleMarked) r.sheetTitleMarked = r.AppendVersionToTitle(fWindow) ? 1 : 0;
  // The combo box is filled here, before ShowSettings selects an entry in it. The result also
  // tells whether the driver has the feature at all; if not, the group and its list are hidden.
  const bool cmyk =
      r.SyncFeatureControl(0, u"CMYKInks", Control(kColCmyk), nullptr, OEMCUIP_DOCPROP, kSyncFill,
                           FALSE, 0, nullptr) == kOptionDone;
  for (int id : {kColCmykGroup, kColCmyk}) Show(Control(id), cmyk, cmyk);
  Layout(context);
  ShowSettings(context);
  HANDLE printer = Sheet()->hPrinter;
  // Either lock is enough to disable the check box. Without a printer handle no lock is looked up.
  if (printer && (IsSettingLocked(printer, kLocks, u"PrintColorAsGray", nullptr) ||
                  IsSettingLocked(printer, kLocks, u"ColorMode", nullptr)))
    EnableWindow(Control(kColGrayscale), FALSE);
  return TRUE;
}

// Compares everything afresh on each call and keeps no running flag, so a change that the user
// takes back makes the page report unchanged again.
BOOL CColorPage::CheckChanged(HWND window, PageContext& context) {
  CFeatureRules& r = *context.featureRules;
  const OemPrivateDevmode& w = r.workingDevmode;
  const auto& s = *static_cast<const OemPrivateDevmode*>(Sheet()->pOEMDM);
  bool changed = w.printAsGray != s.printAsGray || w.orientation != s.orientation;
  const TintwiseSnapshot* taken = r.snapshotHead;
  // The two lists are walked in step and paired by position alone, so the snapshot must have been
  // taken from a list with the same records in the same order.
  for (const TintwiseRecord* n = r.TintwiseHead(); n && taken; n = n->next, taken = taken->next)
    if (n->kind == 2 && n->value != taken->value) changed = true;
  // Compared only when the driver has the feature; otherwise fGrayOption says nothing about a
  // setting.
  if (FindItem(r.sheetParam, r.FeatureName(u"KVPrintInGrayScale")) &&
      fGrayOption != r.selectionSnapshot[9])
    changed = true;
  LONG differs = 0;
  if (r.SyncFeatureControl(0, u"CMYKInks", Control(kColCmyk), &differs, OEMCUIP_DOCPROP,
                           kSyncCompare, FALSE, r.selectionSnapshot[8], nullptr) == kOptionDone &&
      differs == 1)
    changed = true;
  // Sent in both cases: PSM_CHANGED enables the sheet's Apply button, and PSM_UNCHANGED withdraws
  // this page's claim to it.
  SendMessageW(GetParent(window), changed ? PSM_CHANGED : PSM_UNCHANGED,
               reinterpret_cast<WPARAM>(window), 0);
  return changed ? TRUE : FALSE;
}

// Runs the sub-sheet, which works on the Tintwise list through the context. The mode is then
// derived from the list's values and not from the sheet's answer, so OK and Cancel need no
// separate handling. The caller passes the values on to the driver.
void CColorPage::RunColorSettings(HWND window, PageContext& context) {
  DWORD result = 0;
  CommonPropertySheetUIW(window, &ColorSettingsSheetProc, reinterpret_cast<LPARAM>(&context),
                         &result);
  const bool automatic = IsTintwiseAutomatic(context.featureRules->TintwiseHead()) != 0;
  Check(Control(kColAutomatic), automatic);
  Check(Control(kColManual), !automatic);
  context.featureRules->workingDevmode.colorAdjustment = automatic ? 1 : 0;
}

// Carries the page's choices to the driver's items and the sheet's device mode.
void CColorPage::ApplySettings(PageContext& context) {
  CFeatureRules& r = *context.featureRules;
  WorkingScope scope(r);
  OemPrivateDevmode& w = r.workingDevmode;
  OEMCUIPPARAM* p = r.sheetParam;
  const bool colour = w.printAsGray == 0;
  // Three driver settings express the same choice and must agree. Colour gives 1 for the public
  // item, 1 for ColorMode and 0 for KVColorasGray; grayscale gives 0, 0 and 1.
  SelectOptionByDMPubId(p, DMPUB_COLOR, -1, colour ? 1 : 0);
  SelectFeatureOption(p, u"ColorMode", colour ? 1 : 0, OEMCUIP_DOCPROP);
  SelectFeatureOption(p, u"KVColorasGray", colour ? 0 : 1, OEMCUIP_DOCPROP);
  r.SyncFeatureControl(0, u"CMYKInks", Control(kColCmyk), nullptr, OEMCUIP_DOCPROP, kSyncApply,
                       FALSE, 0, nullptr);
  // Must precede ApplyTintwiseSettings, which reads colorAdjustment to choose between Automatic
  // and Manual.
  w.colorAdjustment = IsTintwiseAutomatic(r.TintwiseHead()) ? 1 : 0;
  ApplyTintwiseSettings(context);
  StoreCmykState(context);
  // Written to the sheet's own device mode, not the working copy, so that the next sheet opens on
  // this tab.
  static_cast<OemPrivateDevmode*>(Sheet()->pOEMDM)->startTab = kTitleId;
}

// Returns TRUE only for a notification it acted on. Each handled change updates the working state
// first and calls CheckChanged afterwards, since that compares the finished state.
BOOL CColorPage::OnCommand(PageContext& context, int id, int code) {
  CFeatureRules& r = *context.featureRules;
  WorkingScope scope(r);
  OemPrivateDevmode& w = r.workingDevmode;
  OEMCUIPPARAM* p = r.sheetParam;
  const bool clicked = code == BN_CLICKED;
  switch (id) {
    case kColAutomatic:
      if (!clicked) return FALSE;
      w.colorAdjustment = 1;
      // The driver's items are left as they are here; they follow when the page is applied.
      ResetTintwiseToDefaults(r.TintwiseHead());
      CheckChanged(fWindow, context);
      return TRUE;
    case kColManual:
      if (!clicked) return FALSE;
      w.colorAdjustment = 0;
      CheckChanged(fWindow, context);
      return TRUE;
    case kColSettings:
      if (!clicked) return FALSE;
      // The order matters: this sets colorAdjustment from the edited list, and the next call turns
      // both into driver selections.
      RunColorSettings(fWindow, context);
      ApplyTintwiseSettings(context);
      CheckChanged(fWindow, context);
      return TRUE;
    case kColGrayscale:
      if (!clicked) return FALSE;
      // Stored before the two calls below, because both read printAsGray.
      w.printAsGray = Checked(Control(kColGrayscale)) ? 1 : 0;
      GrayscaleRadioState(context);
      GrayscaleRadiosFromOption(context);
      CheckChanged(fWindow, context);
      RepaintPreview();
      return TRUE;
    case kColHighQuality:
    case kColBlackOnly:
    case kColPhotoCopy:
      if (!clicked) return FALSE;
      ApplyGrayscaleRadio(context, id);
      CheckChanged(fWindow, context);
      return TRUE;
    case kColCmyk:
      // Windows sends CBN_SELCHANGE for the user's choice but not for a selection set by message,
      // so filling or syncing the list does not come back through here.
      if (code != CBN_SELCHANGE) return FALSE;
      r.SyncFeatureControl(0, u"CMYKInks", Control(kColCmyk), nullptr, OEMCUIP_DOCPROP, kSyncApply,
                           FALSE, 0, nullptr);
      CheckChanged(fWindow, context);
      return TRUE;
    case kPreviewPortraitFrame:
    case kPreviewLandscapeFrame: {
      if (!clicked) return FALSE;
      // A click on the preview frame turns the page, so the orientation is part of what
      // CheckChanged compares.
      pagekit::ToggleOrientation(p, w);
      CheckChanged(fWindow, context);
      RepaintPreview();
      return TRUE;
    }
    case kColHelp: {
      if (!clicked) return FALSE;
      const std::string file = KvToUtf8(OemFieldText(w.helpFile));
      WinHelpA(Control(kColHelp), file.c_str(), HELP_CONTEXT, 15243);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

void CColorPage::FillPreviewDescriptor(PageContext& context, PreviewDescriptor* d) {
  pagekit::FillCommonPreview(*this, *context.featureRules, *Sheet(), context.printer, fWindow, d);
  const OemPrivateDevmode& w = context.featureRules->workingDevmode;
  // Taken from the sheet's device mode, unlike the watermark name below, which comes from the
  // working copy.
  d->rotate180 = static_cast<const OemPrivateDevmode*>(Sheet()->pOEMDM)->rotatedOrientation != 0;
  const std::u16string name = OemFieldText(w.wmName);
  // At most 511 characters are copied, and textLength is cut to match: a name of 600 characters
  // gives 511. No terminator is written here.
  std::copy_n(name.begin(), std::min<size_t>(name.size(), 511), d->watermark.text);
  d->watermark.textLength = static_cast<int32_t>(std::min<size_t>(name.size(), 511));
  WCHAR none[kUiTextChars];
  // The literal stands in when the string resource cannot be loaded; its sizeof includes the
  // terminator, so the buffer can still be read as a string.
  if (!LoadResString(kIdsNone, none)) std::memcpy(none, u" [none]", sizeof u" [none]");
  // Both an empty name and the word shown for none mean that no watermark is drawn.
  d->noWatermark = name.empty() || name == KvWide(none);
  // Read from the check box itself, so the box must be up to date before the preview is repainted.
  d->grayscale = Checked(Control(kColGrayscale));
}

void CColorPage::OnPaint(PageContext& context) {
  pagekit::PaintPreview(context.preview,
                        [&](PreviewDescriptor* d) { FillPreviewDescriptor(context, d); });
}

void CColorPage::OnHelp(PageContext& context, HWND control, UINT command) {
  CFeatureRules& r = *context.featureRules;
  HANDLE printer = Sheet()->hPrinter;
  // Without a printer handle nothing counts as locked, and the controls keep their ordinary
  // topics.
  auto locked = [&](LPCWSTR value) {
    return printer && IsSettingLocked(printer, kLocks, value, nullptr);
  };
  const OPTITEM* cmyk = FindItem(r.sheetParam, u"CMYKInks");
  // The topic for the ink sets belongs to the driver's item, so it is looked up at run time and
  // used for both the group and its list.
  const DWORD cmykHelp = cmyk ? cmyk->HelpIndex : kNoHelp;
  // Only the frame now showing the page goes into the map, so the other one gets no topic from it.
  const int previewId = pagekit::ShownPreviewFrame(r.workingDevmode);
  // Pairs of control id and help topic, closed by a pair of zeros. WinHelp reads the array two
  // entries at a time, so a new control needs both values, placed before the closing pair.
  const DWORD map[] = {kColOptionsGroup,
                       r.HasTintwiseItem() ? 15135 : kNoHelp,
                       kColAutomatic,
                       locked(u"Automatic") ? kHelpLockedTopic : 13001,
                       kColManual,
                       locked(u"Manual") ? kHelpLockedTopic : 13002,
                       kColSettings,
                       15119,
                       kColHelp,
                       15054,
                       static_cast<DWORD>(previewId),
                       14060,
                       kColGrayscale,
                       locked(u"PrintColorAsGray") ? kHelpLockedTopic : 14013,
                       kColCmykGroup,
                       cmykHelp,
                       kColCmyk,
                       cmykHelp,
                       355,
                       15208,
                       359,
                       15209,
                       360,
                       15210,
                       353,
                       kNoHelp,
                       kColHighQuality,
                       15279,
                       kColBlackOnly,
                       15280,
                       kColPhotoCopy,
                       15281,
                       0,
                       0};
  const std::string file = KvToUtf8(OemFieldText(r.workingDevmode.helpFile));
  WinHelpA(control, file.c_str(), command, reinterpret_cast<ULONG_PTR>(map));
}

INT_PTR CColorPage::OnMessage(PageContext& context, HWND window, UINT message, WPARAM wParam,
                              LPARAM lParam) {
  // Set before anything is dispatched, because the handlers below use fWindow and the first of
  // them runs during WM_INITDIALOG.
  fWindow = window;
  switch (message) {
    case WM_INITDIALOG:
      // The Quick Sets group is set up first; the value returned to the dialog comes from
      // OnInitDialog alone.
      QuickSetsPageMessage(context, window, message, wParam, lParam);
      return OnInitDialog(context);
    case WM_COMMAND:
      // The notifications reach the Quick Sets group through the base.
      if (pagekit::QuickSetCommand(
              context, window, wParam, lParam, [&] { ApplySettings(context); },
              [&] {
                // The controls are refreshed before the repaint because the preview reads the
                // grayscale check box.
                ShowSettings(context);
                pagekit::ReloadFinishingCopy(context);
                RepaintPreview();
              }))
        return TRUE;
      // Reached only by commands that the Quick Sets group did not take.
      return OnCommand(context, LOWORD(wParam), HIWORD(wParam));
    case WM_NOTIFY:
      // The base gets two callbacks, one to refresh the controls and one to apply them. Leaving
      // the tab (PSN_KILLACTIVE) is one notification that applies.
      return TabNotify(
          context, window, wParam, lParam, kTabColor, [&] { ShowSettings(context); },
          [&] { ApplySettings(context); });
    default: {
      // The call needs somewhere to report whether it handled the message; the page uses only the
      // returned result.
      bool handled = false;
      return pagekit::PreviewPageMessage(
          window, message, wParam, lParam, [&] { OnPaint(context); }, [&] { RepaintPreview(); },
          [&](HWND control, UINT command) { OnHelp(context, control, command); }, &handled);
    }
  }
}
