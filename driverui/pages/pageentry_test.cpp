// The page-extension entries: counts, filling the driver core's table,
// teardown of this library's pages only, the stand-alone instructions and
// the printer's installed options copied into the settings.
#include "driverui/pages/pageentry.h"

#include <gtest/gtest.h>

#include "driverui/pages/gdialog.h"
#include "driverui/pages/testdata/testsheet.h"
#include "framework/object/paper/paperhandlingdevice.h"
#include "framework/object/paper/tray.h"
#include "framework/pipeline/store/kvextension.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/window/compstui.h"

using namespace pagestest;

namespace {

// Runs the page entries against a record and a page table laid out in memory like the driver
// core's. One fixture supplies the resource module name and the table, and a derived one adds a
// printer branch to copy from and a settings branch to copy into. The tests look at answers, at
// the link records and at the module's load count, which must be back at zero after teardown.
// Target values start as recognisable markers, so a skipped copy differs from a copied zero.
constexpr uint32_t kDocument = kvkeys::kDocumentSettings;

class PageEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kvwin::ResetWindows();
    const uint32_t name = kvkeys::kResourceModule;
    // Without this name LoadModuleOf fails and UiInitialize answers 0 as soon as a table is
    // present.
    Config()->AddChild(new GStringAttribute("kvpagetest.dll", &name));
    const uint32_t range = kvkeys::kCopiesRange;
    Config()->AddChild(new GRangeAttribute(1, 99, 1, 1, &range));
  }
  void TearDown() override {
    // The hook captures locals of a test body by reference, and these are gone by now, so it is
    // removed before the windows are reset.
    kvwin::SetDialogIdleHook(nullptr);
    kvwin::ResetWindows();
  }
  MPersistentObject* Config() { return fSheet.fStore.fConfig.get(); }
  // A table of n entries, each with its link record, as the driver core
  // makes it.
  void MakeTable(uint16_t n) {
    fEntries.assign(n, PROPSHEETPAGEW{});
    // Both vectors get their full size before addresses are taken below; resizing fLinks later
    // would leave the lParam values dangling.
    fLinks.assign(n, PageExtensionPageRecord{});
    for (uint16_t i = 0; i < n; ++i) {
      fEntries[i].dwSize = 40;
      fEntries[i].lParam = reinterpret_cast<LPARAM>(&fLinks[i]);
    }
    fSheet.fRecord.pages = fEntries.data();
    fSheet.fRecord.pageCount = n;
  }
  // The sheet's own context goes: the entries make theirs.
  PageExtensionRecord* Record(uint32_t kind) {
    fSheet.fContext.reset();
    fSheet.fRecord.requestFlags = kind;
    return &fSheet.fRecord;
  }

  TestResourceModule fModule;
  Sheet fSheet;
  std::vector<PROPSHEETPAGEW> fEntries;
  std::vector<PageExtensionPageRecord> fLinks;
};

// The kinds are bits: 1, 2 and 3 ask for document pages, 4 for device pages and 5 for both, hence
// 6 + 2 = 8 in colour. Colour leaves the device count at 2.
TEST_F(PageEntryTest, TheCountFollowsTheSheetKindAndTheColourFlag) {
  EXPECT_EQ(2, UiInterfaceVersion());
  const uint32_t colourKey = kvkeys::kOptionSetChoice;
  auto* colour = new GValueAttribute(0, &colourKey);
  Config()->AddChild(colour);
  const struct {
    uint32_t kind;
    int16_t colour;
    uint16_t count;
  } cases[] = {{1, 0, 5}, {2, 0, 5}, {3, 1, 6}, {4, 0, 2}, {4, 1, 2}, {5, 1, 8}, {0, 0, 0}};
  for (const auto& c : cases) {
    colour->SetValue(c.colour);
    EXPECT_EQ(c.count, UiInitialize(Record(c.kind), 0)) << c.kind << " " << c.colour;
    EXPECT_EQ(nullptr, fSheet.fRecord.uiContext);  // the counting call makes nothing
  }
  // Counting must not load the module, since UiDestroy is not called here.
  EXPECT_EQ(0, UIResourceModuleLoads());
}

// Starting at entry 3 of 6 leaves room for exactly three pages. Paper makes none for this sheet
// and Color is skipped without the colour flag, so Finishing takes the first entry rather than
// leaving a gap.
TEST_F(PageEntryTest, PagesFillTheirEntriesFromTheFirstIndexAndOnlyTheirsAreDestroyed) {
  MakeTable(6);
  // Entry 0 belongs to another extension.
  PageExtensionPageRecord foreign;
  // The address of a plain int serves as both the foreign page object and the foreign instance. It
  // differs from the resource module's handle, which is how UiDestroy knows to leave the entry
  // alone.
  int marker = 0;
  foreign.pageObject = &marker;
  fEntries[0].lParam = reinterpret_cast<LPARAM>(&foreign);
  fEntries[0].hInstance = reinterpret_cast<HINSTANCE>(&marker);
  PageExtensionRecord* record = Record(kPageRequestDocument);
  EXPECT_EQ(3, UiInitialize(record, 3));
  ASSERT_NE(nullptr, record->uiContext);
  const struct {
    int index;
    WORD templateId;
    std::u16string title;
  } pages[] = {{3, 3000, u"Finishing"}, {4, 6000, u"Effects"}, {5, 1000, u"Basics"}};
  for (const auto& p : pages) {
    EXPECT_EQ(p.templateId, KvResourceNumber(fEntries[p.index].pszTemplate));
    EXPECT_EQ(p.title, std::u16string(fEntries[p.index].pszTitle));
    EXPECT_NE(nullptr, fLinks[p.index].pageObject);
  }
  // Entries 1 and 2 lie before the first index and must stay as MakeTable left them.
  for (int i : {1, 2}) EXPECT_EQ(nullptr, fLinks[i].pageObject) << i;
  EXPECT_EQ(1, UIResourceModuleLoads());
  EXPECT_EQ(0, UiDestroy(record));
  for (int i : {3, 4, 5}) EXPECT_EQ(nullptr, fLinks[i].pageObject) << i;
  EXPECT_EQ(&marker, foreign.pageObject);
  EXPECT_EQ(nullptr, record->uiContext);
  EXPECT_EQ(0, UIResourceModuleLoads());
}

TEST_F(PageEntryTest, WithoutItsResourceModuleNoPageIsBuilt) {
  const uint32_t name = kvkeys::kResourceModule;
  // The name from SetUp is taken out first, so that only the missing module's name carries the
  // key.
  StoreRelease(Config()->RemoveDescendantByKey(&name));
  Config()->AddChild(new GStringAttribute("missing.dll", &name));
  MakeTable(5);
  PageExtensionRecord* record = Record(kPageRequestDocument);
  EXPECT_EQ(0, UiInitialize(record, 0));
  // The load comes before the context is created, so a failure leaves nothing behind and the test
  // needs no UiDestroy.
  EXPECT_EQ(nullptr, record->uiContext);
  EXPECT_EQ(nullptr, fLinks[0].pageObject);
  EXPECT_EQ(0, UIResourceModuleLoads());
}

TEST_F(PageEntryTest, NothingIsFilledPastTheTablesEnd) {
  MakeTable(2);
  PageExtensionRecord* record = Record(kPageRequestDocument);
  // Index 2 is already past a table of two, so every builder is passed over and the answer is 0.
  EXPECT_EQ(0, UiInitialize(record, 2));
  EXPECT_EQ(nullptr, fLinks[1].pageObject);
  // The context and the module were still made, so the teardown is needed although no page was
  // filled.
  UiDestroy(record);
}

TEST_F(PageEntryTest, TheStandAloneModeShowsTheInstructionsOnlyForManualTwoSidedJobs) {
  MPersistentObject* document = fSheet.fTree->FindByKey(&kDocument);
  auto* duplex = Add(document, Value(kvkeys::kDuplex, 0));
  auto* manual = Add(document, Value(kvkeys::kManualDuplex, 0));
  // The stand-alone mode is decided before the table is looked at. UiDestroy does walk this entry,
  // but its null instance is not the module's, so it is skipped.
  MakeTable(1);
  std::vector<std::string> shown;
  // The dialog is modal, so it has to be closed from inside its own loop. The caption is noted
  // first, which makes shown a list of the dialogs that appeared.
  kvwin::SetDialogIdleHook([&](HWND dialog) {
    shown.push_back(KvToUtf8(kvwin::WindowText(dialog)));
    kvwin::ClickButton(dialog, IDOK);
  });
  const struct {
    int16_t duplex, manual;
    bool shows;
  } cases[] = {{0, 0, false}, {1, 0, false}, {0, 1, false}, {2, 1, true}};
  for (const auto& c : cases) {
    duplex->SetValue(c.duplex);
    manual->SetValue(c.manual);
    shown.clear();
    PageExtensionRecord* record = Record(3);
    // The answer is 1 even when no dialog appears, so only the noted captions tell the cases
    // apart.
    EXPECT_EQ(1, UiInitialize(record, kStandAloneMode));
    EXPECT_EQ(
        c.shows ? std::vector<std::string>{"Printing on Both Sides"} : std::vector<std::string>{},
        shown)
        << c.duplex << " " << c.manual;
    // Each round makes a context and loads the module, so each needs its own teardown for the load
    // count to end at zero.
    UiDestroy(record);
  }
  EXPECT_EQ(0, UIResourceModuleLoads());
}

// The installed configuration in the settings' device node.
class ConfigToSettingsTest : public PageEntryTest {
 protected:
  void SetUp() override {
    PageEntryTest::SetUp();
    // fPrinter is the branch that is read and fDevice the one that is written.
    fPrinter = Add(Config(), Composite(kvkeys::kDeviceRoot));
    fDevice = Add(fSheet.fTree, Composite(kvkeys::kDeviceSettings));
    // Each number starts at -1 and each text at "old", so an untouched target can be told from one
    // that received 0 or an empty text.
    for (uint32_t key :
         {kvkeys::kAutoConfigStatus, kvkeys::kDriverWorkSpace, kvkeys::kMemory, kvkeys::kDuplexUnit,
          kvkeys::kCollationUnit, kvkeys::kHardDisk, kvkeys::kEnvelopeFeeder,
          kvkeys::kTrayInstalled, kvkeys::kTraySelected, kvkeys::kJobRetentionDevice})
      Add(fDevice, Value(key, -1));
    for (uint32_t key : {kvkeys::kOptionalPaperSources, kvkeys::kInstalledOutputAccessory})
      Add(fDevice, new GStringAttribute("old", &key));
    fBins = Add(fDevice, Composite(kvkeys::kOutputBinNames));
    Add(fBins, new GStringAttribute("stale", &kZero));
  }
  // Answers -99 for an absent attribute, which keeps it apart from -1, a present one that was not
  // written.
  int16_t Int(uint32_t key) {
    auto* value = dynamic_cast<GValueAttribute*>(fDevice->FindByKey(&key));
    return value ? value->GetValue() : -99;
  }
  std::string Text(uint32_t key) {
    auto* text = dynamic_cast<GStringAttribute*>(fDevice->FindByKey(&key));
    return text ? std::string(text->GetString().data(), text->GetString().length()) : "-";
  }
  std::vector<std::string> BinNames() {
    std::vector<std::string> out;
    for (std::unique_ptr<GIterator> it = fBins->CreateIterator(); it->Next();)
      if (auto* name = dynamic_cast<GStringAttribute*>(it->Current()))
        out.emplace_back(name->GetString().data(), name->GetString().length());
    return out;
  }
  // A paper-handling device with variants of the given bins (id, name).
  GPaperHandlingDevice* AddDevice(const char* name, int32_t direction, int32_t installable,
                                  int32_t installed, std::vector<std::vector<int16_t>> variants) {
    // The first device creates the shared list and later ones join it, so the order of the calls
    // is the order in which devices are searched.
    MPersistentObject* devices = fPrinter->FindByKey(&kDevices);
    if (!devices) devices = Add(fPrinter, Composite(kDevices));
    const uint32_t key = 0;
    auto* unit = new GPaperHandlingDevice(name, direction, installable, installed, 0, 0, &key);
    // Variants are numbered from 1: {{1}, {2}} makes variant 1 with bin 1 and variant 2 with bin
    // 2, and SetSelectedId(2) picks the second.
    uint16_t id = 1;
    for (const auto& bins : variants) {
      auto variant = GCountedPtr(Composite(id));
      for (int16_t bin : bins) {
        const std::string binName = "Bin " + std::to_string(bin);
        variant->AddChild(new GBin(binName.c_str(), bin, &key));
      }
      unit->AddChild(id++, variant);
    }
    devices->AddChild(unit);
    return unit;
  }

  static constexpr uint32_t kZero = 0;
  static constexpr uint32_t kDevices = kvkeys::kOutputDevices;
  MPersistentObject* fPrinter = nullptr;
  MPersistentObject* fDevice = nullptr;
  MPersistentObject* fBins = nullptr;
};

// With status 0 only the status is copied: memory keeps its -1 and the text is not even cleared.
// After the status becomes 2, the same call brings over the 64.
TEST_F(ConfigToSettingsTest, OnlyAPrinterConfiguredFromItselfIsCopied) {
  Add(fPrinter, Value(kvkeys::kInstalledMemory, 64));
  auto* status = Add(fPrinter, Value(kvkeys::kAutoConfigStatus, 0));
  EXPECT_EQ(0, UiConfigToSettings(&fSheet.fRecord));
  EXPECT_EQ(0, Int(kvkeys::kAutoConfigStatus));
  EXPECT_EQ(-1, Int(kvkeys::kMemory));
  EXPECT_EQ("old", Text(kvkeys::kOptionalPaperSources));
  status->SetValue(2);
  EXPECT_EQ(0, UiConfigToSettings(&fSheet.fRecord));
  EXPECT_EQ(2, Int(kvkeys::kAutoConfigStatus));
  EXPECT_EQ(64, Int(kvkeys::kMemory));
}

TEST_F(ConfigToSettingsTest, InstalledOptionsAccessoriesAndBinsReachTheDeviceNode) {
  Add(fPrinter, Value(kvkeys::kAutoConfigStatus, 2));
  const uint32_t memory = kvkeys::kPrinterMemory;
  fPrinter->AddChild(new GRangeAttribute(0, 512, 1, 128, &memory));
  Add(fPrinter, Value(kvkeys::kInstalledMemory, 64));
  Add(fPrinter, Value(kvkeys::kDuplexUnitInstalled, 1));
  Add(fPrinter, Value(kvkeys::kCollationInstalled, 0));
  Add(fPrinter, Value(kvkeys::kHardDiskInstalled, 3));
  Add(fPrinter, Value(kvkeys::kJobRetentionAvailable, 1));
  // A fixed device with two variants offers a choice, so its selected id 2 is what kTraySelected
  // receives.
  AddDevice("Tray 1", GPaperHandlingDevice::kInput, 0, 1, {{1}, {2}})->SetSelectedId(2);
  AddDevice("Feeder", GPaperHandlingDevice::kInput, 1, 0, {{3}});  // not installed
  AddDevice("Tray 3", GPaperHandlingDevice::kInput, 1, 1, {{5}});  // the input accessory
  AddDevice("Tray 4", GPaperHandlingDevice::kInput, 1, 1, {{6}});  // second: not shown
  // Bins 3 and 18 sit just outside the range of 4 to 17 on either side, so both limits are
  // checked.
  AddDevice("Mailbox", GPaperHandlingDevice::kOutput, 1, 1, {{3, 4, 9, 17, 18}});
  AddDevice("Stacker", GPaperHandlingDevice::kOutput, 1, 1, {{4}});  // second: not shown
  AddDevice("Bin", GPaperHandlingDevice::kOutput, 0, 1, {{1}});      // one variant: no choice
  EXPECT_EQ(0, UiConfigToSettings(&fSheet.fRecord));
  EXPECT_EQ(128, Int(kvkeys::kDriverWorkSpace));
  EXPECT_EQ(64, Int(kvkeys::kMemory));
  EXPECT_EQ(1, Int(kvkeys::kDuplexUnit));
  // The 0 is a copied value, as an untouched target would still read -1.
  EXPECT_EQ(0, Int(kvkeys::kCollationUnit));
  EXPECT_EQ(1, Int(kvkeys::kHardDisk));
  EXPECT_EQ(0, Int(kvkeys::kEnvelopeFeeder));
  EXPECT_EQ("Tray 3", Text(kvkeys::kOptionalPaperSources));
  EXPECT_EQ("Mailbox", Text(kvkeys::kInstalledOutputAccessory));
  // This is the selected id of the Mailbox, whose only variant has number 1.
  EXPECT_EQ(1, Int(kvkeys::kTrayInstalled));
  EXPECT_EQ(2, Int(kvkeys::kTraySelected));
  EXPECT_EQ((std::vector<std::string>{"Bin 4", "Bin 9", "Bin 17"}), BinNames());
  EXPECT_EQ(1, Int(kvkeys::kJobRetentionDevice));
}

// One target is removed and most sources are never added, so each copy has to fail alone while the
// duplex unit still arrives.
TEST_F(ConfigToSettingsTest, AMissingAttributeSkipsOnlyItsOwnCopy) {
  Add(fPrinter, Value(kvkeys::kAutoConfigStatus, 2));
  Add(fPrinter, Value(kvkeys::kDuplexUnitInstalled, 1));
  const uint32_t gone = kvkeys::kMemory;
  StoreRelease(fDevice->RemoveDescendantByKey(&gone));
  EXPECT_EQ(0, UiConfigToSettings(&fSheet.fRecord));
  // The removed attribute is still absent, as copying does not create it again.
  EXPECT_EQ(-99, Int(kvkeys::kMemory));
  EXPECT_EQ(-1, Int(kvkeys::kDriverWorkSpace));  // no range in the printer
  EXPECT_EQ(1, Int(kvkeys::kDuplexUnit));
  // The text is cleared although the printer lists no devices at all, because the clearing comes
  // before the search.
  EXPECT_EQ("", Text(kvkeys::kOptionalPaperSources));
  EXPECT_EQ(-1, Int(kvkeys::kJobRetentionDevice));
  EXPECT_EQ((std::vector<std::string>{"stale"}), BinNames());  // no output accessory
}

}  // namespace
