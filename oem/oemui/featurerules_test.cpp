// The feature rules over the universal driver's items: the device-class
// fill of the private device mode, the job-retention readers, the pages'
// queries and the hiding of the replaced driver items.
#include "oem/oemui/featurerules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "oem/oemui/optitems.h"
#include "oem/oemui/testitems.h"
#include "platform/spool/winspool.h"
#include "platform/unidrv/unidrvui.h"
#include "platform/unidrv/uniitems.h"
#include "platform/win32/base/localheap.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/gdi/screen.h"
#include "platform/win32/gdi/screendraw.h"
#include "platform/win32/window/controls.h"
#include "testing/uiprinter.h"

// The plug-in module's resources, entered into the program's own module.
void RegisterOemUiResources();

namespace {

// Ties one feature rules object to a fake driver's items and a private device mode. The parameter
// block keeps a raw pointer to dm, so a Driver has to stay at the address where it was built; a
// copy or move would leave pOEMDM pointing at the old object's dm. The rules member comes last and
// is therefore destroyed first, while the items it points into still exist.
struct Driver {
  std::unique_ptr<KvUniItems> items;
  OemPrivateDevmode dm{};
  CFeatureRules rules;
  Driver(std::vector<KvUniFeature> features, std::vector<KvUniSetting> settings,
         std::vector<KvUniConstraint> constraints = {}) {
    items = std::make_unique<KvUniItems>(std::move(features), std::move(constraints),
                                         std::move(settings));
    items->Param()->pOEMDM = &dm;
    rules.sheetParam = items->Param();
    // Zero is a valid selection of the print-quality group, so -1 marks the field as unfilled.
    // With the zero from dm{} the fill would take it for a stored choice and keep it.
    dm.printQualityGroup = -1;
  }
};

// A PostScript printer with job retention on a partly usable hard disk.
Driver RetentionPrinter(const char* hardDisk) {
  // The keywords are read by position, so the order of the options within a feature is part of the
  // test data. The caller picks the disk keyword of "JRConstraints", which decides whether the two
  // lists after it are read.
  std::vector<KvUniFeature> f;
  // The first option is the current one and tells how far the disk is usable, the second tells
  // whether retention is constrained, and the third is a number as text: "64" becomes
  // memoryForRetention 64.
  f.push_back(Feature("JRConstraints", DMPUB_NONE, {hardDisk, "JRCJobRet", "64"}));
  // A list position becomes 1 for a real keyword and 0 for "Unknown". There are six options
  // against five marks in the device mode, so the last "JRHDOff" shows where reading stops.
  f.push_back(Feature("JRHDInstalled", DMPUB_NONE,
                      {"JRHDOff", "Unknown", "JRHDProof", "JRHDStore", "JRHDPrivate", "JRHDOff"}));
  f.push_back(Feature("JRHDNotInstalled", DMPUB_NONE, {"Unknown", "INVALID_JRCJROPT"}));
  f.push_back(Feature("OutputBin", DMPUB_NONE, {"Upper", "Lower"}));
  f.push_back(Feature("PrintQualityGroup", DMPUB_NONE, {"Draft", "Normal", "Best"}, 2));
  // "InstalledMemory" and "Memory" hold different amounts on purpose: the number that arrives in
  // the device mode, 128 or 16, shows which of the two settings was asked for.
  std::vector<KvUniSetting> s = {{"KVPrinterCode", "KVC7550"},  {"KVColorMode", "COLOR_MODE"},
                                 {"KVPDLType", "PDL_PS"},       {"KVMaxResolution", "PDM_1200DPI"},
                                 {"JobRetention", "Installed"}, {"PrinterHardDisk", "true"},
                                 {"InstalledMemory", "128MB"},  {"Memory", "16MB"}};
  return Driver(std::move(f), std::move(s));
}

// Checks after the test body that no block from the local heap is left. Objects local to a test
// are gone by then, so what the rules allocate has to be freed by their destructor or by the test.
// A derived fixture calls this TearDown after releasing its own things.
class FeatureRulesTest : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(KvLocalBlockCount(), 0u); }
};

// One call has to translate setting keywords into numeric codes, copy numbers and read the
// retention lists. The device mode starts zeroed apart from printQualityGroup, so the fields
// checked here count as unfilled.
TEST_F(FeatureRulesTest, DeviceClassFeaturesFillTheDeviceModeOnce) {
  Driver d = RetentionPrinter("JRCHDPartial");
  ASSERT_TRUE(d.rules.ReadDeviceClassOptions());
  EXPECT_EQ(d.dm.printerCode, 3u);
  EXPECT_EQ(d.dm.colorMode, 2u);
  EXPECT_EQ(d.dm.pdlType, static_cast<DWORD>(PDL_PS));
  // The language is kept in two places, the device mode and the rules object. Other methods look
  // at rules.pdlType to choose between the PostScript and the other feature names, so the two must
  // agree after the fill.
  EXPECT_EQ(d.rules.pdlType, static_cast<DWORD>(PDL_PS));
  EXPECT_EQ(d.dm.maxResolution, 4u);
  EXPECT_EQ(OemFieldText(d.dm.wmName), u" [none]");  // no string library
  EXPECT_EQ(OemFieldText(d.dm.wmText), u" [none]");
  EXPECT_EQ(d.dm.jobRetentionAvailable, 1u);
  EXPECT_EQ(d.dm.hardDiskConstraint, 1);
  EXPECT_EQ(d.dm.jobRetentionConstraint, 1u);
  EXPECT_EQ(d.dm.memoryForRetention, 64);
  const DWORD installed[5] = {1, 0, 1, 1, 1};  // the sixth position is not read
  // The feature has two options, "Unknown" and one other keyword, which gives 0 and 1; the three
  // positions past its end stay 0.
  const DWORD notInstalled[5] = {0, 1, 0, 0, 0};
  EXPECT_EQ(std::memcmp(d.dm.hdInstalledList, installed, sizeof installed), 0);
  EXPECT_EQ(std::memcmp(d.dm.hdNotInstalledList, notInstalled, sizeof notInstalled), 0);
  EXPECT_EQ(d.dm.hardDiskInstalled, 1u);
  EXPECT_EQ(d.dm.jobRetentionInstalled, 1u);
  EXPECT_EQ(d.dm.installedMemory, 128);  // PostScript reads "InstalledMemory"
  EXPECT_EQ(d.dm.hasOutputBin, 1u);
  // The index of the selected option, "Best", has replaced the -1 set by the Driver constructor.
  EXPECT_EQ(d.dm.printQualityGroup, 2);
  // The walks over the retention lists put every selection back.
  EXPECT_EQ(d.items->Current("JRConstraints"), "JRCHDPartial");
  // Reading an option's keyword selects that option for a moment, so a walk that did not restore
  // the selection would change the user's settings merely by looking at them.
  EXPECT_EQ(d.items->Current("JRHDInstalled"), "JRHDOff");
}

// Values already in the device mode win over the driver's settings. The stored PCL 6 language also
// replaces PDL_PS for the rest of the call, which is why the memory comes from the other setting,
// 16 and not 128.
TEST_F(FeatureRulesTest, FilledFieldsAndALaterLanguageStayAsTheyAre) {
  Driver d = RetentionPrinter("JRCHDPartial");
  d.dm.printerCode = 6;
  d.dm.pdlType = PDL_PCL6;
  d.dm.maxResolution = 2;
  // The driver's selection is 2, yet 0 has to survive, because -1 and not 0 means that the group
  // has not been filled.
  d.dm.printQualityGroup = 0;
  OemSetFieldText(d.dm.wmName, u"Mine");
  ASSERT_TRUE(d.rules.ReadDeviceClassOptions());
  EXPECT_EQ(d.dm.printerCode, 6u);
  EXPECT_EQ(d.dm.pdlType, static_cast<DWORD>(PDL_PCL6));
  EXPECT_EQ(d.rules.pdlType, static_cast<DWORD>(PDL_PCL6));
  EXPECT_EQ(OemFieldText(d.dm.wmName), u"Mine");  // only the first fill names it
  EXPECT_EQ(d.dm.maxResolution, 2u);
  EXPECT_EQ(d.dm.printQualityGroup, 0);
  EXPECT_EQ(d.dm.installedMemory, 16);  // not PostScript: "Memory"
}

TEST_F(FeatureRulesTest, AFullDiskReadsNoRetentionLists) {
  Driver d = RetentionPrinter("JRCHDFull");
  // The marks start at 7, a value the reader does not produce, so the zeros below prove that the
  // call clears both lists rather than leaving them alone.
  for (DWORD& mark : d.dm.hdInstalledList) mark = 7;
  ASSERT_TRUE(d.rules.ReadJobRetentionConstraints(&d.dm));
  // A full disk is coded 0 and a partly usable one 1, as in the first test. With 0 there is
  // nothing to look up per position, although the features carry the same lists.
  EXPECT_EQ(d.dm.hardDiskConstraint, 0);
  for (DWORD mark : d.dm.hdInstalledList) EXPECT_EQ(mark, 0u);
  for (DWORD mark : d.dm.hdNotInstalledList) EXPECT_EQ(mark, 0u);
}

// Separates two kinds of absence. A feature the driver lacks leaves its field alone and the fill
// still succeeds, while a missing sheet or private device mode makes the call return FALSE.
TEST_F(FeatureRulesTest, MissingFeaturesAndSheetsChangeNothing) {
  Driver d({Feature("Other", DMPUB_NONE, {"A"})}, {});
  d.dm.retentionMode = 3;
  d.dm.requirePin = 1;
  d.dm.hardDiskConstraint = 2;
  EXPECT_FALSE(d.rules.ReadJobRetentionConstraints(&d.dm));
  EXPECT_EQ(d.dm.hardDiskConstraint, 2);
  // Success although none of the expected settings exists. Without "JobRetention" the retention
  // fields are not touched either, so mode 3 survives here, in contrast to the second driver
  // below.
  ASSERT_TRUE(d.rules.ReadDeviceClassOptions());
  EXPECT_EQ(d.dm.jobRetentionAvailable, 0u);
  EXPECT_EQ(d.dm.retentionMode, 3u);
  EXPECT_EQ(d.dm.hasOutputBin, 0u);
  EXPECT_EQ(d.dm.pdlType, static_cast<DWORD>(INVALID_PDL));

  // Job retention without its constraints clears the mode and the PIN.
  Driver r({}, {{"JobRetention", "NotInstalled"}});
  r.dm.retentionMode = 2;
  r.dm.requirePin = 1;
  r.dm.jobRetentionInstalled = 1;
  ASSERT_TRUE(r.rules.ReadDeviceClassOptions());
  EXPECT_EQ(r.dm.jobRetentionAvailable, 1u);
  EXPECT_EQ(r.dm.retentionMode, 0u);
  EXPECT_EQ(r.dm.requirePin, 0u);
  EXPECT_EQ(r.dm.jobRetentionInstalled, 0u);

  // A default-constructed object has no sheet. Functions that report success return FALSE, and the
  // accessory query returns -1, the same answer as for an unknown accessory.
  CFeatureRules none;
  EXPECT_FALSE(none.ReadDeviceClassOptions());
  EXPECT_FALSE(none.ReadPdlType());
  EXPECT_EQ(none.GetOutputAccessory(), -1);
  // The sheet is still there but carries no private device mode, so there is nothing to fill and
  // the call is refused.
  r.items->Param()->pOEMDM = nullptr;
  EXPECT_FALSE(r.rules.ReadDeviceClassOptions());
}

// Each query turns a driver setting or an item's selection into a code of its own. The drivers are
// built anew per case because the settings are handed over at construction.
TEST_F(FeatureRulesTest, QueriesReadTheDriversSettings) {
  struct Case {
    const char* accessory;
    int code;
  };
  // Names match regardless of case, as "xbx7" gives 5. An empty or unknown value gives -1, which
  // keeps it apart from "None", a known accessory with code 1.
  for (const Case& c :
       {Case{"xbx7", 5}, Case{"None", 1}, Case{"XBX5S", 3}, Case{"XBX8", 4}, Case{"3000stapler", 6},
        Case{"MultiFunctionFinisher", 10}, Case{"", -1}, Case{"XBX9", -1}}) {
    Driver d({}, {{"AccessoryOutputBins", c.accessory}});
    EXPECT_EQ(d.rules.GetOutputAccessory(), c.code) << c.accessory;
  }
  // A value longer than the 256-byte buffer is not an accessory.
  Driver longer({}, {{"AccessoryOutputBins", std::string(300, 'X')}});
  EXPECT_EQ(longer.rules.GetOutputAccessory(), -1);

  // The accessory member holds the stapling keyword in this loop. Unlike the accessory query, an
  // unknown keyword such as "Saddle" gives 0, the same as "Default".
  for (const Case& c : {Case{"Default", 0}, Case{"1DIAGONAL", 8}, Case{"1parallel", 1},
                        Case{"2parallel", 2}, Case{"3parallel", 3}, Case{"6parallel", 6},
                        Case{"Custom", 7}, Case{"stitching", 9}, Case{"Saddle", 0}}) {
    // "StapleLocation" stays at "Custom", code 7, while "Stapling" varies. Switching the same
    // driver to PostScript must then give 7 whatever the first setting says; for "1DIAGONAL" the
    // answer goes from 8 to 7.
    Driver d({}, {{"Stapling", c.accessory}, {"StapleLocation", "Custom"}});
    EXPECT_EQ(d.rules.GetStapleLocation(), c.code) << c.accessory;
    d.rules.pdlType = PDL_PS;
    EXPECT_EQ(d.rules.GetStapleLocation(), 7) << "PostScript reads StapleLocation";
  }

  Driver d({Feature("Economode", DMPUB_NONE, {"Off", "On"}, 1),
            Feature("", DMPUB_COLOR, {"Gray", "Color"}, 0)},
           {{"ActualCustomRange", "215900_355600"}, {"ScaleFromLargePaper", "INSTALLED"}});
  EXPECT_EQ(d.rules.GetEconoModeState(), kEconoOtherOption);
  // The state follows the item's current selection at the time of the call, so changing Sel
  // directly is enough and no cached value has to be refreshed.
  d.items->Items()[0].Sel = 0;
  EXPECT_EQ(d.rules.GetEconoModeState(), kEconoFirstOption);
  d.rules.pdlType = PDL_PS;  // PostScript asks for "JCLEconomode"
  EXPECT_EQ(d.rules.GetEconoModeState(), kEconoNoItem);
  BOOL mono = FALSE;
  // The colour item has no keyword and is found by its public id. Its selection is 0, "Gray", so
  // the answer is monochrome; the return value only tells whether the item was found, as the last
  // check of this test shows.
  ASSERT_TRUE(d.rules.IsMonochromeSelected(&mono));  // the public colour item
  EXPECT_TRUE(mono);
  // The range is text of the form width_height in thousandths of a millimetre: "215900_355600" is
  // 215.9 by 355.6 mm. Starting from -1 shows that both numbers are written.
  LONG w = -1, h = -1;
  d.rules.GetActualCustomRange(&w, &h);
  EXPECT_EQ(w, 215900);
  EXPECT_EQ(h, 355600);
  EXPECT_TRUE(d.rules.IsScaleFromLargePaperInstalled());

  // Without the underscore the text is the width alone and the height becomes 0. A missing setting
  // differs: it leaves both variables as they were, so a caller has to initialize them.
  Driver partial({}, {{"ActualCustomRange", "100"}});
  partial.rules.GetActualCustomRange(&w, &h);
  EXPECT_EQ(w, 100);
  EXPECT_EQ(h, 0);
  Driver missing({}, {});
  missing.rules.GetActualCustomRange(&w, &h);
  EXPECT_EQ(w, 100);  // nothing written
  EXPECT_FALSE(missing.rules.IsScaleFromLargePaperInstalled());
  EXPECT_FALSE(missing.rules.IsMonochromeSelected(&mono));
}

// The log records the changes in the order they were made. Here that order is that of the rules,
// not of the item list: the print-quality item stands last but is hidden first.
TEST_F(FeatureRulesTest, HideDriverItemsHidesTheReplacedItemsInOrder) {
  std::vector<KvUniFeature> f;
  f.push_back(Feature("", 16, {"1", "2"}));
  f.push_back(Feature("KVSendPJLUsageCmd", DMPUB_NONE, {"On"}));
  f.push_back(Feature("", 12, {"Plain", "Glossy"}));
  f.push_back(Feature("Stapling", DMPUB_NONE, {"None"}));
  f.push_back(Feature("StapleLocation", DMPUB_NONE, {"None"}));
  f.push_back(Feature("", DMPUB_ORIENTATION, {"Portrait", "Landscape", "Rotated"}));
  f.push_back(Feature("PrintQuality", DMPUB_NONE, {"600"}));
  f.push_back(Feature("Keep", DMPUB_NONE, {"A"}));
  f.push_back(Feature("", DMPUB_PRINTQUALITY, {"600dpi"}));
  // The features are copied into a new driver per language, so flags set in the first pass cannot
  // make the second one succeed.
  for (bool postScript : {false, true}) {
    Driver d(f, {});
    // The first item starts disabled and changed to show that its flags are overwritten with
    // OPTIF_HIDE, not merely extended by it. It has no entry in the log, so it is hidden without
    // telling the driver.
    d.items->Items()[0].Flags = OPTIF_DISABLED | OPTIF_CHANGED;
    d.rules.pdlType = postScript ? PDL_PS : PDL_PCL6;
    d.rules.HideDriverItems();
    EXPECT_EQ(d.items->Items()[0].Flags, OPTIF_HIDE);
    EXPECT_EQ(d.rules.mediaTypeHidden, 1);
    const std::vector<std::string> pcl = {"public 5 0<-0 mode 1", "PrintQuality 0<-0 mode 1",
                                          "Stapling 0<-0 mode 1", "public 12 0<-0 mode 1",
                                          "KVSendPJLUsageCmd 0<-0 mode 1"};
    // PostScript hides "StapleLocation" in place of "Stapling" and also reports the orientation
    // item, public id 1, because one of that item's options gets hidden.
    const std::vector<std::string> ps = {
        "public 5 0<-0 mode 1", "PrintQuality 0<-0 mode 1", "StapleLocation 0<-0 mode 1",
        "public 1 0<-0 mode 1", "public 12 0<-0 mode 1",    "KVSendPJLUsageCmd 0<-0 mode 1"};
    EXPECT_EQ(d.items->TakeLog(), postScript ? ps : pcl);
    EXPECT_FALSE(d.items->Items()[7].Flags & OPTIF_HIDE);
    // The orientation item itself stays; under PostScript its third option, "Rotated", is hidden,
    // and with the other language it remains.
    EXPECT_EQ((d.items->Items()[5].pOptType->pOptParam[2].Flags & OPTPF_HIDE) != 0, postScript);
  }
}

// The feature names carry the structure: in "KVTintwise_P_C" the P is the group and the C a
// setting in it. The result is a flat linked list in display order, a group record of kind 1, then
// per setting a record of kind 2 followed by its choices of kind 3.
TEST_F(FeatureRulesTest, TintwiseItemsBecomeGroupsSettingsAndChoices) {
  std::vector<KvUniFeature> f;
  f.push_back(Feature("KVTintwise", DMPUB_NONE, {"Manual", "Automatic"}));
  // The first three options are parameters, not choices. "x_1_2" gives numberA 2, "y_3" gives
  // numberB 3 and "z_L" gives textC "L". Real choices start at index 3, so selection 4, "High", is
  // stored as value 4 - 3 = 1.
  f.push_back(Feature("KVTintwise_P_C", DMPUB_NONE, {"x_1_2", "y_3", "z_L", "Low", "High"}, 4));
  f.push_back(Feature("KVTintwise_P_H", DMPUB_NONE, {"a_5_6", "b_7", "c_M", "Only"}, 3));
  f.push_back(Feature("Other", DMPUB_NONE, {"A"}));
  Driver d(std::move(f), {});
  // The help index of the first item in the group turns up as numberB of the group record, the 40
  // in the first expected row.
  d.items->Items()[1].HelpIndex = 40;
  d.rules.BuildTintwiseList();
  struct Row {
    LONG kind, value;
    std::u16string name, choice;
    LONG a, b;
    std::u16string c;
  };
  std::vector<Row> rows;
  for (TintwiseRecord* r = d.rules.tintwiseHead; r; r = r->next)
    rows.push_back({r->kind, r->value, KvWide(r->name), KvWide(r->choiceText), r->numberA,
                    r->numberB, KvWide(r->textC)});
  // Both features share the group P, so it appears once. For H the selection 3 is the first real
  // choice and gives value 0. Groups and choices have no selection of their own and carry -1.
  const std::vector<Row> expected = {
      {1, -1, u"P", u"", 1, 40, u""},     {2, 1, u"C", u"", 2, 3, u"L"},
      {3, -1, u"Low", u"Low", 0, 0, u""}, {3, -1, u"High", u"High", 0, 0, u""},
      {2, 0, u"H", u"", 6, 7, u"M"},      {3, -1, u"Only", u"Only", 0, 0, u""}};
  ASSERT_EQ(rows.size(), expected.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].kind, expected[i].kind) << i;
    EXPECT_EQ(rows[i].value, expected[i].value) << i;
    EXPECT_EQ(rows[i].name, expected[i].name) << i;
    EXPECT_EQ(rows[i].choice, expected[i].choice) << i;
    EXPECT_EQ(rows[i].a, expected[i].a) << i;
    EXPECT_EQ(rows[i].b, expected[i].b) << i;
    EXPECT_EQ(rows[i].c, expected[i].c) << i;
  }
  // The bare "KVTintwise" item yields no record but is hidden along with the two that do, since
  // the list replaces all three on the page.
  for (int i : {0, 1, 2}) EXPECT_TRUE(d.items->Items()[i].Flags & OPTIF_HIDE) << i;
  EXPECT_FALSE(d.items->Items()[3].Flags & OPTIF_HIDE);
  EXPECT_EQ(d.items->Items()[1].Sel, 4);  // the walk put the selection back
  d.rules.BuildTintwiseList();            // once per sheet
  // The tail is the choice "Only" and the record before it the setting H, so the backward links
  // are set as well as the forward ones.
  EXPECT_EQ(d.rules.tintwiseTail->previous->kind, 2);
}

// Covers the methods a page calls to change or inspect items. The features are shared by the
// cases, and a fresh driver is made from them in each pass, so a selection set in one does not
// carry over.
TEST_F(FeatureRulesTest, ItemsThePagesChange) {
  std::vector<KvUniFeature> f;
  f.push_back(Feature("MailboxModes", DMPUB_NONE, {"Mailbox", "Stacker", "Separator"}, 2));
  f.push_back(Feature("KVAutoDuplexScaling", DMPUB_NONE, {"Off", "On"}, 1));
  f.push_back(Feature("PageSize", DMPUB_FORMNAME, {"Letter", "Legal", "Tabloid"}, 2));
  f.push_back(Feature("KVFourth", DMPUB_NONE, {"A", "B", "C", "D", "E"}, 3));
  struct Case {
    const char* accessory;
    bool startsDisabled;
    bool changes;
    DWORD flags;
    LONG selection;
  };
  // A changed item has to carry both flags besides its enabled or disabled state. An item already
  // in the right state gets neither.
  const DWORD told = OPTIF_CALLBACK | OPTIF_CHANGED;
  // With a mailbox accessory the item is enabled and keeps its selection 2; with "None" it is
  // disabled and falls back to 0. When the item already has the right state nothing happens:
  // "500Stacker" finds it disabled and leaves the selection at 2 instead of resetting it.
  for (const Case& c : {Case{"XBX5S", true, true, told, 2}, Case{"xbx8", false, false, 0, 2},
                        Case{"None", false, true, told | OPTIF_DISABLED, 0},
                        Case{"500Stacker", true, false, OPTIF_DISABLED, 2}}) {
    Driver d(f, {{"AccessoryOutputBins", c.accessory},
                 {"ScaleFromLargePaper", "Installed"},
                 {"ActualCustomRange", "300000_400000"}});
    OPTITEM& mailbox = d.items->Items()[0];
    mailbox.Flags = c.startsDisabled ? OPTIF_DISABLED : 0;
    EXPECT_EQ(d.rules.UpdateMailboxModes(), c.changes) << c.accessory;
    EXPECT_EQ(mailbox.Flags, c.flags) << c.accessory;
    EXPECT_EQ(mailbox.Sel, c.selection) << c.accessory;
    // Taking the log also empties it, so the next check sees just the entry of the duplex scaling
    // call.
    const std::vector<std::string> log = d.items->TakeLog();
    EXPECT_EQ(log.size(), c.changes ? 1u : 0u);
    if (!log.empty()) {
      EXPECT_EQ(log[0], "MailboxModes " + std::to_string(c.selection) + "<-2 mode 2");
    }

    ASSERT_EQ(d.rules.SetAutoDuplexScaling(0), kOptionDone);
    EXPECT_EQ(d.items->TakeLog(), (std::vector<std::string>{"KVAutoDuplexScaling 0<-1 mode 1"}));

    // Tabloid, 2794 by 4318 tenths of a millimetre, against 3000 by 4000.
    OemPoint sizes[3] = {{2159, 2794}, {2159, 3556}, {2794, 4318}};
    // The item's selection is used as an index into fPaperSizes, so both must list the papers in
    // the same order. The sizes are in tenths of a millimetre and the range in thousandths, which
    // turns 300000_400000 into 3000 by 4000.
    PrinterContext context;
    context.fPaperSizes = sizes;
    context.fPaperCount = 3;
    // Tabloid's width of 2794 fits but its height of 4318 exceeds 4000, and one side is enough to
    // make the paper too large. Legal, 2159 by 3556, fits on both sides.
    EXPECT_TRUE(d.rules.IsPaperTooLarge(&context));
    d.items->Items()[2].Sel = 1;
    EXPECT_FALSE(d.rules.IsPaperTooLarge(&context));

    // The selection is written through the devmode pointer of the rules, which the Driver
    // constructor leaves unset. "PageSize" has a public id and is not counted, so "KVFourth" is
    // the third item and its selection 3 is stored.
    d.rules.devmode = &d.dm;
    d.rules.ReadPsItemSelection();  // the third item without a public id
    EXPECT_EQ(d.dm.thirdItemSelection, 3u);
  }
}

// Adds a spooler printer for the rules that keep their results in printer data. Such tests pass
// fPrinter to the sheet themselves, as a Driver starts without a printer.
class FeatureRulesPrinterTest : public FeatureRulesTest {
 protected:
  void SetUp() override {
    kvtest::AddUiPrinter(u"Desk", u"C:\\drivers\\3\\unidrvui.dll", "");
    // Writing printer data needs administrative access to the printer; a handle opened with
    // default rights would serve for reading only.
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Desk"), &fPrinter, &all));
  }
  void TearDown() override {
    ClosePrinter(fPrinter);
    FeatureRulesTest::TearDown();
  }
  std::vector<BYTE> Data(const char16_t* key, const char16_t* name) {
    // The first call passes no buffer and asks for the size, the second fetches the data. A value
    // that does not exist gives an empty vector, which then fails the comparison in the test.
    DWORD type = 0, needed = 0;
    GetPrinterDataExW(fPrinter, key, name, &type, nullptr, 0, &needed);
    std::vector<BYTE> data(needed);
    GetPrinterDataExW(fPrinter, key, name, &type, data.data(), needed, &needed);
    return data;
  }
  HANDLE fPrinter = nullptr;
};

// Both methods write to the printer's data rather than to the device mode, so the results are read
// back through the spooler.
TEST_F(FeatureRulesPrinterTest, TheWatermarkPoolRecordAndTheCombinedMediaStatus) {
  Driver d({}, {{"CombineMediaTypesAndInputBins", "True"}});
  d.items->Param()->hPrinter = fPrinter;
  OemSetFieldText(d.dm.wmName, u"Draft");
  OemSetFieldText(d.dm.wmFont, u"Arial");
  d.dm.wmAngle = 52;
  d.dm.wmFontSize = 80;
  d.dm.wmDirection = 2;
  d.dm.wmShadeLevel = 1;
  d.dm.wmFontStyle = 3;
  d.dm.wmColor = 0x1234;
  d.rules.SaveWatermarkToPool(2);
  // The strings are packed one after another, not placed in fixed-width fields: "Draft" takes ten
  // bytes of UTF-16 and three zero bytes, 13 in all, so the angle starts at offset 3 * 13 = 39.
  // The text repeats the name although wmText was left empty. The watermark colour 0x1234 is the
  // middle one of three, stored low byte first.
  std::vector<BYTE> expected = {
      'D',  0,    'r',  0, 'a',  0,    'f', 0, 't',  0,    0,    0, 0,  // name
      'D',  0,    'r',  0, 'a',  0,    'f', 0, 't',  0,    0,    0, 0,  // text
      'A',  0,    'r',  0, 'i',  0,    'a', 0, 'l',  0,    0,    0, 0,  // font face
      52,   0,    0,    0,                                              // angle
      80,   0,    0,    0,                                              // size
      2,    1,    3,                                                    // direction, shade, style
      0xC0, 0xC0, 0xC0, 0, 0x34, 0x12, 0,   0, 0xC0, 0xC0, 0xC0, 0};
  // The stored record has a fixed size and its unused end is zero. The comparison covers these
  // bytes too, so leftovers from an uninitialized buffer would be noticed.
  expected.resize(1568);
  EXPECT_EQ(Data(u"KVPresetRoot\\WatermarkPoolData", u"WatermarkPool:2"), expected);

  d.rules.WriteCombinedMediaStatus();
  DWORD type = 0, value = 7, needed = 0;
  ASSERT_EQ(GetPrinterDataW(fPrinter, const_cast<LPWSTR>(u"CombinedMediaStatus"), &type,
                            reinterpret_cast<LPBYTE>(&value), sizeof value, &needed),
            0u);
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(value, 1u);
}

// The tray count comes from the printer's data, not from the items. The second half needs no
// printer and looks at help indexes, which the driver delivers disguised as options.
TEST_F(FeatureRulesPrinterTest, DeviceItemsOfATwoTrayPrinterAndHelpIndexes) {
  std::vector<KvUniFeature> f;
  f.push_back(Feature("Tray1", DMPUB_NONE, {"Letter"}));
  f.push_back(Feature("Tray2", DMPUB_NONE, {"A4"}));
  f.push_back(Feature("Tray3", DMPUB_NONE, {"Legal"}));
  f.push_back(Feature("ScaleFromLargePaper", DMPUB_NONE, {"NotInstalled", "Installed"}));
  f.push_back(Feature("KVDuplex", DMPUB_NONE, {"Off", "On", "HelpIndex"}));
  // The keyword marks the option as a help entry and its name carries the number, so
  // "HelpIndex_2041" gives help index 2041.
  f.back().fOptions[2].fName = u"HelpIndex_2041";
  for (DWORD trays : {1u, 3u}) {
    Driver d(f, {});
    d.items->Param()->hPrinter = fPrinter;
    ASSERT_EQ(SetPrinterDataW(fPrinter, const_cast<LPWSTR>(u"KVTrayCount"), REG_DWORD,
                              reinterpret_cast<LPBYTE>(&trays), sizeof trays),
              0u);
    d.rules.HideDeviceItems();
    // With a count of 1 the items at 0 and 1 are hidden and "Tray3" stays. With a count of 3 the
    // tray items are left alone, and just the scaling item is hidden.
    for (DWORD i = 0; i < 3; ++i)
      EXPECT_EQ((d.items->Items()[i].Flags & OPTIF_HIDE) != 0, trays <= 2 && i <= trays) << i;
    EXPECT_TRUE(d.items->Items()[3].Flags & OPTIF_HIDE);
    const std::vector<std::string> two = {"ScaleFromLargePaper 0<-0 mode 2", "Tray1 0<-0 mode 2",
                                          "Tray2 0<-0 mode 2"};
    EXPECT_EQ(d.items->TakeLog(), trays <= 2 ? two : std::vector<std::string>{two[0]});
  }

  Driver d(f, {});
  // One extension block is shared by the items that get a help index. They keep a pointer to it,
  // so it has to live as long as the items are in use.
  OIEXT extension{};
  d.rules.ApplyFeatureHelpIndexes(&extension, OEMCUIP_DOCPROP);
  OPTITEM& duplex = d.items->Items()[4];
  EXPECT_EQ(duplex.HelpIndex, 2041u);
  EXPECT_EQ(duplex.pOIExt, &extension);
  EXPECT_TRUE(duplex.Flags & OPTIF_HAS_POIEXT);
  // The entry has served its purpose once the number is read, and it must not be offered to the
  // user as a duplex setting.
  EXPECT_TRUE(duplex.pOptType->pOptParam[2].Flags & OPTPF_HIDE);
  // The block borrows the path held by the rules object and does not copy it, so the rules must
  // outlive the block.
  EXPECT_EQ(extension.pHelpFile, d.rules.helpFile);
  for (int i : {0, 1, 2, 3}) EXPECT_EQ(d.items->Items()[i].pOIExt, nullptr) << i;
}

// The caller owns the returned buffer and releases it with LocalFree; the fixture's block count
// would notice one that is left over.
TEST_F(FeatureRulesPrinterTest, FormsComeInANewBuffer) {
  DWORD count = 0;
  LPBYTE forms = EnumFormsAlloc(fPrinter, 1, &count);
  ASSERT_NE(forms, nullptr);
  ASSERT_GT(count, 0u);
  EXPECT_EQ(KvWide(reinterpret_cast<FORM_INFO_1W*>(forms)[0].pName), u"Letter");
  LocalFree(forms);
  // A stale count of 5 has to become 0 on failure, or a caller looping over the forms would read
  // through a null pointer.
  count = 5;
  EXPECT_EQ(EnumFormsAlloc(nullptr, 1, &count), nullptr);
  EXPECT_EQ(count, 0u);
}

TEST_F(FeatureRulesTest, TheDestructorFreesTheTintwiseList) {
  auto* rules = new CFeatureRules;
  EXPECT_EQ(rules->startPageIndex, -1);
  EXPECT_EQ(rules->selectionSnapshot[7], 1);
  for (int i = 0; i < 3; ++i) {
    // LPTR clears the record, so its next pointer is null without being set. The record must come
    // from the local heap because the destructor frees it there.
    auto* r = static_cast<TintwiseRecord*>(LocalAlloc(LPTR, sizeof(TintwiseRecord)));
    // The backward link is taken before the tail moves on, and the first record becomes the head
    // because there is no tail yet.
    r->previous = rules->tintwiseTail;
    (rules->tintwiseTail ? rules->tintwiseTail->next : rules->tintwiseHead) = r;
    rules->tintwiseTail = r;
  }
  // Three blocks exist while the rules own the list. That delete frees them is checked by the
  // fixture's TearDown, which expects a count of 0.
  EXPECT_EQ(KvLocalBlockCount(), 3u);
  delete rules;
}

// Connects the items with real controls of a dialog. The driver is a member and is still alive
// when the block count is checked, so its rules must hold no local blocks at the end of these
// tests.
class SyncFeatureControlTest : public FeatureRulesTest {
 protected:
  void SetUp() override {
    fDialog =
        CreateWindowExW(0, u"#32770", u"", WS_POPUP, 0, 0, 10, 10, nullptr, 0, nullptr, nullptr);
    fCombo = Child(u"ComboBox", CBS_DROPDOWNLIST);
    fCheck = Child(u"Button", BS_AUTOCHECKBOX);
    std::vector<KvUniFeature> f;
    // Two real options and one help entry. "KVShort" has one real option, which leaves no choice
    // to offer once its help entry is dropped.
    f.push_back(Feature("KVLpiSelection", DMPUB_NONE, {"Lpi85", "Lpi106", "HelpIndex_7"}, 1));
    f.push_back(Feature("KVShort", DMPUB_NONE, {"On", "HelpIndex"}));
    f.push_back(Feature("MediaType", 12, {"Plain", " ", "Glossy", "Heavy"}, 2));
    f.push_back(Feature("KVPoster", DMPUB_NONE, {"Off", "On"}, 0));
    // The keyword is set apart from the name because the option is to be recognised as a help
    // entry while its name carries the number.
    f[0].fOptions[2].fKeyword = "HelpIndex";
    f[2].fOptions[1].fName = u" ";
    // Choosing "On" for the poster item rules out "Heavy" paper. Tests switch this constraint on
    // with one selection, so the same item can be seen with and without a constrained option.
    fDriver = std::make_unique<Driver>(
        std::move(f), std::vector<KvUniSetting>{},
        std::vector<KvUniConstraint>{{"KVPoster", "On", "MediaType", "Heavy"}});
    fDriver->items->Items()[0].HelpIndex = 4711;
  }
  void TearDown() override {
    kvwin::ResetWindows();
    FeatureRulesTest::TearDown();
  }
  HWND Child(const char16_t* cls, DWORD style) {
    return CreateWindowExW(0, cls, u"", WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, fDialog, ++fId,
                           nullptr, nullptr);
  }
  std::vector<std::u16string> Entries() const {
    std::vector<std::u16string> out;
    const LRESULT n = SendMessageW(fCombo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
      // CB_GETLBTEXT is given no buffer size, so entries read here must stay shorter than 64
      // characters.
      WCHAR text[64] = {};
      SendMessageW(fCombo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      out.push_back(KvWide(text));
    }
    return out;
  }
  // An item is addressed either by its keyword with id 0 or by its public id with a null keyword.
  // The combo is the default control, and the check-box argument becomes true when fCheck is
  // passed.
  int Sync(DWORD id, LPCWSTR keyword, int action, HWND control = nullptr, LONG previous = 0) {
    return fDriver->rules.SyncFeatureControl(id, keyword, control ? control : fCombo, &fChanged,
                                             OEMCUIP_DOCPROP, action, control == fCheck, previous,
                                             &fHelp);
  }
  HWND fDialog = nullptr, fCombo = nullptr, fCheck = nullptr;
  uintptr_t fId = 100;
  std::unique_ptr<Driver> fDriver;
  LONG fChanged = 0, fHelp = 0;
};

TEST_F(SyncFeatureControlTest, FillLeavesOutHelpIndexHiddenAndBlankOptions) {
  EXPECT_EQ(Sync(0, u"KVLpiSelection", kSyncFill), kOptionDone);
  EXPECT_EQ(Entries(), (std::vector<std::u16string>{u"Lpi85", u"Lpi106"}));
  EXPECT_EQ(fDriver->items->Items()[0].Sel, 1) << "reading the keywords puts the selection back";
  // Just "On" would remain after the help entry is left out, so the control is hidden and the
  // caller learns this from a result of its own instead of kOptionDone.
  EXPECT_EQ(Sync(0, u"KVShort", kSyncFill), kSyncControlHidden);
  EXPECT_FALSE(IsWindowVisible(fCombo));
  // The public media-type item leaves out the blank name, but not on a
  // refill, which leaves out the constrained options instead.
  EXPECT_EQ(Sync(12, nullptr, kSyncFill), kOptionDone);
  EXPECT_EQ(Entries(), (std::vector<std::u16string>{u"Plain", u"Glossy", u"Heavy"}));
  ASSERT_EQ(SelectFeatureOption(fDriver->items->Param(), u"KVPoster", 1, OEMCUIP_DOCPROP),
            kOptionDone);  // rules out "Heavy"
  // "Plain" is hidden and "Heavy" is constrained by now, so the refill has two different reasons
  // to leave an option out. The blank name appears again because that filter belongs to the first
  // fill.
  fDriver->items->Items()[2].pOptType->pOptParam[0].Flags |= OPTPF_HIDE;
  EXPECT_EQ(Sync(12, nullptr, kSyncRefill), kOptionDone);
  EXPECT_EQ(Entries(), (std::vector<std::u16string>{u" ", u"Glossy"}));
}

// Combo positions and option indexes differ here: the blank option 1 is left out, so the entries
// 0, 1 and 2 stand for the options 0, 2 and 3. The actions have to translate between the two in
// both directions.
TEST_F(SyncFeatureControlTest, ShowApplyCompareAndHelp) {
  ASSERT_EQ(Sync(12, nullptr, kSyncFill), kOptionDone);
  EXPECT_EQ(Sync(12, nullptr, kSyncShow), kOptionDone);
  EXPECT_EQ(SendMessageW(fCombo, CB_GETCURSEL, 0, 0), 1);  // "Glossy"
  // The current option not in the combo: the first usable option's index.
  fDriver->items->Items()[2].Sel = 1;
  // The warning flag marks "Plain" as constrained, so the search for a usable option skips it and
  // reaches "Glossy", entry 1. The distinct result tells the caller that the control no longer
  // shows the item's real selection.
  fDriver->items->Items()[2].pOptType->pOptParam[0].Flags |= OPTPF_OVERLAY_WARNING_ICON;
  EXPECT_EQ(Sync(12, nullptr, kSyncShow), kSyncShownAnother);
  EXPECT_EQ(SendMessageW(fCombo, CB_GETCURSEL, 0, 0), 1);

  SendMessageW(fCombo, CB_SETCURSEL, 2, 0);  // "Heavy", option 3
  // The last argument is the option index to compare with, not the combo position. Entry 2 is
  // option 3, so a previous value of 3 means no change and 2 means a change.
  EXPECT_EQ(Sync(12, nullptr, kSyncCompare, nullptr, 3), kOptionDone);
  EXPECT_EQ(fChanged, 0);
  EXPECT_EQ(Sync(12, nullptr, kSyncCompare, nullptr, 2), kOptionDone);
  EXPECT_EQ(fChanged, 1);
  fDriver->items->TakeLog();
  EXPECT_EQ(Sync(12, nullptr, kSyncApply), kOptionDone);
  EXPECT_EQ(fDriver->items->Current("MediaType"), "Heavy");
  EXPECT_EQ(fDriver->items->TakeLog(), (std::vector<std::string>{"MediaType 3<-1 mode 1"}));
  // An empty combo has no current entry, so there is no option to apply or compare. The changed
  // flag, 1 from the comparison above, must not stay set.
  SendMessageW(fCombo, CB_RESETCONTENT, 0, 0);
  EXPECT_EQ(Sync(12, nullptr, kSyncApply), kSyncNoEntry);
  EXPECT_EQ(Sync(12, nullptr, kSyncCompare), kSyncNoEntry);
  EXPECT_EQ(fChanged, 0);

  // A check box: checked when the selection is not 0, applied as 0 or 1.
  EXPECT_EQ(Sync(0, u"KVPoster", kSyncShow, fCheck), kOptionDone);
  EXPECT_EQ(SendMessageW(fCheck, BM_GETCHECK, 0, 0), 0);
  SendMessageW(fCheck, BM_SETCHECK, BST_CHECKED, 0);
  EXPECT_EQ(Sync(0, u"KVPoster", kSyncApply, fCheck), kOptionDone);
  EXPECT_EQ(fDriver->items->Current("KVPoster"), "On");

  // Help reads the item's help index into fHelp and leaves the item itself alone; 4711 is the
  // number set by the fixture.
  EXPECT_EQ(Sync(0, u"KVLpiSelection", kSyncHelp), kOptionDone);
  EXPECT_EQ(fHelp, 4711);
  EXPECT_EQ(Sync(0, u"KVLpiSelection", kSyncHide), kOptionDone);
  EXPECT_TRUE(fDriver->items->Items()[0].Flags & OPTIF_HIDE);
}

// Pixels of a drawn entry: the colours in the rectangle's columns [x0, x1).
struct Drawn {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(nullptr, 200, 40);
  Drawn() { SelectObject(dc, bitmap); }
  // The bitmap is still selected into the device context, and GDI does not delete a selected
  // bitmap, so the context has to go first.
  ~Drawn() {
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  // The upper bounds are exclusive. The default rows 0 to 35 are those of the entry's rectangle;
  // the bitmap is four rows higher.
  int Count(COLORREF colour, int x0, int x1, int y0 = 0, int y1 = 36) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += GetPixel(dc, x, y) == colour;
    return n;
  }
};

// A combo entry is drawn on its background with its text from x = 16 (two
// dialog base units and 12 pixels), and the stop icon at its top-left
// corner when a constraint rules its option out; the paper-source item
// never shows it, and an entry without an option draws nothing.
TEST_F(SyncFeatureControlTest, AConstrainedEntryIsDrawnWithTheStopIcon) {
  // The icon is loaded by the CFeatureRules constructor, so the resources must be registered
  // before the object is created. The fixture's own rules were built earlier, which is why this
  // test uses a second object on the same sheet.
  RegisterOemUiResources();
  CFeatureRules rules;  // loads the icon from the module
  rules.sheetParam = fDriver->items->Param();
  ASSERT_EQ(Sync(12, nullptr, kSyncFill), kOptionDone);  // Plain, Glossy, Heavy
  ASSERT_EQ(SelectFeatureOption(fDriver->items->Param(), u"KVPoster", 1, OEMCUIP_DOCPROP),
            kOptionDone);  // rules out "Heavy"
  // A COLORREF holds blue in its high byte and red in its low byte, so 0x800000 is dark blue; RGB
  // puts the red of the icon in the right place.
  constexpr COLORREF kRed = RGB(0xC0, 0, 0), kNavy = 0x800000, kWhite = 0xFFFFFF, kBlack = 0;
  struct Case {
    const char* what;
    UINT entry;
    UINT state;
    BOOL drawn;
    COLORREF background, text;
    bool icon;
  };
  // Entry 2 is "Heavy", which is constrained and also drawn in selection colours. Entry -1 is what
  // an owner-drawn combo without a selection asks for. The item has options 0 to 3, so 4 matches
  // none.
  const Case cases[] = {
      {"constrained, chosen", 2, ODS_SELECTED, TRUE, kNavy, kWhite, true},
      {"allowed", 0, 0, TRUE, kWhite, kBlack, false},
      {"no entry", static_cast<UINT>(-1), 0, FALSE, 0, 0, false},
      {"past the options", 4, 0, FALSE, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Drawn d;
    DRAWITEMSTRUCT draw{};
    draw.itemID = c.entry;
    draw.itemState = c.state;
    draw.hDC = d.dc;
    draw.rcItem = {0, 0, 200, 36};
    EXPECT_EQ(c.drawn, rules.DrawConstrainedComboItem(nullptr, 12, &draw, fCombo));
    if (!c.drawn) {
      // A new bitmap is black, so 200 * 36 = 7200 black pixels mean that not even the background
      // was painted.
      EXPECT_EQ(200 * 36, d.Count(kBlack, 0, 200)) << "something was drawn";
      continue;
    }
    // The icon: red around its white bar, its corners clear.
    EXPECT_EQ(c.icon ? kRed : c.background, GetPixel(d.dc, 15, 4));
    EXPECT_EQ(c.icon ? kWhite : c.background, GetPixel(d.dc, 15, 15));
    EXPECT_EQ(c.background, GetPixel(d.dc, 0, 0));
    // The icon covers the columns 0 to 31. Column 32 beside it and the far corner of the rectangle
    // must show the entry's background.
    EXPECT_EQ(c.background, GetPixel(d.dc, 32, 4));
    EXPECT_EQ(c.background, GetPixel(d.dc, 199, 35));
    // The text, right of its place and below the icon's rows too.
    EXPECT_GT(d.Count(c.text, 32, 200), 0);
    // Below the icon, in the rows 32 to 35, no text colour may appear left of x = 16, the place
    // where the text starts.
    EXPECT_EQ(0, d.Count(c.text, 0, 16, 32, 36));
  }

  // The public paper-source item draws its text but never the icon.
  std::vector<KvUniFeature> f;
  f.push_back(Feature("InputSlot", DMPUB_DEFSOURCE, {"Auto", "Tray1"}));
  Driver source(std::move(f), {});
  // "Tray1" is marked as constrained just like "Heavy" above, so the missing icon comes from the
  // paper-source id and not from an option that is allowed.
  source.items->Items()[0].pOptType->pOptParam[1].Flags |= OPTPF_OVERLAY_WARNING_ICON;
  // The same rules object, with the icon loaded, is pointed at another sheet. The combo gets that
  // item's names, because its entries have to match the options of the item being drawn.
  rules.sheetParam = source.items->Param();
  SendMessageW(fCombo, CB_RESETCONTENT, 0, 0);
  for (const char16_t* name : {u"Auto", u"Tray1"})
    SendMessageW(fCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  Drawn d;
  DRAWITEMSTRUCT draw{};
  draw.itemID = 1;
  draw.hDC = d.dc;
  draw.rcItem = {0, 0, 200, 36};
  EXPECT_TRUE(rules.DrawConstrainedComboItem(nullptr, DMPUB_DEFSOURCE, &draw, fCombo));
  EXPECT_EQ(kWhite, GetPixel(d.dc, 15, 4));
  EXPECT_GT(d.Count(kBlack, 32, 200), 0);
}

// Distinguishes an item that is not found from a call that cannot be made because there is no
// sheet.
TEST_F(SyncFeatureControlTest, MissingItemsAndSheets) {
  EXPECT_EQ(Sync(0, u"Nothing", kSyncFill), kOptionNotFound);
  // The help result is set to -1 even though the action was a fill, so a caller does not see the
  // index of an earlier item.
  EXPECT_EQ(fHelp, -1);
  EXPECT_EQ(Sync(9, nullptr, kSyncShow), kOptionNotFound);
  CFeatureRules none;
  LONG changed = 0, help = 0;
  EXPECT_EQ(
      none.SyncFeatureControl(0, u"KVPoster", fCombo, &changed, 1, kSyncHelp, FALSE, 0, &help),
      kOptionRefused);
  // Both outputs are reset before the refusal, which makes -1 mean unknown, apart from the 0 and 1
  // of a comparison.
  EXPECT_EQ(changed, -1);
  EXPECT_EQ(help, -1);
}

}  // namespace

// The universal driver answers the paper and bin lists of the printer.
class FeatureRulesListsTest : public FeatureRulesPrinterTest {
 protected:
  void SetUp() override {
    // The driver's interface is registered under the path that the printer in the base fixture
    // names, and this happens before that printer is added and opened.
    KvRegisterUniversalDriverUI(u"C:\\drivers\\3\\unidrvui.dll");
    FeatureRulesPrinterTest::SetUp();
    // Three parallel lists: paper ids, names and sizes in tenths of a millimetre. The same
    // position has to mean the same paper in each, so Tabloid has id 3 and measures 2794 by 4318.
    KvUniDriverSetPapers(
        {{1, 5, 3}, {u"Letter", u"Legal", u"Tabloid"}, {{2159, 2794}, {2159, 3556}, {2794, 4318}}});
    KvUniDriverSetBins({{15, 257}, {u"Automatically Select", u"Tray 1"}, {}});
  }
  void TearDown() override {
    KvUniDriverSetPapers({});
    KvUniDriverSetBins({});
    FeatureRulesPrinterTest::TearDown();
  }
  void SetTrays(DWORD trays) {
    // A fatal assertion leaves just this helper and not the calling test, which goes on with the
    // tray count it had before.
    ASSERT_EQ(SetPrinterDataW(fPrinter, const_cast<LPWSTR>(u"KVTrayCount"), REG_DWORD,
                              reinterpret_cast<LPBYTE>(&trays), sizeof trays),
              0u);
  }
};

// Trays that take at most 8.5 x 14 inches: Tabloid leaves the tray items
// 1 to KVTrayCount, a constrained option stays, the help-index item hides.
TEST_F(FeatureRulesListsTest, TrayFormsBeyondTheCustomRangeAreHidden) {
  // The position of a feature matters: the table item is at 0 and the trays follow. With a tray
  // count of 3 the items 1 to 3 are examined, and "KVTray4Form" at 4 is out of reach.
  const auto features = [] {
    std::vector<KvUniFeature> f;
    f.push_back(Feature("KVFormTrayTable", DMPUB_NONE, {}));
    f.push_back(Feature("KVTray1Form", DMPUB_NONE, {"Letter", "Legal", "Tabloid"}));
    f.push_back(Feature("KVTray2Form", DMPUB_NONE, {"Tabloid", "Legal"}, 1));
    f.push_back(Feature("KVTrayHelpIndex", DMPUB_NONE, {"HelpIndex_10"}));
    f.push_back(Feature("KVTray4Form", DMPUB_NONE, {"Tabloid"}));
    f.push_back(Feature("Economode", DMPUB_NONE, {"Off", "On"}, 1));
    return f;
  };
  const std::vector<KvUniSetting> installed = {{"ScaleFromLargePaper", "INSTALLED"},
                                               {"ActualCustomRange", "215900_355600"}};
  SetTrays(3);
  {
    // "Economode" is on, so the constraint rules out Tabloid for the second tray. That option then
    // carries the warning icon and stays visible although the form is too large, in contrast to
    // the same form in the first tray.
    Driver d(features(), installed, {{"Economode", "On", "KVTray2Form", "Tabloid"}});
    d.items->Param()->hPrinter = fPrinter;
    d.items->Param()->pPrinterName = const_cast<LPWSTR>(u"Desk");
    d.rules.HideOversizedTrayForms();
    const OPTITEM* items = d.items->Items();
    // The range 215900_355600 is 2159 by 3556 tenths of a millimetre. Legal measures exactly that
    // and stays, so the limit is inclusive; Tabloid exceeds it on both sides.
    EXPECT_EQ(items[1].pOptType->pOptParam[2].Flags, OPTPF_HIDE);
    EXPECT_EQ(items[1].pOptType->pOptParam[0].Flags | items[1].pOptType->pOptParam[1].Flags, 0);
    EXPECT_EQ(items[2].pOptType->pOptParam[0].Flags, OPTPF_OVERLAY_WARNING_ICON);
    EXPECT_TRUE(items[3].Flags & OPTIF_HIDE);
    EXPECT_EQ(items[4].pOptType->pOptParam[0].Flags, 0);
    EXPECT_EQ(d.items->TakeLog(),
              (std::vector<std::string>{"KVTray1Form 0<-0 mode 2", "KVTray2Form 1<-1 mode 2",
                                        "KVTrayHelpIndex 0<-0 mode 2"}));
  }
  // Without the scaling option, or when the lists cannot be read, nothing
  // changes.
  for (bool lists : {true, false}) {
    // Each pass leaves out one precondition and keeps the other: first a readable printer without
    // settings, then the settings with a printer name that cannot be opened.
    Driver d(features(), lists ? std::vector<KvUniSetting>{} : installed);
    d.items->Param()->hPrinter = fPrinter;
    d.items->Param()->pPrinterName = const_cast<LPWSTR>(lists ? u"Desk" : u"Nowhere");
    d.rules.HideOversizedTrayForms();
    EXPECT_EQ(d.items->Items()[1].pOptType->pOptParam[2].Flags, 0) << lists;
    EXPECT_TRUE(d.items->TakeLog().empty()) << lists;
  }
}

// The PostScript tidying needs no scaling option, keeps an item named
// after a bin, and still hides the oversized forms of a hidden help item.
TEST_F(FeatureRulesListsTest, PostScriptTrayFormsBeyondTheCustomRangeAreHidden) {
  // Replaces the fixture's bins so that one bin bears the name of an item. That name also contains
  // "HelpIndex", which would get the item hidden if the bin list were not consulted.
  KvUniDriverSetBins({{15, 257}, {u"Automatically Select", u"KVBinHelpIndex"}, {}});
  const auto features = [] {
    std::vector<KvUniFeature> f;
    f.push_back(Feature("KVFormTrayTable", DMPUB_NONE, {}));
    f.push_back(Feature("KVTray1Form", DMPUB_NONE, {"Letter", "Legal", "Tabloid"}));
    f.push_back(Feature("KVTrayHelpIndex", DMPUB_NONE, {"Tabloid", "Letter"}));
    f.push_back(Feature("KVBinHelpIndex", DMPUB_NONE, {"Tabloid"}));
    f.push_back(Feature("KVTray4Form", DMPUB_NONE, {"Tabloid"}));
    return f;
  };
  const std::vector<KvUniSetting> range = {{"ActualCustomRange", "215900_355600"}};
  const auto open = [&](Driver& d, const char16_t* printer) {
    d.items->Param()->hPrinter = fPrinter;
    d.items->Param()->pPrinterName = const_cast<LPWSTR>(printer);
  };
  // Without a tray count, or when the printer's lists cannot be read,
  // nothing changes.
  DeletePrinterDataW(fPrinter, const_cast<LPWSTR>(u"KVTrayCount"));
  for (bool trays : {false, true}) {
    if (trays) SetTrays(3);
    Driver d(features(), range);
    open(d, trays ? u"Nowhere" : u"Desk");
    d.rules.HidePsOversizeTrayForms();
    EXPECT_EQ(d.items->Items()[1].pOptType->pOptParam[2].Flags, 0) << trays;
    EXPECT_FALSE(d.items->Items()[2].Flags & OPTIF_HIDE) << trays;
    EXPECT_TRUE(d.items->TakeLog().empty()) << trays;
  }
  Driver d(features(), range);
  open(d, u"Desk");
  d.rules.HidePsOversizeTrayForms();
  const OPTITEM* items = d.items->Items();
  EXPECT_EQ(items[1].pOptType->pOptParam[2].Flags, OPTPF_HIDE);
  EXPECT_EQ(items[1].pOptType->pOptParam[0].Flags | items[1].pOptType->pOptParam[1].Flags, 0);
  EXPECT_TRUE(items[2].Flags & OPTIF_HIDE);
  // The help item is hidden as a whole and its Tabloid option as well; hiding the item does not
  // end the work on its options. This explains its two entries in the log below.
  EXPECT_EQ(items[2].pOptType->pOptParam[0].Flags, OPTPF_HIDE);
  EXPECT_EQ(items[2].pOptType->pOptParam[1].Flags, 0);
  EXPECT_FALSE(items[3].Flags & OPTIF_HIDE);
  // The item named after a bin stays visible but loses its oversized form like a tray item.
  EXPECT_EQ(items[3].pOptType->pOptParam[0].Flags, OPTPF_HIDE);
  EXPECT_EQ(items[4].pOptType->pOptParam[0].Flags, 0);
  EXPECT_EQ(d.items->TakeLog(), (std::vector<std::string>{
                                    "KVTray1Form 0<-0 mode 2", "KVTrayHelpIndex 0<-0 mode 2",
                                    "KVTrayHelpIndex 0<-0 mode 2", "KVBinHelpIndex 0<-0 mode 2"}));
}

// If the paper chosen for fit-to-paper cannot be used, the public device mode's paper takes its
// place. The paper id is turned into a name through the printer's list and the name is looked up
// among the item's options.
TEST_F(FeatureRulesListsTest, AConstrainedFitToPaperBecomesThePublicPaper) {
  struct Case {
    DWORD target;
    bool lists;
    DWORD expected;
  };
  // Tabloid (3) is constrained, Legal (5) is not, 70 is no paper.
  for (const Case& c :
       {Case{3, true, 1}, Case{5, true, 5}, Case{70, true, 70}, Case{3, false, 3}}) {
    // The option names differ in case from the driver's paper names, so the lookup must ignore
    // case to find "TABLOID" for Tabloid.
    Driver d({Feature("", DMPUB_FORMNAME, {"LETTER", "legal", "TABLOID"})}, {});
    DEVMODEW publicDm{};
    publicDm.dmPaperSize = 1;
    d.items->Param()->pPublicDM = &publicDm;
    d.items->Param()->pPrinterName = const_cast<LPWSTR>(u"Desk");
    d.items->Items()[0].pOptType->pOptParam[2].Flags |= OPTPF_OVERLAY_WARNING_ICON;
    // The emptied list stays in force for later passes, so the case without lists has to be the
    // last one. Id 3 is then kept although its option is constrained, because it cannot be named.
    if (!c.lists) KvUniDriverSetPapers({});
    d.dm.fitPaperSize = c.target;
    d.rules.CheckTargetPaperSize(&d.dm);
    EXPECT_EQ(d.dm.fitPaperSize, c.expected) << c.target;
  }
}

// The imported configuration names the watermark and its font; without the
// string library the built-in names fall back to " [none]".
TEST_F(FeatureRulesPrinterTest, AnImportedWatermarkIsSavedToItsSlot) {
  struct Case {
    const char16_t* value;  // null: no imported value
    const char16_t* name;
    int slot;
  };
  // The case without a value comes first: nothing imported yet.
  const Case cases[] = {{nullptr, u"Kept", 0},      {u"None", u" [none]", 0},
                        {u"dRaFt", u" [none]", 2},  {u"Confidential", u" [none]", 1},
                        {u"SAMPLE", u" [none]", 3}, {u"Top Secret", u"Top Secret", 4}};
  const std::u16string key = u"CFXDriverData\\Printing\\DevModeItems";
  for (const Case& c : cases) {
    Driver d({}, {});
    d.items->Param()->hPrinter = fPrinter;
    OemSetFieldText(d.dm.wmName, u"Kept");
    OemSetFieldText(d.dm.wmText, u"Kept");
    if (c.value) {
      const std::u16string text = c.value;
      // The size of a REG_SZ value is in bytes and includes the terminating zero, hence (size + 1)
      // * 2.
      ASSERT_EQ(SetPrinterDataExW(fPrinter, key.c_str(), u"Watermarks", REG_SZ,
                                  reinterpret_cast<const BYTE*>(text.c_str()),
                                  static_cast<DWORD>((text.size() + 1) * 2)),
                0u);
    }
    const std::u16string slot = u"WatermarkPool:" + KvFromUtf8(std::to_string(c.slot));
    EXPECT_EQ(d.rules.ImportWatermarkFromCfx(), c.value != nullptr);
    EXPECT_EQ(OemFieldText(d.dm.wmName), c.name);
    EXPECT_EQ(OemFieldText(d.dm.wmText), c.name);
    const std::vector<BYTE> record = Data(u"KVPresetRoot\\WatermarkPoolData", slot.c_str());
    ASSERT_EQ(record.size(), 1568u);
    const std::u16string name = c.name;
    // Compares the start of the record, where the name is stored, and leaves the rest to the test
    // of the record's layout.
    EXPECT_EQ(std::memcmp(record.data(), name.c_str(), name.size() * 2), 0);
  }
}

TEST_F(FeatureRulesPrinterTest, TheImportedFontMustNameAFaceExactly) {
  const std::u16string key = u"CFXDriverData\\Printing\\DevModeItems";
  // The two spellings differ in case alone. The second one is not accepted and the font stays
  // "Arial", unlike the watermark names, which match regardless of case.
  for (const char16_t* face : {u"DejaVu Sans", u"dejavu sans"}) {
    Driver d({}, {});
    d.items->Param()->hPrinter = fPrinter;
    OemSetFieldText(d.dm.wmFont, u"Arial");
    const std::u16string text = face;
    // Stored data need not end in a zero, so the reader must take the length from the spooler or
    // terminate the text itself; otherwise stray characters would spoil the exact match.
    ASSERT_EQ(SetPrinterDataExW(fPrinter, key.c_str(), u"WMFont", REG_SZ,
                                reinterpret_cast<const BYTE*>(text.c_str()),
                                static_cast<DWORD>(text.size() * 2)),  // no terminating zero
              0u);
    d.rules.ImportWatermarkFromCfx();
    EXPECT_EQ(OemFieldText(d.dm.wmFont), text == u"DejaVu Sans" ? text : u"Arial");
  }
}
