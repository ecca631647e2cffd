// The Color tab and its Color Settings sub-sheet played as a user: the
// dialog from the plug-in's template over a driver with Tintwise settings,
// grayscale methods and ink sets, clicks as they are sent, and what they
// leave in the working device mode, the driver's items and the sheet's
// change messages.
#include "oem/oemui/colorpage.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "oem/oemui/colorsettings.h"
#include "oem/oemui/featurerules.h"
#include "oem/oemui/oemmodule.h"
#include "oem/oemui/pages/pagetest.h"
#include "oem/oemui/testitems.h"
#include "platform/unidrv/uniitems.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/resource/nls.h"
#include "platform/win32/resource/resource.h"
#include "platform/win32/window/compstui.h"
#include "platform/win32/window/windowansi.h"
#include "testing/testmachine.h"

void RegisterOemUiResources();

namespace {

std::vector<UINT>& gSheetMessages = pagetest::SheetMessages();

// The grayscale methods, named as the page's radio buttons read.
KvUniFeature Grayscale() {
  KvUniFeature f = Feature("KVPrintInGrayScale", DMPUB_NONE, {});
  f.fOptions = {{"FALSE", u"Off", 0},
                {"HighQuality", u"High Q&uality", 0},
                {"BlackOnly", u"&Black Ink Only", 0},
                {"PhotoCopy", u"&Optimize for Photocopy or Fax", 0}};
  return f;
}

// A colour printer with two Tintwise groups: P with settings C (Low, High;
// default High) and H (Only), Q with a setting also named C (A, B; default
// A).
std::vector<KvUniFeature> ColourPrinter(bool tintwise = true) {
  std::vector<KvUniFeature> f;
  f.push_back(Feature("", DMPUB_ORIENTATION, {"PORTRAIT", "LANDSCAPE"}));
  f.push_back(Feature("", DMPUB_COLOR, {"Mono", "Color"}, 1));
  f.push_back(Feature("ColorMode", DMPUB_NONE, {"Mono", "24bpp"}, 1));
  f.push_back(Feature("KVColorasGray", DMPUB_NONE, {"FALSE", "TRUE"}));
  f.push_back(Feature("MediaType", DMPUB_NONE, {"PLAIN", "GLOSSY"}));
  f.push_back(Feature("KVBlackOnlyWithPlain", DMPUB_NONE, {"FALSE", "TRUE"}));
  f.push_back(Feature("CMYKInks", DMPUB_NONE, {"None", "SWOP", "Euroscale"}));
  f.push_back(Grayscale());
  if (tintwise) {
    f.push_back(Feature("KVTintwise", DMPUB_NONE, {"Automatic", "Manual"}));
    f.push_back(
        Feature("KVTintwise_P_C", DMPUB_NONE, {"x_1_2", "y_3", "z_High", "Low", "High"}, 4));
    f.push_back(Feature("KVTintwise_P_H", DMPUB_NONE, {"a_5_6", "b_7", "c_Only", "Only"}, 3));
    f.push_back(Feature("KVTintwise_Q_C", DMPUB_NONE, {"x_8_9", "y_10", "z_A", "A", "B"}, 3));
  }
  return f;
}

class ColorPageTest : public ::testing::Test, protected pagetest::PageWindows {
 protected:
  void SetUp() override {
    kvwin::ResetWindows();
    kvwin::ClearWinHelpCalls();
    RegisterOemUiResources();
  }
  void TearDown() override {
    KvSetSheetUser(nullptr);
    if (fPage) DestroyWindow(fPage);
    kvwin::ResetWindows();
    KvMachineSetUILanguage(1033);
  }
  void Open(std::vector<KvUniFeature> features, int templateId = CColorPage::kTemplate) {
    fItems = std::make_unique<KvUniItems>(std::move(features), std::vector<KvUniConstraint>{},
                                          std::vector<KvUniSetting>{});
    fSheetDm.printPathLevel = 3;
    fSheetDm.pdlType = 2;
    fSheetDm.colorMode = 2;
    fSheetDm.orientation = 1;
    fSheetDm.duplex = 1;
    fSheetDm.nupChoice = 1;
    fSheetDm.colorAdjustment = 1;
    fItems->Param()->pOEMDM = &fSheetDm;
    fRules.sheetParam = fItems->Param();
    fRules.workingDevmode = fSheetDm;
    fRules.BuildTintwiseList();
    fRules.BuildTintwiseSnapshotList();
    fRules.SnapshotFeatureSelections();
    fItems->TakeLog();
    fSheet.pOEMDM = &fSheetDm;
    fSheet.pPublicDM = &fPublic;
    fPageObject.Attach(&fSheet, nullptr, 3, &fRules.workingDevmode);
    fContext.page = &fPageObject;
    fContext.featureRules = &fRules;
    fContext.titleId = CColorPage::kTitleId;
    fRecord.lParam = reinterpret_cast<LPARAM>(&fContext);
    CreatePage(fPageObject.Procedure(0), templateId, &fRecord);
    ASSERT_NE(fPage, nullptr);
  }
  void Click(int id) {
    if (id == kColGrayscale) SendMessageW(Item(id), BM_SETCHECK, Checked(id) ? 0 : BST_CHECKED, 0);
    kvwin::ClickButton(fPage, id);
  }
  OPTITEM& Driver(const char* keyword) {
    OEMCUIPPARAM* p = fItems->Param();
    for (DWORD i = 0; i < p->cDrvOptItems; ++i) {
      const auto* r = reinterpret_cast<const UNIDRV_ITEM_RECORD*>(p->pDrvOptItems[i].UserData);
      if (r && r->pKeyword && std::string(r->pKeyword) == keyword) return p->pDrvOptItems[i];
    }
    ADD_FAILURE() << keyword;
    return p->pDrvOptItems[0];
  }
  // What the driver heard of the Tintwise items (reading a feature's
  // keywords walks its selections, which the log also holds).
  std::vector<std::string> TintwiseUpdates() {
    std::vector<std::string> out;
    for (const std::string& line : fItems->TakeLog())
      if (line.starts_with("KVTintwise")) out.push_back(line);
    return out;
  }
  // The settings' selections in list order.
  std::vector<LONG> Selections() {
    std::vector<LONG> out;
    for (TintwiseRecord* r = fRules.TintwiseHead(); r; r = r->next)
      if (r->kind == 2) out.push_back(r->value);
    return out;
  }
  OemPrivateDevmode& W() { return fRules.workingDevmode; }

  KvFreshMachine fMachine;
  std::unique_ptr<KvUniItems> fItems;
  CFeatureRules fRules;
  CColorPage fPageObject;
  PageContext fContext;
  PROPSHEETPAGEW fRecord{};
  OEMUIPSPARAM fSheet{};
  OemPrivateDevmode fSheetDm{};
  DEVMODEW fPublic{};
};

// The sub-sheet's user: sets setting item `item` of the tree page to `sel`
// as a click in its combo box does, then ends with `answer` (OK applies).
void PlaySubSheet(int item, LONG sel, LONG answer) {
  KvSetSheetUser([item, sel, answer](PROPSHEETUI_INFO& info) {
    auto* record = reinterpret_cast<ColorSettingsRecord*>(info.UserData);
    COMPROPSHEETUI& ui = record->ui;
    CPSUICBPARAM cb{};
    cb.cbSize = sizeof cb;
    cb.pOptItem = ui.pOptItem;
    cb.cOptItem = ui.cOptItem;
    cb.UserData = ui.UserData;
    if (item >= 0) {
      cb.Reason = CPSUICB_REASON_SEL_CHANGED;
      cb.pCurItem = &ui.pOptItem[item];
      cb.OldSel = cb.pCurItem->Sel;
      cb.pCurItem->Sel = sel;
      EXPECT_EQ(ui.pfnCallBack(&cb), CPSUICB_ACTION_OPTIF_CHANGED);
      EXPECT_TRUE(cb.pCurItem->Flags & OPTIF_CHANGED);
    }
    if (answer == CPSUI_OK) {
      cb.Reason = CPSUICB_REASON_APPLYNOW;
      ui.pfnCallBack(&cb);
    }
    return answer;
  });
}

// Which grayscale methods may be chosen, by the sides printed and the
// plain-paper rule; with grayscale off High Quality shows checked and the
// feature falls back to its first option.
TEST_F(ColorPageTest, GrayscaleMethodsFollowDuplexAndThePlainPaperRule) {
  struct Case {
    SHORT duplex;
    LONG plainOnly, media;
    bool black, photo;
  } cases[] = {{1, 0, 1, true, true},
               {2, 0, 0, false, false},
               {1, 1, 1, false, true},
               {1, 1, 0, true, true}};
  for (const Case& c : cases) {
    auto features = ColourPrinter();
    features[4].fSelection = c.media;
    features[5].fSelection = c.plainOnly;
    Open(std::move(features));
    EXPECT_TRUE(Checked(kColHighQuality));
    EXPECT_FALSE(IsWindowEnabled(Item(kColHighQuality)));
    EXPECT_FALSE(IsWindowEnabled(Item(kColBlackOnly)));
    W().duplex = c.duplex;
    Click(kColGrayscale);
    EXPECT_EQ(W().printAsGray, 1u);
    EXPECT_TRUE(IsWindowEnabled(Item(kColHighQuality)));
    EXPECT_EQ(IsWindowEnabled(Item(kColBlackOnly)) != 0, c.black) << c.duplex << c.plainOnly;
    EXPECT_EQ(IsWindowEnabled(Item(kColPhotoCopy)) != 0, c.photo) << c.duplex << c.plainOnly;
    EXPECT_EQ(fRules.Setting(u"KVPrintInGrayScale"), u"HighQuality");
    Click(kColGrayscale);
    EXPECT_EQ(fRules.Setting(u"KVPrintInGrayScale"), u"FALSE");
    EXPECT_EQ(fPageObject.fGrayOption, 0);
    DestroyWindow(fPage);
    fPage = nullptr;
  }
}

// A radio button chooses the option whose name begins with its caption;
// the page then reads changed, and unchanged once it is back.
TEST_F(ColorPageTest, ARadioButtonChoosesTheMethodByItsCaption) {
  Open(ColourPrinter());
  Click(kColGrayscale);
  Click(kColPhotoCopy);
  EXPECT_EQ(fRules.Setting(u"KVPrintInGrayScale"), u"PhotoCopy");
  EXPECT_EQ(fPageObject.fGrayOption, 3);
  EXPECT_EQ(gSheetMessages.back(), static_cast<UINT>(PSM_CHANGED));
  Click(kColGrayscale);
  EXPECT_EQ(gSheetMessages.back(), static_cast<UINT>(PSM_UNCHANGED));
  // Applying grayscale sets the public colour item, ColorMode and
  // KVColorasGray, and opens the next sheet on this tab.
  Click(kColGrayscale);
  Notify(PSN_KILLACTIVE);
  EXPECT_EQ(Driver("ColorMode").Sel, 0);
  EXPECT_EQ(Driver("KVColorasGray").Sel, 1);
  EXPECT_EQ(fItems->Param()->pDrvOptItems[1].Sel, 0);
  EXPECT_EQ(fSheetDm.startTab, CColorPage::kTitleId);
}

// Manual changes through the sub-sheet turn the page to Manual and reach
// the driver's items at selection + 3; Automatic puts every default back,
// and the items follow on apply, each only when it changes.
TEST_F(ColorPageTest, TintwiseSettingsReachTheDriverAndAutomaticRestoresDefaults) {
  Open(ColourPrinter());
  EXPECT_EQ(Selections(), (std::vector<LONG>{1, 0, 0}));
  EXPECT_TRUE(Checked(kColAutomatic));
  PlaySubSheet(1, 0, CPSUI_OK);  // P's C: Low
  Click(kColSettings);
  EXPECT_EQ(Selections(), (std::vector<LONG>{0, 0, 0}));
  EXPECT_TRUE(Checked(kColManual));
  EXPECT_FALSE(Checked(kColAutomatic));
  EXPECT_EQ(W().colorAdjustment, 0u);
  EXPECT_EQ(Driver("KVTintwise").Sel, 1);
  EXPECT_EQ(Driver("KVTintwise_P_C").Sel, 3);
  EXPECT_EQ(TintwiseUpdates(),
            (std::vector<std::string>{"KVTintwise 1<-0 mode 1", "KVTintwise_P_C 3<-4 mode 1"}));
  EXPECT_EQ(gSheetMessages.back(), static_cast<UINT>(PSM_CHANGED));
  Click(kColAutomatic);
  EXPECT_EQ(Selections(), (std::vector<LONG>{1, 0, 0}));
  EXPECT_EQ(W().colorAdjustment, 1u);
  EXPECT_EQ(gSheetMessages.back(), static_cast<UINT>(PSM_UNCHANGED));
  Notify(PSN_KILLACTIVE);
  EXPECT_EQ(Driver("KVTintwise").Sel, 0);
  EXPECT_EQ(Driver("KVTintwise_P_C").Sel, 4);
  EXPECT_EQ(TintwiseUpdates(),
            (std::vector<std::string>{"KVTintwise 0<-1 mode 1", "KVTintwise_P_C 4<-3 mode 1"}));
}

// A sub-sheet closed with Cancel changes nothing; one applied at the
// defaults leaves the page Automatic.
TEST_F(ColorPageTest, CancelledOrDefaultSubSheetsKeepAutomatic) {
  Open(ColourPrinter());
  PlaySubSheet(1, 0, CPSUI_CANCEL);
  Click(kColSettings);
  EXPECT_EQ(Selections(), (std::vector<LONG>{1, 0, 0}));
  EXPECT_TRUE(Checked(kColAutomatic));
  PlaySubSheet(-1, 0, CPSUI_OK);
  Click(kColSettings);
  EXPECT_TRUE(Checked(kColAutomatic));
  EXPECT_EQ(W().colorAdjustment, 1u);
  EXPECT_TRUE(TintwiseUpdates().empty());
}

// Two settings named alike in two groups: the change goes to the one of
// the item's own group.
TEST_F(ColorPageTest, EqualSettingNamesAreToldApartByTheirGroup) {
  Open(ColourPrinter());
  PlaySubSheet(4, 1, CPSUI_OK);  // items: P, P.C, P.H, Q, Q.C
  Click(kColSettings);
  EXPECT_EQ(Selections(), (std::vector<LONG>{1, 0, 1}));
  EXPECT_TRUE(Checked(kColManual));
}

// Without Tintwise, ink sets or grayscale methods their controls are
// hidden, and Print In Grayscale moves up to the Automatic button's place.
TEST_F(ColorPageTest, MissingFeaturesHideTheirControls) {
  auto features = ColourPrinter(false);
  features.erase(features.begin() + 6, features.end());
  Open(std::move(features));
  for (int id : {kColAutomatic, kColManual, kColSettings, kColCmykGroup, kColCmyk, kColHighQuality,
                 kColBlackOnly, kColPhotoCopy})
    EXPECT_FALSE(IsWindowVisible(Item(id))) << id;
  RECT gray{}, automatic{};
  GetWindowRect(Item(kColGrayscale), &gray);
  GetWindowRect(Item(kColAutomatic), &automatic);
  EXPECT_EQ(gray.top, automatic.top);
  EXPECT_TRUE(IsWindowVisible(Item(kColGrayscale)));
}

TEST_F(ColorPageTest, TheMirroredTemplateOpens) {
  Open(ColourPrinter(), CColorPage::kTemplateMirrored);
  EXPECT_TRUE(GetWindowLongPtrW(fPage, GWL_EXSTYLE) & WS_EX_LAYOUTRTL);
  EXPECT_TRUE(IsWindowVisible(Item(kColCmyk)));
}

// The sub-sheet's page: one item per group and setting, one type per
// setting with its choices, one parameter per choice, with the marks the
// library reads.
TEST_F(ColorPageTest, TheSubSheetDescribesItsTreePage) {
  std::vector<KvUniFeature> f = ColourPrinter(false);
  f.push_back(Feature("KVTintwise", DMPUB_NONE, {"Automatic", "Manual"}));
  f.push_back(
      Feature("KVTintwise_G_A", DMPUB_NONE, {"x_1_2", "y_3", "z_a", "a", "b", "c", "d"}, 3));
  f.push_back(Feature("KVTintwise_G_B", DMPUB_NONE, {"x_1_2", "y_3", "z_e", "e", "f"}, 4));
  f.push_back(
      Feature("KVTintwise_G_C", DMPUB_NONE, {"x_1_2", "y_4", "z_g", "g", "h", "i", "j", "k"}, 5));
  Open(std::move(f));
  PROPSHEETUI_INFO info{};
  info.cbSize = sizeof info;
  info.Reason = PROPSHEETUI_REASON_INIT;
  SetLastError(0);
  EXPECT_EQ(ColorSettingsSheetProc(&info, 0), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
  ASSERT_EQ(ColorSettingsSheetProc(&info, reinterpret_cast<LPARAM>(&fContext)), 1);
  auto* record = reinterpret_cast<ColorSettingsRecord*>(info.UserData);
  ASSERT_NE(record, nullptr);
  const COMPROPSHEETUI& ui = record->ui;
  auto* sheet = reinterpret_cast<CColorSettingsSheet*>(ui.UserData);
  EXPECT_EQ(ui.cbSize, 64);
  EXPECT_EQ(ui.Flags, CPSUIF_UPDATE_PERMISSION);
  EXPECT_EQ(ui.pDlgPage, CPSUI_PDLGPAGE_TREEVIEWONLY);
  EXPECT_EQ(ui.IconID, 132u);
  EXPECT_EQ(KvWide(ui.pCallerName), u"Color Settings");
  ASSERT_EQ(ui.cOptItem, 4);
  EXPECT_EQ(sheet->TypeCount(), 3);
  EXPECT_EQ(sheet->ParamCount(), 11);
  const WORD counts[] = {4, 2, 5};
  const char16_t* first[] = {u"a", u"e", u"g"};
  EXPECT_EQ(ui.pOptItem[0].Level, 1);
  EXPECT_EQ(ui.pOptItem[0].DMPubID, 101);
  EXPECT_EQ(KvWide(ui.pOptItem[0].pName), u"G");  // no string 1: the name
  for (int i = 1; i <= 3; ++i) {
    const OPTITEM& item = ui.pOptItem[i];
    EXPECT_EQ(item.cbSize, 52);
    EXPECT_EQ(item.Level, 2);
    EXPECT_EQ(item.DMPubID, 102);
    EXPECT_EQ(item.Flags, OPTIF_CALLBACK);
    EXPECT_EQ(item.Sel, i - 1);
    ASSERT_NE(item.pOptType, nullptr);
    EXPECT_EQ(item.pOptType->cbSize, 32);
    EXPECT_EQ(item.pOptType->Type, TVOT_COMBOBOX);
    EXPECT_EQ(item.pOptType->Count, counts[i - 1]);
    EXPECT_EQ(item.pOptType->pOptParam[0].cbSize, 24);
    EXPECT_EQ(KvWide(item.pOptType->pOptParam[0].pData), first[i - 1]);
  }
  PROPSHEETUI_INFO_HEADER header{};
  info.Reason = PROPSHEETUI_REASON_GET_INFO;
  EXPECT_EQ(ColorSettingsSheetProc(&info, 0), -1);
  EXPECT_EQ(ColorSettingsSheetProc(&info, reinterpret_cast<LPARAM>(&header)), 1);
  EXPECT_EQ(header.Flags, 0x22);
  EXPECT_EQ(header.hWndParent, fPage);
  SETRESULT_INFO other{sizeof(SETRESULT_INFO), 0, reinterpret_cast<HANDLE>(1234), CPSUI_OK};
  info.Reason = PROPSHEETUI_REASON_SET_RESULT;
  EXPECT_EQ(ColorSettingsSheetProc(&info, reinterpret_cast<LPARAM>(&other)), -1);
  SETRESULT_INFO own{sizeof(SETRESULT_INFO), 0, record->page, CPSUI_OK};
  EXPECT_EQ(ColorSettingsSheetProc(&info, reinterpret_cast<LPARAM>(&own)), 1);
  EXPECT_EQ(info.Result, static_cast<ULONG_PTR>(CPSUI_OK));
  info.Reason = PROPSHEETUI_REASON_DESTROY;
  EXPECT_EQ(ColorSettingsSheetProc(&info, 0), 1);
}

// Help gives 14060 to the preview frame that shows the page, and nothing to
// the other one.
TEST_F(ColorPageTest, HelpNamesThePreviewFrameThatShowsThePage) {
  pagetest::ExpectPreviewFrameHelp(
      [&] {
        if (fPage) DestroyWindow(fPage), fPage = nullptr;
        Open(ColourPrinter());
        return std::pair{fPage, &W()};
      },
      kColGrayscale);
}

}  // namespace
