// The Effects tab played by a user: the scale typed and scrolled within
// the printer's range, printing on another paper, and the watermark choice.
#include "driverui/pages/effectspage.h"

#include <gtest/gtest.h>

#include "driverui/pages/testdata/docpage.h"
#include "driverui/pages/watermarks.h"

using namespace pagestest;

namespace {

// Plays a user at the Effects page and compares the settings store with what the controls show.
// The fixture puts the range 5 to 400 and a stored scale of 100 in place before a test opens the
// page, and a test that needs other papers or watermark records adds them before opening too.
// Input goes through window messages, so the page's own handlers do the storing. The first test
// needs no window and asks the feature directly.
class EffectsTest : public DocPageTest {
 protected:
  void SetUp() override {
    DocPageTest::SetUp();
    AddPrinterRange(200, 5, 400, 5);  // the line step is the range's value
    Set(kvkeys::kScale, 100);
  }
  void OpenPage() { Open(BuildEffectsPage); }
  // Moving the focus to 6012 makes the edit lose it, which ends the entry; the tests read the
  // stored scale right after this call.
  void TypeScale(std::u16string_view text) {
    kvwin::TypeText(fPage, 6021, text);
    kvwin::MoveFocus(fPage, 6012);
  }
  void AddRecord(const char* name) {
    auto* record = Add(fPool, Composite(kvkeys::kWatermark));
    const uint32_t key = kvkeys::kWatermarkName;
    record->AddChild(new GStringAttribute(name, &key));
  }
};

TEST_F(EffectsTest, TheFitScaleIsTheSmallerRatioOfTargetToPaper) {
  GScaleFeature scale(fSheet.fContext.get());
  Set(kvkeys::kPaperSize, 1);           // Letter 5100 x 6600
  Set(kvkeys::kTargetPaperSize, 23);    // A4 4960 x 7016
  EXPECT_EQ(100, scale.GetFitScale());  // scale to fit off
  Set(kvkeys::kScalePageChoice, 1);
  // Integer division gives 496000 / 5100 = 97 across and 701600 / 6600 = 106 down. The smaller
  // one, 97, keeps both directions on the target.
  EXPECT_EQ(std::min(4960 * 100 / 5100, 7016 * 100 / 6600), scale.GetFitScale());
  // A paper or target the printer has no medium for prints unscaled
  // instead of dividing by a zero size.
  Set(kvkeys::kTargetPaperSize, 77);
  EXPECT_EQ(100, scale.GetFitScale());
  Set(kvkeys::kTargetPaperSize, 23);
  Set(kvkeys::kPaperSize, 78);
  EXPECT_EQ(100, scale.GetFitScale());
  // Medium 79 exists, so its lookup succeeds, but its width of 0 would be the divisor.
  AddMedium(79, 0, 6600);
  Set(kvkeys::kPaperSize, 79);
  EXPECT_EQ(100, scale.GetFitScale());
}

TEST_F(EffectsTest, TypedScalesAreClampedInWideArithmetic) {
  OpenPage();
  EXPECT_EQ(u"100", Text(6021));
  // 65561 is 65536 + 25: cut to 16 bits before clamping it would become a valid 25 instead of 400.
  // Text without a number gives the minimum 5, and "1e3" must not be read as a plain 1, which
  // would also give 5.
  const struct {
    std::u16string typed;
    int16_t stored;
  } cases[] = {{u"150", 150},   {u"401", 400}, {u"2", 5},
               {u"abc", 5},     {u"", 5},      {u"-5", 5},
               {u"65561", 400}, {u"120", 120}, {u"99999999999999", 400},
               {u"1e3", 400}};
  for (const auto& c : cases) {
    TypeScale(c.typed);
    EXPECT_EQ(c.stored, fSheet.Int(kvkeys::kScale)) << KvToUtf8(c.typed);
    EXPECT_EQ(KvFromUtf8(std::to_string(c.stored)), Text(6021)) << KvToUtf8(c.typed);
  }
}

TEST_F(EffectsTest, TheScrollBarStepsByLineAndPageAndAReleasedThumbBeyond390IsTheMaximum) {
  constexpr WORD kTrack = 5;
  OpenPage();
  // Each row starts from the scale the row before it left: 100 + 5 = 105, + 50 = 155, - 5 = 150, -
  // 50 = 100. Position 399 stays 399 while dragging but becomes 400 on release, and 390 is still
  // taken as it is. The last row would reach 30 - 50 = -20 and stops at 5.
  const struct {
    WORD code;
    int position;
    int16_t stored;
  } cases[] = {{SB_LINEDOWN, 0, 105},
               {SB_PAGEDOWN, 0, 155},
               {SB_LINEUP, 0, 150},
               {SB_PAGEUP, 0, 100},
               {kTrack, 250, 250},
               {SB_THUMBPOSITION, 391, 400},
               {kTrack, 399, 399},
               {SB_THUMBPOSITION, 399, 400},
               {SB_THUMBPOSITION, 390, 390},
               {SB_THUMBPOSITION, 30, 30},
               {SB_PAGEUP, 0, 5}};
  HWND bar = GetDlgItem(fPage, 6023);
  for (const auto& c : cases) {
    if (c.code == kTrack)  // dragging: the thumb's place comes with the message
      SendMessageW(fPage, WM_HSCROLL, MAKEWPARAM(kTrack, c.position),
                   reinterpret_cast<LPARAM>(bar));
    else
      kvwin::Scroll(fPage, 6023, c.code, c.position);
    EXPECT_EQ(c.stored, fSheet.Int(kvkeys::kScale)) << c.code << " " << c.position;
    EXPECT_EQ(KvFromUtf8(std::to_string(c.stored)), Text(6021));
  }
}

TEST_F(EffectsTest, WithoutTheScaleRangeEveryEntryStoresZero) {
  const uint32_t range = 200;
  // With the range gone Minimum and Maximum both return 0, so there is no room for any other
  // scale.
  StoreRelease(fSheet.fStore.fConfig->RemoveDescendantByKey(&range));
  OpenPage();
  TypeScale(u"150");
  EXPECT_EQ(0, fSheet.Int(kvkeys::kScale));
  // Put back to 100 so that the 0 expected below must come from the scroll and not from the typed
  // entry.
  Set(kvkeys::kScale, 100);
  kvwin::Scroll(fPage, 6023, SB_LINEDOWN);
  EXPECT_EQ(0, fSheet.Int(kvkeys::kScale));
}

TEST_F(EffectsTest, PrintingOnAnotherPaperShowsTheComputedScale) {
  Set(kvkeys::kScalePageChoice, 1);
  OpenPage();
  EXPECT_EQ(u"P&rint Document On:", Text(6024));
  EXPECT_FALSE(Enabled(6033));
  Click(6024);
  EXPECT_EQ(1, fSheet.Int(kvkeys::kFitToOtherSize));
  EXPECT_TRUE(Enabled(6033));
  EXPECT_EQ(1, fSheet.Int(kvkeys::kTargetPaperSize));  // the current paper
  Set(kvkeys::kTargetPaperSize, 23);
  // The target was written straight to the store, so the page is activated again before its edit
  // is read.
  Activate();
  EXPECT_EQ(KvFromUtf8(std::to_string(4960 * 100 / 5100)), Text(6021));
}

TEST_F(EffectsTest, ScalingFromLargePaperDisablesPrintDocumentOn) {
  AddMedium(21, 6600, 10200);
  AddMedium(22, 7016, 9920);
  Add(fDocumentNode, Value(kvkeys::kScaleFromLargePaper, 1));
  // Papers 21 and 22 disable the check box; paper 1 proves that the setting alone does not.
  for (int16_t paper : {21, 22, 1}) {
    Set(kvkeys::kPaperSize, paper);
    OpenPage();
    EXPECT_EQ(paper == 1, Enabled(6024)) << paper;
    Close();
  }
}

TEST_F(EffectsTest, TheSelectorListsNamesWithoutCaseAndNoneSelectsNoWatermark) {
  for (const char* name : {"", "Zeta", "draft", "alpha", "Draft", "DRAFT", "Alpha beta"})
    AddRecord(name);
  OpenPage();
  // Names equal in lower case keep the pool's order.
  EXPECT_EQ(u" (none)|alpha|Alpha beta|draft|Draft|DRAFT|Zeta", Items(6011));
  // The user picks the fifth entry: the list's own search knows no case.
  SendDlgItemMessageW(fPage, 6011, CB_SETCURSEL, 4, 0);
  // CB_SETCURSEL sends the parent no notification, so the test sends it. Index 4 is "Draft"
  // because " (none)" holds index 0 and the empty name is not listed.
  SendMessageW(fPage, WM_COMMAND, MAKEWPARAM(6011, CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(GetDlgItem(fPage, 6011)));
  EXPECT_EQ(u"Draft", Selected(6011));
  EXPECT_EQ(u"Draft", String(kvkeys::kWatermarkSelected));
  EXPECT_EQ(2, fSheet.Int(1112));
  EXPECT_TRUE(Enabled(6012));
  Click(6012);
  EXPECT_EQ(1, fSheet.Int(kvkeys::kWatermarkPages));
  ASSERT_TRUE(kvwin::ChooseListItem(fPage, 6011, u" (none)"));
  EXPECT_EQ(u"", String(kvkeys::kWatermarkSelected));
  EXPECT_EQ(2, fSheet.Int(kvkeys::kWatermarkPages));
  EXPECT_EQ(0, fSheet.Int(1112));
  EXPECT_FALSE(Enabled(6012));
  EXPECT_FALSE(Checked(6012));
  ASSERT_TRUE(kvwin::ChooseListItem(fPage, 6011, u"Zeta"));
  // The 1 stored by the earlier click does not return: after " (none)" wrote 2, a new watermark
  // starts from 0.
  EXPECT_EQ(0, fSheet.Int(kvkeys::kWatermarkPages));
  EXPECT_EQ(999, fSheet.Int(1112));
}

TEST(WatermarkNameOrder, IsStableAndStrict) {
  std::vector<std::u16string> names{u"b", u"B", u"a", u"ab", u"A", u"b"};
  SortWatermarkNames(&names);
  EXPECT_EQ((std::vector<std::u16string>{u"a", u"A", u"ab", u"b", u"B", u"b"}), names);
  // A comparison that answers true for equal names breaks the strict order the standard sorts
  // require, and a long run of equal names is where that shows.
  std::vector<std::u16string> same(40, u"x");
  SortWatermarkNames(&same);
  EXPECT_EQ(40u, same.size());
}

}  // namespace
