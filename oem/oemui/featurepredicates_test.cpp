// The feature rules' predicates and document constraints over the
// universal driver's items: duplex and manual duplex, the custom-size
// duplex ranges, the constraint pass and the pages' snapshots.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "oem/oemui/commonuiprop.h"
#include "oem/oemui/featurerules.h"
#include "oem/oemui/printercontext.h"
#include "oem/oemui/testitems.h"
#include "platform/win32/base/localheap.h"
#include "platform/win32/base/sysinfo.h"
#include "testing/testmachine.h"

namespace {

// Holds everything a rule reads in one case. The parameter block keeps the addresses of members,
// so a Sheet has to stay where it was built. The rules are declared last and so are destroyed
// first, while the items they point into still exist.
struct Sheet {
  std::unique_ptr<KvUniItems> items;
  OemPrivateDevmode dm{};
  DEVMODEW publicDm{};
  PrinterContext context;
  OemUserData data{};
  CFeatureRules rules;
  Sheet(std::vector<KvUniFeature> features, std::vector<KvUniSetting> settings = {},
        std::vector<KvUniConstraint> constraints = {}) {
    items = std::make_unique<KvUniItems>(std::move(features), std::move(constraints),
                                         std::move(settings));
    OEMCUIPPARAM* p = items->Param();
    p->pOEMDM = &dm;
    p->pPublicDM = &publicDm;
    data.context = &context;
    data.rules = &rules;
    p->pOEMUserData = &data;
    // The private device mode is reached both through pOEMDM and through rules.devmode. Both must
    // name the same object, or a test could set one and have the rule read the other.
    rules.sheetParam = p;
    rules.devmode = &dm;
    dm.printPathLevel = 3;
    dm.duplex = 1;
    dm.nupChoice = 1;
  }
  OPTITEM& Item(int i) { return items->Items()[i]; }
};

class FeaturePredicatesTest : public ::testing::Test {
 protected:
  KvFreshMachine fMachine;
};

TEST_F(FeaturePredicatesTest, TheDuplexUnitNeedsItsItem) {
  EXPECT_TRUE(
      Sheet({Feature("", DMPUB_DUPLEX, {"NONE", "VERTICAL"})}, {{"DuplexUnit", "installed"}})
          .rules.IsDuplexUnitInstalled());
  // The setting says installed, yet there is no duplex item, so the answer is no. The check after
  // it is the converse: the item exists and the setting denies the unit.
  EXPECT_FALSE(Sheet({}, {{"DuplexUnit", "installed"}}).rules.IsDuplexUnitInstalled());
  EXPECT_FALSE(Sheet({Feature("", DMPUB_DUPLEX, {"NONE"})}, {{"DuplexUnit", "NotInstalled"}})
                   .rules.IsDuplexUnitInstalled());
}

// PostScript manual duplex needs NT 5.1 or later; every language needs
// print path 3, and a modal dialog needs a local printer.
TEST_F(FeaturePredicatesTest, ManualDuplexByVersionPathAndDialogModel) {
  HANDLE local = OpenOfficePrinter();
  // A printer that cannot be told to be local counts as a network one.
  HANDLE network = nullptr;
  struct Case {
    DWORD pdl, major, minor, path;
    const char* model;
    bool networkPrinter;
    bool available;
  };
  // Neighbouring rows differ in the condition under test. PostScript fails at 5.0 and passes at
  // 5.1, and 6.0 shows that the minor number is not compared alone. PCL6 passes at 5.0 but fails
  // on path 2. The modal dialog fails for the network printer and passes for the local one, while
  // the modeless dialog passes even on the network.
  const Case cases[] = {
      {PDL_PS, 5, 0, 3, nullptr, false, false},   {PDL_PS, 5, 1, 3, nullptr, false, true},
      {PDL_PS, 6, 0, 3, nullptr, false, true},    {PDL_PCL6, 5, 0, 3, nullptr, false, true},
      {PDL_PCL6, 5, 1, 2, nullptr, false, false}, {PDL_PCL6, 5, 1, 3, "Modal", true, false},
      {PDL_PCL6, 5, 1, 3, "Modal", false, true},  {PDL_PCL6, 5, 1, 3, "Modeless", true, true},
  };
  for (const Case& c : cases) {
    // The version is machine state that outlives a Sheet, so each case sets its own before asking
    // the rules.
    KvMachineSetVersion(2, c.major, c.minor, 2600);
    std::vector<KvUniSetting> settings = {{"ManualDuplex", "TRUE"}};
    if (c.model) settings.push_back({"KVManualDuplexDialogModel", c.model});
    Sheet s({}, settings);
    s.dm.pdlType = c.pdl;
    s.dm.printPathLevel = c.path;
    s.items->Param()->hPrinter = c.networkPrinter ? network : local;
    EXPECT_EQ(s.rules.IsManualDuplexAvailable(), c.available)
        << c.pdl << " " << c.major << "." << c.minor << " path " << c.path;
  }
  // The version is still 5.1 from the last case and the constructor set path 3, which leaves the
  // FALSE setting as the reason for refusal.
  Sheet off({}, {{"ManualDuplex", "FALSE"}});
  EXPECT_FALSE(off.rules.IsManualDuplexAvailable());
  ClosePrinter(local);
}

// 8.5 x 11 inches is 2159 x 2794 tenths of a millimetre.
TEST_F(FeaturePredicatesTest, CustomSizesAgainstTheDuplexableRanges) {
  struct Case {
    std::vector<std::string> ranges;  // the item's options; empty: the setting only
    const char* setting;
    LONG width, height;
    // 1 when the size lies within the ranges, 2 when it falls outside one, 0 when there is no
    // answer to give.
    int expected;
  };
  // A range reads as smallest width x height, underscore, largest width x height, in inches with
  // the limits included. In the second row 8.5 x 11 fits the first two ranges but is wider than
  // the 8 of 3x5_8x14, so one failing range is enough for 2.
  const Case cases[] = {
      {{"3x5_8.5x14", "4x6_8.5x11"}, nullptr, 2159, 2794, 1},
      {{"3x5_8.5x14", "4x6_8.5x11", "3x5_8x14"}, nullptr, 2159, 2794, 2},
      {{"3x5_8.5x14"}, nullptr, 2159, 2000, 1},  // 215.9 mm rounds to 8.50
      {{"3x5_8.49x14"}, nullptr, 2159, 2794, 2},
      {{"3x5"}, nullptr, 2159, 2794, 0},                // a first range without four numbers
      {{"3x5_8.5x14", "3_5"}, nullptr, 2159, 2794, 1},  // ends with the answer reached
      {{}, "3x5__8.5xx14", 2159, 2794, 1},              // runs of separators split once
      {{}, "3x5_8x14", 2159, 2794, 2},
      {{}, "8.5x14", 2159, 2794, 0},
  };
  for (const Case& c : cases) {
    std::vector<KvUniFeature> f = {Feature("PaperSize", DMPUB_NONE, {"LETTER", "CUSTOMSIZE"}, 1)};
    std::vector<KvUniSetting> settings;
    if (!c.ranges.empty()) f.push_back(Feature("KVCustomDUplexableRange", DMPUB_NONE, c.ranges));
    if (c.setting) settings.push_back({"KVCustomDUplexableRange", c.setting});
    Sheet s(f, settings);
    // The one id equals dmPaperSize below, which ties the selected custom size to entry 0 of the
    // sizes.
    WORD ids[1] = {256};
    OemPoint sizes[1] = {{c.width, c.height}};
    s.context.fPaperIds = ids;
    s.context.fPaperSizes = sizes;
    s.context.fPaperCount = 1;
    s.publicDm.dmPaperSize = 256;
    EXPECT_EQ(s.rules.CheckCustomSizeDuplexable(), c.expected)
        << (c.ranges.empty() ? c.setting : c.ranges.back()) << " " << c.width;
    // The arrays are locals lent to the context and go out of scope before the Sheet does, so they
    // are detached first.
    s.context.fPaperIds = nullptr;
    s.context.fPaperSizes = nullptr;
  }
  // The range would hold this paper, but the selection is not CUSTOMSIZE, so the ranges do not
  // apply.
  Sheet letter({Feature("PaperSize", DMPUB_NONE, {"LETTER"}),
                Feature("KVCustomDUplexableRange", DMPUB_NONE, {"3x5_8.5x14"})});
  EXPECT_EQ(letter.rules.CheckCustomSizeDuplexable(), 0);
}

TEST_F(FeaturePredicatesTest, ScalingModes) {
  // Two arguments, then the expected mode. The same 50 gives mode 1 or 2 depending on the first
  // argument, and 0 with 100 gives mode 0.
  const int cases[][3] = {{0, 100, 0}, {1, 50, 1}, {0, 50, 2}, {2, 100, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(CFeatureRules::GetScalingMode(static_cast<DWORD>(c[0]), static_cast<DWORD>(c[1])),
              c[2])
        << c[0] << " " << c[1];
}

// Available without a duplex unit, a two-sided device mode makes manual
// duplex the selection even where the driver marks it, and turns duplex
// scaling off.
TEST_F(FeaturePredicatesTest, ManualDuplexFollowsTheDevmodesDuplex) {
  KvMachineSetVersion(2, 5, 1, 2600);
  // There is no duplex item, so manual duplex is the one way to print two-sided. Economode starts
  // at True, which makes the constraint mark the very option the rule is about to select.
  Sheet s({Feature("KVPrintOnBothSidesManually", DMPUB_NONE, {"False", "True"}),
           Feature("KVAutoDuplexScaling", DMPUB_NONE, {"False", "True"}, 1),
           Feature("Economode", DMPUB_NONE, {"False", "True"}, 1)},
          {{"ManualDuplex", "TRUE"}},
          {{"Economode", "True", "KVPrintOnBothSidesManually", "True"}});
  s.dm.duplex = 2;
  s.rules.UpdateManualDuplexItem();
  EXPECT_EQ(s.dm.manualDuplex, 1u);
  EXPECT_EQ(s.Item(0).Sel, 1);
  EXPECT_EQ(s.Item(0).pOptType->pOptParam[1].Flags, OPTPF_OVERLAY_WARNING_ICON) << "mark kept";
  EXPECT_EQ(s.Item(1).Sel, 0);
  // Each entry reads as item, new selection, previous selection, mode. SetAutoDuplexScaling(0)
  // finds Sel at 1, stores 0 and reports 1 as the previous value, which gives the second entry.
  EXPECT_EQ(s.items->TakeLog(), (std::vector<std::string>{"KVPrintOnBothSidesManually 1<-0 mode 1",
                                                          "KVAutoDuplexScaling 0<-1 mode 1"}));
  s.dm.duplex = 1;
  s.rules.UpdateManualDuplexItem();
  EXPECT_EQ(s.dm.manualDuplex, 0u);
  EXPECT_EQ(s.Item(0).Sel, 0);
}

// Simplex without a duplex unit or manual duplex: both device modes, and
// booklet gives way to the public paper.
TEST_F(FeaturePredicatesTest, SimplexIsForcedWithoutAnyDuplex) {
  Sheet s({});
  // A second device mode, reached by no other path, shows that the rule changes both it and the
  // sheet's own.
  OemPrivateDevmode driverCopy{};
  s.publicDm.dmPaperSize = 9;
  for (OemPrivateDevmode* d : {&s.dm, &driverCopy}) {
    d->duplex = 3;
    d->flipPagesUp = 1;
    d->straightPaperPath = 1;
    d->booklet = 1;
    d->fitToOtherSize = 1;
  }
  s.rules.ForceSimplexWithoutDuplex(&s.dm, &s.publicDm, &driverCopy);
  for (const OemPrivateDevmode* d : {&s.dm, &driverCopy}) {
    EXPECT_EQ(d->duplex, 1);
    EXPECT_EQ(d->flipPagesUp, 0u);
    EXPECT_EQ(d->straightPaperPath, 0u);
    EXPECT_EQ(d->booklet, 0u);
    EXPECT_EQ(d->fitPaperSize, 9u);
  }
}

// Duplex and the paper both ruled out while booklet is on and the paper
// is too large: duplex goes, booklet goes, the fit-to choice stays.
TEST_F(FeaturePredicatesTest, TheConstraintPassDropsDuplexAndKeepsTheFitForLargePaper) {
  // Economode at True rules out both VERTICAL and Tabloid. The range 215900_355600 divided by 100
  // is 2159 x 3556, and the selected paper, entry 1 of the sizes, is 2794 x 4318, so it counts as
  // too large.
  Sheet s({Feature("", DMPUB_DUPLEX, {"NONE", "VERTICAL"}, 1),
           Feature("", DMPUB_FORMNAME, {"Letter", "Tabloid"}, 1),
           Feature("Economode", DMPUB_NONE, {"False", "True"}, 1)},
          {{"ScaleFromLargePaper", "INSTALLED"}, {"ActualCustomRange", "215900_355600"}},
          {{"Economode", "True", "pub:7", "VERTICAL"}, {"Economode", "True", "pub:9", "Tabloid"}});
  WORD ids[2] = {1, 3};
  OemPoint sizes[2] = {{2159, 2794}, {2794, 4318}};
  s.context.fPaperIds = ids;
  s.context.fPaperSizes = sizes;
  s.context.fPaperCount = 2;
  s.dm.duplex = 2;
  s.dm.flipPagesUp = 1;
  s.dm.booklet = 1;
  s.dm.fitToOtherSize = 1;
  s.rules.ResolveDisabledSelections();
  EXPECT_EQ(s.Item(0).Sel, 0);
  EXPECT_EQ(s.dm.duplex, 1);
  EXPECT_EQ(s.dm.flipPagesUp, 0u);
  EXPECT_EQ(s.dm.booklet, 0u);
  EXPECT_EQ(s.dm.fitToOtherSize, 1u);
  const std::vector<std::string> log = s.items->TakeLog();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0], "public 9 1<-1 mode 1 refused");  // told, and still ruled out
  EXPECT_EQ(log[1], "public 7 0<-1 mode 1");
  s.context.fPaperIds = nullptr;
  s.context.fPaperSizes = nullptr;
}

TEST_F(FeaturePredicatesTest, TheTintwiseSnapshotFollowsTheRecords) {
  // The item yields four records: group P, setting C, and the choices Low and High. C gets the
  // value 4 - 3 = 1, the others -1. The plain KVTintwise item lacks the trailing underscore and
  // yields none.
  Sheet s({Feature("KVTintwise", DMPUB_NONE, {"Manual"}),
           Feature("KVTintwise_P_C", DMPUB_NONE, {"x_1_2", "y_3", "z_L", "Low", "High"}, 4)});
  // The order matters: the snapshot list is built from the records, and the values are then copied
  // into it.
  s.rules.BuildTintwiseList();
  s.rules.BuildTintwiseSnapshotList();
  s.rules.SnapshotTintwiseValues();
  std::vector<LONG> values;
  for (TintwiseSnapshot* n = s.rules.snapshotHead; n; n = n->next) values.push_back(n->value);
  std::vector<LONG> expected;
  for (TintwiseRecord* r = s.rules.TintwiseHead(); r; r = r->next) expected.push_back(r->value);
  EXPECT_EQ(values, expected);
  EXPECT_EQ(values.size(), 4u);
  EXPECT_EQ(s.rules.snapshotTail->previous->next, s.rules.snapshotTail);
}

}  // namespace

namespace {

// Without the string library: Tabloid fits to Letter; a paper matching
// nothing, with no Letter to offer, gets an empty name.
TEST_F(FeaturePredicatesTest, APaperTooLargeFitsToLetter) {
  struct Case {
    std::vector<std::string> papers;
    LONG selection;
    const char16_t* expected;
  };
  const Case cases[] = {
      {{"LETTER", "TABLOID"}, 1, u"LETTER"}, {{"A4", "TABLOID"}, 1, u""}, {{"A4", "A3"}, 1, u""}};
  for (const Case& c : cases) {
    Sheet s({Feature("PaperSize", DMPUB_NONE, c.papers, c.selection),
             Feature("", DMPUB_FORMNAME, c.papers, c.selection)});
    LPWSTR name = nullptr;
    s.rules.ChooseFitTargetPaperName(&name);
    // An empty name is still an allocated string that the caller frees. The sheet without items
    // below leaves the pointer null instead.
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(KvWide(name), c.expected) << c.papers[0];
    LocalFree(name);
  }
  Sheet none({});
  LPWSTR name = nullptr;
  none.rules.ChooseFitTargetPaperName(&name);
  EXPECT_EQ(name, nullptr);
}

TEST_F(FeaturePredicatesTest, ALockedSettingReadsLock) {
  HANDLE printer = OpenOfficePrinter();
  const std::u16string key = u"CFXDriverData\\Printing\\Locks";
  // Unlock contains the word lock, so a substring test would wrongly pass it. The text comes back
  // in both cases.
  for (const char16_t* text : {u"lock", u"Unlock"}) {
    const std::u16string value = text;
    // The size is in bytes and includes the terminator: (4 + 1) * 2 = 10 for lock.
    SetPrinterDataExW(printer, key.c_str(), u"Watermarks", REG_SZ,
                      reinterpret_cast<const BYTE*>(value.c_str()),
                      static_cast<DWORD>((value.size() + 1) * 2));
    LPWSTR read = nullptr;
    EXPECT_EQ(IsSettingLocked(printer, key.c_str(), u"Watermarks", &read), text[0] == u'l');
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(KvWide(read), value);
    LocalFree(read);
  }
  EXPECT_FALSE(IsSettingLocked(printer, key.c_str(), u"Missing", nullptr));
  ClosePrinter(printer);
}

}  // namespace
