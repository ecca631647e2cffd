// The feature rules: device-class facts, the hidden driver items and the
// pages' queries, all through the option-item access.
#include "oem/oemui/featurerules.h"

#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include "oem/oemui/cfxdata.h"
#include "oem/oemui/featuretext.h"
#include "oem/oemui/oemmodule.h"
#include "oem/oemui/optitems.h"
#include "oem/oemui/watermarkseed.h"
#include "oem/shared/oemhelper.h"
#include "platform/spool/winspool.h"
#include "platform/unidrv/prcomoem.h"
#include "platform/win32/base/localheap.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/gdi/printerdc.h"
#include "platform/win32/gdi/screendraw.h"
#include "platform/win32/resource/resource.h"
#include "platform/win32/system/codepage.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/controls.h"
#include "platform/win32/window/shellapi.h"

using namespace featuretext;

namespace {

constexpr WORD kStopIcon = 149;  // the plug-in module's icon

// Public device-mode ids beyond the common ones.
constexpr DWORD kPubMediaType = 12, kPubOutputBin = 14, kPubQuality = 15, kPubPagesPerSheet = 16;

// The string-library numbers of the watermark names.
constexpr char16_t kNoneFallback[] = u" [none]";

// Device-class option tables: the position of a keyword is what is stored.
constexpr const char16_t* kPrinterCodes[] = {
    u"MODEL_NOT_NEEDED", u"KVCTN9", u"KVC7500", u"KVC7550", u"KVC9300", u"KVC9350", u"KVWM6325"};
// Indexes from these tables are written to the device mode, so a keyword inserted before the end
// would change the meaning of values already stored there.
constexpr const char16_t* kColorModes[] = {u"INVALID_COLOR_MODE", u"MONOCHROME_MODE",
                                           u"COLOR_MODE"};
constexpr const char16_t* kPdlTypes[] = {u"INVALID_PDL", u"PDL_PCL5", u"PDL_PCL6", u"PDL_PS",
                                         u"PDL_PCL3"};
constexpr const char16_t* kMaxResolutions[] = {u"PDM_INVALID_RESOLUTION", u"PDM_150DPI",
                                               u"PDM_300DPI", u"PDM_600DPI", u"PDM_1200DPI"};
// The one table whose index is not stored as it is: ReadJobRetentionConstraints takes one off.
constexpr const char16_t* kHardDiskConstraints[] = {u"INVALID_JRCHD", u"JRCHDFull", u"JRCHDPartial",
                                                    u"JRCHDNone"};
constexpr const char16_t* kRetentionChoices[] = {
    u"INVALID_JRCJROPT", u"JRHDOff", u"JRHDQuickCopy", u"JRHDProof", u"JRHDPrivate", u"JRHDStore"};

}  // namespace

// The icon may fail to load. The destructor and DrawConstrainedComboItem both test the handle, so
// a null one just means no mark is drawn.
CFeatureRules::CFeatureRules()
    : stopIcon(LoadIconW(OemModuleInstance(), MAKEINTRESOURCEW(kStopIcon))) {}

// Owns the icon, the tray snapshot and the tintwise records. The records come from LocalAlloc in
// AppendTintwise and so go back through LocalFree, with the next pointer read before its record is
// freed.
CFeatureRules::~CFeatureRules() {
  if (stopIcon) DestroyIcon(static_cast<HICON>(stopIcon));
  FreeTintwiseSnapshotList();
  if (traySnapshot) LocalFree(traySnapshot);
  for (TintwiseRecord* r = tintwiseHead; r;) {
    TintwiseRecord* next = r->next;
    LocalFree(r);
    r = next;
  }
}

// Callers pass the plain keyword; under PostScript it is exchanged for the PostScript one. A
// keyword used without this call is looked up under the same name in every language.
LPCWSTR CFeatureRules::FeatureName(LPCWSTR name) const {
  return IsPostScript() ? PostScriptName(name) : name;
}

// A failed read and an empty value both come back as an empty string, so callers treat empty as
// not readable. The driver's text is copied and freed here, and nothing is left for the caller to
// release.
std::u16string CFeatureRules::Setting(LPCWSTR feature) const {
  LPWSTR value = nullptr;
  if (GetDriverSetting(sheetParam, feature, &value) != kOptionDone) return {};
  std::u16string text = KvWide(value);
  LocalFree(value);
  return text;
}

// The result alone cannot tell "not installed" from "could not be read"; readable carries that
// difference. ReadInstalledOptions relies on it to keep stored values when the driver gives no
// answer.
BOOL CFeatureRules::SettingInstalled(LPCWSTR feature, BOOL* readable) const {
  const std::u16string value = Setting(feature);
  if (readable) *readable = !value.empty();
  return IsInstalledText(value);
}

// Turns a driver keyword into its position in names. When the keyword is unreadable or not in the
// table, index is left alone, so the caller's earlier value survives.
BOOL CFeatureRules::ReadFeatureChoice(LPCWSTR keyword, const char16_t* const* names, int count,
                                      int* index) const {
  if (!sheetParam) return FALSE;
  const int found = IndexIn(Setting(keyword), names, count);
  if (found < 0) return FALSE;
  if (index) *index = found;
  return TRUE;
}

// TRUE means that there was a sheet to ask, not that a language was found. Without a known keyword
// pdlType keeps its value.
BOOL CFeatureRules::ReadPdlType() {
  if (!sheetParam) return FALSE;
  int index = 0;
  if (ReadFeatureChoice(u"KVPDLType", kPdlTypes, std::size(kPdlTypes), &index))
    pdlType = static_cast<DWORD>(index);
  return TRUE;
}

// Fills the class fields that still hold their unset value, so choices already in the device mode
// win over the driver's. Job retention availability and the output bin flag are different: they
// are read again on each call.
BOOL CFeatureRules::ReadDeviceClassOptions() {
  if (!sheetParam || !sheetParam->pOEMDM) return FALSE;
  auto* dm = static_cast<OemPrivateDevmode*>(sheetParam->pOEMDM);
  int index = 0;
  if (dm->printerCode == 0 &&
      ReadFeatureChoice(u"KVPrinterCode", kPrinterCodes, std::size(kPrinterCodes), &index))
    dm->printerCode = static_cast<DWORD>(index);
  if (dm->colorMode == 0 &&
      ReadFeatureChoice(u"KVColorMode", kColorModes, std::size(kColorModes), &index))
    dm->colorMode = static_cast<DWORD>(index);
  if (dm->pdlType == INVALID_PDL &&
      ReadFeatureChoice(u"KVPDLType", kPdlTypes, std::size(kPdlTypes), &index)) {
    // Runs once per device mode, because the type just stored stops this branch next time unless
    // it is INVALID_PDL itself. That keeps a watermark chosen later from being reset.
    dm->pdlType = static_cast<DWORD>(index);
    // The first fill also names no watermark, in the user's language.
    WCHAR text[kUiTextChars] = {};
    GetDialogFontName(text);
    OemSetFieldText(dm->wmFont, KvWide(text));
    // The buffer held the font name until now. It was already copied into wmFont, so it can be
    // reused for the translated "none" text or its fallback.
    if (!LoadResString(kIdsNone, text)) std::memcpy(text, kNoneFallback, sizeof kNoneFallback);
    OemSetFieldText(dm->wmName, KvWide(text));
    OemSetFieldText(dm->wmText, KvWide(text));
  }
  // The device mode decides: the rules' own copy follows it whether the value was filled just now
  // or carried over.
  pdlType = dm->pdlType;

  if (Setting(u"JobRetention").empty()) {
    dm->jobRetentionAvailable = 0;
  } else {
    dm->jobRetentionAvailable = 1;
    // With no readable constraints the saved retention mode and PIN request are dropped, while
    // availability stays on. The installed options are read in either case.
    if (!ReadJobRetentionConstraints(dm)) {
      dm->retentionMode = 0;
      dm->requirePin = 0;
    }
    ReadInstalledOptions(dm);
  }
  OPTITEM* item = nullptr;
  dm->hasOutputBin = FindOptItemByKeyword(sheetParam, u"OutputBin", &item) == kOptionDone;
  if (dm->maxResolution == 0 &&
      ReadFeatureChoice(u"KVMaxResolution", kMaxResolutions, std::size(kMaxResolutions), &index))
    dm->maxResolution = static_cast<DWORD>(index);
  // Unset is -1 here and not 0, because 0 is a valid selection of the item.
  if (dm->printQualityGroup == -1 &&
      FindOptItemByKeyword(sheetParam, u"PrintQualityGroup", &item) == kOptionDone)
    dm->printQualityGroup = item->Sel;
  return TRUE;
}

// The options of JRConstraints are read by position: first the hard disk rule, then the job
// retention rule, then an amount of memory. Returns FALSE before touching the device mode when the
// feature cannot be read.
BOOL CFeatureRules::ReadJobRetentionConstraints(OemPrivateDevmode* dm) const {
  if (!sheetParam || !dm) return FALSE;
  KeywordList keywords;
  if (ReadKeywords(sheetParam, u"JRConstraints", &keywords, OEMCUIP_DOCPROP) != kOptionDone)
    return FALSE;
  // The table starts with an invalid entry, so one is taken off: JRCHDFull at 1 is stored as 0,
  // JRCHDPartial as 1, JRCHDNone as 2, and INVALID_JRCHD as -1.
  dm->hardDiskConstraint =
      IndexIn(keywords.at(0), kHardDiskConstraints, std::size(kHardDiskConstraints)) - 1;
  dm->jobRetentionConstraint = keywords.at(1) == u"JRCJobRet";
  dm->memoryForRetention = LeadingNumber(keywords.at(2));
  std::memset(dm->hdInstalledList, 0, sizeof dm->hdInstalledList);
  std::memset(dm->hdNotInstalledList, 0, sizeof dm->hdNotInstalledList);
  // The value 1 is JRCHDPartial, the one rule that needs the two lists. For the others the lists
  // stay cleared from the lines above, so no marks of an earlier printer remain.
  if (dm->hardDiskConstraint != 1) return TRUE;
  // A mark belongs to the position in the driver's list, not to the retention choice found there.
  // If the second keyword is JRHDStore, marks[1] is set. Entries past the fifth are ignored
  // because the arrays hold five.
  const auto mark = [&](LPCWSTR feature, DWORD(&marks)[5]) {
    KeywordList list;
    if (ReadKeywords(sheetParam, feature, &list, OEMCUIP_DOCPROP) != kOptionDone) return;
    for (DWORD p = 0; p < list.count && p < 5; ++p)
      marks[p] = IndexIn(list.at(p), kRetentionChoices, std::size(kRetentionChoices)) >= 0;
  };
  mark(u"JRHDInstalled", dm->hdInstalledList);
  mark(u"JRHDNotInstalled", dm->hdNotInstalledList);
  return TRUE;
}

// Each field is written when its setting could be read and otherwise keeps what the device mode
// held. SettingInstalled sets readable on every call here, so one variable serves both questions.
void CFeatureRules::ReadInstalledOptions(OemPrivateDevmode* dm) const {
  if (!sheetParam || !dm) return;
  BOOL readable = FALSE;
  BOOL installed = SettingInstalled(u"PrinterHardDisk", &readable);
  if (readable) dm->hardDiskInstalled = installed;
  installed = SettingInstalled(u"JobRetention", &readable);
  if (readable) dm->jobRetentionInstalled = installed;
  const std::u16string memory = Setting(FeatureName(u"Memory"));
  if (!memory.empty()) dm->installedMemory = OemHelper().MemoryOptionMegabytes(memory);
}

void CFeatureRules::HideDriverItems() {
  OEMCUIPPARAM* p = sheetParam;
  if (!p) return;
  OPTITEM* item = nullptr;
  if (FindOptItemByDMPubId(p, kPubPagesPerSheet, -1, &item) == kOptionDone)
    item->Flags = OPTIF_HIDE;
  // The result codes are dropped on purpose of the loops below: a feature that this driver does
  // not have simply has nothing to hide.
  const auto hide = [&](LPCWSTR feature) { HideOptItemByKeyword(p, feature, OEMCUIP_DOCPROP); };
  const auto hidePublic = [&](DWORD id) { return HideOptItemByDMPubId(p, id, -1); };
  hidePublic(DMPUB_PRINTQUALITY);
  for (LPCWSTR f : {u"PrintQualityGroup", u"PrintQuality", u"PrintFinish", u"KVXMLFileUsed",
                    FeatureName(u"Economode"), u"OutputBin", FeatureName(u"Stapling"),
                    u"KVEmulateTarnelMargins", u"KVSymmetricMargins", u"KVAutoDuplexScaling",
                    u"KVOrientRotate180", u"KVCustomDUplexableRange"})
    hide(f);
  if (IsPostScript()) {
    hidePublic(DMPUB_SCALE);
    // Hides the option at index 2 and leaves the orientation item itself in place, unlike the
    // calls around it.
    HideOptionOfDMPubItem(p, DMPUB_ORIENTATION, -1, 2);
    for (LPCWSTR f : {u"CMYKInks", u"JCLQuickgrain", u"KVColorasGray"}) hide(f);
  }
  for (LPCWSTR f : {u"Quickgrain", u"KVLpiSelection", u"KVStaplingOpposed", u"KVStraightPaperPath",
                    u"KVVersionString", u"KVTilingSelection", FeatureName(u"KVPrintInGrayScale")})
    hide(f);
  hidePublic(DMPUB_DEFSOURCE);
  // The flag is set when the item existed and was really hidden, so it also tells that the driver
  // has a media type item.
  if (hidePublic(kPubMediaType) == kOptionDone) mediaTypeHidden = 1;
  hidePublic(kPubQuality);
  hidePublic(kPubOutputBin);
  hidePublic(DMPUB_COLOR);
  for (LPCWSTR f :
       {u"JRConstraints", u"JRHDInstalled", u"JRHDNotInstalled", u"KVTintwise", u"KVPrintQuality",
        u"KVManualDuplexDialogItems", u"KVManualFeedOrientation", u"KVOutputBinOrientation",
        u"KVPaperSizeDuplexConstraints", FeatureName(u"KVPrintOnBothSidesManually"),
        u"KVPosterPrinting", u"KVPosterPrintingOption", u"KVMediaTypeTreeviewPopup", u"KVTNMargins",
        u"KVSendPJLUsageCmd"})
    hide(f);
}

// A missing sheet, an unreadable setting and an unknown keyword all end in the default location,
// so callers need no error case.
int CFeatureRules::GetStapleLocation() const {
  struct Code {
    const char16_t* name;
    int code;
  };
  static constexpr Code kCodes[] = {
      {u"Default", kStapleDefault},         {u"1diagonal", kStapleOneDiagonal},
      {u"1parallel", kStapleOneParallel},   {u"2parallel", kStapleTwoParallel},
      {u"3parallel", kStapleThreeParallel}, {u"6parallel", kStapleSixParallel},
      {u"Custom", kStapleCustom},           {u"Stitching", kStapleStitching}};
  if (!sheetParam) return kStapleDefault;
  const std::u16string value = Setting(FeatureName(u"Stapling"));
  for (const Code& c : kCodes)
    if (KvNameEquals(value, c.name)) return c.code;
  return kStapleDefault;
}

// Returns the code at the same position as the matching name, so the two arrays must stay in step.
// XBX5S, XBX8 and XBX7 give 3, 4 and 5, the range UpdateMailboxModes takes for a mailbox. No
// sheet, no answer or an unknown name gives -1.
int CFeatureRules::GetOutputAccessory() const {
  static constexpr const char* kAccessories[] = {
      "None",       "XBX5S",       "XBX8",
      "XBX7",       "3000Stapler", "3000Stacker",
      "500Stapler", "500Stacker",  "MultiFunctionFinisher"};
  static constexpr int kCodes[] = {1, 3, 4, 5, 6, 7, 8, 9, 10};
  if (!sheetParam || !sheetParam->poemuiobj || !sheetParam->poemuiobj->pOemUIProcs) return -1;
  // The buffer starts zeroed and the driver is offered one byte less than its size, so the text
  // stays terminated. If nothing is written, value[0] is 0 and no name is compared.
  char value[256] = {};
  DWORD needed = 0, options = 0;
  sheetParam->poemuiobj->pOemUIProcs->DrvGetDriverSetting(
      sheetParam->poemuiobj, "AccessoryOutputBins", value, sizeof value - 1, &needed, &options);
  for (size_t i = 0; i < std::size(kAccessories); ++i)
    if (value[0] && strcasecmp(value, kAccessories[i]) == 0) return kCodes[i];
  return -1;
}

// Keeps a missing item apart from an item at its first option, so callers can tell "no such
// feature" from a real selection.
int CFeatureRules::GetEconoModeState() const {
  OPTITEM* item = nullptr;
  if (FindOptItemByKeyword(sheetParam, FeatureName(u"Economode"), &item) != kOptionDone)
    return kEconoNoItem;
  return item->Sel == 0 ? kEconoFirstOption : kEconoOtherOption;
}

// The return value says whether a colour item was found, and monochrome receives the answer. The
// ColorMode feature is tried first and the public colour item second; in both, option 0 is taken
// as monochrome.
BOOL CFeatureRules::IsMonochromeSelected(BOOL* monochrome) const {
  OPTITEM* item = nullptr;
  if (FindOptItemByKeyword(sheetParam, u"ColorMode", &item) != kOptionDone &&
      FindOptItemByDMPubId(sheetParam, DMPUB_COLOR, -1, &item) != kOptionDone)
    return FALSE;
  if (monochrome) *monochrome = item->Sel == 0;
  return TRUE;
}

// Splits the setting at its first underscore: 215900_355600 gives a width of 215900 and a height
// of 355600. Without an underscore the whole text is the width and the height is 0. An unreadable
// setting leaves both outputs alone, so callers set them to 0 beforehand.
void CFeatureRules::GetActualCustomRange(LONG* width, LONG* height) const {
  const std::u16string value = Setting(u"ActualCustomRange");
  if (value.empty()) return;
  const size_t split = value.find(u'_');
  if (width) *width = LeadingNumber(std::u16string_view(value).substr(0, split));
  if (height)
    *height = split == std::u16string::npos
                  ? 0
                  : LeadingNumber(std::u16string_view(value).substr(split + 1));
}

BOOL CFeatureRules::IsScaleFromLargePaperInstalled() const {
  return SettingInstalled(u"ScaleFromLargePaper");
}

namespace {

bool IsHelpIndex(std::u16string_view keyword) { return keyword == u"HelpIndex"; }

// The driver puts this overlay on an option that the current selections rule out, so the flag
// doubles as the constraint test.
bool IsConstrained(const OPTPARAM& option) {
  return (option.Flags & OPTPF_OVERLAY_WARNING_ICON) != 0;
}

// The feature keyword of a driver item, from its driver record.
bool ItemKeyword(const OPTITEM& item, std::u16string* out) {
  if (!item.UserData) return false;
  const char* keyword = reinterpret_cast<const UNIDRV_ITEM_RECORD*>(item.UserData)->pKeyword;
  if (!keyword) return false;
  *out = KvFromCodePage(CP_ACP, keyword);
  return true;
}

}  // namespace

int CFeatureRules::FillCombo(OEMCUIPPARAM* p, OPTITEM* item, LPCWSTR feature, BYTE pubId,
                             HWND control, DWORD mode, bool refill) const {
  // The paper source combo is not cleared; its new entries are added to those it already holds.
  if (pubId != DMPUB_DEFSOURCE) SendMessageW(control, CB_RESETCONTENT, 0, 0);
  KeywordList keywords;
  const int code = ReadKeywords(p, feature, &keywords, mode);
  if (code != kOptionDone) return code;
  const WORD count = item->pOptType->Count;
  const bool trailingHelp = keywords.count > 0 && IsHelpIndex(keywords.at(keywords.count - 1));
  // The help entry is counted among the options, so a count of 2 means a single real choice. There
  // is nothing to pick, and the control is disabled and hidden. A refill skips this and leaves the
  // control's visibility alone.
  if (!refill && trailingHelp && count <= 2) {
    EnableWindow(control, FALSE);
    ShowWindow(control, SW_HIDE);
    return kSyncControlHidden;
  }
  if (!refill) ShowWindow(control, SW_SHOW);
  for (WORD j = 0; j < count; ++j) {
    const OPTPARAM& option = item->pOptType->pOptParam[j];
    // Options skipped in this loop make the combo shorter than the option list, so an entry's
    // position is not an option index. FindComboOption has to translate it back.
    if (IsResourceName(option.pData) || (option.Flags & OPTPF_HIDE)) continue;
    // The last keyword is HelpIndex, which carries a help number and is no choice. With 4 keywords
    // the option at j = 3 is left out.
    if (trailingHelp && j + 1u == keywords.count) continue;
    // The first fill keeps ruled-out options, and DrawConstrainedComboItem marks them with the
    // stop icon. A refill leaves them out.
    if (refill && IsConstrained(option)) continue;
    if (!refill && pubId == kPubMediaType && KvWide(option.pData) == u" ") continue;
    SendMessageW(control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(option.pData));
  }
  return kOptionDone;
}

// One entry point between a dialog control and a driver item. The low byte of pubId selects the
// item by public id; when it is 0 the keyword is used. The action then decides the direction: fill
// and show change the control, apply changes the driver, compare and help just report through
// changed and helpId, which are -1 otherwise.
int CFeatureRules::SyncFeatureControl(DWORD pubId, LPCWSTR keyword, HWND control, LONG* changed,
                                      DWORD mode, int action, BOOL checkBox, LONG previous,
                                      LONG* helpId) {
  if (changed) *changed = -1;
  if (helpId) *helpId = -1;
  OEMCUIPPARAM* p = sheetParam;
  if (!p) return kOptionRefused;
  const BYTE id = static_cast<BYTE>(pubId & 0xFF);
  OPTITEM* item = nullptr;
  const int found =
      id ? FindOptItemByDMPubId(p, id, -1, &item) : FindOptItemByKeyword(p, keyword, &item);
  if (found != kOptionDone || !item || !item->pOptType) return kOptionNotFound;
  // A feature found by its public id is read by the keyword of its record.
  std::u16string feature = keyword ? KvWide(keyword) : std::u16string();
  // FillCombo reads the options by keyword. An item found by its public id may come without one,
  // so it is taken from the driver record, and the fill is refused when the record has none.
  if (id && (action == kSyncFill || action == kSyncRefill) && !ItemKeyword(*item, &feature))
    return kOptionRefused;
  // The option of the control's choice, -1 when none.
  const auto chosen = [&]() -> LONG {
    if (checkBox) return SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
    return FindComboOption(static_cast<LONG>(SendMessageW(control, CB_GETCURSEL, 0, 0)), control,
                           item);
  };
  switch (action) {
    case kSyncHide:
      return id ? HideOptItemByDMPubId(p, id, -1) : HideOptItemByKeyword(p, keyword, mode);
    case kSyncFill:
    case kSyncRefill:
      if (checkBox) return kOptionDone;
      return FillCombo(p, item, feature.c_str(), id, control, mode, action == kSyncRefill);
    case kSyncShow: {
      if (checkBox) {
        SendMessageW(control, BM_SETCHECK, item->Sel != 0 ? BST_CHECKED : 0, 0);
        return kOptionDone;
      }
      const OPTPARAM* current = item->Sel >= 0 && item->Sel < item->pOptType->Count
                                    ? &item->pOptType->pOptParam[item->Sel]
                                    : nullptr;
      // A selection outside the options, or one whose text is a resource number, has no text to
      // look up, so the first entry is shown.
      if (!current || IsResourceName(current->pData)) {
        SendMessageW(control, CB_SETCURSEL, 0, 0);
        return kOptionDone;
      }
      // The entry is looked up by text, since its position may differ from the option index.
      const int entry = FindComboText(current->pData, control);
      if (entry >= 0) {
        SendMessageW(control, CB_SETCURSEL, static_cast<WPARAM>(entry), 0);
        return kOptionDone;
      }
      for (WORD j = 0; j < item->pOptType->Count; ++j) {
        const OPTPARAM& option = item->pOptType->pOptParam[j];
        if (IsResourceName(option.pData) || IsConstrained(option) || (option.Flags & OPTPF_HIDE))
          continue;
        SendMessageW(control, CB_SETCURSEL, j, 0);
        break;
      }
      // The driver's selection has not been touched, so the control and the item now disagree.
      // This code lets the caller notice.
      return kSyncShownAnother;
    }
    case kSyncApply: {
      const LONG option = chosen();
      if (option < 0) return kSyncNoEntry;
      return id ? SelectOptionByDMPubId(p, id, -1, option)
                : SelectFeatureOption(p, keyword, option, mode);
    }
    case kSyncCompare: {
      // Nothing is written to the driver. With previous at 0 and option 1 chosen, changed becomes
      // 1; with no entry chosen it becomes 0 and the code reports the missing entry.
      const LONG option = chosen();
      if (changed) *changed = option >= 0 && option != previous;
      return option < 0 ? kSyncNoEntry : kOptionDone;
    }
    case kSyncHelp:
      if (helpId) *helpId = static_cast<LONG>(item->HelpIndex);
      return kOptionDone;
    default:
      return kOptionRefused;
  }
}

// Paints one row of an owner-drawn combo: background, text, then the stop icon when the option
// behind the row is ruled out. FALSE can also come after the text was drawn, when the row matches
// no option.
BOOL CFeatureRules::DrawConstrainedComboItem(LPCWSTR keyword, DWORD pubId,
                                             const DRAWITEMSTRUCT* draw, HWND combo) const {
  OEMCUIPPARAM* p = sheetParam;
  if (!p || !draw || !draw->hDC) return FALSE;
  const BYTE id = static_cast<BYTE>(pubId & 0xFF);
  OPTITEM* item = nullptr;
  const int found =
      id ? FindOptItemByDMPubId(p, id, -1, &item) : FindOptItemByKeyword(p, keyword, &item);
  if (found != kOptionDone || !item || !item->pOptType) return FALSE;
  // An entry past the options has none behind it.
  const LONG entry = static_cast<LONG>(draw->itemID);
  if (entry < 0 || entry >= item->pOptType->Count) return FALSE;
  HDC dc = draw->hDC;
  const RECT& r = draw->rcItem;
  const bool selected = (draw->itemState & ODS_SELECTED) != 0;
  FillRect(dc, &r, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  if (draw->itemState & ODS_FOCUS) DrawFocusRect(dc, &r);
  const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(entry), 0);
  // One character more than the length, for the terminator. An error length is negative and is
  // clamped to 0, leaving a one-character buffer that trims to empty text below.
  std::u16string text(static_cast<size_t>(std::max<LRESULT>(length, 0)) + 1, u'\0');
  if (length > 0)
    SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(entry),
                 reinterpret_cast<LPARAM>(text.data()));
  text.resize(std::min(text.find(u'\0'), text.size()));
  SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  SetBkColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  SIZE extent{0, 0};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
  // The division comes first and drops the remainder: a base width of 8 gives 2 * 2 + 12 = 16, a
  // width of 7 gives 14.
  const int x = 2 * (LOWORD(GetDialogBaseUnits()) / 4) + 12;
  // Centres the text in the row: in a row 20 high, text 14 high starts 3 below the top.
  const int y = r.top + (r.bottom - r.top - extent.cy) / 2;
  ExtTextOutW(dc, x, y, ETO_CLIPPED | ETO_OPAQUE, &r, text.c_str(), static_cast<UINT>(text.size()),
              nullptr);
  // Paper source rows end here and get no constraint mark.
  if (id == DMPUB_DEFSOURCE) return TRUE;
  // The row number counts combo entries, so it has to be turned into an option index before the
  // flags are read.
  const int option = FindComboOption(entry, combo, item);
  if (option < 0 || option >= item->pOptType->Count) return FALSE;
  if (IsConstrained(item->pOptType->pOptParam[option]) && stopIcon)
    DrawIconEx(dc, r.left, r.top, static_cast<HICON>(stopIcon), 32, 32, 0, nullptr, DI_NORMAL);
  return TRUE;
}

namespace {

// Part `n` (0 the first) of a text split at "_"; empty when there is none.
std::u16string_view UnderscorePart(std::u16string_view text, size_t n) {
  // For x_1_2, n = 1 gives 1, n = 2 gives 2, and n = 3 runs out of underscores and gives an empty
  // view. The result points into text and lives no longer than it does.
  size_t start = 0;
  for (; n > 0; --n) {
    const size_t at = text.find(u'_', start);
    if (at == std::u16string_view::npos) return {};
    start = at + 1;
  }
  return text.substr(start, text.find(u'_', start) - start);
}

// Cuts the text to N - 1 characters, so the terminator fits whatever the driver supplied.
template <size_t N>
void CopyText(WCHAR (&to)[N], std::u16string_view text) {
  const size_t n = std::min(text.size(), N - 1);
  std::copy_n(text.data(), n, to);
  to[n] = 0;
}

}  // namespace

// Links a new record at the tail, so the list keeps the order in which the items were read. LPTR
// zeroes the memory, which leaves next null and the unused texts empty. Returns null when memory
// runs out, and the list is then unchanged.
TintwiseRecord* CFeatureRules::AppendTintwise() {
  auto* record = static_cast<TintwiseRecord*>(LocalAlloc(LPTR, sizeof(TintwiseRecord)));
  if (!record) return nullptr;
  record->previous = tintwiseTail;
  (tintwiseTail ? tintwiseTail->next : tintwiseHead) = record;
  tintwiseTail = record;
  return record;
}

// Flattens the tintwise features into one list: a kind 1 record for a group, kind 2 for a setting
// in it, kind 3 for each of its choices. An existing list is kept, so repeated calls add nothing.
// The driver items themselves are hidden along the way.
void CFeatureRules::BuildTintwiseList() {
  OEMCUIPPARAM* p = sheetParam;
  if (!p || !p->pDrvOptItems || tintwiseHead) return;
  HideOptItemByKeyword(p, u"KVTintwise", OEMCUIP_DOCPROP);
  // The trailing underscore keeps the plain KVTintwise item, hidden just above, from being read as
  // a setting.
  static constexpr char kPrefix[] = "KVTintwise_";
  for (DWORD i = 0; i < p->cDrvOptItems; ++i) {
    OPTITEM& item = p->pDrvOptItems[i];
    const auto* record = reinterpret_cast<const UNIDRV_ITEM_RECORD*>(item.UserData);
    if (!record || !record->pKeyword || !std::strstr(record->pKeyword, kPrefix)) continue;
    if (IsResourceName(item.pName) || !item.pOptType) continue;
    const std::u16string feature = KvFromCodePage(CP_ACP, record->pKeyword);
    HideOptItemByKeyword(p, feature.c_str(), OEMCUIP_DOCPROP);
    KeywordList keywords;
    if (ReadKeywords(p, feature.c_str(), &keywords, OEMCUIP_DOCPROP) != kOptionDone) continue;
    const std::u16string name = KvWide(item.pName);
    // The first three options are parameters packed into keywords, not choices. With x_1_2, y_3
    // and z_L, a group takes numberA = 1; a setting takes numberA = 2, numberB = 3 and textC = L.
    const auto fill = [&](TintwiseRecord* r, LONG kind, LONG option) {
      r->kind = kind;
      r->value = -1;
      if (kind == 1) {
        r->numberB = static_cast<LONG>(item.HelpIndex);
        r->numberA = LeadingNumber(UnderscorePart(keywords.at(0), 1));
      } else if (kind == 2) {
        // Selections count the three parameter options too, so they are taken off: option 4 is
        // choice 1, counting from 0.
        r->value = item.Sel - 3;
        if (keywords.at(1).size() < 256)
          r->numberB = LeadingNumber(UnderscorePart(keywords.at(1), 1));
        r->numberA = LeadingNumber(UnderscorePart(keywords.at(0), 2));
        CopyText(r->textC, UnderscorePart(keywords.at(2), 1));
      } else if (option >= 0 && option < item.pOptType->Count &&
                 !IsResourceName(item.pOptType->pOptParam[option].pData)) {
        CopyText(r->choiceText, KvWide(item.pOptType->pOptParam[option].pData));
      }
    };
    // The name's parts after the first: the group, the setting, and deeper.
    size_t at = name.find(u'_');
    // The level of a name part becomes the record's kind. For a name ending in _P_C, P is the
    // group at level 1 and C the setting at level 2.
    for (LONG level = 1; at != std::u16string::npos; ++level) {
      const size_t end = name.find(u'_', at + 1);
      const std::u16string_view part = std::u16string_view(name).substr(
          at + 1, end == std::u16string::npos ? end : end - at - 1);
      at = end;
      bool known = false;
      // Several settings may share a group, so a group already in the list is not added again.
      // Deeper parts are added without this check.
      for (TintwiseRecord* r = tintwiseHead; level == 1 && r && !known; r = r->next)
        known = r->kind == 1 && std::u16string_view(r->name) == part;
      if (known) continue;
      TintwiseRecord* r = AppendTintwise();
      if (!r) continue;
      CopyText(r->name, part);
      fill(r, level, -1);
    }
    // The choices: the options from the fourth on (PostScript keeps one
    // more at the end for itself).
    const LONG last = static_cast<LONG>(keywords.count) - (IsPostScript() ? 2 : 1);
    for (LONG k = 3; k <= last; ++k) {
      TintwiseRecord* r = AppendTintwise();
      if (!r) continue;
      CopyText(r->name, keywords.at(static_cast<DWORD>(k)));
      fill(r, 3, k);
    }
  }
}

// Applies to printers with ScaleFromLargePaper installed. The form item's selection indexes the
// context's sizes, so both lists must be in the same order. Exceeding the range in one direction
// is enough.
BOOL CFeatureRules::IsPaperTooLarge(const PrinterContext* context) const {
  if (!context || !context->fPaperSizes || !IsScaleFromLargePaperInstalled()) return FALSE;
  OPTITEM* item = nullptr;
  if (FindOptItemByDMPubId(sheetParam, DMPUB_FORMNAME, -1, &item) != kOptionDone) return FALSE;
  if (item->Sel < 0 || static_cast<DWORD>(item->Sel) >= context->fPaperCount) return FALSE;
  LONG width = 0, height = 0;
  GetActualCustomRange(&width, &height);
  if (width <= 0 && height <= 0) return FALSE;  // no range: nothing to compare with
  const OemPoint& paper = context->fPaperSizes[item->Sel];
  // The range is a hundred times finer than the paper sizes: 215900 / 100 = 2159, so a paper 2794
  // wide is too large.
  return paper.x > width / 100 || paper.y > height / 100;
}

// Selects an option of the scaling item and tells the driver. The new value goes into the item
// first, because the driver is handed the item together with the previous selection. The selection
// is stored as given, so it must be a valid option index.
int CFeatureRules::SetAutoDuplexScaling(LONG selection) {
  OPTITEM* item = nullptr;
  const int code = FindOptItemByKeyword(sheetParam, u"KVAutoDuplexScaling", &item);
  if (code != kOptionDone) return code;
  if (!sheetParam->poemuiobj || !sheetParam->poemuiobj->pOemUIProcs) return kOptionRefused;
  const LONG previous = item->Sel;
  item->Sel = selection;
  item->Flags |= OPTIF_CHANGED;
  sheetParam->poemuiobj->pOemUIProcs->DrvUpdateUISetting(
      sheetParam->poemuiobj, item, static_cast<DWORD>(previous), OEMCUIP_DOCPROP);
  return kOptionDone;
}

// Keeps the mailbox item enabled exactly while a mailbox accessory is fitted. TRUE means the item
// was changed, FALSE that it already agreed or could not be handled.
BOOL CFeatureRules::UpdateMailboxModes() {
  OPTITEM* item = nullptr;
  if (FindOptItemByKeyword(sheetParam, u"MailboxModes", &item) != kOptionDone) return FALSE;
  if (!sheetParam->poemuiobj || !sheetParam->poemuiobj->pOemUIProcs) return FALSE;
  const int accessory = GetOutputAccessory();
  const bool mailbox = accessory >= 3 && accessory <= 5;
  const bool disabled = (item->Flags & OPTIF_DISABLED) != 0;
  // Enabled with a mailbox, or disabled without one, is already the wanted state, so the driver is
  // not told again.
  if (mailbox == !disabled) return FALSE;
  const LONG previous = item->Sel;
  if (mailbox) {
    item->Flags = (item->Flags & ~OPTIF_DISABLED) | OPTIF_CALLBACK | OPTIF_CHANGED;
  } else {
    item->Flags |= OPTIF_DISABLED | OPTIF_CALLBACK | OPTIF_CHANGED;
    // A disabled item must not keep a mailbox mode chosen earlier, so it goes back to its first
    // option.
    item->Sel = 0;
  }
  sheetParam->poemuiobj->pOemUIProcs->DrvUpdateUISetting(
      sheetParam->poemuiobj, item, static_cast<DWORD>(previous), OEMCUIP_PRNPROP);
  return TRUE;
}

void CFeatureRules::ReadPsItemSelection() {
  OPTITEM* item = nullptr;
  if (!devmode || FindOptItemByDMPubId(sheetParam, DMPUB_NONE, 2, &item) != kOptionDone) return;
  // Selections outside 0 to 3 are ignored and the stored value stays.
  if (item->Sel >= 0 && item->Sel <= 3) devmode->thirdItemSelection = static_cast<DWORD>(item->Sel);
}

// Stores 1 or 0 under the printer. An unreadable setting counts as not installed and writes 0, so
// the value exists after the call whenever the printer accepts it.
void CFeatureRules::WriteCombinedMediaStatus() const {
  if (!sheetParam) return;
  DWORD combined = SettingInstalled(u"CombineMediaTypesAndInputBins") ? 1 : 0;
  SetPrinterDataW(sheetParam->hPrinter, const_cast<LPWSTR>(u"CombinedMediaStatus"), REG_DWORD,
                  reinterpret_cast<LPBYTE>(&combined), sizeof combined);
}

// Copies the watermark fields of the device mode to one pool slot. Both name and text come from
// wmName, so wmName has to be current before the call.
void CFeatureRules::SaveWatermarkToPool(int slot) const {
  if (!sheetParam || !sheetParam->pOEMDM) return;
  const auto* dm = static_cast<const OemPrivateDevmode*>(sheetParam->pOEMDM);
  WatermarkValues v;
  v.name = v.text = OemFieldText(dm->wmName);
  v.font = OemFieldText(dm->wmFont);
  v.angle = dm->wmAngle;
  v.size = dm->wmFontSize;
  v.direction = dm->wmDirection;
  v.shade = dm->wmShadeLevel;
  v.style = dm->wmFontStyle;
  v.colour = dm->wmColor;
  WriteWatermarkPoolValue(sheetParam->hPrinter, slot, v);
}

namespace {

// Carried through EnumFontsW as its LPARAM. Both pointers are borrowed and need to last just for
// the enumeration.
struct FontMatch {
  const char16_t* wanted;
  OemPrivateDevmode* dm;
};

// Every TrueType face named exactly as the imported font becomes the
// watermark's font.
int WatermarkFontEnumProc(const ENUMLOGFONTW* font, const TEXTMETRICW*, DWORD type, LPARAM param) {
  auto* match = reinterpret_cast<FontMatch*>(param);
  // The comparison is exact, including case. If no TrueType face matches, the watermark keeps its
  // font.
  if ((type & TRUETYPE_FONTTYPE) && font && KvWide(font->elfLogFont.lfFaceName) == match->wanted)
    OemSetFieldText(match->dm->wmFont, KvWide(font->elfLogFont.lfFaceName));
  // A nonzero result asks GDI to go on to the next font.
  return 1;
}

}  // namespace

// Takes over the watermark name and font stored under the printer, then saves the result to the
// pool. The return value speaks for the name alone; a font may be imported even when it is FALSE.
BOOL CFeatureRules::ImportWatermarkFromCfx() {
  if (!sheetParam || !sheetParam->pOEMDM) return FALSE;
  auto* dm = static_cast<OemPrivateDevmode*>(sheetParam->pOEMDM);
  struct Builtin {
    const char16_t* text;
    UINT id;
    int slot;
  };
  static constexpr Builtin kBuiltins[] = {
      {u"Draft", 878, 2}, {u"Confidential", 879, 1}, {u"SAMPLE", 880, 3}, {u"None", kIdsNone, 0}};
  int slot = 0;
  BOOL named = FALSE;
  LPWSTR value = nullptr;
  if (ReadPrinterDataExString(sheetParam->hPrinter, kCfxDevModeItemsKey, u"Watermarks", &value)) {
    const std::u16string imported = KvWide(value);
    LocalFree(value);
    WCHAR name[kUiTextChars] = {};
    // Slot 4 is for a name that is not built in, which is kept as imported. A built-in one is
    // replaced by its text in the user's language: Confidential loads string 879 and goes to slot
    // 1.
    slot = 4;
    std::u16string chosen = imported;
    for (const Builtin& b : kBuiltins) {
      if (!KvNameEquals(imported, b.text)) continue;
      chosen = LoadResString(b.id, name) ? KvWide(name) : std::u16string(kNoneFallback);
      slot = b.slot;
      break;
    }
    OemSetFieldText(dm->wmName, chosen);
    OemSetFieldText(dm->wmText, chosen);
    named = TRUE;
  }
  LPWSTR font = nullptr;
  if (ReadPrinterDataExString(sheetParam->hPrinter, kCfxDevModeItemsKey, u"WMFont", &font)) {
    const std::u16string wanted = KvWide(font);
    LocalFree(font);
    FontMatch match{wanted.c_str(), dm};
    EnumFontsW(nullptr, nullptr, &WatermarkFontEnumProc, reinterpret_cast<LPARAM>(&match));
  }
  // Comes last because the pool value is read back from the device mode. With no imported name it
  // writes slot 0.
  SaveWatermarkToPool(slot);
  return named;
}

// Hides items on the printer's property pages. The first tray items go when the tray count is
// readable, has the size of a DWORD and is at most 2.
void CFeatureRules::HideDeviceItems() {
  OEMCUIPPARAM* p = sheetParam;
  if (!p || !p->poemuiobj || !p->poemuiobj->pOemUIProcs) return;
  HideOptItemByKeyword(p, u"ScaleFromLargePaper", OEMCUIP_PRNPROP);
  DWORD type = 0, trays = 0, needed = 0;
  if (GetPrinterDataW(p->hPrinter, const_cast<LPWSTR>(u"KVTrayCount"), &type,
                      reinterpret_cast<LPBYTE>(&trays), sizeof trays, &needed) == ERROR_SUCCESS &&
      needed == sizeof trays && trays <= 2) {
    // The upper limit is included: a count of 2 hides items 0, 1 and 2, as far as the driver has
    // them.
    for (DWORD i = 0; i <= trays && i < p->cDrvOptItems; ++i) {
      OPTITEM& item = p->pDrvOptItems[i];
      item.Flags |= OPTIF_HIDE;
      // The selection does not change, so the current one is passed as the previous; the call is
      // there to report the new flags.
      p->poemuiobj->pOemUIProcs->DrvUpdateUISetting(p->poemuiobj, &item,
                                                    static_cast<DWORD>(item.Sel), OEMCUIP_PRNPROP);
    }
  }
  HideOptItemByKeyword(p, u"KVCleaningFilesData", OEMCUIP_PRNPROP);
}

// Takes forms larger than the printer's range out of the tray items' options. It needs
// ScaleFromLargePaper, and nothing is changed unless both the paper sizes and the bin names can be
// read.
void CFeatureRules::HideOversizedTrayForms() {
  OEMCUIPPARAM* p = sheetParam;
  if (!p || !p->pDrvOptItems || !p->poemuiobj || !p->poemuiobj->pOemUIProcs ||
      !IsScaleFromLargePaperInstalled())
    return;
  const OemHelper helper;
  const DEVMODEW* publicDm = p->pPublicDM;
  OemPoint* sizes = nullptr;
  LPWSTR bins = nullptr;
  DWORD sizeCount = 0, binCount = 0;
  const BOOL haveSizes =
      helper.GetPaperSizes(p->pPrinterName, u"LPT1:", publicDm, &sizes, &sizeCount);
  const BOOL haveBins = helper.GetBinNames(p->pPrinterName, u"LPT1:", publicDm, &bins, &binCount);
  // Neither list is used beyond knowing that it could be read, so both are freed before the check.
  // LocalFree accepts null, which covers a failed read.
  LocalFree(sizes);
  LocalFree(bins);
  if (!haveSizes || !haveBins) return;
  LONG width = 0, height = 0;
  GetActualCustomRange(&width, &height);
  DWORD formCount = 0;
  // May be null, in which case formCount is 0, no form counts as oversized and the LocalFree at
  // the end does nothing.
  auto* forms = reinterpret_cast<FORM_INFO_1W*>(EnumFormsAlloc(p->hPrinter, 1, &formCount));
  DWORD type = 0, trays = 0, needed = 0;
  if (GetPrinterDataW(p->hPrinter, const_cast<LPWSTR>(u"KVTrayCount"), &type,
                      reinterpret_cast<LPBYTE>(&trays), sizeof trays, &needed) != ERROR_SUCCESS ||
      needed != sizeof trays)
    trays = 0;
  // Form sizes are in thousandths of a millimetre, the scale of the custom range, so no division
  // is needed here. The first form with the option's name decides; an option without a form is
  // kept.
  const auto oversized = [&](LPCWSTR name) {
    for (DWORD f = 0; f < formCount; ++f)
      if (forms[f].pName && KvNameEquals(KvWide(forms[f].pName), KvWide(name)))
        return forms[f].Size.cx > width || forms[f].Size.cy > height;
    return false;
  };
  // Tray items start at index 1. An unreadable tray count was set to 0 above, and the loop then
  // does not run.
  for (DWORD i = 1; i <= trays && i < p->cDrvOptItems; ++i) {
    OPTITEM& item = p->pDrvOptItems[i];
    // An item without a usable name ends the whole walk, while one without options is merely
    // passed over.
    if (!item.pName || IsResourceName(item.pName)) break;
    if (KvWide(item.pName).find(u"HelpIndex") != std::u16string::npos) {
      item.Flags |= OPTIF_HIDE;
    } else {
      if (!item.pOptType) continue;
      for (WORD o = 0; o < item.pOptType->Count; ++o) {
        OPTPARAM& option = item.pOptType->pOptParam[o];
        if (IsConstrained(option) || (option.Flags & OPTPF_HIDE) || IsResourceName(option.pData))
          continue;
        if (oversized(option.pData)) option.Flags |= OPTPF_HIDE;
      }
    }
    p->poemuiobj->pOemUIProcs->DrvUpdateUISetting(p->poemuiobj, &item, static_cast<DWORD>(item.Sel),
                                                  OEMCUIP_PRNPROP);
  }
  LocalFree(forms);
}

// Replaces a fit-to paper that the driver currently rules out with the public device mode's paper.
// The path is from paper id to name, from name to the form item's option, and from there to its
// constraint mark.
void CFeatureRules::CheckTargetPaperSize(OemPrivateDevmode* dm) const {
  OEMCUIPPARAM* p = sheetParam;
  OPTITEM* item = nullptr;
  if (!p || !dm || !p->pPublicDM ||
      FindOptItemByDMPubId(p, DMPUB_FORMNAME, -1, &item) != kOptionDone || !item->pOptType)
    return;
  const OemHelper helper;
  WORD* ids = nullptr;
  LPWSTR names = nullptr;
  DWORD idCount = 0, nameCount = 0;
  // Ids and names are matched by position. If the ids cannot be read, the names are not asked for
  // and stay null, which the LocalFree calls accept.
  if (helper.GetPaperIds(p->pPrinterName, u"LPT1:", p->pPublicDM, &ids, &idCount) &&
      helper.GetPaperNames(p->pPrinterName, u"LPT1:", p->pPublicDM, &names, &nameCount)) {
    constexpr size_t kNameChars = 64;
    for (DWORD i = 0; i < idCount && i < nameCount; ++i) {
      if (ids[i] != dm->fitPaperSize) continue;
      // Names lie in fixed slots of 64 characters, so the third one starts at 2 * 64 = 128. The
      // cut keeps at most 63 of them.
      const std::u16string paper = KvWide(names + i * kNameChars).substr(0, kNameChars - 1);
      for (WORD o = 0; o < item->pOptType->Count; ++o) {
        const OPTPARAM& option = item->pOptType->pOptParam[o];
        if (!IsResourceName(option.pData) && KvNameEquals(KvWide(option.pData), paper) &&
            IsConstrained(option))
          dm->fitPaperSize = static_cast<DWORD>(p->pPublicDM->dmPaperSize);
      }
      break;
    }
  }
  LocalFree(ids);
  LocalFree(names);
}

// Gives help numbers to the items whose last keyword is HelpIndex and hides that option from the
// user. The items share the one extension by pointer, so it has to stay alive as long as they use
// it.
void CFeatureRules::ApplyFeatureHelpIndexes(OIEXT* extension, DWORD mode) {
  OEMCUIPPARAM* p = sheetParam;
  if (!p || !p->pDrvOptItems || !p->poemuiobj || !p->poemuiobj->pOemUIProcs) return;
  static constexpr std::u16string_view kHelpIndex = u"HelpIndex";
  if (extension) extension->pHelpFile = helpFile;
  for (DWORD i = 0; i < p->cDrvOptItems; ++i) {
    OPTITEM& item = p->pDrvOptItems[i];
    std::u16string feature;
    if (IsResourceName(item.pName) || !item.pOptType || !item.pOptType->Count ||
        !ItemKeyword(item, &feature))
      continue;
    KeywordList keywords;
    if (ReadKeywords(p, feature.c_str(), &keywords, mode) != kOptionDone || !keywords.count ||
        keywords.at(keywords.count - 1) != kHelpIndex)
      continue;
    OPTPARAM& last = item.pOptType->pOptParam[item.pOptType->Count - 1];
    if (!IsResourceName(last.pData)) {
      const std::u16string name = KvWide(last.pData);
      // Skips the 9 characters of HelpIndex and one separator: a name such as HelpIndex_123 gives
      // 123. A name with nothing after that gives 0.
      const size_t skip = kHelpIndex.size() + 1;
      item.HelpIndex = static_cast<DWORD>(
          name.size() > skip ? LeadingNumber(std::u16string_view(name).substr(skip)) : 0);
    }
    item.pOIExt = extension;
    item.Flags |= OPTIF_HAS_POIEXT;
    last.Flags |= OPTPF_HIDE;
    p->poemuiobj->pOemUIProcs->DrvUpdateUISetting(p->poemuiobj, &item, static_cast<DWORD>(item.Sel),
                                                  mode);
  }
}

// Asks for the size first, then allocates and reads. The caller frees the block with LocalFree. A
// failure and a printer without forms look the same: null, with the count at 0.
LPBYTE EnumFormsAlloc(HANDLE printer, DWORD level, DWORD* count) {
  if (count) *count = 0;
  DWORD needed = 0, returned = 0;
  EnumFormsW(printer, level, nullptr, 0, &needed, &returned);
  if (needed == 0) return nullptr;
  auto* forms = static_cast<LPBYTE>(LocalAlloc(LPTR, needed));
  if (!forms) return nullptr;
  // The second call may still fail or return nothing; the block is then freed here, so a non-null
  // result holds at least one form.
  if (!EnumFormsW(printer, level, forms, needed, &needed, &returned) || returned == 0) {
    LocalFree(forms);
    return nullptr;
  }
  if (count) *count = returned;
  return forms;
}
