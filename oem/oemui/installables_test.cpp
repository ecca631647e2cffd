// Installable options and printer data: the custom duplex ranges, the
// manual-duplex placements and manual-feed orientation in the device mode,
// the retention walk and when it runs, bin names and the OS release.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "oem/oemui/featurerules.h"
#include "oem/oemui/testitems.h"
#include "oem/shared/oemdevmode.h"
#include "platform/spool/winspool.h"
#include "platform/unidrv/unidrvui.h"
#include "platform/unidrv/uniitems.h"
#include "platform/win32/base/localheap.h"
#include "platform/win32/base/privateheap.h"
#include "platform/win32/base/sysinfo.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/controls.h"
#include "platform/win32/window/winuser.h"
#include "testing/uiprinter.h"

namespace {

class InstallablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kvtest::AddUiPrinter(u"Desk", u"C:\\drivers\\3\\unidrvui.dll", "");
    // The rules and SetDword write printer data, which needs administer rights on the handle; a
    // default open would give only the right to use the printer.
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Desk"), &fPrinter, &all));
  }
  void TearDown() override {
    ClosePrinter(fPrinter);
    // TearDown runs before the fixture's members are destroyed, so a local block still held by
    // fRules or fItems counts as a leak here. A test that leaves one must free it itself.
    EXPECT_EQ(KvLocalBlockCount(), 0u);
  }
  // A second call destroys the earlier items, so any OPTITEM pointer taken before it is stale and
  // must be fetched again. fRules and fDm are not rebuilt: values such as pdlType or a devmode
  // field carry over from one Open to the next within a test.
  void Open(std::vector<KvUniFeature> features, std::vector<KvUniSetting> settings = {},
            std::vector<KvUniConstraint> constraints = {}) {
    fItems = std::make_unique<KvUniItems>(std::move(features), std::move(constraints),
                                          std::move(settings));
    fItems->Param()->hPrinter = fPrinter;
    fItems->Param()->pOEMDM = &fDm;
    fRules.sheetParam = fItems->Param();
  }
  // Asks twice: the first call, with no buffer, only yields the size, the second fetches the
  // bytes. A value that does not exist gives an empty vector, which the tests use as proof that
  // nothing was written.
  std::vector<BYTE> Data(const char16_t* name, DWORD* type) {
    DWORD needed = 0;
    GetPrinterDataW(fPrinter, const_cast<LPWSTR>(name), type, nullptr, 0, &needed);
    std::vector<BYTE> data(needed);
    GetPrinterDataW(fPrinter, const_cast<LPWSTR>(name), type, data.data(), needed, &needed);
    return data;
  }
  // A failed ASSERT in here returns only from this helper; the calling test is marked as failed
  // but goes on.
  void SetDword(const char16_t* name, DWORD value) {
    ASSERT_EQ(SetPrinterDataW(fPrinter, const_cast<LPWSTR>(name), REG_DWORD,
                              reinterpret_cast<BYTE*>(&value), sizeof value),
              0u);
  }
  HANDLE fPrinter = nullptr;
  std::unique_ptr<KvUniItems> fItems;
  OemPrivateDevmode fDm{};
  // Declared after fItems and fDm, so it is destroyed before them, while its sheetParam still
  // points at a live object.
  CFeatureRules fRules;
};

// Lays text out as a REG_MULTI_SZ value. The two extra zero characters end the last string and the
// list: "3x5_8.5x14" has 10 characters and becomes (10 + 2) * 2 = 24 bytes. Zeros inside the text
// are kept, since the length comes from size().
std::vector<BYTE> MultiString(const std::u16string& text) {
  std::vector<BYTE> bytes((text.size() + 2) * 2, 0);
  std::memcpy(bytes.data(), text.data(), text.size() * 2);
  return bytes;
}

TEST_F(InstallablesTest, CustomDuplexRangesFromTheItemOrTheSetting) {
  const struct {
    bool item;
    std::u16string joined;
    DWORD count;
  } cases[] = {
      {false, u"3x5_8.5x14", 1},
      {true, u"3x5_8.5x14^4x6_11x17", 2},
  };
  for (const auto& c : cases) {
    // The ranges can come from an item, whose options are joined with "^" and counted, or from a
    // driver setting of the same name, which counts as one range here. With neither, the call at
    // the end fails.
    if (c.item)
      Open({Feature("KVCustomDUplexableRange", DMPUB_NONE, {"3x5_8.5x14", "4x6_11x17"})});
    else
      Open({Feature("Other", DMPUB_NONE, {"A"})}, {{"KVCustomDUplexableRange", "3x5_8.5x14"}});
    ASSERT_TRUE(fRules.WriteCustomPaperSizeRanges());
    DWORD type = 0;
    const auto count = Data(u"KVCustomPaperSizeCount", &type);
    ASSERT_EQ(count.size(), 4u);
    // Only the low byte of the stored DWORD is compared, which is enough for counts below 256.
    EXPECT_EQ(count[0], c.count);
    EXPECT_EQ(Data(u"KVCustomPaperSizeDimensions", &type), MultiString(c.joined));
    EXPECT_EQ(type, DWORD(REG_MULTI_SZ));
  }
  Open({Feature("Other", DMPUB_NONE, {"A"})});
  EXPECT_FALSE(fRules.WriteCustomPaperSizeRanges());
}

// Each constraint option takes one DWORD in the stored list, in option order. LETTER gives paper
// id 1, EXECUTIVE is not among the papers and keeps its place as 0, and "a4" matches A4 whatever
// the case and gives 9. So the count is 3 and the data is 12 bytes.
TEST_F(InstallablesTest, PapersThatMayNotBePrintedOnBothSides) {
  KvRegisterUniversalDriverUI(u"C:\\drivers\\3\\unidrvui.dll");
  KvUniDriverSetPapers({{1, 9}, {u"Letter", u"A4"}, {{2159, 2794}, {2100, 2970}}});
  KvUniFeature paper = Feature("PaperSize", DMPUB_FORMNAME, {"LETTER", "A4"});
  paper.fOptions[0].fName = u"Letter";
  Open({paper, Feature("KVPaperSizeDuplexConstraints", DMPUB_NONE, {"LETTER", "EXECUTIVE", "a4"})});
  std::u16string printer = u"Desk";
  // The parameter block holds a bare pointer to this local string, so the string has to outlive
  // the calls below.
  fItems->Param()->pPrinterName = printer.data();
  ASSERT_TRUE(fRules.WritePaperSizeDuplexConstraints());
  DWORD type = 0;
  EXPECT_EQ(Data(u"KVFormCount", &type), (std::vector<BYTE>{3, 0, 0, 0}));
  EXPECT_EQ(Data(u"KVFORMINFOREGDATA", &type),
            (std::vector<BYTE>{0x01, 0, 0, 0, 0, 0, 0, 0, 0x09, 0, 0, 0}));
  EXPECT_EQ(type, DWORD(REG_BINARY));
  // Without the printer's papers nothing is written.
  KvUniDriverSetPapers({});
  EXPECT_FALSE(fRules.WritePaperSizeDuplexConstraints());
}

// The option keyword carries the record number and the placement, the display name the two
// coordinates. "x_2_FACEUP-ROTATE" with "x_120_y_340" stores 120 and 340 in record 2; the
// lower-case "x_1_facedown-norotate" is accepted too and stores 7 and 9 in record 1.
TEST_F(InstallablesTest, ManualDuplexPlacementsAndFeedOrientation) {
  KvUniFeature items = Feature("KVManualDuplexDialogItems", DMPUB_NONE,
                               {"x_2_FACEUP-ROTATE", "x_1_facedown-norotate", "x_0_FACEUP-ROTATE",
                                "x_4_FACEUP-ROTATE", "x_3_SIDEWAYS"});
  items.fOptions[0].fName = u"x_120_y_340";
  items.fOptions[1].fName = u"x_7_y_9";
  for (size_t i = 2; i < items.fOptions.size(); ++i) items.fOptions[i].fName = u"x_5_y_5";
  Open({items}, {{"KVManualFeedOrientation", "faceup"}});
  ASSERT_TRUE(fRules.ReadManualDuplexDialogItems());
  // Reads a LONG at a byte offset instead of through a field, so the test also pins the layout of
  // the devmode: moving a field breaks it. The copy avoids reading through a wrongly typed
  // pointer.
  const auto at = [this](size_t offset) {
    LONG value = 0;
    std::memcpy(&value, reinterpret_cast<const BYTE*>(&fDm) + offset, sizeof value);
    return value;
  };
  EXPECT_EQ(at(4568), 120);
  EXPECT_EQ(at(4572), 340);
  EXPECT_EQ(at(4512), 7);
  EXPECT_EQ(at(4516), 9);
  // Record numbers 0 and 4 and an unknown placement store nothing.
  LONG stored = 0;
  // Walks the 96 bytes from 4512 to 4607 as 24 LONGs. Only the refused options carry the
  // coordinate 5, so a single 5 anywhere in the area shows that one of them was stored.
  for (size_t offset = 4512; offset < 4608; offset += 4) stored += at(offset) == 5;
  EXPECT_EQ(stored, 0);

  EXPECT_EQ(fRules.ReadManualFeedOrientation(), 1);
  EXPECT_EQ(at(1816), 1);
  Open({Feature("Other", DMPUB_NONE, {"A"})});
  // Set beforehand to show that a missing setting clears the field. The return value is 1 in both
  // cases, so it does not tell the orientation; only the field does.
  fDm.manualFeedFaceUp = 1;
  EXPECT_EQ(fRules.ReadManualFeedOrientation(), 1);
  EXPECT_EQ(fDm.manualFeedFaceUp, 0u);
  EXPECT_FALSE(fRules.ReadManualDuplexDialogItems());
}

TEST_F(InstallablesTest, TheRetentionWalkRunsOnlyOnItsSideOfTheInstallPass) {
  KvUniFeature retention =
      Feature("JobRetention", DMPUB_NONE, {"Off", "Proof", "Store", "Private"});
  // Without the disk the private option is ruled out.
  Open({retention, Feature("PrinterHardDisk", DMPUB_NONE, {"NotInstalled", "Installed"})}, {},
       {{"PrinterHardDisk", "NotInstalled", "JobRetention", "Private"}});
  OPTITEM* item = &fItems->Items()[0];
  SetDword(u"InstallationComplete", 1);
  // The flag must match the state of the printer data: with InstallationComplete at 1 the walk
  // runs for TRUE and does nothing for FALSE; further down, with 0, it runs for FALSE.
  EXPECT_EQ(fRules.RefreshRetentionItems(&fRules, FALSE), CPSUICB_ACTION_NONE);
  EXPECT_EQ(item->Sel, 0);
  EXPECT_TRUE(fItems->TakeLog().empty());
  // During the pass: every option from the second on, the marked ones
  // skipped; the last allowed one stays selected.
  EXPECT_EQ(fRules.RefreshRetentionItems(&fRules, TRUE), CPSUICB_ACTION_OPTIF_CHANGED);
  // Of the options 0 to 3, the walk starts at 1 and selects 1, then 2. Option 3 is ruled out by
  // the missing disk, so it leaves no log line and 2 stays selected.
  EXPECT_EQ(item->Sel, 2);
  EXPECT_EQ(fItems->TakeLog(),
            (std::vector<std::string>{"JobRetention 1<-1 mode 2", "JobRetention 2<-2 mode 2"}));
  // Under PostScript the last option is help and is not selected.
  SetDword(u"InstallationComplete", 0);
  Open({retention});
  // Open has replaced the items, so the old pointer must not be used any more.
  item = &fItems->Items()[0];
  fRules.pdlType = PDL_PS;
  EXPECT_EQ(fRules.RefreshRetentionItems(&fRules, FALSE), CPSUICB_ACTION_OPTIF_CHANGED);
  // No constraint is set up this time, yet option 3 is still not reached: under PostScript the
  // walk ends one option earlier.
  EXPECT_EQ(item->Sel, 2);

  Open({retention, Feature("PrinterHardDisk", DMPUB_NONE, {"NotInstalled", "Installed"}),
        Feature("InstalledMemory", DMPUB_NONE, {"64MB"}), Feature("Memory", DMPUB_NONE, {"64MB"})});
  // The item's keyword decides, not its options: "InstalledMemory" and "Memory" both offer 64MB,
  // but only the first counts.
  EXPECT_TRUE(fRules.IsMemoryOrDiskItem(&fItems->Items()[1]));
  EXPECT_TRUE(fRules.IsMemoryOrDiskItem(&fItems->Items()[2]));
  EXPECT_FALSE(fRules.IsMemoryOrDiskItem(&fItems->Items()[3]));
  EXPECT_FALSE(fRules.IsMemoryOrDiskItem(&fItems->Items()[0]));
}

// A stored string without a status, such as "PJL:1;", leaves both items alone, yet the call still
// returns TRUE. In the second case the S: field after VSTATUS decides, as the same VSTATUS text
// alone gives 0.
TEST_F(InstallablesTest, TheSecondTrayAndDuplexUnitFromTheStoredStatus) {
  const struct {
    std::string stored;
    LONG selection;  // of both items; -1: left as they were
  } cases[] = {
      {"PJL:1;VSTATUS:0123456789ABCD;", 0},
      {"VSTATUS:0123456789ABCD;S:0100800A000000", 1},
      // Cut short at the end of the stored bytes: d3 and d6 count as 0.
      {"S:0100", 0},
      {"PJL:1;", -1},
  };
  KvMachineSetVersion(2, 5, 0, 2195);
  for (const auto& c : cases) {
    Open({Feature("Tray2", DMPUB_NONE, {"NotInstalled", "Installed"}),
          Feature("DuplexUnit", DMPUB_NONE, {"NotInstalled", "Installed"})},
         {{"KVInstallableTray2Status", "TRUE"}});
    // Both start at 1, so a status that reads as 0 shows as a change and an ignored string shows
    // as 1.
    fItems->Items()[0].Sel = fItems->Items()[1].Sel = 1;
    // As the language monitor writes it: binary, with no terminator.
    ASSERT_EQ(SetPrinterDataW(fPrinter, const_cast<LPWSTR>(u"KVSTSSTR"), REG_BINARY,
                              reinterpret_cast<BYTE*>(const_cast<char*>(c.stored.data())),
                              DWORD(c.stored.size())),
              0u);
    EXPECT_TRUE(fRules.ReadTray2AndDuplexFromDevice()) << c.stored;
    const LONG expected = c.selection < 0 ? 1 : c.selection;
    EXPECT_EQ(fItems->Items()[0].Sel, expected) << c.stored;
    EXPECT_EQ(fItems->Items()[1].Sel, expected) << c.stored;
    // The selection alone cannot tell a status that reads as 1 from an untouched item. The
    // callback flag can: it is set only where a status was found.
    EXPECT_EQ((fItems->Items()[0].Flags & OPTIF_CALLBACK) != 0, c.selection >= 0) << c.stored;
  }
  // Not on release 5.0, or without the status feature: nothing is read.
  KvMachineSetVersion(2, 5, 1, 2600);
  EXPECT_FALSE(fRules.ReadTray2AndDuplexFromDevice());
  KvMachineSetVersion(2, 5, 0, 2195);
  Open({Feature("Tray2", DMPUB_NONE, {"NotInstalled", "Installed"})},
       {{"KVInstallableTray2Status", "FALSE"}});
  EXPECT_FALSE(fRules.ReadTray2AndDuplexFromDevice());
}

TEST_F(InstallablesTest, SourcesByKeywordAndTheResolutionName) {
  // The first source option has no display name of its own.
  KvUniFeature source =
      Feature("InputBin", DMPUB_DEFSOURCE, {"Auto", "Tray1", "ManualFeed", "Tray9"});
  source.fOptions[0].fName = u"Tray 1";
  source.fOptions[1].fName = u"Manual Feed";
  source.fOptions[2].fName = u"Tray 9";
  source.fOptions[3].fName = u"Unused";
  Open({source, Feature("Resolution", DMPUB_PRINTQUALITY, {"600dpi", "1200dpi"}, 1)},
       {{"ActualCustomRange", "215900_355600"}});
  // Bin names lie in one flat array of 24 characters each, the layout DeviceCapabilities uses for
  // DC_BINNAMES, so the rules get a pointer to the first name and a count.
  WCHAR bins[3][24] = {};
  KvCopyWide(u"Tray 1", bins[0], 24);
  KvCopyWide(u"Manual Feed", bins[1], 24);
  KvCopyWide(u"Tray 9", bins[2], 24);
  const WORD ids[3] = {257, 4, 0};
  const struct {
    const char16_t* keyword;
    BOOL found;
    DWORD id;
  } cases[] = {
      // Keyword p goes with display name p-1.
      {u"tray1", TRUE, 257},     // "Tray 1"
      {u"ManualFeed", TRUE, 4},  // "Manual Feed"
      {u"Tray9", TRUE, 0},       // "Tray 9", whose id is 0: the first bin
      {u"Auto", FALSE, 257},     // the first option is never looked up
      {u"Envelope", FALSE, 257},
  };
  // The lookup goes from keyword to display name to bin to id. "ManualFeed" is option 2, so
  // display name 1, "Manual Feed", is looked for; it is bin 1, whose id is 4. A failed lookup
  // still writes the first bin's id, 257, over the 77.
  for (const auto& c : cases) {
    DWORD out = 77;
    EXPECT_EQ(fRules.FindSourceIdByKeyword(c.keyword, ids, bins[0], 3, &out), c.found)
        << KvToUtf8(c.keyword);
    EXPECT_EQ(out, c.id == 0 ? 257u : c.id) << KvToUtf8(c.keyword);
  }
  DWORD untouched = 77;
  // A keyword of 256 characters is refused before anything is written, unlike an unknown one, so
  // the output keeps its 77.
  EXPECT_FALSE(
      fRules.FindSourceIdByKeyword(std::u16string(256, u'a').c_str(), ids, bins[0], 3, &untouched));
  EXPECT_EQ(untouched, 77u);

  fRules.ReadResolutionName();
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(fRules.workingDevmode.resolutionName)),
            u"1200dpi");

  // The custom range reaches the printer data only during the install pass.
  fRules.PublishCustomRange();
  DWORD type = 0;
  EXPECT_TRUE(Data(u"CustomRange", &type).empty());
  SetDword(u"InstallationComplete", 1);
  fRules.PublishCustomRange();
  const auto range = Data(u"CustomRange", &type);
  EXPECT_EQ(type, DWORD(REG_SZ));
  // "215900_355600" has 13 characters; with the terminator that is 14 * 2 = 28 bytes.
  ASSERT_EQ(range.size(), 28u);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(range.data())), u"215900_355600");
}

// The order matters: the install date has to be stored before a snapshot is taken, and the
// snapshot is what later selections are compared with. Without one, stamping succeeds but writes
// nothing.
TEST_F(InstallablesTest, ATrayChangeStampsTheNotifyDate) {
  Open({Feature("KVFormTrayTable", DMPUB_NONE, {"A"}),
        Feature("KVTray1Form", DMPUB_NONE, {"Letter", "A4"}),
        Feature("KVTray2Form", DMPUB_NONE, {"Letter", "A4"})});
  DWORD type = 0;
  // No snapshot before the printer has its install date.
  fRules.SnapshotTraysIfInstalled(fPrinter, FALSE);
  EXPECT_EQ(fRules.traySnapshot, nullptr);
  EXPECT_TRUE(fRules.StampNotifyDateOnTrayChange(fPrinter));
  EXPECT_TRUE(Data(u"NotifyDate", &type).empty());
  std::u16string date = u"01/02/2026";
  ASSERT_EQ(SetPrinterDataW(fPrinter, const_cast<LPWSTR>(u"InstallDate"), REG_SZ,
                            reinterpret_cast<BYTE*>(date.data()), DWORD(date.size() * 2 + 2)),
            0u);
  SetDword(u"KVTrayCount", 2);
  fRules.SnapshotTraysIfInstalled(fPrinter, FALSE);
  ASSERT_NE(fRules.traySnapshot, nullptr);
  // Nothing changed: nothing written.
  EXPECT_TRUE(fRules.StampNotifyDateOnTrayChange(fPrinter));
  EXPECT_EQ(fRules.trayChanged, 0);
  EXPECT_TRUE(Data(u"NotifyDate", &type).empty());
  // Moves the second tray from Letter to A4, the one difference from the snapshot.
  fItems->Items()[2].Sel = 1;
  EXPECT_TRUE(fRules.StampNotifyDateOnTrayChange(fPrinter));
  EXPECT_EQ(fRules.trayChanged, 1);
  const auto stamp = Data(u"NotifyDate", &type);
  EXPECT_EQ(type, DWORD(REG_SZ));
  // "MM/DD/YYYY:hh:mm:ss" and its terminator.
  ASSERT_EQ(stamp.size(), 40u);
  const std::string text = KvToUtf8(reinterpret_cast<const char16_t*>(stamp.data()));
  EXPECT_EQ(text.size(), 19u);
  EXPECT_EQ(text[2], '/');
  EXPECT_EQ(text[10], ':');
  // The snapshot took the new selection: the next apply writes nothing new.
  EXPECT_TRUE(fRules.DetectTrayAssignmentChange());
  EXPECT_EQ(fRules.trayChanged, 0);
  EXPECT_FALSE(fRules.StampNotifyDateOnTrayChange(nullptr));
  // The rules object frees its snapshot at its end; the block count is
  // checked before that.
  LocalFree(fRules.traySnapshot);
  // Cleared so that the rules object does not free the same block again when it is destroyed.
  fRules.traySnapshot = nullptr;
}

// In automatic mode pen status n selects option n - 1 and locks the item: 3 selects index 2. In
// manual mode, or with status 0, the selection is index 4 and the item stays open to the user.
TEST_F(InstallablesTest, ThePenStatusConfiguresTheCartridges) {
  const struct {
    int pen;
    const char* configure;
    WORD options;
    LONG selection;
    bool disabled;
  } cases[] = {
      {3, "TRUE", 5, 2, true},
      {3, "FALSE", 5, 4, false},
      // An option the item does not have is not selected.
      {5, "TRUE", 3, 4, true},
      {0, "TRUE", 5, 4, false},
  };
  for (const auto& c : cases) {
    std::vector<std::string> options;
    for (WORD i = 0; i < c.options; ++i) options.push_back("Pens" + std::to_string(i + 1));
    KvUniFeature option = Feature("KVConfigureCartridgeOption", DMPUB_NONE, options);
    // Index 4 needs five options, so a shorter list starts at its last one: three options start at
    // 2. Status 5 asks for index 4 there, so 2 stays, though the item is still locked.
    option.fSelection = std::min<LONG>(4, c.options - 1);
    // The driver's configure item reads as its current option.
    const bool automatic = std::string(c.configure) == "TRUE";
    Open({Feature("KVConfigureCartridge", DMPUB_NONE, {"FALSE", "TRUE"}, automatic ? 1 : 0),
          option});
    OPTITEM& item = fItems->Items()[1];
    const LONG before = item.Sel;
    fRules.ApplyPenStatus(c.pen);
    EXPECT_EQ(item.Sel, c.options > c.selection ? c.selection : before) << c.pen << c.configure;
    EXPECT_EQ((item.Flags & OPTIF_DISABLED) != 0, c.disabled) << c.pen << c.configure;
    // Manual mode resets the configure item.
    EXPECT_EQ(fItems->Items()[0].Sel, c.pen == 0 || !automatic ? 0 : 1);
  }
}

// The device's media names go, in order, onto the shown media-type
// options whose name is one space; a hidden one keeps its space.
TEST_F(InstallablesTest, TheDevicesMediaNamesFillTheBlankMediaTypes) {
  HANDLE heap = HeapCreate(0, 0, 0);
  const auto open = [&] {
    Open({Feature("KVOther", DMPUB_NONE, {" "}),
          Feature("MediaType", DMPUB_MEDIATYPE, {"Plain", " ", " ", "Glossy", " ", " "})});
    fItems->Param()->hOEMHeap = heap;
    // Hides one of the four blanks, at 1, 2, 4 and 5. The two stored names must then land on 1 and
    // 4, and 5 stays blank because the names have run out.
    fItems->Items()[1].pOptType->pOptParam[2].Flags |= OPTPF_HIDE;
  };
  const auto names = [&] {
    std::vector<std::u16string> shown;
    const OPTTYPE* type = fItems->Items()[1].pOptType;
    for (WORD o = 0; o < type->Count; ++o) shown.push_back(type->pOptParam[o].pData);
    return shown;
  };
  // No stored names: the blanks stay.
  open();
  fRules.FillUserDefinedMediaNames();
  EXPECT_EQ(names(), (std::vector<std::u16string>{u"Plain", u" ", u" ", u"Glossy", u" ", u" "}));
  // The length is given because the text has a zero inside: 10 characters, the zero and 6 more
  // make 17. Without it the string would end after "Card Stock".
  const std::vector<BYTE> media = MultiString(std::u16string(u"Card Stock\0Vellum", 17));
  ASSERT_EQ(SetPrinterDataW(fPrinter, const_cast<LPWSTR>(u"UserDefinedMedia"), REG_MULTI_SZ,
                            const_cast<BYTE*>(media.data()), DWORD(media.size())),
            0u);
  open();
  fRules.FillUserDefinedMediaNames();
  EXPECT_EQ(names(), (std::vector<std::u16string>{u"Plain", u"Card Stock", u" ", u"Glossy",
                                                  u"Vellum", u" "}));
  EXPECT_EQ(std::u16string(fItems->Items()[0].pOptType->pOptParam[0].pData), u" ");
  // One block for each name placed; the blanks that were left alone took nothing from the heap.
  EXPECT_EQ(KvHeapBlockCount(heap), 2u);
  // The items point at names that live in this heap, so they go before it does.
  fItems.reset();
  HeapDestroy(heap);
}

// Global because a window procedure is a plain function with no way to reach the fixture.
std::vector<UINT> gPageNotices;

// Serves both the sheet and the page. Only the code is kept, since the header behind lParam need
// not outlive the message.
LRESULT PageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NOTIFY) gPageNotices.push_back(reinterpret_cast<const NMHDR*>(lParam)->code);
  return DefWindowProcW(window, message, wParam, lParam);
}

// Only in the install-time pass: with apply the page leaves and applies, the
// sheet hides and its loop is told to quit; without, the sheet only hides.
TEST_F(InstallablesTest, TheInstallPassClosesTheSheet) {
  kvwin::ResetWindows();
  WNDCLASSW wc{};
  wc.lpfnWndProc = PageProc;
  wc.lpszClassName = u"KvInstallPage";
  RegisterClassW(&wc);
  struct Case {
    int installed;  // -1: no value
    BOOL apply;
    bool parent;
    BOOL acted;
  };
  for (const Case& c :
       {Case{1, TRUE, true, TRUE}, Case{1, FALSE, true, TRUE}, Case{0, TRUE, true, FALSE},
        Case{-1, TRUE, true, FALSE}, Case{1, TRUE, false, FALSE}}) {
    const std::string label = std::to_string(c.installed) + " " + std::to_string(c.apply) + " " +
                              std::to_string(c.parent);
    // The value left by the case before has to be deleted, or "no value" would be tested with the
    // old one.
    if (c.installed < 0)
      DeletePrinterDataW(fPrinter, const_cast<LPWSTR>(u"InstallationComplete"));
    else
      SetDword(u"InstallationComplete", DWORD(c.installed));
    HWND sheet = CreateWindowExW(0, u"KvInstallPage", u"Sheet", WS_POPUP | WS_VISIBLE, 0, 0, 100,
                                 100, nullptr, 0, nullptr, nullptr);
    HWND page = CreateWindowExW(0, u"KvInstallPage", u"Page", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10,
                                c.parent ? sheet : nullptr, 0, nullptr, nullptr);
    gPageNotices.clear();
    EXPECT_EQ(fRules.CloseSheetDuringInstallPass(page, fPrinter, c.apply), c.acted) << label;
    const std::vector<UINT> told =
        c.acted && c.apply ? std::vector<UINT>{PSN_KILLACTIVE, PSN_APPLY} : std::vector<UINT>{};
    EXPECT_EQ(gPageNotices, told) << label;
    EXPECT_EQ(IsWindowVisible(sheet), !c.acted) << label;
    MSG message{};
    // Takes the quit message out of the queue; the second look checks that nothing else was posted
    // and leaves the queue empty for the next case.
    const BOOL queued = PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE);
    EXPECT_EQ(queued && message.message == WM_QUIT && message.wParam == 0, c.acted && c.apply)
        << label;
    EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) << label;
    DestroyWindow(page);
    DestroyWindow(sheet);
  }
  // InstallationComplete is still 1 from the last case, so it is the missing page alone that makes
  // this fail.
  EXPECT_FALSE(fRules.CloseSheetDuringInstallPass(nullptr, fPrinter, TRUE));
  UnregisterClassW(u"KvInstallPage", nullptr);
  kvwin::ResetWindows();
}

TEST_F(InstallablesTest, BinNamesAndTheOsRelease) {
  WCHAR bins[2][24] = {};
  KvCopyWide(u"Tray 1", bins[0], 24);
  KvCopyWide(u"Manual Feed", bins[1], 24);
  // The whole name must match, in any case, and only the first count names are searched: "Manual
  // Feed" is not found with a count of 1, nor "Tray" as the start of "Tray 1".
  EXPECT_TRUE(CFeatureRules::IsBinName(bins[0], 2, u"manual feed"));
  EXPECT_FALSE(CFeatureRules::IsBinName(bins[0], 1, u"Manual Feed"));
  EXPECT_FALSE(CFeatureRules::IsBinName(bins[0], 2, u"Tray"));
  // Only major version 5 gives a number, the minor version plus one. 6.0 gives 0 although its
  // minor version equals that of 5.0.
  const struct {
    DWORD major, minor;
    int release;
  } cases[] = {{5, 0, 1}, {5, 1, 2}, {5, 2, 3}, {6, 0, 0}, {4, 0, 0}};
  for (const auto& c : cases) {
    KvMachineSetVersion(2, c.major, c.minor, 2195);
    EXPECT_EQ(CFeatureRules::GetNt5Release(), c.release) << c.major << "." << c.minor;
  }
}

}  // namespace
