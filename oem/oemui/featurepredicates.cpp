// The feature rules' predicates over the driver's features and the rules
// that keep duplex, manual duplex, custom sizes and the pages' snapshots
// consistent with the working device mode.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "oem/oemui/cfxdata.h"
#include "oem/oemui/commonuiprop.h"
#include "oem/oemui/featurerules.h"
#include "oem/oemui/featuretext.h"
#include "oem/oemui/optitems.h"
#include "oem/oemui/printercontext.h"
#include "oem/oemui/xmlrules.h"
#include "oem/shared/oemhelper.h"
#include "platform/unidrv/prcomoem.h"
#include "platform/win32/base/localheap.h"
#include "platform/win32/base/sysinfo.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/winuser.h"

using namespace featuretext;

namespace {

// Keeps the driver's option items and the private device mode in step with each other. The
// predicates look up items and settings through sheetParam and answer from them; the updating
// methods weigh duplex, manual duplex, booklet, poster, pages per sheet and paper against each
// other, write the outcome to the device mode and select the matching options in the sheet. They
// work on the member devmode, which AdjustDevmodeForPaper exchanges for the length of one call.
// ResolveDisabledSelections applies its rules in a fixed order and ends with UpdateNupItem, which
// may in turn run UpdateManualDuplexItem.
constexpr DWORD kPubPaperSource = DMPUB_DEFSOURCE, kPubPageOrder = 17, kPubOemOrientation = 103,
                kPubOemPageOrder = 104;

// The duplex option of a device-mode duplex value.
LONG DuplexOption(SHORT duplex) { return duplex == 2 ? 1 : duplex == 3 ? 2 : 0; }

// Looks at the selected option's own warning icon, which the rules below take as a conflict. A
// null item or a selection outside the list counts as unmarked, so the result of a failed lookup
// can be passed in directly.
bool Marked(const OPTITEM* item) {
  return item && item->pOptType && item->Sel >= 0 && item->Sel < item->pOptType->Count &&
         (item->pOptType->pOptParam[item->Sel].Flags & OPTPF_OVERLAY_WARNING_ICON);
}

// The numbers of a range text, split at every run of 'x' and '_'.
std::vector<double> RangeNumbers(std::u16string_view text) {
  std::vector<double> numbers;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == u'x' || text[i] == u'_')) ++i;
    std::string part;
    while (i < text.size() && text[i] != u'x' && text[i] != u'_') {
      // A character beyond ASCII becomes '?', where strtod stops: digits before it still count,
      // and a part that begins with it reads as 0.
      part += text[i] < 0x80 ? static_cast<char>(text[i]) : '?';
      ++i;
    }
    // Only separators at the end of the text leave an empty part; without this test "3x5_" would
    // gain a third number, 0.
    if (part.empty()) continue;
    numbers.push_back(std::strtod(part.c_str(), nullptr));
  }
  return numbers;
}

// -1 for a range without its four numbers, 1 inside, 0 outside.
int InRange(std::u16string_view range, double width, double height) {
  const std::vector<double> n = RangeNumbers(range);
  if (n.size() < 4) return -1;
  // The order is least width, least height, greatest width, greatest height, limits included. For
  // "3x5_8.5x14" a sheet of 8.5 by 11 gives 1 and one of 11 by 17 gives 0.
  return n[0] <= width && width <= n[2] && n[1] <= height && height <= n[3] ? 1 : 0;
}

// Gives inches rounded to two decimals, not a count of hundredths, so a metric size can meet a
// limit written in inches: 2159 becomes 8.5, and 2100 (8.2677) becomes 8.27.
double HundredthsOfAnInch(LONG tenthsOfAMillimetre) {
  char text[32];
  std::snprintf(text, sizeof text, "%2.2f", static_cast<double>(tenthsOfAMillimetre) / 254.0);
  return std::strtod(text, nullptr);
}

}  // namespace

// The working device mode outranks the sheet's, and the stored pdlType serves only when neither is
// there.
DWORD CFeatureRules::Language() const {
  if (devmode) return devmode->pdlType;
  if (sheetParam && sheetParam->pOEMDM)
    return static_cast<const OemPrivateDevmode*>(sheetParam->pOEMDM)->pdlType;
  return pdlType;
}

LPCWSTR CFeatureRules::PairName(LPCWSTR name) const {
  return Language() == PDL_PS ? PostScriptName(name) : name;
}

// Pass the selection the item had before the change, so save Sel before overwriting it. Without a
// sheet, a helper interface or an item this does nothing, which spares the callers those checks.
void CFeatureRules::Notify(OPTITEM* item, LONG previous, DWORD mode) const {
  if (!sheetParam || !sheetParam->poemuiobj || !sheetParam->poemuiobj->pOemUIProcs || !item) return;
  sheetParam->poemuiobj->pOemUIProcs->DrvUpdateUISetting(sheetParam->poemuiobj, item,
                                                         static_cast<DWORD>(previous), mode);
}

// Selects an option even if it carries the warning icon: the icon is taken off while the driver is
// notified and put back afterwards. An option outside the list is ignored.
void CFeatureRules::ForceSelection(OPTITEM* item, LONG option) const {
  if (!item || !item->pOptType || option < 0 || option >= item->pOptType->Count) return;
  OPTPARAM& param = item->pOptType->pOptParam[option];
  const BYTE mark = param.Flags & OPTPF_OVERLAY_WARNING_ICON;
  param.Flags &= static_cast<BYTE>(~OPTPF_OVERLAY_WARNING_ICON);
  const LONG previous = item->Sel;
  item->Sel = option;
  item->Flags |= OPTIF_CHANGED;
  Notify(item, previous);
  // Restores only the bit removed above; an option that had no icon does not gain one here.
  param.Flags |= mark;
}

BOOL CFeatureRules::IsDuplexUnitInstalled() const {
  OPTITEM* item = nullptr;
  return sheetParam && SettingInstalled(u"DuplexUnit") &&
         FindOptItemByDMPubId(sheetParam, DMPUB_DUPLEX, -1, &item) == kOptionDone;
}

// Needs the setting and a print path level of 3. PostScript also needs NT 5.1 or later: 5.0 fails,
// 5.1 and 6.0 pass. With the dialog model "Modal" the printer must be local as well.
BOOL CFeatureRules::IsManualDuplexAvailable() const {
  if (!sheetParam || !SettingInstalled(u"ManualDuplex")) return FALSE;
  if (Language() == PDL_PS) {
    OSVERSIONINFOW version{};
    // GetVersionExW fails unless the size is filled in first, and a failed call skips the version
    // test instead of refusing.
    version.dwOSVersionInfoSize = sizeof version;
    if (GetVersionExW(&version)) {
      const bool nt = version.dwPlatformId == 2;
      const bool fits = (nt && version.dwMajorVersion == 5 && version.dwMinorVersion >= 1) ||
                        (nt && version.dwMajorVersion > 5) || version.dwPlatformId > 2;
      if (!fits) return FALSE;
    }
  }
  const auto* dm = devmode ? devmode : static_cast<const OemPrivateDevmode*>(sheetParam->pOEMDM);
  if (!dm || dm->printPathLevel != 3) return FALSE;
  const std::u16string model = Setting(u"KVManualDuplexDialogModel");
  if (!model.empty() && KvNameEquals(model, u"Modal") && !IsLocalPrinter(sheetParam->hPrinter))
    return FALSE;
  return TRUE;
}

BOOL CFeatureRules::HasTintwiseItem() const {
  OPTITEM* item = nullptr;
  return FindOptItemByKeyword(sheetParam, u"KVTintwise", &item) == kOptionDone;
}

// The setting forbids the feature, so a driver that says nothing allows it. The next three
// predicates work the same way.
BOOL CFeatureRules::WatermarksAllowed() const { return !SettingInstalled(u"KVNWatermark"); }
BOOL CFeatureRules::BookletAllowed() const { return !SettingInstalled(u"KVNBooklet"); }
BOOL CFeatureRules::BackCoverAllowed() const { return !SettingInstalled(u"KVNBackCover"); }
BOOL CFeatureRules::DifferentFirstPageAllowed() const {
  return !SettingInstalled(u"KVNUseDiffFirstPageChoice");
}
BOOL CFeatureRules::UseMediaTypeTreePopup() const {
  return SettingInstalled(u"KVMediaTypeTreeviewPopup");
}
BOOL CFeatureRules::HasRotate180Feature() const { return !Setting(u"KVOrientRotate180").empty(); }

BOOL CFeatureRules::IsPosterPrintingAvailable() const {
  const auto* dm =
      devmode ? devmode
              : (sheetParam ? static_cast<const OemPrivateDevmode*>(sheetParam->pOEMDM) : nullptr);
  return dm && !Setting(u"KVPosterPrinting").empty() &&
         !Setting(u"KVPosterPrintingOption").empty() && dm->printPathLevel == 3;
}

// FALSE means either that no poster is set or that the option item is missing; the caller's
// variable then keeps its value. A null pointer just asks whether a poster is set.
BOOL CFeatureRules::GetPosterOption(DWORD* option) const {
  OPTITEM* item = nullptr;
  if (!KvNameEquals(Setting(u"KVPosterPrinting"), u"TRUE") ||
      FindOptItemByKeyword(sheetParam, u"KVPosterPrintingOption", &item) != kOptionDone)
    return FALSE;
  if (option) *option = OemHelper().PosterOptionCode(static_cast<DWORD>(item->Sel));
  return TRUE;
}

BOOL CFeatureRules::HasSeveralSources() const {
  OPTITEM* item = nullptr;
  return FindOptItemByDMPubId(sheetParam, kPubPaperSource, -1, &item) == kOptionDone &&
         item->pOptType && item->pOptType->Count > 2;
}

// Goes from the selected form's display name to its keyword in two lookups. Any failure gives an
// empty text, so the paper predicates below then answer FALSE.
std::u16string CFeatureRules::CurrentPaperKeyword() const {
  LPWSTR name = nullptr;
  if (GetCurrentOptionDisplayName(sheetParam, DMPUB_FORMNAME, &name) != kOptionDone) return {};
  LPWSTR keyword = nullptr;
  const int code =
      GetOptionKeywordByDisplayName(sheetParam, PairName(u"PaperSize"), name, &keyword);
  LocalFree(name);
  std::u16string text = code == kOptionDone && keyword ? KvWide(keyword) : std::u16string();
  LocalFree(keyword);
  return text;
}

BOOL CFeatureRules::IsBannerPaperSelected() const {
  return CurrentPaperKeyword().starts_with(u"KV_BANNER");
}
BOOL CFeatureRules::IsBorderlessPaperSelected() const {
  return CurrentPaperKeyword().starts_with(u"KV_BORDERLESS");
}
// Matches the letters anywhere in the keyword, unlike the banner and borderless tests, which look
// only at its start.
BOOL CFeatureRules::IsEnvelopeSelected() const {
  return CurrentPaperKeyword().find(u"ENV") != std::u16string::npos;
}

// Answers 0 when there is nothing to judge (no custom size, no usable range), 1 when the size lies
// within the range and 2 when it lies outside.
int CFeatureRules::CheckCustomSizeDuplexable() const {
  if (!sheetParam || !sheetParam->pOEMUserData || !sheetParam->pPublicDM) return 0;
  const std::u16string paper = Setting(PairName(u"PaperSize"));
  if (paper != u"CUSTOMSIZE" && paper != u"CustomPageSize") return 0;
  const auto* data = static_cast<const OemUserData*>(sheetParam->pOEMUserData);
  OemPoint size{};
  if (!GetPaperDimensions(static_cast<WORD>(sheetParam->pPublicDM->dmPaperSize), &size,
                          data->context))
    return 0;
  const double width = HundredthsOfAnInch(size.x), height = HundredthsOfAnInch(size.y);
  OPTITEM* item = nullptr;
  KeywordList ranges;
  if (FindOptItemByKeyword(sheetParam, u"KVCustomDUplexableRange", &item) == kOptionDone &&
      ReadKeywords(sheetParam, u"KVCustomDUplexableRange", &ranges, OEMCUIP_DOCPROP) ==
          kOptionDone) {
    // The size must lie within each range read: inside the first and outside the second gives 2. A
    // range without four numbers ends the loop with the answer so far, which is 0 if it comes
    // first.
    int answer = 0;
    for (DWORD i = 0; i < ranges.count; ++i) {
      const int inside = InRange(ranges.at(i), width, height);
      if (inside < 0) return answer;
      if (inside == 0) return 2;
      answer = 1;
    }
    return answer;
  }
  const int inside = InRange(Setting(u"KVCustomDUplexableRange"), width, height);
  return inside < 0 ? 0 : inside ? 1 : 2;
}

// Fitting onto a paper wins over the percentage: (1, 75) gives 1, (0, 100) gives 0 and (0, 75)
// gives 2. Any other fit value gives 0.
int CFeatureRules::GetScalingMode(DWORD fit, DWORD percent) {
  if (fit == 1) return 1;
  if (fit == 0) return percent == 100 ? 0 : 2;
  return 0;
}

// The device mode counts duplex from 1 and the item from 0: values 1, 2 and 3 select options 0, 1
// and 2, and any other value selects 0.
void CFeatureRules::SelectDuplexFromDevmode(SHORT duplex) {
  SelectOptionByDMPubId(sheetParam, DMPUB_DUPLEX, -1, DuplexOption(duplex));
}

// Needs devmode set, with manualDuplex already decided. Switching on goes through ForceSelection,
// so a warning icon on the option is lifted during the notification.
void CFeatureRules::SelectManualDuplexByFlag(OPTITEM* manual) {
  if (devmode->manualDuplex == 0)
    SelectFeatureOption(sheetParam, PairName(u"KVPrintOnBothSidesManually"), 0, OEMCUIP_DOCPROP);
  else
    ForceSelection(manual, 1);
}

// Derives manualDuplex anew from dm->duplex, where 1 means one-sided, so an earlier flag does not
// survive. The unit does the work if it can; otherwise manual duplex takes over where it is
// available.
void CFeatureRules::UpdateManualDuplexItem() {
  if (!sheetParam || !devmode) return;
  OemPrivateDevmode* dm = devmode;
  dm->manualDuplex = 0;
  OPTITEM* manual = nullptr;
  const bool hasManual = FindOptItemByKeyword(sheetParam, PairName(u"KVPrintOnBothSidesManually"),
                                              &manual) == kOptionDone;
  if (IsManualDuplexAvailable()) {
    if (IsDuplexUnitInstalled()) {
      OPTITEM* duplex = nullptr;
      FindOptItemByDMPubId(sheetParam, DMPUB_DUPLEX, -1, &duplex);
      const LONG option = DuplexOption(dm->duplex);
      // The icon is read from the option the device mode asks for, which need not be the one
      // selected in the sheet.
      const bool marked = duplex && duplex->pOptType && option < duplex->pOptType->Count &&
                          (duplex->pOptType->pOptParam[option].Flags & OPTPF_OVERLAY_WARNING_ICON);
      // The unit is used only if its option is unmarked and the straight paper path is off. With
      // duplex 2 and straightPaperPath 1, the flag becomes 1 and the unit's item goes to option 0,
      // while this code leaves dm->duplex at 2 to record that both sides are wanted.
      if (!marked && dm->straightPaperPath != 1) {
        SelectDuplexFromDevmode(dm->duplex);
      } else if (dm->duplex != 1) {
        dm->manualDuplex = 1;
        SelectOptionByDMPubId(sheetParam, DMPUB_DUPLEX, -1, 0);
      }
    } else if (dm->duplex != 1) {
      dm->manualDuplex = 1;
    }
    if (hasManual) SelectManualDuplexByFlag(manual);
  } else {
    if (IsDuplexUnitInstalled()) SelectDuplexFromDevmode(dm->duplex);
    if (hasManual)
      SelectFeatureOption(sheetParam, PairName(u"KVPrintOnBothSidesManually"), 0, OEMCUIP_DOCPROP);
  }
  // Tested last, because the flag is settled only after all branches above.
  if (dm->manualDuplex == 1) SetAutoDuplexScaling(0);
}

// The same decision as UpdateManualDuplexItem, but made from the custom size's range instead of
// the option's icon and the straight paper path. Only range 2, a size outside, bars the unit; 0
// and 1 both let it work.
void CFeatureRules::UpdateManualDuplexForCustomSize() {
  if (!sheetParam || !devmode) return;
  OemPrivateDevmode* dm = devmode;
  int range = 0;
  OPTITEM* item = nullptr;
  if (FindOptItemByKeyword(sheetParam, u"KVCustomDUplexableRange", &item) == kOptionDone ||
      !Setting(u"KVCustomDUplexableRange").empty())
    range = CheckCustomSizeDuplexable();
  dm->manualDuplex = 0;
  OPTITEM* manual = nullptr;
  const bool hasManual = FindOptItemByKeyword(sheetParam, PairName(u"KVPrintOnBothSidesManually"),
                                              &manual) == kOptionDone;
  const bool unit = IsDuplexUnitInstalled();
  if (IsManualDuplexAvailable()) {
    if (unit) {
      // With duplex 3 and a size outside the range, the item goes to option 0, the flag to 1, and
      // dm->duplex keeps its 3.
      if (range != 2) {
        SelectDuplexFromDevmode(dm->duplex);
      } else if (dm->duplex != 1) {
        dm->manualDuplex = 1;
        SelectOptionByDMPubId(sheetParam, DMPUB_DUPLEX, -1, 0);
      }
    } else if (hasManual) {
      // Without a unit, the flag is raised here only if the sheet has the manual item to show it.
      if (dm->duplex != 1) dm->manualDuplex = 1;
      SelectManualDuplexByFlag(manual);
    }
  } else {
    if (unit) {
      // No manual duplex can step in here, so the device mode itself becomes one-sided along with
      // the item.
      if (range == 2) {
        dm->duplex = 1;
        SelectOptionByDMPubId(sheetParam, DMPUB_DUPLEX, -1, 0);
      } else {
        SelectDuplexFromDevmode(dm->duplex);
      }
    }
    if (hasManual)
      SelectFeatureOption(sheetParam, PairName(u"KVPrintOnBothSidesManually"), 0, OEMCUIP_DOCPROP);
  }
  if (dm->manualDuplex == 1) SetAutoDuplexScaling(0);
}

// An item already at the wanted option is left alone, which avoids a needless notification.
void CFeatureRules::SetManualDuplexOption(LONG on) {
  OPTITEM* manual = nullptr;
  if (FindOptItemByKeyword(sheetParam, PairName(u"KVPrintOnBothSidesManually"), &manual) !=
          kOptionDone ||
      manual->Sel == on)
    return;
  ForceSelection(manual, on);
}

void CFeatureRules::ForceSimplexWithoutDuplex(OemPrivateDevmode* dm, const DEVMODEW* publicDm,
                                              OemPrivateDevmode* dm2) {
  if (!dm || IsDuplexUnitInstalled() || IsManualDuplexAvailable()) return;
  // Read before the loop, because the first pass clears dm->booklet; the second device mode would
  // otherwise keep its booklet fields. The booklet state of dm thus decides for both.
  const bool booklet = dm->booklet != 0;
  for (OemPrivateDevmode* d : {dm, dm2}) {
    if (!d) continue;
    d->duplex = 1;
    d->flipPagesUp = 0;
    d->straightPaperPath = 0;
    if (booklet) {
      d->booklet = 0;
      d->fitToOtherSize = 0;
      // The fit existed for the booklet, so the target paper returns to the document's own.
      if (publicDm) d->fitPaperSize = static_cast<DWORD>(publicDm->dmPaperSize);
    }
  }
}

// Carries the sheet's selections into the device mode, the opposite direction to the duplex
// updates above. The banner rule comes last so that it overrides what was read before it.
void CFeatureRules::UpdateDevmodeFromItems(const PrinterContext*) {
  if (!sheetParam || !devmode) return;
  OemPrivateDevmode* dm = devmode;
  OPTITEM* item = nullptr;
  // The public colour item is asked only when there is no item under the keyword; in both, option
  // 0 means gray.
  if (FindOptItemByKeyword(sheetParam, u"ColorMode", &item) == kOptionDone ||
      FindOptItemByDMPubId(sheetParam, DMPUB_COLOR, -1, &item) == kOptionDone)
    dm->printAsGray = item->Sel == 0 ? 1 : 0;
  // Without fitting, the target simply follows the document's paper; a target chosen for fitting
  // must not be overwritten.
  if (dm->fitToOtherSize == 0 && sheetParam->pPublicDM)
    dm->fitPaperSize = static_cast<DWORD>(sheetParam->pPublicDM->dmPaperSize);
  CheckTargetPaperSize(dm);
  if (Language() == PDL_PS) ReadPsItemSelection();
  // Has to run before the orientation and page order are read below, since it may change the
  // selections of those very items.
  CopyOemOrderAndOrientationItems();
  if (FindOptItemByDMPubId(sheetParam, DMPUB_ORIENTATION, -1, &item) == kOptionDone)
    dm->orientation = item->Sel == 1 ? 2 : 1;
  if (FindOptItemByDMPubId(sheetParam, kPubPageOrder, -1, &item) == kOptionDone)
    dm->pageOrder = item->Sel == 1 ? 1 : 0;
  // A banner excludes two-sided printing, several pages per sheet, scaling and posters, so each of
  // them returns to its neutral value.
  if (IsBannerPaperSelected()) {
    dm->duplex = 1;
    dm->nupChoice = 1;
    dm->fitToOtherSize = 0;
    dm->scaleToFit = 0;
    dm->scalePercent = 100;
    SelectFeatureOption(sheetParam, u"KVPosterPrinting", 0, OEMCUIP_DOCPROP);
  }
}

// Returns nothing despite its name: it works out the flag and stores it in both the sheet's device
// mode and workingDevmode. Without orientation keywords the flag is 0.
void CFeatureRules::IsOutputFaceUp() {
  if (!sheetParam) return;
  auto* sheetDm = static_cast<OemPrivateDevmode*>(sheetParam->pOEMDM);
  DWORD faceUp = 0;
  KeywordList keywords;
  if (ReadKeywords(sheetParam, u"KVOutputBinOrientation", &keywords, OEMCUIP_DOCPROP) ==
          kOptionDone &&
      keywords.count > 0) {
    // Entries pair a bin with a side, as in "Upper-FACEUP". The first one whose part before the
    // dash names the selected bin decides; if none does, the flag stays 0. The split is at the
    // first dash, so a bin keyword with a dash of its own finds no match.
    if (sheetDm && sheetDm->hasOutputBin) {
      const std::u16string bin = Setting(u"OutputBin");
      for (DWORD i = 0; i < keywords.count; ++i) {
        const std::u16string_view k = keywords.at(i);
        const size_t dash = k.find(u'-');
        if (dash == std::u16string_view::npos || dash + 1 >= k.size() ||
            !KvNameEquals(k.substr(0, dash), bin))
          continue;
        faceUp = KvNameEquals(k.substr(dash + 1), u"FACEUP") ? 1 : 0;
        break;
      }
    } else {
      // With no output bin in the device mode, the first entry is taken as the bare side, without
      // a bin name.
      faceUp = keywords.at(0) == u"FACEUP" ? 1 : 0;
    }
  }
  if (sheetDm) sheetDm->outputFaceUp = faceUp;
  workingDevmode.outputFaceUp = faceUp;
}

// Carries the plug-in's own page order and orientation items over to the driver's items. A
// selection the driver's item has no option for is dropped, and equal selections cause no
// notification.
void CFeatureRules::CopyOemOrderAndOrientationItems() {
  const auto copy = [&](DWORD oemId, DWORD driverId) {
    OPTITEM* oem = nullptr;
    OPTITEM* driver = nullptr;
    if (FindOemOptItemByDMPubId(sheetParam, oemId, &oem) != kOptionDone ||
        FindOptItemByDMPubId(sheetParam, driverId, -1, &driver) != kOptionDone ||
        oem->Sel == driver->Sel || !driver->pOptType || oem->Sel < 0 ||
        oem->Sel >= driver->pOptType->Count)
      return;
    const LONG previous = driver->Sel;
    driver->Sel = oem->Sel;
    driver->Flags |= OPTIF_CHANGED;
    Notify(driver, previous);
  };
  copy(kPubOemPageOrder, kPubPageOrder);
  copy(kPubOemOrientation, DMPUB_ORIENTATION);
}

void CFeatureRules::UpdateFirstPrivateItemState() {
  OPTITEM* item = nullptr;
  if (!devmode || FindOptItemByDMPubId(sheetParam, DMPUB_NONE, 0, &item) != kOptionDone) return;
  OPTITEM* order = nullptr;
  const bool reversed =
      FindOptItemByDMPubId(sheetParam, kPubPageOrder, -1, &order) == kOptionDone && order->Sel == 1;
  const LONG previous = item->Sel;
  // Reversed order, several pages per sheet or a booklet rule the item out, so it is set to option
  // 0 and disabled.
  if (reversed || devmode->nupChoice != 1 || devmode->booklet) {
    item->Sel = 0;
    item->Flags |= OPTIF_CALLBACK | OPTIF_CHANGED | OPTIF_DISABLED;
    // Only an item that was disabled is reset here; one already enabled keeps the user's
    // selection.
    Notify(item, previous);
  } else if (item->Flags & OPTIF_DISABLED) {
    item->Sel = 0;
    item->Flags = (item->Flags & ~OPTIF_DISABLED) | OPTIF_CALLBACK | OPTIF_CHANGED;
    Notify(item, previous);
  }
}

// Slots 0 to 11 follow the order of this list and slot 12 holds the form, so moving a name changes
// which slot its selection lands in.
void CFeatureRules::SnapshotFeatureSelections() {
  const LPCWSTR features[12] = {u"PrintQualityGroup",
                                u"PrintFinish",
                                PairName(u"Economode"),
                                u"OutputBin",
                                PairName(u"Stapling"),
                                u"KVEmulateTarnelMargins",
                                u"KVSymmetricMargins",
                                u"KVAutoDuplexScaling",
                                u"CMYKInks",
                                PairName(u"KVPrintInGrayScale"),
                                u"KVPosterPrinting",
                                u"KVPosterPrintingOption"};
  OPTITEM* item = nullptr;
  // A feature the driver lacks leaves its slot with the earlier value.
  for (int i = 0; i < 12; ++i)
    if (FindOptItemByKeyword(sheetParam, features[i], &item) == kOptionDone)
      selectionSnapshot[i] = item->Sel;
  if (FindOptItemByDMPubId(sheetParam, DMPUB_FORMNAME, -1, &item) == kOptionDone)
    selectionSnapshot[12] = item->Sel;
  SnapshotTintwiseValues();
}

// Makes one node per record, in the same order, because values are later paired by position. It
// appends, so free the list before building again. LPTR zeroes each node, which ends the list; a
// failed allocation leaves it shorter.
void CFeatureRules::BuildTintwiseSnapshotList() {
  for (TintwiseRecord* r = tintwiseHead; r; r = r->next) {
    auto* node = static_cast<TintwiseSnapshot*>(LocalAlloc(LPTR, sizeof(TintwiseSnapshot)));
    if (!node) return;
    node->previous = snapshotTail;
    if (snapshotTail)
      snapshotTail->next = node;
    else
      snapshotHead = node;
    snapshotTail = node;
  }
}

// Stops at the end of the shorter list, so a list cut off by a failed allocation is still walked
// correctly.
void CFeatureRules::SnapshotTintwiseValues() {
  TintwiseSnapshot* node = snapshotHead;
  for (TintwiseRecord* r = tintwiseHead; r && node; r = r->next, node = node->next)
    node->value = r->value;
}

void CFeatureRules::FreeTintwiseSnapshotList() {
  for (TintwiseSnapshot* node = snapshotHead; node;) {
    TintwiseSnapshot* next = node->next;
    LocalFree(node);
    node = next;
  }
  // Clearing both ends lets BuildTintwiseSnapshotList start afresh.
  snapshotHead = snapshotTail = nullptr;
}

// Where the setting exists, the quality group alone decides the colour mode, "PQGroup_1" giving
// mono, and the colour item is hidden from the sheet.
void CFeatureRules::SetColorModeForQualityGroup() {
  if (Setting(u"KVSetBPPForSelectedPQGroup").empty()) return;
  const bool mono = KvNameEquals(Setting(u"PrintQualityGroup"), u"PQGroup_1");
  SelectOptionByKeywordValue(sheetParam, u"ColorMode", mono ? u"Mono" : u"24bpp", OEMCUIP_DOCPROP);
  HideOptItemByKeyword(sheetParam, u"ColorMode", OEMCUIP_DOCPROP);
}

// The position of "HighQuality" among the keywords is the option's index. If the keywords cannot
// be read, option 0 is selected; if they lack that name, the selection stays.
void CFeatureRules::SelectHighQualityOption(LPCWSTR feature) {
  KeywordList keywords;
  if (ReadKeywords(sheetParam, feature, &keywords, OEMCUIP_DOCPROP) != kOptionDone) {
    SelectFeatureOption(sheetParam, feature, 0, OEMCUIP_DOCPROP);
    return;
  }
  for (DWORD i = 0; i < keywords.count; ++i)
    if (KvNameEquals(keywords.at(i), u"HighQuality")) {
      SelectFeatureOption(sheetParam, feature, static_cast<LONG>(i), OEMCUIP_DOCPROP);
      return;
    }
}

// Does one of two separate jobs. With reset it deselects the watermark, puts name (empty for null)
// in both its text fields and leaves the poster alone. Otherwise it ends the poster, returns to
// one page per sheet and disables the control, if given.
void CFeatureRules::DisablePosterPrinting(BOOL reset, LPCWSTR name, HWND control) {
  if (!devmode) return;
  if (reset) {
    devmode->wmSelected = 0;
    const std::u16string text = name ? KvWide(name) : std::u16string();
    OemSetFieldText(devmode->wmName, text);
    OemSetFieldText(devmode->wmText, text);
    return;
  }
  SelectFeatureOption(sheetParam, u"KVPosterPrinting", 0, OEMCUIP_DOCPROP);
  devmode->nupChoice = 1;
  if (control) EnableWindow(control, FALSE);
}

// Adds only the first version name, and answers FALSE when the title already contains it, so
// repeated calls do not pile up versions.
BOOL CFeatureRules::AppendVersionToTitle(HWND page) {
  LPWSTR* names = nullptr;
  DWORD count = 0;
  if (!page || GetOptionDisplayNames(sheetParam, u"KVVersionString", &names, &count) != kOptionDone)
    return FALSE;
  const std::u16string version =
      u"(" + (count && names[0] ? KvWide(names[0]) : std::u16string()) + u")";
  // The version text was copied above, so the list can go now, before the early return below.
  OemHelper().FreeStringList(reinterpret_cast<void**>(names), count);
  HWND sheet = GetParent(page);
  WCHAR title[257] = {};
  GetWindowTextW(sheet, title, 256);
  const std::u16string old = KvWide(title);
  if (old.find(version) != std::u16string::npos) return FALSE;
  const std::u16string next = old + u" " + version;
  return SetWindowTextW(sheet, next.c_str());
}

// Takes the first option whose display name begins with the control's text, so an empty control
// matches the first readable name. Entries that are resource identifiers are passed over because
// they point to no string.
int CFeatureRules::FindOptionByControlText(HWND control, LPCWSTR feature) const {
  OPTITEM* item = nullptr;
  if (FindOptItemByKeyword(sheetParam, feature, &item) != kOptionDone || !item->pOptType) return -1;
  WCHAR text[257] = {};
  GetWindowTextW(control, text, 256);
  const std::u16string wanted = KvWide(text);
  for (WORD i = 0; i < item->pOptType->Count; ++i) {
    const LPWSTR name = item->pOptType->pOptParam[i].pData;
    if (!IsResourceName(name) && KvWide(name).starts_with(wanted)) return i;
  }
  return -1;
}

// Needs devmode set. A booklet depends on two-sided printing, so it ends here too, along with its
// fitting.
void CFeatureRules::DropDuplex() {
  devmode->duplex = 1;
  devmode->flipPagesUp = 0;
  if (devmode->booklet) {
    devmode->booklet = 0;
    devmode->fitToOtherSize = 0;
  }
}

void CFeatureRules::UpdateNupItem(const PrinterContext* context) {
  if (!sheetParam || !devmode) return;
  const OemHelper helper;
  DWORD index = helper.NUpChoiceToIndex(devmode->nupChoice);
  // A paper beyond the printable maximum takes one page per sheet, except in a booklet, which is
  // handled next.
  if (IsPaperTooLarge(context) && !devmode->booklet && index != 0) {
    devmode->nupChoice = 1;
    index = 0;
  }
  // A booklet overrides the index found above: option 6, or option 0 for PostScript with manual
  // duplex.
  if (devmode->booklet) index = Language() == PDL_PS && devmode->manualDuplex == 1 ? 0 : 6;
  constexpr DWORD kPubPagesPerSheet = 16;
  SelectOptionByDMPubId(sheetParam, kPubPagesPerSheet, -1, static_cast<LONG>(index));
  // Comes after the selection so that the duplex items are derived again. A PostScript booklet
  // with manual duplex has index 0 and skips this.
  if (index == 6) UpdateManualDuplexItem();
  HideNupItem();
}

void CFeatureRules::HideNupItem() {
  OPTITEM* item = nullptr;
  constexpr DWORD kPubPagesPerSheet = 16;
  // Replaces all flags, not just the hidden one, so a changed or disabled state is cleared too;
  // the selection stays.
  if (FindOptItemByDMPubId(sheetParam, kPubPagesPerSheet, -1, &item) == kOptionDone)
    item->Flags = OPTIF_HIDE;
}

// Gives up selections whose options are marked, one rule at a time. Marked reads the live
// selection at each step, so a conflict already cured by an earlier step is passed over.
// Reordering the steps changes which setting gives way.
void CFeatureRules::ResolveDisabledSelections() {
  if (!sheetParam || !devmode) return;
  OemPrivateDevmode* dm = devmode;
  const auto* data = static_cast<const OemUserData*>(sheetParam->pOEMUserData);
  const PrinterContext* context = data ? data->context : nullptr;
  const auto find = [&](DWORD id) {
    OPTITEM* item = nullptr;
    return FindOptItemByDMPubId(sheetParam, id, -1, &item) == kOptionDone ? item : nullptr;
  };
  const auto feature = [&](LPCWSTR keyword) {
    OPTITEM* item = nullptr;
    return FindOptItemByKeyword(sheetParam, keyword, &item) == kOptionDone ? item : nullptr;
  };
  const auto firstBin = [&] {
    // Option 0 of the source item goes with the first bin, so the device mode gets that bin's
    // identifier whenever the item is reset.
    if (context && context->fBinIds && context->fBinCount)
      dm->otherPagesSource = context->fBinIds[0];
  };
  constexpr DWORD kPubMediaType = 12;
  // 1. Duplex and paper size both ruled out.
  OPTITEM* duplex = find(DMPUB_DUPLEX);
  OPTITEM* paper = find(DMPUB_FORMNAME);
  // When both are marked, duplex gives way and the paper stays; the notification passes the
  // paper's unchanged selection.
  if (Marked(duplex) && Marked(paper)) {
    Notify(paper, paper->Sel);
    SelectOptionByDMPubId(sheetParam, DMPUB_DUPLEX, -1, 0);
    dm->duplex = 1;
    dm->flipPagesUp = 0;
    if (dm->booklet) {
      dm->booklet = 0;
      // A paper that is too large still needs its fitting, even after the booklet has ended.
      if (!(context && IsPaperTooLarge(context))) dm->fitToOtherSize = 0;
    }
  }
  // 2. Paper size and source.
  OPTITEM* source = find(kPubPaperSource);
  if (Marked(paper) && Marked(source)) {
    Notify(paper, paper->Sel);
    firstBin();
    SelectOptionByDMPubId(sheetParam, kPubPaperSource, -1, 0);
  }
  // 3. The straight paper path.
  if (OPTITEM* straight = feature(u"KVStraightPaperPath"); Marked(straight)) {
    Notify(straight, straight->Sel);
    dm->straightPaperPath = 0;
    SelectFeatureOption(sheetParam, u"KVStraightPaperPath", 0, OEMCUIP_DOCPROP);
  }
  // 4. Manual duplex, 5. duplex.
  const LPCWSTR manualName = PairName(u"KVPrintOnBothSidesManually");
  // Looks the item up on each call, and serves both the document's own settings here and the first
  // page and back cover in step 8.
  const auto clearManualDuplex = [&] {
    if (OPTITEM* manual = feature(manualName); Marked(manual)) {
      Notify(manual, manual->Sel);
      dm->manualDuplex = 0;
      SelectFeatureOption(sheetParam, manualName, 0, OEMCUIP_DOCPROP);
      DropDuplex();
    }
  };
  const auto clearDuplex = [&] {
    if (Marked(duplex)) {
      Notify(duplex, duplex->Sel);
      SelectOptionByDMPubId(sheetParam, DMPUB_DUPLEX, -1, 0);
      DropDuplex();
    }
  };
  clearManualDuplex();
  clearDuplex();
  // 6. Source.
  if (Marked(source)) {
    Notify(source, source->Sel);
    firstBin();
    SelectOptionByDMPubId(sheetParam, kPubPaperSource, -1, 0);
  }
  // 7. Media type, and the helper file's macros of media and quality.
  OPTITEM* media = find(kPubMediaType);
  if (Marked(media)) {
    Notify(media, media->Sel);
    if (context && context->fMediaTypeIds && context->fMediaTypeCount) {
      dm->otherPagesMediaType = context->fMediaTypeIds[0];
      SelectOptionByDMPubId(sheetParam, kPubMediaType, -1, 0);
    }
    OPTITEM* group = feature(u"PrintQualityGroup");
    if (xmlRules && xmlRules->IsLoaded() && group) {
      // The media macros may move the quality group, so its selection is kept, put back, and then
      // its own macros run on it.
      const LONG remembered = group->Sel;
      xmlRules->RunFeatureMacros(u"MediaType", Setting(u"MediaType").c_str(), sheetParam);
      SelectFeatureOption(sheetParam, u"PrintQualityGroup", remembered, OEMCUIP_DOCPROP);
      xmlRules->RunFeatureMacros(u"PrintQualityGroup", Setting(u"PrintQualityGroup").c_str(),
                                 sheetParam);
    }
  }
  // 8. A different first page and a back cover are checked on their own
  // source and media.
  if (dm->differentFirstPage == 1 && media && source && context) {
    // The checks below select other sources and media in the live sheet, so the document's own
    // selections are kept for restoring.
    const LONG rememberedSource = source->Sel, rememberedMedia = media->Sel;
    // Goes from bin identifier to bin name to the option showing that name; 0 when any link is
    // missing.
    const auto sourceOption = [&](DWORD id) -> LONG {
      for (DWORD i = 0; context->fBinIds && context->fBinNames && i < context->fBinCount; ++i) {
        if (context->fBinIds[i] != id) continue;
        // Names lie in slots of 24 characters, so bin 2 starts at character 48. The cut keeps the
        // text within one slot.
        const std::u16string name = KvWide(context->fBinNames + i * 24).substr(0, 23);
        for (WORD o = 0; source->pOptType && o < source->pOptType->Count; ++o) {
          const LPWSTR text = source->pOptType->pOptParam[o].pData;
          if (!IsResourceName(text) && KvNameEquals(KvWide(text), name)) return o;
        }
        return 0;
      }
      return 0;
    };
    const auto check = [&](DWORD sourceId, DWORD mediaId) {
      // Selecting the page's own source and media lets the driver mark conflicts for that pair. It
      // must be forced, because the option may already carry an icon.
      ForceSelection(source, sourceOption(sourceId));
      for (DWORD i = 0; context->fMediaTypeIds && i < context->fMediaTypeCount; ++i)
        if (context->fMediaTypeIds[i] == mediaId) {
          // Media options are taken to stand in the order of the identifiers; an unknown
          // identifier leaves the selection as it was.
          ForceSelection(media, static_cast<LONG>(i));
          break;
        }
      clearManualDuplex();
      clearDuplex();
    };
    check(dm->firstPageSource, dm->firstPageMediaType);
    if (dm->backCover == 1) check(dm->backCoverSource, dm->backCoverMediaType);
    ForceSelection(media, rememberedMedia);
    ForceSelection(source, rememberedSource);
  }
  // 9. Pages per sheet from the working device mode.
  if (context) UpdateNupItem(context);
}

// With out given, the caller receives the text and frees it with LocalFree, even when the answer
// is FALSE because the value is not "Lock". A failed read leaves it null.
BOOL IsSettingLocked(HANDLE printer, LPCWSTR key, LPCWSTR value, LPWSTR* out) {
  LPWSTR text = nullptr;
  if (out) *out = nullptr;
  if (!ReadPrinterDataExString(printer, key, value, &text)) return FALSE;
  const BOOL locked = KvNameEquals(KvWide(text), u"Lock");
  if (out)
    *out = text;
  else
    LocalFree(text);
  return locked;
}

// Picks a smaller form by name, for instance A4 for the form named by text 3475, and Letter when
// no rule applies. The result is the caller's to free with LocalFree. If a lookup fails, *out is
// not written, so set it to null beforehand.
void CFeatureRules::ChooseFitTargetPaperName(LPWSTR* out) const {
  if (!out) return;
  LPWSTR* names = nullptr;
  DWORD count = 0;
  OPTITEM* paper = nullptr;
  KeywordList keywords;
  if (FindOptItemByDMPubId(sheetParam, DMPUB_FORMNAME, -1, &paper) != kOptionDone ||
      ReadKeywords(sheetParam, PairName(u"PaperSize"), &keywords, OEMCUIP_DOCPROP) != kOptionDone ||
      GetOptionDisplayNamesByDMPubId(sheetParam, DMPUB_FORMNAME, -1, &names, &count) != kOptionDone)
    return;
  const auto text = [this](UINT id, const char16_t* fallback) {
    WCHAR buffer[kUiTextChars] = {};
    return LoadResString(id, buffer) ? KvWide(buffer) : std::u16string(fallback ? fallback : u"");
  };
  const LONG sel = paper->Sel;
  const std::u16string current =
      sel >= 0 && static_cast<DWORD>(sel) < count && names[sel] ? KvWide(names[sel]) : u"";
  // Compares only with a text that loads; a missing resource matches nothing, and no fallback name
  // is tried.
  const auto is = [&](UINT id) {
    WCHAR buffer[kUiTextChars] = {};
    return LoadResString(id, buffer) && KvNameEquals(current, KvWide(buffer));
  };
  std::u16string target;
  if (is(3475) || is(3479))
    target = text(3477, u"A4");
  else if (is(3663))
    target = text(3475, u"A3");
  else if (is(3664))
    target = text(3473, u"11X17");
  else if (is(3473) || (sel >= 0 && keywords.at(static_cast<DWORD>(sel)) == u"TABLOID"))
    target = text(3470, u"LETTER");
  else if (is(3027))
    target = text(10, u"16K");
  else
    target = text(3470, u"LETTER");
  std::u16string found;
  bool matched = false;
  for (DWORD i = 0; i < count && !matched; ++i)
    if (names[i] && KvNameEquals(KvWide(names[i]), target)) {
      // Takes the driver's own spelling, which may differ from the target's.
      found = KvWide(names[i]);
      matched = true;
    }
  if (!matched) found = text(3470, nullptr);  // empty when the library lacks it
  OemHelper().FreeStringList(reinterpret_cast<void**>(names), count);
  // Sizes are in bytes, two per character. The zeroed block already supplies the terminator, so
  // only the characters are copied.
  auto* copy = static_cast<LPWSTR>(LocalAlloc(LPTR, (found.size() + 1) * 2));
  if (copy) std::memcpy(copy, found.c_str(), found.size() * 2);
  *out = copy;
}

// Turns the chosen form name into a paper identifier: names and identifiers are parallel lists, so
// the index of the name gives the identifier. Without a match fitPaperSize stays unchanged.
void CFeatureRules::SetFitTargetForLargePaper() {
  OPTITEM* paper = nullptr;
  if (!devmode || !sheetParam ||
      FindOptItemByDMPubId(sheetParam, DMPUB_FORMNAME, -1, &paper) != kOptionDone)
    return;
  const OemHelper helper;
  WORD* ids = nullptr;
  LPWSTR names = nullptr;
  DWORD idCount = 0, nameCount = 0;
  LPWSTR target = nullptr;
  if (helper.GetPaperIds(sheetParam->pPrinterName, u"LPT1:", sheetParam->pPublicDM, &ids,
                         &idCount) &&
      helper.GetPaperNames(sheetParam->pPrinterName, u"LPT1:", sheetParam->pPublicDM, &names,
                           &nameCount)) {
    ChooseFitTargetPaperName(&target);
    const std::u16string wanted = target ? KvWide(target).substr(0, 64) : u"";
    for (DWORD i = 0; target && i < idCount && i < nameCount; ++i) {
      const std::u16string name = KvWide(names + i * 64).substr(0, 63);
      if (!KvNameEquals(name, wanted)) continue;
      const bool marked = paper->pOptType && i < paper->pOptType->Count &&
                          (paper->pOptType->pOptParam[i].Flags & OPTPF_OVERLAY_WARNING_ICON);
      // The same index is used for the form item's options; a marked form is replaced by the first
      // paper of the list.
      devmode->fitPaperSize = marked ? ids[0] : ids[i];
      break;
    }
  }
  // All three start as null, so this cleanup holds whichever lookup failed.
  LocalFree(target);
  LocalFree(ids);
  LocalFree(names);
}

void CFeatureRules::AdjustDevmodeForPaper(OemPrivateDevmode* dm, const PrinterContext* context) {
  if (!dm || !sheetParam) return;
  if (IsPaperTooLarge(context)) {
    // Asks workingDevmode, not dm: if fitting is already set there, its target is kept.
    if (!workingDevmode.fitToOtherSize) {
      // SetFitTargetForLargePaper writes to the member devmode, so dm takes its place for this
      // call and the earlier pointer must come back afterwards.
      OemPrivateDevmode* saved = devmode;
      devmode = dm;
      SetFitTargetForLargePaper();
      devmode = saved;
      dm->fitToOtherSize = 1;
      dm->scaleToFit = 1;
    }
    if (!dm->booklet) dm->nupChoice = 1;
    SelectFeatureOption(sheetParam, u"KVPosterPrinting", 0, OEMCUIP_DOCPROP);
  }
  // These papers allow neither several pages per sheet nor a poster, but unlike a large paper they
  // bring no fitting.
  if (IsBannerPaperSelected() || IsBorderlessPaperSelected()) {
    dm->nupChoice = 1;
    SelectFeatureOption(sheetParam, u"KVPosterPrinting", 0, OEMCUIP_DOCPROP);
  }
  OPTITEM* item = nullptr;
  if (FindOptItemByDMPubId(sheetParam, DMPUB_ORIENTATION, -1, &item) == kOptionDone)
    dm->orientation = item->Sel == 1 ? 2 : 1;
}
