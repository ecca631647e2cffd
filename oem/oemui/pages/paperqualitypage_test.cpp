// The Paper/Quality tab played as a user: its dialog from the plug-in's
// template over a driver with paper sizes, media types and quality
// features, clicks and list choices as they are sent, and what they leave
// in the working device mode, the driver's options and the size label.
#include "oem/oemui/paperqualitypage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "oem/oemui/featurerules.h"
#include "oem/oemui/oemmodule.h"
#include "oem/oemui/oemui.h"
#include "oem/oemui/optitems.h"
#include "oem/oemui/pages/pagetest.h"
#include "oem/oemui/pages/sheettest.h"
#include "oem/oemui/printercontext.h"
#include "oem/oemui/testitems.h"
#include "oem/oemui/testsheetjob.h"
#include "oem/oemui/xmlrules.h"
#include "platform/spool/winspool.h"
#include "platform/unidrv/uniitems.h"
#include "platform/win32/base/privateheap.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/gdi/screendraw.h"
#include "platform/win32/gdi/screenpaint.h"
#include "platform/win32/resource/nls.h"
#include "platform/win32/resource/resource.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/compstui.h"
#include "platform/win32/window/windowansi.h"
#include "testing/testmachine.h"

void RegisterOemUiResources();

namespace {

std::vector<UINT>& gSheetMessages = pagetest::SheetMessages();

// The driver's source item: its first option, automatic selection, named
// by a resource id as the driver names it, then `named`.
KvUniFeature Sources(std::vector<std::string> named) {
  named.insert(named.begin(), "AutoSelect");
  KvUniFeature f = Feature("", DMPUB_DEFSOURCE, named);
  f.fOptions[0].fName.clear();
  f.fOptions[0].fNameId = 3300;
  return f;
}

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
  f.push_back(Sources({"Manual Feed", "Tray 1", "Tray 2"}));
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
    fPrinter.fBinIds = fBins;
    fPrinter.fBinCount = 3;
    fPrinter.fBinNames = fBinNames;
    const char16_t* names[] = {u"Automatically Select", u"Manual Feed", u"Tray 1"};
    for (int i = 0; i < 3; ++i)
      std::char_traits<char16_t>::copy(fBinNames + 24 * i, names[i],
                                       std::char_traits<char16_t>::length(names[i]));
    // The rows as a sheet stores them: automatic selection and plain paper.
    for (DWORD* bin : {&fSheetDm.firstPageSource, &fSheetDm.otherPagesSource,
                       &fSheetDm.backCoverSource, &fSheetDm.rememberedSource})
      *bin = 15;
    for (DWORD* media : {&fSheetDm.firstPageMediaType, &fSheetDm.otherPagesMediaType,
                         &fSheetDm.backCoverMediaType, &fSheetDm.rememberedMediaType})
      *media = 1;
  }
  void TearDown() override {
    if (fPage) DestroyWindow(fPage);
    kvwin::ResetWindows();
    KvMachineSetUILanguage(1033);
  }
  void Open(std::vector<KvUniFeature> features, DWORD pdl = 2,
            int templateId = CPaperQualityPage::kTemplate,
            std::vector<KvUniSetting> settings = {}) {
    MakeItems(std::move(features), std::move(settings));
    OpenPage(pdl, templateId);
  }
  void MakeItems(std::vector<KvUniFeature> features, std::vector<KvUniSetting> settings = {}) {
    fItems = std::make_unique<KvUniItems>(std::move(features), std::vector<KvUniConstraint>{},
                                          std::move(settings));
  }
  // The page over the items made.
  void OpenPage(DWORD pdl = 2, int templateId = CPaperQualityPage::kTemplate) {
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
  // A click on row `row` of the page list.
  void ChooseRow(int row) {
    SendMessageW(Item(kPqPageList), LB_SETCURSEL, static_cast<WPARAM>(row), 0);
    SendMessageW(fPage, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(kPqPageList), LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(Item(kPqPageList)));
  }
  std::u16string Shown(int id) {
    const LRESULT at = SendMessageW(Item(id), CB_GETCURSEL, 0, 0);
    WCHAR text[256] = {};
    if (at >= 0)
      SendMessageW(Item(id), CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text));
    return KvWide(text);
  }
  // The driver's selection of a public item.
  LONG Driver(BYTE pubId) {
    OPTITEM* item = nullptr;
    return FindOptItemByDMPubId(fItems->Param(), pubId, -1, &item) == kOptionDone ? item->Sel : -1;
  }
  bool Visible(int id) { return IsWindowVisible(Item(id)) != 0; }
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
  DWORD fMedia[2] = {1, 257};
  WORD fBins[3] = {15, 4, 257};
  WCHAR fBinNames[3 * 24] = {};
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

// A banner or borderless size ends booklets, two-sided printing, pages per
// sheet, fitting and scaling, and poster printing.
TEST_F(PaperQualityPageTest, ABannerSizeResetsTheLayout) {
  for (const char16_t* size : {u"KV_BANNER", u"KV_BORDERLESS_A4"}) {
    auto f = PaperPrinter();
    f[1].fOptions.push_back({"KV_BORDERLESS_A4", u"KV_BORDERLESS_A4", 0});
    Open(std::move(f));
    W().booklet = 1;
    W().duplex = 3;
    W().nupChoice = 2;
    W().fitToOtherSize = 1;
    W().scaleToFit = 1;
    W().scalePercent = 60;
    Choose(kPqSize, size);
    EXPECT_EQ(fRules.Setting(u"PaperSize"), size);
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
    DestroyWindow(fPage);
    fPage = nullptr;
  }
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
    EXPECT_EQ(W().otherPagesMediaType, 257u);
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
// cover row to the base bin and media, and the first page to the others'.
TEST_F(PaperQualityPageTest, UncheckingDifferentPaperResetsTheRows) {
  fSheetDm.differentFirstPage = 1;
  fSheetDm.backCover = 1;
  fSheetDm.rememberedSource = 4;
  fSheetDm.rememberedMediaType = 257;
  fSheetDm.backCoverSource = 257;
  fSheetDm.backCoverMediaType = 1;
  fSheetDm.firstPageSource = 4;
  fSheetDm.otherPagesSource = 257;
  fSheetDm.otherPagesMediaType = 257;
  Open(PaperPrinter());
  EXPECT_TRUE(Checked(kPqBackCover));
  EXPECT_EQ(Shown(kPqSource), u"Manual Feed");  // the first page's row
  Click(kPqDifferentPaper);
  EXPECT_FALSE(IsWindowEnabled(Item(kPqPageList)));
  EXPECT_EQ(W().differentFirstPage, 0u);
  EXPECT_FALSE(Checked(kPqBackCover));
  EXPECT_EQ(Shown(kPqSource), u"Tray 1");
  EXPECT_EQ(Shown(kPqType), u"GLOSSY");
  Notify(PSN_KILLACTIVE);
  EXPECT_EQ(W().backCover, 0u);
  EXPECT_EQ(W().backCoverSource, 4u);
  EXPECT_EQ(W().backCoverMediaType, 257u);
  EXPECT_EQ(W().firstPageSource, 257u);
  EXPECT_EQ(W().firstPageMediaType, 257u);
}

// The rows as a user walks them: different paper on, the first page from
// the manual feed on plain paper, a back cover added on its row, the other
// pages left on tray 1 and glossy paper; leaving the tab stores all three
// and leaves the driver's items on the other pages' paper.
TEST_F(PaperQualityPageTest, EachRowKeepsItsOwnSourceAndMedia) {
  fSheetDm.otherPagesSource = 257;
  fSheetDm.otherPagesMediaType = 257;
  fSheetDm.rememberedSource = 4;
  Open(PaperPrinter());
  EXPECT_FALSE(IsWindowEnabled(Item(kPqPageList)));
  EXPECT_EQ(SendMessageW(Item(kPqPageList), LB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(SendMessageW(Item(kPqSource), CB_GETCOUNT, 0, 0), 4);
  EXPECT_EQ(Shown(kPqSource), u"Tray 1");
  EXPECT_EQ(Shown(kPqType), u"GLOSSY");
  Click(kPqDifferentPaper);
  ASSERT_TRUE(IsWindowEnabled(Item(kPqPageList)));
  EXPECT_EQ(SendMessageW(Item(kPqPageList), LB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(Shown(kPqSource), u"Tray 1");  // the first page starts as the others
  Choose(kPqSource, u"Manual Feed");
  Choose(kPqType, u"PLAIN");
  EXPECT_EQ(W().firstPageSource, 4u);
  EXPECT_EQ(W().firstPageMediaType, 1u);
  EXPECT_EQ(W().otherPagesMediaType, 257u);
  EXPECT_EQ(Driver(DMPUB_DEFSOURCE), 1);
  EXPECT_EQ(gSheetMessages.back(), static_cast<UINT>(PSM_CHANGED));

  // The back cover's row without its box: only the box shows.
  ChooseRow(2);
  EXPECT_TRUE(Visible(kPqBackCover));
  for (int id : {kPqSize, kPqSizeLabel, kPqSource, kPqType}) EXPECT_FALSE(Visible(id)) << id;
  Click(kPqBackCover);
  for (int id : {kPqSize, kPqSource, kPqType}) EXPECT_TRUE(Visible(id)) << id;
  EXPECT_EQ(Shown(kPqSource), u"Manual Feed");  // the base bin
  EXPECT_EQ(Shown(kPqType), u"PLAIN");
  EXPECT_FALSE(IsWindowEnabled(Item(kPqSize)));  // the size is the first page's
  ChooseRow(1);
  EXPECT_FALSE(IsWindowEnabled(Item(kPqSize)));
  EXPECT_EQ(Shown(kPqSource), u"Tray 1");
  EXPECT_EQ(Shown(kPqType), u"GLOSSY");
  ChooseRow(0);
  EXPECT_EQ(Shown(kPqSource), u"Manual Feed");
  EXPECT_EQ(Driver(12), 0);  // the driver marks constraints for the row shown

  Notify(PSN_KILLACTIVE);
  const OemPrivateDevmode& w = W();
  EXPECT_EQ(w.differentFirstPage, 1u);
  EXPECT_EQ(w.backCover, 1u);
  const DWORD rows[3][2] = {{w.firstPageSource, w.firstPageMediaType},
                            {w.otherPagesSource, w.otherPagesMediaType},
                            {w.backCoverSource, w.backCoverMediaType}};
  const DWORD wanted[3][2] = {{4, 1}, {257, 257}, {4, 1}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(rows[i][0], wanted[i][0]) << i;
    EXPECT_EQ(rows[i][1], wanted[i][1]) << i;
  }
  EXPECT_EQ(Driver(DMPUB_DEFSOURCE), 2);
  EXPECT_EQ(Driver(12), 1);
}

// Bins and media values to the driver's options and back: the first bin is
// option 0; others by their names (ignoring case one way, exactly the
// other); what the printer doesn't list gives option 0 or the first bin.
TEST_F(PaperQualityPageTest, TheRowsConvertBinsAndMediaValues) {
  Open(PaperPrinter());
  std::char_traits<char16_t>::copy(fBinNames + 48, u"TRAY 1", 7);
  struct Bin {
    DWORD bin;
    LONG index;
  } toIndex[] = {{15, 0}, {4, 1}, {257, 2}, {258, 0}, {7, 0}};
  for (const Bin& c : toIndex)
    EXPECT_EQ(fPageObject.SourceIndexFromBin(fContext, c.bin), c.index) << c.bin;
  const Bin toBin[] = {{15, 0}, {4, 1}, {15, 2}, {15, 3}, {15, -1}, {15, 9}};
  for (const Bin& c : toBin)
    EXPECT_EQ(fPageObject.BinFromSourceIndex(fContext, c.index), c.bin) << c.index;
  const Bin media[] = {{1, 0}, {257, 1}, {999, 0}};
  for (const Bin& c : media) {
    EXPECT_EQ(fPageObject.MediaIndexFromType(fContext, c.bin), c.index) << c.bin;
    if (c.bin != 999) {
      EXPECT_EQ(fPageObject.MediaTypeFromIndex(fContext, c.index), c.bin);
    }
  }
  EXPECT_EQ(fPageObject.MediaTypeFromIndex(fContext, 2), 0u);
  EXPECT_EQ(fPageObject.MediaTypeFromIndex(fContext, -1), 0u);
}

// A printer without a back cover has two rows; one with two sources keeps
// its sources without showing the list.
TEST_F(PaperQualityPageTest, TheDriverDecidesTheRowsAndTheSourceList) {
  fSheetDm.otherPagesSource = 257;
  auto f = PaperPrinter();
  f.back() = Sources({"Tray 1"});
  Open(std::move(f), 2, CPaperQualityPage::kTemplate, {{"KVNBackCover", "INSTALLED"}});
  Click(kPqDifferentPaper);
  EXPECT_EQ(SendMessageW(Item(kPqPageList), LB_GETCOUNT, 0, 0), 2);
  EXPECT_FALSE(Visible(kPqSource));
  EXPECT_FALSE(Visible(kPqSourceLabel));
  EXPECT_TRUE(Visible(kPqType));
  Notify(PSN_KILLACTIVE);
  EXPECT_EQ(W().otherPagesSource, 257u);
  EXPECT_EQ(Driver(DMPUB_DEFSOURCE), 1);
}

// The owner-drawn lists are drawn entry by entry with the shown row's
// source in the driver's item, which goes back to the other pages' source;
// the size label is drawn right-aligned with its "x" underlined.
TEST_F(PaperQualityPageTest, TheListsAndTheLabelDrawThemselves) {
  fSheetDm.otherPagesSource = 257;
  fSheetDm.differentFirstPage = 1;
  fSheetDm.firstPageSource = 4;
  Open(PaperPrinter());
  fItems->TakeLog();
  EXPECT_EQ(kvwin::DrawOwnerDrawnComboEntries(Item(kPqType)), 2);
  const std::vector<std::string> log = fItems->TakeLog();
  const std::vector<std::string> wanted = {"public 4 1<-0 mode 1", "public 4 2<-1 mode 1",
                                           "public 4 1<-2 mode 1", "public 4 2<-1 mode 1"};
  EXPECT_EQ(log, wanted);
  EXPECT_EQ(kvwin::DrawOwnerDrawnComboEntries(Item(kPqSource)), 4);
  kvwin::ResetWindowSurfaces();
  kvwin::DrawOwnerDrawnButton(Item(kPqSizeText), 0);
  const auto records = kvwin::WindowDrawRecords(Item(kPqSizeText));
  const auto text = std::find_if(records.begin(), records.end(), [](const std::string& line) {
    return line.rfind("Text ", 0) == 0;
  });
  ASSERT_NE(text, records.end());
  EXPECT_NE(text->find("\"8.5 x 11 inches\""), std::string::npos) << *text;
  EXPECT_TRUE(std::any_of(records.begin(), records.end(),
                          [](const std::string& line) { return line.rfind("Line ", 0) == 0; }));
}

// A current form the size list doesn't show falls back to Letter, which
// the driver is not told of.
TEST_F(PaperQualityPageTest, AFormTheListLacksFallsBackToLetter) {
  auto f = PaperPrinter();
  f[1].fSelection = 1;
  MakeItems(std::move(f));
  OPTITEM* form = nullptr;
  ASSERT_EQ(FindOptItemByDMPubId(fItems->Param(), DMPUB_FORMNAME, -1, &form), kOptionDone);
  form->pOptType->pOptParam[1].Flags |= OPTPF_HIDE;
  OpenPage();
  EXPECT_EQ(Driver(DMPUB_FORMNAME), 0);
  EXPECT_EQ(Shown(kPqSize), u"LETTER");
  EXPECT_EQ(fItems->Current("PaperSize"), "A4");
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

// The helper file's macros around the choices: the opening media type runs
// its macros after the size's moved it; leaving a banner size runs the size
// to media macro, leaving banner media the media to size one; a media
// choice stores both keywords before its macros run.
TEST_F(PaperQualityPageTest, TheHelperFilesMacrosFollowTheChoices) {
  const std::string helper =
      "<device><software><component><name>Zephra</name><helper>"
      "<features><feature><name>PaperSize</name><macro_name>macro_PaperSize</macro_name>"
      "</feature><feature><name>MediaType</name><macro_name>macro_MediaType</macro_name>"
      "</feature></features><macros>"
      "<macro><name>macro_PaperSize</name><switch><case><name>LETTER</name>"
      "<select_option>MediaType.GLOSSY</select_option></case></switch></macro>"
      "<macro><name>macro_MediaType</name><switch><case><name>GLOSSY</name>"
      "<select_option>PrintQualityGroup.Best</select_option></case></switch></macro>"
      "<macro><name>macro_PaperSize_to_Mediatype</name><switch><case><name>A4</name>"
      "<select_option>MediaType.KV_BANNER_PAPER_DISPLAY</select_option></case></switch></macro>"
      "<macro><name>macro_Mediatype_to_PaperSize</name><switch><case><name>PLAIN</name>"
      "<select_option>PaperSize.LETTER</select_option></case></switch></macro>"
      "</macros></helper></component></software></device>";
  ASSERT_EQ(fXml.file.LoadText(helper), 1);
  auto f = PaperPrinter();
  f[2].fOptions.push_back({"KV_BANNER_PAPER_DISPLAY", u"KV_BANNER_PAPER_DISPLAY", 0});
  f.push_back(Feature("PrintQualityGroup", DMPUB_NONE, {"Draft", "Normal", "Best"}, 1));
  Open(std::move(f));
  EXPECT_TRUE(Visible(kPqQuality));
  EXPECT_EQ(fRules.Setting(u"MediaType"), u"PLAIN");  // again after Letter's macros

  Choose(kPqSize, u"KV_BANNER");
  Choose(kPqSize, u"A4");
  EXPECT_EQ(fRules.Setting(u"MediaType"), u"KV_BANNER_PAPER_DISPLAY");
  EXPECT_EQ(Shown(kPqType), u"KV_BANNER_PAPER_DISPLAY");
  Choose(kPqType, u"PLAIN");
  EXPECT_EQ(fRules.Setting(u"PaperSize"), u"LETTER");
  EXPECT_EQ(Shown(kPqSize), u"LETTER");
  EXPECT_EQ(KvWide(fXml.file.mediaTypeValue), u"PLAIN");
  EXPECT_EQ(W().otherPagesMediaType, 1u);

  Choose(kPqType, u"GLOSSY");
  EXPECT_EQ(KvWide(fXml.file.qualityGroupValue), u"Normal");
  EXPECT_EQ(fRules.Setting(u"PrintQualityGroup"), u"Best");
  EXPECT_EQ(Shown(kPqQuality), u"Best");
  EXPECT_EQ(W().otherPagesMediaType, 257u);
}

// The document sheet of a printer with four bins and three media types:
// the user gives the first page its own tray and glossy paper, the other
// pages transparencies, and presses OK; the sheet's device mode carries the
// rows into the printed job.
class PaperQualitySheetTest : public pagetest::DocumentSheetTest {
 protected:
  void SetUp() override {
    DocumentSheetTest::SetUp();
    // The lists the sheet reads from the driver as it opens.
    PrinterContext& lists = fUi.Printer();
    lists.fPaperIds = fPaperIds;
    lists.fPaperSizes = fPaperSizes;
    lists.fPaperCount = 1;
    lists.fBinIds = fBinIds;
    lists.fBinNames = fBinNames;
    lists.fBinCount = 4;
    const char16_t* bins[] = {u"Automatically Select", u"Manual Feed", u"Tray 1", u"Tray 2"};
    for (int i = 0; i < 4; ++i)
      std::char_traits<char16_t>::copy(fBinNames + 24 * i, bins[i],
                                       std::char_traits<char16_t>::length(bins[i]));
    lists.fMediaTypeIds = fMediaIds;
    lists.fMediaTypeCount = 3;
    fDm.colorMode = 1;
    for (DWORD* bin :
         {&fDm.firstPageSource, &fDm.otherPagesSource, &fDm.backCoverSource, &fDm.rememberedSource})
      *bin = 15;
    for (DWORD* media : {&fDm.firstPageMediaType, &fDm.otherPagesMediaType, &fDm.backCoverMediaType,
                         &fDm.rememberedMediaType})
      *media = 1;
    fPublic.dmMediaType = 1;
    std::vector<KvUniFeature> f;
    f.push_back(Feature("", DMPUB_ORIENTATION, {"PORTRAIT", "LANDSCAPE"}));
    f.push_back(Feature("PaperSize", DMPUB_FORMNAME, {"Letter"}));
    f.push_back(Sources({"Manual Feed", "Tray 1", "Tray 2"}));
    f.push_back(Feature("MediaType", 12, {"Plain", "Glossy", "Transparency"}));
    UseItems(std::move(f));
  }
  void TearDown() override {
    fUi.Printer() = PrinterContext{};
    DocumentSheetTest::TearDown();
  }
  static void Choose(HWND page, int id, const char16_t* text) {
    HWND list = GetDlgItem(page, id);
    const LRESULT at = SendMessageW(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                    reinterpret_cast<LPARAM>(text));
    ASSERT_GE(at, 0) << KvToUtf8(text);
    SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(list));
  }
  WORD fPaperIds[1] = {1};
  OemPoint fPaperSizes[1] = {{2159, 2794}};
  WORD fBinIds[4] = {15, 4, 257, 258};
  WCHAR fBinNames[4 * 24] = {};
  DWORD fMediaIds[3] = {1, 257, 258};
};

TEST_F(PaperQualitySheetTest, ADifferentFirstPageReachesThePrintedJob) {
  kvwin::SetSheetWindowUser([&](HWND sheet) {
    const auto titles = kvwin::SheetPageTitles(sheet);
    ASSERT_FALSE(titles.empty());
    ASSERT_EQ(titles[0], u"Paper/Quality");
    ASSERT_TRUE(kvwin::SelectSheetPage(sheet, 0));
    HWND page = kvwin::SheetPageWindow(sheet, 0);
    ASSERT_NE(page, nullptr);
    SendMessageW(GetDlgItem(page, kPqDifferentPaper), BM_SETCHECK, BST_CHECKED, 0);
    kvwin::ClickButton(page, kPqDifferentPaper);
    Choose(page, kPqSource, u"Tray 1");
    Choose(page, kPqType, u"Glossy");
    HWND rows = GetDlgItem(page, kPqPageList);
    SendMessageW(rows, LB_SETCURSEL, 1, 0);
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(kPqPageList, LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(rows));
    Choose(page, kPqType, u"Transparency");
    kvwin::PressSheetButton(sheet, IDOK);
  });
  RunSheet();
  EXPECT_EQ(fDm.differentFirstPage, 1u);
  EXPECT_EQ(fDm.firstPageSource, 257u);
  EXPECT_EQ(fDm.firstPageMediaType, 257u);
  EXPECT_EQ(fDm.otherPagesSource, 15u);
  EXPECT_EQ(fDm.otherPagesMediaType, 258u);
  EXPECT_EQ(fDm.startTab, static_cast<LONG>(CPaperQualityPage::kTitleId));
  // The driver keeps the other pages' media in its item and so in the
  // public part it stores.
  OPTITEM* media = nullptr;
  ASSERT_EQ(FindOptItemByDMPubId(fItems->Param(), 12, -1, &media), kOptionDone);
  EXPECT_EQ(media->Sel, 2);
  const DWORD ids[] = {1, 257, 258};
  fPublic.dmMediaType = ids[media->Sel];

  // The applied rows print: the job's device mode holds them, and each
  // page's set-up names the other pages' media type.
  const std::vector<uint8_t> dm = KvSheetDevMode(KvLetterPortrait(fPublic), fDm);
  OemPrivateDevmode printed{};
  std::memcpy(&printed, dm.data() + dm.size() - sizeof printed, sizeof printed);
  EXPECT_EQ(printed.firstPageMediaType, 257u);
  EXPECT_EQ(printed.otherPagesMediaType, 258u);
  const KvSheetJob job = KvPrintWithSheetDevMode(dm, "");
  ASSERT_EQ(job.status, 0) << job.output;
  EXPECT_NE(job.spool.find("@PJL ENTER LANGUAGE=PCL"), std::string::npos);
  EXPECT_NE(job.spool.find("\x1b&n13WdTransparency"), std::string::npos);
}

// Help gives 14060 to the preview frame that shows the page, and nothing to
// the other one.
TEST_F(PaperQualityPageTest, HelpNamesThePreviewFrameThatShowsThePage) {
  pagetest::ExpectPreviewFrameHelp(
      [&] {
        if (fPage) DestroyWindow(fPage), fPage = nullptr;
        MakeItems({});
        OpenPage();
        return std::pair{fPage, &W()};
      },
      kPqBackCover);
}

}  // namespace
