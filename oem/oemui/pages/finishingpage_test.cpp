// The Finishing tab played as a user: its dialog from the plug-in's
// template over a driver with finishing features, clicks and list choices
// as they are sent, and what they leave in the working device mode, the
// driver's options, the sheet's change messages, the help calls and the
// preview.
#include "oem/oemui/finishingpage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "oem/oemui/featurerules.h"
#include "oem/oemui/oemmodule.h"
#include "oem/oemui/oemui.h"
#include "oem/oemui/pages/pagetest.h"
#include "oem/oemui/sheets.h"
#include "oem/oemui/testitems.h"
#include "oem/oemui/testsheetjob.h"
#include "platform/spool/winspool.h"
#include "platform/unidrv/uniitems.h"
#include "platform/win32/base/privateheap.h"
#include "platform/win32/gdi/screenpaint.h"
#include "platform/win32/resource/nls.h"
#include "platform/win32/resource/resource.h"
#include "platform/win32/window/compstui.h"
#include "platform/win32/window/windowansi.h"
#include "testing/testmachine.h"

void RegisterOemUiResources();

namespace {

std::vector<UINT>& gSheetMessages = pagetest::SheetMessages();

struct Printer {
  std::vector<KvUniFeature> features;
  std::vector<KvUniSetting> settings;
};

// A PCL 6 printer with a duplex unit, a 500-sheet stapler, posters and the
// rotation feature.
Printer Finisher() {
  Printer p;
  p.features.push_back(Feature("", DMPUB_ORIENTATION, {"PORTRAIT", "LANDSCAPE"}));
  p.features.push_back(Feature("Duplex", DMPUB_DUPLEX, {"NONE", "VERTICAL", "HORIZONTAL"}));
  p.features.push_back(Feature("PaperSize", DMPUB_FORMNAME, {"LETTER", "A4", "KV_BANNER"}));
  p.features.push_back(Feature("Stapling", DMPUB_NONE, {"Default", "1parallel", "2parallel"}));
  p.features.push_back(Feature("OutputBin", DMPUB_NONE, {"Upper", "Lower"}, 1));
  p.features.push_back(Feature("KVPosterPrinting", DMPUB_NONE, {"FALSE", "TRUE"}));
  p.features.push_back(Feature("KVPosterPrintingOption", DMPUB_NONE, {"2x2", "3x3", "4x4", "5x5"}));
  p.features.push_back(Feature("KVTilingSelection", DMPUB_NONE, {"On"}));
  p.features.push_back(Feature("KVOrientRotate180", DMPUB_NONE, {"FALSE", "TRUE"}));
  p.features.push_back(Feature("KVStraightPaperPath", DMPUB_NONE, {"FALSE", "TRUE"}));
  p.features.push_back(Feature("KVStaplingOpposed", DMPUB_NONE, {"0", "1"}));
  p.settings = {{"DuplexUnit", "Installed"}, {"AccessoryOutputBins", "500Stapler"}};
  return p;
}

class FinishingPageTest : public ::testing::Test, protected pagetest::PageWindows {
 protected:
  void SetUp() override {
    kvwin::ResetWindows();
    kvwin::ResetWindowSurfaces();
    kvwin::ClearWinHelpCalls();
    RegisterOemUiResources();
    gSheetMessages.clear();
  }
  void TearDown() override {
    if (fPage) DestroyWindow(fPage);
    kvwin::ResetWindowSurfaces();
    kvwin::ResetWindows();
    KvMachineSetUILanguage(1033);
  }
  void Open(Printer printer, int level = 3, int templateId = CFinishingPage::kTemplate) {
    fItems = std::make_unique<KvUniItems>(
        std::move(printer.features), std::vector<KvUniConstraint>{}, std::move(printer.settings));
    fSheetDm.printPathLevel = static_cast<DWORD>(level);
    fSheetDm.pdlType = 2;
    fSheetDm.orientation = 1;
    fSheetDm.duplex = 1;
    fSheetDm.nupChoice = 1;
    fSheetDm.scalePercent = 100;
    fItems->Param()->pOEMDM = &fSheetDm;
    fRules.sheetParam = fItems->Param();
    fRules.workingDevmode = fSheetDm;
    fPublic.dmPaperSize = 1;
    fPublic.dmOrientation = 1;
    fSheet.pOEMDM = &fSheetDm;
    fSheet.pPublicDM = &fPublic;
    fPageObject.Attach(&fSheet, nullptr, 1, &fRules.workingDevmode);
    fContext.page = &fPageObject;
    fContext.featureRules = &fRules;
    fContext.preview = &fPreview;
    fContext.titleId = CFinishingPage::kTitleId;
    fRecord.lParam = reinterpret_cast<LPARAM>(&fContext);
    CreatePage(fPageObject.Procedure(0), templateId, &fRecord);
    ASSERT_NE(fPage, nullptr);
  }
  // A click on a check box: it turns, then tells the page.
  void Click(int id) {
    SendMessageW(Item(id), BM_SETCHECK, Checked(id) ? 0 : BST_CHECKED, 0);
    kvwin::ClickButton(fPage, id);
  }
  LONG Selected(int id) { return static_cast<LONG>(SendMessageW(Item(id), CB_GETCURSEL, 0, 0)); }
  OemPrivateDevmode& W() { return fRules.workingDevmode; }

  KvFreshMachine fMachine;
  std::unique_ptr<KvUniItems> fItems;
  CFeatureRules fRules;
  CFinishingPage fPageObject;
  CPreview fPreview;
  PageContext fContext;
  PROPSHEETPAGEW fRecord{};
  OEMUIPSPARAM fSheet{};
  OemPrivateDevmode fSheetDm{};
  DEVMODEW fPublic{};
};

// Choosing a booklet forces 2 pages a sheet, fit to paper and scale to fit
// on, scale 100 and no back cover; unchecking both sides ends it.
TEST_F(FinishingPageTest, ABookletForcesItsLayoutAndEndsWithOneSidedPrinting) {
  Open(Finisher());
  W().scalePercent = 60;
  W().backCover = 1;
  Click(kFinBothSides);
  EXPECT_EQ(W().duplex, 2);  // 1 page a sheet in portrait: long edge
  EXPECT_TRUE(IsWindowEnabled(Item(kFinBooklet)));
  Choose(kFinBooklet, 1);
  EXPECT_EQ(W().booklet, 1u);
  EXPECT_EQ(W().nupChoice, 2u);
  EXPECT_EQ(Selected(kFinPagesPerSheet), 1);
  EXPECT_EQ(W().fitToOtherSize, 1u);
  EXPECT_EQ(W().scaleToFit, 1u);
  EXPECT_EQ(W().scalePercent, 100u);
  EXPECT_EQ(W().backCover, 0u);
  EXPECT_EQ(W().duplex, 3);  // a booklet binds on the short edge
  EXPECT_FALSE(IsWindowEnabled(Item(kFinPageOrder)));
  EXPECT_EQ(gSheetMessages.back(), static_cast<UINT>(PSM_CHANGED));
  Click(kFinBothSides);
  EXPECT_EQ(W().duplex, 1);
  EXPECT_EQ(W().booklet, 0u);
  EXPECT_EQ(W().nupChoice, 1u);
  EXPECT_EQ(Selected(kFinBooklet), 0);
  EXPECT_EQ(W().fitToOtherSize, 0u);
  EXPECT_FALSE(IsWindowEnabled(Item(kFinBooklet)));
}

// The binding edge by pages a sheet and Flip Pages Up, in portrait.
TEST_F(FinishingPageTest, TheDuplexModeFollowsTheLayoutAndFlipPagesUp) {
  Open(Finisher());
  Click(kFinBothSides);
  struct Case {
    int entry;  // 1, 2, 4, 6, 9, 16 pages a sheet
    bool flip;
    int duplex;
  } cases[] = {{1, false, 3}, {1, true, 2}, {3, false, 3}, {3, true, 2},
               {0, false, 2}, {0, true, 3}, {2, false, 2}, {5, true, 3}};
  for (const Case& c : cases) {
    Choose(kFinPagesPerSheet, c.entry);
    if (Checked(kFinFlipUp) != c.flip) Click(kFinFlipUp);
    EXPECT_EQ(W().duplex, c.duplex) << c.entry << " " << c.flip;
  }
}

// A poster: one page a sheet, no borders, scale 100, fit off, one-sided,
// no watermark, Select Tiles enabled; checking both sides ends it.
TEST_F(FinishingPageTest, APosterForcesOneSidedPrintingAndNoWatermark) {
  Open(Finisher());
  Click(kFinBothSides);
  Choose(kFinPagesPerSheet, 2);
  Click(kFinBorders);
  W().fitToOtherSize = 1;
  W().wmSelected = 1;
  const LONG entries = static_cast<LONG>(SendMessageW(Item(kFinPagesPerSheet), CB_GETCOUNT, 0, 0));
  EXPECT_EQ(entries, 10);
  Choose(kFinPagesPerSheet, entries - 1);  // 5 x 5
  EXPECT_TRUE(fPageObject.fPoster);
  EXPECT_EQ(fPageObject.fPosterKind, 3u);
  EXPECT_EQ(W().nupChoice, 1u);
  EXPECT_EQ(W().nupBorders, 0u);
  EXPECT_EQ(W().fitToOtherSize, 0u);
  EXPECT_EQ(W().duplex, 1);
  EXPECT_FALSE(Checked(kFinBothSides));
  EXPECT_EQ(W().wmSelected, 0u);
  EXPECT_TRUE(IsWindowEnabled(Item(kFinSelectTiles)));
  EXPECT_EQ(fItems->Current("KVPosterPrinting"), "TRUE");
  EXPECT_EQ(fItems->Current("KVPosterPrintingOption"), "5x5");
  Click(kFinBothSides);
  EXPECT_FALSE(fPageObject.fPoster);
  EXPECT_EQ(Selected(kFinPagesPerSheet), 0);
  EXPECT_EQ(fItems->Current("KVPosterPrinting"), "FALSE");
  EXPECT_FALSE(IsWindowEnabled(Item(kFinSelectTiles)));
}

// Leaving the tab with a staple position: "OutputBin" goes to its first
// option; PCL 6 with 2 pages a sheet staples opposed and leaves the
// rotation alone; the tab's title is remembered.
TEST_F(FinishingPageTest, LeavingWithAStapleResetsTheOutputBin) {
  Open(Finisher());
  EXPECT_TRUE(IsWindowEnabled(Item(kFinStapling)));
  Choose(kFinStapling, 1);
  EXPECT_EQ(fItems->Current("Stapling"), "1parallel");
  Choose(kFinPagesPerSheet, 1);
  Click(kFinRotate);
  Notify(PSN_KILLACTIVE);
  EXPECT_EQ(fItems->Current("OutputBin"), "Upper");
  EXPECT_EQ(fItems->Current("KVStaplingOpposed"), "1");
  EXPECT_EQ(fItems->Current("KVOrientRotate180"), "FALSE");
  EXPECT_EQ(W().rotatedOrientation, 1u);
  EXPECT_EQ(fSheetDm.startTab, 813);
}

// An accessory that cannot staple resets stapling and disables the list.
TEST_F(FinishingPageTest, ANonStaplingAccessoryDisablesStapling) {
  Printer p = Finisher();
  p.features[3].fSelection = 2;
  p.settings[1].fValue = "500Stacker";
  Open(std::move(p));
  EXPECT_EQ(fItems->Current("Stapling"), "Default");
  EXPECT_FALSE(IsWindowEnabled(Item(kFinStapling)));
  EXPECT_FALSE(IsWindowVisible(Item(kFinStaplingGroup)));
}

// Level 1 hides the straight paper path, booklet and pages per sheet;
// level 2 hides borders and page order and offers two booklet entries.
TEST_F(FinishingPageTest, TheLayoutFollowsThePrintProcessorLevel) {
  struct Case {
    int level;
    bool straight, booklet, pages, order;
    LONG bookletEntries;
  } cases[] = {{1, false, false, false, false, 3},
               {2, true, true, true, false, 2},
               {3, true, true, true, true, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    Open(Finisher(), c.level);
    EXPECT_EQ(IsWindowVisible(Item(kFinStraightPath)) != 0, c.straight);
    EXPECT_EQ(IsWindowVisible(Item(kFinBooklet)) != 0, c.booklet);
    EXPECT_EQ(IsWindowVisible(Item(kFinPagesPerSheet)) != 0, c.pages);
    EXPECT_EQ(IsWindowVisible(Item(kFinPageOrder)) != 0, c.order);
    EXPECT_EQ(SendMessageW(Item(kFinBooklet), CB_GETCOUNT, 0, 0), c.bookletEntries);
    // The shown members stack 4 pixels apart from the straight path's top.
    RECT straight, both;
    GetWindowRect(Item(kFinStraightPath), &straight);
    GetWindowRect(Item(kFinBothSides), &both);
    if (c.straight) {
      EXPECT_EQ(both.top, straight.bottom + 4);
    }
    DestroyWindow(fPage);
    fPage = nullptr;
  }
}

// Banner paper goes to Letter when both sides are turned on.
TEST_F(FinishingPageTest, BannerPaperBecomesLetterForTwoSidedPrinting) {
  Printer p = Finisher();
  p.features[2].fSelection = 2;
  Open(std::move(p));
  ASSERT_TRUE(fRules.IsBannerPaperSelected());
  Click(kFinBothSides);
  EXPECT_EQ(fItems->Current("PaperSize"), "LETTER");
}

TEST_F(FinishingPageTest, NothingChangedIsReportedUnchanged) {
  Open(Finisher());
  Click(kFinBorders);
  Click(kFinBorders);
  EXPECT_EQ(gSheetMessages.back(), static_cast<UINT>(PSM_UNCHANGED));
  Notify(PSN_RESET);
  EXPECT_EQ(gSheetMessages.back(), static_cast<UINT>(PSM_UNCHANGED));
}

// A locked setting shows the lock's topic; the preview frame's topic
// follows the frame shown.
TEST_F(FinishingPageTest, ContextHelpNamesEachControlsTopic) {
  Open(Finisher());
  HELPINFO help{sizeof(HELPINFO), HELPINFO_WINDOW, kFinBorders, Item(kFinBorders), 0, {0, 0}};
  SendMessageW(fPage, WM_HELP, 0, reinterpret_cast<LPARAM>(&help));
  const auto calls = kvwin::WinHelpCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].fCommand, HELP_WM_HELP);
  const auto& pairs = calls[0].fPairs;
  auto topic = [&](DWORD id) {
    for (const auto& p : pairs)
      if (p.first == id) return p.second;
    return DWORD(0);
  };
  EXPECT_EQ(topic(kFinBorders), 14064u);
  EXPECT_EQ(topic(kPreviewPortraitFrame), 14060u);
  EXPECT_EQ(topic(kFinBothSides), 15299u);
  EXPECT_EQ(topic(kFinSelectTiles), 15289u);
}

// Without "KVTilingSelection" every tile prints and Select Tiles is hidden.
TEST_F(FinishingPageTest, WithoutTileSelectionEveryTilePrints) {
  Printer p = Finisher();
  p.features.erase(std::find_if(p.features.begin(), p.features.end(), [](const KvUniFeature& f) {
    return f.fKeyword == "KVTilingSelection";
  }));
  Open(std::move(p));
  for (DWORD t : W().posterTiles) EXPECT_EQ(t, 1u);
  EXPECT_FALSE(IsWindowVisible(Item(kFinSelectTiles)));
}

// Select Tiles opens the tiling dialog over the working device mode; its
// OK counts as a change of the sheet.
TEST_F(FinishingPageTest, SelectTilesOpensTheTilingDialog) {
  Open(Finisher());
  EXPECT_TRUE(IsWindowVisible(Item(kFinSelectTiles)));
  Choose(kFinPagesPerSheet, 7);  // 3 x 3
  ASSERT_TRUE(IsWindowEnabled(Item(kFinSelectTiles)));
  int buttons = 0;
  kvwin::SetDialogIdleHook([&](HWND dialog) {
    while (GetDlgItem(dialog, kTilingFirstTile + buttons)) ++buttons;
    kvwin::ClickButton(dialog, kTilingSelectAll);
    kvwin::ClickButton(dialog, IDOK);
  });
  gSheetMessages.clear();
  kvwin::ClickButton(fPage, kFinSelectTiles);
  kvwin::SetDialogIdleHook(nullptr);
  EXPECT_EQ(buttons, 9);
  for (DWORD t : W().posterTiles) EXPECT_EQ(t, 1u);
  ASSERT_FALSE(gSheetMessages.empty());
  EXPECT_EQ(gSheetMessages.back(), static_cast<UINT>(PSM_CHANGED));
}

// A configuration that locks "Duplex" disables both sides and flip up.
TEST_F(FinishingPageTest, ALockedDuplexDisablesTwoSidedPrinting) {
  fSheet.hPrinter = OpenOfficePrinter();
  ASSERT_NE(fSheet.hPrinter, nullptr);
  DWORD one = 1;
  SetPrinterDataW(fSheet.hPrinter, const_cast<LPWSTR>(u"CFXExist"), REG_DWORD,
                  reinterpret_cast<BYTE*>(&one), 4);
  std::u16string lock = u"Lock";
  SetPrinterDataExW(fSheet.hPrinter, u"CFXLockData\\Printing", u"Duplex", REG_SZ,
                    reinterpret_cast<BYTE*>(lock.data()), DWORD((lock.size() + 1) * 2));
  Open(Finisher());
  EXPECT_FALSE(IsWindowEnabled(Item(kFinBothSides)));
  EXPECT_FALSE(IsWindowEnabled(Item(kFinFlipUp)));
  HELPINFO help{sizeof(HELPINFO), HELPINFO_WINDOW, kFinBothSides, Item(kFinBothSides), 0, {0, 0}};
  SendMessageW(fPage, WM_HELP, 0, reinterpret_cast<LPARAM>(&help));
  const auto calls = kvwin::WinHelpCalls();
  ASSERT_EQ(calls.size(), 1u);
  bool found = false;
  for (const auto& pair : calls[0].fPairs)
    if (pair.first == static_cast<DWORD>(kFinBothSides)) found = pair.second == 15147u;
  EXPECT_TRUE(found);
  ClosePrinter(fSheet.hPrinter);
}

// A message without its page context is refused.
TEST_F(FinishingPageTest, AMessageWithoutItsContextIsRefused) {
  HWND lone =
      CreateWindowExW(0, u"#32770", u"", WS_POPUP, 0, 0, 10, 10, nullptr, 0, nullptr, nullptr);
  SetLastError(0);
  EXPECT_EQ(CFinishingPage::FinishingPageProc(lone, WM_COMMAND, kFinBorders, 0), FALSE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
  PROPSHEETPAGEW empty{};
  EXPECT_EQ(
      CFinishingPage::FinishingPageProc(lone, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(&empty)),
      FALSE);
}

// The page paints the preview of its settings: a booklet of 2 pages on
// the landscape frame with the fold line.
TEST_F(FinishingPageTest, ThePagePaintsItsPreview) {
  Open(Finisher());
  Click(kFinBothSides);
  Choose(kFinBooklet, 1);
  SendMessageW(fPage, WM_PAINT, 0, 0);
  EXPECT_EQ(fPreview.Layout().frame, Item(kPreviewLandscapeFrame));
  EXPECT_EQ(fPreview.Layout().cells.size(), 2u);
  const auto records = kvwin::WindowDrawRecords(Item(kPreviewLandscapeFrame));
  EXPECT_TRUE(std::any_of(records.begin(), records.end(), [](const std::string& line) {
    return line.rfind("Line", 0) == 0 && line.find("#808080 2") != std::string::npos;
  }));
}

// The mirrored template has the same controls, laid out right to left.
TEST_F(FinishingPageTest, TheMirroredTemplateHasTheSameControls) {
  Open(Finisher(), 3, CFinishingPage::kTemplateMirrored);
  EXPECT_TRUE(GetWindowLongPtrW(fPage, GWL_EXSTYLE) & WS_EX_LAYOUTRTL);
  for (int id : std::vector<int>{kFinBothSides, kFinBooklet, kFinPagesPerSheet, kFinStapling,
                                 kFinRotate, kPreviewPortraitFrame, kPreviewLandscapeFrame})
    EXPECT_NE(Item(id), nullptr) << id;
}

// The document sheet, opened headless as the driver opens it: the user
// goes to the Finishing tab, chooses a booklet and presses OK; the sheet's
// device mode takes the booklet's layout and remembers the tab.
class FinishingSheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fPrinter = OpenOfficePrinter();
    ASSERT_NE(fPrinter, nullptr);
    RegisterOemUiResources();
    fHeap = HeapCreate(0, 0, 0);
    pagetest::StampSheetDevmode(&fDm, fPrinter);
    fPublic.dmPaperSize = 1;
    pagetest::FillSheetRecord(&fParam, fPrinter, u"Office", fHeap, &fPublic, &fDm);
    Printer p = Finisher();
    fItems = std::make_unique<KvUniItems>(std::move(p.features), std::vector<KvUniConstraint>{},
                                          std::move(p.settings));
    fItems->Param()->pOEMDM = &fDm;
    gTest = this;
  }
  void TearDown() override {
    kvwin::SetSheetWindowUser(nullptr);
    HeapDestroy(fHeap);
    ClosePrinter(fPrinter);
    gTest = nullptr;
  }
  static LONG Function(PROPSHEETUI_INFO* info, LPARAM lParam) {
    FinishingSheetTest* t = gTest;
    const LPARAM param = pagetest::SheetArgument(*info, lParam, &t->fParam);
    const HRESULT hr = t->fUi.DocumentPropertySheets(info, param);
    return SUCCEEDED(hr) ? static_cast<LONG>(info->Result) : 0;
  }
  static inline FinishingSheetTest* gTest = nullptr;
  KvFreshMachine fMachine;
  HANDLE fPrinter = nullptr;
  HANDLE fHeap = nullptr;
  std::unique_ptr<KvUniItems> fItems;
  COemUI fUi;
  OemPrivateDevmode fDm{};
  DEVMODEW fPublic{};
  OEMUIPSPARAM fParam{};
};

TEST_F(FinishingSheetTest, ABookletChosenOnTheTabReachesTheSheetsDeviceMode) {
  fUi.FeatureRules().workingDevmode = fDm;
  fUi.FeatureRules().sheetParam = fItems->Param();
  kvwin::SetSheetWindowUser([&](HWND sheet) {
    const auto titles = kvwin::SheetPageTitles(sheet);
    const auto at = std::find(titles.begin(), titles.end(), u"Finishing");
    ASSERT_NE(at, titles.end());
    ASSERT_TRUE(kvwin::SelectSheetPage(sheet, static_cast<int>(at - titles.begin())));
    HWND page = kvwin::SheetPageWindow(sheet, static_cast<int>(at - titles.begin()));
    ASSERT_NE(page, nullptr);
    SendMessageW(GetDlgItem(page, kFinBothSides), BM_SETCHECK, BST_CHECKED, 0);
    kvwin::ClickButton(page, kFinBothSides);
    SendMessageW(GetDlgItem(page, kFinBooklet), CB_SETCURSEL, 1, 0);
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(kFinBooklet, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(GetDlgItem(page, kFinBooklet)));
    kvwin::PressSheetButton(sheet, IDOK);
  });
  DWORD result = 0;
  CommonPropertySheetUIW(nullptr, &Function, 0, &result);
  EXPECT_EQ(fDm.booklet, 1u);
  EXPECT_EQ(fDm.nupChoice, 2u);
  EXPECT_EQ(fDm.duplex, 3);
  EXPECT_EQ(fDm.startTab, 813);
  EXPECT_EQ(fDm.rotatedOrientation, 0u);

  // The applied booklet prints: the usage record's flags say booklet on a
  // print processor of the system's own kind (0x10, and nothing for the
  // pages a sheet or the two sides a booklet implies), and the portrait
  // pages, not turned, are commanded unrotated (the command ends with its
  // upper-case final letter, so it is closed).
  const KvSheetJob job = KvPrintWithSheetDevMode(KvSheetDevMode(KvLetterPortrait(fPublic), fDm),
                                                 "--feature KVSendPJLUsageCmd=KVUSAGE");
  ASSERT_EQ(job.status, 0) << job.output;
  const size_t usage = job.spool.find("@PJL USAGE = KVUSAGE,");
  ASSERT_NE(usage, std::string::npos) << job.spool.substr(0, 600);
  const std::string line = job.spool.substr(usage, job.spool.find('\n', usage) + 1 - usage);
  std::vector<std::string> fields;
  for (size_t from = 0, comma; from <= line.size(); from = comma + 1) {
    comma = std::min(line.find(',', from), line.size());
    fields.push_back(line.substr(from, comma - from));
  }
  ASSERT_EQ(fields.size(), 6u) << line;
  EXPECT_EQ(fields[3], "10") << line;
  EXPECT_EQ(fields[5], "04\r\n") << "a port on a file";
  EXPECT_NE(job.spool.find("\x1b&l0O"), std::string::npos);
  for (const char* turned : {"\x1b&l1O", "\x1b&l2O", "\x1b&l3O"})
    EXPECT_EQ(job.spool.find(turned), std::string::npos) << turned + 1;
}

}  // namespace
