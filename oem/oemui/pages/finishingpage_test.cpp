// The Finishing tab played as a user: its dialog from the plug-in's
// template over a driver with finishing features, clicks and list choices
// as they are sent, and what they leave in the working device mode, the
// driver's options, the sheet's change messages, the help calls and the
// preview.
#include "oem/oemui/finishingpage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "oem/oemui/commonuiprop.h"
#include "oem/oemui/featurerules.h"
#include "oem/oemui/oemmodule.h"
#include "oem/oemui/oemui.h"
#include "oem/oemui/optitems.h"
#include "oem/oemui/pages/pagetest.h"
#include "oem/oemui/pages/sheettest.h"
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
#include "testing/pcl5disasm.h"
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
    if (fPublic.dmPaperSize == 0) fPublic.dmPaperSize = 1;
    fPublic.dmOrientation = 1;
    if (fPaperList.fPaperCount) {
      // The driver's record with the printer's paper list behind it.
      fItems->Param()->pPublicDM = &fPublic;
      fUserData.rules = &fRules;
      fUserData.context = &fPaperList;
      fItems->Param()->pOEMUserData = &fUserData;
    }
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
  PrinterContext fPaperList;  // set for a test that needs the paper sizes
  OemUserData fUserData{};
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

// PCL 6 with stapling and 2 pages a sheet staples opposed and leaves the
// rotation out; PCL 5 staples opposed and writes it.
TEST_F(FinishingPageTest, StaplingOpposedByLanguage) {
  for (DWORD language : {2u, 1u}) {
    SCOPED_TRACE(language);
    Open(Finisher());
    W().pdlType = language;
    Choose(kFinStapling, 1);
    Choose(kFinPagesPerSheet, 1);
    Click(kFinRotate);
    Notify(PSN_KILLACTIVE);
    EXPECT_EQ(fItems->Current("KVStaplingOpposed"), "1");
    EXPECT_EQ(fItems->Current("KVOrientRotate180"), language == 2 ? "FALSE" : "TRUE");
    DestroyWindow(fPage);
    fPage = nullptr;
  }
}

// Two-sided printing on, then a custom size chosen on another tab: back
// on this tab, a size outside every range the duplex unit takes (no manual
// two-sided printing) unchecks and disables Print On Both Sides; inside
// one, the box stays offered.
TEST_F(FinishingPageTest, ACustomSizeTheDuplexUnitCannotTakeEndsTwoSidedPrinting) {
  WORD ids[1] = {256};
  OemPoint sizes[1] = {};
  fPaperList.fPaperIds = ids;
  fPaperList.fPaperSizes = sizes;
  fPaperList.fPaperCount = 1;
  fPublic.dmPaperSize = 256;
  struct Case {
    OemPoint size;  // tenths of a millimetre
    bool offered;
  };
  for (const Case& c : {Case{{2286, 3048}, false}, Case{{2000, 2794}, true}}) {
    SCOPED_TRACE(c.size.x);
    sizes[0] = c.size;
    Printer p = Finisher();
    p.features[2].fOptions.push_back({"CUSTOMSIZE", u"Custom", 0});
    p.features[2].fSelection = 3;
    p.features.push_back(Feature("KVCustomDUplexableRange", DMPUB_NONE, {"3x5_8.5x14"}));
    Open(std::move(p));
    W().duplex = 2;
    SelectOptionByDMPubId(fItems->Param(), DMPUB_DUPLEX, -1, 1);
    Notify(PSN_SETACTIVE);
    EXPECT_EQ(Checked(kFinBothSides), c.offered);
    EXPECT_EQ(IsWindowEnabled(Item(kFinBothSides)) != 0, c.offered);
    EXPECT_EQ(fItems->Current("Duplex"), c.offered ? "VERTICAL" : "NONE");
    DestroyWindow(fPage);
    fPage = nullptr;
  }
  fPaperList.fPaperIds = nullptr;
  fPaperList.fPaperSizes = nullptr;
  fPaperList.fPaperCount = 0;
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
class FinishingSheetTest : public pagetest::DocumentSheetTest {
 protected:
  void SetUp() override {
    DocumentSheetTest::SetUp();
    fDm.colorMode = 1;
    Printer p = Finisher();
    UseItems(std::move(p.features), std::move(p.settings));
  }
  // Runs the document sheet with `user` playing its window.
  void Run(const std::function<void(HWND sheet)>& user) {
    kvwin::SetSheetWindowUser(user);
    RunSheet();
  }
  // The tab titled `title`, shown as the user's click on it shows it.
  static HWND OpenTab(HWND sheet, const std::u16string& title) {
    const auto titles = kvwin::SheetPageTitles(sheet);
    const auto at = std::find(titles.begin(), titles.end(), title);
    if (at == titles.end() || !kvwin::SelectSheetPage(sheet, static_cast<int>(at - titles.begin())))
      return nullptr;
    return kvwin::SheetPageWindow(sheet, static_cast<int>(at - titles.begin()));
  }
  static void Choose(HWND page, int id, int index) {
    SendMessageW(GetDlgItem(page, id), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(GetDlgItem(page, id)));
  }
  // Print On Both Sides, then the first booklet entry.
  static void ChooseBooklet(HWND page) {
    SendMessageW(GetDlgItem(page, kFinBothSides), BM_SETCHECK, BST_CHECKED, 0);
    kvwin::ClickButton(page, kFinBothSides);
    Choose(page, kFinBooklet, 1);
  }
};

TEST_F(FinishingSheetTest, ABookletChosenOnTheTabReachesTheSheetsDeviceMode) {
  Run([&](HWND sheet) {
    HWND page = OpenTab(sheet, u"Finishing");
    ASSERT_NE(page, nullptr);
    ChooseBooklet(page);
    kvwin::PressSheetButton(sheet, IDOK);
  });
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
  // The public part says monochrome too, as the sheet of a printer in
  // monochrome mode leaves it.
  DEVMODEW publicPart = KvLetterPortrait(fPublic);
  publicPart.dmFields |= 0x00000800;  // DM_COLOR
  publicPart.dmColor = 1;             // DMCOLOR_MONOCHROME
  const KvSheetJob job = KvPrintWithSheetDevMode(KvSheetDevMode(publicPart, fDm),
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
  EXPECT_EQ(fields[5], "02\r\n") << "the print host's own port, neither a file nor a local one";
  EXPECT_NE(job.spool.find("\x1b&l0O"), std::string::npos);
  for (const char* turned : {"\x1b&l1O", "\x1b&l2O", "\x1b&l3O"})
    EXPECT_EQ(job.spool.find(turned), std::string::npos) << turned + 1;
  // A monochrome page goes out whole and ends its sheet with one form feed.
  const PclDisassembly listing = PclDisassemble(job.spool);
  ASSERT_TRUE(listing.ok) << listing.error;
  EXPECT_EQ(std::count(listing.lines.begin(), listing.lines.end(), "FF"), 3);
}

// What a booklet or a poster forces outside the Finishing tab's own groups
// (fit to paper, scale, back cover, the watermark) reaches the sheet's
// device mode although the tabs that show those fields were never opened;
// what the unopened tabs hold of their own stays.
TEST_F(FinishingSheetTest, WhatABookletOrAPosterForcesReachesTheSheetsDeviceMode) {
  struct Case {
    const char* name;
    bool poster;
  };
  for (const Case& c : {Case{"booklet", false}, Case{"poster", true}}) {
    SCOPED_TRACE(c.name);
    fDm.duplex = c.poster ? 2 : 1;
    fDm.fitToOtherSize = c.poster ? 1 : 0;
    fDm.scaleToFit = 0;
    fDm.scalePercent = 60;
    fDm.backCover = 1;
    fDm.wmSelected = 1;
    OemSetFieldText(fDm.wmName, u"Draft");
    WatermarkEntry draft;
    draft.name = u"Draft";
    fUi.EffectsPage().Watermarks().entries.push_back(draft);
    fDm.wmAngle = 33;
    Run([&](HWND sheet) {
      HWND page = OpenTab(sheet, u"Finishing");
      ASSERT_NE(page, nullptr);
      if (c.poster)
        Choose(page, kFinPagesPerSheet, 6);  // the 2 x 2 poster, after the six layouts
      else
        ChooseBooklet(page);
      kvwin::PressSheetButton(sheet, IDOK);
    });
    if (c.poster) {
      EXPECT_EQ(fDm.nupChoice, 1u);
      EXPECT_EQ(fDm.duplex, 1);
      EXPECT_EQ(fDm.fitToOtherSize, 0u);
      EXPECT_EQ(fDm.scalePercent, 100u);
      EXPECT_EQ(fDm.wmSelected, 0u);
      EXPECT_NE(OemFieldText(fDm.wmName), u"Draft");
      EXPECT_EQ(fDm.backCover, 1u) << "a poster leaves the back cover";
    } else {
      EXPECT_EQ(fDm.booklet, 1u);
      EXPECT_EQ(fDm.fitToOtherSize, 1u);
      EXPECT_EQ(fDm.scaleToFit, 1u);
      EXPECT_EQ(fDm.scalePercent, 100u);
      EXPECT_EQ(fDm.backCover, 0u);
      EXPECT_EQ(fDm.wmSelected, 1u) << "a booklet leaves the watermark";
    }
    // The Effects tab was never opened; the Paper/Quality tab, the sheet's
    // start page, writes its rows whatever the user did.
    EXPECT_EQ(fDm.wmAngle, 33u);
  }
}

// The next sheet opens on the tab the user left last, whichever tabs the
// user opened before it: applying writes no tab of its own.
TEST_F(FinishingSheetTest, TheNextSheetOpensOnTheTabLeftLast) {
  const struct {
    std::vector<std::u16string> tabs;
    LONG start;
  } cases[] = {{{u"Effects", u"Paper/Quality"}, 832},
               {{u"Paper/Quality", u"Effects"}, 812},
               {{u"Effects", u"Finishing"}, 813}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    fDm.startTab = 0;
    Run([&](HWND sheet) {
      for (const std::u16string& title : c.tabs) ASSERT_NE(OpenTab(sheet, title), nullptr);
      kvwin::PressSheetButton(sheet, IDOK);
    });
    EXPECT_EQ(fDm.startTab, c.start);
  }
}

// The apply step of the tab: the driver's own pages-per-sheet item follows
// the booklet (option 6) and stays hidden; the sheet hears each opened
// tab's result with its page handle; the tab the user left last is the one
// the next sheet opens on.
TEST_F(FinishingSheetTest, ApplyingSetsThePagesPerSheetItemAndReportsEachTabsResult) {
  Printer p = Finisher();
  p.features.push_back(Feature("", 16, {"1", "2", "4", "6", "9", "16", "Booklet"}));
  fItems = std::make_unique<KvUniItems>(std::move(p.features), std::vector<KvUniConstraint>{},
                                        std::move(p.settings));
  fItems->Param()->pOEMDM = &fDm;
  Run([&](HWND sheet) {
    HWND page = OpenTab(sheet, u"Finishing");
    ASSERT_NE(page, nullptr);
    ChooseBooklet(page);
    ASSERT_NE(OpenTab(sheet, u"Paper/Quality"), nullptr);
    kvwin::PressSheetButton(sheet, IDOK);
  });
  OPTITEM* nup = nullptr;
  ASSERT_EQ(FindOptItemByDMPubId(fItems->Param(), 16, -1, &nup), kOptionDone);
  EXPECT_EQ(nup->Sel, 6);
  EXPECT_EQ(nup->Flags, static_cast<DWORD>(OPTIF_HIDE));
  EXPECT_EQ(fDm.booklet, 1u);
  EXPECT_EQ(fDm.startTab, 832) << "the tab left last, not the Finishing tab";
  std::vector<LPARAM> reported;
  for (const KvSheetCall& call : KvLastSheet().calls)
    if (call.function == CPSFUNC_SET_RESULT) {
      EXPECT_EQ(call.second, CPSUI_OK);
      reported.push_back(call.first);
    }
  // The stand-in's page handles are the pages' numbers: Paper/Quality 1,
  // Finishing 2.
  EXPECT_EQ(reported, (std::vector<LPARAM>{1, 2}));
}

// A sheet that refuses a tab's result keeps the sheet open: the tab answers
// PSNRET_INVALID_NOCHANGEPAGE; one that takes it, PSNRET_NOERROR.
TEST_F(FinishingSheetTest, ASheetThatRefusesTheResultKeepsTheSheetOpen) {
  static LONG_PTR sAnswer = 0;
  static PFNCOMPROPSHEET sSheet = nullptr;
  const auto answering = [](HANDLE handle, UINT function, LPARAM first, LPARAM second) {
    return function == CPSFUNC_SET_RESULT ? sAnswer : sSheet(handle, function, first, second);
  };
  for (LONG_PTR taken : {LONG_PTR{0}, LONG_PTR{1}}) {
    sAnswer = taken;
    Run([&](HWND sheet) {
      HWND page = OpenTab(sheet, u"Finishing");
      ASSERT_NE(page, nullptr);
      auto* record = static_cast<SheetRecord*>(fParam.pOEMUserData);
      sSheet = record->callback;
      record->callback = answering;
      PSHNOTIFY notice{};
      notice.hdr = {sheet, 0, PSN_APPLY};
      SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notice));
      EXPECT_EQ(GetWindowLongPtrW(page, DWLP_MSGRESULT),
                taken ? PSNRET_NOERROR : PSNRET_INVALID_NOCHANGEPAGE);
      kvwin::PressSheetButton(sheet, IDOK);
      EXPECT_EQ(kvwin::SheetEnded(sheet), taken != 0);
      record->callback = sSheet;
    });
  }
}

// Two selections that rule each other out (two-sided printing on banner
// paper) are moved to allowed options by the apply, before the commit, so
// the sheet's device mode says one-sided.
TEST_F(FinishingSheetTest, ApplyingMovesSelectionsThatRuleEachOtherOut) {
  Printer p = Finisher();
  for (KvUniFeature& f : p.features) {
    if (f.fKeyword == "Duplex") f.fSelection = 1;
    if (f.fKeyword == "PaperSize") f.fSelection = 2;
  }
  fItems = std::make_unique<KvUniItems>(
      std::move(p.features),
      std::vector<KvUniConstraint>{{"Duplex", "VERTICAL", "PaperSize", "KV_BANNER"},
                                   {"PaperSize", "KV_BANNER", "Duplex", "VERTICAL"}},
      std::move(p.settings));
  fItems->Param()->pOEMDM = &fDm;
  fDm.duplex = 2;
  Run([&](HWND sheet) { kvwin::PressSheetButton(sheet, IDOK); });
  OPTITEM* duplex = nullptr;
  ASSERT_EQ(FindOptItemByDMPubId(fItems->Param(), DMPUB_DUPLEX, -1, &duplex), kOptionDone);
  EXPECT_EQ(duplex->Sel, 0);
  EXPECT_EQ(fDm.duplex, 1);
}

// A Quick Set chosen keeps the sheet changed, with nothing else changed,
// until the next apply.
TEST_F(FinishingSheetTest, AChosenQuickSetKeepsTheSheetChangedUntilApplied) {
  std::vector<UINT> after;
  Run([&](HWND sheet) {
    HWND page = OpenTab(sheet, u"Finishing");
    ASSERT_NE(page, nullptr);
    const auto unchangedChoice = [&] {
      kvwin::ClearSheetChangeCalls();
      Choose(page, kFinPagesPerSheet, 0);  // one page a sheet, as the sheet opened
      const auto calls = kvwin::SheetChangeCalls();
      after.push_back(calls.empty() ? 0 : calls.back().message);
    };
    unchangedChoice();
    fUi.QuickSets().sheetNotified = TRUE;  // as choosing a Quick Set leaves it
    unchangedChoice();
    kvwin::PressSheetButton(sheet, kvwin::kSheetApplyId);
    unchangedChoice();
    kvwin::PressSheetButton(sheet, IDCANCEL);
  });
  EXPECT_EQ(after, (std::vector<UINT>{PSM_UNCHANGED, PSM_CHANGED, PSM_UNCHANGED}));
}

// The driver's version goes into the sheet's title once, however many tabs
// are opened.
TEST_F(FinishingSheetTest, TheSheetsTitleCarriesTheDriversVersionOnce) {
  Printer p = Finisher();
  p.features.push_back(Feature("KVVersionString", DMPUB_NONE, {"4.2.1"}));
  fItems = std::make_unique<KvUniItems>(std::move(p.features), std::vector<KvUniConstraint>{},
                                        std::move(p.settings));
  fItems->Param()->pOEMDM = &fDm;
  std::u16string title;
  Run([&](HWND sheet) {
    ASSERT_NE(OpenTab(sheet, u"Finishing"), nullptr);
    ASSERT_NE(OpenTab(sheet, u"Paper/Quality"), nullptr);
    ASSERT_NE(OpenTab(sheet, u"Finishing"), nullptr);
    WCHAR text[257] = {};
    GetWindowTextW(sheet, text, 256);
    title = KvWide(text);
    kvwin::PressSheetButton(sheet, IDCANCEL);
  });
  EXPECT_EQ(title, u" (4.2.1)");
}

}  // namespace
