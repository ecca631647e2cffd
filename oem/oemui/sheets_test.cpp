// The plug-in's tabs on the driver's sheets: which pages, in which order,
// with which templates and titles; the tab the sheet opens on; the tab a
// page remembers and the commit of the last page's Apply.
#include "oem/oemui/sheets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "oem/oemui/oemui.h"
#include "oem/oemui/pages/pagetest.h"
#include "oem/oemui/testitems.h"
#include "platform/outside/kvsvcpage.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/privateheap.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/resource/nls.h"
#include "platform/win32/resource/resource.h"
#include "platform/win32/window/compstui.h"
#include "platform/win32/window/windowansi.h"
#include "testing/testmachine.h"

// Opens the plug-in's two property sheets through the common property sheet call and checks what
// they asked for. The fixture sets up a printer, a private device mode and the driver's parameter
// record; its static callback passes each sheet call to the COemUI, and Run returns the recorded
// pages and calls. Tests set the device mode and printer data before Run, and use a sheet window
// hook when something must happen while the sheet is open. A derived fixture adds dependent files
// to the driver so that the Services tab can be found and its library's start and end counted.
void RegisterOemUiResources();

namespace {

constexpr char16_t kLibrary[] = u"C:\\drivers\\3\\kvsvctab.DLL";

// The driver's helper answers "PSAlignmentFile" with `fSetting`.
struct SettingHelper final : IPrintOemDriverUI {
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    *ppv = IsEqualIID(riid, IID_IPrintOemDriverUI) ? this : nullptr;
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  // The counts are fixed because the fixture owns the helper: a Release must not delete it.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT DrvGetDriverSetting(void*, LPCSTR feature, void* output, DWORD size, DWORD* needed,
                              DWORD*) override {
    if (std::string(feature) != "PSAlignmentFile") return E_FAIL;
    *needed = static_cast<DWORD>(fSetting.size() + 1);
    // The size needed includes the null and is reported even when the call fails.
    // "C:kvpsalign.dll" takes 15 + 1 = 16 and just fits the 16 that the Services tab code offers;
    // one character more is refused here.
    if (!output || size < *needed) return E_FAIL;
    std::memcpy(output, fSetting.c_str(), fSetting.size() + 1);
    return S_OK;
  }
  HRESULT DrvUpgradeRegistrySetting(HANDLE, LPCSTR, LPCSTR) override { return E_FAIL; }
  HRESULT DrvUpdateUISetting(void*, void*, DWORD, DWORD) override { return E_FAIL; }
  std::string fSetting;
};

class SheetsTest : public ::testing::Test {
 protected:
  virtual KvDriverExtra Extra() { return {}; }
  void SetUp() override {
    // Extra() is virtual and called from SetUp, not from a constructor, so a derived fixture's
    // driver data is used.
    fPrinter = OpenOfficePrinter(Extra());
    ASSERT_NE(fPrinter, nullptr);
    RegisterOemUiResources();
    fHeap = HeapCreate(0, 0, 0);
    pagetest::StampDevmode(&fDm);
    // Colour mode 1 and path level 2 leave out the Color and Effects tabs, so a sheet starts from
    // the two fixed tabs unless a test asks for more.
    fDm.colorMode = 1;
    fDm.printPathLevel = 2;
    pagetest::FillSheetRecord(&fParam, fPrinter, u"Office", fHeap, &fPublic, &fDm);
    // The sheet callback is a plain function without a context argument, so it finds the running
    // test through this pointer.
    gTest = this;
  }
  void TearDown() override {
    kvwin::SetSheetWindowUser(nullptr);
    KvSetSheetUser(nullptr);
    KvMachineSetUILanguage(1033);
    // The module is freed while it is still registered; the registration and its strings go
    // afterwards.
    if (fLibrary) FreeLibrary(fLibrary);
    KvUnregisterModule(kLibrary);
    KvClearModuleResources(kLibrary);
    HeapDestroy(fHeap);
    ClosePrinter(fPrinter);
    gTest = nullptr;
  }
  static LONG Function(PROPSHEETUI_INFO* info, LPARAM lParam) {
    // The sheet hands the plug-in's function the driver's record at INIT.
    SheetsTest* t = gTest;
    const LPARAM param = pagetest::SheetArgument(*info, lParam, &t->fParam);
    HRESULT hr = t->fKind == kSheetDocument ? t->fUi.DocumentPropertySheets(info, param)
                                            : t->fUi.DevicePropertySheets(info, param);
    // Saved at INIT because SheetHandler writes info->Result again for each later reason.
    if (info->Reason == PROPSHEETUI_REASON_INIT) t->fInitResult = static_cast<LONG>(info->Result);
    return SUCCEEDED(hr) ? static_cast<LONG>(info->Result) : 0;
  }
  // Runs the sheet and answers what it was asked.
  KvSheetRecord Run(DWORD kind = kSheetDocument) {
    // Set before the sheet opens, since the callback reads it to choose between the document and
    // device functions.
    fKind = kind;
    DWORD result = 0;
    CommonPropertySheetUIW(nullptr, &Function, 0, &result);
    return KvLastSheet();
  }
  void SetInstalled(DWORD value) {
    // The code reads a stored 0 as a finished installation, so callers pass 0 for done and 1 for
    // not done.
    SetPrinterDataW(fPrinter, const_cast<LPWSTR>(u"InstallationComplete"), REG_DWORD,
                    reinterpret_cast<BYTE*>(&value), 4);
  }
  void LoadLibraryWithTitles() {
    KvRegisterModule(kLibrary, {});
    // The keys are the tabs' title ids: 832 Paper/Quality, 813 Finishing, 812 Effects and 798
    // Color. The texts differ from the English fallbacks, so a match shows that the library was
    // read.
    KvSetModuleStrings(kLibrary, 0x0409,
                       {{832, u"Papier"}, {813, u"Fertig"}, {812, u"Effekte"}, {798, u"Farbe"}});
    // With this flag Windows maps the module without calling its entry point, which is enough for
    // reading strings.
    fLibrary = LoadLibraryExW(kLibrary, nullptr, DONT_RESOLVE_DLL_REFERENCES);
    ASSERT_NE(fLibrary, nullptr);
    fUi.FeatureRules().hStringLibrary = fLibrary;
  }
  static std::vector<std::u16string> Titles(const KvSheetRecord& r) {
    std::vector<std::u16string> out;
    for (const PROPSHEETPAGEW& p : r.pages) out.push_back(KvWide(p.pszTitle));
    return out;
  }
  static std::vector<int> Templates(const KvSheetRecord& r) {
    std::vector<int> out;
    for (const PROPSHEETPAGEW& p : r.pages)
      out.push_back(static_cast<int>(reinterpret_cast<uintptr_t>(p.pszTemplate)));
    return out;
  }
  static LPARAM StartPage(const KvSheetRecord& r) {
    // Takes the first start page request. The 0 for "not asked" cannot be mistaken for a page, as
    // handles count from 1.
    for (const KvSheetCall& c : r.calls)
      if (c.function == CPSFUNC_SET_HSTARTPAGE) return c.first;
    return 0;
  }

  static inline SheetsTest* gTest = nullptr;
  KvFreshMachine fMachine;
  HANDLE fPrinter = nullptr;
  HANDLE fHeap = nullptr;
  HMODULE fLibrary = nullptr;
  SettingHelper fHelper;  // outlives the plug-in object that holds it
  COemUI fUi;
  OemPrivateDevmode fDm{};
  DEVMODEW fPublic{};
  OEMUIPSPARAM fParam{};
  DWORD fKind = kSheetDocument;
  LONG fInitResult = 0;
};

TEST_F(SheetsTest, PageSetsOrdersAndTemplates) {
  struct Case {
    const char* fName;
    DWORD fColor, fLevel, fBins, fRetention;
    LANGID fLanguage;
    std::vector<std::u16string> fTitles;
    std::vector<int> fTemplates;
  };
  // Templates follow the tab order, and the Hebrew row expects the right-to-left numbers under the
  // same titles. In "retention without bins" Job Storage is shown although the stored-job settings
  // are cleared, because the two depend on different fields.
  const Case cases[] = {
      {"monochrome level 2", 1, 2, 0, 0, 1033, {u"Paper/Quality", u"Finishing"}, {118, 110}},
      {"everything",
       2,
       3,
       1,
       1,
       1033,
       {u"Paper/Quality", u"Finishing", u"Effects", u"Destination", u"Job Storage", u"Color"},
       {118, 110, 106, 121, 170, 101}},
      {"retention without bins",
       1,
       3,
       0,
       1,
       1033,
       {u"Paper/Quality", u"Finishing", u"Effects", u"Job Storage"},
       {118, 110, 106, 170}},
      {"Hebrew",
       2,
       3,
       1,
       1,
       0x040D,
       {u"Paper/Quality", u"Finishing", u"Effects", u"Destination", u"Job Storage", u"Color"},
       {151, 156, 157, 158, 169, 159}},
  };
  for (const Case& c : cases) {
    KvMachineSetUILanguage(c.fLanguage);
    fDm.colorMode = c.fColor;
    fDm.printPathLevel = c.fLevel;
    fDm.hasOutputBin = c.fBins;
    fDm.jobRetentionInstalled = c.fRetention;
    // Set to non-zero again for each case, since a run without output bins clears both fields in
    // this same device mode.
    fDm.retentionMode = 3;
    fDm.requirePin = 1;
    const KvSheetRecord r = Run();
    // INIT answers the number of pages added, so it must equal the number of expected titles.
    EXPECT_EQ(fInitResult, static_cast<LONG>(c.fTitles.size())) << c.fName;
    EXPECT_EQ(Titles(r), c.fTitles) << c.fName;
    EXPECT_EQ(Templates(r), c.fTemplates) << c.fName;
    // Without a Destination tab nothing asks for a stored job.
    EXPECT_EQ(fDm.retentionMode, c.fBins ? 3u : 0u) << c.fName;
    EXPECT_EQ(fDm.requirePin, c.fBins ? 1u : 0u) << c.fName;
    for (const PROPSHEETPAGEW& p : r.pages) {
      EXPECT_TRUE(p.dwFlags & PSP_USETITLE) << c.fName;
      EXPECT_TRUE(p.pfnDlgProc) << c.fName;
      // The helper file's rules reach the Paper/Quality and Effects tabs.
      const auto* context = reinterpret_cast<const PageContext*>(p.lParam);
      ASSERT_NE(context, nullptr) << c.fName;
      const bool rules =
          context->page == &fUi.PaperQualityPage() || context->page == &fUi.EffectsPage();
      EXPECT_EQ(context->xmlRules, rules ? &fUi.XmlRules() : nullptr) << c.fName;
    }
  }
}

TEST_F(SheetsTest, TheTabTheSheetOpensOn) {
  struct Case {
    const char* fName;
    bool fInstalled;  // "InstallationComplete" reads 0
    DWORD fOpened;
    LONG fStartTab;
    bool fLibrary;
    LPARAM fStart;  // the page's handle (from 1), or the tree view
    DWORD fOpenedAfter;
    LONG fStartTabAfter;
  };
  // With three tabs the handles are 1 Paper/Quality, 2 Finishing and 3 Color. The second row shows
  // a first opening replacing a remembered 813 with 832. Id 812 has a string in the library but no
  // tab here, so it ends on the tree view like the unknown 4000, and both ids stay stored.
  const Case cases[] = {
      {"first opening", true, 0, 0, false, 1, 1, 832},
      {"first opening with the library", true, 0, 813, true, 1, 1, 832},
      {"a later opening", true, 1, 813, true, 2, 1, 813},
      {"a later opening without the library", true, 1, 798, false, 3, 1, 798},
      {"an unknown tab", true, 1, 4000, true, SSP_TVPAGE, 1, 4000},
      {"a tab not on this printer", true, 1, 812, true, SSP_TVPAGE, 1, 812},
      {"during the install pass", false, 0, 0, false, SSP_TVPAGE, 0, 0},
  };
  for (const Case& c : cases) {
    SetInstalled(c.fInstalled ? 0 : 1);
    // Loaded at the first case that needs it and kept to the end; the next line switches it on or
    // off for each case.
    if (c.fLibrary && !fLibrary) LoadLibraryWithTitles();
    fUi.FeatureRules().hStringLibrary = c.fLibrary ? fLibrary : nullptr;
    // The Color tab, but no Effects tab.
    fDm.colorMode = 2;
    fDm.sheetOpened = c.fOpened;
    fDm.startTab = c.fStartTab;
    const KvSheetRecord r = Run();
    ASSERT_EQ(r.pages.size(), 3u) << c.fName;
    EXPECT_EQ(StartPage(r), c.fStart) << c.fName;
    // The index counts from 0 and the handles from 1, so handle 2 goes with index 1, and the tree
    // view with -1.
    EXPECT_EQ(fUi.FeatureRules().startPageIndex,
              c.fStart == SSP_TVPAGE ? -1 : static_cast<LONG>(c.fStart - 1))
        << c.fName;
    EXPECT_EQ(fDm.sheetOpened, c.fOpenedAfter) << c.fName;
    EXPECT_EQ(fDm.startTab, c.fStartTabAfter) << c.fName;
  }
}

// The user opens the Finishing tab, then presses OK: the tab is remembered
// and the last page's Apply commits the working device mode's groups.
TEST_F(SheetsTest, TheShownTabIsRememberedAndTheLastPageCommits) {
  SetInstalled(0);
  fDm.sheetOpened = 1;
  fDm.startTab = 832;
  fDm.colorMode = 2;
  // The copy is taken first and changed afterwards, so orientation 2 and adjustment 7 can reach
  // fDm only through the commit.
  fUi.FeatureRules().workingDevmode = fDm;
  fUi.FeatureRules().workingDevmode.orientation = 2;
  fUi.FeatureRules().workingDevmode.colorAdjustment = 7;
  std::vector<std::u16string> titles;
  // The hook runs inside Run, while the sheet is open. Titles are copied out because the window is
  // gone when Run returns.
  kvwin::SetSheetWindowUser([&](HWND sheet) {
    titles = kvwin::SheetPageTitles(sheet);
    EXPECT_EQ(kvwin::SheetCurrentPage(sheet), 0);
    EXPECT_TRUE(kvwin::SelectSheetPage(sheet, 1));
    // Already 813 before OK is pressed: showing the tab is what records it, not the commit.
    EXPECT_EQ(fDm.startTab, 813);
    kvwin::PressSheetButton(sheet, IDOK);
  });
  Run();
  EXPECT_EQ(titles, (std::vector<std::u16string>{u"Paper/Quality", u"Finishing", u"Color"}));
  // The working copy was made with start tab 832, so the remembered 813 must also survive the
  // commit.
  EXPECT_EQ(fDm.startTab, 813);
  EXPECT_EQ(fDm.orientation, 2);
  EXPECT_EQ(fDm.colorAdjustment, 7u);
  EXPECT_EQ(fUi.DocumentSheet(), nullptr);  // the sheet is gone
}

TEST_F(SheetsTest, TheDeviceSheetAndTheAnswersByReason) {
  SetInstalled(0);
  // The installation is done, but this fixture publishes no driver helper, so the Services tab is
  // left out.
  KvSheetRecord r = Run(kSheetDevice);
  EXPECT_EQ(Titles(r), std::vector<std::u16string>{u"About"});
  EXPECT_EQ(Templates(r), std::vector<int>{104});
  EXPECT_EQ(StartPage(r), 0);  // the device sheet opens where the driver likes
  EXPECT_EQ(r.header.pTitle, nullptr);

  PROPSHEETUI_INFO info{};
  // From here the functions are called directly with a hand-made record. Reason 4 has no case of
  // its own, so the answer 0 turns into E_FAIL.
  info.Reason = 4;  // the icon
  EXPECT_EQ(fUi.DocumentPropertySheets(&info, 0), E_FAIL);
  EXPECT_EQ(info.Result, 0u);
  info.Reason = PROPSHEETUI_REASON_SET_RESULT;
  SETRESULT_INFO set{sizeof set, 0, nullptr, CPSUI_OK};
  EXPECT_EQ(fUi.DocumentPropertySheets(&info, reinterpret_cast<LPARAM>(&set)), S_OK);
  EXPECT_EQ(info.Result, 1u);
  EXPECT_EQ(fUi.DocumentPropertySheets(nullptr, 0), S_OK);  // -1 is an answer too
  info.Reason = PROPSHEETUI_REASON_INIT;
  // A null parameter record stops InitSheet before it touches anything. The -1 is not 0, so the
  // call itself still succeeds.
  EXPECT_EQ(fUi.DocumentPropertySheets(&info, 0), S_OK);  // no record: -1
  EXPECT_EQ(static_cast<LONG_PTR>(info.Result), -1);
}

class ServicesTabTest : public SheetsTest {
 protected:
  KvDriverExtra Extra() override {
    KvDriverExtra extra;
    // One bare name and one full path in capitals: the lookup has to cut the folder and ignore
    // case to match "kvpsalign.dll".
    extra.fDependentFiles = {u"kvoemui.dll", u"C:\\drivers\\3\\KVPSALIGN.DLL"};
    return extra;
  }
  void TearDown() override {
    KvRemoveServicesLibrary(u"C:\\drivers\\3");
    SheetsTest::TearDown();
  }
};

TEST_F(ServicesTabTest, TheServicesTabComesFromAPlainDependentFile) {
  struct Case {
    const char* fSetting;
    bool fInstalled;
    bool fRefuse;
    bool fShown;
  };
  // The first three rows name the same file with and without its extension and in mixed case.
  // "kvalign.dll" is no dependent file, "C:" fails on the colon and an empty setting names
  // nothing. The last two fail for other reasons: an unfinished installation, and a library whose
  // init refuses.
  const Case cases[] = {
      {"kvpsalign.dll", true, false, true},
      {"kvpsalign", true, false, true},
      {"KvPsAlign.DLL", true, false, true},
      {"kvalign.dll", true, false, false},
      {"..\\kvpsalign.dll", true, false, false},
      {"C:kvpsalign.dll", true, false, false},
      {"", true, false, false},
      {"kvpsalign.dll", false, false, false},
      {"kvpsalign.dll", true, true, false},
  };
  SettingHelper& helper = fHelper;
  // Published once before the loop; the COemUI keeps using this helper, so changing fSetting is
  // enough for each case.
  ASSERT_EQ(fUi.PublishDriverInterface(&helper), S_OK);
  for (const Case& c : cases) {
    // Installed anew for each case, because the counts below expect at most one init per run.
    KvInstallServicesLibrary(u"C:\\drivers\\3", c.fRefuse);
    helper.fSetting = c.fSetting;
    SetInstalled(c.fInstalled ? 0 : 1);
    const KvSheetRecord r = Run(kSheetDevice);
    const std::vector<std::u16string> shown =
        c.fShown ? std::vector<std::u16string>{u"About", u"Services"}
                 : std::vector<std::u16string>{u"About"};
    EXPECT_EQ(Titles(r), shown) << c.fSetting;
    const KvServicesCalls calls = KvServicesLibraryCalls();
    // A refusal still counts as an init call, yet no deinit may follow it: deinit pairs only with
    // an init that succeeded.
    EXPECT_EQ(calls.fInits, c.fShown || c.fRefuse ? 1 : 0) << c.fSetting;
    // The page's life ends with the sheet; the companion is only mapped.
    EXPECT_EQ(calls.fDeInits, c.fShown ? 1 : 0) << c.fSetting;
    EXPECT_EQ(calls.fCompanionAttaches, 0) << c.fSetting;
    EXPECT_EQ(fUi.ServicesTabRecord(), nullptr) << c.fSetting;
    if (c.fShown) {
      ASSERT_EQ(r.pages.size(), 2u);
      // This flag and a resource pointer mark a page whose template comes from the library's
      // memory and not from the plug-in's resources.
      EXPECT_TRUE(r.pages[1].dwFlags & PSP_DLGINDIRECT);
      EXPECT_NE(r.pages[1].pResource, nullptr);
      EXPECT_EQ(calls.fPrinter, u"Office");
    }
    // Must be 0 after a refusal too, when the loader is deleted during INIT and not at DESTROY.
    EXPECT_EQ(KvModuleLoadCount(u"C:\\drivers\\3\\kvpsalign.dll"), 0) << c.fSetting;
    EXPECT_EQ(KvModuleLoadCount(u"C:\\drivers\\3\\kvsvcaux.DLL"), 0) << c.fSetting;
  }
}

// The sheet's window makes the services page from the library's template.
TEST_F(ServicesTabTest, TheServicesPageOpensInTheSheet) {
  SettingHelper& helper = fHelper;
  helper.fSetting = "kvpsalign.dll";
  ASSERT_EQ(fUi.PublishDriverInterface(&helper), S_OK);
  KvInstallServicesLibrary(u"C:\\drivers\\3");
  SetInstalled(0);
  std::vector<std::u16string> titles;
  kvwin::SetSheetWindowUser([&](HWND sheet) {
    titles = kvwin::SheetPageTitles(sheet);
    // Page 1 is Services, behind About. It has to be selected before its window is asked for.
    EXPECT_TRUE(kvwin::SelectSheetPage(sheet, 1));
    EXPECT_NE(kvwin::SheetPageWindow(sheet, 1), nullptr);
    kvwin::PressSheetButton(sheet, IDOK);
  });
  Run(kSheetDevice);
  EXPECT_EQ(titles, (std::vector<std::u16string>{u"About", u"Services"}));
  // The count is read after the sheet has closed: the dialog was made exactly once.
  EXPECT_EQ(KvServicesLibraryCalls().fPagesMade, 1);
}

}  // namespace
