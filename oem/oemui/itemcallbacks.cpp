// The option-item callbacks of the two sheets: every click, page change,
// apply and revert on the common property sheet reaches one of them, which
// keeps the driver's items, the working device mode and the driver's copy
// consistent through a temporary rules object.
#include "oem/oemui/itemcallbacks.h"

#include <strings.h>

#include <cstring>
#include <string>

#include "oem/oemui/autoconfig.h"
#include "oem/oemui/commonuiprop.h"
#include "oem/oemui/featuretext.h"
#include "oem/oemui/oemui.h"
#include "oem/oemui/optitems.h"
#include "oem/oemui/printercontext.h"
#include "oem/oemui/xmlrules.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/localheap.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/controls.h"
#include "platform/win32/window/winuser.h"

using namespace featuretext;

namespace {

constexpr DWORD kPubMediaType = 12;
constexpr DWORD kAttributeRawOnly = 0x00001000;  // PRINTER_ATTRIBUTE_RAW_ONLY

// The current item lies in one of the call's item arrays, and its
// selection within its options.
bool ValidItem(const CPSUICBPARAM* cb, const OEMCUIPPARAM* p) {
  // A null item fails here, so callers that accept events without a current item test for that
  // first. The range test compares addresses only: with two items in an array, the address just
  // past the second one is already refused.
  const OPTITEM* item = cb->pCurItem;
  if (!item) return false;
  const auto within = [item](const OPTITEM* items, DWORD count) {
    return items && item >= items && item < items + count;
  };
  if (!within(p->pDrvOptItems, p->cDrvOptItems) && !within(p->pOEMOptItems, p->cOEMOptItems) &&
      !within(cb->pOptItem, cb->cOptItem))
    return false;
  // An item without an option type has no list to index, so its selection goes unchecked.
  // Otherwise the selection must lie in 0 to Count - 1: with two options, 0 and 1 pass and 5 is
  // refused.
  return !item->pOptType || (item->Sel >= 0 && item->Sel < item->pOptType->Count);
}

// Drops duplex: simplex, no flipping, and no booklet with its other size.
void ResetToSimplex(OemPrivateDevmode* dm) {
  // Device-mode duplex values start at 1 for simplex, so 0 would not mean "off". The other size is
  // cleared only together with a booklet; a job that is no booklet keeps its own fitToOtherSize.
  dm->duplex = 1;
  dm->flipPagesUp = 0;
  if (dm->booklet) {
    dm->booklet = 0;
    dm->fitToOtherSize = 0;
  }
}

// Yields an empty string for an item without a record or keyword, so the callbacks can compare the
// result without a null test. UserData is read as a UNIDRV_ITEM_RECORD, so pass only items whose
// UserData is one or is null.
std::string ItemKeyword8(const OPTITEM* item) {
  if (!item || !item->UserData) return {};
  const char* keyword = reinterpret_cast<const UNIDRV_ITEM_RECORD*>(item->UserData)->pKeyword;
  return keyword ? keyword : "";
}

}  // namespace

// Each call builds a fresh rules object over the sheet's working device mode, so edits through it
// last, while its other members vanish on return. What must survive between events, such as the
// title mark and the saved selections, is kept in data->rules, here called sheet.
LONG DocumentItemCallback(void* callbackParam, OEMCUIPPARAM* p) {
  auto* cb = static_cast<CPSUICBPARAM*>(callbackParam);
  if (!cb || !p || !p->pOEMDM || !p->pPublicDM) return CPSUICB_ACTION_NONE;
  auto* data = static_cast<OemUserData*>(p->pOEMUserData);
  if (!data || !data->rules || !data->workingDevmode) return CPSUICB_ACTION_NONE;
  // Page events may come without a current item, so a null one passes here and only the selection
  // change insists on one. A bad item ends the call before any rule has touched the items or
  // device modes.
  if (cb->pCurItem && !ValidItem(cb, p)) return CPSUICB_ACTION_NONE;
  CFeatureRules rules;
  rules.hStringLibrary = nullptr;
  rules.sheetParam = p;
  rules.devmode = data->workingDevmode;
  rules.xmlRules = data->xmlRules;
  rules.bookletMark = static_cast<LONG>(data->workingDevmode->booklet);
  rules.pdlType = data->workingDevmode->pdlType;
  CFeatureRules& sheet = *data->rules;
  // Taken from the driver's copy, whereas rules.pdlType above comes from the working one; the PCL
  // 6 and PCL 3 steps in this function go by the driver's copy.
  const DWORD language = static_cast<const OemPrivateDevmode*>(p->pOEMDM)->pdlType;
  LONG action = CPSUICB_ACTION_NONE;
  switch (cb->Reason) {
    case CPSUICB_REASON_SEL_CHANGED:
      if (!cb->pCurItem) return CPSUICB_ACTION_NONE;
      action = rules.OnSelectionChanged();
      if (language == PDL_PCL6) rules.ApplyTextAsBlackRule(data->context);
      if (cb->pCurItem->DMPubID == DMPUB_FORMNAME) rules.UpdateManualDuplexItem();
      break;
    // The settings are committed to the driver's copy inside ApplyDocumentSettings, before the
    // text-as-black rule adjusts its item. The start page index is read from the sheet's rules, as
    // the temporary object is new in each call.
    case CPSUICB_REASON_APPLYNOW:
      action = rules.ApplyDocumentSettings(data->context);
      if (sheet.startPageIndex == -1 && data->ui) data->ui->ExportCfxIfExplorerHost(u"Printing/");
      if (language == PDL_PCL6) rules.ApplyTextAsBlackRule(data->context);
      break;
    case CPSUICB_REASON_OPTITEM_SETFOCUS:
      // The mark lives in the sheet's rules, so a second focus event does not append the version
      // again.
      if (sheet.sheetTitleMarked == 0) {
        rules.AppendVersionToTitle(cb->hDlg);
        sheet.sheetTitleMarked = 1;
      }
      rules.CloseSheetDuringInstallPass(cb->hDlg, p->hPrinter, 0);
      break;
    case CPSUICB_REASON_ITEMS_REVERTED:
      action = rules.RestoreRevertableSelections(&sheet);
      break;
    // OnSetActive answers no action, yet the page is told of changes regardless, because the rules
    // run here may have altered selections and flags of items it is about to show.
    case CPSUICB_REASON_SETACTIVE:
      rules.OnSetActive();
      if (data->xmlRules && data->xmlRules->IsLoaded())
        rules.StoreHelperSwitchValues(data->xmlRules);
      rules.CloseSheetDuringInstallPass(cb->hDlg, p->hPrinter, 1);
      if (language == PDL_PCL6) rules.ApplyTextAsBlackRule(data->context);
      action = CPSUICB_ACTION_OPTIF_CHANGED;
      break;
    // Leaving the page gathers the items' choices into the working device mode. startTab is
    // written straight to the driver's copy, since CommitWorkingDevmode does not carry that field.
    case CPSUICB_REASON_KILLACTIVE:
      rules.UpdateDevmodeFromItems(data->context);
      rules.UpdateNupItem(data->context);
      static_cast<OemPrivateDevmode*>(p->pOEMDM)->startTab = -1;
      break;
    default:
      break;
  }
  // Reached for every reason, unknown ones included, except where a case returned early. The PCL 3
  // rule therefore runs again on each such event and puts its item back to option 1 if something
  // moved it.
  rules.HideSheetButtons(cb);
  rules.HideDriverItems();
  if (language == PDL_PCL3) {
    rules.ApplyPcl3ItemRule(data->context);
    rules.SetColorModeForQualityGroup();
  }
  return action;
}

// Unlike the document callback, this one goes on without user data: the rules then lack the string
// library and help file, and each step that needs the sheet's lasting rules or the plug-in object
// is skipped.
LONG DeviceItemCallback(void* callbackParam, OEMCUIPPARAM* p) {
  auto* cb = static_cast<CPSUICBPARAM*>(callbackParam);
  if (!cb || !p) return CPSUICB_ACTION_NONE;
  if (cb->pCurItem && !ValidItem(cb, p)) return CPSUICB_ACTION_NONE;
  auto* data = static_cast<OemDeviceUserData*>(p->pOEMUserData);
  CFeatureRules rules;
  rules.sheetParam = p;
  if (data) {
    rules.hStringLibrary = data->stringLibrary;
    std::memcpy(rules.helpFile, data->helpFile, sizeof rules.helpFile);
    // Terminates the copied path whatever the source held, so later string reads stop inside the
    // buffer.
    rules.helpFile[255] = 0;
  }
  CFeatureRules* sheet = data ? data->rules : nullptr;
  LONG action = CPSUICB_ACTION_NONE;
  switch (cb->Reason) {
    case CPSUICB_REASON_SEL_CHANGED: {
      OPTITEM* item = cb->pCurItem;
      if (!item) return CPSUICB_ACTION_NONE;
      // The extended push button of this item follows its selection: any option but 0 enables the
      // button, option 0 disables it. The changed flag is set in both cases so that the page
      // redraws the item.
      if (strcasecmp(ItemKeyword8(item).c_str(), "AutoConfiguration") == 0) {
        if (item->Sel != 0)
          item->Flags &= ~OPTIF_EXT_DISABLED;
        else
          item->Flags |= OPTIF_EXT_DISABLED;
        item->Flags |= OPTIF_CHANGED;
      }
      OPTITEM* cartridge = nullptr;
      // The pen status is asked for only when the item exists and the printer's description has a
      // setting for it. The five results listed below disable the item; any other leaves it as it
      // was.
      if (FindOptItemByKeyword(p, u"KVConfigureCartridge", &cartridge) == kOptionDone &&
          !rules.Setting(u"KVConfigureCartridge").empty()) {
        const int pen = rules.ConfigureCartridgeFromPenStatus(p->pPrinterName);
        if (pen == -1 || pen == 0 || pen == 6 || pen == 7 || pen == 8)
          DisableOptItemByKeyword(p, u"KVConfigureCartridge", OEMCUIP_PRNPROP);
      }
      rules.UpdateMailboxModes();
      if (rules.IsMemoryOrDiskItem(item) && sheet) rules.RefreshRetentionItems(sheet, FALSE);
      rules.HideOversizedTrayForms();
      action = CPSUICB_ACTION_OPTIF_CHANGED;
      break;
    }
    case CPSUICB_REASON_EXTPUSH: {
      if (!cb->pCurItem || strcasecmp(ItemKeyword8(cb->pCurItem).c_str(), "AutoConfiguration") != 0)
        break;
      // The "Update Now" run of the automatic configuration.
      static constexpr const char16_t* kLanguages[] = {u"INVALID_PDL", u"PDL_PCL5", u"PDL_PCL6",
                                                       u"PDL_PS", u"PDL_PCL3"};
      CAutoConfig config;
      config.printerHandle = p->hPrinter;
      config.SetPrinterName(p->pPrinterName);
      config.sheetParam = p;
      int language = 0;
      if (rules.ReadFeatureChoice(u"KVPDLType", kLanguages, 5, &language))
        config.pdlType = static_cast<DWORD>(language);
      // The tray and duplex query is a fallback: it runs only if the full configuration fails and
      // the tray status setting is not empty. The error message appears only when neither route
      // succeeded.
      if (config.Run() || (!rules.Setting(u"KVInstallableTray2Status").empty() &&
                           rules.ReadTray2AndDuplexFromDevice())) {
        action = CPSUICB_ACTION_OPTIF_CHANGED;
      } else {
        config.ShowCommunicationError();
      }
      break;
    }
    // The date stamp goes through the sheet's rules, not the temporary ones, because the tray
    // snapshot made when the page became active is held there.
    case CPSUICB_REASON_APPLYNOW:
      rules.WriteCombinedMediaStatus();
      if (sheet) sheet->StampNotifyDateOnTrayChange(p->hPrinter);
      if (data && data->ui) data->ui->ExportCfxIfExplorerHost(u"Physical/");
      break;
    case CPSUICB_REASON_OPTITEM_SETFOCUS:
      rules.CloseSheetDuringInstallPass(cb->hDlg, p->hPrinter, 0);
      break;
    case CPSUICB_REASON_SETACTIVE: {
      action = rules.UpdateMailboxModes();
      rules.PublishCustomRange();
      DWORD type = 0, value = 0, needed = 0;
      // Only the presence of the value as a DWORD matters; its number is not used. When it is
      // there, the answer of the retention refresh replaces that of the mailbox update.
      if (sheet &&
          GetPrinterDataW(p->hPrinter, const_cast<LPWSTR>(u"DevSetUpdate"), &type,
                          reinterpret_cast<LPBYTE>(&value), sizeof value,
                          &needed) == ERROR_SUCCESS &&
          type == REG_DWORD)
        action = rules.RefreshRetentionItems(sheet, TRUE);
      rules.CloseSheetDuringInstallPass(cb->hDlg, p->hPrinter, 1);
      if (sheet) sheet->SnapshotTraysIfInstalled(p->hPrinter, TRUE);
      break;
    }
    default:
      break;
  }
  return action;
}

// The language rules run before the order and orientation items are copied. The result is
// "changed" even if no rule applied, as the selection that caused the event has itself changed.
LONG CFeatureRules::OnSelectionChanged() {
  const DWORD language = Language();
  if (language == PDL_PS) ApplyPsResolutionRule();
  if (language == PDL_PCL5 && HasWideWatermarkText()) ForceGl2GraphicsMode();
  CopyOemOrderAndOrientationItems();
  UpdateFirstPrivateItemState();
  return CPSUICB_ACTION_OPTIF_CHANGED;
}

namespace {

// The public colour item, "ColorMode" and "KVColorasGray" follow the
// working device mode's grey-scale word; answers whether it prints in
// colour.
bool SyncGrayScale(OEMCUIPPARAM* p, const OemPrivateDevmode* dm) {
  // KVColorasGray counts the other way round: printAsGray 0 selects option 1 of the colour item
  // and of "ColorMode" but option 0 of this one. The results are ignored, so a sheet need not have
  // all three.
  const bool colour = dm->printAsGray == 0;
  SelectOptionByDMPubId(p, DMPUB_COLOR, -1, colour ? 1 : 0);
  SelectFeatureOption(p, u"ColorMode", colour ? 1 : 0, OEMCUIP_DOCPROP);
  SelectFeatureOption(p, u"KVColorasGray", colour ? 0 : 1, OEMCUIP_DOCPROP);
  return colour;
}

}  // namespace

LONG CFeatureRules::OnSetActive() {
  const DWORD language = Language();
  if (language == PDL_PS) ApplyPsResolutionRule();
  if (language == PDL_PCL5 && HasWideWatermarkText()) ForceGl2GraphicsMode();
  UpdateFirstPrivateItemState();
  if (devmode) SyncGrayScale(sheetParam, devmode);
  return CPSUICB_ACTION_NONE;
}

// Works in three stages: rules first correct the items, then the items' selections go into the
// working device mode, and last the commit copies that to the driver. A new step that changes the
// working device mode belongs before the commit.
LONG CFeatureRules::ApplyDocumentSettings(const PrinterContext* context) {
  if (!sheetParam || !devmode) return CPSUICB_ACTION_NONE;
  OemPrivateDevmode* dm = devmode;
  const DWORD language = Language();
  if (language == PDL_PS) ApplyPsResolutionRule();
  if (language == PDL_PCL5 && HasWideWatermarkText()) ForceGl2GraphicsMode();
  UpdateFirstPrivateItemState();
  const bool colour = SyncGrayScale(sheetParam, dm);
  // The public field holds 1 for monochrome and 2 for colour, hence the added 1.
  if (sheetParam->pPublicDM) sheetParam->pPublicDM->dmColor = static_cast<SHORT>(colour + 1);
  OPTITEM* item = nullptr;
  const bool manualAvailable = IsManualDuplexAvailable();
  if (FindOptItemByDMPubId(sheetParam, DMPUB_DUPLEX, -1, &item) == kOptionDone) {
    // Selections 1 and 2 become duplex values 2 (long edge) and 3 (short edge); any other
    // selection but 0 becomes simplex. Selection 0 resets to simplex only without manual duplex;
    // with it, the stored duplex stays for the manual item below to decide.
    if (item->Sel == 1)
      dm->duplex = 2;
    else if (item->Sel == 2)
      dm->duplex = 3;
    else if (item->Sel != 0)
      dm->duplex = 1;
    else if (!manualAvailable)
      ResetToSimplex(dm);
  }
  // Manual duplex was on, but its item now stands at option 0: the user has turned it off, so
  // duplex and booklet must go with it.
  if (manualAvailable && dm->manualDuplex == 1 &&
      FindOptItemByKeyword(sheetParam, PairName(u"KVPrintOnBothSidesManually"), &item) ==
          kOptionDone &&
      item->Sel == 0) {
    dm->manualDuplex = 0;
    ResetToSimplex(dm);
  }
  if (FindOptItemByKeyword(sheetParam, u"KVStraightPaperPath", &item) == kOptionDone &&
      item->Sel == 0)
    dm->straightPaperPath = 0;
  // A description may offer more media types than the printer lists: a
  // selection beyond the list leaves both media types as they are.
  if (FindOptItemByDMPubId(sheetParam, kPubMediaType, -1, &item) == kOptionDone && context &&
      context->fMediaTypeIds && item->Sel >= 0 &&
      static_cast<DWORD>(item->Sel) < context->fMediaTypeCount) {
    // With the list {1, 257}, selection 1 stores 257, while selection 2 does not get here. The
    // driver's copy is written directly because CommitWorkingDevmode leaves this field out.
    const DWORD media = context->fMediaTypeIds[item->Sel];
    dm->otherPagesMediaType = media;
    if (sheetParam->pOEMDM)
      static_cast<OemPrivateDevmode*>(sheetParam->pOEMDM)->otherPagesMediaType = media;
  }
  // Must precede the commit, since it can change nupChoice: 4-up on a paper beyond the printer's
  // range falls back to 1, and the driver has to receive that 1.
  UpdateNupItem(context);
  CommitWorkingDevmode();
  return CPSUICB_ACTION_NONE;
}

void CFeatureRules::CommitWorkingDevmode() {
  if (!sheetParam || !sheetParam->pOEMDM || !devmode) return;
  // Runs before the copying, so that a change it makes to the copied fields reaches the driver as
  // well.
  CheckTargetPaperSize(devmode);
  auto* out = static_cast<OemPrivateDevmode*>(sheetParam->pOEMDM);
  const OemPrivateDevmode& in = *devmode;
  // Under other languages the driver keeps its own value. The fields from here on are a chosen
  // subset: one added to the private device mode does not reach the driver unless it is copied
  // here or written elsewhere.
  if (Language() == PDL_PS) out->thirdItemSelection = in.thirdItemSelection;
  out->orientation = in.orientation;
  out->duplex = in.duplex;
  out->pageOrder = in.pageOrder;
  out->booklet = in.booklet;
  out->nupChoice = in.nupChoice;
  out->manualDuplex = in.manualDuplex;
  out->fitPaperSize = in.fitPaperSize;
  out->fitToOtherSize = in.fitToOtherSize;
  out->scaleToFit = in.scaleToFit;
  out->printAsGray = in.printAsGray;
}

namespace {

// The eight features the revert button returns to, in the saved order;
// null stands for the colour feature of the language.
constexpr const char16_t* kRevertable[8] = {
    u"Economode",          u"PrintFinish", u"KVEmulateTarnelMargins",
    u"KVSymmetricMargins", u"CMYKInks",    nullptr,
    u"OutputBin",          u"Stapling"};

}  // namespace

void CFeatureRules::SaveRevertableSelections() {
  OPTITEM* item = nullptr;
  for (int i = 0; i < 8; ++i) {
    // The colour: the public item under PostScript, else "ColorMode"; a
    // driver without "ColorMode" saves its public item too, so that the
    // revert, which sets the public item first, keeps the colour it had.
    const bool found =
        kRevertable[i]
            ? FindOptItemByKeyword(sheetParam, PairName(kRevertable[i]), &item) == kOptionDone
            : ((Language() != PDL_PS &&
                FindOptItemByKeyword(sheetParam, u"ColorMode", &item) == kOptionDone) ||
               FindOptItemByDMPubId(sheetParam, DMPUB_COLOR, -1, &item) == kOptionDone);
    // The slot number is the feature's place in kRevertable, which the restore relies on too. A
    // feature the driver lacks leaves its slot untouched.
    if (found) savedSelections[i] = item->Sel;
  }
}

// Called on the temporary rules, which have no saved selections of their own; these come from the
// sheet's rules passed in.
LONG CFeatureRules::RestoreRevertableSelections(CFeatureRules* sheetRules) {
  if (!sheetRules) return CPSUICB_ACTION_NONE;
  bool any = false;
  for (int i = 0; i < 8; ++i) {
    const LONG saved = sheetRules->savedSelections[i];
    LPCWSTR feature = kRevertable[i] ? PairName(kRevertable[i]) : u"ColorMode";
    if (!kRevertable[i]) {
      if (Language() == PDL_PS) {
        any |= SelectOptionByDMPubId(sheetParam, DMPUB_COLOR, -1, saved) == kOptionDone;
        continue;
      }
      OPTITEM* colour = nullptr;
      // Setting the public item is not counted as a change. Outside PostScript the loop then goes
      // on to "ColorMode", and only that selection counts towards the answer.
      if (FindOptItemByDMPubId(sheetParam, DMPUB_COLOR, -1, &colour) == kOptionDone)
        SelectOptionByDMPubId(sheetParam, DMPUB_COLOR, -1, saved);
    }
    if (i == 7) IsOutputFaceUp();
    any |= SelectOptionIfValid(feature, saved) == kOptionDone;
  }
  return any ? CPSUICB_ACTION_OPTIF_CHANGED : CPSUICB_ACTION_NONE;
}

int CFeatureRules::SelectOptionIfValid(LPCWSTR keyword, LONG index) {
  if (!sheetParam) return kOptionRefused;
  OPTITEM* item = nullptr;
  const int code = FindOptItemByKeyword(sheetParam, keyword, &item);
  if (code != kOptionDone) return code;
  // An index already selected is turned down like one out of range, with a code other than
  // kOptionDone. That is how a revert with nothing to undo answers no action: saved 0 with Sel 0
  // gives 3, saved 0 with Sel 1 reselects.
  if (index < 0 || !item->pOptType || index >= item->pOptType->Count || index == item->Sel)
    return 3;
  return SelectFeatureOption(sheetParam, keyword, index, OEMCUIP_DOCPROP);
}

void CFeatureRules::HideSheetButtons(const CPSUICBPARAM* cb) const {
  if (!cb || !cb->hDlg) return;
  // These two are destroyed, so on later events GetDlgItem finds nothing and the loop passes over
  // them. OK and Cancel below (1 and 2) are only disabled and hidden, and their windows remain on
  // the page.
  for (int id : {1504, 1503})
    if (HWND control = GetDlgItem(cb->hDlg, id)) {
      ShowWindow(control, SW_HIDE);
      DestroyWindow(control);
    }
  for (int id : {1, 2})
    if (HWND control = GetDlgItem(cb->hDlg, id)) {
      EnableWindow(control, FALSE);
      ShowWindow(control, SW_HIDE);
    }
}

namespace {

// The n-th driver item without a public id, n from what the sheet holds:
// 2 when both hold, 1 when one does, 0 when neither.
OPTITEM* RuleItem(OEMCUIPPARAM* p, bool first, bool second) {
  // The count starts at 0, so a spooled printer without "ColorMode" gives n = 1, the second item
  // without a public id.
  OPTITEM* item = nullptr;
  const int n = (first ? 1 : 0) + (second ? 1 : 0);
  return FindOptItemByDMPubId(p, DMPUB_NONE, n, &item) == kOptionDone ? item : nullptr;
}

// Without a context the printer counts as spooled. The port name is upper-cased so that "file:"
// matches too, and FILE: is found anywhere in the text, also within a list of ports.
bool Spooled(const PrinterContext* context) {
  if (!context) return true;
  std::u16string port = KvWide(context->fPortName);
  for (char16_t& c : port)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return port.find(u"FILE:") == std::u16string::npos &&
         !(context->fAttributes & (PRINTER_ATTRIBUTE_DIRECT | kAttributeRawOnly));
}

}  // namespace

void CFeatureRules::ApplyPcl3ItemRule(const PrinterContext* context) {
  OPTITEM* colour = nullptr;
  const bool hasColour = FindOptItemByKeyword(sheetParam, u"ColorMode", &colour) == kOptionDone;
  OPTITEM* item = RuleItem(sheetParam, Spooled(context), hasColour);
  // Option 1 must exist: an item of one option keeps its selection.
  if (!item || !item->pOptType || item->pOptType->Count < 2 || item->Sel >= 2) return;
  // Kept before the overwrite, because Notify is given the selection the item had.
  const LONG previous = item->Sel;
  item->Sel = 1;
  item->Flags |= OPTIF_HIDE | OPTIF_CHANGED;
  Notify(item, previous);
}

// Picks its item by the same count as the PCL 3 rule. The document callback runs this one for PCL
// 6 only and the other for PCL 3 only, so they do not compete for the item within one call.
void CFeatureRules::ApplyTextAsBlackRule(const PrinterContext* context) {
  OPTITEM* textAsBlack = nullptr;
  if (FindOptItemByKeyword(sheetParam, u"TextAsBlack", &textAsBlack) != kOptionDone) return;
  OPTITEM* colour = nullptr;
  const bool hasColour = FindOptItemByKeyword(sheetParam, u"ColorMode", &colour) == kOptionDone;
  OPTITEM* item = RuleItem(sheetParam, Spooled(context), hasColour);
  if (!item) return;
  if (textAsBlack->Sel == 1) {
    const LONG previous = item->Sel;
    item->Sel = 0;
    item->Flags |= OPTIF_CHANGED | OPTIF_DISABLED;
    Notify(item, previous);
  } else if (textAsBlack->Sel == 0 && (item->Flags & OPTIF_DISABLED)) {
    // OPTIF_CALLBACK is set along with enabling, so that the user's next change of the item
    // reaches the callback again.
    item->Flags = (item->Flags & ~OPTIF_DISABLED) | OPTIF_CALLBACK | OPTIF_CHANGED;
    item->Sel = 0;
    Notify(item, 0);
  }
}

void CFeatureRules::ApplyPsResolutionRule() {
  OPTITEM* item = nullptr;
  // The count from 0 makes this the fourth item without a public id. Its option 2 gives way to
  // option 0 only at 300 dpi with a watermark selected, since IsResolution300 answers FALSE
  // without one.
  if (FindOptItemByDMPubId(sheetParam, DMPUB_NONE, 3, &item) != kOptionDone || item->Sel != 2 ||
      !IsResolution300())
    return;
  item->Sel = 0;
  item->Flags |= OPTIF_CHANGED;
  Notify(item, 0);
}

BOOL CFeatureRules::IsResolution300() const {
  const auto* dm =
      devmode ? devmode
              : (sheetParam ? static_cast<const OemPrivateDevmode*>(sheetParam->pOEMDM) : nullptr);
  OPTITEM* item = nullptr;
  if (!dm || !dm->wmSelected ||
      FindOptItemByDMPubId(sheetParam, DMPUB_PRINTQUALITY, -1, &item) != kOptionDone ||
      !item->pOptType || item->Sel < 0 || item->Sel >= item->pOptType->Count)
    return FALSE;
  const LPWSTR name = item->pOptType->pOptParam[item->Sel].pData;
  // A resource identifier in place of a text pointer holds no characters to read, so the
  // resolution counts as not 300.
  if (IsResourceName(name)) return FALSE;
  LPWSTR keyword = nullptr;
  if (GetOptionKeywordByDisplayName(sheetParam, u"Resolution", name, &keyword) != kOptionDone ||
      !keyword) {
    // The keyword may be null here, which LocalFree accepts.
    LocalFree(keyword);
    // Without a resolution feature the option's own name tells.
    std::u16string text = KvWide(name);
    const size_t d = text.find_last_of(u'd');
    return d != std::u16string::npos && text.substr(0, d) == u"300";
  }
  std::u16string text = KvWide(keyword);
  LocalFree(keyword);
  // Everything before the last "d" must be exactly 300: "300dpi" gives "300" and matches,
  // "1200dpi" gives "1200" and does not. The text is a copy, so the keyword can be freed first.
  const size_t d = text.find_last_of(u'd');
  return d != std::u16string::npos && text.substr(0, d) == u"300";
}

BOOL CFeatureRules::HasWideWatermarkText() const {
  const auto* dm =
      devmode ? devmode
              : (sheetParam ? static_cast<const OemPrivateDevmode*>(sheetParam->pOEMDM) : nullptr);
  if (!dm || !dm->wmSelected) return FALSE;
  // Characters up to 0xFF do not count as wide: é (0xE9) passes, while a Greek Α (0x0391) answers
  // TRUE.
  for (char16_t c : OemFieldText(dm->wmText))
    if (c > 0xFF) return TRUE;
  return FALSE;
}

void CFeatureRules::ForceGl2GraphicsMode() {
  // Only raster mode is replaced; any other graphics mode stays. The watermark test is repeated
  // here, so a call without the caller's own check does no harm.
  if (!HasWideWatermarkText() || !KvNameEquals(Setting(u"GraphicsMode"), u"RASTERMODE")) return;
  SelectOptionByKeywordValue(sheetParam, u"GraphicsMode", u"KVGL2MODE", OEMCUIP_DOCPROP);
}
