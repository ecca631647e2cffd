// The Paper/Quality tab played as a user: its dialog from the plug-in's
// template over a driver with paper sizes, media types and quality
// features, clicks and list choices as they are sent, and what they leave
// in the working device mode, the driver's options and the size label.
#include "oem/oemui/paperqualitypage.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "oem/oemui/featurerules.h"
#include "oem/oemui/oemmodule.h"
#include "oem/oemui/pages/pagetest.h"
#include "oem/oemui/printercontext.h"
#include "oem/oemui/testitems.h"
#include "oem/oemui/xmlrules.h"
#include "platform/unidrv/uniitems.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/resource/nls.h"
#include "platform/win32/resource/resource.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/compstui.h"
#include "platform/win32/window/windowansi.h"
#include "testing/testmachine.h"

void RegisterOemUiResources();

namespace {

std::vector<UINT>& gSheetMessages = pagetest::SheetMessages();

// Letter, A4 and a banner size; plain and glossy media; EconoMode, gloss,
// the margin boxes and the grayscale methods.
std::vector<KvUniFeature> PaperPrinter(const char* econo = "Economode") {
  std::vector<KvUniFeature> f;
  f.push_back(Feature("", DMPUB_ORIENTATION, {"PORTRAIT", "LANDSCAPE"}));
  f.push_back(Feature("PaperSize", DMPUB_FORMNAME, {"LETTER", "A4", "KV_BANNER"}));
  f.push_back(Feature("MediaType", 12, {"PLAIN", "GLOSSY"}));
  f.push_back(Feature(econo, DMPUB_NONE, {"FALSE", "TRUE"}));
  f.push_back(Feature("PrintFinish", DMPUB_NONE, {"FALSE", "TRUE"}));
  f.push_back(Feature("KVEmulateTarnelMargins", DMPUB_NONE, {"FALSE", "TRUE"}));
  f.push_back(Feature("KVSymmetricMargins", DMPUB_NONE, {"FALSE", "TRUE"}));
  f.push_back(Feature("KVBlackOnlyWithPlain", DMPUB_NONE, {"FALSE", "TRUE"}, 1));
  f.push_back(Feature("KVPrintInGrayScale", DMPUB_NONE, {"FALSE", "HighQuality", "BlackOnly"}));
  f.push_back(Feature("KVPosterPrinting", DMPUB_NONE, {"FALSE", "TRUE"}, 1));
  return f;
}

class PaperQualityPageTest : public ::testing::Test, protected pagetest::PageWindows {
 protected:
  void SetUp() override {
    kvwin::ResetWindows();
    kvwin::ClearWinHelpCalls();
    RegisterOemUiResources();
    fPrinter.fPaperIds = fIds;
    fPrinter.fPaperSizes = fSizes;
    fPrinter.fPaperCount = 2;
    fPrinter.fMediaTypeIds = fMedia;
    fPrinter.fMediaTypeCount = 2;
  }
  void TearDown() override {
    if (fPage) DestroyWindow(fPage);
    kvwin::ResetWindows();
    KvMachineSetUILanguage(1033);
  }
  void Open(std::vector<KvUniFeature> features, DWORD pdl = 2,
            int templateId = CPaperQualityPage::kTemplate) {
    fItems = std::make_unique<KvUniItems>(std::move(features), std::vector<KvUniConstraint>{},
                                          std::vector<KvUniSetting>{});
    fSheetDm.printPathLevel = 3;
    fSheetDm.pdlType = pdl;
    fSheetDm.orientation = 1;
    fSheetDm.duplex = 1;
    fSheetDm.nupChoice = 1;
    fSheetDm.scalePercent = 100;
    fItems->Param()->pOEMDM = &fSheetDm;
    fRules.sheetParam = fItems->Param();
    fRules.pdlType = pdl;
    fRules.workingDevmode = fSheetDm;
    fRules.SnapshotFeatureSelections();
    fPublic.dmPaperSize = 1;
    fPublic.dmOrientation = 1;
    fSheet.pOEMDM = &fSheetDm;
    fSheet.pPublicDM = &fPublic;
    fPageObject.Attach(&fSheet, nullptr, 0, &fRules.workingDevmode);
    fContext.page = &fPageObject;
    fContext.featureRules = &fRules;
    fContext.xmlRules = &fXml;
    fContext.printer = &fPrinter;
    fContext.titleId = CPaperQualityPage::kTitleId;
    fRecord.lParam = reinterpret_cast<LPARAM>(&fContext);
    CreatePage(fPageObject.Procedure(0), templateId, &fRecord);
    ASSERT_NE(fPage, nullptr);
  }
  void Click(int id) {
    if (id != kPqSizeText && id != kPreviewPortraitFrame && id != kPreviewLandscapeFrame)
      SendMessageW(Item(id), BM_SETCHECK, Checked(id) ? 0 : BST_CHECKED, 0);
    kvwin::ClickButton(fPage, id);
  }
  // A choice of the list entry with `text`, as the user's click sends it.
  void Choose(int id, const char16_t* text) {
    const LRESULT at = SendMessageW(Item(id), CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                    reinterpret_cast<LPARAM>(text));
    ASSERT_GE(at, 0) << KvToUtf8(text);
    SendMessageW(Item(id), CB_SETCURSEL, static_cast<WPARAM>(at), 0);
    SendMessageW(fPage, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(Item(id)));
  }
  std::u16string LabelText() {
    WCHAR text[256] = {};
    GetWindowTextW(Item(kPqSizeText), text, 256);
    return KvWide(text);
  }
  OemPrivateDevmode& W() { return fRules.workingDevmode; }

  KvFreshMachine fMachine;
  std::unique_ptr<KvUniItems> fItems;
  CFeatureRules fRules;
  CXmlRules fXml;
  CPaperQualityPage fPageObject;
  PageContext fContext;
  PrinterContext fPrinter;
  WORD fIds[2] = {1, 9};
  OemPoint fSizes[2] = {{2159, 2794}, {2100, 2970}};
  DWORD fMedia[2] = {1, 2};
  PROPSHEETPAGEW fRecord{};
  OEMUIPSPARAM fSheet{};
  OemPrivateDevmode fSheetDm{};
  DEVMODEW fPublic{};
};

// Letter in millimetres and inches, portrait and landscape; a click on the
// label changes its unit.
TEST_F(PaperQualityPageTest, TheSizeLabelShowsThePaperInEitherUnit) {
  Open(PaperPrinter());
  EXPECT_EQ(LabelText(), u"8.5 &x 11 inches");
  EXPECT_EQ(KvWide(fPageObject.SizeLabel()), u"8.5 x 11 inches");
  Click(kPqSizeText);
  EXPECT_EQ(W().metricUnits, 1u);
  EXPECT_EQ(LabelText(), u"216 &x 279 mm");
  Click(kPreviewPortraitFrame);
  EXPECT_EQ(W().orientation, 2);
  EXPECT_EQ(LabelText(), u"279 &x 216 mm");
  Click(kPqSizeText);
  EXPECT_EQ(LabelText(), u"11 &x 8.5 inches");
  EXPECT_EQ(gSheetMessages.back(), static_cast<UINT>(PSM_CHANGED));
  struct Case {
    LONG width, height;
    bool landscape, millimetres, rightToLeft;
    const char16_t* drawn;
  } cases[] = {{2155, 2156, false, true, false, u"215 x 216 mm"},
               {2100, 2970, false, false, false, u"8.27 x 11.69 inches"},
               {2100, 2970, true, true, true, u"297 210 x mm"}};
  for (const Case& c : cases)
    EXPECT_EQ(
        fPageObject.FormatSizeLabel(c.width, c.height, c.landscape, c.millimetres, c.rightToLeft)
            .drawn,
        c.drawn);
}

// A banner size ends booklets, two-sided printing, pages per sheet, fitting
// and scaling, and poster printing.
TEST_F(PaperQualityPageTest, ABannerSizeResetsTheLayout) {
  Open(PaperPrinter());
  W().booklet = 1;
  W().duplex = 3;
  W().nupChoice = 2;
  W().fitToOtherSize = 1;
  W().scaleToFit = 1;
  W().scalePercent = 60;
  Choose(kPqSize, u"KV_BANNER");
  EXPECT_EQ(fRules.Setting(u"PaperSize"), u"KV_BANNER");
  EXPECT_EQ(W().booklet, 0u);
  EXPECT_EQ(W().duplex, 1);
  EXPECT_EQ(W().nupChoice, 1u);
  EXPECT_EQ(W().fitToOtherSize, 0u);
  EXPECT_EQ(W().scaleToFit, 0u);
  EXPECT_EQ(W().scalePercent, 100u);
  EXPECT_EQ(fRules.Setting(u"KVPosterPrinting"), u"FALSE");
  EXPECT_EQ(gSheetMessages.back(), static_cast<UINT>(PSM_CHANGED));
  Choose(kPqSize, u"LETTER");
  EXPECT_EQ(gSheetMessages.back(), static_cast<UINT>(PSM_UNCHANGED));
}

// Other than plain paper moves Black Ink Only to High Quality while
// grayscale is on; with grayscale off it stays.
TEST_F(PaperQualityPageTest, TheBlackOnlyRuleFollowsTheMediaType) {
  for (DWORD gray : {1u, 0u}) {
    auto f = PaperPrinter();
    f[8].fSelection = 2;
    Open(std::move(f));
    W().printAsGray = gray;
    Choose(kPqType, u"GLOSSY");
    EXPECT_EQ(fRules.Setting(u"MediaType"), u"GLOSSY");
    EXPECT_EQ(fRules.Setting(u"KVPrintInGrayScale"), gray ? u"HighQuality" : u"BlackOnly");
    EXPECT_EQ(W().otherPagesMediaType, 2u);
    DestroyWindow(fPage);
    fPage = nullptr;
  }
}

// Checking one margin box unchecks and disables the other; unchecking it
// enables the other again.
TEST_F(PaperQualityPageTest, TheMarginBoxesExcludeEachOther) {
  Open(PaperPrinter());
  Click(kPqTarnelMargins);
  EXPECT_FALSE(IsWindowEnabled(Item(kPqSymmetricMargins)));
  EXPECT_EQ(fRules.Setting(u"KVEmulateTarnelMargins"), u"TRUE");
  Click(kPqTarnelMargins);
  EXPECT_TRUE(IsWindowEnabled(Item(kPqSymmetricMargins)));
  Click(kPqSymmetricMargins);
  EXPECT_FALSE(IsWindowEnabled(Item(kPqTarnelMargins)));
  EXPECT_EQ(fRules.Setting(u"KVSymmetricMargins"), u"TRUE");
  EXPECT_EQ(fRules.Setting(u"KVEmulateTarnelMargins"), u"FALSE");
}

// Leaving the tab writes the boxes and the size; a booklet turns the back
// cover off whatever the box shows; the next sheet opens on this tab.
TEST_F(PaperQualityPageTest, LeavingTheTabUnderABookletDropsTheBackCover) {
  Open(PaperPrinter());
  Click(kPqDifferentPaper);
  EXPECT_TRUE(IsWindowEnabled(Item(kPqPageList)));
  EXPECT_EQ(SendMessageW(Item(kPqPageList), LB_GETCOUNT, 0, 0), 3);
  Click(kPqBackCover);
  Click(kPqEconoMode);
  W().booklet = 1;
  Notify(PSN_KILLACTIVE);
  EXPECT_EQ(W().differentFirstPage, 1u);
  EXPECT_EQ(W().backCover, 0u);
  EXPECT_EQ(fRules.Setting(u"Economode"), u"TRUE");
  EXPECT_EQ(fSheetDm.startTab, CPaperQualityPage::kTitleId);
  Notify(PSN_SETACTIVE);
  EXPECT_EQ(SendMessageW(Item(kPqPageList), LB_GETCOUNT, 0, 0), 2);  // no back cover row
}

// Unchecking different paper disables the page list and resets the back
// cover row to the base bin and media.
TEST_F(PaperQualityPageTest, UncheckingDifferentPaperResetsTheRows) {
  fSheetDm.differentFirstPage = 1;
  fSheetDm.backCover = 1;
  fSheetDm.rememberedSource = 7;
  fSheetDm.rememberedMediaType = 1;
  fSheetDm.backCoverSource = 3;
  fSheetDm.backCoverMediaType = 2;
  fSheetDm.otherPagesSource = 4;
  Open(PaperPrinter());
  EXPECT_TRUE(Checked(kPqBackCover));
  Click(kPqDifferentPaper);
  EXPECT_FALSE(IsWindowEnabled(Item(kPqPageList)));
  EXPECT_EQ(W().differentFirstPage, 0u);
  EXPECT_EQ(W().backCover, 0u);
  EXPECT_FALSE(Checked(kPqBackCover));
  EXPECT_EQ(W().backCoverSource, 7u);
  EXPECT_EQ(W().backCoverMediaType, 1u);
  EXPECT_EQ(W().firstPageSource, 4u);
}

// PostScript reads EconoMode under its JCL name and gives the size list
// its own help topic; without a helper file the quality list is hidden
// and EconoMode moves up to its place.
TEST_F(PaperQualityPageTest, PostScriptNamesAndTheQualityGroupLayout) {
  auto f = PaperPrinter("JCLEconomode");
  f[3].fSelection = 1;
  Open(std::move(f), 3);
  EXPECT_TRUE(Checked(kPqEconoMode));
  EXPECT_FALSE(IsWindowVisible(Item(kPqQuality)));
  RECT econo{}, quality{};
  GetWindowRect(Item(kPqEconoMode), &econo);
  GetWindowRect(Item(kPqQuality), &quality);
  EXPECT_EQ(econo.top, quality.top);
  SendMessageW(fPage, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(fPage), 0);
  const auto calls = kvwin::WinHelpCalls();
  ASSERT_FALSE(calls.empty());
  DWORD sizeTopic = 0;
  for (const auto& [control, topic] : calls.back().fPairs)
    if (control == static_cast<DWORD>(kPqSize)) sizeTopic = topic;
  EXPECT_EQ(sizeTopic, 15284u);
}

// Under a right-to-left language the mirrored template opens with its
// previews disabled; the size label still reads left to right.
TEST_F(PaperQualityPageTest, TheMirroredTemplateStartsWithItsPreviewsDisabled) {
  fRules.rightToLeft = 1;
  Open(PaperPrinter(), 2, CPaperQualityPage::kTemplateMirrored);
  EXPECT_TRUE(GetWindowLongPtrW(fPage, GWL_EXSTYLE) & WS_EX_LAYOUTRTL);
  EXPECT_FALSE(IsWindowEnabled(Item(kPreviewPortraitFrame)));
  EXPECT_FALSE(IsWindowEnabled(Item(kPreviewLandscapeFrame)));
  EXPECT_EQ(LabelText(), u"8.5 &x 11 inches");
}

// Without its context the page answers nothing and says why.
TEST_F(PaperQualityPageTest, AMissingContextIsRefused) {
  PROPSHEETPAGEW empty{};
  SetLastError(0);
  EXPECT_EQ(CPaperQualityPage::PaperQualityPageProc(nullptr, WM_INITDIALOG, 0,
                                                    reinterpret_cast<LPARAM>(&empty)),
            FALSE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
}

}  // namespace
