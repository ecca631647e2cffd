// The plug-in's pages on the driver's two property sheets.
#include "oem/oemui/sheets.h"

#include <cstring>
#include <new>

#include "oem/oemui/moduleloader.h"
#include "oem/oemui/oemmodule.h"
#include "oem/oemui/oemoperations.h"
#include "oem/oemui/oemui.h"
#include "oem/shared/oemfeatures.h"
#include "oem/shared/oemhelper.h"
#include "platform/outside/kvsvcpage.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/localheap.h"
#include "platform/win32/base/privateheap.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/resource/nls.h"
#include "platform/win32/resource/resource.h"
#include "platform/win32/window/windowansi.h"

namespace {

// Puts the plug-in's tabs on the driver's document and device property sheets and takes them down
// again. SheetHandler sorts the calls by reason: INIT builds the rows, contexts and page records,
// hands the pages to the common-UI callback and picks the start page, and DESTROY releases what
// the sheet held. In between, the driver's parameter record travels in info->UserData with a
// SheetRecord attached, while the page contexts live in COemUI so that the dialogs can reach them.
// The device sheet can gain one more tab from a services library, whose deinit entry must run
// before the library is unloaded.
constexpr UINT kIdsServices = 3322;
// The most characters read from the driver setting. The buffer for it is one longer and zeroed, so
// a setting that fills all 16 still ends in a null.
constexpr DWORD kSettingChars = 16;

constexpr WORD kLangArabic = 1, kLangHebrew = 13;

bool RightToLeftUser() {
  // The low ten bits of a LANGID are the primary language: 0x040D & 0x3FF is 13, so Hebrew matches
  // whatever its region.
  const WORD primary = GetUserDefaultUILanguage() & 0x3FF;
  return primary == kLangArabic || primary == kLangHebrew;
}

bool InstallationDone(HANDLE printer) {
  DWORD type = 0, value = 0, needed = 0;
  // A stored 0 means done. `value` also starts as 0, so the return code and the size must be
  // checked too, or a missing value would read as a finished installation.
  return GetPrinterDataW(printer, const_cast<LPWSTR>(kOemInstallationComplete), &type,
                         reinterpret_cast<BYTE*>(&value), sizeof value, &needed) == ERROR_SUCCESS &&
         needed == sizeof value && value == 0;
}

OemSheet SheetOfKind(DWORD kind) {
  return kind == kSheetDocument ? OemSheet::kDocument : OemSheet::kDevice;
}

// The text of the tab the sheet opens on: the string of its title id, or,
// without the string library, the English title of the tab with that id.
std::u16string StartTabText(HMODULE library, const SheetPageRow* rows, int count, UINT id) {
  WCHAR text[kUiTextChars] = {};
  // A loaded but empty string counts as missing, just like a failed load.
  if (library && CUiHelper::LoadStringFromModule(library, id, text, kUiTextChars) > 0 && text[0])
    return KvWide(text);
  // With a library the English titles are not tried. The empty answer makes InitSheet skip its
  // search and open on the tree view.
  if (library) return u"";
  // Only tabs on this sheet are searched, so the id of a tab that was left out also gives an empty
  // text.
  for (int i = 0; i < count; ++i) {
    PageTitle& title = rows[i].page->Title(rows[i].entry);
    if (title.Id() == id) return title.Fallback();
  }
  return u"";
}

// Prepares the Services tab's page record into `page`; FALSE (with the last
// error) when the tab is left out.
BOOL PrepareServicesTab(COemUI* ui, OEMUIPSPARAM* param, PROPSHEETPAGEW* page) {
  IPrintOemDriverUI* helper = ui->DriverHelper();
  // The checks up to the base name come before the first allocation, so they can return without
  // cleaning up.
  if (!helper || !InstallationDone(param->hPrinter)) return FALSE;
  char setting[kSettingChars + 1] = {};
  DWORD needed = 0, options = 0;
  if (FAILED(helper->DrvGetDriverSetting(param->poemuiobj, "PSAlignmentFile", setting,
                                         kSettingChars, &needed, &options)))
    return FALSE;
  const std::string base = ServicesLibraryBase(param->hPrinter, setting);
  if (base.empty()) return FALSE;
  auto* tab = new (std::nothrow) ServicesTab();
  if (!tab) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  tab->loader = CModuleLoader::Create(param->pPrinterName, base.c_str());
  // Each failure leaves `init` or `deInit` null, so one test further down covers a missing loader,
  // an invalid path and either missing entry.
  auto init = tab->loader && tab->loader->IsValid()
                  ? reinterpret_cast<ServicesInitProc>(tab->loader->GetProc("ServicesInit"))
                  : nullptr;
  tab->deInit = init ? reinterpret_cast<ServicesDeInitEntry>(tab->loader->GetProc("ServicesDeInit"))
                     : nullptr;
  *page = {};
  page->dwSize = sizeof *page;
  page->dwFlags = PSP_DLGINDIRECT;
  // The order of the tests matters: init runs only when deInit is known, so the library is not
  // started without a way to end it. It fills in the instance, procedure, lParam and template
  // itself; PSP_DLGINDIRECT makes the sheet take the template from pResource.
  if (!init || !tab->deInit ||
      !init(tab->loader, param, ui->FeatureRules().sheetParam, helper, &page->hInstance,
            &page->pfnDlgProc, &page->lParam, &page->pResource)) {
    // deInit is not called here, because init either did not run or reported failure. The tab is
    // not yet stored in the COemUI either, so DESTROY will not see it.
    CModuleLoader::Delete(tab->loader);
    delete tab;
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Kept for deInit, since the page records are freed at the end of INIT.
  tab->lParam = page->lParam;
  page->dwFlags |= PSP_USETITLE;
  // 512 bytes hold the 256 two-byte characters that the string load below may write, terminator
  // included.
  auto* title = static_cast<LPWSTR>(HeapAlloc(param->hOEMHeap, HEAP_ZERO_MEMORY, 512));
  if (title) {
    const HMODULE library = ui->StringLibrary();
    if (!library || CUiHelper::LoadStringFromModule(library, kIdsServices, title, 256) == 0 ||
        !title[0])
      std::memcpy(title, u"Services", sizeof u"Services");
  }
  page->pszTitle = title;
  // Stored only after everything has succeeded: a non-null record tells DestroySheet that deInit
  // is due.
  ui->ServicesTabRecord() = tab;
  return TRUE;
}

LONG_PTR InitSheet(COemUI* ui, PROPSHEETUI_INFO* info, OEMUIPSPARAM* param, DWORD kind) {
  if (!param || !param->pOEMDM) return -1;
  auto* dm = static_cast<OemPrivateDevmode*>(param->pOEMDM);
  CFeatureRules& rules = ui->FeatureRules();
  rules.rightToLeft = RightToLeftUser() ? 1 : 0;
  OemCreateSheetActivationContext(SheetOfKind(kind));
  const HANDLE activation = OemSheetActivationContext(SheetOfKind(kind));
  // Both null and INVALID_HANDLE_VALUE mean no context. The pages then go without
  // PSP_USEFUSIONCONTEXT, as the flag would make the sheet use hActCtx.
  const bool useContext = activation != nullptr && activation != INVALID_HANDLE_VALUE;

  // Six is the most SheetPageRows fills in, reached when all the optional document tabs are
  // present.
  SheetPageRow rows[6];
  const int count = SheetPageRows(ui, kind, *dm, rows);
  // One record more than the rows, for the Services tab that may follow on the device sheet.
  auto* pages = static_cast<PROPSHEETPAGEW*>(
      HeapAlloc(param->hOEMHeap, HEAP_ZERO_MEMORY, sizeof(PROPSHEETPAGEW) * (count + 1)));
  if (!pages) return -1;
  int total = count;
  if (kind == kSheetDocument) {
    if (!dm->hasOutputBin) {
      // Without a Destination tab nothing may ask for a stored job.
      dm->retentionMode = 0;
      dm->requirePin = 0;
    }
    ui->EffectsPage().Initialize(&ui->Preview(), &rules, &ui->Printer());
    // A watermark the list no longer holds becomes the none entry.
    if (dm->printPathLevel == 3)
      ui->EffectsPage().ResetMissingWatermark(&rules.workingDevmode, &ui->Printer());
  }
  // The two sheets share one array: entries 0 to 5 belong to the document sheet and entry 6 to the
  // device sheet's single page. DestroySheet splits it the same way.
  PageContext* contexts = ui->PageContexts() + (kind == kSheetDocument ? 0 : 6);
  const HMODULE library = ui->StringLibrary();
  for (int i = 0; i < count; ++i) {
    const SheetPageRow& row = rows[i];
    PageTitle& title = row.page->Title(row.entry);
    title.Load(library);
    const int position = row.tabCode ? row.page->GetTabPosition(dm, row.tabCode) : 0;
    row.page->Attach(param, library, position, &rules.workingDevmode);
    PageContext& context = contexts[i];
    context = {};
    context.page = row.page;
    context.featureRules = &rules;
    context.xmlRules = row.page == &ui->PaperQualityPage() || row.page == &ui->EffectsPage()
                           ? &ui->XmlRules()
                           : nullptr;
    context.preview = &ui->Preview();
    context.printer = &ui->Printer();
    context.ui = ui;
    context.titleId = title.Id();
    context.entry = row.entry;
    context.commits = kind == kSheetDocument;
    // First, index and count let a page find its neighbours and tell whether it is the last one.
    context.first = contexts;
    context.index = i;
    context.count = count;
    PROPSHEETPAGEW& page = pages[i];
    page.dwSize = sizeof page;
    page.dwFlags = PSP_USETITLE | (useContext ? PSP_USEFUSIONCONTEXT : 0);
    page.hInstance = OemModuleInstance();
    page.pszTemplate = MAKEINTRESOURCEW(rules.rightToLeft ? row.rightToLeft : row.leftToRight);
    page.pszTitle = title.Text();
    page.pfnDlgProc = row.page->Procedure(row.entry);
    // Points into the COemUI's array and not into `pages`, which is freed before the dialogs are
    // done with it.
    page.lParam = reinterpret_cast<LPARAM>(&contexts[i]);
    page.hActCtx = useContext ? activation : nullptr;
  }
  // The tab takes the spare slot after the rows. `count` stays as it was, since this page has no
  // PageContext; only `total` grows.
  if (kind == kSheetDevice && PrepareServicesTab(ui, param, &pages[count])) {
    if (useContext) {
      pages[count].dwFlags |= PSP_USEFUSIONCONTEXT;
      pages[count].hActCtx = activation;
    }
    ++total;
  }

  auto* record =
      static_cast<SheetRecord*>(HeapAlloc(param->hOEMHeap, HEAP_ZERO_MEMORY, sizeof(SheetRecord)));
  if (!record) {
    HeapFree(param->hOEMHeap, 0, pages);
    return -1;
  }
  record->callback = info->pfnComPropSheet;
  record->sheet = info->hComPropSheet;
  record->kind = kind;
  param->pOEMUserData = record;
  if (kind == kSheetDocument) {
    ui->SetDocumentSheet(param);
    const WCHAR* help = ui->Printer().fFirstHelpFile;
    // The name is stored as low byte, then high byte. The loop stops one character short of the
    // field, so the zeros written here always leave a terminator.
    std::memset(dm->helpFile, 0, sizeof dm->helpFile);
    for (size_t i = 0; help[i] && i < sizeof dm->helpFile / 2 - 1; ++i) {
      dm->helpFile[2 * i] = static_cast<BYTE>(help[i]);
      dm->helpFile[2 * i + 1] = static_cast<BYTE>(help[i] >> 8);
    }
  }
  for (int i = 0; i < total; ++i) {
    const LONG_PTR handle =
        info->pfnComPropSheet
            ? info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PROPSHEETPAGEW,
                                    reinterpret_cast<LPARAM>(&pages[i]), 0)
            : 0;
    // Kept in tab order, so a row's index also finds its page handle when the start page is
    // chosen.
    record->pages[i] = reinterpret_cast<HANDLE>(handle);
  }
  if (ServicesTab* tab = ui->ServicesTabRecord(); tab && kind == kSheetDevice)
    tab->sheet = info->hComPropSheet;
  HeapFree(param->hOEMHeap, 0, pages);
  // DESTROY gets the parameter record back from here and frees the SheetRecord through it.
  info->UserData = reinterpret_cast<ULONG_PTR>(param);
  info->Result = 0;

  if (kind == kSheetDocument && info->pfnComPropSheet) {
    // The first opening after installation goes to Paper/Quality and overrides a remembered tab.
    // During the installation itself sheetOpened stays 0, so that opening does not use this up.
    if (InstallationDone(param->hPrinter) && dm->sheetOpened == 0) {
      dm->sheetOpened = 1;
      dm->startTab = static_cast<LONG>(CPaperQualityPage::kTitleId);
    }
    const std::u16string start =
        dm->startTab > 0 ? StartTabText(library, rows, count, static_cast<UINT>(dm->startTab))
                         : std::u16string();
    rules.startPageIndex = -1;
    LPARAM startPage = SSP_TVPAGE;
    // Tabs are matched by displayed title, not by id: with a library that reads "Fertig" for 813,
    // the second tab is found and startPageIndex becomes 1. Without a match the tree view stays
    // chosen.
    for (int i = 0; i < count && !start.empty(); ++i)
      if (KvWide(rows[i].page->Title(rows[i].entry).Text()) == start) {
        startPage = reinterpret_cast<LPARAM>(record->pages[i]);
        rules.startPageIndex = i;
        break;
      }
    info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_SET_HSTARTPAGE, startPage, 0);
  }
  return total;
}

void DestroySheet(COemUI* ui, PROPSHEETUI_INFO* info, DWORD kind) {
  // Null when INIT failed before it stored the record, hence the checks on `param` below.
  auto* param = reinterpret_cast<OEMUIPSPARAM*>(info->UserData);
  PrinterContext& c = ui->Printer();
  LocalFree(c.fPaperNames);
  LocalFree(c.fPaperIds);
  LocalFree(c.fPaperSizes);
  LocalFree(c.fBinNames);
  LocalFree(c.fBinIds);
  LocalFree(c.fMediaTypeNames);
  LocalFree(c.fMediaTypeIds);
  // The COemUI outlives the sheet, so pointers and counts are cleared together; a later opening or
  // a second DESTROY finds empty lists and no stale addresses.
  c.fPaperNames = c.fBinNames = c.fMediaTypeNames = nullptr;
  c.fPaperIds = c.fBinIds = nullptr;
  c.fPaperSizes = nullptr;
  c.fMediaTypeIds = nullptr;
  c.fPaperCount = c.fBinCount = c.fMediaTypeCount = 0;
  CFeatureRules& rules = ui->FeatureRules();
  if (kind == kSheetDocument) {
    CXmlHelperFile& helperFile = ui->XmlRules().file;
    if (helperFile.loaded) helperFile.Release();
    rules.FreeTintwiseSnapshotList();
  }
  // The saved selections: the trays' snapshot goes with the sheet.
  if (rules.traySnapshot) LocalFree(rules.traySnapshot);
  rules.traySnapshot = nullptr;
  rules.traySnapshotCount = 0;
  if (kind == kSheetDocument) {
    ui->EffectsPage().FreeLists();
    ui->SetDocumentSheet(nullptr);
  }
  if (kind == kSheetDevice) {
    if (ServicesTab* tab = ui->ServicesTabRecord()) {
      // deInit is code inside the library, so it must run before the loader is deleted.
      if (tab->deInit) tab->deInit(tab->lParam);
      CModuleLoader::Delete(tab->loader);
      delete tab;
      ui->ServicesTabRecord() = nullptr;
    }
  }
  if (param && param->pOEMUserData) {
    HeapFree(param->hOEMHeap, 0, param->pOEMUserData);
    param->pOEMUserData = nullptr;
  }
  // The items' copy of the help file's name, from the driver's heap.
  OIEXT* extension = ui->ItemExtension();
  // The pointer is cleared only if the free succeeded.
  if (param && extension->pHelpFile && HeapFree(param->hOEMHeap, 0, extension->pHelpFile))
    extension->pHelpFile = nullptr;
  PageContext* contexts = ui->PageContexts() + (kind == kSheetDocument ? 0 : 6);
  for (int i = 0; i < (kind == kSheetDocument ? 6 : 1); ++i) contexts[i] = {};
}

}  // namespace

std::string ServicesLibraryBase(HANDLE printer, const char* setting) {
  if (!setting || !setting[0]) return "";
  const std::string name(setting, strnlen(setting, kSettingChars));
  // A plain file name: no folder, drive or parent part can move the load
  // out of the driver's directory.
  if (name.find_first_of("\\/:") != std::string::npos || name == "." || name == "..") return "";
  std::u16string file = KvFromUtf8(name);
  // The name must be longer than the extension: ".dll" alone does not count as having one and is
  // looked up as ".dll.dll".
  const bool hasExtension = file.size() > 4 && KvNameEquals(file.substr(file.size() - 4), u".dll");
  if (!hasExtension) file += u".dll";
  DRIVER_INFO_3W* info = nullptr;
  if (!OemHelper().GetPrinterDriverInfo3(printer, nullptr, nullptr, &info)) return "";
  bool found = false;
  // The dependent files are strings laid end to end with an empty one as the end mark, so each
  // step passes the text and its null. The list belongs to `info`, which is freed only after the
  // loop.
  for (const WCHAR* p = info->pDependentFiles; p && *p && !found; p += KvWide(p).size() + 1) {
    const std::u16string dependent = KvWide(p);
    const size_t cut = dependent.find_last_of(u'\\');
    // Entries may be bare names or full paths; only the part after the last backslash is compared.
    found = KvNameEquals(cut == std::u16string::npos ? dependent : dependent.substr(cut + 1), file);
  }
  LocalFree(info);
  if (!found) return "";
  // The result keeps the setting's own spelling: "KvPsAlign.DLL" gives "KvPsAlign".
  return hasExtension ? name.substr(0, name.size() - 4) : name;
}

int SheetPageRows(COemUI* ui, DWORD kind, const OemPrivateDevmode& dm, SheetPageRow* rows) {
  int n = 0;
  if (kind != kSheetDocument) {
    rows[n++] = {&ui->AboutPage(), 0, 104, 148, 0};
    return n;
  }
  rows[n++] = {&ui->PaperQualityPage(), 0, 118, 151, kTabPaperQuality};
  rows[n++] = {&ui->FinishingPage(), 0, 110, 156, kTabFinishing};
  if (dm.printPathLevel == 3) rows[n++] = {&ui->EffectsPage(), 0, 106, 157, kTabEffects};
  // Destination and Job Storage are two tabs of one page object, told apart by `entry`. Each has
  // its own condition, so Job Storage can appear without Destination.
  if (dm.hasOutputBin)
    rows[n++] = {&ui->DestinationPage(), CDestinationPage::kDestinationTab, 121, 158,
                 kTabDestination};
  if (dm.jobRetentionInstalled)
    rows[n++] = {&ui->DestinationPage(), CDestinationPage::kJobStorageTab, 170, 169,
                 kTabJobStorage};
  if (dm.colorMode == 2) rows[n++] = {&ui->ColorPage(), 0, 101, 159, kTabColor};
  return n;
}

LONG_PTR SheetHandler(COemUI* ui, PROPSHEETUI_INFO* info, LPARAM lParam, DWORD kind) {
  if (!info) return -1;
  LONG_PTR answer = 0;
  switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT:
      answer = InitSheet(ui, info, reinterpret_cast<OEMUIPSPARAM*>(lParam), kind);
      break;
    case PROPSHEETUI_REASON_GET_INFO_HEADER:
      if (auto* header = reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(lParam))
        header->pTitle = nullptr;
      answer = 1;
      break;
    case PROPSHEETUI_REASON_DESTROY:
      DestroySheet(ui, info, kind);
      answer = 1;
      break;
    case PROPSHEETUI_REASON_SET_RESULT:
      if (const auto* set = reinterpret_cast<const SETRESULT_INFO*>(lParam)) answer = set->Result;
      break;
    default:
      answer = 0;
      break;
  }
  // Overwrites the 0 that InitSheet left there, so the caller reads the page count or -1.
  info->Result = static_cast<ULONG_PTR>(answer);
  return answer;
}

// Only an answer of 0 becomes FALSE; a failed INIT answers -1 and still counts as handled.
BOOL OemDocumentPropertySheets(COemUI* ui, PROPSHEETUI_INFO* info, LPARAM lParam) {
  return SheetHandler(ui, info, lParam, kSheetDocument) != 0;
}

BOOL OemDevicePropertySheets(COemUI* ui, PROPSHEETUI_INFO* info, LPARAM lParam) {
  return SheetHandler(ui, info, lParam, kSheetDevice) != 0;
}
