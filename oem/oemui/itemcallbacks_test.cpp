// The two sheets' item callbacks on the universal driver's items: what each
// reason does to the working device mode, the driver's copy and the items.
#include "oem/oemui/itemcallbacks.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "oem/oemui/commonuiprop.h"
#include "oem/oemui/featurerules.h"
#include "oem/oemui/printercontext.h"
#include "oem/oemui/testitems.h"
#include "platform/win32/base/sysinfo.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/compstuipage.h"
#include "platform/win32/window/controls.h"
#include "testing/testmachine.h"

namespace {

class ItemCallbackTest : public ::testing::Test {
 protected:
  // A document sheet over `features`, its user data as the plug-in hands
  // it to the driver.
  void Open(std::vector<KvUniFeature> features, std::vector<KvUniSetting> settings = {},
            std::vector<KvUniConstraint> constraints = {}) {
    fItems = std::make_unique<KvUniItems>(std::move(features), std::move(constraints),
                                          std::move(settings));
    OEMCUIPPARAM* p = fItems->Param();
    p->pOEMDM = &fDriverDm;
    p->pPublicDM = &fPublic;
    fData = {&fSheet, &fContext, nullptr, &fSheet.workingDevmode, nullptr};
    p->pOEMUserData = &fData;
    fSheet.sheetParam = p;
    Working().printPathLevel = 3;
    Working().duplex = 1;
    Working().nupChoice = 1;
  }
  OemPrivateDevmode& Working() { return fSheet.workingDevmode; }
  LONG Call(WORD reason, OPTITEM* item = nullptr) {
    CPSUICBPARAM cb{};
    cb.cbSize = sizeof cb;
    cb.Reason = reason;
    cb.pCurItem = item;
    return DocumentItemCallback(&cb, fItems->Param());
  }
  OPTITEM& Item(int i) { return fItems->Items()[i]; }

  KvFreshMachine fMachine;
  std::unique_ptr<KvUniItems> fItems;
  OemPrivateDevmode fDriverDm{};
  DEVMODEW fPublic{};
  PrinterContext fContext;
  OemUserData fData{};
  CFeatureRules fSheet;
};

TEST_F(ItemCallbackTest, SetActiveAnswersChangedAndBadCallsAnswerNothing) {
  Open({Feature("Economode", DMPUB_NONE, {"False", "True"})});
  EXPECT_EQ(Call(CPSUICB_REASON_SETACTIVE), CPSUICB_ACTION_OPTIF_CHANGED);
  OPTITEM stray{};
  EXPECT_EQ(Call(CPSUICB_REASON_SEL_CHANGED, &stray), CPSUICB_ACTION_NONE);
  Item(0).Sel = 5;  // beyond its two options
  EXPECT_EQ(Call(CPSUICB_REASON_SETACTIVE, &Item(0)), CPSUICB_ACTION_NONE);
  Item(0).Sel = 0;
  EXPECT_EQ(Call(CPSUICB_REASON_SEL_CHANGED), CPSUICB_ACTION_NONE);
  EXPECT_EQ(DocumentItemCallback(nullptr, fItems->Param()), CPSUICB_ACTION_NONE);
  fItems->Param()->pOEMDM = nullptr;
  EXPECT_EQ(Call(CPSUICB_REASON_SETACTIVE), CPSUICB_ACTION_NONE);
}

// Apply with the duplex item at "None" and no manual duplex: the working
// device mode goes simplex, booklet off, and the driver's copy follows.
TEST_F(ItemCallbackTest, ApplyWithoutDuplexGoesSimplex) {
  Open({Feature("", DMPUB_DUPLEX, {"NONE", "VERTICAL", "HORIZONTAL"}),
        Feature("", 16, {"1", "2", "4", "6", "9", "16", "Booklet"})});
  Working().duplex = 2;
  Working().flipPagesUp = 1;
  Working().booklet = 1;
  Working().fitToOtherSize = 1;
  EXPECT_EQ(Call(CPSUICB_REASON_APPLYNOW), CPSUICB_ACTION_NONE);
  EXPECT_EQ(Working().duplex, 1);
  EXPECT_EQ(Working().booklet, 0u);
  EXPECT_EQ(Working().fitToOtherSize, 0u);
  EXPECT_EQ(fDriverDm.duplex, 1);
  EXPECT_EQ(fDriverDm.booklet, 0u);
  EXPECT_EQ(Item(1).Flags, OPTIF_HIDE);  // the pages-per-sheet item stays hidden
}

// Booklet takes pages-per-sheet option 6, or option 0 for PostScript with
// manual duplex; a paper beyond the printer's range drops 4-up to 1-up.
TEST_F(ItemCallbackTest, PagesPerSheetFollowBookletAndPaper) {
  struct Case {
    DWORD language;
    DWORD manualDuplex;
    DWORD booklet;
    DWORD nup;
    LONG expected;
    DWORD expectedNup;
  };
  const Case cases[] = {{PDL_PS, 1, 1, 1, 0, 1},
                        {PDL_PS, 0, 1, 1, 6, 1},
                        {PDL_PCL6, 1, 1, 1, 6, 1},
                        {PDL_PCL6, 0, 0, 4, 0, 1},  // Tabloid is too large
                        {PDL_PCL6, 0, 0, 3, 2, 3}};
  for (const Case& c : cases) {
    Open({Feature("", DMPUB_DUPLEX, {"NONE", "VERTICAL"}, 1),
          Feature("", 16, {"1", "2", "4", "6", "9", "16", "Booklet"}),
          Feature("", DMPUB_FORMNAME, {"Letter", "Tabloid"}, c.nup == 4 ? 1 : 0)},
         {{"ScaleFromLargePaper", "INSTALLED"}, {"ActualCustomRange", "215900_355600"}});
    WORD ids[2] = {1, 3};
    OemPoint sizes[2] = {{2159, 2794}, {2794, 4318}};
    fContext.fPaperIds = ids;
    fContext.fPaperSizes = sizes;
    fContext.fPaperCount = 2;
    fDriverDm.pdlType = c.language;
    Working().pdlType = c.language;
    Working().manualDuplex = c.manualDuplex;
    Working().booklet = c.booklet;
    Working().nupChoice = c.nup;
    Call(CPSUICB_REASON_APPLYNOW);
    EXPECT_EQ(Item(1).Sel, c.expected) << c.language << " " << c.booklet << " " << c.nup;
    EXPECT_EQ(Working().nupChoice, c.expectedNup);
    fContext.fPaperIds = nullptr;
    fContext.fPaperSizes = nullptr;
  }
}

// The media type of the other pages comes from the printer's list at the
// item's selection; a selection beyond the list changes neither copy.
TEST_F(ItemCallbackTest, MediaTypesBeyondThePrintersListAreLeftAlone) {
  DWORD media[2] = {1, 257};
  for (LONG selection : {1, 2}) {
    Open({Feature("", 12, {"Plain", "Glossy", "Transparency"}, selection)});
    fContext.fMediaTypeIds = media;
    fContext.fMediaTypeCount = 2;
    Working().otherPagesMediaType = 99;
    fDriverDm.otherPagesMediaType = 99;
    Call(CPSUICB_REASON_APPLYNOW);
    const DWORD expected = selection == 1 ? 257 : 99;
    EXPECT_EQ(Working().otherPagesMediaType, expected) << selection;
    EXPECT_EQ(fDriverDm.otherPagesMediaType, expected) << selection;
    fContext.fMediaTypeIds = nullptr;
  }
}

// A Greek watermark under PCL 5 moves raster graphics to KV-GL/2.
TEST_F(ItemCallbackTest, AWideWatermarkTextNeedsVectorGraphics) {
  for (const char16_t* text : {u"\u0391\u03b8\u03ae\u03bd\u03b1", u"Draft"}) {
    Open({Feature("GraphicsMode", DMPUB_NONE, {"RASTERMODE", "KVGL2MODE"}),
          Feature("Economode", DMPUB_NONE, {"False", "True"})});
    Working().pdlType = PDL_PCL5;
    fDriverDm.pdlType = PDL_PCL5;
    Working().wmSelected = 1;
    OemSetFieldText(Working().wmText, text);
    Call(CPSUICB_REASON_SEL_CHANGED, &Item(1));
    EXPECT_EQ(Item(0).Sel, text[0] == u'D' ? 0 : 1) << KvToUtf8(text);
  }
}

// Revert reselects what the sheet saved; with nothing changed it answers 0.
TEST_F(ItemCallbackTest, RevertReselectsTheSavedSelections) {
  Open({Feature("Economode", DMPUB_NONE, {"False", "True"}),
        Feature("OutputBin", DMPUB_NONE, {"Upper", "Rear"}, 1)});
  fSheet.SaveRevertableSelections();
  EXPECT_EQ(Call(CPSUICB_REASON_ITEMS_REVERTED), CPSUICB_ACTION_NONE);
  Item(0).Sel = 1;
  Item(1).Sel = 0;
  fItems->TakeLog();
  EXPECT_EQ(Call(CPSUICB_REASON_ITEMS_REVERTED), CPSUICB_ACTION_OPTIF_CHANGED);
  EXPECT_EQ(Item(0).Sel, 0);
  EXPECT_EQ(Item(1).Sel, 1);
}

// PCL 3 hides the chosen driver item at option 1; an item of one option
// keeps its only selection.
TEST_F(ItemCallbackTest, ThePcl3RuleNeedsASecondOption) {
  for (int options : {2, 1}) {
    std::vector<std::string> names = {"Off", "On"};
    names.resize(static_cast<size_t>(options));
    // Spooled (LPT1:) and without "ColorMode": the second item without a
    // public id is the one.
    Open({Feature("", DMPUB_NONE, {"A", "B"}), Feature("", DMPUB_NONE, names)});
    std::u16string port = u"LPT1:";
    std::copy(port.begin(), port.end(), fContext.fPortName);
    fDriverDm.pdlType = PDL_PCL3;
    Working().pdlType = PDL_PCL3;
    Call(CPSUICB_REASON_SETACTIVE);
    EXPECT_EQ(Item(1).Sel, options == 2 ? 1 : 0) << options;
    EXPECT_EQ((Item(1).Flags & OPTIF_HIDE) != 0, options == 2) << options;
    EXPECT_EQ(Item(0).Sel, 0);
  }
}

// Without "ColorMode" the revert keeps the colour the public item had.
TEST_F(ItemCallbackTest, RevertKeepsTheColourWithoutAColourMode) {
  Open({Feature("", DMPUB_COLOR, {"Mono", "Color"}, 1)});
  fSheet.SaveRevertableSelections();
  Call(CPSUICB_REASON_ITEMS_REVERTED);
  EXPECT_EQ(Item(0).Sel, 1);
}

TEST_F(ItemCallbackTest, TheDeviceSheetsUpdateButtonFollowsAutoConfiguration) {
  Open({Feature("AutoConfiguration", DMPUB_NONE, {"Off", "On"}, 1)});
  OemDeviceUserData data{};
  data.rules = &fSheet;
  fItems->Param()->pOEMUserData = &data;
  CPSUICBPARAM cb{};
  cb.cbSize = sizeof cb;
  cb.Reason = CPSUICB_REASON_SEL_CHANGED;
  cb.pCurItem = &Item(0);
  Item(0).Flags = OPTIF_EXT_DISABLED;
  EXPECT_EQ(DeviceItemCallback(&cb, fItems->Param()), CPSUICB_ACTION_OPTIF_CHANGED);
  EXPECT_EQ(Item(0).Flags & (OPTIF_EXT_DISABLED | OPTIF_CHANGED), OPTIF_CHANGED);
  Item(0).Sel = 0;
  DeviceItemCallback(&cb, fItems->Param());
  EXPECT_TRUE(Item(0).Flags & OPTIF_EXT_DISABLED);
  // "Update Now" cannot reach a device here: no change.
  cb.Reason = CPSUICB_REASON_EXTPUSH;
  EXPECT_EQ(DeviceItemCallback(&cb, fItems->Param()), CPSUICB_ACTION_NONE);
}

}  // namespace

namespace {

// The common page as a window: every document callback leaves it without
// its buttons 1503 and 1504 and with OK and Cancel hidden; the first item
// focus of the sheet appends the driver's version to the sheet's title,
// and a title that holds it already is left alone.
TEST_F(ItemCallbackTest, TheCommonPageLosesItsButtonsAndItsTitleGainsTheVersionOnce) {
  Open({Feature("KVVersionString", DMPUB_NONE, {"Current"})});
  fItems->Items()[0].pOptType->pOptParam[0].pData = const_cast<LPWSTR>(u"1.1.2");
  std::function<LONG(UINT)> notify = [](UINT) { return 0; };
  HWND page = kvwin::CreateOptionItemPage(u"Office Document Properties", &notify);
  ASSERT_NE(page, nullptr);
  HWND sheet = GetParent(page);
  const auto title = [sheet] {
    WCHAR text[257] = {};
    GetWindowTextW(sheet, text, 256);
    return std::u16string(text);
  };
  const auto call = [&](WORD reason) {
    CPSUICBPARAM cb{};
    cb.cbSize = sizeof cb;
    cb.Reason = reason;
    cb.hDlg = page;
    return DocumentItemCallback(&cb, fItems->Param());
  };
  EXPECT_NE(GetDlgItem(page, 1503), nullptr);
  call(CPSUICB_REASON_KILLACTIVE);
  EXPECT_EQ(GetDlgItem(page, 1503), nullptr);
  EXPECT_EQ(GetDlgItem(page, 1504), nullptr);
  for (int id : {1, 2}) {
    HWND control = GetDlgItem(page, id);
    ASSERT_NE(control, nullptr) << id;
    EXPECT_FALSE(IsWindowVisible(control)) << id;
    EXPECT_FALSE(IsWindowEnabled(control)) << id;
  }
  EXPECT_EQ(title(), u"Office Document Properties");
  call(CPSUICB_REASON_OPTITEM_SETFOCUS);
  call(CPSUICB_REASON_OPTITEM_SETFOCUS);
  EXPECT_EQ(title(), u"Office Document Properties (1.1.2)");
  fSheet.sheetTitleMarked = 0;  // a new sheet's rules on the same window
  call(CPSUICB_REASON_OPTITEM_SETFOCUS);
  EXPECT_EQ(title(), u"Office Document Properties (1.1.2)");
  kvwin::DestroyOptionItemPage(page);
  EXPECT_FALSE(IsWindow(sheet));
}

}  // namespace
