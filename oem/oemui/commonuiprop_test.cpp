// The plug-in's answers to the driver's sheet-building calls: the item
// counts, the document items, the device mode brought up to date with the
// printer, and the custom range.
#include "oem/oemui/commonuiprop.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "oem/oemui/oemui.h"
#include "oem/oemui/optitems.h"
#include "oem/oemui/testitems.h"
#include "oem/oemui/watermarkeditor.h"
#include "oem/shared/oemhelper.h"
#include "platform/spool/winspool.h"
#include "platform/unidrv/uniitems.h"
#include "platform/win32/base/privateheap.h"
#include "platform/win32/base/wstr.h"
#include "testing/testmachine.h"

namespace {

class CommonUiPropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KvDriverExtra extra;
    extra.fHelpFile = u"C:\\drivers\\3\\unidrv.hlp";
    extra.fDependentFiles = {u"kvoemui.dll", u"kvcorvid.hlp"};
    fPrinter = OpenOfficePrinter(extra);
    ASSERT_NE(fPrinter, nullptr);
    fHeap = HeapCreate(0, 0, 0);
    fDm.pdlType = INVALID_PDL;
    fDm.printQualityGroup = -1;
    fPublic.dmOrientation = 2;
  }
  void TearDown() override {
    fItems.reset();
    HeapDestroy(fHeap);
    ClosePrinter(fPrinter);
  }
  // The driver's record of a sheet over `features`, as the driver makes it.
  OEMCUIPPARAM* Sheet(std::vector<KvUniFeature> features, std::vector<KvUniSetting> settings = {}) {
    fItems = std::make_unique<KvUniItems>(std::move(features), std::vector<KvUniConstraint>{},
                                          std::move(settings));
    OEMCUIPPARAM* p = fItems->Param();
    p->hPrinter = fPrinter;
    p->pPrinterName = const_cast<LPWSTR>(u"Office");
    p->hOEMHeap = fHeap;
    p->pPublicDM = &fPublic;
    p->pOEMDM = &fDm;
    return p;
  }
  // Both calls: the count, then the fill with a buffer of that many items.
  BOOL Open(DWORD mode, OEMCUIPPARAM* p) {
    if (fUi.CommonUIProp(mode, p) != S_OK) return FALSE;
    fOemItems.assign(std::max<DWORD>(p->cOEMOptItems, 1), OPTITEM{});
    p->pOEMOptItems = fOemItems.data();
    return fUi.CommonUIProp(mode, p) == S_OK;
  }
  void SetDword(const char16_t* name, DWORD value) {
    std::u16string copy = name;
    SetPrinterDataW(fPrinter, copy.data(), REG_DWORD, reinterpret_cast<BYTE*>(&value), 4);
  }
  DWORD ReadDword(const char16_t* name) {
    std::u16string copy = name;
    DWORD type = 0, value = 0, needed = 0;
    GetPrinterDataW(fPrinter, copy.data(), &type, reinterpret_cast<BYTE*>(&value), 4, &needed);
    return value;
  }

  KvFreshMachine fMachine;
  HANDLE fPrinter = nullptr;
  HANDLE fHeap = nullptr;
  COemUI fUi;
  std::unique_ptr<KvUniItems> fItems;
  std::vector<OPTITEM> fOemItems;
  OemPrivateDevmode fDm{};
  DEVMODEW fPublic{};
};

TEST_F(CommonUiPropTest, TheCountCallsAnswerThreeAndNoneAndChangeNoDeviceMode) {
  OEMCUIPPARAM* p = Sheet({Feature("KVPDLType", DMPUB_NONE, {"INVALID_PDL", "PDL_PCL5"}, 1)});
  const OemPrivateDevmode before = fDm;
  EXPECT_EQ(fUi.CommonUIProp(OEMCUIP_DOCPROP, p), S_OK);
  EXPECT_EQ(p->cOEMOptItems, 3u);
  EXPECT_EQ(fUi.CommonUIProp(OEMCUIP_PRNPROP, p), S_OK);
  EXPECT_EQ(p->cOEMOptItems, 0u);
  EXPECT_EQ(std::memcmp(&before, &fDm, sizeof fDm), 0);
  EXPECT_EQ(fUi.CommonUIProp(3, p), E_FAIL);
  EXPECT_EQ(fUi.CommonUIProp(OEMCUIP_DOCPROP, nullptr), E_FAIL);
}

// Without a page-order item the tree holds the header and the orientation
// item; without the string library their names are the English ones.
TEST_F(CommonUiPropTest, TheDocumentItemsShareTheDriversOptionTypes) {
  for (bool pageOrder : {true, false}) {
    std::vector<KvUniFeature> f = {Feature("", DMPUB_ORIENTATION, {"PORTRAIT", "LANDSCAPE"})};
    if (pageOrder) f.push_back(Feature("", 17, {"FrontToBack", "BackToFront"}, 1));
    OEMCUIPPARAM* p = Sheet(f);
    ASSERT_TRUE(Open(OEMCUIP_DOCPROP, p));
    const OPTITEM* items = p->pOEMOptItems;
    EXPECT_EQ(KvWide(items[0].pName), u"Layout Options");
    EXPECT_EQ(items[0].Level, 1);
    EXPECT_EQ(items[0].HelpIndex, 15251u);
    EXPECT_EQ(items[0].pOptType, nullptr);
    EXPECT_EQ(KvWide(items[1].pName), u"Orientation");
    EXPECT_EQ(items[1].DMPubID, 103);
    EXPECT_EQ(items[1].Sel, 1);                   // landscape in the public device mode
    EXPECT_EQ(items[1].Flags, OPTIF_HAS_POIEXT);  // the driver item's, shown
    ASSERT_EQ(items[1].pOptType, fItems->Items()[0].pOptType);
    EXPECT_EQ(KvWide(items[1].pOptType->pOptParam[1].pData), u"Landscape");
    EXPECT_TRUE(fItems->Items()[0].Flags & OPTIF_HIDE);
    // The help file is the first ".HLP" dependent file, upper-cased.
    ASSERT_NE(items[1].pOIExt, nullptr);
    EXPECT_EQ(KvWide(items[1].pOIExt->pHelpFile), u"KVCORVID.HLP");
    if (pageOrder) {
      EXPECT_EQ(items[2].DMPubID, 104);
      EXPECT_EQ(items[2].Sel, 1);
      EXPECT_EQ(KvWide(items[2].pOptType->pOptParam[0].pData), u"Front to Back");
    } else {
      EXPECT_EQ(items[2].cbSize, 0) << "the third item stays empty";
    }
    // The Quick Set manager holds the record and the working device mode.
    EXPECT_EQ(fUi.QuickSets().sheetParam, p);
    EXPECT_EQ(fUi.QuickSets().workingDevmode.orientation,
              fUi.FeatureRules().workingDevmode.orientation);
    const auto* data = static_cast<const OemUserData*>(p->pOEMUserData);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->workingDevmode, &fUi.FeatureRules().workingDevmode);
    EXPECT_EQ(data->ui, &fUi);
  }
}

// A driver orientation item of one option: the plug-in's item stays on it
// even for a landscape device mode, and copying it back keeps the driver's
// selection within its options.
TEST_F(CommonUiPropTest, AnOrientationOfOneOptionKeepsItsOnlySelection) {
  OEMCUIPPARAM* p = Sheet({Feature("", DMPUB_ORIENTATION, {"PORTRAIT"})});
  ASSERT_TRUE(Open(OEMCUIP_DOCPROP, p));
  EXPECT_EQ(p->pOEMOptItems[1].Sel, 0);
  p->pOEMOptItems[1].Sel = 1;  // as a stray click would leave it
  CFeatureRules& rules = fUi.FeatureRules();
  rules.CopyOemOrderAndOrientationItems();
  EXPECT_EQ(fItems->Items()[0].Sel, 0);
}

// A PostScript printer that combines media types and input bins: an
// application on automatic selection with another media type than the
// remembered one gets the saved source back.
TEST_F(CommonUiPropTest, CombinedMediaTracksTheOtherPagesSource) {
  struct Case {
    const char* language;
    short source;
    DWORD mediaType;
    DWORD expectedSource;
    DWORD expectedSaved;
  };
  const Case cases[] = {{"PDL_PS", 15, 262, 258, 0},
                        {"PDL_PS", 15, 261, 15, 258},  // the remembered media type
                        {"PDL_PS", 4, 262, 4, 258},
                        {"PDL_PCL6", 15, 262, 15, 258}};
  SetDword(u"CombinedMediaStatus", 1);
  SetDword(u"KVMediaCount", 3);
  for (const Case& c : cases) {
    fDm = {};
    fDm.pdlType = INVALID_PDL;
    fDm.rememberedMediaType = 261;
    fDm.otherPagesMediaType = 262;
    fDm.savedSource = 258;
    fPublic.dmDefaultSource = c.source;
    fPublic.dmMediaType = c.mediaType;
    OEMCUIPPARAM* p =
        Sheet({Feature("KVPDLType", DMPUB_NONE, {"INVALID_PDL", "PDL_PCL5", "PDL_PCL6", "PDL_PS"},
                       std::string(c.language) == "PDL_PS" ? 3 : 2)});
    ASSERT_TRUE(Open(OEMCUIP_DOCPROP, p));
    EXPECT_EQ(fDm.otherPagesSource, c.expectedSource) << c.language << " " << c.mediaType;
    EXPECT_EQ(fDm.savedSource, c.expectedSaved) << c.language << " " << c.mediaType;
    EXPECT_EQ(fDm.otherPagesMediaType, c.mediaType);
  }
}

TEST_F(CommonUiPropTest, ReportingQualityToTheApplicationReachesBothSheets) {
  // The device sheet writes the value only to switch it on.
  for (const char* value : {"False", "TRUE"}) {
    fDm.appResolutionOverride = 7;
    OEMCUIPPARAM* p = Sheet({}, {{"KVReportPQToApplication", value}});
    ASSERT_TRUE(Open(OEMCUIP_DOCPROP, p));
    EXPECT_EQ(fDm.appResolutionOverride, value[0] == 'T' ? 1u : 0u);
    ASSERT_TRUE(Open(OEMCUIP_PRNPROP, Sheet({}, {{"KVReportPQToApplication", value}})));
    EXPECT_EQ(ReadDword(u"ReportPQToApplication"), value[0] == 'T' ? 1u : 0u);
    EXPECT_NE(fItems->Param()->pOEMUserData, nullptr);
  }
}

// The document sheet reads the manual-feed and manual-duplex facts into
// the device mode before its items are built; the device sheet disables
// the cartridge item when the device tells no usable pen status.
TEST_F(CommonUiPropTest, TheSheetsReadTheDriversManualFeedAndCartridgeFacts) {
  fDm.manualFeedFaceUp = 0;
  fDm.manualDuplexAvailable = 7;
  fDm.manualFeedBin = fDm.tray1Bin = 77;
  ASSERT_TRUE(Open(OEMCUIP_DOCPROP, Sheet({Feature("InputBin", DMPUB_DEFSOURCE, {"Auto", "Tray1"})},
                                          {{"KVManualFeedOrientation", "FACEUP"}})));
  EXPECT_EQ(fDm.manualFeedFaceUp, 1u);
  EXPECT_LE(fDm.manualDuplexAvailable, 1u);
  EXPECT_NE(fDm.manualFeedBin, 77u);
  EXPECT_NE(fDm.tray1Bin, 77u);

  OEMCUIPPARAM* p = Sheet({Feature("KVConfigureCartridge", DMPUB_NONE, {"Off", "On"})});
  ASSERT_TRUE(Open(OEMCUIP_PRNPROP, p));
  OPTITEM* cartridge = nullptr;
  ASSERT_EQ(FindOptItemByKeyword(p, u"KVConfigureCartridge", &cartridge), kOptionDone);
  EXPECT_NE(cartridge->Flags & OPTIF_DISABLED, 0u);
}

// The install pass seeds the pool with the none entry and the three
// built-in watermarks at the English sizes, and removes the older values.
TEST_F(CommonUiPropTest, TheInstallPassSeedsTheWatermarkPool) {
  SetDword(u"InstallationComplete", 1);
  SetDword(u"KVWMREGDATA", 2);
  SetDword(u"KVWATERMARKDATA0", 7);
  SetDword(u"KVWATERMARKDATA1", 7);
  ASSERT_TRUE(Open(OEMCUIP_DOCPROP, Sheet({})));
  const struct {
    const char16_t* name;
    DWORD size;
    BYTE style;
  } expected[] = {
      {u" [none]", 80, 0}, {u"Confidential", 90, 1}, {u"Draft", 220, 1}, {u"SAMPLE", 140, 1}};
  const OemHelper helper;
  for (int slot = 0; slot < 4; ++slot) {
    const std::u16string value = u"WatermarkPool:" + KvFromUtf8(std::to_string(slot));
    DWORD type = 0, needed = 0;
    std::vector<BYTE> record(2000);
    ASSERT_EQ(GetPrinterDataExW(fPrinter, u"KVPresetRoot\\WatermarkPoolData", value.c_str(), &type,
                                record.data(), 2000, &needed),
              0u);
    ASSERT_EQ(needed, 1568u);
    const BYTE* cursor = record.data();
    const BYTE* end = record.data() + needed;
    std::u16string name, text, font;
    ASSERT_TRUE(helper.BlobReadWideString(&cursor, end, &name));
    ASSERT_TRUE(helper.BlobReadWideString(&cursor, end, &text));
    ASSERT_TRUE(helper.BlobReadWideString(&cursor, end, &font));
    EXPECT_EQ(name, expected[slot].name);
    EXPECT_EQ(text, expected[slot].name);
    EXPECT_FALSE(font.empty());
    EXPECT_EQ(helper.BlobReadDword(&cursor), 52u) << slot;  // angle
    EXPECT_EQ(helper.BlobReadDword(&cursor), expected[slot].size) << slot;
    EXPECT_EQ(cursor[0], 0);  // diagonal
    EXPECT_EQ(cursor[1], 1);  // very light
    EXPECT_EQ(cursor[2], expected[slot].style);
  }
  for (const char16_t* old : {u"KVWMREGDATA", u"KVWATERMARKDATA0", u"KVWATERMARKDATA1"}) {
    std::u16string name = old;
    DWORD type = 0, needed = 0;
    EXPECT_EQ(GetPrinterDataW(fPrinter, name.data(), &type, nullptr, 0, &needed),
              ERROR_FILE_NOT_FOUND)
        << KvToUtf8(name);
  }
}

TEST_F(CommonUiPropTest, TheCustomRangeIsTwoNumbers) {
  struct Case {
    const char16_t* text;  // null: no value
    DWORD status;
    LONG width, height;
  };
  const Case cases[] = {{u"8500_14000", 0, 8500, 14000},
                        {u"8500", 0, 8500, -1},
                        {u"abc_12", 0, 0, 12},
                        {u"", 0, 0, -1},
                        {nullptr, ERROR_FILE_NOT_FOUND, -1, -1}};
  for (const Case& c : cases) {
    std::u16string name = u"CustomRange";
    if (c.text) {
      const std::u16string text = c.text;
      SetPrinterDataW(fPrinter, name.data(), REG_SZ,
                      reinterpret_cast<BYTE*>(const_cast<char16_t*>(text.c_str())),
                      static_cast<DWORD>(text.size() * 2));  // no terminating zero
    } else {
      DeletePrinterDataW(fPrinter, name.data());
    }
    LONG width = -1, height = -1;
    EXPECT_EQ(ReadCustomRange(fPrinter, &width, &height), c.status);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
  }
}

}  // namespace

// Before the pages are made, the document sheet tells the Effects page its
// scaling mode (fit to paper, a percentage, or neither) and, where posters
// can be printed, the Finishing page whether they are on and which kind.
TEST_F(CommonUiPropTest, TheSheetHandsThePagesTheirScalingModeAndPosterState) {
  struct Case {
    DWORD fit, percent;
    int mode;
  };
  for (const Case& c : {Case{0, 100, 0}, Case{1, 50, 1}, Case{0, 50, 2}, Case{2, 100, 0}}) {
    fDm.fitToOtherSize = c.fit;
    fDm.scalePercent = c.percent;
    ASSERT_TRUE(Open(OEMCUIP_DOCPROP, Sheet({})));
    EXPECT_EQ(fUi.EffectsPage().resizeMode, c.mode) << c.fit << " " << c.percent;
  }
  EXPECT_FALSE(fUi.FinishingPage().fPoster);
  fDm.printPathLevel = 3;
  OEMCUIPPARAM* p = Sheet(
      {Feature("KVPosterPrintingOption", DMPUB_NONE, {"None", "TwoByTwo", "ThreeByThree"}, 2)},
      {{"KVPosterPrinting", "TRUE"}, {"KVPosterPrintingOption", "ThreeByThree"}});
  ASSERT_TRUE(Open(OEMCUIP_DOCPROP, p));
  EXPECT_TRUE(fUi.FinishingPage().fPoster);
  EXPECT_EQ(fUi.FinishingPage().fPosterKind, OemHelper().PosterOptionCode(2));
}

// A sheet whose handle cannot write the printer's data opens the printer
// again; then the device mode's watermark is refreshed from the pool by
// its name, and a name the pool lost falls back to the none entry.
TEST_F(CommonUiPropTest, AReopenedSheetRefreshesTheWatermarkFromThePool) {
  WatermarkEntry none;
  none.name = none.text = u" [none]";
  none.font = u"Arial";
  none.angle = 52;
  none.size = 80;
  none.shade = 1;
  WatermarkEntry secret;
  secret.name = u"Secret";
  secret.text = u"Top Secret";
  secret.font = u"Courier New";
  secret.angle = 30;
  secret.size = 77;
  secret.direction = 2;
  secret.shade = 3;
  secret.style = 5;
  secret.colour = 0x3456;  // the pool keeps 16 bits
  int slot = 0;
  for (const WatermarkEntry* e : {&none, &secret}) {
    const std::vector<BYTE> record = CWatermarkEditor::PackEntry(*e);
    const std::u16string value = u"WatermarkPool:" + KvFromUtf8(std::to_string(slot++));
    ASSERT_EQ(SetPrinterDataExW(fPrinter, kWatermarkPoolKey, value.c_str(), REG_BINARY,
                                record.data(), static_cast<DWORD>(record.size())),
              ERROR_SUCCESS);
  }
  const struct Case {
    bool reopened;
    const char16_t* name;
    const char16_t* wantName;
    const char16_t* text;
    DWORD angle, size, direction, shade, style, colour, selected;
  } cases[] = {
      {true, u"Secret", u"Secret", u"Top Secret", 30, 77, 2, 3, 5, 0x3456, 1},
      {true, u"Gone", u" [none]", u" [none]", 52, 80, 0, 1, 0, 0, 0},
      // The sheet's own handle could write: the device mode stays.
      {false, u"Secret", u"Secret", u"stale", 45, 60, 1, 2, 4, 0x654321, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(KvToUtf8(c.name) + (c.reopened ? " reopened" : " own handle"));
    fDm = OemPrivateDevmode{};
    fDm.dwSize = kOemDevmodeSize;
    fDm.dwSignature = kOemSignature;
    fDm.dwVersion = kOemVersion;
    fDm.pdlType = INVALID_PDL;
    fDm.printQualityGroup = -1;
    OemSetFieldText(fDm.wmName, c.name);
    OemSetFieldText(fDm.wmText, u"stale");
    fDm.wmAngle = 45;
    fDm.wmFontSize = 60;
    fDm.wmDirection = 1;
    fDm.wmShadeLevel = 2;
    fDm.wmFontStyle = 4;
    fDm.wmColor = 0x654321;
    fDm.wmSelected = 1;
    HANDLE user = nullptr;
    PRINTER_DEFAULTSW use{nullptr, nullptr, PRINTER_ACCESS_USE};
    std::u16string name = u"Office";
    ASSERT_TRUE(OpenPrinterW(name.data(), &user, &use));
    OEMCUIPPARAM* p = Sheet({});
    if (c.reopened) p->hPrinter = user;
    ASSERT_TRUE(Open(OEMCUIP_DOCPROP, p));
    const OemPrivateDevmode& dm = fUi.FeatureRules().workingDevmode;
    EXPECT_EQ(OemFieldText(dm.wmName), c.wantName);
    EXPECT_EQ(OemFieldText(dm.wmText), c.text);
    EXPECT_EQ(dm.wmAngle, c.angle);
    EXPECT_EQ(dm.wmFontSize, c.size);
    EXPECT_EQ(dm.wmDirection, c.direction);
    EXPECT_EQ(dm.wmShadeLevel, c.shade);
    EXPECT_EQ(dm.wmFontStyle, c.style);
    EXPECT_EQ(dm.wmColor, c.colour);
    EXPECT_EQ(dm.wmSelected, c.selected);
    ClosePrinter(user);
  }
}
