// The Basics tab played by a user: copies typed and spun, ordered printing
// and the orientation with its two-sided binding.
#include "driverui/pages/basicspage.h"

#include <gtest/gtest.h>

#include "driverui/pages/gdialog.h"
#include "driverui/pages/testdata/testsheet.h"
#include "framework/object/paper/mediapool.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/window/compstui.h"

using namespace pagestest;

namespace {

// These tests open the page over a small settings tree, send it what typing, spinning and clicking
// would cause, and compare the stored settings with what the controls show. SetUp fills the
// configuration and the document but opens nothing, so a test can still change them before Open
// builds the page and its window. Set changes a setting without going through the controls.
// TearDown closes the window before it frees the page object.
constexpr uint32_t kDocument = kvkeys::kDocumentSettings;

class BasicsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Window state is shared between tests, so it is reset both before and after each one.
    kvwin::ResetWindows();
    kvwin::ResetWindowSurfaces();
    ASSERT_TRUE(LoadResourceModule(u"kvpagetest.dll"));
    MPersistentObject* config = fSheet.fStore.fConfig.get();
    const uint32_t range = kvkeys::kCopiesRange;
    // Copies run from 1 to 99 in steps of 1. The copies wrapper reads this range when the page is
    // built, so it has to be here before Open.
    config->AddChild(new GRangeAttribute(1, 99, 1, 1, &range));
    // One 600 by 600 mode; Letter (1) offered at 0 and 180 degrees, Legal
    // (5) only upright.
    auto* modes = Add(config, Composite(kvkeys::kResolutionModes));
    auto* mode = Add(modes, Composite(0));
    // Both axes match the 600 by 600 media below; otherwise CanRotate would find no medium at all.
    Add(mode, Value(kvkeys::kResolutionX, 600));
    Add(mode, Value(kvkeys::kResolutionY, 600));
    const uint32_t poolKey = kvkeys::kMediaSizes;
    auto* pool = Add(config, new GMediaPool(&poolKey));
    const struct {
      int16_t paper;
      int32_t degrees;
    } media[] = {{1, 0}, {1, 180}, {5, 0}};
    for (const auto& m : media) {
      const uint32_t key = 0;
      pool->AddChild(new GMedia("paper", {5100, 6600}, {4900, 6400}, {100, 100}, m.degrees, m.paper,
                                600, 600, &key, 0, nullptr, nullptr));
    }
    // These settings start at 0 but have to exist: SwapBinding does nothing when no duplex value
    // can be read.
    MPersistentObject* document = fSheet.fTree->FindByKey(&kDocument);
    for (uint32_t key : {kvkeys::kOrientation, kvkeys::kDuplex, kvkeys::kOrderedPrinting})
      Add(document, Value(key, 0));
  }
  void TearDown() override {
    // The window goes first because DestroyWindow still sends messages to the dialog procedure,
    // which may need the page object.
    if (fPage) DestroyWindow(fPage);
    fObject.reset();
    kvwin::ResetWindows();
    kvwin::ResetWindowSurfaces();
  }
  // The page built and opened on its own, then made active.
  void Open() {
    // Set before the build, which records the page object in fOwn through this pointer.
    fEntry.lParam = reinterpret_cast<LPARAM>(&fOwn);
    fObject.reset(BuildBasicsPage(&fEntry, fSheet.fContext.get(), nullptr, 1));
    // Does the property sheet's part: the dialog is made from the fields the builder filled in,
    // and the entry itself is passed as the WM_INITDIALOG parameter.
    fPage = CreateDialogParamW(fEntry.hInstance, fEntry.pszTemplate, nullptr, fEntry.pfnDlgProc,
                               reinterpret_cast<LPARAM>(&fEntry));
    ASSERT_TRUE(fPage);
    // No property sheet is there to activate the page, so the notice is sent by hand.
    NMHDR active{nullptr, 0, PSN_SETACTIVE};
    SendMessageW(fPage, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&active));
  }
  void Set(uint32_t key, int16_t value) { fSheet.fContext->Settings().SetInt(key, value); }
  bool Shown(int id) { return IsWindowVisible(GetDlgItem(fPage, id)) != 0; }
  bool Checked(int id) { return IsDlgButtonChecked(fPage, id) == BST_CHECKED; }
  bool Enabled(int id) { return IsWindowEnabled(GetDlgItem(fPage, id)) != 0; }
  std::u16string Text(int id) { return kvwin::WindowText(GetDlgItem(fPage, id)); }
  // What a click does to an automatic button before its owner hears of it.
  void Click(int id) {
    // The two radios exclude each other, while other buttons toggle. The check marks must be right
    // before the click is reported, because Store reads them.
    if (id == 1031 || id == 1032)
      CheckRadioButton(fPage, 1031, 1032, id);
    else
      CheckDlgButton(fPage, id, Checked(id) ? BST_UNCHECKED : BST_CHECKED);
    kvwin::ClickButton(fPage, id);
  }
  void TypeCopies(std::u16string_view text) {
    kvwin::TypeText(fPage, 1021, text);
    // Moving to another control takes the focus from the edit, which is what makes the wrapper
    // store the count.
    kvwin::MoveFocus(fPage, 1025);
  }

  TestResourceModule fModule;
  Sheet fSheet;
  PROPSHEETPAGEW fEntry{};
  PageExtensionPageRecord fOwn;
  std::unique_ptr<GPropertyPage> fObject;
  HWND fPage = nullptr;
};

TEST_F(BasicsTest, TheBuilderFillsTheEntryAndTheCopiesShowInTheirRange) {
  Open();
  EXPECT_EQ(1000, KvResourceNumber(fEntry.pszTemplate));
  EXPECT_EQ(PSP_RTLREADING | PSP_HASHELP, fEntry.dwFlags);
  ASSERT_TRUE(fEntry.pszTitle);
  EXPECT_EQ(u"Basics", std::u16string(fEntry.pszTitle));
  EXPECT_EQ(fObject.get(), fOwn.pageObject);
  EXPECT_EQ(u"1", Text(1021));
  // The maximum, 99, is in the low word and the minimum, 1, in the high word.
  EXPECT_EQ(MAKELPARAM(99, 1), SendDlgItemMessageW(fPage, 1022, UDM_GETRANGE, 0, 0));
  EXPECT_EQ(1, SendDlgItemMessageW(fPage, 1022, UDM_GETPOS, 0, 0));
  EXPECT_TRUE(Shown(1024));
  EXPECT_FALSE(Shown(1023));
  EXPECT_TRUE(Checked(1031));
  EXPECT_FALSE(Checked(1033));
}

TEST_F(BasicsTest, TypedCopiesAreClampedAndTextThatIsNoNumberIsPutBack) {
  Open();
  // The cases share one page and build on each other: refused text brings back the last stored
  // count, so "abc" after "0" gives 1 and the empty text after "12" gives 12. A number outside the
  // range is clamped, as 150 to 99, but one of more than nine digits is refused, so 99999999999
  // leaves 12.
  const struct {
    std::u16string typed;
    int16_t stored;
    std::u16string shown;
  } cases[] = {{u"7", 7, u"7"},    {u"150", 99, u"99"}, {u"0", 1, u"1"},
               {u"abc", 1, u"1"},  {u"12", 12, u"12"},  {u"", 12, u"12"},
               {u"-3", 12, u"12"}, {u"+4", 12, u"12"},  {u"99999999999", 12, u"12"},
               {u"1", 1, u"1"},    {u"2", 2, u"2"}};
  for (const auto& c : cases) {
    TypeCopies(c.typed);
    EXPECT_EQ(c.stored, fSheet.Int(kvkeys::kCopies)) << KvToUtf8(c.typed);
    EXPECT_EQ(c.shown, Text(1021)) << KvToUtf8(c.typed);
    // One copy reads "&Copy", more "&Copies".
    EXPECT_EQ(c.stored == 1, Shown(1024)) << KvToUtf8(c.typed);
    EXPECT_EQ(c.stored != 1, Shown(1023)) << KvToUtf8(c.typed);
  }
}

TEST_F(BasicsTest, TheSpinStepsWithinTheRangeAndTakesWhatWasTypedFirst) {
  Open();
  kvwin::TypeText(fPage, 1021, u"98");  // not yet stored
  // Selects the whole text, characters 0 to 2, so that the loss of the selection can be seen after
  // the spin.
  SendDlgItemMessageW(fPage, 1021, EM_SETSEL, 0, -1);
  EXPECT_EQ(MAKELPARAM(0, 2), SendDlgItemMessageW(fPage, 1021, EM_GETSEL, 0, 0));
  kvwin::Spin(fPage, 1022, 1);
  EXPECT_EQ(99, fSheet.Int(kvkeys::kCopies));
  // The spin's scroll leaves the edit without a selection.
  EXPECT_EQ(MAKELPARAM(2, 2), SendDlgItemMessageW(fPage, 1021, EM_GETSEL, 0, 0));
  // 99 + 1 is clamped back to 99.
  kvwin::Spin(fPage, 1022, 1);
  EXPECT_EQ(99, fSheet.Int(kvkeys::kCopies));
  EXPECT_EQ(u"99", Text(1021));
  kvwin::Spin(fPage, 1022, -1);
  EXPECT_EQ(98, fSheet.Int(kvkeys::kCopies));
  // The typed 1 replaces the stored 98 before the step; 1 - 1 is 0, which the minimum lifts to 1
  // again.
  kvwin::TypeText(fPage, 1021, u"1");
  kvwin::Spin(fPage, 1022, -1);
  EXPECT_EQ(1, fSheet.Int(kvkeys::kCopies));
  EXPECT_TRUE(Shown(1024));
}

TEST_F(BasicsTest, WithoutARangeEveryCopiesEntryStoresZero) {
  const uint32_t range = kvkeys::kCopiesRange;
  // Removed before Open because the wrapper copies the limits in its constructor.
  StoreRelease(fSheet.fStore.fConfig->RemoveDescendantByKey(&range));
  Open();
  // With no range the limits are 0, so the clamp turns 5 into 0.
  TypeCopies(u"5");
  EXPECT_EQ(0, fSheet.Int(kvkeys::kCopies));
  Set(kvkeys::kCopies, 3);
  // The step ends in the same clamp, so the 3 set above does not survive it.
  kvwin::Spin(fPage, 1022, 1);
  EXPECT_EQ(0, fSheet.Int(kvkeys::kCopies));
}

TEST_F(BasicsTest, OrderedPrintingFollowsTheBoxAndItsRuleState) {
  Open();
  Click(1025);
  EXPECT_EQ(1, fSheet.Int(kvkeys::kOrderedPrinting));
  Click(1025);
  EXPECT_EQ(0, fSheet.Int(kvkeys::kOrderedPrinting));
  // The state and message are written directly instead of letting GOrderedPrintingRule raise them.
  fSheet.fContext->Constraints().SetInt(kOrderedPrintingState, kStateDisabled);
  fSheet.fContext->Constraints().SetInt(kOrderedPrintingMessage, 5105);
  Set(kvkeys::kOrderedPrinting, 1);
  // The setting and constraints changed behind the controls, so the page is activated again to
  // take them up.
  NMHDR active{nullptr, 0, PSN_SETACTIVE};
  SendMessageW(fPage, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&active));
  // A disabled box still shows the stored value.
  EXPECT_TRUE(Checked(1025));
  EXPECT_FALSE(Enabled(1025));
  EXPECT_TRUE(Shown(2066));  // the indicator explains why
}

TEST_F(BasicsTest, OrientationClicksStoreTheAngleAndMoveTheBindingBetweenFamilies) {
  // Each case gives the start values, the buttons clicked in order and the expected result. In
  // "then landscape" the first click stores 180; the second reads 270 with the box still checked
  // and drops to 90. In "short edge turns" going from 0 to 90 changes families, so duplex 1
  // becomes 2.
  const struct {
    const char* what;
    int16_t paper, degrees, duplex;
    std::vector<int> clicks;
    int16_t storedDegrees, storedDuplex;
    bool rotateChecked, rotateEnabled;
  } cases[] = {
      {"rotate portrait", 1, 0, 0, {1033}, 180, 0, true, true},
      {"then landscape", 1, 0, 0, {1033, 1032}, 90, 0, false, true},
      {"270 to portrait", 1, 270, 0, {1031}, 0, 0, false, true},
      {"short edge turns", 1, 0, 1, {1032}, 90, 2, false, true},
      {"long edge turns", 1, 90, 2, {1031}, 0, 1, false, true},
      {"rotation keeps edge", 1, 0, 1, {1033}, 180, 1, true, true},
      {"landscape rotation", 1, 90, 1, {1033}, 270, 1, true, true},
      {"selected again", 1, 90, 1, {1032}, 90, 1, false, true},
      {"no 180 portrait", 5, 90, 0, {1031}, 0, 0, false, false},
      {"no 180 landscape", 5, 0, 0, {1032, 1033}, 270, 0, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Set before Open, so the page starts out showing this case.
    Set(kvkeys::kPaperSize, c.paper);
    Set(kvkeys::kOrientation, c.degrees);
    Set(kvkeys::kDuplex, c.duplex);
    Open();
    for (int id : c.clicks) Click(id);
    EXPECT_EQ(c.storedDegrees, fSheet.Int(kvkeys::kOrientation));
    EXPECT_EQ(c.storedDuplex, fSheet.Int(kvkeys::kDuplex));
    EXPECT_EQ(c.storedDegrees == 90 || c.storedDegrees == 270, Checked(1032));
    EXPECT_EQ(c.rotateChecked, Checked(1033));
    EXPECT_EQ(c.rotateEnabled, Enabled(1033));
    DestroyWindow(fPage);
    // Cleared so that TearDown does not destroy the last case's window a second time.
    fPage = nullptr;
    fObject.reset();
  }
}

}  // namespace
