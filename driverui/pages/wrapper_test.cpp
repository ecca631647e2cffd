// Feature models, control wrappers, the list helpers and the tab row over
// a headless dialog.
#include "driverui/pages/wrapper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driverui/pages/feature.h"
#include "driverui/pages/listcontrols.h"
#include "driverui/pages/tabstrip.h"
#include "driverui/pages/testdata/testsheet.h"
#include "framework/object/paper/paperhandlingdevice.h"
#include "framework/object/paper/tray.h"
#include "platform/win32/gdi/screendraw.h"
#include "platform/win32/window/commctrl.h"

using namespace pagestest;

namespace {

// Runs the wrappers, features, tray check, list helpers and tab strip against simulated windows
// whose calls, pixels and drawing records can be read back. CountingWrapper fills in the pure
// virtual methods of GWrapper and logs them, so the base class logic can be watched on its own.
// The fixture's sheet supplies the settings, constraints and configuration that the features read.
// Window state is shared between tests, so the fixture resets it before and after each one.
constexpr uint32_t kQualityState = 0x40000003;

// A wrapper that shows its model's state and counts its calls.
class CountingWrapper : public GWrapper {
 public:
  using GWrapper::GWrapper;
  void Refresh(int32_t force) override { refreshed.push_back(force); }
  void Store() override { ++stored; }
  // Passes the feature's state straight on, so a constraint set in a test reaches the windows
  // through Update.
  void UpdateState() override { SetVisibility(fFeature->GetState()); }
  std::vector<int32_t> refreshed;
  int stored = 0;
};

// The dialog has buttons 1001 to 1003, but kPairs lists just the first two; 1003 is there to show
// that an unlisted control is left alone.
class WrapperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kvwin::ResetWindows();
    kvwin::ResetWindowSurfaces();
    fDialog =
        CreateWindowExW(0, u"#32770", u"", WS_POPUP, 0, 0, 0, 0, nullptr, 0, nullptr, nullptr);
    SetWindowPos(fDialog, nullptr, 100, 50, 400, 300, SWP_NOZORDER);
    for (int id : {1001, 1002, 1003}) Child(u"Button", id);
  }
  void TearDown() override {
    kvwin::ResetWindows();
    kvwin::ResetWindowSurfaces();
  }
  HWND Child(const char16_t* cls, int id, DWORD style = 0, RECT frame = {0, 0, 10, 10}) {
    HWND child = CreateWindowExW(0, cls, u"", WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, fDialog,
                                 static_cast<uintptr_t>(id), nullptr, nullptr);
    // The frame is relative to the dialog, whose corner lies at 100, 50. {10, 10, 310, 40}
    // therefore goes to 110, 60 with a size of 300 by 30, the size the painting test expects.
    SetWindowPos(child, nullptr, 100 + frame.left, 50 + frame.top, frame.right - frame.left,
                 frame.bottom - frame.top, SWP_NOZORDER);
    return child;
  }

  Sheet fSheet;
  HWND fDialog = nullptr;
  static constexpr GControlPair kPairs[] = {{1001, 501}, {1002, kNoHelp}, {0, 0}};
};

TEST_F(WrapperTest, VisibilityStatesSendEachWindowCallOnce) {
  GConstrainedFeature feature(fSheet.fContext.get(), kvkeys::kPrintQuality, kQualityState);
  CountingWrapper wrapper(&feature, kPairs);
  wrapper.Attach(fDialog);
  EXPECT_EQ(2u, wrapper.ControlCount());
  // Drops the calls made while the dialog was set up, so the first step sees its own calls alone.
  kvwin::ClearWindowCalls();

  struct Step {
    int16_t state;
    std::vector<std::string> calls;
  };
  // The steps run on one wrapper, so each expects the difference from the one before. The first
  // sends everything because Attach left both states unknown; going from 0 to 1 keeps the windows
  // shown and sends just the EnableWindow calls. Show calls come before enable calls, as in
  // SetVisibility.
  const Step steps[] = {
      {2, {"ShowWindow 1001 0", "ShowWindow 1002 0", "EnableWindow 1001 0", "EnableWindow 1002 0"}},
      {2, {}},  // the same state again sends nothing
      {0, {"ShowWindow 1001 5", "ShowWindow 1002 5", "EnableWindow 1001 1", "EnableWindow 1002 1"}},
      {1, {"EnableWindow 1001 0", "EnableWindow 1002 0"}},
      {7, {}},  // not a state
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.state);
    wrapper.SetVisibility(step.state);
    EXPECT_EQ(step.calls, kvwin::WindowCalls());
    kvwin::ClearWindowCalls();
  }
  // State 7 changed nothing, so the windows are still as state 1 left them: disabled but shown.
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(fDialog, 1001)));
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(fDialog, 1002)));
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(fDialog, 1003)));  // not listed
}

TEST_F(WrapperTest, AHiddenOrDisabledWrapperKeepsItsControlsSo) {
  GValueFeature feature(fSheet.fContext.get(), kvkeys::kPrintQuality);
  CountingWrapper wrapper(&feature, kPairs);
  wrapper.Attach(fDialog);
  wrapper.SetVisibility(2);
  // Called past ShowAll and EnableAll, these find fShown and fEnabled false after state 2 and
  // ignore the flag of 1.
  wrapper.ShowControl(0, 1);
  wrapper.EnableControl(0, 1);
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(fDialog, 1001)));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(fDialog, 1001)));
}

TEST_F(WrapperTest, LockBitZeroKeepsEveryControlDisabled) {
  // EnableControl sees this bit through the feature's LockFlags and turns an enable into a
  // disable. ShowControl doesn't look at it, so the buttons still appear.
  fSheet.fRecord.lockWord = 1;
  GValueFeature feature(fSheet.fContext.get(), kvkeys::kPrintQuality);
  CountingWrapper wrapper(&feature, kPairs);
  wrapper.Attach(fDialog);
  wrapper.SetVisibility(0);
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(fDialog, 1001)));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(fDialog, 1001)));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(fDialog, 1002)));
}

TEST_F(WrapperTest, UpdateAppliesTheConstraintStateThenRefreshes) {
  GConstrainedFeature feature(fSheet.fContext.get(), kvkeys::kPrintQuality, kQualityState);
  CountingWrapper wrapper(&feature, kPairs);
  wrapper.Attach(fDialog);
  // Set after Attach, so the windows change only once Update asks the feature for its state.
  fSheet.fContext->Constraints().SetInt(kQualityState, 2);
  wrapper.Update(1);
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(fDialog, 1002)));
  EXPECT_EQ(std::vector<int32_t>{1}, wrapper.refreshed);
  // Only WM_COMMAND stores.
  EXPECT_EQ(0, wrapper.OnCommand(WM_NOTIFY, 0, 0));
  EXPECT_EQ(1, wrapper.OnCommand(WM_COMMAND, 1001, 0));
  EXPECT_EQ(1, wrapper.stored);
}

TEST_F(WrapperTest, OwnershipGoesByTheListedIdsAndTheirWindows) {
  GFeature feature(fSheet.fContext.get());
  CountingWrapper wrapper(&feature, kPairs);
  wrapper.Attach(fDialog);
  // WM_COMMAND carries a notification code above the control id in wParam, so the id has to be
  // found with 5 in the upper half.
  EXPECT_TRUE(wrapper.OwnsControlId(5u << 16 | 1002));  // the low 16 bits count
  EXPECT_FALSE(wrapper.OwnsControlId(1003));
  EXPECT_TRUE(wrapper.OwnsWindow(GetDlgItem(fDialog, 1001)));
  EXPECT_FALSE(wrapper.OwnsWindow(GetDlgItem(fDialog, 1003)));
  EXPECT_FALSE(wrapper.OwnsWindow(nullptr));
  // Index 2 is the end pair, which the wrapper copies along with the two controls.
  EXPECT_EQ(0u, wrapper.GetControlIds()[2].controlId);
  EXPECT_EQ(501, wrapper.GetControlIds()[0].helpId);
}

TEST_F(WrapperTest, ValueFeatureWritesThroughTheContextAndReportsTheChange) {
  GValueFeature feature(fSheet.fContext.get(), kvkeys::kPrintQuality);
  EXPECT_EQ(2, feature.GetValue());
  // BeginUpdate sets the point that HasChanged compares with: 0 right after it, 1 once 2 has
  // become 3.
  fSheet.fContext->BeginUpdate(nullptr);
  EXPECT_EQ(0, feature.HasChanged());
  feature.SetValue(3);
  EXPECT_EQ(3, feature.GetValue());
  EXPECT_EQ(1, feature.HasChanged());
  // The settings hold no 4242. SetValue doesn't create it, so the 5 is lost and the value reads 0.
  GValueFeature missing(fSheet.fContext.get(), 4242);
  missing.SetValue(5);
  EXPECT_EQ(0, missing.GetValue());
}

TEST_F(WrapperTest, RangeFeatureReadsTheConfigurationsRange) {
  const uint32_t range = kvkeys::kCopiesRange;
  fSheet.fStore.fConfig->AddChild(new GRangeAttribute(1, 99, 1, 4, &range));
  GRangeFeature copies(fSheet.fContext.get(), kvkeys::kCopies, kvkeys::kCopiesRange);
  // The 99 and the 4 come from the attribute stored under kCopiesRange; the feature with key 4243
  // finds no range and answers 0.
  EXPECT_EQ(99, copies.Maximum());
  EXPECT_EQ(1, copies.Minimum());
  EXPECT_EQ(4, copies.Default());
  EXPECT_EQ(1, copies.Current());
  GRangeFeature none(fSheet.fContext.get(), kvkeys::kCopies, 4243);
  EXPECT_EQ(0, none.Maximum());
}

TEST_F(WrapperTest, MediaTrayCheckTakesTheInstalledInputTrays) {
  GConfiguration& config = *fSheet.fStore.fConfig;
  // One check object is asked again after each addition below, so it has to read the configuration
  // on every call rather than once at the start.
  MediaTrayCheck check(fSheet.fContext.get());
  EXPECT_TRUE(check.IsOffered(26));  // no list 978: every paper
  auto* lists = Add(&config, Composite(kvkeys::kTrayPaperLists));
  auto* tray7 = Add(lists, Composite(7));
  Add(tray7, Value(0, 26));
  Add(Add(lists, Composite(9)), Value(0, 5));  // a tray of no installed device
  EXPECT_FALSE(check.IsOffered(26));           // no composite 90: none
  auto* devices = Add(&config, Composite(kvkeys::kOutputDevices));
  // An installed device whose one variant holds one tray.
  auto device = [&](uint32_t key, int32_t direction, uint32_t tray) {
    auto* unit = new GPaperHandlingDevice("Unit", direction, 0, 1, 0, 0, &key);
    auto variant = GCountedPtr(Composite(1));
    // The composite's key is the tray number, which has to equal the key of a paper list for that
    // list to count.
    variant->AddChild(Composite(tray));
    unit->AddChild(1, variant);
    devices->AddChild(unit);
  };
  device(1, GPaperHandlingDevice::kInput, 7);
  device(2, GPaperHandlingDevice::kOutput, 9);

  // 26 is listed for tray 7, which an input unit holds. 5 is listed for tray 9 alone, and that
  // sits in an output unit. 27 is on no list. 0x4000 is offered without being listed, while
  // 0x3FFF, one below, is not.
  const struct {
    int16_t paper;
    bool offered;
  } cases[] = {{26, true}, {5, false}, {27, false}, {0x4000, true}, {0x3FFF, false}};
  for (const auto& c : cases) EXPECT_EQ(c.offered, check.IsOffered(c.paper)) << c.paper;
}

// The printer's trays share one attribute key and are known by their tray
// ids, as the shipped configurations hold them.
TEST_F(WrapperTest, MediaTrayCheckKnowsTraysByTheirIds) {
  GConfiguration& config = *fSheet.fStore.fConfig;
  MediaTrayCheck check(fSheet.fContext.get());
  auto* lists = Add(&config, Composite(kvkeys::kTrayPaperLists));
  Add(Add(lists, Composite(4)), Value(0, 23));  // Tray 2 takes A4 only
  auto* devices = Add(&config, Composite(kvkeys::kOutputDevices));
  // The key 82 matches no paper list; the tray id 4 passed to GTray is what joins the tray to list
  // 4. Going by the key would refuse paper 23.
  uint32_t unitKey = 1, trayKey = 82;
  auto* unit = new GPaperHandlingDevice("Unit", GPaperHandlingDevice::kInput, 0, 1, 0, 0, &unitKey);
  auto variant = GCountedPtr(Composite(0));
  variant->AddChild(
      new GTray(0, "Tray 2", nullptr, "Tray 2", 4, 0, 0, 250, GTray::kNoValue, nullptr, &trayKey));
  unit->AddChild(0, variant);
  devices->AddChild(unit);
  EXPECT_TRUE(check.IsOffered(23));
  EXPECT_FALSE(check.IsOffered(1));
}

// --- List helpers -----------------------------------------------------------

TEST_F(WrapperTest, ComboHelperKeepsDataAndFindsByDataAndExactText) {
  Child(u"ComboBox", 1100, CBS_DROPDOWNLIST);
  GComboBoxControl combo;
  combo.Bind(fDialog, 1100);
  EXPECT_EQ(-1, combo.GetSelectedData());
  EXPECT_EQ(0, combo.AddItem(u"Draft", 1));
  EXPECT_EQ(1, combo.AddItem(u"Normal", 2));
  EXPECT_EQ(2, combo.AddItem(u"normal", 3));
  EXPECT_EQ(3, combo.Count());
  // CB_FINDSTRINGEXACT ignores case and would stop at "Normal", index 1, so the helper has to
  // compare the texts itself to reach index 2.
  EXPECT_EQ(2, combo.SelectByText(u"normal"));  // case counts
  EXPECT_EQ(3, combo.GetSelectedData());
  // The data goes in and the index comes out: 2 is the data of the entry at index 1.
  EXPECT_EQ(1, combo.SelectByData(2));
  std::u16string text;
  EXPECT_TRUE(combo.GetSelectedText(&text));
  EXPECT_EQ(u"Normal", text);
  EXPECT_EQ(-1, combo.SelectByData(9));
  combo.FitDropDownWidth();
  EXPECT_GT(SendDlgItemMessageW(fDialog, 1100, CB_GETDROPPEDWIDTH, 0, 0), 0);
  combo.Reset();
  EXPECT_EQ(0, combo.Count());
  combo.FitDropDownWidth();
  // With no entries there is no text to measure, and the width falls to 0 instead of keeping the
  // earlier one.
  EXPECT_EQ(0, SendDlgItemMessageW(fDialog, 1100, CB_GETDROPPEDWIDTH, 0, 0));
}

TEST_F(WrapperTest, ListHelperTakesDataAsSixteenBitsAndDeletesByText) {
  Child(u"ListBox", 1101);
  GListBoxControl list;
  list.Bind(fDialog, 1101);
  list.AddItem(u"A4", 0x12345);
  list.AddItem(u"Letter", 2);
  // Just the low 16 bits survive: 0x12345 becomes 0x2345.
  EXPECT_EQ(0x2345, SendDlgItemMessageW(fDialog, 1101, LB_GETITEMDATA, 0, 0));
  EXPECT_EQ(1, list.SelectByText(u"Letter"));
  EXPECT_TRUE(list.DeleteByText(u"A4"));
  EXPECT_FALSE(list.DeleteByText(u"A4"));
  EXPECT_EQ(1, list.Count());
  std::u16string text;
  EXPECT_TRUE(list.GetSelectedText(&text));  // the selection moved up with its item
  EXPECT_EQ(u"Letter", text);
}

// --- Tab row ----------------------------------------------------------------

LONG Extent(HWND control, const std::u16string& text, bool height = false) {
  // A fresh device context carries the system font, so the GUI font has to be selected before
  // measuring. Expected sizes are built from this measure and not from fixed pixels, which would
  // tie the tests to one font.
  HDC dc = GetDC(control);
  SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SIZE size{0, 0};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  ReleaseDC(control, dc);
  return height ? size.cy : size.cx;
}

TEST_F(WrapperTest, TabGeometryFollowsTheRowsRules) {
  HWND control = Child(u"Button", 1200, BS_OWNERDRAW, {10, 10, 310, 40});
  GTabStrip tabs;
  tabs.Attach(fDialog, 1200);
  EXPECT_EQ(0, tabs.AddTab(u"Paper Source and Type"));
  EXPECT_EQ(1, tabs.AddTab(u"A"));
  EXPECT_EQ(2, tabs.AddTab(u"Size"));
  // A tab is as wide as its name plus four blanks, but not below kMinTabWidth, which is what the
  // short name "A" gets.
  const LONG blanks = Extent(control, u"    ");
  const LONG wide = Extent(control, u"Paper Source and Type") + blanks;
  ASSERT_GT(wide, GTabStrip::kMinTabWidth);
  EXPECT_EQ(wide, tabs.TabWidth(0));
  EXPECT_EQ(GTabStrip::kMinTabWidth, tabs.TabWidth(1));  // the narrowest tab
  // One and a half text heights plus 2, in whole numbers: a text 13 high gives 19 + 2 = 21.
  const LONG height = Extent(control, u"Ag", true) * 3 / 2 + 2;
  EXPECT_EQ(height, tabs.TabHeight());
  tabs.Select(1);
  // An unselected tab starts 2 right of and 2 below its place in the row. The selected one starts
  // at its place and runs 4 past its width, so it covers the first 2 pixels of the tab to its
  // right.
  const RECT selected = tabs.TabRect(1), other = tabs.TabRect(2), first = tabs.TabRect(0);
  EXPECT_EQ((RECT{wide, 0, wide + GTabStrip::kMinTabWidth + 4, height}.left), selected.left);
  EXPECT_EQ(0, selected.top);
  EXPECT_EQ(wide + GTabStrip::kMinTabWidth + 4, selected.right);
  EXPECT_EQ(2, first.left);
  EXPECT_EQ(2, first.top);
  EXPECT_EQ(wide + GTabStrip::kMinTabWidth + 2, other.left);
  // Full row: the sixth name is ignored.
  tabs.AddTab(u"D");
  tabs.AddTab(u"E");
  // The row holds five names. The call for a sixth returns 4, the index of the last tab, so the
  // result alone doesn't tell that the name was dropped.
  EXPECT_EQ(4, tabs.AddTab(u"F"));
  EXPECT_EQ(5, tabs.Count());
}

TEST_F(WrapperTest, RemovingTheMiddleTabKeepsTheOthersInOrder) {
  Child(u"Button", 1200, BS_OWNERDRAW, {10, 10, 310, 40});
  GTabStrip tabs;
  tabs.Attach(fDialog, 1200);
  for (const char16_t* name : {u"One", u"Two", u"Three"}) tabs.AddTab(name);
  tabs.Select(1);
  // Removes the selected tab, so the selection must move to one that still exists, here tab 0.
  tabs.RemoveTab(1);
  EXPECT_EQ(2, tabs.Count());
  EXPECT_EQ(u"One", tabs.TabName(0));
  EXPECT_EQ(u"Three", tabs.TabName(1));
  EXPECT_EQ(0, tabs.Selected());
  // Two tabs are left for three removals; the last call finds an empty row.
  tabs.RemoveTab(0);
  tabs.RemoveTab(0);
  tabs.RemoveTab(0);  // never below 0
  EXPECT_EQ(0, tabs.Count());
}

TEST_F(WrapperTest, TabsFollowTheMouseAndTheArrows) {
  HWND control = Child(u"Button", 1200, BS_OWNERDRAW, {10, 10, 310, 40});
  GTabStrip tabs;
  tabs.Attach(fDialog, 1200);
  for (const char16_t* name : {u"One", u"Two", u"Three"}) tabs.AddTab(name);
  const RECT third = tabs.TabRect(2);
  // Three pixels in from the corner is inside the tab; the point is then turned into screen
  // coordinates, which is what SetCursorPos takes.
  POINT at{third.left + 3, third.top + 3};
  ClientToScreen(control, &at);
  SetCursorPos(at.x, at.y);
  tabs.HitTest();
  EXPECT_EQ(2, tabs.Selected());
  tabs.Next();  // already the last
  EXPECT_EQ(2, tabs.Selected());
  tabs.Previous();
  EXPECT_EQ(1, tabs.Selected());
  EXPECT_EQ(1u, kvwin::InvalidatedCount(control));
}

TEST_F(WrapperTest, TabPaintingFillsTheBandFramesTheTabsAndMarksTheFocus) {
  HWND control = Child(u"Button", 1200, BS_OWNERDRAW, {10, 10, 310, 40});
  GTabStrip tabs;
  tabs.Attach(fDialog, 1200);
  tabs.AddTab(u"Paper");
  tabs.AddTab(u"Envelopes");
  // A colour unlike the usual greys proves that the band takes the system's face colour: 200, 190,
  // 180 is the #C8BEB4 in the FillRect record.
  kvwin::SetSysColor(COLOR_BTNFACE, RGB(200, 190, 180));
  DRAWITEMSTRUCT item = DrawItemOf(control, ODS_FOCUS);
  tabs.DrawItem(&item, 1);
  ReleaseDC(control, item.hDC);
  const RECT selected = tabs.TabRect(0);
  // The band's face, the highlight along the selected tab's top, black at
  // its right edge, and the unselected tab's bottom line.
  EXPECT_EQ(RGB(200, 190, 180), kvwin::WindowPixel(control, 299, 29));
  EXPECT_EQ(RGB(255, 255, 255), kvwin::WindowPixel(control, selected.left + 5, 0));
  EXPECT_EQ(RGB(0, 0, 0), kvwin::WindowPixel(control, selected.right - 1, selected.top + 5));
  const RECT other = tabs.TabRect(1);
  EXPECT_EQ(RGB(255, 255, 255), kvwin::WindowPixel(control, other.left + 10, tabs.TabHeight() - 1));
  const std::vector<std::string> calls = kvwin::WindowDrawRecords(control);
  ASSERT_FALSE(calls.empty());
  // The fill has to come first, or it would paint over the tabs.
  EXPECT_EQ("FillRect 0 0 300 30 #C8BEB4", calls.front());
  // The name is centred in the tab: its left edge is the tab's plus half of the width the text
  // leaves free.
  EXPECT_NE(std::find(calls.begin(), calls.end(),
                      "Text " +
                          std::to_string(
                              selected.left +
                              (selected.right - selected.left - Extent(control, u"Paper")) / 2) +
                          " 3 \"Paper\""),
            calls.end());
  // The focus frame is drawn last, on top of the tab, 3 in from either side and 2 above its
  // bottom.
  EXPECT_EQ("FocusRect " + std::to_string(selected.left + 3) + " 3 " +
                std::to_string(selected.right - 3) + " " + std::to_string(selected.bottom - 2),
            calls.back());

  // Without the tabs flag only the control's frame.
  kvwin::ResetWindowSurfaces();
  // The first device context was released above, so the second drawing needs one of its own.
  item.hDC = GetDC(control);
  tabs.DrawItem(&item, 0);
  ReleaseDC(control, item.hDC);
  EXPECT_EQ(std::vector<std::string>{"Edge 0 0 300 30 10 15"}, kvwin::WindowDrawRecords(control));
}

}  // namespace
