// The configuration value mapping: the store's values applied to the
// private device mode and the driver's items, and read back for the store.
#include "oem/oemui/cfxitemmap.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "oem/oemui/cfximpl.h"
#include "oem/oemui/testitems.h"
#include "oem/shared/oemdevmode.h"
#include "platform/unidrv/uniitems.h"
#include "platform/win32/base/localheap.h"
#include "platform/win32/base/wstr.h"

namespace {

// The parameter block keeps the addresses of dm and pub, so this object has to stay where it was
// built. CCfxItemMap's deleted copy operations keep Mapped from being copied or moved, which would
// leave those pointers aimed at the old object.
struct Mapped {
  std::unique_ptr<KvUniItems> items;
  OemPrivateDevmode dm{};
  DEVMODEW pub{};
  CCfxItemMap map;
  explicit Mapped(std::vector<KvUniFeature> features, std::vector<KvUniSetting> settings = {}) {
    items = std::make_unique<KvUniItems>(std::move(features), std::vector<KvUniConstraint>{},
                                         std::move(settings));
    items->Param()->pOEMDM = &dm;
    items->Param()->pPublicDM = &pub;
    // Everything else starts at zero; these fields get a plain job to start from. nupChoice is a
    // code and not a page count: 2 is two up, 3 is read back as "FourUp" and 4 is six up.
    // snapColor 2 is colour and 1 monochrome.
    dm.nupChoice = 1;
    dm.scalePercent = 100;
    dm.orientation = 1;
    dm.duplex = 1;
    dm.snapColor = 2;
  }
  OEMCUIPPARAM* P() { return items->Param(); }
  // Drops the return code and starts from a zeroed buffer, so an empty result means either that
  // nothing was written or that an empty text was.
  std::u16string Export(const char16_t* name) {
    WCHAR out[kCfxTextChars] = {};
    map.ExportDevModeItem(P(), name, out);
    return KvWide(out);
  }
};

TEST(CfxItemMap, LookupsCopyTheLastMatchingRowAndLeaveMissesAlone) {
  CCfxItemMap map;
  WCHAR out[kCfxTextChars] = u"kept";
  // The store's word and the driver's keyword are spelled differently. Both are matched as text,
  // so neither spelling can change without its counterpart in the driver's option list.
  EXPECT_EQ(map.MapOptionValue(u"OutputBin", u"Separator", out), 1);
  EXPECT_EQ(KvWide(out), u"Seperator");
  // Feature names and values are both matched without regard to case.
  EXPECT_EQ(map.MapOptionValue(u"outputbin", u"mailbox8", out), 1);
  EXPECT_EQ(KvWide(out), u"OutputBin8");
  cfx::Put(out, u"kept");
  // A miss returns 0 and does not touch the buffer, so a caller must test the result before using
  // the text. The marker had to be put back first because the hits above overwrote it.
  EXPECT_EQ(map.MapOptionValue(u"OutputBin", u"Nowhere", out), 0);
  EXPECT_EQ(map.MapOptionValue(u"Orientation", u"Portrait", out), 0);  // no option table
  EXPECT_EQ(KvWide(out), u"kept");
  // Back to the store: "Duplex" has an option table only for the export.
  EXPECT_EQ(map.ExportOptionValue(u"Duplex", u"NULL", out), 1);
  EXPECT_EQ(KvWide(out), u"ShortEdge");
  EXPECT_EQ(map.ExportOptionValue(u"PaperSize", u"B4", out), 1);
  EXPECT_EQ(KvWide(out), u"B4_JIS");
  // The accessory rows that share a driver option, one at a time.
  cfx::Put(out, u"500Stapler");
  // The buffer is both key and result, so walking the rows that share an option means putting the
  // key back and starting at the found row plus one. Here "500Stapler" is found at row 3, again
  // when starting from row 4, and then no more, which returns 0.
  int row = -1;
  ASSERT_EQ(map.ExportAccessoryValue(out, 0, &row), 1);
  EXPECT_EQ(row, 3);
  EXPECT_EQ(KvWide(out), u"KV4462A");
  cfx::Put(out, u"500Stapler");
  ASSERT_EQ(map.ExportAccessoryValue(out, row + 1, &row), 1);
  EXPECT_EQ(KvWide(out), u"KV4462B");
  cfx::Put(out, u"500Stapler");
  EXPECT_EQ(map.ExportAccessoryValue(out, row + 1, &row), 0);
  cfx::Put(out, u"DeviceVal");
  // The value to look up comes from the second argument; the old text in the buffer is simply
  // replaced on a hit.
  EXPECT_EQ(map.MapInstallableValue(u"JobRetention", u"Enabled", out), 1);
  EXPECT_EQ(KvWide(out), u"Installed");
  cfx::Put(out, u"TRUE");
  map.ExportInstallableValue(u"ScaleFromLargePaper", out);
  EXPECT_EQ(KvWide(out), u"TRUE");  // "TRUE" is the store's; the driver's is "Installed"
  cfx::Put(out, u"Installed");
  map.ExportInstallableValue(u"ScaleFromLargePaper", out);
  EXPECT_EQ(KvWide(out), u"TRUE");
}

// A local printer's name has one part; the server's name is dropped.
TEST(CfxItemMap, ThePlainPrinterNameIsTheNamesLastPart) {
  // A null plain name marks a case that must return 0. A name ending in a backslash has an empty
  // last part and fails; it does not fall back to the server part. The comma splits too, so a port
  // after it becomes the last part.
  const struct {
    const char16_t* name;
    const char16_t* plain;
  } cases[] = {{u"Office", u"Office"},
               {u"\\\\server\\Office", u"Office"},
               {u"\\\\server\\Office,LPT1:", u"LPT1:"},
               {u"\\\\server\\", nullptr},
               {u"", nullptr}};
  for (const auto& c : cases) {
    // The caller owns the returned string and releases it with LocalFree. Starting at null lets
    // the failing cases share that call, since LocalFree accepts null.
    LPWSTR out = nullptr;
    EXPECT_EQ(PlainPrinterName(c.name, &out), c.plain != nullptr) << KvToUtf8(c.name);
    if (c.plain) {
      EXPECT_EQ(KvWide(out), c.plain);
    }
    LocalFree(out);
  }
}

TEST(CfxItemMap, DeviceModeItemsSetTheirFields) {
  Mapped m({});
  OemPrivateDevmode& dm = m.dm;
  // A booklet forces two pages per sheet, short-edge duplex and 100 %.
  dm.scalePercent = 80;
  // Set to nonzero, like the 80 % above, so that the booklet step's resets can be seen.
  dm.backCover = 1;
  m.map.ApplyDevModeItem(&dm, u"BookletPrintingChoice", u"ON");
  EXPECT_EQ(dm.booklet, 1u);
  EXPECT_EQ(dm.nupChoice, 2u);
  EXPECT_EQ(dm.duplex, 3);
  EXPECT_EQ(dm.scalePercent, 100u);
  EXPECT_EQ(dm.scaleToFit, 1u);
  EXPECT_EQ(dm.fitToOtherSize, 1u);
  EXPECT_EQ(dm.backCover, 0u);
  m.map.ApplyDevModeItem(&dm, u"BookletPrintingChoice", u"Reverse");
  EXPECT_EQ(dm.booklet, 2u);
  // An unknown word leaves the field at the 2 that "Reverse" gave it.
  m.map.ApplyDevModeItem(&dm, u"BookletPrintingChoice", u"Sideways");
  EXPECT_EQ(dm.booklet, 2u);

  // A percentage counts only on one page per sheet, within 25-400.
  Mapped s({});
  // With four up the 80 is not taken and the scale stays at 100, yet fitToOtherSize is still
  // cleared: the step has an effect even when the percentage does not count.
  s.dm.nupChoice = 3;
  s.dm.fitToOtherSize = 1;
  s.map.ApplyDevModeItem(&s.dm, u"ScaleChoice", u"80");
  EXPECT_EQ(s.dm.scalePercent, 100u);
  EXPECT_EQ(s.dm.fitToOtherSize, 0u);
  s.dm.nupChoice = 1;
  s.map.ApplyDevModeItem(&s.dm, u"ScaleChoice", u"80");
  EXPECT_EQ(s.dm.scalePercent, 80u);
  // The factor is kept in step with the percentage: 80 / 100 = 0.8.
  EXPECT_FLOAT_EQ(s.dm.scaleFactor, 0.8f);
  // The first two lie just outside or well outside the limits. "8O" ends in a letter, so a number
  // with trailing text is refused as a whole and not read as 8. The last has more digits than 32
  // bits can hold.
  for (const char16_t* bad : {u"500", u"24", u"8O", u"", u"-80", u"99999999999"}) {
    s.map.ApplyDevModeItem(&s.dm, u"ScaleChoice", bad);
    EXPECT_EQ(s.dm.scalePercent, 80u) << KvToUtf8(bad);
  }

  // Monochrome keeps a grey watermark.
  dm.snapColor = 1;
  m.map.ApplyDevModeItem(&dm, u"WMColor", u"Red");
  EXPECT_EQ(dm.wmColor, 0u);
  dm.snapColor = 2;
  m.map.ApplyDevModeItem(&dm, u"wmcolor", u"red");
  EXPECT_EQ(dm.wmColor, 1u);
  m.map.ApplyDevModeItem(&dm, u"WMColor", u"Mauve");
  EXPECT_EQ(dm.wmColor, 1u);

  // One word sets two fields, the direction and its angle of 90. A custom angle applied afterwards
  // replaces the angle, so the order of the two steps matters.
  m.map.ApplyDevModeItem(&dm, u"WMFontEscapement", u"Vertical");
  EXPECT_EQ(dm.wmDirection, 2u);
  EXPECT_EQ(dm.wmAngle, 90u);
  m.map.ApplyDevModeItem(&dm, u"WMCustomAngle", u"35");
  EXPECT_EQ(dm.wmAngle, 35u);
  // 300 digits exceed the kCfxTextChars limit of 255; the value is refused and the angle stays at
  // 35.
  m.map.ApplyDevModeItem(&dm, u"WMCustomAngle", std::u16string(300, u'7').c_str());
  EXPECT_EQ(dm.wmAngle, 35u);
  // The store's single word is split over two fields: landscape (2) in orientation and the
  // rotation in its own flag.
  m.map.ApplyDevModeItem(&dm, u"Orientation", u"RotatedLandscape");
  EXPECT_EQ(dm.orientation, 2);
  EXPECT_EQ(dm.rotatedOrientation, 1u);
  // Printing colour as grey also moves snapColor from 2 to 1, so a watermark colour applied after
  // this would be held to grey.
  m.map.ApplyDevModeItem(&dm, u"PrintColorAsGray", u"True");
  EXPECT_EQ(dm.printAsGray, 1u);
  EXPECT_EQ(dm.snapColor, 1);
  m.map.ApplyDevModeItem(&dm, u"EconoMode", u"TRUE");
  // econoMode holds a code and not a truth value: "TRUE" is stored as 3.
  EXPECT_EQ(dm.econoMode, 3u);
  m.map.ApplyDevModeItem(&dm, u"JobRetentionModeChoice", u"StoreJob");
  EXPECT_EQ(dm.retentionMode, 4u);

  // A watermark name only after the watermark was switched on.
  dm.wmSelected = 0;
  // Ignored because wmSelected is 0. The WMFirstPageOnly step below is what switches the watermark
  // on, after which the name is accepted.
  m.map.ApplyDevModeItem(&dm, u"Watermarks", u"Confidential");
  EXPECT_EQ(OemFieldText(dm.wmName), u"");
  m.map.ApplyDevModeItem(&dm, u"WMFirstPageOnly", u"FirstPageOnly");
  m.map.ApplyDevModeItem(&dm, u"Watermarks", u"sample");
  // The known name is stored in its own capitals, not as the caller typed it.
  EXPECT_EQ(OemFieldText(dm.wmName), u"SAMPLE");
  EXPECT_EQ(dm.wmFirstPageOnly, 1u);
  // "None" writes the placeholder text, with its leading space, and clears wmSelected again.
  m.map.ApplyDevModeItem(&dm, u"Watermarks", u"None");
  EXPECT_EQ(OemFieldText(dm.wmText), u" [none]");
  EXPECT_EQ(dm.wmSelected, 0u);
}

// A stored copy count is a number of 1 to 9999; anything else leaves the
// copies item as it was.
TEST(CfxItemMap, ACopyCountOutsideItsRangeLeavesTheItem) {
  // For this item Sel holds the copy count itself and not an option index, which is why 12 is
  // valid with a single option. The item is found by its DMPUB kind, as its keyword is empty.
  Mapped m({Feature("", DMPUB_COPIES_COLLATE, {"1"})});
  for (const char16_t* bad : {u"0", u"-3", u"10000", u"two", u""}) {
    m.map.ApplyPublicItem(m.P(), DMPUB_COPIES_COLLATE, bad);
    EXPECT_EQ(m.items->Items()[0].Sel, 0) << KvToUtf8(bad);
  }
  m.map.ApplyPublicItem(m.P(), DMPUB_COPIES_COLLATE, u"12");
  EXPECT_EQ(m.items->Items()[0].Sel, 12);
}

// Every cell of the flip table: pages per sheet 2 or 4 (two and six up)
// against the others, by orientation and duplex.
TEST(CfxItemMap, FlipPagesUpFollowsTheTable) {
  // Rows follow the duplexes array, columns the five calls below. Duplex 1 gives 0 throughout. For
  // orientations 1 and 2, duplex 2 and 3 give opposite answers: two up in portrait is 1 with
  // duplex 2 and 0 with duplex 3. Duplex 0 gives 1 throughout, and so does orientation 0 unless
  // duplex is 1.
  const int expected[4][5] = {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 1}, {0, 1, 1, 0, 1}, {1, 1, 1, 1, 1}};
  const int duplexes[4] = {1, 2, 3, 0};
  for (int d = 0; d < 4; ++d) {
    const DWORD cells[5] = {
        CCfxItemMap::FlipPagesUp(2, 1, duplexes[d]), CCfxItemMap::FlipPagesUp(3, 1, duplexes[d]),
        CCfxItemMap::FlipPagesUp(4, 2, duplexes[d]), CCfxItemMap::FlipPagesUp(1, 2, duplexes[d]),
        CCfxItemMap::FlipPagesUp(2, 0, duplexes[d])};
    for (int c = 0; c < 5; ++c)
      EXPECT_EQ(cells[c], static_cast<DWORD>(expected[d][c]))
          << "duplex " << duplexes[d] << " cell " << c;
    // Code 6 falls in the same group as code 3.
    EXPECT_EQ(CCfxItemMap::FlipPagesUp(6, 1, duplexes[d]), static_cast<DWORD>(expected[d][1]));
  }
}

TEST(CfxItemMap, TheDeviceModeIsReadBackInTheStoresWords) {
  Mapped m({});
  m.dm.wmDirection = 2;
  m.dm.wmFirstPageOnly = 0;
  m.dm.nupChoice = 3;
  m.dm.scalePercent = 80;
  m.dm.rotatedOrientation = 1;
  // The export takes landscape from the public device mode: the private orientation is still 1
  // here, yet the result is "RotatedLandscape" once combined with the private rotation flag.
  m.pub.dmOrientation = 2;
  m.dm.booklet = 1;
  m.dm.duplex = 2;
  OemSetFieldText(m.dm.wmName, u"Draft");
  EXPECT_EQ(m.Export(u"WMFontEscapement"), u"Custom");
  EXPECT_EQ(m.Export(u"WMFirstPageOnly"), u"AllPages");
  EXPECT_EQ(m.Export(u"NUpChoice"), u"FourUp");
  // The stored 80 is withheld while several pages share a sheet, matching the apply rule; it
  // appears below once nupChoice is back to 1.
  EXPECT_EQ(m.Export(u"ScaleChoice"), u"");
  EXPECT_EQ(m.Export(u"Orientation"), u"RotatedLandscape");
  // The words are not symmetric: applying "ON" stores 1, and 1 is read back as "LeftEdge".
  EXPECT_EQ(m.Export(u"BookletPrintingChoice"), u"LeftEdge");
  EXPECT_EQ(m.Export(u"DuplexEdge"), u"LongEdge");
  EXPECT_EQ(m.Export(u"Watermarks"), u"Draft");
  m.dm.nupChoice = 1;
  EXPECT_EQ(m.Export(u"ScaleChoice"), u"80");
  EXPECT_TRUE(CCfxItemMap::IsDevModeExportItem(u"printcolorasgray"));
  EXPECT_FALSE(CCfxItemMap::IsDevModeExportItem(u"Duplex"));
  EXPECT_TRUE(CCfxItemMap::IsSourceOrSpecialItem(u"BackCoverMediaTypeSetting"));
}

// A memory size picks the option whose range holds it: 48 MB the 32 MB
// option, 200 MB the largest; PostScript ranges end before "HelpIndex".
TEST(CfxItemMap, MemoryPicksTheOptionByItsLowerBounds) {
  // The lower bounds are 32, 64 and 128. 48 lies between the first two and takes the first; 16 is
  // below them all and also takes the first. "x" is no number, so the starting selection, index 1,
  // stays.
  const struct {
    bool ps;
    const char16_t* value;
    const char* chosen;
  } cases[] = {{false, u"48", "32MB"}, {false, u"200", "128MB"}, {false, u"16", "32MB"},
               {false, u"64", "64MB"}, {true, u"48", "32-63MB"}, {true, u"512", "128-255MB"},
               {false, u"x", "64MB"}};
  for (const auto& c : cases) {
    std::vector<KvUniFeature> f;
    if (c.ps)
      f.push_back(Feature("InstalledMemory", DMPUB_NONE,
                          {"32-63MB", "64-127MB", "128-255MB", "HelpIndex"}, 1));
    else
      f.push_back(Feature("Memory", DMPUB_NONE, {"32MB", "64MB", "128MB"}, 1));
    Mapped m(std::move(f));
    // The language decides which feature is searched: "InstalledMemory" for PostScript, "Memory"
    // otherwise, though the name passed in is "Memory" both times.
    m.map.pdlType = c.ps ? PDL_PS : PDL_PCL6;
    EXPECT_EQ(m.map.ApplyMemory(m.P(), u"Memory", c.value), 0);
    EXPECT_EQ(m.items->Current(c.ps ? "InstalledMemory" : "Memory"), c.chosen)
        << KvToUtf8(c.value) << " " << c.ps;
    // 0 means the name was a memory item, even if its value was unusable as with "x"; 1 leaves the
    // name for other steps.
    EXPECT_EQ(m.map.ApplyMemory(m.P(), u"Duplexer", c.value), 1);
  }
}

class CfxApplyTest : public ::testing::Test {
 protected:
  void SetUp() override { fPrinter = OpenOfficePrinter(); }
  void TearDown() override {
    ClosePrinter(fPrinter);
    // The test body's objects are gone by now, so a block still counted is a string that some step
    // allocated and did not free.
    EXPECT_EQ(KvLocalBlockCount(), 0u);
  }
  // The size is in bytes and includes the terminator: "Lock" takes (4 + 1) * 2 = 10. A failed
  // assertion here leaves this helper but does not stop the calling test.
  void Put(const char16_t* key, const char16_t* name, const char16_t* value) {
    const std::u16string v = value;
    ASSERT_EQ(SetPrinterDataExW(fPrinter, key, name, REG_SZ,
                                reinterpret_cast<const BYTE*>(v.c_str()), (v.size() + 1) * 2),
              0u);
  }
  HANDLE fPrinter = nullptr;
};

// The printing values over the driver's items: the output bin by its
// driver spelling, the duplex item from the device mode, the orientation,
// and a watermark name that follows its switch in the stored order.
TEST_F(CfxApplyTest, StoredPrintingValuesReachTheItemsAndTheDeviceMode) {
  // The checks by index below depend on this order: 0 is the orientation, 1 duplex, 3 economy mode
  // and 4 page order.
  std::vector<KvUniFeature> f;
  f.push_back(Feature("", DMPUB_ORIENTATION, {"PORTRAIT", "LANDSCAPE"}));
  f.push_back(Feature("Duplex", DMPUB_DUPLEX, {"NONE", "VERTICAL", "HORIZONTAL"}));
  f.push_back(Feature("OutputBin", DMPUB_NONE, {"Upper", "Seperator", "Stacker"}));
  f.push_back(Feature("Economode", DMPUB_NONE, {"FALSE", "TRUE"}));
  f.push_back(Feature("PageOrder", 17, {"0", "1"}));
  Mapped m(std::move(f));
  m.P()->hPrinter = fPrinter;
  Put(kCfxDevModeItemsKey, u"WMFirstPageOnly", u"AllPages");
  Put(kCfxDevModeItemsKey, u"Watermarks", u"Confidential");
  Put(kCfxDevModeItemsKey, u"DuplexEdge", u"ShortEdge");
  Put(cfx::kOptItemsKey, u"OutputBin", u"Separator");
  Put(cfx::kOptItemsKey, u"EconoMode", u"TRUE");
  Put(cfx::kOptItemsKey, u"Orientation", u"Landscape");
  Put(cfx::kOptItemsKey, u"PageOrder", u"BackToFront");
  // Has to run before ApplyOptItems, which picks the duplex option from the dm.duplex set here. It
  // also takes values from the option items key, since the economy, orientation and page order
  // fields are already set before the second step.
  m.map.ApplyDevModeItems(m.P());
  EXPECT_EQ(OemFieldText(m.dm.wmName), u"Confidential");
  EXPECT_EQ(m.dm.duplex, 3);
  EXPECT_EQ(m.dm.econoMode, 3u);
  EXPECT_EQ(m.dm.orientation, 2);
  EXPECT_EQ(m.dm.pageOrder, 1u);
  m.map.ApplyOptItems(m.P());
  EXPECT_EQ(m.items->Current("OutputBin"), "Seperator");
  EXPECT_EQ(m.items->Current("Economode"), "TRUE");
  EXPECT_EQ(m.items->Current("Duplex"), "HORIZONTAL");
  EXPECT_EQ(m.items->Items()[0].Sel, 1);
  EXPECT_EQ(m.items->Items()[4].Sel, 1);
  EXPECT_EQ(m.dm.hasOutputBin, 1u);
  // FlipPagesUp(1, 2, 3), the fourth cell of the flip table's third row.
  EXPECT_EQ(m.dm.flipPagesUp, 0u);  // landscape, one up, short edge

  // The lock step disables the item and gives it the lock's help topic.
  Put(cfx::kLockPrintingKey, u"EconoMode", u"Lock");
  Put(cfx::kLockPrintingKey, u"Duplex", u"Lock");
  m.map.ApplyLocks(m.P());
  EXPECT_TRUE(m.items->Items()[3].Flags & OPTIF_DISABLED);
  EXPECT_EQ(m.items->Items()[3].HelpIndex, 15147u);
  EXPECT_TRUE(m.items->Items()[1].Flags & OPTIF_DISABLED);
  EXPECT_EQ(m.items->Items()[1].HelpIndex, 15147u);
}

// Device values through the installed-option tables, the accessory's
// product number and memory.
TEST_F(CfxApplyTest, StoredDeviceValuesSelectTheDriversOptions) {
  std::vector<KvUniFeature> f;
  f.push_back(Feature("AccessoryOutputBins", DMPUB_NONE, {"NotInstalled", "500Stapler", "XBX8"}));
  f.push_back(Feature("JobRetention", DMPUB_NONE, {"NotInstalled", "Installed"}));
  f.push_back(Feature("Memory", DMPUB_NONE, {"32MB", "64MB", "128MB"}));
  f.push_back(Feature("MailboxModes", DMPUB_NONE, {"Mailbox", "Separator"}));
  Mapped m(std::move(f));
  m.P()->hPrinter = fPrinter;
  // Two product numbers lead to the one option "500Stapler", so the selected option alone no
  // longer tells which was stored.
  Put(cfx::kPhysicalKey, u"AccessoryOutputBins", u"KV4462B");
  Put(cfx::kPhysicalKey, u"JobRetention", u"Enabled");
  // 100 lies between the bounds 64 and 128, so the 64 MB option is chosen.
  Put(cfx::kPhysicalKey, u"Memory", u"100");
  // Here the driver's option has the store's own spelling, unlike OutputBin: the translation
  // depends on the feature.
  Put(cfx::kPhysicalKey, u"MailboxModes", u"Separator");
  m.map.ApplyPhysicalItems(m.P());
  EXPECT_EQ(m.items->Current("AccessoryOutputBins"), "500Stapler");
  EXPECT_EQ(m.items->Current("JobRetention"), "Installed");
  EXPECT_EQ(m.items->Current("Memory"), "64MB");
  EXPECT_EQ(m.items->Current("MailboxModes"), "Separator");
}

}  // namespace
