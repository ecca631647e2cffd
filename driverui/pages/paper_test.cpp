// The paper size choice and the custom sizes over a printer object on the
// simulated spooler: the fitting list, "print document on" for a size out
// of range, the size text, and custom sizes kept as the spooler's forms.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "driverui/pages/custompaper.h"
#include "driverui/pages/custompaperui.h"
#include "driverui/pages/formstest.h"
#include "driverui/pages/gdialog.h"
#include "driverui/pages/papersize.h"
#include "driverui/pages/testdata/testsheet.h"
#include "framework/object/paper/paperhandlingdevice.h"
#include "framework/object/paper/tray.h"
#include "framework/object/persist/composite.h"
#include "platform/win32/window/compstui.h"
#include "platform/win32/window/controls.h"

using namespace formstest;

namespace {

using PaperPagesTest = PagesTest;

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

// The shipped printers keep their devices in a plain composite, not an
// attribute composite: its installed input trays offer their sizes, and the
// custom sizes with the first tray whose list is not empty.
TEST_F(PaperPagesTest, ThePrintersPlainDeviceListOffersItsTraysSizes) {
  auto* lists = Composite(kTrayPaperLists);
  auto* taking = Composite(4);
  taking->AddChild(Value(0, 1));
  lists->AddChild(taking);
  auto* other = Composite(9);  // a tray of a device that is not installed
  other->AddChild(Value(0, 23));
  lists->AddChild(other);
  fPrinter->fConfiguration->AddChild(lists);
  // As the shipped data holds them: each device's trays in its variant.
  auto* devices = new MPersistentComposite(&(k = kOutputDevices));
  for (auto [installed, tray] : {std::pair<int32_t, int16_t>{1, 4}, {0, 9}}) {
    auto* device = new GPaperHandlingDevice("Unit", GPaperHandlingDevice::kInput, 1, installed, 0,
                                            0, &(k = 0));
    auto* variant = Composite(0);
    variant->AddChild(new GTray("Tray", tray, &(k = 82)));
    device->AddChild(0, GCountedPtr(variant));
    devices->AddChild(device);
  }
  fPrinter->fConfiguration->AddChild(devices);
  GPaperSizeFeature paper(&Context());
  EXPECT_TRUE(paper.IsCarriedByTray(1));
  EXPECT_FALSE(paper.IsCarriedByTray(23));
  EXPECT_TRUE(paper.IsCarriedByTray(0x4000 + 38));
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

// The Custom Paper Size dialog run from a page's "Custo&m..." button, on the
// spooler's forms.
class CustomPaperDialogTest : public PagesTest {
 protected:
  void SetUp() override {
    PagesTest::SetUp();
    FreeResourceModule();
    kvwin::ResetWindows();
    kvwin::ResetMessageBoxes();
    ASSERT_TRUE(LoadResourceModule(u"kvpagetest.dll"));
  }
  void TearDown() override {
    kvwin::SetDialogIdleHook(nullptr);
    if (fPage) DestroyWindow(fPage);
    fObject.reset();
    kvwin::ResetWindows();
    LoadResourceModule(u"kvres.dll");  // what the base releases
    PagesTest::TearDown();
  }
  void Open() {
    fEntry.lParam = reinterpret_cast<LPARAM>(&fOwn);
    fObject = std::make_unique<GPropertyPage>(&fEntry, UIResourceModule(), 8100, &Context(), 0, 0);
    fButton = new GCustomPaperButtonWrapper(new GCustomPaperFeature(&Context()));
    fObject->AddWrapper(fButton);
    fPage = CreateDialogParamW(fEntry.hInstance, fEntry.pszTemplate, nullptr, fEntry.pfnDlgProc,
                               reinterpret_cast<LPARAM>(&fEntry));
    ASSERT_TRUE(fPage);
  }
  // Runs the dialog; each step gets the dialog window in turn, then Close.
  void Run(std::vector<std::function<void(HWND)>> steps) {
    size_t round = 0;
    kvwin::SetDialogIdleHook([&](HWND dialog) {
      if (round < steps.size())
        steps[round++](dialog);
      else
        kvwin::ClickButton(dialog, 8);
    });
    kvwin::ClickButton(fPage, 2016);
    EXPECT_EQ(steps.size(), round);
  }
  static void Type(HWND dialog, int id, std::u16string_view text) {
    kvwin::TypeText(dialog, id, text);
    kvwin::MoveFocus(dialog, 2052);
  }
  static std::u16string Text(HWND dialog, int id) {
    return kvwin::WindowText(GetDlgItem(dialog, id));
  }

  pagestest::TestResourceModule fResources;
  PROPSHEETPAGEW fEntry{};
  PageExtensionPageRecord fOwn;
  std::unique_ptr<GPropertyPage> fObject;
  GCustomPaperButtonWrapper* fButton = nullptr;
  HWND fPage = nullptr;
  HANDLE fUserHandle = nullptr;
};

TEST_F(CustomPaperDialogTest, ASizeIsSavedAsAUserFormAndDeletedAgain) {
  Open();
  int16_t saved = 0;
  Run({
      [&](HWND d) {
        EXPECT_EQ(u"Untitled", Text(d, 2050));
        EXPECT_EQ(u"Sa&ve", Text(d, 2051));
        EXPECT_EQ(u"&Use Millimeters", Text(d, 2052));  // inches shown (285 = 1)
        EXPECT_EQ(u"8.50", Text(d, 11411));             // from Letter
        Type(d, 11411, u"7");
        Type(d, 11421, u"5");
        EXPECT_EQ(u"7.00", Text(d, 11411));
        kvwin::TypeText(d, 2050, u"Card  ");
        kvwin::ClickButton(d, 2051);
        // Stored portrait, the dialog shows the swapped values.
        EXPECT_EQ(u"D&elete", Text(d, 2051));
        EXPECT_EQ(u"5.00", Text(d, 11411));
        EXPECT_EQ(u"7.00", Text(d, 11421));
        saved = fButton->Dialog()->Feature()->GetScratchId();
      },
      [&](HWND d) {
        // A changed dimension makes a new size of it.
        Type(d, 11411, u"6");
        EXPECT_EQ(u"Sa&ve", Text(d, 2051));
        EXPECT_EQ(u"Untitled", Text(d, 2050));
        ASSERT_TRUE(kvwin::ChooseListItem(d, 2050, u"Card"));
        EXPECT_EQ(u"D&elete", Text(d, 2051));
        EXPECT_EQ(u"5.00", Text(d, 11411));
      },
  });
  ASSERT_EQ(1u, UserForms().size());
  EXPECT_EQ(std::make_tuple(std::u16string(u"Card"), LONG{127000}, LONG{177800}), UserForms()[0]);
  // Close with the stored size chosen made it the document's size.
  EXPECT_EQ(saved, Int(kPaperSize));

  kvwin::QueueMessageBoxAnswer(IDOK);
  Run({[&](HWND d) {
    EXPECT_EQ(u"Card", Text(d, 2050));
    kvwin::ClickButton(d, 2051);
    EXPECT_EQ(u"Sa&ve", Text(d, 2051));
  }});
  EXPECT_TRUE(UserForms().empty());
  EXPECT_EQ(1, Int(kPaperSize));  // the default settings' size
  ASSERT_FALSE(kvwin::MessageBoxRecords().empty());
  EXPECT_EQ(u"Are you sure you want to delete the selected item?",
            kvwin::MessageBoxRecords().back().text);
}

TEST_F(CustomPaperDialogTest, StandardNamesAndARefusingSpooler) {
  // A handle the spooler no longer knows refuses every form call.
  fUserHandle = fMachine.OpenAdmin();
  ClosePrinter(fUserHandle);
  Set(285, 0);
  SetRegional(u"iMeasure", u"0");
  Open();
  Run({[&](HWND d) {
    EXPECT_EQ(2, Int(285));  // the first display fixed millimetres
    EXPECT_EQ(u"&Use Inches", Text(d, 2052));
    Type(d, 11411, u"0");
    EXPECT_EQ(u"76", Text(d, 11411));  // the minimum
    kvwin::TypeText(d, 2050, u"letter");
    kvwin::ClickButton(d, 2051);
    ASSERT_EQ(1u, kvwin::MessageBoxRecords().size());
    EXPECT_EQ(u"Custom Paper Problem", kvwin::MessageBoxRecords()[0].caption);
    // A built-in form's name in other letters is a standard name too.
    EXPECT_EQ(
        u"A standard paper size already exists with that name.  Please choose a different name.",
        kvwin::MessageBoxRecords()[0].text);
    EXPECT_EQ(u"Untitled", Text(d, 2050));
    // A spooler that refuses the form shows 11010 and stays in Save.
    fPrinter->fHandle = fUserHandle;
    kvwin::TypeText(d, 2050, u"Mine");
    kvwin::ClickButton(d, 2051);
    fPrinter->fHandle = fHandle;
    ASSERT_EQ(2u, kvwin::MessageBoxRecords().size());
    EXPECT_EQ(
        u"There are too many custom papers defined.  Please delete some before adding new ones.",
        kvwin::MessageBoxRecords()[1].text);
    EXPECT_EQ(u"Sa&ve", Text(d, 2051));
  }});
  EXPECT_TRUE(UserForms().empty());
}

}  // namespace
