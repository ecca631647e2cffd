// The driver's two sheet-building calls: how many option items the plug-in
// adds to the driver's tree, then the items, with the driver items the
// plug-in's pages replace hidden and the private device mode brought up to
// date with the printer.
#include "oem/oemui/commonuiprop.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "oem/oemui/autoconfig.h"
#include "oem/oemui/cfximport.h"
#include "oem/oemui/itemcallbacks.h"
#include "oem/oemui/oemoperations.h"
#include "oem/oemui/oemui.h"
#include "oem/oemui/optitems.h"
#include "oem/oemui/watermarkseed.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/localheap.h"
#include "platform/win32/base/privateheap.h"
#include "platform/win32/base/sysinfo.h"
#include "platform/win32/base/wstr.h"

namespace {

// The header and the two items below it, orientation and page order, as BuildDocumentOemItems
// fills them.
constexpr DWORD kDocumentItemCount = 3;
constexpr DWORD kPubPageOrder = 17;
constexpr BYTE kPubOemOrientation = 103, kPubOemPageOrder = 104;
constexpr DWORD kAutoSelectSource = 15;

// A copy of `text` in the driver's heap of the call; null when it cannot be
// had (the item then shows no text).
LPWSTR HeapText(HANDLE heap, const std::u16string& text) {
  // The zeroed extra character is the terminator: a text of 3 characters takes 8 bytes, 6 are
  // copied and the last 2 stay zero.
  auto* copy = static_cast<LPWSTR>(HeapAlloc(heap, HEAP_ZERO_MEMORY, (text.size() + 1) * 2));
  if (copy) std::memcpy(copy, text.c_str(), text.size() * 2);
  return copy;
}

// The fallback keeps an item labelled when the string library is missing or lacks the id.
std::u16string ResText(const CUiHelper& helper, UINT id, const char16_t* fallback) {
  WCHAR text[kUiTextChars] = {};
  return helper.LoadResString(id, text) ? KvWide(text) : std::u16string(fallback);
}

DWORD ReadDword(HANDLE printer, const char16_t* name, DWORD* value) {
  DWORD type = 0, needed = 0;
  const DWORD status = GetPrinterDataW(printer, const_cast<LPWSTR>(name), &type,
                                       reinterpret_cast<LPBYTE>(value), sizeof *value, &needed);
  // A value that reads without error but is not four bytes long counts as invalid, so callers that
  // test for 0 never use a partly filled number.
  return status == ERROR_SUCCESS && needed != sizeof *value ? ERROR_INVALID_DATA : status;
}

// The driver feature reads "TRUE", ignoring case.
bool FeatureIsTrue(OEMCUIPPARAM* p, LPCWSTR feature) {
  LPWSTR value = nullptr;
  const bool on = GetDriverSetting(p, feature, &value) == kOptionDone && value &&
                  KvNameEquals(KvWide(value), u"TRUE");
  // The setting's text belongs to this function once it is returned; LocalFree accepts the null of
  // a failed read.
  LocalFree(value);
  return on;
}

// The other pages' source follows the application's while the printer
// combines media types and input bins.
void TrackCombinedMediaSource(OEMCUIPPARAM* p, OemPrivateDevmode* dm) {
  DWORD combined = 0, mediaCount = 0;
  if (!p->pPublicDM || ReadDword(p->hPrinter, u"CombinedMediaStatus", &combined) != 0 ||
      !combined || ReadDword(p->hPrinter, u"KVMediaCount", &mediaCount) != 0)
    return;
  const DEVMODEW& in = *p->pPublicDM;
  // dmDefaultSource is a signed short. Going through WORD keeps a high bin id from being
  // sign-extended: -1 becomes 65535, not 0xFFFFFFFF.
  const DWORD source = static_cast<DWORD>(static_cast<WORD>(in.dmDefaultSource));
  if (dm->pdlType != PDL_PS) {
    dm->otherPagesSource = source;
  } else if (source != kAutoSelectSource || in.dmMediaType == dm->rememberedMediaType) {
    // On PostScript the source is followed unless it is the automatic one and the media type
    // differs from the remembered one. In that case only a saved source can replace the other
    // pages' source.
    dm->otherPagesSource = source;
  } else if (dm->otherPagesMediaType == in.dmMediaType && dm->savedSource) {
    dm->otherPagesSource = dm->savedSource;
    // The saved source is used once; zero marks it as spent, so the next call does not restore it
    // again.
    dm->savedSource = 0;
  }
  // Recorded last, because the comparison above needs the media type that the previous call left
  // here.
  dm->otherPagesMediaType = in.dmMediaType;
}

// The sheet's DeviceCapabilities lists in the printer context.
void ReadContextLists(OEMCUIPPARAM* p, PrinterContext* c) {
  const OemHelper helper;
  // The context outlives one call, so lists from an earlier fill are freed first. The pointers are
  // then cleared, and a list that cannot be read again does not leave a freed pointer behind.
  LocalFree(c->fPaperNames);
  LocalFree(c->fPaperIds);
  LocalFree(c->fPaperSizes);
  LocalFree(c->fBinNames);
  LocalFree(c->fBinIds);
  LocalFree(c->fMediaTypeNames);
  LocalFree(c->fMediaTypeIds);
  c->fPaperNames = c->fBinNames = c->fMediaTypeNames = nullptr;
  c->fPaperIds = c->fBinIds = nullptr;
  c->fPaperSizes = nullptr;
  c->fMediaTypeIds = nullptr;
  DWORD ids = 0, sizes = 0;
  const LPCWSTR port = c->fPortName;
  helper.GetPaperIds(p->pPrinterName, port, p->pPublicDM, &c->fPaperIds, &ids);
  helper.GetPaperSizes(p->pPrinterName, port, p->pPublicDM, &c->fPaperSizes, &sizes);
  // Ids and sizes are parallel arrays read by separate calls. The smaller count keeps an index
  // valid in both: 60 ids and 58 sizes give 58 papers.
  c->fPaperCount = std::min(ids, sizes);
  helper.GetBinIds(p->pPrinterName, port, p->pPublicDM, &c->fBinIds, &c->fBinCount);
  DWORD names = 0;
  helper.GetBinNames(p->pPrinterName, port, p->pPublicDM, &c->fBinNames, &names);
  // The same rule for bins: if the names cannot be read, their count stays 0 and the bin list
  // counts as empty.
  c->fBinCount = std::min(c->fBinCount, names);
  helper.GetMediaTypeIds(p->pPrinterName, port, p->pPublicDM, &c->fMediaTypeIds,
                         &c->fMediaTypeCount);
}

// Tests for existence without reading the data: with no buffer, a value that holds data answers
// ERROR_MORE_DATA, and an empty one succeeds.
bool HasPrinterData(HANDLE printer, LPCWSTR name) {
  DWORD type = 0, needed = 0;
  const DWORD status =
      GetPrinterDataW(printer, const_cast<LPWSTR>(name), &type, nullptr, 0, &needed);
  return status == ERROR_SUCCESS || status == ERROR_MORE_DATA;
}

// An imported configuration: its values during the install pass, its
// locks on every sheet.
void ApplyImportedDocumentValues(COemUI* ui, OEMCUIPPARAM* p) {
  if (!HasPrinterData(p->hPrinter, u"CFXExist")) return;
  ApplyImportedConfiguration(ui, p, 1);
  ui->CfxItemMap().ApplyLocks(p);
}

void FillDocumentSheet(COemUI* ui, OEMCUIPPARAM* p) {
  CFeatureRules& rules = ui->FeatureRules();
  ui->LoadXmlHelperFile();
  ui->QuickSets().TakeRecord(p);
  auto* dm = static_cast<OemPrivateDevmode*>(p->pOEMDM);
  if (dm) rules.NormalizeNoneWatermark(dm);
  // Starts as the sheet's own handle; OpenPrinterForWrite may put another one here and set
  // `reopened`, which decides at the end whether it has to be closed.
  HANDLE writer = p->hPrinter;
  int reopened = 0;
  const int restricted =
      rules.OpenPrinterForWrite(p->hPrinter, p->pPrinterName, p->pPublicDM, &writer, &reopened);
  // BuildDocumentOemItems later finds the hidden orientation and page-order items by the same ids
  // and builds the plug-in's own items from them.
  for (DWORD id :
       {DWORD{DMPUB_ORIENTATION}, DWORD{DMPUB_DUPLEX}, kPubPageOrder, DWORD{DMPUB_FORMNAME}})
    HideOptItemByDMPubId(p, id, -1);
  rules.ReadDeviceClassOptions();
  rules.FillUserDefinedMediaNames();
  rules.HideDriverItems();
  if (dm && dm->pdlType == PDL_PS)
    rules.ApplyFeatureHelpIndexes(ui->ItemExtension(), OEMCUIP_DOCPROP);
  OPTITEM* item = nullptr;
  if (dm && dm->colorMode == 2 && FindOptItemByKeyword(p, u"KVTintwise", &item) == kOptionDone)
    rules.BuildTintwiseList();
  if (dm) TrackCombinedMediaSource(p, dm);
  // Has to come before the source lookups below, which search the bin ids and names this call
  // reads.
  ReadContextLists(p, &ui->Printer());
  rules.SaveRevertableSelections();
  DWORD installed = 0;
  // Only a stored value of exactly 1 makes this the install pass; a missing or malformed value
  // fails the first test.
  const bool installPass =
      ReadDword(p->hPrinter, u"InstallationComplete", &installed) == 0 && installed == 1;
  if (dm) {
    // The manual-feed and first-tray sources, the first bin where the
    // driver names neither.
    const PrinterContext& c = ui->Printer();
    rules.FindSourceIdByKeyword(u"ManualFeed", c.fBinIds, c.fBinNames, c.fBinCount,
                                &dm->manualFeedBin);
    rules.FindSourceIdByKeyword(u"Tray1", c.fBinIds, c.fBinNames, c.fBinCount, &dm->tray1Bin);
  }
  if (installPass) {
    rules.WritePaperSizeDuplexConstraints();
    rules.WriteCustomPaperSizeRanges();
  }
  if (dm) {
    dm->manualDuplexAvailable = rules.IsManualDuplexAvailable() ? 1 : 0;
    rules.ReadManualDuplexDialogItems();
    rules.ReadManualFeedOrientation();
  }
  // The Finishing page's poster state and the Effects page's scaling mode.
  if (rules.IsPosterPrintingAvailable()) {
    CFinishingPage& finishing = ui->FinishingPage();
    DWORD option = 0;
    finishing.fPoster = rules.GetPosterOption(&option);
    // The kind is reset to 0 when no poster is selected, so a value from an earlier fill does not
    // linger.
    finishing.fPosterKind = finishing.fPoster ? option : 0;
  }
  if (dm)
    ui->EffectsPage().resizeMode =
        CFeatureRules::GetScalingMode(dm->fitToOtherSize, dm->scalePercent);
  ui->BuildDocumentOemItems(p);
  ApplyImportedDocumentValues(ui, p);
  if (dm) dm->appResolutionOverride = FeatureIsTrue(p, u"KVReportPQToApplication") ? 1 : 0;
  // The pages and the item callbacks work on a copy of the driver's device
  // mode until the user applies.
  if (dm) {
    // Taken only after the steps above have updated the driver's device mode, so the copy starts
    // with their results. From here on, a change meant for both has to be written to both, as the
    // job-storage choice below is.
    rules.workingDevmode = *dm;
    ui->RefreshWorkingDevmode();
  }
  // The Effects page's watermark list, loaded from the pool and saved back.
  ui->EffectsPage().FreeWatermarks();
  ui->EffectsPage().LoadWatermarks(dm, p, restricted, ui->StringLibrary());
  // Seeding the pool and removing the old values happen once, at installation, and only after the
  // page has loaded its list. The removal goes through the handle opened for writing.
  if (installPass) {
    SeedWatermarkPool(rules, p);
    RemoveOldWatermarkValues(writer);
  }
  if (dm) {
    // Job storage: the user's own choice of the dialog (1 for a new user),
    // and the Windows user's name unless the user typed one.
    BYTE* value = nullptr;
    DWORD size = 0;
    DWORD show = 1;
    // The value is the one byte that Apply writes.
    if (OemHelper().ReadPerUserValue(p->hPrinter, u"ShowJobStorageDlg", &value, &size) && size >= 1)
      show = value[0] ? 1 : 0;
    LocalFree(value);
    rules.workingDevmode.showJobStorageDlg = show;
    dm->showJobStorageDlg = show;
    // A nonzero customUserName means the name was typed by the user and must stay. Otherwise it is
    // taken from Windows again each time the sheet is filled.
    if (rules.workingDevmode.customUserName == 0) {
      WCHAR name[257] = {};
      DWORD chars = 257;
      if (GetUserNameW(name, &chars)) {
        // The name is cut to 16 characters and only a to z are raised: "jsmith" becomes "JSMITH",
        // while accented letters stay as they are.
        std::u16string user = KvWide(name).substr(0, 16);
        for (char16_t& c : user)
          if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
        OemSetFieldText(rules.workingDevmode.jobUserName, user);
      }
    }
  }
  // Comes after the job-storage block so that Quick Sets receive the final user name and dialog
  // choice.
  ui->QuickSets().TakeDevmode(rules.workingDevmode);
  // The sheet's Quick Sets apply to and compare with the pages' working
  // copy, and look watermarks up in the Effects page's list.
  CQuickSets& quick = ui->QuickSets();
  quick.hStringLibrary = ui->StringLibrary();
  quick.UseWorkingDevmode(&rules.workingDevmode);
  quick.UseWatermarks(&ui->EffectsPage().Watermarks());
  if (dm) {
    const OemPrivateDevmode opened = *dm;
    quick.Initialize(&ui->XmlRules(), &opened);
    // A sheet that had to open the printer again to write sees the pool's
    // present form of its watermark.
    if (reopened && !restricted) quick.ApplyWatermarkByName(quick.Working());
  }
  // Only a handle opened here is closed. Without `reopened`, `writer` is still the driver's own
  // handle, which must stay open. This has to follow the last use of `writer`.
  if (reopened && writer) ClosePrinter(writer);
}

void FillDeviceSheet(COemUI* ui, OEMCUIPPARAM* p) {
  CFeatureRules& rules = ui->FeatureRules();
  // Read first, because the help indexes, the automatic configuration and the choice of tray-form
  // rule below all depend on the page language.
  rules.ReadPdlType();
  const bool postScript = rules.pdlType == PDL_PS;
  if (postScript) rules.ApplyFeatureHelpIndexes(ui->ItemExtension(), OEMCUIP_PRNPROP);
  rules.HideDeviceItems();
  // The automatic configuration: its button, its hidden data features and
  // the answers an earlier query of the device stored.
  rules.SetupAutoConfigurationItem();
  {
    CAutoConfig config;
    config.sheetParam = p;
    config.hStringLibrary = rules.hStringLibrary;
    config.printerHandle = p->hPrinter;
    config.SetPrinterName(p->pPrinterName);
    config.pdlType = rules.pdlType;
    config.HideAutoConfigDataItems();
    config.ApplyAnswers();
  }
  DWORD installed = 0;
  // The device is asked only after installation is complete and while "DevSetUpdate" does not
  // exist; the cheaper registry tests come first.
  if (ReadDword(p->hPrinter, u"InstallationComplete", &installed) == 0 && installed == 1 &&
      !HasPrinterData(p->hPrinter, u"DevSetUpdate"))
    rules.ReadTray2AndDuplexFromDevice();
  rules.WriteCombinedMediaStatus();
  if (FeatureIsTrue(p, u"KVReportPQToApplication")) {
    DWORD on = 1;
    SetPrinterDataW(p->hPrinter, const_cast<LPWSTR>(u"ReportPQToApplication"), REG_DWORD,
                    reinterpret_cast<LPBYTE>(&on), sizeof on);
  }
  if (postScript)
    rules.HidePsOversizeTrayForms();
  else
    rules.HideOversizedTrayForms();
  OPTITEM* cartridge = nullptr;
  if (FindOptItemByKeyword(p, u"KVConfigureCartridge", &cartridge) == kOptionDone) {
    const int pen = rules.ConfigureCartridgeFromPenStatus(p->pPrinterName);
    // These five answers lock the cartridge item; with any other answer the user can still change
    // it.
    if (pen == -1 || pen == 0 || pen == 6 || pen == 7 || pen == 8)
      DisableOptItemByKeyword(p, u"KVConfigureCartridge", OEMCUIP_PRNPROP);
  }
  ui->BuildDeviceOemItems(p);
  if (HasPrinterData(p->hPrinter, u"CFXExist")) ApplyImportedConfiguration(ui, p, 2);
  rules.SnapshotTraysIfInstalled(p->hPrinter, FALSE);
}

}  // namespace

// The library is loaded once per object and reused by later calls, but the rules receive the
// handle every time. After a failed load the next call tries again.
BOOL COemUI::EnsureStringLibrary(LPCWSTR printerName) {
  if (!fStringLibrary) {
    CUiHelper loader;
    if (loader.LoadStringLibrary(printerName)) fStringLibrary = loader.hStringLibrary;
  }
  fFeatureRules.hStringLibrary = fStringLibrary;
  return fStringLibrary != nullptr;
}

// Fills the context from the printer's and the driver's records. Each is asked for its size first
// and then read; if either read fails, the fields it would have set keep their earlier values.
void COemUI::ReadPrinterContext(HANDLE printer) {
  PrinterContext& c = fPrinterContext;
  const auto copy = [](WCHAR(&to)[PrinterContext::kChars], const std::u16string& from) {
    std::fill(std::begin(to), std::end(to), 0);
    // The cut leaves room for one character, and the zero fill before it supplies the terminator.
    const std::u16string cut = from.substr(0, PrinterContext::kChars - 1);
    std::copy(cut.begin(), cut.end(), to);
  };
  DWORD needed = 0;
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  std::vector<BYTE> buffer(needed);
  if (needed >= sizeof(PRINTER_INFO_2W) &&
      GetPrinterW(printer, 2, buffer.data(), needed, &needed)) {
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
    copy(c.fPortName, info->pPortName ? KvWide(info->pPortName) : u"");
    fPrintProcessor = info->pPrintProcessor ? KvWide(info->pPrintProcessor) : u"";
    copy(c.fPrintProcessorFile, fPrintProcessor + u".dll");
    c.fAttributes = info->Attributes;
    fServerName = info->pServerName ? KvWide(info->pServerName) : u"";
    // The context points into these member strings, so both pointers have to be set again whenever
    // the strings are assigned; an assignment may move the text.
    c.fPrintProcessor = fPrintProcessor.data();
    c.fServerName = fServerName.data();
  }
  needed = 0;
  GetPrinterDriverW(printer, nullptr, 3, nullptr, 0, &needed);
  buffer.assign(needed, 0);
  if (needed >= sizeof(DRIVER_INFO_3W) &&
      GetPrinterDriverW(printer, nullptr, 3, buffer.data(), needed, &needed)) {
    const auto* info = reinterpret_cast<const DRIVER_INFO_3W*>(buffer.data());
    copy(c.fDriverHelpFile, info->pHelpFile ? KvWide(info->pHelpFile) : u"");
    // Cleared before the search, so a driver without a help file among its dependent files leaves
    // it empty, which FillItemExtension tests.
    copy(c.fFirstHelpFile, u"");
    const BYTE* end = buffer.data() + needed;
    // The dependent files are a list of terminated names closed by an empty one. For "A.DLL",
    // "B.HLP" the first name stops at index 5, the search goes on at 6 and finds the second.
    for (const WCHAR* f = info->pDependentFiles;
         f && reinterpret_cast<const BYTE*>(f) < end && *f;) {
      // Each name ends within the driver's answer.
      const WCHAR* stop = f;
      while (reinterpret_cast<const BYTE*>(stop + 1) <= end && *stop) ++stop;
      std::u16string name(reinterpret_cast<const char16_t*>(f), static_cast<size_t>(stop - f));
      // Raised to capitals first so that the search for ".HLP" ignores case; the name is therefore
      // also stored in capitals.
      for (char16_t& ch : name)
        if (ch >= u'a' && ch <= u'z') ch = static_cast<char16_t>(ch - u'a' + u'A');
      if (name.find(u".HLP") != std::u16string::npos) {
        copy(c.fFirstHelpFile, name);
        break;
      }
      f = stop + 1;
    }
  }
}

// Runs on each call because the help file name lives in that call's heap. The items keep a pointer
// to this member, so the object must outlive the sheet.
void COemUI::FillItemExtension(HANDLE heap) {
  fItemExtension = {};
  fItemExtension.cbSize = sizeof(OIEXT);
  fItemExtension.hInstCaller = reinterpret_cast<HINSTANCE>(fStringLibrary);
  if (fPrinterContext.fFirstHelpFile[0])
    fItemExtension.pHelpFile = HeapText(heap, KvWide(fPrinterContext.fFirstHelpFile));
}

void COemUI::BuildDocumentOemItems(OEMCUIPPARAM* p) {
  // The driver allocates the array from the count given in the first call; a smaller one is left
  // untouched, since three entries are written below.
  if (!p->pOEMOptItems || p->cOEMOptItems < kDocumentItemCount) return;
  const CFeatureRules& rules = fFeatureRules;
  OPTITEM* items = p->pOEMOptItems;
  OPTITEM& header = items[0];
  header.cbSize = sizeof(OPTITEM);
  header.Level = 1;
  header.HelpIndex = 15251;
  header.pName = HeapText(p->hOEMHeap, ResText(rules, 3004, u"Layout Options"));
  // Each of the two items shares the driver item's option type; its option
  // names are written there, so that the hidden driver item shows them too.
  const auto build = [&](OPTITEM& out, const OPTITEM& driver, BYTE pubId, DWORD help, LPWSTR name,
                         const UINT(&ids)[2], const char16_t* const(&names)[2]) {
    out.cbSize = sizeof(OPTITEM);
    out.Level = 2;
    out.DMPubID = pubId;
    out.HelpIndex = help;
    out.pName = name;
    // The driver's item has already been hidden by FillDocumentSheet, so its flags are copied
    // without OPTIF_HIDE or the replacement would be invisible too. OPTIF_HAS_POIEXT makes the
    // driver read pOIExt.
    out.Flags = (driver.Flags & ~OPTIF_HIDE) | OPTIF_HAS_POIEXT;
    out.pOIExt = &fItemExtension;
    out.pOptType = driver.pOptType;
    if (!out.pOptType) return;
    // Bounded by the driver's own option count as well, because the option array belongs to the
    // driver and may hold fewer than two.
    for (WORD o = 0; o < 2 && o < out.pOptType->Count; ++o) {
      out.pOptType->pOptParam[o].pData = HeapText(p->hOEMHeap, ResText(rules, ids[o], names[o]));
      out.pOptType->pOptParam[o].IconID = 0;
    }
  };
  OPTITEM* driver = nullptr;
  if (FindOptItemByDMPubId(p, DMPUB_ORIENTATION, -1, &driver) == kOptionDone) {
    build(items[1], *driver, kPubOemOrientation, 15200,
          HeapText(p->hOEMHeap, ResText(rules, 3021, u"Orientation")), {3072, 3073},
          {u"Portrait", u"Landscape"});
    // Landscape, where the driver's item offers it.
    items[1].Sel = p->pPublicDM && p->pPublicDM->dmOrientation != 1 && items[1].pOptType &&
                           items[1].pOptType->Count > 1
                       ? 1
                       : 0;
  }
  if (FindOptItemByDMPubId(p, kPubPageOrder, -1, &driver) == kOptionDone) {
    build(items[2], *driver, kPubOemPageOrder, 15201, driver->pName, {3074, 3075},
          {u"Front to Back", u"Back to Front"});
    // Both items share one option list, so the driver's index can be copied unchanged.
    items[2].Sel = driver->Sel;
  }
  auto* data =
      static_cast<OemUserData*>(HeapAlloc(p->hOEMHeap, HEAP_ZERO_MEMORY, sizeof(OemUserData)));
  if (data)
    *data = {&fFeatureRules, &fPrinterContext, &fXmlRules, &fFeatureRules.workingDevmode, this};
  p->pOEMUserData = data;
  p->OEMCUIPCallback = &DocumentItemCallback;
}

void COemUI::BuildDeviceOemItems(OEMCUIPPARAM* p) {
  // The device sheet adds no items of its own, yet it still sets user data and a callback.
  p->cOEMOptItems = 0;
  auto* data = static_cast<OemDeviceUserData*>(
      HeapAlloc(p->hOEMHeap, HEAP_ZERO_MEMORY, sizeof(OemDeviceUserData)));
  if (data) {
    data->stringLibrary = fStringLibrary;
    // At most 255 characters are copied into the 256 of helpFile; the zeroed allocation supplies
    // the terminator.
    const std::u16string help = KvWide(fPrinterContext.fFirstHelpFile).substr(0, 255);
    std::copy(help.begin(), help.end(), data->helpFile);
    data->rules = &fFeatureRules;
    data->ui = this;
  }
  p->pOEMUserData = data;
  p->OEMCUIPCallback = &DeviceItemCallback;
}

DWORD ReadCustomRange(HANDLE printer, LONG* width, LONG* height) {
  DWORD type = 0, needed = 0;
  DWORD status =
      GetPrinterDataW(printer, const_cast<LPWSTR>(u"CustomRange"), &type, nullptr, 0, &needed);
  // Asked without a buffer, an existing text answers ERROR_MORE_DATA. Any other status goes
  // straight back to the caller, with both numbers untouched.
  if (status != ERROR_MORE_DATA) return status;
  // One zeroed character beyond the data ends the text even if the stored value has no terminator.
  std::vector<char16_t> text(needed / 2 + 1, 0);
  status = GetPrinterDataW(printer, const_cast<LPWSTR>(u"CustomRange"), &type,
                           reinterpret_cast<LPBYTE>(text.data()), needed, &needed);
  if (status != ERROR_SUCCESS) return status;
  const std::u16string value(text.data());
  const auto number = [](std::u16string_view digits) {
    LONG n = 0;
    for (char16_t c : digits) {
      // Stops at the first character that is not a digit. The limit keeps the next step within a
      // LONG: from 100000000 the largest result is 1000000009. "1234567890" therefore stops after
      // nine digits, at 123456789.
      if (c < u'0' || c > u'9' || n > 100000000) break;
      n = n * 10 + (c - u'0');
    }
    return n;
  };
  // "2970_4320" splits at 4 into width 2970 and height 4320. Without a separator the whole text is
  // read as the width.
  const size_t split = value.find(u'_');
  if (width) *width = number(std::u16string_view(value).substr(0, split));
  if (height && split != std::u16string::npos)
    *height = number(std::u16string_view(value).substr(split + 1));
  return status;
}

// The driver calls this twice per sheet: without an item array to learn the count, then with one
// to have it filled. The strings, printer context and item extension are prepared in both calls,
// because the second relies on them.
BOOL OemCommonUIProp(COemUI* ui, DWORD mode, OEMCUIPPARAM* p) {
  if (!ui || !p || (mode != OEMCUIP_DOCPROP && mode != OEMCUIP_PRNPROP)) return FALSE;
  ui->EnsureStringLibrary(p->pPrinterName);
  ui->ReadPrinterContext(p->hPrinter);
  ui->FillItemExtension(p->hOEMHeap);
  CFeatureRules& rules = ui->FeatureRules();
  if (!p->pOEMOptItems) {
    p->cOEMOptItems = mode == OEMCUIP_DOCPROP ? kDocumentItemCount : 0;
    if (mode == OEMCUIP_PRNPROP) rules.sheetParam = p;
    return TRUE;
  }
  // Set before either fill, since the rules work through these pointers. The private device mode
  // may be null, which FillDocumentSheet checks before each use.
  rules.sheetParam = p;
  rules.devmode = static_cast<OemPrivateDevmode*>(p->pOEMDM);
  if (mode == OEMCUIP_DOCPROP)
    FillDocumentSheet(ui, p);
  else
    FillDeviceSheet(ui, p);
  return TRUE;
}
