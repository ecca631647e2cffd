// The paper size choice and the custom sizes over a printer object on the
// simulated spooler: the fitting list, "print document on" for a size out
// of range, the size text, and custom sizes kept as the spooler's forms.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "driverui/os/osfactry.h"
#include "driverui/pages/custompaper.h"
#include "driverui/pages/papersize.h"
#include "driverui/pages/uicontext.h"
#include "driverui/pages/uiutil.h"
#include "driverui/server/prtbase.h"
#include "framework/object/os/gosfactory.h"
#include "framework/object/paper/custommediasize.h"
#include "framework/object/paper/mediapool.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/attributecomposite.h"
#include "framework/object/settings/settingkeys.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/module.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/resource/resource.h"
#include "platform/win32/window/messagebox.h"
#include "testing/devmodetest.h"
#include "testing/testsupport.h"

using namespace kvkeys;

namespace {

uint32_t k = 0;
GValueAttribute* Value(uint32_t key, int16_t value) { return new GValueAttribute(value, &key); }
GAttributeComposite* Composite(uint32_t key) { return new GAttributeComposite(&key); }
GMedia* Medium(const char* name, int16_t id, int16_t w, int16_t h, uint16_t r = 600,
               int32_t orientation = 0) {
  return new GMedia(name, {w, h}, {static_cast<int16_t>(w - 200), static_cast<int16_t>(h - 200)},
                    {100, 100}, orientation, id, r, r, &(k = 0), 0, nullptr, nullptr);
}

// A printer object on the simulated spooler whose media are Letter (also
// turned, and at 300 dpi), A4, 11x17 (taller than the largest limit, 12 x
// 14 inches) and the limit sheets.
class TestPrinter : public GPrinterBase, public GUISettingsStore {
 public:
  explicit TestPrinter(void* handle) : fHandle(handle) {
    fPrinterName = u"Corvid";
    fDriverName = u"Corvid 4400";
    fConfiguration = FillTestStore(*this, 0);
    auto* pool = new GMediaPool(&(k = 189));
    AddLimitSheets(pool);
    pool->AddChild(Medium("Letter", 1, 5100, 6600));
    pool->AddChild(Medium("A4", 23, 4960, 7016));
    pool->AddChild(Medium("11x17", 21, 6600, 10200));
    pool->AddChild(Medium("Letter", 1, 6600, 5100, 600, 90));
    pool->AddChild(Medium("Letter", 1, 2550, 3300, 300));
    fConfiguration->AddChild(pool);
  }
  void* GetPrinterHandle() override { return fHandle; }
  GPrinterKey* GetPrinterKey() override { return nullptr; }

  void* fHandle;
  GConfiguration* fConfiguration;
};

class PaperPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GNTOSFactory::Create();
    fHandle = fMachine.OpenAdmin();
    ASSERT_NE(nullptr, fHandle);
    fPrinter = std::make_unique<TestPrinter>(fHandle);
    fTree = Composite(0);
    auto* document = Composite(kDocumentSettings);
    for (auto [key, value] : std::vector<std::pair<uint32_t, int16_t>>{{kPaperSize, 1},
                                                                       {kOrientation, 0},
                                                                       {kScale, 100},
                                                                       {kFitToOtherSize, 0},
                                                                       {kTargetPaperSize, 23},
                                                                       {kBooklet, 0},
                                                                       {kBookletPaperSize, 1},
                                                                       {285, 1},
                                                                       {kTTAsBitmap, 0},
                                                                       {kScaleFromLargePaper, 0}})
      document->AddChild(Value(key, value));
    auto* layout = Composite(kLayout);
    layout->AddChild(Value(kNUp, 1));
    document->AddChild(layout);
    auto* resolution = Composite(kResolution);
    resolution->AddChild(Value(kResolutionX, 600));
    resolution->AddChild(Value(kResolutionY, 600));
    document->AddChild(resolution);
    fList = Composite(kCustomMediaSizes);
    document->AddChild(fList);
    fTree->AddChild(document);
    fRecord.printer = fPrinter.get();
    fRecord.currentSettings = fTree;
    fRecord.printerName = u"Corvid";

    fModule = ResourceModulePath(u"kvres.dll");
    KvRegisterModule(fModule, {});
    KvSetModuleStrings(
        fModule, 0x409,
        {{11020, u" by "}, {11021, u" mm."}, {11022, u" inches"}, {11014, u"Reset?"}});
    LoadResourceModule(u"kvres.dll");
    kvwin::ResetMessageBoxes();
    SetRegional(u"sDecimal", u".");
    SetRegional(u"iMeasure", u"1");
  }
  void TearDown() override {
    fContext.reset();
    FreeResourceModule();
    KvClearModuleResources(fModule);
    StoreRelease(fTree);
    fPrinter.reset();
    ClosePrinter(fHandle);
    DestroyOSFactory();
  }
  GUIContext& Context() {
    if (!fContext) fContext = std::make_unique<GUIContext>(&fRecord);
    return *fContext;
  }
  int16_t Int(uint32_t key) {
    int16_t value = -1;
    Context().Settings().GetInt(key, &value);
    return value;
  }
  void Set(uint32_t key, int16_t value) { Context().Settings().SetInt(key, value); }
  static void SetRegional(const char16_t* name, const std::u16string& value) {
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, u"Control Panel\\International", 0,
                                             nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * 2));
    RegCloseKey(key);
  }
  void AddForm(const char16_t* name, LONG w, LONG l) {
    std::u16string n(name);
    FORM_INFO_1W info{0, n.data(), {w, l}, {0, 0, w, l}};
    ASSERT_TRUE(AddFormW(fHandle, 1, reinterpret_cast<LPBYTE>(&info)));
  }
  // The user forms of the spooler, read back, with their sizes in micrometres.
  std::vector<std::tuple<std::u16string, LONG, LONG>> UserForms() {
    DWORD needed = 0, count = 0;
    EnumFormsW(fHandle, 1, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed);
    EXPECT_TRUE(EnumFormsW(fHandle, 1, buffer.data(), needed, &needed, &count));
    std::vector<std::tuple<std::u16string, LONG, LONG>> out;
    auto* forms = reinterpret_cast<FORM_INFO_1W*>(buffer.data());
    for (DWORD i = 0; i < count; ++i)
      if (forms[i].Flags != FORM_BUILTIN)
        out.emplace_back(forms[i].pName, forms[i].Size.cx, forms[i].Size.cy);
    return out;
  }

  PrinterMachine fMachine;
  HANDLE fHandle = nullptr;
  std::unique_ptr<TestPrinter> fPrinter;
  MPersistentObject* fTree = nullptr;
  MPersistentObject* fList = nullptr;
  PageExtensionRecord fRecord;
  std::unique_ptr<GUIContext> fContext;
  std::u16string fModule;
};

TEST_F(PaperPagesTest, AnOutOfRangeSizeTurnsPrintDocumentOnAndLeavingItRestores) {
  GPaperSizeFeature paper(&Context());
  Set(kBooklet, 1);
  kvwin::QueueMessageBoxAnswer(IDOK);
  EXPECT_TRUE(paper.IsOutOfRange(21));
  EXPECT_FALSE(paper.IsOutOfRange(23));
  EXPECT_FALSE(paper.IsOutOfRange(999));  // no medium: not out of range
  paper.SetValue(21);
  EXPECT_EQ(21, Int(kPaperSize));
  EXPECT_EQ(1, Int(kFitToOtherSize));
  EXPECT_EQ(1, Int(kTargetPaperSize));  // 11x17 prints on Letter
  EXPECT_EQ(0, Int(kBooklet));          // booklet asked first and went off
  ASSERT_EQ(1u, kvwin::MessageBoxRecords().size());
  paper.SetValue(23);
  EXPECT_EQ(23, Int(kPaperSize));
  EXPECT_EQ(0, Int(kFitToOtherSize));
  EXPECT_EQ(23, Int(kTargetPaperSize));
}

TEST_F(PaperPagesTest, CancellingTheResetKeepsEverySetting) {
  GPaperSizeFeature paper(&Context());
  Context().Settings().SetInt(kNUp, 2);
  Context().EndUpdate();
  Context().BeginUpdate(nullptr);
  kvwin::QueueMessageBoxAnswer(IDCANCEL);
  paper.SetValue(21);
  ASSERT_EQ(1u, kvwin::MessageBoxRecords().size());
  EXPECT_EQ(u"Reset?", kvwin::MessageBoxRecords()[0].text);
  EXPECT_EQ(1, Int(kPaperSize));
  EXPECT_EQ(2, Int(kNUp));
  EXPECT_EQ(0, Int(kFitToOtherSize));
  Context().EndUpdate();
}

TEST_F(PaperPagesTest, TheTargetTable) {
  struct Case {
    int16_t size, target;
  } cases[] = {{21, 1}, {62, 1}, {22, 23}, {39, 23}, {65, 23}, {66, 23}, {31, 21}, {64, 22}};
  for (const Case& c : cases) {
    auto* pool = dynamic_cast<GMediaPool*>(StoreFind(fPrinter->fConfiguration, kMediaSizes));
    if (!pool->FindMedium(c.size, 0, 600, 600)) pool->AddChild(Medium("big", c.size, 9000, 9000));
    GPaperSizeFeature paper(&Context());
    Set(kPaperSize, 1);
    Set(kFitToOtherSize, 0);
    paper.SetValue(c.size);
    EXPECT_EQ(c.target, Int(kTargetPaperSize)) << c.size;
  }
  // Any other size prints on the locale's size.
  auto* pool = dynamic_cast<GMediaPool*>(StoreFind(fPrinter->fConfiguration, kMediaSizes));
  pool->AddChild(Medium("huge", 77, 9000, 9000));
  GPaperSizeFeature paper(&Context());
  Set(kPaperSize, 1);
  paper.SetValue(77);
  EXPECT_EQ(Context().GetDefaultPaperSize(), Int(kTargetPaperSize));
}

TEST_F(PaperPagesTest, TheSizeText) {
  GPaperSizeFeature paper(&Context());
  EXPECT_EQ(u"8.5 by 11 inches", paper.GetSizeText(true));
  Set(285, 2);
  EXPECT_EQ(u"216 by 279 mm.", paper.GetSizeText(true));
  Set(285, 1);
  SetRegional(u"sDecimal", u",");
  EXPECT_EQ(u"8,5 by 11 inches", paper.GetSizeText(true));
  SetRegional(u"sDecimal", u"a long separator");  // does not fit: a point
  EXPECT_EQ(u"8.5 by 11 inches", paper.GetSizeText(true));
  // Two pages per sheet print on the page turned: the larger first.
  Set(kNUp, 2);
  EXPECT_EQ(u"11 by 8.5 inches", paper.GetSizeText(true));
  EXPECT_EQ(u"8.5 by 11 inches", paper.GetSizeText(false));
  Set(kNUp, 1);
  Set(kOrientation, 90);
  EXPECT_EQ(u"11 by 8.5 inches", paper.GetSizeText(true));
  Set(kOrientation, 0);
  // At 600 x 300 dpi the medium is looked up at 300 dpi and each dimension
  // is divided by that medium's own resolution, not by 323 and 324.
  Context().Settings().SetInt(kResolutionY, 300);
  EXPECT_EQ(u"8.5 by 11 inches", paper.GetSizeText(false));
  Context().Settings().SetInt(kResolutionY, 600);
  Set(kPaperSize, 999);
  EXPECT_EQ(u"", paper.GetSizeText(false));
  // The unit from the regional settings until one is chosen.
  Set(kPaperSize, 1);
  Set(285, 0);
  SetRegional(u"iMeasure", u"0");
  EXPECT_EQ(u"216 by 279 mm.", paper.GetSizeText(false));
  paper.ToggleUnit();
  EXPECT_EQ(1, Int(285));
  paper.ToggleUnit();
  EXPECT_EQ(2, Int(285));
}

TEST_F(PaperPagesTest, TheListHoldsTheFittingFormsThatATrayCarries) {
  AddForm(u"Tiny", 20000, 30000);      // below the smallest limit
  AddForm(u"Square", 200000, 200000);  // inside the limits
  std::vector<int16_t> ids;
  auto collect = [](int32_t, int16_t id, const char16_t*, void* user) -> int32_t {
    static_cast<std::vector<int16_t>*>(user)->push_back(id);
    return 1;
  };
  GPaperSizeFeature paper(&Context());
  paper.ListSizes(collect, &ids);
  const std::vector<int16_t> fitting = ids;
  EXPECT_NE(fitting.end(), std::find(fitting.begin(), fitting.end(), 1));
  ids.clear();
  Set(kScaleFromLargePaper, 1);
  paper.ListSizes(collect, &ids);
  EXPECT_EQ(fitting.size() + 1, ids.size());  // "Tiny" too
  // A tray paper list that holds only Letter (tray 7 of an installed input device).
  EXPECT_TRUE(paper.IsCarriedByTray(23));
  auto* lists = Composite(kTrayPaperLists);
  auto* tray = Composite(7);
  tray->AddChild(Value(0, 1));
  lists->AddChild(tray);
  fPrinter->fConfiguration->AddChild(lists);
  EXPECT_FALSE(paper.IsCarriedByTray(23));  // no installed device
}

TEST_F(PaperPagesTest, TypedDimensionsAreClampedInWideArithmetic) {
  struct Case {
    const char16_t* text;
    bool inches;
    char16_t separator;
    std::optional<uint32_t> value;
  } cases[] = {
      {u"0", false, u'.', 76200},  // the minimum
      {u"100", false, u'.', 100000},
      {u"99999999999999", false, u'.', 304800},  // would wrap when multiplied narrow
      {u"4294968", false, u'.', 304800},         // x 1000 passes 32 bits
      {u"-5", false, u'.', std::nullopt},
      {u"-0", false, u'.', 76200},
      {u"", false, u'.', std::nullopt},
      {u"abc", false, u'.', std::nullopt},
      {u"8,5", true, u',', 850},
      {u"8.5", true, u'.', 850},
      {u"1e30", true, u'.', 1200},
      {u"-1", true, u'.', std::nullopt},
      {u"nan", true, u'.', std::nullopt},
      {u"1", true, u'.', 300},
  };
  for (const Case& c : cases) {
    const uint32_t min = c.inches ? 300 : 76200, max = c.inches ? 1200 : 304800;
    EXPECT_EQ(c.value, ParseCustomDimension(c.text, c.inches, c.separator, min, max))
        << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
  }
  EXPECT_EQ(u"8,50", FormatCustomDimension(850, true, u','));
  EXPECT_EQ(u"216", FormatCustomDimension(215900, false, u'.'));
}

TEST_F(PaperPagesTest, CustomSizesAreTheSpoolersUserForms) {
  Set(285, 0);
  SetRegional(u"iMeasure", u"0");
  GCustomPaperFeature custom(&Context());
  EXPECT_EQ(kUnitMicrometre, custom.GetUnit());
  EXPECT_EQ(2, Int(285));  // the first display fixes the choice
  EXPECT_EQ(76200u, custom.GetMinWidth());
  EXPECT_EQ(355600u, custom.GetMaxHeight());

  custom.LoadScratch(1);  // a new size from Letter, in hundredths of an inch
  EXPECT_EQ(850u, custom.GetScratchWidth());
  custom.SetUnit(kUnitMicrometre);
  EXPECT_EQ(215900u, custom.GetScratchWidth());
  custom.RenameScratch("Wide");
  custom.SetScratchWidth(250000);
  custom.SetScratchHeight(100000);
  EXPECT_TRUE(custom.HasChanged());
  ASSERT_EQ(1, custom.SaveScratch());
  // Stored portrait, and the scratch shows the swapped values.
  ASSERT_EQ(1u, UserForms().size());
  EXPECT_EQ(std::make_tuple(std::u16string(u"Wide"), LONG{100000}, LONG{250000}), UserForms()[0]);
  EXPECT_EQ(100000u, custom.GetScratchWidth());
  EXPECT_TRUE(custom.IsScratchStored());
  GCustomMediaSize* stored = custom.FindStoredByName("WIDE");
  ASSERT_NE(nullptr, stored);
  const int16_t id = stored->GetId();
  EXPECT_GE(id, 0x4000);

  // The stored size made current and then deleted: the paper size falls
  // back to the default settings' size.
  Set(kPaperSize, id);
  custom.LoadScratch(id);
  EXPECT_EQ("Wide", custom.GetScratchName());
  custom.DeleteStoredScratch();
  EXPECT_TRUE(UserForms().empty());
  EXPECT_EQ(nullptr, custom.FindStoredByName("Wide"));
  EXPECT_EQ(1, Int(kPaperSize));
}

TEST_F(PaperPagesTest, ARefusedFormSavesNothing) {
  GCustomPaperFeature custom(&Context());
  custom.LoadScratch(1);
  custom.RenameScratch("Letter");  // a built-in form is never replaced
  EXPECT_EQ(0, custom.SaveScratch());
  EXPECT_TRUE(UserForms().empty());
  EXPECT_EQ("Letter", custom.GetScratchName());  // the scratch stays
}

}  // namespace
